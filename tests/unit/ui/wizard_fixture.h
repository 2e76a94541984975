#pragma once

// The wizard over the client's own process objects, with a share folder as the update server,
// a real client folder, the tests' scripted view as the window host and a clock the test moves.
// The wizard runs on a thread of its own, as on the main thread of a client; the test acts on it
// through the view.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "platform/client_paths.h"
#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "startup/client_process.h"
#include "support/captured_log.h"
#include "support/clock.h"
#include "support/fake_clock.h"
#include "support/host_fakes.h"
#include "support/scoped_environment.h"
#include "support/scripted_view.h"
#include "support/test_files.h"
#include "ui/page_manager.h"

namespace ui_test {

class WizardFixture : public testing::Test {
 protected:
  void SetUp() override {
    platform::PrepareThisThread();
    Set("primary.config.scheme", "file:");
    Set("primary.config.host", share_.File("update.xml"));
    Set("inbuilt_version", "1.0");
    Set("application_name", "Sample");
    Set("company_name", "Sample Company");
    Set("company_url", "http://127.0.0.1:9/");
    Set("company_email", "support@127.0.0.1");
    Set("main_executable", "app.exe");
    Set("ask_before_cancel", "1");
    Set("check_before_launch", "1");
    Set("check_now_switch", "checknow");
    Set("check_background_switch", "background");
  }

  void TearDown() override {
    view_.EndAll();
    if (runner_.joinable())
      runner_.join();
    wizard_.reset();
    process_.reset();
  }

  void Set(const std::string& field, const std::string& value) {
    ASSERT_EQ(config::SetRecordField(record_, field, value), std::nullopt) << field;
  }

  // The process objects of a client started with `command_line`, its log followed.
  void Build(const std::string& command_line) {
    test_support::WriteWholeFile(client_.File("app.exe"), "the main application");
    // Named after its folder, so that no other test process takes the same instance mutex.
    const platform::ClientPaths paths = platform::ClientPaths::Of(
        client_.File(platform::ClientPaths::Of(client_.path(), "").client_base_name),
        temp_.File(""));
    process_ = std::make_unique<startup::ClientProcess>(
        record_, paths, startup::HostServices{host_, clock_, message_boxes_, view_});
    const std::string log_path = client_.File("client.log");
    process_->log.Open(log_path, false);
    process_->log.LogSection("Entries");
    log_.Follow(log_path);
    process_->run_context.ParseCommandLine(command_line, 1);
  }

  // Builds (unless done) and starts the wizard on its thread, as the entry point runs it.
  void Start(const std::string& command_line = "checknow") {
    if (!process_)
      Build(command_line);
    wizard_ = std::make_unique<ui::PageManager>(process_->wizard_parts, process_->Session());
    runner_ = std::thread([this] { wizard_->Run(); });
  }

  // Waits until the wizard has closed.
  void Join() {
    ASSERT_TRUE(view_.WaitForEnd()) << "the wizard is still open";
    runner_.join();
  }

  void Serve(const std::string& document) {
    test_support::WriteWholeFile(share_.File("update.xml"), document);
  }

  // A description offering `version`, with `more` inside the root.
  [[nodiscard]] static std::string Document(const std::string& version, const std::string& more) {
    return "<?xml version=\"1.0\"?><Velloro><UpdateVersion>" + version + "</UpdateVersion>" + more +
           "</Velloro>";
  }

  // A file list of files on the share, installed into the client folder.
  [[nodiscard]] std::string FileList(const std::vector<std::string>& names,
                                     const std::vector<size_t>& sizes) {
    std::string list = "<FileList><Directory Name=\"" + client_.path() + "\">";
    for (size_t i = 0; i < names.size(); ++i) {
      test_support::WriteWholeFile(share_.File(names[i]), std::string(sizes[i], 'x'));
      list += "<File Name=\"" + names[i] + "\" Size=\"" + std::to_string(sizes[i]) + "\"/>";
    }
    return list + "</Directory></FileList>";
  }

  [[nodiscard]] std::string Log() { return log_.Entries(); }
  [[nodiscard]] std::string String(uint32_t id) const {
    return process_->screen_texts.GetString(id);
  }

  // English texts, whatever the machine's language.
  test_support::ScopedEnvironment language_{"LANGUAGE", ""};
  test_support::ScopedEnvironment locale_{"LC_ALL", "en_US.UTF-8"};
  test_support::ScopedTempFolder share_;
  test_support::ScopedTempFolder client_;
  test_support::ScopedTempFolder temp_;
  config::ClientConfiguration record_{};
  test_support::FakeClock clock_;
  test_support::RecordingMessageBoxes message_boxes_;
  test_support::RecordingHostApplication host_;
  test_support::ScriptedView view_{clock_};
  std::unique_ptr<startup::ClientProcess> process_;
  std::unique_ptr<ui::PageManager> wizard_;
  std::thread runner_;
  test_support::LogFileReader log_;
};

}  // namespace ui_test
