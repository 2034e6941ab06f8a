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
  };
  Step step = Step::MissingInput;
  std::string reason;          // the loader's or vectorizer's own words, when it gave some
  core::PolyGroupStats stats;  // of the vectorized tree
};

// Loads rasterFile, vectorizes it with the editor's settings into a temporary group (questions
// off, pfQuillBmp := pixelFormat), and writes the group to vectorFile in the format of its
// extension. On every way out, errors included, the raster editor's colour reference goes back
// to its source image, the loaded image and the group are released, and Interactive and
// pfQuillBmp are restored. No error escapes; the result is false for a missing or unreadable
// raster file and any failure of the vectorizer or the writer.
bool ConvertRasterFileToVectorFile(vectorize::TQuillEditor& editor, raster::TRasEditor& ras,
                                   const std::string& rasterFile, const std::string& vectorFile,
                                   uint8_t pixelFormat, const WriteContext& context,
                                   ConvertOutcome* outcome = nullptr);

}  // namespace quill::output
