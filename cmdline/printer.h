// The display stream and the message printer.
//
// Every text the library shows goes through one process-wide display stream:
// a destination (standard output at start), a layout width W (78 at start), a
// maximum indentation M (68 at start), the current column and a stack of open
// paragraphs. Text written into a paragraph is held back and laid out when the
// line is ended (prettily_blk_ln, print_msg, end_line_and_flush), because a
// paragraph can only be placed once its whole content is known.
//
// Tokens (split_string): a word is a maximal run of bytes other than space,
// tab and newline; each space or tab is one blank; each newline is one
// newline. Every byte takes one column.
//
// Layout of a paragraph opened at column c with indentation k:
//   * Its continuation lines begin at column min(c + k, M).
//   * Its width counts words by length, blanks as 1, newlines as 0.
//   * One-line case: a message paragraph (openblk) whose width is less than
//     W - c, or a description paragraph whose width is at most W - c, is not
//     wrapped: blanks are spaces, newlines start a line at the continuation
//     column.
//   * Otherwise each blank is decided in turn: right after a line break with
//     no word written since, it is a space; else, with L the width up to the
//     next blank, newline or end of the paragraph, it breaks the line when
//     1 + L >= W - column and is a space otherwise. A break or a newline of
//     the text writes a newline and spaces up to the continuation column.
//   * Words are never split; a word too wide simply runs past W.
//   * Opening a paragraph right of column M first breaks the line to the
//     enclosing paragraph's continuation column, unless the enclosing
//     paragraph is laid out on one line.
//   * A table paragraph (OneLine::kNever) is never on one line; column stops
//     set inside it serve move_to_next_stop and start_row.
//
// Width: set_width(v) ignores v < 1, caps v at kMaxWidth, and when M exceeds
// the new width lowers M to max(v - 10, v / 2, 1). So the first setting keeps
// M at 68 for v >= 68, and later settings to the same width keep M. Each
// openblk reads COLUMNS afresh, so every message uses the width in force
// (also the first message after start-up at width 68).
//
// Decisions:
//   * The measure L of a blank stops at a newline of the text: the words after
//     a newline never share the blank's line, so they do not force a break.
//   * Width 1 lays out like any other width, with M = 1: every blank breaks and
//     continuation lines begin at column 1.
//   * Memory is proportional to the text held back, never to W or M.
//   * Text written while no paragraph is open belongs to an implicit outer
//     paragraph at continuation column 0 that is never on one line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace Razez {

/// The largest layout width; larger settings are capped to it.
inline constexpr std::int64_t kMaxWidth = 1000000009;
/// The layout width before anything sets it.
inline constexpr std::int64_t kStartWidth = 78;
/// The maximum indentation before anything sets the width.
inline constexpr std::int64_t kStartMaxIndent = 68;
/// The width screen_width gives when COLUMNS is unset or not an integer.
inline constexpr std::int64_t kDefaultColumns = 80;

/// The integer value of COLUMNS (read afresh), or 80 when unset or not an integer.
std::int64_t screen_width();

/// Sets W (and M when needed) to `columns` by the width rules above; ignores values below 1.
void set_width(std::int64_t columns);
/// The current layout width W.
std::int64_t width();
/// The current maximum indentation M.
std::int64_t max_indent();
/// The column at which the next finished text would be written.
std::int64_t current_column();

/// What a token of a text is.
enum class TokenKind { kWord, kBlank, kNewline };
/// One token of a text: a word's bytes, or the one byte of a blank or newline.
struct Token {
  TokenKind kind;
  std::string_view text;  ///< a view into the text that was split
  bool operator==(const Token&) const = default;
};
/// The tokens of `text`, left to right; each token views into `text`.
std::vector<Token> split_string(std::string_view text);

/// When a paragraph is laid out on one line.
enum class OneLine {
  kIfShorter,  ///< messages: width less than the room left when it opens
  kIfFits,     ///< option descriptions: width at most the room left
  kNever,      ///< tables: always laid out line by line
};

/// Opens a paragraph whose continuation lines begin `indent` columns right of where it opens.
void open_paragraph(std::int64_t indent, OneLine one_line);
/// Closes the innermost open paragraph (nothing when none is open).
void close_paragraph();
/// Sets W from screen_width, writes `newlines` line ends, opens a message
/// paragraph with `indent` and writes `indent` spaces.
void openblk(std::int64_t indent, std::int64_t newlines);
/// Writes the tokens of `text` into the innermost paragraph: words, blanks as
/// break opportunities, newlines as forced breaks.
void prettily(std::string_view text);
/// Writes `text` as one unbreakable piece, exactly as it is.
void write_text(std::string_view text);
/// Writes `count` spaces as one unbreakable piece.
void write_spaces(std::int64_t count);
/// Ends the current line at column 0, outside any paragraph's indentation.
void end_line();
/// Adds a column stop at the current column to the innermost paragraph.
void set_column_stop();
/// Moves to the first stop at or right of the current column, or starts a new line at the first
/// stop.
void move_to_next_stop();
/// Starts a table row at the first stop: stays when already there, else begins a new line.
void start_row();
/// Closes every paragraph, writes all held-back text, a newline, and flushes the destination.
void end_line_and_flush();
/// Closes every paragraph, writes all held-back text and flushes, without ending the line.
void flush_display();

/// openblk with `indent` and 0, prettily of `text`, then end_line_and_flush.
void prettily_blk_ln(std::int64_t indent, std::string_view text);

/// Lays `text` out as a message (two-space indentation, wrapped) and ends it.
void print_msg(std::string_view text);

/// Prints `text` on standard error with print_msg, then points the display
/// stream back at standard output.
void cliWarning(std::string_view text);

/// cliWarning of "Warning: <message>.".
void sysWarning(std::string_view message);

/// The errno value of the first failed write of the display stream to
/// `stream`, or 0 when none failed (EIO when the system gave no reason).
int write_error(const std::ostream& stream);

/// Points the display stream at standard output.
void use_stdout();
/// Points the display stream at standard error.
void use_stderr();
/// The stream the display stream currently writes to.
std::ostream& destination();
/// The stream that stands for standard output (std::cout unless replaced).
std::ostream& standard_output();

/// Replaces the streams behind standard output and standard error; tests use
/// it to capture what the library prints. Passing nullptr restores std::cout
/// or std::cerr. The display stream then writes to standard output, on a
/// fresh line, and text held back for the old streams is dropped.
void set_streams(std::ostream* out, std::ostream* err);

/// Restores the start-up state of the display stream (W 78, M 68, standard
/// output, column 0, nothing open); for tests that need a process-fresh state.
void reset_display();

}  // namespace Razez
