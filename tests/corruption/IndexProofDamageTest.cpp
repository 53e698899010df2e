// Index damage that leaves every entry naming a record that gives its key,
// so that only the index's order, its flags, its key expression or the
// table's declared field widths tell it: the seeks would miss employees or
// find another's record. Each run stops naming the index and its table,
// with no bank file, or gives exactly the undamaged bank file.
#include "CorruptionSupport.h"

#include <cstring>

#include "platform/xbase/Cursor.h"
#include "platform/xbase/Expression.h"
#include "platform/xbase/NtxBuilder.h"

namespace kebank::corruption {
namespace {

size_t itemSizeOf(std::string& s) { return le16(at(s, xbase::ntx::kOffItemSize)); }

// Swaps whole items (child, record, key) i and j of a page.
void swapItems(std::string& s, uint32_t page, int i, int j) {
  const size_t a = item(s, page, i).off, b = item(s, page, j).off, n = itemSizeOf(s);
  const std::string x = s.substr(a, n);
  s.replace(a, n, s, b, n);
  s.replace(b, n, x);
}

void setHeaderText(std::string& s, size_t off, size_t bytes, const std::string& text) {
  std::memset(s.data() + off, 0, bytes);
  std::memcpy(s.data() + off, text.data(), text.size());
}

// The last key of the first leaf taken out, as a lost page write leaves it.
void dropLastKeyOfFirstLeaf(std::string& s) {
  const uint32_t leaf = firstLeaf(s);
  put16(at(s, leaf), le16(at(s, leaf)) - 1);
}

// spis_fio.ntx as an engine whose UPPER() changes Latin letters only builds
// it over the table: the Cyrillic names keep their case. alter may change
// the key of a record after that.
std::string latinUpperNameIndex(const fs::path& table,
                                const std::function<void(uint32_t, std::string&)>& alter = nullptr) {
  auto c = xbase::Cursor::open(table.string());
  c->setShowDeleted(true);  // the engine gives every record a key
  xbase::NtxHeaderFields head;
  head.keyExpr = "UPPER(SURNAME+NAME+PATRON)";
  head.keySize = static_cast<uint16_t>(c->fieldWidth("SURNAME") + c->fieldWidth("NAME") + c->fieldWidth("PATRON"));
  xbase::NtxKeySet keys(head.keySize);
  for (c->goTop(); !c->eof(); c->skip()) {
    std::string k = c->fieldRaw("SURNAME") + c->fieldRaw("NAME") + c->fieldRaw("PATRON");
    for (char& b : k)
      if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (alter) alter(c->recNo(), k);
    keys.add(k, c->recNo());
  }
  const std::vector<unsigned char> image = xbase::ntxImage("spis_fio.ntx", head, keys);
  return {image.begin(), image.end()};
}

// The payroll program's own engine decides how UPPER() treats Cyrillic
// letters: an employee index another engine built pays the same people as
// the module's own, and is refused when one of its keys follows another rule.
TEST_F(Corruption, EmployeeIndexOfAnotherEnginesCaseRule) {
  ASSERT_EQ(pristine_[0].code, 0) << pristine_[0].err;
  const fs::path spis = base_ / "pristine" / kYear / "SPIS.DBF";
  const std::string fio = std::string(kYear) + "spis_fio.ntx";
  const std::vector<Damage> damages = {
      {"spis_fio.ntx built with an UPPER() of Latin letters only", 0, fio,
       [&](std::string& s) { s = latinUpperNameIndex(spis); }, ""},
      {"the same, one employee's key upper-cased in Cyrillic too", 0, fio,
       [&](std::string& s) {
         s = latinUpperNameIndex(spis, [](uint32_t n, std::string& k) {
           if (n == 5)
             for (char& b : k) b = static_cast<char>(xbase::upper866(static_cast<unsigned char>(b)));
         });
       },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
  };
  expectRefusedOrUndamaged("foreign", damages);
}

TEST_F(Corruption, IndexesTheSeeksCannotRelyOnAreRefused) {
  for (int job : {0, 1}) {
    ASSERT_EQ(pristine_[job].code, 0) << pristine_[job].err;
    ASSERT_FALSE(pristine_[job].bank.empty());
  }
  const std::string ext = std::string(kYear) + "ext_spis.ntx";
  const std::vector<Damage> damages = {
      {"ext_spis.ntx: a leaf's first and last entries swapped", 0, ext,
       [](std::string& s) {
         const uint32_t leaf = firstLeaf(s);
         swapItems(s, leaf, 0, le16(at(s, leaf)) - 1);
       },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"spis_fio.ntx: two children of the root swapped", 0, std::string(kYear) + "spis_fio.ntx",
       [](std::string& s) {
         const Item a = item(s, root(s), 0), b = item(s, root(s), 1);
         put32(at(s, a.off), b.child);
         put32(at(s, b.off), a.child);
       },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"ext_spis.ntx: a key naming an unknown function, two entries crossed", 0, ext,
       [](std::string& s) {
         setHeaderText(s, xbase::ntx::kOffKeyExpr, xbase::ntx::kKeyExprBytes, "ZZ_UNIC(UNIC)");
         const uint32_t leaf = firstLeaf(s);
         const Item a = item(s, leaf, 0), b = item(s, leaf, 1);
         put32(at(s, a.off + 4), b.recNo);
         put32(at(s, b.off + 4), a.recNo);
       },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"EXT_SPIS.DBF: UNIC one byte wider, BNK_CARD one narrower, the record length kept", 0,
       std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) {
         const size_t unic = xbase::dbf::kFileHeaderSize, card = unic + xbase::dbf::kFieldDescriptorSize;
         ++s[unic + xbase::dbf::kOffFieldLength];
         --s[card + xbase::dbf::kOffFieldLength];
       },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"ext_spis.ntx: marked unique, a key lost", 0, ext,
       [](std::string& s) {
         s[xbase::ntx::kOffUnique] = 1;
         dropLastKeyOfFirstLeaf(s);
       },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"ank.ntx: given a FOR condition every record meets, a key lost", 1, std::string(kAnk) + "ank.ntx",
       [](std::string& s) {
         put16(at(s, xbase::ntx::kOffSignature), xbase::ntx::kSignatureWithFor);
         setHeaderText(s, xbase::ntx::kOffForExpr, xbase::ntx::kForExprBytes, ".NOT. EMPTY(UNIC)");
         dropLastKeyOfFirstLeaf(s);
       },
       indexRefusal("ank.ntx", "ANK.DBF")},
      {"spis_fio.ntx: given a FOR condition every record meets, a key lost", 0, std::string(kYear) + "spis_fio.ntx",
       [](std::string& s) {
         put16(at(s, xbase::ntx::kOffSignature), xbase::ntx::kSignatureWithFor);
         setHeaderText(s, xbase::ntx::kOffForExpr, xbase::ntx::kForExprBytes, "RECNO() > 0");
         dropLastKeyOfFirstLeaf(s);
       },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      // Flags that fit the entries: the index stays usable.
      {"ext_spis.ntx: given a FOR condition every record meets", 0, ext,
       [](std::string& s) {
         put16(at(s, xbase::ntx::kOffSignature), xbase::ntx::kSignatureWithFor);
         setHeaderText(s, xbase::ntx::kOffForExpr, xbase::ntx::kForExprBytes, ".NOT. EMPTY(UNIC)");
       },
       ""},
  };
  expectRefusedOrUndamaged("proof", damages);
}

}  // namespace
}  // namespace kebank::corruption
