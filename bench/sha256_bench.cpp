// SHA-256 throughput: 1 GiB through platform::Sha256 in 1 MiB and in 8 KiB pieces, against
// `openssl dgst -sha256` and `sha256sum` over the same bytes (a file in the page cache, so the
// tools also pay for reading it), against `openssl speed` (OpenSSL in memory, the CPU's limit)
// and against a plain read of the buffer, the bare limit of memory. All
// in one run, alternating the order; prints medians and the time ratios. The tools are the
// host's, started through /bin/sh, which times them and leaves the result in a file: the
// Windows build, run under Wine, starts them as Unix programs and cannot wait for those.
//   sha256_bench [--rounds N] [--folder UNIX_FOLDER]
// The folder (default /tmp/velloro-sha256-bench) takes a 1 GiB file and is removed afterwards.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/crypto.h"
#include "platform/process.h"

#ifndef VELLORO_HOST_PATH_PREFIX
#define VELLORO_HOST_PATH_PREFIX ""
#endif

namespace {

constexpr size_t kBufferSize = size_t{1} << 30;

struct Options {
  int rounds = 3;
  std::string folder = "/tmp/velloro-sha256-bench";
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rounds")
      options.rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (name == "--folder")
      options.folder = argv[i + 1];
    else
      return std::nullopt;
  }
  if (argc % 2 == 0)
    return std::nullopt;
  return options;
}

// How this program names a path of the host (under Wine, through the drive of the root).
std::string Local(const std::string& unix_path) {
  return VELLORO_HOST_PATH_PREFIX + unix_path;
}

std::vector<uint8_t> MakeBuffer() {
  std::vector<uint8_t> buffer(kBufferSize);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t at = 0; at < buffer.size(); at += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(buffer.data() + at, &state, 8);
  }
  return buffer;
}

// The least any digest of the buffer costs: every byte read once, four sums so that the loads
// need not wait for each other.
uint64_t ReadAll(const std::vector<uint8_t>& buffer) {
  uint64_t sums[4] = {};
  for (size_t at = 0; at < buffer.size(); at += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t word;
      std::memcpy(&word, buffer.data() + at + 8 * k, 8);
      sums[k] += word;
    }
  }
  return sums[0] ^ sums[1] ^ sums[2] ^ sums[3];
}

platform::Sha256Digest HashInPieces(const std::vector<uint8_t>& buffer, size_t piece) {
  platform::Sha256 hash;
  for (size_t at = 0; at < buffer.size(); at += piece)
    hash.Update(buffer.data() + at, std::min(piece, buffer.size() - at));
  return hash.Finish();
}

struct ToolRun {
  std::string hex;
  double seconds = 0;
};

// Runs `script` in the folder through /bin/sh and waits for the two words it leaves in
// result.txt, renamed into place when complete.
std::optional<std::pair<std::string, std::string>> RunScript(const Options& options,
                                                             const std::string& script) {
  const std::string result = options.folder + "/result.txt";
  std::error_code ignored;
  std::filesystem::remove(Local(result), ignored);
  const std::string whole = "cd '" + options.folder + "' && rm -f partial.txt && " + script +
                            " && mv partial.txt result.txt";
  // Under Wine a Unix child comes without a process handle, so only its result file tells.
  platform::ChildProcess child = platform::ChildProcess::Start("/bin/sh", {"-c", whole});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(Local(result))) {
    if (std::chrono::steady_clock::now() > deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ifstream in(Local(result));
  std::pair<std::string, std::string> words;
  if (!(in >> words.first >> words.second))
    return std::nullopt;
  return words;
}

// `command data.bin`, timed by the shell: the digest it prints and the time it took.
std::optional<ToolRun> RunTool(const Options& options, const std::string& command) {
  const auto words =
      RunScript(options, "s=$(date +%s%N) && " + command + " data.bin > out.txt && " +
                             "e=$(date +%s%N) && head -c 64 out.txt > partial.txt && " +
                             "echo \" $((e - s))\" >> partial.txt");
  if (!words || words->first.size() != 64)
    return std::nullopt;
  return ToolRun{words->first, std::stod(words->second) / 1e9};
}

// OpenSSL's own in-memory figure for 1 MiB blocks, as the time 1 GiB would take: the CPU's
// limit for SHA-256 without any file.
std::optional<double> RunOpensslSpeed(const Options& options) {
  const auto words = RunScript(options,
                               "openssl speed -evp sha256 -bytes 1048576 -seconds 2 2>/dev/null |"
                               " tail -n 1 > partial.txt");
  if (!words || words->second.empty() || words->second.back() != 'k')
    return std::nullopt;
  const double bytes_per_second = std::stod(words->second) * 1000;
  return static_cast<double>(kBufferSize) / bytes_per_second;
}

double Rate(double seconds) {
  return static_cast<double>(kBufferSize) / (1 << 30) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: sha256_bench [--rounds N] [--folder UNIX_FOLDER]\n");
    return 2;
  }
  std::filesystem::remove_all(Local(options->folder));
  std::filesystem::create_directories(Local(options->folder));
  const std::vector<uint8_t> buffer = MakeBuffer();
  std::ofstream(Local(options->folder + "/data.bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(buffer.data()),
             static_cast<std::streamsize>(buffer.size()));

  const std::string expected = platform::Sha256Hex(HashInPieces(buffer, size_t{1} << 20));
  uint64_t sink = 0;
  std::string failure;
  std::map<std::string, std::vector<double>> times;
  const std::vector<std::pair<std::string, std::function<void()>>> contenders = {
      {"memory read", [&] { sink += ReadAll(buffer); }},
      {"ours, 1 MiB pieces",
       [&] {
         if (platform::Sha256Hex(HashInPieces(buffer, size_t{1} << 20)) != expected)
           failure = "ours in 1 MiB pieces differs";
       }},
      {"ours, 8 KiB pieces",
       [&] {
         if (platform::Sha256Hex(HashInPieces(buffer, size_t{8} << 10)) != expected)
           failure = "ours in 8 KiB pieces differs";
       }},
  };
  const std::vector<std::pair<std::string, std::string>> tools = {
      {"openssl dgst -sha256", "openssl dgst -sha256 -r"}, {"sha256sum", "sha256sum"}};

  for (int round = 0; round < options->rounds && failure.empty(); ++round) {
    // Odd rounds run the tools first, so that neither side always finds the caches warm.
    const auto run_contenders = [&] {
      for (const auto& [name, run] : contenders) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times[name].push_back(bench::Seconds(std::chrono::steady_clock::now() - start));
      }
    };
    const auto run_tools = [&] {
      const std::optional<double> speed = RunOpensslSpeed(*options);
      if (!speed) {
        failure = "openssl speed did not run";
        return;
      }
      times["openssl speed (memory)"].push_back(*speed);
      for (const auto& [name, command] : tools) {
        const std::optional<ToolRun> run = RunTool(*options, command);
        if (!run) {
          failure = name + " did not run";
          return;
        }
        if (run->hex != expected)
          failure = name + " gives " + run->hex + ", ours " + expected;
        times[name].push_back(run->seconds);
      }
    };
    if (round % 2 == 0) {
      run_contenders();
      run_tools();
    } else {
      run_tools();
      run_contenders();
    }
    std::printf("round %d:", round + 1);
    for (const auto& [name, values] : times)
      std::printf("  %s %.3f s", name.c_str(), values.back());
    std::printf("\n");
  }
  std::error_code ignored;
  std::filesystem::remove_all(Local(options->folder), ignored);
  if (!failure.empty()) {
    std::fprintf(stderr, "sha256_bench: %s\n", failure.c_str());
    return 1;
  }

  std::printf("\n1 GiB, %d rounds, medians (digest %s, read sum %llx):\n", options->rounds,
              expected.c_str(), static_cast<unsigned long long>(sink & 0xF));
  std::printf("| %-22s | %8s | %8s |\n", "what", "time", "GiB/s");
  for (const auto& [name, values] : times) {
    const double median = bench::Median(values);
    std::printf("| %-22s | %6.3f s | %8.2f |\n", name.c_str(), median, Rate(median));
  }
  const double read = bench::Median(times["memory read"]);
  for (const char* ours : {"ours, 1 MiB pieces", "ours, 8 KiB pieces"}) {
    const double time = bench::Median(times[ours]);
    std::printf(
        "%s: time ratio to openssl speed %.2f, to openssl dgst %.2f, to sha256sum "
        "%.2f, to the memory read %.1f\n",
        ours, time / bench::Median(times["openssl speed (memory)"]),
        time / bench::Median(times["openssl dgst -sha256"]),
        time / bench::Median(times["sha256sum"]), time / read);
  }
  return 0;
}
