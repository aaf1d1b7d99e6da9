// A reader for the value writer's format, for tests only.
//
// It turns bytes back into a value graph in which every back reference is
// resolved to the very object it names, so tests can check files by
// structure and sharing as well as by bytes. It also recounts what the
// header claims (objects, sizes) and counts the back references it met.
// Malformed input throws std::runtime_error with the offset of the fault.
//
// Integers, blocks, strings, doubles and double arrays are read. Custom
// payloads cannot be decoded without their kind, and code references never
// occur, so both fail the read.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "codepages/value.h"

namespace codepages::testing {

/// The five header fields as stored.
struct Header {
  std::uint32_t magic = 0;    ///< 0x8495A6BE in a valid file.
  std::uint32_t length = 0;   ///< Data length in bytes.
  std::uint32_t objects = 0;  ///< Objects numbered by the writer.
  std::uint32_t size_32 = 0;  ///< Words for a 32-bit reader.
  std::uint32_t size_64 = 0;  ///< Words for a 64-bit reader.
};

/// A decoded file: the value graph and what was counted while reading it.
class DecodedValue {
 public:
  DecodedValue() = default;
  DecodedValue(DecodedValue&&) = default;
  DecodedValue& operator=(DecodedValue&&) = default;
  DecodedValue(const DecodedValue&) = delete;
  DecodedValue& operator=(const DecodedValue&) = delete;
  /// Clears the blocks' fields so that cyclic graphs are freed too.
  ~DecodedValue();

  Header header;                      ///< The header as read.
  Serialized::Value root;             ///< The value.
  std::uint64_t objects = 0;          ///< Objects numbered while reading.
  std::uint64_t size_32 = 0;          ///< Recomputed 32-bit size.
  std::uint64_t size_64 = 0;          ///< Recomputed 64-bit size.
  std::uint64_t back_references = 0;  ///< Back reference items met.

 private:
  friend DecodedValue read_value(std::string_view bytes);
  std::vector<std::shared_ptr<Serialized::Object>> blocks_;
};

/// Decodes a whole file (header and data); throws std::runtime_error if malformed.
DecodedValue read_value(std::string_view bytes);

/// The block a value refers to; throws std::runtime_error for anything else.
const Serialized::Block& as_block(const Serialized::Value& v);
/// The byte string a value refers to; throws std::runtime_error for anything else.
const std::string& as_string(const Serialized::Value& v);

}  // namespace codepages::testing
