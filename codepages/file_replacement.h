// A file replaced whole: the new bytes go to a temporary file in the same
// folder, and commit() renames that over the file.
//
// Whoever opens the file sees the old content or the new, never a part of
// either. A failure at any step, and a replacement dropped without commit(),
// remove the temporary and leave the old file, or none, as it was.
//
// The temporary is ".<name>.XXXXXX" beside "<name>", with six random letters
// or digits. It is created with O_CREAT | O_EXCL and permission bits 0666:
// it never opens a file that exists or follows a link, and its mode is that
// of any new file, 0666 less the process's file-creation mask, which the
// rename keeps. A name already taken (by another run, or a user's file)
// is passed over for a new one, up to 100 times.
//
// commit() flushes the bytes to the device (fsync) before the rename, so that
// after a crash the name holds one whole version; the folder is not flushed,
// so that version may still be the old one.
//
// The rename replaces whatever the name held: a link there is replaced, not
// followed; other hard links to the old file keep the old content; the new
// file has its own mode and owner. Replacing needs write permission on the
// folder, not on the old file. A run killed by a signal can leave its
// temporary behind.
//
// On Windows (common/platform_windows.cc) the same steps are CreateFileW with
// CREATE_NEW, FlushFileBuffers and MoveFileExW with MOVEFILE_REPLACE_EXISTING
// and MOVEFILE_WRITE_THROUGH; files there have no mode and no links are
// looked at. A file that another program holds open cannot be replaced
// there, which fails with "<path>: Permission denied" and leaves it whole.
// Both "/" and "\" end the folder part of a path there, and the temporary
// is closed before it is removed, as Windows removes no open file.
//
// Errors raise SysError, naming the file's own path, never the temporary's:
//   "<path>: <text>"  the temporary cannot be created, or the rename fails
//   "<text>"          a write, the flush or the close fails
// where <text> is the system's error text. A path within 8 bytes of the
// system's limit on a name (255) or a whole path (4095) is too long for its
// temporary and fails with "<path>: File name too long".
#pragma once

#include <string>
#include <string_view>

#include "codepages/file_channel.h"
#include "codepages/output_value.h"

namespace codepages {

/// The new content of one file, in the making.
class FileReplacement : public Serialized::OutputChannel {
 public:
  /// Creates the temporary beside `path`; throws SysError("<path>: <text>").
  explicit FileReplacement(std::string path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  /// Without a commit(), removes the temporary; the file stays as it was.
  ~FileReplacement() override;

  /// Appends all of `bytes` to the new content; throws SysError("<text>").
  void write(std::string_view bytes) override;
  /// Flushes and closes the temporary, then renames it over the file.
  /// Throws SysError("<text>"), or SysError("<path>: <text>") when the
  /// rename fails. Call once.
  void commit();

 private:
  std::string path_;
  std::string temporary_;  ///< Empty once renamed.
  FileChannel channel_;
};

}  // namespace codepages
