// What an index's header promises about its entries, judged on one table.
// The cursor's proof of an index, the inspector's check and the sample made
// before sending all judge by these rules:
//   - the key expression and the FOR condition can be evaluated on the
//     table's fields, and the key is text (numeric keys are stored in a form
//     of their own that is not compared here): otherwise no entry can be
//     proved against its record, and the index is not used;
//   - the key size in the header is the size the expression gives on the
//     fields as declared, so fields moved or resized under an index that
//     was made before are found before any key is read from them;
//   - keys stand in the header's order (descending when it says so), and a
//     unique index holds each key once;
//   - the records that must be found are the live ones the condition admits
//     (for a unique index: each distinct key among them);
//   - a key that changes case (UPPER) follows the case rule of the engine
//     that built the index, which the module cannot know beforehand: its own
//     rule, or one mapping of single bytes learned from the entries (see
//     CaseMapping), whichever fits every entry. The keys of records and of
//     seeks are then made by that rule.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kebank::xbase {

struct DbfHeader;
struct EvalContext;
struct NtxHeader;
class Expression;
class NtxIndex;

// A case rule as one mapping of single bytes of the tables' code page (866),
// learned from keys: the text a key was made of (its fields as stored, no
// case changed) against the key the index holds. Engines' UPPER() differ in
// which letters they change (Latin only; Latin and Cyrillic; "ё" to "Ё" or
// not), but each maps every byte to one byte, the same in every key, and
// leaves a byte it gives as it is (upper-casing twice changes nothing). A
// key that would need a byte mapped two ways, or a byte the rule gives
// mapped to another, does not fit.
class CaseMapping {
 public:
  CaseMapping();
  // Learns the bytes of one key (text and key of equal length); false,
  // learning nothing, when the key does not fit what was learned before.
  bool learn(std::string_view text, std::string_view key);
  // The byte as the rule maps it. A byte no key has shown follows the first
  // rule known from engines (the module's own, then "ё" to "Ё" as well, then
  // Latin letters only) that maps every byte learned as learned; with none,
  // it stays as it is.
  unsigned char map(unsigned char c) const { return table_[c]; }
  // True when rule maps every byte learned as learned.
  bool agrees(unsigned char (*rule)(unsigned char)) const;

 private:
  void complete();
  std::array<int16_t, 256> to_;        // learned; -1 for a byte no key has shown
  std::array<unsigned char, 256> table_;  // to_ completed
};

class IndexRules {
 public:
  // The rules of an index with this header on this table. They keep no
  // reference to either.
  IndexRules(const NtxHeader& index, const DbfHeader& table);
  ~IndexRules();
  IndexRules(const IndexRules&) = delete;
  IndexRules& operator=(const IndexRules&) = delete;

  // Why entries cannot be proved on this table (plain ASCII); empty when they can.
  const std::string& unprovable() const { return unprovable_; }
  bool provable() const { return unprovable_.empty(); }

  // The rest only when provable.
  // The key the record gives, as the index holds it (the key size long), by
  // the case rule that every entry matched so far follows.
  void keyOf(const EvalContext& r, std::string& out) const;
  // The record gives key, the key its entry holds, by a case rule that every
  // entry matched before follows as well: the module's own, or one mapping
  // of bytes from the text the key is made of (learned here). False, the
  // rules unchanged, when no such rule gives it.
  bool matches(const EvalContext& r, std::string_view key);
  // The key expression changes case, so its keys follow a case rule.
  bool changesCase() const { return learns_; }
  // Upper-cases text (code page 866) by the case rule of the entries matched
  // so far, as a key of the index would hold it.
  void upper(std::string& text) const;
  // The condition admits the record; true without a condition.
  bool admits(const EvalContext& r) const;
  // A live record the condition admits: the index must lead to it (to its key, when unique).
  bool wants(const EvalContext& r) const;
  // An entry for this record breaks the condition: the record is live and
  // the condition leaves it out.
  bool excludes(const EvalContext& r) const;

  // How key, met after prev in a walk of index in direction dir (+1
  // forward, -1 backward), breaks the order: "is out of order", "repeats a
  // key of a unique index", or nullptr when it keeps it.
  const char* orderFault(const NtxIndex& index, std::string_view prev, std::string_view key, int dir) const;

  // The record is marked deleted: no walk or seek shows it, so it needs no
  // entry, and an entry left for it does no harm.
  static bool deleted(const EvalContext& r);

 private:
  // The text the key is made of, no case changed (the key size long).
  void textOf(const EvalContext& r, std::string& out) const;

  uint16_t keySize_ = 0;
  bool unique_ = false;
  bool learns_ = false;       // the key changes case: its rule is learned from the entries
  bool wholeUpper_ = false;   // the key is UPPER over its whole text: the own rule maps the text's bytes
  bool ownFits_ = true;       // every entry matched so far follows the module's own rule
  bool mappingFits_ = true;   // ... and the mapping learned from them
  CaseMapping mapping_;
  std::string text_, own_;    // scratch of matches
  std::unique_ptr<Expression> key_;
  std::unique_ptr<Expression> cond_;
  std::string unprovable_;
};

// Bytes as hex digits, for findings about keys.
std::string hexBytes(std::string_view s);

}  // namespace kebank::xbase
