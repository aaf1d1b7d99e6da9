// The records written into the table files, and how they become values.
//
// A record refers to its module's structures (no copies). Its value is a
// block with tag 0 whose fields are the structures in the order below:
//   array    block of integers, one per slot
//   matrix   block of rows, each row a distinct block of integers
//   map      the tree as ValueBuilder makes it (see tree_value.h)
//   code string  a byte string
// All fields of one record go through one ValueBuilder, so whatever two
// maps share is one value and is written once.
#pragma once

#include "codepages/cp932_in.h"
#include "codepages/cp936_in.h"
#include "codepages/cp949_in.h"
#include "codepages/value.h"

namespace codepages {

/// The code page 932 record, fields in file order.
struct cp932_tables {
  const CodeArray& single_to_unicode;                        ///< 256 slots.
  const CodeMatrix& double_to_unicode;                       ///< 124 x 189.
  const IMap::Map<Cp932_in::CodeString>& unicode_to_single;  ///< 191 keys.
  const IMap::Map<Cp932_in::CodeString>& unicode_to_code;    ///< 7517 keys.
};

/// The code page 936 record, fields in file order.
struct cp936_tables {
  const CodeMatrix& double_to_unicode;    ///< 87 x 94.
  const IMap::Map<int>& unicode_to_code;  ///< 7458 keys.
};

/// The code page 949 record, fields in file order.
struct cp949_tables {
  const CodeMatrix& double_to_unicode;    ///< 72 x 190.
  const IMap::Map<int>& unicode_to_code;  ///< 7642 keys.
  const IMap::Map<int>& extra_to_index;   ///< 679 keys.
  const IMap::Map<int>& index_to_extra;   ///< 679 keys.
};

/// The record over the structures of `t`.
cp932_tables record_of(const Cp932_in::Tables& t);
/// The record over the structures of `t`.
cp936_tables record_of(const Cp936_in::Tables& t);
/// The record over the structures of `t`.
cp949_tables record_of(const Cp949_in::Tables& t);

/// The value written for a record.
Serialized::Value to_value(const cp932_tables& r);
/// The value written for a record.
Serialized::Value to_value(const cp936_tables& r);
/// The value written for a record.
Serialized::Value to_value(const cp949_tables& r);

}  // namespace codepages
