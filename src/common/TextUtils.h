// Small text functions of the module: conversion between the Windows
// (1251) and DOS (866) code pages, replacement, money text, paths and case.
// Texts are Windows-1251 bytes unless a name says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kebank {

// Windows -> DOS code page, as a copy, cut before the first NUL character.
std::string AnsiToOemStr(std::string_view text);
// DOS -> Windows code page, as a copy, cut before the first NUL character.
std::string OemToAnsiStr(std::string_view text);
// AnsiToOemStr in 21 blocks of 100 characters: only the first 2,100
// characters are converted, the rest is dropped.
std::string AnsiToOemLong(std::string_view text);
constexpr size_t kAnsiToOemLongMax = 2100;

// Every occurrence of find replaced by replacement; same length.
std::string ReplaceChar(std::string_view text, char find, char replacement);

// Every occurrence of find replaced. After each replacement the search
// starts again from the earliest place where a new occurrence could begin,
// so "x,,y" with "," -> " " gives "x  y" and occurrences that a replacement
// forms with the text around it are replaced as well. A replacement that
// itself contains find is applied once to each occurrence, left to right,
// instead of being replaced again without end. An empty find, or find equal
// to replacement, gives the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);

// The path without one trailing "\" or "/".
std::string DelLastSlash(std::string_view path);

}  // namespace kebank
