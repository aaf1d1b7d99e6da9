// The error kinds of the toolkit.
//
// Every error that can reach the top of lexbridge derives from
// Razez::Exception, which knows the name and text that the unhandled-error
// report prints (Common::NamedError): `Name("text")`, or just `Name` for an
// error without text. The texts are shown exactly as they were built;
// nothing is escaped.
#pragma once

#include <string>
#include <utility>

#include "common/named_error.h"

namespace Razez {

/// Base of the toolkit's errors: a printed name and an optional text.
class Exception : public Common::NamedError {
 protected:
  using NamedError::NamedError;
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
