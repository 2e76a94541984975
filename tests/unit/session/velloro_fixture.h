/*
 * Wires a session::Velloro to real files and folders. SetUp writes the client's app.dll, fills
 * record_ and calls Rebuild, which makes the parts. A test then publishes an update document with
 * Serve, for which FileList can supply the file section, and drives the session that Session()
 * creates on first use. The effects can be read from the folders, message_boxes_ and waits_.
 * Rebuild starts again over a fresh status folder, while record_, the share and the client folder
 * stay as they are.
 */
#pragma once

// The update session over a real share folder, a real client folder, a redirected temporary
// folder and the real session parts, built as the client builds them. Message boxes are
// recorded and the download run's waits are counted, not slept.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "items/download_items.h"
#include "platform/tick_clock.h"
#include "platform/xml_dom.h"
#include "session/client_status.h"
#include "session/screen_texts.h"
#include "session/variables.h"
#include "session/velloro.h"
#include "startup/run_context.h"
#include "startup/system_info.h"
#include "support/captured_log.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "transport/file_crc.h"
#include "transport/server_selection.h"
#include "transport/transfer_rate_meter.h"
#include "ui/message_box.h"

namespace session_test {

inline void Set(config::ClientConfiguration& record, const std::string& field,
                const std::string& value) {
  // Fails the test when the field is refused, but ASSERT_EQ returns from this helper only: the
  // caller goes on to its next line.
  ASSERT_EQ(config::SetRecordField(record, field, value), "") << field;
}

inline std::string Hex(uint32_t value) {
  char text[16];
  // Padded to eight digits, so 0x1A2B gives 00001A2B.
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

struct ShownMessageBox {
  intptr_t owner;
  std::string text;
  std::string caption;
};

class RecordingMessageBoxHost final : public ui::IMessageBoxHost {
 public:
  int32_t ShowMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                         uint32_t style) override {
    shown.push_back({owner, text, caption});
    // The answer is worked out from the style, so no test stops to wait for a user.
    return platform::DefaultMessageBoxAnswer(style);
  }
  std::vector<ShownMessageBox> shown;
};

class VelloroFixture : public testing::Test {
 protected:
  static constexpr char kClientFileBytes[] = "client copy";

  void SetUp() override {
    platform::EnsureComForThisThread();
    test_support::WriteWholeFile(client_.File("app.dll"), kClientFileBytes);
    Set(record_, "primary.config.scheme", "file:");
    Set(record_, "primary.config.host", share_.File("update.xml"));
    Set(record_, "inbuilt_version", "1.2.0.0");
    Rebuild();
  }

  // A FileList naming the client's file: fetched when `matching` is false (its CRC differs),
  // not fetched when true.
  std::string FileList(bool matching) {
    const transport::FileCrc crc =
        transport::ComputeFileCrc(*log_.file_managers().GetFileManager(), client_.File("app.dll"));
    EXPECT_EQ(crc.error, 0u);
    // Flipping the lowest bit guarantees a different CRC. The stated size, 11, is the length of
    // "client copy" in both cases, so for the file SetUp wrote only the CRC makes the difference.
    const std::string server_crc = matching ? Hex(crc.crc) : Hex(crc.crc ^ 1);
    return "<FileList><Directory Name=\"" + client_.path() +
           "\"><File Name=\"app.dll\" Size=\"11\" ByCRC=\"True\" CRC=\"" + server_crc +
           "\"/></Directory></FileList>";
  }

  // A fresh session and parts over a fresh status folder, as in a new run of the client.
  void Rebuild() {
    // Goes backwards through the dependencies: the session was given the parts, and the parts the
    // folder's path. A reference obtained from Session() earlier dangles after this.
    session_.reset();
    parts_.reset();
    status_folder_ = std::make_unique<test_support::ScopedTempFolder>();
    parts_ = std::make_unique<Parts>(record_, log_, status_folder_->path());
  }

  void Serve(const std::string& document) {
    test_support::WriteWholeFile(share_.File("update.xml"), document);
  }

  session::Velloro& Session() {
    if (!session_) {
      session_ = std::make_unique<session::Velloro>(session::VelloroParts{
          record_, log_.log(), parts_->servers, parts_->status, parts_->screen_texts, parts_->items,
          parts_->run_context, log_.file_managers(), parts_->rate_meter, message_boxes_,
          [this](uint32_t milliseconds) { waits_.push_back(milliseconds); }, finishing_});
    }
    return *session_;
  }

  [[nodiscard]] std::string DownloadFolder() const {
    return test_support::JoinPath(temp_.path(), "VelloroFiles");
  }

  struct Parts {
    // Members are built in the order they are declared, not in the order of this list. variables
    // and screen_texts therefore receive status and run_context before those are constructed, and
    // their constructors must not use them yet. The lambda given to servers captures this, so a
    // Parts object must stay where it was created.
    Parts(const config::ClientConfiguration& record, test_support::CapturedLog& log,
          const std::string& client_folder)
        : rate_meter(*clock),
          variables(record, system_info, status, log.file_managers(), log.log()),
          screen_texts(variables, run_context),
          run_context(record, log.log()),
          items(system_info, log.log(), log.file_managers()),
          status(record, log.log(), log.file_managers(), run_context, client_folder),
          servers(record, {log.log(), [this](const std::string& text) {
                             return variables.ReplaceVariables(text);
                           }}) {}

    std::unique_ptr<platform::TickClock> clock = platform::CreateProcessClock();
    transport::TransferRateMeter rate_meter;
    startup::SystemInfo system_info;
    session::VariableReplacer variables;
    session::ScreenTexts screen_texts;
    startup::RunContext run_context;
    items::DownloadItems items;
    session::ClientStatus status;
    transport::ServerSelection servers;
  };

  test_support::ScopedTempFolder share_;
  test_support::ScopedTempFolder client_;
  test_support::ScopedTempFolder temp_;
  // All three variables point at temp_, which must be declared before them because they take its
  // path.
  test_support::ScopedEnvironment tmpdir_{"TMPDIR", temp_.path()};
  test_support::ScopedEnvironment tmp_{"TMP", temp_.path()};
  test_support::ScopedEnvironment temp_variable_{"TEMP", temp_.path()};
  config::ClientConfiguration record_{};
  test_support::CapturedLog log_;
  RecordingMessageBoxHost message_boxes_;
  std::vector<uint32_t> waits_;
  // Set before the session is first used.
  session::FinishingServices finishing_;
  std::unique_ptr<test_support::ScopedTempFolder> status_folder_;
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<session::Velloro> session_;
};

}  // namespace session_test
