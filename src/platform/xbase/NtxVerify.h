// Consistency check of an index against its table: keys in order, every
// entry naming an existing record with the key that record gives, every
// record that should have a key found by it, and no page out of range.
#pragma once

#include <string>
#include <vector>

namespace kebank::xbase {

struct VerifyResult {
  std::vector<std::string> problems;  // empty: the index is sound
  size_t keys = 0;                    // entries walked
};

// Paths are opened read-only. Problems are plain ASCII sentences (keys in
// hex). A table or index that cannot be opened at all throws XbaseError.
VerifyResult verifyIndex(const std::string& tablePath, const std::string& indexPath, size_t maxProblems = 20);

}  // namespace kebank::xbase
