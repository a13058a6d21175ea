#pragma once
// Test fixture: one host model of the simulated host served on both variants of the request
// library, after the active-server table has been emptied:
//
//   - the classic server kClassic: a host server job behind its real IPC channel
//     (host_job_channel.h);
//   - the daemon-served alias kServed (and any further aliases the daemon path is to serve): a
//     daemon path answered by a second job of the same user (host_job_daemon_path.h).
//
// Used on the test's thread; the model must outlive the fixture.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "hostsim/model/host_job.h"
#include "hostsim/requests/host_job_requests.h"
#include "hostsim/model/host_model.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ktxcglob/testing/empty_shared_data.h"
#include "registry/ktxccdlg.h"
#include "request/streams/transport/session.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/host_job_channel.h"
#include "request/testing/host_job_daemon_path.h"

namespace merl::request::testing {

class HostJobVariants {
 public:
  static constexpr char kClassic[] = "MERLHOST";
  static constexpr char kServed[] = "VSERV";

  // Throws std::runtime_error when the table cannot be had or the server not registered.
  HostJobVariants(hostsim::HostModel& model, const hostsim::UserProfile& user,
                  std::set<std::string> moreAliases = {}) {
    if (!merl::testing::emptySharedData())
      throw std::runtime_error("the active-server table cannot be locked");
    classic_ = std::make_unique<HostJobChannel>(model);
    if (registerDaemonServed(kServed) != 0)
      throw std::runtime_error("the daemon-served alias cannot be registered");
    job_ = std::make_unique<hostsim::HostJobRequests>(model,
                                                      hostsim::startJob(model, user, "MERLSRV"));
    moreAliases.insert(kServed);
    daemon_ = std::make_unique<HostJobDaemonPath>(*job_, std::move(moreAliases));
  }
  ~HostJobVariants() {
    daemon_.reset();
    classic_->stop();
  }
  HostJobVariants(const HostJobVariants&) = delete;
  HostJobVariants& operator=(const HostJobVariants&) = delete;

  HostJobChannel& classic() { return *classic_; }
  HostJobDaemonPath& daemon() { return *daemon_; }
  // The job that answers `server`'s requests.
  hostsim::HostJobRequests& jobOf(const char* server) {
    return std::string(server) == kClassic ? classic_->job() : *job_;
  }

  // Whether `server` answers the next client: its channel (classic) or busy byte is free.
  static void expectSessionFree(const char* server) {
    IpcChannel* channel = nullptr;
    ASSERT_EQ(AdeAcquireSession(server, kFlagNoWait, &channel), kAdeOk) << server;
    if (channel != nullptr)
      IpcClose(channel);
    else
      releaseDaemonSession(&SMSDLGactive(server)->xcb);
  }

 private:
  std::unique_ptr<HostJobChannel> classic_;
  std::unique_ptr<hostsim::HostJobRequests> job_;
  std::unique_ptr<HostJobDaemonPath> daemon_;
};

// The names the tests of both variants share, brought in with `using namespace variant_names;`: the
// servers of the two variants, the bytes of requests and members, and the file system.
namespace variant_names {
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
inline constexpr const char* kClassic = HostJobVariants::kClassic;
inline constexpr const char* kServed = HostJobVariants::kServed;
}  // namespace variant_names

}  // namespace merl::request::testing
