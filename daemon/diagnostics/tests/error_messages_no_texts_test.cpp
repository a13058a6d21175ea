// Runs from a folder without the daemon's resource library.
#include <gtest/gtest.h>

#include <memory>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/testing/daemon_output.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/testing/scripted_logon_prompt.h"

namespace {

TEST(TcpShowErrorWithoutTexts, LeavesOnlyTheTraceLine) {
  ASSERT_FALSE(merl::ResourceLibrary("KTXCTCPD").usable()) << "the texts must not be found here";
  auto prompt = std::make_shared<merl::ui::ScriptedLogonPrompt>();
  merl::ui::ScopedLogonPrompt scoped(prompt);
  merl::daemon::testing::CapturedOutput output(kTraceLevelG);
  TcpErrorRecord record{};
  record.errorClass = 1;
  record.errorNumber = 10054;
  for (int type : {5, 12, 50, 99}) TcpShowError(type, record);
  EXPECT_TRUE(prompt->shown().empty());
  EXPECT_EQ(output.traceTexts("TcpShowError"),
            (std::vector<std::string>{
                "Unable to issue message of type 5.", "Unable to issue message of type 12.",
                "Unable to issue message of type 50.", "Unable to issue message of type 99."}));
}

}  // namespace
