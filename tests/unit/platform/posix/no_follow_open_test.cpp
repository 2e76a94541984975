// The two Linux ways of opening without links, side by side: the walk that kernels without
// openat2 take answers as openat2 does. And a FIFO planted where a file should be does not hold
// the opening.

#include "platform/posix/no_follow_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/no_follow_file.h"
#include "support/test_files.h"

namespace platform::posix {
namespace {

using test_support::ScopedTempFolder;

struct WalkCase {
  const char* path;  // below the scratch folder
  int flags;
  int error;         // 0: opens
  const char* link;  // the link named, below the scratch folder
};

TEST(LinkFreeOpening, TheWalkAnswersAsTheKernelDoes) {
  ScopedTempFolder folder;
  const std::string root = folder.path();
  ASSERT_EQ(::mkdir((root + "/real").c_str(), 0755), 0);
  test_support::WriteWholeFile(root + "/real/file", "x");
  ASSERT_EQ(::symlink((root + "/real").c_str(), (root + "/middle").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/real/file").c_str(), (root + "/real/last").c_str()), 0);
  constexpr int kCreate = O_RDWR | O_CREAT | O_EXCL;
  const WalkCase cases[] = {
      {"/real/file", O_RDONLY, 0, ""},
      {"\\real\\file", O_RDONLY, 0, ""},
      {"/./real//file", O_RDONLY, 0, ""},
      {"/real/../real/file", O_RDONLY, 0, ""},
      {"/real/missing", O_RDONLY, ENOENT, ""},
      {"/real/file/below", O_RDONLY, ENOTDIR, ""},
      {"/middle/file", O_RDONLY, ELOOP, "/middle"},
      {"/real/last", O_RDONLY, ELOOP, "/real/last"},
      {"/middle/new", kCreate, ELOOP, "/middle"},
      {"/real/last", kCreate, EEXIST, ""},
      {"/real/file", kCreate, EEXIST, ""},
  };
  for (const WalkCase& c : cases) {
    for (const LinkFreeResolution resolution :
         {LinkFreeResolution::kKernel, LinkFreeResolution::kWalk}) {
      SCOPED_TRACE(std::string(c.path) +
                   (resolution == LinkFreeResolution::kWalk ? " (walk)" : " (kernel)"));
      const LinkFreeOpening opening = OpenWithoutLinks(root + c.path, c.flags, 0600, resolution);
      EXPECT_EQ(opening.fd.IsValid(), c.error == 0);
      EXPECT_EQ(opening.error, c.error);
      EXPECT_EQ(opening.link, c.error == ELOOP ? root + c.link : "");
    }
  }
  EXPECT_EQ(::access((root + "/real/new").c_str(), F_OK), -1) << "made through the link";
}

TEST(LinkFreeOpening, AFifoInPlaceOfTheFileDoesNotHoldTheReader) {
  ScopedTempFolder folder;
  const std::string fifo = folder.File("download");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without a writer a blocking open would never return.
  const NoFollowFileOpening read = NoFollowFile::OpenForReading(fifo);
  EXPECT_FALSE(read.opened());
  EXPECT_EQ(read.reason, fifo + " is not a regular file");
}

}  // namespace
}  // namespace platform::posix
