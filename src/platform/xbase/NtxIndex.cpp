/*
 * Reads a Clipper index, from a file or from an in-memory image, and walks its B-tree in key
 * order. The header is checked once on opening. page() reads a page into a 64-slot cache and
 * checks it there, so a Page reference is only good until another page lands in the same slot. A
 * Pos holds the path from the root to the current item: first, last and lowerBound descend and
 * then settle upward, while next and prev step from there. Each walk has a number in the process
 * that is stamped on every page it enters, so a damaged file whose pages loop raises
 * DamagedIndexError instead of cycling.
 */
#include "platform/xbase/NtxIndex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/xbase/NtxFormat.h"
#include "platform/xbase/ByteIo.h"
#include "platform/xbase/XbaseError.h"

namespace kebank::xbase {
namespace {


// Deeper than any index a 32-bit file can hold with at least two keys a page.
constexpr size_t kMaxDepth = 32;
// A page at offset o goes to slot (o / 1024) % 64, and it replaces whatever page held that slot.
constexpr size_t kCacheSlots = 64;

// Reads at most max bytes, so a text with no NUL ends at the end of its field.
std::string cString(const unsigned char* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}


}  // namespace

// Fills every field, then rejects a header that breaks any of these rules: a signature other than
// the plain or FOR one, a key size of 0 or over 256, an item size other than key size + 8, fewer
// than two keys a page or more items than fit in 1024 bytes, or a root outside the file. Example:
// key size 10 gives item size 18, and maxItems 48 needs 2 + 98 + 49 * 18 = 982 bytes, which fits.
NtxHeader parseNtxHeader(const unsigned char* d, uint64_t fileSize, const std::string& path,
                         const std::string& tablePath) {
  using namespace ntx;
  auto bad = [&](const char* what) { return DamagedIndexError(path, tablePath, std::string("header: ") + what); };
  NtxHeader h;
  h.fileSize = fileSize;
  h.signature = le16(d + kOffSignature);
  h.version = le16(d + kOffVersion);
  h.root = le32(d + kOffRoot);
  h.nextFree = le32(d + kOffNextFree);
  h.itemSize = le16(d + kOffItemSize);
  h.keySize = le16(d + kOffKeySize);
  h.keyDecimals = le16(d + kOffKeyDecimals);
  h.maxItems = le16(d + kOffMaxItems);
  h.halfPage = le16(d + kOffHalfPage);
  h.keyExpr = cString(d + kOffKeyExpr, kKeyExprBytes);
  h.unique = d[kOffUnique] != 0;
  h.descending = d[kOffDescending] != 0;
  h.forExpr = cString(d + kOffForExpr, kForExprBytes);
  if (h.signature != kSignature && h.signature != kSignatureWithFor) throw bad("not a Clipper index");
  if (h.keySize == 0 || h.keySize > kMaxKeySize) throw bad("key size");
  if (h.itemSize != h.keySize + kItemHeader) throw bad("item size");
  if (h.maxItems < 2 || kOffItemOffsets + 2u * (h.maxItems + 1u) + (h.maxItems + 1u) * h.itemSize > kPageSize)
    throw bad("items per page");
  // Page 0 is the header, so the root must lie on a page boundary at 1024 or later.
  if (h.root < kPageSize || h.root % kPageSize != 0 || h.root + kPageSize > fileSize) throw bad("root page");
  if (h.keyExpr.empty()) throw bad("no key expression");
  return h;
}

struct NtxIndex::Page {
  uint32_t offset = 0;
  int count = 0;
  std::array<unsigned char, ntx::kPageSize> data {};
  std::array<uint16_t, ntx::kPageSize / 2> items {};  // checked offsets of items 0..count
};

struct NtxIndex::Cache {
  std::array<std::unique_ptr<Page>, kCacheSlots> slots;
};

NtxIndex::~NtxIndex() {
  // The paged reader built over fd_ is released before fd_ is closed.
  pages_.reset();
  if (fd_ >= 0) os::closeFile(fd_);
}

bool NtxIndex::sameOnDisk() const {
  if (inMemory()) return true;
  os::FileStamp now;
  return os::regularFileStamp(diskPath_, now) && now == stamp_;
}

// Zeroing each slot's offset makes every later page() call miss the cache, so pages are read again
// instead of being served from old bytes.
void NtxIndex::dropPages() {
  if (inMemory()) return;
  pages_->dropPages();
  restampAfterDrop(diskPath_, stamp_);
  for (auto& slot : cache_->slots)
    if (slot) slot->offset = 0;
}

std::unique_ptr<NtxIndex> NtxIndex::open(const std::string& displayPath, const std::filesystem::path& diskPath,
                                         const std::string& tablePath) {
  auto x = openIfExists(displayPath, diskPath, tablePath);
  if (!x) throw XbaseError("Index file does not exist.", displayPath);
  return x;
}

std::unique_ptr<NtxIndex> NtxIndex::openIfExists(const std::string& displayPath, const std::filesystem::path& diskPath,
                                                 const std::string& tablePath) {
  // A missing file gives nullptr. A path that is not a regular file, or that cannot be opened,
  // throws instead.
  const os::ReadOpen o = os::openForReadingFollowingLinks(diskPath);
  if (o.outcome == os::ReadOpen::Missing) return nullptr;
  if (o.outcome == os::ReadOpen::NotRegular) throw XbaseError(os::notRegularFileMessage(os::shownPath(displayPath)));
  if (o.outcome != os::ReadOpen::Opened) throw XbaseError("Unable to open index.", displayPath);
  const int fd = o.fd;
  std::unique_ptr<NtxIndex> x(new NtxIndex);
  // fd_ is set before anything here can throw, so the destructor closes it on the error paths
  // below.
  x->fd_ = fd;
  x->path_ = displayPath;
  x->table_ = tablePath;
  x->cache_ = std::make_unique<Cache>();
  x->diskPath_ = diskPath;
  x->stamp_ = o.stamp;
  x->pages_ = std::make_unique<PagedFile>(fd, static_cast<uint64_t>(o.stamp.size));
  std::array<unsigned char, ntx::kPageSize> hdr {};
  // A file under 1024 bytes, or a header that cannot be read, counts as damage and not as a
  // missing index.
  if (static_cast<uint64_t>(o.stamp.size) < ntx::kPageSize || !os::readAt(fd, hdr.data(), hdr.size(), 0))
    throw DamagedIndexError(displayPath, tablePath, "file shorter than a header");
  x->h_ = parseNtxHeader(hdr.data(), static_cast<uint64_t>(o.stamp.size), displayPath, tablePath);
  return x;
}

std::unique_ptr<NtxIndex> NtxIndex::fromImage(const std::string& displayPath, std::vector<unsigned char> image,
                                              const std::string& tablePath) {
  std::unique_ptr<NtxIndex> x(new NtxIndex);
  x->path_ = displayPath;
  x->table_ = tablePath;
  x->cache_ = std::make_unique<Cache>();
  // Pages are later copied out of image_ in page(), and fd_ stays unset.
  x->image_ = std::move(image);
  if (x->image_.size() < ntx::kPageSize) throw DamagedIndexError(displayPath, tablePath, "file shorter than a header");
  x->h_ = parseNtxHeader(x->image_.data(), x->image_.size(), displayPath, tablePath);
  return x;
}

void NtxIndex::corrupt(const std::string& what) const { throw DamagedIndexError(path_, table_, what); }

namespace {
// Walk numbers are unique in the process, so that marks left by one walk
// never pass for another's, whatever index or cursor made them.
std::atomic<uint32_t> gWalks{0};
}  // namespace

// A change of direction also starts a new walk (see next and prev), because going back over a
// subtree rightly enters its pages a second time.
void NtxIndex::beginWalk(Pos& p, int dir) const {
  p.walk = ++gWalks;
  if (p.walk == 0) p.walk = ++gWalks;  // 0 marks pages no walk has entered
  p.dir = dir;
  // The pages on the path are this walk's already: a walk onwards in either
  // direction never enters them again.
  for (const auto& lv : p.path) enter(p, lv.page);
}

// The table is built on first use, with one entry for each page the file can hold. Example: a
// 10240-byte file gives 11 entries, for page numbers 0 to 10. A page stamped twice in one walk was
// reached from two parents or through a loop.
void NtxIndex::enter(Pos& p, uint32_t pageOff) const {
  const size_t n = pageOff / ntx::kPageSize;
  if (pageWalk_.empty()) pageWalk_.assign(static_cast<size_t>(h_.fileSize / ntx::kPageSize) + 1, 0);
  if (n >= pageWalk_.size()) corrupt("page out of range");
  if (pageWalk_[n] == p.walk) corrupt("page " + std::to_string(pageOff) + " reached twice in one walk");
  pageWalk_[n] = p.walk;
}

// Checks the offset, then looks in the page's slot. On a miss it reads the page and checks the
// count and every item offset from 0 to count, so the accessors can index items without checking
// bounds again. pg.offset is cleared first, so a page that fails these checks is never taken as a
// cached hit later.
const NtxIndex::Page& NtxIndex::page(uint32_t offset) const {
  if (offset < ntx::kPageSize || offset % ntx::kPageSize != 0 ||
      static_cast<uint64_t>(offset) + ntx::kPageSize > h_.fileSize)
    corrupt("page out of range");
  auto& slot = cache_->slots[(offset / ntx::kPageSize) % kCacheSlots];
  if (slot && slot->offset == offset) return *slot;
  if (!slot) slot = std::make_unique<Page>();
  Page& pg = *slot;
  pg.offset = 0;
  if (inMemory())
    std::memcpy(pg.data.data(), image_.data() + offset, ntx::kPageSize);  // within the size checked above
  else if (!pages_->readAt(pg.data.data(), ntx::kPageSize, offset))
    corrupt("page cannot be read");
  const int n = le16(pg.data.data() + ntx::kOffItemCount);
  if (n > h_.maxItems) corrupt("too many keys in a page");
  for (int i = 0; i <= n; ++i) {
    const uint16_t off = le16(pg.data.data() + ntx::kOffItemOffsets + 2 * i);
    // The whole item, its header and its key, must lie inside the page.
    if (off < ntx::kOffItemOffsets || off + static_cast<size_t>(h_.itemSize) > ntx::kPageSize)
      corrupt("item outside its page");
    pg.items[static_cast<size_t>(i)] = off;
  }
  pg.count = n;
  pg.offset = offset;
  return pg;
}

// item may equal count, the slot that holds only the rightmost child.
uint32_t NtxIndex::child(const Page& pg, int item) const {
  return le32(pg.data.data() + pg.items[static_cast<size_t>(item)]);
}

uint32_t NtxIndex::recNo(const Pos& p) const {
  const auto& lv = p.path.back();
  const Page& pg = page(lv.page);
  // Item count holds no key, so a position on a key is always below count.
  if (lv.item < 0 || lv.item >= pg.count) corrupt("position outside its page");
  return le32(pg.data.data() + pg.items[static_cast<size_t>(lv.item)] + 4);
}

std::string_view NtxIndex::key(const Pos& p) const {
  const auto& lv = p.path.back();
  const Page& pg = page(lv.page);
  if (lv.item < 0 || lv.item >= pg.count) corrupt("position outside its page");
  return std::string_view(reinterpret_cast<const char*>(pg.data.data() + pg.items[static_cast<size_t>(lv.item)] +
                                                        ntx::kItemHeader),
                          h_.keySize);
}

// Compares over the shorter of the two lengths, and a stored key shorter than k sorts first. For a
// descending index the sign is flipped, so callers see index order. Example: stored "AB" against k
// "ABC" gives -1, while stored "ABD" against k "AB" gives 0.
int NtxIndex::compare(std::string_view stored, std::string_view k) const {
  const size_t n = std::min(k.size(), stored.size());
  int c = n ? std::memcmp(stored.data(), k.data(), n) : 0;
  if (c == 0 && stored.size() < k.size()) c = -1;
  c = c < 0 ? -1 : c > 0 ? 1 : 0;
  return h_.descending ? -c : c;
}

namespace {
// A child must not already be on the path (a loop in a damaged file).
bool onPath(const NtxIndex::Pos& p, uint32_t page) {
  for (const auto& lv : p.path)
    if (lv.page == page) return true;
  return false;
}
}  // namespace

// Follows item 0's child down to a leaf, leaving each page on the path at item 0.
void NtxIndex::descendLeft(uint32_t pageOff, Pos& p) const {
  while (true) {
    if (p.path.size() >= kMaxDepth || onPath(p, pageOff)) corrupt("tree too deep or pages in a loop");
    enter(p, pageOff);
    const Page& pg = page(pageOff);
    p.path.push_back({pageOff, 0});
    const uint32_t c = child(pg, 0);
    if (c == 0) return;
    pageOff = c;
  }
}

// Leaves each page at item count in order to follow its rightmost child. At the leaf, the item
// becomes count - 1, the last key. That is -1 on an empty leaf, which settleBackward then climbs
// out of.
void NtxIndex::descendRight(uint32_t pageOff, Pos& p) const {
  while (true) {
    if (p.path.size() >= kMaxDepth || onPath(p, pageOff)) corrupt("tree too deep or pages in a loop");
    enter(p, pageOff);
    const Page& pg = page(pageOff);
    const int n = pg.count;
    p.path.push_back({pageOff, n});
    const uint32_t c = child(pg, n);
    if (c == 0) {
      p.path.back().item = n - 1;
      return;
    }
    pageOff = c;
  }
}

// After a descent or a step: moves up while the position is past the keys of its page.
bool NtxIndex::settleForward(Pos& p) const {
  while (!p.path.empty() && p.path.back().item >= page(p.path.back().page).count) p.path.pop_back();
  // Each parent left on the path sits at the item whose child was just descended, and that item's
  // key comes right after the child's subtree, so popping stops on the next key.
  return p.valid();
}

// Climbs out of a page that was run off at its front. The key before a finished child is its
// parent's item - 1, and a parent that also drops below 0 is popped in turn.
bool NtxIndex::settleBackward(Pos& p) const {
  if (!p.path.empty() && p.path.back().item < 0) {
    p.path.pop_back();
    while (!p.path.empty()) {
      auto& lv = p.path.back();
      --lv.item;
      if (lv.item >= 0) break;
      p.path.pop_back();
    }
  }
  return p.valid();
}

bool NtxIndex::first(Pos& p) const {
  p.path.clear();
  beginWalk(p, 1);
  descendLeft(h_.root, p);
  // An empty index, a root leaf with no keys, settles to an empty path, and first returns false.
  return settleForward(p);
}

bool NtxIndex::last(Pos& p) const {
  p.path.clear();
  beginWalk(p, -1);
  descendRight(h_.root, p);
  return settleBackward(p);
}

bool NtxIndex::next(Pos& p) const {
  if (!p.valid()) return false;
  if (p.dir != 1) beginWalk(p, 1);
  auto& lv = p.path.back();
  const Page& pg = page(lv.page);
  // After key i, the next key is the leftmost one under child i + 1 if that child exists.
  // Otherwise it is key i + 1 of this page, or an ancestor's key when i + 1 equals count.
  const int i = lv.item + 1;
  if (i > pg.count) corrupt("position outside its page");
  const uint32_t c = child(pg, i);
  lv.item = i;
  if (c != 0) descendLeft(c, p);
  return settleForward(p);
}

bool NtxIndex::prev(Pos& p) const {
  if (!p.valid()) return false;
  if (p.dir != -1) beginWalk(p, -1);
  auto& lv = p.path.back();
  const Page& pg = page(lv.page);
  if (lv.item < 0 || lv.item > pg.count) corrupt("position outside its page");
  // Before key i comes the rightmost key under child i. Failing that, it is key i - 1, or an
  // ancestor's key found by settleBackward.
  const uint32_t c = child(pg, lv.item);
  if (c != 0) {
    descendRight(c, p);
    return settleBackward(p);
  }
  --lv.item;
  if (lv.item >= 0) return true;
  return settleBackward(p);
}

// In each page, a binary search finds the first item whose key is not before k. It compares only
// the first k.size() bytes of each stored key, so a short k finds the first key with that prefix.
// Example: a leaf with "AA", "AB", "BA" and k "A" gives lo = 0, while k "AB" gives lo = 1.
bool NtxIndex::lowerBound(std::string_view k, Pos& p) const {
  if (k.size() > h_.keySize) k = k.substr(0, h_.keySize);
  p.path.clear();
  uint32_t pageOff = h_.root;
  while (true) {
    if (p.path.size() >= kMaxDepth || onPath(p, pageOff)) corrupt("tree too deep or pages in a loop");
    const Page& pg = page(pageOff);
    int lo = 0, hi = pg.count;  // first item whose key is not before k
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const auto* item = pg.data.data() + pg.items[static_cast<size_t>(mid)] + ntx::kItemHeader;
      const std::string_view stored(reinterpret_cast<const char*>(item), h_.keySize);
      if (compare(stored.substr(0, std::min<size_t>(k.size(), h_.keySize)), k) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    p.path.push_back({pageOff, lo});
    const uint32_t c = child(pg, lo);
    if (c == 0) break;
    pageOff = c;
  }
  // The descent did not stamp its pages, so beginWalk stamps the whole path at once. If lo equals
  // count in the leaf, settleForward climbs to the parent's key, which is the lower bound.
  beginWalk(p, 1);
  return settleForward(p);
}

// Scans the entries whose keys start with k, from the lower bound onward, for the one with record
// rec. Returns false once the prefix no longer matches or the keys run out.
bool NtxIndex::locate(std::string_view k, uint32_t rec, Pos& p) const {
  if (!lowerBound(k, p)) return false;
  const std::string want(k.substr(0, std::min<size_t>(k.size(), h_.keySize)));
  // Equal keys are few; the walk over them ends at the first different key.
  while (p.valid()) {
    const std::string_view cur = key(p);
    if (compare(cur.substr(0, want.size()), want) != 0) return false;
    if (recNo(p) == rec) return true;
    if (!next(p)) return false;
  }
  return false;
}

// Counts the pages on the path from the root down to the leftmost leaf.
int NtxIndex::depth() const {
  Pos p;
  beginWalk(p, 1);
  descendLeft(h_.root, p);
  return static_cast<int>(p.path.size());
}

}  // namespace kebank::xbase
