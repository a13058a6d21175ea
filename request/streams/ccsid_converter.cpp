#include "request/streams/ccsid_converter.h"

#include "platform/cvt/hlknl_library.h"
#include "request/streams/xlate_tables.h"

namespace merl::request {

CcsidConverter* converterFor(std::uint32_t workstationCp, std::uint32_t hostCcsid) {
  return merl::cvt::converterFor(CvtCreate, workstationCp, hostCcsid);
}

}  // namespace merl::request

void loadHLKNL() { merl::cvt::loadHlknl(); }

CcsidConverter* CvtCreate(uint32_t workstationCp, uint32_t hostCcsid, int* error) {
  static const merl::cvt::FallbackTables tables{merl::request::kPcToHostTable,
                                                merl::request::kHostToPcTable};
  return merl::cvt::createConverter(workstationCp, hostCcsid, tables, error);
}

int CvtConvert(CcsidConverter* converter, const char* source, char* target, int* length,
               int toHost) {
  return merl::cvt::convert(converter, source, target, length, toHost);
}
