// Token readers for the text and the binary encoding of `.x` files. Both
// offer the same calls so that one parser (xfile_parser.cpp) serves both:
// structural tokens for templates, object headers and children, and value
// reads that skip the separators between data values, since exporters are
// loose with commas and semicolons.
#pragma once

#include "dxfile_errors.h"
#include "xfile_document.h"
#include "work_threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xfile {

// A parse error: the parser unwinds with it to the top-level object it was in.
struct ParseFailure {
    HRESULT hr;
};

[[noreturn]] inline void Fail(HRESULT hr) { throw ParseFailure{hr}; }

enum class Tok {
    End,
    Name,
    String,
    Integer,
    Guid,
    OBrace,
    CBrace,
    OParen,
    CParen,
    OBracket,
    CBracket,
    OAngle,
    CAngle,
    Dot,
    Comma,
    Semicolon,
    Template,
    Array,
    PrimitiveType,  // prim holds which
    IntegerList,    // binary only
    FloatList,      // binary only
};

struct Token {
    Tok kind = Tok::End;
    std::string_view text;  // Name, String
    std::uint32_t integer = 0;
    GUID guid{};
    Prim prim = Prim::Dword;
};

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The primitive a type keyword names, in any case ("array float" appears in
// published templates beside "array FLOAT").
inline bool PrimFromKeyword(std::string_view word, Prim& prim)
{
    struct Entry {
        const char* word;
        Prim prim;
    };
    static constexpr Entry kWords[] = {
        {"WORD", Prim::Word},     {"DWORD", Prim::Dword},   {"FLOAT", Prim::Float},   {"DOUBLE", Prim::Double},
        {"CHAR", Prim::Char},     {"UCHAR", Prim::UChar},   {"BYTE", Prim::UChar},    {"SWORD", Prim::SWord},
        {"SDWORD", Prim::SDword}, {"STRING", Prim::String}, {"LPSTR", Prim::String},  {"UNICODE", Prim::String},
        {"CSTRING", Prim::String},
    };
    for (const Entry& e : kWords)
        if (EqualsNoCase(word, e.word)) {
            prim = e.prim;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// Text encoding
// ---------------------------------------------------------------------------

// When the text reader splits a large array among threads. A test makes every
// figure tiny, so that the boundaries between the threads' stretches fall all
// over a small file.
struct ParallelTextLimits {
    std::size_t leastValues = 256 * 1024;  // an array's values for threads to pay for their start
    std::size_t sampleBytes = 64 * 1024;   // of text ahead, to judge the bytes a value takes
    std::size_t sampleValues = 1024;       // the least the sample must hold
    std::size_t stretchBytes = 0;          // the most a stretch may hold; 0 for one stretch a thread
    // An array's bytes from which it is read into a block of its own, which
    // can be freed apart from the rest of its object's data: a large block.
    std::size_t ownBlockBytes = kLargeBlock;
    // What a thread copies of the text at a time when it reads a large array
    // through its source rather than where the text is mapped.
    std::size_t pieceBytes = 64 * 1024;
};

// The limits every text reader uses; a test may change them while no reader runs.
inline ParallelTextLimits& TextLimits()
{
    static ParallelTextLimits limits;
    return limits;
}

// Arrays counted and read on several threads so far, for tests: a wrong
// count of values is not an error (the reading one value after another finds
// what the threads could not), only a loss of speed, which only this shows.
inline std::atomic<std::size_t>& SplitTextReads()
{
    static std::atomic<std::size_t> reads{0};
    return reads;
}

class TextLexer {
public:
    // With a source the text lies in, only a window of it is kept in memory:
    // read ahead of the lexer, given back behind it.
    TextLexer(const char* begin, const char* end, const Source* source = nullptr)
        : p_(begin), end_(end), source_(source), kept_(begin), ahead_(begin)
    {
        Stream();
    }

    std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }
    // Where the lexer stands: after the last token taken.
    const char* Position() const { return p_; }

    Token Next()
    {
        Token t = Peek();
        p_ = after_;
        return t;
    }

    Token Peek()
    {
        SkipSpace();
        Token t;
        after_ = p_;
        if (p_ == end_)
            return t;
        const char c = *p_;
        switch (c) {
        case '{': return Single(t, Tok::OBrace);
        case '}': return Single(t, Tok::CBrace);
        case '(': return Single(t, Tok::OParen);
        case ')': return Single(t, Tok::CParen);
        case '[': return Single(t, Tok::OBracket);
        case ']': return Single(t, Tok::CBracket);
        case ',': return Single(t, Tok::Comma);
        case ';': return Single(t, Tok::Semicolon);
        case '>': return Single(t, Tok::CAngle);
        case '<': {
            const char* q = p_ + 1;
            while (q != end_ && *q != '>')
                ++q;
            if (q == end_ || !ParseGuidText(Trim(std::string_view(p_ + 1, static_cast<std::size_t>(q - p_ - 1))), t.guid))
                Fail(DXFILEERR_PARSEERROR);
            t.kind = Tok::Guid;
            after_ = q + 1;
            return t;
        }
        case '"': {
            const char* q = p_ + 1;
            while (q != end_ && *q != '"')
                ++q;
            if (q == end_)
                Fail(DXFILEERR_PARSEERROR);
            t.kind = Tok::String;
            t.text = std::string_view(p_ + 1, static_cast<std::size_t>(q - p_ - 1));
            after_ = q + 1;
            return t;
        }
        default: break;
        }
        if (!IsNameChar(c))
            Fail(DXFILEERR_PARSEERROR);
        const char* q = p_;
        while (q != end_ && IsNameChar(*q))
            ++q;
        t.kind = Tok::Name;
        t.text = std::string_view(p_, static_cast<std::size_t>(q - p_));
        after_ = q;
        if (EqualsNoCase(t.text, "template"))
            t.kind = Tok::Template;
        else if (EqualsNoCase(t.text, "array"))
            t.kind = Tok::Array;
        return t;
    }

    // Data values. Each skips white space, comments and separators first.
    std::uint32_t ReadInteger()
    {
        SkipSeparators();
        std::uint32_t v = 0;
        p_ = ParseInteger(p_, end_, v);
        return v;
    }

    double ReadDouble()
    {
        double v = 0;
        ReadReal(v);
        return v;
    }

    float ReadFloat()
    {
        float v = 0;
        ReadReal(v);
        return v;
    }

    // n values into out, 4 bytes each (out need not be aligned).
    void ReadIntegers(std::uint8_t* out, std::size_t n)
    {
        Stream();
        for (std::size_t i = 0; i < n; ++i) {
            if ((i & 0xFFFF) == 0xFFFF)
                Stream();
            const std::uint32_t v = ReadInteger();
            std::memcpy(out + i * 4, &v, 4);
        }
    }

    void ReadFloats(std::uint8_t* out, std::size_t n)
    {
        Stream();
        for (std::size_t i = 0; i < n; ++i) {
            if ((i & 0xFFFF) == 0xFFFF)
                Stream();
            float v = 0;
            ReadReal(v);
            std::memcpy(out + i * 4, &v, 4);
        }
    }

    std::string_view ReadString()
    {
        SkipSeparators();
        if (p_ == end_ || *p_ != '"')
            Fail(DXFILEERR_PARSEERROR);
        const char* q = p_ + 1;
        while (q != end_ && *q != '"')
            ++q;
        if (q == end_)
            Fail(DXFILEERR_PARSEERROR);
        std::string_view s(p_ + 1, static_cast<std::size_t>(q - p_ - 1));
        p_ = q + 1;
        return s;
    }

    // The parser of every integer value: the integer that starts at q, with
    // its sign, into out; returns where it ends. Fails when no integer starts
    // there, one runs into a name, or one does not fit in 32 bits.
    static const char* ParseInteger(const char* q, const char* end, std::uint32_t& out)
    {
        bool negative = false;
        if (q != end && (*q == '-' || *q == '+')) {
            negative = *q == '-';
            ++q;
        }
        std::uint64_t value = 0;
        const char* digits = q;
        for (; q != end && static_cast<unsigned>(*q - '0') < 10; ++q) {
            value = value * 10 + static_cast<unsigned>(*q - '0');
            if (value > 0xFFFFFFFFull + 1)
                Fail(DXFILEERR_BADVALUE);
        }
        if (q == digits || (q != end && IsNameChar(*q)))
            Fail(DXFILEERR_PARSEERROR);
        // Negative values of the signed types arrive here too; they keep their
        // two's complement bits.
        const auto bits = static_cast<std::uint32_t>(value);
        out = negative ? 0u - bits : bits;
        return q;
    }

    // The number parser of every real value: the number that starts at q,
    // into out; returns where it ends. Fails when no number starts there or
    // one runs into a name.
    template <class Real>
    static const char* ParseReal(const char* q, const char* end, Real& out)
    {
        if (q != end && *q == '+')
            ++q;
        const char* ptr = ShortDecimal(q, end, out);
        if (!ptr)
            ptr = ReadAnyReal(q, end, out);
        if (ptr != end && *ptr == '#') {
            // Windows' printf writes 1.#INF00, -1.#IND00, 1.#QNAN0.
            const char* r = ptr;
            while (r != end && (*r == '#' || (*r >= 'A' && *r <= 'Z') || (*r >= 'a' && *r <= 'z') ||
                                (*r >= '0' && *r <= '9')))
                ++r;
            const bool inf = r - ptr >= 4 && EqualsNoCase(std::string_view(ptr + 1, 3), "INF");
            const bool negative = *q == '-';
            out = inf ? (negative ? -std::numeric_limits<Real>::infinity() : std::numeric_limits<Real>::infinity())
                      : std::numeric_limits<Real>::quiet_NaN();
            ptr = r;
        }
        if (ptr != end && IsNameChar(*ptr))
            Fail(DXFILEERR_PARSEERROR);
        return ptr;
    }

    // Separators left after an object's values, before its children: white
    // space, commas, semicolons and comments.
    void SkipSeparators()
    {
        for (;;) {
            while (p_ != end_ && ClassOf(*p_) == kSeparator)
                ++p_;
            if (p_ == end_ || !(*p_ == '#' || (*p_ == '/' && end_ - p_ > 1 && p_[1] == '/')))
                return;
            while (p_ != end_ && *p_ != '\n')
                ++p_;
        }
    }

    // Text keeps no values between tokens.
    bool ValuesPending() const { return false; }

    // Values lying in the input as 32-bit data: text has none.
    const std::uint8_t* TakeRun(std::size_t, bool) { return nullptr; }

    // n values (floats, else integers) into out, 4 bytes each, read on
    // several threads, exactly as ReadFloats or ReadIntegers would read them.
    // Only for a plain run of numbers and separators: false, with nothing
    // read, when the run has a comment or a string, or when any part of it
    // does not read cleanly; the caller then reads it the usual way, which
    // finds the same values or the same error.
    bool ReadManyInParallel(std::uint8_t* out, std::size_t n, bool floats)
    {
        if (n < TextLimits().leastValues)
            return false;
        const char* start = p_;
        Stream();
        SkipSeparators();
        Scan scan;
        if (!ScanNumbers(n, n, scan) || scan.found != n || !ParseChunks(scan, out, floats)) {
            p_ = start;
            return false;
        }
        Stream();
        return true;
    }

    // The values of a counted list (count times a count n and n DWORDs) into
    // data, as the loop of ReadInteger and ReadIntegers would read them, on
    // several threads; false, with nothing read, as above.
    bool ReadCountedInParallel(std::uint64_t count, Bytes& data)
    {
        if (count * 4 < TextLimits().leastValues)
            return false;
        const char* start = p_;
        Stream();
        SkipSeparators();
        Scan scan;
        // Most faces have three corners: four values each.
        const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(count * 4, Remaining() / 2));
        if (!ScanNumbers(std::numeric_limits<std::size_t>::max(), expected, scan) || scan.found == 0) {
            p_ = start;
            return false;
        }
        // Read straight into the data, which then keeps only the list's part.
        const std::size_t old = data.size();
        data.resizeForThreads(old + scan.found * 4);
        const std::uint8_t* values = data.data() + old;
        if (!ParseChunks(scan, data.data() + old, false)) {
            data.resize(old);
            p_ = start;
            return false;
        }
        const std::size_t at = CountedListEnd(values, scan.found, count);
        if (at == 0) {
            data.resize(old);
            p_ = start;
            return false;
        }
        data.resize(old + at * 4);
        if (at < scan.found) {
            // The list ends before the numbers do: stand after its last value.
            std::size_t chunk = 0;
            while (chunk + 1 < scan.chunks.size() && scan.chunks[chunk + 1].first < at)
                ++chunk;
            TextLexer rest(scan.chunks[chunk].start, end_);
            for (std::size_t k = scan.chunks[chunk].first; k < at; ++k)
                rest.ReadInteger();
            p_ = rest.p_;
        }
        Stream();
        return true;
    }

    // How many of the `found` values (4 bytes each) a list of `count` entries
    // takes, each entry a count n and then n values; 0 when they are too few.
    // A list whose entries all hold as many values as the first (a mesh of
    // triangles) is told so on several threads, not entry after entry.
    static std::size_t CountedListEnd(const std::uint8_t* values, std::size_t found, std::uint64_t count)
    {
        const auto valueAt = [values](std::size_t i) {
            std::uint32_t v;
            std::memcpy(&v, values + i * 4, 4);
            return v;
        };
        if (found > 0 && count > 0) {
            const std::uint32_t n = valueAt(0);
            const std::uint64_t stride = std::uint64_t{n} + 1;
            if (stride <= found && count <= found / stride) {
                const std::size_t parts = Threads();
                std::atomic<bool> uniform{true};
                work::RunInParallel(parts, [&](std::size_t part) {
                    for (std::uint64_t k = count * part / parts; k < count * (part + 1) / parts && uniform; ++k)
                        if (valueAt(static_cast<std::size_t>(k * stride)) != n)
                            uniform = false;
                });
                if (uniform)
                    return static_cast<std::size_t>(count * stride);
            }
        }
        std::size_t at = 0;
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint32_t n = at < found ? valueAt(at) : 0;
            if (at >= found || n > found - at - 1)
                return 0;
            at += 1 + n;
        }
        return at;
    }

    // Direct access to a run of DWORD values already in memory: text has none.
    const std::uint8_t* IntegerRun(std::size_t& count) const
    {
        count = 0;
        return nullptr;
    }
    void SkipIntegers(std::size_t) {}

private:
    // Looked up rather than compared: every number read asks it of the
    // character after it.
    static constexpr std::array<bool, 256> kNameChar = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<std::size_t>(c)] =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
        for (unsigned char c : std::string_view("_-.+$@!&%'"))
            t[c] = true;
        return t;
    }();
    static bool IsNameChar(char c) { return kNameChar[static_cast<unsigned char>(c)]; }

    static std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
            s.remove_suffix(1);
        return s;
    }

    Token& Single(Token& t, Tok kind)
    {
        t.kind = kind;
        after_ = p_ + 1;
        return t;
    }

    void SkipSpace()
    {
        while (p_ != end_) {
            const char c = *p_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0') {
                ++p_;
            } else if (c == '#' || (c == '/' && end_ - p_ > 1 && p_[1] == '/')) {
                while (p_ != end_ && *p_ != '\n')
                    ++p_;
            } else {
                return;
            }
        }
    }

    // The usual number of a file, -D+.D+ or -D+, when its digits read as an
    // integer that Real holds exactly and its fraction is short enough for
    // the power of ten to be exact too: one division then rounds the value
    // correctly, just as from_chars would, at a fraction of the cost. Null
    // for anything else (exponents, long or odd forms), left to from_chars.
    template <class Real>
    static const char* ShortDecimal(const char* q, const char* end, Real& out)
    {
        constexpr bool single = std::numeric_limits<Real>::digits == 24;
        constexpr std::uint64_t kMaxInteger = single ? (std::uint64_t{1} << 24) : (std::uint64_t{1} << 53);
        constexpr int kMaxFraction = single ? 10 : 22;
        static constexpr Real kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = q != end && *q == '-';
        if (negative)
            ++q;
        std::uint64_t integer = 0;
        int digits = 0;
        for (; q != end && *q >= '0' && *q <= '9' && digits < 19; ++q, ++digits)
            integer = integer * 10 + static_cast<unsigned>(*q - '0');
        if (digits == 0)
            return nullptr;
        int fraction = 0;
        if (q != end && *q == '.') {
            ++q;
            for (; q != end && *q >= '0' && *q <= '9' && digits < 19; ++q, ++digits, ++fraction)
                integer = integer * 10 + static_cast<unsigned>(*q - '0');
            if (fraction == 0)
                return nullptr;
        }
        if (q != end && ((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E'))
            return nullptr;
        if (integer > kMaxInteger || fraction > kMaxFraction)
            return nullptr;
        const Real value = static_cast<Real>(integer) / kPowersOfTen[fraction];
        out = negative ? -value : value;
        return q;
    }

    template <class Real>
    static const char* ReadAnyReal(const char* q, const char* end, Real& out)
    {
        auto [ptr, ec] = std::from_chars(q, end, out, std::chars_format::general);
        if (ec == std::errc::result_out_of_range) {
            // from_chars leaves the value alone then; the sign and size of the
            // literal decide between zero and infinity.
            double big = 0;
            bool tiny = false;
            for (const char* r = q; r != ptr; ++r)
                if (*r == 'e' || *r == 'E') {
                    tiny = r + 1 != ptr && r[1] == '-';
                    break;
                }
            big = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            out = static_cast<Real>(*q == '-' ? -big : big);
        } else if (ec != std::errc()) {
            Fail(DXFILEERR_PARSEERROR);
        }
        return ptr;
    }

    template <class Real>
    void ReadReal(Real& out)
    {
        SkipSeparators();
        p_ = ParseReal(p_, end_, out);
    }

    // The values found ahead, cut into chunks of consecutive values.
    struct Scan {
        struct Chunk {
            const char* start;  // of its first value
            std::size_t first;  // index of its first value
            std::size_t count;
        };
        std::vector<Chunk> chunks;
        std::size_t found = 0;      // values
        const char* end = nullptr;  // bound of the last chunk's reading
        bool inStretches = false;   // counted on several threads
    };

    // What a character can be in a run of numbers, looked up rather than
    // compared, since the scan looks at every character of the run.
    enum CharClass : std::uint8_t { kOther, kSeparator, kNumberStart, kStop };
    static constexpr std::array<std::uint8_t, 256> kCharClass = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned char c : std::string_view(" \t\r\n\f\v,;"))
            t[c] = kSeparator;
        t[0] = kSeparator;
        for (unsigned char c : std::string_view("0123456789-+."))
            t[c] = kNumberStart;
        // Comments and strings: the values cannot be told apart without reading them.
        for (unsigned char c : std::string_view("#/\""))
            t[c] = kStop;
        return t;
    }();
    static std::uint8_t ClassOf(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

#if defined(__SSE2__)
    // Sixteen characters at once: those in [low, low + span].
    static __m128i InRange(__m128i v, __m128i low, __m128i span)
    {
        const __m128i d = _mm_sub_epi8(v, low);
        return _mm_cmpeq_epi8(_mm_min_epu8(d, span), d);
    }
    // The separators among sixteen characters, as ClassOf tells them, one bit each.
    static unsigned SeparatorBits(__m128i v)
    {
        const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
        const __m128i controls = InRange(v, _mm_set1_epi8('\t'), _mm_set1_epi8(4));  // \t \n \v \f \r
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(blanks, marks), controls)));
    }
    // The digits among sixteen characters, one bit each.
    static unsigned DigitBits(__m128i v)
    {
        return static_cast<unsigned>(_mm_movemask_epi8(InRange(v, _mm_set1_epi8('0'), _mm_set1_epi8(9))));
    }
#endif

    // One stretch of the text, counted on its own thread: the values that
    // start in [begin, end), the first of them, and where the run of
    // numbers stops, if it does in it (at the start of anything else).
    struct Counted {
        std::size_t count = 0;
        const char* first = nullptr;
        const char* stop = nullptr;
        const char* reached = nullptr;  // where counting ended: end, or past it after a value that starts before it
        bool plain = true;  // no comment or string in it
    };

    // A value that starts before `end` is read on up to `limit` at most.
    static Counted CountValues(const char* begin, const char* end, const char* limit)
    {
        Counted c;
        const char* q = begin;
        // A value may end past `end` (below), so the stretch is over once
        // q reaches or passes it: a sample of the text, or the last stretch
        // of a region, must not count on to the end of the run.
        for (;;) {
            while (q < end && ClassOf(*q) == kSeparator)
                ++q;
            if (q >= end) {
                c.reached = q;
                return c;
            }
            const std::uint8_t k = ClassOf(*q);
            if (k == kStop) {
                c.plain = false;
                return c;
            }
            if (k != kNumberStart) {
                c.stop = q;
                return c;
            }
            if (!c.first)
                c.first = q;
            // A value that starts here is this stretch's, wherever it ends.
            for (std::uint8_t t; q != limit && (t = ClassOf(*q)) != kSeparator; ++q)
                if (t == kStop) {
                    c.plain = false;
                    return c;
                }
            ++c.count;
        }
    }

    // CountValues sixteen characters at a time: the separators, number
    // starts and stops of a block found at once, the values counted as the
    // places where a separator is followed by anything else. Exactly what
    // CountValues finds; the rest of the stretch shorter than a block, and a
    // value that runs on past the last block, are left to it.
    static Counted CountValuesFast(const char* begin, const char* end, const char* limit)
    {
#if defined(__SSE2__)
        Counted c;
        const __m128i minus = _mm_set1_epi8('-'), plus = _mm_set1_epi8('+'), dot = _mm_set1_epi8('.');
        const __m128i hash = _mm_set1_epi8('#'), slash = _mm_set1_epi8('/'), quote = _mm_set1_epi8('"');
        // Without a popcount instruction in the baseline, the compiler's own
        // would be a call per block.
        const auto bitsIn = [](unsigned x) {
            x = x - ((x >> 1) & 0x5555u);
            x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
            x = (x + (x >> 4)) & 0x0F0Fu;
            return static_cast<std::size_t>((x + (x >> 8)) & 0x1Fu);
        };
        const char* q = begin;
        unsigned afterSeparator = 1;  // the character before q was one (or q starts the stretch)
        for (; end - q >= 16; q += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const unsigned number =
                DigitBits(v) | static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                                   _mm_or_si128(_mm_cmpeq_epi8(v, minus), _mm_cmpeq_epi8(v, plus)), _mm_cmpeq_epi8(v, dot))));
            const __m128i stopChar =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, hash), _mm_cmpeq_epi8(v, slash)), _mm_cmpeq_epi8(v, quote));
            const unsigned separators = SeparatorBits(v);
            const unsigned starts = ~separators & ((separators << 1) | afterSeparator) & 0xFFFFu;
            const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stopChar));
            const unsigned events = stops | (starts & ~number);
            if (events) {
                const unsigned at = static_cast<unsigned>(__builtin_ctz(events));
                const unsigned before = starts & ((1u << at) - 1);
                c.count += bitsIn(before);
                if (!c.first && before)
                    c.first = q + __builtin_ctz(before);
                if (stops & (1u << at))
                    c.plain = false;
                else
                    c.stop = q + at;
                return c;
            }
            c.count += bitsIn(starts);
            if (!c.first && starts)
                c.first = q + __builtin_ctz(starts);
            afterSeparator = (separators >> 15) & 1u;
        }
        // A value counted already that goes on past the last block.
        if (!afterSeparator)
            for (std::uint8_t k; q != limit && (k = ClassOf(*q)) != kSeparator; ++q)
                if (k == kStop) {
                    c.plain = false;
                    return c;
                }
        if (q >= end) {
            c.reached = q;
            return c;
        }
        const Counted rest = CountValues(q, end, limit);
        c.count += rest.count;
        if (!c.first)
            c.first = rest.first;
        c.stop = rest.stop;
        c.reached = rest.reached;
        c.plain = rest.plain;
        return c;
#else
        return CountValues(begin, end, limit);
#endif
    }

    // The bytes a thread copies of the text at a time.
    static std::size_t PieceBytes() { return std::max<std::size_t>(TextLimits().pieceBytes, 16); }

    // Just after the last separator of [begin, end), so that a piece cut
    // there cuts no value; null when there is none.
    static const char* AfterLastSeparator(const char* begin, const char* end)
    {
        for (const char* q = end; q != begin; --q)
            if (ClassOf(q[-1]) == kSeparator)
                return q;
        return nullptr;
    }

    // CountValuesFast(begin, end, end_), the text read through the source a
    // piece at a time where it copies out: each piece but the last ends
    // just after its last separator, so that no value is cut and each starts
    // as the stretch does, after a separator; the last runs on to the first
    // separator at or past end. A piece without a separator (a token longer
    // than a piece) or a short read ends the count as a comment would, which
    // leaves the array to the reading one value after another.
    Counted CountStretch(const char* begin, const char* end) const
    {
        if (!source_ || !source_->CopiesOut())
            return CountValuesFast(begin, end, end_);
        const std::size_t pieceBytes = PieceBytes();
        std::unique_ptr<char[]> buffer(new char[pieceBytes]);
        char* const buf = buffer.get();
        Counted c;
        const char* at = begin;
        const auto mapped = [&](const char* inBuffer) { return inBuffer ? at + (inBuffer - buf) : nullptr; };
        for (;;) {
            const auto n = static_cast<std::size_t>(std::min<std::ptrdiff_t>(end_ - at, static_cast<std::ptrdiff_t>(pieceBytes)));
            if (!source_->CopyOut(reinterpret_cast<const std::uint8_t*>(at), n, reinterpret_cast<std::uint8_t*>(buf))) {
                c.plain = false;
                return c;
            }
            const char* const bufEnd = buf + n;
            const bool toFileEnd = at + n == end_;
            const char* cut = nullptr;  // just after the separator that ends the piece
            bool last = false;
            if (end - at <= static_cast<std::ptrdiff_t>(n)) {
                const char* q = buf + (end - at);
                while (q != bufEnd && ClassOf(*q) != kSeparator)
                    ++q;
                if (q != bufEnd || toFileEnd) {
                    last = true;
                    cut = q == bufEnd ? bufEnd : q + 1;
                }
            }
            if (!last) {
                cut = AfterLastSeparator(buf, bufEnd);
                if (!cut) {
                    c.plain = false;
                    return c;
                }
            }
            const Counted piece = CountValuesFast(buf, last ? buf + (end - at) : cut, cut);
            c.count += piece.count;
            if (!c.first)
                c.first = mapped(piece.first);
            if (!piece.plain || piece.stop) {
                c.plain = piece.plain;
                c.stop = mapped(piece.stop);
                return c;
            }
            if (last) {
                c.reached = mapped(piece.reached);
                return c;
            }
            at = mapped(cut);
        }
    }

    // ScanNumbers on several threads: the text where the values should lie,
    // judged from the first few, is cut into stretches at separators and
    // each is counted on its own; should the values go on past it (the
    // first values of a list are often shorter than its last), the text
    // after it is counted the same way; a comment or a string ends the
    // count. False when the sample cannot settle it (too few values there, a
    // comment or a string), for the scan one by one.
    bool ScanInParallel(std::size_t limit, std::size_t expected, Scan& scan)
    {
        const ParallelTextLimits& limits = TextLimits();
        const unsigned threads = Threads();
        if ((threads < 2 && limits.stretchBytes == 0) || expected < 64 * limits.sampleValues)
            return false;
        // Bytes a value takes, from a sample.
        const auto sampleBytes = static_cast<std::ptrdiff_t>(limits.sampleBytes);
        const Counted sample = CountValuesFast(p_, p_ + std::min(end_ - p_, sampleBytes), end_);
        if (!sample.plain || sample.stop || sample.count < limits.sampleValues)
            return false;
        const double bytesPerValue = static_cast<double>(sampleBytes) / static_cast<double>(sample.count);
        // A little more than the values should take: what is counted past
        // the last of them is work thrown away, and falling short costs only
        // one more round.
        double wanted =
            static_cast<double>(std::min(limit, expected)) * bytesPerValue * 1.05 + static_cast<double>(sampleBytes);
        for (const char* from = p_;;) {
            const char* regionEnd =
                end_ - from > static_cast<std::ptrdiff_t>(wanted) ? from + static_cast<std::ptrdiff_t>(wanted) : end_;
            // Stretch boundaries just after a separator, so that no value is cut.
            std::vector<const char*> bounds{from};
            std::size_t parts = threads;
            if (limits.stretchBytes > 0)
                parts = std::max(parts, static_cast<std::size_t>(regionEnd - from) / limits.stretchBytes + 1);
            const std::ptrdiff_t step = (regionEnd - from) / static_cast<std::ptrdiff_t>(parts);
            for (std::size_t i = 1; i < parts; ++i) {
                const char* b = std::max(bounds.back(), from + step * i);
                while (b != regionEnd && ClassOf(*b) != kSeparator)
                    ++b;
                if (b != regionEnd)
                    bounds.push_back(b + 1);
            }
            bounds.push_back(regionEnd);
            const std::size_t stretches = bounds.size() - 1;
            std::vector<Counted> counted(stretches);
            // Each thread brings in the pages of its own stretch, where the
            // source cannot copy its bytes out: mapping a file's pages costs
            // about as much as counting their values.
            work::RunInParallel(stretches, [&](std::size_t i) {
                if (source_ && !source_->CopiesOut())
                    source_->Prefetch(reinterpret_cast<const std::uint8_t*>(bounds[i]),
                                      static_cast<std::size_t>(bounds[i + 1] - bounds[i]));
                counted[i] = CountStretch(bounds[i], bounds[i + 1]);
            });
            // The values in order, up to the limit or where the numbers stop.
            bool stopped = false;
            for (std::size_t i = 0; i < stretches && !stopped && scan.found < limit; ++i) {
                const Counted& c = counted[i];
                // A comment or a string ends the values that can be counted
                // without reading them; should the array go on past it, the
                // count falls short and the array is read the usual way.
                stopped = c.stop != nullptr || !c.plain;
                const std::size_t take = std::min(c.count, limit - scan.found);
                if (take > 0)
                    scan.chunks.push_back({c.first, scan.found, take});
                scan.found += take;
            }
            if (scan.found >= limit || stopped || regionEnd == end_)
                break;
            // The values go on: from where the last stretch's count ended,
            // for the values still expected at the length the last stretch's
            // took (the longest so far, in a list whose values grow), or as
            // far again as counted so far once more came than expected.
            const Counted& last = counted.back();
            from = last.reached;
            const double lastBytesPerValue =
                last.count > 0 ? static_cast<double>(last.reached - bounds[stretches - 1]) / static_cast<double>(last.count)
                               : bytesPerValue;
            const std::size_t still = std::min(limit, expected) > scan.found ? std::min(limit, expected) - scan.found : 0;
            wanted = (still > 0 ? static_cast<double>(still) * lastBytesPerValue * 1.05 : static_cast<double>(from - p_)) +
                     static_cast<double>(sampleBytes);
        }
        scan.end = end_;
        scan.inStretches = true;
        return scan.found > 0;
    }

    // Finds up to `limit` values from here, ending before anything that does
    // not start like a number; false at a comment or a string, where the
    // values cannot be told apart without reading them one by one.
    static unsigned Threads() { return work::Threads(); }

    bool ScanNumbers(std::size_t limit, std::size_t expected, Scan& scan)
    {
        if (ScanInParallel(limit, expected, scan))
            return true;
        scan = Scan{};
        const std::size_t perChunk = std::max<std::size_t>(expected / Threads() + 1, TextLimits().sampleValues * 4);
        const char* q = p_;
        const char* fetched = p_;
        std::size_t untilChunk = 0;  // values before the next chunk starts
        while (scan.found < limit) {
            if (source_ && q >= fetched) {
                constexpr std::ptrdiff_t kAhead = std::ptrdiff_t{8} << 20;
                const std::ptrdiff_t n = std::min(kAhead, end_ - q);
                source_->Prefetch(reinterpret_cast<const std::uint8_t*>(q), static_cast<std::size_t>(n));
                fetched = q + n;
            }
            while (q != end_ && ClassOf(*q) == kSeparator)
                ++q;
            if (q == end_ || ClassOf(*q) != kNumberStart)
                break;
            if (untilChunk == 0) {
                scan.chunks.push_back({q, scan.found, 0});
                untilChunk = perChunk;
            }
            --untilChunk;
            ++scan.chunks.back().count;
            for (std::uint8_t k; q != end_ && (k = ClassOf(*q)) != kSeparator; ++q)
                if (k == kStop)
                    return false;
            ++scan.found;
            scan.end = q;
        }
        return true;
    }

    // Reads the scanned values, a chunk a thread; true when every chunk read
    // cleanly and exactly up to the next one. The lexer then stands where the
    // last chunk's reading stopped.
    bool ParseChunks(const Scan& scan, std::uint8_t* out, bool floats)
    {
        const std::size_t chunks = scan.chunks.size();
        std::vector<const char*> stops(chunks, nullptr);
        std::atomic<bool> ok{true};
        const bool copy = source_ && source_->CopiesOut();
        const auto read = [&](std::size_t i) {
            const std::size_t first = scan.chunks[i].first;
            const std::size_t count = scan.chunks[i].count;
            const char* end = i + 1 < chunks ? scan.chunks[i + 1].start : scan.end;
            try {
                if (copy) {
                    stops[i] = ReadChunkCopied(scan.chunks[i].start, end, count, out + first * 4, floats, i + 1 < chunks);
                    if (!stops[i])
                        ok = false;
                    return;
                }
                TextLexer chunk(scan.chunks[i].start, end);
                if (floats)
                    chunk.ReadFloats(out + first * 4, count);
                else
                    chunk.ReadIntegers(out + first * 4, count);
                if (i + 1 < chunks)
                    chunk.SkipSeparators();
                stops[i] = chunk.p_;
                if (i + 1 < chunks && chunk.p_ != end)
                    ok = false;
            } catch (const ParseFailure&) {
                ok = false;
            }
        };
        work::RunInParallel(chunks, read);
        if (!ok || chunks == 0)
            return false;
        p_ = stops.back();
        if (scan.inStretches)
            ++SplitTextReads();
        return true;
    }

    // The integers of ReadPlainValues where the text goes on for a while in
    // blocks of sixteen characters that hold digits and separators alone:
    // the digits and separators of a block are found at once, and each run
    // of digits is read at once, without a branch on every character. Stops
    // before anything else (a sign, a value of more than eight digits, a
    // character of any other kind), which the reading value by value takes.
    static void ReadIntegerBlocks(const char*& q, const char* end, std::uint8_t* out, std::size_t& done,
                                  std::size_t count)
    {
#if defined(__SSE2__)
        // Sixteen characters and the eight a value's digits are read as.
        while (done < count && end - q >= 24) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const unsigned digits = DigitBits(v);
            if ((digits | SeparatorBits(v)) != 0xFFFFu)
                return;
            // q stands at a value or a separator: a run of digits starts at
            // the block's first character or after a separator. A run that
            // reaches the block's last character may go on past it.
            unsigned starts = digits & ~(digits << 1) & 0xFFFFu;
            const unsigned ends = digits & ~(digits >> 1) & 0x7FFFu;
            unsigned used = 16;
            while (starts) {
                const auto first = static_cast<unsigned>(__builtin_ctz(starts));
                const unsigned later = ends >> first;
                if (!later) {
                    if (first == 0)
                        return;  // sixteen digits or more
                    used = first;
                    break;
                }
                const unsigned last = first + static_cast<unsigned>(__builtin_ctz(later));
                const unsigned length = last - first + 1;
                if (length > 8) {
                    q += first;
                    return;
                }
                std::uint64_t word;
                std::memcpy(&word, q + first, 8);
                // The digits to the top bytes, below them zeros; then pairs,
                // fours and eights of digits joined (the first character
                // read is in the lowest byte).
                std::uint64_t x = (word ^ 0x3030303030303030ull) << (8 * (8 - length));
                x = (x * 2561) >> 8;
                x = ((x & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
                x = ((x & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
                const auto value = static_cast<std::uint32_t>(x);
                std::memcpy(out + done * 4, &value, 4);
                if (++done == count) {
                    q += last + 1;
                    return;
                }
                starts &= starts - 1;
            }
            q += used;
        }
#else
        (void)q;
        (void)end;
        (void)out;
        (void)done;
        (void)count;
#endif
    }

    // Values of a run of numbers and separators alone, from q up to end, into
    // out from value `done` on, until `count` are read or the run ends; q
    // then stands after the last value read. Exactly ReadFloats or
    // ReadIntegers over such a run, without looking for comments, which the
    // count of the run ruled out; false at a comment, and a ParseFailure at a
    // broken number, both with the values short, which the reading one value
    // after another then finds.
    static bool ReadPlainValues(const char*& q, const char* end, std::uint8_t* out, std::size_t& done,
                                std::size_t count, bool floats)
    {
        for (; done < count; ++done) {
            if (!floats) {
                ReadIntegerBlocks(q, end, out, done, count);
                if (done == count)
                    return true;
            }
            while (q != end && ClassOf(*q) == kSeparator)
                ++q;
            if (q == end)
                return true;
            if (ClassOf(*q) == kStop)
                return false;
            if (floats) {
                float v = 0;
                q = ParseReal(q, end, v);
                std::memcpy(out + done * 4, &v, 4);
            } else {
                std::uint32_t v = 0;
                q = ParseInteger(q, end, v);
                std::memcpy(out + done * 4, &v, 4);
            }
        }
        return true;
    }

    // What one chunk of ParseChunks reads, its text [start, end) copied out
    // of the source a piece at a time: count values into out. A piece that
    // does not reach end ends after its last separator, so that no value is
    // cut (a chunk starts at a value, just after a separator). Where the
    // reading stops, after the separators up to end when `inner`; null when
    // the values do not read exactly so, or the text could not be copied.
    const char* ReadChunkCopied(const char* start, const char* end, std::size_t count, std::uint8_t* out, bool floats,
                                bool inner) const
    {
        const std::size_t pieceBytes = PieceBytes();
        std::unique_ptr<char[]> buffer(new char[pieceBytes]);
        char* const buf = buffer.get();
        std::size_t done = 0;
        for (const char* at = start; at != end;) {
            const auto n = static_cast<std::size_t>(std::min<std::ptrdiff_t>(end - at, static_cast<std::ptrdiff_t>(pieceBytes)));
            if (!source_->CopyOut(reinterpret_cast<const std::uint8_t*>(at), n, reinterpret_cast<std::uint8_t*>(buf)))
                return nullptr;
            const char* const cut = at + n == end ? buf + n : AfterLastSeparator(buf, buf + n);
            if (!cut)
                return nullptr;
            TextLexer piece(buf, cut);
            if (!ReadPlainValues(piece.p_, cut, out, done, count, floats))
                return nullptr;
            if (done == count) {
                if (!inner)
                    return at + (piece.p_ - buf);
                piece.SkipSeparators();
                if (piece.p_ != cut)
                    return nullptr;
                // Only separators may stand between the last value and the
                // next chunk; what of them lies past this piece is looked at
                // where it is.
                TextLexer rest(at + (cut - buf), end);
                rest.SkipSeparators();
                return rest.p_ == end ? end : nullptr;
            }
            at += cut - buf;
        }
        return nullptr;
    }

    // Keeps the window of the source around the lexer: a little read in
    // ahead of it, whole windows behind it given back (the file backs them,
    // should an error message count lines). Reading ahead runs on the one
    // thread that reads tokens, so it takes little at a time; large arrays
    // bring their pages in on the threads that count them.
    void Stream()
    {
        constexpr std::ptrdiff_t kWindow = std::ptrdiff_t{4} << 20;
        constexpr std::ptrdiff_t kAhead = std::ptrdiff_t{1} << 20;
        if (!source_)
            return;
        if (p_ - kept_ > 2 * kWindow) {
            source_->DropPages(reinterpret_cast<const std::uint8_t*>(kept_),
                               static_cast<std::size_t>(p_ - kWindow - kept_));
            kept_ = p_ - kWindow;
        }
        // A large array read on several threads moves the lexer past what
        // was read ahead; reading ahead goes on from where it stands.
        if (ahead_ < p_)
            ahead_ = p_;
        if (ahead_ < end_ && ahead_ - p_ < kAhead) {
            const std::ptrdiff_t n = std::min(2 * kAhead, end_ - ahead_);
            source_->Prefetch(reinterpret_cast<const std::uint8_t*>(ahead_), static_cast<std::size_t>(n));
            ahead_ += n;
        }
    }

    const char* p_;
    const char* end_;
    const char* after_ = nullptr;
    const Source* source_;
    const char* kept_;   // the first byte not given back
    const char* ahead_;  // the first byte not read ahead
};

// ---------------------------------------------------------------------------
// Binary encoding
// ---------------------------------------------------------------------------

class BinaryLexer {
public:
    BinaryLexer(const std::uint8_t* begin, const std::uint8_t* end, bool doubles)
        : p_(begin), end_(end), floatBytes_(doubles ? 8 : 4)
    {
    }

    // Unread bytes, counting the values of a list already taken apart.
    std::size_t Remaining() const
    {
        return static_cast<std::size_t>(end_ - p_) + static_cast<std::size_t>(left_) * 4;
    }

    Token Next()
    {
        Token t = Peek();
        p_ = after_;
        return t;
    }

    Token Peek()
    {
        Token t;
        after_ = p_;
        if (p_ == end_)
            return t;
        // Only the bytes of the token stream count here: values of a list
        // already taken apart lie behind p_, not ahead of it.
        if (end_ - p_ < 2)
            Fail(DXFILEERR_PARSEERROR);
        const std::uint16_t code = Word(p_);
        const std::uint8_t* q = p_ + 2;
        switch (code) {
        case 1:  // TOKEN_NAME
        case 2: {  // TOKEN_STRING
            const std::uint32_t n = Dword(q);
            q += 4;
            if (n > static_cast<std::size_t>(end_ - q))
                Fail(DXFILEERR_PARSEERROR);
            t.kind = code == 1 ? Tok::Name : Tok::String;
            t.text = std::string_view(reinterpret_cast<const char*>(q), n);
            q += n;
            if (code == 2)
                q = SkipStringTerminator(q);
            break;
        }
        case 3:  // TOKEN_INTEGER
            t.kind = Tok::Integer;
            t.integer = Dword(q);
            q += 4;
            break;
        case 5:  // TOKEN_GUID
            if (end_ - q < 16)
                Fail(DXFILEERR_PARSEERROR);
            t.kind = Tok::Guid;
            std::memcpy(&t.guid.Data1, q, 4);
            std::memcpy(&t.guid.Data2, q + 4, 2);
            std::memcpy(&t.guid.Data3, q + 6, 2);
            std::memcpy(t.guid.Data4, q + 8, 8);
            q += 16;
            break;
        case 6:  // TOKEN_INTEGER_LIST
        case 7: {  // TOKEN_FLOAT_LIST
            const std::uint32_t n = Dword(q);
            q += 4;
            const std::uint64_t bytes = static_cast<std::uint64_t>(n) * (code == 6 ? 4u : floatBytes_);
            if (bytes > static_cast<std::uint64_t>(end_ - q))
                Fail(DXFILEERR_PARSEERROR);
            t.kind = code == 6 ? Tok::IntegerList : Tok::FloatList;
            t.integer = n;
            t.text = std::string_view(reinterpret_cast<const char*>(q), static_cast<std::size_t>(bytes));
            q += bytes;
            break;
        }
        case 10: t.kind = Tok::OBrace; break;
        case 11: t.kind = Tok::CBrace; break;
        case 12: t.kind = Tok::OParen; break;
        case 13: t.kind = Tok::CParen; break;
        case 14: t.kind = Tok::OBracket; break;
        case 15: t.kind = Tok::CBracket; break;
        case 16: t.kind = Tok::OAngle; break;
        case 17: t.kind = Tok::CAngle; break;
        case 18: t.kind = Tok::Dot; break;
        case 19: t.kind = Tok::Comma; break;
        case 20: t.kind = Tok::Semicolon; break;
        case 31: t.kind = Tok::Template; break;
        case 52: t.kind = Tok::Array; break;
        case 40: return Primitive(t, q, Prim::Word);
        case 41: return Primitive(t, q, Prim::Dword);
        case 42: return Primitive(t, q, Prim::Float);
        case 43: return Primitive(t, q, Prim::Double);
        case 44: return Primitive(t, q, Prim::Char);
        case 45: return Primitive(t, q, Prim::UChar);
        case 46: return Primitive(t, q, Prim::SWord);
        case 47: return Primitive(t, q, Prim::SDword);
        case 49:
        case 50:
        case 51: return Primitive(t, q, Prim::String);
        default: Fail(DXFILEERR_PARSEERROR);
        }
        after_ = q;
        return t;
    }

    std::uint32_t ReadInteger()
    {
        if (left_ == 0)
            Refill();
        --left_;
        const std::uint8_t* v = list_;
        if (listIsFloat_) {
            list_ += floatBytes_;
            const double d = FloatAt(v);
            // Counts and indices written into a float list: keep what fits.
            if (!(d >= -2147483648.0 && d < 4294967296.0))
                Fail(DXFILEERR_BADVALUE);
            return d < 0 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(d)) : static_cast<std::uint32_t>(d);
        }
        list_ += 4;
        return Load32(v);
    }

    double ReadDouble()
    {
        if (left_ == 0)
            Refill();
        --left_;
        const std::uint8_t* v = list_;
        if (listIsFloat_) {
            list_ += floatBytes_;
            return FloatAt(v);
        }
        list_ += 4;
        return static_cast<double>(Load32(v));
    }

    float ReadFloat() { return static_cast<float>(ReadDouble()); }

    // n values into out, 4 bytes each (out need not be aligned); runs of
    // the list that already hold them as such are copied whole.
    void ReadIntegers(std::uint8_t* out, std::size_t n)
    {
        while (n > 0) {
            if (left_ == 0)
                Refill();
            if (listIsFloat_) {
                const std::uint32_t v = ReadInteger();
                std::memcpy(out, &v, 4);
                out += 4;
                --n;
                continue;
            }
            const std::size_t take = std::min<std::size_t>(n, left_);
            std::memcpy(out, list_, take * 4);
            out += take * 4;
            list_ += take * 4;
            left_ -= static_cast<std::uint32_t>(take);
            n -= take;
        }
    }

    void ReadFloats(std::uint8_t* out, std::size_t n)
    {
        while (n > 0) {
            if (left_ == 0)
                Refill();
            if (!listIsFloat_ || floatBytes_ != 4) {
                const float v = ReadFloat();
                std::memcpy(out, &v, 4);
                out += 4;
                --n;
                continue;
            }
            const std::size_t take = std::min<std::size_t>(n, left_);
            std::memcpy(out, list_, take * 4);
            out += take * 4;
            list_ += take * 4;
            left_ -= static_cast<std::uint32_t>(take);
            n -= take;
        }
    }

    std::string_view ReadString()
    {
        if (left_ != 0)
            Fail(DXFILEERR_PARSEERROR);
        for (;;) {
            Token t = Next();
            if (t.kind == Tok::Comma || t.kind == Tok::Semicolon)
                continue;
            // A name where a string belongs is taken as that string.
            if (t.kind == Tok::String || t.kind == Tok::Name)
                return t.text;
            Fail(DXFILEERR_PARSEERROR);
        }
    }

    void SkipSeparators()
    {
        while (p_ != end_) {
            const Token t = Peek();
            if (t.kind != Tok::Comma && t.kind != Tok::Semicolon)
                return;
            p_ = after_;
        }
    }

    // Values of a list that the object's template did not use up.
    bool ValuesPending() const { return left_ != 0; }

    // Binary values are copied or read in place, never parsed.
    bool ReadManyInParallel(std::uint8_t*, std::size_t, bool) { return false; }
    bool ReadCountedInParallel(std::uint64_t, Bytes&) { return false; }

    // The next n values where they lie in the input, when they are all in
    // one list of 32-bit floats (floats) or of DWORDs, taken; else null,
    // nothing taken.
    const std::uint8_t* TakeRun(std::size_t n, bool floats)
    {
        if (left_ == 0 && p_ != end_) {
            const Token t = Peek();
            if ((t.kind == Tok::IntegerList || t.kind == Tok::FloatList) && t.integer > 0)
                Refill();
        }
        if (left_ < n || listIsFloat_ != floats || (floats && floatBytes_ != 4))
            return nullptr;
        const std::uint8_t* run = list_;
        list_ += n * 4;
        left_ -= static_cast<std::uint32_t>(n);
        return run;
    }

    // The DWORD values of the integer list being read, for callers that can
    // take many at once; null when the next values are not in such a list.
    const std::uint8_t* IntegerRun(std::size_t& count)
    {
        if (left_ == 0 && p_ != end_) {
            const Token t = Peek();
            if (t.kind == Tok::IntegerList && t.integer > 0)
                Refill();
        }
        count = listIsFloat_ ? 0 : left_;
        return count ? list_ : nullptr;
    }
    void SkipIntegers(std::size_t n)
    {
        list_ += n * 4;
        left_ -= static_cast<std::uint32_t>(n);
    }

private:
    static std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

    // A DWORD of the token stream, which may end too early.
    std::uint32_t Dword(const std::uint8_t* p) const
    {
        if (end_ - p < 4)
            Fail(DXFILEERR_PARSEERROR);
        return Load32(p);
    }

    // A DWORD of a list whose extent was checked when its token was read.
    static std::uint32_t Load32(const std::uint8_t* p)
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    double FloatAt(const std::uint8_t* p) const
    {
        if (floatBytes_ == 8) {
            double d;
            std::memcpy(&d, p, 8);
            return d;
        }
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }

    Token Primitive(Token& t, const std::uint8_t* q, Prim prim)
    {
        t.kind = Tok::PrimitiveType;
        t.prim = prim;
        after_ = q;
        return t;
    }

    // Exporters end a string with a WORD or a DWORD separator token, or with
    // none; a DWORD shows as the token followed by a zero WORD.
    const std::uint8_t* SkipStringTerminator(const std::uint8_t* q) const
    {
        if (end_ - q >= 2) {
            const std::uint16_t w = Word(q);
            if (w == 19 || w == 20) {
                q += 2;
                if (end_ - q >= 2 && Word(q) == 0)
                    q += 2;
            }
        }
        return q;
    }

    void Refill()
    {
        for (;;) {
            const Token t = Next();
            switch (t.kind) {
            case Tok::Comma:
            case Tok::Semicolon: continue;
            case Tok::Integer:
                single_ = t.integer;
                list_ = reinterpret_cast<const std::uint8_t*>(&single_);
                left_ = 1;
                listIsFloat_ = false;
                return;
            case Tok::IntegerList:
            case Tok::FloatList:
                if (t.integer == 0)
                    continue;
                list_ = reinterpret_cast<const std::uint8_t*>(t.text.data());
                left_ = t.integer;
                listIsFloat_ = t.kind == Tok::FloatList;
                return;
            default: Fail(DXFILEERR_PARSEERROR);
            }
        }
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    const std::uint8_t* after_ = nullptr;
    const unsigned floatBytes_;
    const std::uint8_t* list_ = nullptr;
    std::uint32_t left_ = 0;
    bool listIsFloat_ = false;
    std::uint32_t single_ = 0;
};

}  // namespace xfile
