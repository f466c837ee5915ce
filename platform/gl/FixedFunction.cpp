/*
 * Generates GLSL 330 source that imitates the Direct3D fixed-function pipeline for the state
 * packed in a FixedKey. FixedVertexStage and FixedFragmentStage each return a StageSource of
 * declarations and a body fragment. VertexProgram and FragmentProgram then wrap that fragment in a
 * complete shader with matching varyings, a main function, the final position remap, alpha test
 * and fog. The body fragments write names that only the wrappers declare: dvPosition, dvPointSize,
 * the dv varyings and dvOut. Those names must stay in step on both sides. AttributeLocation fixes
 * the vertex input slots that the vertex declarations use, so any code that binds vertex buffers
 * must agree with it.
 */
#include "platform/gl/FixedFunction.h"

#include <algorithm>
#include <string_view>

namespace dv::gl {

namespace {

// Decimal text of an index, spliced into GLSL identifiers and array subscripts.
std::string N(int i) { return std::to_string(i); }

// Indexed by fog mode. Entry 0 is no fog (factor 1), 1 is exponential with density uFog.z, 2 is
// squared exponential, and 3 is linear, falling from 1 at distance uFog.x to 0 at uFog.y.
const char* kFogFactor[] = {"1.0", "exp(-(d) * uFog.z)", "exp(-((d) * uFog.z) * ((d) * uFog.z))",
                            "((uFog.y - (d)) / (uFog.y - uFog.x))"};

// A fog factor from the distance expression d, by D3DFOGMODE.
std::string FogFactor(int mode, const std::string& d) {
    // Masking with 3 keeps any mode inside the table's four entries.
    std::string f = kFogFactor[mode & 3];
    // Each "(d)" is swapped for the parenthesised expression, and the search resumes past the
    // inserted text so a d that itself contains "(d)" is not expanded again. For example, d =
    // "P.z" in mode 1 gives "exp(-(P.z) * uFog.z)".
    for (size_t at = 0; (at = f.find("(d)", at)) != std::string::npos; at += d.size() + 2)
        f.replace(at, 3, "(" + d + ")");
    return f;
}

// The flat qualifier is applied by Varyings only to the two colour varyings.
std::string Interpolation(const FixedKey& key) { return key.flat ? "flat " : ""; }

// Source 1 takes the vertex diffuse colour and 2 the vertex specular colour. Any other value
// yields an empty string, which the caller reads as "use the material uniform".
std::string VertexColorSource(int source) { return source == 1 ? "inDiffuse" : source == 2 ? "inSpecular" : ""; }

// Emits one scoped block for light i that adds into the ambient, diffuse and specular sums
// declared earlier by FixedVertexStage, reading P, N and V from there. The braces let every light
// reuse names such as L and att.
void AppendLight(std::string& s, const FixedKey& key, int i) {
    std::string n = N(i);
    s += "    {\n";
    if (key.lightType[i] == D3DLIGHT_DIRECTIONAL) {
        // A directional light shines along its direction, so the vector toward the light is its
        // negation, with no attenuation.
        s += "        vec3 L = -uLightDirection[" + n + "].xyz;\n        float att = 1.0;\n";
    } else {
        // The attenuation is 1/(k.x + k.y·d + k.z·d²), forced to zero past the range k.w. A zero
        // distance falls back to a fixed L, and a non-positive denominator gives 1. For example, k
        // = (1, 0.5, 0, 100) at distance 2 gives 1/2.
        s += "        vec3 toLight = uLightPosition[" + n +
             "].xyz - P;\n"
             "        float dist = length(toLight);\n"
             "        vec3 L = dist > 0.0 ? toLight / dist : vec3(0.0, 0.0, -1.0);\n"
             "        vec4 k = uLightAttenuation[" +
             n +
             "];\n"
             "        float denom = k.x + k.y * dist + k.z * dist * dist;\n"
             "        float att = dist > k.w ? 0.0 : (denom > 0.0 ? 1.0 / denom : 1.0);\n";
        // rho is the cosine between the spot axis and the direction from the light to the point.
        // The light is full strength at or above cone.x, dark at or below cone.y, and falls off
        // with exponent cone.z in between. For example, cone.x = 0.9, cone.y = 0.7 and rho = 0.8
        // give 0.5^cone.z.
        if (key.lightType[i] == D3DLIGHT_SPOT)
            s += "        vec4 cone = uLightSpot[" + n +
                 "];\n"
                 "        float rho = dot(-L, uLightDirection[" +
                 n +
                 "].xyz);\n"
                 "        if (rho <= cone.y) att = 0.0;\n"
                 "        else if (rho < cone.x) att *= pow((rho - cone.y) / (cone.x - cone.y), cone.z);\n";
    }
    // Ambient is added whatever the facing, while diffuse and specular need the surface to face
    // the light.
    s += "        ambient += att * uLightAmbient[" + n +
         "].rgb;\n"
         "        float NdotL = dot(N, L);\n"
         "        if (NdotL > 0.0) {\n"
         "            diffuse += att * NdotL * uLightDiffuse[" +
         n + "].rgb;\n";
    // Blinn half-vector specular, emitted only when key.specular is set.
    if (key.specular)
        s += "            vec3 H = normalize(V + L);\n"
             "            float NdotH = max(dot(N, H), 0.0);\n"
             "            if (NdotH > 0.0) specular += att * pow(NdotH, uMatPower) * uLightSpecular[" +
             n + "].rgb;\n";
    s += "        }\n    }\n";
}

// The value of a texture-stage argument (D3DTA_*) at stage s.
std::string Argument(uint8_t arg, int s) {
    // The select bits choose the source, and an unknown selection reads as zero. Complement is
    // applied before alpha replication, so TEXTURE with both flags at stage 2 gives "(vec4(1.0) -
    // tex2).aaaa".
    std::string base;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "dvColor0"; break;
    case D3DTA_CURRENT: base = "current"; break;
    case D3DTA_TEXTURE: base = "tex" + N(s); break;
    case D3DTA_TFACTOR: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "dvColor1"; break;
    case D3DTA_TEMP: base = "temp"; break;
    case D3DTA_CONSTANT: base = "uStageConstant[" + N(s) + "]"; break;
    default: base = "vec4(0.0)"; break;
    }
    if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    if (arg & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
    return base;
}

// Decides whether the stage must declare tex<n>, which Argument, Operation and the bump code
// reference. Alpha arguments count only when the alpha op is not disabled.
bool ReadsTexture(const FixedKey::Stage& st) {
    auto reads = [](const uint8_t* args) {
        for (int i = 0; i < 3; ++i)
            if ((args[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
        return false;
    };
    auto opReads = [](uint8_t op) {
        return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || op == D3DTOP_BUMPENVMAP ||
               op == D3DTOP_BUMPENVMAPLUMINANCE;
    };
    return reads(st.colorArg) || opReads(st.colorOp) ||
           (st.alphaOp != D3DTOP_DISABLE && (reads(st.alphaArg) || opReads(st.alphaOp)));
}

// One texture operation on the channels `c` (".rgb" or ".a") of the arguments a1, a2, a0.
std::string Operation(uint8_t op, const std::string& c, int s, bool colour) {
    // a1, a2 and a0 are GLSL locals that the fragment stage fills from Argument. c picks the
    // channels, and t names this stage's sampled texel.
    std::string a1 = "a1" + c, a2 = "a2" + c, a0 = "a0" + c, t = "tex" + N(s);
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    // The -0.5 bias makes mid-grey neutral: 0.5 + 0.5 - 0.5 = 0.5.
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix(a2, a1, f) equals a1·f + a2·(1-f), so a factor of 1 selects the first argument.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", dvColor0.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_PREMODULATE: return a1;
    // These four mix a1's colour with its own alpha using fixed .rgb/.a swizzles. On the alpha
    // channel they pass a1 through.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return colour ? "a1.rgb + a1.a * a2.rgb" : a1;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return colour ? "a1.rgb * a2.rgb + a1.a" : a1;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return colour ? "(1.0 - a1.a) * a2.rgb + a1.rgb" : a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return colour ? "(vec3(1.0) - a1.rgb) * a2.rgb + a1.a" : a1;
    // Bump ops leave the colour as it is. The offset they produce is computed in
    // FixedFragmentStage and applied to the next stage's coordinates.
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE: return "current" + c;
    case D3DTOP_DOTPRODUCT3: {
        // Each channel is biased to -0.5..0.5 and the product is scaled by 4. For example, a1 = a2
        // = (1, 0.5, 0.5) gives 4 · 0.25 = 1. The colour result is replicated to three channels.
        std::string d = "4.0 * dot(a1.rgb - vec3(0.5), a2.rgb - vec3(0.5))";
        return colour ? "vec3(" + d + ")" : d;
    }
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // An unrecognised op leaves the running colour unchanged.
    default: return "current" + c;
    }
}

// Cube and volume textures get their own sampler types, and every other kind samples as 2D.
const char* SamplerType(SamplerKind kind) {
    switch (kind) {
    case SamplerKind::Cube: return "samplerCube";
    case SamplerKind::Volume: return "sampler3D";
    default: return "sampler2D";
    }
}

// Picks the coordinate that a projected lookup divides by.
const char* kComponent[] = {"x", "y", "z", "w"};

}  // namespace

// Builds the vertex body, which writes dvPosition, dvColor0, dvColor1, dvFog, dvPointSize and
// dvTex. The lighting uniforms are declared only when lighting is on.
StageSource FixedVertexStage(const FixedKey& key) {
    StageSource out;
    std::string& d = out.declarations;
    std::string& s = out.body;
    d += "layout(location = 0) in vec4 aPosition;\n";
    if (key.hasNormal)
        d += "layout(location = " + N(AttributeLocation(D3DDECLUSAGE_NORMAL, 0)) + ") in vec3 aNormal;\n";
    if (key.hasPointSize)
        d += "layout(location = " + N(AttributeLocation(D3DDECLUSAGE_PSIZE, 0)) + ") in float aPointSize;\n";
    if (key.hasDiffuse)
        d += "layout(location = " + N(AttributeLocation(D3DDECLUSAGE_COLOR, 0)) + ") in vec4 aColor0;\n";
    if (key.hasSpecular)
        d += "layout(location = " + N(AttributeLocation(D3DDECLUSAGE_COLOR, 1)) + ") in vec4 aColor1;\n";
    // Only sets with a nonzero texSize get an input, and the coordinate loop below substitutes a
    // constant for missing sets.
    for (int i = 0; i < 8; ++i)
        if (key.texSize[i])
            d += "layout(location = " + N(AttributeLocation(D3DDECLUSAGE_TEXCOORD, BYTE(i))) + ") in vec4 aTex" + N(i) +
                 ";\n";
    d += "uniform mat4 uWorldView;\nuniform mat4 uProjection;\nuniform mat3 uNormalMatrix;\n"
         "uniform mat4 uTexMatrix[8];\nuniform vec4 uFog;\nuniform vec4 uPoint;\nuniform vec4 uPointScale;\n";
    if (key.lighting)
        d += "uniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\nuniform vec4 uMatSpecular;\nuniform vec4 "
             "uMatEmissive;\n"
             "uniform float uMatPower;\nuniform vec4 uAmbient;\n"
             "uniform vec4 uLightDiffuse[8];\nuniform vec4 uLightSpecular[8];\nuniform vec4 uLightAmbient[8];\n"
             "uniform vec4 uLightPosition[8];\nuniform vec4 uLightDirection[8];\nuniform vec4 uLightAttenuation[8];\n"
             "uniform vec4 uLightSpot[8];\n";

    // Missing vertex colours default to white diffuse and opaque black specular, so later code can
    // read these names unconditionally.
    s += key.hasDiffuse ? "vec4 inDiffuse = aColor0;\n" : "vec4 inDiffuse = vec4(1.0);\n";
    s += key.hasSpecular ? "vec4 inSpecular = aColor1;\n" : "vec4 inSpecular = vec4(0.0, 0.0, 0.0, 1.0);\n";
    s += "vec3 P;\n";
    if (key.pretransformed) {
        // Screen position, depth 0..1 and 1/w: back to clip space for the shared mapping.
        s += "float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "dvPosition = vec4((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                  1.0 - (aPosition.y - uViewport.y) / uViewport.w * 2.0, aPosition.z, 1.0) * w;\n"
             "P = vec3(0.0, 0.0, w);\n";
    } else {
        // P is the eye-space position, which lighting, vertex fog, point scaling and texture
        // generation all read.
        s += "vec4 eye = uWorldView * aPosition;\n"
             "P = eye.xyz;\n"
             "dvPosition = uProjection * eye;\n";
    }
    // A normal is needed for lighting or for any stage whose generation mode is neither zero nor
    // PassThru. Without a usable normal, N is zero.
    bool needNormal = key.lighting;
    for (int i = 0; i < kStageCount; ++i)
        if (key.stages[i].texGen != uint8_t(TexGen::PassThru) && key.stages[i].texGen) needNormal = true;
    if (needNormal) {
        s += key.hasNormal && !key.pretransformed ? "vec3 N = uNormalMatrix * aNormal;\n" : "vec3 N = vec3(0.0);\n";
        if (key.normalize && key.hasNormal) s += "N = normalize(N);\n";
    }

    if (key.lighting) {
        // Picks the vertex colour named by the source, or else the material uniform.
        auto material = [&](const char* name, int source) {
            std::string v = VertexColorSource(source);
            return v.empty() ? std::string(name) : v;
        };
        s += "vec4 matDiffuse = " + material("uMatDiffuse", key.diffuseSource) + ";\n";
        s += "vec4 matAmbient = " + material("uMatAmbient", key.ambientSource) + ";\n";
        s += "vec4 matSpecular = " + material("uMatSpecular", key.specularSource) + ";\n";
        s += "vec4 matEmissive = " + material("uMatEmissive", key.emissiveSource) + ";\n";
        s += "vec3 ambient = vec3(0.0), diffuse = vec3(0.0), specular = vec3(0.0);\n";
        s += key.localViewer ? "vec3 V = -normalize(P);\n" : "vec3 V = vec3(0.0, 0.0, -1.0);\n";
        // The loop stops at the first light whose type is zero, so the active lights must occupy
        // indices 0 upward without gaps.
        for (int i = 0; i < kLightCount && key.lightType[i]; ++i) AppendLight(s, key, i);
        // The diffuse output is emissive + ambient·(global ambient + light ambient) +
        // diffuse·light diffuse, with alpha from the material diffuse. The specular sum goes to
        // the second colour with the vertex specular alpha.
        s += "dvColor0 = clamp(vec4(matEmissive.rgb + matAmbient.rgb * (uAmbient.rgb + ambient) + matDiffuse.rgb * "
             "diffuse,"
             " matDiffuse.a), 0.0, 1.0);\n";
        s += "dvColor1 = clamp(vec4(matSpecular.rgb * specular, inSpecular.a), 0.0, 1.0);\n";
    } else {
        s += "dvColor0 = inDiffuse;\ndvColor1 = inSpecular;\n";
    }

    // Vertex fog applies only when table fog is off. It uses eye depth P.z or range length(P), or
    // the specular alpha when no vertex mode is set or the vertex is pretransformed. For example,
    // linear mode with uFog = (10, 110, …) at P.z = 60 gives 0.5.
    if (key.fog && !key.tableFog) {
        if (key.vertexFog && !key.pretransformed)
            s += "dvFog = clamp(" + FogFactor(key.vertexFog, key.rangeFog ? "length(P)" : "P.z") + ", 0.0, 1.0);\n";
        else
            s += "dvFog = inSpecular.a;\n";
    }

    // Scaling multiplies by uPoint.w·sqrt(1/(A + B·d + C·d²)), with 1e-20 guarding a zero
    // denominator; A = 1 with B = C = 0 scales by uPoint.w alone. The size is then clamped between
    // uPoint.y and uPoint.z.
    s += key.hasPointSize ? "dvPointSize = aPointSize;\n" : "dvPointSize = uPoint.x;\n";
    if (key.pointScale && !key.pretransformed)
        s +=
            "{\n    float de = length(P);\n"
            "    dvPointSize *= uPoint.w * sqrt(1.0 / max(uPointScale.x + uPointScale.y * de + uPointScale.z * de * de,"
            " 1e-20));\n}\n";
    s += "dvPointSize = clamp(dvPointSize, uPoint.y, uPoint.z);\n";

    // Emits one coordinate per fixed-function stage, or one per stage slot when a pixel shader
    // consumes them. Pretransformed vertices skip generation because their P and N are
    // placeholders.
    for (int i = 0; i < kStageCount; ++i) {
        const FixedKey::Stage& st = key.stages[i];
        if (i >= key.stageCount && !key.pixelShader) break;
        std::string t;
        TexGen gen = key.pretransformed ? TexGen::PassThru : TexGen(st.texGen);
        switch (gen) {
        case TexGen::CameraNormal: t = "vec4(N, 1.0)"; break;
        case TexGen::CameraPosition: t = "vec4(P, 1.0)"; break;
        case TexGen::CameraReflection:
        case TexGen::SphereMap: {
            std::string eye = key.localViewer ? "normalize(P)" : "vec3(0.0, 0.0, 1.0)";
            // Reflects the eye direction about N. The per-stage suffix keeps the R names distinct,
            // since every stage shares one scope. Sphere mapping maps R.x from -1..1 to 0..1 and
            // flips y, so R.x = 1 gives 1.0 and R.y = 1 gives 0.0.
            s += "vec3 R" + N(i) + " = " + eye + " - 2.0 * dot(N, " + eye + ") * N;\n";
            t = gen == TexGen::SphereMap ? "vec4(R" + N(i) + ".x * 0.5 + 0.5, R" + N(i) + ".y * -0.5 + 0.5, 0.0, 1.0)"
                                         : "vec4(R" + N(i) + ", 1.0)";
            break;
        }
        default: {
            // A set with fewer than four components gets 1.0 right after its last given component,
            // so the matching matrix column adds as an offset. A missing set yields (0, 0, 0, 1).
            int set = st.coordIndex & 7;
            std::string a = "aTex" + N(set);
            switch (key.texSize[set]) {
            case 1: t = "vec4(" + a + ".x, 1.0, 0.0, 0.0)"; break;
            case 2: t = "vec4(" + a + ".xy, 1.0, 0.0)"; break;
            case 3: t = "vec4(" + a + ".xyz, 1.0)"; break;
            case 4: t = a; break;
            default: t = "vec4(0.0, 0.0, 0.0, 1.0)"; break;
            }
        }
        }
        // The matrix is selected by stage index, not by coordinate set.
        if (st.transform) t = "uTexMatrix[" + N(i) + "] * " + t;
        s += "dvTex[" + N(i) + "] = " + t + ";\n";
    }
    return out;
}

// Chains one scoped block per stage through current and temp. A bump stage leaves an offset, and
// optionally a luminance, for the stage after it.
StageSource FixedFragmentStage(const FixedKey& key) {
    StageSource out;
    std::string& d = out.declarations;
    std::string& s = out.body;
    d += "uniform vec4 uTFactor;\nuniform vec4 uStageConstant[8];\nuniform vec4 uBumpMatrix[8];\n"
         "uniform vec4 uBumpLuminance[8];\n";
    // current starts as the interpolated diffuse colour. The bump offset is zero and the luminance
    // is 1 until a bump stage sets them.
    s += "vec4 current = dvColor0;\nvec4 temp = vec4(0.0);\nvec2 bump = vec2(0.0);\nfloat bumpLuminance = 1.0;\n";
    for (int i = 0; i < key.stageCount; ++i) {
        const FixedKey::Stage& st = key.stages[i];
        std::string n = N(i);
        SamplerKind kind = SamplerKind(st.texture);
        bool afterBump = i > 0 && (key.stages[i - 1].colorOp == D3DTOP_BUMPENVMAP ||
                                   key.stages[i - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE);
        s += "{\n";
        if (ReadsTexture(st)) {
            // A stage without a bound texture reads white, so its arguments still resolve.
            if (kind == SamplerKind::None) {
                s += "    vec4 tex" + n + " = vec4(1.0);\n";
            } else {
                d += std::string("uniform ") + SamplerType(kind) + " dvSampler" + n + ";\n";
                s += key.pointSprite ? "    vec4 c = vec4(gl_PointCoord, 0.0, 1.0);\n"
                                     : "    vec4 c = dvTex[" + n + "];\n";
                if (st.projected && !key.pointSprite) {
                    // The divisor is the last transformed component, or w without a transform. For
                    // example, transform 3 gives "c.xyz /= c.z".
                    int last = (st.transform ? st.transform : 4) - 1;
                    s += "    c.xyz /= c." + std::string(kComponent[last]) + ";\n";
                }
                if (afterBump) s += "    c.xy += bump;\n";
                // 2D textures take xy, while cube and volume textures take xyz.
                s += "    vec4 tex" + n + " = texture(dvSampler" + n +
                     (kind == SamplerKind::Texture2D ? ", c.xy);\n" : ", c.xyz);\n");
                if (afterBump && key.stages[i - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
                    s += "    tex" + n + ".rgb *= bumpLuminance;\n";
            }
        }
        // The colour op must be evaluated before the alpha branch overwrites a1, a2 and a0 with
        // the alpha arguments.
        s += "    vec4 a1 = " + Argument(st.colorArg[1], i) + ";\n";
        s += "    vec4 a2 = " + Argument(st.colorArg[2], i) + ";\n";
        s += "    vec4 a0 = " + Argument(st.colorArg[0], i) + ";\n";
        s += "    vec3 rc = " + Operation(st.colorOp, ".rgb", i, true) + ";\n";
        // Dot3 copies its result into alpha. A disabled or zero alpha op keeps the running alpha.
        if (st.colorOp == D3DTOP_DOTPRODUCT3) {
            s += "    float ra = rc.r;\n";
        } else if (st.alphaOp == D3DTOP_DISABLE || st.alphaOp == 0) {
            s += "    float ra = current.a;\n";
        } else {
            s += "    a1 = " + Argument(st.alphaArg[1], i) + ";\n";
            s += "    a2 = " + Argument(st.alphaArg[2], i) + ";\n";
            s += "    a0 = " + Argument(st.alphaArg[0], i) + ";\n";
            s += "    float ra = " + Operation(st.alphaOp, ".a", i, false) + ";\n";
        }
        // uBumpMatrix holds a 2×2 matrix as (m.x, m.y, m.z, m.w), applied to the texel's red and
        // green. For example, the identity (1, 0, 0, 1) with r = 0.1 and g = -0.2 gives an offset
        // of (0.1, -0.2). The luminance is blue·scale + offset, clamped to 0..1.
        if (st.colorOp == D3DTOP_BUMPENVMAP || st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
            s += "    vec4 m = uBumpMatrix[" + n +
                 "];\n"
                 "    bump = vec2(tex" +
                 n + ".r * m.x + tex" + n + ".g * m.z, tex" + n + ".r * m.y + tex" + n + ".g * m.w);\n";
            if (st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
                s += "    bumpLuminance = clamp(tex" + n + ".b * uBumpLuminance[" + n + "].x + uBumpLuminance[" + n +
                     "].y, 0.0, 1.0);\n";
        }
        // The result goes to temp when the result argument selects it and to current otherwise,
        // clamped at every stage.
        s += std::string("    ") + ((st.result & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "current") +
             " = clamp(vec4(rc, ra), 0.0, 1.0);\n";
        s += "}\n";
    }
    s += "dvOut = current;\n";
    // Adds the specular colour after all stages, capped at 1.
    if (key.specularAdd) s += "dvOut.rgb = min(dvOut.rgb + dvColor1.rgb, vec3(1.0));\n";
    return out;
}

namespace {

// Texture coordinates passed on: all eight for a shader, else one per fixed-function stage.
int TexCoordCount(const FixedKey& key) {
    return key.vertexShader || key.pixelShader ? 8 : std::max<int>(key.stageCount, 1);
}

// Both programs build their varyings here so that the out and in declarations match exactly.
std::string Varyings(const FixedKey& key, const char* direction) {
    std::string flat = Interpolation(key), dir = direction;
    return flat + dir + " vec4 dvColor0;\n" + flat + dir + " vec4 dvColor1;\n" + dir + " vec4 dvTex[" +
           N(TexCoordCount(key)) + "];\n" + dir + " float dvFog;\n" + dir + " float dvDepth;\n";
}

// Indexed by alphaFunc - 1, so the compare value 1 (never) maps to "false" and 8 (always) to
// "true".
const char* kCompare[] = {"false", "a < ref", "a == ref", "a <= ref", "a > ref", "a != ref", "a >= ref", "true"};

}  // namespace

// Every output is given a default before the stage body, so outputs the body skips are still
// defined. The body sits in its own block, so its locals cannot collide with the wrapper's.
std::string VertexProgram(const FixedKey& key, const StageSource& stage) {
    std::string s = "#version 330 core\n";
    s += Varyings(key, "out");
    s += "uniform vec4 uViewport;\n";
    s += stage.declarations;
    s += "void main() {\n"
         "vec4 dvPosition = vec4(0.0, 0.0, 0.0, 1.0);\nfloat dvPointSize = 1.0;\n"
         "dvColor0 = vec4(1.0);\ndvColor1 = vec4(0.0, 0.0, 0.0, 1.0);\ndvFog = 1.0;\n"
         "for (int i = 0; i < " +
         N(TexCoordCount(key)) + "; ++i) dvTex[i] = vec4(0.0, 0.0, 0.0, 1.0);\n{\n";
    s += stage.body;
    // Direct3D's pixel centres lie half a pixel from OpenGL's; images are stored
    // top row first, so y turns over; depth 0..w becomes -w..w.
    s += "}\ndvDepth = dvPosition.w;\n"
         "gl_Position = vec4(dvPosition.x + dvPosition.w / uViewport.z, -dvPosition.y + dvPosition.w / uViewport.w,\n"
         "                   2.0 * dvPosition.z - dvPosition.w, dvPosition.w);\n";
    // gl_PointSize is written only for point primitives, and never below 1.
    if (key.points) s += "gl_PointSize = max(dvPointSize, 1.0);\n";
    s += "}\n";
    return s;
}

// Runs the stage body, then the alpha test and fog, and writes dvOut.
std::string FragmentProgram(const FixedKey& key, const StageSource& stage) {
    std::string s = "#version 330 core\n";
    s += Varyings(key, "in");
    s += "layout(location = 0) out vec4 dvFragColor;\nuniform float uAlphaRef;\nuniform vec4 uFogColor;\nuniform vec4 "
         "uFog;\n";
    s += stage.declarations;
    s += "void main() {\nvec4 dvOut = dvColor0;\n{\n";
    s += stage.body;
    s += "}\n";
    if (key.alphaFunc && key.alphaFunc != D3DCMP_ALWAYS) {
        // Alpha is quantised to 0..255 before comparison, so uAlphaRef is on that scale. For
        // example, an alpha of 0.5 becomes floor(128.0) = 128. The fragment is discarded when the
        // comparison fails.
        s += "{\n    float a = floor(clamp(dvOut.a, 0.0, 1.0) * 255.0 + 0.5);\n    float ref = uAlphaRef;\n";
        s += std::string("    if (!(") + kCompare[(key.alphaFunc - 1) & 7] + ")) discard;\n}\n";
    }
    if (key.fog) {
        // Table fog is per pixel and uses w (dvDepth) when uFog.w > 0.5, or window depth
        // otherwise. A factor of 1 keeps the colour and 0 gives the fog colour.
        if (key.tableFog)
            s += "{\n    float d = uFog.w > 0.5 ? dvDepth : gl_FragCoord.z;\n    float f = clamp(" +
                 FogFactor(key.tableFog, "d") + ", 0.0, 1.0);\n";
        else
            s += "{\n    float f = clamp(dvFog, 0.0, 1.0);\n";
        s += "    dvOut.rgb = mix(uFogColor.rgb, dvOut.rgb, f);\n}\n";
    }
    s += "dvFragColor = dvOut;\n}\n";
    return s;
}

// Assigns fixed slots: position 0, blend weight 1, blend indices 2, normal 3, point size 4,
// colours 5–6, texture coordinates 7–14 (index 3 gives 10) and tangent 15. An unsupported usage or
// index returns -1, and POSITIONT shares slot 0 with POSITION.
int AttributeLocation(BYTE usage, BYTE index) {
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return index == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return index == 0 ? 1 : -1;
    case D3DDECLUSAGE_BLENDINDICES: return index == 0 ? 2 : -1;
    case D3DDECLUSAGE_NORMAL: return index == 0 ? 3 : -1;
    case D3DDECLUSAGE_PSIZE: return index == 0 ? 4 : -1;
    case D3DDECLUSAGE_COLOR: return index < 2 ? 5 + index : -1;
    case D3DDECLUSAGE_TEXCOORD: return index < 8 ? 7 + index : -1;
    case D3DDECLUSAGE_TANGENT: return index == 0 ? 15 : -1;
    default: return -1;
    }
}

}  // namespace dv::gl
