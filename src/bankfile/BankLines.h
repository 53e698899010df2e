// The bank lines: one comma-delimited line per employee in the layout of the
// job, built in Windows-1251 from the current record of SPIS.DBF and ending
// in CR LF. Texts and dates stand in double quotes, numbers and T/F bare.
//
// Every value of every line goes through one guard (LineValue), so that no
// stored or typed text can move, split, cut or empty a field when the line
// is converted to code page 866 and loaded (DelimitedLoad). The guard judges
// each character by what the conversion makes of it, since that is what the
// load reads: guillemets and curly double quotes become a double quote there.
// - a double quote would end a quoted value early (and make a bare value a
//   text), a comma ends a bare value, CR and LF end the line, Ctrl+Z ends the
//   whole file at the conversion, and NUL cuts the rest of its 100-character
//   block there. Inside quotes a double quote becomes an apostrophe and the
//   others a blank (a comma is text there); a bare value, a number or a
//   code, simply loses them all;
// - blanks before a bare value are skipped by the load: they are dropped;
// - a value longer than its field would be cut by the load anyway; it is cut
//   here, so that no line can outgrow the 2,100 characters the conversion
//   keeps and lose its last fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/Cursor.h"
#include "platform/xbase/DbfTypes.h"

#include "platform/text/MoneyText.h"

namespace kebank {
struct ModuleContext;
}

namespace kebank::bankfile {

struct BankSettings;

// What the guard did to one value of a line, and the value as it was given:
// the check before sending reads a line's fields from here, so that what it
// reports is what the file gets.
struct FieldNote {
  const char* field = "";  // the layout's field name
  std::string value;       // as given, before the guard
  size_t cut = 0;          // characters lost past the field's width
  size_t replaced = 0;     // characters replaced or dropped, here or by the 866 conversion
};
using LineNotes = std::vector<FieldNote>;

// Payment register line (job 0), nine fields: account, amount, full name,
// passport, empty, organisation code, department, personnel number, sum
// withheld under writs. From the employee at the cursor and the values
// already computed for him: the chosen account (empty: the marker text goes
// in its place), the amount and the sum withheld. notes, when given,
// receives every field.
std::string RegisterLine(const xbase::Cursor& c, const std::string& account, text::Kopecks amount,
                         text::Kopecks withheld, const BankSettings& s, LineNotes* notes = nullptr);

// Sum withheld from the current employee under writs of the kind
// "Bank" sVidIspList for the run's half-month period, in kopecks; never
// below zero.
text::Kopecks SumYdIspList(ModuleContext& ctx, const BankSettings& s);

// Account-opening line (job 1), seventeen fields, from the employee at the
// current record of SPIS.DBF and his questionnaire.
std::string LineForOpen(ModuleContext& ctx, const BankSettings& s, LineNotes* notes = nullptr);

// Card reissue line (job 2): card, 90, 5, account, and a final comma, from
// the card and the chosen account already looked up.
std::string ReissueLine(const std::string& card, const std::string& account, LineNotes* notes = nullptr);

// The guard: one value made safe for its field of the given width, in
// double quotes when quoted. note, when given, is told what was cut and
// what was replaced (its field and value are left to the caller).
std::string LineValue(std::string_view value, bool quoted, size_t width, FieldNote* note = nullptr);

// Builds one line against the job's layout: each value is guarded for the
// field it fills, and the line must fill every field of the layout.
class BankLineBuilder {
 public:
  // notes, when given, receives one FieldNote per value, in layout order.
  explicit BankLineBuilder(const std::vector<xbase::FieldDef>& layout, LineNotes* notes = nullptr);
  BankLineBuilder& text(std::string_view value);  // in double quotes
  BankLineBuilder& bare(std::string_view value);  // numbers, T/F, codes
  // The finished line with CR LF; a comma before it when trailingComma.
  // Throws std::logic_error when the values do not fill the layout.
  std::string finish(bool trailingComma = false);

 private:
  BankLineBuilder& add(std::string_view value, bool quoted);
  const std::vector<xbase::FieldDef>& layout_;
  LineNotes* notes_;
  std::string line_;
  size_t count_ = 0;
};
// A day number as "yyyymmdd"; empty for 0.
std::string DateText(int32_t day);

}  // namespace kebank::bankfile
