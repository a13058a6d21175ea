#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/datastream/ddm/ddm_y58msgrm.h"
#include "runtime/datastream/ddm/tests/ddm_bytes.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace ddm_test;
using wvcc::testing::errorLogCount;
using wvcc::testing::errorLogLines;

// The host-message handler of the tests: records the ids it gets and answers `result`.
struct Handler {
  static inline std::vector<std::string> ids;
  static inline int result = 1;
  static int handle(char* id) {
    ids.emplace_back(id);
    id[0] = 'X';  // a handler may write into what it gets
    return result;
  }
};

// A host message reply with the given fields (host text in CCSID 500); empty fields are left out.
Bytes hostMessage(const std::string& id, const std::string& type, const std::string& data,
                  int severity = -1) {
  Bytes children;
  if (severity >= 0) children = cat({children, ll(0x1149, u2(static_cast<unsigned>(severity)))});
  if (!id.empty()) children = cat({children, ll(0xD112, host500(id))});
  if (!data.empty()) children = cat({children, ll(0xD116, cat({u2(data.size()), host500(data)}))});
  if (!type.empty()) children = cat({children, ll(0xD117, host500(type))});
  return cat({u2(4 + children.size()), u2(0xD201), children});
}

TEST(DdmY58msgrm, HostMessagesAreLoggedAndHandedToTheHandler) {
  const struct {
    const char* label;
    Bytes message;
    bool handler;  // registered, answering 1
    std::vector<std::string> logged;
    std::vector<std::string> handled;
  } cases[] = {
      {"id, type 02 and data",
       hostMessage("CPF9801", "02", "Object X not found."),
       true,
       {"CPF9801: Object X not found."},
       {}},
      {"id without a type", hostMessage("CPF9802", "", ""), true, {"CPF9802: "}, {"CPF9802"}},
      {"type 15 with data",
       hostMessage("CPF9803", "15", "Text.", 0),
       true,
       {"CPF9803: Text."},
       {"CPF9803"}},
      {"type 14 without a handler", hostMessage("CPI9804", "14", ""), false, {"CPI9804: "}, {}},
      {"data without an id", hostMessage("", "15", "Only data.", 0), true, {": Only data."}, {}},
      {"no id with severity 8",
       hostMessage("", "", "", 8),
       true,
       {wvcc::messageText(190, "8")},
       {}},
      {"no id and no severity", hostMessage("", "", ""), true, {}, {}},
      {"no id with severity 0", hostMessage("", "02", "", 0), true, {}, {}},
  };
  ErrorLog& log = *DdmGlobal::errorLog();
  log.write("host message cases");  // the log's first line comes with the first entry
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Handler::ids.clear();
    Handler::result = 1;
    log.setMsgHandler(c.handler ? &Handler::handle : nullptr);
    std::vector<int> before;
    for (const auto& line : c.logged) before.push_back(errorLogCount(line));
    const std::size_t linesBefore = errorLogLines().size();

    DdmReplyDss received = decodeDss(dss(2, 1, c.message));

    EXPECT_EQ(errorLogLines().size(), linesBefore + c.logged.size());
    for (std::size_t i = 0; i < c.logged.size(); ++i)
      EXPECT_EQ(errorLogCount(c.logged[i]), before[i] + 1) << c.logged[i];
    EXPECT_EQ(Handler::ids, c.handled);
    auto* id = ddmPayload<DdmCharString>(received.find(0xD112));
    if (id) {
      EXPECT_EQ(id->text()[0], 'C');  // converted in place, untouched by the handler
    }
  }
  log.setMsgHandler(nullptr);
}

TEST(DdmY58msgrm, ARefusedMessageEndsTheDecoding) {
  ErrorLog& log = *DdmGlobal::errorLog();
  Handler::ids.clear();
  Handler::result = 0;
  log.setMsgHandler(&Handler::handle);
  const std::string refused = wvcc::messageText(170, "CPF9899");
  const int before = errorLogCount(refused);
  const Bytes wire = dss(2, 1, cat({hostMessage("CPF9899", "F0", "Stop."), ll(0x115E, {})}));
  try {
    decodeDss(wire);
    ADD_FAILURE() << "decoded";
  } catch (const WvccZr600HandlerException& e) {
    EXPECT_EQ(e.errorId(), 170u);
    EXPECT_EQ(e.text(), refused);
    ASSERT_EQ(e.locations().size(), 1u);
    EXPECT_EQ(e.locations()[0].fileName, "Y58MSG");
    EXPECT_EQ(e.locations()[0].functionName,
              "DdmY58msgrm::decompose(const unsigned char*const,U4&)");
    EXPECT_EQ(e.locations()[0].lineNumber, 164u);
  }
  EXPECT_EQ(errorLogCount(refused), before + 1);
  EXPECT_EQ(Handler::ids, std::vector<std::string>{"CPF9899"});
  log.setMsgHandler(nullptr);
}

}  // namespace
