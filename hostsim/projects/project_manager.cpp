// The project files of the data directory (project_manager.h).

#include "hostsim/projects/project_manager.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "hostsim/model/host_model.h"

namespace merl::hostsim {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kProjectNameMax = 32;

std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> fields;
  for (std::size_t from = 0;;) {
    const std::size_t bar = text.find('|', from);
    fields.push_back(text.substr(from, bar == std::string::npos ? bar : bar - from));
    if (bar == std::string::npos) return fields;
    from = bar + 1;
  }
}

void readLine(PjmProject& project, const std::string& line, const fs::path& path) {
  auto fail = [&] {
    throw std::runtime_error(path.string() + ": line \"" + line + "\" not valid");
  };
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos) fail();
  const std::string kind = line.substr(0, blank);
  std::vector<std::string> f = splitFields(line.substr(blank + 1));
  if (kind == "project") {
    if (f.size() != 3 || f[1].size() != 3 || f[1].find_first_not_of("01") != std::string::npos)
      fail();
    project.code = upperCase(f[0]);
    for (std::size_t i = 0; i < 3; ++i) project.flags[i] = f[1][i] == '1';
    project.text = f[2];
  } else if (kind == "group") {
    if (f.size() != 8 || f[6].size() > 1 || !isValidHostName(upperCase(f[0]))) fail();
    project.groups.push_back({upperCase(f[0]), upperCase(f[1]), upperCase(f[2]), f[3],
                              upperCase(f[4]), f[5], f[6].empty() ? ' ' : f[6][0], f[7]});
  } else if (kind == "part") {
    if (f.size() != 11) fail();
    for (std::size_t i : {0, 1, 2, 4, 8, 9}) f[i] = upperCase(f[i]);
    project.parts.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]});
  } else {
    fail();
  }
}

}  // namespace

bool isValidProjectName(std::string_view name) {
  if (name.empty() || name.size() > kProjectNameMax) return false;
  auto special = [](char c) { return c == '$' || c == '#' || c == '@'; };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool first = std::isupper(c) || special(static_cast<char>(c));
    const bool later = std::isdigit(c) || c == '_' || c == '.';
    if (!first && (i == 0 || !later)) return false;
  }
  return true;
}

std::vector<PjmProject> readProjects(const fs::path& dataDir) {
  std::vector<PjmProject> projects;
  if (dataDir.empty() || !fs::is_directory(dataDir / "projects")) return projects;
  for (const auto& entry : fs::directory_iterator(dataDir / "projects")) {
    const std::string name = upperCase(entry.path().filename().string());
    // A file being written (".tmp") is no project yet.
    if (!entry.is_regular_file() || entry.path().extension() == ".tmp" || !isValidProjectName(name))
      continue;
    std::ifstream in(entry.path());
    if (!in) throw std::runtime_error("cannot read " + entry.path().string());
    PjmProject project;
    project.name = name;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      readLine(project, line, entry.path());
    }
    projects.push_back(std::move(project));
  }
  std::sort(projects.begin(), projects.end(),
            [](const PjmProject& a, const PjmProject& b) { return a.name < b.name; });
  return projects;
}

}  // namespace merl::hostsim
