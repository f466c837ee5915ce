/*
 * Tests the animation tree's binary format, its playback through scene-node containers, sound
 * triggering and the registry of loaded animations. The helpers build trees of sampled position
 * tracks whose key i sits at x = 10 i, so every expected position follows from the phase: phase
 * 0.5 over three keys lands on key 1, x = 10. The playback fixture makes a null device and an
 * engine, and registers a handler that collects sound messages. It sets the clock back to 100, so
 * At(t) puts the clock t seconds after the start. The file fixture writes animations into a
 * temporary working directory and scans it with a directory loader before the engine is created;
 * tests then reach the engine's parts through ei.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/E3DSoundMessage.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/kinetics/Animation.h"
#include "framework/RecordIO.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/MessageDispatcher.h"

namespace {

// Position keys along x: key i at x = 10 i, rotation the identity.
CControler_RotPos_Sampled* Track(int keys, float y = 0) {
    // The caller owns the returned controller until Node attaches it to a node.
    auto* c = new CControler_RotPos_Sampled;
    for (int i = 0; i < keys; ++i) {
        // With keys = 3 the positions run x = 0, 10, 20, so a linear reading at phase 0.75 gives x
        // = 15.
        TRotPosData k{nullRotation2, {10.0f * i, y, 0}};
        c->AddData(k);
    }
    return c;
}

// The default of 30 frames gives a one-second default duration, as the first playback test shows.
CAnimNode* Node(const std::string& name, CControler* c, uint32_t frames = 30) {
    auto* n = new CAnimNode(name);
    n->SetControler(c);
    n->SetNumFrames(frames);
    return n;
}

// Nodes are freed with DeleteTree rather than delete, so an AnimPtr holding a root frees its whole
// tree.
struct AnimDeleter {
    void operator()(CAnimNode* n) const { n->DeleteTree(); }
};
using AnimPtr = std::unique_ptr<CAnimNode, AnimDeleter>;

class SoundCatcher : public CHandler {
public:
    void HandleMessage(CMessage* m) override {
        // Only sound messages are recorded; the dynamic_cast skips every other message type.
        if (auto* s = dynamic_cast<CE3DSoundMessage*>(m)) {
            names.push_back(s->name);
            positions.push_back({s->x, s->y, s->z});
        }
    }
    std::vector<std::string> names;
    std::vector<D3DXVECTOR3> positions;
};

class AnimationTest : public testing::Test {
protected:
    void SetUp() override {
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(nullptr, device);
        // The catcher is registered before any test runs, so it receives every sound message
        // queued during the test.
        ei.messages->Register(&sounds);
        ei.SetTimeBack(100);
    }
    void TearDown() override {
        // Queued messages are dispatched while the catcher is still registered, then it is removed
        // before the engine and device go.
        ei.messages->Dispatch();
        ei.messages->Unregister(&sounds);
        engine.reset();
        device->Release();
    }
    std::vector<std::string> Sounds() {
        // Clearing first means the result holds only messages queued since the last dispatch;
        // tests call this once to throw away sounds from earlier frames.
        sounds.names.clear();
        sounds.positions.clear();
        ei.messages->Dispatch();
        return sounds.names;
    }
    // Moves the engine clock to start + t with the frame step the difference.
    void At(double t) { ei.SetTime(100 + t); }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    SoundCatcher sounds;
};

// Reads the translation row (_41, _42, _43) of a D3DX row-major matrix.
D3DXVECTOR3 PosOf(const D3DXMATRIX* m) { return {m->_41, m->_42, m->_43}; }

}  // namespace

TEST(AnimationFile, RoundTripKeepsEmptySlotsControllersAndSounds) {
    AnimPtr root(Node("root", Track(3), 45));
    root->AddChild(Node("arm", new CControler_RotPos_Static));
    root->AddEmptySlot();
    CAnimNode* leg = Node("leg", Track(2, 5));
    leg->AddChild(Node("foot", new CControler_RotPosScale_Static, 12));
    root->AddChild(leg);
    root->GetSounds() = {{"step.wav", 0.25f}, {"grunt.wav", 0.9f}};

    std::vector<char> file = root->SaveToMemory();
    uint32_t length, format;
    // The head is two 32-bit fields: the total file length, then format 1.
    std::memcpy(&length, file.data(), 4);
    std::memcpy(&format, file.data() + 4, 4);
    EXPECT_EQ(file.size(), length);
    EXPECT_EQ(1u, format);

    AnimPtr back(new CAnimNode);
    back->LoadFromMemory(file.data(), static_cast<uint32_t>(file.size()));
    EXPECT_EQ("root", back->GetName());
    EXPECT_EQ(45u, back->GetNumFrames());
    // The controller kinds read back as 1 for the sampled track, 3 for the static position track
    // and 5 for the static track with scale.
    EXPECT_EQ(1, back->GetControlerType());
    ASSERT_EQ(3u, back->NumChildren());
    EXPECT_EQ("arm", back->GetChild(0)->GetName());
    EXPECT_EQ(3, back->GetChild(0)->GetControlerType());
    // An empty slot comes back as a null child that still counts in NumChildren.
    EXPECT_EQ(nullptr, back->GetChild(1));
    CAnimNode* leg2 = back->GetChild(2);
    ASSERT_NE(nullptr, leg2);
    EXPECT_EQ(back.get(), leg2->parent);
    ASSERT_EQ(1u, leg2->NumChildren());
    EXPECT_EQ("foot", leg2->GetChild(0)->GetName());
    EXPECT_EQ(12u, leg2->GetChild(0)->GetNumFrames());
    EXPECT_EQ(5, leg2->GetChild(0)->GetControlerType());
    ASSERT_EQ(2u, back->GetSounds().size());
    EXPECT_EQ("grunt.wav", back->GetSounds()[1].name);
    EXPECT_EQ(0.9f, back->GetSounds()[1].time);
    D3DXVECTOR3 p;
    CControler* c = leg2->GetControler();
    // Key 1 of Track(2, 5) is at (10, 5, 0).
    c->GetPos(1, p);
    EXPECT_EQ(D3DXVECTOR3(10, 5, 0), p);
    // GetControler adds a reference, so it has to be released here.
    EXPECT_EQ(2u, c->GetRefCount());  // the node's and ours
    c->Release();

    // Saved again, the same bytes.
    EXPECT_EQ(file, back->SaveToMemory());

    // A file that ends with the tree has no sound list.
    std::vector<char> bare(file.begin(), file.end() - 4 - (9 + 4) - (10 + 4));
    // The bytes cut off form the sound list: a 4-byte count, then each name with its terminator
    // plus a 4-byte time, 9 + 4 for "step.wav" and 10 + 4 for "grunt.wav".
    AnimPtr noSounds(new CAnimNode);
    noSounds->LoadFromMemory(bare.data(), static_cast<uint32_t>(bare.size()));
    EXPECT_TRUE(noSounds->GetSounds().empty());
    EXPECT_EQ(3u, noSounds->NumChildren());
}

TEST(AnimationFile, LargeAnimationsAreWrittenWhole) {
    // Bigger than any fixed writing buffer of 15 MiB.
    const int keys = 600000;
    AnimPtr root(Node("big", Track(keys)));
    std::vector<char> file = root->SaveToMemory();
    // 0xF00000 is 15 MiB.
    EXPECT_GT(file.size(), 0xF00000u);
    AnimPtr back(new CAnimNode);
    back->LoadFromMemory(file.data(), static_cast<uint32_t>(file.size()));
    auto* c = static_cast<CControler_RotPos_Sampled*>(back->PeekControler());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(static_cast<uint32_t>(keys), c->NumData());
    // The last key is at x = 10 × 599999 = 5999990.
    EXPECT_EQ(10.0f * (keys - 1), c->GetKey(keys - 1).pos.x);
}

TEST(AnimationFile, CorruptDataIsRejected) {
    // One valid file to cut and bend.
    AnimPtr root(Node("root", Track(2)));
    root->AddChild(Node("kid", Track(2)));
    root->GetSounds() = {{"s.wav", 0.5f}};
    const std::vector<char> good = root->SaveToMemory();
    // After the 8-byte head come "root" with its terminator (5 bytes) and one 4-byte field; the
    // cases below bend the controller size at rootCtl + 4 and the key count at rootCtl + 8.
    const size_t rootCtl = 8 + 5 + 4;           // controller record of the root
    // 12 bytes of controller fields and 56 bytes of key data for two keys come before the child
    // count.
    const size_t rootKids = rootCtl + 12 + 56;  // its child count
    // The trailing sound list is its 4-byte count, "s.wav" with its terminator (6 bytes) and a
    // 4-byte time, so this is the offset of the count.
    const size_t soundCount = good.size() - 4 - 6 - 4;

    auto with = [&](size_t at, uint32_t value) {
        std::vector<char> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<char>(good.begin(), good.begin() + static_cast<long>(n)); };
    std::vector<char> unterminated = good;
    // Eight head bytes and "roo", with no terminator.
    unterminated.resize(8 + 3);  // inside the root's name

    // Deep nesting: each level a node with one child.
    CRecordWriter deep;
    deep.U32(0);
    deep.U32(1);
    // The same node record is written maxDepth + 2 times, each nested inside the one before, one
    // level more than CAnimNode::maxDepth + 1.
    for (int i = 0; i <= CAnimNode::maxDepth + 1; ++i) {
        deep.CString("n");
        deep.U32(2);
        deep.U32(0);
        deep.U32(8);
        deep.U32(1);
        deep.U8(1);
    }

    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    const std::vector<Case> cases = {
        {"shorter than the head", cut(6)},
        {"name without its end", unterminated},
        {"controller size past the end", with(rootCtl + 4, 5000)},
        {"key count that disagrees with the size", with(rootCtl + 8, 3)},
        {"more children than bytes", with(rootKids, 100000)},
        {"child record cut off", cut(rootKids + 4 + 1 + 6)},
        {"sound count past the end", with(soundCount, 7)},
        {"sound name cut off", cut(good.size() - 6)},
        {"nesting too deep", deep.data},
    };
    // Each damaged buffer has to make LoadFromMemory throw CRuntimeError; SCOPED_TRACE names the
    // case that fails.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AnimPtr n(new CAnimNode);
        EXPECT_THROW(n->LoadFromMemory(k.bytes.data(), static_cast<uint32_t>(k.bytes.size())), CRuntimeError);
    }
}

TEST_F(AnimationTest, NonLoopingAnimationEndsAndKeepsItsLastPose) {
    CSceneNode node;
    AnimPtr anim(Node("walk", Track(3)));
    node.SetAnimation(anim.get(), false, 0, 0, 2.0f);
    auto* container = dynamic_cast<CAnimContainer*>(node.GetPhysics());
    ASSERT_NE(nullptr, container);
    EXPECT_EQ(anim.get(), container->GetAssignedAnimation());

    At(1.0);
    EXPECT_DOUBLE_EQ(0.5, container->GetAnimPos());
    EXPECT_EQ(D3DXVECTOR3(10, 0, 0), PosOf(container->GetMatrix()));
    At(1.5);
    EXPECT_EQ(D3DXVECTOR3(15, 0, 0), PosOf(container->GetMatrix()));
    At(2.5);
    EXPECT_EQ(-1, container->GetAnimPos());
    EXPECT_EQ(nullptr, container->GetAssignedAnimation());
    EXPECT_DOUBLE_EQ(1, container->GetStopPhase());
    EXPECT_EQ(D3DXVECTOR3(20, 0, 0), PosOf(container->GetMatrix()));
    EXPECT_EQ(D3DXVECTOR3(20, 0, 0), container->GetStaticPos());

    // The default duration is the frame count at 30 per second: 30 frames, 1 s.
    node.SetAnimation(anim.get(), true, 0, 0, -1);
    // The second animation started at clock offset 2.5, so 3.0 is 0.5 s into its 1 s run. At 4.25
    // the unwrapped position is 1.75, while the controller reads phase 0.75, x = 15.
    At(3.0);
    EXPECT_NEAR(0.5, container->GetAnimPos(), 1e-9);
    At(4.25);
    EXPECT_NEAR(1.75, container->GetAnimPos(), 1e-9);  // looping: the controller wraps
    EXPECT_NEAR(15, PosOf(container->GetMatrix()).x, 1e-4);
}

// The weight grows linearly from the start phase to the end of the window. With start 0.5 and
// window 0.25, phase 0.625 is halfway, so (-100 + 12.5) / 2 = -43.75, with 12.5 the animation's x
// at 0.625.
TEST_F(AnimationTest, BlendsFromThePreviousPoseInsideTheWindow) {
    struct Case {
        double startPhase, blendLength, phase;
        float expectedX;
    };
    // The node stands at x = -100; the animation runs x from 0 to 20 over 1 s.
    const Case cases[] = {
        {0.5, 0.25, 0.5, -100},  // the window opens with the old pose
        {0.5, 0.25, 0.625, (-100 + 12.5f) / 2},
        {0.5, 0.25, 0.75, 15},  // past the window: the animation alone
        {0.5, 0.0, 0.5, 10},    // no window
        {0.0, 0.5, 0.25, -100 * 0.5f + 5 * 0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.startPhase << " " << k.blendLength << " " << k.phase);
        // The clock is reset for each case, and each case gets a fresh node and animation, so one
        // case's state never leaks into the next.
        ei.SetTimeBack(100);
        CSceneNode node;
        node.GetPhysics()->SetStaticPos({-100, 0, 0});
        AnimPtr anim(Node("a", Track(3)));
        node.SetAnimation(anim.get(), false, static_cast<float>(k.startPhase), static_cast<float>(k.blendLength), 1);
        // With a 1 s duration, the seconds elapsed equal the phase travelled since the start
        // phase.
        At(k.phase - k.startPhase);
        EXPECT_NEAR(k.expectedX, PosOf(node.GetPhysics()->GetMatrix()).x, 1e-3);
    }
}

TEST_F(AnimationTest, SoundsFireWhenTheirPhaseIsPassed) {
    CSceneNode node;
    // With an identity world and UpdateAll, the node's world position is (1, 2, 3), which is the
    // position the sound messages carry.
    node.GetPhysics()->SetStaticPos({1, 2, 3});
    D3DXMatrixIdentity(&ei.world);
    node.UpdateAll();
    AnimPtr anim(Node("a", Track(2)));
    anim->GetSounds() = {{"late.wav", 0.95f}, {"early.wav", 0.05f}, {"mid.wav", 0.5f}};

    // Looping: one frame from 0.9 to 1.1 crosses the end and plays both ends.
    node.SetAnimation(anim.get(), true, 0, 0, 1);
    At(0.9);
    node.PlaySound();
    Sounds();
    // The frame from 0.9 to 1.1 wraps, so late.wav (0.95) fires before early.wav (0.05), in the
    // order of the crossing.
    At(1.1);
    node.PlaySound();
    EXPECT_EQ((std::vector<std::string>{"late.wav", "early.wav"}), Sounds());
    ASSERT_FALSE(sounds.positions.empty());
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), sounds.positions.back());
    // The frame from 1.1 to 1.6 covers phases 0.1 to 0.6, which holds only mid.wav.
    At(1.6);
    node.PlaySound();
    EXPECT_EQ((std::vector<std::string>{"mid.wav"}), Sounds());

    // Not looping: a last frame that ends beyond phase 1 still plays up to 0.999.
    ei.SetTimeBack(100);
    node.SetAnimation(anim.get(), false, 0, 0, 1);
    At(0.9);
    node.PlaySound();
    Sounds();
    // Without looping the frame from 0.9 to 1.2 does not wrap, so early.wav stays silent.
    At(1.2);
    node.PlaySound();
    EXPECT_EQ((std::vector<std::string>{"late.wav"}), Sounds());
}

TEST_F(AnimationTest, SceneNodesPlayTheMatchingChildren) {
    CSceneNode parent;
    CSceneNode* kids[3];
    for (CSceneNode*& k : kids) {
        k = new CSceneNode;
        parent.AddChild(k);
    }
    AnimPtr anim(Node("body", Track(2)));
    anim->AddChild(Node("first", Track(2, 1)));
    anim->AddEmptySlot();
    AnimPtr shortAnim(Node("short", Track(2)));
    shortAnim->AddChild(Node("one", Track(2)));
    shortAnim->AddChild(Node("two", Track(2)));

    // The parent's three children can take the animation's two slots; kids[0] has none for
    // shortAnim's two, and a null animation never fits.
    EXPECT_TRUE(parent.CheckAnimation(anim.get()));
    EXPECT_TRUE(kids[0]->CheckAnimation(shortAnim->GetChild(0)));  // no children: fits anything
    EXPECT_FALSE(kids[0]->CheckAnimation(shortAnim.get()));
    EXPECT_FALSE(parent.CheckAnimation(nullptr));

    // Only the parent and the first two children get the container physics (type 1); kids[2] has
    // no matching slot and keeps type 0.
    parent.SetAnimation(shortAnim.get(), true, 0, 0, 1);
    EXPECT_EQ(1, parent.GetPhysics()->GetType());
    EXPECT_EQ(1, kids[0]->GetPhysics()->GetType());
    EXPECT_EQ(1, kids[1]->GetPhysics()->GetType());
    EXPECT_EQ(0, kids[2]->GetPhysics()->GetType());  // three children, two animated

    // An empty slot leaves its child as it was.
    parent.SetAnimation(anim.get(), true, 0, 0, 1);
    // The cast holds because each of these nodes was given the container physics above.
    auto assigned = [](CSceneNode* n) { return static_cast<CAnimContainer*>(n->GetPhysics())->GetAssignedAnimation(); };
    EXPECT_EQ(anim->GetChild(0), assigned(kids[0]));
    EXPECT_EQ(shortAnim->GetChild(1), assigned(kids[1]));

    // Removing the whole animation stops the matching children too.
    parent.RemoveAnimationAll(anim.get());
    EXPECT_EQ(nullptr, assigned(&parent));
    EXPECT_EQ(nullptr, assigned(kids[0]));
    EXPECT_EQ(shortAnim->GetChild(1), assigned(kids[1]));
    parent.RemoveAnimationsAll();
    EXPECT_EQ(nullptr, assigned(kids[1]));

    // The container took over the node's place.
    CSceneNode placed;
    placed.GetPhysics()->SetStaticPos({4, 5, 6});
    // A null animation leaves the physics as it was, type 0.
    placed.SetAnimation(nullptr, true, 0, 0, 1);
    EXPECT_EQ(0, placed.GetPhysics()->GetType());
    AnimPtr empty(new CAnimNode("still"));
    placed.SetAnimation(empty.get(), true, 0, 0, 1);
    // An animation node without a controller takes over with the node's static position as its
    // pose.
    EXPECT_EQ(D3DXVECTOR3(4, 5, 6), PosOf(placed.GetPhysics()->GetMatrix()));
    // The children were allocated with new above and are freed here.
    DeleteChildren(parent);
}

TEST_F(AnimationTest, ContainerCopiesShareTheController) {
    CSceneNode node;
    AnimPtr anim(Node("a", Track(3)));
    node.SetAnimation(anim.get(), true, 0, 0, 2);
    CSceneNode* copy = node.CreateCopyFromTree();
    auto* c = static_cast<CAnimContainer*>(copy->GetPhysics());
    EXPECT_EQ(1, c->GetType());
    EXPECT_EQ(anim.get(), c->GetAssignedAnimation());
    // At time 1 of a 2 s run the copy's container reads phase 0.5, x = 10.
    EXPECT_EQ(3u, anim->PeekControler()->GetRefCount());  // node, its container, the copy's
    At(1);
    EXPECT_NEAR(10, PosOf(c->GetMatrix()).x, 1e-4);
    copy->DeleteTree();
    // The animation may go while a container still plays its controller.
    anim.reset();
    At(1.5);
    EXPECT_NEAR(15, PosOf(node.GetPhysics()->GetMatrix()).x, 1e-4);
}

namespace {

// A temporary folder made the working directory, with a directory loader over it.
class AnimationFiles : public testing::Test {
protected:
    void SetUp() override {
        old = std::filesystem::current_path();
        // Relative paths such as "Anims" and "broken.anm" below are resolved against the temporary
        // folder.
        std::filesystem::current_path(dir.path);
        WriteFile(dir / "config.cfg", "[engine]\n");
        std::filesystem::create_directories(dir.path / "Anims");
        AnimPtr walk(Node("walk", Track(3), 60));
        walk->AddChild(Node("leg", Track(2)));
        walk->GetSounds() = {{"step.wav", 0.5f}};
        // Saved under an upper-case name, while the tests ask for "walk.anm".
        ASSERT_GT(walk->SaveToFile((dir.path / "Anims" / "Walk.ANM").string()), 0u);
        std::vector<char> broken = walk->SaveToMemory();
        // Cutting the last 30 bytes breaks the file inside the child node 'leg', as the load test
        // expects.
        broken.resize(broken.size() - 30);
        WriteFile(dir / "Anims/broken.anm", std::string(broken.begin(), broken.end()));
        loader = std::make_unique<CDirLoader>();
        // The loader scans before the engine is made, and the engine is given this loader.
        loader->ScanDirectory("Anims");
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(loader.get(), device);
    }
    void TearDown() override {
        engine.reset();
        device->Release();
        // ei's pointer to the loader is cleared before the loader is destroyed, and the working
        // directory is restored last.
        ei.dirLoader = nullptr;
        loader.reset();
        std::filesystem::current_path(old);
    }

    TempDir dir;
    std::filesystem::path old;
    EngineLogCapture log;
    std::unique_ptr<CDirLoader> loader;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
};

}  // namespace

TEST_F(AnimationFiles, EntriesLoadOnFirstUseByIdOrName) {
    CAnimations& anims = *ei.animations;
    // AddObject returns an id even for a file that is not found, and logs an error for it.
    const int walk = anims.AddObject("walk.anm");
    const int missing = anims.AddObject("run.anm");
    EXPECT_NE(std::string::npos, log.Text().find("error: CLoadedObject: file run.anm not found!"));

    CLoadedAnimation* entry = anims.GetNoRef(static_cast<uint32_t>(walk));
    EXPECT_EQ("walk.anm", entry->GetName());  // as the loader records it
    // Entries load on the first GetObjectA, not when they are added.
    EXPECT_FALSE(entry->IsLoaded());
    CAnimNode* a = anims.GetObjectA(walk);
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(entry->IsLoaded());
    EXPECT_EQ(60u, a->GetNumFrames());
    EXPECT_EQ(1u, a->NumChildren());
    EXPECT_EQ(1u, a->GetSounds().size());
    EXPECT_TRUE(a->GetAnimFileHandle().Valid());
    EXPECT_EQ(a, anims.GetObjectA("walk.anm"));
    EXPECT_NE(std::string::npos, log.Text().find("ok\n"));

    EXPECT_EQ(nullptr, anims.GetObjectA(missing));
    EXPECT_EQ(nullptr, anims.GetObjectA("jump.anm"));
    EXPECT_EQ(nullptr, anims.GetObjectA(99));
    EXPECT_EQ(nullptr, anims.GetObjectA(-1));

    // A chosen slot, with the slots before it free for later entries.
    EXPECT_TRUE(anims.SetObject(5, "walk.anm"));
    EXPECT_FALSE(anims.SetObject(5, "walk.anm"));
    EXPECT_FALSE(anims.SetObject(static_cast<uint32_t>(walk), "walk.anm"));
    EXPECT_NE(nullptr, anims.GetObjectA(5));
    // The new entry fills a free slot below 5, after the ids already given out.
    const int next = anims.AddObject("walk.anm");
    EXPECT_GT(next, missing);
    EXPECT_LT(next, 5);

    // UnLoadAll frees the loaded data but keeps the entries, so the next lookup reads the file
    // again.
    anims.UnLoadAll();
    EXPECT_FALSE(entry->IsLoaded());
    EXPECT_NE(nullptr, anims.GetObjectA(walk));  // loads again
}

TEST_F(AnimationFiles, MissingAndCorruptFiles) {
    AnimPtr none(new CAnimNode);
    // A missing file gives E_INVALIDARG and a corrupt one E_FAIL; after the failure the node is
    // left with no children and controller type -1.
    EXPECT_EQ(E_INVALIDARG, none->LoadFromFile("nowhere.anm"));

    AnimPtr broken(new CAnimNode);
    EXPECT_EQ(E_FAIL, broken->LoadFromFile("broken.anm"));
    EXPECT_NE(std::string::npos, log.Text().find("error: Corrupt animation file broken.anm: node 'leg'")) << log.Text();
    EXPECT_EQ(0u, broken->NumChildren());
    EXPECT_EQ(-1, broken->GetControlerType());

    // An entry whose file does not load gives no animation, and is not read again.
    const int id = ei.animations->AddObject("broken.anm");
    const size_t reports = log.Text().size();
    EXPECT_EQ(nullptr, ei.animations->GetObjectA(id));
    EXPECT_EQ(nullptr, ei.animations->GetObjectA("broken.anm"));
    // The first report after the earlier log text is also the last one, so the two lookups log the
    // corrupt file exactly once between them.
    EXPECT_EQ(log.Text().find("Corrupt animation file", reports), log.Text().rfind("Corrupt animation file"));

    AnimPtr walk(new CAnimNode);
    EXPECT_EQ(0, walk->LoadFromFile("walk.anm"));
    EXPECT_EQ(3, static_cast<int>(static_cast<CControler_RotPos_Sampled*>(walk->PeekControler())->NumData()));

    // A file that cannot be opened for writing.
    EXPECT_EQ(0u, walk->SaveToFile((dir.path / "no" / "such" / "dir.anm").string()));
}
