// Cuts a file short while it is being read, as a 3-D program exporting the
// mesh again does: when the reader first reaches the chosen offset of its
// mapping, a second thread truncates the file to the chosen length and the
// reader goes on only once it has.
#pragma once

#include "grid_mesh_files.h"
#include "guarded_mapping.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include <unistd.h>

namespace xtest {

// Where a test cuts a mesh file short, and what file: the cut is set off when
// the reader's progress reaches `at` and leaves `length` of the file, both as
// shares of its size. Past the body's start only arrays read in place after
// the parse report progress, so a binary file's normals are then read from
// the part that is gone.
struct TCutCase {
    const char* name;
    bool binary;
    double at;
    double length;

    std::string Bytes() const { return binary ? GridBinary(Grid{100}) : GridText(Grid{100}, false); }
};

inline constexpr TCutCase CutCases[] = {
    {"text, while parsing", false, 0, 0.5},
    {"binary, while parsing", true, 0, 0.5},
    {"binary, while reading arrays in place", true, 0.3, 0.5},
};

class TFileCutter {
public:
    // Cuts path to length once a reader reaches offset `at`.
    TFileCutter(std::string path, std::size_t at, std::size_t length)
    {
        Path() = std::move(path);
        At() = at;
        Length() = length;
        Cut().store(false);
        xfile::SetReadProgressHook(&Reached);
    }
    TFileCutter(std::string path, const TCutCase& c, std::size_t size)
        : TFileCutter(std::move(path), static_cast<std::size_t>(c.at * static_cast<double>(size)),
                      static_cast<std::size_t>(c.length * static_cast<double>(size)))
    {
    }
    ~TFileCutter() { xfile::SetReadProgressHook(nullptr); }
    TFileCutter(const TFileCutter&) = delete;
    TFileCutter& operator=(const TFileCutter&) = delete;

    // Whether the cut was made (the reader got as far as the offset).
    bool Made() const { return Cut().load(); }

private:
    static void Reached(std::size_t offset)
    {
        if (offset < At() || Cut().exchange(true))
            return;
        std::thread([] { (void)::truncate(Path().c_str(), static_cast<off_t>(Length())); }).join();
    }
    static std::string& Path()
    {
        static std::string path;
        return path;
    }
    static std::size_t& At()
    {
        static std::size_t at = 0;
        return at;
    }
    static std::size_t& Length()
    {
        static std::size_t length = 0;
        return length;
    }
    static std::atomic<bool>& Cut()
    {
        static std::atomic<bool> cut{false};
        return cut;
    }
};

}  // namespace xtest
