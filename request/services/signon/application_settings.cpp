#include "request/services/signon/application_settings.h"

#include <filesystem>
#include <string>

#include "utility/settings/merl_profile.h"

namespace merl::request {

std::unique_ptr<NamedProfile> openApplicationSettings() {
  // The store's profile name, and its file when the association tables were last kept up to date
  // in this thread.
  thread_local std::string name;
  thread_local std::filesystem::path upToDate;
  if (name.empty() || NamedProfile::databaseFile(name) != upToDate) {
    const MERLProfile store("Application settings", "KTXCMERL.INI", 0);
    name = store.profileName();
    upToDate = NamedProfile::databaseFile(name);
  }
  return std::make_unique<NamedProfile>(name);
}

}  // namespace merl::request
