// Byte layout of a Clipper index file (.NTX). The file is a sequence of
// 1024-byte pages; page 0 is the header. Every other page is a B-tree node:
// a 16-bit item count, then (max items + 1) 16-bit offsets of the items
// inside the page, then the items. An item is a 32-bit child page offset
// (0 in a leaf), a 32-bit record number and the key bytes. A node with n keys
// uses n + 1 items: the last holds only the rightmost child.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kebank::xbase::ntx {

constexpr size_t kPageSize = 1024;

constexpr uint16_t kSignature = 0x0006;           // plain index
constexpr uint16_t kSignatureWithFor = 0x0007;    // index with a FOR condition
constexpr uint16_t kVersion = 1;

// Header offsets.
constexpr size_t kOffSignature = 0;     // uint16
constexpr size_t kOffVersion = 2;       // uint16
constexpr size_t kOffRoot = 4;          // uint32: file offset of the root page
constexpr size_t kOffNextFree = 8;      // uint32: first page of the free list, 0 if none
constexpr size_t kOffItemSize = 12;     // uint16: key size + 8
constexpr size_t kOffKeySize = 14;      // uint16
constexpr size_t kOffKeyDecimals = 16;  // uint16
constexpr size_t kOffMaxItems = 18;     // uint16: keys per page
constexpr size_t kOffHalfPage = 20;     // uint16: max items / 2
constexpr size_t kOffKeyExpr = 22;      // NUL-terminated text
constexpr size_t kKeyExprBytes = 256;
constexpr size_t kOffUnique = 278;      // 1 = unique keys
constexpr size_t kOffDescending = 280;  // 1 = descending
constexpr size_t kOffForExpr = 282;     // NUL-terminated text
constexpr size_t kForExprBytes = 256;

// Page layout.
constexpr size_t kOffItemCount = 0;
constexpr size_t kOffItemOffsets = 2;
constexpr size_t kItemHeader = 8;       // child offset + record number
constexpr size_t kMaxKeySize = 256;

// Keys per page for an item size, as Clipper computes it: what fits with
// its offset slot, less one, made even so that a page splits in halves.
constexpr uint16_t maxItemsFor(size_t itemSize) {
  size_t n = (kPageSize - kOffItemOffsets) / (itemSize + 2) - 1;
  if ((n & 1) != 0 && n > 2) --n;
  return static_cast<uint16_t>(n);
}

}  // namespace kebank::xbase::ntx
