// The record-level access exports end to end against the simulated host in this process, over
// TCP/IP to its DDM server: files opened through a _UFCB_T, read and written unblocked and in
// blocks, record locks and commitment control between two host jobs (two location names of the
// same host), host-message handler refusals and the CCSID exports.

#include "runtime/host/api/record_exports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/ddm_record_dialect.h"
#include "hostsim/files/record_file.h"
#include "platform/base/byte_order.h"
#include "platform/base/merl_home.h"
#include "platform/testing/child_process.h"
#include "runtime/host/api/export_frame.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/ddm/ddm_open_file.h"
#include "runtime/host/translation/translation_manager.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/host_server_fixture.h"
#include "runtime/testing/text_files.h"

namespace {

using merl::hostsim::RecordFile;
using wvcc::testing::writeTextFile;

constexpr U1 kInput = DDMREC_UFCB_INPUT;
constexpr U1 kOutput = DDMREC_UFCB_OUTPUT;
constexpr U1 kUpdate = DDMREC_UFCB_UPDATE;
constexpr std::size_t kRecordLength = 20;
constexpr const char* kLibrary = "RECLIB";

// A 20-byte record: a 5-byte key, then the text, padded with dots.
std::string rec(const std::string& key, const std::string& text = "") {
  std::string r = key + text;
  r.resize(kRecordLength, '.');
  return r;
}

std::string ebcdic(std::string text) {
  wvcc::requireTranslationManager().toCcsid(text, 37);
  return text;
}

// A user file control block describing a file of RECLIB.
struct Ufcb {
  _UFCB_T block{};

  Ufcb(const std::string& file, U1 intent, bool blocked = false, U2 perBlock = 0) {
    auto name = [&](std::size_t at, const std::string& text) {
      std::string field = ebcdic(text);
      field.resize(DDMREC_UFCB_NAME_LENGTH, '\x40');
      std::memcpy(block.hostPart + at, field.data(), field.size());
    };
    name(DDMREC_UFCB_FILE, file);
    name(DDMREC_UFCB_LIBRARY, kLibrary);
    name(DDMREC_UFCB_MEMBER, "*FIRST");
    block.hostPart[DDMREC_UFCB_OPEN_BYTE] = intent;
    merl::putU16BE(block.hostPart + DDMREC_UFCB_RECORDS_PER_BLOCK, perBlock);
    if (blocked) block.hostPart[DDMREC_UFCB_BLOCK_BYTE] = DDMREC_UFCB_BLOCKED;
  }

  int open(const std::string& location) {
    return WVCR_Open(&block, UFCB_MIN_LENGTH, const_cast<char*>(location.c_str()));
  }
  WvcrBufferControl& input() { return *static_cast<WvcrBufferControl*>(block.inputSide); }
  WvcrBufferControl& output() { return *static_cast<WvcrBufferControl*>(block.outputSide); }
  // An unblocked file's record buffers.
  unsigned char* inputRecord() { return static_cast<unsigned char*>(block.inputSide); }
  unsigned char* outputRecord() { return static_cast<unsigned char*>(block.outputSide); }
  std::string inputText() { return std::string(reinterpret_cast<char*>(inputRecord()), 20); }
  // Native fields of the I/O feedback area.
  U4 counter(unsigned at) const {
    U4 value;
    std::memcpy(&value, block.ioFeedback + at, sizeof value);
    return value;
  }
  U2 operation() const {
    U2 value;
    std::memcpy(&value, block.ioFeedback + 0x12, sizeof value);
    return value;
  }
  U2 processed() const { return merl::getU16BE(block.ioFeedback + 0x7E); }

  // Places a record in the current slot of a blocked output file.
  void place(const std::string& record) {
    std::memcpy(output().currentSlot, record.data(), kRecordLength);
    output().currentSlot += kRecordLength;
    ++output().count;
  }
};

struct Options {
  unsigned char bytes[4] = {};
  explicit Options(U1 first) { bytes[0] = first; }
};

int get(Ufcb& f, U1 option) { return WVCR_Get(&f.block, Options(option).bytes, nullptr, 0); }

int getByKey(Ufcb& f, const std::string& key, U1 option = DDMREC_GETK_EQUAL) {
  std::string control = key;
  return WVCR_Getk(&f.block, Options(option).bytes,
                   reinterpret_cast<unsigned char*>(control.data()),
                   static_cast<U2>(control.size()));
}

int getByNumber(Ufcb& f, U4 number) {
  unsigned char control[4];
  merl::putU32BE(control, number);
  return WVCR_Getd(&f.block, Options(0).bytes, control, sizeof control);
}

// Every record of a blocked input file in order.
std::vector<std::string> readAll(Ufcb& f) {
  std::vector<std::string> records;
  for (U1 option = DDMREC_GET_FIRST;; option = DDMREC_GET_NEXT) {
    EXPECT_EQ(get(f, option), 0);
    if (f.input().count == 0) break;
    for (int i = 0; i < f.input().count; ++i) {
      records.emplace_back(reinterpret_cast<char*>(f.input().currentSlot), kRecordLength);
      f.input().currentSlot += f.input().slotLength;
    }
  }
  return records;
}

int refusingHandler(char*) { return 0; }

class RecordExportsTest : public wvcc::testing::HostServerFixture {
 protected:
  void SetUp() override {
    HostServerFixture::SetUp();
    host->model().createLibrary(kLibrary);
    items = host->model().createRecordFile(
        kLibrary, "ITEMS", {kRecordLength, merl::hostsim::KeyDefinition{0, 5, true}});
  }

  // A new location of the simulated host, signed on to as ALICE: a host job of its own.
  std::string newLocation() {
    std::string location = newSystem();
    EXPECT_EQ(WVCC_Set_UserID_and_Password(location.c_str(), "alice", "secret"), 0);
    return location;
  }

  void store(const std::vector<std::string>& records) {
    for (const auto& r : records) {
      U4 number = 0;
      ASSERT_EQ(items->append({reinterpret_cast<const std::uint8_t*>(r.data()), r.size()}, 0, false,
                              number),
                merl::hostsim::RecordChange::kDone);
    }
  }

  // An RST file of one server for the location, and these further entries.
  std::string rstFile(const std::string& location, const std::string& entries) {
    static int files = 0;
    const std::string path =
        (merl::merlHome() / ("records" + std::to_string(++files) + ".RST")).string();
    writeTextFile(path, "DEFINE_SERVER SERVER_ALIAS_NAME(SRV) REMOTE_LOCATION_NAME(" + location +
                            ") NETWORK_PROTOCOL(*TCP)\n" + entries);
    return path;
  }

  std::shared_ptr<RecordFile> items;
};

TEST_F(RecordExportsTest, AKeyedFileWrittenInBlocksIsReadInKeyOrder) {
  const std::string location = newLocation();
  Ufcb out("ITEMS", kOutput, true, 4);
  ASSERT_EQ(out.open(location), 0);
  ASSERT_NE(out.block.openFile, nullptr);
  EXPECT_EQ(out.output().bufferRecords, 4);
  EXPECT_EQ(out.output().recordLength, kRecordLength);
  EXPECT_EQ(out.output().currentSlot[79], 0x40);
  const std::vector<std::string> keys = {"K0005", "K0002", "K0007", "K0001",
                                         "K0006", "K0003", "K0004"};
  for (const auto& key : keys) {
    out.place(rec(key));
    if (out.output().count == 4) {
      ASSERT_EQ(WVCR_Put(&out.block, nullptr, 0), 0);
      EXPECT_EQ(out.output().count, 0);
      EXPECT_EQ(out.processed(), 4);
    }
  }
  EXPECT_EQ(out.counter(0x02), 1u);
  // Three records pending: the close sends them with it.
  ASSERT_EQ(out.output().count, 3);
  EXPECT_EQ(WVCR_Close(&out.block), 0);
  EXPECT_EQ(out.block.openFile, nullptr);
  EXPECT_EQ(out.block.flagArea, nullptr);
  EXPECT_EQ(out.block.outputSide, nullptr);
  EXPECT_EQ(WVCR_Put(&out.block, nullptr, 0), 3);

  Ufcb in("ITEMS", kInput, true, 3);
  ASSERT_EQ(in.open(location), 0);
  EXPECT_EQ(in.input().slotLength, kRecordLength);
  EXPECT_EQ(readAll(in),
            (std::vector<std::string>{rec("K0001"), rec("K0002"), rec("K0003"), rec("K0004"),
                                      rec("K0005"), rec("K0006"), rec("K0007")}));
  EXPECT_EQ(in.counter(0x06), 4u);  // three blocks and the end
  EXPECT_EQ(in.operation(), DdmOpenFile::kOpGet);
  EXPECT_EQ(WVCR_Close(&in.block), 0);
  // A closed file's declared name is free at the host: one open and one close each.
  EXPECT_EQ(hostLogCount("close RECLIB/ITEMS"), 2);
}

TEST_F(RecordExportsTest, ReadsInSequenceByKeyAndByRecordNumber) {
  store({rec("K0001", "one"), rec("K0002", "two"), rec("K0003", "three")});
  const std::string location = newLocation();
  Ufcb f("ITEMS", kInput);
  ASSERT_EQ(f.open(location), 0);
  const struct {
    const char* label;
    std::function<int(Ufcb&)> read;
    U2 operation;
    std::string record;
  } cases[] = {
      {"first", [](Ufcb& u) { return get(u, DDMREC_GET_FIRST); }, 1, rec("K0001", "one")},
      {"next", [](Ufcb& u) { return get(u, DDMREC_GET_NEXT); }, 1, rec("K0002", "two")},
      {"by number", [](Ufcb& u) { return getByNumber(u, 3); }, 2, rec("K0003", "three")},
      {"by key", [](Ufcb& u) { return getByKey(u, "K0001"); }, 3, rec("K0001", "one")},
      {"key not less", [](Ufcb& u) { return getByKey(u, "K0001X", DDMREC_GETK_NOT_LESS); }, 3, ""},
  };
  U4 reads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const int rc = c.read(f);
    EXPECT_EQ(f.operation(), c.operation);
    if (c.record.empty()) {
      // A key of the wrong length: the host refuses it; no read is counted.
      EXPECT_EQ(rc, 2);
      EXPECT_EQ(f.counter(0x06), reads);
      continue;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(f.inputText(), c.record);
    EXPECT_EQ(f.processed(), 1);
    EXPECT_EQ(f.counter(0x06), ++reads);
  }
  EXPECT_EQ(getByKey(f, "K0009"), 2);
  EXPECT_EQ(WVCR_Close(&f.block), 0);
}

// A read whose DDM connection the host dropped fails, and so does every later request of the file
// (its host job is gone); the conversation is given up, which the error log says once, and the
// next open of the location connects anew.
TEST_F(RecordExportsTest, AConversationWhosePeerWentIsReplacedAtTheNextOpen) {
  store({rec("K0001", "ONE")});
  const std::string location = newLocation();
  Ufcb first("ITEMS", kInput);
  ASSERT_EQ(first.open(location), 0);
  // The read comes after the sign-on's three commands and the open.
  host->faults().add("server=ddm request=0xD00D drop-after=4 times=1");
  EXPECT_EQ(getByNumber(first, 1), 1054);
  EXPECT_NE(getByNumber(first, 1), 0) << "the file's host job is gone";
  for (int open = 0; open < 2; ++open) {
    Ufcb next("ITEMS", kInput);
    ASSERT_EQ(next.open(location), 0) << open;
    EXPECT_EQ(getByNumber(next, 1), 0) << open;
    EXPECT_EQ(next.inputText(), rec("K0001", "ONE")) << open;
    EXPECT_EQ(WVCR_Close(&next.block), 0) << open;
  }
  EXPECT_EQ(wvcc::testing::errorLogCount("The connection to " + location + " was lost"), 1);
  EXPECT_NE(WVCR_Close(&first.block), 0) << "the close fails, and the UFCB is closed all the same";
  EXPECT_EQ(first.block.openFile, nullptr);
}

TEST_F(RecordExportsTest, AFailedOpenLeavesTheUfcbUnopened) {
  const std::string location = newLocation();
  Ufcb missing("NOSUCH", kInput);
  int sentinel = 0;
  missing.block.openFile = &sentinel;
  EXPECT_EQ(missing.open(location), 2);
  EXPECT_EQ(missing.block.openFile, &sentinel);
  EXPECT_EQ(missing.block.flagArea, nullptr);
  EXPECT_EQ(missing.block.openFeedback, nullptr);
  // The word names no open file: every record call refuses it.
  EXPECT_EQ(get(missing, DDMREC_GET_FIRST), 3);
  EXPECT_EQ(WVCR_Close(&missing.block), 3);

  Ufcb f("ITEMS", kInput);
  EXPECT_EQ(WVCR_Open(&f.block, UFCB_MIN_LENGTH - 1, const_cast<char*>(location.c_str())), 3);
  EXPECT_EQ(WVCR_Open(nullptr, UFCB_MIN_LENGTH, const_cast<char*>(location.c_str())), 3);
  EXPECT_EQ(WVCR_Open(&f.block, UFCB_MIN_LENGTH, nullptr), 3);
  ASSERT_EQ(f.open(location), 0);
  EXPECT_EQ(f.open(location), 3);  // open already
  EXPECT_EQ(WVCR_Get(&f.block, nullptr, nullptr, 0), 3);
  EXPECT_EQ(WVCR_Getk(&f.block, Options(DDMREC_GETK_EQUAL).bytes, nullptr, 5), 3);
  EXPECT_EQ(WVCR_Close(&f.block), 0);
  EXPECT_EQ(WVCR_Close(&f.block), 3);
}

TEST_F(RecordExportsTest, ARecordLockLastsUntilReleased) {
  store({rec("K0001", "one"), rec("K0002", "two")});
  const std::string first = newLocation();
  const std::string second = newLocation();  // another host job
  Ufcb a("ITEMS", kInput | kUpdate);
  Ufcb b("ITEMS", kInput | kUpdate);
  ASSERT_EQ(a.open(first), 0);
  ASSERT_EQ(b.open(second), 0);
  ASSERT_EQ(getByKey(a, "K0001"), 0);
  EXPECT_EQ(getByKey(b, "K0001"), 2);
  EXPECT_EQ(WVCR_Rlsrcd(&a.block, Options(0).bytes), 0);
  EXPECT_EQ(a.operation(), DdmOpenFile::kOpRelease);
  ASSERT_EQ(getByKey(b, "K0001"), 0);
  // The update object is the whole input buffer.
  std::memcpy(b.inputRecord() + 5, "ONE", 3);
  EXPECT_EQ(WVCR_Upd(&b.block, Options(0).bytes), 0);
  ASSERT_EQ(getByKey(b, "K0002"), 0);
  EXPECT_EQ(WVCR_Del(&b.block), 0);
  EXPECT_EQ(b.operation(), DdmOpenFile::kOpDelete);
  EXPECT_EQ(b.counter(0x0E), 2u);

  ASSERT_EQ(getByKey(a, "K0001"), 0);
  EXPECT_EQ(a.inputText(), rec("K0001", "ONE"));
  EXPECT_EQ(getByKey(a, "K0002"), 2);
  EXPECT_EQ(WVCR_Close(&a.block), 0);
  EXPECT_EQ(WVCR_Close(&b.block), 0);
}

TEST_F(RecordExportsTest, ARefusedBlockKeepsTheRecordsTheHostDidNotStore) {
  store({rec("K0003", "old")});
  const std::string location = newLocation();
  Ufcb out("ITEMS", kOutput, true, 4);
  ASSERT_EQ(out.open(location), 0);
  for (const char* key : {"K0001", "K0002", "K0003", "K0004"}) out.place(rec(key, "new"));
  EXPECT_EQ(WVCR_Put(&out.block, nullptr, 0), 2);
  // Two stored; K0004 waits in slot 0, the refused K0003 in the current slot.
  EXPECT_EQ(out.processed(), 2);
  ASSERT_EQ(out.output().count, 1);
  auto* buffer = out.output().currentSlot - kRecordLength;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), kRecordLength), rec("K0004", "new"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.output().currentSlot), kRecordLength),
            rec("K0003", "new"));
  EXPECT_EQ(out.output().currentSlot[kRecordLength], 0x40);
  std::memcpy(out.output().currentSlot, "K0009", 5);
  out.output().currentSlot += kRecordLength;
  ++out.output().count;
  EXPECT_EQ(WVCR_Feod(&out.block, nullptr), 0);
  EXPECT_EQ(out.output().count, 0);
  EXPECT_EQ(WVCR_Close(&out.block), 0);

  Ufcb in("ITEMS", kInput, true, 10);
  ASSERT_EQ(in.open(location), 0);
  EXPECT_EQ(readAll(in),
            (std::vector<std::string>{rec("K0001", "new"), rec("K0002", "new"), rec("K0003", "old"),
                                      rec("K0004", "new"), rec("K0009", "new")}));
  EXPECT_EQ(WVCR_Close(&in.block), 0);
}

TEST_F(RecordExportsTest, AHandlerRefusalIs12ForAReadAnd3ForADelete) {
  store({rec("K0001")});
  const std::string location = newLocation();
  Ufcb f("ITEMS", kInput | kUpdate);
  ASSERT_EQ(f.open(location), 0);
  ASSERT_EQ(WVCR_Register_Msg_Handler(refusingHandler), 0);
  EXPECT_EQ(getByKey(f, "K0009"), 12);
  EXPECT_EQ(WVCR_Del(&f.block), 3);  // no record locked: refused with a host message
  ASSERT_EQ(WVCR_Register_Msg_Handler(nullptr), 0);
  EXPECT_EQ(getByKey(f, "K0009"), 2);
  EXPECT_EQ(WVCR_Del(&f.block), 2);
  EXPECT_EQ(WVCR_Close(&f.block), 0);
}

// Commitment control is registered once for the process: the whole story is one test.
TEST_F(RecordExportsTest, CommitmentControlOnOneLocation) {
  EXPECT_EQ(WVCR_Comit(), 13);
  EXPECT_EQ(WVCR_Rollback(), 13);
  const std::string location = newLocation();
  const std::string other = newLocation();
  EXPECT_EQ(WVCR_Start_Commitment_Control(const_cast<char*>(rstFile(location, "").c_str())), 0);
  EXPECT_EQ(hostLogCount("commitment control started"), 0);
  const std::string badLevel =
      rstFile(location, "DEFINE_COMMITMENT_CONTROL SERVER_ALIAS_NAME(SRV) LOCK_LEVEL(CS)\n");
  EXPECT_EQ(WVCR_Start_Commitment_Control(const_cast<char*>(badLevel.c_str())), 3);
  EXPECT_GE(wvcc::testing::messageLogCount(187, "CS"), 1);

  const std::string rst =
      rstFile(location, "DEFINE_COMMITMENT_CONTROL SERVER_ALIAS_NAME(SRV) LOCK_LEVEL(*chg)\n");
  ASSERT_EQ(WVCR_Start_Commitment_Control(const_cast<char*>(rst.c_str())), 0);
  EXPECT_EQ(WVCR_Start_Commitment_Control(const_cast<char*>(rst.c_str())), 0);
  EXPECT_EQ(hostLogCount("commitment control started"), 1);
  const std::string elsewhere =
      rstFile(other, "DEFINE_COMMITMENT_CONTROL SERVER_ALIAS_NAME(SRV) LOCK_LEVEL(*CHG)\n");
  EXPECT_EQ(WVCR_Start_Commitment_Control(const_cast<char*>(elsewhere.c_str())), 13);

  Ufcb out("ITEMS", kOutput, true, 4);
  ASSERT_EQ(out.open(location), 0);
  Ufcb reader("ITEMS", kInput);
  ASSERT_EQ(reader.open(other), 0);
  out.place(rec("K0001"));
  // The commit sends the pending record first.
  EXPECT_EQ(WVCR_Comit(), 0);
  EXPECT_EQ(out.output().count, 0);
  EXPECT_EQ(getByKey(reader, "K0001"), 0);

  out.place(rec("K0002"));
  ASSERT_EQ(WVCR_Feod(&out.block, nullptr), 0);
  EXPECT_EQ(getByKey(reader, "K0002"), 2);  // not committed: the other job does not see it
  EXPECT_EQ(WVCR_Rollback(), 0);
  EXPECT_EQ(getByKey(reader, "K0002"), 2);
  EXPECT_EQ(hostLogCount("rolled back"), 1);
  EXPECT_EQ(WVCR_Close(&out.block), 0);
  EXPECT_EQ(WVCR_Close(&reader.block), 0);
}

TEST_F(RecordExportsTest, TheCcsidsOfAFileAliasConnection) {
  const std::string location = newSystem();
  ASSERT_EQ(WVCC_Set_UserID_and_Password(location.c_str(), "hans", "hanspw"), 0);
  const std::string rst =
      rstFile(location,
              "DEFINE_FILE FILE_ALIAS_NAME(ITEMS) REMOTE_FILE_NAME(RECLIB/ITEMS) "
              "SERVER_ALIAS_NAME(SRV)\n");
  char alias[] = "ITEMS";
  U2 ccsid = 0;
  EXPECT_EQ(WVCR_Get_Ddm_Datastream_Ccsid(alias, const_cast<char*>(rst.c_str()), &ccsid), 0);
  EXPECT_EQ(ccsid, 500);
  EXPECT_EQ(WVCR_Get_Ddm_Job_Ccsid(alias, const_cast<char*>(rst.c_str()), &ccsid), 0);
  EXPECT_EQ(ccsid, 273);
  const std::string missing = (merl::merlHome() / "missing.RST").string();
  EXPECT_EQ(WVCR_Get_Ddm_Job_Ccsid(alias, const_cast<char*>(missing.c_str()), &ccsid), 16);
  EXPECT_EQ(WVCR_Get_Ddm_Job_Ccsid(alias, const_cast<char*>(rst.c_str()), nullptr), 3);
}

TEST_F(RecordExportsTest, AClientWrittenInCWorksAKeyedFile) {
  const std::string location = newSystem();
  const std::string program = (merl::programDir() / "record_c_client").string();
  merl::testing::ChildProcess client([&] {
    ::execl(program.c_str(), program.c_str(), location.c_str(), "alice", "secret",
            static_cast<char*>(nullptr));
    return 97;
  });
  EXPECT_EQ(client.wait(), 0);
  // What the client left: K0001 updated, K0002 deleted, K0003 as written.
  EXPECT_EQ(items->byNumber(1, 0)->bytes[5], 'U');
  EXPECT_FALSE(items->byNumber(2, 0).has_value());
  EXPECT_TRUE(items->byNumber(3, 0).has_value());
}

}  // namespace
