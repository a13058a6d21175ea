#pragma once
// The configured server definitions: one ServerDefinition per server, stored under the upper-cased
// server name in the application "SERVERS" of the registry's settings store.

#include <string>

#include "common/active_server_table.h"
#include "utility/settings/merl_profile.h"

namespace merl::registry {

inline constexpr char kServersApplication[] = "SERVERS";

// 1 and the definition of `name` (any case) read from the store at `path`; a value shorter than
// 32 bytes reads as if padded with zero bytes. 0 when there is none, `path` is empty or the store
// fails. Throws nothing.
int smsReadServerDef(const std::string& path, const char* name, ServerDefinition* definition);

// One step of a walk over the keys of "SERVERS": 1 and the definition under the cursor's key, the
// cursor moved on; 0 when the cursor is past the last key or null. Failures of the store are
// thrown (ProfileError).
int smsNextServerDef(MERLProfile& profile, KeyCursor* cursor, ServerDefinition* definition);

}  // namespace merl::registry
