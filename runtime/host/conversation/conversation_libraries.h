#pragma once
// The two conversation libraries, loaded by name on first need and then kept bound for the life
// of the process: GWQCTCP9 (TCP/IP) and GWQCVCC9 (APPC).

#include <string>

#include "outside/gwqctcp9/gwqctcp9.h"
#include "outside/gwqcvcc9/gwqcvcc9.h"

namespace wvcc {

struct TcpLibrary {
  CvccInitConvTCPFn initConv;
  CvccReadConvTCPFn readConv;
  CvccWriteConvTCPFn writeConv;
  CvccTermConvTCPFn termConv;
  CvccCloseSocketTCPFn closeSocket;
  CvccGetBufferTCPFn getBuffer;
  CvccFreeBufferTCPFn freeBuffer;
  CvccAcceptConvTCPFn acceptConv;
  CvccReadyToAcceptConvTCPFn readyToAcceptConv;
};

struct AppcLibrary {
  CvccInitConvFn initConv;
  CvccReadConvFn readConv;
  CvccWriteConvFn writeConv;
  CvccTermConvFn termConv;
  CvccGetCpicBufferFn getCpicBuffer;
  CvccFreeCpicBufferFn freeCpicBuffer;
  CvccSetMaxWaitTimeFn setMaxWaitTime;
  CvccGetSenseDataFn getSenseData;
  CvccSetServiceSideInfoFn setServiceSideInfo;
  CvccStartAppcFn startAppc;
};

// The bound library, binding it first when needed. A library that cannot be loaded, or that
// lacks one of the entry points, is reported as message 188 (written to the error log) in a
// WvccCommException with error id 188; it stays unbound, so a later call tries again.
// Thread-safe. The returned object lives until the process ends.
const TcpLibrary& tcpLibrary();
const AppcLibrary& appcLibrary();

// Whether the APPC library has been bound in this process.
bool appcLibraryBound();

namespace testing {

// Tests only: load the TCP/IP (tcp true) or APPC library from `nameOrPath` (a name, or a path
// when it contains '/') from now on, forgetting the library bound so far.
void setConversationLibrary(bool tcp, const std::string& nameOrPath);

}  // namespace testing

}  // namespace wvcc
