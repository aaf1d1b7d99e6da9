// The error kinds of the code page table generator.
//
// Every error that can reach the top of cpgen derives from codepages::Error,
// a Common::NamedError: the unhandled-error report shows it as
// `Name("text")`, or just `Name` for an error without a text. The texts are
// printed exactly as built; nothing is escaped.
#pragma once

#include <string>
#include <utility>

#include "common/named_error.h"

namespace codepages {

/// Base of the generator's errors: a printed name and an optional text.
class Error : public Common::NamedError {
 protected:
  using NamedError::NamedError;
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

}  // namespace codepages
