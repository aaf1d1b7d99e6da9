// The text-code lexer: turns Morvel text into Tessary text, in one walk over
// the whole input that hands each line to a visitor (line_visitor.h).
// The walk and its rules are in walk.h.
//
// Matching: at each step the longest prefix of the remaining input that some
// rule matches wins, the first rule on ties; bytes looked at beyond the match
// are read again by the next step.
//
// The rules of a line, in their order, which breaks ties. The names are the
// rows' for good: the rules in walk.h, the tests and the literal model in
// lexer_model_test.cc cite them.
//   end            the end of input: the line, if it has text
//   line-end       blanks, a "//" comment through its LF or none, CR?, LF: the
//                  line, if it has text; else the next line goes on
//   clear-line     "\0": the line at once, its text thrown away
//   continuation   "\" blanks CR? LF: nothing
//   comment        "{-" through the first "-}": nothing
//   blanks         blanks: a space each, unless the line has no text yet
//   N              "\N": "\r"
//   e, w           "\e" or "\w", blanks, "{" to the first "}": "\em" or "\wait"
//                  and the braced text
//   numbered       "\" one of I X i s x, blanks, digits, blanks, "{": a numbered
//                  code and its argument
//   b, r           "\b", "\r": "\b", "\u"
//   gloss          "\g" or "\G", blanks, "{": a gloss and its two parts
//   repeat-a       "\a", or "\a{n}" with blanks: n times "\a", n added to the count
//   f              "\f": "\f", 1 added to the count
//   braced-f       "\f", blanks, "{": "\f{", the argument, its "$s" words counted
//   less-than      "<": "\<"
//   byte           a lead and a trail byte, or any one byte: the bytes
//
// The lexer works in two stages. The input stream classifies its bytes
// (classify.h) as the lexer walks to them, and the lexer visits only the
// bytes that its rules act on (stop_bytes.h): at line level LF, tab, "\",
// "{", "<" and "/"; inside a braced argument "}", "{" and "\". The text
// between two of them is copied as one run.
//
// How a stop is decided, in walk.h:
//  - The promise. Before a rule runs, the stream makes the kLookAhead bytes
//    from the stop on readable in its window, or finds the end of input
//    among them, with zeros after it (look_ahead.h, input_stream.h). Near
//    the window's end it refills first, about once a block; no rule takes
//    another path there.
//  - The cursor (cursor.h) holds the lexer's place in the window and is the
//    only way the lexer reads it; the writer (writer.h) holds the end of the
//    line's text, which goes straight into the line's room in the output
//    (line_room.h).
//  - The rules: one function per line stop, per argument stop and per
//    letter after "\", each taking the cursor at its stop and the writer and
//    saying what became of the line: it goes on, it is complete, or "\0"
//    cleared it. A switch on the byte, made from
//    the lists of stop_bytes.h and walk.h, picks the rule; a stop or letter
//    listed without a rule fails to compile, and a letter with no code, or a
//    code that does not match in full, leaves the backslash an ordinary
//    byte. One argument reader serves every code that has a braced
//    argument, writing its text as it finds it.
//  - The walk: copy the run up to the next stop, keep the promise there,
//    let the stop's rule decide, until a rule ends the line; then hand the
//    line to the visitor, keep or drop its room as the visitor answers, and
//    go on with the next, the cursor and the writer kept in registers from
//    the first line to the last. A run of lines that are each a bare "\0"
//    is counted rather than lexed.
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
// the warnings go to the visitor as they arise.
//
// Failures (Razez::Failure, message "lexing: empty token") are raised when
// the input ends inside a braced argument, after a gloss's first part that no
// link and "{" follow, and -- a choice of this lexer -- when the input ends
// inside a "{-" comment: an unterminated comment is reported like an
// unterminated argument rather than silently swallowing the rest of the file.
//
// Warnings (an unsupported numbered code such as "\X1{...}") go to the
// visitor and the line is converted as if the code were "\i".
#pragma once

#include <concepts>

#include "converter/input_stream.h"
#include "converter/line_room.h"
#include "converter/line_visitor.h"

namespace Lexer {

/// How the lexer converts.
struct Options {
  /// Keeps gloss codes (true) or strips them to their first part (false).
  bool glosses = false;
};

/// Walks the whole of `input`, line by line, telling `visitor` of each event
/// in order (line_visitor.h), until the input ends. Each line's text is
/// written into `room` (a Convert::LineRoom, or a room for tests that opens
/// in less), which keeps or drops it as the visitor answers.
/// Blank and comment-only lines are passed over. A failure leaves the
/// current line neither kept nor dropped. Defined in walk.h, which the file
/// that runs a walk includes.
template <LineVisitor Visitor, std::derived_from<Convert::LineRoom> Room>
inline void walk(InputStream& input, const Options& options, Room& room, Visitor& visitor);

}  // namespace Lexer
