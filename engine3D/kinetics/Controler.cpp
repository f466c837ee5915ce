/*
 * Controllers give a transform as a function of an animation phase and are read from and written
 * to typed records. Each record is a u32 type and a u32 size that includes this 8-byte head, then
 * type-specific data; CheckRecord tests that size against the type before anything is parsed.
 * Sampled controllers hold keys spread evenly over phase 0..1 and blend the two around the phase;
 * static ones hold one pose and a matrix built from it. CControlerLoader keeps one prototype per
 * type: the prototype reads a record into itself and is handed out, and the fresh object its Load
 * returns takes its slot.
 */
#include "engine3D/kinetics/Controler.h"

#include <array>
#include <cmath>
#include <memory>

#include "engine3D/core/EngineUtils.h"
#include "framework/RecordIO.h"
#include "framework/Checks.h"

namespace {

// Overloads chosen by key type, so the key templates below read and write either kind.
void ReadKey(CRecordReader& r, TRotPosData& k) { k = ReadRotPos(r, "key"); }
void ReadKey(CRecordReader& r, TRotPosScaleData& k) { k = ReadRotPosScale(r, "key"); }
void WriteKey(CRecordWriter& w, const TRotPosData& k) { WriteRotPos(w, k); }
void WriteKey(CRecordWriter& w, const TRotPosScaleData& k) { WriteRotPosScale(w, k); }

// Starts a record of the type; Finish fills in its size.
size_t Head(CRecordWriter& w, int type) {
    // The head's offset, which Finish needs to patch the size.
    const size_t at = w.Size();
    w.U32(static_cast<uint32_t>(type));
    // Size placeholder.
    w.U32(0);
    return at;
}

uint32_t Finish(CRecordWriter& w, size_t at) {
    // The size counts the head: a record with 12 data bytes gets 20.
    const uint32_t size = static_cast<uint32_t>(w.Size() - at);
    // The size word sits right after the type word.
    w.PatchU32(at + sizeof(uint32_t), size);
    return size;
}

// Past the head of a record.
void SkipHead(CRecordReader& r) { r.Skip(controlerHeadBytes, "controller head"); }

void RotPosMatrix(D3DXMATRIX& out, const D3DXQUATERNION& rot, const D3DXVECTOR3& pos) {
    D3DXMatrixRotationQuaternion(&out, &rot);
    // The position fills the translation row, as D3DX matrices multiply row vectors.
    out._41 = pos.x;
    out._42 = pos.y;
    out._43 = pos.z;
}

// The phase wrapped into 0..1: above 1 the integer part goes, below 0 it wraps
// from the top (exactly 1 stays 1).
float WrapPhase(float t) {
    float p = t;
    // For example 2.3 becomes 0.3, and 2 becomes 0 even though 1 stays 1.
    if (p > 1) p -= std::trunc(p);
    // For example -0.25 and -1.25 both become 0.75, and -1 becomes 1; a NaN fails both tests and
    // passes unchanged.
    if (p < 0) p = p - std::trunc(p) + 1;
    return p;
}

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float f) {
    D3DXVECTOR3 out;
    D3DXVec3Lerp(&out, &a, &b, f);
    return out;
}

D3DXQUATERNION Slerp(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float f) {
    D3DXQUATERNION out;
    D3DXQuaternionSlerp(&out, &a, &b, f);
    return out;
}

TRotPosData Blend(const TRotPosData& a, const TRotPosData& b, float f) {
    // The same object means the last key with no successor; it is returned unblended.
    if (&a == &b) return a;
    return {Slerp(a.rot, b.rot, f), Lerp(a.pos, b.pos, f)};
}

TRotPosScaleData Blend(const TRotPosScaleData& a, const TRotPosScaleData& b, float f) {
    if (&a == &b) return a;
    return {Slerp(a.rot, b.rot, f),
            Lerp(a.pos, b.pos, f),
            {Lerp(a.scale.scale, b.scale.scale, f), Slerp(a.scale.scaleAxis, b.scale.scaleAxis, f)}};
}

}  // namespace

// --- base ---

CControler::~CControler() = default;

// The base has no data and returns no fresh prototype; the loader replaces it with a new base
// controller.
CControler* CControler::Load(CRecordReader&) { return nullptr; }

// Answering 0 makes CAnimNode::Save write its own empty record.
uint32_t CControler::Save(CRecordWriter&) { return 0; }

// Defaults for a controller without data: identity, white, no rotation, zero position and null
// scale.
void CControler::GetTM(float, D3DXMATRIX& out) { D3DXMatrixIdentity(&out); }

void CControler::GetColor(float, uint32_t& out) { out = 0xFFFFFFFF; }

void CControler::GetRot(float, D3DXQUATERNION& out) { out = nullRotation; }

void CControler::GetPos(float, D3DXVECTOR3& out) { out = nullVector; }

void CControler::GetScale(float, TScaleValue& out) { out = nullScale; }

void CControler::GetFloat(float, float& out) { out = 0; }

void CControler::GetRotPos(float, TRotPosData& out) { out = {nullRotation, nullVector}; }

void CControler::GetRotPosScale(float, TRotPosScaleData& out) { out = {nullRotation, nullVector, nullScale}; }

void CControler::Release() {
    // A count of 1 or less means this is the last reference.
    if (refCount > 1) {
        --refCount;
        return;
    }
    delete this;  // the last reference: intrusive count
}

uint32_t CControler::CheckRecord(const char* record, uint64_t available, std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return 0u;
    };
    // Checked before the head is read, so those reads cannot run past available.
    if (available < controlerHeadBytes) return fail("controller record shorter than its 8-byte head");
    CRecordReader r(record, record + available);
    uint32_t type = r.U32("controller type");
    uint32_t size = r.U32("controller size");
    // The size must at least cover the head and fit in the bytes left.
    if (size < controlerHeadBytes || size > available)
        return fail("controller record of " + std::to_string(size) + " bytes where " + std::to_string(available) +
                    " are left");
    // Unknown types are taken at their stated size, so the loader can skip them whole.
    uint64_t expected = size;
    switch (type) {
    case 1:
    case 4: {
        if (size < sampledHeadBytes) return fail("sampled controller record without its key count");
        uint64_t keys = r.U32("key count");
        // Computed in 64 bits so a huge key count cannot wrap around to match size; type 1 with 3
        // keys needs sampledHeadBytes plus three rot-pos keys.
        expected = sampledHeadBytes + keys * (type == 1 ? rotPosRecordBytes : rotPosScaleRecordBytes);
        break;
    }
    case 2: expected = staticRecordBytes; break;
    case 3: expected = rotPosStaticRecordBytes; break;
    case 5: expected = rotPosScaleStaticRecordBytes; break;
    default: break;
    }
    // Fixed-size types must match exactly; a sampled one must hold exactly its counted keys.
    if (expected != size)
        return fail("controller record of type " + std::to_string(type) + " has " + std::to_string(size) +
                    " bytes, its data needs " + std::to_string(expected));
    // Always at least the head, so a non-zero answer means the record passed.
    return size;
}

// --- sampled ---

template <class T>
bool CControlerWithData<T>::Sample(float t, const T*& key, const T*& next, float& f) const {
    // With no keys the outputs stay untouched and false is returned.
    if (keys.empty()) return false;
    const uint32_t n = static_cast<uint32_t>(keys.size());
    // n keys span phase 0..1 in n - 1 intervals: 5 keys at phase 0.3 give s 1.2, so keys 1 and 2
    // are blended with f 0.2.
    float s = WrapPhase(t) * static_cast<float>(n - 1);
    // A phase that is no number samples the first key.
    uint32_t i = s >= 0 ? static_cast<uint32_t>(std::fmin(std::trunc(s), static_cast<float>(n - 1))) : 0;
    // At phase 1 with 5 keys s is 4, so i is the last key and f is 0.
    f = s >= 0 ? s - static_cast<float>(i) : 0;
    key = &keys[i];
    // The last key has no successor, so next repeats it and Blend returns it as is.
    next = i + 1 < n ? &keys[i + 1] : key;
    return true;
}

template <class T>
void CControlerWithData<T>::SampleInto(float t, T& out) const {
    const T *a, *b;
    float f;
    // Without keys out keeps its value, so callers seed it with the fallback they want.
    if (Sample(t, a, b, f)) out = Blend(*a, *b, f);
}

template <class T>
void CControlerWithData<T>::LoadKeys(CRecordReader& r) {
    SkipHead(r);
    // A key's size is the least each key takes, so the count cannot exceed what the bytes left
    // could hold.
    const uint32_t n = r.Count(sizeof(T), "key count");
    for (uint32_t i = 0; i < n; ++i) {
        T key;
        ReadKey(r, key);
        // The keys go into this object, which is the loader's prototype.
        AddData(key);
    }
}

template <class T>
uint32_t CControlerWithData<T>::SaveKeys(CRecordWriter& w) {
    const size_t at = Head(w, GetType());
    // The count comes before the keys, the layout CheckRecord sizes.
    w.U32(NumData());
    for (const T& k : keys) WriteKey(w, k);
    return Finish(w, at);
}

// Both key types are instantiated here, since the template's members are defined only in this
// file.
template class CControlerWithData<TRotPosData>;
template class CControlerWithData<TRotPosScaleData>;

CControler* CControler_RotPos_Sampled::Load(CRecordReader& r) {
    // The data lands in this prototype; the returned empty object becomes the next prototype.
    LoadKeys(r);
    return new CControler_RotPos_Sampled;
}

uint32_t CControler_RotPos_Sampled::Save(CRecordWriter& w) { return SaveKeys(w); }

void CControler_RotPos_Sampled::GetRotPos(float t, TRotPosData& out) { SampleInto(t, out); }

void CControler_RotPos_Sampled::GetTM(float t, D3DXMATRIX& out) {
    TRotPosData d{nullRotation, nullVector};
    GetRotPos(t, d);
    // Without keys the identity is returned instead of a matrix built from the defaults.
    if (keys.empty())
        D3DXMatrixIdentity(&out);
    else
        RotPosMatrix(out, d.rot, d.pos);
}

void CControler_RotPos_Sampled::GetRot(float t, D3DXQUATERNION& out) {
    // out seeds the rotation, so with no keys the caller's value comes back unchanged; the other
    // single getters follow the same pattern.
    TRotPosData d{out, nullVector};
    GetRotPos(t, d);
    out = d.rot;
}

void CControler_RotPos_Sampled::GetPos(float t, D3DXVECTOR3& out) {
    TRotPosData d{nullRotation, out};
    GetRotPos(t, d);
    out = d.pos;
}

void CControler_RotPos_Sampled::GetRotPosScale(float t, TRotPosScaleData& out) {
    TRotPosData d{out.rot, out.pos};
    GetRotPos(t, d);
    out.rot = d.rot;
    out.pos = d.pos;
    // Rot-pos keys carry no scale, so null scale is reported.
    out.scale = nullScale;
}

CControler* CControler_RotPosScale_Sampled::Load(CRecordReader& r) {
    LoadKeys(r);
    return new CControler_RotPosScale_Sampled;
}

uint32_t CControler_RotPosScale_Sampled::Save(CRecordWriter& w) { return SaveKeys(w); }

void CControler_RotPosScale_Sampled::GetRotPosScale(float t, TRotPosScaleData& out) { SampleInto(t, out); }

void CControler_RotPosScale_Sampled::GetTM(float t, D3DXMATRIX& out) {
    TRotPosScaleData d;
    // Without keys SampleInto would leave d as declared, so the identity is returned instead.
    if (keys.empty()) {
        D3DXMatrixIdentity(&out);
        return;
    }
    GetRotPosScale(t, d);
    CreateMatrixFromRotPosScale(&out, &d);
}

void CControler_RotPosScale_Sampled::GetRot(float t, D3DXQUATERNION& out) {
    TRotPosScaleData d{out, nullVector, nullScale};
    GetRotPosScale(t, d);
    out = d.rot;
}

void CControler_RotPosScale_Sampled::GetPos(float t, D3DXVECTOR3& out) {
    TRotPosScaleData d{nullRotation, out, nullScale};
    GetRotPosScale(t, d);
    out = d.pos;
}

void CControler_RotPosScale_Sampled::GetScale(float t, TScaleValue& out) {
    TRotPosScaleData d{nullRotation, nullVector, out};
    GetRotPosScale(t, d);
    out = d.scale;
}

void CControler_RotPosScale_Sampled::GetRotPos(float t, TRotPosData& out) {
    TRotPosScaleData d{out.rot, out.pos, nullScale};
    GetRotPosScale(t, d);
    out = {d.rot, d.pos};
}

// --- static ---

CControler_Static::CControler_Static() { D3DXMatrixIdentity(&matrix); }

CControler* CControler_Static::Load(CRecordReader& r) {
    SkipHead(r);
    // The matrix goes into the prototype; the returned object starts from the constructor's
    // identity.
    matrix = ReadMatrix43(r, "matrix");
    return new CControler_Static;
}

uint32_t CControler_Static::Save(CRecordWriter& w) {
    const size_t at = Head(w, GetType());
    WriteMatrix43(w, matrix);
    return Finish(w, at);
}

void CControler_Static::GetTM(float, D3DXMATRIX& out) { out = matrix; }

// The position is the matrix's translation row.
void CControler_Static::GetPos(float, D3DXVECTOR3& out) { out = {matrix._41, matrix._42, matrix._43}; }

CControler* CControler_RotPos_Static::Load(CRecordReader& r) {
    SkipHead(r);
    const TRotPosData d = ReadRotPos(r, "rotation and position");
    rot = d.rot;
    pos = d.pos;
    // The cached matrix is rebuilt from the read pose, as each setter does, so GetTM can hand it
    // out directly.
    CreateMatrix();
    return new CControler_RotPos_Static;
}

uint32_t CControler_RotPos_Static::Save(CRecordWriter& w) {
    const size_t at = Head(w, GetType());
    WriteRotPos(w, {rot, pos});
    return Finish(w, at);
}

// ownMatrix caches rot and pos and must be rebuilt after either changes.
void CControler_RotPos_Static::CreateMatrix() { RotPosMatrix(ownMatrix, rot, pos); }

void CControler_RotPos_Static::GetTM(float, D3DXMATRIX& out) { out = ownMatrix; }

void CControler_RotPos_Static::GetRot(float, D3DXQUATERNION& out) { out = rot; }

void CControler_RotPos_Static::GetPos(float, D3DXVECTOR3& out) { out = pos; }

void CControler_RotPos_Static::GetRotPos(float, TRotPosData& out) { out = {rot, pos}; }

void CControler_RotPos_Static::GetRotPosScale(float, TRotPosScaleData& out) { out = {rot, pos, nullScale}; }

void CControler_RotPos_Static::SetRotation(D3DXQUATERNION& q) {
    rot = q;
    CreateMatrix();
}

void CControler_RotPos_Static::SetPosition(D3DXVECTOR3& p) {
    pos = p;
    CreateMatrix();
}

CControler* CControler_RotPosScale_Static::Load(CRecordReader& r) {
    SkipHead(r);
    const TRotPosScaleData d = ReadRotPosScale(r, "rotation, position and scale");
    rot = d.rot;
    pos = d.pos;
    scale = d.scale;
    CreateMatrix();
    return new CControler_RotPosScale_Static;
}

uint32_t CControler_RotPosScale_Static::Save(CRecordWriter& w) {
    const size_t at = Head(w, GetType());
    WriteRotPosScale(w, {rot, pos, scale});
    return Finish(w, at);
}

// Built the same way CAnimContainer builds its matrices, scale included.
void CControler_RotPosScale_Static::CreateMatrix() {
    TRotPosScaleData d{rot, pos, scale};
    CreateMatrixFromRotPosScale(&ownMatrix, &d);
}

void CControler_RotPosScale_Static::GetScale(float, TScaleValue& out) { out = scale; }

void CControler_RotPosScale_Static::GetRotPosScale(float, TRotPosScaleData& out) { out = {rot, pos, scale}; }

void CControler_RotPosScale_Static::SetScale(TScaleValue& s) {
    scale = s;
    CreateMatrix();
}

// --- loader ---

namespace {

// The prototypes by record type; slot 0 (the base) stands in for unknown types.
std::array<std::unique_ptr<CControler>, CControlerLoader::tableSize>& Table() {
    // Slot 0 is the test, so the table is filled on first use and refilled on the next use after
    // DeleteThis.
    static std::array<std::unique_ptr<CControler>, CControlerLoader::tableSize> table;
    if (!table[0]) {
        table[0] = std::make_unique<CControler>();
        table[1] = std::make_unique<CControler_RotPos_Sampled>();
        table[2] = std::make_unique<CControler_Static>();
        table[3] = std::make_unique<CControler_RotPos_Static>();
        table[4] = std::make_unique<CControler_RotPosScale_Sampled>();
        table[5] = std::make_unique<CControler_RotPosScale_Static>();
    }
    return table;
}

}  // namespace

// -1 with *out null when the record fails CheckRecord; otherwise the record's size.
int CControlerLoader::LoadControler(CControler** out, CRecordReader& r) {
    std::string why;
    const uint32_t size = CControler::CheckRecord(r.Pos(), r.Left(), &why);
    if (!DV_RCHECK(kTrivialError, size, why)) {
        *out = nullptr;
        return -1;
    }
    auto& table = Table();
    // The controller reads from a reader limited to its own record, so it cannot run into the next
    // one.
    CRecordReader record = r.Sub(size, "controller record");
    // The type is read from a copy, so record still starts at the head that the prototype's Load
    // skips.
    uint32_t type = CRecordReader(record).U32("controller type");
    // Unknown types and empty slots get the base controller, which reads nothing.
    if (type >= tableSize || !table[type]) type = 0;
    // The checked record fits its type, so the prototype reads it whole.
    std::unique_ptr<CControler> proto = std::move(table[type]);
    std::unique_ptr<CControler> next(proto->Load(record));
    // A class without a fresh prototype of its own (the base) is replaced by
    // a base controller, so that no slot in use is ever left empty.
    table[type] = next ? std::move(next) : std::make_unique<CControler>();
    // r moves past the whole checked record whatever the prototype read, so the data of unknown
    // types is passed over.
    r.Skip(size, "controller record");
    // The caller receives a reference to the object; CAnimNode::Read adopts it.
    proto->AddRef();
    *out = proto.release();
    return static_cast<int>(size);
}

void CControlerLoader::DeleteThis() {
    // Frees every prototype; a later load rebuilds the table.
    for (std::unique_ptr<CControler>& slot : Table()) slot.reset();
}
