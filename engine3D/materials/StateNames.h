#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/d3d/d3d9types.h"
#include "platform/dv_export.h"

// The engine's static name tables: Direct3D state and value names with their
// numbers, and the flag names of the modelling tool's material export. Each
// table lists its rows in ascending number.
struct TNamedNumber {
    uint32_t number;
    const char* name;
};
using TNameTable = std::span<const TNamedNumber>;

namespace statenames {
DV_EXPORT extern const TNameTable renderStates;        // the 103 named D3DRS_ states, 7 to 209
DV_EXPORT extern const TNameTable samplerStates;       // the 13 D3DSAMP_ states, 1 to 13
DV_EXPORT extern const TNameTable stageStates;         // the 18 named D3DTSS_ states
DV_EXPORT extern const TNameTable values;              // the 81 value names material scripts may use
DV_EXPORT extern const TNameTable textureOps;          // D3DTOP_DISABLE 1 to D3DTOP_LERP 26
DV_EXPORT extern const TNameTable textureArgs;         // the 8 D3DTA_ arguments of the logs
DV_EXPORT extern const TNameTable materialProperties;  // "WIRE" 1 to "SUBTRACTIVEX" 9
DV_EXPORT extern const TNameTable maps;                // "AMBIENT" 0 to "DISPLACEMENT" 11 (no 6)

// The name of the first row with that number; null when there is none.
DV_EXPORT const char* NameOf(TNameTable table, uint32_t number);
}  // namespace statenames

// Sizes of the state arrays the engine keeps per device.
constexpr uint32_t kRenderStateCount = 210;  // D3DRENDERSTATETYPE 0 to 209
constexpr uint32_t kSamplerCount = 16;
constexpr uint32_t kSamplerStateCount = 14;  // D3DSAMPLERSTATETYPE 0 to 13
constexpr uint32_t kStageCount = 8;
constexpr uint32_t kStageStateCount = 33;  // D3DTEXTURESTAGESTATETYPE 0 to 32

// Lookups of material configuration files: a name of the render-state,
// texture-operation, texture-stage-state, texture-argument, material-property
// or map table (exact, in that order), else the text's leading decimal number;
// -1 when neither (a text whose number reads 0 must begin with "0").
DV_EXPORT int FindCfgValue(const std::string& text);
// The number of a map name, -1 when it is none.
int FindMapValue(const std::string& text);

// Names by number; empty text when the table has no such row.
DV_EXPORT std::string GetTextureOpName(int op);
DV_EXPORT std::string GetTextureArgName(int arg);
DV_EXPORT std::string GetMaterialPropertyName(int property);
DV_EXPORT std::string GetMapName(int map);

// Lookups of material scripts, by exact name (case included): the state's
// number, or INT32_MAX when the name is not in the table.
DV_EXPORT int GetRenderStateByName(const std::string& name);
DV_EXPORT int GetSamplerStateByName(const std::string& name);
DV_EXPORT int GetStageStateByName(const std::string& name);
// The value's number, or -1 when the name is not in the table.
DV_EXPORT int GetD3DValueByName(const std::string& name);
