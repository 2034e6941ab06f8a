#pragma once
// The body shared by the decoder fuzz targets: pictures are capped at four million pixels so the
// fuzzer explores the formats rather than the allocator, and every decoded picture is read back
// whole so that an image inconsistent with its own size shows up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "raster/bitmap.h"
#include "raster/codecs/codec_util.h"
#include "raster/codecs/codecs.h"

namespace quill::fuzz {

inline int RunDecoder(const uint8_t* data, size_t size, raster::ImageProbeFunction probe,
                      raster::ImageDecodeFunction decode, std::string_view ext) {
  raster::codecs::DecodePixelLimit() = int64_t{1} << 22;
  const std::span<const uint8_t> bytes(data, size);
  if (probe) (void)probe(bytes);
  raster::Bitmap image;
  std::string error;
  // The header reader of the same format sees the same bytes.
  for (const auto& entry : raster::ImageDecoders()) {
    if (entry.decode != decode || entry.header == nullptr) continue;
    raster::ImageHeader header;
    (void)entry.header(bytes, ext, header, &error);
    break;
  }
  if (decode(bytes, ext, image, &error) && !image.Empty()) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
      for (int32_t x = 0; x < image.Width(); ++x)
        sum += static_cast<uint32_t>(image.PixelColor(x, y));
    }
    volatile uint32_t sink = sum;
    (void)sink;
  }
  return 0;
}

}  // namespace quill::fuzz
