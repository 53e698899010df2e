#include "platform/xbase/NtxRules.h"

#include <cstdio>

#include "platform/xbase/DbfFormat.h"
#include "platform/xbase/Expression.h"
#include "platform/xbase/NtxIndex.h"

namespace kebank::xbase {
namespace {

// A parser's finding quotes names from the file: bytes outside printable
// ASCII become '?', so that the finding stays plain ASCII.
std::string plain(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return out;
}

}  // namespace

std::string hexBytes(std::string_view s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

IndexRules::IndexRules(const NtxHeader& h, const DbfHeader& table) : keySize_(h.keySize), unique_(h.unique) {
  try {
    key_ = Expression::parse(h.keyExpr, table);
  } catch (const ExprError& e) {
    unprovable_ = "key expression cannot be evaluated on the table: " + plain(e.what());
    return;
  }
  if (key_->type() == ValueType::Number) {
    unprovable_ = "numeric key expression: its stored form is not compared with the table";
    return;
  }
  if (!h.forExpr.empty()) {
    try {
      cond_ = Expression::parse(h.forExpr, table);
    } catch (const ExprError& e) {
      unprovable_ = "condition cannot be evaluated on the table: " + plain(e.what());
      return;
    }
    if (cond_->type() != ValueType::Logical) {
      unprovable_ = "condition is not logical";
      return;
    }
  }
  const int width = key_->keyWidth();
  if (width >= 0 && width != h.keySize)
    unprovable_ = "key size " + std::to_string(h.keySize) + " in the header, but the key expression gives " +
                  std::to_string(width) + " bytes on the table's fields";
}

IndexRules::~IndexRules() = default;

void IndexRules::keyOf(const EvalContext& r, std::string& out) const {
  key_->evalKey(r, out);
  out.resize(keySize_, ' ');
}

bool IndexRules::admits(const EvalContext& r) const { return !cond_ || cond_->evalLogical(r); }

bool IndexRules::deleted(const EvalContext& r) { return r.record[0] == dbf::kDeletedFlag; }

bool IndexRules::wants(const EvalContext& r) const { return !deleted(r) && admits(r); }

bool IndexRules::excludes(const EvalContext& r) const { return !deleted(r) && !admits(r); }

const char* IndexRules::orderFault(const NtxIndex& index, std::string_view prev, std::string_view key,
                                   int dir) const {
  const int c = index.compare(prev, key) * (dir < 0 ? -1 : 1);
  if (c > 0) return "is out of order";
  if (c == 0 && unique_) return "repeats a key of a unique index";
  return nullptr;
}

}  // namespace kebank::xbase
