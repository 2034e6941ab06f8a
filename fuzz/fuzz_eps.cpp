// Fuzzes the eps decoder on its own.
#include "fuzz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quill::fuzz::RunDecoder(data, size, quill::raster::codecs::ProbeEps,
                                 quill::raster::codecs::DecodeEps, "eps");
}
