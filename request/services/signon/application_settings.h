#pragma once
// The settings store "Application settings" (file name KTXCMERL.INI) of the sign-on records and
// the library lists, opened for one use at a time. The caller ends the object as soon as its use
// is done: no connection stays open between uses, so that a fork finds none (kept_connections.h),
// and the next use takes the connection that the process kept idle meanwhile.

#include <memory>

#include "platform/profile/named_profile.h"

namespace merl::request {

// The store, opened. The first opening in a thread, and the first after the settings directory
// has changed, keeps the store's association tables up to date (MERLProfile); later ones open the
// store alone, which costs little more than a look-up. Throws IException when it cannot be
// opened.
std::unique_ptr<NamedProfile> openApplicationSettings();

}  // namespace merl::request
