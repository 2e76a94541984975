#include "ui/download_page.h"

#include <cstdio>

#include "items/phases.h"
#include "session/string_table.h"
#include "session/update_session.h"
#include "support/text.h"
#include "transport/transfer_rate_meter.h"
#include "ui/wizard_messages.h"
#include "view/window_templates.h"

namespace ui {
namespace {

// A short wait with little left is not worth a clock.
constexpr uint32_t kShortWaitSeconds = 3;
constexpr uint32_t kShortWaitBytes = 20000;

// The name after the last separator ("\" as on Windows, "/" too).
std::string FileNameOf(const std::string& path) {
  // "C:\app/b.dll" gives "b.dll"; a path without a separator comes back whole, and one ending in a
  // separator gives an empty name.
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

DownloadPage::DownloadPage(const WizardParts& parts, session::Velloro& session)
    : GeneralPage(parts, window_model::kTemplateDownload, 0), session_(session) {}

void DownloadPage::Initialize() {
  FirePhase(items::kOnFilesDownloadingScreen);
  SetText(window_model::kIdDownloadFileLine, String(session::kIdsDownloadingFile));
  SetText(window_model::kIdDownloadFileLabel, String(session::kIdsCurrentFile));
  SetText(window_model::kIdDownloadIntro, String(session::kIdsFilesTransferring));
  SendPageReady();
  parts_.view.Post(window(), kWmuStartDownload, 0, 0);
}

void DownloadPage::OnSetActive() {
  // Neither Back nor Next is offered while files are moving; OnDone enables Next.
  parts_.view.SetWizardButtons(sheet(), 0);
  parts_.view.ResetWindowMenu(sheet());
}

intptr_t DownloadPage::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case kWmuStartDownload:
      session_.StartDownload(this);
      return 0;
    case session::kWmuDownloadTotals:
      OnTotals(static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam));
      return 0;
    case session::kWmuDownloadFile:
      // The message carries the path's address, valid during the call.
      OnFile(reinterpret_cast<const char16_t*>(wparam),  // NOLINT(performance-no-int-to-ptr)
             static_cast<uint64_t>(lparam));
      return 0;
    case session::kWmuDownloadDone:
      OnDone();
      return 0;
    default:
      // The base class still has to answer the sheet's page flags request.
      return GeneralPage::OnMessage(message, wparam, lparam);
  }
}

void DownloadPage::OnTotals(uint32_t file_count, uint32_t total_bytes) {
  file_count_ = file_count;
  parts_.view.SetProgressRange(window(), window_model::kIdDownloadProgress, total_bytes);
  parts_.rate_meter.set_total_bytes(total_bytes);
  parts_.view.SetTimer(window(), kIdtDownloadProgress, kDownloadProgressMs);
}

void DownloadPage::OnFile(const char16_t* local_path, uint64_t size) {
  ++files_started_;
  std::string line = String(session::kIdsDownloadingFile);
  if (file_count_ != 1) {
    line.append(" ").append(std::to_string(files_started_));
    line.append(" / ").append(std::to_string(file_count_));
  }
  SetText(window_model::kIdDownloadFileLine, line);
  SetText(window_model::kIdDownloadKilobytes, std::string(" ").append(std::to_string(size >> 10)));
  const std::string path = local_path == nullptr ? std::string() : support::Utf16ToUtf8(local_path);
  SetText(window_model::kIdDownloadFileName, std::string(" ").append(FileNameOf(path)));
}

void DownloadPage::OnTimer(uint32_t timer_id) {
  if (timer_id != kIdtDownloadProgress)
    return;
  transport::TransferRateMeter& meter = parts_.rate_meter;
  parts_.view.SetProgressPos(window(), window_model::kIdDownloadProgress, meter.done_bytes());
  if (!meter.Tick())
    return;
  const uint32_t seconds = meter.SecondsRemaining();
  if (seconds == 0)
    return;
  if (!time_decided_) {
    time_decided_ = true;
    const uint32_t total = meter.total_bytes();
    const uint32_t done = meter.done_bytes();
    const uint32_t left = total > done ? total - done : 0;
    show_time_ = !(seconds <= kShortWaitSeconds && left < kShortWaitBytes);
    if (show_time_) {
      parts_.view.SetVisible(window(), window_model::kIdDownloadTime, true);
      parts_.view.SetVisible(window(), window_model::kIdDownloadClock, true);
    }
  }
  char time[16];
  std::snprintf(time, sizeof time, "%02u:%02u", seconds / 60, seconds % 60);
  SetText(window_model::kIdDownloadTime, time);
}

void DownloadPage::OnDone() {
  parts_.view.KillTimer(window(), kIdtDownloadProgress);
  const bool test_document = session_.test_document() != 0;
  parts_.view.SetEnabled(sheet(), window_model::kIdCancel, test_document);
  parts_.view.SetWizardButtons(sheet(), window_model::kPswizbNext);
  if (!test_document)
    parts_.view.PressButton(sheet(), window_model::kPsbtnNext);
}

// Waits for the handler's answer, so a message may carry an address that is valid only during the
// call, as the file message does. Post gives no such guarantee.
intptr_t DownloadPage::Send(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return parts_.view.Send(window(), message, wparam, lparam);
}

void DownloadPage::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  parts_.view.Post(window(), message, wparam, lparam);
}

}  // namespace ui
