// Template-driven parser of `.x` files, shared by the text and the binary
// encoding. Every count is checked against the input still unread before
// anything is allocated for it, and nesting is bounded, so a broken or
// hostile file ends in an error code.
#include "xfile_lexers.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace xfile {

namespace {

constexpr int kMaxObjectDepth = 256;     // nested data objects
constexpr int kMaxTemplateDepth = 64;    // templates nested as members
constexpr std::size_t kMaxMembers = 4096;
// Arrays from this size up are read in place where they lie as the data holds
// them; a smaller one is copied, which costs less than keeping track of it.
constexpr std::size_t kInPlaceBytes = 64 * 1024;

// What a parse may spend, in bytes of memory it holds beyond the values
// themselves (objects, member tables, strings, references) plus eight for
// every member it visits: a multiple of the input and a fixed allowance.
// Real files use a fraction of it; a file of nothing but nested empty
// templates or empty objects fails as a damaged file when it runs out,
// instead of taking hours or gigabytes.
constexpr std::uint64_t kBudgetPerInputByte = 32;
constexpr std::uint64_t kBudgetAllowance = 64u << 20;
constexpr std::uint64_t kCostPerMemberVisit = 8;

std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void Derive(Template& t)
{
    // From the members' own depths: walking down through them again would
    // cost twice as much for every level of a template holding two members
    // of the one below it.
    t.depth = 1;
    for (const Member& m : t.members)
        if (m.type == Prim::Template)
            t.depth = std::max(t.depth, 1 + m.tmpl->depth);
    if (t.depth > kMaxTemplateDepth)
        Fail(DXFILEERR_BADTYPE);

    t.sizesArray.assign(t.members.size(), false);
    for (const Member& m : t.members)
        for (const Dimension& d : m.dims)
            if (!d.fixed)
                t.sizesArray[d.member] = true;

    long long floats = 0;
    bool flat = true;
    std::uint64_t minValues = 0;
    for (const Member& m : t.members) {
        std::uint64_t count = 1;
        bool fixedCount = true;
        for (const Dimension& d : m.dims) {
            if (!d.fixed) {
                fixedCount = false;
                break;
            }
            count *= d.count;
            if (count > (1u << 24))
                fixedCount = false;
        }
        if (!fixedCount) {
            flat = false;
            continue;
        }
        if (m.type == Prim::Float) {
            floats += static_cast<long long>(count);
            minValues += count;
        } else if (m.type == Prim::Template) {
            if (m.tmpl->flatFloats < 0)
                flat = false;
            else
                floats += static_cast<long long>(count) * m.tmpl->flatFloats;
            minValues += count * m.tmpl->minValues;
        } else {
            flat = false;
            minValues += count;
        }
        if (floats > (1 << 24) || minValues > (1ull << 32))
            Fail(DXFILEERR_BADARRAYSIZE);
    }
    t.flatFloats = flat && floats > 0 ? static_cast<int>(floats) : -1;
    t.minValues = minValues;
    t.countedDwords = t.members.size() == 2 && t.members[0].type == Prim::Dword && t.members[0].dims.empty() &&
                      t.members[1].type == Prim::Dword && t.members[1].dims.size() == 1 &&
                      !t.members[1].dims[0].fixed && t.members[1].dims[0].member == 0;
}

template <class Lexer>
class Parser {
public:
    Parser(Lexer& lex, TemplateSet& templates, Document* doc, bool inPlace)
        : lex_(lex), templates_(templates), doc_(doc), inPlace_(inPlace),
          budget_(kBudgetPerInputByte * lex.Remaining() + kBudgetAllowance)
    {
    }

    void ParseAll()
    {
        for (;;) {
            const Token t = lex_.Peek();
            switch (t.kind) {
            case Tok::End: return;
            case Tok::Comma:
            case Tok::Semicolon: lex_.Next(); break;
            case Tok::Template:
                lex_.Next();
                ParseTemplate();
                break;
            case Tok::Name: {
                if (!doc_)
                    Fail(DXFILEERR_PARSEERROR);
                lex_.Next();
                completeNodes_ = doc_->nodes.size();
                Node* n = ParseObject(t, 0);
                doc_->topLevel.push_back(n);
                completeNodes_ = doc_->nodes.size();
                break;
            }
            default: Fail(DXFILEERR_PARSEERROR);
            }
        }
    }

    // Objects of a top-level object that failed half way are dropped, so
    // that nothing can reach their incomplete data.
    void DropIncomplete()
    {
        if (doc_)
            doc_->nodes.resize(completeNodes_);
    }

private:
    void Expect(Tok kind)
    {
        if (lex_.Next().kind != kind)
            Fail(DXFILEERR_PARSEERROR);
    }

    void Spend(std::uint64_t cost)
    {
        if (cost > budget_)
            Fail(DXFILEERR_BADFILE);
        budget_ -= cost;
    }

    // -- templates ----------------------------------------------------------

    void ParseTemplate()
    {
        const Token name = lex_.Next();
        if (name.kind != Tok::Name)
            Fail(DXFILEERR_PARSEERROR);
        Expect(Tok::OBrace);
        Spend(sizeof(Template) + name.text.size());
        auto t = std::make_shared<Template>();
        t->name = std::string(name.text);
        if (lex_.Peek().kind == Tok::Guid)
            t->guid = lex_.Next().guid;
        std::unordered_map<std::string, std::size_t> memberIndex;  // the first member of each name
        for (;;) {
            const Token tok = lex_.Peek();
            if (tok.kind == Tok::CBrace) {
                lex_.Next();
                break;
            }
            if (tok.kind == Tok::OBracket) {
                lex_.Next();
                ParseRestrictions(*t);
                Expect(Tok::CBrace);
                break;
            }
            if (t->members.size() >= kMaxMembers)
                Fail(DXFILEERR_BADVALUE);
            ParseMember(*t, memberIndex);
        }
        Derive(*t);
        templates_.Add(std::move(t));
    }

    void ParseMember(Template& t, std::unordered_map<std::string, std::size_t>& memberIndex)
    {
        Spend(sizeof(Member) + sizeof(Dimension));
        Member m;
        Token tok = lex_.Next();
        const bool isArray = tok.kind == Tok::Array;
        if (isArray)
            tok = lex_.Next();
        if (tok.kind == Tok::PrimitiveType) {
            m.type = tok.prim;
        } else if (tok.kind == Tok::Name) {
            if (!PrimFromKeyword(tok.text, m.type)) {
                const auto* found = templates_.Find(tok.text);
                if (!found)
                    Fail(DXFILEERR_NOTEMPLATE);
                m.type = Prim::Template;
                m.tmpl = *found;
            }
        } else {
            Fail(DXFILEERR_PARSEERROR);
        }
        if (lex_.Peek().kind == Tok::Name)
            m.name = std::string(lex_.Next().text);
        if (isArray) {
            while (lex_.Peek().kind == Tok::OBracket) {
                lex_.Next();
                m.dims.push_back(ParseDimension(t, memberIndex));
                Expect(Tok::CBracket);
            }
            if (m.dims.empty())
                Fail(DXFILEERR_PARSEERROR);
        }
        if (lex_.Peek().kind == Tok::Semicolon)
            lex_.Next();
        memberIndex.emplace(m.name, t.members.size());
        t.members.push_back(std::move(m));
    }

    Dimension ParseDimension(const Template& t, const std::unordered_map<std::string, std::size_t>& memberIndex)
    {
        const Token tok = lex_.Next();
        Dimension d;
        if (tok.kind == Tok::Integer) {
            d.count = tok.integer;
            return d;
        }
        if (tok.kind != Tok::Name)
            Fail(DXFILEERR_BADARRAYSIZE);
        if (std::all_of(tok.text.begin(), tok.text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::uint64_t v = 0;
            for (char c : tok.text) {
                v = v * 10 + static_cast<unsigned>(c - '0');
                if (v > 0xFFFFFFFFu)
                    Fail(DXFILEERR_BADARRAYSIZE);
            }
            d.count = static_cast<std::uint32_t>(v);
            return d;
        }
        const auto found = memberIndex.find(std::string(tok.text));
        if (found == memberIndex.end())
            Fail(DXFILEERR_BADARRAYSIZE);
        const Member& earlier = t.members[found->second];
        if (!earlier.dims.empty() || !IsIntegerPrim(earlier.type))
            Fail(DXFILEERR_BADARRAYSIZE);
        d.fixed = false;
        d.member = found->second;
        return d;
    }

    void ParseRestrictions(Template& t)
    {
        Token tok = lex_.Peek();
        if (tok.kind == Tok::Dot || (tok.kind == Tok::Name && IsDots(tok.text))) {
            // "[...]", as one name in text or as three dot tokens in binary.
            while (lex_.Peek().kind == Tok::Dot || (lex_.Peek().kind == Tok::Name && IsDots(lex_.Peek().text)))
                lex_.Next();
            t.kind = Template::Kind::Open;
            Expect(Tok::CBracket);
            return;
        }
        t.kind = Template::Kind::Restricted;
        for (;;) {
            tok = lex_.Next();
            Restriction r;
            if (tok.kind == Tok::Name) {
                if (EqualsNoCase(tok.text, "BINARY")) {
                    t.allowsBinary = true;
                } else {
                    r.name = std::string(tok.text);
                    if (lex_.Peek().kind == Tok::Guid) {
                        r.hasGuid = true;
                        r.guid = lex_.Next().guid;
                    }
                    AddRestriction(t, std::move(r));
                }
            } else if (tok.kind == Tok::Guid) {
                r.hasGuid = true;
                r.guid = tok.guid;
                AddRestriction(t, std::move(r));
            } else {
                Fail(DXFILEERR_PARSEERROR);
            }
            tok = lex_.Next();
            if (tok.kind == Tok::CBracket)
                return;
            if (tok.kind != Tok::Comma)
                Fail(DXFILEERR_PARSEERROR);
        }
    }

    static void AddRestriction(Template& t, Restriction r)
    {
        if (!r.name.empty())
            t.allowedNames.insert(Lower(r.name));
        if (r.hasGuid)
            t.allowedGuids.insert(GuidKey(r.guid));
        t.restrictions.push_back(std::move(r));
    }

    static bool IsDots(std::string_view s)
    {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '.'; });
    }

    // -- data objects -------------------------------------------------------

    Node* ParseObject(const Token& typeName, int depth)
    {
        if (depth >= kMaxObjectDepth)
            Fail(DXFILEERR_PARSEERROR);
        const auto* tmpl = templates_.Find(typeName.text);
        if (!tmpl)
            Fail(DXFILEERR_NOTEMPLATE);
        Spend(sizeof(Node) + sizeof(Child) + 4 * ((*tmpl)->members.size() + 1));
        doc_->nodes.push_back(std::make_unique<Node>());
        Node& node = *doc_->nodes.back();
        node.tmpl = *tmpl;
        Token tok = lex_.Next();
        // In text a name may read like a keyword ("Frame template {").
        if (tok.kind == Tok::Name || ((tok.kind == Tok::Template || tok.kind == Tok::Array) && !tok.text.empty())) {
            node.name = std::string(tok.text);
            node.named = true;
            tok = lex_.Next();
        }
        if (tok.kind != Tok::OBrace)
            Fail(DXFILEERR_PARSEERROR);
        if (lex_.Peek().kind == Tok::Guid)
            node.id = lex_.Next().guid;

        const Template& t = *node.tmpl;
        node.memberOffsets.reserve(t.members.size() + 1);
        ParseMembers(t, node, 0, true);

        lex_.SkipSeparators();
        if (lex_.ValuesPending())
            Fail(DXFILEERR_PARSEERROR);
        for (;;) {
            tok = lex_.Peek();
            switch (tok.kind) {
            case Tok::CBrace: lex_.Next(); return &node;
            case Tok::Comma:
            case Tok::Semicolon: lex_.Next(); break;
            case Tok::OBrace: {
                lex_.Next();
                if (t.kind == Template::Kind::Closed)
                    Fail(DXFILEERR_BADOBJECT);
                Child c;
                c.kind = Child::Kind::Reference;
                tok = lex_.Next();
                if (tok.kind == Tok::Name) {
                    c.name = std::string(tok.text);
                    tok = lex_.Next();
                }
                if (tok.kind == Tok::Guid) {
                    c.hasGuid = true;
                    c.guid = tok.guid;
                    tok = lex_.Next();
                }
                if (tok.kind != Tok::CBrace || (c.name.empty() && !c.hasGuid))
                    Fail(DXFILEERR_PARSEERROR);
                Spend(sizeof(Child) + c.name.size());
                node.children.push_back(std::move(c));
                break;
            }
            case Tok::Name: {
                lex_.Next();
                const auto* childTemplate = templates_.Find(tok.text);
                if (!childTemplate) {
                    // A number here is a value too many, not a child.
                    const char c = tok.text.empty() ? 'a' : tok.text.front();
                    Fail((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' ? DXFILEERR_PARSEERROR
                                                                                    : DXFILEERR_NOTEMPLATE);
                }
                if (!ChildAllowed(t, **childTemplate))
                    Fail(DXFILEERR_BADOBJECT);
                Child c;
                c.kind = Child::Kind::Object;
                c.object = ParseObject(tok, depth + 1);
                node.children.push_back(std::move(c));
                break;
            }
            case Tok::String: {
                lex_.Next();
                if (!t.allowsBinary)
                    Fail(DXFILEERR_BADOBJECT);
                Spend(sizeof(Child) + tok.text.size());
                Child c;
                c.kind = Child::Kind::Binary;
                c.bytes.assign(tok.text.begin(), tok.text.end());
                node.children.push_back(std::move(c));
                break;
            }
            default: Fail(DXFILEERR_PARSEERROR);
            }
        }
    }

    static bool ChildAllowed(const Template& parent, const Template& child)
    {
        switch (parent.kind) {
        case Template::Kind::Open: return true;
        case Template::Kind::Closed: return false;
        case Template::Kind::Restricted: break;
        }
        return parent.allowedGuids.count(GuidKey(child.guid)) > 0 || parent.allowedNames.count(Lower(child.name)) > 0;
    }

    // Bounds a count of array elements by the input left: every value takes
    // at least one byte of input.
    void CheckCount(std::uint64_t elements, std::uint64_t valuesPerElement)
    {
        const std::uint64_t need = elements * std::max<std::uint64_t>(valuesPerElement, 1);
        if (elements > 0xFFFFFFFFu || need / std::max<std::uint64_t>(valuesPerElement, 1) != elements ||
            need > lex_.Remaining())
            Fail(DXFILEERR_BADARRAYSIZE);
    }

    template <class T>
    static void Append(Node& node, const T& value)
    {
        const std::size_t at = node.data.size();
        node.data.resize(at + sizeof(T));
        std::memcpy(node.data.data() + at, &value, sizeof(T));
    }

    // Reads one value of a primitive member; answers it when it is an
    // integer, for the arrays it may size.
    std::uint32_t ReadScalar(Prim type, Node& node)
    {
        switch (type) {
        case Prim::Word:
        case Prim::SWord: {
            const std::uint32_t v = lex_.ReadInteger();
            Append(node, static_cast<std::uint16_t>(v));
            return type == Prim::Word ? (v & 0xFFFFu) : v;
        }
        case Prim::Dword:
        case Prim::SDword: {
            const std::uint32_t v = lex_.ReadInteger();
            Append(node, v);
            return v;
        }
        case Prim::Char:
        case Prim::UChar: {
            const std::uint32_t v = lex_.ReadInteger();
            Append(node, static_cast<std::uint8_t>(v));
            return type == Prim::UChar ? (v & 0xFFu) : v;
        }
        case Prim::Float: Append(node, lex_.ReadFloat()); return 0;
        case Prim::Double: Append(node, lex_.ReadDouble()); return 0;
        case Prim::String: {
            const std::string_view s = lex_.ReadString();
            Spend(s.size() + 32);
            auto copy = std::make_unique<char[]>(s.size() + 1);
            std::memcpy(copy.get(), s.data(), s.size());
            copy[s.size()] = '\0';
            const char* pointer = copy.get();
            node.strings.push_back(std::move(copy));
            Append(node, pointer);
            return 0;
        }
        case Prim::Template: break;
        }
        Fail(DXFILEERR_INTERNALERROR);
    }

    void AddInPlace(Node& node, const std::uint8_t* bytes, std::size_t size)
    {
        node.inPlace.push_back({node.Size(), bytes, size});
        node.inPlaceBytes += size;
    }

    void AddOwned(Node& node, Bytes block)
    {
        node.inPlace.push_back({node.Size(), block.data(), block.size(), true});
        node.inPlaceBytes += block.size();
        node.blocks.push_back(std::move(block));
    }

    // Read in place when the values lie in one list of 32-bit values, else
    // written by the lexer straight into the data, packed: a large array into
    // a block of its own, which its reader can free while the other arrays
    // of the object are still read.
    void ReadValuesInto(Node& node, std::uint64_t count, bool floats)
    {
        const auto n = static_cast<std::size_t>(count);
        if (inPlace_ && count * 4 >= kInPlaceBytes) {
            if (const std::uint8_t* run = lex_.TakeRun(n, floats)) {
                AddInPlace(node, run, n * 4);
                return;
            }
        }
        const auto read = [&](std::uint8_t* out) {
            if (lex_.ReadManyInParallel(out, n, floats))
                return;
            if (floats)
                lex_.ReadFloats(out, n);
            else
                lex_.ReadIntegers(out, n);
        };
        if (count * 4 >= TextLimits().ownBlockBytes) {
            Bytes block;
            block.resizeForThreads(n * 4);
            read(block.data());
            AddOwned(node, std::move(block));
            return;
        }
        const std::size_t at = node.data.size();
        node.data.resizeForThreads(at + n * 4);
        read(node.data.data() + at);
    }
    void ReadFloatsInto(Node& node, std::uint64_t count) { ReadValuesInto(node, count, true); }
    void ReadDwordsInto(Node& node, std::uint64_t count) { ReadValuesInto(node, count, false); }

    // A counted list (faces) read on several threads: into a block of its
    // own when it may be large, as above.
    bool ReadCountedInParallel(std::uint64_t count, Node& node)
    {
        // Most faces have three corners: four values each.
        if (count * 16 < TextLimits().ownBlockBytes)
            return lex_.ReadCountedInParallel(count, node.data);
        Bytes block;
        if (!lex_.ReadCountedInParallel(count, block))
            return false;
        AddOwned(node, std::move(block));
        return true;
    }

    void ParseMembers(const Template& t, Node& node, int depth, bool topLevel)
    {
        if (depth > kMaxTemplateDepth)
            Fail(DXFILEERR_BADTYPE);
        Spend((t.members.size() + 1) * kCostPerMemberVisit);
        const std::size_t base = values_.size();
        values_.resize(base + t.members.size(), 0);
        for (std::size_t i = 0; i < t.members.size(); ++i) {
            const Member& m = t.members[i];
            if (topLevel)
                node.memberOffsets.push_back(static_cast<std::uint32_t>(node.Size()));
            if (m.dims.empty()) {
                if (m.type == Prim::Template)
                    ParseTemplateValue(*m.tmpl, node, depth);
                else
                    values_[base + i] = ReadScalar(m.type, node);
                continue;
            }
            std::uint64_t count = 1;
            for (const Dimension& d : m.dims) {
                count *= d.fixed ? d.count : values_[base + d.member];
                if (count > 0xFFFFFFFFu)
                    Fail(DXFILEERR_BADARRAYSIZE);
            }
            ParseArray(m, count, node, depth);
        }
        values_.resize(base);
        if (topLevel) {
            if (node.Size() > 0xFFFFFFFFu)
                Fail(DXFILEERR_BADARRAYSIZE);
            node.memberOffsets.push_back(static_cast<std::uint32_t>(node.Size()));
        }
    }

    void ParseTemplateValue(const Template& t, Node& node, int depth)
    {
        if (t.flatFloats > 0)
            ReadFloatsInto(node, static_cast<std::uint64_t>(t.flatFloats));
        else
            ParseMembers(t, node, depth + 1, false);
    }

    void ParseArray(const Member& m, std::uint64_t count, Node& node, int depth)
    {
        if (m.type != Prim::Template) {
            CheckCount(count, 1);
            if (m.type == Prim::Float) {
                ReadFloatsInto(node, count);
            } else if (m.type == Prim::Dword || m.type == Prim::SDword) {
                ReadDwordsInto(node, count);
            } else {
                for (std::uint64_t k = 0; k < count; ++k)
                    ReadScalar(m.type, node);
            }
            return;
        }
        const Template& t = *m.tmpl;
        if (t.flatFloats > 0) {
            CheckCount(count, static_cast<std::uint64_t>(t.flatFloats));
            ReadFloatsInto(node, count * static_cast<std::uint64_t>(t.flatFloats));
            return;
        }
        CheckCount(count, t.minValues);
        if (t.countedDwords && ReadCountedInParallel(count, node))
            return;
        if (t.countedDwords) {
            // In the binary encoding the whole array usually sits in one
            // integer list laid out exactly as the data: check it and copy it.
            std::size_t run = 0;
            if (const std::uint8_t* values = lex_.IntegerRun(run)) {
                std::size_t at = 0;
                std::uint64_t k = 0;
                for (; k < count && at < run; ++k) {
                    std::uint32_t n;
                    std::memcpy(&n, values + at * 4, 4);
                    if (n > run - at - 1)
                        break;
                    at += 1 + n;
                }
                if (inPlace_ && at * 4 >= kInPlaceBytes) {
                    AddInPlace(node, values, at * 4);
                } else {
                    const std::size_t old = node.data.size();
                    node.data.resize(old + at * 4);
                    std::memcpy(node.data.data() + old, values, at * 4);
                }
                lex_.SkipIntegers(at);
                count -= k;
            }
            // Most counted lists are faces of three or four: room for them
            // up front saves regrowing a large buffer many times.
            if (count > 0)
                node.data.reserve(node.data.size() + static_cast<std::size_t>(
                                                         std::min<std::uint64_t>(count * 16, lex_.Remaining() * 4)));
            for (std::uint64_t k = 0; k < count; ++k) {
                const std::uint32_t n = lex_.ReadInteger();
                Append(node, n);
                CheckCount(n, 1);
                ReadDwordsInto(node, n);
            }
            return;
        }
        for (std::uint64_t k = 0; k < count; ++k)
            ParseMembers(t, node, depth + 1, false);
    }

    Lexer& lex_;
    TemplateSet& templates_;
    Document* doc_;
    const bool inPlace_;
    std::vector<std::uint32_t> values_;
    std::size_t completeNodes_ = 0;
    std::uint64_t budget_;
};

template <class Lexer>
HRESULT Run(Lexer& lex, TemplateSet& templates, Document* doc, bool inPlace = false)
{
    Parser<Lexer> parser(lex, templates, doc, inPlace);
    HRESULT hr = DXFILE_OK;
    try {
        parser.ParseAll();
    } catch (const ParseFailure& f) {
        hr = f.hr;
    } catch (const std::bad_alloc&) {
        hr = DXFILEERR_BADALLOC;
    } catch (const std::length_error&) {
        hr = DXFILEERR_BADALLOC;
    }
    if (hr != DXFILE_OK)
        parser.DropIncomplete();
    return hr;
}

}  // namespace

std::size_t PrimSize(Prim p)
{
    switch (p) {
    case Prim::Word:
    case Prim::SWord: return 2;
    case Prim::Dword:
    case Prim::SDword:
    case Prim::Float: return 4;
    case Prim::Double: return 8;
    case Prim::Char:
    case Prim::UChar: return 1;
    case Prim::String: return sizeof(const char*);
    case Prim::Template: return 0;
    }
    return 0;
}

bool IsIntegerPrim(Prim p)
{
    switch (p) {
    case Prim::Word:
    case Prim::SWord:
    case Prim::Dword:
    case Prim::SDword:
    case Prim::Char:
    case Prim::UChar: return true;
    default: return false;
    }
}

const std::shared_ptr<const Template>* TemplateSet::Find(std::string_view name) const
{
    const auto exact = byName_.find(std::string(name));
    if (exact != byName_.end())
        return &exact->second;
    const auto loose = byLowerName_.find(Lower(name));
    if (loose != byLowerName_.end())
        return &loose->second;
    return nullptr;
}

void TemplateSet::Add(std::shared_ptr<const Template> t)
{
    byLowerName_[Lower(t->name)] = t;
    byName_[t->name] = std::move(t);
}

void Node::Pieces(std::vector<std::span<const std::uint8_t>>& out) const
{
    out.clear();
    std::size_t own = 0;  // into data
    std::size_t at = 0;   // into the whole
    for (const InPlaceRun& run : inPlace) {
        if (run.at > at) {
            out.emplace_back(data.data() + own, run.at - at);
            own += run.at - at;
        }
        out.emplace_back(run.bytes, run.size);
        at = run.at + run.size;
    }
    if (own < data.size() || out.empty())
        out.emplace_back(data.data() + own, data.size() - own);
}

const std::uint8_t* Node::Flat() const
{
    if (inPlace.empty())
        return data.data();
    if (flat_.size() != Size()) {
        std::vector<std::span<const std::uint8_t>> pieces;
        Pieces(pieces);
        flat_.resize(Size());
        std::size_t at = 0;
        for (const auto& piece : pieces) {
            if (!piece.empty())
                std::memcpy(flat_.data() + at, piece.data(), piece.size());
            at += piece.size();
        }
    }
    return flat_.data();
}

const std::uint8_t* Node::At(std::size_t offset, std::size_t n) const
{
    std::size_t before = 0;  // in-place bytes before offset
    for (const InPlaceRun& run : inPlace) {
        if (offset >= run.at + run.size) {
            before += run.size;
            continue;
        }
        if (offset >= run.at)
            return offset + n <= run.at + run.size ? run.bytes + (offset - run.at) : nullptr;
        // Own bytes before this run.
        return offset + n <= run.at ? data.data() + (offset - before) : nullptr;
    }
    return offset - before + n <= data.size() ? data.data() + (offset - before) : nullptr;
}

void Node::Release()
{
    data = Bytes();
    flat_ = Bytes();
    std::vector<InPlaceRun>().swap(inPlace);
    inPlaceBytes = 0;
    std::vector<Bytes>().swap(blocks);
    std::vector<std::uint32_t>().swap(memberOffsets);
    std::vector<std::unique_ptr<char[]>>().swap(strings);
    released = true;
}

bool Node::ReleaseRuns(const std::uint8_t* p, std::size_t n)
{
    bool any = false;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    std::size_t block = 0;
    for (const InPlaceRun& run : inPlace) {
        if (!run.owned)
            continue;
        const auto at = reinterpret_cast<std::uintptr_t>(run.bytes);
        if (run.size > 0 && at >= begin && at - begin <= n && run.size <= n - (at - begin)) {
            blocks[block].release();
            any = true;
        }
        ++block;
    }
    released = released || any;
    return any;
}

void Document::BuildIndex()
{
    byName_.clear();
    byNameAndId_.clear();
    byId_.clear();
    for (const auto& n : nodes) {
        // emplace keeps the first object of a key, as a search in file order would find.
        byId_.emplace(GuidKey(n->id), n.get());
        if (n->named) {
            byName_.emplace(n->name, n.get());
            byNameAndId_.emplace(n->name + GuidKey(n->id), n.get());
        }
    }
}

const Node* Document::FindNamed(std::string_view name, const GUID* guid) const
{
    if (name.empty())
        return guid ? FindById(*guid) : nullptr;
    if (guid) {
        const auto it = byNameAndId_.find(std::string(name) + GuidKey(*guid));
        return it == byNameAndId_.end() ? nullptr : it->second;
    }
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const Node* Document::FindById(const GUID& guid) const
{
    const auto it = byId_.find(GuidKey(guid));
    return it == byId_.end() ? nullptr : it->second;
}

bool Document::IsReferenced(const Node* node) const
{
    if (!referenced_) {
        auto targets = std::make_unique<std::unordered_set<const Node*>>();
        for (const auto& n : nodes)
            for (const Child& c : n->children)
                if (c.kind == Child::Kind::Reference)
                    if (const Node* target = FindNamed(c.name, c.hasGuid ? &c.guid : nullptr))
                        targets->insert(target);
        referenced_ = std::move(targets);
    }
    return referenced_->count(node) > 0;
}

bool ParseGuidText(std::string_view text, GUID& guid)
{
    // 8-4-4-4-12 hexadecimal digits.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    std::uint8_t bytes[16];
    std::size_t k = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[k++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    guid.Data1 = (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
                 (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return true;
}

HRESULT ParseXFile(std::span<const std::uint8_t> bytes, TemplateSet& templates, Document* doc,
                   std::shared_ptr<const Source> source)
{
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0)
        return DXFILEERR_BADFILETYPE;
    const auto field = [&](std::size_t at) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, 4);
    };
    if (field(4) != "0302" && field(4) != "0303")
        return DXFILEERR_BADFILEVERSION;
    const std::string_view format = field(8);
    const bool text = format == "txt " || format == "tzip";
    const bool compressed = format == "tzip" || format == "bzip";
    if (!text && format != "bin " && format != "bzip")
        return format[0] == 't' || format[0] == 'b' ? DXFILEERR_BADFILECOMPRESSIONTYPE : DXFILEERR_BADFILETYPE;
    if (field(12) != "0032" && field(12) != "0064")
        return DXFILEERR_BADFILEFLOATSIZE;
    const bool doubles = field(12) == "0064";

    std::span<const std::uint8_t> body = bytes.subspan(16);
    std::vector<std::uint8_t> inflated;
    if (compressed) {
        try {
            const HRESULT hr = InflateMsZip(body, inflated);
            if (FAILED(hr))
                return hr;
        } catch (const std::bad_alloc&) {
            return DXFILEERR_BADALLOC;
        }
        body = inflated;
    }

    HRESULT hr;
    if (text) {
        const char* begin = reinterpret_cast<const char*>(body.data());
        TextLexer lex(begin, begin + body.size(), compressed ? nullptr : source.get());
        hr = Run(lex, templates, doc);
        // The body starts with the rest of the header's line, so counting its
        // line ends from 1 gives the file's own line numbers.
        if (FAILED(hr) && doc)
            doc->errorLine = 1 + static_cast<std::uint32_t>(std::count(begin, lex.Position(), '\n'));
    } else {
        BinaryLexer lex(body.data(), body.data() + body.size(), doubles);
        // In place only from bytes the document can keep: not from an
        // inflated copy, and not from a caller's memory.
        const bool inPlace = doc && source && !compressed;
        if (source && !compressed)
            source->Prefetch(body.data(), body.size());
        hr = Run(lex, templates, doc, inPlace);
        if (inPlace)
            doc->source = std::move(source);
    }
    if (!doc)
        return hr;
    doc->error = hr;
    doc->BuildIndex();
    return DXFILE_OK;
}

}  // namespace xfile
