// Exceptions thrown inside libGWQCWVC9.so reach its users as the very types they catch: the
// library and this program share one type_info per exception class.

#include <gtest/gtest.h>

#include <typeinfo>

#include "platform/base/i_exception.h"
#include "platform/base/merl_home.h"
#include "runtime/host/definitions/ddm_rst_file.h"
#include "runtime/host/frame/wvcc_exceptions.h"

namespace {

TEST(RunTimeLibraryExceptions, CaughtOutsideAsTheOneTypeOfTheProcess) {
  DdmRstFile file((merl::merlHome() / "no-such-file.rst").string());
  try {
    file.isRstFileUnchanged();
    FAIL() << "a missing file was not reported";
  } catch (const WvccRstFileNotFound& e) {
    EXPECT_EQ(e.errorId(), 186u);
    // The thrown object's type information is the program's own object, not a copy private to
    // the library that only compares equal by name.
    EXPECT_EQ(&typeid(e), &typeid(WvccRstFileNotFound));
    const IException& base = e;
    EXPECT_NE(dynamic_cast<const WvccRstFileNotFound*>(&base), nullptr);
  }
}

}  // namespace
