// An output channel over a file that it creates or truncates.
//
// Opening uses open(2) with O_WRONLY | O_CREAT | O_TRUNC and permission bits
// 0666, so the process's file-creation mask decides the final mode. Bytes go
// out untranslated. Failures raise SysError with the system's error text:
// "<path>: <text>" when the file cannot be opened, "<text>" alone when a
// write or the close fails. Partial writes are continued and interrupted
// calls retried. A write that takes no bytes and reports no error would
// repeat forever, so it fails with the text of EIO. A close interrupted by a
// signal counts as done: the descriptor is gone either way on this platform.
// A channel destroyed without close() closes its file silently (the error
// that led there is the one worth reporting).
#pragma once

#include <string>
#include <string_view>

#include "codepages/output_value.h"

namespace codepages {

/// A file opened for writing from its start.
class FileChannel : public Serialized::OutputChannel {
 public:
  /// Creates or truncates `path`; throws SysError("<path>: <text>") on failure.
  explicit FileChannel(const std::string& path);
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  ~FileChannel() override;

  /// Writes all of `bytes`; throws SysError("<text>") on failure.
  void write(std::string_view bytes) override;
  /// Closes the file; throws SysError("<text>") on failure. Call once.
  void close();

 private:
  int fd_;
};

}  // namespace codepages
