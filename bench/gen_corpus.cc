// Writes Morvel input of a chosen size to standard output, deterministically.
//
//   gen_corpus KIND BYTES [SEED]
//
// The kinds are described in bench/corpus.h; run without arguments to list
// them. Any size is written in slices, so memory stays small.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/corpus.h"

int main(int argc, char** argv) {
  if (argc < 3 || !Corpus::known(argv[1])) {
    std::fputs("usage: gen_corpus KIND BYTES [SEED]\nkinds:\n", stderr);
    for (const Corpus::Kind& k : Corpus::kinds()) {
      std::string row = "  " + std::string(k.name);
      row.resize(std::max<std::size_t>(row.size() + 1, 19), ' ');
      row += std::string(k.what) + "\n";
      std::fputs(row.c_str(), stderr);
    }
    return 2;
  }
  std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
  std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  bool ok = true;
  Corpus::generate(argv[1], bytes, seed, [&](std::string_view piece) {
    ok = ok && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  });
  return ok && std::fflush(stdout) == 0 ? 0 : 1;
}
