#pragma once

// Fields that scene-node and animation records share, read and written in one
// place: static transforms, controller keys and matrices stored without their
// fourth column. Little-endian f32 throughout.

#include <cstdint>

#include "engine3D/core/EngineConstants.h"
#include "framework/RecordIO.h"
#include "platform/d3d/d3dx9math.h"

// A rotation quaternion and a position.
constexpr uint32_t rotPosRecordBytes = 28;
// A rotation, a position, a scale and the scale's axis quaternion.
constexpr uint32_t rotPosScaleRecordBytes = 56;
// A matrix without its fourth column, which reads back as (0, 0, 0, 1).
constexpr int matrix43Rows = 4;
constexpr int matrix43Columns = 3;
constexpr uint32_t matrix43RecordBytes = matrix43Rows * matrix43Columns * sizeof(float);

static_assert(sizeof(TRotPosData) == rotPosRecordBytes);
static_assert(sizeof(TRotPosScaleData) == rotPosScaleRecordBytes);

inline TRotPosData ReadRotPos(CRecordReader& r, const char* what) {
    TRotPosData d;
    r.Bytes(&d, sizeof d, what);
    return d;
}

inline TRotPosScaleData ReadRotPosScale(CRecordReader& r, const char* what) {
    TRotPosScaleData d;
    r.Bytes(&d, sizeof d, what);
    return d;
}

inline D3DXMATRIX ReadMatrix43(CRecordReader& r, const char* what) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    for (int row = 0; row < matrix43Rows; ++row) r.Floats(m.m[row], matrix43Columns, what);
    return m;
}

inline void WriteRotPos(CRecordWriter& w, const TRotPosData& d) { w.Raw(&d, sizeof d); }

inline void WriteRotPosScale(CRecordWriter& w, const TRotPosScaleData& d) { w.Raw(&d, sizeof d); }

inline void WriteMatrix43(CRecordWriter& w, const D3DXMATRIX& m) {
    for (int row = 0; row < matrix43Rows; ++row) w.Floats(m.m[row], matrix43Columns);
}
