// Byte layout of a dBase III table (.DBF) as Clipper writes it: a 32-byte file
// header, one 32-byte descriptor per field, 0x0D (and a 0x00 pad), then
// fixed-length records that start with a deletion flag, then 0x1A.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kebank::xbase::dbf {

constexpr uint8_t kVersionDbase3 = 0x03;        // no memo file
constexpr uint8_t kVersionDbase3Memo = 0x83;    // memo file present (memo fields unsupported)

constexpr size_t kFileHeaderSize = 32;
constexpr size_t kFieldDescriptorSize = 32;
constexpr char kFieldTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr char kDeletedFlag = '*';
constexpr char kLiveFlag = ' ';

// Offsets inside the file header.
constexpr size_t kOffVersion = 0;
constexpr size_t kOffUpdateYear = 1;   // year - 1900
constexpr size_t kOffUpdateMonth = 2;
constexpr size_t kOffUpdateDay = 3;
constexpr size_t kOffRecordCount = 4;  // uint32 LE
constexpr size_t kOffHeaderLength = 8; // uint16 LE
constexpr size_t kOffRecordLength = 10;// uint16 LE

// Offsets inside a field descriptor.
constexpr size_t kOffFieldName = 0;     // 11 bytes, NUL-padded
constexpr size_t kFieldNameBytes = 11;
constexpr size_t kMaxFieldNameLength = 10;
constexpr size_t kOffFieldType = 11;
constexpr size_t kOffFieldLength = 16;
constexpr size_t kOffFieldDecimals = 17;

// Widths Clipper uses for fixed-size types.
constexpr uint8_t kDateWidth = 8;
constexpr uint8_t kLogicalWidth = 1;

constexpr size_t kMaxFields = 2046;  // (65535 - 34) / 32
constexpr size_t kMaxRecordLength = 65535;

}  // namespace kebank::xbase::dbf
