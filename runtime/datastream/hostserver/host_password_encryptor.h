#pragma once
// The password substitute of one sign-on to a host server. The password itself never travels:
// the workstation and the server exchange 8-byte random seeds, and the substitute is derived from
// the user id, the password and both seeds with DES.
//
// Use, one object per sign-on:
//   1. setCredentials(userId, password): both 10 bytes in the host code page, padded with the
//      host blank 0x40;
//   2. generateClientSeed(): 8 bytes for the exchange-random-seeds request;
//   3. setServerSeed(seed): the 8 bytes of the exchange-random-seeds reply;
//   4. encryptPassword(): the 8-byte substitute for the start-server request.
// The pointers given are not owned and must stay valid until encryptPassword() has returned; the
// pointers returned point into the object. The token, the substitute and every intermediate value
// are wiped when the object goes; none of them is ever logged. Not thread-safe; not copyable.

#include <array>
#include <cstddef>
#include <functional>

class HostPasswordEncryptor {
 public:
  using Block = std::array<unsigned char, 8>;
  // Fills `size` bytes at `out` with unpredictable bytes.
  using RandomSource = std::function<void(unsigned char* out, std::size_t size)>;

  // Client seeds from the system's random source.
  HostPasswordEncryptor();
  explicit HostPasswordEncryptor(RandomSource randomSource);
  ~HostPasswordEncryptor();
  HostPasswordEncryptor(const HostPasswordEncryptor&) = delete;
  HostPasswordEncryptor& operator=(const HostPasswordEncryptor&) = delete;

  void setCredentials(const unsigned char* userId, const unsigned char* password);
  // A fresh client seed of 8 random bytes; the seed is opaque to the host.
  const unsigned char* generateClientSeed();
  void setServerSeed(const unsigned char* serverSeed);
  // Computes the token and the substitute. Throws IInvalidParameter when the credentials or the
  // server seed were not given.
  const unsigned char* encryptPassword();

  // The system's random source (getrandom); throws IException when it fails.
  static void systemRandom(unsigned char* out, std::size_t size);

 private:
  void computeToken();
  void computeSubstitute();

  RandomSource randomSource_;
  const unsigned char* userId_ = nullptr;
  const unsigned char* password_ = nullptr;
  const unsigned char* serverSeed_ = nullptr;
  Block clientSeed_{};
  Block token_{};
  Block sequenceNumber_{};
  Block intermediate_{};
  Block substitute_{};
};
