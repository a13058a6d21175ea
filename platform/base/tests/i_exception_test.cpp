#include "platform/base/i_exception.h"

#include <gtest/gtest.h>

namespace {

MERL_DECLARE_EXCEPTION(SampleError, IException);

TEST(IException, CopyKeepsTextIdSeverityAndLocations) {
  SampleError original("broken", 205, 2);
  original.addLocation({"a.cpp", "f()", 10}).addLocation({"b.cpp", "g()", 20});
  const SampleError copy = original;
  EXPECT_EQ(copy.text(), "broken");
  EXPECT_EQ(copy.errorId(), 205u);
  EXPECT_EQ(copy.severity(), 2);
  ASSERT_EQ(copy.locations().size(), 2u);
  EXPECT_EQ(copy.locations()[1].functionName, "g()");
  EXPECT_EQ(copy.locations()[1].lineNumber, 20u);
}

TEST(IException, NameIsTheMostDerivedClassEvenThroughTheBase) {
  try {
    throw located(SampleError("x", 1));
  } catch (const IException& caught) {
    EXPECT_STREQ(caught.name(), "SampleError");
    ASSERT_EQ(caught.locations().size(), 1u);
    EXPECT_NE(caught.locations()[0].fileName.find("i_exception_test.cpp"), std::string::npos);
  }
  EXPECT_STREQ(IInvalidParameter("p").name(), "IInvalidParameter");
  EXPECT_STREQ(IException("p").name(), "IException");
}

}  // namespace
