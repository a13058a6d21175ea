#pragma once
// The calls by which whole-member transfers reach the member services that live elsewhere: the
// file information of a member (both variants).
//
// One set of hooks is current for the whole process. The defaults: file information comes from
// AdeGetFileInfo and VDEGetFileInfo. Tests replace single hooks (MemberTransferHooksOverride);
// hooks are not changed while transfers run.

#include <cstdint>

namespace merl::request {

struct MemberTransferHooks {
  // The decoded file information of the member for `selector` into `target` (room `length`): 0,
  // or why not.
  std::uint16_t (*getFileInfo)(const char* server, const char* member, std::uint32_t selector,
                               char* target, std::uint16_t length);
  std::uint16_t (*vdeGetFileInfo)(const char* server, const char* member, std::uint32_t selector,
                                  char* target, std::uint16_t length);
};

// The current hooks.
MemberTransferHooks& memberTransferHooks();

// Replaces hooks for the life of the object (tests).
class MemberTransferHooksOverride {
 public:
  MemberTransferHooksOverride() : saved_(memberTransferHooks()) {}
  ~MemberTransferHooksOverride() { memberTransferHooks() = saved_; }
  MemberTransferHooksOverride(const MemberTransferHooksOverride&) = delete;
  MemberTransferHooksOverride& operator=(const MemberTransferHooksOverride&) = delete;
  MemberTransferHooks* operator->() { return &memberTransferHooks(); }

 private:
  MemberTransferHooks saved_;
};

}  // namespace merl::request
