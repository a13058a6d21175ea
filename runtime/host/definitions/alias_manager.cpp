#include "runtime/host/definitions/alias_manager.h"

#include "platform/text/ascii_case.h"

namespace {

// Where the name's last component starts.
std::size_t lastComponent(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

AliasManager::AliasManager() = default;

void AliasManager::prepareRstFileName(std::string& name) {
  // Only the last component counts: directories such as "../" or "~/.config/" hold dots too.
  if (name.find('.', lastComponent(name)) == std::string::npos) name += ".RST";
}

std::string AliasManager::keyOf(const std::string& preparedName) {
  // The directory is a local path and stays as given: two directories that differ in case are
  // two directories.
  const std::size_t start = lastComponent(preparedName);
  return preparedName.substr(0, start) + merl::upperCased(preparedName.substr(start));
}

DdmRstFile& AliasManager::held(std::string& rstFile) {
  prepareRstFileName(rstFile);
  const std::string key = keyOf(rstFile);
  if (auto it = files_.find(key); it != files_.end()) return it->second;
  DdmRstFile file(rstFile);
  file.loadDataFromFile();  // a missing file throws, and nothing is held
  return files_.emplace(key, std::move(file)).first->second;
}

template <class Use>
auto AliasManager::withFile(std::string rstFile, Use&& use) {
  std::lock_guard guard(lock_);
  return use(held(rstFile));
}

void AliasManager::loadRstFile(std::string rstFile) {
  std::lock_guard guard(lock_);
  prepareRstFileName(rstFile);
  if (auto it = files_.find(keyOf(rstFile)); it != files_.end())
    it->second.loadDataFromFile();
  else
    held(rstFile);
}

void AliasManager::saveRstFile(std::string rstFile) {
  std::lock_guard guard(lock_);
  prepareRstFileName(rstFile);
  if (auto it = files_.find(keyOf(rstFile)); it != files_.end()) it->second.saveDataToFile();
}

std::vector<AmServElem> AliasManager::requestSetofAmSEntries(std::string rstFile) {
  return withFile(std::move(rstFile), [](DdmRstFile& f) { return f.requestSetofAmSEntries(); });
}

std::vector<AmFileElem> AliasManager::requestSetofAmFEntries(std::string rstFile) {
  return withFile(std::move(rstFile), [](DdmRstFile& f) { return f.requestSetofAmFEntries(); });
}

std::vector<AmDataElem> AliasManager::requestSetofAmDEntries(std::string rstFile) {
  return withFile(std::move(rstFile), [](DdmRstFile& f) { return f.requestSetofAmDEntries(); });
}

std::vector<AmProgElem> AliasManager::requestSetofAmPEntries(std::string rstFile) {
  return withFile(std::move(rstFile), [](DdmRstFile& f) { return f.requestSetofAmPEntries(); });
}

std::vector<AmUserElem> AliasManager::requestSetofAmUEntries(std::string rstFile) {
  return withFile(std::move(rstFile), [](DdmRstFile& f) { return f.requestSetofAmUEntries(); });
}

AmCCtlElem AliasManager::requestAmCEntry(std::string rstFile) {
  return withFile(std::move(rstFile), [](DdmRstFile& f) { return f.requestAmCEntry(); });
}

AmNlssElem AliasManager::requestAmNlssEntry(std::string rstFile) {
  return withFile(std::move(rstFile), [](DdmRstFile& f) { return f.requestAmNlssEntry(); });
}

void AliasManager::resetSetofAmSEntries(std::string rstFile,
                                        const std::vector<AmServElem>& entries) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) { f.resetSetofAmSEntries(entries); });
}

void AliasManager::resetSetofAmFEntries(std::string rstFile,
                                        const std::vector<AmFileElem>& entries) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) { f.resetSetofAmFEntries(entries); });
}

void AliasManager::resetSetofAmDEntries(std::string rstFile,
                                        const std::vector<AmDataElem>& entries) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) { f.resetSetofAmDEntries(entries); });
}

void AliasManager::resetSetofAmPEntries(std::string rstFile,
                                        const std::vector<AmProgElem>& entries) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) { f.resetSetofAmPEntries(entries); });
}

void AliasManager::resetSetofAmUEntries(std::string rstFile,
                                        const std::vector<AmUserElem>& entries) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) { f.resetSetofAmUEntries(entries); });
}

void AliasManager::resetAmCEntry(std::string rstFile, const AmCCtlElem& entry) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) { f.resetAmCEntry(entry); });
}

void AliasManager::resetAmNlssEntry(std::string rstFile, const AmNlssElem& entry) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) { f.resetAmNlssEntry(entry); });
}

void AliasManager::requestRemLoc(std::string rstFile, const std::string& serverAlias,
                                 std::string& remoteLocation) {
  withFile(std::move(rstFile),
           [&](DdmRstFile& f) { f.requestRemLoc(serverAlias, remoteLocation); });
}

void AliasManager::requestRfnRloc(std::string rstFile, const std::string& fileAlias,
                                  std::string& remoteFileName, std::string& remoteLocation) {
  withFile(std::move(rstFile),
           [&](DdmRstFile& f) { f.requestRfnRloc(fileAlias, remoteFileName, remoteLocation); });
}

void AliasManager::requestRdnRloc(std::string rstFile, const std::string& dataAreaAlias,
                                  std::string& remoteDataAreaName, std::string& remoteLocation) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) {
    f.requestRdnRloc(dataAreaAlias, remoteDataAreaName, remoteLocation);
  });
}

void AliasManager::requestRpnRloc(std::string rstFile, const std::string& programAlias,
                                  std::string& remoteProgramName, std::string& remoteLocation) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) {
    f.requestRpnRloc(programAlias, remoteProgramName, remoteLocation);
  });
}

void AliasManager::requestRunRloc(std::string rstFile, const std::string& userSpaceAlias,
                                  std::string& remoteUserSpaceName, std::string& remoteLocation) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) {
    f.requestRunRloc(userSpaceAlias, remoteUserSpaceName, remoteLocation);
  });
}

void AliasManager::requestCommitControlInfo(std::string rstFile, std::string& remoteLocation,
                                            std::string& lockLevel) {
  withFile(std::move(rstFile),
           [&](DdmRstFile& f) { f.requestCommitControlInfo(remoteLocation, lockLevel); });
}

void AliasManager::requestNlssTableInfo(std::string rstFile, std::string& remoteLocation) {
  withFile(std::move(rstFile), [&](DdmRstFile& f) { f.requestNlssTableInfo(remoteLocation); });
}
