// Fuzzes the whole conversion: the lexer and the conversion driver over an
// in-memory input, into a digest of the output.
//
// Input layout:
//   byte 0         bit 0: the glosses flag; bits 1-7: the refill chunk of the
//                  first run (1 to 128 bytes)
//   byte 1         bits 0-4: n, the length of the symbol list; bits 5-7 all set: the
//                  text is repeated to more than kLongText bytes, so the
//                  input window has to drop consumed bytes and grow
//   bytes 2..2+n   the defined symbols, separated by ","; lowercased as the
//                  program does before converting
//   the rest       the Morvel text
//
// Expected outcomes are a complete conversion or one of the system's own
// errors (Razez::Exception). Anything else escapes and is reported as a
// crash; so are sanitizer reports, hangs and runaway memory.
//
// Each input is converted twice: with small refills of the input and the
// smallest output buffer the conversion takes, and with the input in one
// piece and a large buffer. The two runs must agree byte for byte on the
// output, the warnings and the error, because no rule may depend on where a
// refill or a flush happens. Each small refill lures the room after its
// bytes (byte_source.h): a rule that reads past what the stream promised
// takes the lure for more input there and makes the runs disagree. Outputs
// are compared by their digests (length and hash, see Digest), taken as the
// bytes leave, so no run's output is ever held: a few kilobytes of repeat
// codes make tens of megabytes of it.
//
// A third run goes through the program's own entry, Main::run, with the
// same text on a memory file as standard input, "-g" and "--define=SYM"
// arguments, and a pipe drained into a digest as standard output: its
// output must equal the in-memory runs', and a failure must end with the
// one report line that the program prints for it.
//
// A repeat code may ask for up to 1073741823 copies of "\a", which is a
// legitimate gigabyte of output; inputs holding a digit run whose value lies
// between kMaxRepeat and that limit are skipped so that every run stays
// short. Larger values (which count as 1) are kept. The text is checked as
// it is converted, after any repetition, which can join the digits at its
// end to those at its start.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cmdline/errors.h"
#include "cmdline/printer.h"
#include "converter/convert.h"
#include "converter/input_stream.h"
#include "converter/lexer.h"
#include "converter/output_buffer.h"
#include "converter/program.h"
#include "converter/testing_input_stream.h"

namespace {

constexpr std::uint64_t kMaxRepeat = 4096;
// Longer than the window's first refill threshold (Lexer::InputStream).
constexpr std::size_t kLongText = Lexer::InputStream::kBlockSize + Lexer::InputStream::kBlockSize / 8;
constexpr std::uint64_t kLargestRepeat = 1073741823;

// Whether some run of digits asks for a repeat too large to fuzz quickly.
bool has_huge_repeat(std::string_view text) {
  std::uint64_t value = 0;
  bool in_digits = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool digit = i < text.size() && text[i] >= '0' && text[i] <= '9';
    if (digit) {
      if (value <= kLargestRepeat) value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      in_digits = true;
    } else if (in_digits) {
      if (value > kMaxRepeat && value <= kLargestRepeat) return true;
      value = 0;
      in_digits = false;
    }
  }
  return false;
}

// A run's output as its length and a 64-bit FNV-1a hash of its bytes. Equal
// outputs give equal digests; two outputs of one length that differ in a
// single byte never do, as each step of the hash maps its state one to one.
struct Digest {
  std::uint64_t size = 0;
  std::uint64_t hash = 0xcbf29ce484222325;

  void add(std::string_view bytes) {
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    size += bytes.size();
  }
  bool operator==(const Digest&) const = default;
};

struct Outcome {
  Digest output;
  std::string warnings;
  std::string error;  // printed form, empty after a complete conversion
};

std::ostringstream& captured_out() {
  static std::ostringstream out;
  return out;
}
std::ostringstream& captured_err() {
  static std::ostringstream err;
  return err;
}

// Runs `run(output)` with the streams captured, and gathers what it wrote,
// what it warned and the failure it ended with.
template <typename Run>
Outcome captured_run(std::size_t out_capacity, Run run) {
  captured_out().str("");
  captured_err().str("");
  Outcome outcome;
  Convert::OutputBuffer output([&outcome](std::string_view bytes) { outcome.output.add(bytes); },
                               out_capacity);
  try {
    run(output);
  } catch (const Razez::Exception& e) {
    outcome.error = e.printed_form();
  }
  output.flush();
  Razez::flush_display();
  outcome.warnings = captured_err().str();
  return outcome;
}

Outcome convert(const std::vector<std::string>& symbols, bool glosses, const std::string& text,
                std::size_t chunk, std::size_t out_capacity) {
  return captured_run(out_capacity, [&](Convert::OutputBuffer& output) {
    Lexer::InputStream input = Lexer::InputStreamTesting::over_string(text, chunk);
    Lexer::Options options;
    options.glosses = glosses;
    Convert::convert(symbols, options, input, output);
  });
}

// A memory file holding `bytes`, positioned at its start.
int memory_file(std::string_view bytes) {
  const int fd = ::memfd_create("convert_fuzz", 0);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// A pipe whose reading end a thread of its own drains into a digest, so at
// most a pipe's worth of what is written into it is held at a time.
class DigestPipe {
 public:
  DigestPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) std::abort();
    reader_ = std::thread([this] {
      char block[1 << 16];
      for (;;) {
        const ssize_t n = ::read(fds_[0], block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) std::abort();
        if (n == 0) return;
        digest_.add({block, static_cast<std::size_t>(n)});
      }
    });
  }
  DigestPipe(const DigestPipe&) = delete;
  DigestPipe& operator=(const DigestPipe&) = delete;

  int write_end() const { return fds_[1]; }
  /// Closes the writing end and returns the digest of all that was written.
  Digest finish() {
    ::close(fds_[1]);
    reader_.join();
    ::close(fds_[0]);
    return digest_;
  }

 private:
  int fds_[2];
  Digest digest_;
  std::thread reader_;
};

// lexbridge's own entry over memory files.
Outcome run_program(const std::vector<std::string>& raw_symbols, bool glosses, const std::string& text) {
  captured_out().str("");
  captured_err().str("");
  std::vector<std::string> argv = {"lexbridge"};
  if (glosses) argv.push_back("-g");
  for (const std::string& s : raw_symbols) argv.push_back("--define=" + s);
  const int in = memory_file(text);
  DigestPipe out;
  std::ostringstream report;
  const int status = Main::run(argv, in, out.write_end(), report);
  Outcome outcome;
  outcome.output = out.finish();
  outcome.warnings = captured_err().str();
  outcome.error = report.str();
  ::close(in);
  if ((status == 0) != outcome.error.empty()) std::abort();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::unsetenv("COLUMNS");
  Razez::set_streams(&captured_out(), &captured_err());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool glosses = (data[0] & 1) != 0;
  const std::size_t chunk = 1 + (data[0] >> 1);
  const std::size_t list_size = std::min<std::size_t>(data[1] % 32, size - 2);
  const std::string_view list = bytes.substr(2, list_size);
  std::string text(bytes.substr(2 + list_size));
  if ((data[1] & 0xE0) == 0xE0 && !text.empty()) {
    const std::string once = text;
    while (text.size() <= kLongText) text += once;
  }
  if (has_huge_repeat(text)) return 0;

  std::vector<std::string> raw_symbols;
  for (std::size_t start = 0; start <= list.size() && !list.empty();) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    raw_symbols.emplace_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  std::vector<std::string> symbols;
  for (const std::string& s : raw_symbols) symbols.push_back(Convert::lowercase(s));

  const Outcome pieces = convert(symbols, glosses, text, chunk, Convert::kSmallestOutput);
  const Outcome whole =
      convert(symbols, glosses, text, Lexer::InputStream::kBlockSize, std::size_t{1} << 16);
  if (pieces.output != whole.output || pieces.warnings != whole.warnings ||
      pieces.error != whole.error) {
    std::abort();  // the result depends on refill or flush boundaries
  }
  if (text.size() > kLongText) return 0;  // the runs below add nothing for long texts but time
  const Outcome program = run_program(raw_symbols, glosses, text);
  std::string report;
  if (!whole.error.empty()) {
    // Failures reach the report as the library's error "Error: <message>.".
    std::string form = whole.error;
    const std::string failure = "Failure(\"";
    if (form.starts_with(failure)) {
      form = "Razez.Error(\"Error: " + form.substr(failure.size(), form.size() - failure.size() - 2) +
             ".\")";
    }
    report = "Fatal error: exception " + form.substr(0, 255) + "\n";
  }
  if (program.output != whole.output || program.warnings != whole.warnings ||
      program.error != report) {
    std::abort();  // the program's entry disagrees with the driver
  }
  return 0;
}
