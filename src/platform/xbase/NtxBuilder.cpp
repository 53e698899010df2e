#include "platform/xbase/NtxBuilder.h"

#include <algorithm>
#include <cstring>

#include "platform/os/SafeFile.h"
#include "platform/xbase/NtxFormat.h"
#include "platform/xbase/PageCache.h"
#include "platform/xbase/ByteIo.h"
#include "platform/xbase/XbaseError.h"

namespace kebank::xbase {
namespace fs = std::filesystem;

namespace {


// Receives the pages of an index being built, in file order after the
// header page (which is written last, when the root is known).
class PageSink {
 public:
  explicit PageSink(const std::string& displayPath) : path_(displayPath) {}
  virtual ~PageSink() = default;
  uint32_t nextOffset() const { return next_; }
  void append(const unsigned char* page) {
    if (next_ > UINT32_MAX - 2 * ntx::kPageSize) fail();
    put(page);
    next_ += ntx::kPageSize;
  }
  virtual void finish() {}
  [[noreturn]] void fail() const { throw XbaseError("Unable to create index.", path_); }

 protected:
  virtual void put(const unsigned char* page) = 0;

 private:
  std::string path_;
  uint32_t next_ = ntx::kPageSize;
};

// Into the temporary file, in chunks.
class FileSink final : public PageSink {
 public:
  FileSink(int fd, const std::string& displayPath) : PageSink(displayPath), fd_(fd) { buf_.reserve(kChunk); }
  void finish() override {
    if (!os::writeAt(fd_, buf_.data(), buf_.size(), written_)) fail();
    written_ += buf_.size();
    buf_.clear();
  }

 private:
  void put(const unsigned char* page) override {
    buf_.insert(buf_.end(), page, page + ntx::kPageSize);
    if (buf_.size() >= kChunk) finish();
  }
  static constexpr size_t kChunk = 256 * ntx::kPageSize;
  int fd_;
  std::vector<unsigned char> buf_;
  uint64_t written_ = ntx::kPageSize;  // page 0, the header, is written last
};

// Into memory, behind room for the header.
class ImageSink final : public PageSink {
 public:
  ImageSink(std::vector<unsigned char>& image, const std::string& displayPath) : PageSink(displayPath), image_(image) {
    image_.assign(ntx::kPageSize, 0);
  }

 private:
  void put(const unsigned char* page) override { image_.insert(image_.end(), page, page + ntx::kPageSize); }
  std::vector<unsigned char>& image_;
};

// Keys per page in a level of `keys` keys split over ceil((keys+1)/(M+1))
// pages with one separator between neighbours: full pages, the last two
// sharing the rest.
std::vector<uint32_t> pageSizes(size_t keys, size_t maxItems) {
  const size_t pages = keys == 0 ? 1 : (keys + 1 + maxItems) / (maxItems + 1);
  std::vector<uint32_t> sizes(pages, static_cast<uint32_t>(maxItems));
  const size_t inPages = keys - (pages - 1);
  if (pages == 1) {
    sizes[0] = static_cast<uint32_t>(inPages);
    return sizes;
  }
  const size_t rest = inPages - (pages - 2) * maxItems;
  sizes[pages - 2] = static_cast<uint32_t>((rest + 1) / 2);
  sizes[pages - 1] = static_cast<uint32_t>(rest / 2);
  return sizes;
}

}  // namespace

void NtxKeySet::add(std::string_view key, uint32_t recNo) {
  const size_t n = std::min<size_t>(key.size(), keySize_);
  keys_.insert(keys_.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(n));
  keys_.insert(keys_.end(), keySize_ - n, ' ');
  recs_.push_back(recNo);
}

std::vector<uint32_t> NtxKeySet::sortedOrder(bool descending) const {
  // The first eight key bytes ride along as a big-endian number, so most
  // comparisons need no trip to the key store; the rest is compared only on a tie.
  struct Item {
    uint64_t prefix;
    uint32_t entry;
  };
  const size_t ks = keySize_;
  const size_t head = std::min<size_t>(ks, 8);
  std::vector<Item> items(recs_.size());
  for (uint32_t i = 0; i < items.size(); ++i) {
    const auto* k = reinterpret_cast<const unsigned char*>(key(i));
    uint64_t p = 0;
    for (size_t b = 0; b < 8; ++b) p = (p << 8) | (b < head ? k[b] : 0);
    items[i] = {descending ? ~p : p, i};
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (ks > 8) {
      int c = std::memcmp(key(a.entry) + 8, key(b.entry) + 8, ks - 8);
      if (descending) c = -c;
      if (c != 0) return c < 0;
    }
    return recs_[a.entry] < recs_[b.entry];
  });
  std::vector<uint32_t> order(items.size());
  for (size_t i = 0; i < items.size(); ++i) order[i] = items[i].entry;
  return order;
}

namespace {

void checkHeaderFields(const std::string& displayPath, const NtxHeaderFields& head, const NtxKeySet& keys) {
  if (head.keySize == 0 || head.keySize > ntx::kMaxKeySize || keys.keySize() != head.keySize)
    throw XbaseError("Invalid index key size.", displayPath);
  if (head.keyExpr.size() >= ntx::kKeyExprBytes || head.forExpr.size() >= ntx::kForExprBytes)
    throw XbaseError("Index expression too long.", displayPath);
}

// Gives the sink every page of the tree, leaves to the last, and fills
// header with the header page.
void buildNtx(const std::string& displayPath, const NtxHeaderFields& head, const NtxKeySet& keys, PageSink& sink,
              unsigned char (&header)[ntx::kPageSize]) {
  checkHeaderFields(displayPath, head, keys);
  const size_t itemSize = head.keySize + ntx::kItemHeader;
  const uint16_t maxItems = ntx::maxItemsFor(itemSize);

  // Index order, duplicates dropped for a unique index (the first record of each key stays).
  std::vector<uint32_t> order = keys.sortedOrder(head.descending);
  if (head.unique && !order.empty()) {
    size_t out = 1;
    for (size_t i = 1; i < order.size(); ++i)
      if (std::memcmp(keys.key(order[i]), keys.key(order[out - 1]), head.keySize) != 0) order[out++] = order[i];
    order.resize(out);
  }

  const size_t firstItem = ntx::kOffItemOffsets + 2 * (maxItems + 1u);
  unsigned char page[ntx::kPageSize];
  auto startPage = [&] {
    std::memset(page, 0, sizeof page);
    for (size_t j = 0; j <= maxItems; ++j) put16(page + ntx::kOffItemOffsets + 2 * j, static_cast<uint32_t>(firstItem + j * itemSize));
  };
  auto item = [&](size_t j) { return page + firstItem + j * itemSize; };

  // A level: its keys (entry numbers) and, above the leaves, one child page per key plus one.
  std::vector<uint32_t> levelKeys = std::move(order);
  std::vector<uint32_t> levelChildren;
  uint32_t root = 0;
  while (true) {
    const std::vector<uint32_t> sizes = pageSizes(levelKeys.size(), maxItems);
    std::vector<uint32_t> upKeys, upChildren;
    size_t k = 0;  // next key of the level
    for (size_t p = 0; p < sizes.size(); ++p) {
      startPage();
      put16(page + ntx::kOffItemCount, sizes[p]);
      for (size_t j = 0; j < sizes[p]; ++j, ++k) {
        unsigned char* it = item(j);
        put32(it, levelChildren.empty() ? 0 : levelChildren[k]);
        put32(it + 4, keys.recNo(levelKeys[k]));
        std::memcpy(it + ntx::kItemHeader, keys.key(levelKeys[k]), head.keySize);
      }
      put32(item(sizes[p]), levelChildren.empty() ? 0 : levelChildren[k]);
      upChildren.push_back(sink.nextOffset());
      sink.append(page);
      if (p + 1 < sizes.size()) upKeys.push_back(levelKeys[k++]);  // the separator goes up
    }
    if (sizes.size() == 1) {
      root = upChildren[0];
      break;
    }
    levelKeys = std::move(upKeys);
    levelChildren = std::move(upChildren);
  }
  sink.finish();

  unsigned char* h = header;
  std::memset(h, 0, ntx::kPageSize);
  put16(h + ntx::kOffSignature, head.forExpr.empty() ? ntx::kSignature : ntx::kSignatureWithFor);
  put16(h + ntx::kOffVersion, ntx::kVersion);
  put32(h + ntx::kOffRoot, root);
  put32(h + ntx::kOffNextFree, 0);
  put16(h + ntx::kOffItemSize, static_cast<uint32_t>(itemSize));
  put16(h + ntx::kOffKeySize, head.keySize);
  put16(h + ntx::kOffKeyDecimals, head.keyDecimals);
  put16(h + ntx::kOffMaxItems, maxItems);
  put16(h + ntx::kOffHalfPage, maxItems / 2u);
  std::memcpy(h + ntx::kOffKeyExpr, head.keyExpr.data(), head.keyExpr.size());
  h[ntx::kOffUnique] = head.unique ? 1 : 0;
  h[ntx::kOffDescending] = head.descending ? 1 : 0;
  std::memcpy(h + ntx::kOffForExpr, head.forExpr.data(), head.forExpr.size());
}

}  // namespace

void writeNtx(const std::string& displayPath, const fs::path& diskPath, const NtxHeaderFields& head,
              const NtxKeySet& keys) {
  checkHeaderFields(displayPath, head, keys);
  fs::path tempPath;
  const int fd = os::createTemporaryFile(diskPath, tempPath);
  if (fd < 0) throw XbaseError("Unable to create index.", displayPath);
  bool closed = false;
  try {
    FileSink sink(fd, displayPath);
    unsigned char h[ntx::kPageSize];
    buildNtx(displayPath, head, keys, sink, h);
    if (!os::writeAt(fd, h, sizeof h, 0)) sink.fail();
    if (!os::syncFile(fd)) sink.fail();
    closed = true;
    if (!os::closeFile(fd)) sink.fail();
  } catch (...) {
    if (!closed) os::closeFile(fd);
    std::error_code ec;
    fs::remove(tempPath, ec);
    throw;
  }
  if (!os::replaceFile(tempPath, diskPath)) {
    std::error_code ec;
    fs::remove(tempPath, ec);
    throw XbaseError("Unable to create index.", displayPath);
  }
  noteTableFileWritten();
}

std::vector<unsigned char> ntxImage(const std::string& displayPath, const NtxHeaderFields& head,
                                    const NtxKeySet& keys) {
  std::vector<unsigned char> image;
  ImageSink sink(image, displayPath);
  // Room for the tree at once: full leaves, about one parent per maxItems
  // pages above them, and the header.
  const size_t perPage = std::max<size_t>(1, ntx::maxItemsFor(head.keySize + ntx::kItemHeader));
  const size_t leaves = keys.size() / perPage + 2;
  image.reserve((leaves + leaves / perPage + 8) * ntx::kPageSize);
  unsigned char h[ntx::kPageSize];
  buildNtx(displayPath, head, keys, sink, h);
  std::memcpy(image.data(), h, sizeof h);
  return image;
}

}  // namespace kebank::xbase
