// Fuzzes the whole content-based dispatch, the library decoders (PNG, JPEG, GIF, TIFF) included.
#include "fuzz_decoder.h"
#include "raster/codecs/codecs.h"

namespace {
bool DecodeByContent(std::span<const uint8_t> bytes, std::string_view, quill::raster::Bitmap& out,
                     std::string* error) {
  const quill::raster::DecodeResult result = quill::raster::DecodeImageMemory(bytes, "", out);
  if (error) *error = result.error;
  return result.ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quill::fuzz::RunDecoder(data, size, nullptr, DecodeByContent, "");
}
