// Micro-benchmarks of the generator's hot paths: IMap.add as the code page
// modules use it (the real source tables, inserted in table order), turning a
// record into a value, and the value writer on that value.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "codepages/cp932_in.h"
#include "codepages/cp936_in.h"
#include "codepages/data/source_tables.h"
#include "codepages/imap.h"
#include "codepages/output_value.h"
#include "codepages/table_records.h"

namespace {

using codepages::IMap::Map;

// 7459 integer values in ascending code order, as code page 936 builds its map.
void BM_IMapAddTableOrder(benchmark::State& state) {
  const auto rows = SourceTables::cp936();
  for (auto _ : state) {
    Map<int> m;
    for (const auto& row : rows) m = codepages::IMap::add<int>(row.unicode, row.code, m);
    benchmark::DoNotOptimize(m.node());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_IMapAddTableOrder)->Unit(benchmark::kMicrosecond);

// Ascending keys with equal values: every add extends one range.
void BM_IMapAddJoiningRanges(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Map<int> m;
    for (int k = 0; k < n; ++k) m = codepages::IMap::add<int>(k, 1, m);
    benchmark::DoNotOptimize(m.node());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IMapAddJoiningRanges)->Arg(8192)->Unit(benchmark::kMicrosecond);

// The whole code page 932 build: 7915 insertions with shared code strings.
void BM_Cp932Build(benchmark::State& state) {
  for (auto _ : state) {
    codepages::Cp932_in::Tables t =
        codepages::Cp932_in::build(SourceTables::cp932_single(), SourceTables::cp932_double());
    benchmark::DoNotOptimize(t.unicode_to_code.node());
  }
}
BENCHMARK(BM_Cp932Build)->Unit(benchmark::kMicrosecond);

// Record to value: one value per node, entry and string, sharing tracked.
void BM_Cp932ToValue(benchmark::State& state) {
  const auto record = codepages::record_of(codepages::Cp932_in::tables());
  for (auto _ : state) {
    codepages::Serialized::Value v = codepages::to_value(record);
    benchmark::DoNotOptimize(v.as_object());
  }
}
BENCHMARK(BM_Cp932ToValue)->Unit(benchmark::kMicrosecond);

// The value writer on the code page 932 record (the largest file).
void BM_Cp932EncodeValue(benchmark::State& state) {
  const codepages::Serialized::Value v =
      codepages::to_value(codepages::record_of(codepages::Cp932_in::tables()));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string encoded = codepages::Serialized::encode_value(v);
    bytes = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Cp932EncodeValue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
