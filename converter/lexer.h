// The text-code lexer: turns Morvel text into Tessary text, one logical line
// per call.
//
// Matching: at each step the longest prefix of the remaining input that some
// rule matches wins, the first rule on ties; bytes looked at beyond the match
// are read again by the next step.
//
// The lexer works in two stages. The input stream classifies its bytes
// (classify.h) as the lexer walks to them, and the lexer visits only the
// bytes that its rules act on: at line level LF, tab, "\", "{", "<" and "/";
// inside a braced argument "}", "{" and "\". The text between two of them is
// copied as one run. A rule whose bytes are all at hand is decided there; one
// near the end of the bytes read, or rare, is decided through the stream,
// which reads on as far as the rule looks.
// Spaces need no stop: a space in text is copied as it is, blanks at the
// start of a line are passed over there, and blanks before a line end are
// taken back off the run when the line end is met. When a long rule fails (a
// "\e{" with no "}", a "//" with no line end after it) the lexer falls back
// to the longest shorter match, which for every such rule is the first byte
// alone.
//
// Code page 932: a lead byte (0x81-0x9F, 0xE0-0xFC) followed by a trail byte
// (0x40-0x7E, 0x80-0xFC) is copied as one character, so its second byte is
// never taken for a backslash or a brace. The braced text of "\e{...}" and
// "\w{...}" and the body of "{- ... -}" comments are read byte by byte, as
// their rules say: there the first "}" or "-}" ends them whatever precedes it.
//
// The lexer has no state of its own: the options come with each call and
// the warnings go back to the caller, who prints them.
//
// Failures (Razez::Failure, message "lexing: empty token") are raised when
// the input ends inside a braced argument, after a gloss's first part that no
// link and "{" follow, and -- a choice of this lexer -- when the input ends
// inside a "{-" comment: an unterminated comment is reported like an
// unterminated argument rather than silently swallowing the rest of the file.
//
// Warnings (an unsupported numbered code such as "\X1{...}") are handed back
// and the line is converted as if the code were "\i".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/input_stream.h"
#include "converter/text_buffer.h"

namespace Lexer {

/// How the lexer converts.
struct Options {
  /// Keeps gloss codes (true) or strips them to their first part (false).
  bool glosses = false;
};

/// The warnings raised while lexing, in order: each one's message, as
/// Razez::sysWarning takes it.
using Warnings = std::vector<std::string>;

/// One converted line: its continuation count and its text.
struct Line {
  std::int64_t count;  ///< How many following lines belong to the same entry.
  TextBuffer text;     ///< The Tessary text of the line.
};

/// Reads the next logical line from `input`, appending its converted text to
/// `buffer` and adding to `count`; nullopt when the input ends before any text
/// of a new line was gathered. Blank and comment-only lines are passed over.
/// Warnings are appended to `warnings` (when given) as they arise, also
/// those of a line that then fails.
std::optional<Line> line(std::int64_t count, TextBuffer buffer, InputStream& input,
                         const Options& options = {}, Warnings* warnings = nullptr);
/// line() with a count of 0 into a buffer the caller keeps: `buffer` is
/// emptied (its storage kept) and receives the text, `count` the line's
/// count; false at the end of input. The driver's form, free of per-line moves.
bool line_into(TextBuffer& buffer, std::int64_t& count, InputStream& input,
               const Options& options, Warnings& warnings);

/// Consumes the lines at the position that are each a bare "\0" (cleared
/// before any text was gathered: no text, a count of 0), as many as follow
/// one another in the stream's window, and returns how many; 0 when the next
/// line is not one. Between two line_into calls the position starts a line,
/// and there each "\0" is such a line: a run of them is counted, not lexed.
std::uint64_t take_cleared_lines(InputStream& input);

/// Skips a comment whose opening "{-" has just been consumed, through its "-}".
void comment(InputStream& input);

/// Reads a braced argument whose "{" has just been consumed, through its "}",
/// appending its text (escaped "\}" as "}", comments dropped, nothing else
/// converted) and, when `close` is true, the "}".
void simparg(bool close, std::string& buffer, InputStream& input);
/// simparg appending to a line's buffer.
void simparg(bool close, TextBuffer& buffer, InputStream& input);

/// Reads a gloss's link ("=" or "->") and braced second part. With `strip`
/// nothing is appended; otherwise the link, "{", `text`, ": ", the second
/// part and "}".
void gloss_part_2(bool strip, TextBuffer& buffer, std::string_view text, InputStream& input);

}  // namespace Lexer
