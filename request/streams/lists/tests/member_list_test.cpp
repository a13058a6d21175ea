// Member lists with type filters, compiles and syntax checks on both variants: over a host server
// job of the simulated host behind its real IPC channel (classic), and through a daemon path
// answered by the same kind of job; and the list of workstation files. What the host received is
// looked at in the requests of each variant.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/model/host_job.h"
#include "hostsim/model/host_model.h"
#include "hostsim/base/host_text.h"
#include "platform/base/byte_order.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/testing/host_job_variants.h"
#include "request/testing/list_variant.h"
#include "request/testing/seeded_variants.h"

namespace merl::request {
namespace {

using namespace testing::variant_names;

constexpr std::uint32_t kListWithType = 0x08000000;
constexpr std::uint16_t kSyntaxErrors = 577;

using Variant = testing::ListVariant;
const Variant kClassicVariant = testing::classicListVariant(kClassic);
const Variant kDaemonVariant = testing::servedListVariant(kServed);

// The text of host bytes (CCSID 37).
std::string text(const Bytes& bytes) { return hostsim::toUtf8(bytes, 37); }

// The (class, function) of a request.
std::pair<int, int> code(const Bytes& request) {
  return {getU16BE(request.data()), getU16BE(request.data() + 2)};
}

class MemberListTest : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    host_ = std::make_unique<testing::SeededVariants>(
        "lists-",
        std::vector<std::pair<std::string, std::string>>{
            {"ALPHA.TXT", "Alpha\n"},
            {"BETA.TXT1", "Beta\n"},
            {"GAMMA.DOC2", "Gamma\n"},
            {"DELTA.RPG", "Delta\n"},
            {"EPSILON.DOC", "Epsilon\n"},
            {"PROG.TXT", "first line\nan ERROR here\nfine\nerror: again\nterrors are no errors\n"}},
        std::vector<std::string>{"QSIMLIST"});
  }

  // The requests the host received on the variant of the test, in order.
  std::vector<Bytes> requests() {
    return GetParam().server == kServed ? host_->variants().daemon().requests()
                                        : host_->variants().classic().requests();
  }
  // The names of the list's records up to its end; the last code in *last.
  std::vector<std::string> names(ADECB* stream, std::uint16_t* last) {
    std::vector<std::string> out;
    for (;;) {
      char record[512];
      std::uint16_t length = 0;
      *last = GetParam().read(stream, record, sizeof record, &length);
      if (*last != kAdeOk) return out;
      const std::string entry(record, length);
      out.push_back(entry.substr(0, entry.find(' ')));
    }
  }

  std::unique_ptr<testing::SeededVariants> host_;
};

TEST_P(MemberListTest, TheTypeSelectionIsAskedAsAllAndFilteredOnTheWorkstation) {
  const Variant& variant = GetParam();
  // The caller's text in a buffer of exactly its size: "*ALL" is longer than the selection.
  for (const std::string selection :
       {"MYLIB/QTXTSRC(*ALL) MBRTYPE(TXT*, DOC?)", "MYLIB/QTXTSRC(*ALL) MBRTYPE(A*)"}) {
    SCOPED_TRACE(selection);
    const auto caller = std::make_unique<char[]>(selection.size() + 1);
    std::memcpy(caller.get(), selection.c_str(), selection.size() + 1);
    ADECB* stream = nullptr;
    ASSERT_EQ(variant.openList(variant.server, caller.get(), 0x01, &stream), kAdeOk);
    EXPECT_EQ(std::string(caller.get()), selection);

    const Bytes sent = requests().back();
    EXPECT_EQ(code(sent), std::make_pair(1, 5));
    EXPECT_EQ(getU32BE(sent.data() + 4), kListWithType);
    EXPECT_EQ(text(Bytes(sent.begin() + 10, sent.end())), "MYLIB/QTXTSRC(*ALL) MBRTYPE(*ALL)");

    std::uint16_t last = 0;
    const std::vector<std::string> got = names(stream, &last);
    EXPECT_EQ(last, kAdeEndOfData);
    if (selection.find("MBRTYPE(TXT") != std::string::npos)
      EXPECT_EQ(got, (std::vector<std::string>{"ALPHA", "BETA", "GAMMA", "PROG"}));
    else
      EXPECT_TRUE(got.empty());
    EXPECT_EQ(variant.close(stream), kAdeOk);
  }
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(MemberListTest, AFailedOpenLeavesTheTextAndNoStream) {
  const Variant& variant = GetParam();
  std::string selection = "NOLIB/QTXTSRC(*ALL) MBRTYPE(TXT*)";
  const std::string before = selection;
  ADECB* stream = reinterpret_cast<ADECB*>(&selection);
  EXPECT_EQ(variant.openList(variant.server, selection.data(), 0, &stream), 287);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(selection, before);
  testing::HostJobVariants::expectSessionFree(variant.server);
  if (variant.server != kServed) return;

  // An alias the daemon could not set up: its set-up state, and nothing goes out.
  XCB& xcb = SMSDLGactive(kServed)->xcb;
  const std::size_t sent = requests().size();
  xcb.hostCcsid = 0;
  xcb.setupState = 5;
  EXPECT_EQ(variant.openList(variant.server, selection.data(), 0, &stream), 5);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(requests().size(), sent);
  xcb.hostCcsid = 37;
  xcb.setupState = 0;
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(MemberListTest, OneCharacterIsNoFilterAndFieldNamesListFields) {
  const Variant& variant = GetParam();
  ADECB* stream = nullptr;
  ASSERT_EQ(variant.openList(variant.server, "MYLIB/QTXTSRC(*ALL) MBRTYPE(*)", 0, &stream), kAdeOk);
  Bytes sent = requests().back();
  EXPECT_EQ(getU32BE(sent.data() + 4), 0u);
  EXPECT_EQ(text(Bytes(sent.begin() + 10, sent.end())), "MYLIB/QTXTSRC(*ALL) MBRTYPE(*)");
  std::uint16_t last = 0;
  EXPECT_EQ(names(stream, &last).size(), 6u);
  EXPECT_EQ(last, kAdeEndOfData);
  EXPECT_EQ(variant.close(stream), kAdeOk);

  ASSERT_EQ(variant.openList(variant.server, "MYLIB/QTXTSRC FLDNAME(SRCD*)", 0, &stream), kAdeOk);
  char record[300];
  std::uint16_t length = 0;
  ASSERT_EQ(variant.read(stream, record, sizeof record, &length), kAdeOk);
  EXPECT_STREQ(record, "SRCDAT");
  EXPECT_STREQ(record + 23, "Date");
  EXPECT_EQ(variant.close(stream), kAdeOk);
}

TEST_P(MemberListTest, ACompileReportsItsErrorsAndTheListing) {
  const Variant& variant = GetParam();
  char member[256] = "MYLIB/PROG";
  std::uint32_t value = 99;
  std::uint32_t indicator = 99;
  int logged = 0;
  char info[256];
  ADECB* stream = reinterpret_cast<ADECB*>(member);
  ASSERT_EQ(
      variant.compile(variant.server,
                      "SIMCOMPILE SRCMBR(MYLIB/QTXTSRC(PROG)) PGM(MYLIB/PROG) OPTION(*EVENTF)",
                      member, 0x2000, &value, &indicator, &logged, info, &stream),
      kAdeOk);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(indicator, 1u);
  EXPECT_STREQ(member, "MYLIB/QSIMLIST(PROG)");
  EXPECT_STREQ(info, "PROG");
  const std::vector<Bytes> sent = requests();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(code(sent[sent.size() - 2]), std::make_pair(2, 3));
  EXPECT_EQ(getU32BE(sent[sent.size() - 2].data() + 4) & 0x40002000u, 0x40002000u);
  EXPECT_EQ(code(sent.back()), std::make_pair(1, 4));
  EXPECT_EQ(getU32BE(sent.back().data() + 4), 0x00101000u);
  const auto listing = host_->model().sourceFiles().member("MYLIB", "QSIMLIST", "PROG");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->records->size(), 7u);
  testing::HostJobVariants::expectSessionFree(variant.server);
}

TEST_P(MemberListTest, ACompileWithoutAnObjectIsSuccessWithIndicatorZero) {
  const Variant& variant = GetParam();
  // No listing: the file information answers 295.
  char member[256] = "MYLIB/PROG";
  std::uint32_t value = 0;
  std::uint32_t indicator = 99;
  char info[256] = "untouched";
  ADECB* stream = nullptr;
  EXPECT_EQ(variant.compile(variant.server,
                            "SIMCOMPILE SRCMBR(MYLIB/QTXTSRC(PROG)) PGM(MYLIB/PROG) LIST(*NO)",
                            member, 0x2000, &value, &indicator, nullptr, info, &stream),
            kAdeOk);
  EXPECT_EQ(indicator, 0u);
  EXPECT_EQ(value, 2u);
  EXPECT_STREQ(info, "untouched");
  EXPECT_EQ(code(requests().back()), std::make_pair(1, 4));
  EXPECT_FALSE(host_->model().sourceFiles().memberInfo("MYLIB", "QSIMLIST", "PROG"));

  // A missing source member: the execute's code, and no file information is asked for.
  const std::size_t before = requests().size();
  std::strcpy(member, "MYLIB/NONE");
  indicator = 99;
  EXPECT_EQ(
      variant.compile(variant.server, "SIMCOMPILE SRCMBR(MYLIB/QTXTSRC(NONE)) PGM(MYLIB/NONE)",
                      member, 0x2000, &value, &indicator, nullptr, nullptr, &stream),
      295);
  EXPECT_EQ(indicator, 0u);
  ASSERT_EQ(requests().size(), before + 1);
  EXPECT_EQ(code(requests().back()), std::make_pair(2, 3));

  // A member over 255 characters goes nowhere.
  const std::string longName(256, 'M');
  std::vector<char> tooLong(longName.begin(), longName.end());
  tooLong.push_back('\0');
  EXPECT_EQ(variant.compile(variant.server, "SIMCOMPILE", tooLong.data(), 0, &value, &indicator,
                            nullptr, nullptr, &stream),
            kAdeBufferTooSmall);
  EXPECT_EQ(requests().size(), before + 1);
  testing::HostJobVariants::expectSessionFree(variant.server);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, MemberListTest,
                         ::testing::Values(kClassicVariant, kDaemonVariant));

class SyntaxCheckTest : public MemberListTest {};

// A syntax check's answer: code, reply length, the texts of the stream.
struct Checked {
  std::uint16_t rc = 0;
  std::uint16_t length = 0;
  std::vector<std::string> texts;
};

Checked syntaxCheck(const std::string& source, std::uint32_t options = 0) {
  char answer[512];
  AdeSyntaxRequest request{static_cast<std::uint16_t>(source.size()), source.data()};
  AdeSyntaxReply reply{sizeof answer, answer, 0};
  ADECB* stream = nullptr;
  Checked out;
  out.rc = AdeOpenSyntaxCheck(kClassic, options, &request, &reply, &stream);
  out.length = reply.length;
  if (out.rc != kAdeOk && out.rc != kSyntaxErrors) {
    EXPECT_EQ(stream, nullptr);
    return out;
  }
  out.texts.emplace_back(answer);
  for (;;) {
    char record[512];
    std::uint16_t length = 0;
    const std::uint16_t rc = AdeRead(stream, record, sizeof record, &length);
    if (rc != kAdeOk) {
      EXPECT_EQ(rc, kAdeEndOfData);
      break;
    }
    out.texts.emplace_back(record, length);
  }
  EXPECT_EQ(AdeClose(stream), kAdeOk);
  return out;
}

TEST_F(SyntaxCheckTest, ErrorsComeAsTheFirstTextAndThenThroughTheStream) {
  const Checked bad =
      syntaxCheck("ADDLIBLE LIB(MYLIB)\nFOO X\n\nCHGCURLIB\nCRTLIB LIB(NEW) BAD(1)\n", 0x12345601);
  EXPECT_EQ(bad.rc, kSyntaxErrors);
  EXPECT_EQ(bad.texts, (std::vector<std::string>{"Command FOO in library *LIBL not found.",
                                                 "Parameter CURLIB required.",
                                                 "Keyword BAD not valid for this command."}));
  EXPECT_EQ(bad.length, bad.texts[0].size());
  // The whole options word, its low byte too, then the byte 1.
  const Bytes sent = host_->variants().classic().requests().back();
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 9), (Bytes{0, 2, 0, 4, 0x12, 0x34, 0x56, 0x01, 1}));
  const Checked good = syntaxCheck("CRTLIB LIB(NEWLIB)\r\nCHGCURLIB CURLIB(MYLIB)");
  EXPECT_EQ(good.rc, kAdeOk);
  EXPECT_EQ(good.texts, std::vector<std::string>{"NO ERRORS"});
  // The lines were checked, not run.
  EXPECT_FALSE(host_->model().libraryExists("NEWLIB"));
  testing::HostJobVariants::expectSessionFree(kClassic);
}

TEST_F(SyntaxCheckTest, ALongerAnswerFillsTheBufferAndKeepsItsLength) {
  // A 10-byte text and a 4096-byte reply: the work buffer is 4096 bytes, the host's answer text
  // 5000 bytes; only what came in is translated.
  host_->variants().classic().job().failNextAnswer(hostsim::AnswerFault::kLongText);
  const std::string source = "FOO BARBAZ";
  std::vector<char> answer(4096, '#');
  AdeSyntaxRequest request{static_cast<std::uint16_t>(source.size()), source.data()};
  AdeSyntaxReply reply{4096, answer.data(), 0};
  ADECB* stream = nullptr;
  ASSERT_EQ(AdeOpenSyntaxCheck(kClassic, 0, &request, &reply, &stream), kSyntaxErrors);
  EXPECT_EQ(reply.length, hostsim::kLongTextLength);
  const std::string got(answer.data());
  EXPECT_EQ(got.size(), 4096u - 12);
  EXPECT_EQ(got.rfind("Command FOO in library *LIBL not found. ", 0), 0u);
  EXPECT_EQ(got.find_first_not_of(' ', 40), std::string::npos);
  EXPECT_EQ(AdeClose(stream), kAdeOk);
  testing::HostJobVariants::expectSessionFree(kClassic);
}

TEST_F(SyntaxCheckTest, RefusedBeforeAnythingGoesOut) {
  const std::size_t before = host_->variants().classic().requests().size();
  std::vector<char> big(65507, 'X');
  char answer[16];
  AdeSyntaxRequest request{static_cast<std::uint16_t>(big.size()), big.data()};
  AdeSyntaxReply reply{sizeof answer, answer, 7};
  ADECB* stream = reinterpret_cast<ADECB*>(answer);
  EXPECT_EQ(AdeOpenSyntaxCheck(kClassic, 0, &request, &reply, &stream), kAdeBufferTooSmall);
  EXPECT_EQ(stream, nullptr);
  request.length = 10;
  EXPECT_EQ(AdeOpenSyntaxCheck("LOCAL", 0, &request, &reply, &stream), kAdeTransportFailed);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(AdeOpenSyntaxCheck(kClassic, 0, nullptr, &reply, &stream), kAdeTransportFailed);
  EXPECT_EQ(AdeOpenSyntaxCheck(kClassic, 0, &request, nullptr, &stream), kAdeTransportFailed);
  EXPECT_EQ(host_->variants().classic().requests().size(), before);
}

class LocalListTest : public MemberListTest {};

TEST_F(LocalListTest, TheTypeMarkSelectsFilesAndTheTextStays) {
  const fs::path dir = merl::testing::freshTestDirectory("local-list-");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(dir / name) << "x\n";
  auto setType = [&](const char* name, const char* type) {
    const std::string file = (dir / name).string();
    const char* names[] = {".TYPE", nullptr};
    const char* values[] = {type};
    const std::uint16_t lengths[] = {static_cast<std::uint16_t>(std::strlen(type))};
    ASSERT_EQ(PRXSetEAs(file.c_str(), names, values, lengths, nullptr), kAdeOk);
  };
  setType("a.txt", "TXT");
  setType("b.txt", "DOC");
  for (auto open : {AdeOpenList, VDEOpenList}) {
    const std::string selection = (dir / "*.txt").string() + "\x01TXT";
    std::string caller = selection;
    ADECB* stream = nullptr;
    ASSERT_EQ(open("LOCAL", caller.data(), 0x08000000, &stream), kAdeOk);
    EXPECT_EQ(caller, selection);
    char record[256];
    std::uint16_t length = 0;
    ASSERT_EQ(AdeRead(stream, record, sizeof record, &length), kAdeOk);
    EXPECT_EQ(std::string(record, length), std::string("a.txt\0TXT\0", 10));
    EXPECT_EQ(AdeRead(stream, record, sizeof record, &length), kAdeEndOfData);
    EXPECT_EQ(AdeClose(stream), kAdeOk);
  }
  ADECB* stream = reinterpret_cast<ADECB*>(&stream);
  EXPECT_EQ(AdeOpenList("LOCAL", (dir / "*.none").c_str(), 0, &stream), 384);
  EXPECT_EQ(stream, nullptr);
}

}  // namespace
}  // namespace merl::request
