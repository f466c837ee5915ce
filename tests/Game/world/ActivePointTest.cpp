/*
 * Tests the active point and the zone view file it is stored in. The first group checks the
 * cone-and-radius inside test, the point's defaults, and its conversion to and from a file record
 * and the character view. The event tests compile a small zone script with the point and a
 * script-visible clock bound as globals. They show handlers found by plain or prefixed name and
 * cached per event name, script errors reported rather than thrown, and engine time restored after
 * any handler. The file tests check the byte layout of WriteZoneViewFile and its round trip
 * through ReadZoneViewFile, an optional video section, and damaged input refused with the file's
 * name in the message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "tests/support/TestAssembly.h"
#include "CoreFixture.h"
#include "Game/core/ScriptHost.h"
#include "Game/world/ActiveArea.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/WorldParts.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"

namespace {

// Float pi, for facings and cone openings in radians.
constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------------------
// The inside test.

TEST(ActivePointInside, TableOfPoints) {
    struct Case {
        const char* label;
        float facing, maxAngle, radius;
        float px, py;  // relative to the point at (10, 20)
        bool inside;
    };
    // Facing f opens the cone toward (sin f, -cos f); maxAngle is the half-opening, so pi/2 + 0.01
    // admits points to the side and pi + 0.01 admits points behind.
    const Case cases[] = {
        // Facing 0 opens the cone toward -y.
        {"ahead, facing 0", 0.0f, 0.1f, 2.0f, 0.0f, -1.0f, true},
        {"behind, facing 0", 0.0f, 0.1f, 2.0f, 0.0f, 1.0f, false},
        {"beside, narrow cone", 0.0f, 0.1f, 2.0f, 1.0f, 0.0f, false},
        // Facing pi/2 points along +x.
        {"ahead, facing right", kPi / 2, 0.1f, 2.0f, 1.5f, 0.0f, true},
        {"ahead of facing 0, facing right", kPi / 2, 0.1f, 2.0f, 0.0f, -1.5f, false},
        {"exactly at the radius", 0.0f, 0.1f, 2.0f, 0.0f, -2.0f, true},
        {"just past the radius", 0.0f, 0.1f, 2.0f, 0.0f, -2.0001f, false},
        {"at the centre, closed cone", 1.0f, 0.0f, 2.0f, 0.0f, 0.0f, true},
        {"next to the centre, closed cone", 1.0f, 0.0f, 2.0f, 0.0009f, 0.0f, true},
        {"beyond 0.001, closed cone", 0.0f, 0.0f, 2.0f, 0.0f, -0.5f, false},
        {"behind, cone of pi", 0.0f, kPi + 0.01f, 2.0f, 0.0f, 1.0f, true},
        {"beside, half disc", 0.0f, kPi / 2 + 0.01f, 2.0f, -1.0f, 0.0f, true},
        {"zero radius, off the centre", 0.0f, kPi + 0.01f, 0.0f, 0.0f, -0.0005f, false},
        {"zero radius, at the centre", 0.0f, kPi + 0.01f, 0.0f, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CActPoint point;
        point.x = 10.0f;
        point.y = 20.0f;
        point.facing = c.facing;
        point.maxAngle = c.maxAngle;
        point.radius = c.radius;
        EXPECT_EQ(c.inside, point.IsInside(10.0f + c.px, 20.0f + c.py));
    }
}

// Straight along the facing direction the cosine may round above 1: still a
// number, so a cone of any opening admits it.
TEST(ActivePointInside, CosineRoundedPastOneStaysInside) {
    CActPoint point;
    point.x = 0.3f;
    point.y = 0.7f;
    point.radius = 1000.0f;
    point.maxAngle = 0.001f;
    for (float facing = 0.0f; facing < 2 * kPi; facing += 0.01f) {
        point.facing = facing;
        const float d = 123.456f;
        // Each target is 123.456 units straight along the facing, inside the 1000 radius. ASSERT
        // stops at the first failing facing and prints it.
        ASSERT_TRUE(point.IsInside(point.x + d * std::sin(facing), point.y - d * std::cos(facing))) << facing;
    }
}

TEST(ActivePoint, DefaultsAndCharacterView) {
    CActPoint point;
    // A fresh point sits at (1, 1), with radius 0, disabled, and without a program.
    EXPECT_FLOAT_EQ(1.0f, point.x);
    EXPECT_FLOAT_EQ(1.0f, point.y);
    EXPECT_EQ(0.0f, point.radius);
    EXPECT_FALSE(point.enabled);
    EXPECT_EQ(nullptr, point.program);

    TApfPoint record;
    record.enabled = true;
    record.prefixEvents = true;
    record.id = "DOOR";
    record.x = 3;
    record.y = 4;
    record.radius = 5;
    record.facing = 0.5f;
    record.maxAngle = 0.25f;
    record.type = kApDoor;
    // Built with no program.
    const auto made = MakeActivePoint(record, nullptr);
    const TCharacterActivePoint view = made->GetCharacterView();
    EXPECT_EQ("DOOR", view.id);
    EXPECT_TRUE(view.enabled);
    EXPECT_EQ(kApDoor, view.type);
    EXPECT_EQ(3.0f, view.x);
    EXPECT_EQ(4.0f, view.y);
    EXPECT_EQ(5.0f, view.radius);
    // The record's facing is reported as the view's heading.
    EXPECT_EQ(0.5f, view.heading);
    EXPECT_TRUE(made->prefixEvents);
    EXPECT_EQ(0.25f, made->maxAngle);

    // Converted back to a record, the point keeps the id, opening, type and both flags.
    const TApfPoint back = ActivePointRecord(*made);
    EXPECT_EQ(record.id, back.id);
    EXPECT_EQ(record.maxAngle, back.maxAngle);
    EXPECT_EQ(record.type, back.type);
    EXPECT_TRUE(back.enabled && back.prefixEvents);
}

// ---------------------------------------------------------------------------
// Events.

// A script object whose "Advance" moves the engine clock, as a slow handler
// (one that loads a zone) would.
class TestClock : public ombric::CExportedObject<TestClock, CDVScriptable> {
public:
    // Pushes the engine clock forward by the given seconds from inside a script.
    void Advance(float seconds) { ei.SetTime(ei.time + seconds); }
};

void RegisterTestClock() {
    ombric::CClassExportBuilder<TestClock> builder;
    builder.AddMethod(&TestClock::Advance, "Advance", "");
    builder.WriteClassInfo("");
    // Made a child of the scriptable class, so the script registry treats it as a scriptable
    // object.
    ombric::CClassRegistry::SetParent(ombric::ClassData<TestClock>().index, kClassScriptable);
}

class ActivePointEvents : public coretest::CoreTest {
protected:
    void SetUp() override {
        // Bound in the particle-scriptable class's place before the base set-up, so the script
        // type CParticleScriptable in ZoneScript resolves to TestClock.
        BindScriptClass(kClassParticleScriptable, &ombric::ClassData<TestClock>, &RegisterTestClock);
        CoreTest::SetUp();
    }

    // A zone script with the point and the clock as globals "ap" and "clock".
    ombric::CProgram* ZoneScript(const std::string& functions) {
        // The preamble declares the globals ap, clock, seen and calls, plus Seen and Calls for
        // reading the counters from the test.
        ombric::CProgram* program = Compile("zone.sc",
                                            "CActPoint ap;\nCParticleScriptable clock;\nint seen;\nint calls;\n"
                                            "int Seen() { return seen; }\nint Calls() { return calls; }\n" +
                                                functions);
        program->SetObjectVariable("ap", &point);
        program->SetObjectVariable("clock", &clock);
        // SetProgram comes after the globals are bound, so handlers see the point and the clock.
        point.SetProgram(program);
        return program;
    }

    // The program's parts bind the world's script classes.
    CTestAssembly assembly;
    CActPoint point;
    TestClock clock;
};

TEST_F(ActivePointEvents, HandlerByEventNameOrPrefixedName) {
    ombric::CProgram* program = ZoneScript(
        "void OnUse() { seen = 1; }\n"
        "void W_OnUse() { seen = 2; }\n");
    point.name = "W";
    // Without prefixEvents the handler is looked up by the event name alone.
    EXPECT_TRUE(point.CallEvent("OnUse"));
    EXPECT_EQ(1, CallInt(program, "Seen"));

    point.prefixEvents = true;
    // Set again so the cached OnUse entry is cleared. With prefixEvents, the lookup uses the
    // point's name plus "_", which gives W_OnUse.
    point.SetProgram(program);
    EXPECT_TRUE(point.CallEvent("OnUse"));
    EXPECT_EQ(2, CallInt(program, "Seen"));
    // The cache is keyed by event name, not by the prefixed function name, and holds the
    // function's index.
    ASSERT_EQ(1u, point.handlerCache.size());
    EXPECT_EQ(point.handlerCache.begin()->first, "OnUse");
    EXPECT_EQ(program->FindFunction("W_OnUse"), program->GetFunction(point.handlerCache.begin()->second));
}

TEST_F(ActivePointEvents, MissingHandlerIsLookedUpOnce) {
    ZoneScript("void OnEnter() { calls = calls + 1; }\n");
    EXPECT_TRUE(point.CallEvent("OnLeave"));
    // A missing handler is remembered as -1, so later calls skip the lookup.
    EXPECT_EQ(-1, point.handlerCache.at("OnLeave"));

    // A program that has the handler, put in without clearing the cache: the
    // remembered -1 holds.
    ombric::CProgram* other =
        Compile("other.sc", "int calls;\nvoid OnLeave() { calls = 1; }\nint Calls() { return calls; }\n");
    // Assigning the program directly keeps the stale cache, while SetProgram clears it.
    point.program = other;
    EXPECT_TRUE(point.CallEvent("OnLeave"));
    EXPECT_EQ(0, CallInt(other, "Calls"));
    point.SetProgram(other);
    EXPECT_TRUE(point.CallEvent("OnLeave"));
    EXPECT_EQ(1, CallInt(other, "Calls"));

    // No program: nothing at all.
    point.SetProgram(nullptr);
    EXPECT_TRUE(point.CallEvent("OnEnter"));
    EXPECT_EQ(-1, point.FindEventHandler("OnEnter"));
}

TEST_F(ActivePointEvents, HandlerTakesNoGameTime) {
    ZoneScript("void OnEnter() { clock.Advance(7.5); }\n");
    ei.SetTime(3.0);
    EXPECT_TRUE(point.CallEvent("OnEnter"));
    // The handler's 7.5 seconds are undone; the clock reads 3 again.
    EXPECT_DOUBLE_EQ(3.0, ei.time);
}

TEST_F(ActivePointEvents, EnteredCountSeenByTheHandler) {
    ombric::CProgram* program = ZoneScript("void OnEnter() { seen = ap.enteredCount; calls = calls + 1; }\n");
    for (int entry = 0; entry < 2; ++entry) {
        // The owner counts the entry after the handler has run.
        point.CallEvent("OnEnter");
        EXPECT_EQ(entry, CallInt(program, "Seen"));
        ++point.enteredCount;
    }
    // Both entries ran the handler once each.
    EXPECT_EQ(2, CallInt(program, "Calls"));
}

TEST_F(ActivePointEvents, ScriptMembers) {
    ombric::CProgram* program = ZoneScript(
        "int Flag() { if (ap.Enabled()) return 1; return 0; }\n"
        "void On() { ap.Enable(); }\n"
        "void Off() { ap.Disable(); }\n"
        "void Ex0() { ap.EnableEx(false); }\n"
        "void Ex1() { ap.EnableEx(true); }\n"
        "void Count() { ap.enteredCount = 41; }\n");
    EXPECT_EQ(0, CallInt(program, "Flag"));
    Call(program, "On");
    EXPECT_TRUE(point.enabled);
    EXPECT_EQ(1, CallInt(program, "Flag"));
    Call(program, "Ex0");
    EXPECT_FALSE(point.enabled);
    Call(program, "Ex1");
    EXPECT_TRUE(point.enabled);
    Call(program, "Off");
    EXPECT_FALSE(point.enabled);
    Call(program, "Count");
    EXPECT_EQ(41, point.enteredCount);
    // The script class chain runs from the point through the active base to scriptable.
    EXPECT_EQ(kClassActiveBase, ombric::CClassRegistry::GetParent(kClassActPoint));
    EXPECT_EQ(kClassScriptable, ombric::CClassRegistry::GetParent(kClassActiveBase));
}

// What the game walks: the point's own state and handlers behind the game's seam.
TEST_F(ActivePointEvents, TheGameUsesThePointThroughItsSeam) {
    ombric::CProgram* program = ZoneScript(
        "void OnUse() { calls = calls + 1; }\n"
        "void OnSeen(int n) { seen = n; }\n");
    point.x = 10.0f;
    point.y = 20.0f;
    point.radius = 5.0f;
    // An opening of 4 radians exceeds pi, so the whole 5-unit disc counts: (12, 20) is 2 away and
    // inside, (16, 20) is 6 away and outside.
    point.maxAngle = 4.0f;
    point.type = kApDoor;
    IGameActivePoint& seam = point;
    EXPECT_EQ((std::pair<float, float>{10.0f, 20.0f}), seam.GetCentre());
    EXPECT_EQ(kApDoor, seam.GetApType());
    EXPECT_TRUE(seam.ContainsPoint(12.0f, 20.0f));
    EXPECT_FALSE(seam.ContainsPoint(16.0f, 20.0f));
    // A handler with parameters counts as one: its call reports the error.
    EXPECT_TRUE(seam.HasEvent("OnUse"));
    EXPECT_TRUE(seam.HasEvent("OnSeen"));
    EXPECT_FALSE(seam.HasEvent("OnEnter"));
    seam.FireEvent("OnUse");
    EXPECT_EQ(1, CallInt(program, "Calls"));
    seam.FireEvent("OnSeen");
    // OnSeen takes a parameter, so firing it adds one report instead of running it.
    EXPECT_EQ(1u, reported.size());
    seam.SetRelation(kApRelationInside | kApRelationSeen);
    // The two relation flags combine to 3.
    EXPECT_EQ(3, point.inside);
    point.inside = kApRelationSeen;
    EXPECT_EQ(kApRelationSeen, seam.GetRelation());
    seam.CountEntry();
    EXPECT_EQ(1, point.enteredCount);
}

// A handler with parameters, or one that fails, is reported; play goes on
// and the clock is put back all the same.
TEST_F(ActivePointEvents, ScriptErrorsAreReported) {
    ombric::CProgram* program = ZoneScript(
        "void OnUse(int n) { seen = n; }\n"
        "void OnEnter() { clock.Advance(2.0); seen = 10 / seen; }\n"
        "void OnLeave() { seen = 5; }\n");
    point.name = "CHEST";
    // A direct lookup throws, naming the argument rule.
    EXPECT_THROW(
        {
            try {
                point.FindEventHandler("OnUse");
            } catch (const CRuntimeError& error) {
                EXPECT_EQ("The event handling function \"OnUse\" must have 0 arguments.", error.Message());
                throw;
            }
        },
        CRuntimeError);

    ei.SetTime(4.0);
    // CallEvent catches the error, reports it with the event and the point's name, and returns
    // false.
    EXPECT_FALSE(point.CallEvent("OnUse"));
    ASSERT_EQ(1u, reported.size());
    EXPECT_NE(std::string::npos, reported[0].find("must have 0 arguments")) << reported[0];
    EXPECT_NE(std::string::npos, reported[0].find("event OnUse of 'CHEST'")) << reported[0];
    // OnUse never ran, so seen is still 0 and the division fails after the clock has moved 2
    // seconds; the clock is back at 4 all the same.
    EXPECT_FALSE(point.CallEvent("OnEnter"));
    EXPECT_EQ(2u, reported.size());
    EXPECT_DOUBLE_EQ(4.0, ei.time);
    EXPECT_TRUE(point.CallEvent("OnLeave"));
    EXPECT_EQ(5, CallInt(program, "Seen"));
}

// ---------------------------------------------------------------------------
// The zone view file.

TZoneViewFile SampleFile() {
    TZoneViewFile file;
    file.header = 0x12345678;
    file.ambient = 0x00A0B0C0;
    file.zoomX = 1.25f;
    file.zoomY = 0.75f;
    file.nearClip = 10.0f;
    file.farClip = 5000.0f;
    TApfPoint door;
    door.enabled = true;
    door.id = "DOOR_1";
    door.x = 100.0f;
    door.y = -200.0f;
    door.radius = 40.0f;
    door.facing = 1.5f;
    door.maxAngle = 0.8f;
    door.type = kApDoor;
    TApfPoint chest = door;
    chest.enabled = false;
    chest.prefixEvents = true;
    chest.id = "CHEST";
    // -1 checks that a negative type survives being written as one byte.
    chest.type = -1;
    // A default point, to round-trip empty fields.
    TApfPoint unnamed;
    file.points = {door, chest, unnamed};
    TApfVideoLayer fire;
    fire.reserved = -7;
    for (int i = 0; i < 4; ++i)
        fire.vertices[static_cast<size_t>(i)] = {float(i), float(2 * i), 0.5f, 1.0f, float(i & 1), float(i >> 1)};
    fire.fileName = "fire.avi";
    TApfVideoLayer water = fire;
    water.reserved = 3;
    water.fileName = "water.avi";
    file.videoLayers = {fire, water};
    return file;
}

void ExpectSameFile(const TZoneViewFile& a, const TZoneViewFile& b) {
    // Files are compared by their written bytes, plus the counts, so a field the writer drops
    // shows up as a difference.
    EXPECT_EQ(WriteZoneViewFile(a), WriteZoneViewFile(b));
    EXPECT_EQ(a.points.size(), b.points.size());
    EXPECT_EQ(a.videoLayers.size(), b.videoLayers.size());
}

TZoneViewFile Read(const std::vector<char>& bytes, const std::string& name = "zone.apf") {
    // The name is used only in error messages.
    return ReadZoneViewFile(bytes.data(), bytes.size(), name);
}

TEST(ZoneViewFile, WrittenAndReadBack) {
    const TZoneViewFile file = SampleFile();
    const std::vector<char> bytes = WriteZoneViewFile(file);
    const TZoneViewFile read = Read(bytes);
    ExpectSameFile(file, read);
    EXPECT_EQ(0x12345678, read.header);
    EXPECT_EQ(0x00A0B0C0u, read.ambient);
    EXPECT_EQ(5000.0f, read.farClip);
    ASSERT_EQ(3u, read.points.size());
    EXPECT_EQ("CHEST", read.points[1].id);
    EXPECT_TRUE(read.points[1].prefixEvents);
    EXPECT_EQ(-1, read.points[1].type);
    EXPECT_EQ(-7, read.videoLayers[0].reserved);
    // The last vertex's x is i = 3.
    EXPECT_EQ(3.0f, read.videoLayers[1].vertices[3].x);
    EXPECT_EQ("water.avi", read.videoLayers[1].fileName);
}

// The layout, field by field, of a file with one point and one video layer.
TEST(ZoneViewFile, Layout) {
    TZoneViewFile file;
    file.header = 1;
    file.ambient = 0x00102030;
    file.zoomX = 2;
    file.zoomY = 3;
    file.nearClip = 4;
    file.farClip = 5;
    TApfPoint p;
    p.enabled = true;
    p.prefixEvents = false;
    p.id = "AB";
    p.x = 6;
    p.y = 7;
    p.radius = 8;
    p.facing = 9;
    p.maxAngle = 10;
    p.type = 0x1FE;  // only the low byte is written
    file.points = {p};
    TApfVideoLayer layer;
    layer.reserved = 11;
    layer.vertices[1].u = 12;
    layer.fileName = "v";
    file.videoLayers = {layer};

    // Header, ambient, four view floats, the point count, two flag bytes, the id's length and
    // bytes with no terminator, five floats, the type byte, then the layer count, reserved, 4
    // vertices of 6 floats, and the name's length and bytes.
    CRecordWriter expected;
    expected.U32(1);
    expected.U32(0x00102030);
    for (float f : {2.0f, 3.0f, 4.0f, 5.0f}) expected.F32(f);
    expected.U32(1);
    expected.U8(1);
    expected.U8(0);
    expected.U32(2);
    expected.Raw("AB", 2);
    for (float f : {6.0f, 7.0f, 8.0f, 9.0f, 10.0f}) expected.F32(f);
    expected.U8(0xFE);
    expected.U32(1);
    expected.U32(11);
    for (int v = 0; v < 4; ++v) {
        // A default vertex is (0, 0, 0, 1, 0, 0); only vertex 1's u is set, to 12.
        const float f[6] = {0, 0, 0, 1, v == 1 ? 12.0f : 0.0f, 0};
        expected.Floats(f, 6);
    }
    expected.U32(1);
    expected.Raw("v", 1);
    EXPECT_EQ(expected.data, WriteZoneViewFile(file));
    // The written 0xFE reads back as a signed byte, -2.
    EXPECT_EQ(-2, Read(expected.data).points[0].type);
}

TEST(ZoneViewFile, OptionalVideoPartAndNames) {
    TZoneViewFile file = SampleFile();
    file.videoLayers.clear();
    const std::vector<char> withCount = WriteZoneViewFile(file);
    // The last 4 bytes are the zero layer count; dropping them leaves a file with no video
    // section, which still reads.
    const std::vector<char> withoutCount(withCount.begin(), withCount.end() - 4);
    // A negative count makes no layers either; what follows it is not read.
    const size_t countAt = withCount.size() - 4;
    const std::vector<char> negative = [&] {
        std::vector<char> bytes = WriteZoneViewFile(SampleFile());
        const int32_t minusTwo = -2;
        // The points part is the same in both files, so countAt is also the layer count's offset
        // in the file that has layers.
        std::memcpy(bytes.data() + countAt, &minusTwo, 4);
        return bytes;
    }();
    for (const auto* bytes : {&withCount, &withoutCount, &negative}) {
        const TZoneViewFile read = Read(*bytes);
        EXPECT_EQ(3u, read.points.size());
        EXPECT_TRUE(read.videoLayers.empty());
    }

    // Directories of a video file name are dropped, and are not written back.
    file = SampleFile();
    file.videoLayers.resize(1);
    file.videoLayers[0].fileName = "a\\b\\intro.avi";
    const TZoneViewFile read = Read(WriteZoneViewFile(file));
    // Backslash-separated directories are cut off on reading.
    EXPECT_EQ("intro.avi", read.videoLayers[0].fileName);
    file.videoLayers[0].fileName = "intro.avi";
    EXPECT_EQ(WriteZoneViewFile(file), WriteZoneViewFile(read));

    // A zero byte inside an id ends its text.
    file.points[0].id = std::string("DO\0OR", 5);
    // The length says 5 bytes, but the text ends at the zero byte.
    EXPECT_EQ("DO", Read(WriteZoneViewFile(file)).points[0].id);
}

// Offsets in the sample file.
constexpr size_t kPointCountAt = 24;
// Past the 4-byte count and the two flag bytes: 30, the first id's length.
constexpr size_t kFirstIdLengthAt = kPointCountAt + 4 + 2;

std::vector<char> Patched(std::vector<char> bytes, size_t at, int32_t value) {
    // Writes the value in the machine's byte order over 4 bytes at that offset.
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

TEST(ZoneViewFile, DamagedFilesAreRefusedNamingTheFile) {
    TZoneViewFile sample = SampleFile();
    const std::vector<char> good = WriteZoneViewFile(sample);
    sample.videoLayers.clear();
    // The file without layers, minus its 4-byte count, ends where the points end; the full file's
    // layer count starts there.
    const size_t pointsEnd = WriteZoneViewFile(sample).size() - 4;
    const size_t videoCountAt = pointsEnd;
    // The last 4-byte length comes just before the 9 bytes of "water.avi" at the end.
    const size_t lastNameLengthAt = good.size() - 4 - 9;  // "water.avi"

    struct Case {
        const char* label;
        std::vector<char> bytes;
        const char* says;
    };
    std::vector<Case> cases = {
        {"empty", {}, "header"},
        {"cut in the view values", std::vector<char>(good.begin(), good.begin() + 10), "horizontal zoom"},
        {"negative point count", Patched(good, kPointCountAt, -1), "active point count is negative"},
        {"point count past the data", Patched(good, kPointCountAt, 0x10000000), "active point count 268435456"},
        {"negative id length", Patched(good, kFirstIdLengthAt, -5), "active point id has a negative length"},
        {"id past the data", Patched(good, kFirstIdLengthAt, 0x7FFFFFFF), "active point id"},
        {"two bytes of a video count", std::vector<char>(good.begin(), good.begin() + pointsEnd + 2),
         "video layer count"},
        {"video count past the data", Patched(good, videoCountAt, 3), "video layer count 3"},
        {"name past the data", Patched(good, lastNameLengthAt, 10), "video layer file name"},
        {"cut in a vertex", std::vector<char>(good.begin(), good.begin() + videoCountAt + 4 + 4 + 30), "video layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // Every message must contain this path and the part named in says.
            Read(c.bytes, "Loc/Zone7/Zone7.apf");
            ADD_FAILURE() << "read";
        } catch (const CRuntimeError& error) {
            const std::string message = error.Message();
            EXPECT_NE(std::string::npos, message.find("Loc/Zone7/Zone7.apf")) << message;
            EXPECT_NE(std::string::npos, message.find(c.says)) << message;
        }
    }

    // Every cut is refused, except the one right after the points.
    for (size_t size = 0; size < good.size(); ++size) {
        const std::vector<char> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        // Cutting exactly at the end of the points drops the whole optional video section, so that
        // file is accepted.
        if (size == pointsEnd) {
            EXPECT_NO_THROW(Read(cut));
        } else {
            EXPECT_THROW(Read(cut), CRuntimeError) << size;
        }
    }
}

TEST(ZoneViewFile, SavedToDisk) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dv_apf_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Zone7.apf").string();
    // A per-process folder under the system temporary directory.
    ASSERT_TRUE(SaveZoneViewFile(SampleFile(), path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(WriteZoneViewFile(SampleFile()), bytes);
    // Saving into a folder that does not exist returns false, and the folder is not created.
    EXPECT_FALSE(SaveZoneViewFile(SampleFile(), (dir / "missing" / "Zone7.apf").string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
