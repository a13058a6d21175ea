// Reads arbitrary bytes as the registry values file, then updates it and reads the update back.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/i_exception.h"
#include "platform/registry/registry_values.h"
#include "platform/testing/run_home.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every input is written as the file: in memory, not on a disk.
  static merl::testing::RunHome home("merl-registry-fuzz", true);
  std::filesystem::create_directories(merl::registry::registryFile().parent_path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace reg = merl::registry;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(reg::registryFile(), std::ios::binary | std::ios::trunc) << bytes;

  // Names taken from the input's first line, so that the reader meets names it has seen.
  const std::string first = bytes.substr(0, bytes.find('\n'));
  const std::string key = first.substr(0, first.size() / 2);
  const std::string name = first.substr(first.size() / 2);
  (void)reg::keyExists(key);
  (void)reg::readValue(key, name, 64);
  (void)reg::readValue("K", "V");

  try {
    reg::writeValue("Fuzz\\Key", "Value", "written");
  } catch (const IException&) {
    return 0;  // an unreadable file is refused, never overwritten
  }
  if (reg::readValue("fuzz\\key", "VALUE") != "written") abort();
  return 0;
}
