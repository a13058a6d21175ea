// The file-information decoder of both variants.

#include "request/streams/transport/file_information.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/request_framing.h"
#include "request/streams/lists/type_filter.h"

namespace merl::request {

namespace {

constexpr std::size_t kMaxDelivered = 0xFFFF;  // what the 16-bit out-length can say
constexpr std::size_t kChangedSize = 8;
constexpr std::size_t kNumberDigits = 6;
constexpr std::size_t kCountedTextMax = 50;
constexpr std::size_t kTextBlockSize = 60;
constexpr std::size_t kBlockNumberOffset = 2;
constexpr std::size_t kBlockTextOffset = 10;
constexpr std::size_t kBlockTextSize = 50;
// The host's two-digit years: those before this one are of the next century.
constexpr unsigned kCenturyPivot = 1939;
constexpr unsigned kCentury = 100;

std::span<const char> asChars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Walks the answer with a bounded reader and fills the target up to its room; every item
// returns 0 or the code that ends the decoding.
class Decoder {
 public:
  Decoder(const VariantPolicy& policy, std::span<const std::uint8_t> source, std::span<char> target,
          std::size_t room, bool binary, XCB* xcb)
      : policy_(policy),
        reader_(policy, source),
        xcb_(xcb),
        target_(target),
        room_(room),
        binary_(binary) {}

  std::uint16_t name(ADECB* adecb, bool wantPartName);
  std::uint16_t changed();
  std::uint16_t number();
  std::uint16_t flag();
  // An LL string item; `delivered` (may be null) gets the text as written, separator excluded.
  std::uint16_t llText(std::string_view* delivered = nullptr);
  std::uint16_t countedText();
  std::uint16_t textBlock();
  // The terminator, the length and the raw byte of 0x01000000.
  std::uint16_t finish(bool trailingByte, std::uint16_t* outLength);

 private:
  char separator() const { return binary_ ? '\0' : ' '; }
  // The next n bytes of the target, or an empty span when they do not fit the room.
  std::span<char> take(std::size_t n) {
    if (n > room_ - used_) return {};
    auto taken = target_.subspan(used_, n);
    used_ += n;
    return taken;
  }
  // Host text translated in place at the end of the output, then its separator.
  std::uint16_t putText(std::span<const std::uint8_t> text, std::string_view* delivered);
  // Host text translated into a fixed area: 328 when it does not translate or fit.
  std::uint16_t translateFixed(std::span<const std::uint8_t> text, std::span<char> area,
                               std::size_t* produced);

  const VariantPolicy& policy_;
  ReplyReader reader_;
  XCB* xcb_;
  std::span<char> target_;
  const std::size_t room_;  // for the items: the terminator (and the raw byte) are kept back
  const bool binary_;
  std::size_t used_ = 0;
};

std::uint16_t Decoder::putText(std::span<const std::uint8_t> text, std::string_view* delivered) {
  if (reader_.rc() != kAdeOk) return reader_.rc();
  if (used_ == room_) return kAdeBufferTooSmall;
  // The separator's byte is kept back from what the translation may fill.
  auto area = target_.subspan(used_, room_ - used_ - 1);
  std::size_t produced = 0;
  const std::uint16_t rc = translateInto(policy_, kFromHost, asChars(text), area, xcb_, &produced);
  if (rc == kAdeTransportFailed) return kAdeBufferTooSmall;
  if (rc != kAdeOk) return kAdeTranslationFailed;
  if (delivered) *delivered = {area.data(), produced};
  used_ += produced;
  target_[used_++] = separator();
  return kAdeOk;
}

std::uint16_t Decoder::translateFixed(std::span<const std::uint8_t> text, std::span<char> area,
                                      std::size_t* produced) {
  return translateInto(policy_, kFromHost, asChars(text), area, xcb_, produced) == kAdeOk
             ? kAdeOk
             : kAdeTranslationFailed;
}

std::uint16_t Decoder::name(ADECB* adecb, bool wantPartName) {
  reader_.skip(1);
  if (std::uint16_t rc = putText(reader_.llBytes(), nullptr); rc != kAdeOk) return rc;
  if (!wantPartName) {
    // Without part names the host sends an empty field in the part name's place.
    reader_.skip(2);
    return reader_.rc();
  }
  auto part = reader_.llBytes();
  if (reader_.rc() != kAdeOk || adecb == nullptr) return reader_.rc();
  std::size_t produced = 0;
  const std::uint16_t rc = translateInto(policy_, kFromHost, asChars(part),
                                         {adecb->partName, kPartNameSize - 1}, xcb_, &produced);
  if (rc == kAdeTransportFailed) return kAdeTransportFailed;
  if (rc != kAdeOk) return kAdeTranslationFailed;
  adecb->partName[produced] = '\0';
  return kAdeOk;
}

std::uint16_t Decoder::changed() {
  auto wire = reader_.bytes(kChangedSize);
  if (reader_.rc() != kAdeOk) return reader_.rc();
  unsigned year = readU16BE(wire.data());
  if (year < kCenturyPivot) year += kCentury;
  if (binary_) {
    auto out = take(kChangedSize);
    if (out.empty()) return kAdeBufferTooSmall;
    putU16LE(reinterpret_cast<unsigned char*>(out.data()), static_cast<std::uint16_t>(year));
    std::copy(wire.begin() + 2, wire.end(), out.begin() + 2);
    return kAdeOk;
  }
  // Bytes above 99 widen their field: the text's length is what was formatted.
  std::array<char, 40> text{};
  const int n = std::snprintf(text.data(), text.size(), "%4.4u/%2.2u/%2.2u %2.2u:%2.2u:%2.2u ",
                              year, unsigned{wire[2]}, unsigned{wire[3]}, unsigned{wire[4]},
                              unsigned{wire[5]}, unsigned{wire[6]});
  auto out = take(static_cast<std::size_t>(n));
  if (out.empty()) return kAdeBufferTooSmall;
  std::copy_n(text.data(), out.size(), out.begin());
  return kAdeOk;
}

std::uint16_t Decoder::number() {
  const std::uint32_t value = reader_.u32();
  if (reader_.rc() != kAdeOk) return reader_.rc();
  if (binary_) {
    auto out = take(4);
    if (out.empty()) return kAdeBufferTooSmall;
    putU32LE(reinterpret_cast<unsigned char*>(out.data()), value);
    return kAdeOk;
  }
  auto out = take(kNumberDigits + 1);
  if (out.empty()) return kAdeBufferTooSmall;
  std::fill(out.begin(), out.end(), ' ');
  u32ToDigits(value, out.data(), kNumberDigits);
  return kAdeOk;
}

std::uint16_t Decoder::flag() {
  const std::uint8_t fixed = reader_.byte();
  if (reader_.rc() != kAdeOk) return reader_.rc();
  auto out = take(binary_ ? 1 : 2);
  if (out.empty()) return kAdeBufferTooSmall;
  out[0] = fixed != 0 ? 'F' : 'V';
  if (!binary_) out[1] = ' ';
  return kAdeOk;
}

std::uint16_t Decoder::llText(std::string_view* delivered) {
  return putText(reader_.llBytes(), delivered);
}

std::uint16_t Decoder::countedText() {
  const std::uint16_t n = reader_.u16();
  auto text = reader_.bytes(n);
  if (reader_.rc() != kAdeOk) return reader_.rc();
  std::array<char, kCountedTextMax> translated{};
  std::size_t produced = 0;
  if (std::uint16_t rc = translateFixed(text, translated, &produced); rc != kAdeOk) return rc;
  auto out = take(produced + 1);
  if (out.empty()) return kAdeBufferTooSmall;
  std::copy_n(translated.data(), produced, out.begin());
  out[produced] = separator();
  return kAdeOk;
}

std::uint16_t Decoder::textBlock() {
  auto wire = reader_.bytes(kTextBlockSize);
  if (reader_.rc() != kAdeOk) return reader_.rc();
  auto out = take(kTextBlockSize + 1);
  if (out.empty()) return kAdeBufferTooSmall;
  std::copy(wire.begin(), wire.end(), out.begin());
  putU16LE(reinterpret_cast<unsigned char*>(out.data()) + kBlockNumberOffset,
           readU16BE(wire.data() + kBlockNumberOffset));
  // The text keeps its 50 places: a shorter translation is padded with blanks.
  auto text = out.subspan(kBlockTextOffset, kBlockTextSize);
  std::size_t produced = 0;
  if (std::uint16_t rc =
          translateFixed(wire.subspan(kBlockTextOffset, kBlockTextSize), text, &produced);
      rc != kAdeOk)
    return rc;
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(produced), text.end(), ' ');
  out[kTextBlockSize] = separator();
  return kAdeOk;
}

std::uint16_t Decoder::finish(bool trailingByte, std::uint16_t* outLength) {
  const std::uint8_t raw = trailingByte ? reader_.byte() : 0;
  if (reader_.rc() != kAdeOk) return reader_.rc();
  target_[used_] = '\0';
  if (trailingByte) target_[used_ + 1] = static_cast<char>(raw);
  if (outLength) *outLength = static_cast<std::uint16_t>(used_);
  return kAdeOk;
}

std::uint16_t decodeFileInfo(const VariantPolicy& policy, std::uint32_t selector,
                             std::span<const std::uint8_t> source, std::span<char> target,
                             std::uint16_t* outLength, XCB* xcb, ADECB* adecb, bool wantPartName) {
  if ((selector & kInfoItems) == 0) {
    if (outLength) *outLength = 0;
    return kAdeOk;
  }
  const bool trailingByte = (selector & kInfoTrailingByte) != 0;
  const std::size_t reserved = trailingByte ? 2 : 1;
  target = target.first(std::min(target.size(), kMaxDelivered + reserved));
  if (target.size() < reserved) return kAdeBufferTooSmall;
  Decoder d(policy, source, target, target.size() - reserved, (selector & kInfoBinary) != 0, xcb);

  std::uint16_t rc = kAdeOk;
  const auto item = [&](std::uint32_t bit, auto decode) {
    if (rc == kAdeOk && (selector & bit) != 0) rc = decode();
  };
  item(kInfoName, [&] { return d.name(adecb, wantPartName); });
  item(kInfoChanged, [&] { return d.changed(); });
  item(kInfoBlockSize, [&] { return d.number(); });
  item(kInfoRecordLength, [&] { return d.number(); });
  item(kInfoFixedLength, [&] { return d.flag(); });
  item(kInfoType, [&] {
    std::string_view type;
    std::uint16_t typeRc = d.llText(&type);
    if (typeRc == kAdeOk && adecb != nullptr && adecb->filterOn == 1 &&
        !typeFilterMatches(type, adecb->typeFilter))
      typeRc = kAdeSkipRecord;
    return typeRc;
  });
  item(kInfoText, [&] { return d.llText(); });
  item(kInfoCountedText, [&] { return d.countedText(); });
  if ((selector & (kInfoText | kInfoCountedText)) == 0)
    item(kInfoTextBlock, [&] { return d.textBlock(); });
  item(kInfoFileText, [&] { return d.llText(); });
  return rc != kAdeOk ? rc : d.finish(trailingByte, outLength);
}

}  // namespace

std::uint16_t AdeDecodeFileInfo(std::uint32_t selector, std::span<const std::uint8_t> source,
                                std::span<char> target, std::uint16_t* outLength, XCB* xcb,
                                ADECB* adecb, bool wantPartName) {
  return decodeFileInfo(kClassicPolicy, selector, source, target, outLength, xcb, adecb,
                        wantPartName);
}

std::uint16_t VDEDecodeFileInfo(std::uint32_t selector, std::span<const std::uint8_t> source,
                                std::span<char> target, std::uint16_t* outLength, XCB* xcb,
                                ADECB* adecb, bool wantPartName) {
  return decodeFileInfo(kDaemonPolicy, selector, source, target, outLength, xcb, adecb,
                        wantPartName);
}

}  // namespace merl::request
