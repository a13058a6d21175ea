#pragma once
// The active-server table that every process of the workstation shares, its connection record
// (XCB), and the records of configured servers.
//
// The table lives in shared memory and callers hold pointers into it, so these records are used
// in place: byte-packed structs whose offsets are those every process relies on. Integers are
// little-endian (the machine's order, asserted below). Members are unaligned: read and write them
// by name, never take the address of a multi-byte member. Character fields are not always
// NUL-terminated (a name of full width runs to the field's end): every copy out of them is
// bounded by the field.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the shared records are laid out for a little-endian machine");

// The connection record of one active server (115 bytes).
struct __attribute__((packed)) XCB {
  std::uint32_t reserved0;
  std::uint32_t aliasThread;  // daemon: token of the worker of a daemon-served alias
  std::uint32_t reserved8;
  // Request library: the process id of the holder of a daemon-served server's `busy` byte, 0
  // while nobody holds it or the holder has not written it yet
  // (request/streams/transport/session.h).
  std::uint32_t busyHolder;
  // Daemon: the thread id of the requester whose answer in the host user space the alias's
  // worker could not bring about (its host call failed or the connection was lost); cleared
  // when that thread's next request is taken.
  std::uint32_t failedRequester;
  std::uint32_t focusWindow;  // window brought to the front by the emulator switch
  std::uint32_t hostCcsid;    // nonzero once the alias is set up
  std::uint32_t pcCodePage;   // workstation code page of the server's conversions
  // Daemon: the IPv4 address a host job's connection came from (network byte order); 0 for a
  // configured host.
  std::uint32_t hostAddress;
  std::uint32_t daemonConnected;  // 1: the daemon serves the server itself
  std::uint32_t keepActive;       // spared by a shutdown of all servers
  std::uint32_t dbcs;             // double-byte host
  std::uint32_t linkKind1;
  std::uint32_t linkKind2;
  std::uint32_t setupState;  // 0 set up, 5 set-up failed
  std::uint8_t busy;
  std::uint8_t hostClass;
  std::uint8_t workerBusy;
  std::uint8_t putActive;
  std::uint8_t reserved64[6];
  char alias[8];  // an alias of 8 characters has no NUL
  char address[17];
  // Daemon: the system name a host job sent with its signature, at most 8 characters and a NUL;
  // empty when it sent none or a longer one, and for a configured host.
  char hostSystem[9];
  char hostSerial[11];
};

// One entry of the table (137 bytes).
struct __attribute__((packed)) ActTabEntry {
  char name[9];      // at most 8 characters, NUL-padded
  char hostType[9];  // at most 8 characters, NUL-padded
  XCB xcb;
  std::uint32_t ownerPid;  // the registering process; 0: the entry is free
};

// A configured server as stored in the settings store (32 bytes).
struct __attribute__((packed)) ServerDefinition {
  std::uint32_t appc;  // nonzero: left out of the list of inactive servers
  std::uint32_t reserved;
  std::uint32_t zrHost;
  std::uint8_t keepActive;
  char name[9];
  char hostType[10];
};

// The connection information of one server (74 bytes); its first 32 bytes have the layout of a
// ServerDefinition.
struct __attribute__((packed)) ServerInfoRecord {
  std::uint32_t appc;
  std::uint32_t active;
  std::uint32_t zrHost;
  std::uint8_t keepActive;
  char name[9];
  char hostType[23];
  char hostSerial[11];
  char address[17];
  std::uint8_t reserved73;
};

namespace merl {

inline constexpr int kActTabEntries = 20;
inline constexpr std::size_t kServerNameMax = 8;  // characters of a server name

}  // namespace merl

static_assert(sizeof(XCB) == 115);
static_assert(offsetof(XCB, aliasThread) == 4);
static_assert(offsetof(XCB, reserved8) == 8);
static_assert(offsetof(XCB, busyHolder) == 12);
static_assert(offsetof(XCB, failedRequester) == 16);
static_assert(offsetof(XCB, focusWindow) == 20);
static_assert(offsetof(XCB, hostCcsid) == 24);
static_assert(offsetof(XCB, pcCodePage) == 28);
static_assert(offsetof(XCB, hostAddress) == 32);
static_assert(offsetof(XCB, daemonConnected) == 36);
static_assert(offsetof(XCB, keepActive) == 40);
static_assert(offsetof(XCB, dbcs) == 44);
static_assert(offsetof(XCB, linkKind1) == 48);
static_assert(offsetof(XCB, linkKind2) == 52);
static_assert(offsetof(XCB, setupState) == 56);
static_assert(offsetof(XCB, busy) == 60);
static_assert(offsetof(XCB, hostClass) == 61);
static_assert(offsetof(XCB, workerBusy) == 62);
static_assert(offsetof(XCB, putActive) == 63);
static_assert(offsetof(XCB, reserved64) == 64);
static_assert(offsetof(XCB, alias) == 70);
static_assert(offsetof(XCB, address) == 78);
static_assert(offsetof(XCB, hostSystem) == 95);
static_assert(offsetof(XCB, hostSerial) == 104);

static_assert(sizeof(ActTabEntry) == 137);
static_assert(offsetof(ActTabEntry, hostType) == 9);
static_assert(offsetof(ActTabEntry, xcb) == 18);
static_assert(offsetof(ActTabEntry, ownerPid) == 133);

static_assert(sizeof(ServerDefinition) == 32);
static_assert(offsetof(ServerDefinition, reserved) == 4);
static_assert(offsetof(ServerDefinition, zrHost) == 8);
static_assert(offsetof(ServerDefinition, keepActive) == 12);
static_assert(offsetof(ServerDefinition, name) == 13);
static_assert(offsetof(ServerDefinition, hostType) == 22);

static_assert(sizeof(ServerInfoRecord) == 74);
static_assert(offsetof(ServerInfoRecord, active) == 4);
static_assert(offsetof(ServerInfoRecord, zrHost) == 8);
static_assert(offsetof(ServerInfoRecord, keepActive) == 12);
static_assert(offsetof(ServerInfoRecord, name) == 13);
static_assert(offsetof(ServerInfoRecord, hostType) == 22);
static_assert(offsetof(ServerInfoRecord, hostSerial) == 45);
static_assert(offsetof(ServerInfoRecord, address) == 56);
static_assert(offsetof(ServerInfoRecord, reserved73) == 73);
