/*
 * Computes camera matrices and frustum planes. CCamera builds a left-handed perspective from its
 * two view angles and multiplies view × projection (× the optional 2D zoom) into matrix; Go then
 * sends view and projection to the device, derives the six frustum planes from the inverse of
 * matrix and makes the camera ei.camera. Subclasses supply only the view: CCameraTarget from an
 * eye, a target and a roll, CCameraDescent from its own origin and axes, which a loaded path
 * controller can pose. CCameraDescent::Load checks a whole record with CheckRecord before it reads
 * or changes anything.
 */
#include "engine3D/core/Camera.h"

#include <cmath>
#include <cstring>

#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/materials/Materials.h"
#include "framework/RecordIO.h"

namespace {

// The half angles for zoom 1 are 30° and 22.5°, so SetHFov(1) and SetVFov(1) give the default 60°
// by 45° view.
const float tanHalfH = std::tan(D3DXToRadian(30.0f));
const float tanHalfV = std::tan(D3DXToRadian(22.5f));

// Reads through memcpy, so record bytes need no 4-byte alignment.
float ReadF32(const char* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

CCamera::CCamera() : vAngle(D3DXToRadian(45.0f)), hAngle(D3DXToRadian(60.0f)) {
    D3DXMatrixIdentity(&matrix);
    D3DXMatrixIdentity(&viewMatrix);
    D3DXMatrixIdentity(&projMatrix);
    D3DXMatrixIdentity(&viewInverse);
    D3DXMatrixIdentity(&zoomMatrix);
}

CCamera::~CCamera() {
    if (ei.camera == this) ei.camera = nullptr;
}

void CCamera::Planes(float nearDistance, float farDistance) {
    // A near plane beyond the far one leaves both values as they were; the matrices are not
    // recomputed here.
    if (nearDistance > farDistance) return;
    nearPlane = nearDistance;
    farPlane = farDistance;
}

void CCamera::SetHFov(float z) {
    hZoom = z;
    // A larger zoom narrows the angle: z = 2 gives 2·atan(tan 30° / 2) ≈ 32.2° instead of 60°.
    hAngle = 2 * std::atan(tanHalfH / z);
}

void CCamera::SetVFov(float z) {
    vZoom = z;
    vAngle = 2 * std::atan(tanHalfV / z);
}

void CCamera::SetFov(float z) {
    SetHFov(z);
    SetVFov(z);
    zoom = z;
}

void CCamera::SetZoom(float offsetX, float offsetY, float scaleX, float scaleY) {
    // Only the exact identity (offset 0, scale 1) turns the zoom off, so CalcMatrices and
    // SetTransformations skip the extra multiply.
    zoomOn = !(offsetX == 0 && offsetY == 0 && scaleX == 1 && scaleY == 1);
    D3DXMatrixIdentity(&zoomMatrix);
    zoomMatrix._11 = scaleX;
    zoomMatrix._22 = scaleY;
    // Applied after the projection, the translation is scaled by clip w, so after the divide the
    // picture moves by -offsetX and +offsetY in normalised screen units.
    zoomMatrix._41 = -offsetX;
    zoomMatrix._42 = offsetY;
    CalcMatrices();
}

void CCamera::CalcViewMatrix() {
    // The base camera has no pose: with identity view it sits at the world origin looking along
    // +z.
    D3DXMatrixIdentity(&viewMatrix);
    D3DXMatrixIdentity(&viewInverse);
}

void CCamera::CalcProjectionMatrix() {
    // All other entries stay zero; _34 = 1 copies view depth into w for the perspective divide.
    std::memset(&projMatrix, 0, sizeof projMatrix);
    projMatrix._11 = 1 / std::tan(hAngle / 2);
    projMatrix._22 = 1 / std::tan(vAngle / 2);
    // With near 50 and far 30000, _33 ≈ 1.00167 and _43 ≈ -50.08, so view depth z maps to
    // (1.00167·z - 50.08)/z: 0 at z = 50, 1 at z = 30000.
    projMatrix._33 = farPlane / (farPlane - nearPlane);
    projMatrix._43 = -projMatrix._33 * nearPlane;
    projMatrix._34 = 1;
}

void CCamera::CalcMatrices() {
    CalcViewMatrix();
    CalcProjectionMatrix();
    // Row-vector order: a point goes through the view, then the projection, then the zoom.
    D3DXMatrixMultiply(&matrix, &viewMatrix, &projMatrix);
    if (zoomOn) D3DXMatrixMultiply(&matrix, &matrix, &zoomMatrix);
}

// Reads columns of the view's 3x3, which are the camera's world axes while the view is
// orthonormal.
void CCamera::GetR(D3DXVECTOR3* out) { *out = {viewMatrix._11, viewMatrix._21, viewMatrix._31}; }

void CCamera::GetU(D3DXVECTOR3* out) { *out = {viewMatrix._12, viewMatrix._22, viewMatrix._32}; }

void CCamera::GetF(D3DXVECTOR3* out) { *out = {viewMatrix._13, viewMatrix._23, viewMatrix._33}; }

void CCamera::GetTransformedPoint(D3DXVECTOR3* out, const D3DXVECTOR3* p) const {
    // TransformCoord divides by w, so x and y come out from -1 to 1 and z as the 0 to 1 depth,
    // zoom included when on.
    D3DXVec3TransformCoord(out, p, &matrix);
}

void CCamera::GetTransformedPoint(D3DXVECTOR3* out, float x, float y, float z) const {
    const D3DXVECTOR3 p(x, y, z);
    GetTransformedPoint(out, &p);
}

D3DXVECTOR3 CCamera::GetRay(float x, float y) const {
    // A view direction at depth 1: with the default 60° angle, x = 1 gives tan 30° ≈ 0.577, the
    // right edge; y is negated because screen y runs down.
    const D3DXVECTOR3 v(std::tan(hAngle / 2) * x, -std::tan(vAngle / 2) * y, 1);
    const D3DXMATRIX& m = viewMatrix;
    // Multiplies by the transpose of the view's rotation, its inverse while r, u and f are
    // orthonormal; the translation is left out, so the result is a direction.
    return {v.x * m._11 + v.y * m._12 + v.z * m._13, v.x * m._21 + v.y * m._22 + v.z * m._23,
            v.x * m._31 + v.y * m._32 + v.z * m._33};
}

void CCamera::SetTransformations() {
    if (!ei.pd3dDevice) return;
    ei.pd3dDevice->SetTransform(D3DTS_VIEW, &viewMatrix);
    // A copy, so projMatrix itself stays without the zoom.
    D3DXMATRIX projection = projMatrix;
    if (zoomOn) D3DXMatrixMultiply(&projection, &projMatrix, &zoomMatrix);
    ei.pd3dDevice->SetTransform(D3DTS_PROJECTION, &projection);
}

void CCamera::Go() {
    CalcMatrices();
    SetTransformations();
    CalcViewFrustum();
    ei.camera = this;
}

void CCamera::GoWOCalcMatrix() {
    // Uses viewMatrix and projMatrix as they stand, such as ones given through SetViewMatrix and
    // SetProjMatrix, which CalcViewMatrix would overwrite.
    D3DXMatrixMultiply(&matrix, &viewMatrix, &projMatrix);
    if (zoomOn) D3DXMatrixMultiply(&matrix, &matrix, &zoomMatrix);
    SetTransformations();
    CalcViewFrustum();
    ei.camera = this;
}

D3DXVECTOR3 CCamera::ClipCorner(const D3DXMATRIX& inverse, float x, float y, float depth) const {
    const D3DXVECTOR3 clip(x, y, depth);
    D3DXVECTOR3 world;
    D3DXVec3TransformCoord(&world, &clip, &inverse);
    return world;
}

void CCamera::CalcViewFrustum() {
    D3DXMATRIX inverse;
    // The inverse includes the zoom, so the planes bound the zoomed picture.
    D3DXMatrixInverse(&inverse, nullptr, &matrix);
    // a, b and e lie on the near plane (depth 0), c, d and f on the far plane; each frustum plane
    // holds three of these six.
    const D3DXVECTOR3 a = ClipCorner(inverse, -1, -1, 0);
    const D3DXVECTOR3 b = ClipCorner(inverse, -1, 1, 0);
    const D3DXVECTOR3 e = ClipCorner(inverse, 1, 1, 0);
    const D3DXVECTOR3 c = ClipCorner(inverse, -1, -1, 1);
    const D3DXVECTOR3 d = ClipCorner(inverse, 1, -1, 1);
    const D3DXVECTOR3 f = ClipCorner(inverse, 1, 1, 1);

    // The normal is the normalised cross product of two edges in the plane; the distance makes the
    // corner give normal · corner + distance = 0. The order of u and v decides which side counts
    // as inside.
    auto plane = [this](int i, const D3DXVECTOR3& u, const D3DXVECTOR3& v, const D3DXVECTOR3& corner) {
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &u, &v);
        D3DXVec3Normalize(&frustum.normal[i], &n);
        frustum.distance[i] = -D3DXVec3Dot(&frustum.normal[i], &corner);
    };
    // Left x = -1 (a, b, c), right x = 1 (d, e, f), near (a, b, e), far (c, d, f), top y = 1 (b,
    // e, f), bottom y = -1 (a, c, d).
    plane(TViewFrustum::left, a - c, a - b, a);
    plane(TViewFrustum::right, d - f, e - f, f);
    plane(TViewFrustum::nearPlane, e - b, a - b, a);
    plane(TViewFrustum::farPlane, d - f, d - c, f);
    plane(TViewFrustum::top, e - b, e - f, f);
    plane(TViewFrustum::bottom, a - c, d - c, a);
}

void CCamera::Render(float size) {
    if (ei.pd3dDevice) ei.pd3dDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (ei.mats) ei.mats->DisableTextures();
    // Refreshes the view and its inverse so CalcOrigin and the axes are current; the device
    // transforms are not set again.
    CalcMatrices();
    D3DXVECTOR3 r, u, f;
    GetR(&r);
    GetU(&u);
    GetF(&f);
    const D3DXVECTOR3 o = CalcOrigin();
    // Rows r, u, f over the origin; RenderMatrix draws r red, u green and f blue.
    D3DXMATRIX axes(r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, f.x, f.y, f.z, 0, o.x, o.y, o.z, 1);
    RenderMatrix(&axes, size);
}

void CCamera::RenderWithViewFrustum(float size, uint32_t colour) {
    Render(size);
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &matrix);
    // Corner k: x from bit 0, y from bit 1, depth from bit 2.
    D3DXVECTOR3 corner[8];
    // Example: k = 5 (bits 0 and 2) is x 1, y -1 on the far plane.
    for (int k = 0; k < 8; ++k) corner[k] = ClipCorner(inverse, k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : 0);
    // Each edge joins corners differing in one bit and is drawn once, from the corner where that
    // bit is clear: 8 × 3 / 2 = 12 edges.
    for (int k = 0; k < 8; ++k)
        for (int bit : {1, 2, 4})
            if (!(k & bit)) Render3DLine(corner[k], corner[k | bit], colour);
}

void CCameraTarget::CalcViewMatrix() {
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXMatrixLookAtRH(&viewMatrix, &origin, &target, &up);
    // Negating the third column makes depth positive in front of the camera, the left-handed form
    // CalcProjectionMatrix expects.
    viewMatrix._13 = -viewMatrix._13;
    viewMatrix._23 = -viewMatrix._23;
    viewMatrix._33 = -viewMatrix._33;
    viewMatrix._43 = -viewMatrix._43;
    const float c = std::cos(roll), s = std::sin(roll);
    // A turn about the view's depth axis by roll radians, applied after the look-at, so the
    // picture turns about the line of sight.
    const D3DXMATRIX rollMatrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    D3DXMatrixMultiply(&viewMatrix, &viewMatrix, &rollMatrix);
    // Rebuilds the translation from the rolled axes, -(column i · origin), so origin maps to
    // view-space zero.
    for (int i = 0; i < 3; ++i)
        viewMatrix.m[3][i] =
            -(viewMatrix.m[0][i] * origin.x + viewMatrix.m[1][i] * origin.y + viewMatrix.m[2][i] * origin.z);
    D3DXMatrixInverse(&viewInverse, nullptr, &viewMatrix);
}

CCameraDescent::CCameraDescent() = default;

CCameraDescent::~CCameraDescent() = default;

// viewInverse is not copied, so CalcOrigin on this camera reads its old inverse until
// CalcViewMatrix runs.
CCameraDescent& CCameraDescent::operator=(const CCameraDescent& other) {
    if (this == &other) return *this;
    vAngle = other.vAngle;
    hAngle = other.hAngle;
    farPlane = other.farPlane;
    nearPlane = other.nearPlane;
    vZoom = other.vZoom;
    hZoom = other.hZoom;
    zoom = other.zoom;
    matrix = other.matrix;
    viewMatrix = other.viewMatrix;
    projMatrix = other.projMatrix;
    o = other.o;
    r = other.r;
    f = other.f;
    u = other.u;
    froll = other.froll;
    uroll = other.uroll;
    rroll = other.rroll;
    return *this;
}

uint32_t CCameraDescent::CheckRecord(const char* record, uint64_t available, std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return 0u;
    };
    // At least the header and the name's zero byte must be present.
    if (available < recordHeader + 1) return fail("the data ends inside a camera record");
    // strnlen stops at the end of the data; a name without a zero byte gives pos = available + 1
    // and fails the next check.
    const size_t n = strnlen(record + recordHeader, available - recordHeader);
    uint64_t pos = recordHeader + n + 1;
    if (pos > available) return fail("the data ends inside a camera name");
    const std::string name(record + recordHeader, n);
    if (available - pos < 4) return fail("camera '" + name + "': the data ends inside its zoom");
    // The marker takes 4 bytes and two more zooms 8; all 12 are bounded by the next check.
    // Example: name "cam" gives pos 12, one zoom 16, unused bytes 24, then the controller.
    pos += ReadF32(record + pos) == twoZooms ? 12 : 4;
    if (available < pos + unusedBytes) return fail("camera '" + name + "': the data ends inside its zoom");
    pos += unusedBytes;
    std::string controllerWhy;
    const uint32_t size = CControler::CheckRecord(record + pos, available - pos, &controllerWhy);
    if (!size) return fail("camera '" + name + "': " + controllerWhy);
    return static_cast<uint32_t>(pos + size);
}

int CCameraDescent::Load(char* record, const char* end) {
    std::string why;
    // end at or before record counts as 0 bytes, which CheckRecord refuses.
    if (!CheckRecord(record, end > record ? static_cast<uint64_t>(end - record) : 0, &why)) {
        if (CLogFile* log = EngineLog()) log->LogError("Corrupt camera record: %s\n", why.c_str());
        return -1;
    }
    CRecordReader r(record, end);
    r.Skip(recordHeader, "camera header");
    name = r.CString("camera name");
    CLogFile* log = EngineLog();
    if (log) {
        log->Log("%s", name.c_str());
        // Pads with spaces to column 20, counting the log's indent.
        for (int i = log->GetIndent() + static_cast<int>(name.size()); i < 20; ++i) log->LogRaw(" ");
    }
    const float z1 = r.F32("camera zoom");
    float h = z1, v = z1;
    // Only the exact value twoZooms marks separate zooms; any other value is used for both.
    if (z1 == twoZooms) {
        h = r.F32("camera zoom");
        v = r.F32("camera zoom");
    }
    SetHFov(h);
    SetVFov(v);
    // Loaded cameras get these planes whatever Planes set before.
    nearPlane = 10;
    farPlane = 30000;
    r.Skip(unusedBytes, "camera record");
    const size_t pos = r.Offset();

    controler.Reset();
    CControler* loaded = nullptr;
    uint32_t controlerSize;  // the camera record was checked whole before it is loaded
    // The controller record's second 32-bit word is its length; the reader below is bounded by it.
    std::memcpy(&controlerSize, record + pos + sizeof(uint32_t), sizeof controlerSize);
    CRecordReader controlerRecord(record + pos, record + pos + controlerSize);
    const int size = CControlerLoader::LoadControler(&loaded, controlerRecord);
    if (loaded && loaded->GetType() == 1) {
        // Adopt keeps the reference the loader returned without adding one.
        controler = ComPtr<CControler_RotPos_Sampled>::Adopt(static_cast<CControler_RotPos_Sampled*>(loaded));
    } else if (loaded) {
        // Only a sampled rotation-and-position path drives a camera.
        if (log) log->LogRaw("(path of controller type %i ignored) ", loaded->GetType());
        loaded->Release();
    }
    if (log) log->LogRaw("- CCameraDescent\n");
    // Poses at time 0 when a controller was kept; the rolls are applied only in Go.
    SetAnim(0);
    CalcMatrices();
    return static_cast<int>(pos) + size;
}

void CCameraDescent::SetAnim(float t) {
    if (!controler) return;
    TRotPosData pose;
    controler->GetRotPos(t, pose);
    o = pose.pos;
    SetRotation(pose.rot);
}

void CCameraDescent::Go() {
    // The rolls overwrite the stored axes and stay set, so each Go turns the camera again: a roll
    // of 0.01 turns it 0.01 radians per call.
    UpdateRUF();
    CCamera::Go();
}

void CCameraDescent::CalcViewMatrix() {
    // Axes as columns and translation -(axis · o) project world points onto r, u and f; with the
    // default axes world y becomes view depth and world z view up.
    viewMatrix = D3DXMATRIX(r.x, u.x, f.x, 0, r.y, u.y, f.y, 0, r.z, u.z, f.z, 0, -D3DXVec3Dot(&r, &o),
                            -D3DXVec3Dot(&u, &o), -D3DXVec3Dot(&f, &o), 1);
    D3DXMatrixInverse(&viewInverse, nullptr, &viewMatrix);
}

void CCameraDescent::SetAxis(const D3DXVECTOR3& right, const D3DXVECTOR3& forward, const D3DXVECTOR3& up) {
    r = right;
    f = forward;
    u = up;
}

void CCameraDescent::Slide(float forward, float up, float right) { o += forward * f + up * u + right * r; }

void CCameraDescent::SetRotation(const D3DXQUATERNION& q) {
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    // f is the negated third row, so the identity rotation gives r (1,0,0), u (0,1,0) and f
    // (0,0,-1).
    r = {m._11, m._12, m._13};
    u = {m._21, m._22, m._23};
    f = {-m._31, -m._32, -m._33};
}

D3DXQUATERNION CCameraDescent::GetRotation() const {
    // The same rows as SetRotation, so the two round-trip while the axes are orthonormal.
    const D3DXMATRIX m(r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, -f.x, -f.y, -f.z, 0, 0, 0, 0, 1);
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &m);
    return q;
}

void CCameraDescent::UpdateRUF() {
    if (rroll == 0 && froll == 0 && uroll == 0) return;
    D3DXMATRIX x, y, z, turn;
    D3DXMatrixRotationX(&x, rroll);
    D3DXMatrixRotationY(&y, froll);
    D3DXMatrixRotationZ(&z, uroll);
    D3DXMatrixMultiply(&turn, &x, &y);
    D3DXMatrixMultiply(&turn, &turn, &z);
    // Row i of the turn is unit vector i turned; its components are taken
    // along the camera's axes (x along r, y along f, z along u).
    const D3DXVECTOR3 axes[3] = {r, f, u};
    D3DXVECTOR3* out[3] = {&r, &f, &u};
    // Only uroll = a gives r' = cos a·r + sin a·f and f' = -sin a·r + cos a·f, u unchanged. Each
    // axis is normalised, not made orthogonal again.
    for (int i = 0; i < 3; ++i) {
        D3DXVECTOR3 v = turn.m[i][0] * axes[0] + turn.m[i][1] * axes[1] + turn.m[i][2] * axes[2];
        D3DXVec3Normalize(out[i], &v);
    }
}

void CCameraDescent::SetControler(CControler_RotPos_Sampled* c) { controler = ComPtr<CControler_RotPos_Sampled>(c); }

void CCameraDescent::Reset() {
    // Matrices are not recomputed; Go or CalcMatrices picks up the new pose.
    o = {0, 0, 0};
    r = {1, 0, 0};
    f = {0, 1, 0};
    u = {0, 0, 1};
    froll = uroll = rroll = 0;
    // Others may hold the same controller: only this camera's reference goes.
    SetControler(nullptr);
}
