// quill convert: vectorizes raster images and writes each result as a vector file, the program's
// main job from the command line. "IN OUT" takes the format from OUT's extension; with --format
// every name is a picture whose result goes beside it (or into --out-dir), and "-" stands for
// standard input and output.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "cli.h"
#include "cli_progress.h"
#include "cli_settings_overrides.h"
#include "output/editor_output.h"

namespace quill::cli {
namespace {

constexpr const char* kStandardStream = "-";

struct ConvertCommand {
  std::vector<std::string> files;  // IN OUT, or with --format the pictures
  std::optional<std::string> format;
  std::string outDir;
  VectorOptions options;
  std::optional<uint8_t> lineType;
  bool quiet = false;
};

// One conversion of a run: the names as the user gave them ("-" for a standard stream).
struct ConvertJob {
  std::string input;
  std::string output;
};

// The extensions that can be written, for messages and help: ".ai, .dxf, .gbr, .svg".
std::string WritableExtensions() {
  std::string list;
  for (const auto& format : output::VectorFormats()) {
    if (!format.supported) continue;
    if (!list.empty()) list += ", ";
    list += format.extension;
  }
  return list;
}

// "svg", "ai", "dxf", "gbr": the writable formats by their extension without the dot.
std::optional<std::string> ParseFormat(std::string text) {
  for (char& c : text)
    c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  if (!text.empty() && text[0] == '.') text.erase(0, 1);
  const auto* format = output::FindVectorFormat("x." + text);
  if (text.empty() || format == nullptr || !format->supported) return std::nullopt;
  return text;
}

// The conversions the names stand for, or a usage error's text.
std::vector<ConvertJob> PlanJobs(const ConvertCommand& command, std::string& usage) {
  const auto& files = command.files;
  if (!command.format) {
    if (!command.outDir.empty())
      usage = "--out-dir needs --format";
    else if (files.size() != 2)
      usage = "give IN and OUT, or --format with one or more pictures";
    else if (files[1] == kStandardStream)
      usage = "writing to standard output (OUT -) needs --format";
    if (!usage.empty()) return {};
    return {{files[0], files[1]}};
  }
  // "IN OUT" keeps its meaning with --format when OUT is "-" or a name of that format.
  if (files.size() == 2 && command.outDir.empty() &&
      (files[1] == kStandardStream || output::FindVectorFormat(files[1]) != nullptr)) {
    if (files[1] != kStandardStream && ParseFormat(output::UpperExtension(files[1])) != command.format) {
      usage = "'" + files[1] + "' is not a ." + *command.format + " file name";
      return {};
    }
    return {{files[0], files[1]}};
  }
  std::vector<ConvertJob> jobs;
  std::set<std::string> outputs;
  for (const auto& input : files) {
    std::string output = kStandardStream;
    if (input != kStandardStream) {
      const std::filesystem::path in(input);
      const std::filesystem::path folder =
          command.outDir.empty() ? in.parent_path() : std::filesystem::path(command.outDir);
      output = (folder / in.stem()).string() + "." + *command.format;
    }
    // Two pictures of one name would write the same file (and "-" twice would read one stream
    // twice): the second would silently replace the first.
    if (!outputs.insert(output).second) {
      usage = input == kStandardStream ? std::string("standard input (-) can be given once")
                                       : "two pictures would write '" + output + "'";
      return {};
    }
    jobs.push_back({input, output});
  }
  return jobs;
}

// A temporary file in the system's temporary folder, removed when this object goes.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& suffix) {
    const char* folder = std::getenv("TMPDIR");
    std::string name =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/quill-XXXXXX" + suffix;
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd >= 0) {
      ::close(fd);
      path_ = name;
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Copies one open descriptor to another until its end; false with errno set on a failure.
bool CopyStream(int from, int to) {
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

bool CopyFileToStream(const std::string& path, int to) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = CopyStream(fd, to);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

bool CopyStreamToFile(int from, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = CopyStream(from, fd);
  const int saved = errno;
  if (::close(fd) != 0 && ok) return false;
  errno = saved;
  return ok;
}

// Converts one picture; prints what happened. The names are the user's; "-" goes through a
// temporary file, since decoders and writers work on files and a stream cannot be rewound.
int RunJob(const ConvertCommand& command, CommandSession& session, const ConvertJob& job, bool& refused) {
  const bool toStream = job.output == kStandardStream;
  const std::string extension = toStream ? "." + *command.format : std::string();
  std::optional<TemporaryFile> streamIn, streamOut;
  std::string input = job.input, output = job.output;
  if (job.input == kStandardStream) {
    streamIn.emplace("");
    if (streamIn->Path().empty() || !CopyStreamToFile(STDIN_FILENO, streamIn->Path())) {
      PrintError("cannot read standard input: " + core::SystemErrorText(errno));
      return kExitFailure;
    }
    input = streamIn->Path();
  }
  if (toStream) {
    streamOut.emplace(extension);
    if (streamOut->Path().empty()) {
      PrintError("cannot create a temporary file: " + core::SystemErrorText(errno));
      return kExitFailure;
    }
    output = streamOut->Path();
  }

  // An output we cannot write is known before any work is done.
  const auto* format = output::FindVectorFormat(output);
  if (format == nullptr || !format->supported) {
    const std::string ext = output::UpperExtension(output);
    PrintError("cannot write '" + job.output + "': " +
               (ext.empty() ? std::string("the name has no extension")
                            : "vector format '" + ext + "' is not supported") +
               " (use " + WritableExtensions() + ")");
    return kExitFailure;
  }

  // As the app's raster-to-vector-file command: presets on a snapshot, convert, snapshot back.
  const auto options = VectorOptionsStep(command.options, refused);
  const auto outcome = session->ConvertFile(
      input, output,
      [&](core::QuillSettings& s) {
        if (command.lineType) s.LineType = static_cast<core::TLineType>(*command.lineType);
        return options(s);
      },
      toStream ? std::string(kStandardStream) : std::string());
  if (refused) return kExitUsage;

  using Step = output::ConvertOutcome::Step;
  switch (outcome.step) {
    case Step::Written:
      break;
    case Step::Stopped:
      PrintError("stopped");
      return kExitFailure;
    case Step::MissingInput:
      PrintError("cannot load '" + job.input + "': file not found");
      return kExitFailure;
    case Step::LoadFailed:
      PrintError("cannot load '" + job.input +
                 "': " + (outcome.reason.empty() ? "cannot be read" : outcome.reason));
      return kExitFailure;
    case Step::VectorizeFailed:
      PrintError("cannot vectorize '" + job.input +
                 "': " + (outcome.reason.empty() ? "the vectorization failed" : outcome.reason));
      return kExitFailure;
    case Step::EmptyResult:
      PrintError("nothing to write: no polygons were found in '" + job.input + "'");
      return kExitFailure;
    case Step::UnsupportedFormat:
      PrintError("cannot write '" + job.output + "': unsupported vector format");
      return kExitFailure;
    case Step::WriteFailed:
      PrintError("cannot write '" + job.output + "'" + (outcome.reason.empty() ? "" : ": " + outcome.reason));
      return kExitFailure;
  }
  if (toStream && !CopyFileToStream(output, STDOUT_FILENO)) {
    PrintError("cannot write standard output: " + core::SystemErrorText(errno));
    return kExitFailure;
  }
  if (command.quiet) return kExitOk;
  ReportScaledCopy(outcome.pictureWidth, outcome.pictureHeight, outcome.scaleFactor);
  // Standard output carries the file itself: what would be said there goes to standard error.
  std::ostream& say = toStream ? std::cerr : std::cout;
  say << session::QuickStartStatusText(outcome.stats) << "\n";
  say << "Wrote " << (toStream ? std::string("standard output") : job.output) << "\n";
  return kExitOk;
}

int RunConvert(const ConvertCommand& command) {
  std::string usage;
  const auto jobs = PlanJobs(command, usage);
  if (!usage.empty()) {
    PrintError(usage);
    std::cerr << "Run 'quill convert --help' for more.\n";
    return kExitUsage;
  }
  if (!command.outDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(command.outDir, ec);
    if (ec) {
      PrintError("cannot create folder '" + command.outDir + "': " + ec.message());
      return kExitFailure;
    }
  }
  auto settings = LoadEffectiveSettings(command.options.settings);
  if (!settings) return kExitFailure;
  CommandSession session(*settings);

  // Every picture is tried; the run fails when one of them does, and a stop ends it.
  int status = kExitOk;
  for (const auto& job : jobs) {
    bool refused = false;
    const int result = RunJob(command, session, job, refused);
    if (refused || result == kExitUsage) return kExitUsage;
    if (result != kExitOk) status = kExitFailure;
    if (Stop().StopRequested()) break;
  }
  return status;
}

std::optional<uint8_t> ParseLineType(const std::string& text) {
  std::string lower;
  for (char c : text)
    lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  if (lower == "poly" || lower == "polyline" || lower == "0") return 0;
  if (lower == "bezier" || lower == "1") return 1;
  return std::nullopt;
}

const bool registered = RegisterCommand(
    {"convert", 40, [](CLI::App& app) -> std::function<int()> {
       auto state = std::make_shared<ConvertCommand>();
       auto* sub = app.add_subcommand("convert",
                                      "Vectorize raster images and write vector files in the format of OUT's "
                                      "extension or of --format (" +
                                          WritableExtensions() +
                                          "); the refit uses the tolerances as the settings hold them");
       sub->add_option(
              "FILES", state->files,
              "IN OUT: the raster image and the vector file to write; with --format, one or more raster "
              "images, each written beside itself (or into --out-dir) under its name with the format's "
              "extension. - is standard input as IN and standard output as OUT (--format then names the "
              "format)")
           ->required()
           ->type_name("IN");
       sub->add_option_function<std::string>(
              "--format",
              [state](const std::string& text) {
                state->format = ParseFormat(text);
                if (!state->format) throw CLI::ValidationError("--format", "expected svg, ai, dxf or gbr");
              },
              "The vector format to write: svg, ai, dxf or gbr")
           ->type_name("svg|ai|dxf|gbr");
       sub->add_option("--out-dir", state->outDir, "With --format: the folder the files are written into")
           ->type_name("DIR")
           ->check(NonEmptyFolder());
       sub->add_option_function<std::string>(
              "--line-type",
              [state](const std::string& text) {
                state->lineType = ParseLineType(text);
                if (!state->lineType) throw CLI::ValidationError("--line-type", "expected poly or bezier");
              },
              "The outline the Illustrator and SVG files draw: poly or bezier")
           ->type_name("poly|bezier");
       AddVectorOptions(*sub, state->options);
       sub->add_flag("-q,--quiet", state->quiet, "Print nothing but warnings and errors");
       return [state]() { return RunConvert(*state); };
     }});

}  // namespace
}  // namespace quill::cli
