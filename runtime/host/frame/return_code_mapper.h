#pragma once
// Turns error ids and conversation codes into the return codes of the exported functions.

class ReturnCodeMapper {
 public:
  // 1 for the ids that all mean "the communication failed"; any other id unchanged.
  unsigned long mapCommunicationCode(unsigned long id) const;
  // 1050, 1051, 1052 and 1054 unchanged; every other code becomes 1.
  unsigned long mapConversationCode(unsigned long code) const;
};
