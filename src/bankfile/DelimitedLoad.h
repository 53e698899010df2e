// The comma-delimited load of the table driver (dBase APPEND FROM ...
// DELIMITED), as the bank files use it: each line of the text becomes one
// record, its comma-separated values fill the fields in order.
//
// - A value in double quotes is text up to the next quote (a comma inside it
//   belongs to the text; an unclosed quote runs to the line end); what follows
//   the closing quote up to the next comma is ignored. Blanks before a value
//   are skipped. A bare value runs to the next comma.
// - C: the bytes, cut or blank-padded to the width.
// - N: the text is cut to the field width, then read as a decimal number
//   (sign, digits, point, digits; reading stops at any other character, so
//   "1e3" is 1), rounded half away from zero to the field's decimals; '*' in
//   every position when it does not fit.
// - D: eight digits yyyymmdd of a valid date (blanks around allowed); any
//   other text leaves the date empty.
// - L: T, t, Y or y as the first character is true, anything else false.
// - An empty value, or a value missing because the line ended, leaves the
//   field blank (numbers and logical values included). Values past the last
//   field are dropped.
// - Lines end at CR LF, a lone LF or a lone CR. Ctrl+Z characters are removed
//   wherever they stand. An empty line gives a blank record; nothing after
//   the last line end gives no record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/DbfTypes.h"

namespace kebank::xbase {
class DbfWriter;
}

namespace kebank::bankfile {

// The stored bytes of each field for one line (without its line end).
std::vector<std::string> delimitedRecord(std::string_view line, const std::vector<xbase::FieldDef>& fields);
// The same into out, whose strings keep their room from one line to the next.
void delimitedRecord(std::string_view line, const std::vector<xbase::FieldDef>& fields, std::vector<std::string>& out);

// Calls onLine for each line of the file, by the line-end and Ctrl+Z rules
// above, reading it in blocks. Throws kebank::IoError when the file cannot be
// opened or read.
void forEachDelimitedLine(const std::string& path, const std::function<void(std::string_view)>& onLine);

// Appends one record per line of the file to the table; returns the count.
uint32_t appendDelimitedFile(const std::string& path, xbase::DbfWriter& out);

}  // namespace kebank::bankfile
