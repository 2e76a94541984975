#include "platform/service_host.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace platform {

bool RunAsService(const std::string& name, ServiceHooks hooks) {
  // Blocked before any thread of the service starts, so that every thread inherits the mask and
  // the signals reach the waiter below alone.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // How the service's end wakes the waiter.
  sigaddset(&stop_signals, SIGUSR2);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);

  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    int signal_number = 0;
    while (sigwait(&stop_signals, &signal_number) == 0 && !finished.load()) {
      if (signal_number != SIGUSR2)
        hooks.stop();
    }
  });
  hooks.run();
  finished = true;
  pthread_kill(waiter.native_handle(), SIGUSR2);
  waiter.join();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return true;
}

}  // namespace platform
