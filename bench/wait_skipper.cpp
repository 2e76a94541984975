// Preloaded into the client by update_bench: a sleep of exactly 500 ms or 750 ms (the update
// run's waits before each file and after the installation) returns at once and is counted, so
// that the benchmark times the client's own work and reports the waits apart; every other sleep
// sleeps. The counts go, at exit, to the file named by VELLORO_BENCH_WAITS as "500 N 750 M".

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<unsigned> skipped_500{0};
std::atomic<unsigned> skipped_750{0};

bool Skipped(const timespec* request) {
  if (request == nullptr || request->tv_sec != 0)
    return false;
  if (request->tv_nsec == 500'000'000) {
    ++skipped_500;
    return true;
  }
  if (request->tv_nsec == 750'000'000) {
    ++skipped_750;
    return true;
  }
  return false;
}

__attribute__((destructor)) void WriteCounts() {
  const char* path = std::getenv("VELLORO_BENCH_WAITS");
  if (path == nullptr)
    return;
  if (FILE* out = std::fopen(path, "w")) {
    std::fprintf(out, "500 %u 750 %u\n", skipped_500.load(), skipped_750.load());
    std::fclose(out);
  }
}

}  // namespace

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
  using Function = int (*)(const timespec*, timespec*);
  static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "nanosleep"));
  if (Skipped(request))
    return 0;
  return next(request, remaining);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request,
                               timespec* remaining) {
  using Function = int (*)(clockid_t, int, const timespec*, timespec*);
  static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "clock_nanosleep"));
  if (flags == 0 && Skipped(request))
    return 0;
  return next(clock, flags, request, remaining);
}
