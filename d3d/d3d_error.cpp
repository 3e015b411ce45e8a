#include "d3d_error.h"

#include "d3dx9mesh.h"
#include "dxerr.h"
#include "dxfile.h"

#include <filesystem>

std::string DirectXErrorText(HRESULT hr)
{
    const char* text = DXGetErrorString9A(hr);
    return text ? std::string(text) : std::string();
}

void RaiseDirectXError(HRESULT hr)
{
    throw EDirectXError(DirectXErrorText(hr), hr);
}

std::string MeshFileErrorText(const std::string& path, HRESULT code, long line)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const char* what;
    bool where = false;  // whether a line number helps the reader
    switch (code) {
    case DXFILEERR_FILENOTFOUND: what = "was not found"; break;
    case DXFILEERR_FILECHANGED: what = "changed while it was being read; open it again"; break;
    case DXFILEERR_BADFILETYPE: what = "is not a DirectX mesh file"; break;
    case DXFILEERR_BADFILEVERSION: what = "has a DirectX file version that the editor cannot read"; break;
    case DXFILEERR_BADFILEFLOATSIZE: what = "stores its numbers in a size that the editor cannot read"; break;
    case DXFILEERR_BADFILECOMPRESSIONTYPE: what = "is compressed in a way that the editor cannot read"; break;
    case DXFILEERR_NOTFOUND:
    case DXFILEERR_NOTEMPLATE: what = "uses a data type that it does not declare"; where = true; break;
    case DXFILEERR_BADALLOC:
    case E_OUTOFMEMORY: what = "is too large for the memory available"; break;
    case D3DXERR_LOADEDMESHHASNODATA: what = "holds a mesh without a single triangle"; where = true; break;
    case D3DXERR_INVALIDDATA: what = "holds a mesh whose counts or indices do not fit together"; where = true; break;
    case DXFILEERR_BADFILE:
    case DXFILEERR_BADVALUE:
    case DXFILEERR_BADTYPE:
    case DXFILEERR_BADOBJECT:
    case DXFILEERR_PARSEERROR:
    case DXFILEERR_BADARRAYSIZE:
    case DXFILEERR_BADDATAREFERENCE:
    case DXFILEERR_NOMOREDATA: what = "is cut short or damaged"; where = true; break;
    default: what = "could not be loaded"; break;
    }
    std::string text = name + " " + what;
    if (where && line > 0)
        text += " near line " + std::to_string(line);
    const std::string codeName = DirectXErrorText(code);
    if (!codeName.empty())
        text += " (" + codeName + ")";
    return text;
}
