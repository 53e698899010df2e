/*
 * Opens a dBase III table read-only, checks its header against the file, and serves positioned
 * record reads through a page store. openIfExists opens the file and takes its stamp (device,
 * inode, size, mtime), then looks that stamp up in a process-wide header cache under a mutex. Only
 * on a miss does it read the fixed 32 bytes, the whole header and the file's last byte, and hand
 * them to parseDbfHeader. The parsed header is immutable and shared between the cache and every
 * DbfFile opened on the same unchanged file. readRecord and readRecords take their offsets from
 * that header and refuse any record whose first byte is not a deletion flag.
 */
#include "platform/xbase/DbfFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/os/Path.h"
#include "platform/os/SafeFile.h"
#include "platform/xbase/DbfFormat.h"
#include "platform/xbase/ByteIo.h"
#include "platform/text/CodePage.h"
#include "platform/xbase/XbaseError.h"

namespace kebank::xbase {
namespace {


// Never returns; the UTF-8 message is converted with text::w before it is attached to the path.
[[noreturn]] void corrupt(const std::string& path, const char* whatUtf8) {
  throw DamagedTableError(path, text::w(whatUtf8));
}

// Upper-cases ASCII only: every byte outside a..z, including code-page letters, passes unchanged,
// so such names match byte for byte.
std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Parsed headers of files opened before, keyed by identity and stamp.
struct HeaderKey {
  // Every part must match for a hit, so a rewrite that changes the size or mtime misses, and so
  // does another file with a different device or inode.
  uint64_t dev;
  uint64_t ino;
  int64_t size;
  int64_t mtimeNs;
  bool operator==(const HeaderKey&) const = default;
};
struct HeaderKeyHash {
  size_t operator()(const HeaderKey& k) const {
    // Mixes the four parts into one value; a collision only lengthens a bucket scan, because
    // operator== compares every part.
    return std::hash<uint64_t>()(static_cast<uint64_t>(k.ino) * 1000003u ^ static_cast<uint64_t>(k.size) ^
                                 static_cast<uint64_t>(k.mtimeNs) * 31u ^ static_cast<uint64_t>(k.dev));
  }
};
// Held only for the lookup and for the insert, never during file reads, so two threads may both
// parse one header; the second emplace then finds the key and inserts nothing.
std::mutex gCacheMutex;
std::unordered_map<HeaderKey, std::shared_ptr<const DbfHeader>, HeaderKeyHash> gCache;
// At this size the whole cache is emptied rather than one entry evicted; headers still used by
// open DbfFile objects live on through their shared_ptr.
constexpr size_t kMaxCachedHeaders = 256;


}  // namespace

// byName keys are upper case, so a name with no lower-case ASCII letter goes straight to the
// transparent lookup without allocating; otherwise an upper-cased copy is looked up, e.g. "Name"
// as "NAME".
int DbfHeader::fieldIndex(std::string_view name) const {
  const bool upper = std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  auto it = upper ? byName.find(name) : byName.find(upperAscii(name));
  return it == byName.end() ? -1 : it->second;
}

// Walks the descriptors from byte 32 up to 0x0D and accumulates field offsets, then checks the
// padding, the record length and the file size in that order; size is the count of header bytes
// actually read.
std::shared_ptr<const DbfHeader> parseDbfHeader(const unsigned char* d, size_t size, uint64_t fileSize,
                                                const std::string& path, int lastByte) {
  using namespace dbf;
  if (size < kFileHeaderSize) corrupt(path, "файл короче заголовка");
  auto h = std::make_shared<DbfHeader>();
  h->version = d[kOffVersion];
  // Only the low three bits are tested, so 0x83 with its memo bit set passes as well as 0x03.
  if ((h->version & 0x07) != kVersionDbase3) corrupt(path, "это не таблица dBase III");
  // The stored byte is years since 1900, e.g. 124 gives 2024.
  h->updateYear = 1900 + d[kOffUpdateYear];
  h->updateMonth = d[kOffUpdateMonth];
  h->updateDay = d[kOffUpdateDay];
  h->headerRecCount = le32(d + kOffRecordCount);
  h->headerLength = le16(d + kOffHeaderLength);
  h->recordLength = le16(d + kOffRecordLength);
  // Checked against both the file size and the bytes read, so every later d[pos] index stays
  // within the buffer.
  if (h->headerLength > fileSize || h->headerLength > size) corrupt(path, "файл короче, чем указано в заголовке");

  // Field descriptors run up to the 0x0D terminator, which must stand inside
  // the header the header length gives.
  uint32_t offset = 1;
  size_t pos = kFileHeaderSize;
  for (; pos < h->headerLength && d[pos] != static_cast<unsigned char>(kFieldTerminator);
       pos += kFieldDescriptorSize) {
    // Requires room for the descriptor plus at least the terminator: with header length 64, the
    // descriptor at 32 fails because 32 + 32 = 64 leaves no byte for 0x0D.
    if (pos + kFieldDescriptorSize >= h->headerLength)
      corrupt(path, "длина заголовка не соответствует числу полей");
    const unsigned char* f = d + pos;
    FieldLayout fl;
    size_t n = 0;
    while (n < kMaxFieldNameLength && f[kOffFieldName + n] != 0) ++n;
    fl.def.name = upperAscii(std::string_view(reinterpret_cast<const char*>(f), n));
    if (fl.def.name.empty()) corrupt(path, "поле без имени");
    fl.def.type = static_cast<char>(f[kOffFieldType]);
    if (fl.def.type >= 'a' && fl.def.type <= 'z') fl.def.type = static_cast<char>(fl.def.type - 'a' + 'A');
    fl.def.width = f[kOffFieldLength];
    fl.def.decimals = f[kOffFieldDecimals];
    fl.length = fl.def.width;
    // Clipper keeps the high byte of a long text field's width in the decimals byte.
    if (fl.def.type == 'C' && fl.def.decimals != 0) {
      // Example: width byte 44 with decimals byte 1 gives a stored length of 44 + 256 = 300, while
      // def.width keeps only the low byte 44.
      fl.length = fl.def.width + 256u * fl.def.decimals;
      fl.def.decimals = 0;
    }
    if (fl.length == 0) corrupt(path, "поле нулевой ширины");
    fl.offset = offset;
    offset += fl.length;
    // Checked after each field, so the running offset is refused as soon as it passes 65535.
    if (offset > kMaxRecordLength) corrupt(path, "длина записи не соответствует полям");
    // A repeated name keeps the index of its first occurrence, while both copies stay in fields
    // and layout.
    if (h->byName.count(fl.def.name) == 0) h->byName.emplace(fl.def.name, static_cast<int>(h->layout.size()));
    h->fields.push_back(fl.def);
    h->layout.push_back(std::move(fl));
    if (h->layout.size() > kMaxFields) corrupt(path, "слишком много полей");
  }
  // The loop also stops when pos reaches the header length without meeting 0x0D; that case is
  // refused here.
  if (pos >= h->headerLength) corrupt(path, "длина заголовка не соответствует числу полей");
  if (h->layout.empty()) corrupt(path, "нет полей");
  // dBase writes the terminator last (header length 32 + 32 x fields + 1),
  // Clipper and Harbour add one 0x00; padding after it is 0x00 (or an
  // end-of-file byte), never a record's deletion flag. A header length that
  // points elsewhere would shift every record.
  for (size_t i = pos + 1; i < h->headerLength; ++i)
    if (d[i] != 0 && d[i] != static_cast<unsigned char>(kEndOfFile))
      corrupt(path, "длина заголовка не соответствует числу полей");
  // The stored record length must equal 1 plus the sum of all field lengths.
  if (h->recordLength != offset) corrupt(path, "длина записи не соответствует полям");

  // The file holds exactly the records the header counts, then at most the
  // end-of-file byte 0x1A. A table cut short or grown past its count is
  // refused: its records cannot be told from a torn copy.
  const uint64_t data = h->headerLength + static_cast<uint64_t>(h->headerRecCount) * h->recordLength;
  if (fileSize < data) corrupt(path, "файл короче, чем указано в заголовке");
  // Allowed sizes are exactly data, or data + 1 when the last byte is 0x1A; with lastByte -1
  // (unknown) the extra byte is refused.
  if (fileSize > data + 1 || (fileSize == data + 1 && lastByte != static_cast<unsigned char>(kEndOfFile)))
    corrupt(path, "файл длиннее, чем указано в заголовке");
  h->recCount = h->headerRecCount;
  return h;
}

std::unique_ptr<DbfFile> DbfFile::open(const std::string& displayPath, const std::filesystem::path& diskPath) {
  auto f = openIfExists(displayPath, diskPath);
  if (!f) throw XbaseError("Table does not exist.\rFile or directory does not exist.", displayPath);
  return f;
}

// A missing file gives nullptr, a non-regular file throws its own message, and every other open
// failure throws "Unable to open table.".
std::unique_ptr<DbfFile> DbfFile::openIfExists(const std::string& displayPath, const std::filesystem::path& diskPath) {
  const os::ReadOpen o = os::openForReadingFollowingLinks(diskPath);
  if (o.outcome == os::ReadOpen::Missing) return nullptr;
  if (o.outcome == os::ReadOpen::NotRegular) throw XbaseError(os::notRegularFileMessage(os::shownPath(displayPath)));
  if (o.outcome != os::ReadOpen::Opened) throw XbaseError("Unable to open table.", displayPath);
  const int fd = o.fd;
  std::unique_ptr<DbfFile> f(new DbfFile);
  // From here f owns the descriptor, so a corrupt() throw below destroys f and its destructor
  // closes fd.
  f->fd_ = fd;
  f->path_ = displayPath;
  f->diskPath_ = diskPath;
  f->stamp_ = o.stamp;
  // The page store is sized from the stamp taken at open, not from the header.
  f->pages_ = std::make_unique<PagedFile>(fd, static_cast<uint64_t>(o.stamp.size));
  const HeaderKey key{o.stamp.dev, o.stamp.ino, o.stamp.size, o.stamp.mtimeNs};
  {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    auto it = gCache.find(key);
    if (it != gCache.end()) {
      f->header_ = it->second;
      return f;
    }
  }
  // The header length field bounds the bytes to read; first the fixed part.
  unsigned char fixed[dbf::kFileHeaderSize];
  size_t got = 0;
  os::readAt(fd, fixed, sizeof fixed, 0, &got);
  if (got < sizeof fixed) corrupt(displayPath, "файл короче заголовка");
  const size_t headerLength = le16(fixed + dbf::kOffHeaderLength);
  // Never below 32 bytes, so parseDbfHeader can read the fixed part even when the stored header
  // length is smaller; its own checks then refuse that length.
  std::vector<unsigned char> buf(std::max<size_t>(headerLength, sizeof fixed));
  // got may fall short on a short file, and parseDbfHeader is given only the byte count actually
  // read.
  os::readAt(fd, buf.data(), buf.size(), 0, &got);
  unsigned char last = 0;
  // The last byte decides whether one byte past the records is an allowed 0x1A; -1 for an empty
  // file or a failed read.
  const int lastByte = o.stamp.size > 0 && os::readAt(fd, &last, 1, static_cast<uint64_t>(o.stamp.size) - 1) ? last : -1;
  f->header_ = parseDbfHeader(buf.data(), got, static_cast<uint64_t>(o.stamp.size), displayPath, lastByte);
  std::lock_guard<std::mutex> lock(gCacheMutex);
  if (gCache.size() >= kMaxCachedHeaders) gCache.clear();
  gCache.emplace(key, f->header_);
  return f;
}

DbfFile::~DbfFile() {
  pages_.reset();
  if (fd_ >= 0) os::closeFile(fd_);
}

void DbfFile::dropPages() {
  pages_->dropPages();
  restampAfterDrop(diskPath_, stamp_);
}

bool DbfFile::sameOnDisk() const {
  os::FileStamp now;
  return os::regularFileStamp(diskPath_, now) && now == stamp_;
}

void DbfFile::checkFlags(uint32_t recNo, const char* buf, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i) {
    // The flag of record recNo + i is i record lengths into buf.
    const char flag = buf[static_cast<size_t>(i) * header_->recordLength];
    if (flag != dbf::kLiveFlag && flag != dbf::kDeletedFlag)
      throw DamagedTableError(path_, text::w("запись ") + std::to_string(recNo + i) + text::w(" без признака удаления"));
  }
}

void DbfFile::readRecord(uint32_t recNo, char* buf) const {
  // Record numbers are 1-based; 0 and anything past recCount are refused before any offset is
  // formed.
  if (recNo < 1 || recNo > header_->recCount) throw XbaseError("Record out of range.", path_);
  // Example: header length 98 and record length 50 put record 3 at 98 + 2 * 50 = 198.
  const uint64_t off = header_->headerLength + static_cast<uint64_t>(recNo - 1) * header_->recordLength;
  if (!pages_->readAt(buf, header_->recordLength, off))
    throw XbaseError("Read error.", path_);
  checkFlags(recNo, buf, 1);
}

uint32_t DbfFile::readRecords(uint32_t recNo, uint32_t count, char* buf) const {
  if (recNo < 1 || recNo > header_->recCount) return 0;
  // Clamped to the records left: recCount 10, recNo 8 and count 5 read 3.
  count = std::min<uint32_t>(count, header_->recCount - recNo + 1);
  const uint64_t off = header_->headerLength + static_cast<uint64_t>(recNo - 1) * header_->recordLength;
  size_t got = 0;
  // A failed read is an error only when not even one whole record arrived; otherwise the whole
  // records are returned and a partial tail is ignored.
  if (!pages_->readAt(buf, static_cast<size_t>(count) * header_->recordLength, off, &got) &&
      got < header_->recordLength)
    throw XbaseError("Read error.", path_);
  const auto whole = static_cast<uint32_t>(got / header_->recordLength);
  checkFlags(recNo, buf, whole);
  return whole;
}

}  // namespace kebank::xbase
