#pragma once

#include <cstdint>

#include "engine3D/materials/StateNames.h"
#include "platform/d3d/d3d9.h"
#include "platform/dv_export.h"

class CLogFile;

// A copy of every named render, sampler and texture-stage state of a device,
// indexed by the Direct3D state numbers (float states hold their bit pattern).
// Entries of unnamed states are 0.
class DV_EXPORT CD3DStateSnapshot {
public:
    // The Direct3D defaults.
    CD3DStateSnapshot();
    // The device's present states.
    explicit CD3DStateSnapshot(IDirect3DDevice9* device);

    // Indices must lie within the arrays: state < 210, sampler < 16, stage < 8.
    uint32_t& operator()(D3DRENDERSTATETYPE state) { return renderStates[state]; }
    uint32_t operator()(D3DRENDERSTATETYPE state) const { return renderStates[state]; }
    uint32_t& operator()(uint32_t sampler, D3DSAMPLERSTATETYPE state) { return samplerStates[sampler][state]; }
    uint32_t operator()(uint32_t sampler, D3DSAMPLERSTATETYPE state) const { return samplerStates[sampler][state]; }
    uint32_t& operator()(uint32_t stage, D3DTEXTURESTAGESTATETYPE state) { return stageStates[stage][state]; }
    uint32_t operator()(uint32_t stage, D3DTEXTURESTAGESTATETYPE state) const { return stageStates[stage][state]; }

    const uint32_t* GetStateArray() const { return renderStates; }

    // Reads every named state; what the device does not answer keeps its value.
    void ReadDevice(IDirect3DDevice9* device);
    void SetD3DDefaults();

private:
    uint32_t renderStates[kRenderStateCount] = {};
    uint32_t samplerStates[kSamplerCount][kSamplerStateCount] = {};
    uint32_t stageStates[kStageCount][kStageStateCount] = {};
};

// Every named state: render states by name, then "[sampler N]" and "[stage N]" blocks.
DV_EXPORT void LogD3DStates(const CD3DStateSnapshot& snapshot, CLogFile& log);
// The states whose values differ, as "name a b"; every sampler and stage header is written.
DV_EXPORT void LogD3DStatesDifference(const CD3DStateSnapshot& a, const CD3DStateSnapshot& b, CLogFile& log);
