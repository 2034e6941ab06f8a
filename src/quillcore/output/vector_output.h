#pragma once
// Writing a polygroup tree or a single polygon as a vector file, the format chosen by the file
// name's extension.
//
// Every writer follows one frame: empty input is refused before anything is created; the busy
// indicator is shown while writing; the file is a text file whose lines end with CR LF and whose
// numbers always use "." as decimal separator; on any failure no partial file is left behind and
// the result is false. The text is first written to a temporary file beside the target and moved
// over it only when complete, so a failed write never destroys an existing file of that name.
//
// Coordinates leave the writers in one frame (DXF, Illustrator, Gerber): one unit per pixel, y
// pointing up, the origin at the lower-left corner of the written record's pixel box. A point
// (x, y) in vector units becomes x' = (x - PxlLeft * Res) / Res and y' = (PxlBottom * Res - y) /
// Res, Res being VectorResolution.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/interaction.h"
#include "core/model.h"
#include "core/run_control.h"
#include "core/settings.h"

namespace quill::output {

// Values the file headers name besides the data. Taken from the running program by default;
// tests pin them.
struct HeaderValues {
  std::string programName;        // the executable's file name without folder
  std::string dateTime;           // the local date and time, "YYYY-MM-DD HH:MM:SS"
  std::string systemDescription;  // one line naming the operating system
};
// The values of this program now. The date is SOURCE_DATE_EPOCH's, in UTC, where that variable
// holds a whole number of seconds since 1970 (as reproducible-build tools set it), so that the same
// run writes the same bytes at any time; otherwise the local time now.
HeaderValues CurrentHeaderValues();
// SOURCE_DATE_EPOCH when it is set to a whole non-negative number of seconds up to the year 9999.
std::optional<int64_t> SourceDateEpoch();
// "YYYY-MM-DD HH:MM:SS" of the local time of t (seconds since the epoch), locale-independent.
std::string FormatLocalDateTime(int64_t secondsSinceEpoch);

// Everything a writer reads besides the data.
struct WriteContext {
  int32_t VectorResolution = 10;  // vector units per pixel; below 1 makes every write fail
  int32_t LineType = 1;           // 0 polyline, 1 Bezier (Illustrator and SVG); others fail those
  HeaderValues header;
  core::Interaction* interaction = nullptr;  // the busy indicator and messages; may be null
  std::string* error = nullptr;              // receives the reason when a write fails; may be null
  // Polled once before the new file replaces the old one; a stop then keeps the old file and the
  // write fails with the reason "stopped". May be null.
  const core::StopToken* stop = nullptr;
  // The name the header comments give the file (Illustrator's title, Gerber's layer and file
  // name); empty for the name it is written under. For a file that only passes through a
  // temporary name on its way to a stream.
  std::string shownName;
};
// A context from the settings record, with the current header values.
WriteContext MakeWriteContext(const core::QuillSettings& settings, core::Interaction* interaction);

using PolyGroupWriter = bool (*)(const std::string& fileName, const core::TR2VPolyGroup& group,
                                 const WriteContext& context);
using PolygonWriter = bool (*)(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                               const WriteContext& context);

// One row of the format table. "supported" is false for a format that is offered but only
// answers that it is not supported yet.
struct VectorFormat {
  std::string_view name;       // shown in format lists, e.g. "AutoCad DXF"
  std::string_view extension;  // lower case with the dot, e.g. ".dxf"
  PolyGroupWriter writePolyGroup;
  PolygonWriter writePolygon;
  bool supported;
};
// Every format the dispatch knows, in the order a save dialog lists them.
std::span<const VectorFormat> VectorFormats();
// The extension of a file name: from the last "." of its name part (the folder is not looked
// at), dot included, upper-cased; empty when the name part has no ".".
std::string UpperExtension(std::string_view fileName);
// The format for a file name by its extension (any case); null when none matches.
const VectorFormat* FindVectorFormat(std::string_view fileName);

// The dispatch. False, with nothing created, when the group has no children (even when its own
// polygon has points) or the polygon has no polyline points, when the extension belongs to no
// writer, or when the writer fails.
bool WritePolyGroupFile(const std::string& fileName, const core::TR2VPolyGroup& group,
                        const WriteContext& context);
bool WritePolygonFile(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                      const WriteContext& context);

// The dispatch with the reason of a failure: Done, or Failed with what went wrong ("no
// polygons to write", the format, or the system's words for a file error). The context's own
// error pointer is not used.
core::RunResult WriteVectorFile(const std::string& fileName, const core::TR2VPolyGroup& group,
                                WriteContext context);

// The metafile rows: for non-empty input they tell the user "Sorry, not supported yet." through
// the context's interaction and return false; no file is created.
inline constexpr const char* kNotSupportedYet = "Sorry, not supported yet.";
bool WriteWMFPolyGroup(const std::string& fileName, const core::TR2VPolyGroup& group,
                       const WriteContext& context);
bool WriteWMFPolygon(const std::string& fileName, const core::TR2VPolygonRec& polygon,
                     const WriteContext& context);

// The bounding box of the polyline points of every group of a tree, the given group included.
// All four are 0 when no group has a point.
core::TRect GetPolyGroupExtent(const core::TR2VPolyGroup& group);

}  // namespace quill::output
