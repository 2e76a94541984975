// Extraction of a 200 MiB archive of 2,000 deflated entries through StandardFileManagement::Unzip
// against `unzip -o -q` into the same kind of fresh folder, alternating in one run. Each
// extraction is a child process of its own, so wall times compare like for like. The content is
// made to look like an application's files: text, tables of numbers and some noise, in folders,
// files from 2 KiB to 1 MiB; it deflates to about half.
//
//   unzip_bench [--rounds N] [--folder DIR]
//
// Not a test: CTest does not run it. Needs Info-ZIP's unzip on the search path.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "permission_manager/standard_file_management.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kEntries = 2000;
constexpr uint64_t kTotalBytes = uint64_t{200} << 20;

// splitmix64: the same archive on every run and machine.
class Random {
 public:
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

 private:
  uint64_t state_ = 20240601;
};

std::vector<std::string> Vocabulary(Random& random) {
  std::vector<std::string> words;
  for (int i = 0; i < 600; ++i) {
    std::string word;
    const size_t length = 2 + random.Next() % 9;
    for (size_t k = 0; k < length; ++k)
      word.push_back(static_cast<char>('a' + random.Next() % 26));
    words.push_back(word);
  }
  return words;
}

// Blocks of 4 KiB: six in ten text, three a table of slowly growing numbers, one noise.
std::string Content(Random& random, const std::vector<std::string>& words, size_t size) {
  std::string out;
  out.reserve(size + 4096);
  while (out.size() < size) {
    const uint64_t kind = random.Next() % 10;
    const size_t end = out.size() + 4096;
    if (kind < 6) {
      while (out.size() < end) {
        out += words[random.Next() % words.size()];
        out += random.Next() % 12 == 0 ? '\n' : ' ';
      }
    } else if (kind < 9) {
      uint32_t value = static_cast<uint32_t>(random.Next());
      while (out.size() < end) {
        value += static_cast<uint32_t>(random.Next() % 64);
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
      }
    } else {
      while (out.size() < end) {
        const uint64_t noise = random.Next();
        out.append(reinterpret_cast<const char*>(&noise), sizeof noise);
      }
    }
  }
  out.resize(size);
  return out;
}

void MakeArchive(const std::string& path) {
  Random random;
  const std::vector<std::string> words = Vocabulary(random);
  // Sizes spread evenly on a log scale from 2 KiB to 1 MiB, scaled to the total.
  std::vector<double> weights(kEntries);
  double sum = 0;
  for (double& weight : weights) {
    weight = std::exp(std::log(2048.0) + random.Unit() * (std::log(1048576.0) - std::log(2048.0)));
    sum += weight;
  }
  std::vector<test_support::ZipEntry> entries;
  uint64_t placed = 0;
  for (size_t i = 0; i < kEntries; ++i) {
    const uint64_t size = i + 1 == kEntries ? kTotalBytes - placed
                                            : static_cast<uint64_t>(weights[i] / sum * kTotalBytes);
    placed += size;
    const std::string name = "app/module" + std::to_string(i % 40) + "/part" +
                             std::to_string(i / 40 % 5) + "/file" + std::to_string(i) + ".dat";
    entries.push_back(test_support::ZipFile(name, Content(random, words, size),
                                            test_support::ZipMethod::kDeflated));
  }
  const std::string bytes = test_support::ZipArchive(entries);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Child mode: extract ARCHIVE FOLDER. Exit code 0 when every entry was extracted.
int RunExtract(const std::string& archive, const std::string& folder) {
  PermissionManager::StandardFileManagement manager;
  return manager.Unzip(archive, folder) == static_cast<int32_t>(kEntries) ? 0 : 1;
}

std::optional<double> TimedRun(const std::string& program, const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  platform::ChildProcess child = platform::ChildProcess::Start(program, args);
  if (!child.IsStarted())
    return std::nullopt;
  const std::optional<uint32_t> code = child.Wait(600000);
  const auto end = std::chrono::steady_clock::now();
  if (code != 0u)
    return std::nullopt;
  return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Both trees hold the same files with the same bytes and last-write times; what differs, if
// anything, is printed.
bool SameTrees(const fs::path& ours, const fs::path& theirs) {
  size_t files = 0;
  size_t differences = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(theirs)) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    const fs::path mine = ours / entry.path().lexically_relative(theirs);
    std::ifstream a(mine, std::ios::binary);
    std::ifstream b(entry.path(), std::ios::binary);
    const bool same_bytes = a && std::equal(std::istreambuf_iterator<char>(a), {},
                                            std::istreambuf_iterator<char>(b), {});
    std::error_code error;
    const bool same_time = fs::last_write_time(mine, error) == entry.last_write_time();
    if (!same_bytes || !same_time) {
      if (++differences <= 5)
        std::printf("  differs (%s): %s\n", same_bytes ? "time" : "bytes", mine.c_str());
    }
  }
  std::printf("  compared %zu files with unzip's: %zu differ\n", files, differences);
  return files == kEntries && differences == 0;
}

struct Options {
  int rounds = 3;
  std::string folder;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.folder = platform::EnvironmentValue("TMPDIR").value_or("/tmp") + "/velloro-unzip-bench";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rounds")
      options.rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (name == "--folder")
      options.folder = argv[i + 1];
  }
  return options;
}

int RunBench(const std::string& self, const Options& options) {
  const fs::path folder = options.folder;
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string archive = (folder / "bench.zip").string();
  const auto made = std::chrono::steady_clock::now();
  MakeArchive(archive);
  std::printf("archive: %zu entries, %llu MiB of content, %llu MiB on disk (made in %.1f s)\n",
              kEntries, static_cast<unsigned long long>(kTotalBytes >> 20),
              static_cast<unsigned long long>(fs::file_size(archive) >> 20),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count());

  std::vector<double> ours;
  std::vector<double> theirs;
  const fs::path our_folder = folder / "ours";
  const fs::path their_folder = folder / "unzip";
  for (int round = 0; round < options.rounds; ++round) {
    // Alternating which goes first, so neither always meets the other's dirty pages.
    for (int turn = 0; turn < 2; ++turn) {
      const bool our_turn = (turn == 0) == (round % 2 == 0);
      const fs::path& target = our_turn ? our_folder : their_folder;
      fs::remove_all(target);
      const std::optional<double> seconds =
          our_turn ? TimedRun(self, {"extract", archive, target.string()})
                   : TimedRun("unzip", {"-o", "-q", archive, "-d", target.string()});
      if (!seconds) {
        std::fprintf(stderr, "unzip_bench: %s failed\n", our_turn ? "our extraction" : "unzip");
        return 1;
      }
      (our_turn ? ours : theirs).push_back(*seconds);
    }
    std::printf("  round %d: ours %.3f s, unzip %.3f s, ratio %.3f\n", round + 1, ours.back(),
                theirs.back(), ours.back() / theirs.back());
  }
  const bool same = SameTrees(our_folder, their_folder);
  std::printf("median: ours %.3f s, unzip %.3f s, ratio %.3f (ours / unzip)\n", Median(ours),
              Median(theirs), Median(ours) / Median(theirs));
  fs::remove_all(folder);
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "extract")
    return RunExtract(argv[2], argv[3]);
  return RunBench(fs::canonical("/proc/self/exe").string(), ParseOptions(argc, argv));
}
