#include "request/export_frame.h"

#include <exception>
#include <new>
#include <string>

#include "platform/base/i_exception.h"
#include "request/streams/transport/internal_error.h"

namespace merl::request {

bool reportExportException(const char* function) noexcept {
  bool noMemory = false;
  try {
    std::string what;
    try {
      throw;
    } catch (const std::bad_alloc&) {
      noMemory = true;
      what = "no memory is left";
    } catch (const IException& exception) {
      what = std::string(exception.name()) + ": " + exception.text();
    } catch (const std::exception& exception) {
      what = exception.what();
    } catch (...) {
      what = "an exception of an unknown kind";
    }
    adeInternalError(std::string(function) + ": " + what);
  } catch (...) {
    // The report itself failed (no memory for its line): the code still tells the caller.
  }
  return noMemory;
}

}  // namespace merl::request
