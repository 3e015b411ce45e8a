// ID3DXMesh::OptimizeInplace: compaction, the attribute sort with its
// attribute table, and a vertex-cache face order within each subset.
//
// The face order follows the "Tipsify" method of Sander, Nehab and Barczak
// (Fast triangle reordering for vertex locality and reduced overdraw, 2007):
// fan around a vertex, then continue from a recently used vertex that is
// still in the cache and has triangles left; it runs in linear time, which
// matters for meshes of a million triangles.
#include "d3dx9mesh_impl.h"
#include "work_threads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <numeric>
#include <type_traits>

namespace d3dxmesh {
namespace {

constexpr int kCacheSize = 16;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// An array whose elements are all written before they are read: no zero
// fill of megabytes that are overwritten at once.
template <class T>
std::unique_ptr<T[]> Uninitialised(std::size_t n)
{
    std::unique_ptr<T[]> a(new T[n]);
    xfile::Prefault(a.get(), n * sizeof(T));
    return a;
}

// Faces [begin, end) of the new order, all with one attribute.
struct Subset {
    DWORD attribute;
    std::uint32_t begin;
    std::uint32_t end;
};

// The new indices of the faces with what goes with them.
struct NewIndices {
    xfile::Bytes indices;                    // three per face, 32 or 16 bits
    std::vector<std::uint32_t> low, high;    // each subset's vertex range
    std::uint32_t vertexCount = 0;           // vertices after the renumbering
    std::vector<std::uint32_t, xfile::LargeAllocator<std::uint32_t>> vertexOrder;  // new to old, when renumbered
    xfile::Bytes spare;                      // working memory, free for reuse
};

// The faces around each vertex, listed once for all subsets in ascending
// order, so that a subset's faces around a vertex are one run of its list:
// around[first[v]] .. around[first[v + 1]].
struct FacesAroundVertices {
    std::vector<std::uint32_t, xfile::LargeAllocator<std::uint32_t>> first;
    std::uint32_t* around = nullptr;  // in the caller's memory
    std::uint32_t mostFaces = 0;      // around one vertex
};

// Parts to split n items into for several threads: one for fewer than
// least items.
std::size_t PartsFor(std::size_t n, std::size_t least)
{
    return n < least ? 1 : std::min<std::size_t>(work::Threads() * 4, n / std::max<std::size_t>(least / 4, 1) + 1);
}

// Runs body(begin, end) over the parts of [0, n).
template <class Body>
void InParts(std::size_t n, std::size_t parts, Body body)
{
    if (parts <= 1) {
        body(std::size_t{0}, n);
        return;
    }
    work::RunInParallel(parts, [&](std::size_t i) { body(n * i / parts, n * (i + 1) / parts); });
}

// Faces [begin, end) of the new order drawn on their own: a subset, or a
// piece of a large one, never empty; their vertices lie in [low, high].
struct Part {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t low = kNone;
    std::uint32_t high = 0;

    std::size_t VertexRange() const { return std::size_t{high} - low + 1; }
};

// The lists of faces around the vertices, from one thread; or, where the
// parts lie in bands of vertices, a band of vertices a thread: each thread
// lists the faces around its own vertices, going through only the parts
// whose vertices reach into its band, in the order one thread would.
void ListFacesAroundVertices(const std::uint32_t* tris, std::size_t faceCount, std::uint32_t vertexCount,
                             const std::vector<Part>& parts, xfile::Bytes& storage, FacesAroundVertices& out)
{
    const std::size_t cornerCount = faceCount * 3;
    AssignPrefaulted(out.first, static_cast<std::size_t>(vertexCount) + 1, 0u);
    auto& first = out.first;
    storage.resize(cornerCount * 4);
    out.around = reinterpret_cast<std::uint32_t*>(storage.data());
    // Bands of vertices from where the parts' vertices start: a part's band
    // reaches to the next part's first vertex, so each band goes through its
    // own part and those of the parts before it that reach into it. Worth it
    // only where that is not much more than going through every face once.
    std::vector<std::uint32_t> starts;  // of the bands, then the end
    if (faceCount >= OptimiseLimits().leastFaces) {
        for (const Part& p : parts)
            starts.push_back(p.low);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        if (!starts.empty())
            starts.front() = 0;
        starts.push_back(vertexCount);
    }
    std::size_t bands = starts.empty() ? 1 : starts.size() - 1;
    const auto bandLow = [&](std::size_t b) { return starts[b]; };
    const auto reaching = [&](std::size_t b, const Part& p) {
        return p.low < bandLow(b + 1) && p.high >= bandLow(b);
    };
    std::size_t visits = 0;
    for (std::size_t b = 0; b < bands && bands > 1; ++b)
        for (const Part& p : parts)
            visits += reaching(b, p) ? p.end - p.begin : 0;
    if (visits > 2 * faceCount + faceCount / 2)
        bands = 1;
    if (bands <= 1) {
        for (std::size_t i = 0; i < cornerCount; ++i)
            ++first[tris[i]];
        std::partial_sum(first.begin(), first.end(), first.begin());
        for (std::size_t t = faceCount; t-- > 0;)
            for (int k = 2; k >= 0; --k)
                out.around[--first[tris[t * 3 + k]]] = static_cast<std::uint32_t>(t);
    } else {
        // Band b: vertices [bandLow(b), bandLow(b + 1)), each counted and
        // listed by its band alone.
        work::RunInParallel(bands, [&](std::size_t b) {
            const std::uint32_t low = bandLow(b), high = bandLow(b + 1);
            for (const Part& p : parts)
                if (reaching(b, p))
                    for (std::size_t i = std::size_t{p.begin} * 3; i < std::size_t{p.end} * 3; ++i)
                        if (tris[i] >= low && tris[i] < high)
                            ++first[tris[i]];
        });
        std::partial_sum(first.begin(), first.end(), first.begin());
        // The faces from the last, as one thread lists them: each vertex's
        // list then runs in ascending order.
        work::RunInParallel(bands, [&](std::size_t b) {
            const std::uint32_t low = bandLow(b), high = bandLow(b + 1);
            for (auto p = parts.rbegin(); p != parts.rend(); ++p)
                if (reaching(b, *p))
                    for (std::size_t t = p->end; t-- > p->begin;)
                        for (int k = 2; k >= 0; --k) {
                            const std::uint32_t v = tris[t * 3 + k];
                            if (v >= low && v < high)
                                out.around[--first[v]] = static_cast<std::uint32_t>(t);
                        }
        });
    }
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        out.mostFaces = std::max(out.mostFaces, first[v + 1] - first[v]);
}

// What the face order of one part needs of each vertex. The order of a part
// (a subset, or a piece of one) depends on nothing another part leaves
// behind: every part starts with an empty cache (cache times older than the
// cache size all count alike) and ends with no faces left at any vertex. So
// parts may be ordered on different threads, each with vertex states of its
// own, over the range of vertices its faces use.
struct VertexState {
    std::uint32_t live = 0;       // faces of the part still to draw
    std::uint32_t cacheTime = 0;  // when it last entered the cache
};

class SubsetOrderer {
public:
    // states: room for the vertex range of any part it orders, all zero;
    // deadEnds: room for every corner, each part's stack at its own corners.
    SubsetOrderer(const std::uint32_t* tris, std::uint32_t vertexCount, const FacesAroundVertices& faces,
                  char* emitted, VertexState* states, std::size_t stateCount, std::uint32_t* deadEnds)
        : tris_(tris), vertexCount_(vertexCount), faces_(faces), emitted_(emitted), states_(states),
          stateCount_(stateCount), deadEnds_(deadEnds), candidates_(new std::uint32_t[std::size_t{faces.mostFaces} * 3])
    {
    }

    // Writes the faces of p in drawing order to drawn[p.begin .. p.end).
    // Fan around a vertex; then continue from the candidate that stays longest
    // in the cache once its remaining faces are drawn, else a vertex from the
    // dead-end stack, else the next vertex with faces left. A small part
    // looks for that next vertex in the order its vertices are first used, a
    // large one in vertex order, so the work stays proportional to the part.
    void Order(const Part& p, std::uint32_t* drawn)
    {
        // States for the part's vertices only; all of them are left with no
        // faces to draw, and a time long ago, by the part before.
        const std::uint32_t low = p.low;
        VertexState* const states = states_;
        const auto state = [states, low](std::size_t v) -> VertexState& { return states[v - low]; };
        // Every vertex left the cache long ago. Times are rebased before they
        // could overflow within a part (at most three steps a face).
        if (time_ > 0x7FFFFFFFu) {
            for (std::size_t i = 0; i < stateCount_; ++i)
                states_[i].cacheTime = 0;
            time_ = 0;
        }
        time_ += kCacheSize + 1;
        const std::size_t cornerBegin = static_cast<std::size_t>(p.begin) * 3;
        const std::size_t cornerEnd = static_cast<std::size_t>(p.end) * 3;
        for (std::size_t i = cornerBegin; i < cornerEnd; ++i)
            ++state(tris_[i]).live;
        // Room for every corner of the part: its own corners' room.
        std::uint32_t* const deadEnd = deadEnds_ + cornerBegin;
        const bool small = cornerEnd - cornerBegin < vertexCount_;
        std::size_t cursor = small ? cornerBegin : low;
        std::int64_t fan = small ? tris_[cornerBegin] : low;
        std::size_t written = p.begin;
        std::size_t deadEnds = 0;
        while (fan >= 0) {
            const auto f = static_cast<std::uint32_t>(fan);
            std::size_t candidateCount = 0;
            const std::uint32_t* j = faces_.around + faces_.first[f];
            const std::uint32_t* end = faces_.around + faces_.first[f + 1];
            if (j != end && *j < p.begin)
                j = std::lower_bound(j, end, p.begin);
            for (; j != end && *j < p.end; ++j) {
                const std::uint32_t t = *j;
                if (emitted_[t])
                    continue;
                emitted_[t] = 1;
                drawn[written++] = t;
                for (int k = 0; k < 3; ++k) {
                    const std::uint32_t v = tris_[t * 3 + k];
                    VertexState& s = state(v);
                    candidates_[candidateCount++] = v;
                    // A vertex with nothing left to draw is never a fan again.
                    if (--s.live > 0)
                        deadEnd[deadEnds++] = v;
                    if (time_ - s.cacheTime > static_cast<std::uint32_t>(kCacheSize)) {
                        s.cacheTime = time_;
                        ++time_;
                    }
                }
            }
            fan = -1;
            std::int64_t best = -1;
            for (std::size_t c = 0; c < candidateCount; ++c) {
                const std::uint32_t v = candidates_[c];
                const VertexState& s = state(v);
                if (s.live == 0)
                    continue;
                std::int64_t priority = 0;
                const std::int64_t age = static_cast<std::int64_t>(time_) - s.cacheTime;
                if (age + 2 * static_cast<std::int64_t>(s.live) <= kCacheSize)
                    priority = age;
                if (priority > best) {
                    best = priority;
                    fan = v;
                }
            }
            while (fan < 0 && deadEnds > 0) {
                const std::uint32_t d = deadEnd[--deadEnds];
                if (state(d).live > 0)
                    fan = d;
            }
            if (fan < 0 && small) {
                while (cursor < cornerEnd && state(tris_[cursor]).live == 0)
                    ++cursor;
                if (cursor < cornerEnd)
                    fan = tris_[cursor];
            } else if (fan < 0) {
                while (cursor <= p.high && state(cursor).live == 0)
                    ++cursor;
                if (cursor <= p.high)
                    fan = static_cast<std::int64_t>(cursor);
            }
        }
    }

private:
    const std::uint32_t* tris_;
    std::uint32_t vertexCount_;
    const FacesAroundVertices& faces_;
    char* emitted_;
    VertexState* states_;
    std::size_t stateCount_;
    std::uint32_t* deadEnds_;
    std::unique_ptr<std::uint32_t[]> candidates_;  // a fan's corners
    std::uint32_t time_ = 0;
};

// The parts the faces are drawn in, each with the range of its vertices: a
// subset each, a large subset cut into pieces. Pieces only pay where the
// faces near each other in the file use vertices near each other, as an
// exporter writes them; where they do not, each piece would need states for
// nearly every vertex, and its fans would break off at every other face: such
// a mesh keeps its subsets whole.
std::vector<Part> PartsOf(const std::uint32_t* tris, std::uint32_t vertexCount, const std::vector<Subset>& subsets)
{
    const std::size_t pieceFaces = std::max<std::size_t>(OptimiseLimits().pieceFaces, 1);
    const auto cut = [&](bool pieces) {
        std::vector<Part> parts;
        for (const Subset& s : subsets) {
            const std::size_t n = s.end - s.begin;
            const std::size_t count = pieces && n >= 2 * pieceFaces ? n / pieceFaces : 1;
            for (std::size_t i = 0; i < count; ++i)
                parts.push_back({static_cast<std::uint32_t>(s.begin + n * i / count),
                                 static_cast<std::uint32_t>(s.begin + n * (i + 1) / count)});
        }
        work::RunInParallel(parts.size(), [&](std::size_t i) {
            Part& p = parts[i];
            for (std::size_t c = std::size_t{p.begin} * 3; c < std::size_t{p.end} * 3; ++c) {
                p.low = std::min(p.low, tris[c]);
                p.high = std::max(p.high, tris[c]);
            }
        });
        return parts;
    };
    std::vector<Part> parts = cut(true);
    if (parts.size() == subsets.size())
        return parts;
    std::size_t states = 0;
    for (const Part& p : parts)
        states += p.VertexRange();
    return states <= 2 * std::size_t{vertexCount} ? parts : cut(false);
}

// Parts worth a thread of their own, and the threads to give them.
unsigned ThreadsFor(const std::vector<Part>& parts, std::size_t faceCount)
{
    constexpr std::size_t kWorthAThread = 50000;  // faces
    std::size_t large = 0;
    for (const Part& p : parts)
        large += p.end - p.begin >= kWorthAThread;
    if (large < 2 || faceCount < 2 * kWorthAThread)
        return 1;
    return static_cast<unsigned>(std::min<std::size_t>(large, work::Threads()));
}

// Draws the faces of each subset in an order for the post-transform vertex
// cache and writes their indices (of type Index) in that order, the
// vertices numbered by first use when Renumber is set. tris holds the faces in subset order, three
// vertex indices each; drawOrder, when given, receives the face drawn i-th,
// each subset's faces staying within its range.
template <bool Renumber, class Index>
void CacheOrder(const std::uint32_t* tris, std::size_t faceCount, std::uint32_t vertexCount,
                const std::vector<Subset>& subsets, std::uint32_t* drawOrder, NewIndices& result)
{
    const std::size_t cornerCount = faceCount * 3;
    const std::vector<Part> parts = PartsOf(tris, vertexCount, subsets);
    FacesAroundVertices faces;
    ListFacesAroundVertices(tris, faceCount, vertexCount, parts, result.spare, faces);
    std::vector<char, xfile::LargeAllocator<char>> emitted;
    AssignPrefaulted(emitted, faceCount, char(0));
    xfile::Bytes ownDrawn;  // from the large blocks, as the dead-end stacks
    std::uint32_t* drawn = drawOrder;
    if (!drawn) {
        ownDrawn.resizeForThreads(faceCount * sizeof(std::uint32_t));
        drawn = reinterpret_cast<std::uint32_t*>(ownDrawn.data());
    }

    // The largest parts first, handed out one at a time.
    const unsigned threads = ThreadsFor(parts, faceCount);
    std::vector<std::size_t> queue(parts.size());
    std::iota(queue.begin(), queue.end(), std::size_t{0});
    if (threads > 1)
        std::stable_sort(queue.begin(), queue.end(), [&](std::size_t a, std::size_t b) {
            return parts[a].end - parts[a].begin > parts[b].end - parts[b].begin;
        });
    // Each thread's vertex states, for the widest range of a part; the
    // dead-end stacks, one stack of room for every corner, each part in its
    // own corners'. Nearly every corner is pushed: the stacks come from the
    // load's large blocks, whose pages were written before, which costs far
    // less than fresh ones.
    std::size_t widest = 0;
    for (const Part& p : parts)
        widest = std::max(widest, p.VertexRange());
    std::vector<VertexState, xfile::LargeAllocator<VertexState>> states;
    AssignPrefaulted(states, widest * threads, VertexState{});
    xfile::Bytes deadEndBytes;
    deadEndBytes.resizeForThreads(cornerCount * sizeof(std::uint32_t));
    auto* const deadEnds = reinterpret_cast<std::uint32_t*>(deadEndBytes.data());
    std::atomic<std::size_t> next{0};
    const auto orderParts = [&](std::size_t thread) {
        SubsetOrderer orderer(tris, vertexCount, faces, emitted.data(), states.data() + thread * widest, widest,
                              deadEnds);
        for (std::size_t i; (i = next.fetch_add(1)) < queue.size();)
            orderer.Order(parts[queue[i]], drawn);
    };
    work::RunInParallel(threads, [&](std::size_t thread) {
        try {
            orderParts(thread);
        } catch (...) {
            next = queue.size();  // the others stop too
            throw;
        }
    });
    // Their memory serves the indices.
    deadEndBytes.release();
    std::vector<VertexState, xfile::LargeAllocator<VertexState>>().swap(states);

    // The indices in drawing order, the vertices numbered as first drawn.
    result.indices.resize(cornerCount * sizeof(Index));
    auto* indices = reinterpret_cast<Index*>(result.indices.data());
    result.low.assign(subsets.size(), kNone);
    result.high.assign(subsets.size(), 0);
    std::uint32_t numbered = 0;
    auto& newIndex = faces.first;  // free now: renumbering needs one entry a vertex
    if constexpr (Renumber)
        std::fill(newIndex.begin(), newIndex.end(), kNone);
    for (std::size_t si = 0; si < subsets.size(); ++si) {
        std::uint32_t low = kNone, high = 0;
        for (std::size_t i = subsets[si].begin; i < subsets[si].end; ++i) {
            const std::uint32_t t = drawn[i];
            for (int k = 0; k < 3; ++k) {
                std::uint32_t index = tris[t * 3 + k];
                if constexpr (Renumber) {
                    std::uint32_t& n = newIndex[index];
                    if (n == kNone)
                        n = numbered++;
                    index = n;
                }
                indices[i * 3 + k] = static_cast<Index>(index);
                low = std::min(low, index);
                high = std::max(high, index);
            }
        }
        result.low[si] = low;
        result.high[si] = high;
    }

    result.vertexCount = Renumber ? numbered : vertexCount;
    if constexpr (Renumber) {
        // New to old, in place of old to new: the first `numbered` entries.
        result.vertexOrder.resize(numbered);
        for (std::uint32_t v = 0; v < vertexCount; ++v)
            if (newIndex[v] != kNone)
                result.vertexOrder[newIndex[v]] = v;
    }
}

// to[i] = from[order[i]] for vertices of stride bytes.
void GatherVertices(std::uint8_t* to, const std::uint8_t* from, std::size_t stride, const std::uint32_t* order,
                    std::size_t count)
{
    const auto gather = [&](auto size) {
        InParts(count, PartsFor(count, OptimiseLimits().leastFaces), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                std::memcpy(to + i * size, from + static_cast<std::size_t>(order[i]) * size, size);
        });
    };
    // The loader's usual formats (position, normal, texture coordinates,
    // with or without a colour) get a fixed size the compiler copies inline.
    switch (stride) {
    case 12: gather(std::integral_constant<std::size_t, 12>()); break;
    case 24: gather(std::integral_constant<std::size_t, 24>()); break;
    case 32: gather(std::integral_constant<std::size_t, 32>()); break;
    case 36: gather(std::integral_constant<std::size_t, 36>()); break;
    default: gather(stride); break;
    }
}

}  // namespace

ParallelOptimiseLimits& OptimiseLimits()
{
    static ParallelOptimiseLimits limits;
    return limits;
}

HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                              ID3DXBuffer** vertexRemap)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    if (adjacencyOut && !adjacencyIn)
        return D3DERR_INVALIDCALL;
    if (const HRESULT hr = EnsureSystemCopy(); FAILED(hr))
        return hr;
    // Each level includes the ones below it.
    const bool cache = (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
    const bool sort = cache || (flags & D3DXMESHOPT_ATTRSORT) != 0;
    const bool compact = sort || (flags & D3DXMESHOPT_COMPACT) != 0;
    const bool keepVertices = (flags & D3DXMESHOPT_IGNOREVERTS) != 0;

    try {
        // The tables of each step reuse the memory of the step before.
        const xfile::ReuseScope reuse;
        const std::uint32_t faceCount = numFaces_;
        const std::uint32_t vertexCount = numVertices_;
        const bool wide = Uses32BitIndices();
        // The caller may have written anything into the index buffer.
        std::atomic<bool> beyond{false};
        InParts(static_cast<std::size_t>(faceCount) * 3, PartsFor(faceCount, OptimiseLimits().leastFaces),
                [&](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        if (Index(i) >= vertexCount) {
                            beyond = true;
                            return;
                        }
                });
        if (beyond)
            return D3DERR_INVALIDCALL;

        // The kept faces in their sorted order, new to old; left empty while
        // that is the faces as they are, the usual case for a mesh whose
        // loader wrote its subsets one after another.
        std::vector<std::uint32_t> order;
        std::size_t keptCount = faceCount;
        if (compact)
            keptCount -= static_cast<std::size_t>(std::count(attributes_.begin(), attributes_.end(), D3DX_UNUSED32));
        bool identity = keptCount == faceCount;
        if (identity && sort)
            identity = std::is_sorted(attributes_.begin(), attributes_.end());
        if (!identity) {
            const auto kept = [&](std::uint32_t f) { return !compact || attributes_[f] != D3DX_UNUSED32; };
            order.resize(keptCount);
            const DWORD maxAttribute =
                keptCount == 0 ? 0 : *std::max_element(attributes_.begin(), attributes_.end(), [&](DWORD a, DWORD b) {
                    return (a == D3DX_UNUSED32 ? 0 : a) < (b == D3DX_UNUSED32 ? 0 : b);
                });
            if (sort && maxAttribute < (1u << 20)) {
                // Counting sort: stable and linear.
                std::vector<std::uint32_t> first(static_cast<std::size_t>(maxAttribute) + 2, 0);
                for (std::uint32_t f = 0; f < faceCount; ++f)
                    if (kept(f))
                        ++first[attributes_[f] + 1];
                std::partial_sum(first.begin(), first.end(), first.begin());
                for (std::uint32_t f = 0; f < faceCount; ++f)
                    if (kept(f))
                        order[first[attributes_[f]]++] = f;
            } else {
                std::size_t n = 0;
                for (std::uint32_t f = 0; f < faceCount; ++f)
                    if (kept(f))
                        order[n++] = f;
                if (sort)
                    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                        return attributes_[a] < attributes_[b];
                    });
            }
        }
        const auto oldFace = [&](std::size_t i) { return identity ? static_cast<std::uint32_t>(i) : order[i]; };

        std::vector<Subset> subsets;
        if (sort) {
            for (std::size_t i = 0; i < keptCount;) {
                const DWORD attribute = attributes_[oldFace(i)];
                std::size_t end = i + 1;
                while (end < keptCount && attributes_[oldFace(end)] == attribute)
                    ++end;
                subsets.push_back({attribute, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end)});
                i = end;
            }
        }

        // The kept faces' vertex indices in sorted order: the index buffer
        // itself when nothing moved.
        xfile::Bytes sortedBytes;
        const std::uint32_t* tris = reinterpret_cast<const std::uint32_t*>(indexData_->bytes.data());
        if (!identity || !wide) {
            sortedBytes.resize(keptCount * 12);
            auto* to = reinterpret_cast<std::uint32_t*>(sortedBytes.data());
            for (std::size_t i = 0; i < keptCount; ++i)
                for (int k = 0; k < 3; ++k)
                    to[i * 3 + k] = Index(static_cast<std::size_t>(oldFace(i)) * 3 + k);
            tris = to;
        }

        // The new indices: in the cache order, or with the faces as sorted.
        // Vertices are renumbered by first use after the cache order, the
        // used ones keeping their order after a plain compaction.
        const bool byFirstUse = compact && !keepVertices && cache;
        const bool dropUnused = compact && !keepVertices && !cache;
        const bool verticesMove = byFirstUse || dropUnused;
        NewIndices result;
        std::unique_ptr<std::uint32_t[]> drawOrder;  // new to sorted, kept for the remaps
        if (cache && keptCount > 0) {
            if (faceRemap || adjacencyOut)
                drawOrder = Uninitialised<std::uint32_t>(keptCount);
            const auto order = byFirstUse ? (wide ? CacheOrder<true, std::uint32_t> : CacheOrder<true, std::uint16_t>)
                                          : (wide ? CacheOrder<false, std::uint32_t> : CacheOrder<false, std::uint16_t>);
            order(tris, keptCount, vertexCount, subsets, drawOrder.get(), result);
        } else {
            std::vector<std::uint32_t> newIndexOf;
            result.vertexCount = verticesMove ? 0 : vertexCount;  // no face, no vertex used
            if (dropUnused) {
                AssignPrefaulted(newIndexOf, vertexCount, kNone);
                for (std::size_t i = 0; i < keptCount * 3; ++i)
                    newIndexOf[tris[i]] = 0;
                for (std::uint32_t& v : newIndexOf)
                    if (v == 0)
                        v = result.vertexCount++;
            }
            result.indices.resize(keptCount * 3 * (wide ? 4 : 2));
            result.low.assign(subsets.size(), kNone);
            result.high.assign(subsets.size(), 0);
            std::size_t subset = 0;
            for (std::size_t i = 0; i < keptCount * 3; ++i) {
                while (subset < subsets.size() && i >= static_cast<std::size_t>(subsets[subset].end) * 3)
                    ++subset;
                const std::uint32_t v = dropUnused ? newIndexOf[tris[i]] : tris[i];
                WriteIndex(result.indices.data(), wide, i, v);
                if (subset < subsets.size()) {
                    result.low[subset] = std::min(result.low[subset], v);
                    result.high[subset] = std::max(result.high[subset], v);
                }
            }
            if (dropUnused) {
                AssignPrefaulted(result.vertexOrder, result.vertexCount, 0u);
                for (std::uint32_t v = 0; v < vertexCount; ++v)
                    if (newIndexOf[v] != kNone)
                        result.vertexOrder[newIndexOf[v]] = v;
            }
        }
        const std::uint32_t newVertexCount = result.vertexCount;
        xfile::Bytes& indices = result.indices;
        const auto sortedFace = [&](std::size_t i) { return drawOrder ? drawOrder[i] : static_cast<std::uint32_t>(i); };

        // Adjacency of the new faces, read before anything is written in
        // case the caller passed the same array twice.
        std::vector<DWORD> adjacency;
        if (adjacencyOut) {
            std::vector<std::uint32_t> newFaceOf(faceCount, kNone);
            for (std::size_t i = 0; i < keptCount; ++i)
                newFaceOf[oldFace(sortedFace(i))] = static_cast<std::uint32_t>(i);
            adjacency.resize(keptCount * 3);
            for (std::size_t i = 0; i < keptCount; ++i)
                for (int k = 0; k < 3; ++k) {
                    const DWORD old = adjacencyIn[static_cast<std::size_t>(oldFace(sortedFace(i))) * 3 + k];
                    adjacency[i * 3 + k] = old < faceCount ? newFaceOf[old] : D3DX_UNUSED32;
                }
        }
        std::vector<D3DXATTRIBUTERANGE> table;
        table.reserve(subsets.size());
        for (std::size_t i = 0; i < subsets.size(); ++i)
            table.push_back({subsets[i].attribute, subsets[i].begin, subsets[i].end - subsets[i].begin,
                             result.low[i], result.high[i] - result.low[i] + 1});
        struct Release {
            void operator()(Buffer* b) const { b->Release(); }
        };
        std::unique_ptr<Buffer, Release> remap;
        if (vertexRemap) {
            Buffer* b = nullptr;
            const HRESULT hr = MakeBuffer(static_cast<std::size_t>(newVertexCount) * sizeof(DWORD), &b);
            if (FAILED(hr))
                return hr;
            remap.reset(b);
            auto* to = reinterpret_cast<DWORD*>(remap->Bytes());
            if (verticesMove)
                std::copy(result.vertexOrder.begin(), result.vertexOrder.end(), to);
            else
                std::iota(to, to + newVertexCount, 0u);
        }

        // The moved vertices are gathered into memory at hand: the cache
        // order's, the sorted copy of the faces, or the old index buffer once
        // the new one is in (put back should that fail).
        xfile::Bytes vertices;
        bool indicesIn = false;
        if (verticesMove) {
            const std::size_t size = static_cast<std::size_t>(newVertexCount) * stride_;
            if (result.spare.capacity() > 0 || sortedBytes.capacity() > 0) {
                vertices.swap(result.spare.capacity() >= sortedBytes.capacity() ? result.spare : sortedBytes);
                vertices.resize(size);
            } else {
                indexData_->bytes.swap(indices);
                indicesIn = true;
                try {
                    indices.resize(size);
                } catch (const std::bad_alloc&) {
                    indexData_->bytes.swap(indices);
                    throw;
                }
                vertices.swap(indices);
            }
            GatherVertices(vertices.data(), vertexData_->bytes.data(), stride_, result.vertexOrder.data(),
                           newVertexCount);
        }

        // Rewrite the mesh: nothing from here allocates, so a failure above
        // leaves it as it was.
        if (sort) {
            for (const Subset& r : subsets)
                std::fill(attributes_.begin() + r.begin, attributes_.begin() + r.end, r.attribute);
        } else if (!identity) {
            for (std::size_t i = 0; i < keptCount; ++i)
                attributes_[i] = attributes_[order[i]];
        }
        attributes_.resize(keptCount);
        if (verticesMove)
            vertexData_->bytes.swap(vertices);
        if (!indicesIn)
            indexData_->bytes.swap(indices);
        numFaces_ = static_cast<DWORD>(keptCount);
        numVertices_ = newVertexCount;
        table_.swap(table);

        if (adjacencyOut)
            std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
        if (faceRemap) {
            for (std::size_t i = 0; i < keptCount; ++i)
                faceRemap[i] = oldFace(sortedFace(i));
            std::fill(faceRemap + keptCount, faceRemap + faceCount, D3DX_UNUSED32);
        }
        if (vertexRemap)
            *vertexRemap = remap.release();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return Upload();
}

}  // namespace d3dxmesh
