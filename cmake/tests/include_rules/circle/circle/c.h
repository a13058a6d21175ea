#pragma once
#include "circle/a.h"
