// Placeholder expansion: time against the size of the result. Linear when the time per
// result byte stays flat as the result doubles (the "BigO" line of each family).
//   Many:     N placeholders of four properties in one text (30,000 at the top).
//   Doubling: "a=<b><b>", "b=<c><c>", ... up to the 1 MiB bound; "Bounded" runs 40 lines,
//             stopped at the bound.
//   SearchFromStart: the replacement the launcher used before, a search of the replaced
//             text from its start for each occurrence, for comparison.
#include <benchmark/benchmark.h>

#include "config/expansion.h"

namespace {

const std::vector<PropertyEntry> kFour = {{"A", "alpha"}, {"B", "<A>/b"}, {"C", "c"}, {"D", "-D<C>=1"}};

std::string ManyPlaceholders(int n) {
  std::string text;
  const char* const pieces[] = {"<A> ", "<B> ", "<C> ", "<D> "};
  for (int i = 0; i < n; ++i) text += pieces[i % 4];
  return text;
}

std::vector<PropertyEntry> Chain(int lines) {
  const std::string names = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<PropertyEntry> chain;
  for (int i = 0; i < lines; ++i) {
    const std::string next = "<" + names.substr(i + 1, 1) + ">";
    chain.push_back({names.substr(i, 1), next + next});
  }
  return chain;
}

// The result's size as the complexity's N, and the time per byte of it.
void ReportResultSize(benchmark::State& state, std::size_t size) {
  state.SetComplexityN(static_cast<int64_t>(size));
  state.counters["result_bytes"] = static_cast<double>(size);
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(size), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Many(benchmark::State& state) {
  const std::string text = ManyPlaceholders(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    Expansion e = ExpandPlaceholders(text, kFour);
    size = e.text.size();
    benchmark::DoNotOptimize(e);
  }
  ReportResultSize(state, size);
}
BENCHMARK(Many)
    ->RangeMultiplier(2)
    ->Range(1875, 30000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void Doubling(benchmark::State& state) {
  const std::vector<PropertyEntry> chain = Chain(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    Expansion e = ExpandPlaceholders("<a>", chain);
    size = e.text.size();
    benchmark::DoNotOptimize(e);
  }
  ReportResultSize(state, size);
}
// 3 * 2^18 bytes is the largest result below the bound.
BENCHMARK(Doubling)->DenseRange(12, 18)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

void DoublingBounded(benchmark::State& state) {
  const std::vector<PropertyEntry> chain = Chain(40);
  for (auto _ : state) {
    Expansion e = ExpandPlaceholders("<a>", chain);
    if (e.overflow.empty()) state.SkipWithError("the bound did not stop the chain");
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(DoublingBounded)->Unit(benchmark::kMicrosecond);

// The former replacement: every occurrence searched for from the start of the text.
std::string SearchFromStart(std::string text, const std::string& from, const std::string& to) {
  const Mbcs::LeadTable& t = Mbcs::Active();
  for (std::size_t at = Mbcs::Find(text, from, 0, t); at != std::string::npos;
       at = Mbcs::Find(text, from, at + to.size(), t)) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void SearchFromStartMany(benchmark::State& state) {
  const std::string text = ManyPlaceholders(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string t = text;
    for (const PropertyEntry& e : kFour) t = SearchFromStart(std::move(t), "<" + e.name + ">", e.value);
    size = t.size();
    benchmark::DoNotOptimize(t);
  }
  state.SetComplexityN(static_cast<int64_t>(size));
}
BENCHMARK(SearchFromStartMany)
    ->RangeMultiplier(2)
    ->Range(1875, 30000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
