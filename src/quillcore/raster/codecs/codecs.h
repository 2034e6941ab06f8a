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
#include <functional>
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
  // Done with ok; Stopped when the stop token ended the decode; Refused when the run would need
  // more memory than allowed (nothing was decoded); Failed for everything else.
  core::RunStatus status = core::RunStatus::Failed;
};

// What a picture's header says, read without decoding its pixels.
struct ImageHeader {
  int32_t width = 0;  // as the picture is delivered (a TIFF turned a quarter has them exchanged)
  int32_t height = 0;
  PixelFormat format = PixelFormat::Bit24;  // the pixel format the decoder delivers
  uint64_t decodeBytes = 0;  // the decoder's peak: the picture and the buffers it needs meanwhile
};

// What a decode may use besides its input.
struct DecodeOptions {
  // Polled at row granularity by the decoders (GraphicsMagick only before and after its own
  // decode); null never stops.
  const core::StopToken* stop = nullptr;
  // The most memory the whole run may take, in bytes; 0 for no limit. Before any pixel is
  // decoded, the file's bytes, the decoder's peak (from the header) and runBytes for the
  // picture's size are added up and compared with it, and a picture that would need more is refused with the
  // estimate named. Formats whose header we do not read ourselves are not checked.
  uint64_t memoryLimit = 0;
  // The bytes the caller's work on a width x height picture needs after decoding (working
  // copies, tracing); nothing when unset.
  std::function<uint64_t(int32_t width, int32_t height)> runBytes;
};

// Decodes the file into `out`. On failure `out` is left unchanged and the result carries the
// reason (a missing file included).
DecodeResult DecodeImageFile(const std::filesystem::path& path, Bitmap& out,
                             const DecodeOptions& options = {});

// Decodes an image held in memory. `extensionHint` ("tga", ".TGA" or "") chooses the fallback
// loader when no decoder recognises the content. On failure `out` is left unchanged.
DecodeResult DecodeImageMemory(std::span<const uint8_t> bytes, std::string_view extensionHint, Bitmap& out,
                               const DecodeOptions& options = {});

// Reads the header of the file: which decoder reads it, the size and the pixel format it
// delivers, without decoding the pixels. Formats we have no header reader for (the
// extension-chosen loaders, icons, metafiles, portable pixmaps, Photoshop) are decoded in full to
// tell, polling the stop token (optional). On failure the result carries the reason as
// DecodeImageFile would.
DecodeResult ReadImageFileHeader(const std::filesystem::path& path, ImageHeader& header,
                                 const core::StopToken* stop = nullptr);

// "the picture is W x H: working on it needs about N MB, more than the memory limit of M MB"
std::string MemoryLimitText(int32_t width, int32_t height, uint64_t needBytes, uint64_t limitBytes);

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
using ImageHeaderFunction = bool (*)(std::span<const uint8_t> bytes, std::string_view extension,
                                     ImageHeader& header, std::string* error);

struct ImageDecoderEntry {
  std::string_view name;         // "BMP"
  std::string_view description;  // "Windows bitmap"
  std::string_view extensions;   // lower case, separated by ';': "bmp;dib;rle"
  ImageProbeFunction probe;      // content test; null for loaders chosen by extension only
  ImageDecodeFunction decode;
  ImageHeaderFunction header;  // null when the header is not read on its own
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
// True when a decoder reads files with the extension of file (compared without regard to case).
bool HasRasterDecoder(const std::filesystem::path& file);
// The writable extensions for messages and help: ".bmp, .jpg, .gif, .wmf, .png".
std::string WritableRasterExtensions();
// "cannot write files with the extension '.xyz' (use .bmp, ...)" or, without an extension,
// "the name has no extension (use ...)".
std::string NotWritableReason(const std::filesystem::path& file);

}  // namespace quill::raster
