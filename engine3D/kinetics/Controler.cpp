#include "engine3D/kinetics/Controler.h"

#include <cmath>

#include "engine3D/core/EngineUtils.h"
#include "framework/RecordIO.h"
#include "framework/Checks.h"

namespace {

void ReadRotPos(CRecordReader& r, D3DXQUATERNION& rot, D3DXVECTOR3& pos) {
    r.Floats(&rot.x, 4, "rotation");
    r.Floats(&pos.x, 3, "position");
}

void ReadScale(CRecordReader& r, TScaleValue& s) {
    r.Floats(&s.scale.x, 3, "scale");
    r.Floats(&s.scaleAxis.x, 4, "scale axis");
}

void ReadRotPosScale(CRecordReader& r, TRotPosScaleData& d) {
    ReadRotPos(r, d.rot, d.pos);
    ReadScale(r, d.scale);
}

void WriteRotPos(CRecordWriter& w, const D3DXQUATERNION& rot, const D3DXVECTOR3& pos) {
    w.Floats(&rot.x, 4);
    w.Floats(&pos.x, 3);
}

void WriteScale(CRecordWriter& w, const TScaleValue& s) {
    w.Floats(&s.scale.x, 3);
    w.Floats(&s.scaleAxis.x, 4);
}

void ReadKey(CRecordReader& r, TRotPosData& k) { ReadRotPos(r, k.rot, k.pos); }
void ReadKey(CRecordReader& r, TRotPosScaleData& k) { ReadRotPosScale(r, k); }
void WriteKey(CRecordWriter& w, const TRotPosData& k) { WriteRotPos(w, k.rot, k.pos); }
void WriteKey(CRecordWriter& w, const TRotPosScaleData& k) {
    WriteRotPos(w, k.rot, k.pos);
    WriteScale(w, k.scale);
}

// Copies a finished record to out and answers its size.
uint32_t Emit(CRecordWriter& w, char* out) {
    w.PatchU32(4, static_cast<uint32_t>(w.Size()));
    std::memcpy(out, w.data.data(), w.Size());
    return static_cast<uint32_t>(w.Size());
}

CRecordWriter Head(int type) {
    CRecordWriter w;
    w.U32(static_cast<uint32_t>(type));
    w.U32(0);
    return w;
}

// A reader past the head of a trusted record.
CRecordReader Body(char* record) {
    CRecordReader r(record);
    r.Skip(8, "head");
    return r;
}

void RotPosMatrix(D3DXMATRIX& out, const D3DXQUATERNION& rot, const D3DXVECTOR3& pos) {
    D3DXMatrixRotationQuaternion(&out, &rot);
    out._41 = pos.x;
    out._42 = pos.y;
    out._43 = pos.z;
}

// The phase wrapped into 0..1: above 1 the integer part goes, below 0 it wraps
// from the top (exactly 1 stays 1).
float WrapPhase(float t) {
    float p = t;
    if (p > 1) p -= std::trunc(p);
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
    if (&a == &b) return a;
    return {Slerp(a.rot, b.rot, f), Lerp(a.pos, b.pos, f)};
}

TRotPosScaleData Blend(const TRotPosScaleData& a, const TRotPosScaleData& b, float f) {
    if (&a == &b) return a;
    return {Slerp(a.rot, b.rot, f), Lerp(a.pos, b.pos, f),
            {Lerp(a.scale.scale, b.scale.scale, f), Slerp(a.scale.scaleAxis, b.scale.scaleAxis, f)}};
}

}  // namespace

// --- base ---

CControler::~CControler() = default;

CControler* CControler::Load(char*) { return nullptr; }

uint32_t CControler::Save(char*) { return 0; }

void CControler::GetTM(float, D3DXMATRIX& out) { D3DXMatrixIdentity(&out); }

void CControler::GetColor(float, uint32_t& out) { out = 0xFFFFFFFF; }

void CControler::GetRot(float, D3DXQUATERNION& out) { out = nullRotation; }

void CControler::GetPos(float, D3DXVECTOR3& out) { out = nullVector; }

void CControler::GetScale(float, TScaleValue& out) { out = nullScale; }

void CControler::GetFloat(float, float& out) { out = 0; }

void CControler::GetRotPos(float, TRotPosData& out) { out = {nullRotation, nullVector}; }

void CControler::GetRotPosScale(float, TRotPosScaleData& out) { out = {nullRotation, nullVector, nullScale}; }

void CControler::Release() {
    if (refCount > 1) {
        --refCount;
        return;
    }
    delete this;
}

uint32_t CControler::CheckRecord(const char* record, uint64_t available, std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return 0u;
    };
    if (available < 8) return fail("controller record shorter than its 8-byte head");
    CRecordReader r(record, record + available);
    uint32_t type = r.U32("controller type");
    uint32_t size = r.U32("controller size");
    if (size < 8 || size > available)
        return fail("controller record of " + std::to_string(size) + " bytes where " + std::to_string(available) +
                    " are left");
    uint64_t expected = size;
    switch (type) {
        case 1:
        case 4: {
            if (size < 12) return fail("sampled controller record without its key count");
            uint64_t keys = r.U32("key count");
            expected = 12 + keys * (type == 1 ? 28 : 56);
            break;
        }
        case 2: expected = 56; break;
        case 3: expected = 36; break;
        case 5: expected = 64; break;
        default: break;
    }
    if (expected != size)
        return fail("controller record of type " + std::to_string(type) + " has " + std::to_string(size) +
                    " bytes, its data needs " + std::to_string(expected));
    return size;
}

// --- sampled ---

template <class T>
bool CControlerWithData<T>::Sample(float t, const T*& key, const T*& next, float& f) const {
    if (keys.empty()) return false;
    const uint32_t n = static_cast<uint32_t>(keys.size());
    float s = WrapPhase(t) * static_cast<float>(n - 1);
    // A phase that is no number samples the first key.
    uint32_t i = s >= 0 ? static_cast<uint32_t>(std::fmin(std::trunc(s), static_cast<float>(n - 1))) : 0;
    f = s >= 0 ? s - static_cast<float>(i) : 0;
    key = &keys[i];
    next = i + 1 < n ? &keys[i + 1] : key;
    return true;
}

template <class T>
void CControlerWithData<T>::SampleInto(float t, T& out) const {
    const T *a, *b;
    float f;
    if (Sample(t, a, b, f)) out = Blend(*a, *b, f);
}

template <class T>
void CControlerWithData<T>::LoadKeys(char* record) {
    CRecordReader r = Body(record);
    const uint32_t n = r.U32("key count");
    for (uint32_t i = 0; i < n; ++i) {
        T key;
        ReadKey(r, key);
        AddData(key);
    }
}

template <class T>
uint32_t CControlerWithData<T>::SaveKeys(int type, char* out) {
    CRecordWriter w = Head(type);
    w.U32(NumData());
    for (const T& k : keys) WriteKey(w, k);
    return Emit(w, out);
}

template class CControlerWithData<TRotPosData>;
template class CControlerWithData<TRotPosScaleData>;

CControler* CControler_RotPos_Sampled::Load(char* record) {
    LoadKeys(record);
    return new CControler_RotPos_Sampled;
}

uint32_t CControler_RotPos_Sampled::Save(char* out) { return SaveKeys(GetType(), out); }

void CControler_RotPos_Sampled::GetRotPos(float t, TRotPosData& out) { SampleInto(t, out); }

void CControler_RotPos_Sampled::GetTM(float t, D3DXMATRIX& out) {
    TRotPosData d{nullRotation, nullVector};
    GetRotPos(t, d);
    if (keys.empty())
        D3DXMatrixIdentity(&out);
    else
        RotPosMatrix(out, d.rot, d.pos);
}

void CControler_RotPos_Sampled::GetRot(float t, D3DXQUATERNION& out) {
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
    out.scale = nullScale;
}

CControler* CControler_RotPosScale_Sampled::Load(char* record) {
    LoadKeys(record);
    return new CControler_RotPosScale_Sampled;
}

uint32_t CControler_RotPosScale_Sampled::Save(char* out) { return SaveKeys(GetType(), out); }

void CControler_RotPosScale_Sampled::GetRotPosScale(float t, TRotPosScaleData& out) { SampleInto(t, out); }

void CControler_RotPosScale_Sampled::GetTM(float t, D3DXMATRIX& out) {
    TRotPosScaleData d;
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

CControler* CControler_Static::Load(char* record) {
    CRecordReader r = Body(record);
    float f[12];
    r.Floats(f, 12, "matrix");
    matrix = D3DXMATRIX(f[0], f[1], f[2], 0, f[3], f[4], f[5], 0, f[6], f[7], f[8], 0, f[9], f[10], f[11], 1);
    return new CControler_Static;
}

uint32_t CControler_Static::Save(char* out) {
    CRecordWriter w = Head(GetType());
    for (int row = 0; row < 4; ++row) w.Floats(matrix.m[row], 3);
    return Emit(w, out);
}

void CControler_Static::GetTM(float, D3DXMATRIX& out) { out = matrix; }

void CControler_Static::GetPos(float, D3DXVECTOR3& out) { out = {matrix._41, matrix._42, matrix._43}; }

CControler* CControler_RotPos_Static::Load(char* record) {
    CRecordReader r = Body(record);
    ReadRotPos(r, rot, pos);
    CreateMatrix();
    return new CControler_RotPos_Static;
}

uint32_t CControler_RotPos_Static::Save(char* out) {
    CRecordWriter w = Head(GetType());
    WriteRotPos(w, rot, pos);
    return Emit(w, out);
}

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

CControler* CControler_RotPosScale_Static::Load(char* record) {
    CRecordReader r = Body(record);
    ReadRotPos(r, rot, pos);
    ReadScale(r, scale);
    CreateMatrix();
    return new CControler_RotPosScale_Static;
}

uint32_t CControler_RotPosScale_Static::Save(char* out) {
    CRecordWriter w = Head(GetType());
    WriteRotPos(w, rot, pos);
    WriteScale(w, scale);
    return Emit(w, out);
}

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

CControler** CControlerLoader::table = nullptr;

void CControlerLoader::CreateTable() {
    if (table) return;
    table = new CControler*[tableSize]();
    table[0] = new CControler;
    table[1] = new CControler_RotPos_Sampled;
    table[2] = new CControler_Static;
    table[3] = new CControler_RotPos_Static;
    table[4] = new CControler_RotPosScale_Sampled;
    table[5] = new CControler_RotPosScale_Static;
}

int CControlerLoader::LoadControler(CControler** out, char* record) {
    CreateTable();
    CRecordReader r(record);
    uint32_t type = r.U32("controller type");
    uint32_t size = r.U32("controller size");
    if (type >= tableSize || !table[type]) type = 0;
    CControler* proto = table[type];
    CControler* next = proto->Load(record);
    // A class without a fresh prototype of its own (the base) is replaced by
    // a base controller, so that no slot in use is ever left empty.
    table[type] = next ? next : new CControler;
    proto->AddRef();
    *out = proto;
    return static_cast<int>(size);
}

int CControlerLoader::LoadControler(CControler** out, char* record, uint64_t available) {
    std::string why;
    if (!DV_RCHECK(1, CControler::CheckRecord(record, available, &why), why)) {
        *out = nullptr;
        return -1;
    }
    return LoadControler(out, record);
}

void CControlerLoader::DeleteThis() {
    if (!table) return;
    for (int i = 0; i < tableSize; ++i) delete table[i];
    delete[] table;
    table = nullptr;
}
