// Byte tables for Windows-1251 and DOS 866, built from their Unicode maps.
#include "CodePage.h"

#include <array>
#include <cstdint>

namespace kebank::text {
namespace {

// Unicode of bytes 0x80..0xFF in Windows-1251 (0 = undefined).
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Unicode of bytes 0x80..0xFF in DOS 866.
constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Best fit for a Unicode character that the target code page lacks.
unsigned char bestFit(char16_t u) {
  // Maps punctuation, box drawing and a few letters to ASCII look-alikes. It decides the byte only
  // when the search in the other code page finds no byte with the same Unicode.
  switch (u) {
    case 0x201A: case 0x2018: case 0x2019: case 0x2039: case 0x203A: return '\'';
    case 0x201E: case 0x201C: case 0x201D: case 0x00AB: case 0x00BB: return '"';
    case 0x2013: case 0x2014: case 0x00AD: case 0x2500: case 0x2550: return '-';
    case 0x2022: case 0x2219: case 0x00B7: return '.';
    case 0x0406: return 'I';
    case 0x0456: return 'i';
    case 0x0408: return 'J';
    case 0x0458: return 'j';
    case 0x0405: return 'S';
    case 0x0455: return 's';
    case 0x00A6: case 0x2502: case 0x2551: return '|';
    case 0x00A9: return 'c';
    case 0x00AE: return 'R';
    case 0x00B1: return '+';
    case 0x00B5: return 'u';
    case 0x221A: return 'v';
    case 0x2591: case 0x2592: case 0x2593: case 0x2588: case 0x2584:
    case 0x258C: case 0x2590: case 0x2580: case 0x25A0: return '#';
    default: break;
  }
  // Box-drawing characters not named above fall here; anything else without a match becomes '?'.
  if (u >= 0x2500 && u <= 0x257F) return '+';  // remaining box corners and joints
  return '?';
}

// Holds four 256-entry byte maps indexed by the input byte: 1251 to 866, 866 to 1251, and the
// upper- and lower-case maps of Windows-1251.
struct Tables {
  std::array<unsigned char, 256> to866{};
  std::array<unsigned char, 256> to1251{};
  std::array<unsigned char, 256> up{};
  std::array<unsigned char, 256> low{};

  Tables() {
    // ASCII bytes are the same in both code pages, so the low half maps to itself.
    for (int i = 0; i < 128; ++i) {
      to866[i] = static_cast<unsigned char>(i);
      to1251[i] = static_cast<unsigned char>(i);
    }
    // For each high 1251 byte, the 866 table is searched for the same Unicode. A hit gives that
    // 866 byte, a miss keeps the best-fit result, and a byte with no character in 1251 gets '?'.
    for (int i = 0; i < 128; ++i) {
      const char16_t u = kCp1251High[i];
      unsigned char out = u == 0 ? '?' : bestFit(u);
      for (int j = 0; j < 128 && u != 0; ++j)
        if (kCp866High[j] == u) { out = static_cast<unsigned char>(0x80 + j); break; }
      to866[0x80 + i] = out;
    }
    // This direction needs no undefined check, since every 866 entry holds a character; a miss
    // again falls back to bestFit.
    for (int j = 0; j < 128; ++j) {
      const char16_t u = kCp866High[j];
      unsigned char out = bestFit(u);
      for (int i = 0; i < 128; ++i)
        if (kCp1251High[i] == u) { out = static_cast<unsigned char>(0x80 + i); break; }
      to1251[0x80 + j] = out;
    }
    // Every byte starts as its own case, so digits, punctuation and unpaired symbols pass through
    // unchanged.
    for (int c = 0; c < 256; ++c) { up[c] = static_cast<unsigned char>(c); low[c] = static_cast<unsigned char>(c); }
    // ASCII and the main Cyrillic block both keep each lower-case letter 32 above its capital, and
    // each pair is written into both maps.
    for (int c = 'a'; c <= 'z'; ++c) { up[c] = static_cast<unsigned char>(c - 32); low[c - 32] = static_cast<unsigned char>(c); }
    for (int c = 0xE0; c <= 0xFF; ++c) { up[c] = static_cast<unsigned char>(c - 32); low[c - 32] = static_cast<unsigned char>(c); }
    // Paired letters outside the main blocks: Ё/ё, Ђ/ђ, Ѓ/ѓ, Љ/љ, Њ/њ, Ќ/ќ, Ћ/ћ, Џ/џ, Ў/ў, Ј/ј, Ґ/ґ, Є/є, Ї/ї, І/і, Ѕ/ѕ.
    const std::pair<int, int> pairs[] = {{0xA8, 0xB8}, {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
                                         {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC},
                                         {0xA5, 0xB4}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    // Pairs whose distance is not 32 are set one by one, again into both maps.
    for (auto [u, l] : pairs) { up[l] = static_cast<unsigned char>(u); low[u] = static_cast<unsigned char>(l); }
  }
};

// A function-local static is built once, on first use, and C++ makes that first build safe when
// several threads call at once. Every conversion and case function reads it.
const Tables& tables() {
  static const Tables t;
  return t;
}

// Writes three bytes at most, because its callers pass only table entries and U+FFFD, all of them
// below U+10000.
void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string toUtf8(std::string_view s, const std::array<char16_t, 128>& high) {
  std::string out;
  // Each high byte grows to two or three UTF-8 bytes, so twice the size is only a first guess; the
  // string grows on its own past it.
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    if (c < 0x80) out += static_cast<char>(c);
    else appendUtf8(out, high[c - 0x80] ? high[c - 0x80] : 0xFFFD);
  }
  return out;
}

// Decodes the UTF-8 sequence at s[i]: false for a byte that starts no valid
// sequence (a stray continuation, a lead byte without its continuations, an
// overlong form); len is then 1.
bool decodeUtf8(std::string_view s, size_t i, char32_t& u, size_t& len) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  len = 1;
  if (c < 0x80) {
    u = c;
    return true;
  }
  size_t n;
  // Lead bytes C0 and C1 could only start overlong two-byte forms, and bytes above F4 only code
  // points past U+10FFFF, so both are refused at once.
  if (c >= 0xC2 && c <= 0xDF) { u = c & 0x1F; n = 2; }
  else if ((c & 0xF0) == 0xE0) { u = c & 0x0F; n = 3; }
  else if (c >= 0xF0 && c <= 0xF4) { u = c & 0x07; n = 4; }
  else return false;
  // A sequence cut off by the end of the text fails here.
  if (i + n > s.size()) return false;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return false;
    u = (u << 6) | (cc & 0x3F);
  }
  // A three- or four-byte form that encodes a value fitting in fewer bytes is overlong, and one
  // beyond U+10FFFF is out of range; both fail.
  if ((n == 3 && u < 0x800) || (n == 4 && (u < 0x10000 || u > 0x10FFFF))) return false;
  len = n;
  return true;
}

// The byte of the code page for a character above ASCII; 0 when it has none.
unsigned char byteOf(char32_t u, const std::array<char16_t, 128>& high) {
  // Does a linear search over 128 entries. Returning 0 for "none" is possible because every high
  // byte is 0x80 or more.
  for (int k = 0; k < 128; ++k)
    if (high[k] == u) return static_cast<unsigned char>(0x80 + k);
  return 0;
}

std::string fromUtf8(std::string_view s, const std::array<char16_t, 128>& high) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t u = 0;
    size_t len = 1;
    const bool ok = decodeUtf8(s, i, u, len);
    // On failure len stays 1, so decoding resumes at the next byte and each bad byte costs exactly
    // one '?'.
    i += len;
    if (!ok) {
      out += '?';
      continue;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
      continue;
    }
    // Characters above U+FFFF can never match a char16_t entry, so they also become '?'.
    const unsigned char b = byteOf(u, high);
    out += b != 0 ? static_cast<char>(b) : '?';
  }
  return out;
}

}  // namespace

unsigned char cp1251ToCp866(unsigned char c) { return tables().to866[c]; }
unsigned char cp866ToCp1251(unsigned char c) { return tables().to1251[c]; }

std::string cp1251ToCp866(std::string_view s) {
  const auto& t = tables().to866;
  std::string out(s.size(), '\0');
  // The cast to unsigned char stops bytes 0x80 and up from indexing with a negative value where
  // char is signed.
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(t[static_cast<unsigned char>(s[i])]);
  return out;
}

std::string cp866ToCp1251(std::string_view s) {
  const auto& t = tables().to1251;
  std::string out(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(t[static_cast<unsigned char>(s[i])]);
  return out;
}

std::string cp1251ToUtf8(std::string_view s) { return toUtf8(s, kCp1251High); }
std::string utf8ToCp1251(std::string_view s) { return fromUtf8(s, kCp1251High); }

bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t u = 0;
    size_t len = 1;
    if (!decodeUtf8(s, i, u, len)) return false;
    i += len;
  }
  return true;
}

size_t firstOutsideCp1251(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t u = 0;
    size_t len = 1;
    // The offset returned is where the offending sequence starts, not where decoding failed inside
    // it.
    if (!decodeUtf8(s, i, u, len) || (u >= 0x80 && byteOf(u, kCp1251High) == 0)) return i;
    i += len;
  }
  return std::string_view::npos;
}
std::string cp866ToUtf8(std::string_view s) { return toUtf8(s, kCp866High); }
std::string utf8ToCp866(std::string_view s) { return fromUtf8(s, kCp866High); }

// Both directions read the same tables as the string forms below, so single bytes and whole
// strings always agree.
unsigned char upper1251(unsigned char c) { return tables().up[c]; }
unsigned char lower1251(unsigned char c) { return tables().low[c]; }

std::string upper1251(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = static_cast<char>(upper1251(static_cast<unsigned char>(ch)));
  return out;
}

std::string lower1251(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = static_cast<char>(lower1251(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace kebank::text
