// Pages of the open table and index files, read from disk once and kept in
// memory for the following reads: a walk over the employees reads each
// record and index page once per run instead of once per lookup.
//
// A PagedFile stands above the positioned reads of one open descriptor and
// reads whole blocks through them, a group at a time. All open files share
// one store bounded in bytes (128 MB: the tables and indexes a register of
// about 120,000 employees reads); past it, blocks not read lately leave
// first. A file larger than three quarters of the store is not kept at all:
// it is read as asked, as it would only push the other files out. Nothing
// is ever written through here.
//
// The store does not look at the disk by itself: the owner of the file
// decides when the pages are still what the file holds (its stamp checked
// once per run) and drops them otherwise (dropPages), so a file changed on
// disk is read again. Blocks are kept only when they arrived whole, so a
// file cut short after it was opened gives the same short read as the disk.
#pragma once

#include <cstddef>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/SafeFile.h"

namespace kebank::xbase {

class PagedFile {
 public:
  // fd stays owned by the caller; size is the file's size when it was opened.
  PagedFile(int fd, uint64_t size);
  ~PagedFile();
  PagedFile(const PagedFile&) = delete;
  PagedFile& operator=(const PagedFile&) = delete;

  // As os::readAt: reads n bytes at off, from kept blocks where it can.
  // False on a read error or at the end of the file; *got (when given) tells
  // how many bytes arrived.
  bool readAt(void* buffer, size_t n, uint64_t off, size_t* got = nullptr);

  // Forgets every kept block of this file: the next reads go to the disk.
  void dropPages();

  // Reads from the disk so far (of one block, or of a group of blocks).
  uint64_t blocksRead() const { return blocksRead_; }

  static constexpr size_t kBlockSize = 16 * 1024;
  static constexpr uint64_t kReadAroundBlocks = 16;
  static constexpr size_t kLongRead = 2 * kBlockSize;

 private:
  friend struct PageStore;
  bool copyFromBlock(uint64_t block, size_t inBlock, char* out, size_t n, size_t& length);
  bool kept() const;
  bool holds(uint64_t block) const;
  bool readAround(uint64_t block);
  void keep(uint64_t block, std::unique_ptr<char[]> data, size_t length);

  int fd_;
  uint64_t size_;
  uint64_t blocksRead_ = 0;
  std::vector<void*> blocks_;  // per block of the file as opened: the store's entry, or null
};

// Bytes the store may hold over all open files (128 MB unless set); a
// smaller budget drops blocks at once.
void setPageCacheBudget(size_t bytes);
size_t pageCacheBudget();
// Bytes the store holds now.
size_t pageCacheBytes();

// The stamp the kept pages now stand for, after they were dropped because
// the file changed on disk: the file's new stamp when it changed in place
// (the descriptor reads the new bytes), the old one when another file was
// put under the name (the descriptor still reads the one that was opened,
// so the change must stay visible to the owner's checks).
void restampAfterDrop(const std::filesystem::path& path, os::FileStamp& stamp);

// The module's own writers (new tables, index files) call this after a file
// is complete; owners that skip the stamp checks within a run (the table
// set) check the stamps again when it has moved.
void noteTableFileWritten();
uint64_t tableFileWrites();

}  // namespace kebank::xbase
