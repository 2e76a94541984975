/*
 * Hands files and programs over to the account "nobody", so that a root test can see what an
 * unprivileged user may do. Find settles beforehand whether this can work and fills in the ids
 * that Own and Run use.
 */
#include "support/other_user.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "support/background_program.h"

namespace test_support {

std::optional<OtherUser> OtherUser::Find(std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "only root can act as another user";
    return std::nullopt;
  }
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) {
    why_not = "the machine has no unprivileged user \"nobody\"";
    return std::nullopt;
  }
  if (::access("/usr/bin/setpriv", X_OK) != 0) {
    why_not = "setpriv is missing";
    return std::nullopt;
  }
  OtherUser user;
  user.uid_ = entry->pw_uid;
  user.gid_ = entry->pw_gid;
  return user;
}

void OtherUser::Own(const std::string& path) const {
  (void)::lchown(path.c_str(), uid_, gid_);
  std::error_code error;
  if (!std::filesystem::is_directory(path, error))
    return;
  // Links found below the folder are not followed, and lchown changes the link itself, so their
  // targets keep their owner.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
    (void)::lchown(entry.path().c_str(), uid_, gid_);
}

uint32_t OtherUser::Run(const std::string& program,
                        const std::vector<std::string>& arguments) const {
  // Without --clear-groups the program would keep the supplementary groups of the root process.
  // The program's own arguments must come after its name.
  std::vector<std::string> command = {"--reuid=" + std::to_string(uid_),
                                      "--regid=" + std::to_string(gid_), "--clear-groups", program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram("/usr/bin/setpriv", command);
}

}  // namespace test_support
