// Writes Morvel input of a chosen size to standard output, deterministically.
//
//   gen_corpus KIND BYTES [SEED]
//
// KIND "typical" is a realistic resource file: mostly Shift JIS text (kana
// and kanji pairs, some of whose trail bytes are backslashes or braces, some
// half-width katakana and ASCII), text codes at a plausible density, "//"
// and "{- -}" comments, blank lines, conditional sections, multi-line
// entries, and CR LF line ends in part of the file. The other kinds are
// adversarial inputs that stress one corner of the lexer each; see kKinds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A small fixed generator, so that every platform produces the same file.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 11);
  }
  uint32_t below(uint32_t n) { return next() % n; }
  bool chance(uint32_t percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

void kana(Rng& rng, std::string& out) {
  if (rng.chance(60)) {  // hiragana 0x829F-0x82F1
    out += '\x82';
    out += static_cast<char>(0x9F + rng.below(0xF1 - 0x9F + 1));
  } else {  // katakana 0x8340-0x8396, skipping 0x7F
    out += '\x83';
    uint32_t t = 0x40 + rng.below(0x96 - 0x40 + 1);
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
  uint32_t lead = 0x88 + rng.below(0x98 - 0x88 + 1);
  uint32_t trail = 0x40 + rng.below(0xFC - 0x40);
  if (trail == 0x7F) trail = 0x80;
  out += static_cast<char>(lead);
  out += static_cast<char>(trail);
}

void ascii_word(Rng& rng, std::string& out) {
  uint32_t n = 2 + rng.below(7);
  for (uint32_t i = 0; i < n; ++i) out += static_cast<char>('a' + rng.below(26));
}

void phrase(Rng& rng, std::string& out, uint32_t units) {
  for (uint32_t i = 0; i < units; ++i) {
    uint32_t r = rng.below(100);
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
  uint32_t r = rng.below(100);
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
      for (uint32_t i = 1 + rng.below(3); i > 0; --i) {
        phrase(rng, out, 6 + rng.below(10));
        out += crlf ? "\r\n" : "\n";
      }
      out += part == 0 ? "#else" : "#endif";
      out += crlf ? "\r\n" : "\n";
    }
    return;
  }
  if (r < 14) {  // a multi-line entry: \a and \f{$s, $s} announce continuation lines
    uint32_t extra = 1 + rng.below(2);
    phrase(rng, out, 5);
    if (extra == 1) out += "\\a"; else out += "\\f{$s, $s, $s}";
    out += crlf ? "\r\n" : "\n";
    for (uint32_t i = 0; i < extra; ++i) {
      phrase(rng, out, 4 + rng.below(8));
      out += crlf ? "\r\n" : "\n";
    }
    return;
  }
  // An ordinary entry, sometimes indented, with one to three text codes.
  if (rng.chance(10)) out += "    ";
  phrase(rng, out, 4 + rng.below(12));
  for (uint32_t codes = rng.below(4); codes > 0; --codes) {
    text_code(rng, out);
    phrase(rng, out, 2 + rng.below(8));
  }
  if (rng.chance(4)) out += " \\\n  ";  // a continued line
  if (rng.chance(4)) phrase(rng, out, 3);
  line_end(rng, out, crlf);
}

// Fills `out` by repeating `unit` (with `sep` between) to about `bytes`.
std::string repeat(std::string_view unit, size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  out.resize(bytes);
  return out;
}

struct Kind {
  const char* name;
  const char* what;
};

const Kind kKinds[] = {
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

std::string generate(std::string_view kind, size_t bytes, uint64_t seed) {
  Rng rng(seed);
  if (kind == "typical") {
    std::string out;
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
      // About a third of the file uses CR LF, in long stretches as a file
      // assembled from several sources would.
      bool crlf = (out.size() / (1 << 20)) % 3 == 2;
      typical_block(rng, out, crlf);
    }
    return out;
  }
  if (kind == "open-e") return repeat("\\e{ab", bytes);
  if (kind == "open-w") return repeat("\\w{12", bytes);
  if (kind == "long-line") {
    std::string out;
    out.reserve(bytes + 64);
    while (out.size() + 1 < bytes) phrase(rng, out, 1);
    out.resize(bytes - 1);
    out += '\n';
    return out;
  }
  if (kind == "blanks") {
    std::string out;
    while (out.size() < bytes) {
      out += "word";
      out.append(1 << 16, rng.chance(50) ? ' ' : '\t');
      if (rng.chance(10)) out += '\n';
    }
    out.resize(bytes);
    return out;
  }
  if (kind == "backslashes") return repeat("\\", bytes);
  if (kind == "lead-bytes") return repeat("\x81", bytes);
  if (kind == "comment-nesting") return repeat("{-", bytes - 2) + "-}";
  if (kind == "zeros") return repeat("\\0", bytes);
  if (kind == "repeat-a") return repeat("\\a{1000000}", bytes);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  bool known = false;
  if (argc >= 3)
    for (const Kind& k : kKinds) known = known || std::strcmp(argv[1], k.name) == 0;
  if (!known) {
    std::fputs("usage: gen_corpus KIND BYTES [SEED]\nkinds:\n", stderr);
    for (const Kind& k : kKinds) std::fprintf(stderr, "  %-16s %s\n", k.name, k.what);
    return 2;
  }
  size_t bytes = std::strtoull(argv[2], nullptr, 10);
  uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  // Large sizes are produced in slices so memory stays small.
  const size_t kSlice = 64u << 20;
  for (size_t done = 0; done < bytes;) {
    size_t n = std::min(kSlice, bytes - done);
    std::string chunk = generate(argv[1], n, seed + done / kSlice);
    if (std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size()) return 1;
    done += n;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
