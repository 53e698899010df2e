// Read side of a Clipper index file (.NTX): the header, and positions in the
// key order (first, last, next, previous, lower bound of a key). Pages are
// read with pread on demand and kept in a small cache; every offset, count
// and size taken from the file is checked, so a damaged index gives an
// XbaseError, never a bad read or an endless walk.
//
// Keys are compared byte by byte (the table's code page order). In a
// descending index the tree holds the keys in descending order, and the
// lower bound follows that order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kebank::xbase {

struct NtxHeader {
  uint16_t signature = 0;
  uint16_t version = 0;
  uint32_t root = 0;
  uint32_t nextFree = 0;
  uint16_t itemSize = 0;
  uint16_t keySize = 0;
  uint16_t keyDecimals = 0;
  uint16_t maxItems = 0;
  uint16_t halfPage = 0;
  bool unique = false;
  bool descending = false;
  std::string keyExpr;  // as stored (the table's code page)
  std::string forExpr;
  uint64_t fileSize = 0;
};

// Parses and checks a header page against the file size.
NtxHeader parseNtxHeader(const unsigned char* page, uint64_t fileSize, const std::string& path);

class NtxIndex {
 public:
  // A place in the key order: the path of (page offset, item) from the root.
  struct Pos {
    struct Level {
      uint32_t page;
      int item;
    };
    std::vector<Level> path;
    bool valid() const { return !path.empty(); }
  };

  // Opens path read-only. Missing: "Index file does not exist.\rFile: " + path.
  static std::unique_ptr<NtxIndex> open(const std::string& displayPath, const std::string& diskPath);
  // As open, but a file that does not exist gives nullptr.
  static std::unique_ptr<NtxIndex> openIfExists(const std::string& displayPath, const std::string& diskPath);
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  const NtxHeader& header() const { return h_; }
  const std::string& path() const { return path_; }

  bool first(Pos& p) const;
  bool last(Pos& p) const;
  bool next(Pos& p) const;
  bool prev(Pos& p) const;
  // First key (in tree order) whose first key.size() bytes are not before
  // key; key is cut to the key size. False when every key is before it.
  bool lowerBound(std::string_view key, Pos& p) const;
  // The entry of (key, recNo); false when the index has no such entry.
  bool locate(std::string_view key, uint32_t recNo, Pos& p) const;

  uint32_t recNo(const Pos& p) const;
  std::string_view key(const Pos& p) const;  // valid until the next call on this index

  // Compares the first n bytes of a stored key with k in tree order: < 0
  // when the stored key comes first.
  int compare(std::string_view stored, std::string_view k) const;

  uint64_t pagesRead() const { return pagesRead_; }
  int depth() const;  // levels from the root to the leftmost leaf

 private:
  struct Page;
  NtxIndex() = default;
  const Page& page(uint32_t offset) const;
  uint32_t child(const Page& pg, int item) const;
  void descendLeft(uint32_t page, Pos& p) const;
  void descendRight(uint32_t page, Pos& p) const;
  bool settleForward(Pos& p) const;
  bool settleBackward(Pos& p) const;
  [[noreturn]] void corrupt(const char* what) const;

  int fd_ = -1;
  std::string path_;
  NtxHeader h_;
  struct Cache;
  std::unique_ptr<Cache> cache_;
  mutable uint64_t pagesRead_ = 0;
};

}  // namespace kebank::xbase
