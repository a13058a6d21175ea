#include "runtime/datastream/hostserver/host_password_encryptor.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/host_server_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/base/i_exception.h"
#include "runtime/datastream/hostserver/des_block_cipher.h"
#include "runtime/datastream/hostserver/secure_wipe.h"

namespace {

using Block = HostPasswordEncryptor::Block;

constexpr unsigned char kHostBlank = 0x40;
constexpr std::size_t kFieldWidth = 10;

// The characters before the first host blank, at most 10.
std::size_t fieldLength(const unsigned char* field) {
  return static_cast<std::size_t>(std::find(field, field + kFieldWidth, kHostBlank) - field);
}

// A block that wipes itself when it goes out of scope.
struct ScratchBlock {
  Block bytes;
  ScratchBlock() { bytes.fill(kHostBlank); }
  ~ScratchBlock() { secureWipe(bytes.data(), bytes.size()); }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  unsigned char* data() { return bytes.data(); }
};

void xorInto(unsigned char* target, const unsigned char* other) {
  for (int i = 0; i < 8; ++i) target[i] ^= other[i];
}

// Masks a password block and shifts it left by one bit as one 64-bit big-endian value.
void maskAndShift(unsigned char* block) {
  for (int i = 0; i < 8; ++i) block[i] ^= merl::host::kPasswordMaskFill;
  for (int i = 0; i < 7; ++i)
    block[i] = static_cast<unsigned char>((block[i] << 1) | (block[i + 1] >> 7));
  block[7] = static_cast<unsigned char>(block[7] << 1);
}

// Folds characters 9 and 10 into the top two bits of the first eight bytes of the user-id block.
void foldUserId(unsigned char* block) {
  unsigned char a = block[8];
  unsigned char b = block[9];
  for (int i = 0; i < 4; ++i) {
    block[i] = static_cast<unsigned char>((block[i] & 0x3F) | ((block[i] ^ a) & 0xC0));
    block[i + 4] = static_cast<unsigned char>((block[i + 4] & 0x3F) | ((block[i + 4] ^ b) & 0xC0));
    a = static_cast<unsigned char>(a << 2);
    b = static_cast<unsigned char>(b << 2);
  }
}

}  // namespace

HostPasswordEncryptor::HostPasswordEncryptor() : HostPasswordEncryptor(&systemRandom) {}

HostPasswordEncryptor::HostPasswordEncryptor(RandomSource randomSource)
    : randomSource_(std::move(randomSource)) {}

HostPasswordEncryptor::~HostPasswordEncryptor() {
  secureWipe(token_.data(), token_.size());
  secureWipe(intermediate_.data(), intermediate_.size());
  secureWipe(substitute_.data(), substitute_.size());
  secureWipe(clientSeed_.data(), clientSeed_.size());
}

void HostPasswordEncryptor::setCredentials(const unsigned char* userId,
                                           const unsigned char* password) {
  userId_ = userId;
  password_ = password;
}

const unsigned char* HostPasswordEncryptor::generateClientSeed() {
  randomSource_(clientSeed_.data(), clientSeed_.size());
  return clientSeed_.data();
}

void HostPasswordEncryptor::setServerSeed(const unsigned char* serverSeed) {
  serverSeed_ = serverSeed;
}

const unsigned char* HostPasswordEncryptor::encryptPassword() {
  if (userId_ == nullptr || password_ == nullptr || serverSeed_ == nullptr)
    throw located(
        IInvalidParameter("The password substitute needs the user id, the password and "
                          "the server seed."));
  std::copy(merl::host::kPasswordSequenceNumber.begin(), merl::host::kPasswordSequenceNumber.end(),
            sequenceNumber_.begin());
  computeToken();
  computeSubstitute();
  return substitute_.data();
}

void HostPasswordEncryptor::computeToken() {
  // The user-id block is 10 bytes; from here on only its first 8 are used.
  unsigned char userBlock[kFieldWidth];
  std::fill(userBlock, userBlock + kFieldWidth, kHostBlank);
  const std::size_t userLength = fieldLength(userId_);
  std::copy(userId_, userId_ + userLength, userBlock);
  if (userLength > 8) foldUserId(userBlock);

  unsigned char passwordBlocks[2][kFieldWidth];
  std::fill(&passwordBlocks[0][0], &passwordBlocks[0][0] + sizeof passwordBlocks, kHostBlank);
  const std::size_t passwordLength = fieldLength(password_);
  std::copy(password_, password_ + std::min<std::size_t>(passwordLength, 8), passwordBlocks[0]);
  maskAndShift(passwordBlocks[0]);
  desEncryptBlock(passwordBlocks[0], userBlock, token_.data());
  if (passwordLength > 8) {
    std::copy(password_ + 8, password_ + passwordLength, passwordBlocks[1]);
    maskAndShift(passwordBlocks[1]);
    ScratchBlock second;
    desEncryptBlock(passwordBlocks[1], userBlock, second.data());
    xorInto(token_.data(), second.data());
  }
  secureWipe(passwordBlocks, sizeof passwordBlocks);
  secureWipe(userBlock, sizeof userBlock);
}

void HostPasswordEncryptor::computeSubstitute() {
  // R = Q + B as 64-bit big-endian numbers; the carry out of the top byte is dropped.
  ScratchBlock sum;
  merl::putU64BE(sum.data(), merl::getU64BE(sequenceNumber_.data()) + merl::getU64BE(serverSeed_));

  ScratchBlock e1;
  desEncryptBlock(token_.data(), sum.data(), e1.data());

  xorInto(e1.data(), clientSeed_.data());
  desEncryptBlock(token_.data(), e1.data(), intermediate_.data());  // E2

  // E3 takes the user id as given, not the folded block.
  ScratchBlock e3;
  std::copy(userId_, userId_ + 8, e3.data());
  xorInto(e3.data(), sum.data());
  xorInto(e3.data(), intermediate_.data());
  desEncryptBlock(token_.data(), e3.data(), e3.data());

  ScratchBlock e4;  // host blanks
  e4.bytes[0] = userId_[8];
  e4.bytes[1] = userId_[9];
  xorInto(e4.data(), sum.data());
  xorInto(e4.data(), e3.data());
  desEncryptBlock(token_.data(), e4.data(), e4.data());

  std::copy(sequenceNumber_.begin(), sequenceNumber_.end(), substitute_.begin());
  xorInto(substitute_.data(), e4.data());
  desEncryptBlock(token_.data(), substitute_.data(), substitute_.data());
}

void HostPasswordEncryptor::systemRandom(unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw located(
          IException(std::string("The system's random source failed: ") + strerror(errno)));
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}
