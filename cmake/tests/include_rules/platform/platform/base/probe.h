#pragma once
// Reaches up from the ground floor, into the product and into outside/.
#include "platform/base/byte_order.h"
#include "runtime/host/probe.h"
#include "outside/probe/probe.h"
