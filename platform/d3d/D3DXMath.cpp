/*
 * Implements the D3DX math helpers for vectors, matrices, quaternions and bounding volumes.
 * Matrices follow the row-vector convention: a point is multiplied as v * M, translation sits in
 * the fourth row, and A * B applies A first. The free functions compute the full result before
 * writing it to out and then return out, so out may alias an input. Matrix operators defer to
 * D3DXMatrixMultiply, and quaternion products defer to Hamilton. Axis rotations are built as
 * quaternions first and then turned into matrices.
 */
#include "platform/d3d/d3dx9math.h"

#include <algorithm>
#include <cstring>

namespace {

// Hamilton product p * q: the rotation q followed by p.
D3DXQUATERNION Hamilton(const D3DXQUATERNION& p, const D3DXQUATERNION& q) {
    return {p.w * q.x + q.w * p.x + p.y * q.z - p.z * q.y, p.w * q.y + q.w * p.y + p.z * q.x - p.x * q.z,
            p.w * q.z + q.w * p.z + p.x * q.y - p.y * q.x, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Builds a view matrix whose columns are the camera's right, up and forward axes. The fourth row
// holds the eye's position projected onto those axes and negated, so the eye maps to the origin. z
// is normalised, x = up × z gives the right axis, and y = z × x recomputes up so that all three
// are perpendicular. If up is parallel to zDirection, the cross product is zero and x normalises
// to the zero vector.
D3DXMATRIX* LookAt(D3DXMATRIX* out, const D3DXVECTOR3& eye, const D3DXVECTOR3& zDirection, const D3DXVECTOR3& up) {
    D3DXVECTOR3 z, x, y;
    D3DXVec3Normalize(&z, &zDirection);
    D3DXVec3Cross(&x, &up, &z);
    D3DXVec3Normalize(&x, &x);
    D3DXVec3Cross(&y, &z, &x);
    *out = D3DXMATRIX(x.x, y.x, z.x, 0.f, x.y, y.y, z.y, 0.f, x.z, y.z, z.z, 0.f, -D3DXVec3Dot(&x, &eye),
                      -D3DXVec3Dot(&y, &eye), -D3DXVec3Dot(&z, &eye), 1.f);
    return out;
}

}  // namespace

// ---- D3DXMATRIX ----

D3DXMATRIX::D3DXMATRIX(const float* f) { std::memcpy(m, f, sizeof(m)); }

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44) {
    _11 = f11;
    _12 = f12;
    _13 = f13;
    _14 = f14;
    _21 = f21;
    _22 = f22;
    _23 = f23;
    _24 = f24;
    _31 = f31;
    _32 = f32;
    _33 = f33;
    _34 = f34;
    _41 = f41;
    _42 = f42;
    _43 = f43;
    _44 = f44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) { return *this = *this * mat; }

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat) {
    // (&_11)[i] walks the 16 fields as one contiguous row-major array, the same layout the memcpy
    // constructor relies on.
    for (int i = 0; i < 16; ++i) (&_11)[i] += (&mat._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 16; ++i) (&_11)[i] -= (&mat._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f) {
    for (int i = 0; i < 16; ++i) (&_11)[i] *= f;
    return *this;
}

// Division multiplies by the reciprocal, so M / 4 scales every element by 0.25.
D3DXMATRIX& D3DXMATRIX::operator/=(float f) { return *this *= 1.f / f; }

D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.f; }

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &mat);
    return out;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const { return D3DXMATRIX(*this) += mat; }
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const { return D3DXMATRIX(*this) -= mat; }
D3DXMATRIX D3DXMATRIX::operator*(float f) const { return D3DXMATRIX(*this) *= f; }
D3DXMATRIX D3DXMATRIX::operator/(float f) const { return D3DXMATRIX(*this) /= f; }

// Compares all 16 floats exactly, with no tolerance. D3DXMatrixIsIdentity inherits this, so a
// single element of 1.0000001 makes a matrix not the identity.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
    for (int i = 0; i < 16; ++i)
        if ((&_11)[i] != (&mat._11)[i]) return false;
    return true;
}

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) { return *this = *this * q; }

// *this * q means the rotation *this followed by q, which matches D3DXQuaternionMultiply; that is
// why Hamilton gets its arguments in reverse.
D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const { return Hamilton(q, *this); }

// ---- Vectors ----

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    // A zero-length vector normalises to the zero vector instead of dividing by zero. The Vec3,
    // Vec4 and quaternion versions below follow the same rule.
    float len = D3DXVec2Length(v);
    *out = len > 0.f ? *v / len : D3DXVECTOR2(0.f, 0.f);
    return out;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a + *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a - *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
    *out = *v * s;
    return out;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
    *out = *a + (*b - *a) * s;
    return out;
}

D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(std::min(a->x, b->x), std::min(a->y, b->y), std::min(a->z, b->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(std::max(a->x, b->x), std::max(a->y, b->y), std::max(a->z, b->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float len = D3DXVec3Length(v);
    *out = len > 0.f ? *v / len : D3DXVECTOR3(0.f, 0.f, 0.f);
    return out;
}

// The point is given w = 1, so the matrix's fourth row adds the translation.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 in(*v, 1.f);
    return D3DXVec4Transform(out, &in, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // Uses only the upper 3x3 block, so translation is ignored: direction (1,0,0) under a
    // translation by (5,0,0) stays (1,0,0). Copying the input first lets out alias v.
    D3DXVECTOR3 in = *v;
    *out = D3DXVECTOR3(in.x * m->_11 + in.y * m->_21 + in.z * m->_31, in.x * m->_12 + in.y * m->_22 + in.z * m->_32,
                       in.x * m->_13 + in.y * m->_23 + in.z * m->_33);
    return out;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
    float len = D3DXVec4Length(v);
    *out = len > 0.f ? *v / len : D3DXVECTOR4(0.f, 0.f, 0.f, 0.f);
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    // Copying the input first lets out and v be the same vector.
    D3DXVECTOR4 in = *v;
    float r[4];
    // Row-vector product: component c of the result is the dot product of v with column c of m.
    for (int c = 0; c < 4; ++c) r[c] = in.x * m->m[0][c] + in.y * m->m[1][c] + in.z * m->m[2][c] + in.w * m->m[3][c];
    *out = D3DXVECTOR4(r);
    return out;
}

// ---- Matrices ----

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m) { return *m == Identity(); }

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // Accumulating into r before storing lets out alias a or b, as in M = M * N.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

namespace {

// Cofactor expansion in double precision; out receives the adjugate.
double Adjugate(const D3DXMATRIX& m, double adj[4][4]) {
    // Works in double, so the many products and cancellations below lose less precision than they
    // would in float before the final result is converted back.
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = (&m._11)[i];
    double inv[16];
    // Each inv entry is the cofactor of one element, stored at the transposed position, so inv
    // read row-major is the adjugate. inv[0], inv[4], inv[8] and inv[12] are the cofactors of the
    // first row a[0..3].
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    for (int i = 0; i < 16; ++i) adj[i / 4][i % 4] = inv[i];
    // Expanding along the first row with those cofactors gives the determinant. For the identity,
    // inv[0] is 1 and a[1..3] are 0, so 1 is returned.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
    double adj[4][4];
    // The adjugate is computed and then discarded; only the determinant is kept.
    return float(Adjugate(*m, adj));
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    double adj[4][4];
    double det = Adjugate(*m, adj);
    // The determinant is reported even when the inverse fails, so a caller can see the value that
    // caused it.
    if (determinant) *determinant = float(det);
    // A singular or non-finite matrix returns nullptr and leaves out unchanged.
    if (det == 0.0 || !std::isfinite(det)) return nullptr;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = float(adj[i][j] / det);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    // In row-vector form the second row is (0, c, s), so at angle π/2 the y axis (0,1,0) turns
    // into (0,0,1).
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, axis, angle);
    return D3DXMatrixRotationQuaternion(out, &q);
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, 2 * (x * y - z * w),
                      1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, 2 * (x * z + y * w), 2 * (y * z - x * w),
                      1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = z * x * y;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    // The LH camera looks along at − eye. The RH camera passes eye − at, so its z axis points away
    // from the target.
    return LookAt(out, *eye, *at - *eye, *up);
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    return LookAt(out, *eye, *eye - *at, *up);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    // ys is the cotangent of half the vertical field of view, and xs divides it by the aspect
    // ratio: fovy = π/2 gives ys = 1, and with aspect 2, xs = 0.5. After the divide by w = z, the
    // third column maps view depth zn to 0 and zf to 1.
    float ys = 1.f / std::tan(fovy / 2), xs = ys / aspect;
    *out = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    // Same as LH but looking down −z: w = −z, and depth −zn maps to 0 while −zf maps to 1.
    float ys = 1.f / std::tan(fovy / 2), xs = ys / aspect;
    *out = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

// Depth is mapped linearly as z' = (z − zn) / (zf − zn), so zn gives 0 and zf gives 1. x and y map
// −w/2..w/2 and −h/2..h/2 to −1..1.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// ---- Quaternions ----

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    float len = D3DXQuaternionLength(q);
    *out = len > 0.f ? *q / len : D3DXQUATERNION(0, 0, 0, 0);
    return out;
}

D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    *out = D3DXQUATERNION(-q->x, -q->y, -q->z, q->w);
    return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    // The inverse is the conjugate divided by |q|². For a unit quaternion this equals the
    // conjugate, and a zero quaternion gives zero instead of dividing.
    float lenSq = D3DXQuaternionDot(q, q);
    D3DXQUATERNION c;
    D3DXQuaternionConjugate(&c, q);
    *out = lenSq > 0.f ? c / lenSq : D3DXQUATERNION(0, 0, 0, 0);
    return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
    *out = Hamilton(*b, *a);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // Half the angle is used because a quaternion rotates vectors by twice its own angle. The axis
    // is normalised first, so its length does not matter.
    float s = std::sin(angle / 2);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle / 2));
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m) {
    // Reads the matrix in row-vector layout. With a positive trace, w is derived first. Otherwise
    // the largest diagonal element picks the branch, so the square root and division use the
    // biggest component and avoid dividing by a near-zero value. For the identity the trace is 3,
    // s = 0.5/2 = 0.25, w = 0.25/0.25 = 1, and x, y and z are 0.
    float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.f) {
        float s = 0.5f / std::sqrt(trace + 1.f);
        q = {(m->_23 - m->_32) * s, (m->_31 - m->_13) * s, (m->_12 - m->_21) * s, 0.25f / s};
    } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
        float s = 2.f * std::sqrt(1.f + m->_11 - m->_22 - m->_33);
        q = {0.25f * s, (m->_21 + m->_12) / s, (m->_31 + m->_13) / s, (m->_23 - m->_32) / s};
    } else if (m->_22 >= m->_33) {
        float s = 2.f * std::sqrt(1.f + m->_22 - m->_11 - m->_33);
        q = {(m->_21 + m->_12) / s, 0.25f * s, (m->_32 + m->_23) / s, (m->_31 - m->_13) / s};
    } else {
        float s = 2.f * std::sqrt(1.f + m->_33 - m->_11 - m->_22);
        q = {(m->_31 + m->_13) / s, (m->_32 + m->_23) / s, 0.25f * s, (m->_12 - m->_21) / s};
    }
    *out = q;
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll) {
    const D3DXVECTOR3 xAxis(1, 0, 0), yAxis(0, 1, 0), zAxis(0, 0, 1);
    D3DXQUATERNION qRoll, qPitch, qYaw;
    D3DXQuaternionRotationAxis(&qRoll, &zAxis, roll);
    D3DXQuaternionRotationAxis(&qPitch, &xAxis, pitch);
    D3DXQuaternionRotationAxis(&qYaw, &yAxis, yaw);
    *out = qRoll * qPitch * qYaw;
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b, float t) {
    D3DXQUATERNION to = *b;
    float cosTheta = D3DXQuaternionDot(a, b);
    // q and −q are the same rotation; flipping b when the dot product is negative makes the blend
    // take the shorter arc.
    if (cosTheta < 0.f) {
        to = -to;
        cosTheta = -cosTheta;
    }
    float wa = 1.f - t, wb = t;
    // For nearly identical rotations sin θ is close to zero, so at or above 0.9999 the plain
    // linear weights 1 − t and t are kept. Otherwise, with θ = π/2 and t = 0.5, both weights are
    // sin(π/4) / 1 ≈ 0.707.
    if (cosTheta < 0.9999f) {
        float theta = std::acos(std::min(cosTheta, 1.f));
        float s = std::sin(theta);
        wa = std::sin((1.f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    *out = *a * wa + to * wb;
    return out;
}

void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle) {
    // The axis is the vector part as given, whose length is sin(angle/2) for a unit quaternion. w
    // is clamped so that rounding just outside −1..1 cannot make acos return NaN. Either output
    // may be null to skip it.
    if (axis) *axis = D3DXVECTOR3(q->x, q->y, q->z);
    if (angle) *angle = 2.f * std::acos(std::clamp(q->w, -1.f, 1.f));
}

// ---- Bounding volumes ----

namespace {
const D3DXVECTOR3& PointAt(const D3DXVECTOR3* first, DWORD stride, DWORD i) {
    // stride is counted in bytes, so positions may be interleaved with other vertex data; a stride
    // of sizeof(D3DXVECTOR3) means tightly packed vectors.
    return *reinterpret_cast<const D3DXVECTOR3*>(reinterpret_cast<const BYTE*>(first) + size_t(i) * stride);
}
}  // namespace

HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* centre, float* radius) {
    // A null firstPosition is accepted only when there are no vertices.
    if (!centre || !radius || (numVertices && !firstPosition)) return D3DERR_INVALIDCALL;
    D3DXVECTOR3 sum(0, 0, 0);
    for (DWORD i = 0; i < numVertices; ++i) sum += PointAt(firstPosition, stride, i);
    *centre = numVertices ? sum / float(numVertices) : sum;
    float r = 0.f;
    for (DWORD i = 0; i < numVertices; ++i) {
        D3DXVECTOR3 d = PointAt(firstPosition, stride, i) - *centre;
        r = std::max(r, D3DXVec3Length(&d));
    }
    *radius = r;
    return D3D_OK;
}

BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* centre, float radius, const D3DXVECTOR3* rayPosition,
                          const D3DXVECTOR3* rayDirection) {
    // Solves |o + t·d|² = r² as a·t² + b·t + c = 0, where o is the ray origin relative to the
    // centre; c ≤ 0 means the origin is already inside.
    D3DXVECTOR3 o = *rayPosition - *centre;
    float a = D3DXVec3Dot(rayDirection, rayDirection);
    float b = 2.f * D3DXVec3Dot(rayDirection, &o);
    float c = D3DXVec3Dot(&o, &o) - radius * radius;
    if (c <= 0.f) return TRUE;  // the ray starts inside
    // A zero direction cannot reach the sphere from outside.
    if (a == 0.f) return FALSE;
    float disc = b * b - 4.f * a * c;
    if (disc < 0.f) return FALSE;
    // Only the larger root matters: if it is non-negative, the sphere lies at least partly ahead
    // of the origin. For origin (−5,0,0), direction (1,0,0) and a unit sphere at the origin: a =
    // 1, b = −10, c = 24, disc = 4, far = 6, so the result is TRUE.
    float far = (-b + std::sqrt(disc)) / (2.f * a);
    return far >= 0.f ? TRUE : FALSE;
}
