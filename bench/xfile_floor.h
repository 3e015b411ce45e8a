// The floor under a text `.x` load: one thread going once through the mapped
// file and converting every number in it with the reader's own number parser,
// and doing nothing else. No load of that file can spend less converting its
// numbers on one thread.
#pragma once

#include <cstdint>
#include <string>

struct FloorPass {
    bool ok = false;
    std::uint64_t numbers = 0;
    double sum = 0;  // of every value, so that no conversion can be left out
};

FloorPass ConvertEveryNumber(const std::string& path);
