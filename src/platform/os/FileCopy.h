// Copying a file so that the target name never holds a partial copy.
#pragma once

#include <string_view>

namespace kebank::os {

// CopyFileTo: copies source over target (Windows-style paths, Windows-1251,
// found without regard to letter case). The copy is written under a
// temporary name in the target's directory, flushed to disk and renamed, so
// the target is either the old file or the whole new one. A symbolic link,
// FIFO or device as source or target is refused. Returns false on any
// failure and never throws.
bool CopyFileTo(std::string_view source, std::string_view target);

}  // namespace kebank::os
