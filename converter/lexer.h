// The text-code lexer: turns Morvel text into Tessary text, one logical line
// per call.
//
// Matching: at each step the longest prefix of the remaining input that some
// rule matches wins, the first rule on ties; bytes looked at beyond the match
// are read again by the next step.
//
// The lexer works in two stages. The input stream classifies its bytes
// (classify.h) as the lexer walks to them, and the lexer visits only the
// bytes that its rules act on (stop_bytes.h): at line level LF, tab, "\",
// "{", "<" and "/"; inside a braced argument "}", "{" and "\". The text
// between two of them is copied as one run.
//
// How a stop is decided, in lexer.cc:
//  - The promise. Before a rule runs, the stream makes the 64 bytes from the
//    stop on readable in its window, or finds the end of input among them,
//    with zeros after it (input_stream.h). Near the window's end it refills
//    first, about once a block; no rule takes another path there.
//  - The cursor holds the lexer's place in the window: at(k) reads a byte
//    within the promise with no check; span_blanks() and span_digits() run
//    as far as a run goes, reading on past the window, and renew the promise
//    at the run's end; find() looks for a "}" or a line feed, in line when
//    it is near and through the stream otherwise, which remembers what it
//    found, so that "none left in the input" is learned once; consume()
//    moves on. Rules hold offsets from the position, never pointers, across
//    a call that may read on.
//  - The writer holds the end of the line's text: put(), a repeat kept as a
//    count when it is long, the start of the run copied since the last stop,
//    and end_line(), which takes the blanks before a line end back off that
//    run. It too makes a promise: each run it copies leaves room for 64 more
//    bytes, so a rule's first short text (put_short()) goes in unchecked.
//  - The rules: one function per line stop, per argument stop and per
//    letter after "\", each taking the cursor at its stop and the writer and
//    saying whether the line is complete. A switch on the byte, made from
//    the lists of stop_bytes.h and lexer.cc, picks the rule; a stop or letter
//    listed without a rule fails to compile, and a letter with no code, or a
//    code that does not match in full, leaves the backslash an ordinary
//    byte. One argument reader serves every code that has a braced
//    argument, writing its text as it finds it.
//  - The walk: copy the run up to the next stop, keep the promise there,
//    let the stop's rule decide, until a rule completes the line or the
//    input ends.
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

/// Where the walk writes a line's text: from `begin` on, up to `limit` at
/// most. A null `begin` stops the walk.
struct Space {
  char* begin = nullptr;
  char* limit = nullptr;
};

/// The driver's side of the walk (walk()): it is told of each event and
/// decides what of it is written. The walk writes each line's text into the
/// space the last event returned, so a line that is written costs no copy,
/// and one that is not is taken back by handing out the same space again.
class LineVisitor {
 public:
  /// Where the first line's text goes.
  virtual Space start() = 0;
  /// A line is complete: its text is [begin, end) of the space, its
  /// continuation count `count`. Returns where the next line's text goes.
  virtual Space line(std::int64_t count, char* end) = 0;
  /// A line is complete whose text is in `text` instead: it outgrew the
  /// space, or holds a repeat kept as a count. The walk empties `text`
  /// afterwards.
  virtual Space long_line(std::int64_t count, TextBuffer& text) = 0;
  /// `lines` lines in a row, each cleared before any text was gathered: no
  /// text, a count of 0.
  virtual Space cleared_lines(std::uint64_t lines) = 0;
  /// The text so far, [begin, end) of the space, needs `more` bytes past
  /// `end`: the visitor may move it and returns where it now begins. When
  /// the space is still too short, the walk goes on in a buffer of its own.
  virtual Space make_room(char* begin, char* end, std::size_t more) = 0;
  /// A warning of the line being read, as it arises.
  virtual void warning(std::string message) = 0;
  /// The input has ended (after its last line).
  virtual void end_of_input() = 0;

 protected:
  ~LineVisitor() = default;
};

/// Walks the whole of `input`, line by line, telling `visitor` of each event
/// in order, until the input ends or the visitor stops the walk. Blank and
/// comment-only lines are passed over. A failure leaves the current line
/// unreported.
void walk(InputStream& input, const Options& options, LineVisitor& visitor);

/// Reads the next logical line from `input` into `buffer`, which is emptied
/// first, and its continuation count into `count`: a walk stopped after its
/// first event. False when the input ends before any text of a new line was
/// gathered. Warnings are appended to `warnings` as they arise, also those
/// of a line that then fails.
bool line_into(TextBuffer& buffer, std::int64_t& count, InputStream& input,
               const Options& options, Warnings& warnings);

}  // namespace Lexer
