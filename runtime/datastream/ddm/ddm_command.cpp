#include "runtime/datastream/ddm/ddm_command.h"

void DdmCommand::write(WireWriter& out) const { writeWithChildren(out, "DDM command"); }
