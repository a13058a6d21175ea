#include "daemon/text/code_page_converter.h"

#include "daemon/text/host_text_tables.h"
#include "platform/cvt/ccsid_converter.h"

namespace merl::daemon {

CcsidConverter* CvtCreate(std::int32_t pcCodePage, std::int32_t hostCcsid, std::int32_t* rc) {
  static const merl::cvt::FallbackTables tables{kCvtAsciiToEbcdic, kCvtEbcdicToAscii};
  return merl::cvt::createConverter(static_cast<std::uint32_t>(pcCodePage),
                                    static_cast<std::uint32_t>(hostCcsid), tables, rc);
}

int CvtConvert(CcsidConverter* converter, const unsigned char* source, unsigned char* target,
               std::int32_t* length, int toHost) {
  return merl::cvt::convert(converter, reinterpret_cast<const char*>(source),
                            reinterpret_cast<char*>(target), length, toHost);
}

CcsidConverter* feedbackConverter(std::int32_t hostCcsid) {
  constexpr merl::cvt::CreateFunction create = [](std::uint32_t pc, std::uint32_t host, int* rc) {
    return CvtCreate(static_cast<std::int32_t>(pc), static_cast<std::int32_t>(host), rc);
  };
  const auto ccsid = static_cast<std::uint32_t>(hostCcsid);
  return merl::cvt::converterFor(create, ccsid, ccsid);
}

}  // namespace merl::daemon
