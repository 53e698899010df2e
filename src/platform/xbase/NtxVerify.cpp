#include "platform/xbase/NtxVerify.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/Path.h"
#include "platform/xbase/DbfFile.h"
#include "platform/xbase/DbfFormat.h"
#include "platform/xbase/Expression.h"
#include "platform/xbase/NtxFormat.h"
#include "platform/xbase/NtxIndex.h"
#include "platform/xbase/XbaseError.h"

namespace kebank::xbase {
namespace {

std::string hex(std::string_view s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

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
      if (got == 0) throw XbaseError("Read error.\rFile: " + tablePath);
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

  std::unique_ptr<Expression> key, cond;
  try {
    key = Expression::parse(nh.keyExpr, h);
    if (key->type() == ValueType::Number) {
      add("numeric key: stored keys not compared with the table");
      key.reset();
    }
    if (!nh.forExpr.empty()) cond = Expression::parse(nh.forExpr, h);
  } catch (const ExprError& e) {
    add(std::string("key or condition cannot be evaluated: ") + e.what());
    key.reset();
    cond.reset();
  }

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
        const int c = index->compare(prev, k);
        if (c > 0 || (c == 0 && nh.unique)) add("key " + std::to_string(r.keys) + " (" + hex(k) + ") is out of order");
      }
      prev = k;
      if (n < 1 || n > h.recCount) {
        add("key " + hex(k) + " names record " + std::to_string(n) + ", beyond the table's " +
            std::to_string(h.recCount));
        continue;
      }
      if (seen[n]) add("record " + std::to_string(n) + " has more than one key");
      seen[n] = 1;
      if (key) {
        table->readRecord(n, rec.data());
        key->evalKey({rec.data(), n}, computed);
        computed.resize(nh.keySize, ' ');
        if (computed != k)
          add("record " + std::to_string(n) + " has key " + hex(k) + " in the index but " + hex(computed) +
              " in the table");
      }
    }
  } catch (const DamagedIndexError& e) {
    add("damaged: " + e.detail);
    return r;
  }
  if (!key) return r;

  // Every live record the condition admits must be found by its own key.
  for (uint32_t n = 1; n <= h.recCount; ++n) {
    if (seen[n]) continue;
    table->readRecord(n, rec.data());
    if (rec[0] == dbf::kDeletedFlag) continue;  // never visited, a missing key does no harm
    if (cond && !cond->evalLogical({rec.data(), n})) continue;
    key->evalKey({rec.data(), n}, computed);
    computed.resize(nh.keySize, ' ');
    if (nh.unique) {
      NtxIndex::Pos p;
      if (index->lowerBound(computed, p) && index->key(p) == computed) continue;
    }
    add("record " + std::to_string(n) + " (key " + hex(computed) + ") is not in the index");
  }
  return r;
}

IndexSample sampleIndex(const std::string& tablePath, const std::string& indexPath, size_t samples) {
  IndexSample s;
  auto table = DbfFile::open(tablePath, os::resolvePath(tablePath));
  const DbfHeader& h = table->header();
  s.records = h.recCount;
  const uint32_t per = std::max<uint32_t>(1, 65536 / h.recordLength);
  std::vector<char> buf(static_cast<size_t>(per) * h.recordLength);
  std::vector<char> live(static_cast<size_t>(h.recCount) + 1, 0);  // by record number
  for (uint32_t n = 1; n <= h.recCount;) {
    const uint32_t got = table->readRecords(n, std::min(per, h.recCount - n + 1), buf.data());
    if (got == 0) throw XbaseError("Read error.\rFile: " + tablePath);
    for (uint32_t i = 0; i < got; ++i)
      if (buf[static_cast<size_t>(i) * h.recordLength] != dbf::kDeletedFlag) {
        live[n + i] = 1;
        ++s.liveRecords;
      }
    n += got;
  }

  auto index = NtxIndex::open(indexPath, os::resolvePath(indexPath), tablePath);
  const NtxHeader& nh = index->header();
  s.conditional = nh.unique || !nh.forExpr.empty();
  std::unique_ptr<Expression> key;
  try {
    key = Expression::parse(nh.keyExpr, h);
    if (key->type() == ValueType::Number) key.reset();  // stored in the index's own number form
  } catch (const ExprError&) {
    key.reset();
  }
  const uint64_t every = std::max<uint64_t>(1, h.recCount / std::max<size_t>(1, samples));
  std::vector<char> rec(h.recordLength);
  std::string computed;
  NtxIndex::Pos p;
  for (bool ok = index->first(p); ok; ok = index->next(p)) {
    const uint32_t n = index->recNo(p);
    if (n < 1 || n > h.recCount) ++s.beyondTable;
    else if (live[n] == 1) {
      live[n] = 2;  // a record keyed twice counts once
      ++s.liveKeyed;
    }
    if (n >= 1 && n <= h.recCount && key && s.keys % every == 0) {
      table->readRecord(n, rec.data());
      if (rec[0] != dbf::kDeletedFlag) {
        key->evalKey({rec.data(), n}, computed);
        computed.resize(nh.keySize, ' ');
        if (computed != index->key(p)) ++s.keyMismatch;
      }
    }
    ++s.keys;
  }
  return s;
}

}  // namespace kebank::xbase
