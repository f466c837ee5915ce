/*
 * Tests for the animation controllers and their binary records. The base controller gives neutral
 * answers. Sampled controllers take the phase modulo 1 and blend the two neighbouring keys. Static
 * controllers hold a matrix, or a rotation and position with an optional scale. A record starts
 * with two 32-bit words: a type, then a byte size that counts the head. Records are written
 * through CRecordWriter and read back by CControlerLoader::LoadControler through a CRecordReader
 * that ends at a given byte count. Corrupt or cut-short records must be refused with -1 and a null
 * output, and must leave no heap growth behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/HeapUse.h"
#include "tests/support/MaterialTestSupport.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "framework/RecordIO.h"

namespace {

// Builds the quaternion for a turn of `angle` radians about `axis`. Every expected rotation below
// is made this way, so it follows the same convention as the controllers.
D3DXQUATERNION About(const D3DXVECTOR3& axis, float angle) {
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, angle);
    return q;
}

// Each component must match within 1e-5. The sign comes from the dot product and is applied to b
// before comparing.
void ExpectQuatNear(const D3DXQUATERNION& a, const D3DXQUATERNION& b, const char* what) {
    // q and -q are the same rotation.
    const float sign = D3DXQuaternionDot(&a, &b) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, sign * b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, sign * b.z, 1e-5f) << what;
    EXPECT_NEAR(a.w, sign * b.w, 1e-5f) << what;
}

void ExpectVecNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Checks that Save's returned count, RecordSize and the bytes actually written all agree. Returns
// the bytes for byte-for-byte comparison.
std::vector<char> Record(CControler& c) {
    CRecordWriter w;
    EXPECT_EQ(c.RecordSize(), c.Save(w));
    EXPECT_EQ(c.RecordSize(), w.Size());
    return w.data;
}

// Loads the record from the first `available` bytes.
int Load(CControler** out, const std::vector<char>& bytes, uint64_t available) {
    // The reader ends at `available`, not at the vector's end. Cases that pad the buffer past that
    // bound therefore test that the loader stops there.
    CRecordReader r(bytes.data(), bytes.data() + available);
    return CControlerLoader::LoadControler(out, r);
}

// memcpy reads the four bytes in host order without an aligned load. The tests use it on the size
// word at offset 4.
uint32_t U32At(const std::vector<char>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

const D3DXVECTOR3 kZ(0, 0, 1);
const D3DXVECTOR3 kX(1, 0, 0);

}  // namespace

// A plain CControler answers the identity matrix, opaque white 0xFFFFFFFF, the null rotation and
// the xyzVector scale. It saves no bytes and reports type 0.
TEST(Controler, BaseAnswersTheNeutralTransforms) {
    CControler c;
    D3DXMATRIX m;
    c.GetTM(0.3f, m);
    ExpectMatrixNear(identityMatrix, m);
    uint32_t colour = 0;
    c.GetColor(0, colour);
    EXPECT_EQ(0xFFFFFFFFu, colour);
    // Zero-initialised, so the scale check only passes if GetRotPosScale actually writes the
    // scale.
    TRotPosScaleData d{};
    c.GetRotPosScale(0, d);
    ExpectQuatNear(nullRotation, d.rot, "rotation");
    EXPECT_EQ(nullRotation.w, d.rot.w);  // w = -1, not +1
    ExpectVecNear(xyzVector, d.scale.scale, "scale");
    CRecordWriter out;
    // Save returns 0 and writes nothing: the base controller has no record, not even a head.
    EXPECT_EQ(0u, c.Save(out));
    EXPECT_EQ(0u, out.Size());
    EXPECT_EQ(0, c.GetType());
}

// Two keys: the quarter turn about z and back to x = 10, sampled over the phase.
TEST(Controler, SampledRotPosWrapsThePhaseAndBlendsNeighbours) {
    CControler_RotPos_Sampled c;
    // At t = 0 the result is compared with a zero-angle turn, so this first key must be the
    // identity rotation up to sign.
    TRotPosData a{nullRotation2, {0, 0, 0}};
    TRotPosData b{About(kZ, D3DX_PI / 2), {10, 20, 0}};
    c.AddData(a);
    c.AddData(b);
    ASSERT_EQ(2u, c.NumData());

    struct Case {
        float t;
        float angle;  // about z
        D3DXVECTOR3 pos;
    };
    // A phase outside [0, 1] is taken modulo 1 before blending, while 1 itself keeps the last key.
    // For t = 1.25 the phase is 0.25: the angle is 0.25 · π/2 = π/8 and the position 0.25 · (10,
    // 20, 0) = (2.5, 5, 0). For t = -0.25 the phase is 0.75, which gives 3π/8 and (7.5, 15, 0).
    const Case cases[] = {
        {0.0f, 0, {0, 0, 0}},
        {0.5f, D3DX_PI / 4, {5, 10, 0}},
        {1.0f, D3DX_PI / 2, {10, 20, 0}},          // exactly 1 stays 1
        {1.25f, D3DX_PI / 8, {2.5f, 5, 0}},        // as 0.25
        {-0.25f, 3 * D3DX_PI / 8, {7.5f, 15, 0}},  // as 0.75
        {2.0f, 0, {0, 0, 0}},                      // as 0
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        TRotPosData d;
        c.GetRotPos(k.t, d);
        ExpectQuatNear(About(kZ, k.angle), d.rot, "rotation");
        ExpectVecNear(k.pos, d.pos, "position");

        // The expected matrix is the z rotation with the position in the fourth row (_41, _42),
        // the row-vector layout D3DX uses.
        D3DXMATRIX expected, m;
        D3DXMatrixRotationZ(&expected, k.angle);
        expected._41 = k.pos.x;
        expected._42 = k.pos.y;
        c.GetTM(k.t, m);
        ExpectMatrixNear(expected, m);

        // A controller without scale still fills the scale part of the full record, with
        // xyzVector.
        TRotPosScaleData full{};
        c.GetRotPosScale(k.t, full);
        ExpectVecNear(xyzVector, full.scale.scale, "scale");
    }
}

TEST(Controler, SampledWithOneOrNoKeys) {
    // With one key, every phase answers that key, even phases far outside [0, 1].
    CControler_RotPos_Sampled one;
    TRotPosData key{About(kX, 1.0f), {1, 2, 3}};
    one.AddData(key);
    for (float t : {0.0f, 0.3f, 1.0f, 7.5f, -3.2f}) {
        D3DXVECTOR3 p;
        one.GetPos(t, p);
        ExpectVecNear(key.pos, p, "one key");
    }

    // No keys: outputs stay as they were, the matrix is the identity, and the
    // scale of the full record still becomes the null scale.
    CControler_RotPos_Sampled none;
    D3DXVECTOR3 p(7, 8, 9);
    none.GetPos(0.5f, p);
    ExpectVecNear({7, 8, 9}, p, "untouched");
    D3DXMATRIX m;
    none.GetTM(0.5f, m);
    ExpectMatrixNear(identityMatrix, m);
    // Marker values: rot.x = 1 and pos.x = 5 must come back unchanged, while the zero scale must
    // be overwritten.
    TRotPosScaleData d{{1, 2, 3, 4}, {5, 6, 7}, {{0, 0, 0}, {0, 0, 0, 1}}};
    none.GetRotPosScale(0.5f, d);
    EXPECT_EQ(1.0f, d.rot.x);
    EXPECT_EQ(5.0f, d.pos.x);
    ExpectVecNear(xyzVector, d.scale.scale, "scale");

    // The scaled variant behaves the same way when empty. GetScale keeps the caller's (3, 3, 3)
    // and GetTM answers the identity.
    CControler_RotPosScale_Sampled noneScaled;
    TScaleValue s{{3, 3, 3}, nullRotation};
    noneScaled.GetScale(0.2f, s);
    ExpectVecNear({3, 3, 3}, s.scale, "untouched scale");
    noneScaled.GetTM(0.2f, m);
    ExpectMatrixNear(identityMatrix, m);
}

TEST(Controler, SampledRotPosScaleBlendsTheScaleAndBuildsItsMatrix) {
    CControler_RotPosScale_Sampled c;
    // Halfway between the keys, the scale blends componentwise from (1, 1, 1) to (3, 1, 5), giving
    // (2, 1, 3). The scale axis and the rotation each come out as half of their quarter turn, π/4.
    TRotPosScaleData a{nullRotation2, {0, 0, 0}, {{1, 1, 1}, nullRotation2}};
    TRotPosScaleData b{About(kZ, D3DX_PI / 2), {4, 0, 0}, {{3, 1, 5}, About(kX, D3DX_PI / 2)}};
    c.AddData(a);
    c.AddData(b);
    TRotPosScaleData d;
    c.GetRotPosScale(0.5f, d);
    ExpectVecNear({2, 1, 3}, d.scale.scale, "scale");
    ExpectQuatNear(About(kX, D3DX_PI / 4), d.scale.scaleAxis, "scale axis");
    ExpectQuatNear(About(kZ, D3DX_PI / 4), d.rot, "rotation");
    D3DXMATRIX expected, m;
    // GetTM must match the matrix CreateMatrixFromRotPosScale builds from the blended parts. So
    // the scale, its axis, the rotation and the position must all reach the matrix.
    CreateMatrixFromRotPosScale(&expected, &d);
    c.GetTM(0.5f, m);
    ExpectMatrixNear(expected, m);
    TScaleValue s;
    // Phase 1 answers the last key exactly.
    c.GetScale(1.0f, s);
    ExpectVecNear({3, 1, 5}, s.scale, "last key");
}

TEST(Controler, StaticMatrixRecordRoundTrip) {
    // The twelve stored floats; the fourth column comes back as 0, 0, 0, 1.
    const float stored[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 56 bytes: an 8-byte head with type word 2 and size word 56, then 48 bytes holding twelve
    // floats.
    std::vector<char> rec(56);
    const uint32_t head[2] = {2, 56};
    std::memcpy(rec.data(), head, 8);
    std::memcpy(rec.data() + 8, stored, 48);

    CControler* c = nullptr;
    // LoadControler answers the number of bytes it consumed, here the whole record. The object it
    // hands out holds one reference.
    ASSERT_EQ(56, Load(&c, rec, rec.size()));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2, c->GetType());
    EXPECT_EQ(1u, c->GetRefCount());
    D3DXMATRIX m;
    c->GetTM(0.7f, m);
    // The floats fill the first three columns row by row: (1, 2, 3), (4, 5, 6), (7, 8, 9), then
    // the translation row (10, 11, 12).
    ExpectMatrixNear(D3DXMATRIX(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1), m);
    // Saving the loaded controller must give back the same 56 bytes.
    EXPECT_EQ(rec, Record(*c));

    D3DXQUATERNION q;
    c->GetRot(0, q);
    EXPECT_EQ(nullRotation.w, q.w);  // whatever the matrix holds
    D3DXVECTOR3 p;
    c->GetPos(0, p);
    ExpectVecNear({10, 11, 12}, p, "translation row");
    // Drops the single reference the loader handed out.
    c->Release();
}

TEST(Controler, StaticRotPosAndRotPosScale) {
    CControler_RotPos_Static rp;
    D3DXQUATERNION q = About(kZ, D3DX_PI / 2);
    D3DXVECTOR3 pos(1, 2, 3);
    rp.SetRotation(q);
    rp.SetPosition(pos);
    D3DXMATRIX m;
    rp.GetTM(0, m);
    // A quarter turn about z maps x to y, so the first row is (0, 1, 0) and the second (-1, 0, 0).
    // The position lands in the fourth row.
    ExpectMatrixNear(D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1), m);
    TRotPosScaleData d;
    rp.GetRotPosScale(0.5f, d);
    // The static rotation-position controller also fills a null scale into the full record.
    ExpectVecNear(xyzVector, d.scale.scale, "null scale");

    // Scale (2, 1, 1) along rotated axes: the same matrix as built from its parts.
    CControler_RotPosScale_Static rps;
    TScaleValue s{{2, 1, 1}, About(kZ, D3DX_PI / 4)};
    rps.SetRotation(q);
    rps.SetPosition(pos);
    rps.SetScale(s);
    rps.GetRotPosScale(0, d);
    D3DXMATRIX expected;
    CreateMatrixFromRotPosScale(&expected, &d);
    rps.GetTM(0, m);
    ExpectMatrixNear(expected, m);
    // Both save and load back through the loader with the same answers.
    for (CControler* original : {static_cast<CControler*>(&rp), static_cast<CControler*>(&rps)}) {
        // The size word at offset 4 must equal RecordSize. The loader must then rebuild a
        // controller of the same type whose matrix matches the original.
        std::vector<char> rec = Record(*original);
        EXPECT_EQ(original->RecordSize(), U32At(rec, 4));
        CControler* loaded = nullptr;
        // The loader must consume exactly the whole record.
        ASSERT_EQ(static_cast<int>(rec.size()), Load(&loaded, rec, rec.size()));
        EXPECT_EQ(original->GetType(), loaded->GetType());
        D3DXMATRIX a, b;
        original->GetTM(0, a);
        loaded->GetTM(0, b);
        ExpectMatrixNear(a, b);
        loaded->Release();
    }
}

TEST(Controler, LoaderHandsOutFilledPrototypesAndKeepsFreshOnes) {
    CControler_RotPos_Sampled source;
    TRotPosData k{nullRotation2, {1, 0, 0}};
    source.AddData(k);
    source.AddData(k);
    std::vector<char> rec = Record(source);
    // 12 bytes cover the head and the key count. Each key adds 28 bytes: a four-float quaternion
    // (16) and a three-float position (12).
    EXPECT_EQ(12u + 2 * 28, rec.size());

    CControler *first = nullptr, *second = nullptr;
    // Two loads of the same bytes must give distinct objects, and the second must still carry both
    // keys.
    Load(&first, rec, rec.size());
    Load(&second, rec, rec.size());
    ASSERT_NE(first, second);
    EXPECT_EQ(2u, static_cast<CControler_RotPos_Sampled*>(second)->NumData());

    // Unknown types load through slot 0, which never stays empty.
    std::vector<char> unknown(8);
    // An unknown type word, with a size that covers only the 8-byte head.
    const uint32_t head[2] = {77, 8};
    std::memcpy(unknown.data(), head, 8);
    // Loading twice checks that the second load still gets a non-null type-0 controller after the
    // first one was handed out.
    for (int i = 0; i < 2; ++i) {
        CControler* c = nullptr;
        EXPECT_EQ(8, Load(&c, unknown, unknown.size()));
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(0, c->GetType());
        c->Release();
    }
    // Each loaded controller holds its own reference and must be released.
    first->Release();
    second->Release();
}

TEST(Controler, CorruptRecordsAreRejected) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        uint64_t available;  // 0: the words' size
    };
    const Case cases[] = {
        {"short head", {2}, 0},
        {"size below the head", {2, 4, 0}, 0},
        {"size past the data", {2, 56, 0, 0}, 0},
        {"matrix of the wrong size", {2, 16, 0, 0}, 0},
        {"key count beyond the size", {1, 12, 5}, 0},
        {"key count without room", {4, 68, 1}, 0},
        {"sampled without a count", {1, 8}, 0},
        {"rot-pos of the wrong size", {3, 40, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"head cut off by the block", {5, 64}, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The buffer carries 64 zero bytes past the words, so only `available` keeps the checks
        // from reading into them.
        std::vector<char> bytes(k.words.size() * 4 + 64);
        std::memcpy(bytes.data(), k.words.data(), k.words.size() * 4);
        // Worked cases: "size past the data" claims 56 bytes where only 16 are available. "key
        // count beyond the size" puts 5 keys inside a 12-byte record. "head cut off by the block"
        // offers 6 bytes, fewer than the 8-byte head.
        const uint64_t available = k.available ? k.available : k.words.size() * 4;
        std::string why;
        // CheckRecord answers 0 for a refused record and must also give a reason.
        EXPECT_EQ(0u, CControler::CheckRecord(bytes.data(), available, &why));
        EXPECT_FALSE(why.empty());
        // The output starts as a non-null pointer, so the null check below shows that Load writes
        // null on refusal.
        CControler* c = reinterpret_cast<CControler*>(&why);
        EXPECT_EQ(-1, Load(&c, bytes, available));
        EXPECT_EQ(nullptr, c);
    }
}

// Records of every controller kind and of an animation node, as their Save
// writes them, cut short: a load over what is left refuses them naming the
// field and where the data ends, and leaves nothing behind; the loader
// reports the controller records.
TEST(Controler, RecordsPastTheirEndAreRefused) {
    const TRotPosData rp{About(kZ, 0.5f), {1, 2, 3}};
    const TRotPosScaleData rps{rp.rot, rp.pos, {{2, 2, 2}, nullRotation2}};
    // Each sampled controller gets two keys, so its record has a key block to cut into.
    auto sampled = std::make_unique<CControler_RotPos_Sampled>();
    auto scaledSampled = std::make_unique<CControler_RotPosScale_Sampled>();
    for (int i = 0; i < 2; ++i) {
        TRotPosData k = rp;
        TRotPosScaleData ks = rps;
        sampled->AddData(k);
        scaledSampled->AddData(ks);
    }
    auto fixed = std::make_unique<CControler_Static>();
    auto rotPos = std::make_unique<CControler_RotPos_Static>();
    auto scaled = std::make_unique<CControler_RotPosScale_Static>();
    // The node is freed through DeleteTree rather than delete. knee is attached below as a child
    // and is not freed on its own.
    std::unique_ptr<CAnimNode, void (*)(CAnimNode*)> hips(new CAnimNode("hips"), [](CAnimNode* n) { n->DeleteTree(); });
    hips->SetControler(new CControler_RotPos_Static);
    auto* knee = new CAnimNode("knee");
    knee->SetControler(new CControler_Static);
    hips->AddChild(knee);
    CRecordWriter hipsRecord;
    hips->Save(hipsRecord);

    // Builds a loader that calls Load on a fresh prototype of the given kind. The prototype and
    // whatever Load returns are both owned by unique_ptrs, so the test itself adds no heap growth
    // to the check.
    auto loadController = [](auto make) {
        return [make](CRecordReader& r) {
            std::unique_ptr<CControler> proto(make());
            std::unique_ptr<CControler> next(proto->Load(r));
        };
    };
    struct Kind {
        const char* name;
        std::vector<char> record;
        std::function<void(CRecordReader&)> load;
        bool controller;
        // What the data ends inside: cut inside the head, after the head, half
        // way and without the last byte.
        std::vector<std::string> texts;
    };
    const Kind kinds[] = {
        {"sampled",
         Record(*sampled),
         loadController([] { return new CControler_RotPos_Sampled; }),
         true,
         {"controller head at byte 0", "key count at byte 8", "key count at byte 12", "key count at byte 12"}},
        {"sampled with scale",
         Record(*scaledSampled),
         loadController([] { return new CControler_RotPosScale_Sampled; }),
         true,
         {"controller head at byte 0", "key count at byte 8", "key count at byte 12", "key count at byte 12"}},
        {"matrix",
         Record(*fixed),
         loadController([] { return new CControler_Static; }),
         true,
         {"controller head at byte 0", "matrix at byte 8", "matrix at byte 20", "matrix at byte 44"}},
        {"rotation and position",
         Record(*rotPos),
         loadController([] { return new CControler_RotPos_Static; }),
         true,
         {"controller head at byte 0", "rotation and position at byte 8", "rotation and position at byte 8",
          "rotation and position at byte 8"}},
        {"rotation, position and scale",
         Record(*scaled),
         loadController([] { return new CControler_RotPosScale_Static; }),
         true,
         {"controller head at byte 0", "rotation, position and scale at byte 8",
          "rotation, position and scale at byte 8", "rotation, position and scale at byte 8"}},
        {"animation node",
         hipsRecord.data,
         [](CRecordReader& r) { CAnimNode().Load(r); },
         false,
         {"data ends inside node name at byte 0", "node 'hips': controller record shorter than its 8-byte head",
          "node 'knee': controller record shorter than its 8-byte head",
          "data ends inside child presence flags at byte 115"}},
    };
    LibraryLogCapture reports;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const uint32_t length = static_cast<uint32_t>(kind.record.size());
        // The animation node's head is its name and frame count.
        const uint32_t head = kind.controller ? controlerHeadBytes : 5 + 4;
        // Four cut points: halfway through the head, right after it, halfway through the record,
        // and one byte short of the end.
        const uint32_t cuts[] = {head / 2, head, length / 2, length - 1};
        ASSERT_EQ(std::size(cuts), kind.texts.size());
        for (size_t i = 0; i < std::size(cuts); ++i) {
            SCOPED_TRACE(cuts[i]);
            const std::vector<char> cut(kind.record.begin(), kind.record.begin() + cuts[i]);
            // Refusal runs the load over the cut bytes and reports the message and how much the
            // heap changed. Nothing may stay allocated.
            const TRefusal refusal = Refusal(cut, kind.load);
            EXPECT_EQ(0, refusal.heapChange);
            // Controller messages must contain "data ends inside " followed by the field. Node
            // messages are matched as written.
            const std::string expected = kind.controller ? "data ends inside " + kind.texts[i] : kind.texts[i];
            EXPECT_NE(std::string::npos, refusal.message.find(expected)) << refusal.message;
            if (!kind.controller) continue;

            CControler* c = reinterpret_cast<CControler*>(uintptr_t{1});  // must become null
            reports.Clear();
            Load(&c, cut, cut.size());  // once before counting
            HeapUse loaderHeap;
            // The counted load must refuse with -1, null the output, keep no allocation and log a
            // controller-record report.
            EXPECT_EQ(-1, Load(&c, cut, cut.size()));
            EXPECT_EQ(nullptr, c);
            EXPECT_EQ(0, loaderHeap.Change());
            EXPECT_TRUE(reports.Contains("controller record")) << reports.Text();
        }
    }
}

TEST(Controler, LastReleaseDeletes) {
    // Probe sets the caller's flag in its destructor, so the test can see when a Release deletes
    // it.
    struct Probe : CControler {
        explicit Probe(bool* gone) : gone(gone) {}
        ~Probe() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    auto* c = new Probe(&gone);
    // Two AddRefs and one Release leave a count of 1. So a newly built controller starts at zero
    // references, and the next Release deletes it.
    c->AddRef();
    c->AddRef();
    c->Release();
    EXPECT_FALSE(gone);
    EXPECT_EQ(1u, c->GetRefCount());
    c->Release();
    EXPECT_TRUE(gone);
}
