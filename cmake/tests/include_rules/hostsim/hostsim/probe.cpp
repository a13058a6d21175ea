// The simulated host reaching into the product.
#include "hostsim/probe.h"
#include "common/probe.h"
#include "platform/base/byte_order.h"
#include "request/probe.h"
