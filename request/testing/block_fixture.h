#pragma once
// What the tests of named blocks and of the daemon's start share: whether a block's file is left
// in the named-object directory, and clients of the request library in processes of their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/named/named_object_dir.h"
#include "platform/testing/command_process.h"

namespace merl::request::testing {

// Whether the named-object directory still holds a file for the block `name`.
inline bool blockFileExists(const std::string& name) {
  std::error_code ec;
  const auto dir = merl::named::objectDirectory(ec);
  return std::filesystem::exists(merl::named::objectPath(dir, name, ec));
}

// Asks `client` and expects one answer line.
inline std::string ask(merl::testing::CommandProcess& client, const std::string& line) {
  return client.ask(line).value_or("<no answer>");
}

}  // namespace merl::request::testing
