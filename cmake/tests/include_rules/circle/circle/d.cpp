// Includes the circle without being part of it.
#include "circle/a.h"
