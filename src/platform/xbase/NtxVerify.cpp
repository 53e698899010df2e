#include "platform/xbase/NtxVerify.h"

#include <algorithm>
#include <unordered_set>

#include "platform/os/Path.h"
#include "platform/xbase/DbfFile.h"
#include "platform/xbase/DbfFormat.h"
#include "platform/xbase/Expression.h"
#include "platform/xbase/NtxFormat.h"
#include "platform/xbase/NtxIndex.h"
#include "platform/xbase/NtxRules.h"
#include "platform/xbase/XbaseError.h"

namespace kebank::xbase {
namespace {

// Opens the table and reads every record; a damaged table leaves its
// finding in r and gives nullptr.
std::unique_ptr<DbfFile> openChecked(const std::string& tablePath, VerifyResult& r) {
  try {
    auto table = DbfFile::open(tablePath, os::resolvePath(tablePath));
    const DbfHeader& h = table->header();
    const uint32_t per = std::max<uint32_t>(1, 65536 / h.recordLength);
    std::vector<char> buf(static_cast<size_t>(per) * h.recordLength);
    for (uint32_t n = 1; n <= h.recCount;) {
      const uint32_t got = table->readRecords(n, per, buf.data());
      if (got == 0) throw XbaseError("Read error.", tablePath);
      n += got;
      r.keys += got;
    }
    return table;
  } catch (const DamagedTableError& e) {
    r.problems.push_back(e.what());
    return nullptr;
  }
}

}  // namespace

VerifyResult verifyTable(const std::string& tablePath) {
  VerifyResult r;
  openChecked(tablePath, r);
  return r;
}

VerifyResult verifyIndex(const std::string& tablePath, const std::string& indexPath, size_t maxProblems) {
  VerifyResult r;
  auto add = [&](const std::string& p) {
    if (r.problems.size() < maxProblems) r.problems.push_back(p);
    else if (r.problems.size() == maxProblems) r.problems.push_back("... more problems not listed");
  };
  auto table = openChecked(tablePath, r);
  if (!table) return r;
  r.keys = 0;
  std::unique_ptr<NtxIndex> index;
  try {
    index = NtxIndex::open(indexPath, os::resolvePath(indexPath), tablePath);
  } catch (const DamagedIndexError& e) {
    add("damaged: " + e.detail);
    return r;
  }
  const DbfHeader& h = table->header();
  const NtxHeader& nh = index->header();
  IndexRules rules(nh, h);
  // The tree is still walked: its pages and order are checked without the table.
  if (!rules.provable()) add(rules.unprovable());

  std::vector<char> seen(static_cast<size_t>(h.recCount) + 1, 0);
  std::vector<char> rec(h.recordLength);
  std::string computed, prev;
  try {
    NtxIndex::Pos p;
    for (bool ok = index->first(p); ok; ok = index->next(p)) {
      ++r.keys;
      const std::string k(index->key(p));
      const uint32_t n = index->recNo(p);
      if (r.keys > 1) {
        if (const char* fault = rules.orderFault(*index, prev, k, 1))
          add("key " + std::to_string(r.keys) + " (" + hexBytes(k) + ") " + fault);
      }
      prev = k;
      if (n < 1 || n > h.recCount) {
        add("key " + hexBytes(k) + " names record " + std::to_string(n) + ", beyond the table's " +
            std::to_string(h.recCount));
        continue;
      }
      if (seen[n]) add("record " + std::to_string(n) + " has more than one key");
      seen[n] = 1;
      if (rules.provable()) {
        table->readRecord(n, rec.data());
        const EvalContext ctx{rec.data(), n};
        if (!rules.matches(ctx, k)) {
          rules.keyOf(ctx, computed);
          add("record " + std::to_string(n) + " has key " + hexBytes(k) + " in the index but " + hexBytes(computed) +
              " in the table");
        }
        if (rules.excludes(ctx)) add("record " + std::to_string(n) + " is in the index, but its condition is false");
      }
    }
  } catch (const DamagedIndexError& e) {
    add("damaged: " + e.detail);
    return r;
  }
  if (!rules.provable()) return r;

  // Every live record the condition admits must be found by its own key
  // (a unique index: by an entry of its key, whichever record holds it),
  // made by the case rule the walk found the keys follow.
  for (uint32_t n = 1; n <= h.recCount; ++n) {
    if (seen[n]) continue;
    table->readRecord(n, rec.data());
    const EvalContext ctx{rec.data(), n};
    if (!rules.wants(ctx)) continue;  // never visited, a missing key does no harm
    rules.keyOf(ctx, computed);
    if (nh.unique) {
      NtxIndex::Pos p;
      if (index->lowerBound(computed, p) && index->key(p) == computed) continue;
    }
    add("record " + std::to_string(n) + " (key " + hexBytes(computed) + ") is not in the index");
  }
  return r;
}

IndexSample sampleIndex(const std::string& tablePath, const std::string& indexPath, size_t samples) {
  IndexSample s;
  auto table = DbfFile::open(tablePath, os::resolvePath(tablePath));
  const DbfHeader& h = table->header();
  s.records = h.recCount;
  auto index = NtxIndex::open(indexPath, os::resolvePath(indexPath), tablePath);
  const NtxHeader& nh = index->header();
  IndexRules rules(nh, h);
  s.unprovable = !rules.provable();
  // A condition that can be evaluated says which records must have a key;
  // a unique index must hold each distinct key of those records, and its
  // counts are of keys.
  s.conditional = (nh.unique || !nh.forExpr.empty()) && !rules.provable();
  const bool judgeCondition = !nh.forExpr.empty() && rules.provable();
  const bool byKey = nh.unique && rules.provable();

  // The index first: the keys it holds and the records they name, with the
  // sampled keys compared with their records (which teaches the rules the
  // case rule of the keys, for the keys of the records read after).
  const uint64_t every = std::max<uint64_t>(1, h.recCount / std::max<size_t>(1, samples));
  std::vector<char> keyed(static_cast<size_t>(h.recCount) + 1, 0);  // by record number
  std::unordered_set<std::string> heldKeys;
  std::vector<char> rec(h.recordLength);
  std::string prev;
  NtxIndex::Pos p;
  for (bool ok = index->first(p); ok; ok = index->next(p)) {
    const uint32_t n = index->recNo(p);
    const std::string_view k = index->key(p);
    if (s.keys > 0 && rules.orderFault(*index, prev, k, 1)) ++s.outOfOrder;
    prev.assign(k);
    if (n < 1 || n > h.recCount) {
      ++s.beyondTable;
    } else {
      keyed[n] = 1;
      if (byKey) heldKeys.insert(prev);
      if (rules.provable() && s.keys % every == 0) {
        table->readRecord(n, rec.data());
        const EvalContext r{rec.data(), n};
        if (!IndexRules::deleted(r) && (!rules.matches(r, prev) || rules.excludes(r))) ++s.keyMismatch;
      }
    }
    ++s.keys;
  }

  // Then the table: the live records (or their keys) the index must hold,
  // and how many of them it does (a record keyed twice counts once).
  std::unordered_set<std::string> wantedKeys;
  std::string computed;
  const uint32_t per = std::max<uint32_t>(1, 65536 / h.recordLength);
  std::vector<char> buf(static_cast<size_t>(per) * h.recordLength);
  for (uint32_t n = 1; n <= h.recCount;) {
    const uint32_t got = table->readRecords(n, std::min(per, h.recCount - n + 1), buf.data());
    if (got == 0) throw XbaseError("Read error.", tablePath);
    for (uint32_t i = 0; i < got; ++i) {
      const EvalContext r{buf.data() + static_cast<size_t>(i) * h.recordLength, n + i};
      if (byKey) {
        if (rules.wants(r)) {
          rules.keyOf(r, computed);
          wantedKeys.insert(computed);
        }
      } else if (judgeCondition ? rules.wants(r) : !IndexRules::deleted(r)) {
        ++s.liveRecords;
        s.liveKeyed += keyed[n + i];
      }
    }
    n += got;
  }
  if (byKey) {
    s.liveRecords = static_cast<uint32_t>(wantedKeys.size());
    for (const std::string& k : wantedKeys) s.liveKeyed += static_cast<uint32_t>(heldKeys.count(k));
  }
  return s;
}

}  // namespace kebank::xbase
