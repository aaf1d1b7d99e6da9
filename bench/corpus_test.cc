/*
 * Checks that the generated corpora are repeatable, come in slices of bounded size, have the
 * promised length and keep the structure a converter relies on. Tests that loop over kinds() pick
 * up a new table row without being edited. The typical kind has tests of its own because it
 * finishes the block it is writing and so may pass the size asked, while the others are cut to
 * length.
 */
#include "bench/corpus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corpus {
namespace {

// The lines of `text` that begin with "#", without their line ends.
std::vector<std::string> directive_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    // A last line without LF is still taken; `at` then lands one past the end and stops the loop.
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(at, lf - at);
    // Dropping the CR lets "#else" compare equal in both line-end styles.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("#")) out.push_back(line);
    at = lf + 1;
  }
  return out;
}

TEST(Corpus, SameSeedSameBytesOtherSeedOtherBytes) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(generate(kind.name, 50000, 7), generate(kind.name, 50000, 7));
  }
  // Only a kind that draws on the seed can differ here; the repeated-unit kinds ignore it.
  EXPECT_NE(generate("typical", 50000, 7), generate("typical", 50000, 8));
}

TEST(Corpus, StreamedSlicesAddUpToTheWholeText) {
  // Three megabytes cross slice boundaries and the CR LF stretch.
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    std::string joined;
    std::size_t largest = 0;
    generate(kind.name, 3'000'000, 1, [&](std::string_view piece) {
      joined += piece;
      largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(joined, generate(kind.name, 3'000'000, 1));
    // A slice is sent once 1 MiB is reached, so it exceeds that by less than one append, which for
    // blanks is at most 4 + 65536 + 1 = 65541 bytes.
    EXPECT_LE(largest, std::size_t{2} << 20) << "slices bound the generator's memory";
  }
}

TEST(Corpus, AdversarialKindsHaveExactlyTheSizeAsked) {
  for (const Kind& kind : kinds()) {
    if (kind.name == "typical") continue;
    // The small sizes reach special cases: long-line returns early at 0, and comment-nesting has
    // room for its closing "-}" only from 2 up.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{12345}}) {
      EXPECT_EQ(generate(kind.name, bytes).size(), bytes) << kind.name << " " << bytes;
    }
  }
  std::string line = generate("long-line", 100000);
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, ended by the last byte";
  std::string comment = generate("comment-nesting", 1001);
  EXPECT_TRUE(comment.ends_with("-}"));
  // Of 1001 bytes the first 999 repeat "{-" and end in "{", so the pair appended at 999 is the
  // first "-}".
  EXPECT_EQ(comment.find("-}"), comment.size() - 2);
}

TEST(Corpus, TypicalSectionsAreBalancedAndFlat) {
  // Conditional sections do not nest: each opens, has one #else, and closes
  // before the next opens, so the file converts without a failure.
  std::string text = generate("typical", 3'000'000);
  EXPECT_GE(text.size(), 3'000'000u);
  std::vector<std::string> lines = directive_lines(text);
  ASSERT_GT(lines.size(), 300u);
  // Must hold before the loop, which reads lines[i + 1] and lines[i + 2] without a bounds check.
  ASSERT_EQ(lines.size() % 3, 0u);
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    EXPECT_TRUE(lines[i].starts_with("#ifdef ") || lines[i].starts_with("#ifndef ")) << i;
    EXPECT_EQ(lines[i + 1], "#else") << i;
    EXPECT_EQ(lines[i + 2], "#endif") << i;
  }
}

TEST(Corpus, TypicalTextLooksLikeAResourceFile) {
  std::string text = generate("typical", 3'000'000);
  std::size_t lead = 0, crlf = 0, lf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ++lead;
    if (b == '\n') {
      ++lf;
      if (i > 0 && text[i - 1] == '\r') ++crlf;
    }
  }
  // Mostly two-byte text, a few dozen bytes a line, CR LF in its stretch.
  EXPECT_GT(lead * 3, text.size()) << "a third of the bytes start a Shift JIS character";
  EXPECT_GT(lf, text.size() / 100);
  EXPECT_LT(lf, text.size() / 20);
  EXPECT_GT(crlf * 5, lf) << "about a third of the lines end in CR LF";
  // CR LF starts at byte 2097152, leaving about 900000 of 3000000 bytes, some 30 percent; the two
  // bounds allow a fifth to a half.
  EXPECT_LT(crlf * 2, lf);
  // CR LF lives in the third megabyte only.
  EXPECT_EQ(text.substr(0, 2'000'000).find("\r\n"), std::string::npos);
  for (std::string_view code : {"\\e{", "\\w{", "\\i ", "\\s", "\\g{", "\\N", "\\f{$s", "\\a",
                                "{- ", "// ", "#ifdef demo|test", "#ifndef DEMO"}) {
    EXPECT_NE(text.find(code), std::string::npos) << code;
  }
}

TEST(Corpus, UnknownKindsAreRejected) {
  EXPECT_TRUE(known("typical"));
  EXPECT_TRUE(known("repeat-a"));
  EXPECT_FALSE(known("Typical"));
  EXPECT_FALSE(known(""));
  EXPECT_EQ(generate("nonsense", 1000), "");
}

}  // namespace
}  // namespace Corpus
