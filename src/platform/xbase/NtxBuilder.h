// Writes a Clipper index file (.NTX) from keys sorted in memory, filling the
// B-tree bottom-up: leaves first, each full but the last two (which share
// what is left, so no page is empty), then each level of parents, the root
// last. The file goes to a temporary name in the target directory and is
// renamed over the final name only when complete. The same pages can be
// built in memory instead, for an index that is used and never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kebank::xbase {

struct NtxHeaderFields {
  std::string keyExpr;  // stored in the header as given
  std::string forExpr;  // empty: no condition
  uint16_t keySize = 0;
  uint16_t keyDecimals = 0;
  bool unique = false;
  bool descending = false;
};

// The keys of an index being built: keySize bytes per entry, with its record.
class NtxKeySet {
 public:
  explicit NtxKeySet(uint16_t keySize) : keySize_(keySize) {}
  void reserve(size_t n) {
    keys_.reserve(n * keySize_);
    recs_.reserve(n);
  }
  // key is padded with blanks or cut to the key size.
  void add(std::string_view key, uint32_t recNo);
  size_t size() const { return recs_.size(); }
  uint16_t keySize() const { return keySize_; }
  const char* key(uint32_t i) const { return keys_.data() + static_cast<size_t>(i) * keySize_; }
  uint32_t recNo(uint32_t i) const { return recs_[i]; }
  // Entry numbers in index order: by key (descending keys reversed), then by record.
  std::vector<uint32_t> sortedOrder(bool descending) const;

 private:
  uint16_t keySize_;
  std::vector<char> keys_;
  std::vector<uint32_t> recs_;
};

// Builds the file. Throws XbaseError ("Unable to create index.\rFile: " + displayPath)
// when it cannot be written; nothing is then left under the final name.
void writeNtx(const std::string& displayPath, const std::filesystem::path& diskPath, const NtxHeaderFields& head,
              const NtxKeySet& keys);

// The bytes the file would hold, header page first. Throws XbaseError as
// writeNtx for a key size or expression the layout cannot hold.
std::vector<unsigned char> ntxImage(const std::string& displayPath, const NtxHeaderFields& head, const NtxKeySet& keys);

}  // namespace kebank::xbase
