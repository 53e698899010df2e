/*
 * Computes SHA-256 digests in steps, through a private State that holds the platform's handles.
 * The constructor opens the provider and a hash object. update feeds bytes in any number of
 * pieces, and hexDigest finishes the hash and returns it as lower-case hex. Since hexDigest
 * finishes the hash, nothing may be fed or finished after it. A provider that cannot be set up, or
 * a hash that cannot be finished, throws IoError; update reports nothing.
 */
#include "platform/os/Sha256.h"

#include <vector>

#include "platform/os/Errors.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace kebank::os {
namespace {

// Each byte becomes two digits, high nibble first: 0xA5 gives "a5", so 32 bytes give 64 digits.
std::string toHex(const unsigned char* digest, size_t n) {
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < n; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

#ifdef _WIN32

struct Sha256::State {
  // Both handles start as null, and the destructor releases only those that were made.
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : s_(std::make_unique<State>()) {
  if (BCryptOpenAlgorithmProvider(&s_->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
      BCryptCreateHash(s_->alg, &s_->hash, nullptr, 0, nullptr, 0, 0) < 0)
    throw IoError("SHA-256: BCrypt");
}

Sha256::~Sha256() {
  if (s_->hash != nullptr) BCryptDestroyHash(s_->hash);
  if (s_->alg != nullptr) BCryptCloseAlgorithmProvider(s_->alg, 0);
}

void Sha256::update(std::string_view bytes) {
  while (!bytes.empty()) {
    // BCryptHashData takes a ULONG length, so the bytes are fed in pieces of at most 1 GiB.
    const ULONG n = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(bytes.size());
    // The API's pointer is not const, but the bytes are only read.
    BCryptHashData(s_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), n, 0);
    bytes.remove_prefix(n);
  }
}

std::string Sha256::hexDigest() {
  unsigned char digest[32];
  if (BCryptFinishHash(s_->hash, digest, sizeof digest, 0) < 0) throw IoError("SHA-256: BCrypt");
  return toHex(digest, sizeof digest);
}

#else

struct Sha256::State {
  EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : s_(std::make_unique<State>()) {
  s_->md = EVP_MD_CTX_new();
  if (s_->md == nullptr || EVP_DigestInit_ex(s_->md, EVP_sha256(), nullptr) != 1) throw IoError("SHA-256: OpenSSL");
}

Sha256::~Sha256() { EVP_MD_CTX_free(s_->md); }

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(s_->md, bytes.data(), bytes.size()); }

std::string Sha256::hexDigest() {
  // EVP_MAX_MD_SIZE holds any digest; len comes back as SHA-256's 32 bytes, giving 64 hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(s_->md, digest, &len) != 1) throw IoError("SHA-256: OpenSSL");
  return toHex(digest, len);
}

#endif

}  // namespace kebank::os
