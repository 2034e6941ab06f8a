#include "batch/batch_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/run_control.h"

namespace quill::batch {

namespace {

// The length of the valid UTF-8 sequence starting at text[i], or 0 when the byte there does not
// start one (overlong forms, surrogates and values past U+10FFFF are not valid).
size_t Utf8SequenceLength(const std::string& text, size_t i) {
  // Reads bytes as unsigned so they compare against 0x80 and up; later bytes are read only after
  // the length check below.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  size_t length = 0;
  // The UTF-8 limits on the second byte: E0 and F0 raise the low end to rule out overlong forms,
  // ED lowers the high end to rule out surrogates, and F4 stops at U+10FFFF; C0, C1 and F5 upward
  // fall through to 0.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so nothing past the end is read.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

void AppendHex4(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kDigits[(value >> shift) & 0xF];
}

// Encodes by range; e.g. 0xE9 is below 0x800 and gives C3 A9. The reader passes at most 0x10FFFF,
// the largest value a surrogate pair can build.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The negated test also catches NaN; NaN, negatives and values over 1e12 print as 0, which keeps
// fixed notation within the buffer. E.g. 2.5 gives "2.500".
std::string FormatSeconds(double seconds) {
  if (!(seconds >= 0) || seconds > 1e12) seconds = 0;
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3);
  return std::string(text, result.ptr);
}

// A reader of the JSON a manifest line holds: objects, arrays, strings, numbers, true, false and
// null. Depth is limited so that a hostile line cannot exhaust the stack.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  // Only an object fills members; a Bool keeps its spelling in text.
  struct Value {
    enum class Kind { Null, Bool, Number, String, Object, Array } kind = Kind::Null;
    std::string text;  // a string's bytes, a number's spelling
    std::map<std::string, Value> members;
  };

  // The line must hold exactly one value, with nothing but white space after it.
  bool ReadDocument(Value& value) {
    if (!ReadValue(value, 0)) return false;
    SkipSpace();
    if (pos_ != text_.size()) return Fail("text after the object");
    return true;
  }
  const std::string& Error() const { return error_; }

 private:
  // Keeps only the first message; the column is 1-based, pos_ + 1.
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why + " at column " + std::to_string(pos_ + 1);
    return false;
  }
  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    if (text_.compare(pos_, w.size(), w) != 0) return Fail("unexpected text");
    pos_ += w.size();
    return true;
  }

  // The root is depth 0 and each object or array adds one, so a value 33 levels down is refused.
  // Any other first character is tried as a number.
  bool ReadValue(Value& value, int depth) {
    if (depth > 32) return Fail("nested too deeply");
    SkipSpace();
    if (pos_ >= text_.size()) return Fail("a value is missing");
    const char c = text_[pos_];
    if (c == '{') return ReadObject(value, depth);
    if (c == '[') return ReadArray(value, depth);
    if (c == '"') {
      value.kind = Value::Kind::String;
      return ReadString(value.text);
    }
    if (c == 'n') {
      value.kind = Value::Kind::Null;
      return Literal("null");
    }
    if (c == 't' || c == 'f') {
      value.kind = Value::Kind::Bool;
      value.text = c == 't' ? "true" : "false";
      return Literal(c == 't' ? "true" : "false");
    }
    return ReadNumber(value);
  }

  // The map is assigned per key, so a repeated name keeps its last value. After a comma a name
  // must follow, so a trailing comma fails with "a member name is missing".
  bool ReadObject(Value& value, int depth) {
    value.kind = Value::Kind::Object;
    ++pos_;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      SkipSpace();
      std::string key;
      if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("a member name is missing");
      if (!ReadString(key)) return false;
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("':' is missing");
      ++pos_;
      Value member;
      if (!ReadValue(member, depth + 1)) return false;
      value.members[key] = std::move(member);
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("',' or '}' is missing");
    }
  }

  // A trailing comma makes ReadValue see ']', which ReadNumber refuses as unexpected text.
  bool ReadArray(Value& value, int depth) {
    value.kind = Value::Kind::Array;
    ++pos_;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      Value item;  // kept by no field of ours
      if (!ReadValue(item, depth + 1)) return false;
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("',' or ']' is missing");
    }
  }

  // Consumes the four digits, accepting either case.
  bool ReadHex4(unsigned& value) {
    if (pos_ + 4 > text_.size()) return Fail("a \\u escape is cut short");
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return Fail("a \\u escape has a non-hex digit");
      }
    }
    return true;
  }

  // Plain bytes must form valid UTF-8, and control characters must come escaped.
  bool ReadString(std::string& out) {
    ++pos_;  // the opening quote
    while (true) {
      if (pos_ >= text_.size()) return Fail("a string is not closed");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
      if (c != '\\') {
        const size_t length = Utf8SequenceLength(text_, pos_);
        if (length == 0) return Fail("a string is not valid UTF-8");
        out.append(text_, pos_, length);
        pos_ += length;
        continue;
      }
      if (++pos_ >= text_.size()) return Fail("a string is not closed");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = 0;
          if (!ReadHex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (text_.compare(pos_, 2, "\\u") != 0) return Fail("a lone high surrogate");
            pos_ += 2;
            if (!ReadHex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone high surrogate");
            AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
          } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out += static_cast<char>(cp - 0xDC00);  // a byte that was not UTF-8
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("a lone low surrogate");
          } else {
            AppendUtf8(out, cp);
          }
          break;
        }
        default:
          return Fail("an unknown escape");
      }
    }
  }

  // The scan only gathers likely characters; from_chars must then use all of them, so "1.2.3" or a
  // leading '+' fails. The spelling is kept for ReadWhole.
  bool ReadNumber(Value& value) {
    const size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() &&
           std::string_view("0123456789.eE+-").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    if (pos_ == start) return Fail("unexpected text");
    value.kind = Value::Kind::Number;
    value.text = text_.substr(start, pos_ - start);
    double check = 0;
    const auto [end, ec] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), check);
    if (ec != std::errc() || end != value.text.data() + value.text.size()) return Fail("not a number");
    return true;
  }

  // Held by reference: the string given to the constructor must outlive the reader.
  const std::string& text_;
  size_t pos_ = 0;
  std::string error_;
};

using JsonValue = JsonReader::Value;

// Only a Number whose whole spelling parses as T counts. For an integer T, "1.5" or "1e3" fails
// because from_chars stops early.
template <typename T>
bool ReadWhole(const JsonValue& value, T& out) {
  if (value.kind != JsonValue::Kind::Number) return false;
  const auto [end, ec] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), out);
  return ec == std::errc() && end == value.text.data() + value.text.size();
}

// The next line without its "\n"; a line longer than limit is read to its end but not kept
// (tooLong tells). False at the end of the stream.
bool ReadBoundedLine(std::istream& in, std::string& line, size_t limit, bool& tooLong) {
  // Reads through the stream buffer one character at a time. An empty line returns true with an
  // empty result, a last line without '\n' is still returned, and only an exhausted stream gives
  // false.
  line.clear();
  tooLong = false;
  auto* buffer = in.rdbuf();
  bool any = false;
  for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
    any = true;
    if (c == '\n') return true;
    if (line.size() < limit) {
      line += static_cast<char>(c);
    } else {
      tooLong = true;
    }
  }
  return any;
}

// Reasons and names go on one line of the report.
std::string OneLine(std::string text) {
  // Keeps a reason or name with line breaks from splitting a tab-separated report line.
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

// The only statuses ParseManifestLine accepts.
bool KnownStatus(const std::string& status) {
  return status == "Done" || status == "Failed" || status == "Stopped" || status == "Skipped";
}

}  // namespace

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      switch (c) {
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          AppendHex4(out, c);
      }
      ++i;
    } else {
      const size_t length = Utf8SequenceLength(bytes, i);
      if (length == 0) {
        AppendHex4(out, 0xDC00u + c);
        ++i;
      } else {
        out.append(bytes, i, length);
        i += length;
      }
    }
  }
  out += '"';
  return out;
}

// Keys always come in the same order; counts is null when absent. SummarizeManifests strips the CR
// LF ending.
std::string FormatManifestLine(const ManifestRecord& r) {
  std::string line = "{\"input\":" + JsonString(r.input) + ",\"output\":" + JsonString(r.output) +
                     ",\"status\":" + JsonString(r.status) + ",\"reason\":" + JsonString(r.reason) +
                     ",\"counts\":";
  if (r.counts) {
    line += "{\"layers\":" + std::to_string(r.counts->Layers) +
            ",\"pixels\":" + std::to_string(r.counts->Pixels) +
            ",\"polygons\":" + std::to_string(r.counts->Polygons) + "}";
  } else {
    line += "null";
  }
  line += ",\"seconds\":" + FormatSeconds(r.seconds) + ",\"bytes\":" + std::to_string(r.bytes) +
          ",\"shard\":" + JsonString(r.shard) + "}\r\n";
  return line;
}

// Input, output and status are required strings; the other members are optional but must have the
// right kind when present. error is set only when given.
bool ParseManifestLine(const std::string& line, ManifestRecord& record, std::string* error) {
  const auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  JsonReader reader(line);
  JsonValue root;
  if (!reader.ReadDocument(root)) return fail(reader.Error());
  if (root.kind != JsonValue::Kind::Object) return fail("not a JSON object");
  // Reset so that members absent from the line keep defaults rather than values from a previous
  // record.
  record = ManifestRecord{};
  const auto text = [&](const char* key, std::string& out, bool required) {
    const auto it = root.members.find(key);
    if (it == root.members.end()) return !required;
    if (it->second.kind != JsonValue::Kind::String) return false;
    out = it->second.text;
    return true;
  };
  // All three required members are checked before any is copied, and the message names the first
  // one that fails.
  for (const char* key : {"input", "output", "status"}) {
    std::string ignored;
    if (!text(key, ignored, true)) return fail(std::string("\"") + key + "\" is missing or not a string");
  }
  text("input", record.input, true);
  text("output", record.output, true);
  text("status", record.status, true);
  if (!KnownStatus(record.status)) return fail("unknown status '" + record.status + "'");
  if (!text("reason", record.reason, false)) return fail("\"reason\" is not a string");
  if (!text("shard", record.shard, false)) return fail("\"shard\" is not a string");
  if (const auto it = root.members.find("seconds"); it != root.members.end()) {
    if (!ReadWhole(it->second, record.seconds) || !(record.seconds >= 0))
      return fail("\"seconds\" is not a time");
  }
  if (const auto it = root.members.find("bytes"); it != root.members.end()) {
    if (!ReadWhole(it->second, record.bytes)) return fail("\"bytes\" is not a size");
  }
  // Absent or null leaves counts empty; an object must carry all three whole numbers.
  if (const auto it = root.members.find("counts"); it != root.members.end()) {
    if (it->second.kind == JsonValue::Kind::Object) {
      core::PolyGroupStats counts;
      const auto& m = it->second.members;
      const auto get = [&](const char* key, auto& out) {
        const auto found = m.find(key);
        return found != m.end() && ReadWhole(found->second, out);
      };
      if (!get("layers", counts.Layers) || !get("pixels", counts.Pixels) || !get("polygons", counts.Polygons))
        return fail("\"counts\" lacks layers, pixels or polygons");
      record.counts = counts;
    } else if (it->second.kind != JsonValue::Kind::Null) {
      return fail("\"counts\" is not an object");
    }
  }
  return true;
}

// Closing here drops any error, since nothing is returned.
ManifestWriter::~ManifestWriter() {
  Close();
}

// Reopening closes the previous file first and clears the old error. The file is created with mode
// 0644 if missing.
bool ManifestWriter::Open(const std::string& path, std::string* error) {
  Close();
  error_.clear();
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = "cannot open manifest '" + path + "': " + core::SystemErrorText(errno);
    if (error) *error = error_;
    return false;
  }
  return true;
}

// An error stays set until the next Open, so every later Append fails too.
bool ManifestWriter::Append(const ManifestRecord& record) {
  if (fd_ < 0 || !error_.empty()) {
    if (error_.empty()) error_ = "the manifest is not open";
    return false;
  }
  const std::string line = FormatManifestLine(record);
  // One call for the whole line: with O_APPEND the system puts it at the end in one piece.
  // Retrying a remainder would only add a torn line after another run's line, so a short
  // write is reported as the failure it is.
  ssize_t written = 0;
  // Retries only when the call was interrupted before writing, since write then returns -1.
  do {
    written = ::write(fd_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    error_ = "cannot write manifest '" + path_ + "': " + core::SystemErrorText(errno);
    return false;
  }
  if (static_cast<size_t>(written) != line.size()) {
    error_ = "cannot write manifest '" + path_ + "': a line was cut short (is the disk full?)";
    return false;
  }
  return true;
}

// Syncs and then closes. EINVAL or EROFS from fsync and EINTR from close are not counted as
// errors. True when no error was kept since Open; a second call gives the same answer.
bool ManifestWriter::Close() {
  if (fd_ < 0) return error_.empty();
  if (::fsync(fd_) != 0 && error_.empty() && errno != EINVAL && errno != EROFS)
    error_ = "cannot write manifest '" + path_ + "': " + core::SystemErrorText(errno);
  if (::close(fd_) != 0 && error_.empty() && errno != EINTR)
    error_ = "cannot write manifest '" + path_ + "': " + core::SystemErrorText(errno);
  fd_ = -1;
  return error_.empty();
}

// byEntry maps each input and output pair to its index in entries, so entries keep the order of
// first appearance.
ManifestSummary SummarizeManifests(const std::vector<std::string>& files) {
  static constexpr size_t kMaxLine = 1 << 20;
  ManifestSummary summary;
  std::map<std::pair<std::string, std::string>, size_t> byEntry;
  for (const auto& file : files) {
    std::error_code ec;
    // A folder is reported as a problem and not counted as a file.
    if (std::filesystem::is_directory(file, ec)) {
      summary.problems.push_back(file + ": cannot read: it is a folder");
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      summary.problems.push_back(file + ": cannot read: " + core::SystemErrorText(errno));
      continue;
    }
    // Counts only files that opened.
    ++summary.files;
    std::string line;
    size_t number = 0;
    bool tooLong = false;
    while (ReadBoundedLine(in, line, kMaxLine, tooLong)) {
      ++number;
      // Strips the CR of a CR LF ending.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Blank lines are skipped without being counted, but a line that was too long is always
      // reported.
      if (!tooLong && line.find_first_not_of(" \t") == std::string::npos) continue;
      ++summary.lines;
      ManifestRecord record;
      std::string why;
      if (tooLong) {
        why = "the line is longer than 1 MiB";
      } else if (!ParseManifestLine(line, record, &why)) {
        why = "not a manifest line: " + why;
      } else {
        why.clear();
      }
      if (!why.empty()) {
        summary.problems.push_back(file + ":" + std::to_string(number) + ": " + why);
        continue;
      }
      const auto key = std::make_pair(record.input, record.output);
      // E.g. lines for one pair saying Failed, then Done, then Skipped leave Done; Skipped
      // followed by Done also leaves Done.
      const auto [it, inserted] = byEntry.emplace(key, summary.entries.size());
      if (inserted) {
        summary.entries.push_back(std::move(record));
      } else {
        ManifestRecord& kept = summary.entries[it->second];
        // A later line replaces the kept one unless it is Skipped and the kept one is Done.
        if (!(record.status == "Skipped" && kept.status == "Done")) kept = std::move(record);
      }
    }
  }
  // Totals come from the kept entries, not from every line, so a file written again counts its
  // seconds and bytes once.
  for (const auto& e : summary.entries) {
    if (e.status == "Done") ++summary.done;
    if (e.status == "Failed") ++summary.failed;
    if (e.status == "Stopped") ++summary.stopped;
    if (e.status == "Skipped") ++summary.skipped;
    summary.seconds += e.seconds;
    summary.bytes += e.bytes;
  }
  return summary;
}

// Totals first, then one tab-separated line for each Failed or Stopped entry.
std::string FormatManifestSummary(const ManifestSummary& s) {
  std::string out;
  out += "Manifests: " + std::to_string(s.files) + ", lines: " + std::to_string(s.lines) +
         ", entries: " + std::to_string(s.entries.size()) + "\n";
  out += "Done: " + std::to_string(s.done) + "\n";
  out += "Failed: " + std::to_string(s.failed) + "\n";
  out += "Stopped: " + std::to_string(s.stopped) + "\n";
  out += "Skipped: " + std::to_string(s.skipped) + "\n";
  out += "Seconds: " + FormatSeconds(s.seconds) + "\n";
  out += "Bytes: " + std::to_string(s.bytes) + "\n";
  for (const auto& e : s.entries) {
    if (e.status == "Failed" || e.status == "Stopped")
      out += e.status + "\t" + OneLine(e.input) + "\t" + OneLine(e.reason) + "\n";
  }
  return out;
}

}  // namespace quill::batch
