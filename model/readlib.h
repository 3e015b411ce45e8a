// Token reader for parameter files: words and numbers separated by blanks,
// commas, semicolons or tabs, "//" comments to the end of a line.
//
// One file at a time, held in module state. Line boundaries are hidden from
// the caller except for line numbers in messages and the INFO text block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Every failure of reading or writing a parameter file; carries the final
// message text (CR LF line breaks included).
class EParFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No parameter file comes near this size; a larger input is refused before
// it is read (a runaway log, /dev/zero behind a link, a mix-up of files).
constexpr std::uint64_t MaxParFileBytes = std::uint64_t{64} << 20;

// Opens the file and resets the module state; raises
// "Error: Could not open file <name>" when it cannot be opened, followed by
// a line saying why when it is no regular file or larger than MaxParFileBytes.
void OpenParFile(const std::string& path);
void CloseParFile();

// Cuts the next token off line (upper-cased, a to z only). An empty token
// means the rest of line holds none (blank, or a "//" comment, which is
// dropped). A lone slash is skipped like a separator, so "1/2" reads as two
// tokens instead of stalling the reader.
std::string ExtractToken(std::string_view& line);
void ExtractToken(std::string_view& line, std::string& token);

std::string ReadWord();
std::string PeekWord();

// The keyword that ends the INFO text block, wherever it stands in a line.
constexpr std::string_view InfoBlockEnd = "ENDINFO";

// Where terminator (given in upper case) first stands in text from `from` on,
// matched without regard to ASCII case; npos when nowhere or when terminator
// is empty.
std::size_t FindTerminator(std::string_view text, std::string_view terminator, std::size_t from = 0);

// Collects the text up to terminator (given in upper case, matched without
// regard to case) line by line. The caller keeps text only when the result is
// true; false comes with the text before the terminator on its line, or with
// the last line of a file that lacks the terminator.
bool ReadUntil(std::string& text, std::string_view terminator);

std::int32_t ReadInt();
double ReadReal();
bool NumberFollows();

std::int32_t CurrentLineNo();
std::string CurrentFileName();

// Whether the reader has nothing more to read (true before any open).
bool ParFileExhausted();

// The number grammar of the file, without side effects. A real is an optional
// sign, digits with an optional point and an optional exponent; an integer is
// an optional sign and decimal digits, or hexadecimal after "$" or "0x".
bool ParseParReal(std::string_view text, double& value);
bool ParseParInt(std::string_view text, std::int32_t& value);

// The file name part of a path, as messages show it.
std::string FileTitleOf(std::string_view path);
