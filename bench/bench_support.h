/*
 * Gives the benchmarks repeatable input and a private web server to fetch it from. A benchmark
 * writes its files into a folder, then starts the server over that folder, which tries ports in
 * turn until one answers with content written moments before. Only then does the port number
 * become available. Timings taken by the callers are turned into seconds and reduced to medians
 * here.
 */
#pragma once

// What the benchmarks share: an nginx of their own on 127.0.0.1, files of pseudo-random bytes
// with their CRC, medians.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/internet.h"
#include "platform/process.h"
#include "support/crc32.h"

namespace bench {

struct BenchFile {
  std::string name;
  uint64_t size;
  uint32_t crc;
};

// Pseudo-random bytes (nothing for a transport to compress), written in 1 MiB blocks; the CRC
// comes along. `seed` makes files of the same size differ.
inline BenchFile MakeBenchFile(const std::string& folder, const std::string& name, uint64_t size,
                               uint64_t seed = 0) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  std::vector<uint64_t> block((size_t{1} << 20) / sizeof(uint64_t));
  // Xorshift never leaves a state of zero, so the start value mixes the seed into a nonzero
  // constant; seed 0 leaves that constant as it is.
  uint64_t state = 0x9E3779B97F4A7C15ull ^ (seed * 0xD1B54A32D192ED03ull);
  uint32_t crc = 0;
  for (uint64_t written = 0; written < size;) {
    for (uint64_t& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    // The last block may be partial: 1.5 MiB goes out as 1 MiB, then 512 KiB. A size of 0 skips
    // the loop and leaves an empty file with CRC 0.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size - written, 1u << 20));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
    crc = support::Crc32Update(crc, block.data(), count);
    written += count;
  }
  return {name, size, crc};
}

// Loopback only, whatever proxy the environment names; the benchmark's children inherit this.
inline void KeepToLoopback() {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    platform::UnsetEnvironmentValue(name);
  }
  platform::SetEnvironmentValue("no_proxy", "127.0.0.1");
}

inline double Seconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

// Sorts its own copy, so the caller's order of rounds survives. Needs at least one value; {4, 1,
// 3, 2} gives 2.5.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// nginx alone in its folder, one process, serving `www` on 127.0.0.1.
class LoopbackNginx {
 public:
  ~LoopbackNginx() { process_.Terminate(); }

  bool Start(const std::string& folder, const std::string& www) {
    // Starts between 20000 and 39999 depending on the tick count, so runs tend to begin at
    // different ports; the highest one tried, 40018, still fits 16 bits.
    const uint16_t base =
        static_cast<uint16_t>(20000 + platform::TickCountMs().value_or(0) % 20000);
    for (uint16_t port = base; port < base + 20; ++port) {
      WriteConfig(folder, www, port);
      process_ =
          platform::ChildProcess::Start("nginx", {"-p", folder, "-c", folder + "/nginx.conf"});
      if (process_.IsStarted() && IsServing(port, www)) {
        port_ = port;
        return true;
      }
      process_.Terminate();
    }
    return false;
  }
  // Stays 0 until Start has returned true.
  [[nodiscard]] uint16_t port() const { return port_; }

 private:
  static void WriteConfig(const std::string& folder, const std::string& www, uint16_t port) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // nginx reads it. With daemon and master process off, the started child is itself the server,
    // which Wait and Terminate rely on.
    std::ofstream(folder + "/nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << folder
        << "/nginx.pid;\nerror_log " << folder << "/error.log;\n"
        << "events { worker_connections 16; }\nhttp {\n  access_log off;\n  sendfile on;\n"
        << "  tcp_nopush on;\n  default_type application/octet-stream;\n"
        << "  client_body_temp_path " << folder << "/tmp;\n  proxy_temp_path " << folder
        << "/tmp;\n  fastcgi_temp_path " << folder << "/tmp;\n  uwsgi_temp_path " << folder
        << "/tmp;\n  scgi_temp_path " << folder << "/tmp;\n"
        << "  server { listen 127.0.0.1:" << port << "; root " << www << "; }\n}\n";
  }

  // Our nginx answers with the token written for this run; another server on the port does not.
  bool IsServing(uint16_t port, const std::string& www) {
    const std::string token = std::to_string(port) + "-" + std::to_string(base_token_++);
    std::ofstream(www + "/probe.txt") << token;
    for (int attempt = 0; attempt < 100; ++attempt) {
      // Doubles as the pause between attempts, about 5 s in all, and as an early exit when nginx
      // has ended, for instance because the port was taken.
      if (process_.Wait(50).has_value())
        return false;
      platform::InternetSession session = platform::InternetSession::Open("VelloroAgent");
      platform::InternetConnection connection = session.ConnectHttp("127.0.0.1", port);
      platform::InternetRequest request = connection.OpenRequest("GET", "/probe.txt", 0);
      if (!request.Send() || request.StatusCode() != 200u)
        continue;
      char buffer[64];
      uint32_t count = 0;
      // The first answer that can be read decides: a wrong token sends Start on to the next port
      // without further attempts.
      if (request.Read(buffer, sizeof buffer, count))
        return std::string(buffer, count) == token;
    }
    return false;
  }

  platform::ChildProcess process_;
  uint16_t port_ = 0;
  uint32_t base_token_ = 0;
};

}  // namespace bench
