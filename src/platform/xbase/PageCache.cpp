#include "platform/xbase/PageCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/SafeFile.h"

namespace kebank::xbase {

// The blocks of every open file on one ring swept by a clock hand: a block
// read since the hand last passed it gets another round, one not read is
// dropped when room is needed. Close to dropping the block used longest
// ago, without reordering anything on every read.
struct PageStore {
  struct Entry {
    PagedFile* owner = nullptr;
    uint64_t block = 0;
    size_t length = 0;
    size_t slot = 0;  // position on the ring
    bool referenced = false;
    std::unique_ptr<char[]> data;
  };
  std::mutex mutex;
  std::vector<Entry*> ring;
  size_t hand = 0;
  size_t bytes = 0;
  size_t budget = size_t{128} << 20;

  static PageStore& get() {
    static PageStore s;
    return s;
  }
  // Takes the entry off the ring and out of its file's table, and frees it.
  void erase(Entry* e) {
    bytes -= e->length;
    e->owner->blocks_[e->block] = nullptr;
    const size_t slot = e->slot;
    ring[slot] = ring.back();
    ring[slot]->slot = slot;
    ring.pop_back();
    if (hand >= ring.size()) hand = 0;
    delete e;
  }
  // Drops blocks until the budget holds, sparing `spare`.
  void trim(const Entry* spare) {
    while (bytes > budget && !ring.empty()) {
      if (ring.size() == 1 && ring[0] == spare) return;
      if (hand >= ring.size()) hand = 0;
      Entry* e = ring[hand];
      if (e == spare || e->referenced) {
        e->referenced = false;
        ++hand;
        continue;
      }
      erase(e);  // the hand now points at the entry moved into this slot
    }
  }
};

namespace {
using Entry = PageStore::Entry;
std::atomic<uint64_t> gWrites{0};
}  // namespace

PagedFile::PagedFile(int fd, uint64_t size)
    : fd_(fd), size_(size), blocks_(static_cast<size_t>(size / kBlockSize) + 1, nullptr) {}

PagedFile::~PagedFile() { dropPages(); }

void PagedFile::dropPages() {
  PageStore& s = PageStore::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (void* e : blocks_)
    if (e) s.erase(static_cast<Entry*>(e));
}

// Copies up to n bytes from offset inBlock of the block into out, from the
// store or read now; length receives the block's length. False when the disk
// gives less than the file held when it was opened (an error, or the file
// cut short since): nothing is kept then, and the next read asks again.
bool PagedFile::copyFromBlock(uint64_t block, size_t inBlock, char* out, size_t n, size_t& length) {
  PageStore& s = PageStore::get();
  auto copy = [&](const char* data) {
    if (length > inBlock) std::memcpy(out, data + inBlock, std::min(n, length - inBlock));
  };
  const bool tracked = block < blocks_.size();  // blocks past the size at open are never kept
  auto fromStore = [&] {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* e = static_cast<Entry*>(blocks_[static_cast<size_t>(block)]);
    if (!e) return false;
    e->referenced = true;
    length = e->length;
    copy(e->data.get());
    return true;
  };
  if (tracked && (fromStore() || (readAround(block) && fromStore()))) return true;
  const uint64_t start = block * kBlockSize;
  auto buf = std::make_unique_for_overwrite<char[]>(kBlockSize);
  size_t got = 0;
  os::readAt(fd_, buf.get(), kBlockSize, start, &got);
  ++blocksRead_;
  length = got;
  copy(buf.get());
  const size_t expected = start >= size_ ? 0 : static_cast<size_t>(std::min<uint64_t>(kBlockSize, size_ - start));
  if (!tracked || got == 0 || got < expected) return got >= expected && got > 0;
  keep(block, std::move(buf), got);
  return true;
}

void PagedFile::keep(uint64_t block, std::unique_ptr<char[]> data, size_t length) {
  PageStore& s = PageStore::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (blocks_[static_cast<size_t>(block)]) return;
  auto* e = new Entry{this, block, length, s.ring.size(), false, std::move(data)};
  s.ring.push_back(e);
  blocks_[static_cast<size_t>(block)] = e;
  s.bytes += length;
  s.trim(e);  // the block just read stays, whatever the budget
}

bool PagedFile::holds(uint64_t block) const {
  PageStore& s = PageStore::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  return block < blocks_.size() && blocks_[static_cast<size_t>(block)] != nullptr;
}

bool PagedFile::kept() const { return size_ <= pageCacheBudget() / 4 * 3; }

// A file that the store keeps is read a group of blocks at a time:
// a walk in key order then reads it almost in sequence, as the disk reads
// best. False when the group is not on disk whole (the file cut short since
// it was opened); the block is then read alone.
bool PagedFile::readAround(uint64_t block) {
  const uint64_t first = block - block % kReadAroundBlocks;
  const uint64_t end = std::min<uint64_t>(first + kReadAroundBlocks, blocks_.size());
  const uint64_t start = first * kBlockSize;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(end * kBlockSize, size_) - start);
  if (end - first < 2 || want == 0) return false;
  // The group arrives in one buffer kept for the next group, so that only
  // the blocks kept are new memory.
  static thread_local std::vector<char> group;
  group.resize(static_cast<size_t>(kReadAroundBlocks * kBlockSize));
  char* buf = group.data();
  size_t got = 0;
  if (!os::readAt(fd_, buf, want, start, &got) || got < want) return false;
  ++blocksRead_;
  for (uint64_t b = first; b < end; ++b) {
    const size_t off = static_cast<size_t>((b - first) * kBlockSize);
    const size_t len = std::min(kBlockSize, want - off);
    auto data = std::make_unique_for_overwrite<char[]>(kBlockSize);
    std::memcpy(data.get(), buf + off, len);
    keep(b, std::move(data), len);
  }
  return true;
}

bool PagedFile::readAt(void* buffer, size_t n, uint64_t off, size_t* got) {
  // A file the store could not keep whole would only push other files' pages
  // out, block by block, in a walk in key order: it is read as asked.
  // A long read (a scan in file order) of pages not kept reads the disk
  // straight into the caller's buffer: it is as cheap as it gets already,
  // and keeping what one pass reads once would only push out what the
  // lookups read again and again.
  if (!kept()) {
    ++blocksRead_;
    return os::readAt(fd_, buffer, n, off, got);
  }
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const uint64_t pos = off + done;
    if (n - done >= kLongRead && !holds(pos / kBlockSize)) {
      size_t direct = 0;
      ++blocksRead_;
      os::readAt(fd_, out + done, n - done, pos, &direct);
      done += direct;
      break;
    }
    const size_t inBlock = static_cast<size_t>(pos % kBlockSize);
    size_t length = 0;
    const bool whole = copyFromBlock(pos / kBlockSize, inBlock, out + done, n - done, length);
    if (length <= inBlock) break;
    done += std::min(n - done, length - inBlock);
    if (!whole || length < kBlockSize) break;  // the end of what the disk gave
  }
  if (got) *got = done;
  return done == n;
}

void restampAfterDrop(const std::filesystem::path& path, os::FileStamp& stamp) {
  os::FileStamp now;
  if (os::regularFileStamp(path, now) && now.dev == stamp.dev && now.ino == stamp.ino) stamp = now;
}

void setPageCacheBudget(size_t bytes) {
  PageStore& s = PageStore::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.budget = bytes;
  s.trim(nullptr);
}

size_t pageCacheBudget() {
  PageStore& s = PageStore::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.budget;
}

size_t pageCacheBytes() {
  PageStore& s = PageStore::get();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.bytes;
}

void noteTableFileWritten() { ++gWrites; }
uint64_t tableFileWrites() { return gWrites.load(); }

}  // namespace kebank::xbase
