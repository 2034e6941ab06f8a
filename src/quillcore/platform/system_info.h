#pragma once
// Descriptions of the operating system and small system services: the text naming the system
// (written into vector file headers), the Windows description rules as a pure function of a
// version record, the system programs folder, a wait the user can cut short and a folder listing.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/interaction.h"

namespace quill::platform {

// The extended version record of Windows, field by field.
struct OSVersionRecord {
  static constexpr uint32_t kRecordSize = 156;
  uint32_t OSVersionInfoSize = 0;
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;
  uint32_t PlatformId = 0;
  std::string CSDVersion;  // the service-pack text
  uint16_t ServicePackMajor = 0;
  uint16_t ServicePackMinor = 0;
  uint16_t SuiteMask = 0;
  uint8_t ProductType = 0;
  uint8_t Reserved = 0;
};

inline constexpr uint32_t kPlatformWin32s = 0;
inline constexpr uint32_t kPlatformWin32Windows = 1;  // the 9x family
inline constexpr uint32_t kPlatformWin32NT = 2;
inline constexpr uint8_t kProductWorkstation = 1;
inline constexpr uint8_t kProductDomainController = 2;
inline constexpr uint8_t kProductServer = 3;
inline constexpr uint16_t kSuiteEnterprise = 0x0002;
inline constexpr uint16_t kSuiteDataCenter = 0x0080;
inline constexpr uint16_t kSuitePersonal = 0x0200;
inline constexpr uint16_t kSuiteBlade = 0x0400;

// Fills a record; false when the system cannot be asked.
using VersionQuery = std::function<bool(OSVersionRecord&)>;
// Whether the hot-fix key that marks "Service Pack 6a" on NT 4.0 can be opened for reading.
using HotfixProbe = std::function<bool()>;

// Zeroes the record, sets its size to 156 and queries; a failed query is tried once more, and
// after a second failure the size is set to 0. True when a query succeeded.
bool GetOSVersionInfo(OSVersionRecord& record, const VersionQuery& query);
// The Windows description of a queried record: product name, edition, service pack and build,
// joined as Windows itself shows them (e.g. "Microsoft Windows XPProfessional  Service Pack 2(Build 2600)").
// The 9x family names only the product; an unlisted 9x version gives the empty text.
std::string DescribeWindowsVersion(const OSVersionRecord& record, const HotfixProbe& hotfixPresent);
// Queries and describes; the empty text when the query fails.
std::string GetWindowsDescription(const VersionQuery& query, const HotfixProbe& hotfixPresent);

// What uname reports.
struct UnameInfo {
  std::string sysname;  // "Linux"
  std::string release;  // the kernel release, e.g. "6.1.0-18-amd64"
  std::string version;  // the kernel build, e.g. "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1"
  std::string machine;  // "x86_64"
};
// One line naming the system and its edition (from the os-release text), its service level (the
// kernel release) and its build, e.g. "Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64
// x86_64 (Build #1 SMP ...)". Characters that would end a comment in a vector file ("*", "%")
// and control characters are replaced by blanks.
std::string DescribeUnixSystem(std::string_view osRelease, const UnameInfo& uname);
// The value of one key of an os-release text, quotes removed; empty when absent.
std::string OsReleaseValue(std::string_view osRelease, std::string_view key);
// The description of the machine we run on (read once, then cached).
std::string GetOSDescription();

// The machine's physical memory in bytes, or nothing when it cannot be told.
std::optional<uint64_t> PhysicalMemoryBytes();

// A failure of a system service, with the system's error code and its text.
class SystemError : public std::runtime_error {
 public:
  SystemError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};
// "Win32 Error %d: %s" with the code and the system's text for it.
std::string FormatSystemError(int code);
// The system programs folder ("/usr/bin"). Raises SystemError when it cannot be read.
std::string GetSystemDir();
// The same for a given folder, so the failure path can be exercised.
std::string GetSystemDir(const std::string& folder);

// Takes the next key press off the input queue: its key code, or nothing when none is waiting.
using KeySource = std::function<std::optional<int>()>;
inline constexpr int kEscapeKey = 27;
// Waits until the given milliseconds have passed, or until the last key taken from keys is Esc.
// pump lets pending events run between looks; both may be empty.
void WaitWithEscape(uint32_t milliseconds, const KeySource& keys = {},
                    const std::function<void()>& pump = {});

inline constexpr const char* kStopSearching = "Stop Searching?";
// Appends folder + name for every entry of folder (files and sub-folders alike) whose name does
// not start with ".", in name order. Before each entry, when escapePending says an Esc key is
// waiting, asks "Stop Searching?" and ends the listing on Yes. folder must end with a separator;
// a folder that cannot be read adds nothing.
void ListFolderFiles(const std::string& folder, std::vector<std::string>& list,
                     core::Interaction& interaction, const std::function<bool()>& escapePending = {});

}  // namespace quill::platform
