#include "ui/scheduler_page.h"

#include <array>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "session/screen_texts.h"
#include "support/clock.h"
#include "support/text.h"
#include "view/window_templates.h"

namespace ui {
namespace {

constexpr std::array<int32_t, 4> kChoices = {
    window_model::kIdScheduleDaily, window_model::kIdScheduleWeekly,
    window_model::kIdScheduleMonthly, window_model::kIdScheduleNever};
// Of the labels' text only this much is split.
constexpr size_t kLabelsLimit = 255;

}  // namespace

SchedulerPage::SchedulerPage(const WizardParts& parts, const ScheduleParts& schedule)
    : GeneralPage(parts, window_model::kTemplateScheduler, window_model::kPspHideHeader),
      schedule_(schedule),
      check_name_(
          scheduler::ScheduledCheckName(config::SlotText(parts.configuration.application_name))) {}

void SchedulerPage::Initialize() {
  window_model::IWindowHost& view = parts_.view;
  view.SetTitleFont(window(), window_model::kIdSchedulerTitle);
  SetText(window_model::kIdSchedulerTitle, String(session::kIdsApplicationName));
  SendPageReady();
  view.SetWizardButtons(sheet(), window_model::kPswizbDisabledFinish);
  SetText(window_model::kIdSchedulerIntro,
          session::UniformLineBreaks(String(session::kIdsScheduleIntro)));
  const std::u16string labels = support::Utf8ToUtf16(String(session::kIdsScheduleChoices));
  const std::string limited = support::Utf16ToUtf8(labels.substr(0, kLabelsLimit));
  // A text without parts leaves every label as the template has it.
  size_t start = limited.empty() ? 1 : 0;
  for (const int32_t choice : kChoices) {
    if (start > limited.size())
      break;
    size_t comma = limited.find(',', start);
    if (comma == std::string::npos)
      comma = limited.size();
    SetText(choice, limited.substr(start, comma - start));
    start = comma + 1;
  }
  scheduler::CScheduledTask task(schedule_.scheduler);
  if (!task.TaskExists(check_name_))
    view.SetEnabled(window(), window_model::kIdScheduleNever, false);
  for (size_t i = 0; i < kChoices.size(); ++i)
    view.SetChecked(window(), kChoices[i], static_cast<int32_t>(i) == selection_);
}

void SchedulerPage::OnCommand(int32_t control) {
  for (size_t i = 0; i < kChoices.size(); ++i) {
    if (control == kChoices[i]) {
      // The window's controls go with its run, so the choice is kept as it is made.
      selection_ = static_cast<int32_t>(i);
      parts_.view.SetWizardButtons(sheet(), window_model::kPswizbFinish);
    }
  }
}

bool SchedulerPage::ApplySchedule() {
  const config::ClientConfiguration& record = parts_.configuration;
  scheduler::CScheduledTask task(schedule_.scheduler);
  task.SetComment("Automatic update checks for " + config::SlotText(record.main_executable) + ".");
  task.SetProgram(schedule_.client_path);
  task.SetStartDateTime(platform::SystemTimeOf(parts_.clock.SecondsSince1970()));
  task.SetAccountName(schedule_.user_name ? schedule_.user_name() : std::string());
  task.SetStartingDirectory(schedule_.client_folder);
  task.SetParameters(config::SlotText(record.check_background_switch));
  platform::TaskResult result;
  switch (selection_) {
    case kScheduleChoiceDaily:
      task.SetFrequency(platform::kScheduleDaily);
      break;
    case kScheduleChoiceWeekly:
      task.SetFrequency(platform::kScheduleWeekly);
      break;
    case kScheduleChoiceMonthly:
      task.SetFrequency(platform::kScheduleMonthly);
      break;
    case kScheduleChoiceNever:
      // Only what the deletion raises counts: its bare result does not.
      result = task.DeleteTask(check_name_);
      if (!result.error.empty())
        parts_.log.LogPair("The scheduled check could not be removed", result.error);
      return result.error.empty();
    default:
      return false;
  }
  result = task.SaveTask(check_name_, false);
  if (!result.Succeeded()) {
    parts_.log.LogPair("The scheduled check could not be saved",
                       result.error.empty() ? std::to_string(result.code) : result.error);
  }
  return result.Succeeded();
}

PageSchedulerOnly::PageSchedulerOnly(const WizardParts& parts, const ScheduleParts& schedule)
    : PageManagerLayout(parts), page_(parts, schedule) {}

void PageSchedulerOnly::Run() {
  if (!parts_.view.CanShowWindows()) {
    parts_.log.LogLine("The schedule window cannot be shown (" + parts_.view.NoWindowsReason() +
                       ")");
    return;
  }
  // The page outlives its window as a member, so its selection can still be applied here.
  if (parts_.view.RunWizard({page_.Page()}, *this) == 1)
    (void)page_.ApplySchedule();
}

}  // namespace ui
