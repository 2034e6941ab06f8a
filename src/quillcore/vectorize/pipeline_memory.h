#pragma once
// How much memory a vectorization needs and how much the machine can give, so that a run that
// cannot fit is refused with a reason instead of ending in the out-of-memory killer.
#include <cstdint>
#include <optional>
#include <string>

namespace quill::vectorize {

// A generous estimate of the peak bytes of one pipeline run on a width x height image traced at
// traceWidth x traceHeight: the indexed working image, its 32-bit copy for the raster actions and
// their scratch, the pixel chains, and for "ScaleDown" the 24-bit copy of the image that is
// resampled. The image itself is not counted (it already exists).
uint64_t PipelinePeakBytes(int32_t width, int32_t height, int32_t traceWidth, int32_t traceHeight,
                           bool scaleDown);

// The memory the system can give without swapping ("MemAvailable" of /proc/meminfo), or nothing
// when it cannot be told.
std::optional<uint64_t> AvailableMemoryBytes();

// "not enough memory to vectorize a W x H image: about N MB needed, M MB available"
std::string NotEnoughMemoryText(int32_t width, int32_t height, uint64_t needBytes, uint64_t availableBytes);

}  // namespace quill::vectorize
