/*
 * Finds no second user on Windows and says why, so Own does nothing and Run just answers
 * 0xFFFFFFFF.
 */
#include "support/other_user.h"

namespace test_support {

std::optional<OtherUser> OtherUser::Find(std::string& why_not) {
  why_not = "the Windows tests run as one user only";
  return std::nullopt;
}

void OtherUser::Own(const std::string&) const {}

uint32_t OtherUser::Run(const std::string&, const std::vector<std::string>&) const {
  return 0xFFFFFFFFu;
}

}  // namespace test_support
