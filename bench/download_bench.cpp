// Downloads through CFileTransfer (with its CRC check) against `curl -s -o` of the same file
// from the same loopback nginx into the same folder, alternating in one run, for a 64 MiB and a
// 1 GiB file. Each fetch is a child process of its own, so wall times compare like for like
// and the peak resident memory (VmHWM) of ours is that of the fetch alone.
//
// The fetch goes through the client's HTTPFileDownloader, as a download run's would.
//
//   download_bench [--rounds N] [--folder DIR]     nginx on 127.0.0.1 only
//
// Not a test: CTest does not run it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/internet.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "support/crc32.h"
#include "transport/file_transfer.h"
#include "transport/http_file_downloader.h"
#include "transport/transfer_rate_meter.h"

namespace {

using bench::BenchFile;
using bench::MakeBenchFile;
using bench::Median;
using bench::Seconds;

constexpr char kTemporaryName[] = "UpdateFile1";
constexpr char kCurlCopyName[] = "curl_copy.bin";

// The peak resident set of this process, in KiB; 0 when unknown.
uint64_t PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Child mode: fetch PORT NAME SIZE CRC DOWNLOAD_FOLDER LOG REPORT. Writes "ok peak_kib".
int RunFetch(const std::vector<std::string>& args) {
  if (args.size() != 7)
    return 2;
  const uint16_t port = static_cast<uint16_t>(std::stoul(args[0]));
  PermissionManager::FileManagerFactory file_managers(
      0, [](const std::string&, uint32_t) { return false; });
  clientlog::ClientLog log(file_managers);
  log.Open(args[5], false);
  transport::ServerPair servers;
  servers.config.scheme = "http://";
  servers.config.host_path = "127.0.0.1/update.xml";
  servers.config.port = std::to_string(port);
  transport::HttpDownloaderOptions options;
  // Never used by a fetch, but no default site outside this machine either way.
  options.probe_sites = {"http://127.0.0.1:" + std::to_string(port) + "/"};
  options.pause = [](uint32_t) {};
  transport::HTTPFileDownloader downloader(
      servers, {log, [](const std::string& text) { return text; }}, std::move(options));
  const std::unique_ptr<support::Clock> clock = platform::CreateSystemClock();
  transport::TransferRateMeter meter(*clock);
  platform::SilentMessageBoxHost message_boxes;
  transport::CFileTransfer transfer(
      0, transport::FailureBoxes::kNone,
      {log, file_managers, [&] { return &downloader; }, meter, message_boxes});
  const bool ok = transfer.TransferFile(args[4], args[1], kTemporaryName,
                                        static_cast<uint32_t>(std::stoull(args[2])),
                                        static_cast<uint32_t>(std::stoul(args[3])));
  std::ofstream(args[6]) << (ok ? 1 : 0) << ' ' << PeakResidentKib() << '\n';
  return ok ? 0 : 1;
}

// Wall time of one program run; none when it failed.
std::optional<double> TimedRun(const std::string& program, const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  platform::ChildProcess child = platform::ChildProcess::Start(program, args);
  if (!child.IsStarted())
    return std::nullopt;
  const std::optional<uint32_t> code = child.Wait(600000);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (code != 0u) {
    child.Terminate();
    return std::nullopt;
  }
  return seconds;
}

struct Figures {
  std::vector<double> ours;
  std::vector<double> curl;
  uint64_t peak_kib = 0;
};

// One fetch through the client's transfer; false when it failed or was not verified.
bool FetchOurs(const std::string& self, uint16_t port, const BenchFile& file,
               const std::string& folder, Figures& figures) {
  const std::string download = folder + "/download";
  const std::string report = folder + "/report.txt";
  const std::optional<double> seconds =
      TimedRun(self, {"fetch", std::to_string(port), file.name, std::to_string(file.size),
                      std::to_string(file.crc), download, folder + "/fetch.log", report});
  int ok = 0;
  uint64_t peak_kib = 0;
  std::ifstream(report) >> ok >> peak_kib;
  (void)platform::RemoveFile(download + "/" + kTemporaryName);
  if (!seconds || ok != 1)
    return false;
  figures.ours.push_back(*seconds);
  figures.peak_kib = std::max(figures.peak_kib, peak_kib);
  return true;
}

bool FetchCurl(uint16_t port, const BenchFile& file, const std::string& folder, Figures& figures) {
  const std::string copy = folder + "/download/" + kCurlCopyName;
  const std::optional<double> seconds =
      TimedRun("curl", {"-s", "--noproxy", "*", "-o", copy,
                        "http://127.0.0.1:" + std::to_string(port) + "/" + file.name});
  const std::optional<uint64_t> size =
      platform::File::Open(copy, platform::kGenericRead, platform::kOpenExisting, 0).Size();
  (void)platform::RemoveFile(copy);
  if (!seconds || size != file.size)
    return false;
  figures.curl.push_back(*seconds);
  return true;
}

double Sum(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values)
    sum += value;
  return sum;
}

void Report(const BenchFile& file, const Figures& figures) {
  std::printf("%s (%llu MiB):\n", file.name.c_str(),
              static_cast<unsigned long long>(file.size >> 20));
  for (size_t i = 0; i < figures.ours.size(); ++i) {
    std::printf("  round %zu: ours %.3f s, curl %.3f s, ratio %.3f\n", i + 1, figures.ours[i],
                figures.curl[i], figures.ours[i] / figures.curl[i]);
  }
  std::printf("  total: ours %.3f s, curl %.3f s, ratio %.3f\n", Sum(figures.ours),
              Sum(figures.curl), Sum(figures.ours) / Sum(figures.curl));
  std::printf("  median: ours %.3f s, curl %.3f s, ratio %.3f; our peak RSS %llu KiB\n",
              Median(figures.ours), Median(figures.curl),
              Median(figures.ours) / Median(figures.curl),
              static_cast<unsigned long long>(figures.peak_kib));
}

struct Options {
  int rounds = 3;
  std::string folder;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.folder =
      platform::EnvironmentValue("TMPDIR").value_or("/tmp") + "/velloro-download-bench";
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
  const std::string& folder = options.folder;
  (void)platform::RemoveTree(folder);
  for (const char* sub : {"", "/www", "/tmp", "/download"})
    (void)platform::MakeDirectory(folder + sub);
  const BenchFile files[] = {MakeBenchFile(folder + "/www", "file_64m.bin", uint64_t{64} << 20),
                             MakeBenchFile(folder + "/www", "file_1g.bin", uint64_t{1} << 30)};
  bench::LoopbackNginx nginx;
  if (!nginx.Start(folder, folder + "/www")) {
    std::fprintf(stderr, "nginx did not start on 127.0.0.1\n");
    return 1;
  }
  std::printf("nginx on 127.0.0.1:%u, %d rounds, alternating which goes first\n", nginx.port(),
              options.rounds);
  for (const BenchFile& file : files) {
    Figures figures;
    for (int round = 0; round < options.rounds; ++round) {
      const bool ours_first = round % 2 == 0;
      bool ok = true;
      if (ours_first)
        ok = FetchOurs(self, nginx.port(), file, folder, figures);
      ok = ok && FetchCurl(nginx.port(), file, folder, figures);
      if (!ours_first)
        ok = ok && FetchOurs(self, nginx.port(), file, folder, figures);
      if (!ok) {
        std::fprintf(stderr, "a fetch of %s failed (see %s/fetch.log)\n", file.name.c_str(),
                     folder.c_str());
        return 1;
      }
    }
    Report(file, figures);
  }
  (void)platform::RemoveTree(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepToLoopback();
  if (argc > 1 && std::string(argv[1]) == "fetch")
    return RunFetch(std::vector<std::string>(argv + 2, argv + argc));
  return RunBench(argv[0], ParseOptions(argc, argv));
}
