#pragma once

// Programs run by tests: to their end, or started in the background for tests that need a
// second process, and the files through which they report.

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Runs a program to its end (one minute at most); its exit code, or 0xFFFFFFFF when it did not
// start and 0xFFFFFFFE when it was ended for taking too long.
uint32_t RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// Starts a program of the test programs folder without waiting for it (through the shell:
// "&" on Linux, "start /b" under Windows). False when the shell refused.
bool StartInBackground(const std::string& program_name, const std::vector<std::string>& arguments);

// Waits up to `timeout_ms` for the file to appear and returns its content; empty when it did not.
[[nodiscard]] std::string WaitForFile(const std::string& path, int timeout_ms = 30000);

}  // namespace test_support
