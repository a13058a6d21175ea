#include "request/streams/translation/ccsid_converter.h"

#include "platform/cvt/hlknl_library.h"
#include "request/export_frame.h"
#include "request/streams/translation/xlate_tables.h"

using merl::request::runExport;

namespace merl::request {

CcsidConverter* converterFor(std::uint32_t workstationCp, std::uint32_t hostCcsid) {
  return merl::cvt::converterFor(CvtCreate, workstationCp, hostCcsid);
}

}  // namespace merl::request

void loadHLKNL() {
  runExport("loadHLKNL", [&] { merl::cvt::loadHlknl(); });
}

CcsidConverter* CvtCreate(uint32_t workstationCp, uint32_t hostCcsid, int* error) {
  CcsidConverter* converter = runExport("CvtCreate", nullptr, nullptr, [&]() -> CcsidConverter* {
    static const merl::cvt::FallbackTables tables{merl::request::kPcToHostTable,
                                                  merl::request::kHostToPcTable};
    return merl::cvt::createConverter(workstationCp, hostCcsid, tables, error);
  });
  // No converter is always the failure of memory running out, also when the frame caught it.
  if (converter == nullptr && error != nullptr) *error = 3;
  return converter;
}

int CvtConvert(CcsidConverter* converter, const char* source, char* target, int* length,
               int toHost) {
  return runExport("CvtConvert", 0, 0, [&]() -> int {
    return merl::cvt::convert(converter, source, target, length, toHost);
  });
}
