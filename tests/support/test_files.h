#pragma once

// Folders and files for tests: a scratch folder per test, whole-file reads and writes, and the
// places of the built programs.

#include <string>

namespace test_support {

// Joins with the platform's separator.
[[nodiscard]] std::string JoinPath(const std::string& folder, const std::string& name);

// The folder of the test programs and helpers (build/<preset>/tests).
[[nodiscard]] std::string TestProgramsFolder();
// The build folder (build/<preset>), where the client and the tool are.
[[nodiscard]] std::string BuildFolder();
// A program's path: `name` plus ".exe" on Windows.
[[nodiscard]] std::string ProgramPath(const std::string& folder, const std::string& name);

[[nodiscard]] std::string ReadWholeFile(const std::string& path);
// A well-formed update description announcing 2.5, padded with a comment to exactly `size`
// bytes (at least 70).
[[nodiscard]] std::string DescriptionOfSize(size_t size);
// A document whose root `root` holds one entity that would expand to 10^9 "lol"s.
[[nodiscard]] std::string EntityBlowUpDocument(const std::string& root);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// A new empty folder below the temporary folder, removed with its content when destroyed.
class ScopedTempFolder {
 public:
  ScopedTempFolder();
  ~ScopedTempFolder();
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  // path() joined with `name`.
  [[nodiscard]] std::string File(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace test_support
