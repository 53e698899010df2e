/*
 * Builds the field lists of the payroll tables the demo writes, each a function-local static made
 * on first call and then returned by reference. Four helpers make the descriptors: character
 * fields of a given width, numeric fields with width and decimals, dates of eight bytes and
 * one-byte logical fields. The initializer order is the field order in the file, so the values
 * written for each record must follow it.
 */
#include "DemoLayouts.h"

namespace kebank::demo::layouts {
namespace {

// Width is stored in a uint8_t, so it must stay within 0..255; the widest field here, FIRMA's
// NAME, is 240.
xbase::FieldDef C(const char* name, int width) { return {name, 'C', static_cast<uint8_t>(width), 0}; }
// dec defaults to 0 for integer fields; SUMMA with 12 and 2 keeps kopecks as two decimals.
xbase::FieldDef N(const char* name, int width, int dec = 0) {
  return {name, 'N', static_cast<uint8_t>(width), static_cast<uint8_t>(dec)};
}
// dBase dates take eight bytes, YYYYMMDD.
xbase::FieldDef D(const char* name) { return {name, 'D', 8, 0}; }
xbase::FieldDef L(const char* name) { return {name, 'L', 1, 0}; }

}  // namespace

// UNIC is eight characters, which bounds the codes generateInstallation gives employees and orphan
// rows.
const Layout& spis() {
  static const Layout l{
      C("TAB_N", 8),      C("SHOP", 8),       C("SURNAME", 25),   C("NAME", 17),      C("PATRON", 20),
      C("KOD_DOC", 2),    C("PSP_SERIES", 8), N("PSP_NUMBER", 10), D("PSP_DATE"),     D("DAT_BORN"),
      N("KOD_STATE", 6),  N("FACE_PI", 6),    C("KOD_REGION", 2), C("DISTRICT", 40),  C("TOWN", 40),
      C("PUNKT", 40),     C("TYPE", 4),       C("STREET", 40),    C("HOUSE", 8),      C("KOR", 10),
      C("FLAT", 8),       L("L_MAIN"),        C("DOP_ADRS", 60),  C("DOP_PASP", 60),  L("REZIDENT"),
      L("L_SVID"),        C("INN", 12),       N("INSERT", 1),     N("SUMDOX", 15, 2), N("NALOGYD", 15, 2),
      L("VZISK_GNI"),     N("CHILD", 6),      N("LGOT", 6),       C("PASP", 24),      C("KOD_GNI", 4),
      N("NALOGYD_F", 15, 2), L("SINGL_ROD"),  D("DATA_IN"),       D("DATA_OUT"),      C("KAT_PF", 4),
      C("NOM_PF", 14),    C("UNIC", 8),       N("R_KOEF", 6, 2),  N("N_SPRAV", 6),    C("CODE_DIS", 13),
      C("CODE_PUNKT", 13), L("NO_ESN"),       C("SKID_ESN", 4),   C("CODE_STREE", 17), L("L_KLADR"),
      L("MAN"),           L("L_KL_STREE"),    L("PENSONLY"),      N("BLIST_MES", 6),  N("BLIST_DAY", 6),
      N("BEZZP_MES", 6),  N("BEZZP_DAY", 6),  C("GRAJD", 3),      L("AUTOVICH"),      C("OLD_TERR", 3),
      N("OLD_RK", 6, 2),  L("INVAL"),         L("SOVP_NDFL"),     N("CHILD_INV", 6),  C("OKATO", 11),
      L("KVAL_REZ"),      L("HAND_DOLG"),     D("DATE_REZ"),      D("DATE_NEREZ"),    N("ST_NERZ", 6),
      L("L_ST_NERZ"),     N("CHILD1", 6),     N("CHILD2", 6),     N("CHILD3", 6),     N("CHILD4", 6),
      N("LG_SPIS_PF", 6), L("TRAVM_DOG"),     N("R_K", 6)};
  return l;
}

// Card and account columns are 20 wide, enough for the 16-digit cards and 20-digit accounts
// generated.
const Layout& extSpis() {
  static const Layout l{C("UNIC", 8), C("BNK_CARD", 20), C("BNK_SCHET", 20), C("BIK_1", 9),
                        C("BIK_2", 9), C("BIK_3", 9),    C("CARD_2", 20),    C("CARD_3", 20)};
  return l;
}

const Layout& ank() {
  // EMAIL 30 and MBD 100 are the limits generateInstallation applies before writing.
  static const Layout l{C("UNIC", 8), C("EMAIL", 30), C("FT_ADRESS", 120), N("INDEX", 1), D("PSP_DATE"), C("MBD", 100)};
  return l;
}

const Layout& shop() {
  // KOD is 8 wide and NAME 40, for the department codes and names of makeDepartments.
  static const Layout l{C("KOD", 8), C("NAME", 40)};
  return l;
}

const Layout& sprYder() {
  static const Layout l{C("KOD_YDER", 8), C("NAME", 40), L("VEDOM")};
  return l;
}

const Layout& bik() {
  // KOD holds the nine digits of a BIC.
  static const Layout l{C("KOD", 9), C("NAME", 40), C("KOD_ZATR", 8), C("KOD_1C", 10)};
  return l;
}

const Layout& firma() {
  static const Layout l{
      C("NAME", 240),     C("INN", 12),       C("POST_IDX", 20),  C("ADR", 40),       C("TELEFON", 8),
      C("SURNAME", 20),   C("NAME2", 13),     C("PATRON", 15),    N("KOD_STATE", 6),  N("FACE_PI", 6),
      C("KOD_REGION", 2), C("DISTRICT", 25),  C("PUNKT", 25),     C("TYPE", 25),      C("STREET", 25),
      C("HOUSE", 8),      C("KOR", 8),        C("FLAT", 8),       C("DOLJ", 20),      C("TOWN", 25),
      C("KOD_GNI", 4),    N("SUMMA", 15, 2),  C("SVIN", 12),      C("SKOD", 25),      C("KOD_PRICH", 9),
      C("IDDD", 20),      C("REG_PF", 14),    C("FIO_DIR", 48),   C("DOLJ_DIR", 20),  C("AKST", 25),
      C("OKATO", 11),     C("DIR", 22),       C("CODE_DIS", 13),  C("CODE_PUNKT", 13), C("CODE_STREE", 17),
      L("L_KLADR"),       L("L_KL_STREE")};
  return l;
}

// SURNAME matches SPIS at 25 characters; NOTE holds 20, enough for the writ and fine notes
// generated.
const Layout& yder() {
  static const Layout l{
      C("UNIC", 8),       C("KOD_YDER", 8),   N("SUMMA", 12, 2),  N("MES", 2),        C("ISTOCH", 1),
      C("SURNAME", 25),   D("DATE"),          N("ID_USL_OPL", 6), N("ZN_STAVKA", 8, 2), C("ZN_BASE", 4),
      L("ALG"),           L("FICT"),          N("ZN_BASE_M", 12, 2), N("TABEL", 6),   D("DATE_START"),
      D("DATE_END"),      C("NOTE", 20),      N("YD_NDFL", 12, 2), N("YD_NDFL2", 12, 2), C("UNI_KOD", 10),
      C("UNI_REC", 8),    C("REL_REC", 8),    L("KBK5"),          C("KOD_NDFL", 6)};
  return l;
}

const Layout& nach() {
  // HALF is one digit, 1 or 2, as Accrual.half holds.
  static const Layout l{C("UNIC", 8), C("KOD_NACH", 8), N("SUMMA", 12, 2), N("MES", 2), N("HALF", 1)};
  return l;
}

}  // namespace kebank::demo::layouts
