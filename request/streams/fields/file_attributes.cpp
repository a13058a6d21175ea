// Attributes of workstation files, kept in the settings store "File settings": one application
// per file name as the caller passed it, one key per attribute.

#include <cstring>
#include <exception>
#include <string>

#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

using merl::request::runExport;

namespace {

constexpr char kFileSettings[] = "File settings";
constexpr char kIniFileName[] = "KTXCMERL.INI";
constexpr uint16_t kDoesNotFit = 111;
constexpr uint16_t kStoreFailed = 254;
constexpr uint16_t kInvalidFileName = 385;

MERLProfile openFileSettings() { return MERLProfile(kFileSettings, kIniFileName, 0); }

}  // namespace

int PRXInvalidFileName(const char* name) {
  if (!name || !*name) return 1;
  for (const char* p = name; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || std::strchr("*?<>\"", c)) return 1;
  }
  return 0;
}

uint16_t PRXSetEAs(const char* file, const char* const* names, const char* const* values,
                   const uint16_t* lengths, const uint16_t* /*types: not used*/) {
  return runExport("PRXSetEAs", 254, 254, [&]() -> std::uint16_t {
    if (PRXInvalidFileName(file)) return kInvalidFileName;
    try {
      MERLProfile profile = openFileSettings();
      for (std::size_t i = 0; names && names[i]; ++i) {
        const std::size_t length = values && lengths && values[i] ? lengths[i] : 0;
        profile.setText(names[i], std::string(length ? values[i] : "", length), file);
      }
      return 0;
    } catch (const IException&) {
      return kStoreFailed;
    } catch (const std::exception&) {
      return kStoreFailed;
    }
  });
}

uint16_t PRXGetEA(const char* file, const char* name, void* /*reserved*/, char* buffer,
                  uint16_t* length) {
  return runExport("PRXGetEA", 254, 254, [&]() -> std::uint16_t {
    if (!length || (!buffer && *length != 0)) return kStoreFailed;
    std::string value;
    try {
      MERLProfile profile = openFileSettings();
      if (*length != 0 && file && name && profile.containsKey(name, file))
        value = profile.textWithKey(name, file);
    } catch (const IException&) {
      return kStoreFailed;
    } catch (const std::exception&) {
      return kStoreFailed;
    }
    // Writers store texts with or without their NUL, and binary values as they are: the value is
    // delivered whole, less the one NUL a writer may have stored after a text.
    if (!value.empty() && value.back() == '\0') value.pop_back();
    const std::size_t needed = value.size() + 1;
    if (needed > *length) {
      *length = static_cast<uint16_t>(needed < 0xFFFF ? needed : 0xFFFF);
      return kDoesNotFit;
    }
    std::memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
    *length = static_cast<uint16_t>(needed);
    return 0;
  });
}
