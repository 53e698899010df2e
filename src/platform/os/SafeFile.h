// Opening the module's own files so that nothing planted in their place can
// redirect or stall the run: the last component of the path is never
// followed when it is a symbolic link, and anything but a regular file (a
// FIFO, a device, a directory) is refused at once instead of being waited on.
// Every reader and writer of the work files, the settings files, the copies
// and the report goes through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kebank::os {

enum class FileAccess {
  Read,       // an existing file, read only
  Update,     // an existing file, written in place (no truncation on open)
  Append,     // created when missing, every write at the end
  ReadWrite,  // created when missing, read and written in place (no truncation on open)
};

// Files are handled through descriptors: POSIX file descriptors, and on
// Windows C runtime descriptors over HANDLEs opened here (every read and
// write goes through the functions below, never through the C runtime).
// Tables, indexes and the module's files are opened sharing reading and
// writing with other programs, as the payroll program holds them open.

// Opens path for the access and returns the descriptor (close-on-exec, in
// blocking mode). Throws kebank::IoError naming the file when it cannot be
// opened, is a symbolic link, or is not a regular file.
int openRegularFile(const std::filesystem::path& path, FileAccess access, unsigned createMode = 0644);

// Identity and change marks of a regular file, to notice a change on disk.
struct FileStamp {
  uint64_t dev = 0;  // device (POSIX), volume serial number (Windows)
  uint64_t ino = 0;  // inode (POSIX), file index (Windows)
  int64_t size = -1;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// Opening an existing file for reading with every symbolic link on the way
// followed: for the payroll program's tables and indexes, whose data
// directory may legitimately be reached through links. Anything but a
// regular file at the end (a FIFO, a device, a directory) is refused at once,
// never opened or waited on.
struct ReadOpen {
  enum Outcome { Opened, Missing, NotRegular, Failed };
  Outcome outcome = Failed;
  int fd = -1;         // Opened: the descriptor (close-on-exec, blocking)
  FileStamp stamp;     // Opened: the file's identity and size
};
ReadOpen openForReadingFollowingLinks(const std::filesystem::path& path);

// The module's message for a path where something other than a regular file
// stands; shownName is the file's name as the user knows it.
std::string notRegularFileMessage(const std::string& shownName);

// What stands at a path, without following a link there.
enum class PathKind { Missing, Regular, Link, Other };
PathKind pathKind(const std::filesystem::path& path);

// Throws kebank::IoError naming the file unless the path is missing or a
// regular file (a link, FIFO, device or directory is refused).
void requireRegularOrMissing(const std::filesystem::path& path);

// An output that may replace an earlier one of its own kind only: missing,
// or a regular file whose first bytes are `magic` ("%PDF-"). Anything else,
// a table, a settings file, a library, a link or a FIFO, is refused with
// kebank::IoError naming the file.
void requireReplaceableOutput(const std::filesystem::path& path, std::string_view magic);

// Reads a whole regular file (see openRegularFile). exists is false, and the
// result empty, when nothing is there.
std::string readRegularFile(const std::filesystem::path& path, bool& exists);

// The file a path finally names, every symbolic link on the way followed;
// the path unchanged when it does not lead to an existing file.
std::filesystem::path followLinks(const std::filesystem::path& path);

// Gives the owner write permission on an existing regular file (a link is
// left alone); nothing happens to anything else.
void clearReadOnly(const std::filesystem::path& path);

// Removes a regular file, its read-only flag cleared first; nothing happens
// when the path is missing. A link, FIFO, device or directory in its place is
// refused with kebank::IoError naming the file and left as it is (a link is
// neither removed nor acted through). Returns false when the file could not
// be removed.
bool removeRegularFile(const std::filesystem::path& path);

// True when the process may write to the existing file at path and the file
// has some write permission (one without any is read-only, even for root).
bool isWritableFile(const std::filesystem::path& path);

// False when path (links followed) is not an existing regular file.
bool regularFileStamp(const std::filesystem::path& path, FileStamp& stamp);
// The same for a regular file or a directory (a directory's stamp changes
// when entries are added or removed).
bool anyFileStamp(const std::filesystem::path& path, FileStamp& stamp);

// Stores new content for a file that other programs own and that may be
// reached through links (the settings files). The path's links are
// followed, so a link stays a link and the file is changed where it lives.
// The file is replaced atomically (a complete new file renamed over it,
// keeping its permissions) when that keeps everything the file is: it is
// not hard-linked, it belongs to this user and group, and its directory is
// writable. Otherwise the content, built whole beforehand, is written over
// the file in place, truncated and flushed: owner, group, permissions and
// every other name of it stay. In-place writing is not atomic: a crash
// during the one write of a few kilobytes can leave the file torn, which is
// the price of keeping a file that cannot be replaced.
// Throws kebank::IoError naming the file; a link, FIFO or device at the
// final place is refused.
void storeFile(const std::filesystem::path& path, std::string_view bytes);

// The primitives below report a failure by their result; the reason is then
// SystemError::last() (platform/os/SystemError.h), taken at once.

// Writes bytes to an open descriptor from its current position (at the end
// for FileAccess::Append).
bool writeAll(int fd, std::string_view bytes);

// Reads up to size bytes (retrying an interrupted call); -1 on failure, 0 at
// the end.
long readSome(int fd, char* buffer, size_t size);

// Reads up to size bytes at offset off; -1 on failure, 0 at the end.
long readSomeAt(int fd, char* buffer, size_t size, uint64_t off);

// Reads n bytes at offset off, retrying short reads. False on an error or at
// the end of the file; *got (when given) tells how many arrived.
bool readAt(int fd, void* buffer, size_t n, uint64_t off, size_t* got = nullptr);
// Writes n bytes at offset off.
bool writeAt(int fd, const void* buffer, size_t n, uint64_t off);
// Sets the file's length.
bool truncateFile(int fd, uint64_t size);
// Flushes the file's data to the disk.
bool syncFile(int fd);

// Closes the descriptor; false when the system reports a (write) failure.
bool closeFile(int fd);

// Creates a new file under temporarySibling(path) for reading and writing
// (permissions as for any new file of this user) and returns its descriptor;
// tmp receives its name. -1 when it cannot be created.
int createTemporaryFile(const std::filesystem::path& path, std::filesystem::path& tmp);

// Renames the complete file from over to, atomically, flushing the rename to
// the disk (MoveFileExW with write-through on Windows, where a target that
// another program holds open is retried for about two seconds). False on
// failure.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Closes a descriptor when it goes out of scope.
struct FdCloser {
  int fd;
  ~FdCloser();
};

}  // namespace kebank::os
