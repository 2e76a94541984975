#pragma once

// The schedule page: how often the client checks for updates by itself, daily, weekly, monthly
// or never. The choice becomes, or removes, one work item of the system's scheduler, the
// scheduled check, which starts the client with the check-in-background switch. The page is
// shown alone in its own window of the wizard family (PageSchedulerOnly): in Scheduler runs
// and after an update when the user chose Schedule in the tray menu.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/scheduled_task.h"
#include "scheduler/scheduled_check.h"
#include "ui/general_page.h"
#include "ui/page_manager_layout.h"

namespace ui {

// What the schedule needs besides the wizard's parts.
struct ScheduleParts {
  platform::ITaskScheduler& scheduler;
  // The client's own executable, what the scheduled check starts, and its folder.
  std::string client_path;
  std::string client_folder;
  // The user the check runs as; empty when the system cannot tell.
  std::function<std::string()> user_name;
};

// The selection's values.
inline constexpr int32_t kScheduleNone = -1;
inline constexpr int32_t kScheduleChoiceDaily = 0;
inline constexpr int32_t kScheduleChoiceWeekly = 1;
inline constexpr int32_t kScheduleChoiceMonthly = 2;
inline constexpr int32_t kScheduleChoiceNever = 3;

class SchedulerPage final : public GeneralPage {
 public:
  SchedulerPage(const WizardParts& parts, const ScheduleParts& schedule);

  void OnCommand(int32_t control) override;

  // Saves or deletes the scheduled check as the selection says; false when that failed (the
  // window closes either way).
  bool ApplySchedule();
  // "Automatic Updates Checking for " and the application's name.
  [[nodiscard]] const std::string& check_name() const { return check_name_; }
  [[nodiscard]] int32_t selection() const { return selection_; }

 private:
  void Initialize() override;

  const ScheduleParts& schedule_;
  std::string check_name_;
  int32_t selection_ = kScheduleNone;
};

class PageSchedulerOnly final : public PageManagerLayout {
 public:
  PageSchedulerOnly(const WizardParts& parts, const ScheduleParts& schedule);

  // Runs the window modally; after Finish the choice is applied, after a cancel nothing
  // changes. Where no window can be shown the log says so.
  void Run();

 private:
  [[nodiscard]] bool CriticalAtCreation() const override { return false; }

  SchedulerPage page_;
};

}  // namespace ui
