#include "runtime/host/frame/object_folder.h"

#include "platform/base/i_exception.h"
#include "platform/named/named_object_dir.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

namespace wvcc {

void requireObjectFolder() {
  try {
    merl::named::requireObjectDirectory();
  } catch (const merl::named::ObjectDirectoryError& e) {
    // The frame logs where an exception was raised, not its text: the reason goes first.
    if (ErrorLog* log = DdmGlobal::errorLog()) log->write(e.what());
    throw located(IException(e.what(), 0));
  }
}

}  // namespace wvcc
