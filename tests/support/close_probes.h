#pragma once

// Copies of the close probe helper (tests/helpers/*/close_probe_program.cpp) under names of
// their own, started for tests of finding, closing and launching programs. Each copy's name is
// unique to the run, so no other process on the machine answers to it.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/test_files.h"

namespace test_support {

inline constexpr uint32_t kPoliteExit = 42;
inline constexpr uint32_t kLifetimeExit = 7;
// Long enough for any test, short enough that a leftover probe goes by itself.
inline constexpr uint32_t kProbeLifetimeMs = 60000;

// What a probe wrote once it was ready.
struct ProbeReport {
  bool written = false;
  // A close request can reach it (Windows: it has a window).
  bool closable = false;
  // The show command it was started with; none on Linux and when none was given.
  std::optional<int> show_command;
  std::vector<std::string> arguments;
};

// The exit code of a process that TerminateProcess (code 0) or SIGKILL ended.
[[nodiscard]] uint32_t TerminatedExitCode();

[[nodiscard]] ProbeReport ReadProbeReport(const std::string& ready_file);

class CloseProbes {
 public:
  CloseProbes() = default;
  // Ends every started probe and every process still running under a copy's name.
  ~CloseProbes();
  CloseProbes(const CloseProbes&) = delete;
  CloseProbes& operator=(const CloseProbes&) = delete;

  // Copies the probe (or another helper `program` of the test programs folder) into `folder`
  // (this object's scratch folder when empty) as `base` plus a unique suffix; returns the copy's
  // file name ("...exe" on Windows).
  [[nodiscard]] std::string MakeCopy(const std::string& base, const std::string& folder = {},
                                     const std::string& program = "close_probe");
  // The full path of a copy made in this object's folder.
  [[nodiscard]] std::string PathOf(const std::string& file_name) const;
  // A path for a probe's ready file.
  [[nodiscard]] std::string NewReadyFile();

  // Starts a copy from this object's folder and waits until it is ready.
  struct Started {
    platform::ChildProcess* child = nullptr;
    ProbeReport report;
  };
  [[nodiscard]] Started Start(const std::string& file_name, const std::string& mode,
                              uint32_t lifetime_ms = kProbeLifetimeMs);
  // The same for a copy anywhere (a copy of a copy of this object, say).
  [[nodiscard]] Started StartAt(const std::string& path, const std::string& mode,
                                uint32_t lifetime_ms = kProbeLifetimeMs);

 private:
  test_support::ScopedTempFolder folder_;
  std::vector<std::string> names_;
  std::deque<platform::ChildProcess> children_;
  int ready_files_ = 0;
};

}  // namespace test_support
