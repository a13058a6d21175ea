#include "utility/environment/util_env.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/base/merl_home.h"
#include "platform/base/private_folder.h"
#include "utility/environment/environment_setting.h"
#include "utility/settings/merl_profile.h"

namespace {

constexpr char kIniFile[] = "KTXCMERL.INI";
constexpr char kEnvironment[] = "Environment";
constexpr char kFileSettings[] = "File Settings";
constexpr char kNoCrLf[] = "NOCRLF";
constexpr int kNoDefaults = 0;

}  // namespace

namespace merl::utility {

std::optional<std::string> rawSetting(const char* name) {
  if (!name) return std::nullopt;
  const bool temporaryFolder = std::string_view(name) == "MERLTMPDIR";
  // A temporary folder that tidies to nothing would be whatever folder a program was started
  // from: such a value counts as unset, in the store as in the environment.
  const auto unsetFolder = [temporaryFolder](const std::string& value) {
    return temporaryFolder && tidySetting(value).empty();
  };
  {
    MERLProfile profile(nullptr, kIniFile, kNoDefaults);
    if (profile.containsKey(name, kEnvironment)) {
      std::string stored = profile.textWithKey(name, kEnvironment);
      if (!unsetFolder(stored)) return stored;
    }
  }
  const char* value = std::getenv(name);
  if (value && *value && !unsetFolder(value)) return std::string(value);
  // Set nowhere, the installation directory is the one this library was installed into.
  if (std::string_view(name) == "MERLINIDIR") {
    const auto own = merl::moduleDir(reinterpret_cast<const void*>(&rawSetting));
    if (const auto dir = merl::dataDirBeside(own); !dir.empty()) return dir.string();
  }
  // Set nowhere, temporary files go to the user's own folder, made private (it holds copies of
  // members and logs) when it is missing: never to whatever folder a program was started from.
  // A folder that cannot be made shows when a file is made there.
  if (std::string_view(name) == "MERLTMPDIR") {
    const std::filesystem::path dir = merl::merlHome() / "tmp";
    merl::makePrivateFolder(dir);
    return dir.string();
  }
  return std::nullopt;
}

std::string tidySetting(std::string value) {
  if (auto zero = value.find('\0'); zero != std::string::npos) value.resize(zero);
  if (!value.empty() && value.back() == ';') value.pop_back();
  if (!value.empty() && (value.back() == '\\' || value.back() == '/')) value.pop_back();
  return value;
}

std::optional<std::string> environmentSetting(const char* name) {
  auto raw = rawSetting(name);
  if (!raw) return std::nullopt;
  return tidySetting(std::move(*raw));
}

}  // namespace merl::utility

unsigned short UtilGetEnv(const char* name, char* buffer, unsigned short size) {
  // With no room for even the terminating NUL, the buffer is left alone.
  if (!buffer || size == 0) return 1;
  buffer[0] = '\0';
  const auto raw = merl::utility::rawSetting(name);
  // The length test applies to the value as found, before tidying.
  if (!raw || raw->size() >= size) return 1;
  const std::string value = merl::utility::tidySetting(*raw);
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  return 0;
}

void UtilSetEnv(const char* name, const char* value) {
  MERLProfile profile(nullptr, kIniFile, kNoDefaults);
  profile.setText(name, value ? value : "", kEnvironment);
}

unsigned short UtilGetIniDir(char* buffer, unsigned short size) {
  return UtilGetEnv("MERLINIDIR", buffer, size);
}

unsigned short UtilGetShrDir(char* buffer, unsigned short size) {
  if (UtilGetEnv("MERLSHRDIR", buffer, size) == 0) return 0;
  return UtilGetEnv("MERLINIDIR", buffer, size);
}

unsigned short UtilGetTmpDir(char* buffer, unsigned short size) {
  return UtilGetEnv("MERLTMPDIR", buffer, size);
}

void UtilSetFileHasNoCRLF(const char* file) {
  MERLProfile profile(kFileSettings, kIniFile, kNoDefaults);
  profile.setText(kNoCrLf, "1", file);
}

int UtilQueryFileHasCRLF(const char* file) {
  MERLProfile profile(kFileSettings, kIniFile, kNoDefaults);
  return profile.containsKey(kNoCrLf, file) ? 0 : 1;
}
