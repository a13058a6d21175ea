#include "runtime/datastream/hostserver/host_text.h"

#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/translation/translation_manager.h"

namespace hostserver {

namespace {

std::string fitted(std::string text, std::size_t width, char pad) {
  text.resize(width, pad);
  return text;
}

}  // namespace

U2 workstationCcsid() { return DdmGlobal::translationManager()->workstationCcsid(); }

std::string toHostField(std::string_view text, U2 ccsid, std::size_t width) {
  std::string converted(text);
  DdmGlobal::translationManager()->toCcsid(converted, ccsid);
  return fitted(std::move(converted), width, '\x40');
}

std::string fromHostField(std::string_view text, U2 ccsid, std::size_t width) {
  std::string converted(text);
  DdmGlobal::translationManager()->fromCcsid(converted, ccsid);
  return fitted(std::move(converted), width, ' ');
}

}  // namespace hostserver
