#pragma once
#include "circle/c.h"
