#include "d3d_tar_file.h"

#include "d3d_error.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

namespace {

constexpr std::size_t BlockSize = 512;

std::string MemberName(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    while (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    return name;
}

std::string Field(const char* data, std::size_t length)
{
    const auto* end = std::find(data, data + length, '\0');
    return std::string(data, end);
}

// Octal number field, as tar writes sizes; spaces and NULs end it.
bool ParseOctal(const char* data, std::size_t length, std::uint64_t& value)
{
    value = 0;
    std::size_t i = 0;
    while (i < length && data[i] == ' ')
        ++i;
    bool digits = false;
    for (; i < length && data[i] >= '0' && data[i] <= '7'; ++i) {
        value = value * 8 + static_cast<std::uint64_t>(data[i] - '0');
        digits = true;
    }
    return digits;
}

bool IsZeroBlock(const std::array<char, BlockSize>& block)
{
    return std::all_of(block.begin(), block.end(), [](char c) { return c == 0; });
}

} // namespace

TextureArchive::TextureArchive(std::unique_ptr<std::istream> stream) : FStream(std::move(stream))
{
    if (!FStream || !*FStream)
        throw EDirectXError("The texture archive cannot be read.");
    std::uint64_t offset = 0;
    std::array<char, BlockSize> header{};
    while (FStream->read(header.data(), BlockSize)) {
        if (IsZeroBlock(header))
            break;
        std::uint64_t size = 0;
        if (!ParseOctal(header.data() + 124, 12, size))
            throw EDirectXError("The texture archive cannot be read.");
        std::string name = Field(header.data(), 100);
        if (Field(header.data() + 257, 6) == "ustar") {
            const std::string prefix = Field(header.data() + 345, 155);
            if (!prefix.empty())
                name = prefix + "/" + name;
        }
        const char type = header[156];
        const std::uint64_t data = offset + BlockSize;
        if (type == '0' || type == '\0')
            FIndex[MemberName(name)] = {data, size};
        offset = data + (size + BlockSize - 1) / BlockSize * BlockSize;
        FStream->seekg(static_cast<std::streamoff>(offset));
    }
    FStream->clear();
}

std::unique_ptr<TextureArchive> TextureArchive::Open(const std::filesystem::path& path)
{
    auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*stream)
        throw EDirectXError("The texture archive cannot be read.");
    return std::make_unique<TextureArchive>(std::move(stream));
}

const TextureArchive::Member* TextureArchive::Find(const std::string& name) const
{
    const auto it = FIndex.find(MemberName(name));
    return it == FIndex.end() ? nullptr : &it->second;
}

bool TextureArchive::FileExists(const std::string& name) const
{
    return Find(name) != nullptr;
}

int TextureArchive::FileSize(const std::string& name) const
{
    const Member* member = Find(name);
    return member ? static_cast<int>(member->size) : 0;
}

int TextureArchive::ReadFile(const std::string& name, void* buffer)
{
    const Member* member = Find(name);
    if (!member)
        return 0;
    FStream->clear();
    FStream->seekg(static_cast<std::streamoff>(member->offset));
    FStream->read(static_cast<char*>(buffer), static_cast<std::streamsize>(member->size));
    const auto read = FStream->gcount();
    FStream->clear();
    return static_cast<int>(read);
}

HRESULT LoadTextureFromArchive(IDirect3DDevice9* device, const std::string& name, TextureArchive* archive, UINT width,
                               UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                               PALETTEENTRY* palette, IDirect3DTexture9** texture)
{
    if (texture)
        *texture = nullptr;
    if (!archive)
        return D3DERR_INVALIDCALL;
    if (!archive->FileExists(name))
        return D3DERR_NOTFOUND;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(archive->FileSize(name)));
    const int count = bytes.empty() ? 0 : archive->ReadFile(name, bytes.data());
    if (count < 1)
        return D3DERR_NOTFOUND;
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(count), width, height,
                                               mipLevels, usage, format, pool, filter, mipFilter, colorKey, srcInfo,
                                               palette, texture);
}
