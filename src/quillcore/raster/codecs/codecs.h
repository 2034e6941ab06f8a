#pragma once
// Reading and writing raster files.
//
// Decoding first recognises a file by its content, trying the decoders that have a signature
// test in table order; when none accepts, the file's extension chooses a loader (our own
// decoders for Photoshop and Autodesk files, GraphicsMagick for the older formats). The decoded
// picture keeps the pixel format it was stored in: 1/4/8-bit files stay palette images with
// their palette, greyscale JPEGs become 8 bit with a grey palette, colour JPEGs 24 bit. Pictures
// with an alpha channel are composited over white and delivered as 24 bit.
//
// Every decoder treats its input as untrusted: sizes are checked with CheckImageSize before any
// allocation, nothing is read out of bounds, and library errors come back as a false result with
// a reason instead of a crash or a message on stderr.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_control.h"
#include "raster/bitmap.h"

namespace quill::raster {

struct DecodeResult {
  bool ok = false;
  std::string decoder;  // the decoder that read (or tried to read) the file: "BMP", "PNG", ...
  std::string error;    // why decoding failed; empty on success
};

// Decodes the file into `out`. On failure `out` is left unchanged and the result carries the
// reason (a missing file included).
DecodeResult DecodeImageFile(const std::filesystem::path& path, Bitmap& out);

// Decodes an image held in memory. `extensionHint` ("tga", ".TGA" or "") chooses the fallback
// loader when no decoder recognises the content. On failure `out` is left unchanged.
DecodeResult DecodeImageMemory(std::span<const uint8_t> bytes, std::string_view extensionHint, Bitmap& out);

// Writes the image in the format chosen by the extension of `path`, compared without regard to
// case: ".bmp" (own pixel format, palette included), ".jpg", ".gif", ".wmf" (an enhanced
// metafile holding the image in one bitmap record) and ".png". Any other extension writes
// nothing and returns false. The file is written safely (core/safe_file.h): on a failure or a
// stop raised before the new file is in place the old file stays. `error` (optional) receives
// the reason, "stopped" for a stop.
bool EncodeImageFile(const std::filesystem::path& path, const Bitmap& image, std::string* error,
                     const core::StopToken& stop = core::NeverStop());

// Encodes into memory with the encoder registered for the extension ("bmp", ".GIF", ...).
bool EncodeImageMemory(std::string_view extension, const Bitmap& image, std::vector<uint8_t>& out,
                       std::string* error);

// The decoder and encoder tables the command line and the GUI list formats from.
using ImageProbeFunction = bool (*)(std::span<const uint8_t> bytes);
using ImageDecodeFunction = bool (*)(std::span<const uint8_t> bytes, std::string_view extension, Bitmap& out,
                                     std::string* error);
using ImageEncodeFunction = bool (*)(const Bitmap& image, std::vector<uint8_t>& out, std::string* error);

struct ImageDecoderEntry {
  std::string_view name;         // "BMP"
  std::string_view description;  // "Windows bitmap"
  std::string_view extensions;   // lower case, separated by ';': "bmp;dib;rle"
  ImageProbeFunction probe;      // content test; null for loaders chosen by extension only
  ImageDecodeFunction decode;
};

struct ImageEncoderEntry {
  std::string_view name;
  std::string_view description;
  std::string_view extensions;
  ImageEncodeFunction encode;
};

// Content-recognised decoders first, in the order they are tried; then the extension loaders.
std::span<const ImageDecoderEntry> ImageDecoders();
std::span<const ImageEncoderEntry> ImageEncoders();

// The extension of a file name, lower case, with its dot (".png"); empty when it has none.
std::string LowerExtension(const std::filesystem::path& file);
// True when an encoder writes files with the file name's extension (any case).
bool HasRasterEncoder(const std::filesystem::path& file);
// The writable extensions for messages and help: ".bmp, .jpg, .gif, .wmf, .png".
std::string WritableRasterExtensions();
// "cannot write files with the extension '.xyz' (use .bmp, ...)" or, without an extension,
// "the name has no extension (use ...)".
std::string NotWritableReason(const std::filesystem::path& file);

}  // namespace quill::raster
