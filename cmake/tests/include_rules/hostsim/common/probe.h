#pragma once
// A shared layout reaching into the product.
#include "utility/probe.h"
