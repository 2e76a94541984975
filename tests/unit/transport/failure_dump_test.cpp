// The log block and message box of a failed transfer.

#include "transport/failure_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "support/captured_log.h"
#include "support/host_fakes.h"

namespace transport {
namespace {

// Copies the text byte for byte, including any zero inside it; no terminator is added.
std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

constexpr char kDashes[] = "-----------------------------------------------";

TEST(FailureDumpTest, LogsSizesAndTheLastChunkThenShowsTheErrorWithTheSizes) {
  test_support::CapturedLog log;
  test_support::RecordingMessageBoxes boxes;
  const std::vector<uint8_t> page = Bytes("<html>\r\n<h1>Not here</h1>\r\n</html>");
  // The sizes are printed from the arguments, not measured: page holds 34 bytes, yet 1000 is
  // reported as the actual size.
  DumpFailure({log.log(), &boxes, 77}, page, "HTTP status 404", "sub/app.dll", 1200, 1000);

  const std::string sizes =
      "Filename: sub/app.dll\r\nExpected file size: 1200\r\nActual file size: 1000";
  EXPECT_EQ(log.Entries(),
            "\r\nFile download errors\r\n"
            "\t" +
                sizes +
                "\r\n"
                "\r\n\r\nDiagnosis of failure may be possible from this dump of the last buffer "
                "transfer:\r\n"
                "\r\nResult of file download: sub/app.dll\r\n"
                "\r\n" +
                std::string(kDashes) +
                "\r\n"
                "<html>\r\n<h1>Not here</h1>\r\n</html>"
                "\r\n\r\n" +
                kDashes +
                "\r\n"
                "\t\r\n\r\n");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].owner, 77);
  // The error text is expected in the box alone; the log text above holds the file name and sizes
  // but no HTTP status.
  EXPECT_EQ(boxes.shown[0].text, "HTTP status 404\r\n\r\n" + sizes);
  EXPECT_EQ(boxes.shown[0].caption, "File download error");
  EXPECT_EQ(boxes.shown[0].style, platform::kMessageBoxIconError);
}

TEST(FailureDumpTest, SilentRunLogsTheSameAndShowsNothing) {
  test_support::CapturedLog shown_log;
  test_support::CapturedLog silent_log;
  test_support::RecordingMessageBoxes boxes;
  const std::vector<uint8_t> chunk = Bytes("partial");
  DumpFailure({shown_log.log(), &boxes, 0}, chunk, "error", "a.dll", 10, 7);
  // A null box pointer is what makes a run silent. The log text must come out the same with or
  // without it.
  DumpFailure({silent_log.log(), nullptr, 0}, chunk, "error", "a.dll", 10, 7);
  EXPECT_EQ(silent_log.Entries(), shown_log.Entries());
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(FailureDumpTest, SizesBeyondSignedThirtyTwoBitsStayPositive) {
  // The largest signed 32-bit value is 2147483647. Forced into that type, 3000000000 would print
  // as -1294967296, and 4294967296, which is 2^32, would print as 0.
  EXPECT_EQ(FailureSizesText("big.bin", 3000000000u, 4294967296),
            "Filename: big.bin\r\nExpected file size: 3000000000\r\nActual file size: 4294967296");
}

TEST(DumpTextTest, StopsAtTheFirstZeroByteOrTheLimit) {
  struct Case {
    std::string chunk;
    std::string dump;
  };
  // The explicit lengths count the zero byte, 6 + 1 + 5 = 12 in the first row; built from a bare
  // literal, the string would end at the zero. The last two rows take a chunk over the limit,
  // which is cut, and one exactly at it, which comes through whole.
  const Case cases[] = {
      {std::string("before\0after", 12), "before"},
      {std::string("\0after", 6), ""},
      {"", ""},
      {std::string(kDumpTextLimit + 500, 'x'), std::string(kDumpTextLimit, 'x')},
      {std::string(kDumpTextLimit, 'y'), std::string(kDumpTextLimit, 'y')},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Bytes(c.chunk);
    EXPECT_EQ(DumpText(bytes), c.dump) << c.chunk.substr(0, 20);
  }
}

TEST(DumpTextTest, NeverCutsASurrogatePairInHalf) {
  const std::string face = "\xF0\x9F\x98\x80";  // two UTF-16 units
  if (platform::AnsiToUtf8(face) != face)
    GTEST_SKIP() << "the ANSI code page is not UTF-8 here";
  // The filler takes all but one of the units the limit allows, so a plain cut would keep the
  // first half of the pair. The expected dump drops the whole character and ends one unit short of
  // the limit.
  const std::string chunk = std::string(kDumpTextLimit - 1, 'z') + face;
  EXPECT_EQ(DumpText(Bytes(chunk)), std::string(kDumpTextLimit - 1, 'z'));
}

}  // namespace
}  // namespace transport
