#include "cmdline/printer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cmdline/integer.h"
#include "cmdline/layout.h"
#include "common/platform.h"

namespace Razez {
namespace {

// The one display stream of the process.
struct Display {
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
  // Points at the same stream as out or err. Not owned, so a stream given to set_streams must
  // outlive its use here.
  std::ostream* dest = &std::cout;
  std::int64_t width = kStartWidth;
  std::int64_t max_indent = kStartMaxIndent;
  layout::Cursor cursor;
  layout::Queue queue;
  // The first stream that failed while the display wrote to it, and why.
  const std::ostream* failed_stream = nullptr;
  int failed_errno = 0;
};

// Built on first use, so that modules initialised before this one may print.
Display& display() {
  static Display instance;
  return instance;
}

// Places everything held back and flushes the destination; the caller has
// closed the paragraphs. Remembers the system's reason when the destination
// fails, since by the time anyone asks, errno may say something else.
void lay_out_and_flush() {
  Display& d = display();
  const bool was_failed = d.dest->fail();
  errno = 0;
  layout::lay_out(d.queue, d.width, d.max_indent, d.cursor, *d.dest);
  d.queue.clear();
  d.dest->flush();
  if (!was_failed && d.dest->fail() && d.failed_stream == nullptr) {
    d.failed_stream = d.dest;
    d.failed_errno = Platform::stream_write_error(errno);
    if (d.failed_errno == 0) d.failed_errno = EIO;
  }
}

}  // namespace

std::int64_t screen_width() {
  const char* columns = std::getenv("COLUMNS");
  if (columns == nullptr) return kDefaultColumns;
  // Zero and negative integers are returned as they are; set_width then ignores them, so COLUMNS=0
  // keeps the width in force.
  return parse_integer(columns).value_or(kDefaultColumns);
}

void set_width(std::int64_t columns) {
  if (columns < 1) return;
  Display& d = display();
  d.width = std::min(columns, kMaxWidth);
  if (d.max_indent > d.width) {
    // Width 40 gives max(30, 20, 1) = 30, width 10 gives max(0, 5, 1) = 5, and width 1 gives
    // max(-9, 0, 1) = 1.
    d.max_indent = std::max({d.width - 10, d.width / 2, std::int64_t{1}});
  }
}

std::int64_t width() { return display().width; }
std::int64_t max_indent() { return display().max_indent; }
std::int64_t current_column() { return display().cursor.column; }

std::vector<Token> split_string(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      tokens.push_back(Token{TokenKind::kBlank, text.substr(i, 1)});
      ++i;
    } else if (c == '\n') {
      tokens.push_back(Token{TokenKind::kNewline, text.substr(i, 1)});
      ++i;
    } else {
      const std::size_t end = text.find_first_of(" \t\n", i);
      const std::size_t stop = end == std::string_view::npos ? text.size() : end;
      tokens.push_back(Token{TokenKind::kWord, text.substr(i, stop - i)});
      i = stop;
    }
  }
  return tokens;
}

void open_paragraph(std::int64_t indent, OneLine one_line) {
  display().queue.open(indent, one_line);
}

void close_paragraph() { display().queue.close(); }

void openblk(std::int64_t indent, std::int64_t newlines) {
  set_width(screen_width());
  // Queued before the paragraph opens, so these line ends belong to whatever encloses it.
  for (std::int64_t i = 0; i < newlines; ++i) end_line();
  open_paragraph(indent, OneLine::kIfShorter);
  write_spaces(indent);
}

void prettily(std::string_view text) {
  layout::Queue& queue = display().queue;
  for (const Token& token : split_string(text)) {
    switch (token.kind) {
      case TokenKind::kWord:
        queue.word(token.text);
        break;
      case TokenKind::kBlank:
        // The blank's own byte is not passed on, so a tab is queued exactly like a space.
        queue.simple(layout::OpKind::kBlank);
        break;
      case TokenKind::kNewline:
        queue.simple(layout::OpKind::kNewline);
        break;
    }
  }
}

void write_text(std::string_view text) { display().queue.word(text); }
void write_spaces(std::int64_t count) { display().queue.spaces(count); }
void end_line() { display().queue.simple(layout::OpKind::kLineEnd); }
void set_column_stop() { display().queue.simple(layout::OpKind::kSetStop); }
void move_to_next_stop() { display().queue.simple(layout::OpKind::kMoveToStop); }
void start_row() { display().queue.simple(layout::OpKind::kStartRow); }

void flush_display() {
  display().queue.close_all();
  lay_out_and_flush();
}

void end_line_and_flush() {
  Display& d = display();
  d.queue.close_all();
  // Must follow close_all, so that the line end lies outside every paragraph and takes no
  // indentation.
  d.queue.simple(layout::OpKind::kLineEnd);
  lay_out_and_flush();
}

int write_error(const std::ostream& stream) {
  const Display& d = display();
  return d.failed_stream == &stream ? d.failed_errno : 0;
}

void prettily_blk_ln(std::int64_t indent, std::string_view text) {
  openblk(indent, 0);
  prettily(text);
  close_paragraph();
  end_line_and_flush();
}

void print_msg(std::string_view text) { prettily_blk_ln(2, text); }

void cliWarning(std::string_view text) {
  // The switch must come before print_msg, which flushes to the destination set at that moment,
  // and the switch back only after it returns.
  use_stderr();
  print_msg(text);
  display().err->flush();
  use_stdout();
}

void sysWarning(std::string_view message) {
  std::string text = "Warning: ";
  text += message;
  text += '.';
  cliWarning(text);
}

void use_stdout() { display().dest = display().out; }
void use_stderr() { display().dest = display().err; }
std::ostream& destination() { return *display().dest; }
std::ostream& standard_output() { return *display().out; }

void set_streams(std::ostream* out, std::ostream* err) {
  Display& d = display();
  d.out = out ? out : &std::cout;
  d.err = err ? err : &std::cerr;
  d.dest = d.out;
  d.queue.clear();
  d.cursor = layout::Cursor{};
  // Forgotten because streams are matched by address: a new stream placed where a failed one stood
  // would otherwise report the old error.
  d.failed_stream = nullptr;
  d.failed_errno = 0;
}

void reset_display() {
  Display& d = display();
  d.width = kStartWidth;
  d.max_indent = kStartMaxIndent;
  // Streams installed by set_streams stay in place; only the choice between them returns to out.
  d.dest = d.out;
  d.queue.clear();
  d.cursor = layout::Cursor{};
}

}  // namespace Razez
