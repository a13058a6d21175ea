#include "daemon/host_server/beep.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "daemon/host_server/host_server_record.h"

namespace {

constexpr int kToneMilliseconds = 125;
constexpr int kRising[] = {750, 850, 950};
constexpr int kFalling[] = {950, 850, 750};

void defaultTone(int /*hertz*/, int milliseconds) {
  if (::isatty(STDERR_FILENO)) {
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, "\a", 1);
  }
  // The tone and the pause after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * milliseconds));
}

struct ToneSlot {
  std::mutex lock;  // guards output
  std::shared_ptr<const merl::daemon::ToneOutput> output;
};

ToneSlot& toneSlot() {
  static auto* slot = new ToneSlot;  // never destroyed: connection threads outlive main
  return *slot;
}

}  // namespace

void TcpBeep(const HostServerRecord* record, int kind) {
  if (record == nullptr || record->beeps == 0) return;
  const int* tones = nullptr;
  if (kind == kBeepConnected) tones = kRising;
  if (kind == kBeepEnded || kind == kBeepFailed) tones = kFalling;
  if (tones == nullptr) return;
  std::shared_ptr<const merl::daemon::ToneOutput> output;
  {
    std::lock_guard guard(toneSlot().lock);
    output = toneSlot().output;
  }
  for (int i = 0; i < 3; ++i) {
    if (output)
      (*output)(tones[i], kToneMilliseconds);
    else
      defaultTone(tones[i], kToneMilliseconds);
  }
}

namespace merl::daemon {

void setToneOutput(ToneOutput output) {
  std::lock_guard guard(toneSlot().lock);
  toneSlot().output = output ? std::make_shared<const ToneOutput>(std::move(output)) : nullptr;
}

}  // namespace merl::daemon
