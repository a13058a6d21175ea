#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/merl_home.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/conversation/conversation.h"
#include "runtime/host/conversation/conversation_libraries.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/network/plu_list.h"
#include "runtime/testing/error_log_file.h"

namespace {

using wvcc::testing::errorLogCount;
using wvcc::testing::setConversationLibrary;

TEST(ConversationLibrary, MissingLibraryThrowsAndALaterConstructionBindsIt) {
  const auto installed = merl::merlHome() / "lib" / "libGWQCTCP9.so";
  std::filesystem::create_directories(installed.parent_path());
  setConversationLibrary(true, installed.string());
  WVCC_Set_Network_Type("TCPSYS", "*TCP");
  try {
    Conversation conversation("TCPSYS");
    ADD_FAILURE() << "constructed without its library";
  } catch (const WvccCommException& e) {
    EXPECT_EQ(e.errorId(), 188u);
    EXPECT_EQ(e.text(), wvcc::messageText(188, installed.c_str()));
  }
  EXPECT_EQ(errorLogCount(wvcc::messageText(188, installed.c_str())), 1);
  EXPECT_EQ(Conversation::current(), nullptr);

  std::filesystem::copy_file(merl::programDir() / "libGWQCTCP9.so", installed);
  Conversation conversation("TCPSYS");
  EXPECT_TRUE(conversation.tcp());
  EXPECT_EQ(conversation.sendBufferSize(), 2048u);
  setConversationLibrary(true, "GWQCTCP9");
}

TEST(ConversationLibrary, LibraryWithoutTheEntryPointsIsRefused) {
  const std::string other = (merl::programDir() / "libPNQAPPC32.so").string();
  setConversationLibrary(true, other);
  WVCC_Set_Network_Type("TCPSYS", "*TCP");
  EXPECT_THROW(Conversation conversation("TCPSYS"), WvccCommException);
  EXPECT_EQ(errorLogCount(wvcc::messageText(188, (other + " (CvccInitConvTCP)").c_str())), 1);
  setConversationLibrary(true, "GWQCTCP9");
}

TEST(ConversationLibrary, FirstAppcConversationRecordsTheConfiguredSystems) {
  std::ofstream(merl::merlHome() / "appc_systems") << "PLUX\n";
  wvcc::testing::forgetPluList();
  setConversationLibrary(false, "GWQCVCC9");  // not bound yet
  WVCC_Set_Network_Type("PLUX", "*TCP");
  Conversation conversation("SOMEAPPC");
  EXPECT_FALSE(conversation.tcp());
  EXPECT_EQ(WVCC_Get_Network_Type("PLUX"), 0) << "the APPC list was read and recorded";
}

}  // namespace
