#pragma once

#include <string>
#include <vector>

#include "Common/Proptree/Variant.h"
#include "engine3D/core/EngineConstants.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// Matrices have row vectors: translation in the fourth row; "row" below means
// the first three elements of a row.

// Rows 1 to 3 = a, b, c; row 4 = (0, 0, 0, 1).
DV_EXPORT void CreateMatrixFromBasis(D3DXMATRIX* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c);
DV_EXPORT void CreateMatrixFromRotPos(D3DXMATRIX* out, const TRotPosData* d);
// R * S * R transposed: scaling along the axes of the scale-axis rotation R.
DV_EXPORT void CreateScaleMatrix(D3DXMATRIX* out, const TScaleValue* s);
DV_EXPORT void CreateMatrixFromRotPosScale(D3DXMATRIX* out, const TRotPosScaleData* d);
// Inverse of a rotation-and-translation matrix.
DV_EXPORT void InvertRotPosMatrix(D3DXMATRIX* out, const D3DXMATRIX* in);
// Scales rows 1 to 3 by v.x, v.y, v.z: scaling applied before the matrix.
DV_EXPORT void ScaleMatrix(D3DXMATRIX* m, const D3DXVECTOR3* v);
// Scales columns 1 to 3 of every row: scaling applied after the matrix.
DV_EXPORT void MatrixScale(D3DXMATRIX* m, const D3DXVECTOR3* v);
// Normalises rows 1 to 3.
DV_EXPORT void NormalizeMatrix(D3DXMATRIX* m);

// The dot and cross products by value.
inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVec3Dot(&a, &b); }
inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Per component; on equality the first argument's component.
DV_EXPORT D3DXVECTOR3 MinVector(D3DXVECTOR3 a, D3DXVECTOR3 b);
DV_EXPORT D3DXVECTOR3 MaxVector(D3DXVECTOR3 a, D3DXVECTOR3 b);
// The distance of a and b is below eps.
DV_EXPORT bool ComparePoints3D(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps);
// atan2(y, x) in radians.
DV_EXPORT float Vector2DtoAngle(const D3DXVECTOR2* v);
// The angle between a and b in degrees.
DV_EXPORT float LineLineAngle(D3DXVECTOR2 a, D3DXVECTOR2 b);
// The rotation about z alone of q.
DV_EXPORT D3DXQUATERNION ZRotationQuat(const D3DXQUATERNION& q);
// Snaps f to a whole number within eps of it ("zaokruhli": round).
DV_EXPORT void Zaokruhli(float& f, float eps);

// A unit vector and a height as a colour: each component * 127 + 128, the
// height * 255 as alpha; components out of range carry into their neighbours.
DV_EXPORT DWORD VectorToRGBA(const D3DXVECTOR3* v, float a);
DV_EXPORT void CombineCOLORVALUEIntoDWORD(DWORD& out, const D3DCOLORVALUE& c);
DV_EXPORT void ExtractARGBFromDWORD(DWORD c, unsigned char& a, unsigned char& r, unsigned char& g, unsigned char& b);
// Width and height of the top level; (0, 0) without a texture.
DV_EXPORT D3DXVECTOR2 GetTextureSize(IDirect3DTexture9* texture);
// The low-detail level of a file name "lowN_...", N from 1 to 9; 0 otherwise.
DV_EXPORT char GetPictureZoom(const std::string& path);

// ASCII letters only; other bytes stay.
DV_EXPORT void LoCase(std::string& s);
DV_EXPORT void UpCase(std::string& s);
// Splits a path at its last "\" or "/" and the name at its last ".".
DV_EXPORT void BrakeFilePath(const std::string& path, std::string& dir, std::string& name, std::string& ext);
// The runs of characters between separators, as string values.
DV_EXPORT std::vector<CVariant> GetParametersFromString(const char* text, const char* separators);
