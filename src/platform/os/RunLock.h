// One run at a time per program directory. The work files of a run
// (man.txt, pdv.txt, zure.dbf, ved.frp) have fixed names there, so two runs
// on one directory would mix their files. A run holds an exclusive operating
// system lock on a lock file in the directory for its whole life; the lock
// dies with the process, so a run that was killed never blocks the next one.
// The file itself also names the holder (login, host, process, since when)
// for the message the next run shows; its content is only informative.
// It is opened as every work file is (SafeFile.h): a symbolic link, FIFO or
// device planted under its name is refused, never written through.
//
// POSIX: an open-file-description lock (fcntl F_OFD_SETLK, or flock where
// that is missing) on the whole file. Windows: LockFileEx on one byte far
// beyond the holder's text, so that the text stays readable while locked.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kebank::os {

class RunLock {
 public:
  // Takes the lock on the file, creating it when missing, and writes the
  // holder into it. Returns nullptr when another process holds it; then
  // holder receives that process's line as written (UTF-8, may be empty).
  // Throws kebank::IoError naming the file when it cannot be opened at all,
  // or when a link, FIFO, device or directory stands in its place.
  static std::unique_ptr<RunLock> tryAcquire(const std::filesystem::path& file, std::string& holder);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  RunLock() = default;
  int fd_ = -1;  // a descriptor of platform/os/SafeFile.h
};

// The holder line this process writes: "login@host, процесс N, с dd.mm.yyyy hh:mm:ss" (UTF-8).
std::string RunLockHolderText();

// The login of the user running the process (UTF-8); empty when unknown.
std::string LoginName();

}  // namespace kebank::os
