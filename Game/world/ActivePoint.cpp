/*
 * Converts active points between the zone view file's records and the script objects, and reads
 * and writes that file. ReadZoneViewFile walks the bytes through a CRecordReader in file order:
 * the view values, the counted points, and then the video layers, but only when bytes remain and
 * their count is positive. Each read names its field, and the catch at the end puts the file name
 * before any error. WriteZoneViewFile writes the same order through a CRecordWriter.
 * MakeActivePoint and ActivePointRecord copy the same fields between TApfPoint and CActPoint.
 */
#include "Game/world/ActivePoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/RecordIO.h"
#include "platform/files/ospath.h"

bool CActPoint::IsInside(float px, float py) { return InsideSector(x, y, radius, facing, maxAngle, px, py); }

// A CRuntimeError here means that a handler with parameters exists. Answering true lets FireEvent
// call it, so CallEvent reports that error instead of the point acting as if it had no handler.
bool CActPoint::HasEvent(const std::string& event) {
    try {
        return FindEventHandler(event) >= 0;
    } catch (const CRuntimeError&) {
        return true;
    }
}

TCharacterActivePoint CActPoint::GetCharacterView() const {
    TCharacterActivePoint view;
    view.id = name;
    view.enabled = enabled;
    view.type = type;
    view.x = x;
    view.y = y;
    view.radius = radius;
    view.heading = facing;
    return view;
}

void RegisterCActPoint() {
    ombric::CClassExportBuilder<CActPoint> b;
    b.SetGroup("Manipulácia s AP");  // handling the active point
    b.AddMethod(&CActPoint::SetPointType, "SetType", "Sets the active point's type.");
    b.AddParamDoc("typ", "0 use, 1 talk, 2 take, 3 search, 4 door, 5 fixed obstacle.");
    b.AddMethod(&CActPoint::GetPointType, "GetType", "The active point's type (0 use ... 5 fixed obstacle).");
    b.WriteClassInfo(
        "An active point of a zone: a place where the hero uses something, talks with someone, takes something or "
        "searches, a door or a fixed obstacle. The zone's script handles its events.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CActPoint>().index, ombric::ClassData<CActiveBase>().index);
}

std::unique_ptr<CActPoint> MakeActivePoint(const TApfPoint& record, ombric::CProgram* program) {
    auto point = std::make_unique<CActPoint>();
    point->enabled = record.enabled;
    point->prefixEvents = record.prefixEvents;
    point->name = record.id;
    point->x = record.x;
    point->y = record.y;
    point->radius = record.radius;
    point->facing = record.facing;
    point->maxAngle = record.maxAngle;
    point->type = record.type;
    // SetProgram also empties the handler cache, so the new point starts with no look-ups.
    point->SetProgram(program);
    return point;
}

TApfPoint ActivePointRecord(const CActPoint& point) {
    TApfPoint record;
    record.enabled = point.enabled;
    record.prefixEvents = point.prefixEvents;
    record.id = point.name;
    record.x = point.x;
    record.y = point.y;
    record.radius = point.radius;
    record.facing = point.facing;
    record.maxAngle = point.maxAngle;
    record.type = point.type;
    return record;
}

namespace {

// Smallest records: the string lengths counted, their bytes not.
constexpr uint64_t kPointMinBytes = 2 + 4 + 5 * 4 + 1;
// A video layer is at least 104 bytes: the reserved int32, four 24-byte vertices and the file
// name's length. A point is at least 27: two flag bytes, the id's length, five floats and the type
// byte.
constexpr uint64_t kVideoLayerMinBytes = 4 + 4 * sizeof(TApfVertex) + 4;
static_assert(sizeof(TApfVertex) == 24);

// Signed fields are stored as their 32-bit pattern and cast back here, so 0xFFFFFFFF reads as -1.
int32_t ReadI32(CRecordReader& reader, const char* what) { return static_cast<int32_t>(reader.U32(what)); }

// A count that must be non-negative and whose records must fit in what is left.
uint32_t ReadCount(CRecordReader& reader, uint64_t minBytes, const char* what) {
    // The count times the smallest record is checked against what is left, so a huge count fails
    // before reserve allocates for it. With 100 bytes left, 4 points (108 bytes) already throw.
    // The product cannot overflow: count is below 2^31 and minBytes is at most 104.
    const int32_t count = ReadI32(reader, what);
    if (count < 0) throw CRuntimeError(std::string(what) + " is negative (" + std::to_string(count) + ")");
    if (static_cast<uint64_t>(count) * minBytes > reader.Left())
        throw CRuntimeError(std::string(what) + " " + std::to_string(count) + " is more than the " +
                            std::to_string(reader.Left()) + " bytes left can hold");
    return static_cast<uint32_t>(count);
}

// An int32 length and that many bytes; a zero byte ends the text.
std::string ReadString(CRecordReader& reader, const char* what) {
    // Need before Pos makes sure the whole length is present. strnlen then stops at the first zero
    // byte, so a length of 8 holding "abc" and five zeros gives "abc".
    const int32_t length = ReadI32(reader, what);
    if (length < 0) throw CRuntimeError(std::string(what) + " has a negative length (" + std::to_string(length) + ")");
    reader.Need(static_cast<uint64_t>(length), what);
    const char* bytes = reader.Pos();
    reader.Skip(static_cast<uint64_t>(length), what);
    return std::string(bytes, strnlen(bytes, static_cast<size_t>(length)));
}

void WriteString(CRecordWriter& writer, const std::string& text) {
    // No terminator is written, and no zero padding either, so a string that was read with
    // trailing zeros comes back shorter on the next write.
    writer.U32(static_cast<uint32_t>(text.size()));
    writer.Raw(text.data(), text.size());
}

std::string AfterLastBackslash(const std::string& name) {
    // Only backslashes split the name: dir\clip.avi gives clip.avi, and a forward slash stays in
    // the name.
    const size_t slash = name.rfind('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

TZoneViewFile ReadZoneViewFile(const char* data, size_t size, const std::string& fileName) {
    CRecordReader reader(data, data + size);
    TZoneViewFile file;
    try {
        file.header = ReadI32(reader, "header");
        file.ambient = reader.U32("ambient colour");
        file.zoomX = reader.F32("horizontal zoom");
        file.zoomY = reader.F32("vertical zoom");
        file.nearClip = reader.F32("near clip");
        file.farClip = reader.F32("far clip");
        // reserve is bounded by ReadCount's size check, not by the raw count.
        const uint32_t points = ReadCount(reader, kPointMinBytes, "active point count");
        file.points.reserve(points);
        for (uint32_t i = 0; i < points; ++i) {
            TApfPoint& p = file.points.emplace_back();
            p.enabled = reader.U8("active point enabled") != 0;
            p.prefixEvents = reader.U8("active point name prefix") != 0;
            p.id = ReadString(reader, "active point id");
            p.x = reader.F32("active point x");
            p.y = reader.F32("active point y");
            p.radius = reader.F32("active point radius");
            p.facing = reader.F32("active point facing");
            p.maxAngle = reader.F32("active point max angle");
            // The byte is read as signed, so 0xFF gives type -1. Writing keeps only the low byte,
            // so only values from -128 to 127 survive a round trip.
            p.type = static_cast<int8_t>(reader.U8("active point type"));
        }
        // A file that ends right after the points has no video layers and is not an error.
        if (reader.Left() == 0) return file;
        // Layers are made only for a positive count; nothing after another is read.
        const CRecordReader atCount = reader;
        if (ReadI32(reader, "video layer count") <= 0) return file;
        reader = atCount;
        const uint32_t layers = ReadCount(reader, kVideoLayerMinBytes, "video layer count");
        file.videoLayers.reserve(layers);
        for (uint32_t i = 0; i < layers; ++i) {
            TApfVideoLayer& layer = file.videoLayers.emplace_back();
            layer.reserved = ReadI32(reader, "video layer reserved value");
            // The vertices are read in array order, six floats (24 bytes) each.
            for (TApfVertex& v : layer.vertices) {
                float f[6];
                reader.Floats(f, 6, "video layer vertex");
                v = {f[0], f[1], f[2], f[3], f[4], f[5]};
            }
            layer.fileName = AfterLastBackslash(ReadString(reader, "video layer file name"));
        }
    } catch (const CRuntimeError& error) {
        // Each CRuntimeError from a read becomes one error that names the file; other exception
        // types pass through as they are.
        throw CRuntimeError("zone view file " + fileName + ": " + error.Message());
    }
    return file;
}

std::vector<char> WriteZoneViewFile(const TZoneViewFile& file) {
    CRecordWriter writer;
    // Written in the same order that ReadZoneViewFile reads; the signed header goes out as its
    // 32-bit pattern.
    writer.U32(static_cast<uint32_t>(file.header));
    writer.U32(file.ambient);
    writer.F32(file.zoomX);
    writer.F32(file.zoomY);
    writer.F32(file.nearClip);
    writer.F32(file.farClip);
    writer.U32(static_cast<uint32_t>(file.points.size()));
    for (const TApfPoint& p : file.points) {
        writer.U8(p.enabled ? 1 : 0);
        writer.U8(p.prefixEvents ? 1 : 0);
        WriteString(writer, p.id);
        writer.F32(p.x);
        writer.F32(p.y);
        writer.F32(p.radius);
        writer.F32(p.facing);
        writer.F32(p.maxAngle);
        writer.U8(static_cast<uint8_t>(p.type & 0xFF));
    }
    // Written even when zero, so a file read without layers gains a zero count, which reading
    // treats the same as no layers.
    writer.U32(static_cast<uint32_t>(file.videoLayers.size()));
    for (const TApfVideoLayer& layer : file.videoLayers) {
        writer.U32(static_cast<uint32_t>(layer.reserved));
        for (const TApfVertex& v : layer.vertices) {
            const float f[6] = {v.x, v.y, v.z, v.rhw, v.u, v.v};
            writer.Floats(f, 6);
        }
        WriteString(writer, layer.fileName);
    }
    return writer.data;
}

bool SaveZoneViewFile(const TZoneViewFile& file, const std::string& path) {
    const std::vector<char> bytes = WriteZoneViewFile(file);
    // The error line is written only when a log exists.
    if (dvfiles::WriteFileReplacing(path, std::string_view(bytes.data(), bytes.size()))) return true;
    if (gLog) gLog->LogError("could not write the zone view file %s\n", path.c_str());
    return false;
}
