#pragma once
// The vector editor's save operations and the one-call raster-file-to-vector-file conversion.
// They set the editor's edit action back to "Free" and then write through the dispatch of
// vector_output.h.
#include <cstdint>
#include <string>

#include "output/vector_output.h"
#include "raster/ras_editor.h"
#include "vectorize/quill_editor.h"

namespace quill::output {

// WritePolyGroupFile(fileName, editor.Root) after setting "Free".
bool SavePolyGroupFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                       const WriteContext& context);
// WritePolygonFile(fileName, editor.Polygon) after setting "Free".
bool SavePolygonFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                     const WriteContext& context);
// The dispatch of vector_output.h after setting the editor's edit action to "Free".
bool WritePolyGroupFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                        const core::TR2VPolyGroup& group, const WriteContext& context);
bool WritePolygonFile(vectorize::TQuillEditor& editor, const std::string& fileName,
                      const core::TR2VPolygonRec& polygon, const WriteContext& context);

// What a conversion did, for callers that tell the user more than true or false.
struct ConvertOutcome {
  enum class Step {
    Written,            // the vector file was written
    MissingInput,       // the raster file does not exist
    LoadFailed,         // it could not be decoded
    VectorizeFailed,    // the vectorizer ended with an error
    EmptyResult,        // nothing was traced, so there is nothing to write
    UnsupportedFormat,  // no writer for the vector file's extension (or one that only says so)
    WriteFailed,        // the writer failed (the file could not be created or written)
    Stopped,            // the stop token was raised before the file was put in place
  };
  Step step = Step::MissingInput;
  std::string reason;          // why, in the loader's, vectorizer's or system's own words
  core::PolyGroupStats stats;  // of the vectorized tree
  int32_t pictureWidth = 0;    // of the decoded picture, once it is loaded
  int32_t pictureHeight = 0;
  double scaleFactor = 1.0;  // the factor the picture was scaled by before tracing
  // Done for Written, Stopped for Stopped, Failed with the reason otherwise.
  core::RunResult Result() const;
};

// The load-vectorize-write road of one file: loads rasterFile through loader, vectorizes it with
// params (RunVectorize: no questions, no settings changed) and writes the tree to vectorFile in
// the format of its extension. Nothing of the loader's state but its last error changes. A stop
// raised before the write leaves any existing vectorFile untouched. Thread rules: one call per
// loader at a time; the stop token may be raised from any thread. No error escapes.
ConvertOutcome ConvertFile(raster::TRasEditor& loader, const std::string& rasterFile,
                           const std::string& vectorFile, const vectorize::VectorizeParams& params,
                           const WriteContext& context, const core::RunControl& run = {},
                           std::optional<uint64_t> availableMemory = {});

// The vector editor's raster-file-to-vector-file conversion: ConvertFile with the editor's
// settings (pfQuillBmp := pixelFormat for this run only), stop token and memory limit, after
// setting the edit action to "Free". Neither the settings nor the colour reference change. False
// for a missing or unreadable raster file and any failure of the vectorizer or the writer.
bool ConvertRasterFileToVectorFile(vectorize::TQuillEditor& editor, raster::TRasEditor& ras,
                                   const std::string& rasterFile, const std::string& vectorFile,
                                   core::PixelFormat pixelFormat, const WriteContext& context,
                                   ConvertOutcome* outcome = nullptr);

}  // namespace quill::output
