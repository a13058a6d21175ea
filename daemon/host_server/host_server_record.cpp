#include "daemon/host_server/host_server_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The releases the daemon knows, with their trace text and host class; sorted by release.
struct KnownRelease {
  int release;
  const char* text;
  std::uint8_t hostClass;
};

constexpr KnownRelease kReleases[] = {
    {230, "V2R3M0", 1},  {310, "V3R1M0", 3},  {311, "UNKNOWN", 0}, {320, "V3R2M0", 4},
    {360, "V3R6M0", 4},  {370, "V3R7M0", 4},  {410, "V4R1M0", 4},  {420, "V4R2M0", 4},
    {430, "V4R3M0", 4},  {440, "V4R4M0", 6},
};
static_assert(std::is_sorted(std::begin(kReleases), std::end(kReleases),
                             [](const KnownRelease& a, const KnownRelease& b) {
                               return a.release < b.release;
                             }));

constexpr int kOldestRelease = 1;  // 00 00 00 01: a host server of release V2R1M1

const KnownRelease* known(int release) {
  const auto* found = std::lower_bound(
      std::begin(kReleases), std::end(kReleases), release,
      [](const KnownRelease& entry, int value) { return entry.release < value; });
  return found != std::end(kReleases) && found->release == release ? found : nullptr;
}

constexpr std::uint32_t kDbcsCodePages[] = {874, 932, 936, 949, 950};
constexpr std::uint32_t kDbcsCcsids[] = {933, 935, 937, 5026, 5035, 9030};

constexpr std::size_t kUserIdMax = 10;

}  // namespace

int SrvDecodeHostVersion(const unsigned char* bytes) {
  if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1) return kOldestRelease;
  const int release = 100 * bytes[0] + 10 * bytes[1] + bytes[2];
  return known(release) ? release : 0;
}

void SrvDecodePtfStamp(int* stamp, const unsigned char* bytes) {
  stamp[0] = (bytes[0] << 8) | bytes[1];
  for (int i = 1; i < 6; ++i) stamp[i] = bytes[i + 1];
}

void SrvFormatPtfStamp(char* text, const int* stamp) {
  std::snprintf(text, kPtfTextSize, "%02d/%02d/%02d - %02d:%02d:%02d", stamp[0], stamp[1],
                stamp[2], stamp[3], stamp[4], stamp[5]);
}

namespace merl::daemon {

const char* hostReleaseText(int release) {
  if (release == kOldestRelease) return "V2R1M1";
  const KnownRelease* entry = known(release);
  return entry ? entry->text : "UNKNOWN";
}

std::uint8_t hostClassOf(int release) {
  const KnownRelease* entry = known(release);
  return entry ? entry->hostClass : 0;
}

int dbcsFlag(std::uint32_t pcCodePage, std::uint32_t hostCcsid) {
  const bool page = std::find(std::begin(kDbcsCodePages), std::end(kDbcsCodePages), pcCodePage) !=
                    std::end(kDbcsCodePages);
  const bool ccsid = std::find(std::begin(kDbcsCcsids), std::end(kDbcsCcsids), hostCcsid) !=
                     std::end(kDbcsCcsids);
  return page || ccsid ? 1 : 0;
}

XCB strmerlConnectionRecord(const HostServerRecord& record) {
  XCB xcb{};
  xcb.hostCcsid = static_cast<std::uint32_t>(record.hostCcsid);
  xcb.pcCodePage = static_cast<std::uint32_t>(record.pcCodePage);
  xcb.keepActive = 1;
  xcb.dbcs = static_cast<std::uint32_t>(record.dbcs);
  xcb.hostClass = hostClassOf(record.hostRelease);
  // Two hosts may register the same server name: these tell them apart. A longer system name
  // does not fit; the address then tells the host.
  xcb.hostAddress = record.hostAddress;
  if (const std::size_t length = strnlen(record.hostSystem, sizeof record.hostSystem);
      length < sizeof xcb.hostSystem)
    std::memcpy(xcb.hostSystem, record.hostSystem, length);
  // Offset 104 holds the host user id here, at most 10 characters and a zero.
  static_assert(sizeof(XCB::hostSerial) == kUserIdMax + 1);
  std::memcpy(xcb.hostSerial, record.hostUser, strnlen(record.hostUser, kUserIdMax));
  return xcb;
}

}  // namespace merl::daemon
