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

// The table against itself: its header, its size and every record's flag.
// A finding is the message a run would stop with (Windows-1251, naming the
// table); keys counts the records read. A table that cannot be opened at all
// throws XbaseError.
VerifyResult verifyTable(const std::string& tablePath);

// The table first (as verifyTable; its finding ends the check), then the
// index. Paths are opened read-only. Index problems are plain ASCII
// sentences (keys in hex). An index that cannot be opened throws XbaseError.
VerifyResult verifyIndex(const std::string& tablePath, const std::string& indexPath, size_t maxProblems = 20);

}  // namespace kebank::xbase
