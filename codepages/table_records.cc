/*
 * Serialises the code page tables in two stages. A record_of overload binds references to one
 * module's tables, and the matching to_value turns that record into a block of tag 0. Each
 * to_value call makes one ValueBuilder and sends the record's maps through it, while arrays and
 * matrices are converted directly into new blocks. The tables must outlive the record and the
 * conversion.
 */
#include "codepages/table_records.h"

#include <vector>

#include "codepages/tree_value.h"

namespace codepages {

namespace {

using Serialized::Value;

Value array_value(const CodeArray& array) {
  std::vector<Value> fields;
  fields.reserve(array.slots().size());
  for (std::uint16_t slot : array.slots()) fields.push_back(Value::integer(slot));
  return Serialized::make_block(0, std::move(fields));
}

// Rows do not pass through a memo, so two rows with equal slots still become two objects.
Value matrix_value(const CodeMatrix& matrix) {
  std::vector<Value> rows;
  rows.reserve(matrix.rows().size());
  for (const CodeArray& row : matrix.rows()) rows.push_back(array_value(row));
  return Serialized::make_block(0, std::move(rows));
}

Value int_value(int n) { return Value::integer(n); }

}  // namespace

// The initialisers bind by position. The last two maps have the same type, so swapping them would
// compile and silently exchange two fields.
cp932_tables record_of(const Cp932_in::Tables& t) {
  return {t.single_to_unicode, t.double_to_unicode, t.unicode_to_single, t.unicode_to_code};
}

cp936_tables record_of(const Cp936_in::Tables& t) {
  return {t.double_to_unicode, t.unicode_to_code};
}

cp949_tables record_of(const Cp949_in::Tables& t) {
  return {t.double_to_unicode, t.unicode_to_code, t.extra_to_index, t.index_to_extra};
}

Value to_value(const cp932_tables& r) {
  ValueBuilder builder;
  // Strings go through the same builder as the nodes, so one string object reached from both maps
  // becomes one value.
  auto code_string = [&](const Cp932_in::CodeString& s) { return builder.string(s); };
  Value single_to_unicode = array_value(r.single_to_unicode);
  Value double_to_unicode = matrix_value(r.double_to_unicode);
  Value unicode_to_single = builder.map(r.unicode_to_single, code_string);
  Value unicode_to_code = builder.map(r.unicode_to_code, code_string);
  return Serialized::make_block(
      0, {single_to_unicode, double_to_unicode, unicode_to_single, unicode_to_code});
}

Value to_value(const cp936_tables& r) {
  ValueBuilder builder;
  Value double_to_unicode = matrix_value(r.double_to_unicode);
  Value unicode_to_code = builder.map(r.unicode_to_code, int_value);
  return Serialized::make_block(0, {double_to_unicode, unicode_to_code});
}

Value to_value(const cp949_tables& r) {
  ValueBuilder builder;
  Value double_to_unicode = matrix_value(r.double_to_unicode);
  Value unicode_to_code = builder.map(r.unicode_to_code, int_value);
  Value extra_to_index = builder.map(r.extra_to_index, int_value);
  Value index_to_extra = builder.map(r.index_to_extra, int_value);
  return Serialized::make_block(
      0, {double_to_unicode, unicode_to_code, extra_to_index, index_to_extra});
}

}  // namespace codepages
