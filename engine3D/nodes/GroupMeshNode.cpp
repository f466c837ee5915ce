#include "engine3D/nodes/GroupMeshNode.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"

namespace {

CMaterial* Material(uint32_t id) { return ei.mats ? ei.mats->GetNoRef(id) : nullptr; }

// Descending keys; equal keys compare equal.
int CompareKeys(const void* a, const void* b) {
    const double ka = static_cast<const TFaceSortKey*>(a)->key, kb = static_cast<const TFaceSortKey*>(b)->key;
    return ka > kb ? -1 : ka < kb ? 1 : 0;
}

// Checks the groups against the counts and maps their material numbers.
void MapGroups(std::span<TMatGroup> groups, uint32_t nverts, uint32_t nfaces) {
    uint64_t faceSum = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        TMatGroup& g = groups[i];
        const auto which = [i] { return "material group " + std::to_string(i); };
        faceSum += g.tris;
        if (faceSum > nfaces) throw CRuntimeError(which() + " runs past the " + std::to_string(nfaces) + " faces");
        if (uint64_t{g.vertexStart} + g.vertexCount > nverts)
            throw CRuntimeError(which() + " uses vertices " + std::to_string(g.vertexStart) + " + " +
                                std::to_string(g.vertexCount) + " of " + std::to_string(nverts));
        uint32_t id = 0;
        if (!CNodeLoader::MaterialId(g.material, &id) || !Material(id))
            throw CRuntimeError(which() + " names material " + std::to_string(g.material) +
                                ", which the file does not have");
        g.material = id;
    }
}

// The highest of the 16-bit indices in bytes (even) at records: 64 bytes at a
// time in four independent maxima, then the rest one by one.
uint16_t HighestIndex(const char* records, size_t bytes) {
    using TWords = uint16_t __attribute__((vector_size(16)));
    TWords m[4] = {};
    size_t k = 0;
    for (; k + 64 <= bytes; k += 64)
        for (int j = 0; j < 4; ++j) {
            TWords w;
            std::memcpy(&w, records + k + 16 * j, sizeof w);
            m[j] = m[j] > w ? m[j] : w;
        }
    for (int j = 1; j < 4; ++j) m[0] = m[0] > m[j] ? m[0] : m[j];
    uint16_t highest = 0;
    for (int lane = 0; lane < 8; ++lane) highest = std::max(highest, static_cast<uint16_t>(m[0][lane]));
    for (; k < bytes; k += 2) {
        uint16_t index;
        std::memcpy(&index, records + k, 2);
        highest = std::max(highest, index);
    }
    return highest;
}

TFace FaceFromRecord(const char* record, uint32_t) {
    uint16_t a, b, c;
    std::memcpy(&a, record, 2);
    std::memcpy(&b, record + 2, 2);
    std::memcpy(&c, record + 4, 2);
    return TFace{{a, b, c}};
}

// Records of the given size read as T by make(record, color). It hands out
// values, not references: enough for a vector's assign and insert, which
// construct each element from *it once.
template <class T, uint32_t bytes, T (*make)(const char*, uint32_t)>
struct TRecordIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;
    const char* at;
    uint32_t color = 0;
    T operator*() const { return make(at, color); }
    TRecordIterator& operator++() {
        at += bytes;
        return *this;
    }
    TRecordIterator operator++(int) {
        TRecordIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const TRecordIterator& o) const { return at == o.at; }
};

using TFaceRecords = TRecordIterator<TFace, faceRecordBytes, FaceFromRecord>;
template <class Vertex>
using TVertexRecords = TRecordIterator<Vertex, TVertexRecord<Vertex>::bytes, TVertexRecord<Vertex>::FromRecord>;

// Vertex colours as runs [previous end, end) of one colour over [0, n), in order.
struct TColorRuns {
    struct TRun {
        uint32_t end;
        uint32_t color;
    };
    std::vector<TRun> runs, spare;

    void Reset(uint32_t n, uint32_t color) {
        runs.clear();
        if (n) runs.push_back({n, color});
    }
    // Gives [a, b) (within [0, n)) the colour: the runs before a and after b keep theirs.
    void Paint(uint32_t a, uint32_t b, uint32_t color) {
        if (a >= b) return;
        spare.clear();
        uint32_t start = 0;
        bool placed = false;
        for (const TRun& run : runs) {
            if (start < a) spare.push_back({std::min(run.end, a), run.color});
            if (run.end > a && !placed) {
                spare.push_back({b, color});
                placed = true;
            }
            if (run.end > b) spare.push_back({run.end, run.color});
            start = run.end;
        }
        runs.swap(spare);
    }
};

// The range of points taken one after another in x, y, z and a fourth lane
// left over: per lane, p < lo ? p : lo is _mm_min_ps(p, lo), hi < p ? p : hi
// is _mm_max_ps(p, hi) (the first of equal values stays; not-a-number is
// passed over).
struct TLaneRange {
    __m128 lo = _mm_set1_ps(FLT_MAX), hi = _mm_set1_ps(-FLT_MAX);
    void Take(__m128 p) {
        lo = _mm_min_ps(p, lo);
        hi = _mm_max_ps(p, hi);
    }
    TPointRange Range() const {
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, lo);
        _mm_store_ps(h, hi);
        return {{l[0], l[1], l[2]}, {h[0], h[1], h[2]}};
    }
};

// Asks for the cache line at address p to be fetched for writing. A hint
// only: it reads nothing and never faults, wherever p points.
inline void PrefetchForWrite(uintptr_t p) { asm volatile("prefetchw %0" ::"m"(*reinterpret_cast<const char*>(p))); }

// Mesh vertices made from n records (32 bytes each) into out, coloured by
// the runs (which cover [0, n)), and the range of their positions taken on
// the way, while the records are at hand: four at a time (144 bytes in nine
// stores), the rest one by one. The array is fresh memory: its lines are
// asked for ahead of the stores, so that their fetches overlap.
void MakeVertices(const char* records, uint32_t n, const TColorRuns::TRun* run, TVertexPosNormColTex* out,
                  TLaneRange& range) {
    using TRecord = TVertexRecord<TVertexPosNormColTex>;
    static_assert(TRecord::bytes == 32 && sizeof(TVertexPosNormColTex) == 36);
    const auto colorOf = [&run](uint32_t i) {
        while (i >= run->end) ++run;
        return run->color;
    };
    const auto lane = [](uint32_t color) { return _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(color))); };
    constexpr uintptr_t line = 64, ahead = 8 * line;
    const uintptr_t first = reinterpret_cast<uintptr_t>(out);
    for (uintptr_t at = first; at < first + std::min<uintptr_t>(ahead, uintptr_t{n} * sizeof *out); at += line)
        PrefetchForWrite(at);
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // The records' floats r[0..32): vertex k is r[8k..8k+6), its
        // colour, r[8k+6..8k+8). The nine stores' lanes are runs of the
        // records read straight, with a colour put in where one falls.
        const float* r = reinterpret_cast<const float*>(records + size_t{TRecord::bytes} * i);
        float* o = reinterpret_cast<float*>(out + i);
        // The lines 144 bytes on have been asked for; three more cover them.
        for (uintptr_t k = 0; k < 3; ++k) PrefetchForWrite(reinterpret_cast<uintptr_t>(o) + ahead + k * line);
        __m128 c0, c1, c2, c3;
        if (i + 4 <= run->end) {
            c0 = c1 = c2 = c3 = lane(run->color);
        } else {
            c0 = lane(colorOf(i));
            c1 = lane(colorOf(i + 1));
            c2 = lane(colorOf(i + 2));
            c3 = lane(colorOf(i + 3));
        }
        const __m128 p0 = _mm_loadu_ps(r);
        range.Take(p0);
        range.Take(_mm_loadu_ps(r + 8));
        range.Take(_mm_loadu_ps(r + 16));
        range.Take(_mm_loadu_ps(r + 24));
        const __m128 a = _mm_loadu_ps(r + 4), b = _mm_loadu_ps(r + 11), d = _mm_loadu_ps(r + 28);
        const __m128 ac = _mm_shuffle_ps(a, c0, _MM_SHUFFLE(0, 0, 2, 2));       // r6 r6 c0 c0
        const __m128 bc = _mm_shuffle_ps(b, c1, _MM_SHUFFLE(0, 0, 2, 2));       // r13 r13 c1 c1
        const __m128 dc = _mm_shuffle_ps(d, c3, _MM_SHUFFLE(0, 0, 1, 1));       // r29 r29 c3 c3
        _mm_storeu_ps(o, p0);                                                   // r0..r3
        _mm_storeu_ps(o + 4, _mm_shuffle_ps(a, ac, _MM_SHUFFLE(0, 2, 1, 0)));   // r4 r5 c0 r6
        _mm_storeu_ps(o + 8, _mm_loadu_ps(r + 7));                              // r7..r10
        _mm_storeu_ps(o + 12, _mm_shuffle_ps(b, bc, _MM_SHUFFLE(2, 0, 1, 0)));  // r11 r12 r13 c1
        _mm_storeu_ps(o + 16, _mm_loadu_ps(r + 14));                            // r14..r17
        _mm_storeu_ps(o + 20, _mm_loadu_ps(r + 18));                            // r18..r21
        _mm_storeu_ps(o + 24, _mm_move_ss(_mm_loadu_ps(r + 21), c2));           // c2 r22 r23 r24
        _mm_storeu_ps(o + 28, _mm_loadu_ps(r + 25));                            // r25..r28
        _mm_storeu_ps(o + 32, _mm_shuffle_ps(dc, d, _MM_SHUFFLE(3, 2, 2, 0)));  // r29 c3 r30 r31
    }
    for (; i < n; ++i) {
        const char* record = records + size_t{TRecord::bytes} * i;
        range.Take(_mm_loadu_ps(reinterpret_cast<const float*>(record)));
        out[i] = TRecord::FromRecord(record, colorOf(i));
    }
}

// Painting costs up to twice the groups per group: meshes with more are coloured group by group.
constexpr size_t paintedGroups = 64;
// Reused by the loads of a thread.
thread_local TColorRuns scratchRuns;

template <class Faces, class Groups>
void ReadFacesAndGroupsInto(CRecordReader& r, uint32_t nverts, uint32_t nfaces, Faces& faces, Groups& groups) {
    const char* records = r.Pos();
    const size_t bytes = size_t{faceRecordBytes} * nfaces;
    r.Skip(bytes, "faces");
    // The highest index over the records; the faulty face is looked for only when it is too high.
    const uint16_t highest = HighestIndex(records, bytes);
    if (nfaces && highest >= nverts)
        for (uint32_t i = 0; i < nfaces; ++i)
            for (uint32_t k = 0; k < 3; ++k) {
                uint16_t index;
                std::memcpy(&index, records + faceRecordBytes * i + 2 * k, 2);
                if (index >= nverts)
                    throw CRuntimeError("face " + std::to_string(i) + " uses vertex " + std::to_string(index) + " of " +
                                        std::to_string(nverts));
            }
    if constexpr (std::is_same_v<Faces, TMeshArray<TFace>>) {
        // The records are the faces' bytes: copied whole into an unwritten array.
        static_assert(sizeof(TFace) == faceRecordBytes);
        faces.resize(nfaces);
        if (bytes) std::memcpy(static_cast<void*>(faces.data()), records, bytes);
    } else {
        faces.assign(TFaceRecords{records}, TFaceRecords{records + bytes});
    }
    const uint32_t count = r.Count(matGroupRecordBytes, "material groups");
    groups.resize(count);
    if (count) r.Bytes(groups.data(), uint64_t{matGroupRecordBytes} * count, "material groups");
    MapGroups(groups, nverts, nfaces);
}

}  // namespace

// --- the arrays' blocks ---

namespace {

// A block of a load: its header, then the arrays, each after a header of its
// own naming the block (null for an array from the heap). The load holds one
// use of its current block, each array another.
struct TArenaBlock {
    std::atomic<size_t> users{1};
    size_t used;
    size_t size;
};
constexpr size_t arrayHeaderBytes = 16;
constexpr size_t blockHeaderBytes = (sizeof(TArenaBlock) + 15) / 16 * 16;
// Blocks are as large as what the load still expects, within these bounds
// (below the heap's least threshold for mapping a request on its own, which
// would make each block fresh pages).
constexpr size_t smallestBlock = 4 * 1024;
constexpr size_t largestBlock = 124 * 1024;
// Larger arrays come from the heap: a block wastes at most this much at its end.
constexpr size_t largestInBlock = largestBlock / 4;

struct TArenaState {
    bool open = false;
    TArenaBlock* block = nullptr;
    // The array bytes the load is still expected to ask for.
    size_t expected = 0;
};
thread_local TArenaState arena;

// Under the address sanitizer every array comes from the heap, so that it
// sees a use after free inside what would be one block.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool useBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool useBlocks = false;
#else
constexpr bool useBlocks = true;
#endif
#else
constexpr bool useBlocks = true;
#endif

void Release(TArenaBlock* block) noexcept {
    if (block && block->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~TArenaBlock();
        std::free(block);
    }
}

}  // namespace

void* meshdetail::AllocateArray(size_t bytes) {
    const size_t need = arrayHeaderBytes + (bytes + 15) / 16 * 16;
    char* array = nullptr;
    TArenaBlock* owner = nullptr;
    if (useBlocks && arena.open && need <= largestInBlock) {
        TArenaBlock* block = arena.block;
        if (!block || block->size - block->used < need) {
            const size_t size = std::max(blockHeaderBytes + need,
                                         std::clamp(blockHeaderBytes + arena.expected, smallestBlock, largestBlock));
            void* raw = std::malloc(size);
            if (!raw) throw std::bad_alloc();
            Release(block);
            block = arena.block = new (raw) TArenaBlock;
            block->used = blockHeaderBytes;
            block->size = size;
        }
        array = reinterpret_cast<char*>(block) + block->used;
        block->used += need;
        block->users.fetch_add(1, std::memory_order_relaxed);
        arena.expected -= std::min(arena.expected, need);
        owner = block;
    } else {
        array = static_cast<char*>(std::malloc(arrayHeaderBytes + bytes));
        if (!array) throw std::bad_alloc();
    }
    std::memcpy(array, &owner, sizeof owner);
    return array + arrayHeaderBytes;
}

void meshdetail::FreeArray(void* p) noexcept {
    if (!p) return;
    char* array = static_cast<char*>(p) - arrayHeaderBytes;
    TArenaBlock* owner;
    std::memcpy(&owner, array, sizeof owner);
    if (owner)
        Release(owner);
    else
        std::free(array);
}

CMeshArena::CMeshArena(size_t expectedBytes)
    : outerOpen(arena.open), outerBlock(arena.block), outerExpected(arena.expected) {
    arena = {true, nullptr, expectedBytes};
}

CMeshArena::~CMeshArena() {
    Release(arena.block);
    arena = {outerOpen, static_cast<TArenaBlock*>(outerBlock), outerExpected};
}

// --- shared helpers ---

uint8_t meshdetail::ColorByte(float value, bool round) {
    if (value >= 1) return 255;
    if (!(value > 0)) return 0;
    return static_cast<uint8_t>(value * 255 + (round ? 0.5f : 0.0f));
}

uint32_t meshdetail::VertexColor(CMaterial* m, bool round) {
    const D3DCOLORVALUE& d = m->GetD3DMaterial()->Diffuse;
    return uint32_t(ColorByte(m->GetTransparency(), round)) << 24 | uint32_t(ColorByte(d.r, round)) << 16 |
           uint32_t(ColorByte(d.g, round)) << 8 | ColorByte(d.b, round);
}

int32_t meshdetail::GroupSortId(std::span<const TMatGroup> groups) {
    if (groups.empty()) return -1;
    auto scriptOf = [](uint32_t id) {
        CMaterial* m = Material(id);
        return m ? m->GetScriptIndex() : CMaterial::noScript;
    };
    if (groups.size() == 1) return static_cast<int32_t>(groups[0].material | scriptOf(groups[0].material) << 16);
    const uint32_t k = (scriptOf(groups[0].material) | groups[0].material >> 16) & 0xFFFF;
    for (const TMatGroup& g : groups.subspan(1))
        if (((scriptOf(g.material) | g.material >> 16) & 0xFFFF) != k) return -2;
    return static_cast<int32_t>((k << 16) + 0xFFFE);
}

void meshdetail::ReadCounts(CRecordReader& r, uint64_t vertexBytes, uint32_t& nverts, uint32_t& nfaces) {
    nverts = r.U32("vertex count");
    nfaces = r.U32("face count");
    if (CLogFile* log = EngineLog()) {
        // " ( %5i faces, %5i vertices", without a format pass or an allocation.
        char text[64] = " ( ";
        char* end = text + 3;
        const auto padded = [&end](uint32_t n) {
            char digits[16];
            const char* last = std::to_chars(digits, digits + sizeof digits, static_cast<int>(n)).ptr;
            const size_t length = static_cast<size_t>(last - digits);
            if (length < 5) end = std::fill_n(end, 5 - length, ' ');
            end = std::copy_n(digits, length, end);
        };
        const auto append = [&end](std::string_view part) { end = std::copy(part.begin(), part.end(), end); };
        padded(nfaces);
        append(" faces, ");
        padded(nverts);
        append(" vertices");
        CEngineLogLine::Add(log, std::string_view(text, static_cast<size_t>(end - text)), false);
    }
    r.Need(vertexBytes * nverts + uint64_t{faceRecordBytes} * nfaces, "vertices and faces");
}

void meshdetail::ReadFacesAndGroups(CRecordReader& r, uint32_t nverts, uint32_t nfaces, std::vector<TFace>& faces,
                                    std::vector<TMatGroup>& groups) {
    ReadFacesAndGroupsInto(r, nverts, nfaces, faces, groups);
}

void meshdetail::ReadFacesAndGroups(CRecordReader& r, uint32_t nverts, uint32_t nfaces, TMeshArray<TFace>& faces,
                                    TMeshArray<TMatGroup>& groups) {
    ReadFacesAndGroupsInto(r, nverts, nfaces, faces, groups);
}

void meshdetail::WriteFacesAndGroups(CRecordWriter& w, std::span<const TFace> faces, std::span<const TMatGroup> groups,
                                     const uint32_t* table) {
    w.Raw(faces.data(), faces.size_bytes());
    w.U32(static_cast<uint32_t>(groups.size()));
    for (const TMatGroup& g : groups) {
        w.U32(g.tris);
        w.U32(table ? table[g.material] : g.material);
        w.U32(g.vertexStart);
        w.U32(g.vertexCount);
    }
}

void meshdetail::HoldMaterials(std::span<const TMatGroup> groups) {
    if (!ei.mats) return;
    for (const TMatGroup& g : groups) ei.mats->Get(g.material);
}

void meshdetail::ReleaseMaterials(std::span<const TMatGroup> groups) {
    if (!ei.mats) return;
    for (const TMatGroup& g : groups) {
        uint32_t id = g.material;
        ei.mats->Release(id);
    }
}

void meshdetail::NumberMaterials(std::span<const TMatGroup> groups, uint32_t* table, uint32_t& used) {
    const uint32_t slots = ei.mats ? ei.mats->Capacity() : 0;
    for (const TMatGroup& g : groups)
        if (g.material < slots && table[g.material] == 0) table[g.material] = ++used;
}

HRESULT meshdetail::DrawGroups(std::span<const TMatGroup> groups, int mode, const std::string& name) {
    uint32_t start = 0;
    for (const TMatGroup& g : groups) {
        if (mode != RENDER_KEEP_STATE && ei.mats) ei.mats->Set(g.material, 0);
        DV_RCHECK(
            kTrivialError,
            ei.pd3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, g.vertexStart, g.vertexCount, 3 * start, g.tris),
            name);
        start += g.tris;
    }
    return 0;
}

// --- meshes and skins ---

template <class Vertex>
CGroupMeshNode<Vertex>::~CGroupMeshNode() {
    meshdetail::ReleaseMaterials(matgr);
}

template <class Vertex>
HRESULT CGroupMeshNode<Vertex>::UnCreate() {
    vb.Reset();
    ib.Reset();
    return 0;
}

template <class Vertex>
void CGroupMeshNode<Vertex>::SaveTypeData(CRecordWriter& w, const uint32_t* table) {
    w.U32(static_cast<uint32_t>(verts.size()));
    w.U32(static_cast<uint32_t>(faces.size()));
    for (const Vertex& v : verts) TVertexRecord<Vertex>::Write(w, v);
    meshdetail::WriteFacesAndGroups(w, faces, matgr, table);
}

template <class Vertex>
void CGroupMeshNode<Vertex>::UpdateMaterialTable(uint32_t* table, uint32_t& count) {
    meshdetail::NumberMaterials(matgr, table, count);
    CSceneNode::UpdateMaterialTable(table, count);
}

template <class Vertex>
void CGroupMeshNode<Vertex>::LoadGeometry(CRecordReader& r, uint32_t plainColor, bool roundColors, TPointRange* range) {
    // Everything is read and checked before the node changes.
    uint32_t v, f;
    meshdetail::ReadCounts(r, TVertexRecord<Vertex>::bytes, v, f);
    const char* vertexRecords = r.Pos();
    r.Skip(uint64_t{TVertexRecord<Vertex>::bytes} * v, "vertices");
    TMeshArray<TFace> newFaces;
    TMeshArray<TMatGroup> groups;
    meshdetail::ReadFacesAndGroups(r, v, f, newFaces, groups);

    // The vertices are made straight from their records in their own array.
    // Each takes the colour of the last group over it (plainColor without one):
    // the runs of one colour are worked out from the groups first, then each
    // run is read with its colour. Past paintedGroups the vertices are read
    // plain and each group colours its own after.
    TMeshArray<Vertex> newVerts;
    if constexpr (std::is_same_v<Vertex, TVertexPosNormColTex>)
        newVerts.resize(v);  // left unwritten
    else
        newVerts.reserve(v);
    bool sorted = false;
    const bool painted = groups.size() <= paintedGroups;
    TColorRuns& runs = scratchRuns;
    runs.Reset(v, plainColor);
    for (const TMatGroup& g : groups) {
        CMaterial* m = Material(g.material);
        sorted = sorted || m->NeedSorting();
        if (painted) runs.Paint(g.vertexStart, g.vertexStart + g.vertexCount, meshdetail::VertexColor(m, roundColors));
    }
    TLaneRange lanes;
    if constexpr (std::is_same_v<Vertex, TVertexPosNormColTex>) {
        MakeVertices(vertexRecords, v, runs.runs.data(), newVerts.data(), lanes);
    } else {
        uint32_t start = 0;
        for (const TColorRuns::TRun& run : runs.runs) {
            const char* first = vertexRecords + size_t{TVertexRecord<Vertex>::bytes} * start;
            newVerts.insert(newVerts.end(), TVertexRecords<Vertex>{first, run.color},
                            TVertexRecords<Vertex>{first + size_t{TVertexRecord<Vertex>::bytes} * (run.end - start)});
            start = run.end;
        }
        if (range)
            for (const Vertex& vert : newVerts) lanes.Take(_mm_setr_ps(vert.pos.x, vert.pos.y, vert.pos.z, 0));
    }
    if (range) *range = lanes.Range();
    if (!painted)
        for (const TMatGroup& g : groups) {
            const uint32_t color = meshdetail::VertexColor(Material(g.material), roundColors);
            for (Vertex& vert : std::span(newVerts.data() + g.vertexStart, g.vertexCount)) vert.color = color;
        }

    FreeGeometry();
    verts = std::move(newVerts);
    faces = std::move(newFaces);
    matgr = std::move(groups);
    meshdetail::HoldMaterials(matgr);
    transparent = transparent || sorted;
    if (transparent) {
        CEngineLogLine::Add(EngineLog(), ", transparent", false);
        AllocateSortArrays();
    }
}

template <class Vertex>
void CGroupMeshNode<Vertex>::Copy(CSceneNode* fromNode) {
    CSceneNode::Copy(fromNode);
    auto* from = dynamic_cast<CGroupMeshNode*>(fromNode);
    if (!from || from == this) return;
    FreeGeometry();
    verts = from->verts;
    faces = from->faces;
    matgr = from->matgr;
    meshdetail::HoldMaterials(matgr);
    if (transparent) AllocateSortArrays();
}

template <class Vertex>
void CGroupMeshNode<Vertex>::FreeGeometry() {
    meshdetail::ReleaseMaterials(matgr);
    UnCreate();
    verts.clear();
    faces.clear();
    matgr.clear();
    vertexDepths.clear();
    faceKeys.clear();
}

template <class Vertex>
void CGroupMeshNode<Vertex>::AllocateSortArrays() {
    vertexDepths.assign(verts.size(), 0.0f);
    faceKeys.assign(faces.size(), TFaceSortKey{});
}

template <class Vertex>
bool CGroupMeshNode<Vertex>::CanSortFaces() const {
    return !faces.empty() && vertexDepths.size() == verts.size() && faceKeys.size() == faces.size();
}

template <class Vertex>
void CGroupMeshNode<Vertex>::CreateFaceBuffer(DWORD usage) {
    const UINT bytes = static_cast<UINT>(faces.size() * sizeof(TFace));
    if (DV_RCHECK(kTrivialError,
                  ei.pd3dDevice->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                   ib.ReleaseAndGetAddressOf(), nullptr),
                  name) < 0)
        return;
    void* p = nullptr;
    if (ib->Lock(0, 0, &p, 0) >= 0) {
        if (bytes) std::memcpy(p, faces.data(), bytes);
        ib->Unlock();
    }
}

template <class Vertex>
void CGroupMeshNode<Vertex>::BindBuffers() {
    IDirect3DDevice9* d = ei.pd3dDevice;
    d->SetStreamSource(0, vb.Get(), 0, sizeof(TVertexPosNormColTex));
    d->SetIndices(ib.Get());
    d->SetFVF(fvfVertexPosNormColTex);
}

template <class Vertex>
HRESULT CGroupMeshNode<Vertex>::DrawGroups(int mode) {
    return meshdetail::DrawGroups(matgr, mode, name);
}

template <class Vertex>
void CGroupMeshNode<Vertex>::DrawAllFaces() {
    DV_RCHECK(kTrivialError,
              ei.pd3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(verts.size()), 0,
                                                  static_cast<UINT>(faces.size())),
              name);
}

template <class Vertex>
void CGroupMeshNode<Vertex>::WriteSortedFaces(DWORD lockFlags) {
    if (!CanSortFaces()) return;
    const uint32_t n = static_cast<uint32_t>(faces.size());
    for (uint32_t i = 0; i < n; ++i) {
        const float a = vertexDepths[faces[i].v[0]], b = vertexDepths[faces[i].v[1]], c = vertexDepths[faces[i].v[2]];
        faceKeys[i] = {static_cast<double>(std::min({a, b, c})) + std::max({a, b, c}), i};
    }
    std::qsort(faceKeys.data(), n, sizeof(TFaceSortKey), CompareKeys);
    void* p = nullptr;
    if (ib->Lock(0, 0, &p, lockFlags) < 0) return;
    auto* out = static_cast<TFace*>(p);
    for (uint32_t i = 0; i < n; ++i) out[i] = faces[faceKeys[i].face];
    ib->Unlock();
}

template class CGroupMeshNode<TVertexPosNormColTex>;
template class CGroupMeshNode<TVertexPosBlend2NormColTex>;
