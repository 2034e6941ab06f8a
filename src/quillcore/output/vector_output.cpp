/*
 * Builds the shared write settings and sends each file to its format writer chosen by extension.
 * The header values come from the executable's name, the clock or SOURCE_DATE_EPOCH, and the
 * system description; MakeWriteContext adds the resolution and line type from the settings.
 * FindVectorFormat matches the upper-cased extension against a table of five formats.
 * WritePolyGroupFile and WritePolygonFile pass on the writer's bool, while WriteVectorFile returns
 * a RunResult with a reason and tells a stop apart from a failure. The last table entry is marked
 * unsupported; its writers only inform the user and return false.
 */
#include "output/vector_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "output/ai_writer.h"
#include "output/dxf_writer.h"
#include "output/gerber_writer.h"
#include "output/output_text.h"
#include "output/svg_writer.h"
#include "platform/paths.h"
#include "platform/system_info.h"

namespace quill::output {

namespace {

std::string FormatDateTime(int64_t secondsSinceEpoch, bool utc) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm{};
  // When the C library cannot break the time down, the result is an empty date rather than
  // garbage.
  if ((utc ? ::gmtime_r(&t, &tm) : ::localtime_r(&t, &tm)) == nullptr) return {};
  char buffer[32];
  // Digits and fixed separators only: the text must not change with the user's locale.
  auto two = [](char* p, int v) {
    // The tm fields written here run from 0 to 60, so two digits always suffice; the year is
    // written in full and unpadded.
    p[0] = static_cast<char>('0' + (v / 10) % 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  const int year = tm.tm_year + 1900;
  const std::string y = std::to_string(year);
  std::string text = y + "-";
  two(buffer, tm.tm_mon + 1);
  text.append(buffer, 2).append("-");
  two(buffer, tm.tm_mday);
  text.append(buffer, 2).append(" ");
  two(buffer, tm.tm_hour);
  text.append(buffer, 2).append(":");
  two(buffer, tm.tm_min);
  text.append(buffer, 2).append(":");
  two(buffer, tm.tm_sec);
  text.append(buffer, 2);
  return text;
}

}  // namespace

std::string FormatLocalDateTime(int64_t secondsSinceEpoch) {
  return FormatDateTime(secondsSinceEpoch, false);
}

std::optional<int64_t> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  // An unset or empty variable means the current time is used.
  if (text == nullptr || *text == '\0') return std::nullopt;
  int64_t seconds = 0;
  const char* end = text + std::strlen(text);
  const auto parsed = std::from_chars(text, end, seconds);
  // Digits only; a year past 9999 would not fit the date's fixed layout.
  if (parsed.ec != std::errc() || parsed.ptr != end || *text == '-' || seconds > 253402300799)
    return std::nullopt;
  return seconds;
}

HeaderValues CurrentHeaderValues() {
  HeaderValues values;
  values.programName = platform::ExecutablePath().filename().string();
  // Used when the executable path has no file-name part.
  if (values.programName.empty()) values.programName = "quill";
  if (const auto fixed = SourceDateEpoch()) {
    // A valid SOURCE_DATE_EPOCH gives a fixed date in UTC that does not depend on the time zone;
    // otherwise the local time now is used.
    values.dateTime = FormatDateTime(*fixed, true);
  } else {
    const auto now = std::chrono::system_clock::now();
    values.dateTime =
        FormatLocalDateTime(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  }
  values.systemDescription = platform::GetOSDescription();
  return values;
}

WriteContext MakeWriteContext(const core::QuillSettings& settings, core::Interaction* interaction) {
  // Neither an error target nor a stop token is set here; callers fill those in themselves.
  WriteContext context;
  context.VectorResolution = settings.VectorResolution;
  context.LineType = static_cast<int32_t>(settings.LineType);
  context.header = CurrentHeaderValues();
  context.interaction = interaction;
  return context;
}

std::span<const VectorFormat> VectorFormats() {
  // The table is static, so the span and every pointer FindVectorFormat returns stay valid for the
  // whole program.
  static constexpr std::array<VectorFormat, 5> formats{{
      {"Adobe Illustrator", ".ai", &WriteAIPolyGroup, &WriteAIPolygon, true},
      {"AutoCad DXF", ".dxf", &WriteDXFPolyGroup, &WriteDXFPolygon, true},
      {"Gerber 274X", ".gbr", &WriteGerberPolyGroup, &WriteGerberPolygon, true},
      {"Scalable Vector Graphics", ".svg", &WriteSVGPolyGroup, &WriteSVGPolygon, true},
      {"Microsoft Windows Metafile", ".wmf", &WriteWMFPolyGroup, &WriteWMFPolygon, false},
  }};
  return formats;
}

std::string UpperExtension(std::string_view fileName) {
  const auto slash = fileName.find_last_of('/');
  // Only "/" counts as a separator, so a dot in a folder name is ignored: "/a.b/file" has no
  // extension, while "x/Plan.Svg" gives ".SVG".
  const std::string_view namePart = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = namePart.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(namePart.substr(dot));
  for (char& c : ext) {
    // Uppercasing is ASCII-only and independent of the locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ext;
}

const VectorFormat* FindVectorFormat(std::string_view fileName) {
  const std::string ext = UpperExtension(fileName);
  if (ext.empty()) return nullptr;
  for (const auto& format : VectorFormats()) {
    // The table's extensions are upper-cased too, so case is ignored on both sides.
    if (UpperExtension(format.extension) == ext) return &format;
  }
  return nullptr;
}

bool WritePolyGroupFile(const std::string& fileName, const core::TR2VPolyGroup& group,
                        const WriteContext& context) {
  // A root without children is refused before any format lookup.
  if (group.Children.empty()) return false;
  const VectorFormat* format = FindVectorFormat(fileName);
  // An unknown extension gives false without any error text.
  if (format == nullptr) return false;
  return format->writePolyGroup(fileName, group, context);
}

bool WritePolygonFile(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                      const WriteContext& context) {
  if (core::IsPolygonEmpty(polygon)) return false;
  const VectorFormat* format = FindVectorFormat(fileName);
  if (format == nullptr) return false;
  return format->writePolygon(fileName, polygon, context);
}

core::RunResult WriteVectorFile(const std::string& fileName, const core::TR2VPolyGroup& group,
                                WriteContext context) {
  if (group.Children.empty() || core::IsPolyGroupEmpty(&group))
    return core::RunResult::Failed("no polygons to write");
  const VectorFormat* format = FindVectorFormat(fileName);
  if (format == nullptr || !format->supported) {
    const std::string ext = UpperExtension(fileName);
    // An offered but unsupported format still gives its own answer.
    if (format != nullptr) format->writePolyGroup(fileName, group, context);
    return core::RunResult::Failed(ext.empty() ? std::string("the name has no extension")
                                               : "vector format '" + ext + "' is not supported");
  }
  std::string reason;
  // context is a by-value copy, so pointing error at a local leaves the caller's own error target
  // unset.
  context.error = &reason;
  if (format->writePolyGroup(fileName, group, context)) return core::RunResult::Done();
  // A stop before the rename kept the old file.
  if (context.stop != nullptr && context.stop->StopRequested()) return core::RunResult::Stopped();
  // A writer that failed without a reason still gets one here.
  return core::RunResult::Failed(reason.empty() ? std::string("the file could not be written") : reason);
}

bool WriteWMFPolyGroup(const std::string&, const core::TR2VPolyGroup& group, const WriteContext& context) {
  // The user is informed only when there is something to write.
  if (!core::IsPolyGroupEmpty(&group) && context.interaction != nullptr)
    context.interaction->Inform(kNotSupportedYet);
  return false;
}

bool WriteWMFPolygon(const std::string&, const core::TR2VPolygonRec& polygon, const WriteContext& context) {
  if (!core::IsPolygonEmpty(polygon) && context.interaction != nullptr)
    context.interaction->Inform(kNotSupportedYet);
  return false;
}

core::TRect GetPolyGroupExtent(const core::TR2VPolyGroup& group) {
  // The extent is measured over PolyPts alone; Bezier points are not included.
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const auto* g : detail::PreOrder(group)) {
    for (const auto& p : g->Polygon.PolyPts) {
      minX = std::min(minX, p.X);
      minY = std::min(minY, p.Y);
      maxX = std::max(maxX, p.X);
      maxY = std::max(maxY, p.Y);
    }
  }
  // With no points anywhere, min stays above max, so an empty rectangle is returned instead of the
  // sentinel values.
  if (maxX < minX || maxY < minY) return {};
  return {minX, minY, maxX, maxY};
}

}  // namespace quill::output
