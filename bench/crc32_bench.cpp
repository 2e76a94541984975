// CRC-32 throughput: ours against zlib's crc32 on the same 256 MiB buffer, with the ratio of
// the two (ours / zlib) printed at the end.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/crc32.h"

namespace {

constexpr size_t kBufferSize = size_t{256} << 20;

// Filled on the first call and shared afterwards. main makes that call before the benchmarks run,
// which keeps the filling out of the timings; the fixed seed gives the same bytes on each run.
const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> bytes(kBufferSize);
    std::mt19937_64 generator(42);
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const uint64_t word = generator();
      // Taking the low byte first makes the content independent of the host's byte order.
      for (size_t k = 0; k < 8; ++k)
        bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    return bytes;
  }();
  return buffer;
}

void BM_Crc32Ours(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  for (auto _ : state) {
    // Each pass starts again from CRC 0; DoNotOptimize keeps the otherwise unused result from
    // being optimized away.
    benchmark::DoNotOptimize(support::Crc32Update(0, buffer.data(), buffer.size()));
  }
  // The library derives the bytes_per_second counter from this total; without it
  // ThroughputReporter::Median returns 0 and main prints no ratio.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

void BM_Crc32Zlib(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32_z(0, buffer.data(), buffer.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

BENCHMARK(BM_Crc32Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Shows the usual console table and keeps each benchmark's throughput per repetition.
class ThroughputReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows, such as a mean or standard deviation, would otherwise count as samples.
      if (run.run_type != Run::RT_Iteration || run.error_occurred)
        continue;
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) {
        // function_name leaves out the MinTime suffix, so the key is the plain "BM_Crc32Ours" that
        // main looks up.
        throughputs_[run.run_name.function_name].push_back(found->second.value);
      }
    }
  }

  // The median throughput in bytes per second; 0 when the benchmark did not run.
  double Median(const std::string& name) const {
    const auto found = throughputs_.find(name);
    if (found == throughputs_.end() || found->second.empty())
      return 0;
    std::vector<double> values = found->second;
    // Orders the copy just enough to place the middle value. An even count yields the upper one:
    // {1, 2, 3, 4} gives 3, without averaging.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> throughputs_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;

  const std::vector<uint8_t>& buffer = Buffer();
  const uint32_t ours = support::Crc32Update(0, buffer.data(), buffer.size());
  const auto theirs = static_cast<uint32_t>(crc32_z(0, buffer.data(), buffer.size()));
  // Speed means nothing if the results disagree, so a mismatch ends the run before timing.
  if (ours != theirs) {
    std::fprintf(stderr, "CRC mismatch: ours %08x, zlib %08x\n", ours, theirs);
    return 1;
  }

  ThroughputReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double ours_rate = reporter.Median("BM_Crc32Ours");
  const double zlib_rate = reporter.Median("BM_Crc32Zlib");
  // A benchmark filter can leave one side out; its rate is then 0 and no ratio is printed.
  if (ours_rate > 0 && zlib_rate > 0) {
    std::printf("CRC-32 on 256 MiB: ours %.2f GiB/s, zlib %.2f GiB/s, ratio ours/zlib %.2f\n",
                ours_rate / (1 << 30), zlib_rate / (1 << 30), ours_rate / zlib_rate);
  }
  return 0;
}
