// The one exception type of the Direct3D framework.
#pragma once

#include "com_base.h"

#include <stdexcept>
#include <string>

// Every failure of the framework: device enumeration, the host control, the
// scene loader and the primitives. It carries only the final message text.
class EDirectXError : public std::runtime_error {
public:
    explicit EDirectXError(const std::string& message) : std::runtime_error(message) {}
};

// The message text for a failed call: the DirectX name of the result.
std::string DirectXErrorText(HRESULT hr);

// Raises EDirectXError with the text for hr.
[[noreturn]] void RaiseDirectXError(HRESULT hr);

// Raises EDirectXError with the text for hr when hr is a failure.
inline void CheckDirectX(HRESULT hr)
{
    if (FAILED(hr))
        RaiseDirectXError(hr);
}
