#include "codepages/value.h"

#include <iterator>
#include <utility>

#include "codepages/ref.h"

namespace codepages::Serialized {

namespace {

// The object is built in place in its pooled block from its content.
template <typename Content>
Value share(Content&& content) {
  return Value::object(make_ref<const Object>(std::forward<Content>(content)));
}

}  // namespace

Value make_block(std::uint8_t tag, Fields fields) { return share(Block{tag, std::move(fields)}); }

Value make_block(std::uint8_t tag, std::initializer_list<Value> fields) {
  return make_block(tag, Fields(fields));
}

Value make_block(std::uint8_t tag, std::vector<Value> fields) {
  return make_block(tag, Fields(std::make_move_iterator(fields.begin()),
                                std::make_move_iterator(fields.end())));
}

Value make_string(std::string bytes) { return share(std::move(bytes)); }

Value make_double(double value) { return share(Double{value}); }

Value make_double_array(std::vector<double> values) {
  return share(DoubleArray{std::move(values)});
}

Value make_custom(std::string identifier, std::function<CustomPayload()> serialize) {
  return share(Custom{make_ref<const Custom::Parts>(std::move(identifier), std::move(serialize))});
}

Value make_function() { return share(Function{}); }

Ref<Object> make_mutable_block(std::uint8_t tag, std::size_t size) {
  return make_ref<Object>(Block{tag, Fields(size)});
}

Fields& mutable_fields(Object& block) { return std::get<Block>(block.content).fields; }

}  // namespace codepages::Serialized
