// The lexer's lines, in order, with most of the lexing done ahead on worker
// threads.
//
// Where a line starts decides everything about it: the lexer carries
// nothing from one line to the next. So the input is cut into blocks that
// end just after a line feed, and each worker lexes a block as if a line
// started at its first byte, noting where each of its lines starts and ends.
// The driver still takes the lines in input order (a worker's lines that
// need only be written a span at a time, the others one by one). It uses a
// worker's line only where its own position is exactly that line's start,
// and otherwise lexes the line itself from its input stream. The position
// comes back to a worker's line starts as soon as a line ends at the same
// byte (mostly at the very start of the next block). So the lines, their
// counts, their warnings and any failure are those of lexing in order, in
// the same order, whatever the cut:
//  - a comment, argument or look-ahead that runs past its block, a line
//    continued over the block's end, a line longer than a block: a worker
//    never reads past its block; it gives that line up and the driver lexes
//    it (and the ones after it up to the next matching start) itself;
//  - a worker that fails (a lexing failure, memory) gives up the rest of its
//    block; the driver meets the same failure at the same line, in order;
//  - warnings of a worker's lines are kept and printed when the driver takes
//    the line, where lexing in order would print them;
//  - a line whose repeats expand beyond kMaxExpanded bytes is left to the
//    driver, which keeps them as counts (a worker's lines are kept flat).
//
// Workers read the blocks too, one read at a time, and each lexes the block
// its own read cut: the driver neither reads nor wakes a worker for each
// block. The driver reads what its own lexing needs, and reads ahead only
// where workers do not: before they have started, inside a line too long
// for blocks, and after a read ahead found nothing ready. So the source is
// read from several threads, never by two at once. A worker that finds
// another reading waits a little for the read to end before it sleeps.
//
// Memory is bounded by the options, not by the input: at most `max_blocks`
// blocks are held, and a worker keeps of a block at most 8 192 lines and
// four times its bytes of text (the driver lexes the rest of such a block:
// lines of a "\0" every two bytes, or of repeats that each stay under
// kMaxExpanded but together would not). Blocks are read ahead only while
// the input has bytes ready, so a writer that waits for our output is never
// waited for.
// An input that fits one block is lexed in order with no thread at all,
// and with no worker (one processor, or threads refused) everything is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "converter/byte_source.h"
#include "converter/input_stream.h"
#include "converter/text_buffer.h"

namespace Lexer {

/// A line a worker lexed ahead: where it starts and ends in the input, its
/// count, where its text lies in its block's texts, and the end of its
/// warnings among its block's.
struct LexedLine {
  std::uint64_t start;
  std::uint64_t end;
  std::int64_t count;
  std::size_t text_at;
  std::size_t text_size;
  std::size_t warnings_end;
};

/// Lines lexed ahead that need only be written: flat, without warnings, the
/// next ones in order. Line i's text is `texts.substr(lines[i].text_at)`
/// cut to its text_size; the bytes after a text may be read and mean nothing.
struct ReadyLines {
  std::string_view texts;
  std::span<const LexedLine> lines;
};

/// The next logical line of an input, with line_into's contract.
class LineReader {
 public:
  virtual ~LineReader() = default;
  /// Empties `text` and fills it with the next line's text, and `count` with
  /// its continuation count; false at the end of input.
  virtual bool next(TextBuffer& text, std::int64_t& count) = 0;
  /// Consumes the next lines while they are bare "\0" lines (see
  /// take_cleared_lines) and returns how many; 0 when the next line is not
  /// one, or this reader leaves them to next(). The lines are those next()
  /// would give, only taken in one go: for input that clears line after line.
  virtual std::uint64_t take_cleared_lines() { return 0; }
  /// The next lines, if they are lexed already and need only be written;
  /// none when the next line must come by next(). They stay valid until
  /// another call on this reader, and stay next until took_ready_lines says
  /// how many of them were used. Lets lines lexed ahead be written from
  /// where they lie, without a copy and a call each. This reader leaves
  /// all of its lines to next().
  virtual ReadyLines ready_lines() { return {}; }
  /// Moves past the first `n` lines of the last ready_lines().
  virtual void took_ready_lines(std::size_t /*n*/) {}
};

/// line_into over a stream, one line at a time.
class InOrderLines : public LineReader {
 public:
  explicit InOrderLines(InputStream& input) : input_(input) {}
  bool next(TextBuffer& text, std::int64_t& count) override;
  std::uint64_t take_cleared_lines() override;

 private:
  InputStream& input_;
};

/// The lines of `source`, lexed ahead by worker threads (see the file comment).
class LinesAhead : public LineReader {
 public:
  struct Options {
    /// Bytes read for a block (a block ends at the last line feed in them).
    std::size_t block;
    /// Worker threads; 0 lexes everything in order on the calling thread.
    unsigned workers;
    /// Blocks held at most, being lexed or waiting to be taken.
    std::size_t max_blocks;
  };
  /// Larger expansions of a line's repeats are left to the driver.
  static constexpr std::uint64_t kMaxExpanded = std::uint64_t{1} << 16;

  /// The options for this machine: 128 KiB blocks, up to six workers (one
  /// fewer than the processors this process may run on), 16 blocks.
  static Options default_options();

  /// Lines of `source` (not owned; it must outlive this object). The source
  /// is read from the workers' threads as well, one read at a time.
  LinesAhead(ByteSource& source, Options options);
  explicit LinesAhead(ByteSource& source) : LinesAhead(source, default_options()) {}
  /// Stops the workers (a block being lexed is finished first).
  ~LinesAhead() override;
  LinesAhead(const LinesAhead&) = delete;
  LinesAhead& operator=(const LinesAhead&) = delete;

  bool next(TextBuffer& text, std::int64_t& count) override;
  /// Takes them only where the driver lexes in order (no worker's lines).
  std::uint64_t take_cleared_lines() override;
  /// Workers' lines (never the driver's own).
  ReadyLines ready_lines() override;
  void took_ready_lines(std::size_t n) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Lexer
