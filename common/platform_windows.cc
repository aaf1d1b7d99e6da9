// The platform calls on Windows (platform.h).
//
// Descriptors are the C runtime's, but their bytes move with ReadFile and
// WriteFile on the handles behind them: the runtime's own _read and _write
// translate text, stop at 0x1A and call a reader that went away "Invalid
// argument". Paths go through the wide calls, converted from UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/platform.h"

namespace Platform {
namespace {

// The errno value of Windows error `code`: the fault as POSIX names it.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
  std::wstring result(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(), n);
  return result;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n,
                        nullptr, nullptr);
  return result;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A handle that cannot stand behind a descriptor (closed, or never there).
bool missing(HANDLE h) {
  return h == nullptr || h == INVALID_HANDLE_VALUE || h == reinterpret_cast<HANDLE>(-2);
}

// The pieces ReadFile and WriteFile take at most: their count is a DWORD.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

}  // namespace

void use_binary_standard_streams() {
  for (int fd : {0, 1, 2}) ::_setmode(fd, _O_BINARY);
}

Transfer read_some(int fd, char* dst, std::size_t max) {
  const HANDLE h = handle_of(fd);
  if (missing(h)) return {0, EBADF};
  DWORD n = 0;
  if (::ReadFile(h, dst, static_cast<DWORD>(std::min(max, kMaxPiece)), &n, nullptr)) {
    return {n, 0};
  }
  const DWORD code = ::GetLastError();
  // The writer's end of a pipe closed: the end of input, as on POSIX.
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {0, 0};
  return {0, errno_of(code)};
}

Transfer write_some(int fd, const char* src, std::size_t size) {
  const HANDLE h = handle_of(fd);
  if (missing(h)) return {0, EBADF};
  DWORD n = 0;
  if (::WriteFile(h, src, static_cast<DWORD>(std::min(size, kMaxPiece)), &n, nullptr)) {
    if (n == 0) return {0, EIO};  // no progress: the caller must not spin
    return {n, 0};
  }
  return {0, errno_of(::GetLastError())};
}

// Anonymous pipes get their size when they are made.
void enlarge_pipe(int, std::size_t) {}

int stream_write_error(int error) {
  if (error == EINVAL || error == 0) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE) return EPIPE;
  }
  return error;
}

std::string error_text(int error) { return std::strerror(error); }

std::optional<std::string> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  // The answer is cut to fit, so grow until it fits with room to spare.
  while (buffer.size() <= (1u << 16)) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return utf8(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
  return std::nullopt;
}

std::vector<std::string> system_arguments() {
  std::vector<std::string> args;
  for (int i = 0; i < __argc && __argv != nullptr; ++i) args.emplace_back(__argv[i]);
  return args;
}

// The C runtime's argv holds the ANSI code page's bytes, which lose any
// character outside it; the wide command line keeps every name.
std::vector<std::string> path_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide_args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide_args == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(utf8(wide_args[i]));
  ::LocalFree(wide_args);
  return args;
}

std::size_t name_start(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

unsigned long process_id() { return ::GetCurrentProcessId(); }

Created create_new(const std::string& path) {
  // Not inheritable (no security attributes): a program started meanwhile
  // does not keep the temporary open.
  const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {-1, errno_of(::GetLastError())};
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return {-1, EMFILE};
  }
  return {fd, 0};
}

int sync(int fd) {
  const HANDLE h = handle_of(fd);
  if (missing(h)) return EBADF;
  return ::FlushFileBuffers(h) ? 0 : errno_of(::GetLastError());
}

int close(int fd) { return ::_close(fd) != 0 ? errno : 0; }

int replace(const std::string& from, const std::string& to) {
  const std::wstring target = wide(to);
  if (::MoveFileExW(wide(from).c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  const DWORD code = ::GetLastError();
  // A folder in the file's place is refused as "access denied"; say what it is.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  return errno_of(code);
}

int remove(const std::string& path) {
  return ::DeleteFileW(wide(path).c_str()) ? 0 : errno_of(::GetLastError());
}

}  // namespace Platform
