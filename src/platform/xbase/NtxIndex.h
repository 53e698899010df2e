// Read side of a Clipper index file (.NTX): the header, and positions in the
// key order (first, last, next, previous, lower bound of a key). Pages are
// read on demand through the page store (PageCache.h), and the last ones
// used are kept parsed; every offset, count and size taken from the file is
// checked, so a damaged index gives a DamagedIndexError, never a bad read or
// an endless walk.
//
// A walk (first, last or lowerBound, then next or prev in one direction)
// enters every page of a sound tree at most once. Each walk has its own
// number, and a page entered twice in one walk (pages cross-linked or in a
// loop) ends it as damage, so no walk does more work than the file has pages.
//
// Keys are compared byte by byte (the table's code page order). In a
// descending index the tree holds the keys in descending order, and the
// lower bound follows that order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/SafeFile.h"
#include "platform/xbase/PageCache.h"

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

// Parses and checks a header page against the file size. Throws
// DamagedIndexError naming path and tablePath.
NtxHeader parseNtxHeader(const unsigned char* page, uint64_t fileSize, const std::string& path,
                         const std::string& tablePath = {});

class NtxIndex {
 public:
  // A place in the key order: the path of (page offset, item) from the root.
  struct Pos {
    struct Level {
      uint32_t page;
      int item;
    };
    std::vector<Level> path;
    uint32_t walk = 0;  // the walk's number, unique in the process
    int dir = 0;        // +1 forward, -1 backward
    bool valid() const { return !path.empty(); }
  };

  // Opens path read-only. Missing: "Index file does not exist.\rFile: " + path.
  // tablePath names the table in the damaged-index message.
  static std::unique_ptr<NtxIndex> open(const std::string& displayPath, const std::filesystem::path& diskPath,
                                        const std::string& tablePath = {});
  // As open, but a file that does not exist gives nullptr.
  static std::unique_ptr<NtxIndex> openIfExists(const std::string& displayPath, const std::filesystem::path& diskPath,
                                                const std::string& tablePath = {});
  // An index held in memory (the bytes of an index file, as ntxImage builds
  // them) rather than read from a file; displayPath names it in messages.
  // It has nothing on disk to change or to read again.
  static std::unique_ptr<NtxIndex> fromImage(const std::string& displayPath, std::vector<unsigned char> image,
                                             const std::string& tablePath = {});
  bool inMemory() const { return !pages_; }
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  const NtxHeader& header() const { return h_; }
  const std::string& path() const { return path_; }
  const std::string& tablePath() const { return table_; }
  // Throws the damaged-index error for this index; what is the detail.
  [[noreturn]] void corrupt(const std::string& what) const;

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

  uint64_t pagesRead() const { return pages_ ? pages_->blocksRead() : 0; }
  // As DbfFile: the path still names the file opened, unchanged; and the
  // kept pages forgotten.
  bool sameOnDisk() const;
  void dropPages();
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
  void beginWalk(Pos& p, int dir) const;
  void enter(Pos& p, uint32_t page) const;

  int fd_ = -1;
  std::string path_;
  std::string table_;
  std::filesystem::path diskPath_;
  os::FileStamp stamp_;
  std::unique_ptr<PagedFile> pages_;  // null for an index in memory
  std::vector<unsigned char> image_;  // the index in memory
  NtxHeader h_;
  mutable std::vector<uint32_t> pageWalk_;  // per page: the last walk that entered it
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

}  // namespace kebank::xbase
