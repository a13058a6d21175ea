// Named shared-memory blocks between this process and a client of the request library in a
// process of its own.

#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/named/named_file_mapping.h"
#include "platform/testing/child_process.h"
#include "platform/testing/refused_system_calls.h"
#include "request/ktxcreq.h"
#include "request/testing/block_fixture.h"
#include "request/testing/translation_fixture.h"

namespace {

using merl::request::testing::ask;
using merl::request::testing::blockFileExists;
using merl::request::testing::errorLogCount;
using merl::testing::CommandProcess;

constexpr char kUnmapLog[] = "VDEFreeNamedSharedMem:error unmapping view of file errno=";

std::string blockName() {
  return std::string("/SHAREMEM/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(NamedSharedMem, BlockIsSharedUntilTheLastViewGoes) {
  const std::string name = blockName();
  char* mine = static_cast<char*>(VDEAllocNamedSharedMem(name.c_str(), 16));
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(std::string(mine, 16), std::string(16, '\0'));
  std::strcpy(mine, "hello");

  CommandProcess client("vde_client");
  ASSERT_EQ(ask(client, "get 1 " + name), "ok");
  EXPECT_EQ(ask(client, "read 1"), "hello");
  ASSERT_EQ(ask(client, "write 1 world"), "ok");
  EXPECT_STREQ(mine, "world");
  EXPECT_NE(VDESharedMID(mine), 0u);
  EXPECT_EQ(ask(client, "mid 1"), std::to_string(VDESharedMID(mine)));

  // The maker frees first: the reader's view keeps the block, and it can still be opened.
  VDEFreeNamedSharedMem(mine);
  EXPECT_EQ(ask(client, "read 1"), "world");
  ASSERT_EQ(ask(client, "get 2 " + name), "ok");
  EXPECT_EQ(ask(client, "free 1"), "ok");
  EXPECT_EQ(ask(client, "free 2"), "ok");
  EXPECT_EQ(VDEGetNamedSharedMem(name.c_str()), nullptr);
  EXPECT_FALSE(blockFileExists(name));
}

// This program holds the named objects' code twice: its own copy, and the request library's in
// its shared library. The folder is checked and swept once for the whole process: once this
// program's copy has done both, the request library makes its blocks without a check of the
// folder (the check's first call, mkdir, is refused here) and without a sweep (an object that its
// maker left when it ended stays).
TEST(NamedSharedMem, TheFolderIsCheckedAndSweptOnceForEveryLibraryOfTheProcess) {
  const std::string name = blockName();
  merl::testing::ChildProcess child([&] {
    // A folder that neither copy has checked yet.
    const std::string folder = std::string(::getenv("MERL_SHM_DIR")) + "/once";
    ::setenv("MERL_SHM_DIR", folder.c_str(), 1);
    std::error_code ec;
    auto first = merl::named::NamedFileMapping::create("first", 8, ec);
    if (ec) return 1;
    merl::testing::ChildProcess maker([]() -> int {
      std::error_code made;
      auto left = merl::named::NamedFileMapping::create("left", 8, made);
      ::_exit(made ? 1 : 0);  // without closing: the object is left behind
    });
    if (maker.wait() != 0) return 2;
    if (!merl::testing::refuseSystemCalls({SYS_mkdir, SYS_mkdirat}, EACCES)) return 3;
    void* block = VDEAllocNamedSharedMem(name.c_str(), 8);
    if (block == nullptr) return 4;
    VDEFreeNamedSharedMem(block);
    return std::filesystem::exists(folder + "/left") ? 0 : 5;
  });
  EXPECT_EQ(child.wait(), 0);
}

TEST(NamedSharedMem, MissingNameIsNullAndLeavesNothing) {
  const std::string name = blockName();
  EXPECT_EQ(VDEGetNamedSharedMem(name.c_str()), nullptr);
  EXPECT_EQ(VDEGetNamedSharedMem(nullptr), nullptr);
  EXPECT_EQ(VDEAllocNamedSharedMem(nullptr, 4), nullptr);
  EXPECT_FALSE(blockFileExists(name));
}

TEST(NamedSharedMem, ReallocTakesTheBlockOverButNeverGrowsIt) {
  const std::string name = blockName();
  char* mine = static_cast<char*>(VDEAllocNamedSharedMem(name.c_str(), 16));
  ASSERT_NE(mine, nullptr);
  std::strcpy(mine, "kept");

  CommandProcess client("vde_client");
  EXPECT_EQ(ask(client, "alloc 1 " + name + " 17"), "null") << "larger than the block";
  ASSERT_EQ(ask(client, "alloc 1 " + name + " 16"), "ok");
  EXPECT_EQ(ask(client, "read 1"), "kept") << "the bytes stay";
  // The header now names the client's handle, here and there.
  const std::string clientMid = ask(client, "mid 1");
  EXPECT_EQ(std::to_string(VDESharedMID(mine)), clientMid);
  void* again = VDEGetNamedSharedMem(name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::to_string(VDESharedMID(again)), clientMid);
  VDEFreeNamedSharedMem(again);
  VDEFreeNamedSharedMem(mine);
}

TEST(NamedSharedMem, OneByteBlockKeepsItsMakersHandleValueEverywhere) {
  const std::string name = blockName();
  CommandProcess client("vde_client");
  ASSERT_EQ(ask(client, "alloc 1 " + name + " 1"), "ok");
  const std::string clientMid = ask(client, "mid 1");
  char* view = static_cast<char*>(VDEGetNamedSharedMem(name.c_str()));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(*view, '\0');
  EXPECT_EQ(std::to_string(VDESharedMID(view)), clientMid);
  VDEFreeNamedSharedMem(view);
  EXPECT_EQ(ask(client, "free 1"), "ok");
  EXPECT_FALSE(blockFileExists(name));
}

TEST(NamedSharedMem, BlockOfAKilledMakerReadsAsAbsentAndGoesWithTheLastView) {
  const std::string name = blockName();
  CommandProcess client("vde_client");
  ASSERT_EQ(ask(client, "alloc 1 " + name + " 8"), "ok");
  void* view = VDEGetNamedSharedMem(name.c_str());
  ASSERT_NE(view, nullptr);
  client.signal(SIGKILL);
  ASSERT_NE(client.wait(), -1);
  EXPECT_EQ(VDEGetNamedSharedMem(name.c_str()), nullptr);
  VDEFreeNamedSharedMem(view);
  EXPECT_FALSE(blockFileExists(name));

  // A killed maker that nobody else viewed leaves nothing either.
  CommandProcess second("vde_client");
  ASSERT_EQ(ask(second, "alloc 1 " + name + " 8"), "ok");
  second.signal(SIGKILL);
  ASSERT_NE(second.wait(), -1);
  EXPECT_EQ(VDEGetNamedSharedMem(name.c_str()), nullptr);
  EXPECT_FALSE(blockFileExists(name));
}

TEST(NamedSharedMem, MakerClosesItsHandleOnTheFirstFreeOfAnyOfItsViews) {
  const std::string name = blockName();
  void* made = VDEAllocNamedSharedMem(name.c_str(), 4);
  void* opened = VDEGetNamedSharedMem(name.c_str());
  ASSERT_NE(made, nullptr);
  ASSERT_NE(opened, nullptr);
  EXPECT_NE(made, opened);
  EXPECT_EQ(VDESharedMID(opened), VDESharedMID(made));
  VDEFreeNamedSharedMem(opened);  // closes the handle: the block lives on in the other view
  EXPECT_TRUE(blockFileExists(name));
  VDEFreeNamedSharedMem(made);
  EXPECT_FALSE(blockFileExists(name));
}

TEST(NamedSharedMem, FreeOfNullDoesNothingAndOfAStrangeAddressIsLogged) {
  const int before = errorLogCount(kUnmapLog);
  VDEFreeNamedSharedMem(nullptr);
  EXPECT_EQ(errorLogCount(kUnmapLog), before);
  int notABlock = 0;
  VDEFreeNamedSharedMem(&notABlock);
  EXPECT_EQ(errorLogCount(kUnmapLog), before + 1);
  EXPECT_EQ(VDESharedMID(&notABlock), 0u);
}

}  // namespace
