/*
 * Copies a helper program under random names, starts the copies and reads what each one reports
 * through its ready file. MakeCopy records the name; StartAt picks a fresh ready file, starts the
 * process and blocks until the report arrives or the wait runs out. The destructor works from both
 * records, the child handles and the names, to end what is left.
 */
#include "support/close_probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iomanip>
#include <random>
#include <sstream>

#include "platform/process_control.h"
#include "support/background_program.h"
#include "support/scoped_environment.h"
#include "support/text.h"

namespace test_support {

uint32_t TerminatedExitCode() {
  // 128 plus the signal number, as shells report it: SIGKILL is 9, giving 137.
  return test_support::IsWindows() ? 0u : 128u + 9u;
}

ProbeReport ReadProbeReport(const std::string& ready_file) {
  const std::string bytes = test_support::WaitForFile(ready_file);
  ProbeReport report;
  const size_t line_end = bytes.find('\n');
  // A wait that ran out returns empty text, which has no newline, so `written` stays false.
  if (line_end == std::string::npos)
    return report;
  report.written = true;
  std::istringstream status(bytes.substr(0, line_end));
  std::string closable;
  std::string show;
  status >> closable >> show;
  report.closable = closable == "closable";
  if (!show.empty() && show != "-")
    report.show_command = std::stoi(show);
  size_t start = line_end + 1;
  // Each argument ends with a NUL: "a\0\0b\0" gives "a", "" and "b". Text after the last NUL is
  // dropped.
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
    report.arguments.push_back(bytes.substr(start, end - start));
  return report;
}

CloseProbes::~CloseProbes() {
  // This body runs before the members are destroyed, so the probes are ended before folder_ goes;
  // Windows refuses to delete an executable that is still running.
  for (platform::ChildProcess& child : children_) {
    child.Terminate();
    (void)child.Wait(10000);
  }
  // Probes that a test started some other way, as a launched main application: every process
  // of a copy's name, wherever it runs from (the names are the run's own).
  const platform::ProcessLister lister;
  for (const std::string& name : names_) {
    (void)lister.ForEachProcess([&name](const platform::ProcessEntry& entry) {
      if (support::EqualsIgnoreCase(entry.file_name, name)) {
        platform::ProcessHandle process = platform::ProcessHandle::Open(entry.process_id);
        process.Terminate();
        (void)process.Wait(10000);
      }
      return false;
    });
  }
}

std::string CloseProbes::MakeCopy(const std::string& base, const std::string& folder,
                                  const std::string& program) {
  std::random_device random;
  std::ostringstream name;
  // Pads to eight hex digits: 0x1a2b becomes base_00001a2b.
  name << base << '_' << std::hex << std::setw(8) << std::setfill('0') << random();
  const std::string path =
      test_support::ProgramPath(folder.empty() ? folder_.path() : folder, name.str());
  const auto target = std::filesystem::u8path(path);
  // Without options copy_file throws when the target exists, so a name clash cannot overwrite a
  // file.
  std::filesystem::copy_file(std::filesystem::u8path(test_support::ProgramPath(
                                 test_support::TestProgramsFolder(), program)),
                             target);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
  const std::string file_name = name.str() + (test_support::IsWindows() ? ".exe" : "");
  names_.push_back(file_name);
  return file_name;
}

std::string CloseProbes::PathOf(const std::string& file_name) const {
  return folder_.File(file_name);
}

std::string CloseProbes::NewReadyFile() {
  return folder_.File("ready" + std::to_string(++ready_files_) + ".txt");
}

CloseProbes::Started CloseProbes::Start(const std::string& file_name, const std::string& mode,
                                        uint32_t lifetime_ms) {
  return StartAt(PathOf(file_name), mode, lifetime_ms);
}

CloseProbes::Started CloseProbes::StartAt(const std::string& path, const std::string& mode,
                                          uint32_t lifetime_ms) {
  const std::string ready_file = NewReadyFile();
  // A deque's push_back leaves its existing elements in place, so the child pointers in earlier
  // Started results stay valid.
  children_.push_back(
      platform::ChildProcess::Start(path, {mode, ready_file, std::to_string(lifetime_ms)}));
  Started started{&children_.back(), {}};
  EXPECT_TRUE(started.child->IsStarted()) << path;
  started.report = ReadProbeReport(ready_file);
  EXPECT_TRUE(started.report.written) << path << " never got ready";
  return started;
}

}  // namespace test_support
