// Memory for the large buffers of a mesh load (document arrays, vertex and
// index data, work tables): the first write to a freshly mapped page costs
// far more than the write itself, so large blocks are backed by transparent
// huge pages, which take one fault per 2 MiB instead of one per 4 KiB, and a
// block freed while a load runs is handed to the next step that asks for one.
#pragma once

#include <cstddef>

namespace xfile {

// The smallest large block, and the step they grow by: one huge page.
inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;

// The arrays of a load from this size up take a large block of their own
// (a whole huge page at least): one of the blocks the load's earlier steps
// freed where there is one, whose pages are in already, rather than fresh
// pages from malloc, each of which costs a fault and its zeroing.
inline constexpr std::size_t kPooledArray = std::size_t{256} << 10;

// A block of at least n bytes, 2 MiB aligned, its contents
// undefined; *capacity receives its usable size. Throws std::bad_alloc.
void* AllocateLarge(std::size_t n, std::size_t* capacity);

// Gives a block back: kept for reuse while a ReuseScope is open, else
// returned to the system at once.
void ReleaseLarge(void* block, std::size_t capacity);

// The block grown to at least n bytes, its first `keep` bytes kept, without
// copying them where the system can move the pages instead. The old block is
// gone afterwards. Throws std::bad_alloc, leaving the old block as it was.
void* GrowLarge(void* block, std::size_t capacity, std::size_t keep, std::size_t n, std::size_t* newCapacity);

// Asks the system to back [p, p + n) with memory now, in one call, rather
// than page by page as it is first written: for large buffers about to be
// filled. Only a hint.
void Prefault(void* p, std::size_t n);

// While one of these exists (on any thread), released blocks are kept for the
// next AllocateLarge instead of going back to the system; when the last one
// ends, they all go. A load opens one around its steps so that each step's
// tables reuse memory the step before already faulted in.
class ReuseScope {
public:
    ReuseScope();
    ~ReuseScope();
    ReuseScope(const ReuseScope&) = delete;
    ReuseScope& operator=(const ReuseScope&) = delete;
};

// Bytes of the system's memory the pool holds for reuse, for tests.
std::size_t PooledBytes();

// A std allocator that takes large arrays from the blocks above, so that the
// vectors of a load share them; small arrays come from operator new.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kPooledArray)
            return static_cast<T*>(::operator new(bytes));
        std::size_t capacity = 0;
        return static_cast<T*>(AllocateLarge(bytes, &capacity));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kPooledArray)
            ::operator delete(p);
        else
            ReleaseLarge(p, RoundedCapacity(bytes));
    }
    static std::size_t RoundedCapacity(std::size_t bytes) { return (bytes + kLargeBlock - 1) & ~(kLargeBlock - 1); }
    friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

}  // namespace xfile
