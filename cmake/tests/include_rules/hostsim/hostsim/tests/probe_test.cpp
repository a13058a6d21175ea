// A test of the simulated host may talk to it through a library of outside/.
#include "hostsim/probe.h"
#include "outside/probe/probe.h"
