#include "large_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace xfile {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t n) { return (n + kHugePage - 1) & ~(kHugePage - 1); }

struct Block {
    void* p;
    std::size_t capacity;
};

struct Pool {
    std::mutex mutex;
    int scopes = 0;
    std::vector<Block> free;
    std::size_t bytes = 0;
};

Pool& ThePool()
{
    static Pool* pool = new Pool();  // outlives every static that frees blocks at exit
    return *pool;
}

// An address range of n bytes (a multiple of the huge page) starting on a
// huge page boundary, so that the kernel can back it with huge pages.
void* MapAligned(std::size_t n)
{
    const std::size_t span = n + kHugePage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin)
        ::munmap(raw, aligned - begin);
    const std::uintptr_t end = begin + span;
    if (end > aligned + n)
        ::munmap(reinterpret_cast<void*>(aligned + n), end - (aligned + n));
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(p, n, MADV_HUGEPAGE);
#endif
    return p;
}

// Moves the pages of [from, from + n) over [to, to + n), without copying a
// byte. A block made of the pages of several (FillFromPool) lies in several
// mappings, which one call cannot move: then it goes a huge page at a time,
// since every block and every part of one starts and ends on a huge page.
// False, with the pages where they were, when the system refuses.
bool MovePages(void* from, std::size_t n, void* to)
{
    if (n == 0 || ::mremap(from, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED)
        return true;
    auto* src = static_cast<char*>(from);
    auto* dst = static_cast<char*>(to);
    std::size_t done = 0;
    for (; done < n; done += kHugePage)
        if (::mremap(src + done, kHugePage, kHugePage, MREMAP_MAYMOVE | MREMAP_FIXED, dst + done) == MAP_FAILED)
            break;
    if (done == n)
        return true;
    while (done > 0) {
        done -= kHugePage;
        ::mremap(dst + done, kHugePage, kHugePage, MREMAP_MAYMOVE | MREMAP_FIXED, src + done);
    }
    return false;
}

// Moves the pages of [p, p + capacity) to the start of a fresh aligned range
// of n bytes; the rest of the range is new memory. No byte is copied.
void* MoveInto(void* p, std::size_t capacity, std::size_t n)
{
    void* target = MapAligned(n);
    if (!MovePages(p, capacity, target)) {
        ::munmap(target, n);
        throw std::bad_alloc();
    }
    return target;
}

// Moves the pages of pooled blocks, the largest first, into [from, to) of
// the range at target, as far as the pool has them; the rest of it stays
// new memory. A block larger than what is left is split, its surplus staying
// in the pool. No byte is copied.
void FillFromPool(Pool& pool, char* target, std::size_t from, std::size_t to)
{
    std::sort(pool.free.begin(), pool.free.end(),
              [](const Block& a, const Block& b) { return a.capacity < b.capacity; });
    while (from < to && !pool.free.empty()) {
        Block& b = pool.free.back();
        const std::size_t moved = std::min(b.capacity, to - from);
        if (!MovePages(b.p, moved, target + from))
            return;  // the range keeps new memory there, and the block stays pooled
        from += moved;
        pool.bytes -= moved;
        b.p = static_cast<char*>(b.p) + moved;
        b.capacity -= moved;
        if (b.capacity == 0)
            pool.free.pop_back();
    }
}

// Takes a pooled block of exactly `want` bytes when the pool has one that
// fits (its surplus stays in the pool: its pages are in, and the next step
// of a load asks for memory too), else gathers the pages of several pooled
// blocks into one new range; null with an empty pool.
void* FromPool(Pool& pool, std::size_t want)
{
    if (pool.free.empty())
        return nullptr;
    auto best = pool.free.end();
    for (auto it = pool.free.begin(); it != pool.free.end(); ++it)
        if (it->capacity >= want && (best == pool.free.end() || it->capacity < best->capacity))
            best = it;
    if (best == pool.free.end()) {
        void* target = MapAligned(want);
        FillFromPool(pool, static_cast<char*>(target), 0, want);
        return target;
    }
    const Block b = *best;
    pool.free.erase(best);
    pool.bytes -= b.capacity;
    if (b.capacity > want) {
        pool.free.push_back({static_cast<char*>(b.p) + want, b.capacity - want});
        pool.bytes += b.capacity - want;
    }
    return b.p;
}

}  // namespace

void* AllocateLarge(std::size_t n, std::size_t* capacity)
{
    const std::size_t want = Rounded(std::max(n, kLargeBlock));
    if (want < n)
        throw std::bad_alloc();
    *capacity = want;
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (void* p = FromPool(pool, want))
            return p;
    }
    return MapAligned(want);
}

void ReleaseLarge(void* block, std::size_t capacity)
{
    if (!block)
        return;
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.scopes > 0) {
            pool.free.push_back({block, capacity});
            pool.bytes += capacity;
            return;
        }
    }
    ::munmap(block, capacity);
}

void* GrowLarge(void* block, std::size_t capacity, std::size_t keep, std::size_t n, std::size_t* newCapacity)
{
    (void)keep;  // the pages move whole; nothing is copied either way
    const std::size_t want = Rounded(n);
    if (want < n)
        throw std::bad_alloc();
    if (want <= capacity) {
        *newCapacity = capacity;
        return block;
    }
    // In place when the addresses after the block are free, else moved; the
    // growth then takes the pages of pooled blocks where there are any.
    void* grown = ::mremap(block, capacity, want, 0);
    if (grown == MAP_FAILED)
        grown = MoveInto(block, capacity, want);
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        FillFromPool(pool, static_cast<char*>(grown), capacity, want);
    }
    *newCapacity = want;
    return grown;
}

void Prefault(void* p, std::size_t n)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t kWorthIt = std::size_t{1} << 20;
    constexpr std::uintptr_t kPage = 4096;
    if (n < kWorthIt)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

ReuseScope::ReuseScope()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    ++pool.scopes;
}

ReuseScope::~ReuseScope()
{
    Pool& pool = ThePool();
    std::vector<Block> gone;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (--pool.scopes > 0)
            return;
        gone.swap(pool.free);
        pool.bytes = 0;
    }
    for (const Block& b : gone)
        ::munmap(b.p, b.capacity);
}

std::size_t PooledBytes()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.bytes;
}

}  // namespace xfile
