#pragma once
// Calls host programs of the simulated host directly, as a signed-on job of ALICE would.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hostsim/host/fault_plan.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/programs/user_spaces.h"
#include "hostsim/testing/raw_client.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::testing {

inline UserProfile userProfile(std::string name, std::string password) {
  UserProfile p;
  p.name = std::move(name);
  p.password = std::move(password);
  return p;
}

class ProgramCallFixture : public ::testing::Test {
 protected:
  ProgramCallFixture() {
    model.setUser(userProfile("ALICE", "SECRET"));
    job = startJob(model, *model.user("ALICE"), "QZRCSRVS");
    addSystemPrograms(programs);
    addUserSpacePrograms(programs, spaces, &faults);
    addDispatcherProgram(programs, spaces);
    addRequestPrograms(programs, spaces);
  }

  // Calls LIBRARY/PROGRAM; the messages of the call are in `messages` afterwards.
  bool call(const std::string& library, const std::string& program,
            std::vector<ProgramParameter>& parameters) {
    messages.clear();
    HostCall c{model, job, programs, messages};
    return programs.callProgram(c, library, program, parameters);
  }

  static Bytes u32(std::uint32_t v) {
    Bytes b(4);
    putU32BE(b.data(), v);
    return b;
  }

  HostModel model;
  FaultPlan faults;
  HostPrograms programs;
  UserSpaces spaces;
  Job job;
  std::vector<HostMessage> messages;
};

}  // namespace merl::hostsim::testing
