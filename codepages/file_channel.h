// An output channel over an open file descriptor.
//
// Bytes go out untranslated. Partial writes are continued and interrupted
// calls retried. A write that takes no bytes and reports no error would
// repeat forever, so it fails with the text of EIO. Failures raise SysError
// with the system's error text alone. A close interrupted by a signal counts
// as done: the descriptor is gone either way. A channel destroyed without
// close() closes its descriptor silently (the error that led there is the
// one worth reporting).
#pragma once

#include <string_view>

#include "codepages/output_value.h"

namespace codepages {

/// Writes to a descriptor it owns.
class FileChannel : public Serialized::OutputChannel {
 public:
  /// Takes over the open descriptor `fd`.
  explicit FileChannel(int fd) noexcept : fd_(fd) {}
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  ~FileChannel() override;

  /// Writes all of `bytes`; throws SysError("<text>") on failure.
  void write(std::string_view bytes) override;
  /// Returns once the bytes written are on the device (fsync); throws SysError("<text>").
  void sync();
  /// Closes the descriptor; throws SysError("<text>") on failure. Call once.
  void close();
  /// Closes the descriptor, if still open, without a word.
  void discard() noexcept;

 private:
  int fd_;
};

}  // namespace codepages
