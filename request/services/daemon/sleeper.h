#pragma once
// The pauses of the request library's polling loops: the platform's sleeper.

#include "platform/base/sleeper.h"

namespace merl::request {

using merl::pause;
using merl::setSleeper;
using merl::Sleeper;

}  // namespace merl::request
