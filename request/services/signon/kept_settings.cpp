#include "request/services/signon/kept_settings.h"

namespace merl::request {

KeptSettings& keptApplicationSettings() {
  thread_local KeptSettings kept;
  if (kept.store && kept.file == merl::NamedProfile::databaseFile(kept.store->profileName()))
    return kept;
  kept.store.reset();
  kept.store = std::make_unique<MERLProfile>("Application settings", "KTXCMERL.INI", 0);
  kept.file = merl::NamedProfile::databaseFile(kept.store->profileName());
  ++kept.opening;
  return kept;
}

}  // namespace merl::request
