// Damage of each kind applied to one file of a small installation, then the
// module program run on it in batch mode as the payroll program starts it:
// the run either stops with the message that names the damaged file, leaving
// no bank file, or it writes exactly the bank file of the undamaged
// installation. Never a bank file with other data.
#include "CorruptionSupport.h"

namespace kebank::corruption {
namespace {

TEST_F(Corruption, EveryDamageIsRefusedByNameOrGivesTheUndamagedBankFile) {
  // Both jobs' undamaged runs must succeed with a non-empty bank file, for otherwise a damaged run
  // could match the reference merely by failing or writing nothing.
  for (int job : {0, 1}) {
    ASSERT_EQ(pristine_[job].code, 0) << pristine_[job].err;
    ASSERT_FALSE(pristine_[job].bank.empty());
  }
  // A header counting one record too few makes the file longer than declared, so the reduced-count
  // case expects the "longer" text and the half-cut file the "shorter" one.
  const std::string shorter = "файл короче, чем указано в заголовке";
  const std::string longer = "файл длиннее, чем указано в заголовке";
  // Each entry names the damage, the job (0 or 1, the same index as pristine_), the file relative
  // to the installation, the edit of its bytes and the expected refusal; an empty refusal means
  // the run must give the undamaged bank file.
  const std::vector<Damage> damages = {
      // Indexes out of date or damaged.
      {"stale ext_spis.ntx: a record removed from the table", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) { removeRecord(s, 5); }, indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"spis_fio.ntx out of date: an employee added to SPIS.DBF", 0, std::string(kYear) + "SPIS.DBF",
       appendFirstRecordAgain,
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"ext_spis.ntx out of date: an account added to EXT_SPIS.DBF", 0, std::string(kYear) + "EXT_SPIS.DBF",
       appendFirstRecordAgain,
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"ext_spis.ntx: a key changed into one nobody seeks", 0, std::string(kYear) + "ext_spis.ntx",
       [](std::string& s) {
         // The key width comes from the index header, so exactly one key is overwritten whatever
         // the key expression.
         const size_t keySize = le16(at(s, xbase::ntx::kOffKeySize));
         // A key starts 8 bytes into its item, after the 4-byte child pointer and the 4-byte
         // record number written at off + 4 below; a key of '~' bytes matches no real value
         // sought.
         s.replace(item(s, firstLeaf(s), 0).off + 8, keySize, keySize, '~');
       },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"ank.ntx: two entries name each other's records", 1, std::string(kAnk) + "ank.ntx",
       [](std::string& s) {
         const uint32_t leaf = firstLeaf(s);
         const Item a = item(s, leaf, 0), b = item(s, leaf, 1);
         // Crossing only the record numbers keeps every key present and in order, so just
         // comparing a key with its record's fields can tell.
         put32(at(s, a.off + 4), b.recNo);
         put32(at(s, b.off + 4), a.recNo);
       },
       indexRefusal("ank.ntx", "ANK.DBF")},
      {"ext_spis.ntx: a key overwritten with the next one", 0, std::string(kYear) + "ext_spis.ntx",
       [](std::string& s) {
         const uint32_t leaf = firstLeaf(s);
         const size_t keySize = le16(at(s, xbase::ntx::kOffKeySize));
         // The second key copied over the first leaves two equal keys and the first record without
         // a key.
         s.replace(item(s, leaf, 0).off + 8, keySize, s, item(s, leaf, 1).off + 8, keySize);
       },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"spis_fio.ntx: two children of the root cross-linked", 0, std::string(kYear) + "spis_fio.ntx",
       [](std::string& s) { put32(at(s, item(s, root(s), 1).off), item(s, root(s), 0).child); },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"spis_fio.ntx: a child pointing back at the root", 0, std::string(kYear) + "spis_fio.ntx",
       [](std::string& s) { put32(at(s, item(s, root(s), 0).off), root(s)); },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"spis_fio.ntx: every page a chain of the root's first child, fanned", 0, std::string(kYear) + "spis_fio.ntx",
       [](std::string& s) {
         // Each page's children all point at the page after it: a walk
         // that does not notice pages entered twice takes 2^pages steps.
         const size_t pages = s.size() / xbase::ntx::kPageSize;
         // Page 0 is the header, so the chain starts at the first page after it.
         for (size_t p = 1; p < pages; ++p) {
           const uint32_t page = static_cast<uint32_t>(p * xbase::ntx::kPageSize);
           // A page begins with its 16-bit key count n and has n + 1 child pointers, one after the
           // last key, hence i <= n below.
           const int n = le16(at(s, page));
           // The last page gets child 0 rather than an offset beyond the file, so the chain ends
           // inside it.
           const uint32_t next = p + 1 < pages ? page + static_cast<uint32_t>(xbase::ntx::kPageSize) : 0;
           for (int i = 0; i <= n; ++i) put32(at(s, item(s, page, i).off), next);
         }
         // The root becomes the chain's head; with ten pages after the header and two or more
         // children each, a walk that revisits pages takes at least 2^10 steps.
         put32(at(s, xbase::ntx::kOffRoot), static_cast<uint32_t>(xbase::ntx::kPageSize));
       },
       indexRefusal("spis_fio.ntx", "SPIS.DBF")},
      {"ext_spis.ntx: the root page beyond the file", 0, std::string(kYear) + "ext_spis.ntx",
       [](std::string& s) { put32(at(s, xbase::ntx::kOffRoot), 0x100000); }, indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      {"BIK.NTX: entries naming other banks", 0, "kladr/BIK.NTX", rotateRecords, indexRefusal("BIK.NTX", "BIK.DBF")},
      {"spr_yder.ntx: entries naming other deduction kinds", 0, std::string(kWork) + "spr_yder.ntx", rotateRecords,
       indexRefusal("spr_yder.ntx", "SPR_YDER.DBF")},
      {"ank.ntx: a page counting more keys than a page holds", 1, std::string(kAnk) + "ank.ntx",
       [](std::string& s) { put16(at(s, firstLeaf(s)), 0x7FFF); }, indexRefusal("ank.ntx", "ANK.DBF")},
      {"ext_spis.ntx: an item outside its page", 0, std::string(kYear) + "ext_spis.ntx",
       [](std::string& s) { put16(at(s, firstLeaf(s) + xbase::ntx::kOffItemOffsets), 0x3F0); },
       indexRefusal("ext_spis.ntx", "EXT_SPIS.DBF")},
      // Tables that disagree with themselves.
      {"SPIS.DBF cut inside a record", 0, std::string(kYear) + "SPIS.DBF",
       [](std::string& s) { s.resize(s.size() / 2); }, tableRefusal("SPIS.DBF", shorter)},
      {"EXT_SPIS.DBF with bytes after its end", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) { s += std::string(300, ' '); }, tableRefusal("EXT_SPIS.DBF", longer)},
      {"EXT_SPIS.DBF counting one record less", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) { put32(at(s, xbase::dbf::kOffRecordCount), shapeOf(s).count - 1); },
       tableRefusal("EXT_SPIS.DBF", longer)},
      {"ANK.DBF with a record length off by one", 1, std::string(kAnk) + "ANK.DBF",
       [](std::string& s) { put16(at(s, xbase::dbf::kOffRecordLength), shapeOf(s).recordLength + 1); },
       tableRefusal("ANK.DBF", "длина записи не соответствует полям")},
      {"SHOP.DBF with a header length off by one", 0, std::string(kWork) + "SHOP.DBF",
       [](std::string& s) { put16(at(s, xbase::dbf::kOffHeaderLength), shapeOf(s).headerLength + 1); },
       tableRefusal("SHOP.DBF", "длина заголовка не соответствует числу полей")},
      {"EXT_SPIS.DBF with a zeroed record", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) {
         // The fourth record starts at the header length plus three record lengths, which is why
         // the message names record 4; zeroing it also clears the leading flag byte, which holds a
         // space or '*' in a dBase table.
         const TableShape t = shapeOf(s);
         std::fill_n(s.begin() + t.headerLength + 3 * t.recordLength, t.recordLength, '\0');
       },
       tableRefusal("EXT_SPIS.DBF", "запись 4 без признака удаления")},
      {"SHOP.DBF with a field of zero width", 0, std::string(kWork) + "SHOP.DBF",
       [](std::string& s) { s[xbase::dbf::kFileHeaderSize + xbase::dbf::kOffFieldLength] = 0; },
       tableRefusal("SHOP.DBF", "поле нулевой ширины")},
      {"FIRMA.DBF that is no dBase table", 0, std::string(kWork) + "FIRMA.DBF", [](std::string& s) { s[0] = 0x44; },
       tableRefusal("FIRMA.DBF", "это не таблица dBase III")},
      // What other writers leave, tolerated.
      {"EXT_SPIS.DBF without the end-of-file byte", 0, std::string(kYear) + "EXT_SPIS.DBF",
       [](std::string& s) { s.pop_back(); }, ""},
      {"ANK.DBF without the end-of-file byte", 1, std::string(kAnk) + "ANK.DBF", [](std::string& s) { s.pop_back(); },
       ""},
  };
  // Every damage in the list goes through this one check, so another case needs only a new entry
  // above.
  expectRefusedOrUndamaged("case", damages);
}

}  // namespace
}  // namespace kebank::corruption
