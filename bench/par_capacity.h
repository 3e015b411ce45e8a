// A parameter file with every list at its capacity, and the two ways of
// reading it that the benchmarks compare: the real reader and the least any
// reader must do (fetch the bytes and cut them into tokens).
#pragma once

#include "model_data.h"

#include <cstddef>
#include <string>
#include <string_view>

// Fills every list of m to its capacity with distinct five-digit values.
void FillToCapacity(TModelData& m);

// Writes such a file; false when it cannot be written.
bool WriteFullCapacityPar(const std::string& path);

// Reads the file into a model as the editor does; true when it read cleanly.
bool ReadParOnce(const std::string& path);

// Fetches the file's bytes and counts its tokens.
std::size_t TokenizeParOnce(const std::string& path);
std::size_t CountTokens(std::string_view s);
