#include "runtime/host/definitions/ddm_rst_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kClientLocation = "*CLIENT";

}  // namespace

DdmRstFile::DdmRstFile(std::string rstFileName) : rstFileName_(std::move(rstFileName)) {
  fullPath_ = locateInputFile();
}

DdmRstFile::~DdmRstFile() = default;

std::string DdmRstFile::getExePath() {
  std::error_code ec;
  std::string dir = fs::current_path(ec).string();
  if (ec || dir.empty()) {
    // The function name is the one this message has always carried.
    wvcc::logMessageText(108, "DosQueryModuleName");
    wvcc::logMessageText(114);
    return {};
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string DdmRstFile::locateInputFile() {
  if (rstFileName_.find_first_of("/:\\") != std::string::npos) {
    const fs::path path(rstFileName_);
    if (auto found = wvcc::findFileIgnoringCase(path.parent_path(), path.filename().string()))
      return found->string();
    return rstFileName_;
  }
  std::error_code ec;
  if (const fs::path cwd = fs::current_path(ec); !ec)
    if (auto found = wvcc::findFileIgnoringCase(cwd, rstFileName_)) return found->string();
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
      if (dir.empty()) continue;  // the current directory, searched first
      if (auto found = wvcc::findFileIgnoringCase(fs::path(dir), rstFileName_))
        return found->string();
    }
  }
  return getExePath() + rstFileName_;
}

wvcc::FileStamp DdmRstFile::existingFileStatus() const {
  wvcc::FileStamp now = wvcc::FileStamp::of(fullPath_);
  if (!now.exists) {
    std::string text = wvcc::logMessageText(186, rstFileName_.c_str());
    throw located(WvccRstFileNotFound(text, 186, 0));
  }
  return now;
}

void DdmRstFile::updateRstFileStatus() { fileStatus_ = existingFileStatus(); }

int DdmRstFile::isRstFileUnchanged() { return existingFileStatus() == fileStatus_ ? 1 : 0; }

void DdmRstFile::loadDataFromFile() {
  if (!isRstFileUnchanged()) load();
}

void DdmRstFile::saveDataToFile() { save(); }

std::string DdmRstFile::defaultRemoteLocation() const {
  if (!hasDefault_) {
    std::string text = wvcc::logMessageText(122);
    throw located(WvccNoDefaultServer(text, 122, 0));
  }
  return defaultRemoteLocation_;
}

void DdmRstFile::requestRemLoc(std::string serverAlias, std::string& remoteLocation) {
  auto server = std::find_if(servers_.begin(), servers_.end(), [&](const AmServElem& entry) {
    return entry.serverAlias == serverAlias;
  });
  remoteLocation = server != servers_.end() ? server->remoteLocation : defaultRemoteLocation();
}

template <class Elem>
void DdmRstFile::resolve(const std::vector<Elem>& entries, const std::string& alias,
                         bool clientAllowed, std::string& remoteName, std::string& remoteLocation) {
  auto entry = std::find_if(entries.begin(), entries.end(),
                            [&](const Elem& candidate) { return candidate.alias == alias; });
  if (entry == entries.end()) {
    remoteLocation = defaultRemoteLocation();
    remoteName = alias;
    return;
  }
  std::string location;
  if (clientAllowed && entry->serverAlias == kClientLocation)
    location = kClientLocation;
  else
    requestRemLoc(entry->serverAlias, location);
  remoteName = entry->remoteName;
  remoteLocation = std::move(location);
}

void DdmRstFile::requestRfnRloc(std::string fileAlias, std::string& remoteFileName,
                                std::string& remoteLocation) {
  resolve(files_, fileAlias, true, remoteFileName, remoteLocation);
}

void DdmRstFile::requestRdnRloc(std::string dataAreaAlias, std::string& remoteDataAreaName,
                                std::string& remoteLocation) {
  resolve(dataAreas_, dataAreaAlias, false, remoteDataAreaName, remoteLocation);
}

void DdmRstFile::requestRpnRloc(std::string programAlias, std::string& remoteProgramName,
                                std::string& remoteLocation) {
  resolve(programs_, programAlias, false, remoteProgramName, remoteLocation);
}

void DdmRstFile::requestRunRloc(std::string userSpaceAlias, std::string& remoteUserSpaceName,
                                std::string& remoteLocation) {
  resolve(userSpaces_, userSpaceAlias, false, remoteUserSpaceName, remoteLocation);
}

void DdmRstFile::requestCommitControlInfo(std::string& remoteLocation, std::string& lockLevel) {
  if (!commitmentControl_.isValid()) {
    remoteLocation.clear();
    lockLevel.clear();
    return;
  }
  requestRemLoc(commitmentControl_.serverAlias, remoteLocation);
  lockLevel = commitmentControl_.lockLevel;
}

void DdmRstFile::requestNlssTableInfo(std::string& remoteLocation) {
  if (!nlssTable_.isValid()) {
    remoteLocation.clear();
    return;
  }
  requestRemLoc(nlssTable_.serverAlias, remoteLocation);
}
