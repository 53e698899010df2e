// Consistency check of an index against its table, by the rules the
// cursor's proof follows (NtxRules.h): a key that can be evaluated on the
// table's fields and gives the header's key size, keys in the header's
// order, every entry naming an existing record with the key that record
// gives and meeting the condition, every record that should have a key found
// by it, and no page out of range.
#pragma once

#include <cstdint>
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

// A cheap look at whether an index still describes its table, for a check
// made before every run: the table's live records are counted (one
// sequential read of the file), the keys naming them are counted (one walk of
// the index), and about `samples` keys spread over the index are compared
// with their records. Keys of deleted records
// are normal in a Clipper index (they stay until the table is packed).
struct IndexSample {
  uint64_t keys = 0;          // entries in the index
  uint32_t records = 0;       // records in the table, deleted ones included
  uint32_t liveRecords = 0;   // records not marked deleted (and admitted by the condition)
  uint32_t liveKeyed = 0;     // entries naming one of those records
  // A unique index or a FOR condition whose rules cannot be evaluated here:
  // fewer keys are normal. A condition that can be evaluated counts in
  // liveRecords only the records it admits; a unique index counts distinct
  // keys of those records in liveRecords and the ones found in liveKeyed.
  bool conditional = false;
  bool unprovable = false;    // the key cannot be compared with the table (IndexRules)
  uint32_t outOfOrder = 0;    // keys out of the index's order (or repeated in a unique index)
  uint32_t beyondTable = 0;   // sampled and walked keys naming records past the table's end
  uint32_t keyMismatch = 0;   // sampled live records whose key is not the stored one, or that the condition leaves out
  // True when the index misses live records, names records that no longer
  // exist, holds keys the records no longer give (or records its condition
  // leaves out), or cannot be compared with its table at all.
  bool stale() const {
    return unprovable || outOfOrder > 0 || beyondTable > 0 || keyMismatch > 0 || (!conditional && liveKeyed < liveRecords);
  }
};
// Throws XbaseError (or its damaged-file forms) when either file cannot be read.
IndexSample sampleIndex(const std::string& tablePath, const std::string& indexPath, size_t samples = 64);

}  // namespace kebank::xbase
