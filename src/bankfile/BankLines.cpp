/*
 * Builds the comma-delimited bank lines for the three jobs. Each line function feeds its values in
 * layout order to BankLineBuilder, which passes every value through LineValue for the width of the
 * field it fills, joins the values with commas and ends the line in CR LF. LineValue judges each
 * character by what the code page 866 conversion makes of it. When a LineNotes vector is given,
 * the builder records each field's name, its original value and what the guard cut or replaced.
 * The values come from the current SPIS.DBF record, the employee's questionnaire and BankSettings.
 */
#include "bankfile/BankLines.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "bankfile/AddressText.h"
#include "bankfile/BankFile.h"
#include "bankfile/BankSettings.h"
#include "bankfile/CardAccount.h"
#include "common/Dates.h"
#include "common/Environment.h"
#include "common/ModuleContext.h"
#include "common/TextUtils.h"
#include "platform/payroll/PayrollApi.h"
#include "platform/text/CodePage.h"
#include "platform/text/Trim.h"
#include "platform/xbase/DbfWriter.h"
#include "platform/xbase/FieldRead.h"
#include "tables/PayrollTables.h"

namespace kebank::bankfile {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr char kCtrlZ = 0x1A;

// An empty part still leaves its blank, so a missing patronymic gives a trailing blank inside the
// quotes.
std::string fullName(const xbase::Cursor& c) {
  return c.fieldString("SURNAME") + " " + c.fieldString("NAME") + " " + c.fieldString("PATRON");
}

// An empty account is replaced by the marker text, so this field is never blank.
std::string accountOrNote(std::string account) { return account.empty() ? NoAccountText() : account; }

}  // namespace

// True for a Windows-1251 character that the bank file's code page 866
// holds as itself (the conversion gives others a look-alike or '?').
bool carriedBy866(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  // A character passes when converting it to 866 and back gives the same byte; every byte below
  // 0x80 passes without the round trip.
  return c < 0x80 || text::cp866ToCp1251(text::cp1251ToCp866(c)) == c;
}

std::string LineValue(std::string_view value, bool quoted, size_t width, FieldNote* note) {
  // Only bare values lose their leading blanks, so those blanks never use up the field's width.
  if (!quoted) value = text::trimLeft(value);
  std::string r;
  r.reserve(std::min(value.size(), width) + 2);
  if (quoted) r += '"';
  size_t kept = 0;
  size_t i = 0;
  // kept counts characters written, not read: a character dropped from a bare value does not use
  // up the width, and the quotes lie outside it. Characters past the width are never examined, so
  // they add nothing to replaced.
  for (; i < value.size() && kept < width; ++i) {
    char ch = value[i];
    // The load reads the character the conversion to 866 makes of this one:
    // guillemets and curly quotes arrive there as a plain double quote.
    const auto loaded = static_cast<char>(text::cp1251ToCp866(static_cast<unsigned char>(ch)));
    const bool special = loaded == '\r' || loaded == '\n' || loaded == kCtrlZ || loaded == '\0' || loaded == '"' ||
                         (loaded == ',' && !quoted);
    // replaced counts both characters the guard changes and characters the 866 conversion alters.
    // Example: bare "1,5" gives 15 with replaced 1; quoted «x» gives 'x' in quotes with replaced
    // 2.
    if (note && (special || !carriedBy866(ch))) ++note->replaced;
    if (special && !quoted) continue;  // a bare value (a number, a code) simply loses it
    if (special) ch = loaded == '"' ? '\'' : ' ';
    r += ch;
    ++kept;
  }
  if (quoted) r += '"';
  if (note) {
    // Blanks at the end of what is cut off are no loss.
    note->cut = text::trimRight(value.substr(i)).size();
  }
  return r;
}

BankLineBuilder::BankLineBuilder(const std::vector<xbase::FieldDef>& layout, LineNotes* notes)
    : layout_(layout), notes_(notes) {
  // The notes are cleared, so afterwards they describe only this line.
  if (notes_) notes_->clear();
  line_.reserve(layout.size() * 24);
}

BankLineBuilder& BankLineBuilder::text(std::string_view value) { return add(value, true); }
BankLineBuilder& BankLineBuilder::bare(std::string_view value) { return add(value, false); }

BankLineBuilder& BankLineBuilder::add(std::string_view value, bool quoted) {
  if (count_ == layout_.size()) throw std::logic_error("bank line: more values than fields");
  if (count_ > 0) line_ += ',';
  const xbase::FieldDef& field = layout_[count_];
  if (notes_) {
    FieldNote& note = notes_->emplace_back();
    // This points into the layout's field name, so the note is usable only while the layout lives.
    note.field = field.name.c_str();
    note.value = value;
    line_ += LineValue(value, quoted, field.width, &note);
  } else {
    line_ += LineValue(value, quoted, field.width);
  }
  ++count_;
  return *this;
}

std::string BankLineBuilder::finish(bool trailingComma) {
  if (count_ != layout_.size()) throw std::logic_error("bank line: fewer values than fields");
  if (trailingComma) line_ += ',';
  line_ += kLineEnd;
  // The line is moved out, so one builder yields one line.
  return std::move(line_);
}

std::string DateText(int32_t day) {
  // Day 0 means no date and gives an empty value.
  if (day == 0) return {};
  const YearMonthDay d = fromDayNumber(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

text::Kopecks SumYdIspList(ModuleContext& ctx, const BankSettings& s) {
  // Each month holds two half-month periods: month 3 is period 5 for its first half and 6 for its
  // second. The same period is both ends of the range.
  const int32_t period = s.firstHalf ? 2 * s.passMonth - 1 : 2 * s.passMonth;
  // The kind text is cut to 255 characters before the query.
  const payroll::Money sum = ctx.payroll->sumYderHalfForKod(s.sVidIspList.substr(0, 255), period, period,
                                                            ctx.currentListSum);
  // A zero or negative sum is reported as 0.
  return sum > 0 ? text::kopecksOf(sum) : 0;
}

std::string RegisterLine(const xbase::Cursor& c, const std::string& account, text::Kopecks amount,
                         text::Kopecks withheld, const BankSettings& s, LineNotes* notes) {
  // Department and personnel number go through parseWholeExact and are written as the decimal text
  // of the number it gives; the withheld sum is the ninth field.
  return BankLineBuilder(RegisterLayout(), notes)
      .text(accountOrNote(account))
      .bare(text::plainKopecks(amount))
      .text(fullName(c))
      .text(c.fieldString("PASP"))
      .bare("")
      .bare(s.sKodFirm)
      .bare(std::to_string(xbase::parseWholeExact(c.fieldString("SHOP"))))
      .bare(std::to_string(xbase::parseWholeExact(c.fieldString("TAB_N"))))
      .bare(text::plainKopecks(withheld))
      .finish();
}

std::string LineForOpen(ModuleContext& ctx, const BankSettings& s, LineNotes* notes) {
  const xbase::Cursor& c = ctx.payrollTables->spisTable().cursor();
  tables::Table& ank = ctx.payrollTables->ankTable();

  // The post index leads the address only when FACE_PI holds a positive number; otherwise the
  // address starts with a blank.
  const std::string postIndex =
      c.fieldInt("FACE_PI") > 0 ? std::string(text::trimBoth(c.fieldRaw("FACE_PI"))) : std::string();

  const std::string address = postIndex + " " + GetAdresMan(ctx);

  // The questionnaire: FT_ADRESS and INDEX of the same record.
  std::string ftAdress;
  int32_t index = 0;
  // Without a questionnaire record FT_ADRESS stays empty and INDEX stays 0, so the residence
  // address falls back to the composed one.
  if (SeekEmployee(ctx, ank)) {
    ftAdress = ank.cursor().fieldString("FT_ADRESS");
    index = ank.cursor().fieldInt("INDEX");
  }
  const std::string composed = postIndex + " " + GetAdresMan(ctx);
  // INDEX 1 takes the questionnaire's address with its commas blanked; any other value repeats the
  // composed address.
  const std::string resAddress = index == 1 ? ReplaceChar(ftAdress, ',', ' ') : composed;

  const std::string passportDate = DateText(GetAnkDate(ctx, ank, "PSP_DATE"));
  const std::string place = ReplaceAll(GetAnkStr(ctx, ank, "MBD"), ",", " ");

  // Unlike the register line, TAB_N goes in as stored. Sex is М or Ж by MAN, and residency is T or
  // F by REZIDENT.
  return BankLineBuilder(OpeningLayout(), notes)
      .text(fullName(c))
      .text(c.fieldBool("MAN") ? text::w("М") : text::w("Ж"))
      .text(DateText(c.fieldDate("DAT_BORN")))
      .text(address)
      .text("")
      .bare(s.sKodFirm)
      .bare(std::to_string(xbase::parseWholeExact(c.fieldString("SHOP"))))
      .bare(c.fieldString("TAB_N"))
      .text("")
      .bare("")
      .text(text::w("сотрудник"))
      .text(s.sTelBuh)
      .bare(c.fieldBool("REZIDENT") ? "T" : "F")
      .text(resAddress)
      .text(c.fieldString("PASP"))
      .text(passportDate)
      .text(place)
      .finish();
}

std::string ReissueLine(const std::string& card, const std::string& account, LineNotes* notes) {
  // The reissue layout ends with a comma after its last field.
  return BankLineBuilder(ReissueLayout(), notes).text(card).bare("90").bare("5").text(accountOrNote(account)).finish(true);
}

}  // namespace kebank::bankfile
