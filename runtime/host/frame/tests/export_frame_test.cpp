#include "runtime/host/api/export_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "runtime/testing/error_log_file.h"

namespace {

using wvcc::runExport;

struct Row {
  std::function<void()> thrower;
  int code;
};

// Every handler row of the table, with the frame that has all rows.
TEST(ExportFrame, EachLibraryExceptionBecomesItsRowsCode) {
  constexpr unsigned kAll = 0x1FF;
  const Row rows[] = {
      {[] { throw WvccCommException("c", 205); }, 205},
      {[] { throw WvccCommException("c", 188); }, 1},
      {[] { throw WvccZr600HandlerException("z", 170); }, 12},
      {[] { throw DdmSmgrLogonCancel("l", 129); }, 10},
      {[] { throw DdmDownlevelHost("d", 189); }, 17},
      {[] { throw WvccRstFileNotFound("r", 186); }, 16},
      {[] { throw WvccNoDefaultServer("n", 122); }, 15},
      {[] { throw DdmUnsupportedCcsid("u", 0); }, 8},
      {[] { throw DdmTranslationFailure("t", 200); }, 18},
      {[] { throw DdmInvalidSignZone("s", 102); }, 9},
  };
  const int before = wvcc::testing::errorLogCount("");
  for (const Row& row : rows)
    EXPECT_EQ(runExport({kAll, "X()"},
                        [&] {
                          row.thrower();
                          return 0;
                        }),
              row.code);
  EXPECT_EQ(wvcc::testing::errorLogCount(""), before) << "handled rows are not logged";
}

TEST(ExportFrame, ExceptionWithoutItsRowIsLoggedAndGivesThree) {
  EXPECT_EQ(runExport({wvcc::kNoLibraryHandlers, "WVCR_To_Zoned_Ebcdic(...)"},
                      []() -> int { throw located(DdmInvalidSignZone("s", 102)); }),
            3);
  EXPECT_EQ(wvcc::testing::errorLogCount("DdmInvalidSignZone"), 1);
  EXPECT_EQ(runExport({wvcc::kSignZoneHandlers, nullptr},
                      []() -> int { throw DdmInvalidSignZone("s", 102); }),
            9);
}

TEST(ExportFrame, AnythingElseGivesThreeLoggedOnlyWithASignature) {
  EXPECT_EQ(runExport({wvcc::kRecordHandlers, "WVCR_Get(_UFCB_T*,unsigned char*,U2)"},
                      []() -> int { throw std::runtime_error("boom"); }),
            3);
  EXPECT_EQ(wvcc::testing::errorLogCount("WVCR_Get(_UFCB_T*,unsigned char*,U2)"), 1);
  const int before = wvcc::testing::errorLogCount("");
  EXPECT_EQ(runExport({wvcc::kRecordHandlers, nullptr}, []() -> int { throw 42; }), 3);
  EXPECT_EQ(wvcc::testing::errorLogCount(""), before);
}

TEST(ExportFrame, BodyResultPassesThrough) {
  EXPECT_EQ(runExport({0, nullptr}, [] { return 0x30000008u; }), 0x30000008);
  EXPECT_EQ(runExport({0, nullptr}, [] { return 0; }), 0);
}

}  // namespace
