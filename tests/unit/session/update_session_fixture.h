#pragma once

// The update session over a real share folder, a real client folder and a redirected temporary
// folder, inside the client's own process objects with host services of the test: message
// boxes and the main application's closes and starts are recorded, the waits counted, not
// slept.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "config/release_key.h"
#include "platform/client_paths.h"
#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "session/update_session.h"
#include "startup/client_process.h"
#include "support/captured_log.h"
#include "support/host_fakes.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "transport/file_crc.h"
#include "view/window_host.h"

namespace session_test {

inline void Set(config::ClientConfiguration& record, const std::string& field,
                const std::string& value) {
  ASSERT_EQ(config::SetRecordField(record, field, value), std::nullopt) << field;
}

inline std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

class VelloroFixture : public testing::Test {
 protected:
  static constexpr char kClientFileBytes[] = "client copy";

  void SetUp() override {
    platform::PrepareThisThread();
    test_support::WriteWholeFile(client_.File("app.dll"), kClientFileBytes);
    Set(record_, "primary.config.scheme", "file:");
    Set(record_, "primary.config.host", share_.File("update.xml"));
    Set(record_, "inbuilt_version", "1.2.0.0");
    Rebuild();
  }

  // A FileList naming the client's file: fetched when `matching` is false (its CRC differs),
  // not fetched when true.
  std::string FileList(bool matching) {
    const transport::FileCrc crc = transport::ComputeFileCrc(
        *process_->file_managers.GetFileManager(), client_.File("app.dll"));
    EXPECT_EQ(crc.error, 0u);
    const std::string server_crc = matching ? Hex(crc.crc) : Hex(crc.crc ^ 1);
    return "<FileList><Directory Name=\"" + client_.path() +
           "\"><File Name=\"app.dll\" Size=\"11\" ByCRC=\"True\" CRC=\"" + server_crc +
           "\"/></Directory></FileList>";
  }

  // Fresh process objects for an update client in a fresh folder (with its status file and its
  // main application), as in a new run of the client; its log is followed from here on.
  void Rebuild() {
    process_.reset();
    client_folder_ = std::make_unique<test_support::ScopedTempFolder>();
    test_support::WriteWholeFile(client_folder_->File("app.exe"), "the main application");
    const platform::ClientPaths paths =
        platform::ClientPaths::Of(client_folder_->File("update-client"), temp_.File(""));
    process_ = std::make_unique<startup::ClientProcess>(
        record_, paths, startup::HostServices{host_, clock_, message_boxes_, windows_},
        release_key_);
    const std::string log_path = client_folder_->File("client.log");
    process_->log.Open(log_path, false);
    process_->log.LogSection("Entries");
    log_.Follow(log_path);
  }

  void Serve(const std::string& document) {
    test_support::WriteWholeFile(share_.File("update.xml"), document);
  }

  session::Velloro& Session() { return process_->Session(); }

  [[nodiscard]] std::string DownloadFolder() const {
    return test_support::JoinPath(temp_.path(), "VelloroFiles");
  }

  test_support::ScopedTempFolder share_;
  test_support::ScopedTempFolder client_;
  test_support::ScopedTempFolder temp_;
  config::ClientConfiguration record_{};
  // None: the client takes descriptions unsigned.
  config::ReleaseKey release_key_;
  test_support::FakeClock clock_;
  test_support::RecordingMessageBoxes message_boxes_;
  test_support::RecordingHostApplication host_;
  window_model::NoWindowHost windows_{"a test without windows"};
  std::unique_ptr<test_support::ScopedTempFolder> client_folder_;
  std::unique_ptr<startup::ClientProcess> process_;
  test_support::LogFileReader log_;
};

}  // namespace session_test
