// The driver across the lines of one walk: lines that are not written and
// what follows them, "\0" lines in skipped sections, directive words a byte
// longer, and line ends taken back on a text the output buffer moved. Each
// table runs end to end through the conversion (testing_convert.h), with
// the marker numbers of the lines around, so a line taken back that leaves
// a trace, or a count or marker it disturbs, shows in the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/testing_convert.h"

namespace Convert {
namespace {

// "\0" lines, alone and in runs, in a section that is skipped: nothing of
// them is written and the numbering after the section is where it was.
TEST(ConvertWalk, ClearedLinesInSkippedSections) {
  // A line that opens an entry owed one more line: the next text line
  // written must be "<> ...", whatever was not written between them.
  const Lines owing = {{1, "\\f lead"}};
  const std::string owing_input = "\\f lead\n";
  const struct {
    const char* name;
    std::string lines;  // what the section holds
  } in_section[] = {
      {"a \\0 line", "\\0\n"},
      {"\\0 lines apart", "\\0\n\\0\n\n\\0\n"},
      {"a run of three", "\\0\\0\\0\n"},
      {"a run of 40", times("\\0", 40) + "\n"},
      {"a run of 1000", times("\\0", 1000) + "\n"},
      {"text, then a run", "abc\\0\\0\\0\n"},
      {"a count, then a run", "\\a\\0\\0\n"},
      {"a run between texts", "a\n" + times("\\0", 17) + "\nb\n"},
  };
  const struct {
    const char* name;
    std::vector<std::string> symbols;
    std::string open;   // opens the skipped section
    std::string close;  // ends it
    Lines written;      // the lines of the active part
  } sections[] = {
      {"an #ifdef skipped to #endif", {}, "#ifdef u\n", "#endif\n", {}},
      {"an #ifdef skipped to #else", {}, "#ifdef u\n", "#else\nkept\n#endif\n", {{0, "kept"}}},
      {"an #else section", {"d"}, "#ifdef d\nkept\n#else\n", "#endif\n", {{0, "kept"}}},
  };
  for (const auto& section : sections) {
    std::vector<Case> cases;
    for (const auto& lines : in_section) {
      cases.push_back(lines_case(
          std::string(section.name) + ", " + lines.name,
          owing_input + section.open + lines.lines + section.close + "after\nlast\n",
          owing + section.written + Lines{{0, "after"}, {0, "last"}}));
    }
    // What follows a "\0" on its physical line is a line of its own: it
    // may end the section.
    cases.push_back(lines_case(
        std::string(section.name) + ", a run, then the section's end on its line",
        owing_input + section.open + "x\\0\\0" + section.close + "after\n",
        owing + section.written + Lines{{0, "after"}}));
    check_table(cases, {section.symbols});
  }
}

// Each directive word followed by one more byte, on a line that opens the
// active section of "#ifndef zz": a word letter makes it a text line, any
// other byte (or none) leaves it the directive. The driver tests the word
// on the text's first bytes, as many as the longest word needs, so the
// byte after "#ifndef" is the one that must still be among them; and a
// text taken from the walk's own buffer is tested the same way.
TEST(ConvertWalk, DirectiveWordsAndTheByteAfterThem) {
  const struct {
    const char* name;
    std::string after;  // the byte after the word
    bool letter;
  } bytes[] = {
      {"a", "a", true},        {"Z", "Z", true},          {"192", "\xC0", true},
      {"216", "\xD8", true},   {"255", "\xFF", true},     {"a digit", "1", false},
      {"_", "_", false},       {"215", "\xD7", false},    {"247", "\xF7", false},
      {"a blank", " ", false}, {"the line's end", "", false},
  };
  // What the rest, "in", "#endif", "out", gives after the directive.
  const struct {
    const char* word;
    Lines lines;            // the lines written
    const char* failure;
  } words[] = {
      {"#ifdef", {{0, "out"}}, ""},                          // skips "in"
      {"#ifndef", {{0, "in"}, {0, "out"}}, ""},               // holds
      {"#else", {{0, "out"}}, ""},                            // skips "in"
      {"#endif", {{0, "in"}}, "unexpected #endif"},           // closes the section
  };
  const std::string long_tail = " " + std::string(9000, 'y');  // past the output buffer
  std::vector<Case> cases;
  for (const auto& w : words) {
    for (const auto& b : bytes) {
      for (const bool spilled : {false, true}) {
        const std::string line = w.word + b.after + (spilled ? long_tail : "");
        const std::string name = std::string(w.word) + " then " + b.name +
                                 (spilled ? ", the line longer than the buffer" : "");
        const std::string rest = "in\n#endif\nout\n";
        if (b.letter) {
          cases.push_back(lines_case(name, "#ifndef zz\n" + line + "\n" + rest,
                                     {{0, line}, {0, "in"}, {0, "out"}}));
        } else {
          cases.push_back(lines_case(name, "#ifndef zz\n" + line + "\n" + rest, w.lines,
                                     w.failure));
        }
      }
    }
  }
  check_table(cases);
}

// A line that is not written is taken back: the next line reuses its room
// and its marker, and nothing of it stays in the output. Each kind of such
// line, in each form its text takes in the walk, followed by each kind of
// next event; before it, a long line owed one more line puts its text
// where a long one must move to the buffer's start.
TEST(ConvertWalk, LinesNotWrittenAndWhatFollowsThem) {
  const std::string lead = "\\f lead " + std::string(3000, 'w');
  const Lines owing = {{1, lead}};
  constexpr std::size_t kOutput = 8192;
  const struct {
    const char* name;
    std::string tail;  // after the line's first word
  } forms[] = {
      {"in place", ""},
      {"moved to the buffer's start", " " + std::string(6000, 'm')},
      {"from the walk's own buffer", " " + std::string(kOutput + 100, 's')},
      {"holding a repeat kept as a count", " \\a{100}"},
  };
  enum class After { kActive, kElse, kSkipped };
  const struct {
    const char* name;
    std::string before;  // opens the section the line is in
    std::string word;
    After after;
  } kinds[] = {
      {"a directive", "#ifndef zz\n", "#endif", After::kActive},
      {"the #endif that ends a skip", "#ifdef u\n", "#endif", After::kActive},
      {"the #else that ends a skip", "#ifdef u\n", "#else", After::kElse},
      {"a skipped line", "#ifdef u\n", "skipped", After::kSkipped},
  };
  const struct {
    const char* name;
    std::string input;
    Lines lines;  // what it writes in an active section
    bool fails;
  } nexts[] = {
      {"a written line", "next\nlast\n", {{0, "next"}, {0, "last"}}, false},
      {"a cleared line", "\\0\nlast\n", Lines{{0, ""}, {0, "last"}}, false},
      {"a run of cleared lines", times("\\0", 40) + "\nlast\n", cleared(40) + Lines{{0, "last"}},
       false},
      {"a failing line", "\\i1{x", {}, true},
      {"the end of input", "", {}, false},
  };
  std::vector<Case> cases;
  for (const auto& kind : kinds) {
    for (const auto& form : forms) {
      for (const auto& next : nexts) {
        const std::string name = std::string(kind.name) + ", " + form.name + ", then " + next.name;
        std::string input = lead + "\n" + kind.before + kind.word + form.tail + "\n" + next.input;
        Lines lines = owing;
        std::string failure = next.fails ? "lexing: empty token" : "";
        if (kind.after == After::kSkipped) {
          // The next event is skipped too, and the section ends after it.
          if (next.input.empty()) {
            failure = "expected #else or #endif";
          } else if (!next.fails) {
            input += "#endif\nlast\n";
            lines = lines + Lines{{0, "last"}};
          }
        } else {
          lines = lines + next.lines;
          if (kind.after == After::kElse && !next.fails) failure = "expected #endif";
        }
        cases.push_back(lines_case(name, input, lines, failure));
      }
    }
  }
  check_table(cases, {{}, kOutput});
}

// A line end takes back the blanks (and the CR of a CR LF) at the end of
// the text, also when the output buffer has moved the text to its start
// on the way, or the walk went on in its own buffer. After a first line,
// the second's text ends at every offset around the place where it no
// longer fits the buffer's end, then around the place where it no longer
// fits the whole buffer, its last blanks in the run that moves or in a run
// of their own.
TEST(ConvertWalk, LineEndsTakenBackOnTextsThatMoved) {
  constexpr std::size_t kOutput = 8192;
  const std::string first(3000, 'w');
  // Where the second line's text starts: after the first line and the
  // markers; its runs must leave kLookAhead bytes before the buffer's end.
  constexpr std::size_t kTextStart = 7 + 3000 + 1 + 7;
  constexpr std::size_t kFitsInPlace = kOutput - 1 - kTextStart - 64;
  constexpr std::size_t kFitsMoved = kOutput - 1 - 7 - 64;
  std::vector<std::size_t> lengths;
  for (std::size_t k = kFitsInPlace - 72; k <= kFitsInPlace + 8; ++k) lengths.push_back(k);
  for (std::size_t k = kFitsMoved - 8; k <= kFitsMoved + 8; ++k) lengths.push_back(k);
  lengths.push_back(kOutput + 900);
  const struct {
    const char* name;
    std::string input;
  } ends[] = {
      {"blanks and a line feed", " \t \n"},
      {"blanks and CR LF", "  \r\n"},
      {"blanks and a comment", " \t// c\n"},
      {"blanks, a tab and blanks", "  \t \n"},
  };
  std::vector<Case> cases;
  for (const std::size_t length : lengths) {
    for (const bool own_run : {false, true}) {
      for (const auto& end : ends) {
        // A "<" before the blanks ends the run of text: the blanks then
        // come in a run of their own.
        const std::string text = std::string(length, 'x') + (own_run ? "<" : "");
        const std::string shown = std::string(length, 'x') + (own_run ? "\\<" : "");
        cases.push_back(lines_case(
            std::to_string(length) + " bytes" + (own_run ? " and <" : "") + ", then " + end.name,
            first + "\n" + text + end.input + "b\n", {{0, first}, {0, shown}, {0, "b"}}));
      }
    }
  }
  check_table(cases, {{}, kOutput});
}

}  // namespace
}  // namespace Convert
