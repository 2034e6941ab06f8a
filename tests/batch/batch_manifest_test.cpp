/*
 * Checks the batch manifest: one JSON line per entry, written by FormatManifestLine and
 * ManifestWriter, read back by ParseManifestLine and tallied by SummarizeManifests. File names are
 * arbitrary bytes, so the tests round-trip every kind of byte through the text and let Python's
 * strict reader confirm the lines are valid UTF-8 JSON. They also feed the parser malformed lines
 * and append from several writers to one file at once. Other tests make writes fail on a directory
 * and a full device, and merge a run with its resumption so each entry counts once by its last
 * line.
 */
#include "batch/batch_manifest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "batch/batch_test_util.h"

namespace quill::batch {
namespace {

namespace fs = std::filesystem;

class ManifestFileTest : public testing::TempFolderTest {};

// File names of every kind of byte, and how a manifest spells them.
struct NameCase {
  // The raw bytes of a file name, which may hold NUL, control bytes or invalid UTF-8.
  std::string name;
  std::string json;  // as written
};
std::vector<NameCase> NameCases() {
  // The NUL case passes an explicit length of 12, so the string keeps the bytes after the NUL; a
  // bare literal would end at it.
  return {
      {"plain.png", R"("plain.png")"},
      {"say \"hi\".png", R"("say \"hi\".png")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\there\nline\rcr\x01\x1f\x7f", R"("tab\there\nline\rcr\u0001\u001f\u007f")"},
      {"\xc3\xbc b \xe2\x82\xac \xf0\x9d\x84\x9e",
       "\"\xc3\xbc b \xe2\x82\xac \xf0\x9d\x84\x9e\""},                     // ü € clef
      {"latin1 \xfc.png", R"("latin1 \udcfc.png")"},                        // a lone Latin-1 byte
      {"cut \xe2\x82", R"("cut \udce2\udc82")"},                            // a sequence cut short
      {"overlong \xc0\xaf", R"("overlong \udcc0\udcaf")"},                  // an overlong "/"
      {"surrogate \xed\xa0\x80", R"("surrogate \udced\udca0\udc80")"},      // an encoded surrogate
      {"beyond \xf4\x90\x80\x80", R"("beyond \udcf4\udc90\udc80\udc80")"},  // past U+10FFFF
      {std::string("nul \0 inside", 12), R"("nul \u0000 inside")"},
  };
}

TEST(ManifestText, NamesOfAnyBytesComeBackExactly) {
  for (const auto& c : NameCases()) {
    EXPECT_EQ(JsonString(c.name), c.json);
    // The same name goes into input, output and reason. A Pixels count of 4000000000 lies above
    // the 32-bit signed range, so it checks that counts keep a wide integer.
    ManifestRecord record{
        c.name, "out/" + c.name, "Failed", "why: " + c.name, core::PolyGroupStats{3, 4000000000, 7},
        1.25,   12345,           "2/4"};
    const std::string line = FormatManifestLine(record);
    // Every formatted line ends in CRLF.
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    // The terminator's LF is the only one, so no byte of a name can split the entry over two
    // lines.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line per entry";
    // Every byte before the CRLF is 0x20 or above, so control bytes, tab included, only ever
    // appear escaped.
    for (size_t i = 0; i + 2 < line.size(); ++i)
      EXPECT_GE(static_cast<unsigned char>(line[i]), 0x20) << c.json;
    ManifestRecord back;
    std::string error;
    ASSERT_TRUE(ParseManifestLine(line, back, &error)) << error << "\n" << line;
    EXPECT_EQ(back.input, record.input);
    EXPECT_EQ(back.output, record.output);
    EXPECT_EQ(back.reason, record.reason);
    EXPECT_EQ(back.status, "Failed");
    ASSERT_TRUE(back.counts);
    EXPECT_EQ(back.counts->Layers, 3);
    EXPECT_EQ(back.counts->Pixels, 4000000000);
    EXPECT_EQ(back.counts->Polygons, 7);
    EXPECT_DOUBLE_EQ(back.seconds, 1.25);
    EXPECT_EQ(back.bytes, 12345u);
    EXPECT_EQ(back.shard, "2/4");
  }
  // Members come in a fixed order. An empty reason is written as "", missing counts as null, and
  // seconds get three decimals, so 0.0004 becomes 0.000.
  EXPECT_EQ(FormatManifestLine({"a", "b", "Done", "", std::nullopt, 0.0004, 0, "1/1"}),
            "{\"input\":\"a\",\"output\":\"b\",\"status\":\"Done\",\"reason\":\"\",\"counts\":null,"
            "\"seconds\":0.000,\"bytes\":0,\"shard\":\"1/1\"}\r\n");
}

// A reader of its own: Python's json module takes every line as strict UTF-8 JSON, and its
// surrogate escape gives back the names' bytes.
TEST_F(ManifestFileTest, PythonReadsTheLinesAndGetsTheNamesBack) {
  // Skips rather than fails where the interpreter is absent.
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string path = (dir_ / "m.jsonl").string();
  std::string expected;
  {
    ManifestWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, &error)) << error;
    for (const auto& c : NameCases()) {
      // Counts {1, 2, 3} put 2 in Pixels, which the script prints from counts.pixels.
      ASSERT_TRUE(writer.Append({c.name, "o", "Done", "", core::PolyGroupStats{1, 2, 3}, 0.5, 9, "1/1"}));
      // Builds the expected output the way bytes.hex() prints it: two lowercase hex digits per
      // byte, high nibble first, then status and pixel count, one line per record.
      static constexpr char kHex[] = "0123456789abcdef";
      for (const char ch : c.name) {
        expected += kHex[static_cast<unsigned char>(ch) >> 4];
        expected += kHex[static_cast<unsigned char>(ch) & 15];
      }
      expected += " Done 2\n";
    }
    // Close is checked so that a failed flush shows up before the file is read.
    ASSERT_TRUE(writer.Close()) << writer.Error();
  }
  const std::string script =
      "import json, sys\n"
      "for raw in open(sys.argv[1], 'rb'):\n"
      "    r = json.loads(raw.decode('utf-8'))\n"
      "    print(r['input'].encode('utf-8', 'surrogateescape').hex(), r['status'], r['counts']['pixels'])\n";
  std::ofstream(dir_ / "read.py") << script;
  // Paths are single-quoted for the shell, and stderr joins stdout, so a Python traceback lands in
  // out and is printed on failure.
  const std::string command = "/usr/bin/python3 '" + (dir_ / "read.py").string() + "' '" + path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // Reads until fread returns 0 at the end of the pipe.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  // pclose gives the script's exit status; a nonzero status means it raised.
  EXPECT_EQ(::pclose(pipe), 0) << out;
  EXPECT_EQ(out, expected);
}

TEST(ManifestText, ReaderRefusesWhatIsNotAManifestLine) {
  // Only input, output and status are required; the other members are optional.
  const std::string good = R"({"input":"a","output":"b","status":"Done"})";
  ManifestRecord record;
  std::string error;
  ASSERT_TRUE(ParseManifestLine(good, record, &error)) << error;
  // Other writers' escapes and spacing are read too; unknown members are ignored.
  ASSERT_TRUE(ParseManifestLine(R"( { "input" : "\u00fc\ud834\udd1e\/" , "output":"b","status":"Skipped",)"
                                R"("extra":[1,{"x":true},null],"bytes":7 } )",
                                record, &error))
      << error;
  // The surrogate pair joins into one four-byte UTF-8 sequence, and \/ reads as a plain slash.
  EXPECT_EQ(record.input, "\xc3\xbc\xf0\x9d\x84\x9e/");
  EXPECT_EQ(record.bytes, 7u);
  // Each bad line breaks one rule: empty, cut before its brace, trailing text, not an object, no
  // status, an unknown status, a non-string input, a lone surrogate of either half, a short or
  // unknown escape, a raw invalid byte, a raw tab, a negative byte count, a string for seconds,
  // incomplete counts, or 5000 levels of open brackets.
  for (const std::string& bad :
       {std::string(""), good.substr(0, good.size() - 1), good + "x", std::string("[1,2]"),
        std::string(R"({"input":"a","output":"b"})"),
        std::string(R"({"input":"a","output":"b","status":"Great"})"),
        std::string(R"({"input":1,"output":"b","status":"Done"})"),
        std::string(R"({"input":"\ud834","output":"b","status":"Done"})"),
        std::string(R"({"input":"\udd1e","output":"b","status":"Done"})"),
        std::string(R"({"input":"\u12","output":"b","status":"Done"})"),
        std::string(R"({"input":"\q","output":"b","status":"Done"})"),
        std::string("{\"input\":\"raw \xff\",\"output\":\"b\",\"status\":\"Done\"}"),
        std::string("{\"input\":\"tab\t\",\"output\":\"b\",\"status\":\"Done\"}"),
        std::string(R"({"input":"a","output":"b","status":"Done","bytes":-1})"),
        std::string(R"({"input":"a","output":"b","status":"Done","seconds":"1"})"),
        std::string(R"({"input":"a","output":"b","status":"Done","counts":{"layers":1}})"),
        std::string(R"({"input":"a","output":"b","status":"Done","x":)") + std::string(5000, '[')}) {
    EXPECT_FALSE(ParseManifestLine(bad, record, &error)) << bad.substr(0, 80);
    // Every refusal must also say why it refused.
    EXPECT_FALSE(error.empty());
  }
}

// Runs appending to one manifest at once never mix their lines: each goes out whole.
TEST_F(ManifestFileTest, ConcurrentWritersKeepEveryLineWhole) {
  // Every thread opens its own ManifestWriter on the same path, as separate runs would.
  const std::string path = (dir_ / "m.jsonl").string();
  constexpr int kWriters = 4;
  constexpr int kLines = 300;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      ManifestWriter writer;
      std::string error;
      ASSERT_TRUE(writer.Open(path, &error)) << error;
      for (int i = 0; i < kLines; ++i) {
        // Long names make a torn line likely if the writes were not whole.
        const std::string name =
            std::to_string(w) + "-" + std::to_string(i) + "-" + std::string(3000, static_cast<char>('a' + w));
        ASSERT_TRUE(writer.Append({name, name + ".svg", "Done", "", std::nullopt, 0.5, 10, "1/4"}));
      }
      EXPECT_TRUE(writer.Close()) << writer.Error();
    });
  }
  for (auto& t : writers)
    t.join();
  // The summary parses every line, so a torn or interleaved line would show up as a problem.
  const auto summary = SummarizeManifests({path});
  // gtest streams the message only on failure, so front() is reached only when problems is
  // non-empty.
  EXPECT_TRUE(summary.problems.empty()) << summary.problems.front();
  // 4 writers × 300 lines gives 1200 lines, each one an entry.
  EXPECT_EQ(summary.lines, static_cast<size_t>(kWriters * kLines));
  EXPECT_EQ(summary.entries.size(), static_cast<size_t>(kWriters * kLines));
  EXPECT_EQ(summary.done, static_cast<size_t>(kWriters * kLines));
  // 10 bytes per line makes 12000 in all.
  EXPECT_EQ(summary.bytes, 10u * kWriters * kLines);
}

TEST_F(ManifestFileTest, AWriteThatFailsIsReportedNotLost) {
  ManifestWriter writer;
  std::string error;
  // Opening a directory fails, and the error carries the path and the system's reason.
  EXPECT_FALSE(writer.Open(dir_.string(), &error));  // a folder
  EXPECT_NE(error.find("cannot open manifest '" + dir_.string() + "': Is a directory"), std::string::npos)
      << error;
  // A full disk: the line cannot go out, and every later one is refused as well.
  ASSERT_TRUE(writer.Open("/dev/full", &error)) << error;
  EXPECT_FALSE(writer.Append({"a", "b", "Done", "", std::nullopt, 0, 0, "1/1"}));
  EXPECT_NE(writer.Error().find("No space left on device"), std::string::npos) << writer.Error();
  // After one failed write the writer keeps refusing, and Close reports failure as well.
  EXPECT_FALSE(writer.Append({"c", "d", "Done", "", std::nullopt, 0, 0, "1/1"}));
  EXPECT_FALSE(writer.Close());
}

// A run and its resumption, over two manifests: each entry counts once, by its last line, and a
// resumed run's Skipped keeps the earlier Done.
TEST_F(ManifestFileTest, ReportCountsEachEntryOnceByItsLastLine) {
  // Builds each line as the writer formats it, all with shard "1/2".
  const auto line = [](const std::string& in, const char* status, const char* reason, double seconds,
                       uint64_t bytes) {
    return FormatManifestLine({in, in + ".svg", status, reason, std::nullopt, seconds, bytes, "1/2"});
  };
  const std::string first = Touch(
      "m1.jsonl", line("a", "Done", "", 1.0, 100) + line("b", "Failed", "bad file", 0.5, 0) +
                      line("c", "Stopped", "stopped", 0.25, 0) + line("d", "Stopped", "not started", 0, 0));
  // The second manifest also holds an empty line, a broken line, a name with a tab and a reason
  // with a newline.
  const std::string second =
      Touch("m2.jsonl", line("a", "Skipped", "up to date", 0, 100) + "\n{\"input\": broken\n" +
                            line("c", "Done", "", 2.0, 300) + line("e\tf", "Failed", "line\nbreak", 0, 0));
  // The third path does not exist: it adds a problem but is not counted as a file.
  const auto summary = SummarizeManifests({first, second, (dir_ / "none.jsonl").string()});
  EXPECT_EQ(summary.files, 2u);
  // There are eight lines, four per manifest; the empty line is not counted, but the broken one
  // is.
  EXPECT_EQ(summary.lines, 8u);
  ASSERT_EQ(summary.entries.size(), 5u);
  // By last lines, a (Skipped, keeping its Done) and c are Done, b and e are Failed, and only d
  // stays Stopped, because c's Stopped was replaced.
  EXPECT_EQ(summary.done, 2u);
  EXPECT_EQ(summary.failed, 2u);
  EXPECT_EQ(summary.stopped, 1u);
  EXPECT_EQ(summary.skipped, 0u);
  // The total is 1.0 for a, 0.5 for b and 2.0 for c, giving 3.5; c's earlier 0.25 no longer
  // counts.
  EXPECT_DOUBLE_EQ(summary.seconds, 3.5);
  // a's 100 plus c's 300.
  EXPECT_EQ(summary.bytes, 400u);
  ASSERT_EQ(summary.problems.size(), 2u);
  EXPECT_EQ(summary.problems[0].rfind(second + ":3: not a manifest line: ", 0), 0u) << summary.problems[0];
  EXPECT_EQ(summary.problems[1].rfind((dir_ / "none.jsonl").string() + ": cannot read: ", 0), 0u);
  // Entries that are not Done are listed in order as status, input and reason, tab-separated; the
  // tab and newline inside e's name and reason become spaces.
  EXPECT_EQ(FormatManifestSummary(summary),
            "Manifests: 2, lines: 8, entries: 5\n"
            "Done: 2\n"
            "Failed: 2\n"
            "Stopped: 1\n"
            "Skipped: 0\n"
            "Seconds: 3.500\n"
            "Bytes: 400\n"
            "Failed\tb\tbad file\n"
            "Stopped\td\tnot started\n"
            "Failed\te f\tline break\n");
}

}  // namespace
}  // namespace quill::batch
