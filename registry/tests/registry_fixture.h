#pragma once
// A clean registry for each test: an empty shared table and no stored server definitions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "registry/ktxccdlg.h"
#include "registry/server_definitions.h"
#include "registry/settings_path.h"

namespace merl::registry::testing {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(merl::testing::emptySharedData());
    ensureSettingsPath();
    MERLProfile profile(smsSettingsPath().c_str(), kIniFileName, 0);
    if (profile.containsApplication(kServersApplication))
      profile.removeApplication(kServersApplication);
  }

  static KtxcglobData& data() { return *ktxcglobData(); }

  // Stores a definition as the server dialog does: under the upper-cased name.
  static void define(const std::string& name, std::uint8_t keepActive = 0,
                     const std::string& hostType = "ZR/600", std::uint32_t zrHost = 0,
                     std::uint32_t appc = 0) {
    ServerDefinition definition{};
    definition.appc = appc;
    definition.zrHost = zrHost;
    definition.keepActive = keepActive;
    std::memcpy(definition.name, name.data(), std::min(name.size(), sizeof definition.name));
    std::memcpy(definition.hostType, hostType.data(),
                std::min(hostType.size(), sizeof definition.hostType));
    storeValue(name, std::string(reinterpret_cast<const char*>(&definition), sizeof definition));
  }

  static void storeValue(const std::string& name, const std::string& bytes) {
    MERLProfile profile(smsSettingsPath().c_str(), kIniFileName, 0);
    profile.setBinary(upperCased(name).c_str(), bytes, kServersApplication);
  }

  static XCB xcbWith(const std::string& alias = "", const std::string& address = "",
                     std::uint32_t keepActive = 0) {
    XCB xcb{};
    std::memcpy(xcb.alias, alias.data(), std::min(alias.size(), sizeof xcb.alias));
    std::memcpy(xcb.address, address.data(), std::min(address.size(), sizeof xcb.address));
    xcb.keepActive = keepActive;
    return xcb;
  }

  static std::uint16_t registerServer(const char* name, const char* hostType = "600",
                                      const XCB& xcb = XCB{}) {
    return SMSDLGregister(name, hostType, &xcb);
  }

  // The name of each entry in use, "-" for a free one, in table order.
  static std::vector<std::string> names() {
    KtxcglobLock lock;
    std::vector<std::string> result;
    for (const ActTabEntry& entry : data().actTab)
      result.push_back(actTabEntryInUse(entry) ? std::string(entry.name, ::strnlen(entry.name, 9))
                                               : "-");
    return result;
  }
};

// `names` followed by free entries up to the table's size.
inline std::vector<std::string> table(std::vector<std::string> names) {
  names.resize(kActTabEntries, "-");
  return names;
}

}  // namespace merl::registry::testing
