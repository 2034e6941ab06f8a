#include "batch/vector_batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "batch/output_root.h"
#include "core/rounding.h"
#include "vectorize/quill_editor.h"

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
  return BatchOutputPath(outputFolder, input, VectorExtension(type));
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

// One file's conversion and what it reported.
struct Converted {
  core::RunResult outcome;
  std::optional<core::PolyGroupStats> stats;
  double seconds = 0;
};

core::RunResult ConvertOrFail(FileConverter& converter, const VectorBatchEntry& entry,
                              const core::RunControl& run) {
  if (IsSameFile(entry.input, entry.output))
    return core::RunResult::Failed("the output would replace its own input");
  try {
    return converter.Convert(entry.input, entry.output, run);
  } catch (const std::exception& e) {
    return core::RunResult::Failed(e.what());
  } catch (...) {
    return core::RunResult::Failed("the conversion failed");
  }
}

Converted ConvertEntry(FileConverter& converter, const VectorBatchEntry& entry, const core::RunControl& run) {
  const auto start = std::chrono::steady_clock::now();
  Converted done;
  done.outcome = ConvertOrFail(converter, entry, run);
  done.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (done.outcome.Ok()) {
    try {
      done.stats = converter.LastStats();
    } catch (...) {
      // The counts only inform; the file is written all the same.
    }
  }
  return done;
}

// Hands out the files to the workers one at a time, in list order, polling the stop token
// before each. A file that writes the same output as an earlier one waits until that one is
// written, so the later file wins exactly as in a sequential run; and since files are handed out
// in order, the files done when a run stops are always the first ones of the list. Finished
// files are passed to the calling thread, which reports them in list order.
class Dispatcher {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  Dispatcher(std::vector<VectorBatchEntry>& entries, const core::RunControl& run,
             const EntryCallback& onEntry)
      : entries_(entries), run_(run), onEntry_(onEntry), previousSame_(entries.size(), kNone) {
    std::map<std::string, size_t> lastWriter;
    for (size_t i = 0; i < entries.size(); ++i) {
      auto [it, inserted] = lastWriter.emplace(entries[i].output, i);
      if (!inserted) {
        previousSame_[i] = it->second;
        it->second = i;
      }
    }
  }

  // Worker side. The next file to convert, or kNone when the list is done or a stop was raised.
  // Returns only once an earlier file with the same output is finished (or cut short).
  size_t Next() {
    std::unique_lock lock(mutex_);
    if (stopped_ || next_ >= entries_.size()) return kNone;
    if (run_.StopRequested()) {
      stopped_ = true;
      return kNone;
    }
    const size_t index = next_++;
    const size_t before = previousSame_[index];
    if (before != kNone) {
      finished_.wait(lock, [&] { return ended_[before] != 0; });
      if (stopped_) return kNone;
    }
    entries_[index].started = true;
    return index;
  }

  // Worker side.
  void Finish(size_t index, Converted converted) {
    core::RunResult outcome = std::move(converted.outcome);
    {
      std::lock_guard lock(mutex_);
      auto& entry = entries_[index];
      entry.stats = converted.stats;
      entry.seconds = converted.seconds;
      if (outcome.status == core::RunStatus::Stopped) {
        stopped_ = true;
      } else {
        entry.done = true;
        entry.success = outcome.Ok();
      }
      entry.outcome = std::move(outcome);
      ended_[index] = true;
    }
    finished_.notify_all();
  }

  // Caller side: reports the files finished in list order; with wait, blocks until the next one
  // is ready or every worker has ended. Returns false when there is nothing more to wait for.
  bool ReportReady(bool wait) {
    std::unique_lock lock(mutex_);
    while (true) {
      while (reported_ < entries_.size() && entries_[reported_].done) {
        const size_t index = reported_++;
        const VectorBatchEntry entry = entries_[index];
        lock.unlock();
        if (onEntry_) onEntry_(index, entry);
        run_.Report(core::Stage::BatchFile, static_cast<int64_t>(index + 1),
                    static_cast<int64_t>(entries_.size()));
        lock.lock();
      }
      if (!wait || workersLeft_ == 0) return false;
      finished_.wait(lock);
      if (workersLeft_ == 0 && (reported_ >= entries_.size() || !entries_[reported_].done)) return false;
    }
  }

  // Caller side, after the workers: the files a stop cut short, in list order.
  void ReportCutShort() {
    for (size_t i = reported_; i < entries_.size(); ++i) {
      if (entries_[i].done || (entries_[i].started && ended_[i])) {
        if (onEntry_) onEntry_(i, entries_[i]);
      }
    }
    reported_ = entries_.size();
  }

  // Counted before a worker starts, so that a fast worker cannot end before it was counted.
  void WorkerStarting() {
    std::lock_guard lock(mutex_);
    ++workersLeft_;
  }
  void WorkerEnded() {
    {
      std::lock_guard lock(mutex_);
      --workersLeft_;
    }
    finished_.notify_all();
  }
  bool Stopped() const { return stopped_; }

 private:
  std::vector<VectorBatchEntry>& entries_;
  const core::RunControl& run_;
  const EntryCallback& onEntry_;
  std::vector<size_t> previousSame_;  // the previous file writing the same output, or kNone
  std::vector<char> ended_ = std::vector<char>(entries_.size(), 0);
  std::mutex mutex_;
  std::condition_variable finished_;
  size_t next_ = 0;
  size_t reported_ = 0;
  int workersLeft_ = 0;
  bool stopped_ = false;
};

}  // namespace

VectorBatchReport RunVectorBatch(const VectorBatchRequest& request, const core::QuillSettings& settings,
                                 VectorBatchMemory& memory, const core::RunControl& run,
                                 const ConverterFactory& makeConverter, const EntryCallback& onEntry) {
  VectorBatchReport report;
  if (request.inputs.empty()) return report;
  memory.LastRunType = static_cast<int32_t>(request.imageType);
  memory.LastRunRefit = request.refitPosition;
  core::QuillSettings runSettings = settings;
  runSettings.OutputRoot = WithTrailingSeparator(request.outputFolder);
  report.outputRoot = runSettings.OutputRoot;
  if (!PrepareOutputFolder(runSettings.OutputRoot, &report.folderError)) return report;
  report.started = true;
  vectorize::ApplyImageTypePresets(runSettings, request.imageType);
  if (request.afterPresets) request.afterPresets(runSettings);

  report.entries.resize(request.inputs.size());
  for (size_t i = 0; i < request.inputs.size(); ++i) {
    report.entries[i].input = request.inputs[i];
    report.entries[i].output = VectorOutputPath(runSettings.OutputRoot, request.inputs[i], request.fileType);
  }

  Dispatcher dispatcher(report.entries, run, onEntry);
  const int jobs = std::max(1, std::min<int>(request.jobs, static_cast<int>(request.inputs.size())));
  try {
    std::vector<std::unique_ptr<FileConverter>> converters;
    for (int i = 0; i < jobs; ++i)
      converters.push_back(makeConverter(runSettings));
    if (jobs == 1) {
      FileConverter& converter = *converters.front();
      for (size_t index = dispatcher.Next(); index != Dispatcher::kNone; index = dispatcher.Next()) {
        dispatcher.Finish(index, ConvertEntry(converter, report.entries[index], run));
        dispatcher.ReportReady(false);
      }
    } else {
      std::vector<std::thread> workers;
      for (auto& converter : converters) {
        dispatcher.WorkerStarting();
        try {
          workers.emplace_back([&dispatcher, &report, &run, c = converter.get()] {
            for (size_t index = dispatcher.Next(); index != Dispatcher::kNone; index = dispatcher.Next()) {
              dispatcher.Finish(index, ConvertEntry(*c, report.entries[index], run));
            }
            dispatcher.WorkerEnded();
          });
        } catch (...) {
          // No thread to be had: the workers already running take the whole list.
          dispatcher.WorkerEnded();
          break;
        }
      }
      if (workers.empty()) {
        // Not even one thread: the calling thread converts the list itself.
        for (size_t index = dispatcher.Next(); index != Dispatcher::kNone; index = dispatcher.Next()) {
          dispatcher.Finish(index, ConvertEntry(*converters.front(), report.entries[index], run));
          dispatcher.ReportReady(false);
        }
      }
      dispatcher.ReportReady(true);
      for (auto& w : workers)
        w.join();
      dispatcher.ReportReady(false);
    }
  } catch (...) {
    // A failure of the run itself (no converter, no thread) ends the loop and is not passed on.
  }
  report.stopped = dispatcher.Stopped();
  if (report.stopped) dispatcher.ReportCutShort();
  for (const auto& e : report.entries) {
    if (e.done && e.success) {
      ++report.successes;
      report.outputFiles.push_back(e.output);
    }
  }
  report.finalMessage = std::to_string(report.successes) + " Files Converted Successed.";
  return report;
}

}  // namespace quill::batch
