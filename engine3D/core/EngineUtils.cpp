/*
 * Builds and edits row-vector transform matrices from the transform records, and supplies small
 * vector, angle, rounding, colour-packing and string or path helpers. The functions keep no state;
 * CreateMatrixFromRotPosScale builds on MatrixScale and the engine constants, and GetPictureZoom
 * builds on LoCase.
 */
#include "engine3D/core/EngineUtils.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

D3DXVECTOR3 Row(const D3DXMATRIX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

}  // namespace

void CreateMatrixFromBasis(D3DXMATRIX* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c) {
    *out = D3DXMATRIX(a->x, a->y, a->z, 0, b->x, b->y, b->z, 0, c->x, c->y, c->z, 0, 0, 0, 0, 1);
}

// The rotation fills rows 1 to 3 and the position goes into row 4 afterwards, so a point is
// rotated first and then moved.
void CreateMatrixFromRotPos(D3DXMATRIX* out, const TRotPosData* d) {
    D3DXMatrixRotationQuaternion(out, &d->rot);
    out->_41 = d->pos.x;
    out->_42 = d->pos.y;
    out->_43 = d->pos.z;
}

// Being a rotation, r has its transpose rt as its inverse, so the product rotates into the scale
// axes, scales and rotates back.
void CreateScaleMatrix(D3DXMATRIX* out, const TScaleValue* s) {
    D3DXMATRIX r, scaling, rt;
    D3DXMatrixRotationQuaternion(&r, &s->scaleAxis);
    D3DXMatrixScaling(&scaling, s->scale.x, s->scale.y, s->scale.z);
    D3DXMatrixTranspose(&rt, &r);
    *out = r * scaling * rt;
}

void CreateMatrixFromRotPosScale(D3DXMATRIX* out, const TRotPosScaleData* d) {
    D3DXMATRIX rotation;
    D3DXMatrixRotationQuaternion(&rotation, &d->rot);
    // Exact comparisons pick the cheapest equal form. Unit scale needs no scaling. An identity
    // scale axis (either sign of w, the same rotation) needs plain axis scaling. Otherwise
    // MatrixScale turns r into R * S, giving R * S * R transposed before the rotation.
    if (d->scale.scale == xyzVector) {
        *out = rotation;
    } else if (d->scale.scaleAxis == nullRotation || d->scale.scaleAxis == nullRotation2) {
        D3DXMATRIX scaling;
        D3DXMatrixScaling(&scaling, d->scale.scale.x, d->scale.scale.y, d->scale.scale.z);
        *out = scaling * rotation;
    } else {
        D3DXMATRIX r, rt;
        D3DXMatrixRotationQuaternion(&r, &d->scale.scaleAxis);
        D3DXMatrixTranspose(&rt, &r);
        MatrixScale(&r, &d->scale.scale);
        *out = r * rt * rotation;
    }
    out->_41 = d->pos.x;
    out->_42 = d->pos.y;
    out->_43 = d->pos.z;
}

// The inverse keeps R transposed and moves the translation to -t * R transposed, whose j-th
// element is -(t · row j of R); this holds only while rows 1 to 3 are orthonormal.
void InvertRotPosMatrix(D3DXMATRIX* out, const D3DXMATRIX* in) {
    const D3DXMATRIX m = *in;  // out may be in
    D3DXVECTOR3 t(m._41, m._42, m._43);
    D3DXVECTOR3 r1 = Row(m, 0), r2 = Row(m, 1), r3 = Row(m, 2);
    D3DXMatrixTranspose(out, &m);
    out->_14 = out->_24 = out->_34 = 0;
    out->_41 = -D3DXVec3Dot(&t, &r1);
    out->_42 = -D3DXVec3Dot(&t, &r2);
    out->_43 = -D3DXVec3Dot(&t, &r3);
    out->_44 = m._44;
}

void ScaleMatrix(D3DXMATRIX* m, const D3DXVECTOR3* v) {
    const float f[3] = {v->x, v->y, v->z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m->m[r][c] *= f[r];
}

// Row 4 is scaled too, so the translation moves: (3, 4, 5) with v = (2, 2, 2) becomes (6, 8, 10).
void MatrixScale(D3DXMATRIX* m, const D3DXVECTOR3* v) {
    for (int r = 0; r < 4; ++r) {
        m->m[r][0] *= v->x;
        m->m[r][1] *= v->y;
        m->m[r][2] *= v->z;
    }
}

void NormalizeMatrix(D3DXMATRIX* m) {
    for (int r = 0; r < 3; ++r) {
        D3DXVECTOR3 row = Row(*m, r);
        D3DXVec3Normalize(&row, &row);
        m->m[r][0] = row.x;
        m->m[r][1] = row.y;
        m->m[r][2] = row.z;
    }
}

D3DXVECTOR3 MinVector(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return {b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z};
}

D3DXVECTOR3 MaxVector(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return {b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z};
}

bool ComparePoints3D(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps) {
    D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d) < eps;
}

float Vector2DtoAngle(const D3DXVECTOR2* v) { return std::atan2(v->y, v->x); }

float LineLineAngle(D3DXVECTOR2 a, D3DXVECTOR2 b) {
    D3DXVec2Normalize(&a, &a);
    D3DXVec2Normalize(&b, &b);
    // 57.295776 is 180 / pi; acos of the unit vectors' dot product gives 0 to 180 degrees.
    return std::acos(D3DXVec2Dot(&a, &b)) * 57.295776f;
}

// For a rotation θ about z, row 1 is (cos θ, sin θ, 0), so atan2(_12, _11) recovers θ as the
// result's roll. Example: 90 degrees gives _11 = 0, _12 = 1, so pi/2.
D3DXQUATERNION ZRotationQuat(const D3DXQUATERNION& q) {
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    D3DXQUATERNION out;
    D3DXQuaternionRotationYawPitchRoll(&out, 0, 0, std::atan2(m._12, m._11));
    return out;
}

// trunc goes toward zero, so d lies in (-1, 1) with the sign of f. With eps 0.001: 2.9999 gives d
// = 0.9999, so 3; -2.9995 gives -3; 2.5 stays.
void Zaokruhli(float& f, float eps) {
    float t = std::trunc(f);
    float d = f - t;
    if (-eps < d && d < eps)
        f = t;
    else if (d > 1 - eps)
        f = t + 1;
    else if (d < eps - 1)
        f = t - 1;
}

DWORD VectorToRGBA(const D3DXVECTOR3* v, float a) {
    // The sum is done in 64 bits because 255 * 2^24 exceeds int32; the final cast wraps modulo
    // 2^32. Example: v = (0, 0, 1), a = 1 gives 0xFF8080FF.
    int64_t r = static_cast<int32_t>(v->x * 127.0f + 128.0f);
    int64_t g = static_cast<int32_t>(v->y * 127.0f + 128.0f);
    int64_t b = static_cast<int32_t>(v->z * 127.0f + 128.0f);
    int64_t alpha = static_cast<int32_t>(a * 255.0f);
    return static_cast<DWORD>(alpha * (1 << 24) + r * (1 << 16) + g * (1 << 8) + b);
}

void CombineCOLORVALUEIntoDWORD(DWORD& out, const D3DCOLORVALUE& c) {
    // Each channel is truncated, then clamped: r = 1.2 gives 306, stored as 255; a = 0.5 gives
    // 127.
    auto channel = [](float f) -> DWORD {
        int v = static_cast<int>(f * 255.0f);
        return static_cast<DWORD>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    out = (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

void ExtractARGBFromDWORD(DWORD c, unsigned char& a, unsigned char& r, unsigned char& g, unsigned char& b) {
    a = static_cast<unsigned char>(c >> 24);
    r = static_cast<unsigned char>(c >> 16);
    g = static_cast<unsigned char>(c >> 8);
    b = static_cast<unsigned char>(c);
}

D3DXVECTOR2 GetTextureSize(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    if (!texture || texture->GetLevelDesc(0, &desc) < 0) return {0, 0};
    return {static_cast<float>(desc.Width), static_cast<float>(desc.Height)};
}

// The case-insensitive test sees only the name after the last separator: "maps/Low3_x.dds" gives
// 3, "low0_x" gives 0.
char GetPictureZoom(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    if (name.size() < 5) return 0;
    std::string prefix = name.substr(0, 3);
    LoCase(prefix);
    if (prefix == "low" && name[3] >= '1' && name[3] <= '9' && name[4] == '_') return static_cast<char>(name[3] - '0');
    return 0;
}

void LoCase(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void UpCase(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// A dot counts only inside the name: "a.b/c" gives dir "a.b", name "c" and no ext; "d/f.tar.gz"
// gives name "f.tar" and ext "gz".
void BrakeFilePath(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
    size_t sep = path.find_last_of("\\/");
    size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    dir = sep == std::string::npos ? std::string() : path.substr(0, sep);
    size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot >= nameStart) {
        ext = path.substr(dot + 1);
        name = path.substr(nameStart, dot - nameStart);
    } else {
        ext.clear();
        name = path.substr(nameStart);
    }
}

// Null text gives no values, and null separators give one value holding all the text. A run of
// separators counts as one, so "a, b,,c" split at ", " gives a, b and c.
std::vector<CVariant> GetParametersFromString(const char* text, const char* separators) {
    std::vector<CVariant> out;
    std::string s = text ? text : "";
    const char* seps = separators ? separators : "";
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::strchr(seps, s[i]) && s[i] != '\0') ++i;
        size_t start = i;
        while (i < s.size() && !(std::strchr(seps, s[i]) && s[i] != '\0')) ++i;
        if (i > start) out.emplace_back(s.substr(start, i - start));
    }
    return out;
}
