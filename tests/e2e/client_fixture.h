#pragma once

// The real client as the end-to-end tests run it: embedded by the vendor tool with a record of
// the test's settings, started as a process in the background-check mode (under Wine for the
// Windows build) in a folder of its own, and judged by the log it leaves beside itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/background_program.h"
#include "support/scoped_environment.h"
#include "support/servers/loopback_servers.h"
#include "support/test_files.h"

namespace e2e_test {

using test_support::RunProgram;

// Where `text` first occurs in `log`, after `from`; fails the test when it does not. A `from`
// that was not found itself has failed already.
size_t Find(const std::string& log, const std::string& text, size_t from = 0);

// How often `part` occurs in `text`.
size_t Count(const std::string& text, const std::string& part);

// A client folder of its own per test, its temporary and Linux state folders redirected. The
// client's name is the test's, so that clients of parallel runs never share an instance mutex.
class ClientFixture : public testing::Test {
 protected:
  void SetUp() override;

  // A record field for the next RunClient, as the vendor tool's "--set FIELD=VALUE" takes it.
  void Set(const std::string& field, const std::string& value);
  // Embeds the settings, runs the client in the background-check mode and returns its log.
  std::string RunClient();
  // Embeds the settings into a client in the client folder and returns its path.
  std::string EmbedClient();
  // The client's log as it stands.
  [[nodiscard]] std::string ClientLog() const;
  // The download folder as the client names it for this test's temporary folder.
  [[nodiscard]] std::string DownloadFolder() const { return temp_.File("VelloroFiles"); }
  // File `number` of the download run as it arrived in the download folder; "" when it did not.
  [[nodiscard]] std::string FetchedFile(int number = 1) const;
  // A file of the client's folder, where the served documents install their files; "" when
  // it is not there.
  [[nodiscard]] std::string InstalledFile(const std::string& name) const;
  // Whether the download folder is still there (a successful installation removes it).
  [[nodiscard]] bool DownloadFolderExists() const;
  // The log's part of a successful silent installation, in order, from `from`.
  void ExpectInstalled(const std::string& log, size_t from) const;
  // Serves a silent release 2.0 of e2e-new.dll ("e2e new") into the client's folder, signed by
  // a key made here, which the next client carries, for the product the record names; the
  // primary configuration server is set to it. `extra` goes into the description's root.
  // `files` (name, bytes) in place of e2e-new.dll.
  void ServeSignedRelease(const std::string& extra = {},
                          const std::vector<std::pair<std::string, std::string>>& files = {
                              {"e2e-new.dll", "e2e new"}});
  // A release of 300 small files (name, bytes), for an installation that takes a while.
  [[nodiscard]] static std::vector<std::pair<std::string, std::string>> ManyFileRelease();
  struct KilledServiceRun {
    std::string pipe;
    // The service's staging folder, where its backups appear.
    std::string staging;
    // Runs the client in the background-check mode to its end, as its user.
    std::function<void()> run_client;
    // Gives the downloads laid for the run to the client's user (none: they are the test's).
    std::function<void()> own_downloads;
    // Kills the service's process, and starts it again; false when that failed.
    std::function<bool()> kill;
    std::function<bool()> restart;
  };
  // With ManyFileRelease served and the old files of the same names laid in the client's
  // folder, kills the service during its installation (tried until the kill lands between
  // the first change and the last), expects the restarted service to have put the old release
  // back from its own journal, and the next run to install the release whole.
  void ExpectKilledServiceInstallationRepaired(const KilledServiceRun& run);
  // The folder the signed release is served from.
  [[nodiscard]] std::string SignedReleaseFolder() const;

  test_support::LoopbackServers servers_;
  test_support::ScopedTempFolder client_;
  test_support::ScopedTempFolder temp_;
  test_support::ScopedEnvironment tmpdir_{"TMPDIR", temp_.path()};
  test_support::ScopedEnvironment tmp_{"TMP", temp_.path()};
  test_support::ScopedEnvironment temp_variable_{"TEMP", temp_.path()};
  // Read by the Linux build only: the registry store, password key and runtime files.
  test_support::ScopedEnvironment registry_{"VELLORO_REGISTRY_DIR", temp_.File("registry")};
  test_support::ScopedEnvironment key_file_{"VELLORO_KEY_FILE", temp_.File("key")};
  test_support::ScopedEnvironment runtime_{"VELLORO_RUNTIME_DIR", temp_.File("run")};
  std::vector<std::string> settings_;
  // A public key file the next RunClient embeds ("--public-key"); none when empty.
  std::string public_key_file_;
  std::string client_name_;
  test_support::ScopedTempFolder keys_;
};

}  // namespace e2e_test
