/*
 * Checks the camera classes against hand-worked numbers. It covers default angles and how fov
 * factors rescale them, view and projection matrices on the camera and on the device, picking rays
 * and the six frustum planes. It also covers the 2D zoom folded into the device projection, target
 * cameras with roll, free-camera axes and rolls, sharing of a reference-counted path controller,
 * and loading camera records, including how cut ones are refused. Each test builds its own camera
 * on the null-device fixture and calls Go before checking anything the device or the rolls depend
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/core/NodeLoader.h"

namespace {

// Tangents of half the default horizontal angle (60°) and half the vertical one (45°); they set
// the projection scales and the ray offsets at the picture edges.
const float kTan30 = std::tan(D3DXToRadian(30.0f));
const float kTan22 = std::tan(D3DXToRadian(22.5f));

D3DXQUATERNION About(D3DXVECTOR3 axis, float angle) {
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, angle);
    return q;
}

// Wraps the out-parameter form so expected points can be compared inline; the result is in
// projected coordinates, so depth 50 straight ahead maps to z 0 and depth 30000 to z 1.
D3DXVECTOR3 Transformed(const CCamera& camera, const D3DXVECTOR3& p) {
    D3DXVECTOR3 out;
    camera.GetTransformedPoint(&out, &p);
    return out;
}

// Cameras with the null device as ei's device.
class CameraTest : public NullDeviceTest {
protected:
    // Reads back what the camera wrote to the device, as a D3DXMATRIX so it compares directly with
    // the camera's own matrices.
    D3DXMATRIX DeviceTransform(D3DTRANSFORMSTATETYPE which) {
        D3DMATRIX m;
        device->GetTransform(which, &m);
        return D3DXMATRIX(m);
    }
};

}  // namespace

TEST_F(CameraTest, DefaultsAndZoomFactors) {
    CCameraDescent camera;
    EXPECT_EQ(1.0f, camera.GetFov());
    EXPECT_NEAR(45.0f, D3DXToDegree(camera.GetVAngle()), 1e-4f);
    EXPECT_NEAR(60.0f, D3DXToDegree(camera.GetHAngle()), 1e-4f);
    EXPECT_EQ(50.0f, camera.GetNearPlane());
    EXPECT_EQ(30000.0f, camera.GetFarPlane());
    D3DXVECTOR3 r;
    camera.GetR(&r);
    EXPECT_EQ(D3DXVECTOR3(1, 0, 0), r);

    // SetFov divides both tangents: the vertical angle becomes 2·atan(tan22.5° / 2) ≈ 23.40° and
    // the horizontal 2·atan(tan30° / 2) ≈ 32.20°.
    camera.SetFov(2);
    EXPECT_EQ(2.0f, camera.GetFov());
    EXPECT_EQ(2.0f, camera.GetHFov());
    EXPECT_NEAR(23.4018f, D3DXToDegree(camera.GetVAngle()), 1e-3f);
    EXPECT_NEAR(32.2042f, D3DXToDegree(camera.GetHAngle()), 1e-3f);
    // Setting only the vertical factor back to 1 restores the 45° vertical angle, while GetFov
    // still reports the 2 given to SetFov.
    camera.SetVFov(1);
    EXPECT_NEAR(45.0f, D3DXToDegree(camera.GetVAngle()), 1e-4f);
    EXPECT_EQ(2.0f, camera.GetFov());

    camera.Planes(100, 20);  // near beyond far: nothing changes
    EXPECT_EQ(50.0f, camera.GetNearPlane());
    camera.Planes(10, 20);
    EXPECT_EQ(10.0f, camera.GetNearPlane());
    EXPECT_EQ(20.0f, camera.GetFarPlane());
}

TEST_F(CameraTest, ProjectionDepthsAndScreenPoints) {
    // At the origin, looking along +y, z up.
    CCameraDescent camera;
    // Go builds the matrices, hands them to the device and stores this camera in ei.camera.
    camera.Go();
    EXPECT_EQ(&camera, ei.camera);

    // The view matrix swaps y and z: world y becomes view depth and world z view up, which is how
    // this camera looks along +y with z up.
    const D3DXMATRIX view(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    ExpectMatrixNear(view, *camera.GetViewMatrix());
    // Depth scale far/(far − near) = 30000/29950; with the −q·near translation, a point at depth
    // 50 projects to z 0 and one at 30000 to z 1.
    const float q = 30000.0f / 29950.0f;
    const D3DXMATRIX projection(1 / kTan30, 0, 0, 0, 0, 1 / kTan22, 0, 0, 0, 0, q, 1, 0, 0, -q * 50, 0);
    ExpectMatrixNear(projection, *camera.GetProjMatrix());
    ExpectMatrixNear(view, DeviceTransform(D3DTS_VIEW));
    ExpectMatrixNear(projection, DeviceTransform(D3DTS_PROJECTION));

    EXPECT_FLOAT_EQ(50.0f, camera.GetDistance({0, 50, 0}));  // the near plane straight ahead
    // GetDistance is depth along the view direction, so a point 20 units behind the eye gives −20
    // whatever its sideways offset.
    EXPECT_FLOAT_EQ(-20.0f, camera.GetDistance({5, -20, 7}));
    ExpectVectorNear({0, 0, 0}, Transformed(camera, {0, 50, 0}));
    ExpectVectorNear({0, 0, 1}, Transformed(camera, {0, 30000, 0}), 1e-4f);
    // The right edge of the picture at half the horizontal angle, the top edge at half the vertical one.
    ExpectVectorNear({1, 0, (100 * q - 50 * q) / 100}, Transformed(camera, {100 * kTan30, 100, 0}));
    ExpectVectorNear({0, 1, (100 * q - 50 * q) / 100}, Transformed(camera, {0, 100, 100 * kTan22}));
    ExpectVectorNear({0, 0, 0}, camera.CalcOrigin());
}

TEST_F(CameraTest, PickingRays) {
    CCameraDescent camera;
    // The axes are read back rather than hard-coded, so the ray checks depend only on how GetRay
    // combines them.
    camera.SetRotation(About({0, 0, 1}, D3DX_PI / 2) * About({1, 0, 0}, D3DX_PI / 2));
    camera.SetO(10, 20, 30);
    camera.Go();
    D3DXVECTOR3 f, r, u;
    camera.GetF(&f);
    camera.GetR(&r);
    camera.GetU(&u);

    // GetRay(x, y) returns f + x·tan30·r − y·tan22.5·u without normalizing, so the picture centre
    // gives f itself.
    ExpectVectorNear(f, camera.GetRay(0, 0));
    // Right by half the horizontal angle; down (y grows downwards) by half the vertical one.
    ExpectVectorNear(f + kTan30 * r, camera.GetRay(1, 0));
    ExpectVectorNear(f - kTan22 * u, camera.GetRay(0, 1));
    // Worked case: x = −0.5 takes half the right offset leftwards, and y = −0.25 takes a quarter
    // of the vertical offset upwards, since y grows downwards.
    ExpectVectorNear(f - 0.5f * kTan30 * r + 0.25f * kTan22 * u, camera.GetRay(-0.5f, -0.25f));
    // The eye set with SetO comes back from CalcOrigin after the rotation, within float tolerance.
    ExpectVectorNear({10, 20, 30}, camera.CalcOrigin(), 1e-4f);
}

TEST_F(CameraTest, ViewFrustumPlanes) {
    CCameraDescent camera;
    camera.Planes(10, 1000);
    camera.Go();
    const TViewFrustum& fr = *camera.GetViewFrustum();
    // Side normals lean forward by the half-angles: the left normal (cos30, sin30, 0) is
    // perpendicular to the left edge direction (−sin30, cos30, 0).
    const float c30 = std::cos(D3DXToRadian(30.0f)), s30 = 0.5f;
    const float c22 = std::cos(D3DXToRadian(22.5f)), s22 = std::sin(D3DXToRadian(22.5f));
    struct Plane {
        int i;
        D3DXVECTOR3 normal;
        float distance;
    };
    // Normals point inwards; the side planes pass through the eye.
    const Plane expected[] = {
        {TViewFrustum::left, {c30, s30, 0}, 0},    {TViewFrustum::right, {-c30, s30, 0}, 0},
        {TViewFrustum::nearPlane, {0, 1, 0}, -10}, {TViewFrustum::farPlane, {0, -1, 0}, 1000},
        {TViewFrustum::top, {0, s22, -c22}, 0},    {TViewFrustum::bottom, {0, s22, c22}, 0},
    };
    // A point p is inside a plane when normal·p + distance > 0, so the near plane (+y, −10) keeps
    // y > 10 and the far plane (−y, 1000) keeps y < 1000.
    for (const Plane& p : expected) {
        SCOPED_TRACE(p.i);
        ExpectVectorNear(p.normal, fr.normal[p.i], 1e-4f);
        EXPECT_NEAR(p.distance, fr.distance[p.i], 1e-2f);
    }

    // Moved and turned: a point inside is inside every plane, points beyond each face outside that one.
    camera.SetO(100, 0, 0);
    camera.SetRotation(About({0, 0, 1}, D3DX_PI / 2) * About({1, 0, 0}, D3DX_PI / 2));
    camera.Go();
    D3DXVECTOR3 f, r, u;
    camera.GetF(&f);
    camera.GetR(&r);
    camera.GetU(&u);
    const D3DXVECTOR3 eye(100, 0, 0);
    // Positive means inside plane i, by the same rule as the table above.
    auto side = [&](int i, const D3DXVECTOR3& p) { return D3DXVec3Dot(&fr.normal[i], &p) + fr.distance[i]; };
    const D3DXVECTOR3 inside = eye + 500 * f;
    for (int i = 0; i < 6; ++i) EXPECT_GT(side(i, inside), 0) << i;
    // 5 units ahead lies before the near plane at 10; 1001 lies past the far plane at 1000.
    EXPECT_LT(side(TViewFrustum::nearPlane, eye + 5 * f), 0);
    EXPECT_LT(side(TViewFrustum::farPlane, eye + 1001 * f), 0);
    // At depth 500 the half-width is 500·tan30 ≈ 288.7 and the half-height 500·tan22.5 ≈ 207.1, so
    // 400 sideways or 300 vertically leaves the frustum through that one face.
    EXPECT_LT(side(TViewFrustum::left, inside - 400 * r), 0);
    EXPECT_LT(side(TViewFrustum::right, inside + 400 * r), 0);
    EXPECT_LT(side(TViewFrustum::top, inside + 300 * u), 0);
    EXPECT_LT(side(TViewFrustum::bottom, inside - 300 * u), 0);
}

TEST_F(CameraTest, TwoDimensionalZoom) {
    CCameraDescent camera;
    // Scale 1 with no offset counts as no zoom.
    camera.SetZoom(0, 0, 1, 1);
    EXPECT_FALSE(camera.ZoomOn());
    camera.SetZoom(0.5f, 0.25f, 2, 3);
    EXPECT_TRUE(camera.ZoomOn());
    // After projection, x is scaled by 2 and y by 3, then x is shifted by −0.5 (the x offset
    // negated) and y by +0.25 (the y offset as given).
    const D3DXMATRIX zoom(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, -0.5f, 0.25f, 0, 1);
    camera.Go();
    // The projection on the device carries the zoom; the camera's own does not.
    D3DXMATRIX zoomed;
    // D3DX multiplies row vectors, so the camera's projection applies first and the zoom second.
    D3DXMatrixMultiply(&zoomed, camera.GetProjMatrix(), &zoom);
    ExpectMatrixNear(zoomed, DeviceTransform(D3DTS_PROJECTION));
    // Straight ahead lands at the offset; the right edge at 2 - 0.5.
    ExpectVectorNear({-0.5f, 0.25f, 0}, Transformed(camera, {0, 50, 0}));
    // The right edge x = 1 becomes 2·1 − 0.5 = 1.5.
    EXPECT_NEAR(1.5f, Transformed(camera, {100 * kTan30, 100, 0}).x, 1e-5f);
    camera.SetZoom(0, 0, 1, 1);
    // GetTransformedPoint follows the new zoom without another Go.
    EXPECT_NEAR(1.0f, Transformed(camera, {100 * kTan30, 100, 0}).x, 1e-5f);
}

TEST_F(CameraTest, TargetCameraLooksAtItsTargetWithRoll) {
    auto camera = std::make_unique<CCameraTarget>();
    EXPECT_EQ(2, camera->GetType());
    // A default target camera sits at (100, 0, 0) and looks at the origin, so forward is −x and
    // right is +y with z up.
    camera->Go();
    D3DXVECTOR3 r, f, u;
    camera->GetR(&r);
    camera->GetF(&f);
    camera->GetU(&u);
    ExpectVectorNear({0, 1, 0}, r);  // looking along -x, z up
    ExpectVectorNear({-1, 0, 0}, f);
    ExpectVectorNear({0, 0, 1}, u);
    ExpectVectorNear({100, 0, 0}, camera->CalcOrigin(), 1e-4f);
    EXPECT_NEAR(100.0f, camera->GetDistance({0, 0, 0}), 1e-4f);

    // A quarter roll about forward turns right to −z and up to +y; the eye and the target distance
    // stay as they were.
    camera->SetRoll(D3DX_PI / 2);
    camera->SetTarget(0, 0, 0);
    camera->Go();
    camera->GetR(&r);
    camera->GetU(&u);
    ExpectVectorNear({0, 0, -1}, r);
    ExpectVectorNear({0, 1, 0}, u);
    EXPECT_NEAR(100.0f, camera->GetDistance({0, 0, 0}), 1e-4f);
    ExpectVectorNear({100, 0, 0}, camera->CalcOrigin(), 1e-4f);

    // Destroying the camera that Go stored must clear ei.camera, or it would be left pointing at
    // freed memory.
    camera.reset();
    EXPECT_EQ(nullptr, ei.camera);  // the current camera clears itself
}

TEST_F(CameraTest, FreeCameraAxes) {
    CCameraDescent camera;
    // Default axes are r = +x, f = +y, u = +z. The first step moves one unit along forward to (0,
    // 1, 0). The second adds 2 along z and 3 along x, reaching (3, 1, 2), so Slide's arguments go
    // along forward, up and right.
    camera.Slide(1, 0, 0);
    ExpectVectorNear({0, 1, 0}, camera.GetO());
    camera.Slide(0, 2, 3);
    ExpectVectorNear({3, 1, 2}, camera.GetO());

    for (const D3DXQUATERNION& q : {About({0, 0, 1}, 0.7f), About({1, 2, 3}, -2.1f), nullRotation}) {
        camera.SetRotation(q);
        const D3DXQUATERNION back = camera.GetRotation();
        // q and −q are the same rotation, so the read-back may come with the opposite sign; the
        // dot product picks the sign that aligns them before comparing.
        const float sign = D3DXQuaternionDot(&q, &back) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(q.x, sign * back.x, 1e-5f);
        EXPECT_NEAR(q.w, sign * back.w, 1e-5f);
    }
    camera.SetRotation(nullRotation);  // the identity looks down -z
    ExpectVectorNear({1, 0, 0}, camera.GetR());
    ExpectVectorNear({0, 1, 0}, camera.GetU());
    ExpectVectorNear({0, 0, -1}, camera.GetF());

    // Rolls turn the axes at every Go: a quarter turn about up, twice.
    camera.SetAxis({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    // SetAxis takes right, forward and up. With forward +y and up +z, a quarter roll about up
    // sends r to +y and f to −x. The second Go applies it again, giving r = −x and f = −y.
    camera.SetUroll(D3DX_PI / 2);
    camera.Go();
    ExpectVectorNear({0, 1, 0}, camera.GetR());
    ExpectVectorNear({-1, 0, 0}, camera.GetF());
    camera.Go();
    ExpectVectorNear({-1, 0, 0}, camera.GetR());
    ExpectVectorNear({0, -1, 0}, camera.GetF());
    ExpectVectorNear({0, 0, 1}, camera.GetU());
    // About right: forward tips up.
    camera.SetUroll(0);
    camera.SetAxis({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    camera.SetRroll(D3DX_PI / 2);
    // UpdateRUF applies the pending roll without Go: a quarter turn about right sends f from +y to
    // +z and u from +z to −y.
    camera.UpdateRUF();
    ExpectVectorNear({1, 0, 0}, camera.GetR());
    ExpectVectorNear({0, 0, 1}, camera.GetF());
    ExpectVectorNear({0, -1, 0}, camera.GetU());

    CCameraDescent copy;
    copy.SetName("copy");
    copy.SetZoom(1, 1, 2, 2);
    camera.SetFov(3);
    // Assignment takes fov, position, axes and rolls, while the target keeps its own name and
    // still reports zoom on.
    copy = camera;
    EXPECT_EQ("copy", copy.GetName());
    EXPECT_TRUE(copy.ZoomOn());
    EXPECT_EQ(3.0f, copy.GetFov());
    ExpectVectorNear(camera.GetO(), copy.GetO());
    ExpectVectorNear(camera.GetU(), copy.GetU());
    EXPECT_EQ(camera.GetRroll(), copy.GetRroll());
}

TEST_F(CameraTest, PathControllerIsShared) {
    auto* path = new CControler_RotPos_Sampled;
    TRotPosData start{About({0, 0, 1}, D3DX_PI / 2) * About({1, 0, 0}, D3DX_PI / 2), {1, 2, 3}};
    TRotPosData end{start.rot, {11, 2, 3}};
    path->AddData(start);
    path->AddData(end);
    // The extra reference keeps the path alive for the test after the camera lets go; the final
    // Release balances it.
    path->AddRef();  // another holder

    {
        CCameraDescent camera;
        // SetControler takes its own reference, hence the count of 2.
        camera.SetControler(path);
        EXPECT_EQ(2u, path->GetRefCount());
        // Halfway between the two keys x is (1 + 11)/2 = 6, and the camera takes the keys' shared
        // rotation.
        camera.SetAnim(0.5f);
        ExpectVectorNear({6, 2, 3}, camera.GetO());
        CCameraDescent turned;
        turned.SetRotation(start.rot);
        ExpectVectorNear(turned.GetF(), camera.GetF());

        // Resetting lets go of this camera's reference only.
        camera.Reset();
        EXPECT_EQ(nullptr, camera.GetControler());
        EXPECT_EQ(1u, path->GetRefCount());
        ExpectVectorNear({0, 0, 0}, camera.GetO());
        ExpectVectorNear({0, 1, 0}, camera.GetF());
        camera.SetAnim(1);  // without a path nothing moves
        ExpectVectorNear({0, 0, 0}, camera.GetO());
        // Reattached so the destructor has a reference to drop.
        camera.SetControler(path);
    }
    EXPECT_EQ(1u, path->GetRefCount());  // the camera's destructor released its reference
    path->Release();
}

TEST_F(CameraTest, CameraRecords) {
    // Captures engine log output so the load message and the error lines can be compared.
    EngineLogCapture log;
    scenefile::TCameraRecord plain;
    plain.name = "cam1";
    plain.zoom = 2;
    plain.keys = {{nullRotation, {5, 6, 7}}, {nullRotation, {9, 6, 7}}};
    scenefile::TCameraRecord twoZooms = plain;
    // A zoom of −1 makes the record carry separate horizontal and vertical zooms, which shows as 8
    // more bytes.
    twoZooms.zoom = -1;
    twoZooms.hZoom = 2;
    twoZooms.vZoom = 0.5f;
    std::vector<char> a = scenefile::CameraRecord(plain);
    std::vector<char> b = scenefile::CameraRecord(twoZooms);
    EXPECT_EQ(a.size() + 8, b.size());

    CCameraDescent first, second;
    // Load returns the bytes it read and CheckRecord the record size, so both equal the whole
    // serialized record.
    EXPECT_EQ(static_cast<int>(a.size()), first.Load(a.data(), a.data() + a.size()));
    EXPECT_EQ(static_cast<int>(b.size()), second.Load(b.data(), b.data() + b.size()));
    EXPECT_EQ(a.size(), CCameraDescent::CheckRecord(a.data(), a.size(), nullptr));
    EXPECT_EQ("cam1", first.GetName());
    EXPECT_EQ(2.0f, first.GetHFov());
    EXPECT_EQ(2.0f, first.GetVFov());
    EXPECT_EQ(2.0f, second.GetHFov());
    EXPECT_EQ(0.5f, second.GetVFov());
    // A vertical zoom of 0.5 widens the angle to 2·atan(tan22.5° / 0.5) ≈ 79.3°.
    EXPECT_NEAR(2 * std::atan(kTan22 / 0.5f), second.GetVAngle(), 1e-6f);
    EXPECT_EQ(10.0f, first.GetNearPlane());  // loaded cameras see from 10
    EXPECT_EQ(30000.0f, first.GetFarPlane());
    ExpectVectorNear({5, 6, 7}, first.GetO());  // posed at the path's start
    ExpectVectorNear({0, 0, -1}, first.GetF());
    ASSERT_NE(nullptr, first.GetControler());
    // The loaded camera holds the only reference to the path it built.
    EXPECT_EQ(1u, first.GetControler()->GetRefCount());
    first.SetAnim(1);
    ExpectVectorNear({9, 6, 7}, first.GetO());
    // The log line pads the name to 20 characters (4 + 16 spaces) before "- CCameraDescent\n" (17
    // characters), 37 in all.
    EXPECT_EQ("cam1" + std::string(16, ' ') + "- CCameraDescent\n", log.Text().substr(0, 37));

    // Reading a record again replaces the path.
    CControler_RotPos_Sampled* old = first.GetControler();
    // The extra reference keeps the old path alive so the test can see that reloading released the
    // camera's reference.
    old->AddRef();
    first.Load(b.data(), b.data() + b.size());
    EXPECT_NE(old, first.GetControler());
    EXPECT_EQ(1u, old->GetRefCount());
    old->Release();

    struct Case {
        const char* what;
        size_t size;
        const char* why;
    };
    // Each size cuts the first record short at a different point; CheckRecord then returns 0 and
    // fills in the reason.
    const Case cases[] = {
        {"head", 6, "the data ends inside a camera record"},
        {"name", 10, "the data ends inside a camera name"},
        {"zoom", 15, "camera 'cam1': the data ends inside its zoom"},
        {"skipped run", 20, "camera 'cam1': the data ends inside its zoom"},
        {"controller", a.size() - 1, "camera 'cam1': controller record of 68 bytes where 67 are left"},
    };
    CControler_RotPos_Sampled* path = second.GetControler();
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(0u, CCameraDescent::CheckRecord(a.data(), c.size, &why)) << c.what;
        EXPECT_EQ(c.why, why) << c.what;
        // Loading refuses the same cut, says why and keeps the camera as it was.
        const size_t logged = log.Text().size();
        // Load returns −1 on a cut record and logs the same reason with an error prefix.
        EXPECT_EQ(-1, second.Load(a.data(), a.data() + c.size)) << c.what;
        EXPECT_EQ(std::string("error: Corrupt camera record: ") + c.why + "\n", log.Text().substr(logged)) << c.what;
        // The camera keeps the vertical zoom and the path from its earlier successful load.
        EXPECT_EQ(0.5f, second.GetVFov()) << c.what;
        EXPECT_EQ(path, second.GetControler()) << c.what;
    }
}
