// Handle blocks: publishing once, reading the handles back, and the quit posted to each.

#include "daemon/window/handle_block.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "daemon/window/daemon_quit.h"
#include "platform/testing/wait_until.h"
#include "platform/window_message/message_window.h"

namespace {

using merl::daemon::handlesOf;
using Handles = std::vector<std::uint32_t>;

TEST(HandleBlock, HandlesAreTheBlankSeparatedDecimalNumbers) {
  EXPECT_EQ(handlesOf("4136705"), Handles{4136705});
  EXPECT_EQ(handlesOf("  12 34  56 "), (Handles{12, 34, 56}));
  EXPECT_EQ(handlesOf(""), Handles{});
  // Words that name no window are left out, whatever stands beside them.
  EXPECT_EQ(handlesOf("0 4294967295 4294967296 99999999999999999999999 12x -5 7"),
            (Handles{4294967295u, 7}));
}

TEST(HandleBlock, IsPublishedOnceAndReadBack) {
  const std::string name = std::string(merl::daemon::kHandleBlockPrefix) + "PUBLISHED";
  EXPECT_FALSE(merl::daemon::handleBlockExists(name));
  EXPECT_EQ(merl::daemon::handleBlockText(name), "");
  EXPECT_EQ(merl::daemon::publishHandleBlock(name, "123"), merl::daemon::PublishResult::kCreated);
  // A second daemon finds the block and leaves it as it is.
  EXPECT_EQ(merl::daemon::publishHandleBlock(name, "4567"), merl::daemon::PublishResult::kExisted);
  EXPECT_TRUE(merl::daemon::handleBlockExists(name));
  EXPECT_EQ(merl::daemon::handleBlockText(name), "123");
}

TEST(HandleBlock, QuitIsPostedToEveryHandleOfTheUniqueBlock) {
  std::vector<std::uint32_t> received;
  std::vector<std::unique_ptr<merl::MessageWindow>> windows;
  std::string text;
  for (int i = 0; i < 2; ++i) {
    std::error_code ec;
    windows.push_back(merl::MessageWindow::create(
        [&received, i](const merl::WindowMessage& message) {
          if (message.message == kDaemonQuit) received.push_back(static_cast<std::uint32_t>(i));
          return std::int64_t{0};
        },
        ec));
    ASSERT_TRUE(windows.back()) << ec.message();
    text += std::to_string(windows.back()->handle()) + " ";
  }
  ASSERT_EQ(merl::daemon::publishHandleBlock(merl::daemon::kUniqueHandleBlock, text),
            merl::daemon::PublishResult::kCreated);
  TcpPostQuit();
  for (auto& window : windows) window->processMessages(merl::testing::kWaitBound);
  EXPECT_EQ(received, (Handles{0, 1}));
}

}  // namespace
