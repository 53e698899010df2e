// Errors that end an operation and travel to whoever started it. Messages are
// Windows-1251 texts, shown to the user as they stand. Every error the module
// throws is a KeBankError; errorText turns any exception into the user's text.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace kebank {

class KeBankError : public std::runtime_error {
 public:
  // The whole message as the user sees it; nothing more is known apart.
  explicit KeBankError(const std::string& message);
  // A failure about one file: message is the whole text as the user sees it,
  // failed what went wrong, file the file as shown (may be empty) and reason
  // the system's reason (may be empty), all Windows-1251.
  KeBankError(const std::string& message, std::string failed, std::string file, std::string reason);

  // What failed: the message without the file and the reason where those are
  // known apart, else the whole message.
  const std::string& failed() const noexcept { return parts_->failed; }
  const std::string& file() const noexcept { return parts_->file; }
  const std::string& reason() const noexcept { return parts_->reason; }

 private:
  struct Parts {
    std::string failed, file, reason;
  };
  // Shared, so that copying the exception as it travels cannot throw.
  std::shared_ptr<const Parts> parts_;
};

// An input/output error of the file layer (a file that cannot be opened,
// written or created). The message names the file.
struct IoError : KeBankError {
  using KeBankError::KeBankError;
};

// A command line that names what the installation does not hold, found once
// the run has looked (batch exit code 2). The message says what to correct.
struct UsageError : KeBankError {
  using KeBankError::KeBankError;
};

namespace os {

// The user's text (Windows-1251) for any exception: a KeBankError's message
// as it stands; an error of the standard library or of the system in the
// module's words, with the system's reason in its own language and the
// library's English detail, if any, after the module's sentence.
std::string errorText(const std::exception& e);
// The same for whatever was caught; an exception of no standard kind gets the
// module's general sentence.
std::string errorText(const std::exception_ptr& error);

}  // namespace os

}  // namespace kebank
