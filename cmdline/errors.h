// The error kinds of the toolkit.
//
// Every error that can reach the top of lexbridge derives from
// Razez::Exception, which knows the name and text that the unhandled-error
// report prints: `Name("text")`, or just `Name` for an error without text.
// The texts are shown exactly as they were built; nothing is escaped.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace Razez {

/// Base of the toolkit's errors: a printed name and an optional text.
class Exception : public std::exception {
 public:
  /// The error's text, ready for display.
  const std::string& text() const { return text_; }
  /// The name the unhandled-error report shows, such as "Razez.Error".
  virtual const char* name() const noexcept = 0;
  /// Name, then `("text")` when the error carries a text.
  std::string printed_form() const;
  const char* what() const noexcept override { return text_.c_str(); }

 protected:
  explicit Exception(std::string text, bool has_text = true)
      : text_(std::move(text)), has_text_(has_text) {}

 private:
  std::string text_;
  bool has_text_;
};

/// A library error with a text ready for display (usage errors, sysError).
class Error : public Exception {
 public:
  explicit Error(std::string text) : Exception(std::move(text)) {}
  const char* name() const noexcept override { return "Razez.Error"; }
};

/// A trace under construction: a text and the number of levels traced.
class Trace : public Exception {
 public:
  Trace(std::string text, int level) : Exception(std::move(text)), level_(level) {}
  const char* name() const noexcept override { return "Razez.Trace"; }
  int level() const { return level_; }

 private:
  int level_;
};

/// The ordinary failure of a program or handler: one message text.
class Failure : public Exception {
 public:
  explicit Failure(std::string message) : Exception(std::move(message)) {}
  const char* name() const noexcept override { return "Failure"; }
};

/// A failure of the operating system, with the system's error text.
class SysError : public Exception {
 public:
  explicit SysError(std::string text) : Exception(std::move(text)) {}
  /// A SysError whose text is the system's description of errno value `err`.
  static SysError from_errno(int err);
  const char* name() const noexcept override { return "Sys_error"; }
};

}  // namespace Razez
