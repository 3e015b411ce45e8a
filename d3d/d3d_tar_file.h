// Texture files read from a tar archive instead of the disk.
#pragma once

#include "d3dx9tex.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <string>

// The members of a tar archive (POSIX ustar or the older format) by name.
// Names are compared after turning '\' into '/' and dropping a leading
// "./", so that a material's ".\\wood.png" finds the member "wood.png";
// otherwise exactly, case included.
class TextureArchive {
public:
    // Reads the index from stream, which the archive keeps for ReadFile.
    // Raises EDirectXError when the stream is not a readable tar archive.
    explicit TextureArchive(std::unique_ptr<std::istream> stream);
    // Opens the tar file at path; EDirectXError when it cannot be read.
    static std::unique_ptr<TextureArchive> Open(const std::filesystem::path& path);

    bool FileExists(const std::string& name) const;
    // Bytes of the member, 0 for an absent name.
    int FileSize(const std::string& name) const;
    // Reads the member into buffer (at least FileSize bytes) and answers the
    // bytes read, 0 for an absent name.
    int ReadFile(const std::string& name, void* buffer);

private:
    struct Member {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    const Member* Find(const std::string& name) const;

    std::map<std::string, Member> FIndex;
    std::unique_ptr<std::istream> FStream;
};

// A texture made from the archive member name, with the parameters of
// D3DXCreateTextureFromFileInMemoryEx. *texture is none unless this
// succeeds; D3DERR_INVALIDCALL without an archive, D3DERR_NOTFOUND for an
// absent or empty member.
HRESULT LoadTextureFromArchive(IDirect3DDevice9* device, const std::string& name, TextureArchive* archive, UINT width,
                               UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                               PALETTEENTRY* palette, IDirect3DTexture9** texture);
