#include "bench/corpus.h"

#include <algorithm>

namespace Corpus {
namespace {

// A small fixed generator, so that every platform produces the same file.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 11);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  bool chance(std::uint32_t percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

void kana(Rng& rng, std::string& out) {
  if (rng.chance(60)) {  // hiragana 0x829F-0x82F1
    out += '\x82';
    out += static_cast<char>(0x9F + rng.below(0xF1 - 0x9F + 1));
  } else {  // katakana 0x8340-0x8396, skipping 0x7F
    out += '\x83';
    std::uint32_t t = 0x40 + rng.below(0x96 - 0x40 + 1);
    out += static_cast<char>(t == 0x7F ? 0x80 : t);
  }
}

void kanji(Rng& rng, std::string& out) {
  // Kanji whose trail byte is "\" or a brace occur in real text (for example
  // 0x955C); give them a fair share so the pair handling is exercised.
  static const char* const kTricky[] = {"\x95\x5C", "\x8F\x5C", "\x95\x7B", "\x8C\x7D",
                                        "\x97\x5C", "\x90\x5C"};
  if (rng.chance(8)) {
    out += kTricky[rng.below(6)];
    return;
  }
  std::uint32_t lead = 0x88 + rng.below(0x98 - 0x88 + 1);
  std::uint32_t trail = 0x40 + rng.below(0xFC - 0x40);
  if (trail == 0x7F) trail = 0x80;
  out += static_cast<char>(lead);
  out += static_cast<char>(trail);
}

void ascii_word(Rng& rng, std::string& out) {
  std::uint32_t n = 2 + rng.below(7);
  for (std::uint32_t i = 0; i < n; ++i) out += static_cast<char>('a' + rng.below(26));
}

void phrase(Rng& rng, std::string& out, std::uint32_t units) {
  for (std::uint32_t i = 0; i < units; ++i) {
    std::uint32_t r = rng.below(100);
    if (r < 45) {
      kana(rng, out);
    } else if (r < 80) {
      kanji(rng, out);
    } else if (r < 86) {
      out += static_cast<char>(0xA1 + rng.below(0xDF - 0xA1 + 1));  // half-width katakana
    } else if (r < 96) {
      ascii_word(rng, out);
    } else {
      out += ' ';
    }
  }
}

// One text code with its argument, as a writer would use it.
void text_code(Rng& rng, std::string& out) {
  switch (rng.below(12)) {
    case 0: out += "\\e{"; phrase(rng, out, 4); out += '}'; break;
    case 1: out += "\\w{"; out += std::to_string(10 + rng.below(90)); out += '}'; break;
    case 2: out += "\\i "; out += std::to_string(rng.below(200)); out += " {"; phrase(rng, out, 3); out += '}'; break;
    case 3: out += "\\s"; out += std::to_string(rng.below(9)); out += "{name}"; break;
    case 4: out += "\\g{"; ascii_word(rng, out); out += "} = {"; phrase(rng, out, 5); out += '}'; break;
    case 5: out += "\\N"; break;
    case 6: out += '<'; break;
    case 7: out += "\\b"; break;
    case 8: out += "\\r"; break;
    case 9: out += "\\e {"; phrase(rng, out, 2); out += '}'; break;
    case 10: out += "{- "; ascii_word(rng, out); out += " -}"; break;
    default: out += "\\w{5}"; break;
  }
}

void line_end(Rng& rng, std::string& out, bool crlf) {
  if (rng.chance(5)) {
    out += "  // ";
    ascii_word(rng, out);
  }
  out += crlf ? "\r\n" : "\n";
}

// One block of the typical corpus: an entry, a comment, a section...
void typical_block(Rng& rng, std::string& out, bool crlf) {
  std::uint32_t r = rng.below(100);
  if (r < 3) {
    out += "// ";
    phrase(rng, out, 6);
    line_end(rng, out, crlf);
    return;
  }
  if (r < 6) {
    line_end(rng, out, crlf);  // blank line
    return;
  }
  if (r < 8) {
    out += "{- ";
    phrase(rng, out, 8);
    out += crlf ? "\r\n" : "\n";
    ascii_word(rng, out);
    out += " -}";
    out += crlf ? "\r\n" : "\n";
    return;
  }
  if (r < 10) {
    out += rng.chance(50) ? "#ifdef demo|test" : "#ifndef DEMO";
    out += crlf ? "\r\n" : "\n";
    for (int part = 0; part < 2; ++part) {
      for (std::uint32_t i = 1 + rng.below(3); i > 0; --i) {
        phrase(rng, out, 6 + rng.below(10));
        out += crlf ? "\r\n" : "\n";
      }
      out += part == 0 ? "#else" : "#endif";
      out += crlf ? "\r\n" : "\n";
    }
    return;
  }
  if (r < 14) {  // a multi-line entry: \a and \f{$s, $s} announce continuation lines
    std::uint32_t extra = 1 + rng.below(2);
    phrase(rng, out, 5);
    if (extra == 1) out += "\\a"; else out += "\\f{$s, $s, $s}";
    out += crlf ? "\r\n" : "\n";
    for (std::uint32_t i = 0; i < extra; ++i) {
      phrase(rng, out, 4 + rng.below(8));
      out += crlf ? "\r\n" : "\n";
    }
    return;
  }
  // An ordinary entry, sometimes indented, with one to three text codes.
  if (rng.chance(10)) out += "    ";
  phrase(rng, out, 4 + rng.below(12));
  for (std::uint32_t codes = rng.below(4); codes > 0; --codes) {
    text_code(rng, out);
    phrase(rng, out, 2 + rng.below(8));
  }
  if (rng.chance(4)) out += " \\\n  ";  // a continued line
  if (rng.chance(4)) phrase(rng, out, 3);
  line_end(rng, out, crlf);
}

// Hands `out` to `sink` once it has grown past a slice, so that large
// corpora are written with bounded memory.
constexpr std::size_t kSlice = std::size_t{1} << 20;

// Collects the generated bytes and passes them on in slices; the total is
// cut to exactly `limit` bytes when `exact` is set.
class Output {
 public:
  Output(const Sink& sink, std::size_t limit, bool exact)
      : sink_(sink), limit_(limit), exact_(exact) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Bytes produced so far, pending ones included.
  std::size_t size() const { return sent_ + text_.size(); }
  // True while more bytes are wanted.
  bool wants_more() const { return size() < limit_; }
  // The buffer to append to; call flush_if_full() after appending.
  std::string& text() { return text_; }
  void flush_if_full() {
    if (text_.size() >= kSlice) send();
  }
  void finish() { send(); }

 private:
  void send() {
    if (exact_ && size() > limit_) text_.resize(limit_ - sent_);
    if (!text_.empty()) sink_(text_);
    sent_ += text_.size();
    text_.clear();
  }

  const Sink& sink_;
  std::size_t limit_;
  bool exact_;
  std::size_t sent_ = 0;
  std::string text_;
};

// `unit` repeated to exactly `bytes` bytes.
void repeat(std::string_view unit, std::size_t bytes, const Sink& sink) {
  Output out(sink, bytes, true);
  while (out.wants_more()) {
    out.text() += unit;
    out.flush_if_full();
  }
  out.finish();
}

constexpr Kind kKinds[] = {
    {"typical", "a realistic resource file"},
    {"open-e", "many \"\\e{\" with no \"}\" anywhere after them"},
    {"open-w", "many \"\\w{\" with no \"}\" anywhere after them"},
    {"long-line", "one line of ordinary text, no line end until the last byte"},
    {"blanks", "long runs of blanks between words"},
    {"backslashes", "a long run of \"\\\""},
    {"lead-bytes", "a long run of Shift JIS lead bytes"},
    {"comment-nesting", "deep \"{-\" nesting attempts (comments do not nest)"},
    {"zeros", "many \"\\0\""},
    {"repeat-a", "lines of repeated \"\\a{1000000}\""},
};

}  // namespace

std::span<const Kind> kinds() { return kKinds; }

bool known(std::string_view name) {
  return std::any_of(std::begin(kKinds), std::end(kKinds),
                     [&](const Kind& k) { return k.name == name; });
}

void generate(std::string_view kind, std::size_t bytes, std::uint64_t seed, const Sink& sink) {
  Rng rng(seed);
  if (kind == "typical") {
    Output out(sink, bytes, false);
    while (out.wants_more()) {
      // A third of the file uses CR LF, in long stretches, as a file
      // assembled from several sources would.
      bool crlf = (out.size() / (1 << 20)) % 3 == 2;
      typical_block(rng, out.text(), crlf);
      out.flush_if_full();
    }
    out.finish();
  } else if (kind == "open-e") {
    repeat("\\e{ab", bytes, sink);
  } else if (kind == "open-w") {
    repeat("\\w{12", bytes, sink);
  } else if (kind == "long-line") {
    if (bytes == 0) return;
    Output out(sink, bytes - 1, true);
    while (out.wants_more()) {
      phrase(rng, out.text(), 64);
      out.flush_if_full();
    }
    out.finish();
    sink("\n");
  } else if (kind == "blanks") {
    Output out(sink, bytes, true);
    while (out.wants_more()) {
      out.text() += "word";
      out.text().append(1 << 16, rng.chance(50) ? ' ' : '\t');
      if (rng.chance(10)) out.text() += '\n';
      out.flush_if_full();
    }
    out.finish();
  } else if (kind == "backslashes") {
    repeat("\\", bytes, sink);
  } else if (kind == "lead-bytes") {
    repeat("\x81", bytes, sink);
  } else if (kind == "comment-nesting") {
    if (bytes < 2) return repeat("-", bytes, sink);
    repeat("{-", bytes - 2, sink);
    sink("-}");
  } else if (kind == "zeros") {
    repeat("\\0", bytes, sink);
  } else if (kind == "repeat-a") {
    repeat("\\a{1000000}", bytes, sink);
  }
}

std::string generate(std::string_view kind, std::size_t bytes, std::uint64_t seed) {
  std::string out;
  generate(kind, bytes, seed, [&](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace Corpus
