#include "xfile_floor.h"

#include "xfile_lexers.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool StartsNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

bool EndsWord(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '{' || c == '}' ||
           c == '"' || c == '<' || c == '[' || c == ']';
}

}  // namespace

FloorPass ConvertEveryNumber(const std::string& path)
{
    FloorPass r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return r;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return r;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return r;
    const char* q = static_cast<const char*>(mapped);
    const char* const end = q + size;
    while (q != end) {
        const char c = *q;
        if (StartsNumber(c)) {
            float v = 0;
            try {
                q = xfile::TextLexer::ParseReal(q, end, v);
                r.sum += v;
                ++r.numbers;
                continue;
            } catch (const xfile::ParseFailure&) {
                // A name that starts like a number: passed over below.
            }
        }
        if (c == '"') {
            // Strings hold no numbers.
            ++q;
            while (q != end && *q != '"')
                ++q;
            if (q != end)
                ++q;
        } else if (c == '#' || (c == '/' && end - q > 1 && q[1] == '/')) {
            while (q != end && *q != '\n')
                ++q;
        } else if (EndsWord(c)) {
            ++q;
        } else {
            while (q != end && !EndsWord(*q))
                ++q;
        }
    }
    ::munmap(mapped, size);
    r.ok = true;
    return r;
}
