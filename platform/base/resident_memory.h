// The resident memory of this process, for the benchmarks' memory figures.
#pragma once

#include <fstream>
#include <string>

// Kibibytes resident now (VmRSS), or -1 where the system does not say.
inline long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
