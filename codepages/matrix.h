// Code-to-Unicode arrays and matrices of the code page modules.
//
// Every slot starts as kNoCharacter and is written at most once by the
// module that builds it. Writes are bounds-checked: a code outside the
// array or matrix is a fault in the source tables and fails with
// InvalidArgument("index out of bounds") before any file is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codepages/errors.h"

namespace codepages {

/// The slot value of a code without a character.
inline constexpr std::uint16_t kNoCharacter = 0xFFFF;

/// An array of Unicode values indexed by code; starts all kNoCharacter.
class CodeArray {
 public:
  /// An array of `size` slots.
  explicit CodeArray(std::size_t size) : slots_(size, kNoCharacter) {}
  /// Stores value at index; throws InvalidArgument("index out of bounds") outside.
  void set(long index, std::uint16_t value) {
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) {
      throw InvalidArgument("index out of bounds");
    }
    slots_[static_cast<std::size_t>(index)] = value;
  }
  /// The slots in index order.
  const std::vector<std::uint16_t>& slots() const { return slots_; }

 private:
  std::vector<std::uint16_t> slots_;
};

/// A matrix of rows; row r, column c stands for code (lead base + r, trail base + c).
class CodeMatrix {
 public:
  /// `rows` distinct rows of `columns` slots.
  CodeMatrix(std::size_t rows, std::size_t columns) : rows_(rows, CodeArray(columns)) {}
  /// Stores value at (row, column); throws InvalidArgument("index out of bounds") outside.
  void set(long row, long column, std::uint16_t value) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
      throw InvalidArgument("index out of bounds");
    }
    rows_[static_cast<std::size_t>(row)].set(column, value);
  }
  /// The rows in order.
  const std::vector<CodeArray>& rows() const { return rows_; }
  /// The slot at (row, column); both must be in range.
  std::uint16_t at(std::size_t row, std::size_t column) const {
    return rows_.at(row).slots().at(column);
  }

 private:
  std::vector<CodeArray> rows_;
};

}  // namespace codepages
