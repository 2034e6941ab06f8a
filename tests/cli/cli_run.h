/*
 * Runs the executable named by QUILL_CLI_PATH through std::system, with every argument quoted for
 * the shell. Standard output and standard error go to files in a fresh temporary folder, which are
 * read back into a CliResult, after which the folder is deleted. Tests also use ReadWholeFile and
 * ShellQuote directly.
 */
#pragma once
// Runs the real quill executable and captures what it prints.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quill::testing {

struct CliResult {
  // Stays -1 when the process did not exit normally, for example when it was killed by a signal.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A missing or unreadable file yields an empty string.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
inline std::string ShellQuote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Runs quill with the arguments; env is a prefix such as "QUILLWORKS_CONFIG_DIR=/tmp/x"; input,
// when given, is the file standard input reads.
inline CliResult RunQuill(const std::vector<std::string>& args, const std::string& env = "",
                          const std::string& input = "") {
  // The pid plus this counter gives each call its own folder within one process.
  static int counter = 0;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quill-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  // env is inserted unquoted, so callers must quote any values that contain spaces.
  std::string command = env.empty() ? "" : "env " + env + " ";
  command += ShellQuote(QUILL_CLI_PATH);
  for (const auto& a : args)
    command += " " + ShellQuote(a);
  if (!input.empty()) command += " <" + ShellQuote(input);
  command += " >" + ShellQuote((dir / "out").string()) + " 2>" + ShellQuote((dir / "err").string());
  const int status = std::system(command.c_str());
  CliResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadWholeFile(dir / "out");
  result.err = ReadWholeFile(dir / "err");
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace quill::testing
