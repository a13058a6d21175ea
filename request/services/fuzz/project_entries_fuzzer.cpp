// Outfile lines of any bytes cut into project and group entries: every text stays inside its
// field with its NUL, flags are 0 or 1, and the bytes no field covers keep their value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "request/ktxcreq.h"
#include "request/services/project/project_entries.h"

namespace {

constexpr unsigned char kUntouched = 0x7F;

template <std::size_t N>
void checkText(const char (&field)[N]) {
  if (::strnlen(field, N) == N) std::abort();
}

void checkFlag(std::uint32_t flag) {
  if (flag > 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t from = 0; from <= input.size();) {
    std::size_t end = input.find('\n', from);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view raw = input.substr(from, end - from);
    from = end + 1;

    std::string line(raw.substr(0, merl::request::kProjectLineLength));
    line.resize(merl::request::kProjectLineLength, ' ');
    ProjectEntry project;
    std::memset(&project, kUntouched, sizeof project);
    merl::request::fillProjectEntry(line, &project, '\0');
    checkText(project.project);
    checkText(project.code);
    checkText(project.text);
    for (std::uint32_t flag : {project.flag1, project.flag2, project.flag3}) checkFlag(flag);
    const auto* p = reinterpret_cast<const unsigned char*>(&project);
    if (p[38] != kUntouched || p[39] != kUntouched) std::abort();

    line.assign(raw.substr(0, merl::request::kGroupLineLength));
    line.resize(merl::request::kGroupLineLength, ' ');
    GroupEntry group;
    std::memset(&group, kUntouched, sizeof group);
    merl::request::fillGroupEntry(line, &group, raw.empty() ? '*' : raw[0]);
    checkText(group.project);
    checkText(group.group);
    checkText(group.promotion);
    checkText(group.nextGroup);
    checkText(group.code);
    checkText(group.text);
    checkText(group.library);
    for (std::uint32_t flag : {group.flag1, group.flag2, group.mark}) checkFlag(flag);
    for (char c : group.unused1)
      if (static_cast<unsigned char>(c) != kUntouched) std::abort();
  }
  return 0;
}
