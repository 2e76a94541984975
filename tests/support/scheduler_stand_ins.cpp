/*
 * Sets up the folder, programs and environment variables that steer scheduling code away from the
 * user's own systemctl and crontab. The constructor writes both programs as small shell scripts
 * that keep their data in files of the folder, through which the other methods set answers and
 * read calls.
 */
#include "support/scheduler_stand_ins.h"

#include <filesystem>
#include <sstream>

#include "platform/scheduled_task.h"

namespace test_support {
namespace {

void WriteProgram(const std::string& path, const std::string& script) {
  WriteWholeFile(path, script);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

// folder_ is declared first in the class and so is ready when the three variables take their paths
// from it.
SchedulerStandIns::SchedulerStandIns()
    : systemctl_("VELLORO_SYSTEMCTL", folder_.File("systemctl")),
      crontab_("VELLORO_CRONTAB", folder_.File("crontab-program")),
      units_("VELLORO_SYSTEMD_USER_DIR", folder_.File("units")) {
  if (IsWindows())
    return;
  const std::string& dir = folder_.path();
  // Without a systemctl.exit file the script exits with 0, so the user manager answers until
  // SetUserManager(false) is called.
  WriteProgram(folder_.File("systemctl"), "#!/bin/sh\necho \"$*\" >> '" + dir +
                                              "/systemctl.log'\nexit $(cat '" + dir +
                                              "/systemctl.exit' 2>/dev/null || echo 0)\n");
  // With -l it prints the stored table, or fails when there is none; otherwise it stores the file
  // named by its first argument.
  WriteProgram(folder_.File("crontab-program"),
               "#!/bin/sh\nif [ \"$1\" = -l ]; then\n  if [ -f '" + dir +
                   "/crontab' ]; then cat '" + dir +
                   "/crontab'; else echo \"no crontab for tester\" >&2; exit 1; fi\nelse\n  cp "
                   "\"$1\" '" +
                   dir + "/crontab'\nfi\n");
}

SchedulerStandIns::~SchedulerStandIns() {
  if (!IsWindows() || names_.empty())
    return;
  const auto scheduler = platform::CreateSystemTaskScheduler();
  for (const std::string& name : names_)
    (void)scheduler->Delete(name);
}

void SchedulerStandIns::SetUserManager(bool answers) {
  WriteWholeFile(folder_.File("systemctl.exit"), answers ? "0\n" : "1\n");
}

std::vector<std::string> SchedulerStandIns::SystemctlCalls() const {
  std::vector<std::string> calls;
  // The log appears only with the first call.
  if (!std::filesystem::exists(folder_.File("systemctl.log")))
    return calls;
  std::istringstream lines(ReadWholeFile(folder_.File("systemctl.log")));
  for (std::string line; std::getline(lines, line);)
    calls.push_back(line);
  return calls;
}

}  // namespace test_support
