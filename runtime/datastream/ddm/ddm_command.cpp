#include "runtime/datastream/ddm/ddm_command.h"

void DdmCommand::compose(unsigned char* buffer, U4& pos) const {
  composeWithChildren(buffer, pos, "DDM command");
}
