#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/nodes/NodeRecords.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CRecordReader;
class CRecordWriter;

// A controller turns a time (an animation phase, 0 at the start, 1 at the end)
// into a transform. Controllers are shared and reference counted: a new one
// has count 0, every holder adds one, and the holder that releases the last
// reference deletes it.
//
// Records: u32 type, u32 size of the whole record (these 8 bytes included),
// then the type's data.
constexpr uint32_t controlerHeadBytes = 8;
// The sampled types' head: the record head and the u32 key count.
constexpr uint32_t sampledHeadBytes = controlerHeadBytes + sizeof(uint32_t);
constexpr uint32_t staticRecordBytes = controlerHeadBytes + matrix43RecordBytes;
constexpr uint32_t rotPosStaticRecordBytes = controlerHeadBytes + rotPosRecordBytes;
constexpr uint32_t rotPosScaleStaticRecordBytes = controlerHeadBytes + rotPosScaleRecordBytes;

class DV_EXPORT CControler {
public:
    CControler() = default;
    virtual ~CControler();
    CControler(const CControler&) = default;
    CControler& operator=(const CControler&) = default;

    virtual int GetType() { return 0; }
    // Fills this controller from its record, which r spans from the head on;
    // reading past r's end throws CRuntimeError. Answers a new empty
    // controller of the same class (the loader's next prototype), or null.
    virtual CControler* Load(CRecordReader& r);
    // Appends the record; answers its size (0: nothing written).
    virtual uint32_t Save(CRecordWriter& w);
    virtual void GetTM(float t, D3DXMATRIX& out);
    virtual void GetColor(float t, uint32_t& out);
    virtual void GetRot(float t, D3DXQUATERNION& out);
    virtual void GetPos(float t, D3DXVECTOR3& out);
    virtual void GetScale(float t, TScaleValue& out);
    virtual void GetFloat(float t, float& out);
    virtual void GetRotPos(float t, TRotPosData& out);
    virtual void GetRotPosScale(float t, TRotPosScaleData& out);
    // The size Save writes.
    virtual uint32_t RecordSize() { return 0; }

    void AddRef() { ++refCount; }
    // Drops one reference; deletes the controller when it was the last.
    void Release();
    uint32_t GetRefCount() const { return refCount; }

    // The record's size when the record is whole and its size agrees with its
    // type (types 1 to 5), within available bytes; 0 otherwise, with the
    // reason in why.
    static uint32_t CheckRecord(const char* record, uint64_t available, std::string* why);

protected:
    uint32_t refCount = 0;
};

// Keys sampled evenly over the phase 0..1.
template <class T>
class CControlerWithData : public CControler {
public:
    virtual void AddData(T& key) { keys.push_back(key); }
    uint32_t NumData() const { return static_cast<uint32_t>(keys.size()); }
    // No bounds check: i must be below NumData().
    T& GetKey(int i) { return keys[static_cast<size_t>(i)]; }

protected:
    // The pair of keys around phase t and the weight of the second; false
    // without keys. With next == key the key stands alone.
    bool Sample(float t, const T*& key, const T*& next, float& f) const;
    // out becomes the keys blended at phase t; without keys it stays as it is.
    void SampleInto(float t, T& out) const;
    // The keys of a record of this class, appended; the record of the keys.
    void LoadKeys(CRecordReader& r);
    uint32_t SaveKeys(CRecordWriter& w);

    std::vector<T> keys;
};

class DV_EXPORT CControler_RotPos_Sampled : public CControlerWithData<TRotPosData> {
public:
    int GetType() override { return 1; }
    CControler* Load(CRecordReader& r) override;
    uint32_t Save(CRecordWriter& w) override;
    uint32_t RecordSize() override { return sampledHeadBytes + rotPosRecordBytes * NumData(); }
    void GetTM(float t, D3DXMATRIX& out) override;
    void GetRot(float t, D3DXQUATERNION& out) override;
    void GetPos(float t, D3DXVECTOR3& out) override;
    void GetRotPos(float t, TRotPosData& out) override;
    void GetRotPosScale(float t, TRotPosScaleData& out) override;
};

class DV_EXPORT CControler_RotPosScale_Sampled : public CControlerWithData<TRotPosScaleData> {
public:
    int GetType() override { return 4; }
    CControler* Load(CRecordReader& r) override;
    uint32_t Save(CRecordWriter& w) override;
    uint32_t RecordSize() override { return sampledHeadBytes + rotPosScaleRecordBytes * NumData(); }
    void GetTM(float t, D3DXMATRIX& out) override;
    void GetRot(float t, D3DXQUATERNION& out) override;
    void GetPos(float t, D3DXVECTOR3& out) override;
    void GetScale(float t, TScaleValue& out) override;
    void GetRotPos(float t, TRotPosData& out) override;
    void GetRotPosScale(float t, TRotPosScaleData& out) override;
};

// A fixed matrix, whatever the time.
class DV_EXPORT CControler_Static : public CControler {
public:
    CControler_Static();
    int GetType() override { return 2; }
    CControler* Load(CRecordReader& r) override;
    uint32_t Save(CRecordWriter& w) override;
    uint32_t RecordSize() override { return staticRecordBytes; }
    void GetTM(float t, D3DXMATRIX& out) override;
    void GetPos(float t, D3DXVECTOR3& out) override;
    void SetMatrix(D3DXMATRIX& m) { matrix = m; }

protected:
    D3DXMATRIX matrix;
};

// A fixed rotation and position.
class DV_EXPORT CControler_RotPos_Static : public CControler_Static {
public:
    int GetType() override { return 3; }
    CControler* Load(CRecordReader& r) override;
    uint32_t Save(CRecordWriter& w) override;
    uint32_t RecordSize() override { return rotPosStaticRecordBytes; }
    void GetTM(float t, D3DXMATRIX& out) override;
    void GetRot(float t, D3DXQUATERNION& out) override;
    void GetPos(float t, D3DXVECTOR3& out) override;
    void GetRotPos(float t, TRotPosData& out) override;
    void GetRotPosScale(float t, TRotPosScaleData& out) override;
    void SetRotation(D3DXQUATERNION& q);
    void SetPosition(D3DXVECTOR3& p);

protected:
    virtual void CreateMatrix();

    D3DXQUATERNION rot{0, 0, 0, -1};
    D3DXVECTOR3 pos{0, 0, 0};
    D3DXMATRIX ownMatrix;
};

// A fixed rotation, position and scale.
class DV_EXPORT CControler_RotPosScale_Static : public CControler_RotPos_Static {
public:
    int GetType() override { return 5; }
    CControler* Load(CRecordReader& r) override;
    uint32_t Save(CRecordWriter& w) override;
    uint32_t RecordSize() override { return rotPosScaleStaticRecordBytes; }
    void GetScale(float t, TScaleValue& out) override;
    void GetRotPosScale(float t, TRotPosScaleData& out) override;
    void SetScale(TScaleValue& s);

protected:
    void CreateMatrix() override;

    TScaleValue scale{{0, 0, 0}, {0, 0, 0, 1}};
};

// Builds controllers from records by a table of 100 prototypes indexed by type.
class DV_EXPORT CControlerLoader {
public:
    static constexpr int tableSize = 100;

    // *out = the controller of the record at r's position, with one
    // reference for the caller; r moves past the record and the answer is
    // its size. A record that CControler::CheckRecord rejects (within what is
    // left of r) is reported, *out becomes null, r stays and the answer is -1.
    static int LoadControler(CControler** out, CRecordReader& r);
    // Frees the prototypes; the next load makes new ones.
    static void DeleteThis();
};
