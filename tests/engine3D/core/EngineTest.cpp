/*
 * Tests the shared engine interface `ei` and CEngine3D on a null device: the clocks, the
 * render-queue comparators (including NaN and infinite depths), queue capacity, preprocessing a
 * scene tree into the solid and transparent queues, scene switching and clearing, log output and
 * sound messages. The EngineTest fixture builds an 800x600 engine and publishes a default camera
 * in ei. Each Probe node writes its name into `drawn` when rendered, so a test can compare the
 * drawing order with the order it expects. ei outlives each test, so TearDown zeroes its camera
 * and queue counts before the engine and device go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/E3DSoundMessage.h"
#include "engine3D/core/lights.h"
#include "framework/MessageDispatcher.h"

namespace {

// Non-finite depths, so the comparator cases can check that ordering stays consistent when a depth
// is NaN or infinite.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        device = MakeNullDevice(800, 600);
        engine = std::make_unique<CEngine3D>(nullptr, device);
        ei.camera = &camera;  // identity view: depth is z
    }
    // The queue counts are zeroed because entries still queued point at Probe nodes that `nodes`
    // destroys with the fixture.
    void TearDown() override {
        ei.camera = nullptr;
        ei.renderObjNum = ei.renderTransparentObjNum = 0;
        engine.reset();
        device->Release();
    }

    // The fixture owns the node. Transparency decides which queue AddNodeToRenderQueue uses; the
    // layer and the material sort id outrank depth in the comparators.
    CProbeNode* Probe(const std::string& name, bool transparent = false, int layer = 0, int sortId = 0) {
        nodes.push_back(std::make_unique<CProbeNode>(name, &drawn));
        CProbeNode* n = nodes.back().get();
        n->SetTransparency(transparent);
        n->SetRenderingLayer(layer);
        n->SetMaterialSortId(sortId);
        return n;
    }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    CCamera camera;
    std::vector<std::string> drawn;
    std::vector<std::unique_ptr<CProbeNode>> nodes;
};

// Maps a comparator result to -1, 0 or 1 so the checks do not depend on its magnitude; for
// example, Sign(-7) = 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST(EngineInterface, Clocks) {
    CEngineInterface e;
    EXPECT_EQ(2u, e.cullMode);
    EXPECT_EQ(1u, e.lighting);
    EXPECT_EQ(1u, e.zEnable);
    EXPECT_EQ(0u, e.fogEnable);
    ASSERT_NE(nullptr, e.messages);

    e.SetTime(2.0);
    e.SetTime(2.5);
    EXPECT_DOUBLE_EQ(2.5, e.time);
    EXPECT_DOUBLE_EQ(0.5, e.timeDelta);
    // SetTimeBack moves the clock to 10 and reports no delta. The later reading of 4.0 lies below
    // that, so it becomes the new time with a delta of 0 rather than -6.
    e.SetTimeBack(10.0);
    EXPECT_DOUBLE_EQ(0.0, e.timeDelta);
    e.SetTime(4.0);  // a reading below the current time
    EXPECT_DOUBLE_EQ(4.0, e.time);
    EXPECT_DOUBLE_EQ(0.0, e.timeDelta);

    e.SetTime2(10.0);
    e.SetTime2(4.0);
    EXPECT_DOUBLE_EQ(-6.0, e.timeDelta2);  // the second clock is not clamped

    // After a reset the clock continues from the current time.
    e.SetTime(1000.0);
    e.ResetTimer();
    EXPECT_DOUBLE_EQ(0.0, e.timeDelta);
    // With no argument SetTime reads the running timer, so the checks allow up to one second of
    // real time past 1000.
    e.SetTime();
    EXPECT_GE(e.time, 1000.0);
    EXPECT_LT(e.time, 1001.0);
    EXPECT_LT(e.timeDelta, 1.0);
}

// The transparent queue's default comparator is the engine's own; it is reached
// through the engine object.
TEST_F(EngineTest, ComparatorsOrderKeysAsSpecified) {
    const TRenderObjCompare compareRenderObjLayerDepth = engine->transparentDepthFunc;
    EXPECT_EQ(compareRenderObjLayerMaterialDepth, engine->solidDepthFunc);
    // Fields are in the order depth, sortId, layer. Every node is null because the comparators
    // only read the keys.
    auto E = [](float depth, int sortId, int layer) { return TRenderObj{depth, sortId, layer, nullptr}; };
    // Each case gives the expected sign of compare(lhs, rhs). For example, "solid layer first"
    // compares layer 1 with layer 2 and gets -1 even though depth (0 vs 9) and sortId (9 vs 0)
    // point the other way. The extreme ids check that the order still holds at both ends of the
    // int range, where a difference of the two ids would overflow. The transparent comparator puts
    // higher layers and nearer depths first; the render test shows how that queue is then drawn.
    struct Case {
        const char* what;
        TRenderObjCompare compare;
        TRenderObj lhs, rhs;
        int sign;
    } cases[] = {
        {"depth", compareRenderObjDepth, E(1, 9, 9), E(2, 0, 0), -1},
        {"depth equal", compareRenderObjDepth, E(1, 9, 9), E(1, 0, 0), 0},
        {"depth signed zeros", compareRenderObjDepth, E(-0.0f, 0, 0), E(0.0f, 0, 0), 0},
        {"depth NaN last", compareRenderObjDepth, E(kNaN, 0, 0), E(kInf, 0, 0), 1},
        {"depth NaN equal", compareRenderObjDepth, E(kNaN, 0, 0), E(kNaN, 0, 0), 0},
        {"material first", compareRenderObjMaterialDepth, E(9, 3, 0), E(1, 5, 0), -1},
        {"material then depth", compareRenderObjMaterialDepth, E(2, 3, 0), E(1, 3, 0), 1},
        {"material extreme ids", compareRenderObjMaterialDepth, E(0, INT32_MIN, 0), E(0, INT32_MAX, 0), -1},
        {"solid layer first", compareRenderObjLayerMaterialDepth, E(0, 9, 1), E(9, 0, 2), -1},
        {"solid sort id 3 before 5", compareRenderObjLayerMaterialDepth, E(9, 3, 0), E(1, 5, 0), -1},
        {"solid sort id 5 after 3", compareRenderObjLayerMaterialDepth, E(1, 5, 0), E(9, 3, 0), 1},
        {"solid depth last", compareRenderObjLayerMaterialDepth, E(1, 3, 0), E(2, 3, 0), -1},
        {"solid all equal", compareRenderObjLayerMaterialDepth, E(1, 3, 0), E(1, 3, 0), 0},
        {"solid NaN depth", compareRenderObjLayerMaterialDepth, E(kNaN, 3, 0), E(1, 3, 0), 1},
        {"transparent layer descending", compareRenderObjLayerDepth, E(0, 0, 1), E(0, 0, 0), -1},
        {"transparent depth ascending", compareRenderObjLayerDepth, E(1, 0, 0), E(2, 9, 0), -1},
        {"transparent equal", compareRenderObjLayerDepth, E(1, 0, 0), E(1, 9, 0), 0},
        {"transparent NaN", compareRenderObjLayerDepth, E(5, 0, 0), E(kNaN, 0, 0), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.sign, Sign(c.compare(&c.lhs, &c.rhs))) << c.what;
}

// Builds 7 depths x 2 sort ids x 2 layers = 28 entries. For each comparator it checks that an
// entry compares equal to itself, that swapping the operands flips the sign, and that <= is
// transitive over all 28^3 = 21952 triples. Only then does sorting a queue that holds NaN depths
// give a consistent order.
TEST_F(EngineTest, ComparatorsAreStrictTotalOrdersWithNaN) {
    const TRenderObjCompare compareRenderObjLayerDepth = engine->transparentDepthFunc;
    std::vector<TRenderObj> entries;
    for (float depth : {kNaN, -kInf, -1.0f, -0.0f, 0.0f, 2.0f, kInf})
        for (int sortId : {-2, 3})
            for (int layer : {0, 1}) entries.push_back({depth, sortId, layer, nullptr});
    for (TRenderObjCompare compare : {compareRenderObjDepth, compareRenderObjMaterialDepth,
                                      compareRenderObjLayerMaterialDepth, compareRenderObjLayerDepth}) {
        for (const TRenderObj& a : entries) {
            EXPECT_EQ(0, compare(&a, &a));
            for (const TRenderObj& b : entries) {
                int ab = Sign(compare(&a, &b));
                ASSERT_EQ(-ab, Sign(compare(&b, &a)));
                for (const TRenderObj& c : entries) {
                    int bc = Sign(compare(&b, &c));
                    if (ab <= 0 && bc <= 0) {
                        ASSERT_LE(Sign(compare(&a, &c)), 0) << "not transitive";
                    }
                }
            }
        }
    }
}

TEST_F(EngineTest, SolidAndTransparentNodesAreDrawnInQueueOrder) {
    // Solid: layer, then material, then near to far; equal keys keep their queueing order.
    ei.AddNodeToRenderQueue(Probe("s-far"), 50.0f);
    ei.AddNodeToRenderQueue(Probe("s-kNaN"), kNaN);
    ei.AddNodeToRenderQueue(Probe("s-near"), 10.0f);
    ei.AddNodeToRenderQueue(Probe("s-equal-1"), 20.0f);
    ei.AddNodeToRenderQueue(Probe("s-equal-2"), 20.0f);
    ei.AddNodeToRenderQueue(Probe("s-mat1", false, 0, 1), 1.0f);
    ei.AddNodeToRenderQueue(Probe("s-layer-1", false, -1, 7), 90.0f);
    // Transparent: lowest layer first, far to near within a layer.
    ei.AddNodeToRenderQueue(Probe("t-near", true), 5.0f);
    ei.AddNodeToRenderQueue(Probe("t-kNaN", true), kNaN);
    ei.AddNodeToRenderQueue(Probe("t-far", true), 40.0f);
    ei.AddNodeToRenderQueue(Probe("t-top", true, 1), 99.0f);
    ei.AddNodeToRenderQueue(Probe("t-equal-1", true), 20.0f);
    ei.AddNodeToRenderQueue(Probe("t-equal-2", true), 20.0f);
    // Seven nodes are opaque and six are flagged transparent; the flag alone picks the queue.
    EXPECT_EQ(7u, ei.renderObjNum);
    EXPECT_EQ(6u, ei.renderTransparentObjNum);

    engine->RenderScene();
    // Solid: s-layer-1 (layer -1) comes first although it is farthest. s-mat1 (sortId 1) comes
    // after every sortId-0 node although it is nearest. NaN follows depth 50, and the equal depths
    // keep the order they were queued in. Transparent: the comparator sorts higher layers and
    // nearer depths first, and this queue is drawn from its end. So t-top comes last, NaN first,
    // far comes before near, and the equal pair comes out reversed.
    EXPECT_EQ((std::vector<std::string>{"s-layer-1", "s-near", "s-equal-1", "s-equal-2", "s-far", "s-kNaN", "s-mat1",
                                        "t-kNaN", "t-far", "t-equal-2", "t-equal-1", "t-near", "t-top"}),
              drawn);
    // One RenderScene call counts one frame. The depth-write state is expected back on TRUE once
    // rendering returns.
    EXPECT_EQ(1u, engine->frameCounter);
    DWORD zwrite = 0;
    device->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
    EXPECT_EQ(DWORD(TRUE), zwrite);
}

// Without comparators nothing is sorted. The solid depths are 10 - 'a' = -87, -88 and -89, which
// ascending would give c, b, a, yet a, b, c are drawn. The transparent pair comes out reversed
// because that queue is drawn from its end.
TEST_F(EngineTest, WithoutComparatorsQueuesAreDrawnAsQueued) {
    engine->SetSolidDepthFunc(nullptr);
    engine->SetTransparentDepthFunc(nullptr);
    for (const char* n : {"a", "b", "c"}) ei.AddNodeToRenderQueue(Probe(n), 10.0f - n[0]);
    for (const char* n : {"x", "y"}) ei.AddNodeToRenderQueue(Probe(n, true), 0.0f);
    engine->RenderScene();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "y", "x"}), drawn);
}

// The queue holds 50000 entries. The loop fills 49999 of them and `last` takes index 49999. A
// further add is dropped rather than overwriting the final entry, and the transparent queue keeps
// its own count.
TEST_F(EngineTest, AFullQueueDropsFurtherNodes) {
    CProbeNode* solid = Probe("solid");
    CProbeNode* last = Probe("last");
    CProbeNode* glass = Probe("glass", true);
    for (uint32_t i = 0; i + 1 < CEngineInterface::maxRenderObjs; ++i) ei.AddNodeToRenderQueue(solid, 1.0f);
    ei.AddNodeToRenderQueue(last, 1.0f);
    EXPECT_EQ(50000u, ei.renderObjNum);
    ei.AddNodeToRenderQueue(solid, 2.0f);  // dropped
    EXPECT_EQ(50000u, ei.renderObjNum);
    EXPECT_EQ(last, ei.renderQueue[49999].node);
    EXPECT_EQ(0u, ei.renderTransparentObjNum);  // the other queue is unaffected
    ei.AddNodeToRenderQueue(glass, 1.0f);
    EXPECT_EQ(1u, ei.renderTransparentObjNum);
}

TEST_F(EngineTest, PreprocessQueuesEnabledNodesAtTheirViewDepth) {
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 0, 0, 100);  // depth = z + 100
    camera.SetViewMatrix(view);

    CSceneNode* root = new CProbeNode("root", &drawn);
    CProbeNode* child = new CProbeNode("child", &drawn);
    CProbeNode* glass = new CProbeNode("glass", &drawn);
    root->AddChild(child);
    child->AddChild(glass);
    glass->SetTransparency(true);
    child->GetPhysics()->SetStaticPos({0, 0, 5});
    glass->GetPhysics()->SetStaticPos({0, 0, 1});
    root->Enable(false);  // a disabled parent does not stop the descent
    engine->root = root;

    // This entry predates preprocessing. Passing true is expected to empty the queues first, which
    // leaves only the child below.
    ei.AddNodeToRenderQueue(Probe("stale"), 0.0f);
    engine->PreprocessScene(nullptr, true);
    ASSERT_EQ(1u, ei.renderObjNum);
    EXPECT_EQ(child, ei.renderQueue[0].node);
    // Depths accumulate through the parent: the child at z 5 gives 5 + 100 = 105, and the glass
    // one unit beyond it gives 106. The disabled root is not queued itself.
    EXPECT_FLOAT_EQ(105.0f, ei.renderQueue[0].depth);
    EXPECT_EQ(-2, ei.renderQueue[0].sortId);
    ASSERT_EQ(1u, ei.renderTransparentObjNum);
    EXPECT_FLOAT_EQ(106.0f, ei.renderTransparentQueue[0].depth);

    // A second tree keeps the first one's entries.
    CProbeNode other("other", &drawn);
    // The node `other` sits at the origin, so its depth is 100. It is added with false, which
    // keeps the earlier entries, and is drawn before the child at 105.
    engine->PreprocessScene(&other, false);
    EXPECT_EQ(2u, ei.renderObjNum);

    engine->RenderScene();
    EXPECT_EQ((std::vector<std::string>{"other", "child", "glass"}), drawn);
    EXPECT_EQ(0u, engine->NumVerticesRendered());
}

// Scene 0 exists from construction, and each CreateNewScene returns the next id. SetScene
// publishes that scene's camera and light groups into ei.cameras and ei.lights.
TEST_F(EngineTest, ScenesAreCreatedSwitchedAndCleared) {
    EXPECT_EQ(0, engine->GetActualSceneID());
    EXPECT_EQ(engine->GetScene(0)->GetCams(), ei.cameras);
    EXPECT_EQ(engine->GetScene(0)->GetLights(), ei.lights);
    EXPECT_EQ(1, engine->CreateNewScene());
    EXPECT_EQ(2, engine->CreateNewScene());

    engine->SetScene(1);
    EXPECT_EQ(1, engine->GetActualSceneID());
    EXPECT_EQ(engine->GetScene(1)->GetCams(), ei.cameras);
    EXPECT_EQ(engine->GetScene(1)->GetLights(), ei.lights);
    CCamera* sceneCamera = new CCamera;
    ei.cameras->Add(sceneCamera);
    ei.lights->Add(new CLight);
    ei.camera = sceneCamera;

    engine->SetScene(0);
    EXPECT_EQ(engine->GetScene(0)->GetCams(), ei.cameras);
    EXPECT_EQ(1u, engine->GetScene(1)->GetCams()->Count());

    // Clearing a scene that is not current leaves ei alone.
    engine->ClearScene(1);
    EXPECT_EQ(0u, engine->GetScene(1)->GetCams()->Count());
    EXPECT_EQ(0u, engine->GetScene(1)->GetLights()->Count());
    // The camera deleted by clearing scene 1 was ei.camera, so the clear also nulls ei.camera.
    EXPECT_EQ(nullptr, ei.camera);  // the deleted camera was current
    EXPECT_EQ(engine->GetScene(0)->GetCams(), ei.cameras);

    // Clearing the current scene republishes its new groups at once.
    ei.cameras->Add(new CCamera);
    engine->ClearScene(0);
    EXPECT_EQ(engine->GetScene(0)->GetCams(), ei.cameras);
    EXPECT_EQ(engine->GetScene(0)->GetLights(), ei.lights);
    EXPECT_TRUE(ei.cameras->IsEmpty());
}

TEST_F(EngineTest, SceneIdsOutOfRangeAreRefused) {
    engine->CreateNewScene();
    engine->SetScene(1);
    // Only ids 0 and 1 exist, so -1, 2 and 1000 are all out of range. SetScene leaves the current
    // scene, GetScene returns null, and ClearScene leaves the published groups alone.
    for (int id : {-1, 2, 1000}) {
        engine->SetScene(id);
        EXPECT_EQ(1, engine->GetActualSceneID()) << id;
        EXPECT_EQ(nullptr, engine->GetScene(id)) << id;
        engine->ClearScene(id);
    }
    EXPECT_EQ(engine->GetScene(1)->GetCams(), ei.cameras);
}

TEST_F(EngineTest, DestroyingTheEngineUnpublishesIt) {
    // Constructing the engine publishes the engine, its device and the screen size in ei.
    // Destroying it clears these pointers and both queue counts.
    EXPECT_EQ(engine.get(), ei.engine);
    EXPECT_EQ(device, ei.pd3dDevice);
    EXPECT_EQ(800u, ei.screenWidth);
    EXPECT_EQ(600u, ei.screenHeight);
    ei.AddNodeToRenderQueue(Probe("solid"), 1.0f);
    ei.AddNodeToRenderQueue(Probe("glass", true), 1.0f);
    engine.reset();
    EXPECT_EQ(nullptr, ei.engine);
    EXPECT_EQ(nullptr, ei.cameras);
    EXPECT_EQ(nullptr, ei.lights);
    // Nor the device its owner releases next, nor the nodes it queued.
    EXPECT_EQ(nullptr, ei.pd3dDevice);
    EXPECT_EQ(0u, ei.renderObjNum);
    EXPECT_EQ(0u, ei.renderTransparentObjNum);
}

TEST(EngineInterface, ScreenSizeWithoutADeviceStays100) {
    // ei is shared by the whole test run, so the device pointer is restored after checking the
    // 100x100 fallback.
    IDirect3DDevice9* kept = ei.pd3dDevice;
    ei.pd3dDevice = nullptr;
    ei.CalculateScreenSize();
    EXPECT_EQ(100u, ei.screenWidth);
    EXPECT_EQ(100u, ei.screenHeight);
    ei.pd3dDevice = kept;
}

TEST_F(EngineTest, DisableAndEnableByType) {
    CProbeNode* root = new CProbeNode("root");
    CProbeNode* mesh = new CProbeNode("mesh");
    CProbeNode* inner = new CProbeNode("inner");
    mesh->type = MESH_NODE;
    inner->type = MESH_NODE;
    root->AddChild(mesh);
    mesh->AddChild(inner);
    engine->root = root;
    // A null start walks from engine->root. Every MESH_NODE below it is switched off, nested ones
    // included, while the root of another type keeps its state.
    engine->Disable(MESH_NODE, nullptr);
    EXPECT_TRUE(root->Enabled());
    EXPECT_FALSE(mesh->Enabled());
    EXPECT_FALSE(inner->Enabled());
    engine->Enable(MESH_NODE, mesh);
    EXPECT_TRUE(mesh->Enabled());
    EXPECT_TRUE(inner->Enabled());
}

TEST_F(EngineTest, PrintsTheTreeAndTheQueuesToTheEngineLog) {
    EngineLogCapture log;
    CProbeNode root("root");
    CProbeNode* off = new CProbeNode("off");
    CProbeNode* on = new CProbeNode("on");
    root.AddChild(off);
    off->AddChild(on);
    off->Enable(false);
    engine->PrintSceneTreeToLog(&root, false);
    // The disabled node is left out, but its enabled child is still printed.
    EXPECT_EQ("root UNKNOWN_NODE\n    on UNKNOWN_NODE\n", log.Text());
    // `root` lives on the stack while its subtree is on the heap, so the subtree is deleted
    // explicitly.
    off->DeleteTree();

    CProbeNode* glass = Probe("glass", true);
    ei.AddNodeToRenderQueue(Probe("wall", false, 2, 0x30005), 1.0f);
    ei.AddNodeToRenderQueue(glass, 1.0f);
    engine->PrintRenderQueueToLog();
    // A solid entry shows its material sort id as eight hex digits (0x30005 becomes 00030005) and
    // its layer. A transparent entry shows only its name and type.
    EXPECT_NE(std::string::npos,
              log.Text().find("\nNontransparent render queue:\n   \"wall\" UNKNOWN_NODE (mat=00030005 layer=2)\n"
                              "Transparent render queue:\n   \"glass\" UNKNOWN_NODE\n\n"));
}

// The library's own log (its copy of the framework) and the program's log on
// one file: the library's lines written between the program's keep their place.
TEST_F(EngineTest, LibraryAndProgramLogsOnOneFileKeepTheirOrder) {
    TempDir dir;
    const std::string path = dir / "log.txt";
    // Both logs write to the same file, so each library line must land between the program lines
    // written around it.
    CEngine3D::SetEngineLog(nullptr, false);
    CLogFile* library = CEngine3D::GetEngineLog();
    ASSERT_TRUE(library->Open(path, false));
    CLogFile program(path, true);
    CProbeNode root("root");
    program.Log("before\n");
    engine->PrintSceneTreeToLog(&root, false);
    program.Log("after\n");
    EXPECT_EQ("before\nroot UNKNOWN_NODE\nafter\n", ReadFile(path));
    // Points the library log back at a plain log.txt so that it stops writing into the temporary
    // directory.
    library->Open("log.txt", false);
}

namespace {

// Records each message as name@x,y,z, with the coordinates truncated to int. If the message is not
// a sound, the failed ASSERT returns from the handler without recording anything.
class SoundCatcher : public CHandler {
public:
    void HandleMessage(CMessage* m) override {
        auto* sound = dynamic_cast<CE3DSoundMessage*>(m);
        ASSERT_NE(nullptr, sound);
        heard.push_back(sound->name + "@" + std::to_string(int(sound->x)) + "," + std::to_string(int(sound->y)) + "," +
                        std::to_string(int(sound->z)));
    }
    std::vector<std::string> heard;
};

}  // namespace

// PlaySound only posts to ei.messages, and delivery happens in Dispatch in the order of posting.
// The catcher is on the stack, so it is unregistered before it goes out of scope.
TEST_F(EngineTest, SoundsArePostedIntoTheEngineQueueInCallOrder) {
    SoundCatcher catcher;
    ei.messages->Register(&catcher);
    engine->PlaySound("step.wav", {1, 2, 3});
    engine->PlaySound("door.wav", {-4, 5, 6});
    EXPECT_TRUE(catcher.heard.empty());  // played at the game's dispatch
    ei.messages->Dispatch();
    ei.messages->Unregister(&catcher);
    EXPECT_EQ((std::vector<std::string>{"step.wav@1,2,3", "door.wav@-4,5,6"}), catcher.heard);
}

// Clone must return a new object equal in name and coordinates; the unique_ptr owns and frees it.
TEST(SoundMessage, CloneIsASeparateEqualMessage) {
    CE3DSoundMessage original("bell.ogg", 1.5f, -2.0f, 3.25f);
    std::unique_ptr<CMessage> copy(original.Clone());
    auto* sound = dynamic_cast<CE3DSoundMessage*>(copy.get());
    ASSERT_NE(nullptr, sound);
    EXPECT_NE(&original, sound);
    EXPECT_EQ("bell.ogg", sound->name);
    EXPECT_EQ(1.5f, sound->x);
    EXPECT_EQ(-2.0f, sound->y);
    EXPECT_EQ(3.25f, sound->z);
}

TEST(EngineConstants, Values) {
    EXPECT_TRUE(D3DXMatrixIsIdentity(&identityMatrix));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0.0f, (&nullMatrix._11)[i]);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), nullVector);
    EXPECT_EQ(D3DXVECTOR3(1, 0, 0), xVector);
    EXPECT_EQ(D3DXVECTOR3(0, 1, 0), yVector);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 1), zVector);
    EXPECT_EQ(D3DXVECTOR3(1, 1, 1), xyzVector);
    // The two null rotations differ only in the sign of w: -1 for nullRotation, +1 for
    // nullRotation2.
    EXPECT_EQ(D3DXQUATERNION(0, 0, 0, -1), nullRotation);
    EXPECT_EQ(D3DXQUATERNION(0, 0, 0, 1), nullRotation2);
    EXPECT_EQ(xyzVector, nullScale.scale);
    EXPECT_EQ(nullRotation, nullScale.scaleAxis);
    EXPECT_EQ(0.0f, nullColor.r + nullColor.g + nullColor.b + nullColor.a);
    EXPECT_EQ(4.0f, fullColor.r + fullColor.g + fullColor.b + fullColor.a);
}
