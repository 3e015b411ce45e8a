// `kestrix lint` and `kestrix lint --json` on any bytes as a .par file: the
// exit code says read or not read (never a usage error), the JSON form is
// valid JSON, and nothing crashes or hangs.
#include "kestrix_cli.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// lint takes a path; a memory file keeps the disk out of the loop.
std::string Hold(const void* data, std::size_t size)
{
    static const int fd = ::memfd_create("lint_fuzz.par", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
}

int Lint(const std::string& path, bool json, std::string& output)
{
    std::ostringstream out, err;
    const int code = json ? RunKestrix({"lint", "--json", path}, out, err) : RunKestrix({"lint", path}, out, err);
    if (code != 0 && code != 1) {
        std::fprintf(stderr, "lint_fuzz: exit code %d\n%s", code, err.str().c_str());
        std::abort();
    }
    output = out.str();
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Hold(data, size);
    std::string text, json;
    const int textCode = Lint(path, false, text);
    const int jsonCode = Lint(path, true, json);
    if (textCode != jsonCode) {
        std::fprintf(stderr, "lint_fuzz: text and JSON forms disagree on the exit code\n");
        std::abort();
    }
    if (!nlohmann::json::accept(json)) {
        std::fprintf(stderr, "lint_fuzz: lint --json printed no valid JSON:\n%s\n", json.c_str());
        std::abort();
    }
    return 0;
}
