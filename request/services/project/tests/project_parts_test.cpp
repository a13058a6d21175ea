// Project-manager parts on both variants, over host server jobs of the simulated host behind a real
// IPC channel (classic) and a daemon path answered by the same kind of job: the splitting of
// decoded records, part information, check-out and resolution, and the record of a change. What
// the host ran is read from the requests of each variant and from its project file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"
#include "hostsim/base/host_text.h"
#include "hostsim/files/source_member.h"
#include "platform/base/byte_order.h"
#include "platform/resource/resource_library.h"
#include "platform/testing/test_directory.h"
#include "platform/ui/testing/scripted_logon_prompt.h"
#include "platform/ui/window.h"
#include "registry/active_entry.h"
#include "request/ktxcreq.h"
#include "request/testing/command_window_recorder.h"
#include "request/testing/host_job_variants.h"

namespace merl::request {
namespace {

using namespace testing::variant_names;

constexpr std::uint32_t kCheckOut = 0x80000000;
constexpr std::uint32_t kResolve = 0x40000000;

// ---- AdeLibGetPJMInfo: no host ----

// Fields joined by NULs, with the NUL that ends the record.
std::string nulRecord(const std::vector<std::string>& fields) {
  std::string record;
  for (const std::string& f : fields) record += f + '\0';
  return record + '\0';
}

std::vector<std::string> slots(const PartInfoFields& fields, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(fields.field[i] ? fields.field[i] : "(null)");
  return out;
}

TEST(PartFields, EachKindOfListFillsItsSlots) {
  const struct {
    std::uint32_t flags;
    std::uint32_t mask;
    std::vector<std::string> fields;
    std::vector<std::string> slots;
    std::string groupCode;
  } cases[] = {
      // Projects: bits 31 and 13; the kind's mask drops the others.
      {0x800 | 0x400, 0xFFFFE000, {"PAYROLL", "Payroll"}, {"PAYROLL", "Payroll", "(null)"}, ""},
      // Groups: the 3-character field goes to its bytes, slot 4 stays null.
      {0x400 | 0x08,
       0xC3822000,
       {"PAYROLL", "DEV", "TEST", "DEV", "ABC", "DEVLIB", "Development"},
       {"PAYROLL", "DEV", "TEST", "DEV", "(null)", "DEVLIB", "Development"},
       "ABC"},
      // A group whose field is empty: the walk goes on after its NUL.
      {0x400, 0xC0822000, {"P", "G", "", "LIB", "Text"}, {"P", "G", "(null)", "(null)", "(null)", "LIB", "Text"}, ""},
      // Parts: the 17 fields in order, here those of the part list's own mask less bit 24.
      {0x200 | 0x100,
       0xFC7FE000,
       {"P", "G", "T", "N", "L", "K", "D", "TM", "a", "b", "c", "LIB", "e", "f", "SRC", "Text"},
       {"P", "G", "T", "N", "L", "K", "(null)", "D", "TM", "a", "b", "c", "LIB", "e", "f", "SRC",
        "Text"},
       ""},
      // Part information: eight slots.
      {0x100,
       0xFC024000,
       {"PAYROLL", "DEV", "RPG", "PAYCALC", "RPGLE", "ALICE", "MYLIB", "QRPGSRC"},
       {"PAYROLL", "DEV", "RPG", "PAYCALC", "RPGLE", "ALICE", "MYLIB", "QRPGSRC"},
       ""},
      {0x100,
       0x44024000,
       {"DEV", "", "QGPL", "QRPGSRC"},
       {"(null)", "DEV", "(null)", "(null)", "(null)", "", "QGPL", "QRPGSRC"},
       ""},
  };
  for (const auto& c : cases) {
    std::string record = nulRecord(c.fields);
    PartInfoFields fields{};
    const std::uint32_t consumed = AdeLibGetPJMInfo(c.flags, c.mask, record.data(), &fields);
    EXPECT_EQ(consumed, record.size() - 1) << c.flags;
    EXPECT_EQ(slots(fields, static_cast<int>(c.slots.size())), c.slots) << c.flags;
    EXPECT_STREQ(fields.groupCode, c.groupCode.c_str());
  }
  char record[] = "A\0B\0";
  PartInfoFields fields{};
  EXPECT_EQ(AdeLibGetPJMInfo(0x08, 0xFFFFE000, record, &fields), 0u);
  EXPECT_EQ(AdeLibGetPJMInfo(0x100, 0xFFFFE000, nullptr, &fields), 0u);
  EXPECT_EQ(AdeLibGetPJMInfo(0x100, 0xFFFFE000, record, nullptr), 0u);
  EXPECT_EQ(fields.field[0], nullptr);
}

// ---- The services on both variants ----

struct Variant {
  const char* server;
  decltype(&AdeLibPartInfo) partInfo;
  decltype(&AdeLibGetPart) getPart;
};
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.server; }
const Variant kClassicVariant{kClassic, AdeLibPartInfo, AdeLibGetPart};
const Variant kDaemonVariant{kServed, VDELibPartInfo, VDELibGetPart};

class ProjectPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("pjmparts-");
    for (const char* file : {"MYLIB/QRPGSRC", "QGPL/QRPGSRC"})
      fs::create_directories(dir_ / "libraries" / file);
    fs::create_directories(dir_ / "libraries/QPJM");
    fs::create_directories(dir_ / "projects");
    for (const char* member : {"MYLIB/QRPGSRC/PAYCALC", "QGPL/QRPGSRC/PAYROLL"})
      hostsim::writeAtomically(
          dir_ / "libraries" / member,
          hostsim::writeMemberRecords({{100, 231114, hostsim::fromUtf8("C", 37)}}, 37));
    writeProject(
        "part DEV|RPG|PAYROLL|RPGLE||DEV|231114|101500|QGPL|QRPGSRC|Payroll\n"
        "part DEV|RPG|PAYCALC|RPGLE|ALICE|DEV|231114|101500|MYLIB|QRPGSRC|Pay calculation\n"
        "part DEV|RPG|PAYTAX|RPGLE| ALICE|DEV|231114|101500|MYLIB|QRPGSRC|Taxes\n"
        "part DEV|CL|PAYRUN|CLP|BOB|DEV|231114|101600|MYLIB|QCLSRC|Pay run\n"
        "part DEV|RPG|PAYODD|RPGLE||DEV|231114|101600|MY-LIB|QRPGSRC|Odd library\n"
        "part DEV|RPG|PAYLOAN|RPGLE| BOB|DEV|231114|101600|MYLIB|QRPGSRC|Loans\n");
    model_ = std::make_unique<hostsim::HostModel>(dir_);
    hostsim::UserProfile alice;
    alice.name = "ALICE";
    alice.libraryList = {"MYLIB", "QGPL", "QPJM"};
    model_->setUser(alice);
    variants_ = std::make_unique<testing::HostJobVariants>(*model_, alice);
    // The daemon-served alias's host user, with blanks the daemon path removes.
    registry::withActiveEntry(kServed, [](ActTabEntry& entry) {
      std::strcpy(entry.xcb.hostSerial, " ALICE  ");
    });
  }

  void writeProject(const std::string& parts) {
    hostsim::writeAtomically(dir_ / "projects/PAYROLL",
                             "project PAY|101|Payroll\n"
                             "group DEV|MYLIB|DEV|ABC|TEST|D1||Development\n" +
                                 parts);
  }
  std::string projectFile() const {
    std::ifstream in(dir_ / "projects/PAYROLL");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<Bytes> requests(const char* server) const {
    return server == std::string(kServed) ? variants_->daemon().requests()
                                          : variants_->classic().requests();
  }
  // The host commands the server was sent since request `from`, in order.
  std::vector<std::string> commands(const char* server, std::size_t from = 0) const {
    std::vector<std::string> out;
    const std::vector<Bytes> sent = requests(server);
    for (std::size_t i = from; i < sent.size(); ++i) {
      const Bytes& r = sent[i];
      if (r.size() < 10 || getU16BE(r.data()) != 2 || getU16BE(r.data() + 2) != 2) continue;
      const std::size_t n = getU16BE(r.data() + 8);
      out.push_back(hostsim::toUtf8(Bytes(r.begin() + 10, r.begin() + 10 + n), 37));
    }
    return out;
  }

  fs::path dir_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<testing::HostJobVariants> variants_;
  testing::CommandWindowRecorder windows_;
};

class PartVariantTest : public ProjectPartsTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(PartVariantTest, PartInformationAsTheEditorAsksForIt) {
  const Variant& variant = GetParam();
  const ADELIBIN in{265, 0xFC024000, 0, "PJM", "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)"};
  char buffer[128];
  std::uint32_t length = sizeof buffer;
  PartInfoBuffer out{0, buffer, &length, 7};
  ASSERT_EQ(variant.partInfo(variant.server, &in, &out, 0), 0);
  EXPECT_EQ(std::string(buffer, length),
            nulRecord({"PAYROLL", "DEV", "RPG", "PAYCALC", "RPGLE", "ALICE", "MYLIB", "QRPGSRC"}));
  EXPECT_EQ(out.truncated, 0u);
  // Asked whether it is checked out: to this user and group.
  EXPECT_EQ(variant.partInfo(variant.server, &in, &out, 1), 658);

  // A record that does not fit cannot be read; a part nobody has; no kind of list; a missing
  // argument.
  length = 20;
  EXPECT_EQ(variant.partInfo(variant.server, &in, &out, 1), 652);
  EXPECT_EQ(out.truncated, 0u);
  const ADELIBIN none{265, 0xFC024000, 0, "PJM", "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(NOSUCH)"};
  length = sizeof buffer;
  EXPECT_EQ(variant.partInfo(variant.server, &none, &out, 0), 651);
  const ADELIBIN noKind{0x08, 0xFC024000, 0, "PJM", in.listSpec};
  EXPECT_EQ(variant.partInfo(variant.server, &noKind, &out, 0), 129);
  PartInfoBuffer noLength{0, buffer, nullptr, 0};
  EXPECT_EQ(variant.partInfo(variant.server, &in, &noLength, 0), kAdeTransportFailed);
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(PartVariantTest, ResolvingRunsNoCommand) {
  const Variant& variant = GetParam();
  char member[34];
  ASSERT_EQ(variant.getPart(variant.server, kResolve, "PJM",
                            "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL)", member),
            0);
  EXPECT_STREQ(member, "QGPL/QRPGSRC(PAYROLL)");
  // Checked out here already: nothing to run either.
  ASSERT_EQ(variant.getPart(variant.server, kCheckOut, "pjm",
                            "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)", member),
            0);
  EXPECT_STREQ(member, "MYLIB/QRPGSRC(PAYCALC)");
  // Checked out to another user.
  EXPECT_EQ(variant.getPart(variant.server, kCheckOut, "PJM",
                            "PRJ(PAYROLL) GRP(DEV) TYPE(CL) PART(PAYRUN)", member),
            657);
  EXPECT_TRUE(commands(variant.server).empty());
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(PartVariantTest, ACheckOutRunsTheExitsAroundTheCommand) {
  const Variant& variant = GetParam();
  char member[34];
  ASSERT_EQ(variant.getPart(variant.server, kCheckOut, "PJM",
                            "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL)", member),
            0);
  EXPECT_STREQ(member, "QGPL/QRPGSRC(PAYROLL)");
  EXPECT_EQ(commands(variant.server),
            (std::vector<std::string>{
                "CALL KTXCCOEN PARM( 'PAYROLL' 'DEV' 'RPG' 'PAYROLL' 'ALICE')",
                "CHKOUTPART PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL) PRMCODE(*GRP)",
                "CALL KTXCCOEX PARM( 'PAYROLL' 'DEV' 'RPG' 'PAYROLL' 'ALICE' '' 'QGPL')"}));
  EXPECT_NE(projectFile().find("part DEV|RPG|PAYROLL|RPGLE|ALICE|"), std::string::npos);

  // The host finds the part checked out to the user already (PJM1664 with 576): done all the same.
  const std::size_t sent = requests(variant.server).size();
  ASSERT_EQ(variant.getPart(variant.server, kCheckOut, "PJM",
                            "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYTAX)", member),
            0);
  EXPECT_STREQ(member, "MYLIB/QRPGSRC(PAYTAX)");
  EXPECT_EQ(commands(variant.server, sent).size(), 3u);

  // The host finds it checked out to another user: its escape message (a further message) makes
  // the failure 652, and the exit is not called.
  const std::size_t before = requests(variant.server).size();
  EXPECT_EQ(variant.getPart(variant.server, kCheckOut, "PJM",
                            "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYLOAN)", member),
            652);
  const std::vector<std::string> refused = commands(variant.server, before);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[1].rfind("CHKOUTPART ", 0), 0u);
  EXPECT_NE(projectFile().find("|PAYLOAN|RPGLE| BOB|"), std::string::npos);
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(PartVariantTest, WhatIsNotANameIsNotSent) {
  const Variant& variant = GetParam();
  char member[34];
  const struct {
    const char* type;
    const char* partText;
    std::uint16_t rc;
  } cases[] = {
      {"NFS600", "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL)", 640},
      {"PJM", "", 129},
      {"PJM", "PAYROLL DEV RPG PAYROLL", 129},
      {"PJM", "GRP(DEV) TYPE(RPG) PART(PAYROLL)", 642},
      {"PJM", "PRJ(PAYROLL) GRP(D'V) TYPE(RPG) PART(PAYROLL)", 646},
      {"PJM", "PRJ(PAYROLL) GRP(DEV) TYPE(RPG4567890X) PART(PAYROLL)", 648},
      {"PJM", "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAY')", 649},
      // A library from the host that is no name: refused before any command.
      {"PJM", "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYODD)", kAdeTransportFailed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(variant.getPart(variant.server, kCheckOut, c.type, c.partText, member), c.rc)
        << c.partText;
  EXPECT_EQ(variant.getPart("", kCheckOut, "PJM", cases[0].partText, member), kAdeNotAvailable);
  EXPECT_EQ(variant.getPart(variant.server, 0x1, "PJM", cases[0].partText, member), 129);
  EXPECT_EQ(variant.getPart(variant.server, kCheckOut, "PJM", cases[0].partText, nullptr),
            kAdeTransportFailed);
  EXPECT_TRUE(commands(variant.server).empty());
}

INSTANTIATE_TEST_SUITE_P(Variants, PartVariantTest,
                         ::testing::Values(kClassicVariant, kDaemonVariant));

TEST_F(ProjectPartsTest, TheDaemonPathComparesTheHostUserWithoutBlanks) {
  const ADELIBIN in{265, 0xFC024000, 0, "PJM", "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)"};
  char buffer[128];
  std::uint32_t length = sizeof buffer;
  PartInfoBuffer out{0, buffer, &length, 0};
  ASSERT_EQ(VDELibPartInfo(kServed, &in, &out, 1), 658);
  EXPECT_STREQ(registry::activeEntryCopy(kServed)->xcb.hostSerial, "ALICE");
  // No host user: 21.
  registry::withActiveEntry(kServed, [](ActTabEntry& entry) {
    std::strcpy(entry.xcb.hostSerial, "   ");
  });
  length = sizeof buffer;
  EXPECT_EQ(VDELibPartInfo(kServed, &in, &out, 1), kAdeNotActive);
  char member[34];
  EXPECT_EQ(VDELibGetPart(kServed, kCheckOut, "PJM",
                          "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL)", member),
            kAdeNotActive);
  EXPECT_TRUE(commands(kServed).empty());
}

TEST_F(ProjectPartsTest, AChangeIsRecordedAndTheLockRefreshed) {
  MemberStamp lockArea;
  std::memset(lockArea.bytes, 0x7F, sizeof lockArea.bytes);
  ASSERT_EQ(AdeLibChgPartInfo(kClassic, "PJM", "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)",
                              "MYLIB/QRPGSRC(PAYCALC)", &lockArea),
            0);
  EXPECT_EQ(commands(kClassic),
            (std::vector<std::string>{"CHGPARTINF PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC) "}));
  EXPECT_EQ(projectFile().find("PAYCALC|RPGLE|ALICE|DEV|231114|101500"), std::string::npos);
  const Bytes lock = requests(kClassic).back();
  EXPECT_EQ(getU16BE(lock.data()), kRequestLock.requestClass);
  EXPECT_EQ(getU16BE(lock.data() + 2), kRequestLock.function);
  EXPECT_EQ(getU32BE(lock.data() + 4), 0x8001u);
  // The lock's stamp came back; its second byte is the caller's.
  EXPECT_EQ(lockArea.bytes[1], 0x7F);
  EXPECT_NE(lockArea.bytes[2], 0x7F);
}

TEST_F(ProjectPartsTest, AFailedChangeIsShownAndPromptedAgain) {
  auto prompt = std::make_shared<ui::ScriptedLogonPrompt>();
  ui::ScopedLogonPrompt scoped(prompt);
  prompt->answerOk();
  MemberStamp lockArea{};
  const char* partText = "PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL)";
  // Not checked out to the user: the host's escape message, and the command prompted.
  EXPECT_EQ(AdeLibChgPartInfo(kClassic, "PJM", partText, "QGPL/QRPGSRC(PAYROLL)", &lockArea), 576);
  const std::string command = "CHGPARTINF PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYROLL) ";
  EXPECT_EQ(commands(kClassic), (std::vector<std::string>{command, "?" + command}));
  std::vector<ui::MessageBox> boxes;
  for (const auto& shown : prompt->shown())
    if (const auto* box = std::get_if<ui::MessageBox>(&shown)) boxes.push_back(*box);
  ASSERT_EQ(boxes.size(), 1u);
  std::string text = loadResourceString("KTXCCRES", 1108).value_or("");
  text.replace(text.find("%1"), 2, partText);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].helpId, 44108u);
  ASSERT_NE(boxes[0].owner, nullptr);
  EXPECT_TRUE(boxes[0].owner->isDesktop());
  EXPECT_EQ(lockArea.bytes[2], 0);  // no lock

  EXPECT_EQ(AdeLibChgPartInfo(kClassic, "NFS600", partText, "M", &lockArea), 640);
  EXPECT_EQ(AdeLibChgPartInfo("", "PJM", partText, "M", &lockArea), kAdeNotAvailable);
  EXPECT_EQ(AdeLibChgPartInfo(kClassic, "PJM", partText, "M", nullptr), kAdeTransportFailed);
  EXPECT_EQ(AdeLibChgPartInfo(kClassic, "PJM", "PRJ(X)", "M", &lockArea), 646);
}

TEST(PartStubs, OnlyTheArgumentsAreChecked) {
  EXPECT_EQ(AdeLibCheckInPart("a", "b", "c", "d"), kAdeNotAvailable);
  EXPECT_EQ(AdeLibCheckInPart("a", "b", nullptr, "d"), kAdeTransportFailed);
  EXPECT_EQ(AdeLibDelExptdPart("a", "b", "c"), kAdeOk);
  EXPECT_EQ(AdeLibDelExptdPart(nullptr, "b", "c"), kAdeTransportFailed);
}

}  // namespace
}  // namespace merl::request
