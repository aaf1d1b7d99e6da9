#include "converter/testing_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Lexer {

StringSource::StringSource(std::string data, std::size_t chunk)
    : data_(std::move(data)), chunk_(std::max<std::size_t>(chunk, 1)) {}

std::size_t StringSource::read(char* dst, std::size_t max) {
  std::size_t n = std::min({max, chunk_, data_.size() - pos_});
  std::memcpy(dst, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

}  // namespace Lexer
