// Fuzzes the manifest reader: any bytes as one line, and the round trip of what it accepts and
// of any bytes as a file name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/batch_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quill::batch::ManifestRecord record;
  std::string error;
  if (quill::batch::ParseManifestLine(text, record, &error)) {
    // What was read is written and read again unchanged.
    quill::batch::ManifestRecord again;
    if (!quill::batch::ParseManifestLine(quill::batch::FormatManifestLine(record), again, &error))
      std::abort();
    if (again.input != record.input || again.output != record.output || again.status != record.status ||
        again.reason != record.reason || again.shard != record.shard || again.bytes != record.bytes)
      std::abort();
  }
  // Any bytes as a name come back exactly.
  quill::batch::ManifestRecord named{text, text, "Failed", text, std::nullopt, 1, 2, "1/1"};
  quill::batch::ManifestRecord back;
  if (!quill::batch::ParseManifestLine(quill::batch::FormatManifestLine(named), back, &error)) std::abort();
  if (back.input != text || back.reason != text) std::abort();
  return 0;
}
