// The host-API library against the simulated host in this process, over loopback: TCP/IP to its
// host servers, APPC to its remote-operation partner.

#include "outside/gwqchapi/gwqchapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/testing/host_fixture.h"
#include "platform/text/blank_words.h"
#include "platform/base/byte_order.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/testing/text_files.h"

namespace {

using merl::hostsim::UserProfile;
using wvcc::testing::writeTextFile;

enum class Transport { kTcp, kAppc };

struct TransportCase {
  const char* name;
  Transport transport;
};

void PrintTo(const TransportCase& c, std::ostream* out) { *out << c.name; }

// A caller's error structure with guard bytes behind the bytes it provides.
struct ErrorCode {
  explicit ErrorCode(std::uint32_t provided = GWQCHAPI_ERROR_CODE_SIZE) {
    bytes.assign(provided + 16, 0xEE);
    merl::putU32LE(bytes.data(), provided);
  }
  void* get() { return bytes.data(); }
  std::uint32_t available() const { return merl::getU32LE(bytes.data() + 4); }
  std::string id() const { return std::string(bytes.begin() + 8, bytes.begin() + 15); }
  bool guardsKept(std::size_t provided) const {
    for (std::size_t i = provided; i < bytes.size(); ++i)
      if (bytes[i] != 0xEE) return false;
    return true;
  }
  std::vector<unsigned char> bytes;
};

class HostApiTest : public merl::hostsim::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    host->model().createLibrary("HANSLIB");
    UserProfile hans = *host->model().user("HANS");
    hans.currentLibrary = "HANSLIB";
    host->model().setUser(hans);
    host->userSpaces().put("QGPL", "SPACE", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  }

  // A new location at the simulated host (`at`, else the fixture's), reached over `transport`,
  // signed on to as `user`.
  std::string newLocation(Transport transport, const char* user = "ALICE",
                          const char* password = "SECRET",
                          const merl::hostsim::HostSim* at = nullptr) {
    static int locations = 0;
    if (at == nullptr) at = host.get();
    std::string location = "HAPI" + std::to_string(++locations);
    if (transport == Transport::kTcp) WVCC_Set_Network_Type(location.c_str(), "*TCP");
    merl::net::writeHostsEntry(location, at->address(), at->portOffset());
    EXPECT_EQ(WVCC_Set_UserID_and_Password(location.c_str(), user, password), 0);
    return location;
  }

  // The list RmtList wrote into a buffer of `size` bytes, with guard bytes behind it.
  struct ListAnswer {
    int result = -1;
    std::string text;  // from offset 32 to the NUL or the size
    std::uint32_t textBytes = 0, written = 0, names = 0;
    bool guardsKept = false;
  };
  static ListAnswer list(const char* name, const char* library, const char* type,
                         const char* subtype, std::size_t size) {
    std::vector<unsigned char> buffer(size + 16, 0xEE);
    std::memset(buffer.data(), 0, size);
    merl::putU32LE(buffer.data(), static_cast<std::uint32_t>(size));
    ListAnswer a;
    a.result = RmtList(name, library, type, subtype, nullptr, buffer.data(), nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const char* text = reinterpret_cast<const char*>(buffer.data() + 32);
    a.text.assign(text, size > 32 ? ::strnlen(text, size - 32) : 0);
    a.textBytes = merl::getU32LE(buffer.data() + 4);
    a.written = merl::getU32LE(buffer.data() + 8);
    a.names = merl::getU32LE(buffer.data() + 12);
    a.guardsKept = true;
    for (std::size_t i = size; i < buffer.size(); ++i) a.guardsKept &= buffer[i] == 0xEE;
    return a;
  }
  static ListAnswer libraryList(std::size_t size = 2000) {
    return list("*LIBL", "QSYS", "*LIB", "*ALL", size);
  }
  // The library list as its names, without the padding.
  static std::string libraryNames() {
    std::string names;
    for (const std::string& name : merl::blankSeparatedWords(libraryList().text))
      names += (names.empty() ? "" : " ") + name;
    return names;
  }

  // Creates a user space on the thread's host with QUSCRTUS.
  static int createSpace(const char* name, int size, const char* replace, ErrorCode& error) {
    return QUSCRTUS(name, "USRDFT    ", size, "", "*ALL      ", "Created by a test", replace,
                    error.get(), nullptr);
  }
};

const TransportCase kTransports[] = {{"Tcp", Transport::kTcp}, {"Appc", Transport::kAppc}};

class HostApiOverEachTransport : public HostApiTest,
                                 public ::testing::WithParamInterface<TransportCase> {};

INSTANTIATE_TEST_SUITE_P(Transports, HostApiOverEachTransport, ::testing::ValuesIn(kTransports),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(HostApiOverEachTransport, UserSpaceBytesComeFromTheirOneBasedPosition) {
  ASSERT_EQ(SetServer(newLocation(GetParam().transport).c_str()), 0);
  struct Case {
    const char* space;
    int start;
    int length;
    std::vector<unsigned char> bytes;
  } cases[] = {{"SPACE     QGPL      ", 1, 4, {1, 2, 3, 4}},
               {"SPACE     *CURLIB   ", 7, 4, {7, 8, 9, 10}},
               {"SPACE     *LIBL     ", 10, 1, {10}}};
  for (const Case& c : cases) {
    std::vector<unsigned char> receiver(c.length + 1, 0xEE);
    ErrorCode error;
    EXPECT_EQ(QUSRTVUS(c.space, c.start, c.length, receiver.data(), error.get()), GWQCHAPI_OK)
        << c.space << c.start;
    EXPECT_EQ(error.available(), 0u);
    EXPECT_EQ(std::vector<unsigned char>(receiver.begin(), receiver.end() - 1), c.bytes);
    EXPECT_EQ(receiver.back(), 0xEE);
  }
}

TEST_P(HostApiOverEachTransport, UserSpaceErrorsComeThroughTheErrorStructure) {
  ASSERT_EQ(SetServer(newLocation(GetParam().transport).c_str()), 0);
  struct Case {
    const char* space;
    int start;
    int length;
    const char* id;
  } cases[] = {{"NOSPACE   QGPL      ", 1, 4, "CPF9801"},
               {"SPACE     QTEMP     ", 1, 4, "CPF9801"},
               {"SPACE     QGPL      ", 0, 4, "CPF3C12"},
               {"SPACE     QGPL      ", 8, 4, "CPF3C12"},
               {"SPACE     QGPL      ", 11, 1, "CPF3C12"}};
  for (const Case& c : cases) {
    std::vector<unsigned char> receiver(8, 0);
    ErrorCode error;
    EXPECT_EQ(QUSRTVUS(c.space, c.start, c.length, receiver.data(), error.get()),
              GWQCHAPI_EXCEPTION)
        << c.id;
    EXPECT_GT(error.available(), 16u) << c.id;
    EXPECT_EQ(error.id(), c.id);
    EXPECT_TRUE(error.guardsKept(GWQCHAPI_ERROR_CODE_SIZE));
  }
  // The exception data of a missing space is its qualified name, as the host holds it.
  ErrorCode missing;
  std::vector<unsigned char> receiver(4);
  ASSERT_EQ(QUSRTVUS("NOSPACE   QGPL      ", 1, 4, receiver.data(), missing.get()),
            GWQCHAPI_EXCEPTION);
  EXPECT_EQ(missing.available(), 36u);

  // Nothing is written past the bytes provided.
  ErrorCode tight(12);
  ASSERT_EQ(QUSRTVUS("NOSPACE   QGPL      ", 1, 4, receiver.data(), tight.get()),
            GWQCHAPI_EXCEPTION);
  EXPECT_EQ(tight.available(), 36u);
  EXPECT_EQ(std::string(tight.bytes.begin() + 8, tight.bytes.begin() + 12), "CPF9");
  EXPECT_TRUE(tight.guardsKept(12));

  // Without bytes provided the exception fails the call itself.
  ErrorCode none(0);
  const int failed = QUSRTVUS("NOSPACE   QGPL      ", 1, 4, receiver.data(), none.get());
  EXPECT_NE(failed, GWQCHAPI_OK);
  EXPECT_NE(failed, GWQCHAPI_EXCEPTION);
  EXPECT_TRUE(none.guardsKept(4));
}

TEST_P(HostApiOverEachTransport, UserInformationGivesProfileAndCurrentLibrary) {
  struct Case {
    const char* user;
    const char* password;
    const char* profile;
    const char* currentLibrary;
  } cases[] = {{"HANS", "HANSPW", "HANS      ", "HANSLIB   "},  // CCSID 273
               {"ALICE", "SECRET", "ALICE     ", "*CRTDFT   "}};
  for (const Case& c : cases) {
    ASSERT_EQ(SetServer(newLocation(GetParam().transport, c.user, c.password).c_str()), 0);
    std::vector<unsigned char> receiver(1024, 0xEE);
    ErrorCode error;
    ASSERT_EQ(QSYRUSRI(receiver.data(), 1024, "USRI0300", "*CURRENT  ", error.get()), GWQCHAPI_OK)
        << c.user;
    EXPECT_EQ(error.available(), 0u);
    EXPECT_EQ(merl::getU32LE(receiver.data()), 148u);
    EXPECT_EQ(merl::getU32LE(receiver.data() + 4), 148u);
    EXPECT_EQ(std::string(receiver.begin() + 8, receiver.begin() + 18), c.profile);
    EXPECT_EQ(std::string(receiver.begin() + 138, receiver.begin() + 148), c.currentLibrary);
  }
  std::vector<unsigned char> receiver(1024);
  ErrorCode format;
  EXPECT_EQ(QSYRUSRI(receiver.data(), 1024, "USRI0999", "*CURRENT  ", format.get()),
            GWQCHAPI_EXCEPTION);
  EXPECT_EQ(format.id(), "CPF3C21");
  ErrorCode unknown;
  EXPECT_EQ(QSYRUSRI(receiver.data(), 1024, "USRI0300", "NOBODY", unknown.get()),
            GWQCHAPI_EXCEPTION);
  EXPECT_EQ(unknown.id(), "CPF2204");
}

TEST_P(HostApiOverEachTransport, UserSpaceIsCreatedAndNotReplacedUnlessAsked) {
  ASSERT_EQ(SetServer(newLocation(GetParam().transport, "HANS", "HANSPW").c_str()), 0);
  ErrorCode first;
  ASSERT_EQ(createSpace("NEWSPACE  *CURLIB   ", 284, "*NO       ", first), GWQCHAPI_OK);
  EXPECT_EQ(first.available(), 0u);
  EXPECT_EQ(host->userSpaces().get("HANSLIB", "NEWSPACE"), std::vector<std::uint8_t>(284, 0));

  ErrorCode again;
  EXPECT_EQ(createSpace("NEWSPACE  HANSLIB   ", 284, "*NO", again), GWQCHAPI_EXCEPTION);
  EXPECT_EQ(again.id(), "CPF9870");
  EXPECT_TRUE(again.guardsKept(GWQCHAPI_ERROR_CODE_SIZE));
  EXPECT_EQ(host->userSpaces().get("HANSLIB", "NEWSPACE")->size(), 284u);

  ErrorCode replaced;
  ASSERT_EQ(createSpace("NEWSPACE  HANSLIB   ", 1, "*YES      ", replaced), GWQCHAPI_OK);
  EXPECT_EQ(host->userSpaces().get("HANSLIB", "NEWSPACE"), std::vector<std::uint8_t>(1, 0));

  struct Case {
    const char* space;
    int size;
    const char* replace;
    const char* id;
  } refused[] = {{"NEWSPACE  NOLIB     ", 10, "*NO", "CPF9810"},
                 {"NEWSPACE  QGPL      ", 0, "*NO", "CPF3C3C"},
                 {"NEWSPACE  QGPL      ", 10, "*MAYBE", "CPF3C3C"}};
  for (const Case& c : refused) {
    ErrorCode error;
    EXPECT_EQ(createSpace(c.space, c.size, c.replace, error), GWQCHAPI_EXCEPTION) << c.space;
    EXPECT_EQ(error.id(), c.id) << c.space << c.size << c.replace;
  }
  EXPECT_FALSE(host->userSpaces().get("QGPL", "NEWSPACE"));
}

TEST_P(HostApiOverEachTransport, ProductLibraryIsAddedForTheCallAndTakenOutAfterIt) {
  const std::string location = newLocation(GetParam().transport, "HANS", "HANSPW");
  ASSERT_EQ(SetServer(location.c_str()), 0);
  const std::string before = libraryNames();
  ASSERT_EQ(before, "QSYS QSYS2 QHLPSYS QUSRSYS HANSLIB QGPL QTEMP");

  ASSERT_EQ(AddProdLibraryList("QMERL", 2, nullptr, nullptr), GWQCHAPI_OK);
  EXPECT_EQ(libraryNames(), "QSYS QSYS2 QHLPSYS QUSRSYS HANSLIB QMERL QGPL QTEMP");
  // Another thread did not add it, so it takes nothing out.
  int other = -1;
  std::thread([&] {
    SetServer(location.c_str());
    other = ResetLIBL("QMERL", 0);
  }).join();
  EXPECT_EQ(other, GWQCHAPI_OK);
  EXPECT_NE(libraryNames(), before);
  ASSERT_EQ(ResetLIBL("QMERL", 1), GWQCHAPI_OK);
  EXPECT_EQ(libraryNames(), before);
  EXPECT_EQ(ResetLIBL("QMERL", 0), GWQCHAPI_OK);  // nothing left to take out
  EXPECT_EQ(libraryNames(), before);
  // Added and taken out again, as a worker does around each of its calls.
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(AddProdLibraryList("QMERL", 2, nullptr, nullptr), GWQCHAPI_OK);
    EXPECT_EQ(libraryNames(), "QSYS QSYS2 QHLPSYS QUSRSYS HANSLIB QMERL QGPL QTEMP");
    ASSERT_EQ(ResetLIBL("QMERL", 0), GWQCHAPI_OK);
    EXPECT_EQ(libraryNames(), before);
  }

  // A library list that holds the library already keeps it.
  ASSERT_EQ(WVCC_Run_Host_Cmd(location.c_str(), "ADDLIBLE LIB(QMERL) POSITION(*LAST)", nullptr), 0);
  const std::string withProduct = libraryNames();
  ASSERT_EQ(AddProdLibraryList("QMERL", 2, nullptr, nullptr), GWQCHAPI_OK);
  EXPECT_EQ(libraryNames(), withProduct);
  ASSERT_EQ(ResetLIBL("QMERL", 0), GWQCHAPI_OK);
  EXPECT_EQ(libraryNames(), withProduct);

  // A library the host does not have is refused by the host, and not taken out later.
  const int missing = AddProdLibraryList("NOSUCHLIB", 2, nullptr, nullptr);
  EXPECT_NE(missing, GWQCHAPI_OK);
  EXPECT_NE(missing, GWQCHAPI_INVALID);
  EXPECT_EQ(ResetLIBL("NOSUCHLIB", 0), GWQCHAPI_OK);
  EXPECT_EQ(libraryNames(), withProduct);
  EXPECT_EQ(AddProdLibraryList("", 2, nullptr, nullptr), GWQCHAPI_INVALID);
  EXPECT_EQ(AddProdLibraryList("LONGERTHAN10", 2, nullptr, nullptr), GWQCHAPI_INVALID);
}

TEST_P(HostApiOverEachTransport, LibraryListIsTheJobsOwn) {
  const std::string location = newLocation(GetParam().transport, "HANS", "HANSPW");
  ASSERT_EQ(SetServer(location.c_str()), 0);
  const std::string before =
      "QSYS      QSYS2     QHLPSYS   QUSRSYS   HANSLIB   QGPL      QTEMP     ";
  ListAnswer a = libraryList();
  ASSERT_EQ(a.result, GWQCHAPI_OK);
  EXPECT_EQ(a.text, before);
  EXPECT_EQ(a.textBytes, before.size());
  EXPECT_EQ(a.written, 7u);
  EXPECT_EQ(a.names, 7u);

  // A change by a command of the same job shows in the next list.
  host->model().createLibrary("MYLIB");
  ASSERT_EQ(WVCC_Run_Host_Cmd(location.c_str(), "ADDLIBLE LIB(MYLIB) POSITION(*LAST)", nullptr), 0);
  a = libraryList();
  EXPECT_EQ(a.text, before + "MYLIB     ");

  // A buffer with room for three names and a half holds three, and no NUL beyond its size.
  a = libraryList(32 + 35);
  ASSERT_EQ(a.result, GWQCHAPI_OK);
  EXPECT_EQ(a.text, "QSYS      QSYS2     QHLPSYS   ");
  EXPECT_EQ(a.written, 3u);
  EXPECT_EQ(a.names, 8u);
  EXPECT_TRUE(a.guardsKept);
  a = libraryList(32 + 30);
  EXPECT_EQ(a.text, "QSYS      QSYS2     QHLPSYS   ");
  EXPECT_TRUE(a.guardsKept);
}

TEST_F(HostApiTest, ServerListsComeFromTheRunTimesTables) {
  writeTextFile(merl::nvkcomDir() / "GWQCTCP.TBL", "TSYS1\nTSYS2   the second\nLONGNAME9\n");
  writeTextFile(merl::merlHome() / "appc_systems", "PLU1\nPLU2\n");
  struct Case {
    const char* subtype;
    std::size_t size;
    std::string text;
    std::uint32_t written;
    std::uint32_t names;
  } cases[] = {
      {"*TCP", 2000, "TSYS1 TSYS2 LONGNAME9", 3, 3},
      {"*SNA", 2000, "PLU1 PLU2", 2, 2},
      {"*TCP", 32 + 11, "TSYS1 TSYS2", 2, 3},  // exactly full: no NUL
      {"*TCP", 32 + 20, "TSYS1 TSYS2", 2, 3},  // the third does not fit whole
      {"*TCP", 32, "", 0, 3},
  };
  for (const Case& c : cases) {
    const ListAnswer a = list("*ALL", nullptr, "*SERVER   ", c.subtype, c.size);
    EXPECT_EQ(a.result, GWQCHAPI_OK) << c.subtype << c.size;
    EXPECT_EQ(a.text, c.text) << c.subtype << c.size;
    EXPECT_EQ(a.textBytes, c.text.size());
    EXPECT_EQ(a.written, c.written);
    EXPECT_EQ(a.names, c.names);
    EXPECT_TRUE(a.guardsKept);
  }
  EXPECT_EQ(WVCC_Get_Network_Type("TSYS2"), 1);
  EXPECT_EQ(list("*ALL", nullptr, "*SERVER", "*ALL", 2000).result, GWQCHAPI_INVALID);
  EXPECT_EQ(list("*ALL", nullptr, "*PGM", "*TCP", 2000).result, GWQCHAPI_INVALID);
  EXPECT_EQ(list("*ALL", nullptr, "*SERVER", "*TCP", 31).result, GWQCHAPI_INVALID);
}

TEST_F(HostApiTest, EachThreadKeepsTheServerItChose) {
  const std::string alice = newLocation(Transport::kTcp);
  const std::string hans = newLocation(Transport::kTcp, "HANS", "HANSPW");
  auto currentUser = [] {
    std::vector<unsigned char> receiver(1024);
    ErrorCode error;
    if (QSYRUSRI(receiver.data(), 1024, "USRI0300", "*CURRENT  ", error.get()) != GWQCHAPI_OK)
      return std::string("failed");
    return std::string(receiver.begin() + 8, receiver.begin() + 18);
  };
  ASSERT_EQ(SetServer(alice.c_str()), 0);
  std::string other;
  int unset = 0;
  std::thread([&] {
    std::vector<unsigned char> receiver(8);
    ErrorCode error;
    unset = QUSRTVUS("SPACE     QGPL      ", 1, 4, receiver.data(), error.get());
    SetServer(hans.c_str());
    other = currentUser();
  }).join();
  EXPECT_EQ(unset, GWQCHAPI_NO_SERVER);
  EXPECT_EQ(other, "HANS      ");
  EXPECT_EQ(currentUser(), "ALICE     ");
  EXPECT_EQ(SetServer(""), GWQCHAPI_INVALID);
  EXPECT_EQ(SetServer(nullptr), GWQCHAPI_INVALID);
  EXPECT_EQ(currentUser(), "ALICE     ");
}

TEST(ParameterField, BecomesExactlyItsLengthBlankPadded) {
  struct Case {
    const char* text;
    int length;
    std::string field;
  } cases[] = {{"ABC", 10, "ABC       "},
               {"", 10, "          "},
               {"STRMERL   *CURLIB   ", 20, "STRMERL   *CURLIB   "},
               {"KTXDSPCH", 20, "KTXDSPCH            "},
               {"LONGERNAMEXX", 10, "LONGERNAME"},
               {"ABC", 0, ""}};
  for (const Case& c : cases) {
    std::vector<char> buffer(std::strlen(c.text) + 32, '#');
    std::memcpy(buffer.data(), c.text, std::strlen(c.text) + 1);
    ASSERT_EQ(PCParmTo600Parm(buffer.data(), 0, c.length), GWQCHAPI_OK) << c.text;
    EXPECT_EQ(std::string(buffer.data()), c.field) << c.text;
    // Nothing is written past the length and its NUL.
    const std::size_t end = static_cast<std::size_t>(c.length) + 1;
    const std::size_t kept = std::max(end, std::strlen(c.text) + 1);
    EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(kept), buffer.end(), '#'),
              static_cast<std::ptrdiff_t>(buffer.size() - kept))
        << c.text;
  }
  char field[4] = "AB";
  EXPECT_EQ(PCParmTo600Parm(field, 0, -1), GWQCHAPI_INVALID);
  EXPECT_EQ(PCParmTo600Parm(nullptr, 0, 10), GWQCHAPI_INVALID);
}

TEST_F(HostApiTest, EachThreadReachesItsOwnHost) {
  merl::hostsim::HostSimOptions options;
  options.users = {{"ALICE", "SECRET"}};
  const auto second = merl::hostsim::HostSim::startOnFreeOffset(options);
  host->model().setDoubleByte(true);
  struct Side {
    std::string location;
    merl::hostsim::HostSim* host;
    char flag = '?';
    int flagResult = -1;
    int createResult = -1;
  } sides[] = {{newLocation(Transport::kTcp), host.get()},
               {newLocation(Transport::kTcp, "ALICE", "SECRET", second.get()), second.get()}};
  std::vector<std::thread> threads;
  for (Side& side : sides) {
    threads.emplace_back([&side] {
      SetServer(side.location.c_str());
      side.flagResult = VdeSystemValues1(nullptr, nullptr, &side.flag, nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
      ErrorCode error;
      const std::string name = "ON" + side.location;
      side.createResult = createSpace((name + std::string(10 - name.size(), ' ') + "QGPL").c_str(),
                                      8, "*NO", error);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sides[0].flagResult, GWQCHAPI_OK);
  EXPECT_EQ(sides[0].flag, '1');
  EXPECT_EQ(sides[1].flagResult, GWQCHAPI_OK);
  EXPECT_EQ(sides[1].flag, '0');
  for (const Side& side : sides) {
    EXPECT_EQ(side.createResult, GWQCHAPI_OK);
    for (const Side& other : sides) {
      EXPECT_EQ(other.host->userSpaces().get("QGPL", "ON" + side.location).has_value(),
                &other == &side)
          << side.location;
    }
  }
}

}  // namespace
