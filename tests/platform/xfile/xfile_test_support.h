// Helpers shared by the tests of the `.x` file services and D3DX meshes.
#pragma once

#include "dxfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace xtest {

inline std::filesystem::path SampleDir() { return KESTRIX_X_SAMPLES_DIR; }
inline std::string Sample(const char* name) { return (SampleDir() / name).string(); }

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using ::Ref;

// A file object that knows the standard templates.
inline Ref<IDirectXFile> StandardFile()
{
    Ref<IDirectXFile> f;
    EXPECT_EQ(DirectXFileCreate(f.Out()), DXFILE_OK);
    EXPECT_EQ(f->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES), DXFILE_OK);
    return f;
}

inline HRESULT OpenMemory(IDirectXFile* f, const std::string& bytes, Ref<IDirectXFileEnumObject>& e)
{
    DXFILELOADMEMORY m{const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size())};
    return f->CreateEnumObject(&m, DXFILELOAD_FROMMEMORY, e.Out());
}

// Every top-level object of a file, and the result that ended the enumeration.
struct Objects {
    HRESULT open = DXFILE_OK;
    std::vector<Ref<IDirectXFileData>> top;
    HRESULT end = DXFILE_OK;
};

inline Objects Enumerate(IDirectXFile* f, const std::string& bytes)
{
    Objects r;
    Ref<IDirectXFileEnumObject> e;
    r.open = OpenMemory(f, bytes, e);
    if (FAILED(r.open))
        return r;
    for (;;) {
        Ref<IDirectXFileData> d;
        r.end = e->GetNextDataObject(d.Out());
        if (r.end != DXFILE_OK)
            break;
        r.top.push_back(std::move(d));
    }
    return r;
}

inline Objects Enumerate(const std::string& bytes) { return Enumerate(StandardFile().get(), bytes); }

inline std::string NameOf(IDirectXFileObject* o)
{
    DWORD n = 0;
    o->GetName(nullptr, &n);
    if (n == 0)
        return {};
    std::string s(n, '\0');
    o->GetName(s.data(), &n);
    s.resize(n - 1);
    return s;
}

inline std::vector<std::uint8_t> DataOf(IDirectXFileData* d)
{
    DWORD size = 0;
    void* p = nullptr;
    EXPECT_EQ(d->GetData(nullptr, &size, &p), DXFILE_OK);
    const auto* b = static_cast<const std::uint8_t*>(p);
    return {b, b + size};
}

template <class T>
T At(const std::vector<std::uint8_t>& data, std::size_t offset)
{
    T v{};
    EXPECT_LE(offset + sizeof(T), data.size());
    if (offset + sizeof(T) <= data.size())
        std::memcpy(&v, data.data() + offset, sizeof(T));
    return v;
}

// The tree below an object as text: type, name, data size and children,
// for comparing files written in different encodings.
inline void Describe(IDirectXFileObject* o, std::string& out, int depth = 0)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    Ref<IDirectXFileData> d;
    if (FAILED(o->QueryInterface(IID_IDirectXFileData, d.OutVoid()))) {
        out += "ref " + NameOf(o) + "\n";
        return;
    }
    const GUID* type = nullptr;
    d->GetType(&type);
    char guid[16];
    std::snprintf(guid, sizeof guid, "%08x", type->Data1);
    out += std::string(guid) + " '" + NameOf(o) + "' " + std::to_string(DataOf(d.get()).size()) + "\n";
    for (;;) {
        Ref<IDirectXFileObject> c;
        if (d->GetNextObject(c.Out()) != DXFILE_OK)
            break;
        Describe(c.get(), out, depth + 1);
    }
}

inline std::string DescribeFile(const std::string& bytes)
{
    Objects objects = Enumerate(bytes);
    std::string out;
    for (auto& o : objects.top)
        Describe(o.get(), out);
    return out;
}

// Little-endian writer of the binary encoding's tokens.
class BinaryWriter {
public:
    explicit BinaryWriter(const char* floatSize = "0032") { bytes_ = std::string("xof 0303bin ") + floatSize; }
    BinaryWriter& Token(std::uint16_t t) { return Raw(&t, 2); }
    BinaryWriter& Dword(std::uint32_t v) { return Raw(&v, 4); }
    BinaryWriter& Name(const std::string& s) { return Token(1).Dword(static_cast<std::uint32_t>(s.size())).Raw(s.data(), s.size()); }
    BinaryWriter& String(const std::string& s, int terminatorBytes)
    {
        Token(2).Dword(static_cast<std::uint32_t>(s.size())).Raw(s.data(), s.size());
        if (terminatorBytes >= 2)
            Token(20);
        if (terminatorBytes == 4)
            Token(0);
        return *this;
    }
    BinaryWriter& Integers(const std::vector<std::uint32_t>& v)
    {
        Token(6).Dword(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v)
            Dword(x);
        return *this;
    }
    BinaryWriter& Floats(const std::vector<float>& v)
    {
        Token(7).Dword(static_cast<std::uint32_t>(v.size()));
        for (float x : v)
            Raw(&x, 4);
        return *this;
    }
    BinaryWriter& Doubles(const std::vector<double>& v)
    {
        Token(7).Dword(static_cast<std::uint32_t>(v.size()));
        for (double x : v)
            Raw(&x, 8);
        return *this;
    }
    BinaryWriter& OBrace() { return Token(10); }
    BinaryWriter& CBrace() { return Token(11); }
    BinaryWriter& Raw(const void* p, std::size_t n)
    {
        bytes_.append(static_cast<const char*>(p), n);
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace xtest
