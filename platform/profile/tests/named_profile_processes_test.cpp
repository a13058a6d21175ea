// Several processes writing one store at once.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/profile/named_profile.h"
#include "platform/registry/registry_values.h"

namespace {

constexpr int kWriters = 3;
constexpr int kKeysEach = 50;

// Runs body(i) in kWriters child processes that all start at the same moment (they wait on a
// pipe that the parent closes), and expects each of them to exit with 0.
template <class Body>
void runWritersAtOnce(Body body) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kWriters; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char byte;
      (void)!read(gate[0], &byte, 1);  // returns 0 once the parent closes its end
      int rc = 0;
      try {
        body(i);
      } catch (const IException& e) {
        fprintf(stderr, "writer %d: %s\n", i, e.text().c_str());
        rc = 1;
      } catch (...) {
        rc = 1;
      }
      _exit(rc);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed";
  }
}

TEST(NamedProfileProcesses, WritersOfDifferentKeysLoseNothing) {
  runWritersAtOnce([](int writer) {
    for (int k = 0; k < kKeysEach; ++k) {
      // One object per write, as every user of the store does.
      merl::NamedProfile profile("Concurrent Store");
      profile.setText(("w" + std::to_string(writer) + "k" + std::to_string(k)).c_str(),
                      std::string("v\0", 2) + std::to_string(k), "Shared");
    }
  });
  merl::NamedProfile profile("concurrent store");
  EXPECT_EQ(profile.keyNames("shared").size(), static_cast<std::size_t>(kWriters * kKeysEach));
  for (int writer = 0; writer < kWriters; ++writer)
    for (int k = 0; k < kKeysEach; ++k)
      ASSERT_EQ(profile.textWithKey(
                    ("W" + std::to_string(writer) + "K" + std::to_string(k)).c_str(), "Shared"),
                std::string("v\0", 2) + std::to_string(k));
}

TEST(RegistryProcesses, WritersOfDifferentValuesLoseNothing) {
  runWritersAtOnce([](int writer) {
    for (int k = 0; k < 25; ++k)
      merl::registry::writeValue("SOFTWARE\\Test\\Writer",
                                 "v" + std::to_string(writer) + "_" + std::to_string(k),
                                 std::to_string(writer * 1000 + k));
  });
  for (int writer = 0; writer < kWriters; ++writer)
    for (int k = 0; k < 25; ++k)
      ASSERT_EQ(merl::registry::readValue("software\\test\\writer",
                                          "V" + std::to_string(writer) + "_" + std::to_string(k)),
                std::to_string(writer * 1000 + k));
}

}  // namespace
