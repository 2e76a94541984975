#include "support/system_log_stand_in.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace test_support {
namespace {

constexpr char kLogSocket[] = "/dev/log";

std::string Failed(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// /dev as an overlay of the real one, so that a socket can be made in it; the overlay's own
// folders sit on a tmpfs that is detached at once and goes with the namespace.
std::string OverlayDev() {
  if (::geteuid() != 0)
    return "only root can make a mount namespace";
  if (::unshare(CLONE_NEWNS) != 0)
    return Failed("unshare(CLONE_NEWNS)");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Failed("making the mounts private");
  char scratch[] = "/tmp/velloro-dev-XXXXXX";
  if (::mkdtemp(scratch) == nullptr)
    return Failed("mkdtemp");
  const std::string folder = scratch;
  std::string why_not;
  if (::mount("none", scratch, "tmpfs", 0, "mode=0755") != 0) {
    why_not = Failed("mounting a tmpfs");
  } else {
    const std::string upper = folder + "/upper";
    const std::string work = folder + "/work";
    const std::string options = "lowerdir=/dev,upperdir=" + upper + ",workdir=" + work;
    if (::mkdir(upper.c_str(), 0755) != 0 || ::mkdir(work.c_str(), 0755) != 0)
      why_not = Failed("making the overlay's folders");
    else if (::mount("overlay", "/dev", "overlay", 0, options.c_str()) != 0)
      why_not = Failed("laying an overlay over /dev");
    (void)::umount2(scratch, MNT_DETACH);
  }
  (void)::rmdir(scratch);
  return why_not;
}

}  // namespace

std::unique_ptr<SystemLogStandIn> SystemLogStandIn::Start(std::string& why_not) {
  why_not = OverlayDev();
  if (!why_not.empty())
    return nullptr;
  std::unique_ptr<SystemLogStandIn> log(new SystemLogStandIn);
  log->socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, kLogSocket, sizeof(kLogSocket));
  (void)::unlink(kLogSocket);
  if (log->socket_ < 0 ||
      ::bind(log->socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    why_not = Failed("binding /dev/log");
    return nullptr;
  }
  return log;
}

SystemLogStandIn::~SystemLogStandIn() {
  if (socket_ >= 0)
    (void)::close(socket_);
}

std::vector<std::string> SystemLogStandIn::Messages() {
  char message[8192];
  for (;;) {
    const ssize_t size = ::recv(socket_, message, sizeof(message), 0);
    if (size < 0)
      break;
    messages_.emplace_back(message, static_cast<size_t>(size));
  }
  return messages_;
}

}  // namespace test_support
