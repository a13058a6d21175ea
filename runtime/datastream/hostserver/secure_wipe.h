#pragma once
// Clearing memory that held a password or a value derived from one, in a way the compiler may not
// drop as a dead store.

#include <string.h>

#include <cstddef>
#include <string>

inline void secureWipe(void* data, std::size_t size) { explicit_bzero(data, size); }

// Clears the text's bytes, then empties it.
inline void secureWipe(std::string& text) {
  secureWipe(text.data(), text.size());
  text.clear();
}

// A user id and password as a sign-on finds them; both are wiped when it goes.
struct WipedCredentials {
  std::string userId;
  std::string password;
  WipedCredentials() = default;
  WipedCredentials(const WipedCredentials&) = delete;
  WipedCredentials& operator=(const WipedCredentials&) = delete;
  ~WipedCredentials() {
    secureWipe(userId);
    secureWipe(password);
  }
};
