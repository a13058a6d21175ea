#include "runtime/datastream/hostserver/signon_replies.h"

#include <algorithm>

void ExchangeRandomSeedsReply::decompose(DsBytes data, U4& pos) {
  const DsBytes record = recordAt(data, pos);
  returnCode_ = u2At(record, 20, "exchange-random-seeds return code");
  if (returnCode_ != 0) return;
  const unsigned char* seed = bytesAt(record, 24, serverSeed_.size(), "server seed");
  std::copy(seed, seed + serverSeed_.size(), serverSeed_.begin());
}

void CodePairReply::decompose(DsBytes data, U4& pos) {
  const DsBytes record = recordAt(data, pos);
  primaryCode_ = u2At(record, 20, "primary return code");
  secondaryCode_ = u2At(record, 22, "secondary return code");
}

int StartServerReply::result(U2 primaryCode, U2 secondaryCode) {
  if (primaryCode == 0) return 0;
  if (primaryCode == 3 && secondaryCode == 13) return 1;
  if (primaryCode == 2 || primaryCode == 3) return 2;
  return 3;
}
