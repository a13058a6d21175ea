#include "runtime/host/frame/return_code_mapper.h"

#include <gtest/gtest.h>

namespace {

TEST(ReturnCodeMapper, CommunicationIdsThatMeanFailureBecomeOne) {
  const ReturnCodeMapper mapper;
  for (unsigned long id : {5, 22, 171, 174, 176, 177, 188, 500, 501, 502})
    EXPECT_EQ(mapper.mapCommunicationCode(id), 1u) << id;
  for (unsigned long id : {0, 4, 6, 170, 205, 206, 503, 1054})
    EXPECT_EQ(mapper.mapCommunicationCode(id), id) << id;
}

TEST(ReturnCodeMapper, ConversationCodesPassOnlyTheFourTcpCodes) {
  const ReturnCodeMapper mapper;
  for (unsigned long code : {1050, 1051, 1052, 1054})
    EXPECT_EQ(mapper.mapConversationCode(code), code) << code;
  for (unsigned long code : {1053, 1, 2, 22, 1060, 2001})
    EXPECT_EQ(mapper.mapConversationCode(code), 1u) << code;
}

}  // namespace
