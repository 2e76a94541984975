// A whole silent update of the real Linux client (the check, every download with its size and
// CRC checks, the installation with its journal) from a loopback nginx, against `curl -s -o` of
// the same bytes into the same file system, alternating in one run. Two releases: one file of
// 1 GiB, and 2,000 files of 200 MiB in all in 20 folders. The client is this build's
// velloro-client with a record of the benchmark's settings, started as a scheduled
// CheckBackground run would be; curl is one process fetching the document and every file over
// one connection, as the client does, from a config file of url/output pairs. Each round both
// start from an old release of the same names (on the disk, synced), which the client replaces
// and curl writes over.
//
// The update run waits 500 ms before each file and 750 ms after the installation. By default
// the client runs with wait_skipper preloaded, which returns from exactly those sleeps at once
// and counts them: the client's time is then its own work, and the waits it would have taken
// are reported apart. With --waits real the client sleeps them; they are counted from its log
// and taken off its time, together with what a 500 ms sleep overshoots here (measured), which
// 2,000 waits add up to seconds of noise. Each program is a child of its own, so the peak
// resident memory (wait4's ru_maxrss) is the client's alone.
//
// The release is signed: its description names the product and gives every file's SHA-256,
// velloro-config signs it with a key pair made in the run, and the client carries the public
// key, so the direct runs check the signature and every file's SHA-256 as well.
//
// With --through-service each round also runs the client through the permission manager: the
// same embedded executable started with -PermissionManagerRun as this user (not through
// systemd), its socket folder, its state folder and every other machine-wide setting in the
// benchmark's folder. The client downloads and checks as directly; it hands the service the
// signed description when the first download has arrived and names every download as it
// arrives, and the service copies each into a folder of its own while hashing it (while the
// client still checks it), then on INSTALL installs the copies that are the release's. The piped
// run must log "Permission Manager Service is active" and that the service installs, the direct one
// "inactive.".
//
// With --wine the client is the Windows build's (build/windows beside this one), run under Wine
// by scripts/wine-run in a prefix of the benchmark's own, and the release installs into Z:,
// the Linux root. The waits are slept (wait_skipper reaches no Windows program) and taken off.
// Through the service means the installed service of Wine's service manager: installed with
// -PermissionManagerInstall before each piped run and uninstalled after it, so that the
// direct runs find no pipe.
//
//   update_bench [--rounds N] [--folder DIR] [--release big|many] [--files N]
//                [--waits skipped|real] [--through-service] [--wine] [--keep]
//
// nginx on 127.0.0.1 only. Not a test: CTest does not run it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/service_state_folder.h"
#include "support/crc32.h"
#include "support/text.h"

extern char** environ;

namespace {

using bench::BenchFile;
using bench::Median;
using bench::Seconds;

constexpr uint32_t kWaitBeforeFileMs = 500;
constexpr uint32_t kWaitAfterInstallationMs = 750;
// The record's application_name, and the Product the release is signed for.
constexpr char kProduct[] = "Velloro Bench";
constexpr char kVersion[] = "2.0";

struct Release {
  std::string name;              // its folder below www/ and app/
  std::vector<BenchFile> files;  // names relative to the release folder, with "/"
  uint64_t bytes = 0;
};

struct Run {
  bool ok = false;
  double seconds = 0;
  uint64_t peak_kib = 0;
};

// This process's environment with the NAME=VALUE entries of `extra` in place of its own.
std::vector<char*> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<char*> envp;
  for (const std::string& entry : extra)
    envp.push_back(const_cast<char*>(entry.c_str()));
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view own(*entry);
    bool replaced = false;
    for (const std::string& added : extra)
      replaced = replaced || own.starts_with(added.substr(0, added.find('=') + 1));
    if (!replaced)
      envp.push_back(*entry);
  }
  envp.push_back(nullptr);
  return envp;
}

// One program to its end, with its wall time and peak resident memory (of it alone); `extra`
// holds NAME=VALUE entries that replace or add to this process's environment for it. With an
// `output` file, its standard output and error go there.
Run TimedRun(const std::vector<std::string>& command, const std::vector<std::string>& extra = {},
             const std::string& output = {}) {
  std::vector<char*> argv;
  for (const std::string& part : command)
    argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp = EnvironmentWith(extra);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid)
    return {};
  Run run;
  run.seconds = Seconds(std::chrono::steady_clock::now() - start);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peak_kib = static_cast<uint64_t>(usage.ru_maxrss);
  return run;
}

std::string ParentOf(const std::string& path) {
  return path.substr(0, path.find_last_of('/'));
}

void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    (void)platform::MakeDirectory(path.substr(0, slash));
  }
  (void)platform::MakeDirectory(path);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The client's log (UTF-16LE after its byte-order mark) as UTF-8.
std::string LogText(const std::string& path) {
  const std::string bytes = ReadAll(path);
  std::u16string units;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return support::Utf16ToUtf8(units);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

std::optional<uint32_t> FileCrc(const std::string& path, uint64_t& size) {
  platform::File file =
      platform::File::Open(path, platform::kGenericRead, platform::kOpenExisting, 0);
  if (!file.IsOpen())
    return std::nullopt;
  std::vector<char> piece(1 << 20);
  uint32_t crc = 0;
  size = 0;
  uint32_t count = 0;
  while (file.Read(piece.data(), static_cast<uint32_t>(piece.size()), count) && count > 0) {
    crc = support::Crc32Update(crc, piece.data(), count);
    size += count;
  }
  return crc;
}

// The SHA-256 of a file, as the description gives it; empty when it cannot be read.
std::string FileSha256(const std::string& path) {
  platform::File file =
      platform::File::Open(path, platform::kGenericRead, platform::kOpenExisting, 0);
  if (!file.IsOpen())
    return {};
  platform::Sha256 hash;
  std::vector<char> piece(1 << 20);
  uint32_t count = 0;
  while (file.Read(piece.data(), static_cast<uint32_t>(piece.size()), count) && count > 0)
    hash.Update(piece.data(), count);
  return platform::Sha256Hex(hash.Finish());
}

// Every file of the release, byte for byte (by size and CRC), below `folder`.
bool Holds(const std::string& folder, const Release& release) {
  for (const BenchFile& file : release.files) {
    uint64_t size = 0;
    if (FileCrc(folder + "/" + file.name, size) != file.crc || size != file.size)
      return false;
  }
  return true;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The release on the server with its update description (unsigned yet, and naming no
// product); its files in folders of 100.
Release MakeRelease(const std::string& www, const std::string& app, const std::string& name,
                    size_t count, uint64_t total) {
  Release release{name, {}, 0};
  const std::string folder = www + "/" + name;
  MakeFolders(folder);
  std::string list;
  for (size_t i = 0; i < count; ++i) {
    const std::string sub = count == 1 ? "" : "d" + std::to_string(i / 100);
    if (i % 100 == 0 && !sub.empty())
      MakeFolders(folder + "/" + sub);
    // Sizes spread from 1 KiB to twice the mean, deterministically.
    const uint64_t mean = total / count;
    const uint64_t size = count == 1 ? total : 1024 + (i * 2654435761u) % (2 * mean - 2048);
    const std::string file_name = count == 1 ? "big.bin" : "f" + std::to_string(i) + ".bin";
    const std::string relative = sub.empty() ? file_name : sub + "/" + file_name;
    BenchFile file = bench::MakeBenchFile(folder, relative, size, i + 1);
    file.name = relative;
    release.bytes += size;
    if (i % 100 == 0) {
      if (i > 0)
        list += "</Directory>";
      list += "<Directory Name=\"" + app + "/" + name + (sub.empty() ? "" : "/" + sub) + "\">";
    }
    list += "<File Name=\"" + file_name + "\" Src=\"" + (sub.empty() ? "" : sub + "/") +
            "\" Size=\"" + std::to_string(size) + "\" CRC=\"" + Hex(file.crc) + "\" SHA256=\"" +
            FileSha256(folder + "/" + relative) + "\"/>";
    release.files.push_back(file);
  }
  std::ofstream(folder + "/update.xml")
      << "<?xml version=\"1.0\"?><Velloro><UpdateVersion>" << kVersion
      << "</UpdateVersion><UpdateType>Silent</UpdateType><Restart>No restart</Restart><FileList>"
      << list << "</Directory></FileList></Velloro>\n";
  return release;
}

// The old release that is replaced, below `folder`: the same names, other bytes. On the disk
// before the clock starts, as an installed release is: then removing or truncating it costs
// what it costs there, and nothing of the previous round is left to write back.
void LayOldRelease(const std::string& folder, const Release& release) {
  (void)platform::RemoveTree(folder);
  for (size_t i = 0; i < release.files.size(); ++i) {
    const std::string path = folder + "/" + release.files[i].name;
    if (i % 100 == 0)
      MakeFolders(ParentOf(path));
    std::ofstream(path, std::ios::binary) << "old release " << i;
  }
  sync();
}

struct Layout {
  std::string folder;
  std::string skipper;  // wait_skipper's library; empty: the client sleeps its waits
  std::string www;
  std::string app;
  std::string temporary;  // the client's TMPDIR: its download folder is below it
  std::string curl;
  std::string service;     // the permission manager's folder (socket, stop event)
  std::string no_service;  // an empty one, named to the direct runs
  // The service's own folders (installed version, staging): only root's and ours above it.
  std::string service_state;
  std::string release_key;  // the secret key; its public key is release_key + ".pub"
  uint32_t service_number = 0;
  uint16_t port = 0;
  // Under Wine: scripts/wine-run, and the folder of the benchmark's prefix (VELLORO_WINE_ROOT).
  std::string wine_run;
  std::string wine_root;
};

// The client started with `argument`, under Wine when the layout says so.
std::vector<std::string> ClientCommand(const Layout& layout, const std::string& client,
                                       const std::string& argument) {
  if (layout.wine_run.empty())
    return {client, argument};
  return {layout.wine_run, client, argument};
}

// The folders of the Windows client's that the benchmark looks into, below the prefix.
std::string WineDrive(const Layout& layout) {
  return layout.wine_root + "/prefix/drive_c";
}

// Removes the Windows client's download folder (below its user's temporary folder, which is
// C:\users\NAME\Temp in Wine's prefixes).
void RemoveWineDownloads(const Layout& layout) {
  std::error_code error;
  const std::filesystem::path users = WineDrive(layout) + "/users";
  for (const auto& user : std::filesystem::directory_iterator(users, error)) {
    for (const char* temporary : {"Temp", "AppData/Local/Temp"})
      std::filesystem::remove_all(user.path() / temporary / "VelloroFiles", error);
  }
}

// The installed service of Wine's service manager, for one piped run: installed and running
// when made, uninstalled when it goes.
class WineService {
 public:
  WineService(const std::string& client, const Layout& layout) : client_(client), layout_(layout) {
    const std::vector<std::string> extra = {"VELLORO_WINE_ROOT=" + layout.wine_root};
    const std::string output = layout.folder + "/service-output.txt";
    if (!TimedRun(ClientCommand(layout, client, "/PermissionManagerInstall"), extra, output).ok)
      return;
    // CheckInstalled ends with 1 while the service runs.
    for (int i = 0; i < 50 && !running_; ++i) {
      running_ =
          !TimedRun(ClientCommand(layout, client, "/PermissionManagerCheckInstalled"), extra).ok;
      if (!running_)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~WineService() {
    (void)TimedRun(ClientCommand(layout_, client_, "/PermissionManagerUninstall"),
                   {"VELLORO_WINE_ROOT=" + layout_.wine_root});
  }
  WineService(const WineService&) = delete;
  WineService& operator=(const WineService&) = delete;

  [[nodiscard]] bool running() const { return running_; }

 private:
  std::string client_;
  const Layout& layout_;
  bool running_ = false;
};

// The permission manager as a child of the benchmark's, serving the client beside it until
// it is stopped (SIGTERM, as systemd would) or goes out of scope, whatever the outcome.
class Service {
 public:
  Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  ~Service() { Stop(); }

  bool Start(const std::string& client, const Layout& layout) {
    // Its instance lock apart from the client's, as a service's of another user would be.
    const std::vector<std::string> extra = {
        "VELLORO_SERVICE_RUNTIME_DIR=" + layout.service,
        "VELLORO_SERVICE_STATE_DIR=" + layout.service_state,
        "VELLORO_RUNTIME_DIR=" + layout.folder + "/service-run"};
    std::vector<char*> envp = EnvironmentWith(extra);
    std::string program = client;
    std::string run_switch = "-PermissionManagerRun";
    char* argv[] = {program.data(), run_switch.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = layout.folder + "/service-output.txt";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = 0;
      return false;
    }
    // Up when its socket is there (and it has not ended).
    const std::string socket =
        layout.service + "/Velloro" + std::to_string(static_cast<int32_t>(layout.service_number));
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      if (platform::LookUpPath(socket) != platform::PathKind::kMissing)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // True when it ended of itself after the signal, within 15 s (it grants its connections 5 s).
  bool Stop() {
    if (pid_ == 0)
      return true;
    (void)kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 150 && !ended; ++i) {
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
      (void)kill(pid_, SIGKILL);
      (void)waitpid(pid_, &status, 0);
    }
    pid_ = 0;
    return ended && WIFEXITED(status);
  }

 private:
  pid_t pid_ = 0;
};

// velloro-config with `arguments`; false (its output shown) when it fails.
bool RunTool(const std::string& build, const Layout& layout,
             const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {build + "/velloro-config"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const std::string output = layout.folder + "/tool-output.txt";
  if (TimedRun(command, {}, output).ok)
    return true;
  std::fprintf(stderr, "velloro-config %s failed:\n%s\n", arguments.front().c_str(),
               ReadAll(output).c_str());
  return false;
}

// The release's description named for the product and signed, as a vendor publishes it.
bool SignRelease(const std::string& build, const Layout& layout, const Release& release) {
  return RunTool(build, layout,
                 {"sign", layout.www + "/" + release.name + "/update.xml", "--key",
                  layout.release_key, "--product", kProduct});
}

// This build's client with a record pointing at the release and the release key; its path.
std::optional<std::string> EmbedClient(const std::string& build, const Layout& layout,
                                       const Release& release) {
  const std::string folder = layout.folder + "/client-" + release.name;
  (void)platform::MakeDirectory(folder);
  const bool wine = !layout.wine_run.empty();
  const std::string client = folder + "/velloro-bench-" + release.name + (wine ? ".exe" : "");
  const std::string built =
      wine ? ParentOf(build) + "/windows/velloro-client.exe" : build + "/velloro-client";
  std::vector<std::string> command = {"embed", built,          "--out",
                                      client,  "--public-key", layout.release_key + ".pub"};
  for (const std::string& setting :
       {std::string("log_file=ClientLog.txt"), std::string("logging_enabled=1"),
        "application_name=" + std::string(kProduct),
        std::string("check_background_switch=Background"), std::string("inbuilt_version=1.0"),
        std::string("status_file=Status.xml"), std::string("primary.config.scheme=http://"),
        "permission_manager_number=" + std::to_string(layout.service_number),
        "primary.config.host=127.0.0.1:" + std::to_string(layout.port) + "/" + release.name +
            "/update.xml"}) {
    command.push_back("--set");
    command.push_back(setting);
  }
  if (!RunTool(build, layout, command))
    return std::nullopt;
  return client;
}

struct ClientRound {
  Run run;
  size_t files = 0;      // fetched, as the log counts them
  double waits = 0;      // the prescribed waits, in seconds
  bool skipped = false;  // the waits were skipped: `run` holds none of them
};

// The waits wait_skipper counted, as "500 N 750 M"; false when it wrote nothing.
bool ReadSkipped(const std::string& path, unsigned& before_file, unsigned& after_installation) {
  std::istringstream counts(ReadAll(path));
  unsigned ms_a = 0;
  unsigned ms_b = 0;
  return static_cast<bool>(counts >> ms_a >> before_file >> ms_b >> after_installation) &&
         ms_a == kWaitBeforeFileMs && ms_b == kWaitAfterInstallationMs;
}

void ShowLogTail(const std::string& path) {
  const std::string log = LogText(path);
  std::fprintf(stderr, "the end of its log:\n%s\n",
               log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
}

// The service's record of the version it installed last is the release's.
bool RecordsVersion(const Layout& layout) {
  // Under Wine the service keeps its folder where Windows has it.
  const std::string state =
      layout.wine_run.empty() ? layout.service_state : WineDrive(layout) + "/ProgramData/Velloro";
  return ReadAll(state + "/" + std::to_string(layout.service_number) + "/installed-version") ==
         kVersion;
}

std::optional<ClientRound> RunClient(const std::string& client, const Layout& layout,
                                     const Release& release, bool piped) {
  LayOldRelease(layout.app + "/" + release.name, release);
  const std::string folder = ParentOf(client);
  (void)platform::RemoveFile(folder + "/Status.xml");
  (void)platform::RemoveTree(layout.temporary + "/VelloroFiles");
  if (!layout.wine_run.empty())
    RemoveWineDownloads(layout);
  ClientRound round;
  const std::string counts = folder + "/skipped_waits.txt";
  (void)platform::RemoveFile(counts);
  std::vector<std::string> extra = {"VELLORO_SERVICE_RUNTIME_DIR=" +
                                    (piped ? layout.service : layout.no_service)};
  if (!layout.skipper.empty()) {
    extra.push_back("LD_PRELOAD=" + layout.skipper);
    extra.push_back("VELLORO_BENCH_WAITS=" + counts);
  }
  if (!layout.wine_run.empty())
    extra.push_back("VELLORO_WINE_ROOT=" + layout.wine_root);
  (void)platform::RemoveFile(folder + "/ClientLog.txt");
  std::optional<WineService> wine_service;
  if (piped && !layout.wine_run.empty()) {
    wine_service.emplace(client, layout);
    if (!wine_service->running()) {
      std::fprintf(stderr, "the service did not come up under Wine; its installation said:\n%s\n",
                   ReadAll(layout.folder + "/service-output.txt").c_str());
      return std::nullopt;
    }
  }
  round.run = TimedRun(ClientCommand(layout, client, "/Background"), extra);
  const std::string log = LogText(folder + "/ClientLog.txt");
  const std::string mode = piped ? "Permission Manager Service is active\r\n"
                                 : "Permission Manager Service is inactive.\r\n";
  if (log.find(mode) == std::string::npos) {
    std::fprintf(stderr, "the %s run's log does not say \"%s\"\n", piped ? "piped" : "direct",
                 mode.substr(0, mode.size() - 2).c_str());
    ShowLogTail(folder + "/ClientLog.txt");
    return std::nullopt;
  }
  // The same checks on both sides, and only the piped run has the service install.
  const bool verified = log.find("Signature verified with key") != std::string::npos;
  const bool by_service =
      log.find("\tThe Permission Manager Service installs the release\r\n") != std::string::npos;
  if (!verified || by_service != piped) {
    std::fprintf(stderr, "the %s run's log %s\n", piped ? "piped" : "direct",
                 !verified ? "has no verified signature"
                 : piped   ? "does not say that the service installs the release"
                           : "says that the service installs the release");
    ShowLogTail(folder + "/ClientLog.txt");
    return std::nullopt;
  }
  round.files = Count(log, "\tDownload file:\t");
  const bool installed = log.find("\r\nUpdate was successful!\r\n") != std::string::npos;
  round.waits =
      (round.files * kWaitBeforeFileMs + (installed ? kWaitAfterInstallationMs : 0)) / 1000.0;
  if (!round.run.ok || !installed || round.files != release.files.size() ||
      !Holds(layout.app + "/" + release.name, release)) {
    std::fprintf(stderr, "the update of %s failed\n", release.name.c_str());
    ShowLogTail(folder + "/ClientLog.txt");
    return std::nullopt;
  }
  if (piped && !RecordsVersion(layout)) {
    std::fprintf(stderr, "the service did not record version %s as installed\n", kVersion);
    return std::nullopt;
  }
  if (!layout.skipper.empty()) {
    // Every wait the log implies was skipped, and nothing else was.
    unsigned before_file = 0;
    unsigned after_installation = 0;
    if (!ReadSkipped(counts, before_file, after_installation) || before_file != round.files ||
        after_installation != 1) {
      std::fprintf(stderr, "the skipped waits (%s) do not match the log's %zu files\n",
                   ReadAll(counts).c_str(), round.files);
      return std::nullopt;
    }
    round.skipped = true;
  }
  return round;
}

std::optional<Run> RunCurl(const Layout& layout, const Release& release) {
  const std::string out = layout.curl + "/" + release.name;
  // curl writes over an old release too, as the client does.
  LayOldRelease(out, release);
  const std::string base = "http://127.0.0.1:" + std::to_string(layout.port) + "/" + release.name;
  const std::string config = layout.curl + "/" + release.name + ".cfg";
  {
    std::ofstream list(config);
    list << "create-dirs\n";
    // The description and its signature, as the client fetches them.
    for (const char* name : {"update.xml", "update.xml.sig"})
      list << "url = \"" << base << "/" << name << "\"\noutput = \"" << out << "/" << name
           << "\"\n";
    for (const BenchFile& file : release.files) {
      list << "url = \"" << base << "/" << file.name << "\"\noutput = \"" << out << "/" << file.name
           << "\"\n";
    }
  }
  const Run run = TimedRun({"curl", "-s", "--noproxy", "*", "--config", config});
  if (!run.ok || !Holds(out, release)) {
    std::fprintf(stderr, "curl's fetch of %s failed\n", release.name.c_str());
    return std::nullopt;
  }
  return run;
}

// What sleeping 500 ms costs beyond 500 ms here, in seconds: the client sleeps that way.
double SleepOvershoot() {
  constexpr int kSamples = 6;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSamples; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitBeforeFileMs));
  return (Seconds(std::chrono::steady_clock::now() - start) - kSamples * 0.5) / kSamples;
}

struct Options {
  int rounds = 3;
  std::string folder;
  std::string release;  // empty: both
  size_t files = 2000;
  bool real_waits = false;
  bool through_service = false;  // also through the permission manager, in the same rounds
  bool wine = false;             // the Windows client, under Wine
  bool keep = false;  // leaves the folder for a look at the logs (or a profiler's symbols)
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.folder = platform::EnvironmentValue("TMPDIR").value_or("/tmp") + "/velloro-update-bench";
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--keep") {
      options.keep = true;
      continue;
    }
    if (name == "--through-service") {
      options.through_service = true;
      continue;
    }
    if (name == "--wine") {
      options.wine = true;
      options.real_waits = true;
      continue;
    }
    if (i + 1 == argc)
      break;
    ++i;
    if (name == "--rounds")
      options.rounds = std::max(1, std::atoi(argv[i]));
    else if (name == "--folder")
      options.folder = argv[i];
    else if (name == "--release")
      options.release = argv[i];
    else if (name == "--waits")
      options.real_waits = std::string(argv[i]) == "real";
    else if (name == "--files")
      options.files = static_cast<size_t>(std::max(2, std::atoi(argv[i])));
  }
  return options;
}

// The bare limit of the same bytes on this machine: a plain copy of the served release into a
// fresh folder (cp, no network, no checks), in the same round.
std::optional<double> RunBareCopy(const Layout& layout, const Release& release) {
  const std::string out = layout.curl + "/copy-" + release.name;
  (void)platform::RemoveTree(out);
  const Run run = TimedRun({"cp", "-r", layout.www + "/" + release.name, out});
  (void)platform::RemoveTree(out);
  if (!run.ok) {
    std::fprintf(stderr, "the plain copy of %s failed\n", release.name.c_str());
    return std::nullopt;
  }
  return run.seconds;
}

// The client's time without its waits.
double NetSeconds(const ClientRound& round, double overshoot) {
  return round.skipped ? round.run.seconds
                       : round.run.seconds - round.waits - round.files * overshoot;
}

// `piped` holds the rounds through the permission manager, when there were any.
void Report(const Release& release, const std::vector<ClientRound>& ours,
            const std::vector<double>& curl, const std::vector<double>& copy, double overshoot,
            const std::vector<ClientRound>& piped) {
  std::printf("%s: %zu file%s, %.1f MiB\n", release.name.c_str(), release.files.size(),
              release.files.size() == 1 ? "" : "s", release.bytes / 1048576.0);
  std::vector<double> net;
  uint64_t peak_kib = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const ClientRound& round = ours[i];
    peak_kib = std::max(peak_kib, round.run.peak_kib);
    if (round.skipped) {
      net.push_back(round.run.seconds);
      std::printf("  round %zu: client %.3f s (waits skipped: %zu x 500 ms + 750 ms = %.3f s);",
                  i + 1, round.run.seconds, round.files, round.waits);
    } else {
      net.push_back(round.run.seconds - round.waits - round.files * overshoot);
      std::printf(
          "  round %zu: client %.3f s, of which waits %.3f s (+ %zu x %.3f ms overshoot) -> "
          "%.3f s;",
          i + 1, round.run.seconds, round.waits, round.files, overshoot * 1000, net.back());
    }
    std::printf(" curl %.3f s; ratio %.3f; cp %.3f s; client peak RSS %.1f MiB\n", curl[i],
                net.back() / curl[i], copy[i], round.run.peak_kib / 1024.0);
  }
  std::printf(
      "  median: client without the waits %.3f s, curl %.3f s, ratio %.3f; plain copy (cp) %.3f s, "
      "client/cp %.3f; waits reported apart %.3f s; client peak RSS %.1f MiB (largest round)\n",
      Median(net), Median(curl), Median(net) / Median(curl), Median(copy),
      Median(net) / Median(copy), ours.front().waits, peak_kib / 1024.0);
  if (piped.empty())
    return;
  std::vector<double> through;
  uint64_t piped_peak_kib = 0;
  for (size_t i = 0; i < piped.size(); ++i) {
    through.push_back(NetSeconds(piped[i], overshoot));
    piped_peak_kib = std::max(piped_peak_kib, piped[i].run.peak_kib);
    std::printf(
        "  round %zu through the service: client %.3f s -> %.3f s; direct %.3f s; "
        "through/direct %.3f; client peak RSS %.1f MiB\n",
        i + 1, piped[i].run.seconds, through.back(), net[i], through.back() / net[i],
        piped[i].run.peak_kib / 1024.0);
  }
  std::printf(
      "  median through the service: client %.3f s, direct %.3f s, through/direct %.3f, "
      "through/curl %.3f, through/cp %.3f; client peak RSS %.1f MiB (largest round)\n",
      Median(through), Median(net), Median(through) / Median(net), Median(through) / Median(curl),
      Median(through) / Median(copy), piped_peak_kib / 1024.0);
}

int RunBench(const std::string& build, const Options& options) {
  Layout layout;
  layout.folder = options.folder;
  if (options.wine) {
    layout.wine_run = ParentOf(ParentOf(build)) + "/scripts/wine-run";
    layout.wine_root = layout.folder + "/wine";
  }
  if (!options.real_waits && !options.wine) {
    layout.skipper = build + "/bench/libvelloro_wait_skipper.so";
    if (platform::ReadAttributes(layout.skipper) == platform::kInvalidFileAttributes) {
      std::fprintf(stderr, "%s is missing\n", layout.skipper.c_str());
      return 1;
    }
  }
  layout.www = layout.folder + "/www";
  layout.app = layout.folder + "/app";
  layout.temporary = layout.folder + "/tmp";
  layout.curl = layout.folder + "/curl";
  layout.service = layout.folder + "/service";
  layout.no_service = layout.folder + "/no-service";
  // Of this run alone: another benchmark's or a test's service keeps its own socket.
  layout.service_number = 7000000 + static_cast<uint32_t>(getpid()) % 1000000;
  for (const std::string& sub : {layout.folder, layout.www, layout.app, layout.temporary,
                                 layout.curl, layout.no_service, layout.folder + "/nginx-tmp"}) {
    MakeFolders(sub);
  }
  // The client's state stays in the benchmark's folder; its download folder is TMPDIR's.
  platform::SetEnvironmentValue("TMPDIR", layout.temporary);
  platform::SetEnvironmentValue("VELLORO_REGISTRY_DIR", layout.folder + "/registry");
  platform::SetEnvironmentValue("VELLORO_KEY_FILE", layout.folder + "/secret.key");
  platform::SetEnvironmentValue("VELLORO_RUNTIME_DIR", layout.folder + "/run");
  platform::SetEnvironmentValue("VELLORO_PROBE_SITES", "http://127.0.0.1:9/");
  // Nothing machine-wide: no /run/velloro, no unit folder, no systemctl of the machine's.
  platform::SetEnvironmentValue("VELLORO_SERVICE_RUNTIME_DIR", layout.no_service);
  platform::SetEnvironmentValue("VELLORO_SYSTEMD_UNIT_DIR", layout.folder + "/units");
  platform::SetEnvironmentValue("VELLORO_SYSTEMCTL", layout.folder + "/no-systemctl");
  // The service refuses a state folder that another user could swap; this process has the
  // service's user, so it sees what the service will see.
  layout.service_state = layout.folder + "/service-state";
  // Wine's service takes the Windows default (a Linux path would name a folder of drive C:).
  if (!options.wine)
    platform::SetEnvironmentValue("VELLORO_SERVICE_STATE_DIR", layout.service_state);
  if (options.through_service && !options.wine) {
    const platform::ServiceStateFolder state =
        platform::MakeServiceStateFolder(layout.service_state);
    if (!state.usable()) {
      std::fprintf(stderr, "the service could not use its state folder: %s\n",
                   state.refusal.c_str());
      return 1;
    }
  }
  layout.release_key = layout.folder + "/release.key";
  if (!RunTool(build, layout, {"keys", "--out", layout.release_key}))
    return 1;

  std::vector<Release> releases;
  // The Windows client reaches the Linux root as Z:.
  const std::string app = (options.wine ? "Z:" : "") + layout.app;
  if (options.release.empty() || options.release == "big")
    releases.push_back(MakeRelease(layout.www, app, "big", 1, uint64_t{1} << 30));
  if (options.release.empty() || options.release == "many")
    releases.push_back(MakeRelease(layout.www, app, "many", options.files,
                                   (uint64_t{200} << 20) * options.files / 2000));
  for (const Release& release : releases) {
    if (!SignRelease(build, layout, release))
      return 1;
  }
  bench::LoopbackNginx nginx;
  if (!nginx.Start(layout.folder + "/nginx-tmp", layout.www)) {
    std::fprintf(stderr, "nginx did not start on 127.0.0.1\n");
    return 1;
  }
  layout.port = nginx.port();
  const double overshoot = options.real_waits ? SleepOvershoot() : 0;
  std::printf("nginx on 127.0.0.1:%u, %d rounds, alternating which goes first; ", layout.port,
              options.rounds);
  if (options.real_waits)
    std::printf("the client sleeps its waits; a 500 ms sleep overshoots by %.3f ms here\n",
                overshoot * 1000);
  else
    std::printf("the client's waits are skipped and reported apart\n");
  for (const Release& release : releases) {
    const std::optional<std::string> client = EmbedClient(build, layout, release);
    if (!client) {
      std::fprintf(stderr, "velloro-config could not embed the client\n");
      return 1;
    }
    // The prefix is made by the first program Wine runs in it, before any clock starts.
    if (options.wine &&
        !TimedRun(ClientCommand(layout, *client, "/PermissionManagerCheckInstalled"),
                  {"VELLORO_WINE_ROOT=" + layout.wine_root})
             .ok) {
      std::fprintf(stderr, "the Windows client did not start under Wine\n");
      return 1;
    }
    Service service;
    if (options.through_service && !options.wine && !service.Start(*client, layout)) {
      std::fprintf(stderr, "the permission manager did not come up; its output:\n%s\n",
                   ReadAll(layout.folder + "/service-output.txt").c_str());
      return 1;
    }
    std::vector<ClientRound> ours;
    std::vector<ClientRound> piped;
    std::vector<double> curl;
    std::vector<double> copy;
    for (int round = 0; round < options.rounds; ++round) {
      // Even rounds: direct, (piped,) curl; odd rounds the other way round.
      std::vector<char> order = {'d'};
      if (options.through_service)
        order.push_back('p');
      order.push_back('c');
      if (round % 2 == 1)
        std::reverse(order.begin(), order.end());
      for (const char step : order) {
        if (step == 'c') {
          const std::optional<Run> theirs = RunCurl(layout, release);
          if (!theirs)
            return 1;
          curl.push_back(theirs->seconds);
          const std::optional<double> bare = RunBareCopy(layout, release);
          if (!bare)
            return 1;
          copy.push_back(*bare);
          continue;
        }
        const std::optional<ClientRound> mine = RunClient(*client, layout, release, step == 'p');
        if (!mine)
          return 1;
        (step == 'p' ? piped : ours).push_back(*mine);
      }
      (void)platform::RemoveTree(layout.curl + "/" + release.name);
    }
    if (options.through_service && !service.Stop())
      std::fprintf(stderr, "the permission manager did not end of itself after SIGTERM\n");
    Report(release, ours, curl, copy, overshoot, piped);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::KeepToLoopback();
  // The benchmark sits in build/<preset>/bench; the client and the tool one folder up.
  const std::string build = ParentOf(ParentOf(platform::ExecutablePath()));
  const Options options = ParseOptions(argc, argv);
  // The folder goes, before and after, whatever the outcome; the server has stopped by then.
  (void)platform::RemoveTree(options.folder);
  const int result = RunBench(build, options);
  if (options.wine) {
    // The prefix's server goes before its folder does.
    (void)TimedRun({ParentOf(ParentOf(build)) + "/scripts/wine-run", "--stop"},
                   {"VELLORO_WINE_ROOT=" + options.folder + "/wine"});
  }
  if (!options.keep)
    (void)platform::RemoveTree(options.folder);
  return result;
}
