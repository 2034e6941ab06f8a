#include "batch/vector_batch.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "batch/output_root.h"
#include "core/rounding.h"

namespace quill::batch {

namespace fs = std::filesystem;

const char* VectorExtension(VectorFileType type) {
  switch (type) {
    case VectorFileType::Illustrator:
      return ".ai";
    case VectorFileType::Dxf:
      return ".dxf";
    case VectorFileType::Gerber:
      return ".gbr";
    case VectorFileType::Svg:
      return ".svg";
  }
  return ".ai";
}

std::string VectorOutputPath(const std::string& outputFolder, const std::string& input, VectorFileType type) {
  fs::path name = fs::path(input).filename();
  name.replace_extension(VectorExtension(type));
  return WithTrailingSeparator(outputFolder) + name.string();
}

void ApplyRefitPosition(core::QuillSettings& settings, int position) {
  settings.DegTolerance = position * (91 / 10);
  settings.VecTolerance = position * (31 / 10);
  if (settings.DegTolerance <= 0) settings.DegTolerance = 1;
  if (settings.DegTolerance > 91) settings.DegTolerance = 91;
  if (settings.VecTolerance <= 0) settings.VecTolerance = 1;
  if (settings.VecTolerance >= 32) settings.VecTolerance = 31;
}

int RefitPositionFor(const core::QuillSettings& settings) {
  return core::RoundHalfEven(static_cast<double>(settings.DegTolerance) / 91.0 * 10.0);
}

namespace {

// A file converted onto itself would be lost; such an entry fails without touching the file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

bool ConvertEntry(FileConverter& converter, const VectorBatchEntry& entry) {
  if (SameFile(entry.input, entry.output)) return false;
  try {
    return converter.Convert(entry.input, entry.output);
  } catch (...) {
    return false;
  }
}

// Hands out the files to the workers one at a time, in list order, asking the stop question
// before each. A file that writes the same output as an earlier one waits until that one is
// written, so the later file wins exactly as in a sequential run; and since files are handed out
// in order, the files done when a run stops are always the first ones of the list. Results are
// passed on in list order.
class Dispatcher {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  Dispatcher(std::vector<VectorBatchEntry>& entries, core::Interaction& interaction,
             const EntryCallback& onEntry)
      : entries_(entries),
        interaction_(interaction),
        onEntry_(onEntry),
        previousSame_(entries.size(), kNone) {
    std::map<std::string, size_t> lastWriter;
    for (size_t i = 0; i < entries.size(); ++i) {
      auto [it, inserted] = lastWriter.emplace(entries[i].output, i);
      if (!inserted) {
        previousSame_[i] = it->second;
        it->second = i;
      }
    }
  }

  // The next file to convert, or kNone when the list is done or the user stopped. Returns only
  // once an earlier file with the same output is finished.
  size_t Next() {
    std::unique_lock lock(mutex_);
    if (stopped_ || next_ >= entries_.size()) return kNone;
    if (interaction_.AskStopOnEscape()) {
      stopped_ = true;
      return kNone;
    }
    const size_t index = next_++;
    const size_t before = previousSame_[index];
    if (before != kNone) finished_.wait(lock, [&] { return entries_[before].done; });
    return index;
  }

  void Finish(size_t index, bool success) {
    {
      std::lock_guard lock(mutex_);
      entries_[index].done = true;
      entries_[index].success = success;
      // Report every finished file whose predecessors are all reported.
      while (reported_ < entries_.size() && entries_[reported_].done) {
        if (onEntry_) onEntry_(reported_, entries_[reported_]);
        ++reported_;
      }
    }
    finished_.notify_all();
  }

  bool Stopped() const { return stopped_; }

 private:
  std::vector<VectorBatchEntry>& entries_;
  core::Interaction& interaction_;
  const EntryCallback& onEntry_;
  std::vector<size_t> previousSame_;  // the previous file writing the same output, or kNone
  std::mutex mutex_;
  std::condition_variable finished_;
  size_t next_ = 0;
  size_t reported_ = 0;
  bool stopped_ = false;
};

}  // namespace

VectorBatchReport RunVectorBatch(const VectorBatchRequest& request, core::QuillSettings& settings,
                                 VectorBatchMemory& memory, core::Interaction& interaction,
                                 const ConverterFactory& makeConverter, const EntryCallback& onEntry) {
  VectorBatchReport report;
  if (request.inputs.empty()) return report;
  const core::QuillSettings snapshot = settings;
  memory.LastRunType = request.imageType;
  memory.LastRunRefit = request.refitPosition;
  settings.OutputRoot = WithTrailingSeparator(request.outputFolder);
  if (!PrepareOutputFolder(settings.OutputRoot, &report.folderError)) {
    // The rejected folder stays in OutputRoot, as the dialog leaves it.
    return report;
  }
  report.started = true;
  settings.ImageType = static_cast<uint8_t>(request.imageType);

  report.entries.resize(request.inputs.size());
  for (size_t i = 0; i < request.inputs.size(); ++i) {
    report.entries[i].input = request.inputs[i];
    report.entries[i].output = VectorOutputPath(settings.OutputRoot, request.inputs[i], request.fileType);
  }

  Dispatcher dispatcher(report.entries, interaction, onEntry);
  const int jobs = std::max(1, std::min<int>(request.jobs, static_cast<int>(request.inputs.size())));
  try {
    if (jobs == 1) {
      auto converter = makeConverter(settings);
      converter->SetImageType(request.imageType);
      for (size_t index = dispatcher.Next(); index != Dispatcher::kNone; index = dispatcher.Next()) {
        dispatcher.Finish(index, ConvertEntry(*converter, report.entries[index]));
      }
    } else {
      // Every worker gets its own copy of the run's settings and its own converter.
      std::vector<core::QuillSettings> copies(static_cast<size_t>(jobs), settings);
      std::vector<std::unique_ptr<FileConverter>> converters;
      for (auto& copy : copies) {
        converters.push_back(makeConverter(copy));
        converters.back()->SetImageType(request.imageType);
      }
      std::vector<std::thread> workers;
      for (auto& converter : converters) {
        workers.emplace_back([&dispatcher, &report, c = converter.get()] {
          for (size_t index = dispatcher.Next(); index != Dispatcher::kNone; index = dispatcher.Next()) {
            dispatcher.Finish(index, ConvertEntry(*c, report.entries[index]));
          }
        });
      }
      for (auto& w : workers)
        w.join();
    }
  } catch (...) {
    // A failure of the run itself ends the loop and is not passed on; the settings are still
    // restored below.
  }
  report.stopped = dispatcher.Stopped();
  for (const auto& e : report.entries) {
    if (e.done && e.success) {
      ++report.successes;
      report.outputFiles.push_back(e.output);
    }
  }
  settings = snapshot;
  report.finalMessage = std::to_string(report.successes) + " Files Converted Successed.";
  return report;
}

}  // namespace quill::batch
