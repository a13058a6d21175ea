#include "platform/base/i_exception.h"

#include <utility>

IException::IException(std::string text, unsigned long errorId, int severity)
    : text_(std::move(text)), errorId_(errorId), severity_(severity) {}

const char* IException::name() const { return "IException"; }
const char* IInvalidParameter::name() const { return "IInvalidParameter"; }
const char* IInvalidRequest::name() const { return "IInvalidRequest"; }

IException& IException::addLocation(Location location) {
  locations_.push_back(std::move(location));
  return *this;
}
