#include "utility/environment/util_url.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/merl_home.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace {

struct Calls {
  std::vector<std::pair<std::string, std::string>> finds;
  std::vector<std::pair<std::string, std::string>> opens;
  bool viewerFound = true;
};

class RecordingViewer : public merl::utility::WebViewer {
 public:
  explicit RecordingViewer(Calls& calls) : calls_(calls) {}
  std::optional<std::string> findViewer(const std::string& document,
                                        const std::string& directory) override {
    calls_.finds.emplace_back(document, directory);
    if (!calls_.viewerFound) return std::nullopt;
    return "/usr/bin/viewer";
  }
  void open(const std::string& viewer, const std::string& address) override {
    calls_.opens.emplace_back(viewer, address);
  }

 private:
  Calls& calls_;
};

class ShowUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = merl::utility::replaceWebViewer(std::make_unique<RecordingViewer>(calls_));
  }
  void TearDown() override {
    merl::utility::replaceWebViewer(std::move(previous_));
    MERLProfile root(nullptr, "KTXCMERL.INI", 0);
    if (root.containsKey("MERLINIDIR", "Environment")) root.removeKey("MERLINIDIR", "Environment");
  }
  Calls calls_;
  std::unique_ptr<merl::utility::WebViewer> previous_;
};

TEST_F(ShowUrl, PagesOfTheSite) {
  UtilSetEnv("MERLINIDIR", "/opt/merl/");
  for (int page : {0, 6, -1, 1000}) UtilShowURL(page);
  EXPECT_TRUE(calls_.finds.empty());
  const char* paths[] = {"/ad/lurpg", "/ad/lurpg/download", "/ad/lurpg/support",
                         "/ad/lurpg/merltour/index.html", "/ad/lurpg/download/#interactive"};
  for (int page = 1; page <= 5; ++page) UtilShowURL(page);
  ASSERT_EQ(calls_.opens.size(), 5u);
  for (int page = 1; page <= 5; ++page) {
    const std::string& address = calls_.opens[page - 1].second;
    EXPECT_EQ(address.rfind("https://"), 0u) << address;
    EXPECT_EQ(address.substr(address.size() - std::strlen(paths[page - 1])), paths[page - 1]);
    EXPECT_EQ(calls_.opens[page - 1].first, "/usr/bin/viewer");
  }
  EXPECT_EQ(calls_.finds[0], std::make_pair(std::string("/opt/merl/JAVA/README.HTM"),
                                            std::string("/opt/merl/TEMP")));
}

TEST_F(ShowUrl, NothingWithoutAddressOrViewer) {
  UtilShowURL(std::string());
  EXPECT_TRUE(calls_.finds.empty());

  // With no installation directory set, the viewer is asked about the document of the one
  // beside this program's folder.
  UtilShowURL("https://host.example/x");
  ASSERT_EQ(calls_.finds.size(), 1u);
  const auto install = merl::dataDirBeside(merl::programDir());
  EXPECT_EQ(calls_.finds[0], std::make_pair((install / "JAVA" / "README.HTM").string(),
                                            (install / "TEMP").string()));

  calls_.viewerFound = false;
  UtilSetEnv("MERLINIDIR", "/opt/merl");
  UtilShowURL("https://host.example/x");
  EXPECT_EQ(calls_.finds.size(), 2u);
  EXPECT_EQ(calls_.opens.size(), 1u);  // only the first call opened
}

TEST(DesktopWebViewer, FoundOnlyForAnExistingDocument) {
  const auto dir = merl::merlHome() / "viewer-test";
  std::filesystem::create_directories(dir / "bin");
  const auto opener = dir / "bin" / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const auto document = dir / "README.HTM";
  std::ofstream(document) << "<html></html>";

  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir / "bin").c_str(), 1);
  auto viewer = merl::utility::desktopWebViewer();
  EXPECT_EQ(viewer->findViewer(document.string(), ""), opener.string());
  EXPECT_EQ(viewer->findViewer((dir / "MISSING.HTM").string(), ""), std::nullopt);
  EXPECT_EQ(viewer->findViewer("", ""), std::nullopt);
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(viewer->findViewer(document.string(), ""), std::nullopt);
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
