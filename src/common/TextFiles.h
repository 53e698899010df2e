// Whole text files: conversion between the Windows and DOS code pages line by
// line. File names are Windows-style paths in Windows-1251, found without
// regard to letter case.
#pragma once

#include <string_view>

namespace kebank {

// Converts the source text file into the target, line by line: dosToWindows
// true converts with OemToAnsiStr, false with AnsiToOemLong. A line ends at
// CR, and an LF right after it belongs to that line end; a lone LF stays in
// the line. Ctrl+Z (character 26) ends the input. Every line written ends
// with CR LF, the last one too; an empty source gives an empty target. The
// target appears under its name only when complete.
// Throws kebank::IoError naming the file that cannot be read or written.
void ConvertTextFile(std::string_view source, std::string_view target, bool dosToWindows);

}  // namespace kebank
