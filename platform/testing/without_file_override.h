#pragma once
// Test helper: while it lives, the calling thread obeys file permissions even when it runs as
// root (as CI does): the capabilities that let root read and write past them are taken out of
// the thread's effective set, and put back at its end. So a test of what happens where a file
// cannot be written runs as root too.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace merl::testing {

class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    if (!get(data_)) return;
    __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) lowered[i] = data_[i];
    lowered[0].effective &=
        ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER);
    lowered_ = set(lowered);
  }
  ~WithoutFileOverride() {
    if (lowered_) set(data_);
  }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

  // Whether the permissions now hold for this thread: not root, or root without those
  // capabilities.
  bool holds() const { return ::geteuid() != 0 || lowered_; }

 private:
  static bool get(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool set(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }

  __user_cap_data_struct data_[_LINUX_CAPABILITY_U32S_3] = {};
  bool lowered_ = false;
};

}  // namespace merl::testing
