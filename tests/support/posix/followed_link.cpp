#include "support/followed_link.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test_support {

PlantedLink::PlantedLink(LinkKind kind, const std::string& target, const std::string& link)
    : link_(link) {
  if (kind == LinkKind::kJunction) {
    why_not_ = "Linux has no junctions";
    return;
  }
  made_ = ::symlink(target.c_str(), link.c_str()) == 0;
  if (!made_)
    why_not_ = "symlink(" + link + "): " + std::strerror(errno);
}

PlantedLink::~PlantedLink() {
  if (made_)
    (void)::unlink(link_.c_str());
}

}  // namespace test_support
