#include "platform/scheduled_task.h"

#include <windows.h>

#include <mstask.h>
#include <objbase.h>

#include <cstdio>
#include <functional>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using win32::ComPtr;
using win32::FromWide;
using win32::ToWide;

constexpr char kPrefix[] = "CScheduledTask::SaveTask() - ";

// A text the scheduler allocated, freed with CoTaskMemFree.
std::string TakeText(LPWSTR text) {
  if (text == nullptr)
    return {};
  std::string result = FromWide(text);
  CoTaskMemFree(text);
  return result;
}

std::string Hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%x", static_cast<unsigned>(value));
  return buffer;
}

TASK_TRIGGER TriggerOf(const ScheduledTaskDefinition& definition) {
  TASK_TRIGGER trigger = {};
  trigger.cbTriggerSize = sizeof(trigger);
  trigger.wBeginYear = definition.start.year;
  trigger.wBeginMonth = definition.start.month;
  trigger.wBeginDay = definition.start.day;
  trigger.wStartHour = definition.start.hour;
  trigger.wStartMinute = definition.start.minute;
  if (definition.end.year != 0) {
    trigger.rgFlags |= TASK_TRIGGER_FLAG_HAS_END_DATE;
    trigger.wEndYear = definition.end.year;
    trigger.wEndMonth = definition.end.month;
    trigger.wEndDay = definition.end.day;
  }
  switch (definition.frequency) {
    case kScheduleOnce:
      trigger.TriggerType = TASK_TIME_TRIGGER_ONCE;
      break;
    case kScheduleDaily:
      trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
      trigger.Type.Daily.DaysInterval = 1;
      break;
    case kScheduleWeekly:
      trigger.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
      trigger.Type.Weekly.WeeksInterval = 1;
      trigger.Type.Weekly.rgfDaysOfTheWeek = TASK_SUNDAY;
      break;
    default:
      trigger.TriggerType = TASK_TIME_TRIGGER_MONTHLYDATE;
      trigger.Type.MonthlyDate.rgfDays = 1u << (definition.start.day - 1);
      trigger.Type.MonthlyDate.rgfMonths = 0xFFF;
      break;
  }
  return trigger;
}

// The trigger read back: the definition's dates and frequency, and the schedule's words.
void ReadTrigger(const TASK_TRIGGER& trigger, StoredTask& stored) {
  SystemTime& start = stored.definition.start;
  start.year = trigger.wBeginYear;
  start.month = trigger.wBeginMonth;
  start.day = trigger.wBeginDay;
  start.hour = trigger.wStartHour;
  start.minute = trigger.wStartMinute;
  if ((trigger.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE) != 0) {
    stored.definition.end.year = trigger.wEndYear;
    stored.definition.end.month = trigger.wEndMonth;
    stored.definition.end.day = trigger.wEndDay;
  }
  switch (trigger.TriggerType) {
    case TASK_TIME_TRIGGER_ONCE:
      stored.definition.frequency = kScheduleOnce;
      stored.schedule = "once";
      break;
    case TASK_TIME_TRIGGER_DAILY:
      stored.definition.frequency = kScheduleDaily;
      stored.schedule = "daily every " + std::to_string(trigger.Type.Daily.DaysInterval);
      break;
    case TASK_TIME_TRIGGER_WEEKLY:
      stored.definition.frequency = kScheduleWeekly;
      stored.schedule = "weekly every " + std::to_string(trigger.Type.Weekly.WeeksInterval) +
                        " on days " + Hex(trigger.Type.Weekly.rgfDaysOfTheWeek);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      stored.definition.frequency = kScheduleMonthly;
      stored.schedule = "monthly on days " + Hex(trigger.Type.MonthlyDate.rgfDays) + " in months " +
                        Hex(trigger.Type.MonthlyDate.rgfMonths);
      break;
    default:
      stored.schedule = "trigger " + std::to_string(trigger.TriggerType);
      break;
  }
}

// COM for the calling thread while an operation runs: the scheduler is used from whichever
// thread shows the schedule window.
class ComScope {
 public:
  ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (initialised_)
      CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_;
};

class SystemTaskScheduler final : public ITaskScheduler {
 public:
  bool Exists(const std::string& name) override {
    const ComScope com;
    ComPtr<::ITaskScheduler> scheduler;
    if (FAILED(CreateScheduler(scheduler)))
      return false;
    ComPtr<ITask> task;
    return SUCCEEDED(scheduler->Activate(ToWide(name).c_str(), IID_ITask,
                                         reinterpret_cast<IUnknown**>(task.Put())));
  }

  TaskResult Delete(const std::string& name) override {
    const ComScope com;
    ComPtr<::ITaskScheduler> scheduler;
    const HRESULT created = CreateScheduler(scheduler);
    if (FAILED(created))
      return {static_cast<int32_t>(created), {}};
    const HRESULT deleted = scheduler->Delete(ToWide(name).c_str());
    if (FAILED(deleted))
      return {static_cast<int32_t>(deleted),
              "CScheduledTask::DeleteTask() - failed to delete task."};
    return {};
  }

  TaskResult Save(const std::string& name, const ScheduledTaskDefinition& definition,
                  bool fail_if_exists) override;

  std::optional<StoredTask> Read(const std::string& name) override;

 private:
  static HRESULT CreateScheduler(ComPtr<::ITaskScheduler>& scheduler) {
    return CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                            reinterpret_cast<void**>(scheduler.Put()));
  }
};

TaskResult Step(HRESULT result, const char* error) {
  if (SUCCEEDED(result))
    return {};
  return {static_cast<int32_t>(result), std::string(kPrefix) + error};
}

TaskResult SystemTaskScheduler::Save(const std::string& name,
                                     const ScheduledTaskDefinition& definition,
                                     bool fail_if_exists) {
  const ComScope com;
  ComPtr<::ITaskScheduler> scheduler;
  const HRESULT created = CreateScheduler(scheduler);
  if (FAILED(created))
    return {static_cast<int32_t>(created), {}};
  if (Exists(name)) {
    if (fail_if_exists)
      return {kTaskFail,
              std::string(kPrefix) + "A task with the given name already exists; failing.\n"};
    if (!Delete(name).Succeeded())
      return {kTaskFail, std::string(kPrefix) + "couldn't delete existing task! Bailing out."};
  }
  const std::wstring wide_name = ToWide(name);
  // Wine hands a new work item out as an ITask only; that is its IUnknown as well.
  ComPtr<IUnknown> item;
  TaskResult result =
      Step(scheduler->NewWorkItem(wide_name.c_str(), CLSID_CTask, IID_ITask, item.Put()),
           "couldn't create a new work item.");
  if (!result.Succeeded())
    return result;
  ComPtr<ITask> task;
  result = Step(item->QueryInterface(IID_ITask, reinterpret_cast<void**>(task.Put())),
                "QI() on IUnknown failed to get an ITask.");
  if (!result.Succeeded())
    return result;
  // Each setting in turn; the first that fails ends the save.
  const struct {
    std::function<HRESULT()> apply;
    const char* error;
  } settings[] = {
      {[&] { return task->SetApplicationName(ToWide(definition.program).c_str()); },
       "failed to set application."},
      {[&] { return task->SetParameters(ToWide(definition.parameters).c_str()); },
       "failed to set parameters."},
      {[&] { return task->SetWorkingDirectory(ToWide(definition.starting_directory).c_str()); },
       "failed to set starting directory."},
      // Every Windows this runs on is of the NT family: the account is always set.
      {[&] { return task->SetAccountInformation(ToWide(definition.account).c_str(), nullptr); },
       "failed to set account info."},
      {[&] { return task->SetComment(ToWide(definition.comment).c_str()); },
       "failed to set task comment."},
      {[&] { return task->SetFlags(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON | TASK_FLAG_INTERACTIVE); },
       "failed to set task flags."},
  };
  for (const auto& setting : settings) {
    result = Step(setting.apply(), setting.error);
    if (!result.Succeeded())
      return result;
  }
  WORD trigger_index = 0;
  ComPtr<ITaskTrigger> trigger;
  result =
      Step(task->CreateTrigger(&trigger_index, trigger.Put()), "failed to create a task trigger. ");
  if (!result.Succeeded())
    return result;
  TASK_TRIGGER values = TriggerOf(definition);
  result = Step(trigger->SetTrigger(&values), "failed to add trigger to the task.");
  if (!result.Succeeded())
    return result;
  ComPtr<IPersistFile> file;
  result = Step(task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Put())),
                "failed to get an IPersistFile interface on the task.");
  if (!result.Succeeded())
    return result;
  return Step(file->Save(nullptr, TRUE), "error saving task.");
}

std::optional<StoredTask> SystemTaskScheduler::Read(const std::string& name) {
  const ComScope com;
  ComPtr<::ITaskScheduler> scheduler;
  if (FAILED(CreateScheduler(scheduler)))
    return std::nullopt;
  ComPtr<ITask> task;
  if (FAILED(scheduler->Activate(ToWide(name).c_str(), IID_ITask,
                                 reinterpret_cast<IUnknown**>(task.Put())))) {
    return std::nullopt;
  }
  StoredTask stored;
  ScheduledTaskDefinition& definition = stored.definition;
  LPWSTR text = nullptr;
  if (SUCCEEDED(task->GetApplicationName(&text)))
    definition.program = TakeText(text);
  if (SUCCEEDED(task->GetParameters(&text)))
    definition.parameters = TakeText(text);
  if (SUCCEEDED(task->GetWorkingDirectory(&text)))
    definition.starting_directory = TakeText(text);
  if (SUCCEEDED(task->GetComment(&text)))
    definition.comment = TakeText(text);
  if (SUCCEEDED(task->GetAccountInformation(&text)))
    definition.account = TakeText(text);
  ComPtr<ITaskTrigger> trigger;
  TASK_TRIGGER values = {};
  values.cbTriggerSize = sizeof(values);
  if (SUCCEEDED(task->GetTrigger(0, trigger.Put())) && SUCCEEDED(trigger->GetTrigger(&values)))
    ReadTrigger(values, stored);
  return stored;
}

}  // namespace

std::unique_ptr<ITaskScheduler> CreateSystemTaskScheduler() {
  return std::make_unique<SystemTaskScheduler>();
}

}  // namespace platform
