// ID3DXMesh::OptimizeInplace: compaction, the attribute sort with its
// attribute table, and a vertex-cache face order within each subset.
//
// The face order follows the "Tipsify" method of Sander, Nehab and Barczak
// (Fast triangle reordering for vertex locality and reduced overdraw, 2007):
// fan around a vertex, then continue from a recently used vertex that is
// still in the cache and has triangles left; it runs in linear time, which
// matters for meshes of a million triangles.
#include "d3dx9mesh_impl.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace d3dxmesh {
namespace {

constexpr int kCacheSize = 16;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The order in which to draw tris (a subset's triangles, three vertex
// indices each) for the post-transform vertex cache. localId is scratch with
// an entry per vertex of the mesh, all kNone, and is left so.
std::vector<std::uint32_t> TipsifyGroup(const std::uint32_t* tris, std::size_t triCount,
                                        std::vector<std::uint32_t>& localId)
{
    // A small subset gets a local numbering of its vertices, so that the
    // work stays proportional to it; a subset using much of the mesh works
    // on the mesh's own numbering.
    std::vector<std::uint32_t> localStorage;
    const std::uint32_t* local = tris;
    std::size_t vertexCount = localId.size();
    if (triCount * 3 < localId.size()) {
        std::vector<std::uint32_t> globalOf;
        localStorage.resize(triCount * 3);
        for (std::size_t i = 0; i < triCount * 3; ++i) {
            std::uint32_t& id = localId[tris[i]];
            if (id == kNone) {
                id = static_cast<std::uint32_t>(globalOf.size());
                globalOf.push_back(tris[i]);
            }
            localStorage[i] = id;
        }
        for (std::uint32_t g : globalOf)
            localId[g] = kNone;
        local = localStorage.data();
        vertexCount = globalOf.size();
    }

    // Triangles of each vertex.
    std::vector<std::uint32_t> start(vertexCount + 1, 0);
    for (std::size_t i = 0; i < triCount * 3; ++i)
        ++start[local[i] + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    std::vector<std::uint32_t> trisOf(triCount * 3);
    for (std::size_t t = 0; t < triCount; ++t)
        for (int k = 0; k < 3; ++k)
            trisOf[fill[local[t * 3 + k]]++] = static_cast<std::uint32_t>(t);

    std::vector<std::uint32_t> live(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v)
        live[v] = start[v + 1] - start[v];
    std::vector<std::uint32_t> cacheTime(vertexCount, 0);
    std::vector<char> emitted(triCount, 0);
    std::vector<std::uint32_t> deadEnd;
    std::vector<std::uint32_t> candidates;
    std::vector<std::uint32_t> order;
    order.reserve(triCount);

    std::uint32_t time = kCacheSize + 1;
    std::size_t cursor = 0;
    std::int64_t fan = 0;
    while (fan >= 0) {
        const auto f = static_cast<std::uint32_t>(fan);
        candidates.clear();
        for (std::uint32_t j = start[f]; j < start[f + 1]; ++j) {
            const std::uint32_t t = trisOf[j];
            if (emitted[t])
                continue;
            emitted[t] = 1;
            order.push_back(t);
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = local[t * 3 + k];
                deadEnd.push_back(v);
                candidates.push_back(v);
                --live[v];
                if (time - cacheTime[v] > static_cast<std::uint32_t>(kCacheSize)) {
                    cacheTime[v] = time;
                    ++time;
                }
            }
        }
        // Next fan: the candidate that stays longest in the cache once its
        // remaining triangles are drawn, else a vertex from the dead-end
        // stack, else the next vertex with triangles left.
        fan = -1;
        std::int64_t best = -1;
        for (std::uint32_t v : candidates) {
            if (live[v] == 0)
                continue;
            std::int64_t priority = 0;
            if (static_cast<std::int64_t>(time) - cacheTime[v] + 2 * static_cast<std::int64_t>(live[v]) <=
                kCacheSize)
                priority = static_cast<std::int64_t>(time) - cacheTime[v];
            if (priority > best) {
                best = priority;
                fan = v;
            }
        }
        if (fan < 0) {
            while (!deadEnd.empty()) {
                const std::uint32_t d = deadEnd.back();
                deadEnd.pop_back();
                if (live[d] > 0) {
                    fan = d;
                    break;
                }
            }
        }
        if (fan < 0) {
            while (cursor < vertexCount && live[cursor] == 0)
                ++cursor;
            if (cursor < vertexCount)
                fan = static_cast<std::int64_t>(cursor);
        }
    }

    return order;
}

}  // namespace

HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                              ID3DXBuffer** vertexRemap)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    if (adjacencyOut && !adjacencyIn)
        return D3DERR_INVALIDCALL;
    // Each level includes the ones below it.
    const bool cache = (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
    const bool sort = cache || (flags & D3DXMESHOPT_ATTRSORT) != 0;
    const bool compact = sort || (flags & D3DXMESHOPT_COMPACT) != 0;
    const bool keepVertices = (flags & D3DXMESHOPT_IGNOREVERTS) != 0;

    try {
        const std::uint32_t faceCount = numFaces_;
        // Face order, new to old.
        std::vector<std::uint32_t> order;
        order.reserve(faceCount);
        for (std::uint32_t f = 0; f < faceCount; ++f)
            if (!compact || attributes_[f] != D3DX_UNUSED32)
                order.push_back(f);
        if (sort) {
            const DWORD maxAttribute =
                order.empty() ? 0 : *std::max_element(attributes_.begin(), attributes_.end(), [&](DWORD a, DWORD b) {
                    return (a == D3DX_UNUSED32 ? 0 : a) < (b == D3DX_UNUSED32 ? 0 : b);
                });
            if (maxAttribute < (1u << 20)) {
                // Counting sort: stable and linear.
                std::vector<std::uint32_t> first(static_cast<std::size_t>(maxAttribute) + 2, 0);
                for (std::uint32_t f : order)
                    ++first[attributes_[f] + 1];
                std::partial_sum(first.begin(), first.end(), first.begin());
                std::vector<std::uint32_t> sorted(order.size());
                for (std::uint32_t f : order)
                    sorted[first[attributes_[f]]++] = f;
                order.swap(sorted);
            } else {
                std::stable_sort(order.begin(), order.end(),
                                 [&](std::uint32_t a, std::uint32_t b) { return attributes_[a] < attributes_[b]; });
            }
        }

        std::vector<std::uint32_t> tris(order.size() * 3);
        for (std::size_t i = 0; i < order.size(); ++i)
            for (int k = 0; k < 3; ++k)
                tris[i * 3 + k] = Index(static_cast<std::size_t>(order[i]) * 3 + k);

        if (cache) {
            std::vector<std::uint32_t> localId(numVertices_, kNone);
            std::vector<std::uint32_t> newTris(tris.size());
            std::vector<std::uint32_t> newOrder(order.size());
            std::size_t begin = 0;
            while (begin < order.size()) {
                std::size_t end = begin;
                while (end < order.size() && attributes_[order[end]] == attributes_[order[begin]])
                    ++end;
                const std::vector<std::uint32_t> local = TipsifyGroup(tris.data() + begin * 3, end - begin, localId);
                for (std::size_t i = 0; i < local.size(); ++i) {
                    const std::size_t from = begin + local[i];
                    for (int k = 0; k < 3; ++k)
                        newTris[(begin + i) * 3 + k] = tris[from * 3 + k];
                    newOrder[begin + i] = order[from];
                }
                begin = end;
            }
            tris.swap(newTris);
            order.swap(newOrder);
        }

        // Vertex order, new to old.
        std::vector<std::uint32_t> vertexOrder;
        std::vector<std::uint32_t> newIndexOf(numVertices_, kNone);
        if (keepVertices || !compact) {
            vertexOrder.resize(numVertices_);
            std::iota(vertexOrder.begin(), vertexOrder.end(), 0u);
            std::iota(newIndexOf.begin(), newIndexOf.end(), 0u);
        } else if (cache) {
            for (std::uint32_t v : tris)
                if (newIndexOf[v] == kNone) {
                    newIndexOf[v] = static_cast<std::uint32_t>(vertexOrder.size());
                    vertexOrder.push_back(v);
                }
        } else {
            std::vector<char> used(numVertices_, 0);
            for (std::uint32_t v : tris)
                used[v] = 1;
            for (std::uint32_t v = 0; v < numVertices_; ++v)
                if (used[v]) {
                    newIndexOf[v] = static_cast<std::uint32_t>(vertexOrder.size());
                    vertexOrder.push_back(v);
                }
        }

        // Adjacency of the new faces, read before anything is written in
        // case the caller passed the same array twice.
        std::vector<std::uint32_t> newFaceOf;
        std::vector<DWORD> adjacency;
        if (adjacencyOut) {
            newFaceOf.assign(faceCount, kNone);
            for (std::size_t i = 0; i < order.size(); ++i)
                newFaceOf[order[i]] = static_cast<std::uint32_t>(i);
            adjacency.resize(order.size() * 3);
            for (std::size_t i = 0; i < order.size(); ++i)
                for (int k = 0; k < 3; ++k) {
                    const DWORD old = adjacencyIn[static_cast<std::size_t>(order[i]) * 3 + k];
                    adjacency[i * 3 + k] = old < faceCount ? newFaceOf[old] : D3DX_UNUSED32;
                }
        }

        // Rewrite the mesh.
        xfile::Bytes vertices(vertexOrder.size() * stride_);
        for (std::size_t i = 0; i < vertexOrder.size(); ++i)
            std::memcpy(vertices.data() + i * stride_, vertexData_->bytes.data() + vertexOrder[i] * stride_,
                        stride_);
        std::vector<DWORD> attributes(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            attributes[i] = attributes_[order[i]];
        Resize(static_cast<DWORD>(order.size()), static_cast<DWORD>(vertexOrder.size()));
        vertexData_->bytes.swap(vertices);
        attributes_.swap(attributes);
        for (std::uint32_t& v : tris)
            v = newIndexOf[v];
        SetIndices(tris);

        table_.clear();
        if (sort) {
            std::size_t begin = 0;
            while (begin < order.size()) {
                std::size_t end = begin;
                std::uint32_t lo = kNone, hi = 0;
                while (end < order.size() && attributes_[end] == attributes_[begin]) {
                    for (int k = 0; k < 3; ++k) {
                        const std::uint32_t v = Index(end * 3 + k);
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                    ++end;
                }
                table_.push_back({attributes_[begin], static_cast<DWORD>(begin), static_cast<DWORD>(end - begin), lo,
                                  hi - lo + 1});
                begin = end;
            }
        }

        if (adjacencyOut)
            std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
        if (faceRemap) {
            std::copy(order.begin(), order.end(), faceRemap);
            std::fill(faceRemap + order.size(), faceRemap + faceCount, D3DX_UNUSED32);
        }
        if (vertexRemap) {
            Buffer* b = nullptr;
            const HRESULT hr = MakeBuffer(vertexOrder.size() * sizeof(DWORD), &b);
            if (FAILED(hr))
                return hr;
            if (!vertexOrder.empty())
                std::memcpy(b->Bytes(), vertexOrder.data(), vertexOrder.size() * sizeof(DWORD));
            *vertexRemap = b;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return Upload();
}

}  // namespace d3dxmesh
