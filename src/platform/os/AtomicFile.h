// Replacing a file so that readers see either the old bytes or the new ones,
// never a torn mix: the new content goes to a temporary file in the same
// directory, is flushed to disk, and is renamed over the final name.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace kebank::os {

// Writes bytes to path atomically. The temporary file is removed when
// anything fails. Keeps the permissions of an existing file. A symbolic
// link, FIFO or device under the final name is refused (kebank::IoError).
// Throws kebank::IoError naming the file when it cannot be written.
void replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Streams a new file under a temporary name beside path; commit() flushes
// it to disk and renames it over path. Destroyed without commit(), it removes
// the temporary file and leaves path as it was. Throws kebank::IoError
// naming path on any failure.
class AtomicWriter {
 public:
  explicit AtomicWriter(std::filesystem::path path);
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;

  void write(std::string_view bytes);
  void commit();

 private:
  void flushBuffer();
  std::filesystem::path path_;
  std::filesystem::path tmp_;
  int fd_ = -1;
  unsigned mode_ = 0644;
  bool committed_ = false;
  std::string buffer_;
};

// A temporary name in the directory of path, unique within this process run.
std::filesystem::path temporarySibling(const std::filesystem::path& path);

// Flushes a directory's entries (a rename into it) to disk; best effort.
void syncDirectory(const std::filesystem::path& dir);

// Removes the temporary files that temporarySibling named in dir for a
// process that no longer runs (a run killed half-way); returns how many.
size_t removeStaleTemporaries(const std::filesystem::path& dir);

// Called after the temporary file is complete and before the rename; lets a
// test simulate a crash at the worst moment. Empty in normal runs.
using BeforeRenameHook = std::function<void(const std::filesystem::path& tmp)>;
void setBeforeRenameHook(BeforeRenameHook hook);

}  // namespace kebank::os
