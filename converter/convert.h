// The conversion driver: numbers the entries and evaluates the conditional
// directives.
//
// Each converted line from the lexer is either a directive or a text line.
// A directive is a text that begins with "#ifdef", "#ifndef", "#else" or
// "#endif" followed by the end of the text or a byte that is not a word
// letter (A-Z, a-z, 192-214, 216-246, 248-255); directives are never
// written. Text lines of active sections are written as "<%04d> text", or as
// "<> text" while earlier lines' continuation counts are pending.
//
// Expectation states: No (outside any section), Else (in an active #ifdef
// or #ifndef section) and End (in an active #else section). An #ifdef or
// #ifndef replaces the state wherever it appears, so sections do not nest.
// Inactive sections are skipped with a plain prefix test for "#endif", then
// "#else"; skipped lines use no entry numbers and leave the pending count
// alone.
//
// Symbols of a directive are the runs of bytes between separators (space,
// tab, "|") after the directive word, compared after lowercasing (A-Z and
// the Latin-1 capitals 192-214, 216-222). A symbol longer than every defined
// one cannot match and is not stored whole, so a directive line of any
// length is tested in bounded memory.
//
// Failures (Razez::Failure): "unexpected #else", "unexpected #endif",
// "expected #else or #endif", "expected #endif"; the lexer's pass through.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/entry_header.h"
#include "converter/input_stream.h"
#include "converter/lexer.h"
#include "converter/line_room.h"
#include "converter/output_buffer.h"

namespace Convert {

/// The four directive words.
enum class Directive { kIfdef, kIfndef, kElse, kEndif };

/// The directive that `text` begins with, by the word-boundary rule above.
/// `text` may be just the text's first bytes, as long as it holds at least
/// eight of them when the text is that long.
std::optional<Directive> match_directive(std::string_view text);

/// `text` with A-Z and the Latin-1 capitals 192-214 and 216-222 lowered.
std::string lowercase(std::string_view text);

/// The smallest output buffer that convert() takes: the common line, its
/// marker, a text of up to LineRoom::kText bytes and its line feed, goes
/// into the buffer in one piece.
inline constexpr std::size_t kSmallestOutput = LineRoom::size_for(EntryHeader::kPiece);

/// Converts all of `input` into `output` with the defined `symbols`
/// (lowercased already), printing the lexer's warnings through
/// Razez::sysWarning as each line brings them. Returns when the input ends
/// outside any section; raises a failure otherwise.
/// REQUIRES: output.capacity() >= kSmallestOutput.
void convert(const std::vector<std::string>& symbols, const Lexer::Options& options,
             Lexer::InputStream& input, OutputBuffer& output);

/// convert over the bytes of file descriptor `in_fd`.
void convert(const std::vector<std::string>& symbols, const Lexer::Options& options, int in_fd,
             OutputBuffer& output);

}  // namespace Convert
