// The parameter file's 8-bit text (Windows-1252) and Unicode: UTF-8 for
// output other programs read (JSON, terminals), code points for editors.
#pragma once

#include <string>
#include <string_view>

// Every byte maps to one code point: 0x00-0x7F and 0xA0-0xFF to themselves,
// 0x80-0x9F by the Windows-1252 table. The five bytes that table leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their C1 code points, so no
// input is rejected and the result is always valid UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

// The Windows-1252 byte of a code point; '?' for one the code page lacks.
char Cp1252FromCodePoint(char32_t cp);
