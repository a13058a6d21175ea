#pragma once
// The simulated host of the fuzzers: a host in memory with the user FUZZ (password FUZZ) and
// every host program and command, without sockets or a log.

#include "hostsim/base/sim_log.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/hostserver/host_server_session.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/programs/user_spaces.h"

namespace merl::hostsim {

struct FuzzHost {
  HostModel model;
  HostPrograms programs;
  FaultPlan faults;
  SimLog log;
  UserSpaces spaces;
  HostServices services{model, programs, faults, log};

  FuzzHost() {
    UserProfile user;
    user.name = user.password = "FUZZ";
    model.setUser(user);
    addSystemPrograms(programs);
    addJobCommands(programs);
    addUserSpacePrograms(programs, spaces);
    addDispatcherProgram(programs, spaces);
  }
};

}  // namespace merl::hostsim
