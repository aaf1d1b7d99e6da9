// Test helper: a fixture that captures the display stream and controls COLUMNS.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "cmdline/printer.h"
#include "common/testing_platform.h"

namespace Razez {

/// Captures standard output and standard error, starts from a fresh display
/// stream and restores COLUMNS afterwards.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("COLUMNS")) saved_columns_ = v;
    set_streams(&out_, &err_);
    reset_display();
  }

  void TearDown() override {
    columns(saved_columns_ ? saved_columns_->c_str() : nullptr);
    set_streams(nullptr, nullptr);
    reset_display();
  }

 public:
  /// Sets COLUMNS to `value`, or unsets it for nullptr.
  static void columns(const char* value) {
    testing_platform::set_env("COLUMNS", value);
  }

 protected:
  /// What standard output received so far; clears it.
  std::string take_out() {
    std::string s = out_.str();
    out_.str("");
    return s;
  }

  /// What standard error received so far; clears it.
  std::string take_err() {
    std::string s = err_.str();
    err_.str("");
    return s;
  }

  std::ostringstream out_;
  std::ostringstream err_;

 private:
  std::optional<std::string> saved_columns_;
};

}  // namespace Razez
