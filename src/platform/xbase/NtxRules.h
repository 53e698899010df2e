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
//     (for a unique index: each distinct key among them).
#pragma once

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
  // The key the record gives, as the index holds it (the key size long).
  void keyOf(const EvalContext& r, std::string& out) const;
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
  uint16_t keySize_ = 0;
  bool unique_ = false;
  std::unique_ptr<Expression> key_;
  std::unique_ptr<Expression> cond_;
  std::string unprovable_;
};

// Bytes as hex digits, for findings about keys.
std::string hexBytes(std::string_view s);

}  // namespace kebank::xbase
