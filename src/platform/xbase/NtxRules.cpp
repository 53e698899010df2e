/*
 * Implements the case mapping and the index rules declared in NtxRules.h. The IndexRules
 * constructor parses the key and FOR expressions against the table, and it stops at the first
 * check that fails, leaving its reason in unprovable_. matches() keeps two candidate case rules in
 * step: the module's own rule and a CaseMapping learned from the entries. A candidate that one
 * entry breaks is dropped for good. keyOf() and upper() then use whichever candidate is still
 * standing, so the entries should be matched before keys are made from records.
 */
#include "platform/xbase/NtxRules.h"

#include <algorithm>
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

unsigned char byteOf(char c) { return static_cast<unsigned char>(c); }

// Case rules engines are known to link UPPER() with, in code page 866.
unsigned char upper866WithYo(unsigned char c) { return c == 0xF1 ? 0xF0 : upper866(c); }
unsigned char upperLatin(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }
// The module's own first: it decides wherever the keys leave a choice.
constexpr unsigned char (*kKnownRules[])(unsigned char) = {upper866, upper866WithYo, upperLatin};

}  // namespace

CaseMapping::CaseMapping() {
  // With nothing learned every rule agrees, so table_ starts as upper866, the first known rule.
  to_.fill(-1);
  complete();
}

bool CaseMapping::learn(std::string_view text, std::string_view key) {
  if (text.size() != key.size()) return false;
  // Nearly every key holds only bytes learned before: one look at each.
  size_t i = 0;
  while (i < text.size() && to_[byteOf(text[i])] == byteOf(key[i])) ++i;
  // Every byte was already learned as shown, so nothing changes and complete() is not needed.
  if (i == text.size()) return true;
  // A snapshot, so that a conflict met partway through the key restores the mapping as it was
  // before.
  const auto before = to_;
  for (; i < text.size(); ++i) {
    const unsigned char from = byteOf(text[i]), to = byteOf(key[i]);
    if (to_[from] == to) continue;
    // from mapped otherwise before, or to (a byte the rule gives) mapped to another.
    if (to_[from] >= 0 || (to_[to] >= 0 && to_[to] != to)) {
      to_ = before;
      return false;
    }
    to_[from] = to;
    // A byte the rule gives maps to itself, since upper-casing twice changes nothing.
    to_[to] = to;
  }
  complete();
  return true;
}

bool CaseMapping::agrees(unsigned char (*rule)(unsigned char)) const {
  for (int c = 0; c < 256; ++c)
    if (to_[c] >= 0 && to_[c] != rule(static_cast<unsigned char>(c))) return false;
  return true;
}

void CaseMapping::complete() {
  unsigned char (*rest)(unsigned char) = nullptr;
  // The order of kKnownRules decides which rule wins when several agree. If none agrees, rest
  // stays null and unseen bytes map to themselves.
  for (auto rule : kKnownRules) {
    if (agrees(rule)) {
      rest = rule;
      break;
    }
  }
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    table_[b] = to_[b] >= 0 ? static_cast<unsigned char>(to_[b]) : rest ? rest(b) : b;
  }
}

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
  learns_ = key_->changesCase();
  wholeUpper_ = key_->upperOfWhole();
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
  // A negative width skips the size check.
  const int width = key_->keyWidth();
  if (width >= 0 && width != h.keySize)
    unprovable_ = "key size " + std::to_string(h.keySize) + " in the header, but the key expression gives " +
                  std::to_string(width) + " bytes on the table's fields";
}

IndexRules::~IndexRules() = default;

void IndexRules::textOf(const EvalContext& r, std::string& out) const {
  // The context is copied, so the caller's context is left as it was.
  EvalContext asStored = r;
  asStored.keepCase = true;
  key_->evalKey(asStored, out);
  // The result is padded with spaces, or cut, to the header's key size.
  out.resize(keySize_, ' ');
}

void IndexRules::keyOf(const EvalContext& r, std::string& out) const {
  // While the own rule fits, the expression's own evaluation gives the key. Otherwise the text, in
  // its stored case, is mapped byte by byte.
  if (ownFits_) {
    key_->evalKey(r, out);
    out.resize(keySize_, ' ');
    return;
  }
  textOf(r, out);
  for (char& c : out) c = static_cast<char>(mapping_.map(byteOf(c)));
}

bool IndexRules::matches(const EvalContext& r, std::string_view key) {
  // A key without a case change is compared exactly, and nothing is learned.
  if (!learns_) {
    keyOf(r, own_);
    return own_ == key;
  }
  // Each rule still fitting every entry before is tried on this one; the
  // entry fits when one does, and a rule it breaks is not tried again.
  textOf(r, text_);
  bool own = false;
  if (ownFits_) {
    // For UPPER over the whole text, the text's bytes are upper-cased and compared directly
    // instead of evaluating the key again.
    if (wholeUpper_) {
      own = text_.size() == key.size() && std::equal(text_.begin(), text_.end(), key.begin(), [](char t, char k) {
              return upper866(byteOf(t)) == byteOf(k);
            });
    } else {
      keyOf(r, own_);
      own = own_ == key;
    }
  }
  // learn() runs even when the own rule fits, so the mapping keeps pace. On failure it restores
  // what it had learned.
  const bool mapped = mappingFits_ && mapping_.learn(text_, key);
  // If both candidates fail, the flags stay as they were.
  if (!own && !mapped) return false;
  ownFits_ = own;
  mappingFits_ = mapped;
  return true;
}

void IndexRules::upper(std::string& text) const {
  for (char& c : text) c = static_cast<char>(ownFits_ ? upper866(byteOf(c)) : mapping_.map(byteOf(c)));
}

bool IndexRules::admits(const EvalContext& r) const { return !cond_ || cond_->evalLogical(r); }

bool IndexRules::deleted(const EvalContext& r) { return r.record[0] == dbf::kDeletedFlag; }

bool IndexRules::wants(const EvalContext& r) const { return !deleted(r) && admits(r); }

bool IndexRules::excludes(const EvalContext& r) const { return !deleted(r) && !admits(r); }

const char* IndexRules::orderFault(const NtxIndex& index, std::string_view prev, std::string_view key,
                                   int dir) const {
  // compare(prev, key) is below zero when prev comes first. Negating it for a backward walk makes
  // c > 0 always mean that key stands before prev in the walk.
  const int c = index.compare(prev, key) * (dir < 0 ? -1 : 1);
  if (c > 0) return "is out of order";
  if (c == 0 && unique_) return "repeats a key of a unique index";
  return nullptr;
}

}  // namespace kebank::xbase
