// Fuzzes the Paintshop Pro decoder on its own.
#include "fuzz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quill::fuzz::RunDecoder(data, size, quill::raster::codecs::ProbePsp,
                                 quill::raster::codecs::DecodePsp, "psp");
}
