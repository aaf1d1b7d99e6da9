#include "codepages/value.h"

#include <utility>

#include "codepages/small_objects.h"

namespace codepages::Serialized {

namespace {

// The object is built in place in its pooled block from its content.
template <typename Content>
Value share(Content&& content) {
  return Value::object(make_small<const Object>(std::forward<Content>(content)));
}

}  // namespace

Value make_block(std::uint8_t tag, std::vector<Value> fields) {
  return share(Block{tag, std::move(fields)});
}

Value make_string(std::string bytes) { return share(std::move(bytes)); }

Value make_double(double value) { return share(Double{value}); }

Value make_double_array(std::vector<double> values) {
  return share(DoubleArray{std::move(values)});
}

Value make_custom(std::string identifier, std::function<CustomPayload()> serialize) {
  return share(Custom{std::move(identifier), std::move(serialize)});
}

Value make_function() { return share(Function{}); }

std::shared_ptr<Object> make_mutable_block(std::uint8_t tag, std::size_t size) {
  return std::make_shared<Object>(Object{Block{tag, std::vector<Value>(size)}});
}

std::vector<Value>& mutable_fields(Object& block) { return std::get<Block>(block.content).fields; }

}  // namespace codepages::Serialized
