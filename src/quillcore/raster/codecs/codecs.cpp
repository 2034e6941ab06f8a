/*
 * Registers the raster formats and dispatches reading and writing to them. A decoder is chosen by
 * content first, through the table's probes, and only then by extension among entries without a
 * probe; where a header reader exists, the picture's cost is checked against the caller's memory
 * limit before decoding. RunDecoder wraps each decode in a DecodeStopScope, turns exceptions into
 * results and hands the bitmap over only on success, so the caller's bitmap is left alone on
 * failure or stop. Files are read whole into memory and decoded from there, with failures prefixed
 * by the file name. Encoding picks the first encoder listing the extension and writes through
 * WriteFileSafely.
 */
#include "raster/codecs/codecs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <new>
#include <system_error>

#include "core/safe_file.h"
#include "raster/codecs/codec_util.h"

namespace quill::raster {
namespace {

using namespace codecs;

// Content-recognised decoders come first, in the order they are tried: the strong signatures
// before the weak ones (an icon directory or a portable pixmap header is only a few bytes).
constexpr std::array kDecoders{
    ImageDecoderEntry{"PNG", "Portable Network Graphics", "png", ProbePng, DecodePng, ReadPngHeader},
    ImageDecoderEntry{"JPEG", "JPEG", "jpg;jpe;jpeg;jfif", ProbeJpeg, DecodeJpeg, ReadJpegHeader},
    ImageDecoderEntry{"GIF", "Graphics Interchange Format", "gif", ProbeGif, DecodeGif, ReadGifHeader},
    ImageDecoderEntry{"TIFF", "Tagged Image File Format", "tif;tiff;fax", ProbeTiff, DecodeTiff,
                      ReadTiffHeader},
    ImageDecoderEntry{"BMP", "Windows bitmap", "bmp;dib;rle", ProbeBmp, DecodeBmp, ReadBmpHeader},
    ImageDecoderEntry{"EMF", "Enhanced metafile", "emf;wmf", ProbeEmf, DecodeEmf, nullptr},
    ImageDecoderEntry{"EPS", "Encapsulated PostScript with a TIFF preview", "eps", ProbeEps, DecodeEps,
                      nullptr},
    ImageDecoderEntry{"PSD", "Photoshop", "psd;pdd", ProbePsd, DecodePsd, nullptr},
    ImageDecoderEntry{"ICO", "Windows icon and cursor", "ico;cur", ProbeIco, DecodeIco, nullptr},
    ImageDecoderEntry{"PNM", "Portable pixmap", "ppm;pgm;pbm;pnm", ProbePnm, DecodePnm, nullptr},
    // Chosen by extension only.
    ImageDecoderEntry{"CEL", "Autodesk Animator", "cel;pic", nullptr, DecodeCel, nullptr},
    ImageDecoderEntry{"PSP", "Paintshop Pro", "psp", nullptr, DecodePsp, nullptr},
    ImageDecoderEntry{"TGA", "Truevision Targa", "tga;win;vst;vda;icb", nullptr, DecodeWithMagick, nullptr},
    ImageDecoderEntry{"PCX", "ZSoft Paintbrush", "pcx;pcc;scr", nullptr, DecodeWithMagick, nullptr},
    ImageDecoderEntry{"SGI", "SGI image", "sgi;rgb;rgba;bw", nullptr, DecodeWithMagick, nullptr},
    ImageDecoderEntry{"PCD", "Kodak Photo-CD", "pcd", nullptr, DecodeWithMagick, nullptr},
    ImageDecoderEntry{"CUT", "Dr. Halo", "cut", nullptr, DecodeWithMagick, nullptr},
    ImageDecoderEntry{"RLA", "Alias/Wavefront", "rla;rpf", nullptr, DecodeWithMagick, nullptr},
    ImageDecoderEntry{"WMF", "Windows metafile", "wmf", nullptr, DecodeWithMagick, nullptr},
    ImageDecoderEntry{"FAX", "Group 3 fax", "fax", nullptr, DecodeWithMagick, nullptr},
};

// Each encoder answers to one extension; WritableRasterExtensions lists them in this order, and
// .wmf writes the enhanced-metafile encoder's output.
constexpr std::array kEncoders{
    ImageEncoderEntry{"BMP", "Windows bitmap", "bmp", EncodeBmp},
    ImageEncoderEntry{"JPEG", "JPEG", "jpg", EncodeJpeg},
    ImageEncoderEntry{"GIF", "Graphics Interchange Format", "gif", EncodeGif},
    ImageEncoderEntry{"EMF", "Enhanced metafile (under the .wmf name)", "wmf", EncodeEmf},
    ImageEncoderEntry{"PNG", "Portable Network Graphics", "png", EncodePng},
};

// Matches whole items of the semicolon list, case-sensitively: "jpe" is found in
// "jpg;jpe;jpeg;jfif" but "jp" is not. An empty extension never matches.
bool ListHas(std::string_view list, std::string_view ext) {
  if (ext.empty()) return false;
  while (!list.empty()) {
    const size_t semi = list.find(';');
    if (list.substr(0, semi) == ext) return true;
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return false;
}

constexpr uint64_t kMegabyte = 1024 * 1024;

// Refuses a picture the run cannot afford, judged from its header alone. Pictures whose header
// cannot be read go on to the decoder, which says what is wrong with them.
bool WithinMemoryLimit(const ImageDecoderEntry& entry, std::span<const uint8_t> bytes, const std::string& ext,
                       const DecodeOptions& options, DecodeResult& result) {
  // Nothing is checked when the limit is 0 or the format has no header reader; such pictures go
  // straight to the decoder.
  if (options.memoryLimit == 0 || entry.header == nullptr) return true;
  ImageHeader header;
  try {
    if (!entry.header(bytes, ext, header, nullptr)) return true;
  } catch (const std::exception&) {
    return true;
  }
  // runBytes is the caller's own estimate of what working on a picture of that size costs, added
  // when given. With a 1 MB file, 6 MB of decoded bitmap and no run cost, a 4 MB limit refuses the
  // picture with status Refused.
  const uint64_t run = options.runBytes ? options.runBytes(header.width, header.height) : 0;
  // The file itself is held while it is decoded.
  const uint64_t need = bytes.size() + header.decodeBytes + run;
  if (need <= options.memoryLimit) return true;
  result.ok = false;
  result.status = core::RunStatus::Refused;
  result.error = MemoryLimitText(header.width, header.height, need, options.memoryLimit);
  return false;
}

DecodeResult RunDecoder(const ImageDecoderEntry& entry, std::span<const uint8_t> bytes,
                        const std::string& ext, Bitmap& out, const DecodeOptions& options) {
  DecodeResult result;
  result.decoder = std::string(entry.name);
  if (!WithinMemoryLimit(entry, bytes, ext, options, result)) return result;
  // Decoded into a local bitmap so that out is replaced only once the result is known to be good.
  Bitmap decoded;
  bool stopped = false;
  {
    // Stopped is read while the scope still exists; the thread's previous stop state comes back at
    // the closing brace, before the result is judged.
    DecodeStopScope scope(options.stop);
    try {
      result.ok = entry.decode(bytes, ext, decoded, &result.error);
    } catch (const std::bad_alloc&) {
      result.ok = false;
      result.error = "not enough memory";
    } catch (const std::exception& e) {
      result.ok = false;
      result.error = e.what();
    }
    // A decoder the token ended, or one (GraphicsMagick) that cannot be stopped midway but
    // finished after the token was raised: the run ends either way.
    stopped = scope.Stopped() || (options.stop != nullptr && options.stop->StopRequested());
  }
  // A stop overrides everything, even a decoder that succeeded: its bitmap is dropped and the
  // error becomes the stop text.
  if (stopped) {
    result.ok = false;
    result.status = core::RunStatus::Stopped;
    result.error = kDecodeStopped;
    return result;
  }
  // A decoder reporting success with an empty bitmap is treated as a failure.
  if (result.ok && decoded.Empty()) {
    result.ok = false;
    result.error = "the file holds no pixels";
  }
  if (result.ok) {
    result.error.clear();
    result.status = core::RunStatus::Done;
    out = std::move(decoded);
  } else if (result.error.empty()) {
    result.error = "cannot decode the file";
  }
  return result;
}

const ImageDecoderEntry* ChooseDecoder(std::span<const uint8_t> bytes, const std::string& ext) {
  // Content wins over the name: a PNG saved as .jpg still goes to the PNG decoder.
  for (const ImageDecoderEntry& entry : kDecoders) {
    if (entry.probe && entry.probe(bytes)) return &entry;
  }
  // Only entries without a probe are matched by extension, so "fax" reaches the GraphicsMagick FAX
  // entry and "wmf" the GraphicsMagick WMF entry, since the TIFF and EMF probes have already
  // declined the bytes.
  for (const ImageDecoderEntry& entry : kDecoders) {
    if (ListHas(entry.extensions, ext) && entry.probe == nullptr) return &entry;
  }
  return nullptr;
}

DecodeResult UnknownFormat(std::span<const uint8_t> bytes, const std::string& ext) {
  DecodeResult result;
  // A name that promises a format its content does not have: say which, and what it holds when
  // that is plain text (a web page or a message saved under a picture's name).
  const ImageDecoderEntry* promised = nullptr;
  // Keeps the last probed entry whose list holds the extension; reaching here means its probe
  // already rejected the bytes.
  for (const ImageDecoderEntry& entry : kDecoders) {
    if (entry.probe && ListHas(entry.extensions, ext)) promised = &entry;
  }
  if (bytes.empty()) {
    result.error = "the file is empty";
  } else if (promised != nullptr) {
    const auto head = bytes.first(std::min<size_t>(bytes.size(), 512));
    // Text means the first 512 bytes hold only values from 0x20 up plus newline, carriage return
    // and tab; any byte at or above 0x20 counts, 8-bit bytes included.
    const bool text = std::all_of(head.begin(), head.end(),
                                  [](uint8_t b) { return b >= 0x20 || b == '\n' || b == '\r' || b == '\t'; });
    result.error = "it is not a " + std::string(promised->name) + " file" + (text ? " (it holds text)" : "");
  } else if (ext.empty()) {
    result.error = "unknown image format";
  } else {
    result.error = "unknown image format (extension \"" + ext + "\")";
  }
  return result;
}

// The whole file in memory; false with the reason in result.error.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, DecodeResult& result) {
  std::error_code ec;
  if (const std::string problem = core::InputFileProblem(path); !problem.empty()) {
    // Named as the decoders' own reasons are.
    result.error = problem == "file not found" ? problem + ": " + path.string()
                                               : path.filename().string() + ": " + problem;
    return false;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    result.error = "cannot read " + path.string() + ": " + ec.message();
    return false;
  }
  // No raster file we accept needs more than this; refusing early keeps a stray huge file from
  // being pulled into memory.
  constexpr uintmax_t kMaxFileSize = uintmax_t{2} << 30;
  if (size > kMaxFileSize) {
    result.error = path.string() + " is larger than 2 GiB";
    return false;
  }
  try {
    // Sized before reading so that a failed allocation is reported as a reason instead of escaping
    // as an exception.
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    result.error = "not enough memory to read " + path.string();
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  // A stream that fails to open or delivers fewer bytes than the file size fails here.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    result.error = "cannot read " + path.string();
    return false;
  }
  return true;
}

}  // namespace

std::span<const ImageDecoderEntry> ImageDecoders() {
  return kDecoders;
}
std::span<const ImageEncoderEntry> ImageEncoders() {
  return kEncoders;
}

// Keeps the leading dot and lowers only ASCII A..Z: "a.PNG" gives ".png".
std::string LowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool HasRasterEncoder(const std::filesystem::path& file) {
  const std::string ext = LowerExtension(file);
  // No extension or a bare dot is never writable; substr(1) drops the dot before matching.
  if (ext.size() < 2) return false;
  for (const auto& entry : kEncoders) {
    if (ListHas(entry.extensions, std::string_view(ext).substr(1))) return true;
  }
  return false;
}

bool HasRasterDecoder(const std::filesystem::path& file) {
  const std::string ext = LowerExtension(file);
  if (ext.size() < 2) return false;
  // Any entry counts, including those chosen by extension only, such as cel.
  for (const auto& entry : kDecoders) {
    if (ListHas(entry.extensions, std::string_view(ext).substr(1))) return true;
  }
  return false;
}

// Each list item becomes ".ext", joined by commas: ".bmp, .jpg, .gif, .wmf, .png" for the table
// above.
std::string WritableRasterExtensions() {
  std::string list;
  for (const auto& entry : kEncoders) {
    std::string_view exts = entry.extensions;
    while (!exts.empty()) {
      const size_t end = exts.find(';');
      if (!list.empty()) list += ", ";
      list += "." + std::string(exts.substr(0, end));
      exts = end == std::string_view::npos ? std::string_view{} : exts.substr(end + 1);
    }
  }
  return list;
}

std::string NotWritableReason(const std::filesystem::path& file) {
  // The extension is quoted as given, with its dot and case.
  const std::string ext = file.extension().string();
  return (ext.empty() ? std::string("the name has no extension")
                      : "cannot write files with the extension '" + ext + "'") +
         " (use " + WritableRasterExtensions() + ")";
}

DecodeResult DecodeImageMemory(std::span<const uint8_t> bytes, std::string_view extensionHint, Bitmap& out,
                               const DecodeOptions& options) {
  // The hint may be a whole path, a bare extension or one with a dot; each reduces to lower case
  // without the dot.
  const std::string ext = NormalizedExtension(extensionHint);
  if (const ImageDecoderEntry* entry = ChooseDecoder(bytes, ext))
    return RunDecoder(*entry, bytes, ext, out, options);
  return UnknownFormat(bytes, ext);
}

DecodeResult DecodeImageFile(const std::filesystem::path& path, Bitmap& out, const DecodeOptions& options) {
  DecodeResult result;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, result)) return result;
  // The name's own extension is the hint, though content is still tried first.
  result = DecodeImageMemory(bytes, path.extension().string(), out, options);
  // A stop is no fault of the file.
  if (!result.ok && result.status != core::RunStatus::Stopped)
    result.error = path.filename().string() + ": " + result.error;
  return result;
}

DecodeResult ReadImageFileHeader(const std::filesystem::path& path, ImageHeader& header,
                                 const core::StopToken* stop) {
  DecodeResult result;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, result)) return result;
  const std::string ext = NormalizedExtension(path.extension().string());
  const ImageDecoderEntry* entry = ChooseDecoder(bytes, ext);
  if (entry == nullptr) {
    result = UnknownFormat(bytes, ext);
  } else if (entry->header == nullptr) {
    Bitmap picture;
    DecodeOptions options;
    options.stop = stop;
    result = RunDecoder(*entry, bytes, ext, picture, options);
    // A stop is returned without the file-name prefix, as DecodeImageFile does.
    if (result.status == core::RunStatus::Stopped) return result;
    if (result.ok) {
      header.width = picture.Width();
      header.height = picture.Height();
      header.format = picture.Format();
      header.decodeBytes = picture.DataSize();
    }
  } else {
    // Header readers run without a stop scope; an exception becomes a failure carrying its text.
    result.decoder = std::string(entry->name);
    try {
      result.ok = entry->header(bytes, ext, header, &result.error);
    } catch (const std::exception& e) {
      result.ok = false;
      result.error = e.what();
    }
    if (result.ok) {
      result.status = core::RunStatus::Done;
      result.error.clear();
    } else if (result.error.empty()) {
      result.error = "cannot decode the file";
    }
  }
  if (!result.ok) result.error = path.filename().string() + ": " + result.error;
  return result;
}

namespace {
// Megabytes, or kilobytes and bytes for the small limits tests and careful users give.
std::string MemoryText(uint64_t bytes, bool roundUp) {
  // Needs round up and limits round down, so the message never shows the need smaller or the limit
  // larger: 1,572,864 bytes is "2 MB" as a need and "1 MB" as a limit. Units are powers of 1024.
  const auto in = [&](uint64_t unit) {
    return std::to_string(roundUp ? (bytes + unit - 1) / unit : bytes / unit);
  };
  if (bytes >= kMegabyte) return in(kMegabyte) + " MB";
  if (bytes >= 1024) return in(1024) + " KB";
  return std::to_string(bytes) + " bytes";
}
}  // namespace

std::string MemoryLimitText(int32_t width, int32_t height, uint64_t needBytes, uint64_t limitBytes) {
  return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
         ": working on it needs about " + MemoryText(needBytes, true) + ", more than the memory limit of " +
         MemoryText(limitBytes, false);
}

bool EncodeImageMemory(std::string_view extension, const Bitmap& image, std::vector<uint8_t>& out,
                       std::string* error) {
  const std::string ext = NormalizedExtension(extension);
  for (const ImageEncoderEntry& entry : kEncoders) {
    if (!ListHas(entry.extensions, ext)) continue;
    // The empty-image check comes only after an encoder has matched, so an unknown extension is
    // reported first; out is cleared so nothing from an earlier call remains.
    if (image.Empty()) return Fail(error, "the image is empty");
    out.clear();
    try {
      return entry.encode(image, out, error);
    } catch (const std::bad_alloc&) {
      return Fail(error, "not enough memory");
    } catch (const std::exception& e) {
      return Fail(error, e.what());
    }
  }
  // The message quotes the extension as the caller gave it, not the normalised form.
  return Fail(error, "cannot write images with the extension \"" + std::string(extension) + "\"");
}

bool EncodeImageFile(const std::filesystem::path& path, const Bitmap& image, std::string* error,
                     const core::StopToken& stop) {
  std::vector<uint8_t> bytes;
  // The extension of the file name alone chooses the format: "picture.jpeg" is not written.
  const std::string ext = path.has_extension() ? path.extension().string() : std::string();
  if (ext.empty()) return Fail(error, "cannot write images without an extension");
  // path.extension() keeps the dot, which NormalizedExtension strips inside EncodeImageMemory.
  if (!EncodeImageMemory(ext, image, bytes, error)) return false;
  const core::RunResult written = core::WriteFileSafely(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), stop);
  // The reason is set only when the write failed; otherwise Fail is never reached.
  return written.Ok() || Fail(error, written.reason);
}

}  // namespace quill::raster
