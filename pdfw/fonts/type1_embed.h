// Type 1 font programs from PFB (segmented binary) and PFA (hexadecimal
// eexec section) files, checked and turned into the three sections that a
// /FontFile stream holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pdfw/fonts/font.h"

inline constexpr std::size_t kPdfwType1MaxFile = 16u << 20;

// A 32-bit little-endian number at `pos`; false when fewer than four bytes
// are left.
bool pdfw_fontfile_read_u32le(std::span<const std::uint8_t> data, std::size_t pos,
                              std::uint32_t& value);

// A PFB file: a clear-text segment (0x80 0x01), one or more binary segments
// (0x80 0x02), a trailer segment (0x80 0x01) and the end mark (0x80 0x03).
// 1, or 0 with what was wrong in `detail`.
int pdfw_fontfile_read_pfb(std::span<const std::uint8_t> data, PdfwType1Program& out,
                           std::string& detail);

// A PFA file: clear text up to and including the "currentfile eexec" line,
// the hexadecimal section (converted to bytes), and the trailer from the
// first line made only of "0" characters. Line ends become LF. 1, or 0 with
// what was wrong in `detail`.
int pdfw_fontfile_read_pfa(std::span<const std::uint8_t> data, PdfwType1Program& out,
                           std::string& detail);

// Either kind, by the first byte (0x80: PFB).
int pdfw_fontfile_parse(std::span<const std::uint8_t> data, PdfwType1Program& out,
                        std::string& detail);

// Reads and parses a font program file of at most kPdfwType1MaxFile bytes.
// 1; 0 when the file cannot be opened or read; -1 when it is not a sound
// Type 1 program (`detail` says why).
int pdfw_fontfile_load(const std::string& file_name, PdfwType1Program& out, std::string& detail);
