// Opening the module's own files so that nothing planted in their place can
// redirect or stall the run: the last component of the path is never
// followed when it is a symbolic link, and anything but a regular file (a
// FIFO, a device, a directory) is refused at once instead of being waited on.
// Every reader and writer of the work files, the settings files, the copies
// and the report goes through here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kebank::os {

enum class FileAccess {
  Read,       // an existing file, read only
  Update,     // an existing file, written in place (no truncation on open)
  Append,     // created when missing, every write at the end
};

// Opens path for the access and returns the descriptor (close-on-exec, in
// blocking mode). Throws kebank::IoError naming the file when it cannot be
// opened, is a symbolic link, or is not a regular file.
int openRegularFile(const std::filesystem::path& path, FileAccess access, mode_t createMode = 0644);

// Identity and change marks of a regular file, to notice a change on disk.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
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

// Writes bytes to an open descriptor from its current position; false on
// failure with errno set.
bool writeAll(int fd, std::string_view bytes);

// Reads up to size bytes (retrying an interrupted call); -1 on failure with
// errno set, 0 at the end.
long readSome(int fd, char* buffer, size_t size);

// Closes the descriptor; false when the system reports a (write) failure.
bool closeFile(int fd);

// Closes a descriptor when it goes out of scope.
struct FdCloser {
  int fd;
  ~FdCloser();
};

}  // namespace kebank::os
