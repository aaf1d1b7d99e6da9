/*
 * Creates the objects that values refer to. Each call allocates a new object, so equal contents
 * still give separate identities. The make functions that return a Value hand it out read-only,
 * while make_mutable_block returns a writable handle whose fields can be set later.
 */
#include "codepages/value.h"

namespace codepages::Serialized {

namespace {

Value share(Object object) {
  return Value::object(std::make_shared<const Object>(std::move(object)));
}

}  // namespace

Value make_block(std::uint8_t tag, std::vector<Value> fields) {
  return share(Object{Block{tag, std::move(fields)}});
}

Value make_string(std::string bytes) { return share(Object{std::move(bytes)}); }

Value make_double(double value) { return share(Object{Double{value}}); }

Value make_double_array(std::vector<double> values) {
  return share(Object{DoubleArray{std::move(values)}});
}

Value make_custom(std::string identifier, std::function<CustomPayload()> serialize) {
  return share(Object{Custom{std::move(identifier), std::move(serialize)}});
}

Value make_function() { return share(Object{Function{}}); }

// The fields start as the integer 0, so the block is complete even before they are filled.
std::shared_ptr<Object> make_mutable_block(std::uint8_t tag, std::size_t size) {
  return std::make_shared<Object>(Object{Block{tag, std::vector<Value>(size)}});
}

// Throws std::bad_variant_access if the object is not a block.
std::vector<Value>& mutable_fields(Object& block) { return std::get<Block>(block.content).fields; }

}  // namespace codepages::Serialized
