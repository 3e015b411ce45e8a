#include "d3d_error.h"

#include "dxerr.h"

std::string DirectXErrorText(HRESULT hr)
{
    const char* text = DXGetErrorString9A(hr);
    return text ? std::string(text) : std::string();
}

void RaiseDirectXError(HRESULT hr)
{
    throw EDirectXError(DirectXErrorText(hr));
}
