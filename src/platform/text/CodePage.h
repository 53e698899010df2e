// Code pages of the payroll product: Windows-1251 (the module's own text, the
// settings files and the work file man.txt), DOS 866 (the payroll tables and
// the bank file) and UTF-8 (the screen, PDF and standard error).
//
// Text inside the module is always Windows-1251 bytes in a std::string. These
// functions are the only place where bytes change code page.
#pragma once

#include <string>
#include <string_view>

namespace kebank::text {

// Windows-1251 -> DOS 866, byte for byte. Characters without a counterpart
// in 866 get a similar-looking character (quotes, dashes) or '?'.
std::string cp1251ToCp866(std::string_view s);
// DOS 866 -> Windows-1251, byte for byte. Box-drawing characters become
// '+', '-', '|' and shades '#', as Windows' best fit does.
std::string cp866ToCp1251(std::string_view s);

// Single-byte forms, for hot loops.
unsigned char cp1251ToCp866(unsigned char c);
unsigned char cp866ToCp1251(unsigned char c);

// Windows-1251 <-> UTF-8. Bytes that have no character in 1251 (0x98) become
// U+FFFD; characters outside 1251 become '?'.
std::string cp1251ToUtf8(std::string_view s);
std::string utf8ToCp1251(std::string_view s);
// True when the bytes are well-formed UTF-8 (no overlong forms).
bool isValidUtf8(std::string_view s);
// The byte offset in UTF-8 text of the first character that Windows-1251
// lacks, or of the first byte that is not valid UTF-8; npos when the text
// converts to Windows-1251 and back unchanged. A path or a value that the
// module's text cannot carry is refused by this test, never turned into '?'.
size_t firstOutsideCp1251(std::string_view s);
// DOS 866 <-> UTF-8.
std::string cp866ToUtf8(std::string_view s);
std::string utf8ToCp866(std::string_view s);

// Case rules of the Windows Cyrillic locale (Latin and Cyrillic letters,
// Ё/ё included) on Windows-1251 bytes.
unsigned char upper1251(unsigned char c);
unsigned char lower1251(unsigned char c);
std::string upper1251(std::string_view s);
std::string lower1251(std::string_view s);

// Shorthand for Russian literals in sources (which are UTF-8): converts once
// to the module's Windows-1251 text.
inline std::string w(std::string_view utf8) { return utf8ToCp1251(utf8); }

}  // namespace kebank::text
