// What carrying 1 GiB through the permission manager's socket costs by itself, with nothing
// else done: no file, no CRC, no download. Two processes on a SOCK_SEQPACKET pair exchange the
// messages a piped update exchanges for a 1 GiB file: WRITE requests of 8 KiB (code, file number,
// data; a 4-byte reply each), then READ requests (12 bytes; a reply of the count and 8 KiB). The
// client keeps up to WINDOW requests on their way, GATHER of them in one message, and sends and
// receives them with sendmmsg and recvmmsg, as does the server, which answers a message's
// requests with one message; so this is the least a piped update of that file can spend on the
// socket beyond the direct update's own work.
//
//   pipe_transport_bench [--rounds N] [--windows 1,8,32,128] [--gather 1,8]

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kPieceSize = 8192;
constexpr size_t kWriteRequestSize = 4 + 4 + kPieceSize;
constexpr size_t kReadRequestSize = 4 + 4 + 4;
constexpr size_t kReadReplySize = 4 + kPieceSize;
constexpr size_t kFlagReplySize = 4;
constexpr size_t kPieces = (size_t{1} << 30) / kPieceSize;
constexpr uint32_t kWriteCode = 1002;
constexpr uint32_t kReadCode = 1003;
// The replies to this many writes still fit in the server's send buffer while the client is
// still sending, so neither waits for the other.
constexpr size_t kMaxWindow = 256;
// Requests in one message: a power of two up to the client's eight, so that the pieces divide.
constexpr size_t kMaxGather = 8;

// Room for `count` messages of at most `size` bytes, received or sent with one system call.
class Messages {
 public:
  Messages(size_t count, size_t size)
      : size_(size), buffer_(count * size, 'x'), vectors_(count), headers_(count) {}

  // Sends the first `count` messages, each `size` bytes; false on any failure.
  bool Send(int socket, size_t count, size_t size) {
    Prepare(count, size);
    size_t done = 0;
    while (done < count) {
      const int sent = ::sendmmsg(socket, headers_.data() + done,
                                  static_cast<unsigned>(count - done), MSG_NOSIGNAL);
      if (sent <= 0)
        return false;
      done += static_cast<size_t>(sent);
    }
    return true;
  }

  // Receives exactly `count` messages of `size` bytes each; false when the other end went first
  // or a message of another size came.
  bool ReceiveAll(int socket, size_t count, size_t size) {
    size_t done = 0;
    while (done < count) {
      const int got = ReceiveSome(socket, done, count - done);
      if (got <= 0)
        return false;
      for (size_t i = done; i < done + static_cast<size_t>(got); ++i) {
        if (headers_[i].msg_len != size)
          return false;
      }
      done += static_cast<size_t>(got);
    }
    return true;
  }

  // Receives what has come, waiting for the first; the number of messages or <= 0 at the end.
  int ReceiveSome(int socket, size_t first, size_t count) {
    Prepare(first + count, size_);
    return ::recvmmsg(socket, headers_.data() + first, static_cast<unsigned>(count), MSG_WAITFORONE,
                      nullptr);
  }

  // Every request of `request_size` bytes in every slot begins with `code`.
  void StampCodes(uint32_t code, size_t request_size) {
    for (size_t slot = 0; slot < buffer_.size(); slot += size_) {
      for (size_t at = slot; at + request_size <= slot + size_; at += request_size)
        std::memcpy(buffer_.data() + at, &code, sizeof(code));
    }
  }

  size_t LengthOf(size_t index) const { return headers_[index].msg_len; }

  uint32_t CodeOf(size_t index) const {
    uint32_t code = 0;
    std::memcpy(&code, buffer_.data() + index * size_, sizeof(code));
    return code;
  }

 private:
  void Prepare(size_t count, size_t size) {
    for (size_t i = 0; i < count; ++i) {
      vectors_[i] = {buffer_.data() + i * size_, size};
      headers_[i] = {};
      headers_[i].msg_hdr.msg_iov = &vectors_[i];
      headers_[i].msg_hdr.msg_iovlen = 1;
    }
  }

  size_t size_;
  std::vector<char> buffer_;
  std::vector<iovec> vectors_;
  std::vector<mmsghdr> headers_;
};

// Answers every request the way the service would, without touching any file: a flag for a
// WRITE, a full piece for a READ, a message's replies in one message. Ends when the client
// closes its end.
[[noreturn]] void Serve(int socket, size_t window, size_t gather) {
  Messages requests(window, gather * kWriteRequestSize);
  Messages flags(window, gather * kFlagReplySize);
  Messages pieces(window, gather * kReadReplySize);
  for (;;) {
    const int got = requests.ReceiveSome(socket, 0, window);
    // The client's end closing comes as a message of no bytes.
    if (got <= 0 || requests.LengthOf(0) == 0)
      _exit(0);
    const auto count = static_cast<size_t>(got);
    // A group is all of one kind (the client finishes its writes before it reads) and its
    // messages hold GATHER requests each.
    const bool ok = requests.CodeOf(0) == kWriteCode
                        ? flags.Send(socket, count, gather * kFlagReplySize)
                        : pieces.Send(socket, count, gather * kReadReplySize);
    if (!ok)
      _exit(1);
  }
}

struct Times {
  double write = 0;
  double read = 0;
};

// The client's side: all pieces written, then all read, WINDOW requests on their way in
// messages of GATHER.
bool RunClient(int socket, size_t window, size_t gather, Times& times) {
  const size_t in_flight = std::max<size_t>(1, window / gather);
  Messages writes(in_flight, gather * kWriteRequestSize);
  Messages reads(in_flight, gather * kReadRequestSize);
  Messages flags(in_flight, gather * kFlagReplySize);
  Messages pieces(in_flight, gather * kReadReplySize);
  writes.StampCodes(kWriteCode, kWriteRequestSize);
  reads.StampCodes(kReadCode, kReadRequestSize);
  const size_t messages = kPieces / gather;
  const auto start = std::chrono::steady_clock::now();
  for (size_t done = 0; done < messages; done += in_flight) {
    const size_t count = std::min(in_flight, messages - done);
    if (!writes.Send(socket, count, gather * kWriteRequestSize) ||
        !flags.ReceiveAll(socket, count, gather * kFlagReplySize))
      return false;
  }
  const auto written = std::chrono::steady_clock::now();
  for (size_t done = 0; done < messages; done += in_flight) {
    const size_t count = std::min(in_flight, messages - done);
    if (!reads.Send(socket, count, gather * kReadRequestSize) ||
        !pieces.ReceiveAll(socket, count, gather * kReadReplySize))
      return false;
  }
  const auto read = std::chrono::steady_clock::now();
  times.write = std::chrono::duration<double>(written - start).count();
  times.read = std::chrono::duration<double>(read - written).count();
  return true;
}

bool MeasureRound(size_t window, size_t gather, Times& times) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    std::perror("socketpair");
    return false;
  }
  const pid_t server = ::fork();
  if (server < 0) {
    std::perror("fork");
    return false;
  }
  if (server == 0) {
    ::close(ends[0]);
    Serve(ends[1], window, gather);
  }
  ::close(ends[1]);
  const bool ok = RunClient(ends[0], window, gather, times);
  ::close(ends[0]);
  int status = 0;
  ::waitpid(server, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The numbers of a comma-separated list between 1 and `most`.
std::vector<size_t> ParseList(const std::string& text, size_t most) {
  std::vector<size_t> windows;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const long value = std::strtol(text.substr(start, comma - start).c_str(), nullptr, 10);
    if (value > 0 && static_cast<size_t>(value) <= most)
      windows.push_back(static_cast<size_t>(value));
    start = comma + 1;
  }
  return windows;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::vector<size_t> windows = {1, 8, 32, 128};
  std::vector<size_t> gathers = {1, 8};
  const char* const usage =
      "usage: pipe_transport_bench [--rounds N] [--windows 1,8,32,128] [--gather 1,8]\n";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--windows" && i + 1 < argc) {
      windows = ParseList(argv[++i], kMaxWindow);
    } else if (argument == "--gather" && i + 1 < argc) {
      gathers = ParseList(argv[++i], kMaxGather);
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  if (windows.empty()) {
    std::fprintf(stderr, "pipe_transport_bench: no window between 1 and %zu given\n", kMaxWindow);
    return 2;
  }
  for (const size_t gather : gathers) {
    if ((gather & (gather - 1)) != 0) {
      std::fprintf(stderr, "pipe_transport_bench: a gather of %zu is no power of two\n", gather);
      return 2;
    }
  }
  if (gathers.empty()) {
    std::fprintf(stderr, "pipe_transport_bench: no gather between 1 and %zu given\n", kMaxGather);
    return 2;
  }
  std::printf("1 GiB as %zu requests of 8 KiB each way, %d rounds, medians\n", kPieces, rounds);
  std::fflush(stdout);
  for (const size_t gather : gathers) {
    for (const size_t window : windows) {
      std::vector<double> writes;
      std::vector<double> reads;
      std::vector<double> totals;
      for (int round = 0; round < rounds; ++round) {
        Times times;
        if (!MeasureRound(window, gather, times)) {
          std::fprintf(stderr, "pipe_transport_bench: a round with window %zu failed\n", window);
          return 1;
        }
        writes.push_back(times.write);
        reads.push_back(times.read);
        totals.push_back(times.write + times.read);
      }
      std::printf("  gather %zu, window %4zu: writes %.3f s, reads %.3f s, both %.3f s\n", gather,
                  window, Median(writes), Median(reads), Median(totals));
      std::fflush(stdout);
    }
  }
  return 0;
}
