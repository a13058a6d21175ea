// Test stand-in for the APPC conversation library whose partner sends one record that does not
// end: every read fills the caller's buffer and answers "more data" (until a million reads, so
// that a caller without a bound still comes back). Loaded by path; EndlessRecordReads and
// EndlessRecordEnded tell the test what the caller did.

#include <atomic>
#include <cstdlib>

#include "common/appc_frames.h"
#include "outside/gwqcvcc9/gwqcvcc9.h"

namespace {

std::atomic<unsigned> reads{0};
std::atomic<bool> ended{false};

}  // namespace

extern "C" {

GWQCVCC_API unsigned EndlessRecordReads(void) { return reads.load(); }

GWQCVCC_API int EndlessRecordEnded(void) { return ended.load() ? 1 : 0; }

int CvccInitConv(const char*, const char*, const char*, const char*, int32_t, int32_t, int32_t,
                 const char*, const char*, uint32_t* conversationId) {
  *conversationId = 1;
  return merl::appc::kOk;
}

int CvccReadConv(uint32_t, unsigned char*, uint32_t size, int32_t, uint32_t* got, int32_t* status,
                 int32_t* requestToSend) {
  *got = size;
  *status = 0;
  *requestToSend = 0;
  return ++reads < 1000000 ? merl::appc::kMoreData : merl::appc::kConversationEnded;
}

int CvccWriteConv(uint32_t, const unsigned char*, uint32_t, char, int32_t) {
  return merl::appc::kOk;
}

int CvccTermConv(uint32_t) {
  ended = true;
  return merl::appc::kOk;
}

unsigned char* CvccGetCpicBuffer(uint32_t size) {
  return static_cast<unsigned char*>(std::malloc(size));
}

void CvccFreeCpicBuffer(unsigned char* buffer) { std::free(buffer); }

int CvccSetMaxWaitTime(uint32_t, uint32_t) { return merl::appc::kOk; }

int CvccGetSenseData(uint32_t, uint32_t* sense) {
  *sense = 0;
  return merl::appc::kOk;
}

int CvccSetServiceSideInfo(const char*, const char*) { return merl::appc::kOk; }

int CvccStartAppc(void) { return merl::appc::kOk; }

}  // extern "C"
