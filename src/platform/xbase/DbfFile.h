// Read side of a dBase III table: the parsed header (fields, record count,
// lengths) and positioned reads of single records. The file is
// opened read-only and shared; nothing is ever written through it.
//
// Parsed headers are cached per file identity (device, inode, size, mtime),
// so reopening an unchanged table costs one open(), one fstat() and no header
// read. Records are read through the page store (PageCache.h): each block of
// the file once while its pages are kept; the owner checks with sameOnDisk
// when the kept pages may be trusted and drops them otherwise. Every offset
// taken from the file is checked before it is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os/SafeFile.h"
#include "platform/xbase/DbfTypes.h"
#include "platform/xbase/PageCache.h"

namespace kebank::xbase {

struct FieldLayout {
  FieldDef def;
  uint32_t offset = 0;  // from the start of the record (the deletion flag is byte 0)
  uint32_t length = 0;  // stored bytes (Clipper text fields may exceed 255)
};

// Hash of field names that also takes a string_view, so that a name already
// in upper case is looked up without a copy.
struct FieldNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct DbfHeader {
  uint8_t version = 0;
  int updateYear = 0, updateMonth = 0, updateDay = 0;
  uint32_t headerRecCount = 0;  // as stored
  uint32_t recCount = 0;        // records in the file: the file is refused unless it holds exactly these
  uint32_t headerLength = 0;
  uint32_t recordLength = 0;
  std::vector<FieldLayout> layout;
  std::vector<FieldDef> fields;
  std::unordered_map<std::string, int, FieldNameHash, std::equal_to<>> byName;  // upper-case name -> index

  int fieldIndex(std::string_view name) const;  // -1 when missing; any letter case
};

// Parses a header from its bytes and checks the table against itself: the
// header length against the field count, the record length against the
// fields, the file size (lastByte is the file's last byte, -1 if unknown)
// against the record count. Throws DamagedTableError naming path.
std::shared_ptr<const DbfHeader> parseDbfHeader(const unsigned char* data, size_t size, uint64_t fileSize,
                                                const std::string& path, int lastByte);

class DbfFile {
 public:
  // Opens path read-only (path as on disk). Throws XbaseError with the
  // engine's texts for a missing or unreadable file.
  static std::unique_ptr<DbfFile> open(const std::string& displayPath, const std::filesystem::path& diskPath);
  // As open, but a file that does not exist gives nullptr.
  static std::unique_ptr<DbfFile> openIfExists(const std::string& displayPath, const std::filesystem::path& diskPath);
  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const DbfHeader& header() const { return *header_; }
  // Reads record recNo (1-based) into buf (recordLength bytes). Throws on I/O
  // error or a record beyond the end of the file, and DamagedTableError for a
  // record whose first byte is not a deletion flag (' ' or '*').
  void readRecord(uint32_t recNo, char* buf) const;
  // Reads count consecutive records starting at recNo; returns how many were read.
  uint32_t readRecords(uint32_t recNo, uint32_t count, char* buf) const;
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // True when the path still names the file that was opened, with the size
  // and change times it had then (one look at the disk).
  bool sameOnDisk() const;
  // Forgets the kept pages: the next reads go to the disk, and sameOnDisk
  // compares with the file as it is now. The header stays as it was read.
  void dropPages();
  uint64_t blocksRead() const { return pages_->blocksRead(); }

 private:
  DbfFile() = default;
  void checkFlags(uint32_t recNo, const char* buf, uint32_t count) const;
  int fd_ = -1;
  std::string path_;
  std::filesystem::path diskPath_;
  os::FileStamp stamp_;
  std::shared_ptr<const DbfHeader> header_;
  std::unique_ptr<PagedFile> pages_;
};

}  // namespace kebank::xbase
