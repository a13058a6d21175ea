// Libraries loaded by name with their failures reported as utility exceptions, through the
// shared library.

#include "utility/messages/dynamic_link_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/merl_home.h"
#include "platform/resource/resource_library.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/trace_file.h"
#include "utility/messages/exc_info.h"

namespace {

using merl::testing::TraceFile;

constexpr unsigned long kThrow = 0;
constexpr unsigned long kTraceWithId = 0x28;

TEST(DynamicLinkLibrary, APresentLibrary) {
  DynamicLinkLibrary library("KTXUTLRC", kThrow, nullptr, "", 0, "KTXERROR.LOG");
  EXPECT_EQ(library.isLoaded(), 1);
  EXPECT_EQ(library.fileName(), (merl::programDir() / "libKTXUTLRC.so").string());
  EXPECT_FALSE(library.loadText(28).empty());
  EXPECT_THROW(library.loadText(99999), merl::ResourceError);
  DynamicLinkLibrary::Procedure procedure = nullptr;
  library.LoadProc(merl::kResourceStringSymbol, procedure, kThrow, nullptr, "", 0, "");
  EXPECT_NE(procedure, nullptr);
  EXPECT_EQ(library.isLoaded(), 1);
}

TEST(DynamicLinkLibrary, MissingAndBrokenLibrariesThrowOrAreShown) {
  // A file that is not a library, on the library path.
  const auto dir = merl::merlHome() / "libs";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "libBROKEN.so") << "not a shared library";
  merl::testing::ScopedEnv libPath("MERL_LIBPATH", dir.c_str());

  for (const char* name : {"NOSUCHLIB", "BROKEN"}) {
    SCOPED_TRACE(name);
    try {
      DynamicLinkLibrary library(name, kThrow, nullptr, "", 0, "KTXERROR.LOG");
      ADD_FAILURE() << "not thrown";
    } catch (const ExcInfo& failure) {
      EXPECT_EQ(failure.errorId(), 102u);
      EXPECT_EQ(failure.textAt(0), name);
      ASSERT_EQ(failure.locations().size(), 2u);
      EXPECT_EQ(failure.locations()[0].lineNumber, 2757u);
      EXPECT_EQ(failure.locations()[1].lineNumber, 2759u);
    }

    TraceFile trace;
    DynamicLinkLibrary library(name, kTraceWithId, nullptr, "", 0, "KTXERROR.LOG");
    EXPECT_EQ(library.isLoaded(), 0);
    auto shown = trace.startingWith("EXC0102E  ");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(name), std::string::npos);

    // Nothing to search: the procedure is not found, and nothing is touched.
    DynamicLinkLibrary::Procedure procedure = reinterpret_cast<DynamicLinkLibrary::Procedure>(1);
    library.LoadProc("anything", procedure, kTraceWithId, nullptr, "", 0, "");
    EXPECT_EQ(procedure, nullptr);
    EXPECT_EQ(trace.startingWith("EXC0103E  ").size(), 1u);
    EXPECT_THROW(library.loadText(28), merl::ResourceError);
  }
}

TEST(DynamicLinkLibrary, AMissingProcedureNamesItAndTheLibrary) {
  TraceFile trace;
  DynamicLinkLibrary library("KTXUTLRC", kThrow, nullptr, "", 0, "");
  DynamicLinkLibrary::Procedure procedure = nullptr;
  library.LoadProc("noSuchProcedure", procedure, kTraceWithId, nullptr, "", 0, "");
  EXPECT_EQ(procedure, nullptr);
  EXPECT_EQ(library.isLoaded(), 0);
  const auto shown = trace.startingWith("EXC0103E  ");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("noSuchProcedure"), std::string::npos);
  EXPECT_NE(shown[0].find(library.fileName()), std::string::npos);
  // The library itself stays usable.
  EXPECT_FALSE(library.loadText(29).empty());

  try {
    library.LoadProc("noSuchProcedure", procedure, kThrow, nullptr, "", 0, "");
    ADD_FAILURE() << "not thrown";
  } catch (const ExcInfo& failure) {
    EXPECT_EQ(failure.errorId(), 103u);
    EXPECT_EQ(failure.textAt(1), library.fileName());
    ASSERT_EQ(failure.locations().size(), 2u);
    EXPECT_EQ(failure.locations()[1].lineNumber, 2854u);
  }
}

TEST(DynamicLinkLibrary, AnAlreadyLoadedModule) {
  void* handle = dlopen((merl::programDir() / "libKTXSMSGS.so").c_str(), RTLD_NOW);
  ASSERT_NE(handle, nullptr);
  {
    DynamicLinkLibrary library(merl::ModuleHandle{handle}, kThrow, nullptr, "", 0, "");
    dlclose(handle);  // the wrapper holds its own reference
    EXPECT_EQ(library.isLoaded(), 1);
    EXPECT_FALSE(library.loadText(1).empty());
  }
  try {
    DynamicLinkLibrary library(merl::ModuleHandle{}, kThrow, nullptr, "", 0, "");
    ADD_FAILURE() << "not thrown";
  } catch (const ExcInfo& failure) {
    EXPECT_EQ(failure.errorId(), 102u);
    EXPECT_EQ(failure.textAt(0), "");
    ASSERT_EQ(failure.locations().size(), 2u);
    EXPECT_EQ(failure.locations()[0].lineNumber, 2779u);
    EXPECT_EQ(failure.locations()[1].lineNumber, 2781u);
  }
}

}  // namespace
