// NamedError: the base of every error that either program reports by name.
//
// The unhandled-error report (fatal_report.h) shows such an error as its
// name followed, when it carries a text, by the text in parentheses and
// double quotes: `Name("text")`, or just `Name`. Texts are shown exactly as
// they were built; nothing is escaped.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace Common {

/// An error with a printed name and an optional text.
class NamedError : public std::exception {
 public:
  /// The error's text ("" for an error without one).
  const std::string& text() const { return text_; }
  /// Whether the error carries a text.
  bool has_text() const { return has_text_; }
  /// The name the report shows, such as "Sys_error".
  virtual const char* name() const noexcept = 0;
  /// `Name("text")`, or `Name` for an error without a text (not cut).
  std::string printed_form() const;
  const char* what() const noexcept override { return text_.c_str(); }

 protected:
  explicit NamedError(std::string text, bool has_text = true)
      : text_(std::move(text)), has_text_(has_text) {}

 private:
  std::string text_;
  bool has_text_;
};

}  // namespace Common
