/*
 * Fills a snapshot of Direct3D render, sampler and texture-stage states, either from a live device
 * or from a built-in table of defaults, and writes one snapshot, or the differences between two,
 * to a log. Filling and logging both walk the name tables in statenames, so only states listed
 * there are read, reset or written. Render-state values go through ValueText, which names the enum
 * values of a few depth, blend, compare and cull states, prints float states as decimals from
 * their bit pattern, and prints the rest as signed integers. Sampler and stage values are printed
 * as plain integers.
 */
#include "engine3D/materials/D3DStateSnapshot.h"

#include <bit>
#include <string>

#include "framework/LogFile.h"

namespace {

// Bit patterns of 1.0f and 64.0f, so float-valued render states can sit in the uint32_t table the
// way the device stores them; LogD3DStates prints kFloatOne back as 1.000000.
constexpr uint32_t kFloatOne = std::bit_cast<uint32_t>(1.0f);
constexpr uint32_t kFloat64 = std::bit_cast<uint32_t>(64.0f);

// One row of renderDefaults: a render state and the value SetD3DDefaults gives it after zeroing
// every named render state.
struct TDefault {
    D3DRENDERSTATETYPE state;
    uint32_t value;
};

// Render states whose default is not 0.
const TDefault renderDefaults[] = {
    {D3DRS_ZENABLE, 1},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_LASTPIXEL, 1},
    {D3DRS_DESTBLEND, 1},
    {D3DRS_STENCILFAIL, 1},
    {D3DRS_STENCILZFAIL, 1},
    {D3DRS_STENCILPASS, 1},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_DIFFUSEMATERIALSOURCE, 1},
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_BLENDOP, 1},
    {D3DRS_NORMALDEGREE, 1},
    {D3DRS_CCW_STENCILFAIL, 1},
    {D3DRS_CCW_STENCILZFAIL, 1},
    {D3DRS_CCW_STENCILPASS, 1},
    {D3DRS_DESTBLENDALPHA, 1},
    {D3DRS_BLENDOPALPHA, 1},
    {D3DRS_SHADEMODE, 2},
    {D3DRS_SRCBLEND, 2},
    {D3DRS_SPECULARMATERIALSOURCE, 2},
    {D3DRS_SRCBLENDALPHA, 2},
    {D3DRS_FILLMODE, 3},
    {D3DRS_CULLMODE, 3},
    {D3DRS_POSITIONDEGREE, 3},
    {D3DRS_ZFUNC, 4},
    {D3DRS_ALPHAFUNC, 8},
    {D3DRS_STENCILFUNC, 8},
    {D3DRS_CCW_STENCILFUNC, 8},
    {D3DRS_COLORWRITEENABLE, 15},
    {D3DRS_COLORWRITEENABLE1, 15},
    {D3DRS_COLORWRITEENABLE2, 15},
    {D3DRS_COLORWRITEENABLE3, 15},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
    {D3DRS_FOGEND, kFloatOne},
    {D3DRS_FOGDENSITY, kFloatOne},
    {D3DRS_POINTSIZE, kFloatOne},
    {D3DRS_POINTSIZE_MIN, kFloatOne},
    {D3DRS_POINTSCALE_A, kFloatOne},
    {D3DRS_MINTESSELLATIONLEVEL, kFloatOne},
    {D3DRS_MAXTESSELLATIONLEVEL, kFloatOne},
    {D3DRS_ADAPTIVETESS_Z, kFloatOne},
    {D3DRS_POINTSIZE_MAX, kFloat64},
};

// Enum names in value order. Each ValueText case passes the value its table starts at: the blend
// names start at 1, so value 1 reads as D3DBLEND_ZERO, while the depth-buffer names start at 0.
const char* const zbufferNames[] = {"D3DZB_FALSE", "D3DZB_TRUE", "D3DZB_USEW"};
const char* const blendNames[] = {
    "D3DBLEND_ZERO",
    "D3DBLEND_ONE",
    "D3DBLEND_SRCCOLOR",
    "D3DBLEND_INVSRCCOLOR",
    "D3DBLEND_SRCALPHA",
    "D3DBLEND_INVSRCALPHA",
    "D3DBLEND_DESTALPHA",
    "D3DBLEND_INVDESTALPHA",
    "D3DBLEND_DESTCOLOR",
    "D3DBLEND_INVDESTCOLOR",
    "D3DBLEND_SRCALPHASAT",
    "D3DBLEND_BOTHSRCALPHA",
    "D3DBLEND_BOTHINVSRCALPHA",
    "D3DBLEND_BLENDFACTOR",
    "D3DBLEND_INVBLENDFACTOR",
};
const char* const cullNames[] = {"D3DCULL_NONE", "D3DCULL_CW", "D3DCULL_CCW"};
const char* const cmpNames[] = {"D3DCMP_NEVER",   "D3DCMP_LESS",     "D3DCMP_EQUAL",        "D3DCMP_LESSEQUAL",
                                "D3DCMP_GREATER", "D3DCMP_NOTEQUAL", "D3DCMP_GREATEREQUAL", "D3DCMP_ALWAYS"};
const char* const blendOpNames[] = {"D3DBLENDOP_ADD", "D3DBLENDOP_SUBTRACT", "D3DBLENDOP_REVSUBTRACT", "D3DBLENDOP_MIN",
                                    "D3DBLENDOP_MAX"};

template <size_t n>
std::string Named(const char* const (&names)[n], uint32_t value, uint32_t first) {
    // value < first is tested first because value - first is unsigned and would wrap. Example:
    // Named(cmpNames, 9, 1) gives index 8, which is not below the 8 entries, so the answer is
    // <unknown>; Named(cmpNames, 0, 1) stops at the first test.
    if (value < first || value - first >= n) return "<unknown>";
    return names[value - first];
}

// Render states whose uint32_t holds a float's bits; ValueText reinterprets these with bit_cast
// rather than converting the integer.
bool IsFloatState(uint32_t state) {
    switch (state) {
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_TWEENFACTOR:
    case D3DRS_MINTESSELLATIONLEVEL:
    case D3DRS_MAXTESSELLATIONLEVEL:
    case D3DRS_ADAPTIVETESS_X:
    case D3DRS_ADAPTIVETESS_Y:
    case D3DRS_ADAPTIVETESS_Z:
    case D3DRS_ADAPTIVETESS_W:
    case D3DRS_DEPTHBIAS: return true;
    default: return false;
    }
}

// A render state's value as the logs write it.
std::string ValueText(uint32_t state, uint32_t value) {
    // Enum-valued states are matched first, and one outside its table's range logs as <unknown>
    // rather than in integer form. Example: D3DRS_CULLMODE with value 3 indexes cullNames at 2,
    // giving D3DCULL_CCW.
    switch (state) {
    case D3DRS_ZENABLE: return Named(zbufferNames, value, 0);
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA: return Named(blendNames, value, 1);
    case D3DRS_CULLMODE: return Named(cullNames, value, 1);
    case D3DRS_ZFUNC:
    case D3DRS_ALPHAFUNC:
    case D3DRS_STENCILFUNC: return Named(cmpNames, value, 1);
    case D3DRS_BLENDOP:
    case D3DRS_BLENDOPALPHA: return Named(blendOpNames, value, 1);
    default: break;
    }
    // Example: D3DRS_POINTSIZE_MAX at its default kFloat64 prints 64.000000, while a non-float
    // state holding 0xFFFFFFFF goes through int and prints -1.
    if (IsFloatState(state)) return Format("%f", static_cast<double>(std::bit_cast<float>(value)));
    return Format("%d", static_cast<int>(value));
}

}  // namespace

// Starts from the zero-initialized member arrays, so every entry SetD3DDefaults does not set stays
// 0.
CD3DStateSnapshot::CD3DStateSnapshot() { SetD3DDefaults(); }

// A null device leaves the whole snapshot zero.
CD3DStateSnapshot::CD3DStateSnapshot(IDirect3DDevice9* device) { ReadDevice(device); }

void CD3DStateSnapshot::ReadDevice(IDirect3DDevice9* device) {
    if (!device) return;
    for (const TNamedNumber& row : statenames::renderStates) {
        // v is seeded with the stored value, so a call that does not write its output leaves the
        // entry as it was.
        DWORD v = renderStates[row.number];
        device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(row.number), &v);
        renderStates[row.number] = v;
    }
    // Every sampler below kSamplerCount and every stage below kStageCount is asked for each named
    // state.
    for (uint32_t s = 0; s < kSamplerCount; ++s)
        for (const TNamedNumber& row : statenames::samplerStates) {
            DWORD v = samplerStates[s][row.number];
            device->GetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(row.number), &v);
            samplerStates[s][row.number] = v;
        }
    for (uint32_t s = 0; s < kStageCount; ++s)
        for (const TNamedNumber& row : statenames::stageStates) {
            DWORD v = stageStates[s][row.number];
            device->GetTextureStageState(s, static_cast<D3DTEXTURESTAGESTATETYPE>(row.number), &v);
            stageStates[s][row.number] = v;
        }
}

void CD3DStateSnapshot::SetD3DDefaults() {
    // Only named render states are zeroed, and renderDefaults then overrides the listed ones, so
    // these two loops must run in this order.
    for (const TNamedNumber& row : statenames::renderStates) renderStates[row.number] = 0;
    for (const TDefault& d : renderDefaults) renderStates[d.state] = d.value;

    // Sampler and stage entries not assigned below keep the value they held before, because these
    // loops set only the listed entries.
    for (uint32_t s = 0; s < kSamplerCount; ++s) {
        uint32_t* v = samplerStates[s];
        v[D3DSAMP_ADDRESSU] = v[D3DSAMP_ADDRESSV] = v[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        v[D3DSAMP_BORDERCOLOR] = 0;
        v[D3DSAMP_MAGFILTER] = v[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        v[D3DSAMP_MIPFILTER] = v[D3DSAMP_MIPMAPLODBIAS] = v[D3DSAMP_MAXMIPLEVEL] = 0;
        v[D3DSAMP_MAXANISOTROPY] = 1;
        v[D3DSAMP_SRGBTEXTURE] = v[D3DSAMP_ELEMENTINDEX] = 0;
        v[D3DSAMP_DMAPOFFSET] = 256;
    }
    for (uint32_t s = 0; s < kStageCount; ++s) {
        uint32_t* v = stageStates[s];
        // Stage 0 modulates texture by current colour and later stages are disabled, so only stage
        // 0 acts by default; each stage s reads texture-coordinate set s.
        v[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        v[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        v[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        v[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        v[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        v[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        v[D3DTSS_BUMPENVMAT00] = v[D3DTSS_BUMPENVMAT01] = v[D3DTSS_BUMPENVMAT10] = v[D3DTSS_BUMPENVMAT11] = 0;
        v[D3DTSS_TEXCOORDINDEX] = s;
        v[D3DTSS_BUMPENVLSCALE] = v[D3DTSS_BUMPENVLOFFSET] = 0;
        v[D3DTSS_TEXTURETRANSFORMFLAGS] = 0;
        v[D3DTSS_COLORARG0] = v[D3DTSS_ALPHAARG0] = v[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        v[D3DTSS_CONSTANT] = 0;
    }
}

void LogD3DStates(const CD3DStateSnapshot& snapshot, CLogFile& log) {
    for (const TNamedNumber& row : statenames::renderStates) {
        // The name goes out through Log and the value through LogRaw; the name's format has no
        // newline, so both land on one line.
        log.Log("%s ", row.name);
        log.LogRaw("%s\n", ValueText(row.number, snapshot(static_cast<D3DRENDERSTATETYPE>(row.number))).c_str());
    }
    for (uint32_t s = 0; s < kSamplerCount; ++s) {
        log.Log("[sampler %d]\n", static_cast<int>(s));
        for (const TNamedNumber& row : statenames::samplerStates)
            log.Log("%s %d\n", row.name, static_cast<int>(snapshot(s, static_cast<D3DSAMPLERSTATETYPE>(row.number))));
    }
    for (uint32_t s = 0; s < kStageCount; ++s) {
        log.Log("[stage %d]\n", static_cast<int>(s));
        for (const TNamedNumber& row : statenames::stageStates)
            log.Log("%s %d\n", row.name,
                    static_cast<int>(snapshot(s, static_cast<D3DTEXTURESTAGESTATETYPE>(row.number))));
    }
}

void LogD3DStatesDifference(const CD3DStateSnapshot& a, const CD3DStateSnapshot& b, CLogFile& log) {
    // A render state is written only when the two snapshots differ, as name, a's value, then b's,
    // each formatted as in LogD3DStates.
    for (const TNamedNumber& row : statenames::renderStates) {
        const auto state = static_cast<D3DRENDERSTATETYPE>(row.number);
        if (a(state) == b(state)) continue;
        log.Log("%s ", row.name);
        log.LogRaw("%s %s\n", ValueText(row.number, a(state)).c_str(), ValueText(row.number, b(state)).c_str());
    }
    for (uint32_t s = 0; s < kSamplerCount; ++s) {
        // The header is written before any comparison, so a sampler or stage with no differences
        // still yields an empty block.
        log.Log("[sampler %d]\n", static_cast<int>(s));
        for (const TNamedNumber& row : statenames::samplerStates) {
            const auto state = static_cast<D3DSAMPLERSTATETYPE>(row.number);
            if (a(s, state) != b(s, state))
                log.Log("%s %d %d\n", row.name, static_cast<int>(a(s, state)), static_cast<int>(b(s, state)));
        }
    }
    for (uint32_t s = 0; s < kStageCount; ++s) {
        log.Log("[stage %d]\n", static_cast<int>(s));
        for (const TNamedNumber& row : statenames::stageStates) {
            const auto state = static_cast<D3DTEXTURESTAGESTATETYPE>(row.number);
            if (a(s, state) != b(s, state))
                log.Log("%s %d %d\n", row.name, static_cast<int>(a(s, state)), static_cast<int>(b(s, state)));
        }
    }
}
