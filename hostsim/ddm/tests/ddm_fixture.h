#pragma once
// A simulated host for the tests of its DDM server: connections on loopback, signed on or not.

#include <memory>
#include <string>

#include "hostsim/testing/ddm_test_bytes.h"
#include "hostsim/testing/host_fixture.h"

namespace merl::hostsim::testing {

inline const Bytes kAccsecReply = hex("0010 d002 0002 000a 14ac 0006 11a2 0003");

class DdmFixture : public HostFixture {
 protected:
  std::unique_ptr<RawClient> connect() {
    return std::make_unique<RawClient>(port(ServerKind::kDdm));
  }

  // A connection signed on as `user`: ACCSEC (correlation id 2) and SECCHK (3).
  std::unique_ptr<RawClient> signedOn(const std::string& user = "ALICE",
                                      const std::string& password = "SECRET") {
    auto c = connect();
    EXPECT_EQ(c->exchangeChain(accsecRequest(2)), kAccsecReply);
    EXPECT_EQ(c->exchangeChain(secchkRequest(3, user, password)),
              hex("0015 d002 0003 000f 1219 0006 1149 0000 0005 11a4 00"));
    return c;
  }
};

}  // namespace merl::hostsim::testing
