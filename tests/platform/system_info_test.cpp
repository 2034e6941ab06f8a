// The system description (the Windows rules on version records, and our own machine's line),
// the version text, the system folder, the wait that Esc cuts short and the folder listing.
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>

#include "core/interaction.h"
#include "platform/version.h"

namespace quill::platform {
namespace {

TEST(VersionTextTest, SplitsTheProductVersionWords) {
  const struct {
    uint32_t ms, ls;
    const char* text;
  } cases[] = {
      {(2u << 16) | 3u, (4u << 16) | 5u, "Version 2.3.4 Build 5"},
      {2u << 16, 15u, "Version 2.0.0 Build 15"},
      {0xFFFFFFFFu, 0x00010000u, "Version 65535.65535.1 Build 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatVersionText(FromProductVersion(c.ms, c.ls)), c.text);
  // The running program's text is the same formatting applied to its build version.
  EXPECT_EQ(GetVersionText(), FormatVersionText(BuildVersion()));
  EXPECT_EQ(GetVersionText().rfind("Version ", 0), 0u);
}

// Filling the size with kRecordSize marks the record as the full one, so the edition rules apply;
// a test below shrinks it to switch them off.
OSVersionRecord Record(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build, std::string csd,
                       uint8_t product = 0, uint16_t suite = 0) {
  OSVersionRecord r;
  r.OSVersionInfoSize = OSVersionRecord::kRecordSize;
  r.PlatformId = platform;
  r.MajorVersion = major;
  r.MinorVersion = minor;
  r.BuildNumber = build;
  r.CSDVersion = std::move(csd);
  r.ProductType = product;
  r.SuiteMask = suite;
  return r;
}

struct WindowsCase {
  const char* what;
  OSVersionRecord record;
  bool hotfix;
  const char* text;
};

TEST(WindowsDescriptionTest, FollowsTheRulesOfEachPlatform) {
  // The expected strings pin the exact spacing: product and edition run together, an empty service
  // pack still leaves two spaces, and the service pack text runs straight into "(Build". Only the
  // low 16 bits of the build are shown, so 0x0A280A28 prints as 2600. The 9x cases choose 95, OSR2
  // or SE from the build and the letter in the service pack text; an unlisted minor version or
  // platform gives "".
  const WindowsCase cases[] = {
      {"XP Professional", Record(kPlatformWin32NT, 5, 1, 2600, "Service Pack 2", kProductWorkstation), false,
       "Microsoft Windows XPProfessional  Service Pack 2(Build 2600)"},
      {"XP Home", Record(kPlatformWin32NT, 5, 1, 2600, "", kProductWorkstation, kSuitePersonal), false,
       "Microsoft Windows XPHome Edition  (Build 2600)"},
      {"NT 4 SP6a", Record(kPlatformWin32NT, 4, 0, 1381, "service pack 6", kProductWorkstation), true,
       "Microsoft Windows NTWorkstation 4.0 Service Pack 6a (Build 1381)"},
      {"NT 4 SP6 without hotfix", Record(kPlatformWin32NT, 4, 0, 1381, "Service Pack 6", kProductWorkstation),
       false, "Microsoft Windows NTWorkstation 4.0  Service Pack 6(Build 1381)"},
      {"NT 4 server",
       Record(kPlatformWin32NT, 4, 0, 1381, "Service Pack 5", kProductServer, kSuiteEnterprise), false,
       "Microsoft Windows NTServer 4.0, Enterprise Edition Service Pack 5(Build 1381)"},
      {"2003 datacenter", Record(kPlatformWin32NT, 5, 2, 3790, "", kProductServer, kSuiteDataCenter | 2),
       false, "Microsoft Windows Server 2003Datacenter Edition  (Build 3790)"},
      {"2003 enterprise", Record(kPlatformWin32NT, 5, 2, 3790, "", kProductServer, kSuiteEnterprise), false,
       "Microsoft Windows Server 2003Enterprise Edition  (Build 3790)"},
      {"2003 web", Record(kPlatformWin32NT, 5, 2, 3790, "", kProductServer, kSuiteBlade), false,
       "Microsoft Windows Server 2003Web Edition  (Build 3790)"},
      {"2003 standard", Record(kPlatformWin32NT, 5, 2, 3790, "", kProductServer, kSuiteBlade | 0x10), false,
       "Microsoft Windows Server 2003Standard Edition  (Build 3790)"},
      {"2000 advanced",
       Record(kPlatformWin32NT, 5, 0, 2195, "Service Pack 4", kProductServer, kSuiteEnterprise), false,
       "Microsoft Windows 2000Advanced Server  Service Pack 4(Build 2195)"},
      {"2000 datacenter", Record(kPlatformWin32NT, 5, 0, 2195, "", kProductServer, kSuiteDataCenter), false,
       "Microsoft Windows 2000Datacenter Server  (Build 2195)"},
      {"2000 server", Record(kPlatformWin32NT, 5, 0, 2195, "", kProductServer), false,
       "Microsoft Windows 2000Server  (Build 2195)"},
      {"Vista as NT", Record(kPlatformWin32NT, 6, 0, 6000, "", kProductWorkstation), false,
       "Microsoft Windows NTProfessional  (Build 6000)"},
      {"domain controller", Record(kPlatformWin32NT, 5, 2, 3790, "SP1", kProductDomainController), false,
       "Microsoft Windows Server 2003 SP1(Build 3790)"},
      {"build high word", Record(kPlatformWin32NT, 5, 1, 0x0A280A28, "", kProductWorkstation), false,
       "Microsoft Windows XPProfessional  (Build 2600)"},
      {"95", Record(kPlatformWin32Windows, 4, 0, 950, " A"), false, "Microsoft Windows 95"},
      {"95 OSR2", Record(kPlatformWin32Windows, 4, 0, 1111, " B"), false, "Microsoft Windows 95 OSR2"},
      {"95 OSR2 C", Record(kPlatformWin32Windows, 4, 0, 1111, " C"), false, "Microsoft Windows 95 OSR2"},
      {"98 SE", Record(kPlatformWin32Windows, 4, 10, 2222, " A "), false, "Microsoft Windows 98 SE"},
      {"98", Record(kPlatformWin32Windows, 4, 10, 1998, ""), false, "Microsoft Windows 98"},
      {"Me", Record(kPlatformWin32Windows, 4, 90, 3000, ""), false, "Microsoft Windows Millennium Edition"},
      {"unlisted 9x", Record(kPlatformWin32Windows, 4, 3, 1, " B"), false, ""},
      {"Win32s", Record(kPlatformWin32s, 1, 30, 1, "x"), false, "Microsoft Win32s"},
      {"unknown platform", Record(7, 5, 1, 1, ""), false, ""},
  };
  for (const auto& c : cases) {
    int probes = 0;
    // The callback stands for the registry look-up for the hotfix; counting calls shows when the
    // description asks for it.
    const std::string text = DescribeWindowsVersion(c.record, [&] {
      ++probes;
      return c.hotfix;
    });
    // A lower-case "service pack 6" with the hotfix still becomes "Service Pack 6a".
    EXPECT_EQ(text, c.text) << c.what;
    // The registry is looked at only for a service pack 6 on version 4.
    if (std::string(c.what).rfind("NT 4 SP6", 0) != 0) {
      // The registry is never asked for cases that are not NT 4 SP6, even where the callback would
      // say yes.
      EXPECT_EQ(probes, 0) << c.what;
    }
  }
}

TEST(WindowsDescriptionTest, EditionOnlyWithTheFullRecord) {
  auto r = Record(kPlatformWin32NT, 5, 1, 2600, "Service Pack 1", kProductWorkstation);
  // One below the full size of 156 drops the edition and one of the two spaces; the same record at
  // full size reads "XPProfessional  Service Pack 1".
  r.OSVersionInfoSize = 155;
  EXPECT_EQ(DescribeWindowsVersion(r, {}), "Microsoft Windows XP Service Pack 1(Build 2600)");
}

// GetOSVersionInfo queries at most twice, each time with the size set to 156 and the record
// zeroed; after two failures it sets the size to 0 and returns false.
TEST(OSVersionInfoTest, RetriesOnceThenClearsTheSize) {
  int calls = 0;
  OSVersionRecord record;
  record.MajorVersion = 99;
  EXPECT_FALSE(GetOSVersionInfo(record, [&](OSVersionRecord& r) {
    ++calls;
    EXPECT_EQ(r.OSVersionInfoSize, 156u);
    EXPECT_EQ(r.MajorVersion, 0u);  // zeroed before every query
    r.MajorVersion = 5;
    return false;
  }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(record.OSVersionInfoSize, 0u);
  // When the query fails the description is empty, and the hotfix callback is never needed.
  EXPECT_EQ(GetWindowsDescription([](OSVersionRecord&) { return false; }, {}), "");

  calls = 0;
  EXPECT_TRUE(GetOSVersionInfo(record, [&](OSVersionRecord& r) {
    r = Record(kPlatformWin32NT, 5, 1, 2600, "Service Pack 3", kProductWorkstation);
    // Failing once then succeeding shows the second query's record is kept and true returned.
    return ++calls == 2;
  }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(GetWindowsDescription(
                [](OSVersionRecord& r) {
                  r = Record(kPlatformWin32NT, 5, 1, 2600, "Service Pack 3", kProductWorkstation);
                  return true;
                },
                {}),
            "Microsoft Windows XPProfessional  Service Pack 3(Build 2600)");
}

// The line joins the release name and version, the kernel name, release and machine, and the
// kernel version as "(Build ...)".
TEST(UnixDescriptionTest, NamesSystemEditionLevelAndBuild) {
  const std::string osRelease =
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=\"12\"\n"
      "VERSION=\"12 (bookworm)\"\n"
      "ID=debian\n";
  const UnameInfo uname{"Linux", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)",
                        "x86_64"};
  EXPECT_EQ(DescribeUnixSystem(osRelease, uname),
            "Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64 x86_64 (Build #1 SMP PREEMPT_DYNAMIC Debian "
            "6.1.76-1 (2024-02-01))");
  // Single quotes are stripped like double ones, CRLF endings are read, VARIANT is appended, and
  // "*" and "%" in the build text become spaces: "#1*%" reads "#1  ".
  EXPECT_EQ(DescribeUnixSystem("NAME='Fedora Linux'\r\nVERSION_ID=39\r\nVARIANT=\"Workstation Edition\"\r\n",
                               {"Linux", "6.5", "#1*%", "aarch64"}),
            "Fedora Linux 39 Workstation Edition Linux 6.5 aarch64 (Build #1  )");
  // Neither release data nor kernel data gives the fixed "Unknown system".
  EXPECT_EQ(DescribeUnixSystem("", {}), "Unknown system");
  // A backslash-escaped quote is unescaped, and the first NAME wins over a later one.
  EXPECT_EQ(DescribeUnixSystem("NAME=\"a\\\"b\"\nNAME=ignored\n", {}), "a\"b");
  // Keys match whole: "XNAME" does not answer for "NAME".
  EXPECT_EQ(OsReleaseValue("XNAME=1\nNAME=2\n", "NAME"), "2");
}

TEST(UnixDescriptionTest, DescribesThisMachineOnOneLine) {
  const std::string text = GetOSDescription();
  EXPECT_FALSE(text.empty());
  // The live description must fit one line and carry none of "*" or "%", the characters replaced
  // above.
  EXPECT_EQ(text.find_first_of("\r\n*%"), std::string::npos) << text;
  EXPECT_NE(text.find("(Build "), std::string::npos) << text;
}

TEST(SystemDirTest, NamesTheProgramsFolderOrRaisesTheSystemError) {
  EXPECT_EQ(GetSystemDir(), "/usr/bin");
  try {
    // A missing folder raises SystemError carrying the errno value and a "Win32 Error" message
    // built from it.
    GetSystemDir("/no/such/folder");
    FAIL() << "no error raised";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_STREQ(e.what(), "Win32 Error 2: No such file or directory");
  }
  // A path that exists but is a file, not a folder, also raises.
  EXPECT_THROW(GetSystemDir("/etc/hostname"), SystemError);
  EXPECT_EQ(FormatSystemError(13), "Win32 Error 13: Permission denied");
}

TEST(WaitWithEscapeTest, WaitsOrEndsAtEscape) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  int pumps = 0;
  // With no key reader the wait runs its full 120 ms, calling the pump at least once; the 2000 ms
  // bound only allows for scheduling slack.
  WaitWithEscape(120, {}, [&] { ++pumps; });
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(120));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  EXPECT_GT(pumps, 0);

  // Keys other than Esc do not end the wait; Esc does, at once.
  std::deque<std::optional<int>> keys{65, std::nullopt, 13, kEscapeKey};
  start = Clock::now();
  int taken = 0;
  WaitWithEscape(60000, [&]() -> std::optional<int> {
    ++taken;
    if (keys.empty()) return std::nullopt;
    auto k = keys.front();
    keys.pop_front();
    return k;
  });
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
  // Four reads show the wait ends at the fourth key, Esc, instead of running on for 60 seconds.
  EXPECT_EQ(taken, 4);
}

class ListFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs apart, and remove_all first clears anything left by an
    // earlier run.
    dir_ = std::filesystem::temp_directory_path() / ("quill-list-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "b.jpg") << "x";
    std::ofstream(dir_ / "a.png") << "x";
    // The dot file must not appear in the listing, but it is still an entry the listing walks
    // past.
    std::ofstream(dir_ / ".hidden") << "x";
    folder_ = dir_.string() + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string folder_;
};

TEST_F(ListFolderTest, ListsFilesAndFoldersWithThePrefix) {
  core::ScriptedInteraction interaction;
  std::vector<std::string> list{"kept"};
  // Entries are appended after what the list already holds, in name order, folders included, each
  // prefixed with folder_, which ends in "/".
  ListFolderFiles(folder_, list, interaction);
  EXPECT_EQ(list, (std::vector<std::string>{"kept", folder_ + "a.png", folder_ + "b.jpg", folder_ + "sub"}));
  EXPECT_TRUE(interaction.questions.empty());

  std::vector<std::string> none;
  // A folder that does not exist adds nothing and asks no question.
  ListFolderFiles(folder_ + "missing/", none, interaction);
  EXPECT_TRUE(none.empty());
}

TEST_F(ListFolderTest, EscapeAsksAndYesStops) {
  core::ScriptedInteraction interaction;
  // Answers are used in order: "no" to the first question keeps listing, "yes" to the second stops
  // it.
  interaction.confirmAnswers = {false, true};
  int looks = 0;
  std::vector<std::string> list;
  // Esc is pending before the second and the third entry ("a.png" is the second in name order).
  ListFolderFiles(folder_, list, interaction, [&] {
    ++looks;
    return looks >= 2;
  });
  EXPECT_EQ(interaction.questions, (std::vector<std::string>{"Stop Searching?", "Stop Searching?"}));
  // "a.png" is added after the first question is answered "no"; the "yes" before "b.jpg" stops the
  // listing, so neither "b.jpg" nor "sub" is added.
  EXPECT_EQ(list, (std::vector<std::string>{folder_ + "a.png"}));
}

}  // namespace
}  // namespace quill::platform
