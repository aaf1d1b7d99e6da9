// The harness on Windows: CreateProcessW with anonymous pipes, one thread
// feeding standard input and one draining each of standard output and error,
// so that no pipe that fills can stall the child or the test.
//
// Windows has no signals: `signal` stays 0 and `ignore_sigpipe` changes
// nothing (a reader that goes away is a failed write there).
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <thread>

#include "tests/run_program.h"

namespace testing_support {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": Windows error " + std::to_string(::GetLastError()));
}

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
  std::wstring result(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(), n);
  return result;
}

// One argument quoted so that the C runtime's parser gives it back as it
// is: backslashes are literal except before a double quote, where they and
// the quote are escaped.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = 2 * backslashes + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// The test's environment less COLUMNS, with the case's changes, as the
// block CreateProcessW takes: NAME=value entries, each ended by a NUL, and
// a NUL after the last.
std::wstring environment_block(const RunOptions& options) {
  std::vector<std::wstring> entries;
  wchar_t* inherited = ::GetEnvironmentStringsW();
  for (const wchar_t* e = inherited; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
    const std::wstring entry = e;
    // Entries such as "=C:=C:\" keep the drives' folders: their name starts after the first "=".
    const std::wstring key = entry.substr(0, entry.find(L'=', 1));
    bool replaced = _wcsicmp(key.c_str(), L"COLUMNS") == 0;
    for (const auto& change : options.env) {
      replaced = replaced || _wcsicmp(key.c_str(), wide(change.first).c_str()) == 0;
    }
    if (!replaced) entries.push_back(entry);
  }
  ::FreeEnvironmentStringsW(inherited);
  for (const auto& [key, value] : options.env) {
    if (value) entries.push_back(wide(key) + L"=" + wide(*value));
  }
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// A handle the child inherits, to a file opened by path.
HANDLE inheritable_file(const std::string& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h = ::CreateFileW(wide(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                 for_writing ? CREATE_ALWAYS : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("open " + path);
  return h;
}

// A pipe whose `child_end` (0 the read end, 1 the write end) is inherited.
void make_pipe(HANDLE ends[2], int child_end) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!::CreatePipe(&ends[0], &ends[1], &inherit, 1 << 16)) fail("CreatePipe");
  ::SetHandleInformation(ends[1 - child_end], HANDLE_FLAG_INHERIT, 0);
}

void close_handle(HANDLE& h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  h = nullptr;
}

// Everything the read end of a pipe gives until its writers are gone.
void drain(HANDLE from, std::string& into) {
  char chunk[65536];
  DWORD n = 0;
  while (::ReadFile(from, chunk, sizeof chunk, &n, nullptr) && n > 0) into.append(chunk, n);
}

}  // namespace

RunResult run_program(const std::string& path, const RunOptions& options) {
  HANDLE in[2]{}, out[2]{}, err[2]{};
  make_pipe(in, 0);
  make_pipe(out, 1);
  make_pipe(err, 1);
  HANDLE child_in = in[0], child_out = out[1];
  if (options.stdin_path) child_in = inheritable_file(*options.stdin_path, false);
  if (options.stdout_path) child_out = inheritable_file(*options.stdout_path, true);
  // The reader goes before the child starts, so no first write can race it.
  if (options.stdout_reader_closes) close_handle(out[0]);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // An invalid handle stands for a closed stream (a null one would let wine
  // hand the child a stream of its own choosing).
  startup.hStdInput = options.close_stdin ? INVALID_HANDLE_VALUE : child_in;
  startup.hStdOutput = options.close_stdout ? INVALID_HANDLE_VALUE : child_out;
  startup.hStdError = err[1];

  std::wstring line;
  append_quoted(line, wide(path));
  for (const std::string& arg : options.args) {
    line += L' ';
    append_quoted(line, wide(arg));
  }
  std::wstring environment = environment_block(options);
  const std::wstring cwd = wide(options.cwd);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(wide(path).c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process)) {
    fail("CreateProcessW " + path);
  }
  close_handle(process.hThread);
  // The child holds its own copies now; ours would keep the pipes open.
  if (child_in != in[0]) close_handle(child_in);
  if (child_out != out[1]) close_handle(child_out);
  close_handle(in[0]);
  close_handle(out[1]);
  close_handle(err[1]);

  RunResult result;
  std::thread feeder([&] {
    const std::size_t piece = options.stdin_piece > 0 ? options.stdin_piece : 65536;
    for (std::size_t at = 0; !options.stdin_path && at < options.stdin_data.size();) {
      DWORD n = 0;
      const DWORD size = static_cast<DWORD>(std::min(piece, options.stdin_data.size() - at));
      if (!::WriteFile(in[1], options.stdin_data.data() + at, size, &n, nullptr)) break;
      at += n;
    }
    close_handle(in[1]);
  });
  std::thread out_reader([&] {
    if (out[0] != nullptr) drain(out[0], result.out);
  });
  drain(err[0], result.err);
  out_reader.join();
  feeder.join();
  close_handle(out[0]);
  close_handle(err[0]);

  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  result.exit_status = static_cast<int>(status);
  PROCESS_MEMORY_COUNTERS memory{};
  if (::K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
    result.peak_rss_kib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  close_handle(process.hProcess);
  return result;
}

}  // namespace testing_support
