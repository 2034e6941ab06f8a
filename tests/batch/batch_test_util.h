/*
 * Fixture for the batch tests: each test gets its own temporary folder, and helpers write and read
 * files in it byte for byte.
 */
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace quill::batch::testing {

// A fresh temporary folder per test, removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The pid, suite and test name keep concurrent test processes, and tests within one, apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("quill-batch-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // Removes any leftover folder of the same name before use.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Creates parent folders, writes the text in binary mode with no newline translation, and
  // returns the full path.
  std::string Touch(const std::string& name, const std::string& text = "x") {
    const auto path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

}  // namespace quill::batch::testing
