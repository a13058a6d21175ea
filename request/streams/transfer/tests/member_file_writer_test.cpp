// The new file of a download: what reaches the disk before and at the commit.

#include "request/streams/transfer/member_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/testing/test_directory.h"

namespace merl::request {
namespace {

// A piece of a served member is 28 KB: two of them stay in the writer's buffer, so that the
// records of a piece cost copies and no system call.
TEST(MemberFileWriterTest, RecordsStayBufferedUntilTheCommitWhichWritesThemAll) {
  const auto dir = testing::freshTestDirectory("member_file_writer_");
  const auto target = dir / "member.txt";
  MemberFileWriter writer;
  ASSERT_TRUE(writer.open(target.string()));
  const std::string record(100, 'x');
  std::string expected;
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(writer.write(record.data(), record.size()));
    expected += record;
  }
  struct stat written {};
  ASSERT_EQ(::fstat(::fileno(writer.file()), &written), 0);
  EXPECT_EQ(written.st_size, 0) << "60,000 bytes of records went to the file before the commit";
  ASSERT_TRUE(writer.commit());
  EXPECT_EQ(testing::readFile(target), expected);
}

}  // namespace
}  // namespace merl::request
