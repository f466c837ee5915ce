/*
 * Turns a Direct3D 9 draw or clear into OpenGL calls on the current context. BackendDraw runs the
 * chain: BindTargets attaches the render target and depth surface, and BuildKey condenses the
 * vertex layout, shaders, render states and stage states into a FixedKey that ProgramFor turns
 * into a program. UploadUniforms, BindTextures, ApplyStates and SetupVertices then bring the
 * context's bindings up to date before the draw call. Each step compares against what the
 * ContextState or the program last received, using serials the device counts up on state changes,
 * and issues GL calls only for what differs. BuildKey must run before UploadUniforms, since it
 * fills the active light list that the upload reads.
 */
#include "platform/gl/Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dv::gl {

using namespace d3d;

namespace {

// Serials for the streaming buffers of the *UP draws. They sit at the top of the range, far from
// the serials counted up from one, so a cached binding of a real buffer never matches them.
constexpr uint64_t kUserVertexSerial = ~uint64_t(0) - 1;
constexpr uint64_t kUserIndexSerial = ~uint64_t(0) - 2;

// Reinterprets the bits of a render or stage state as the float stored there, since Direct3D keeps
// float states in DWORDs.
float AsFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Splits an A8R8G8B8 colour into RGBA floats in 0..1; for example 0x80FF0000 gives 1, 0, 0 and
// about 0.502.
void ColourOf(D3DCOLOR c, float* out) {
    out[0] = float((c >> 16) & 0xFF) / 255.f;
    out[1] = float((c >> 8) & 0xFF) / 255.f;
    out[2] = float(c & 0xFF) / 255.f;
    out[3] = float(c >> 24) / 255.f;
}

// Row-major product a times b; with Direct3D's row vectors, Multiply(world, view) applies world
// first.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// The inverse of the upper 3 x 3 of m, row-major; the identity when m is singular there.
void Inverse3(const D3DMATRIX& m, float out[9]) {
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    // Cofactors of the first row; det is the expansion along that row.
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    // Below this the matrix is taken as singular, and normals then pass through untransformed.
    if (std::fabs(det) < 1e-30f) {
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(out, id, sizeof id);
        return;
    }
    // Each entry is a cofactor divided by the determinant, laid out as the transposed cofactor
    // matrix.
    float s = 1.f / det;
    out[0] = A * s, out[1] = -(b * i - c * h) * s, out[2] = (b * f - c * e) * s;
    out[3] = B * s, out[4] = (a * i - c * g) * s, out[5] = -(a * f - c * d) * s;
    out[6] = C * s, out[7] = -(a * h - b * g) * s, out[8] = (a * e - b * d) * s;
}

// size is what glVertexAttribPointer takes (GL_BGRA for swizzled colours); components counts the
// values the data really holds, which BuildKey reads as the width of a texture coordinate.
struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
    uint8_t components;
};

// Unknown declaration types give size 0, which SetupAttributes skips.
AttributeFormat FormatOf(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE, 1};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE, 2};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE, 3};
    case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE, 4};
    // GL_BGRA as size reads the bytes of a D3DCOLOR in their memory order B, G, R, A and hands
    // them to the shader as RGBA.
    case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4};
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE, 4};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE, 2};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE, 4};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE, 4};
    case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE, 2};
    case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE, 4};
    case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE, 2};
    case D3DDECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE, 4};
    // Three ten-bit values and a two-bit one fill one 32-bit word, so four values are given to GL
    // but only three count.
    case D3DDECLTYPE_UDEC3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 3};
    case D3DDECLTYPE_DEC3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE, 3};
    case D3DDECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE, 2};
    case D3DDECLTYPE_FLOAT16_4: return {4, GL_HALF_FLOAT, GL_FALSE, 4};
    default: return {0, 0, GL_FALSE, 0};
    }
}

// Triangle lists and any unknown type fall through to GL_TRIANGLES.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Vertices or indices that a primitive count needs: a list of 5 triangles takes 15, a strip or fan
// of 5 triangles takes 7, and a strip of 5 lines takes 6.
GLsizei VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return GLsizei(primitives);
    case D3DPT_LINELIST: return GLsizei(primitives * 2);
    case D3DPT_LINESTRIP: return GLsizei(primitives + 1);
    case D3DPT_TRIANGLELIST: return GLsizei(primitives * 3);
    default: return GLsizei(primitives + 2);
    }
}

// Unknown factors, D3DBLEND_ONE among them, give GL_ONE.
GLenum BlendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// Source and destination factors; the BOTH* blends set both from the source state.
void BlendFactors(DWORD src, DWORD dst, GLenum& s, GLenum& d) {
    // For these two blends the destination state is not read at all.
    if (src == D3DBLEND_BOTHSRCALPHA) {
        s = GL_SRC_ALPHA, d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        s = GL_ONE_MINUS_SRC_ALPHA, d = GL_SRC_ALPHA;
    } else {
        s = BlendFactor(src), d = BlendFactor(dst);
    }
}

// D3DBLENDOP_ADD and unknown operations map to addition.
GLenum BlendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum CompareFunc(DWORD f) { return f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS ? GL_NEVER + (f - 1) : GL_ALWAYS; }

// Direct3D's saturating increment and decrement clamp like GL_INCR and GL_DECR, while its plain
// ones wrap. KEEP and unknown operations keep the value.
GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Wrap and unknown modes repeat.
GLint AddressMode(DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Anisotropic minification counts as linear here; the anisotropy itself is set in BindTextures. A
// mip filter of none, or anything unknown, gives a filter without mipmaps, so levels past 0 are
// not sampled.
GLint MinFilter(DWORD min, DWORD mip) {
    bool linear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
    if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == D3DTEXF_LINEAR) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR : GL_NEAREST;
}

// A null texture, or a resource that is not a texture, counts as no sampler.
SamplerKind KindOf(const CResource* t) {
    if (!t) return SamplerKind::None;
    switch (t->type) {
    case D3DRTYPE_TEXTURE: return SamplerKind::Texture2D;
    case D3DRTYPE_CUBETEXTURE: return SamplerKind::Cube;
    case D3DRTYPE_VOLUMETEXTURE: return SamplerKind::Volume;
    default: return SamplerKind::None;
    }
}

}  // namespace

// The vertex elements that a flexible vertex format stands for.
std::vector<D3DVERTEXELEMENT9> FvfElements(DWORD fvf) {
    // Builds the elements one after another on stream 0, each at the offset where the last one
    // ended. For example XYZ, NORMAL, DIFFUSE and one two-value texture set give offsets 0, 12, 24
    // and 28.
    std::vector<D3DVERTEXELEMENT9> list;
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE index, WORD size) {
        list.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = WORD(offset + size);
    };
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    // XYZRHW and XYZW are checked first, since the code of XYZRHW lies inside the XYZ..XYZB5 range
    // tested next.
    if (position == D3DFVF_XYZRHW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
    } else if (position == D3DFVF_XYZW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16);
    } else if (position >= D3DFVF_XYZ && position <= D3DFVF_XYZB5) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        int betas = int(position - D3DFVF_XYZ) / 2;
        // With a LASTBETA flag, the last beta carries blend indices rather than a weight.
        bool lastIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        int weights = lastIndices ? betas - 1 : betas;
        // The weight count picks the float type by its offset from FLOAT1.
        if (weights > 0) add(BYTE(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0, WORD(4 * weights));
        if (lastIndices && betas > 0)
            add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES,
                0, 4);
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    // At most eight texture sets are read, whatever the count field holds.
    UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT i = 0; i < sets && i < 8; ++i) {
        static constexpr BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                           D3DDECLTYPE_FLOAT1};
        static constexpr WORD kSizes[4] = {8, 12, 16, 4};
        // The two-bit size code of each set sits at bit 16 + 2i: code 0 means two values, 1 three,
        // 2 four and 3 one, as the tables give.
        DWORD code = (fvf >> (16 + 2 * i)) & 3;
        add(kTypes[code], D3DDECLUSAGE_TEXCOORD, BYTE(i), kSizes[code]);
    }
    return list;
}

// Condenses everything the program depends on into key. Zeroing it first means that fields a
// branch leaves unset, and any padding, are the same for every build from the same state.
void CGLDevice::BuildKey(FixedKey& key, D3DPRIMITIVETYPE primitive) {
    std::memset(static_cast<void*>(&key), 0, sizeof key);
    const auto& rs = states.renderStates;
    // A declaration wins over the FVF. elements_ then points at the layout that SetupAttributes
    // reads later, so it must stay valid until the draw.
    if (declaration) {
        elements_ = &declaration->elements;
    } else {
        // The element list of the FVF is rebuilt only when the FVF changes; cachedFvf_ starts at
        // all ones, so the first build always runs.
        if (fvf != cachedFvf_) {
            fvfElements_ = FvfElements(fvf);
            cachedFvf_ = fvf;
        }
        elements_ = &fvfElements_;
    }
    for (const D3DVERTEXELEMENT9& e : *elements_) {
        switch (e.Usage) {
        case D3DDECLUSAGE_POSITIONT: key.pretransformed = 1; break;
        // Only the first normal counts.
        case D3DDECLUSAGE_NORMAL: key.hasNormal = e.UsageIndex == 0; break;
        case D3DDECLUSAGE_PSIZE: key.hasPointSize = 1; break;
        case D3DDECLUSAGE_COLOR:
            if (e.UsageIndex == 0) key.hasDiffuse = 1;
            if (e.UsageIndex == 1) key.hasSpecular = 1;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            // Records how many values each coordinate set holds, such as 2 for FLOAT2 and 3 for
            // UDEC3.
            if (e.UsageIndex < 8) key.texSize[e.UsageIndex] = FormatOf(e.Type).components;
            break;
        default: break;
        }
    }

    // A shader joins the key only when a translator is set and the shader's serial has not failed
    // before; otherwise that stage draws as fixed function.
    bool translatePixel = pixelShader && GetShaderTranslator() && !translationFailed_.count(ShaderSerial(pixelShader));
    bool translateVertex =
        vertexShader && GetShaderTranslator() && !translationFailed_.count(ShaderSerial(vertexShader));
    // The key keeps the low 32 bits of the serial. A nonzero key.vertexShader is what the rest of
    // this build reads as a translated vertex shader.
    if (translateVertex) key.vertexShader = uint32_t(ShaderSerial(vertexShader));
    if (translatePixel) {
        key.pixelShader = uint32_t(ShaderSerial(pixelShader));
        // Sampler kinds are recorded only for a pixel shader, which may sample any of the 16
        // units.
        for (int i = 0; i < 16; ++i) key.samplers[i] = KindOf(textures[i]);
    }

    // Lighting, material sources and point scaling belong to the fixed-function vertex stage, so a
    // translated vertex shader leaves them zero.
    if (!key.vertexShader) {
        key.lighting = rs[D3DRS_LIGHTING] && !key.pretransformed;
        key.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
        key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
        key.specular = rs[D3DRS_SPECULARENABLE] != 0;
        // activeLights_ is refilled on each build and points into lights. UploadUniforms reads it,
        // so it stays as this build left it until the next build.
        activeLightCount_ = 0;
        if (key.lighting)
            for (const auto& [index, slot] : lights) {
                if (!slot.enabled) continue;
                // Enabled lights past kLightCount are dropped.
                if (activeLightCount_ == kLightCount) break;
                activeLights_[activeLightCount_] = &slot.light;
                key.lightType[activeLightCount_++] = uint8_t(slot.light.Type);
            }
        // A material colour comes from a vertex colour only when COLORVERTEX is on and the vertex
        // has that colour: 1 is diffuse, 2 is specular and 0 is the material.
        auto source = [&](D3DRENDERSTATETYPE state) -> uint8_t {
            if (!rs[D3DRS_COLORVERTEX]) return 0;
            DWORD v = rs[state];
            if (v == D3DMCS_COLOR1 && key.hasDiffuse) return 1;
            if (v == D3DMCS_COLOR2 && key.hasSpecular) return 2;
            return 0;
        };
        key.diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE);
        key.ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE);
        key.specularSource = source(D3DRS_SPECULARMATERIALSOURCE);
        key.emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE);
        key.pointScale = rs[D3DRS_POINTSCALEENABLE] != 0;
    }
    key.fog = rs[D3DRS_FOGENABLE] != 0;
    if (key.fog) {
        // Table fog takes precedence. The vertex fog mode and range fog are read only without it,
        // and only for fixed-function vertices.
        key.tableFog = uint8_t(rs[D3DRS_FOGTABLEMODE] & 3);
        if (!key.tableFog && !key.vertexShader) {
            key.vertexFog = uint8_t(rs[D3DRS_FOGVERTEXMODE] & 3);
            key.rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
        }
    }
    // Points cover point lists and point fill mode; sprites cover point lists only.
    key.points = primitive == D3DPT_POINTLIST || rs[D3DRS_FILLMODE] == D3DFILL_POINT;
    key.pointSprite = primitive == D3DPT_POINTLIST && rs[D3DRS_POINTSPRITEENABLE];
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // An alphaFunc of 0 means no alpha test.
    key.alphaFunc = rs[D3DRS_ALPHATESTENABLE] ? uint8_t(rs[D3DRS_ALPHAFUNC]) : 0;
    // The fixed-function specular add is skipped under a pixel shader.
    key.specularAdd = rs[D3DRS_SPECULARENABLE] && !key.pixelShader;

    for (int s = 0; s < kStageCount; ++s) {
        const auto& ss = states.stageStates[s];
        FixedKey::Stage& st = key.stages[s];
        DWORD op = ss[D3DTSS_COLOROP];
        // With fixed function, the loop ends at the first stage whose colour op is disabled or out
        // of range, so later stages are ignored. Under a pixel shader no stage is active, but the
        // coordinate setup of every stage is still recorded and stageCount stays 0.
        bool active = !key.pixelShader && op > D3DTOP_DISABLE && op <= D3DTOP_LERP;
        if (!active && !key.pixelShader) break;
        DWORD index = ss[D3DTSS_TEXCOORDINDEX];
        st.coordIndex = uint8_t(index & 7);
        // The high word of TEXCOORDINDEX selects coordinate generation, clamped to 4, and the low
        // three bits pick the coordinate set. So 0x10001 gives texGen 1 and coordIndex 1.
        st.texGen = uint8_t(std::min<DWORD>(index >> 16, 4));
        DWORD flags = ss[D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low byte of the transform flags is the count of coordinates the texture matrix
        // outputs, clamped to 4; D3DTTFF_PROJECTED is a separate bit.
        st.transform = uint8_t(std::min<DWORD>(flags & 0xFF, 4));
        st.projected = (flags & D3DTTFF_PROJECTED) != 0;
        if (!active) continue;
        key.stageCount = uint8_t(s + 1);
        st.colorOp = uint8_t(op);
        st.colorArg[0] = uint8_t(ss[D3DTSS_COLORARG0]);
        st.colorArg[1] = uint8_t(ss[D3DTSS_COLORARG1]);
        st.colorArg[2] = uint8_t(ss[D3DTSS_COLORARG2]);
        DWORD aop = ss[D3DTSS_ALPHAOP];
        // An alpha op beyond LERP is treated as disabled.
        st.alphaOp = uint8_t(aop <= D3DTOP_LERP ? aop : D3DTOP_DISABLE);
        st.alphaArg[0] = uint8_t(ss[D3DTSS_ALPHAARG0]);
        st.alphaArg[1] = uint8_t(ss[D3DTSS_ALPHAARG1]);
        st.alphaArg[2] = uint8_t(ss[D3DTSS_ALPHAARG2]);
        st.result = uint8_t(ss[D3DTSS_RESULTARG]);
        st.texture = uint8_t(KindOf(textures[s]));
    }
}

// ---- Targets and states ----

bool CGLDevice::BindTargets() {
    // Attaches render target 0 and the depth surface to the context's draw framebuffer. It answers
    // false when the colour image cannot be made current or the framebuffer is incomplete, and
    // callers then skip their work.
    ContextState& c = Current();
    ImageRef color = ImageOf(renderTargets[0]);
    ImageRef depth = ImageOf(depthStencil);
    // Only the colour target is required; a depth surface whose Ensure fails is still attached
    // below.
    if (!EnsureImage(color)) return false;
    if (depth) EnsureImage(depth);
    // The draw framebuffer is bound once per context and stays bound while drawFramebufferBound
    // holds.
    if (!c.drawFramebufferBound) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.drawFramebuffer);
        c.drawFramebufferBound = true;
    }
    // Identifies the attached image by store serial and by face-and-level index. For example,
    // serial 7 with cube face 2 of a 10-level chain at level 3 gives index 23 and key 7191.
    // Distinct images give distinct keys while a store has fewer than 1024 images.
    uint64_t colorKey = color.store->serial * 1024 + color.Index();
    // 0 means no depth surface; serials start at 1, so no store has 0.
    uint64_t depthKey = depth ? depth.store->serial : 0;
    bool changed = false;
    if (c.colorKey != colorKey) {
        c.colorKey = colorKey;
        // Cube faces attach through their own face targets, which follow the Direct3D face order
        // from +X.
        GLenum target = color.store->target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + color.face)
                                                                   : GL_TEXTURE_2D;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, color.store->name,
                               GLint(color.level));
        changed = true;
    }
    if (c.depthKey != depthKey) {
        c.depthKey = depthKey;
        // Both kinds of attachment are removed at the combined point first, which empties the
        // depth and stencil points alike. Nothing of the previous surface stays attached, whatever
        // kind the new one is.
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        if (depth) {
            bool stencil = GetFormatInfo(depth.surface->pixels.format).stencil;
            // Formats without stencil attach as depth only.
            GLenum point = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            if (depth.store->target == GL_RENDERBUFFER)
                glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, depth.store->name);
            else
                glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, point, GL_TEXTURE_2D, depth.store->name,
                                       GLint(depth.level));
        }
        changed = true;
        c.statesValid = false;  // the depth bias scale follows the depth format
    }
    // Completeness is checked only when something was attached. On failure both keys are reset, so
    // the next call attaches again instead of trusting the cached keys.
    if (changed && glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        CheckGL("render target");
        c.colorKey = c.depthKey = ~uint64_t(0);
        return false;
    }
    return true;
}

// Records that the GPU now holds the newest pixels of the target image, so the processor's copy
// must be read back before use. Drawing into level 0 of an auto-mipmapped texture also marks its
// chain for regeneration.
void CGLDevice::MarkTargetsDrawn() {
    ImageRef color = ImageOf(renderTargets[0]);
    if (!color) return;
    color.store->gpuNewer[color.Index()] = 1;
    CResource* owner = renderTargets[0]->container;
    if (color.level == 0 && owner && (owner->usage & D3DUSAGE_AUTOGENMIPMAP))
        color.store->mipsStale = color.store->pending = true;
}

// A clear or blit may have opened the masks fully, so this puts back only those that the applied
// states narrow. The stencil mask is restored only with stencil on, matching ApplyStates, which
// sets it only then.
void CGLDevice::RestoreMasks(ContextState& c) {
    if (!c.statesValid) return;
    const DWORD mask = c.appliedStates[D3DRS_COLORWRITEENABLE];
    if ((mask & 0xF) != 0xF)
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
    if (!c.appliedStates[D3DRS_ZWRITEENABLE]) glDepthMask(GL_FALSE);
    if (c.appliedStates[D3DRS_STENCILENABLE] && (c.appliedStates[D3DRS_STENCILWRITEMASK] & 0xFF) != 0xFF)
        glStencilMask(c.appliedStates[D3DRS_STENCILWRITEMASK]);
}

bool CGLDevice::ApplyStates() {
    // Brings the fixed render state of the context up to the device's. A group of related states
    // is sent again only if one of its states changed, or every group is sent on a context whose
    // states are not valid.
    ContextState& c = Current();
    // stateSerial_ counts changes, so equal serials on a valid context mean there is nothing to
    // do.
    if (c.statesValid && c.statesSerial == stateSerial_) return false;
    c.statesSerial = stateSerial_;
    const auto& rs = states.renderStates;
    // Copies the listed states into appliedStates and answers whether any differed. On an invalid
    // context it answers true, so every group is sent.
    auto changed = [&](std::initializer_list<D3DRENDERSTATETYPE> list) {
        bool any = !c.statesValid;
        for (D3DRENDERSTATETYPE s : list)
            if (c.appliedStates[s] != rs[s]) {
                any = true;
                c.appliedStates[s] = rs[s];
            }
        return any;
    };
    if (!c.statesValid) {
        // Draws here run with the scissor test off, so a context whose states are unknown gets it
        // turned off first.
        glDisable(GL_SCISSOR_TEST);
        for (D3DRENDERSTATETYPE s : {D3DRS_ZENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_CULLMODE, D3DRS_STENCILENABLE})
            c.appliedStates[s] = rs[s];
    }
    if (changed({D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC, D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS})) {
        if (rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.f || slope != 0.f) {
            // Direct3D's depth bias is a fraction of the depth range, while OpenGL's units are the
            // smallest resolvable step. So the bias is scaled by 2^16 − 1 for 16-bit depth and by
            // 2^24 − 1 otherwise: a bias of 0.0001 on a 24-bit surface becomes about 1677.7 units.
            // BindTargets invalidates the states when the depth surface changes, so this is worked
            // out again.
            bool d16 = depthStencil && GetFormatInfo(depthStencil->pixels.format).bytesPerBlock == 2;
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            glEnable(GL_POLYGON_OFFSET_POINT);
            glPolygonOffset(slope, bias * (d16 ? 65535.f : 16777215.f));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
            glDisable(GL_POLYGON_OFFSET_POINT);
        }
    }
    if (changed({D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP, D3DRS_SEPARATEALPHABLENDENABLE,
                 D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA, D3DRS_BLENDFACTOR})) {
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            GLenum s, d, sa, da;
            // Without separate alpha blending, alpha uses the colour factors and the colour
            // operation.
            BlendFactors(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], s, d);
            GLenum op = BlendEquation(rs[D3DRS_BLENDOP]), opAlpha = op;
            sa = s, da = d;
            if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
                BlendFactors(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], sa, da);
                opAlpha = BlendEquation(rs[D3DRS_BLENDOPALPHA]);
            }
            glBlendFuncSeparate(s, d, sa, da);
            glBlendEquationSeparate(op, opAlpha);
            float f[4];
            // The constant colour serves D3DBLEND_BLENDFACTOR and its inverse.
            ColourOf(rs[D3DRS_BLENDFACTOR], f);
            glBlendColor(f[0], f[1], f[2], f[3]);
        } else {
            glDisable(GL_BLEND);
        }
    }
    // Cull mode, fill mode and colour mask share a group, so a change in any of them sends all
    // three again.
    if (changed({D3DRS_CULLMODE, D3DRS_FILLMODE, D3DRS_COLORWRITEENABLE})) {
        // Images are stored top row first, so Direct3D's clockwise faces are OpenGL's front faces.
        DWORD cull = rs[D3DRS_CULLMODE];
        if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
            glEnable(GL_CULL_FACE);
            glCullFace(cull == D3DCULL_CW ? GL_FRONT : GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
        DWORD fill = rs[D3DRS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT       ? GL_POINT
                                         : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                     : GL_FILL);
        // Bits 1, 2, 4 and 8 of COLORWRITEENABLE enable red, green, blue and alpha.
        DWORD mask = rs[D3DRS_COLORWRITEENABLE];
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
    }
    if (changed({D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC,
                 D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TWOSIDEDSTENCILMODE,
                 D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC})) {
        if (rs[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            // The reference is kept to its low 8 bits.
            GLint ref = GLint(rs[D3DRS_STENCILREF] & 0xFF);
            GLuint mask = rs[D3DRS_STENCILMASK];
            glStencilFuncSeparate(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
            glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                                StencilOp(rs[D3DRS_STENCILPASS]));
            // Front faces are Direct3D's clockwise ones, so the CCW states go to OpenGL's back
            // faces, and only in two-sided mode. Otherwise back faces reuse the front states.
            bool two = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
            glStencilFuncSeparate(GL_BACK, CompareFunc(rs[two ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), ref, mask);
            glStencilOpSeparate(GL_BACK, StencilOp(rs[two ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                                StencilOp(rs[two ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                                StencilOp(rs[two ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
            // Set only with stencil on; RestoreMasks follows the same rule.
            glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
    }
    c.statesValid = true;
    return true;
}

// Binds the texture of each stage the key uses, or all 16 units under a pixel shader. It then
// gives each unit's sampler object only the sampler states that changed since its last update.
void CGLDevice::BindTextures(const FixedKey& key) {
    ContextState& c = Current();
    int count = key.pixelShader ? 16 : key.stageCount;
    for (int unit = 0; unit < count; ++unit) {
        CResource* t = textures[unit];
        auto* store = t ? static_cast<GLImageStore*>(t->backendData) : nullptr;
        // Units with no texture, or whose storage cannot be made current, are skipped and keep
        // whatever was bound before.
        if (!store || !Ensure(*store, *t)) continue;
        // Rebinding is keyed on the store serial, since GL names are reused, and on the target as
        // well.
        if (c.boundTextures[unit] != store->serial || c.boundTargets[unit] != store->target) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(store->target, store->name);
            c.boundTextures[unit] = store->serial;
            c.boundTargets[unit] = store->target;
        }
        const auto& want = states.samplerStates[unit];
        auto& have = samplerStates_[unit];
        // samplerStates_ mirrors what each sampler object was last given. The whole array is
        // compared first, so an unchanged unit costs one comparison.
        if (samplerValid_[unit] && want == have) continue;
        GLuint sampler = samplers_[unit];
        auto differs = [&](D3DSAMPLERSTATETYPE s) { return !samplerValid_[unit] || want[s] != have[s]; };
        if (differs(D3DSAMP_ADDRESSU))
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(want[D3DSAMP_ADDRESSU]));
        if (differs(D3DSAMP_ADDRESSV))
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(want[D3DSAMP_ADDRESSV]));
        if (differs(D3DSAMP_ADDRESSW))
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(want[D3DSAMP_ADDRESSW]));
        if (differs(D3DSAMP_BORDERCOLOR)) {
            float border[4];
            ColourOf(want[D3DSAMP_BORDERCOLOR], border);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        }
        // NONE and POINT magnify with nearest sampling; every other filter magnifies linearly.
        if (differs(D3DSAMP_MAGFILTER))
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                                want[D3DSAMP_MAGFILTER] <= D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
        // The GL minification filter merges Direct3D's min and mip filters, so a change in either
        // one resets it.
        if (differs(D3DSAMP_MINFILTER) || differs(D3DSAMP_MIPFILTER))
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                                MinFilter(want[D3DSAMP_MINFILTER], want[D3DSAMP_MIPFILTER]));
        if (differs(D3DSAMP_MIPMAPLODBIAS))
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(want[D3DSAMP_MIPMAPLODBIAS]));
        // Direct3D's maximum mip level is the index of the most detailed level used, which OpenGL
        // expresses as the minimum level of detail.
        if (differs(D3DSAMP_MAXMIPLEVEL))
            glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(want[D3DSAMP_MAXMIPLEVEL]));
        // Applies only when the driver reports anisotropy above 1. The amount is 1 unless the min
        // filter is anisotropic; then it is MAXANISOTROPY clamped to 1..maxAnisotropy_, so 16 with
        // a limit of 8 gives 8.
        if ((differs(D3DSAMP_MAXANISOTROPY) || differs(D3DSAMP_MINFILTER)) && maxAnisotropy_ > 1) {
            bool anisotropic = want[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC;
            float amount =
                anisotropic ? float(std::clamp<DWORD>(want[D3DSAMP_MAXANISOTROPY], 1, DWORD(maxAnisotropy_))) : 1.f;
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
        }
        have = want;
        samplerValid_[unit] = true;
    }
}

// Sends the uniforms of each group whose device serial moved since this program last received that
// group. Each program keeps its own serials, so switching programs uploads only what that program
// missed. glUniform acts on the program in use, so BackendDraw calls this after glUseProgram.
void CGLDevice::UploadUniforms(GLProgram& p, const FixedKey& key) {
    // Marks the group uploaded as it answers, so a group counts as done even when the program has
    // no uniform for it or the condition after it fails.
    auto stale = [&](UniformGroup g) {
        uint64_t& done = p.uploaded[size_t(g)];
        if (done == groupSerials_[size_t(g)]) return false;
        done = groupSerials_[size_t(g)];
        return true;
    };
    const auto& rs = states.renderStates;
    // Locations are -1 where the program lacks the uniform; each setter below checks that first.
    auto loc = [&](Uniform u, int index = 0) { return p.locations[size_t(u)][size_t(index)]; };
    auto colour = [&](Uniform u, D3DCOLOR c, int index = 0) {
        if (loc(u, index) < 0) return;
        float f[4];
        ColourOf(c, f);
        glUniform4fv(loc(u, index), 1, f);
    };
    auto vec4 = [&](Uniform u, int index, float x, float y, float z, float w) {
        if (loc(u, index) >= 0) glUniform4f(loc(u, index), x, y, z, w);
    };
    if (stale(UniformGroup::Model) && (loc(Uniform::WorldView) >= 0 || loc(Uniform::NormalMatrix) >= 0)) {
        // World first, then view, as Direct3D's row vectors apply them.
        D3DMATRIX worldView = Multiply(Transform(D3DTS_WORLD), Transform(D3DTS_VIEW));
        // Uploaded from the row-major matrix with transpose off, so the shader sees Direct3D's
        // matrix transposed, ready for column vectors. The last value sent is cached, and a repeat
        // of it skips the upload.
        if (loc(Uniform::WorldView) >= 0 &&
            (!p.worldViewSet || std::memcmp(&worldView._11, p.worldView.data(), sizeof p.worldView) != 0)) {
            glUniformMatrix4fv(loc(Uniform::WorldView), 1, GL_FALSE, &worldView._11);
            std::memcpy(p.worldView.data(), &worldView._11, sizeof p.worldView);
            p.worldViewSet = true;
        }
        // The normal matrix depends only on the upper 3 x 3, so it is cached by that part and its
        // inverse is computed only when the part changes. A model that only moves keeps it.
        const float linear[9] = {worldView._11, worldView._12, worldView._13, worldView._21, worldView._22,
                                 worldView._23, worldView._31, worldView._32, worldView._33};
        if (loc(Uniform::NormalMatrix) >= 0 &&
            (!p.normalMatrixSet || std::memcmp(linear, p.normalMatrix.data(), sizeof linear) != 0)) {
            float n[9];
            Inverse3(worldView, n);
            // The inverse is row-major, hence transpose on. The shader thus receives the inverse
            // of Direct3D's 3 x 3 itself, which for the transposed world-view it works with is the
            // inverse transpose that normals need.
            glUniformMatrix3fv(loc(Uniform::NormalMatrix), 1, GL_TRUE, n);
            std::memcpy(p.normalMatrix.data(), linear, sizeof linear);
            p.normalMatrixSet = true;
        }
    }
    if (stale(UniformGroup::Frame)) {
        vec4(Uniform::Viewport, 0, float(viewport.X), float(viewport.Y), float(viewport.Width), float(viewport.Height));
        D3DMATRIX projection = Transform(D3DTS_PROJECTION);
        if (loc(Uniform::Projection) >= 0) glUniformMatrix4fv(loc(Uniform::Projection), 1, GL_FALSE, &projection._11);
        // The fourth fog value is 1 for pretransformed vertices or when the projection's _34 is
        // nonzero, as in a perspective projection, and 0 otherwise.
        bool useW = key.pretransformed || projection._34 != 0.f;
        vec4(Uniform::Fog, 0, AsFloat(rs[D3DRS_FOGSTART]), AsFloat(rs[D3DRS_FOGEND]), AsFloat(rs[D3DRS_FOGDENSITY]),
             useW ? 1.f : 0.f);
        colour(Uniform::FogColor, rs[D3DRS_FOGCOLOR]);
        // The point uniform carries the viewport height in its fourth value.
        vec4(Uniform::Point, 0, AsFloat(rs[D3DRS_POINTSIZE]), AsFloat(rs[D3DRS_POINTSIZE_MIN]),
             AsFloat(rs[D3DRS_POINTSIZE_MAX]), float(viewport.Height));
        vec4(Uniform::PointScale, 0, AsFloat(rs[D3DRS_POINTSCALE_A]), AsFloat(rs[D3DRS_POINTSCALE_B]),
             AsFloat(rs[D3DRS_POINTSCALE_C]), 0.f);
        colour(Uniform::Ambient, rs[D3DRS_AMBIENT]);
        colour(Uniform::TFactor, rs[D3DRS_TEXTUREFACTOR]);
        // The alpha reference is sent as a value in 0..255 taken from its low byte.
        if (loc(Uniform::AlphaRef) >= 0) glUniform1f(loc(Uniform::AlphaRef), float(rs[D3DRS_ALPHAREF] & 0xFF));
    }
    // Lights are sent only for a lighting key, in the order BuildKey collected them, with index i
    // as the array element.
    if (stale(UniformGroup::Lighting) && key.lighting) {
        auto value = [&](Uniform u, const D3DCOLORVALUE& c) { vec4(u, 0, c.r, c.g, c.b, c.a); };
        value(Uniform::MatDiffuse, material.Diffuse);
        value(Uniform::MatAmbient, material.Ambient);
        value(Uniform::MatSpecular, material.Specular);
        value(Uniform::MatEmissive, material.Emissive);
        if (loc(Uniform::MatPower) >= 0) glUniform1f(loc(Uniform::MatPower), material.Power);
        D3DMATRIX view = Transform(D3DTS_VIEW);
        for (int i = 0; i < activeLightCount_; ++i) {
            const D3DLIGHT9& l = *activeLights_[i];
            vec4(Uniform::LightDiffuse, i, l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a);
            vec4(Uniform::LightSpecular, i, l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a);
            vec4(Uniform::LightAmbient, i, l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a);
            const D3DVECTOR& pp = l.Position;
            // The position is transformed as a point, with the translation row of the view. For
            // example, a view that moves by (0, 0, 10) puts a light at the origin at (0, 0, 10).
            float px = pp.x * view._11 + pp.y * view._21 + pp.z * view._31 + view._41;
            float py = pp.x * view._12 + pp.y * view._22 + pp.z * view._32 + view._42;
            float pz = pp.x * view._13 + pp.y * view._23 + pp.z * view._33 + view._43;
            vec4(Uniform::LightPosition, i, px, py, pz, 1.f);
            const D3DVECTOR& d = l.Direction;
            // The direction is transformed without translation and then normalized; a zero-length
            // direction is sent as zero.
            float dx = d.x * view._11 + d.y * view._21 + d.z * view._31;
            float dy = d.x * view._12 + d.y * view._22 + d.z * view._32;
            float dz = d.x * view._13 + d.y * view._23 + d.z * view._33;
            float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (length > 0.f) dx /= length, dy /= length, dz /= length;
            vec4(Uniform::LightDirection, i, dx, dy, dz, 0.f);
            vec4(Uniform::LightAttenuation, i, l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Range);
            // The spot cone angles are sent as the cosines of their halves, inner angle (Theta)
            // first.
            vec4(Uniform::LightSpot, i, std::cos(l.Theta / 2), std::cos(l.Phi / 2), l.Falloff, 0.f);
        }
    }
    // Texture matrices, stage constants and bump values are sent for every stage, whatever the
    // key's stageCount; missing locations are skipped.
    if (stale(UniformGroup::Stages))
        for (int i = 0; i < kStageCount; ++i) {
            if (loc(Uniform::TexMatrix, i) >= 0) {
                D3DMATRIX m = Transform(D3DTS_TEXTURE0 + i);
                glUniformMatrix4fv(loc(Uniform::TexMatrix, i), 1, GL_FALSE, &m._11);
            }
            const auto& ss = states.stageStates[i];
            colour(Uniform::StageConstant, ss[D3DTSS_CONSTANT], i);
            vec4(Uniform::BumpMatrix, i, AsFloat(ss[D3DTSS_BUMPENVMAT00]), AsFloat(ss[D3DTSS_BUMPENVMAT01]),
                 AsFloat(ss[D3DTSS_BUMPENVMAT10]), AsFloat(ss[D3DTSS_BUMPENVMAT11]));
            vec4(Uniform::BumpLuminance, i, AsFloat(ss[D3DTSS_BUMPENVLSCALE]), AsFloat(ss[D3DTSS_BUMPENVLOFFSET]), 0.f,
                 0.f);
        }
    // At most 256 vertex constants are sent, in one call.
    if (stale(UniformGroup::VSConst) && loc(Uniform::VSConst) >= 0)
        glUniform4fv(loc(Uniform::VSConst), GLsizei(std::min<size_t>(vsConstants.size(), 256)), vsConstants[0].data());
    if (stale(UniformGroup::PSConst) && loc(Uniform::PSConst) >= 0)
        glUniform4fv(loc(Uniform::PSConst), GLsizei(psConstants.size()), psConstants[0].data());
}

// ---- Vertices and the draw ----

bool CGLDevice::SetupVertices(const DrawCall& call, GLsizei vertexCount) {
    // Streams this draw's user data if it has any, sets the vertex attributes when the layout or
    // streams changed, and binds the index buffer. It answers whether the attributes were set up
    // anew.
    ContextState& c = Current();
    bool user = call.kind == DrawCallKind::PrimitiveUP || call.kind == DrawCallKind::IndexedPrimitiveUP;
    bool indexed = call.kind == DrawCallKind::IndexedPrimitive || call.kind == DrawCallKind::IndexedPrimitiveUP;
    bool setUp = false;
    if (user) {
        // An indexed user draw uploads vertices 0 through minVertexIndex + numVertices − 1, so the
        // indices keep pointing where they did. For example, a minimum of 10 with 20 vertices
        // uploads 30 vertices.
        size_t count = call.kind == DrawCallKind::PrimitiveUP ? size_t(vertexCount)
                                                              : size_t(call.minVertexIndex) + call.numVertices;
        // Fresh storage for each draw: the draws still queued keep theirs, and
        // the software renderer gives it out faster than a wait-free map of
        // the next range of one buffer a frame.
        if (c.arrayBuffer != c.userVertices) {
            glBindBuffer(GL_ARRAY_BUFFER, c.userVertices);
            c.arrayBuffer = c.userVertices;
        }
        // glBufferData replaces the storage whole, so earlier draws keep the data they were queued
        // with.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * call.userStride), call.userVertices, GL_STREAM_DRAW);
    }
    // vertexSerial_ starts at 1, so the 0 stored after a user draw never matches and forces a
    // rebuild.
    if (user || c.verticesSerial != vertexSerial_) {
        setUp = SetupAttributes(call, user);
        // The user draw's layout is not that of the streams: the next draw looks again.
        c.verticesSerial = user ? 0 : vertexSerial_;
    } else {
        // The same layout on the same buffers; only their contents may be newer.
        for (const D3DVERTEXELEMENT9& e : *elements_)
            if (CResource* b = streams[e.Stream].buffer) EnsureBuffer(*b, GL_ARRAY_BUFFER);
    }
    if (indexed) {
        if (call.kind == DrawCallKind::IndexedPrimitiveUP) {
            size_t size = call.userIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
            // kUserIndexSerial stands for the streaming index buffer in the cache, so that buffer
            // is bound once and then refilled.
            if (c.elementBuffer != kUserIndexSerial) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.userIndices);
                c.elementBuffer = kUserIndexSerial;
            }
            // vertexCount is the number of indices here; each index takes 2 or 4 bytes.
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size * vertexCount), call.userIndices, GL_STREAM_DRAW);
        } else {
            EnsureBuffer(*indices, GL_ELEMENT_ARRAY_BUFFER);
            auto* b = static_cast<GLBufferStore*>(indices->backendData);
            // The binding is cached by the store's serial, so the same index buffer stays bound
            // across draws.
            if (c.elementBuffer != b->serial) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->name);
                c.elementBuffer = b->serial;
            }
        }
    }
    return setUp;
}

// Works out the wanted attribute list in a reused scratch vector and compares it with what the
// context's vertex array holds. Only on a difference are the old arrays disabled and the new ones
// enabled and pointed.
bool CGLDevice::SetupAttributes(const DrawCall& call, bool user) {
    ContextState& c = Current();
    std::vector<AttributeSetup>& want = attributeScratch_;
    want.clear();
    for (const D3DVERTEXELEMENT9& e : *elements_) {
        int location = AttributeLocation(e.Usage, e.UsageIndex);
        AttributeFormat f = FormatOf(e.Type);
        // Elements without an attribute location, or with an unknown type, are dropped.
        if (location < 0 || f.size == 0) continue;
        AttributeSetup a{location, 0, 0, f.size, f.type, f.normalized, 0, e.Offset};
        if (user) {
            // User data is a single stream, so elements of other streams are dropped.
            if (e.Stream != 0) continue;
            a.buffer = kUserVertexSerial;
            a.name = c.userVertices;
            a.stride = GLsizei(call.userStride);
        } else {
            const Stream& s = streams[e.Stream];
            // A stream with no buffer, or with no GL store, leaves its elements unset.
            if (!s.buffer || !s.buffer->backendData) continue;
            EnsureBuffer(*s.buffer, GL_ARRAY_BUFFER);
            a.buffer = static_cast<GLBufferStore*>(s.buffer->backendData)->serial;
            a.name = static_cast<GLBufferStore*>(s.buffer->backendData)->name;
            a.stride = GLsizei(s.stride);
            // The stream offset adds to the element offset, so a stream offset of 16 and an
            // element at 12 read from byte 28.
            a.offset += s.offset;
        }
        want.push_back(a);
    }
    if (want == c.attributes) return false;
    for (const AttributeSetup& old : c.attributes) glDisableVertexAttribArray(GLuint(old.location));
    for (const AttributeSetup& a : want) {
        // glVertexAttribPointer takes the buffer bound to GL_ARRAY_BUFFER at the time of the call,
        // so the attribute's buffer is bound first.
        if (c.arrayBuffer != a.name) {
            glBindBuffer(GL_ARRAY_BUFFER, a.name);
            c.arrayBuffer = a.name;
        }
        glEnableVertexAttribArray(GLuint(a.location));
        glVertexAttribPointer(GLuint(a.location), a.size, a.type, a.normalized, a.stride,
                              reinterpret_cast<const void*>(a.offset));
    }
    c.attributes = want;
    return true;
}

void CGLDevice::BackendDraw(const DrawCall& call) {
    // Holds a current context and the device lock for the whole draw.
    Scope scope(*this);
    // A target that cannot be attached skips the draw.
    if (!BindTargets()) return;
    // The key, and the program made from it, stand until a state they read changes.
    bool points = call.type == D3DPT_POINTLIST;
    // The key is rebuilt when a state it reads changed, when the draw switches between point lists
    // and other primitives, when a shader translator was set, or when the last build gave no
    // program.
    bool setUp = keyStale_ || points != keyPoints_ || keyTranslators_ != ShaderTranslatorSerial() || !keyProgram_;
    if (setUp) {
        keyTranslators_ = ShaderTranslatorSerial();
        keyPoints_ = points;
        keyStale_ = false;
        BuildKey(key_, call.type);
        keyProgram_ = ProgramFor(key_);
        if (!keyProgram_ && (key_.vertexShader || key_.pixelShader)) {
            BuildKey(key_, call.type);  // a shader that did not translate now draws as fixed function
            keyProgram_ = ProgramFor(key_);
        }
        // With no program even for fixed function, the draw is skipped; keyProgram_ stays null, so
        // the next draw builds the key again.
        if (!keyProgram_) return;
    }
    const FixedKey& key = key_;
    GLProgram* program = keyProgram_;
    ContextState& c = Current();
    // A program switch counts as setup, so this draw is followed by an error check.
    if (c.program != program->name) {
        glUseProgram(program->name);
        c.program = program->name;
        setUp = true;
    }
    // Uniforms must follow glUseProgram, since glUniform writes to the program in use.
    UploadUniforms(*program, key);
    BindTextures(key);
    setUp = ApplyStates() || setUp;
    // The viewport and depth range are cached per context and sent only when they change.
    const std::array<GLint, 4> area = {GLint(viewport.X), GLint(viewport.Y), GLint(viewport.Width),
                                       GLint(viewport.Height)};
    if (c.viewport != area) {
        glViewport(area[0], area[1], area[2], area[3]);
        c.viewport = area;
    }
    // Pretransformed vertices already carry their final depth, so the viewport's MinZ and MaxZ are
    // not applied to them.
    const std::array<GLfloat, 2> range =
        key.pretransformed ? std::array<GLfloat, 2>{0.f, 1.f} : std::array<GLfloat, 2>{viewport.MinZ, viewport.MaxZ};
    if (c.depthRange != range) {
        glDepthRange(range[0], range[1]);
        c.depthRange = range;
    }
    GLsizei count = VertexCount(call.type, call.primitiveCount);
    setUp = SetupVertices(call, count) || setUp;
    GLenum mode = PrimitiveMode(call.type);
    switch (call.kind) {
    case DrawCallKind::Primitive: glDrawArrays(mode, GLint(call.startVertex), count); break;
    // User vertices start at byte 0 of the streaming buffer.
    case DrawCallKind::PrimitiveUP: glDrawArrays(mode, 0, count); break;
    case DrawCallKind::IndexedPrimitive: {
        // The index offset is in bytes: startIndex 30 with 16-bit indices starts at byte 60.
        // baseVertexIndex is added to each index.
        bool wide = indices->format == D3DFMT_INDEX32;
        glDrawElementsBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(size_t(call.startIndex) * (wide ? 4 : 2)),
                                 call.baseVertexIndex);
        break;
    }
    case DrawCallKind::IndexedPrimitiveUP:
        // The streaming index buffer holds only this draw's indices, so they start at offset 0.
        glDrawElements(mode, count, call.userIndexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       nullptr);
        break;
    }
    MarkTargetsDrawn();
    // A draw that only changed uniforms is checked with the scene, at its end.
    if (setUp) CheckGL("draw");
}

// Clears colour, depth and stencil within the viewport, or within the given rectangles clipped to
// it.
void CGLDevice::BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    Scope scope(*this);
    if (!BindTargets()) return;
    ContextState& c = Current();
    RECT vp = {LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
               LONG(viewport.Y + viewport.Height)};
    std::vector<RECT> areas;
    // Without rectangles the whole viewport is cleared. Each given rectangle is clipped to the
    // viewport and dropped if empty, so (−10, 0, 100, 50) in a 640 x 480 viewport at the origin
    // becomes (0, 0, 100, 50). If all rectangles are empty, nothing is cleared.
    if (count == 0) areas.push_back(vp);
    for (DWORD i = 0; i < count; ++i) {
        RECT r = {std::max(rects[i].x1, vp.left), std::max(rects[i].y1, vp.top), std::min(rects[i].x2, vp.right),
                  std::min(rects[i].y2, vp.bottom)};
        if (r.left < r.right && r.top < r.bottom) areas.push_back(r);
    }
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) {
        float f[4];
        ColourOf(color, f);
        glClearColor(f[0], f[1], f[2], f[3]);
        // glClear obeys the write masks, so the mask of each cleared buffer is opened;
        // RestoreMasks puts back the applied states afterwards.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    // Depth and stencil are cleared only when a depth surface is set.
    if ((flags & D3DCLEAR_ZBUFFER) && depthStencil) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_STENCIL) && depthStencil) {
        glClearStencil(GLint(stencil & 0xFF));
        glStencilMask(0xFF);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    const CPixels& target = renderTargets[0]->pixels;
    // A single area that covers the whole render target is cleared without the scissor.
    if (areas.size() == 1 && areas[0].left == 0 && areas[0].top == 0 && areas[0].right == LONG(target.width) &&
        areas[0].bottom == LONG(target.height)) {
        glDisable(GL_SCISSOR_TEST);
        glClear(bits);  // the whole target: the driver may clear it at once
    } else {
        glEnable(GL_SCISSOR_TEST);
        for (const RECT& r : areas) {
            // Rectangles go to glScissor as they are, since images are kept top row first.
            glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
            glClear(bits);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    RestoreMasks(c);
    // Only a colour clear marks the target as newer on the GPU.
    if (flags & D3DCLEAR_TARGET) MarkTargetsDrawn();
    // Every clear is checked for errors.
    CheckGL("Clear");
}

}  // namespace dv::gl
