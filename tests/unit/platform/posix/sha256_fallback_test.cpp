// OpenSSL reads its configuration once, at its first use in a process, so the configurations
// here are tried in a fresh helper process each.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A configuration that activates only the null provider: no algorithm is left at all.
constexpr char kNoDigestsConfig[] =
    "openssl_conf = openssl_init\n"
    "[openssl_init]\nproviders = provider_sect\n"
    "[provider_sect]\nnull = null_sect\n"
    "[null_sect]\nactivate = 1\n";

std::optional<uint32_t> ExitCodeOf(const std::string& program,
                                   const std::vector<std::string>& args) {
  platform::ChildProcess child = platform::ChildProcess::Start(program, args);
  if (!child.IsStarted())
    return std::nullopt;
  return child.Wait(30000);
}

TEST(Sha256FallbackTest, AConfigurationWithoutSha256StillGivesTheDigest) {
  test_support::ScopedTempFolder folder;
  const std::string config = folder.File("openssl.cnf");
  test_support::WriteWholeFile(config, kNoDigestsConfig);
  test_support::ScopedEnvironment openssl_conf("OPENSSL_CONF", config);

  // The configuration really leaves OpenSSL without SHA-256: its own tool fails with it.
  const std::optional<uint32_t> tool =
      ExitCodeOf("/bin/sh", {"-c", "echo -n abc | openssl dgst -sha256 >/dev/null 2>&1"});
  ASSERT_TRUE(tool.has_value());
  ASSERT_NE(*tool, 0u) << "openssl still hashes under the null provider";

  const std::string out = folder.File("digest.txt");
  const std::string helper =
      test_support::ProgramPath(test_support::TestProgramsFolder(), "sha256_of");
  ASSERT_EQ(ExitCodeOf(helper, {out, "abc"}), 0u);
  EXPECT_EQ(test_support::ReadWholeFile(out), kAbc);
}

}  // namespace
