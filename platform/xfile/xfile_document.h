// In-memory form of a parsed `.x` file: the templates known to a parse and the
// tree of data objects it produced. Internal to the file services; clients
// see it only through the interfaces of dxfile.h.
#pragma once

#include "com_base.h"
#include "large_blocks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct IDirectXFileData;

namespace xfile {

enum class Prim : std::uint8_t { Word, Dword, Float, Double, Char, UChar, SWord, SDword, String, Template };

// Bytes a primitive member takes in an object's data.
std::size_t PrimSize(Prim p);
bool IsIntegerPrim(Prim p);

struct Template;

struct Dimension {
    bool fixed = true;
    std::uint32_t count = 0;   // when fixed
    std::size_t member = 0;    // index of the earlier member holding the count otherwise
};

struct Member {
    std::string name;
    Prim type = Prim::Dword;
    std::shared_ptr<const Template> tmpl;  // when type is Template
    std::vector<Dimension> dims;           // empty for a single value
};

struct Restriction {
    std::string name;
    bool hasGuid = false;
    GUID guid{};
};

struct Template {
    enum class Kind { Closed, Open, Restricted };

    std::string name;
    GUID guid{};
    std::vector<Member> members;
    Kind kind = Kind::Closed;
    std::vector<Restriction> restrictions;
    bool allowsBinary = false;

    // Derived when the template is declared, for the parser's fast paths:
    // the number of 4-byte singles when the template is nothing but FLOATs
    // (directly, in fixed arrays or in such nested templates), else -1.
    int flatFloats = -1;
    // "DWORD n; array DWORD v[n];" exactly (MeshFace and its kin).
    bool countedDwords = false;
    // Least number of values one instance needs in a file; bounds counts
    // against the input left before anything is allocated.
    std::uint64_t minValues = 0;
    // Members whose value sizes a later array.
    std::vector<bool> sizesArray;
    // Nesting of templates as members, this one included: kept so that a
    // declaration costs the same however deep the templates below it go.
    int depth = 1;
    // The restrictions as sets (names in lower case, GUIDs as their 16
    // bytes), so that a child is checked in constant time.
    std::unordered_set<std::string> allowedNames;
    std::unordered_set<std::string> allowedGuids;
};

// A GUID's 16 bytes as a key for hashed lookups.
inline std::string GuidKey(const GUID& g)
{
    return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

// The templates a parse knows, looked up by name: exactly first, then without
// regard to case, since exporters write names such as TextureFileName for
// the declared TextureFilename.
class TemplateSet {
public:
    const std::shared_ptr<const Template>* Find(std::string_view name) const;
    void Add(std::shared_ptr<const Template> t);
    std::size_t size() const { return byName_.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<const Template>> byName_;
    std::unordered_map<std::string, std::shared_ptr<const Template>> byLowerName_;
};

struct Node;

struct Child {
    enum class Kind { Object, Reference, Binary };
    Kind kind = Kind::Object;
    Node* object = nullptr;      // Object: owned by the document
    std::string name;            // Reference: target name (may be empty when only a GUID is given)
    bool hasGuid = false;        // Reference: target GUID given
    GUID guid{};
    std::vector<std::uint8_t> bytes;  // Binary
};

// Bytes of object data and of mesh buffers. New bytes are left
// uninitialised: they are always written right after the buffer grows, and
// zero-filling megabytes first doubles the work. Large buffers are large
// blocks (large_blocks.h), which grow by moving their pages rather than
// copying them, so an object's data can grow array by array cheaply.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::size_t n) { resize(n); }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    Bytes(Bytes&& o) noexcept : p_(o.p_), size_(o.size_), capacity_(o.capacity_)
    {
        o.p_ = nullptr;
        o.size_ = o.capacity_ = 0;
    }
    Bytes& operator=(Bytes&& o) noexcept
    {
        swap(o);
        return *this;
    }
    ~Bytes() { Free(); }

    std::uint8_t* data() { return p_; }
    const std::uint8_t* data() const { return p_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

    void reserve(std::size_t n)
    {
        if (n > capacity_)
            Reallocate(n);
    }
    // Growing keeps the bytes there were; the new ones are uninitialised,
    // and prefaulted, since they are about to be written.
    void resize(std::size_t n)
    {
        if (n > capacity_)
            Reallocate(std::max(n, capacity_ + capacity_ / 2));
        if (n > size_)
            Prefault(p_ + size_, n - size_);
        size_ = n;
    }
    // As resize, but the new pages are left for the threads that write them
    // to bring in, each its own part, rather than all here.
    void resizeForThreads(std::size_t n)
    {
        if (n > capacity_)
            Reallocate(std::max(n, capacity_ + capacity_ / 2));
        size_ = n;
    }
    void clear() { size_ = 0; }
    // Gives the memory back (to the reuse pool while a load runs).
    void release()
    {
        Free();
        p_ = nullptr;
        size_ = capacity_ = 0;
    }
    void swap(Bytes& o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }

private:
    // Large blocks hold whole huge pages; malloc's, less than kPooledArray.
    bool Large() const { return capacity_ >= kLargeBlock; }

    void Free()
    {
        if (Large())
            ReleaseLarge(p_, capacity_);
        else
            std::free(p_);
    }

    void Reallocate(std::size_t n)
    {
        if (n >= kPooledArray) {
            std::size_t capacity = 0;
            if (Large()) {
                p_ = static_cast<std::uint8_t*>(GrowLarge(p_, capacity_, size_, n, &capacity));
            } else {
                auto* p = static_cast<std::uint8_t*>(AllocateLarge(n, &capacity));
                if (size_ > 0)
                    std::memcpy(p, p_, size_);
                std::free(p_);
                p_ = p;
            }
            capacity_ = capacity;
            return;
        }
        void* p = std::realloc(p_, n);
        if (!p)
            throw std::bad_alloc();
        p_ = static_cast<std::uint8_t*>(p);
        capacity_ = n;
    }

    std::uint8_t* p_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A run of an object's data that lies apart from the rest: an array of
// 32-bit values lying in a binary file exactly as the object holds it, read
// where it lies instead of being copied, or a large array of a text file
// read into a block of its own (owned), which can go as soon as its reader
// is done with it while the object's other arrays stay; at is its offset in
// the object's data.
struct InPlaceRun {
    std::size_t at;
    const std::uint8_t* bytes;
    std::size_t size;
    bool owned = false;  // in one of the node's blocks rather than in the file
};

struct Node {
    std::shared_ptr<const Template> tmpl;
    std::string name;
    bool named = false;
    GUID id{};
    Bytes data;                       // the object's data less its in-place runs
    std::vector<InPlaceRun> inPlace;  // ascending
    std::size_t inPlaceBytes = 0;
    std::vector<Bytes> blocks;  // what the owned runs lie in, in their order
    std::vector<std::uint32_t> memberOffsets;  // members + 1 entries into the data
    std::vector<std::unique_ptr<char[]>> strings;
    std::vector<Child> children;
    // Set once a client gave the data up (ReleaseData): the object keeps its
    // type, name and children, but has no data to give any more.
    bool released = false;
    // Set when the client will give the data up once read
    // (DirectXFileReleaseDataWhenRead): a reader done with an owned run for
    // good frees it at once, and the object counts as released from then on.
    bool releaseWhenRead = false;

    std::size_t Size() const { return data.size() + inPlaceBytes; }
    // The data in order, as the pieces it lies in.
    void Pieces(std::vector<std::span<const std::uint8_t>>& out) const;
    // The data in one piece: data itself, or a copy made on the first call
    // (for clients that ask for a whole object holding in-place runs).
    const std::uint8_t* Flat() const;
    // Where the n bytes from offset lie when they lie in one piece, else null.
    const std::uint8_t* At(std::size_t offset, std::size_t n) const;
    // Frees the data and marks the object released.
    void Release();
    // Frees the owned runs lying wholly within [p, p + n) and marks the
    // object released; false when there was none.
    bool ReleaseRuns(const std::uint8_t* p, std::size_t n);

private:
    mutable Bytes flat_;
};

// One parsed file. The objects parsed before an error stay usable; error
// tells what ended the file early (S_OK when it was read to its end).
// Bytes an in-place run lies in: the mapped file, kept while the document
// lives. Pages read for good can be dropped: the file backs them, and a later
// read brings them back.
class Source {
public:
    virtual ~Source() = default;
    // Drops the whole pages within [p, p + n) from memory; they read the same later.
    virtual void DropPages(const std::uint8_t* p, std::size_t n) const = 0;
    // Reads [p, p + n) into memory now, ahead of its use.
    virtual void Prefetch(const std::uint8_t* p, std::size_t n) const = 0;
    // Whether the bytes may no longer be the file's: it changed while it was read.
    virtual bool Changed() const { return false; }
    // Whether CopyOut can read the bytes again from where they came from.
    virtual bool CopiesOut() const { return false; }
    // Copies [p, p + n) into `to` without touching the pages of p: the first
    // touch of a mapped page costs far more than copying its bytes again
    // (several times more where memory is virtualised, and threads touching
    // pages at once wait for each other there). False when the bytes could
    // not all be read (the file was cut short meanwhile).
    virtual bool CopyOut(const std::uint8_t* p, std::size_t n, std::uint8_t* to) const
    {
        (void)p;
        (void)n;
        (void)to;
        return false;
    }
};

struct Document {
    std::vector<std::unique_ptr<Node>> nodes;  // every object, in file order
    std::vector<Node*> topLevel;
    HRESULT error = 0;
    // In a text file, the line (from 1) where the error was found; 0 otherwise.
    std::uint32_t errorLine = 0;
    // What in-place runs point into; null when there are none.
    std::shared_ptr<const Source> source;

    // The first object in file order with that name (and GUID, when given).
    const Node* FindNamed(std::string_view name, const GUID* guid) const;
    const Node* FindById(const GUID& guid) const;
    void BuildIndex();
    // Whether a reference anywhere in the document resolves to the object.
    bool IsReferenced(const Node* node) const;

private:
    mutable std::unique_ptr<std::unordered_set<const Node*>> referenced_;  // found on the first question
    // The first object of each name, of each name and GUID, and of each
    // GUID, so that resolving many references stays linear.
    std::unordered_map<std::string_view, const Node*> byName_;
    std::unordered_map<std::string, const Node*> byNameAndId_;
    std::unordered_map<std::string, const Node*> byId_;
};

// Reads a complete `.x` file from memory. Templates it declares are added to
// templates. With doc null only templates are accepted (a data object is a
// parse error). Errors of the header or the compression are returned; with a
// document, errors further in are stored in doc->error and S_OK is returned,
// so that the objects before the error remain.
//
// With a source, which the bytes must lie in, arrays of 32-bit values that
// lie in a binary file as the data holds them are read in place (InPlaceRun)
// rather than copied, and the document keeps the source; a text file is read
// through a window of the source, so that only part of it is in memory at once.
HRESULT ParseXFile(std::span<const std::uint8_t> bytes, TemplateSet& templates, Document* doc,
                   std::shared_ptr<const Source> source = nullptr);

// MSZIP blocks following the 16-byte header, inflated into the bytes of the
// uncompressed file body (without the header).
HRESULT InflateMsZip(std::span<const std::uint8_t> afterHeader, std::vector<std::uint8_t>& out);

bool ParseGuidText(std::string_view text, GUID& guid);

// The string a data object of the file services holds in its member at
// index, or null when the object is not one of ours or that member is not a
// single STRING (a file may redeclare a template with other member types).
const char* StringMember(IDirectXFileData* object, std::size_t index);

// The data of an object of the file services as the pieces it lies in, for
// readers that can take it so rather than as one copy; false (out empty) when
// the object is not one of ours or has given its data up.
bool DataPieces(IDirectXFileData* object, std::vector<std::span<const std::uint8_t>>& out);

// Tells the file services that the data of the object and of its children
// has been read for good: pages of the file it lies in may leave memory (any
// later read brings them back), and the owned runs of objects that give
// their data up once read are freed. Nothing for objects not of ours.
void DoneReading(IDirectXFileData* object);
// The same for the bytes [p, p + n) of the object's data (as DataPieces gave
// them), for a reader done with one large array before the others. Of an
// object that gives its data up once read, the arrays read into blocks of
// their own within those bytes are freed then (for the next step of a load
// to reuse), and the object's data is no longer there to read.
void DoneReading(IDirectXFileData* object, const std::uint8_t* p, std::size_t n);

}  // namespace xfile
