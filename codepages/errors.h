// The error kinds of the code page table generator.
//
// Every error that can reach the top of cpgen derives from codepages::Error,
// which knows the name and text of the unhandled-error report:
// `Name("text")`, or just `Name` for an error without a text. The texts are
// printed exactly as built; nothing is escaped.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace codepages {

/// Base of the generator's errors: a printed name and an optional text.
class Error : public std::exception {
 public:
  /// The error's text ("" for an error without one).
  const std::string& text() const { return text_; }
  /// Whether the error carries a text.
  bool has_text() const { return has_text_; }
  /// The name the unhandled-error report shows, such as "Sys_error".
  virtual const char* name() const noexcept = 0;
  const char* what() const noexcept override { return text_.c_str(); }

 protected:
  explicit Error(std::string text, bool has_text = true)
      : text_(std::move(text)), has_text_(has_text) {}

 private:
  std::string text_;
  bool has_text_;
};

/// An argument outside what an operation accepts (bad index, bad range, unwritable value).
class InvalidArgument : public Error {
 public:
  explicit InvalidArgument(std::string text) : Error(std::move(text)) {}
  const char* name() const noexcept override { return "Invalid_argument"; }
};

/// A failure of the operating system, with the system's own error text.
class SysError : public Error {
 public:
  explicit SysError(std::string text) : Error(std::move(text)) {}
  const char* name() const noexcept override { return "Sys_error"; }
};

/// A lookup that found nothing (a missing key, a branch of the empty tree).
class NotFound : public Error {
 public:
  NotFound() : Error("", false) {}
  const char* name() const noexcept override { return "Not_found"; }
};

/// Longest printed form the unhandled-error report shows; the rest is cut off.
inline constexpr std::size_t kMaxPrintedForm = 255;

/// `Name("text")`, or `Name` for an error without a text (not cut).
std::string printed_form(const Error& error);

/// The report line for an error whose printed form is `form`:
/// "Fatal error: exception " + form (cut after kMaxPrintedForm) + newline.
std::string fatal_error_line(const std::string& form);

}  // namespace codepages
