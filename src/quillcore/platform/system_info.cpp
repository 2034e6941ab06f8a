/*
 * Describes the operating system and offers small system services. The Windows path is pure:
 * GetOSVersionInfo fills a record through a supplied query, and DescribeWindowsVersion turns it
 * into text. The Unix path reads os-release and uname once, through a cached static, and
 * DescribeUnixSystem joins them into one cleaned line. The rest stand alone: errno formatting and
 * a folder check that throws SystemError, physical memory size, a timed wait that Esc cuts short,
 * and a sorted folder listing the user can stop.
 */
#include "platform/system_info.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quill::platform {

bool GetOSVersionInfo(OSVersionRecord& record, const VersionQuery& query) {
  // The record is reset before each attempt so fields a failed first query filled cannot leak into
  // the second; with a null query both attempts are skipped and false is returned with size 0.
  record = OSVersionRecord{};
  record.OSVersionInfoSize = OSVersionRecord::kRecordSize;
  if (query && query(record)) return true;
  record = OSVersionRecord{};
  record.OSVersionInfoSize = OSVersionRecord::kRecordSize;
  if (query && query(record)) return true;
  record.OSVersionInfoSize = 0;
  return false;
}

namespace {

// Folds ASCII A–Z only; every other byte must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Example: a CSD text " C" yields 'C', which marks Windows 95 as OSR2; shorter texts yield '\0'
// and match no letter.
char SecondChar(const std::string& s) {
  return s.size() >= 2 ? s[1] : '\0';
}

// Every edition text ends in a blank except the generic server one; domain controllers and any
// other product type get no edition text. On a workstation, major version 4 is tested before the
// Personal bit.
std::string NtEdition(const OSVersionRecord& r) {
  const bool v52 = r.MajorVersion == 5 && r.MinorVersion == 2;
  const bool v50 = r.MajorVersion == 5 && r.MinorVersion == 0;
  if (r.ProductType == kProductWorkstation) {
    if (r.MajorVersion == 4) return "Workstation 4.0 ";
    if (r.SuiteMask & kSuitePersonal) return "Home Edition ";
    return "Professional ";
  }
  if (r.ProductType == kProductServer) {
    if (v52) {
      if (r.SuiteMask & kSuiteDataCenter) return "Datacenter Edition ";
      if (r.SuiteMask & kSuiteEnterprise) return "Enterprise Edition ";
      // Whole-mask equality, so the blade bit together with any other bit falls through to
      // Standard Edition.
      if (r.SuiteMask == kSuiteBlade) return "Web Edition ";
      return "Standard Edition ";
    }
    if (v50) {
      if (r.SuiteMask & kSuiteDataCenter) return "Datacenter Server ";
      if (r.SuiteMask & kSuiteEnterprise) return "Advanced Server ";
      return "Server ";
    }
    // Example: a server 6.0 with the Enterprise bit gives "Server 6.0, Enterprise Edition".
    std::string s = "Server " + std::to_string(r.MajorVersion) + "." + std::to_string(r.MinorVersion);
    if (r.SuiteMask & kSuiteEnterprise) s += ", Enterprise Edition";
    return s;
  }
  return {};
}

}  // namespace

std::string DescribeWindowsVersion(const OSVersionRecord& r, const HotfixProbe& hotfixPresent) {
  std::string text;
  switch (r.PlatformId) {
    case kPlatformWin32s:
      return "Microsoft Win32s";
    case kPlatformWin32Windows:
      if (r.MajorVersion == 4 && r.MinorVersion == 0) {
        text = "Microsoft Windows 95";
        const char c = SecondChar(r.CSDVersion);
        if (c == 'B' || c == 'C') text += " OSR2";
      } else if (r.MajorVersion == 4 && r.MinorVersion == 10) {
        text = "Microsoft Windows 98";
        if (SecondChar(r.CSDVersion) == 'A') text += " SE";
      } else if (r.MajorVersion == 4 && r.MinorVersion == 90) {
        text = "Microsoft Windows Millennium Edition";
      }
      return text;
    case kPlatformWin32NT:
      break;
    default:
      return text;
  }

  if (r.MajorVersion == 5 && r.MinorVersion == 2) {
    text = "Microsoft Windows Server 2003";
  } else if (r.MajorVersion == 5 && r.MinorVersion == 1) {
    text = "Microsoft Windows XP";
  } else if (r.MajorVersion == 5 && r.MinorVersion == 0) {
    text = "Microsoft Windows 2000";
  } else {
    text = "Microsoft Windows NT";
  }
  // Only the full-size record (156) carries suite and product fields; a default record of size 0
  // passed in directly gets no edition.
  if (r.OSVersionInfoSize > 155) text += NtEdition(r);
  // Example: NT 4 workstation, "Service Pack 6", probe true, build 1234 gives "Microsoft Windows
  // NTWorkstation 4.0 Service Pack 6a (Build 1234)"; without the probe the CSD text follows a
  // blank.
  if (r.MajorVersion == 4 && EqualsIgnoringCase(r.CSDVersion, "Service Pack 6") && hotfixPresent &&
      hotfixPresent()) {
    text += "Service Pack 6a ";
  } else {
    text += " " + r.CSDVersion;
  }
  // Only the low 16 bits count: 0x00010005 gives "(Build 5)".
  text += "(Build " + std::to_string(r.BuildNumber & 0xFFFF) + ")";
  return text;
}

std::string GetWindowsDescription(const VersionQuery& query, const HotfixProbe& hotfixPresent) {
  OSVersionRecord record;
  if (!GetOSVersionInfo(record, query)) return {};
  return DescribeWindowsVersion(record, hotfixPresent);
}

std::string OsReleaseValue(std::string_view osRelease, std::string_view key) {
  // The first line whose text before its first "=" equals key exactly wins; no blanks are trimmed,
  // and a trailing CR from CR LF text is dropped first.
  std::istringstream in{std::string(osRelease)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq == std::string::npos || std::string_view(line).substr(0, eq) != key) continue;
    std::string value = line.substr(eq + 1);
    // Quotes are removed only when the same quote opens and closes; single-quoted values are kept
    // as written inside.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      const char quote = value.front();
      value = value.substr(1, value.size() - 2);
      if (quote == '"') {
        // Double-quoted values may escape ", \, $ and ` with a backslash.
        std::string unescaped;
        for (size_t i = 0; i < value.size(); ++i) {
          // A backslash is dropped and the next character kept, so \"X\" inside the quotes becomes
          // "X"; a backslash in the last position is kept.
          if (value[i] == '\\' && i + 1 < value.size()) ++i;
          unescaped += value[i];
        }
        value = unescaped;
      }
    }
    return value;
  }
  return {};
}

std::string DescribeUnixSystem(std::string_view osRelease, const UnameInfo& uname) {
  // VERSION is preferred; VERSION_ID is used only when VERSION is absent or empty.
  std::string version = OsReleaseValue(osRelease, "VERSION");
  if (version.empty()) version = OsReleaseValue(osRelease, "VERSION_ID");
  const std::string name = OsReleaseValue(osRelease, "NAME");
  const std::string variant = OsReleaseValue(osRelease, "VARIANT");

  std::string text;
  // Empty parts are skipped so no double blanks appear: NAME Foo, VERSION_ID 2, Linux, 6.1, x86_64
  // and version "#1" give "Foo 2 Linux 6.1 x86_64 (Build #1)".
  for (const std::string* part : std::initializer_list<const std::string*>{
           &name, &version, &variant, &uname.sysname, &uname.release, &uname.machine}) {
    if (part->empty()) continue;
    if (!text.empty()) text += ' ';
    text += *part;
  }
  if (text.empty()) text = "Unknown system";
  if (!uname.version.empty()) text += " (Build " + uname.version + ")";
  // Cleaning runs after the build text is added, so it covers the kernel version too.
  for (char& c : text) {
    if (c == '*' || c == '%' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

std::string GetOSDescription() {
  // Built once under the language's thread-safe static initialisation; later changes to os-release
  // or the kernel are not seen. The first readable file wins.
  static const std::string description = [] {
    std::string osRelease;
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      std::ostringstream s;
      s << in.rdbuf();
      osRelease = s.str();
      break;
    }
    UnameInfo info;
    struct utsname u {};
    // When uname fails the fields stay empty and the line comes from os-release alone.
    if (::uname(&u) == 0) info = {u.sysname, u.release, u.version, u.machine};
    return DescribeUnixSystem(osRelease, info);
  }();
  return description;
}

std::string FormatSystemError(int code) {
  return "Win32 Error " + std::to_string(code) + ": " + std::strerror(code);
}

std::string GetSystemDir(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    // errno is saved at once, before building the message can change it.
    const int code = errno;
    throw SystemError(code, FormatSystemError(code));
  }
  // A path that exists but is no folder reports ENOTDIR.
  if (!S_ISDIR(st.st_mode)) throw SystemError(ENOTDIR, FormatSystemError(ENOTDIR));
  return folder;
}

std::optional<uint64_t> PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 when a value is not available.
  if (pages <= 0 || pageSize <= 0) return std::nullopt;
  // Multiplied in 64 bits so a large memory cannot overflow a 32-bit long.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

std::string GetSystemDir() {
  return GetSystemDir("/usr/bin");
}

void WaitWithEscape(uint32_t milliseconds, const KeySource& keys, const std::function<void()>& pump) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto wait = std::chrono::milliseconds(milliseconds);
  std::optional<int> lastKey;
  for (;;) {
    // Time is checked first, so a 0 ms wait returns without pumping or reading a key.
    if (Clock::now() - start >= wait) return;
    if (pump) pump();
    if (keys) {
      // At most one key is taken per round, and it is checked at once, so any Esc ends the wait in
      // the same round.
      if (auto key = keys()) lastKey = key;
    }
    if (lastKey == kEscapeKey) return;
    // A short sleep keeps the wait from spinning a core while staying responsive to Esc.
    const auto left = wait - (Clock::now() - start);
    // Sleeps 5 ms or the time left, whichever is shorter; a negative rest returns at once and the
    // next check ends the loop.
    std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
  }
}

void ListFolderFiles(const std::string& folder, std::vector<std::string>& list,
                     core::Interaction& interaction, const std::function<bool()>& escapePending) {
  std::error_code ec;
  // An empty folder lists "." while the prefix stays empty, so entries are added as bare names.
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) return;
  // The system lists entries in no fixed order; name order makes the result reproducible.
  std::vector<std::string> names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    // An error while stepping ends the scan; names gathered so far are still listed.
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    // Asked only while entries remain; on No the listing goes on, and on Yes entries already
    // appended stay in list.
    if (escapePending && escapePending() && interaction.Confirm(kStopSearching)) return;
    // The directory iterator never returns "." or "..", so this drops hidden names only.
    if (!name.empty() && name[0] != '.') list.push_back(folder + name);
  }
}

}  // namespace quill::platform
