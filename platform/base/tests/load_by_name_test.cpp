#include "platform/base/load_by_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/base/merl_home.h"

namespace {

namespace fs = std::filesystem;

TEST(LoadedLibrary, FindsLibNameSoInTheProgramDirectory) {
  merl::LoadedLibrary library("gwqnstyl");
  ASSERT_TRUE(library.loaded()) << library.error();
  EXPECT_EQ(library.symbol("no_such_symbol_here"), nullptr);
}

TEST(LoadedLibrary, FindsNameSoOnMerlLibPath) {
  const fs::path dir = merl::merlHome() / "libs";
  fs::create_directories(dir);
  fs::copy_file(merl::programDir() / "libgwqnstyl.so", dir / "MSGCOPY.so",
                fs::copy_options::overwrite_existing);
  setenv("MERL_LIBPATH", ("/nonexistent:" + dir.string()).c_str(), 1);
  merl::LoadedLibrary library("MSGCOPY");
  unsetenv("MERL_LIBPATH");
  EXPECT_TRUE(library.loaded()) << library.error();
}

TEST(LoadedLibrary, MissingLibraryIsReportedNotThrown) {
  merl::LoadedLibrary library("NOSUCHLIBRARY");
  EXPECT_FALSE(library.loaded());
  EXPECT_FALSE(library.error().empty());
  EXPECT_EQ(library.symbol("anything"), nullptr);
}

}  // namespace
