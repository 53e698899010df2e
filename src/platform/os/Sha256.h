// SHA-256 digests from the system's cryptography: OpenSSL's libcrypto on
// POSIX, the CNG (BCrypt) provider that comes with Windows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kebank::os {

class Sha256 {
 public:
  Sha256();  // throws kebank::IoError when the provider cannot be used
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given, as 64 lower-case hex digits; ends the use.
  std::string hexDigest();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace kebank::os
