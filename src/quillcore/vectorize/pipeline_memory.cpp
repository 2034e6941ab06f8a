#include "vectorize/pipeline_memory.h"

#include <charconv>
#include <fstream>
#include <string>

namespace quill::vectorize {

namespace {
// Per traced pixel: 1 byte of indexed image, 4 of its 32-bit copy while a raster action runs, 4
// of scratch the actions may take, and the chains (each boundary pixel costs 8 bytes in the edge
// chain and about twice that in the outer chain; a quarter of all pixels on boundaries is a busy
// picture).
constexpr uint64_t kBytesPerTracedPixel = 16;
constexpr uint64_t kBytesPerResampledPixel = 3;
constexpr uint64_t kMegabyte = 1024 * 1024;
}  // namespace

uint64_t PipelinePeakBytes(int32_t width, int32_t height, int32_t traceWidth, int32_t traceHeight,
                           bool scaleDown) {
  const auto pixels = [](int32_t w, int32_t h) {
    return static_cast<uint64_t>(w > 0 ? w : 0) * static_cast<uint64_t>(h > 0 ? h : 0);
  };
  uint64_t need = pixels(traceWidth, traceHeight) * kBytesPerTracedPixel;
  if (scaleDown) need += pixels(width, height) * kBytesPerResampledPixel;
  return need;
}

std::optional<uint64_t> AvailableMemoryBytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t value = 0;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value * 1024;  // the kernel reports kB
  }
  return std::nullopt;
}

std::string NotEnoughMemoryText(int32_t width, int32_t height, uint64_t needBytes, uint64_t availableBytes) {
  return "not enough memory to vectorize a " + std::to_string(width) + " x " + std::to_string(height) +
         " image: about " + std::to_string((needBytes + kMegabyte - 1) / kMegabyte) + " MB needed, " +
         std::to_string(availableBytes / kMegabyte) + " MB available";
}

}  // namespace quill::vectorize
