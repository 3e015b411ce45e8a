#include "readlib.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Module state: one file at a time. The whole file is held in memory and the
// current line is a view into it, so cutting tokens off never copies.
std::string FileData;
std::size_t ReadPos = 0;
std::string_view LineBuffer;
std::string LineStore;  // a line that needed its stray CRs removed
bool Exhausted = true;
std::int32_t LineNo = 0;
std::string FileTitle;

enum CharClass : unsigned char { ccToken = 0, ccSeparator = 1, ccSlash = 2 };

constexpr std::array<unsigned char, 256> MakeClasses()
{
    std::array<unsigned char, 256> t{};
    t[' '] = ccSeparator;
    t[','] = ccSeparator;
    t[';'] = ccSeparator;
    t['\t'] = ccSeparator;
    t['/'] = ccSlash;
    return t;
}
constexpr std::array<unsigned char, 256> Classes = MakeClasses();

inline unsigned char ClassOf(char c) { return Classes[static_cast<unsigned char>(c)]; }

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool AtEndOfFile() { return ReadPos >= FileData.size(); }

void ReadNextLine()
{
    const std::size_t end = FileData.find('\n', ReadPos);
    const std::size_t stop = end == std::string::npos ? FileData.size() : end;
    std::string_view line(FileData.data() + ReadPos, stop - ReadPos);
    ReadPos = end == std::string::npos ? FileData.size() : end + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) {
        LineStore.clear();
        for (char c : line)
            if (c != '\r')
                LineStore.push_back(c);
        line = LineStore;
    }
    LineBuffer = line;
    ++LineNo;
}

// Fills LineBuffer when it is empty; false (and Exhausted) at the end of the file.
bool FillLineBuffer()
{
    while (LineBuffer.empty()) {
        if (AtEndOfFile()) {
            Exhausted = true;
            return false;
        }
        ReadNextLine();
    }
    return true;
}

// Cuts the next token off line as it stands. A "//" comment empties the line;
// a lone slash separates like a blank.
std::string_view CutRawToken(std::string_view& line)
{
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && ClassOf(line[i]) == ccSeparator)
            ++i;
        if (i < n && line[i] == '/') {
            if (i + 1 < n && line[i + 1] == '/') {
                line = {};
                return {};
            }
            ++i;
            continue;
        }
        break;
    }
    std::size_t j = i;
    while (j < n && ClassOf(line[j]) == ccToken)
        ++j;
    const std::string_view token = line.substr(i, j - i);
    line.remove_prefix(j);
    return token;
}

[[noreturn]] void NumberError(const char* what)
{
    CloseParFile();
    throw EParFileError("Error in file " + FileTitle + "\r\n" + what + " value expected on line " +
                        std::to_string(LineNo) + "\r\nInitializing with default values");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

std::string FileTitleOf(std::string_view path)
{
    const std::size_t p = path.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

void OpenParFile(const std::string& path)
{
    FileData.clear();
    ReadPos = 0;
    LineBuffer = {};
    LineNo = 0;
    FileTitle = FileTitleOf(path);
    Exhausted = true;

    // Without blocking, so that a FIFO nobody writes to is refused at once
    // below instead of stalling the read for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EParFileError("Error: Could not open file " + FileTitle);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EParFileError("Error: Could not open file " + FileTitle + "\r\n" + FileTitle +
                            " is not a file but a folder, a device or a pipe.");
    }
    const auto tooLarge = [] {
        return EParFileError("Error: Could not open file " + FileTitle + "\r\n" + FileTitle +
                             " is larger than " + std::to_string(MaxParFileBytes >> 20) +
                             " MB, far more than any parameter file holds.");
    };
    if (static_cast<std::uint64_t>(st.st_size) > MaxParFileBytes) {
        ::close(fd);
        throw tooLarge();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool ok = false;
    if (std::FILE* f = ::fdopen(fd, "rb")) {
        ok = true;
        // One read into a buffer of the file's size; the loop covers files
        // that grow or report no size, up to the limit.
        if (st.st_size > 0)
            FileData.reserve(static_cast<std::size_t>(st.st_size) + 1);
        char chunk[1 << 16];
        for (;;) {
            if (FileData.size() > MaxParFileBytes) {
                std::fclose(f);
                FileData.clear();
                throw tooLarge();
            }
            const std::size_t room = FileData.capacity() - FileData.size();
            if (room > sizeof chunk) {
                const std::size_t old = FileData.size();
                FileData.resize(FileData.capacity());
                const std::size_t n = std::fread(FileData.data() + old, 1, room, f);
                FileData.resize(old + n);
                if (n == 0)
                    break;
            } else {
                const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
                if (n == 0)
                    break;
                FileData.append(chunk, n);
            }
        }
        if (std::ferror(f))
            ok = false;
        std::fclose(f);
    } else {
        ::close(fd);
    }
    if (!ok) {
        FileData.clear();
        throw EParFileError("Error: Could not open file " + FileTitle);
    }
    // Ctrl-Z ends a text file.
    const std::size_t eof = FileData.find('\x1A');
    if (eof != std::string::npos)
        FileData.resize(eof);
    Exhausted = false;
}

void CloseParFile()
{
    Exhausted = true;
    LineBuffer = {};
    FileData.clear();
    ReadPos = 0;
}

void ExtractToken(std::string_view& line, std::string& token)
{
    const std::string_view raw = CutRawToken(line);
    token.resize(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k)
        token[k] = UpperAscii(raw[k]);
}

std::string ExtractToken(std::string_view& line)
{
    std::string token;
    ExtractToken(line, token);
    return token;
}

namespace {

// The next token as it stands in the file (not upper-cased), consumed; empty
// at the end of the file. Numbers are read through this to avoid a copy.
std::string_view ReadRawToken()
{
    while (!Exhausted) {
        if (!FillLineBuffer())
            return {};
        const std::string_view token = CutRawToken(LineBuffer);
        if (!token.empty())
            return token;
    }
    return {};
}

}  // namespace

std::string ReadWord()
{
    std::string word;
    while (word.empty() && !Exhausted) {
        if (!FillLineBuffer())
            return {};
        ExtractToken(LineBuffer, word);
    }
    return word;
}

std::string PeekWord()
{
    std::string word;
    while (word.empty() && !Exhausted) {
        if (!FillLineBuffer())
            return {};
        std::string_view copy = LineBuffer;
        ExtractToken(copy, word);
        if (word.empty())
            LineBuffer = {};
    }
    return word;
}

std::size_t FindTerminator(std::string_view text, std::string_view terminator, std::size_t from)
{
    const std::size_t n = text.size();
    const std::size_t m = terminator.size();
    for (std::size_t p = from; m > 0 && p + m <= n; ++p) {
        std::size_t k = 0;
        while (k < m && UpperAscii(text[p + k]) == terminator[k])
            ++k;
        if (k == m)
            return p;
    }
    return std::string_view::npos;
}

bool ReadUntil(std::string& text, std::string_view terminator)
{
    if (Exhausted) {
        text.clear();
        return false;
    }
    if (const std::size_t p = FindTerminator(LineBuffer, terminator); p != std::string_view::npos) {
        text.assign(LineBuffer.substr(0, p));
        LineBuffer.remove_prefix(p + terminator.size());
        return false;
    }
    text.assign(LineBuffer);
    LineBuffer = {};
    if (AtEndOfFile()) {
        Exhausted = true;
        return false;
    }
    ReadNextLine();
    return true;
}

bool ParseParInt(std::string_view s, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= s.size())
        return false;
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int d = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
        if (d < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(d);
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (hex) {
        // A hexadecimal number is a 32-bit pattern: $FFFFFFFF is -1.
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
        return true;
    }
    if (negative ? magnitude > 0x80000000ull : magnitude > 0x7FFFFFFFull)
        return false;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

bool ParseParReal(std::string_view s, double& value)
{
    // The grammar is checked here so that nothing else a library would take
    // (inf, nan, hexadecimal floats) can slip through. The same pass collects
    // the digits: most numbers in a parameter file have few digits and a small
    // exponent, and for those one multiplication or division by an exact
    // power of ten is correctly rounded.
    constexpr std::uint64_t MantissaLimit = 100000000000000000ull;  // 1e17, room for one more digit
    std::size_t i = 0;
    const std::size_t n = s.size();
    const bool negative = n > 0 && s[0] == '-';
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    const std::size_t mantissaStart = i;
    std::uint64_t mantissa = 0;
    int scale = 0;  // power of ten to apply to mantissa
    bool anyDigit = false;
    while (i < n && IsDigit(s[i])) {
        anyDigit = true;
        if (mantissa < MantissaLimit)
            mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
        else
            ++scale;
        ++i;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) {
            anyDigit = true;
            if (mantissa < MantissaLimit) {
                mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
                --scale;
            }
            ++i;
        }
    }
    if (!anyDigit)
        return false;
    int exponent = 0;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            expNegative = s[i] == '-';
            ++i;
        }
        if (i >= n || !IsDigit(s[i]))
            return false;
        while (i < n && IsDigit(s[i])) {
            if (exponent < 100000)
                exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;

    static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const int e10 = scale + exponent;
    if (mantissa <= (1ull << 53) && e10 >= -22 && e10 <= 22) {
        double v = static_cast<double>(mantissa);
        v = e10 < 0 ? v / Powers[-e10] : v * Powers[e10];
        value = negative ? -v : v;
        return true;
    }

    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data() + mantissaStart, s.data() + n, v);
    if (ec == std::errc() && ptr == s.data() + n) {
        value = negative ? -v : v;
        return true;
    }
    // Out of range: an underflow reads as the nearest tiny value or zero, an
    // overflow is no number the model can hold.
    const std::string copy(s);
    v = strtod_l(copy.c_str(), nullptr, CLocale());
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

std::int32_t ReadInt()
{
    const std::string_view word = ReadRawToken();
    std::int32_t v = 0;
    if (!ParseParInt(word, v))
        NumberError("Integer");
    return v;
}

double ReadReal()
{
    const std::string_view word = ReadRawToken();
    double v = 0;
    if (!ParseParReal(word, v))
        NumberError("Real");
    return v;
}

bool NumberFollows()
{
    const std::string word = PeekWord();
    double v = 0;
    return ParseParReal(word, v);
}

std::int32_t CurrentLineNo() { return LineNo; }

std::string CurrentFileName() { return FileTitle; }

bool ParFileExhausted() { return Exhausted; }
