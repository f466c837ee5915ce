/*
 * Pairs Direct3D state and value names with their numbers, and the modelling tool's material flag
 * names with numbers of their own, in fixed tables that the statenames spans expose.
 * Configuration-file lookups scan tables row by row for an exact name. Material-script lookups use
 * a sorted copy per table, built on first call and searched by halving. Static assertions tie the
 * row counts to the counts the header states.
 */
#include "engine3D/materials/StateNames.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

// Pairs an enumerator's value with its own spelling, so a row's name is exactly the identifier
// text: N(D3DRS_ZENABLE) gives the row {value of D3DRS_ZENABLE, "D3DRS_ZENABLE"}.
#define N(name) \
    { static_cast<uint32_t>(name), #name }

namespace {

// Searched by name through GetRenderStateByName, which sorts a copy by the name after its
// 6-character "D3DRS_" prefix.
const TNamedNumber renderStateRows[] = {
    N(D3DRS_ZENABLE),
    N(D3DRS_FILLMODE),
    N(D3DRS_SHADEMODE),
    N(D3DRS_ZWRITEENABLE),
    N(D3DRS_ALPHATESTENABLE),
    N(D3DRS_LASTPIXEL),
    N(D3DRS_SRCBLEND),
    N(D3DRS_DESTBLEND),
    N(D3DRS_CULLMODE),
    N(D3DRS_ZFUNC),
    N(D3DRS_ALPHAREF),
    N(D3DRS_ALPHAFUNC),
    N(D3DRS_DITHERENABLE),
    N(D3DRS_ALPHABLENDENABLE),
    N(D3DRS_FOGENABLE),
    N(D3DRS_SPECULARENABLE),
    N(D3DRS_FOGCOLOR),
    N(D3DRS_FOGTABLEMODE),
    N(D3DRS_FOGSTART),
    N(D3DRS_FOGEND),
    N(D3DRS_FOGDENSITY),
    N(D3DRS_RANGEFOGENABLE),
    N(D3DRS_STENCILENABLE),
    N(D3DRS_STENCILFAIL),
    N(D3DRS_STENCILZFAIL),
    N(D3DRS_STENCILPASS),
    N(D3DRS_STENCILFUNC),
    N(D3DRS_STENCILREF),
    N(D3DRS_STENCILMASK),
    N(D3DRS_STENCILWRITEMASK),
    N(D3DRS_TEXTUREFACTOR),
    N(D3DRS_WRAP0),
    N(D3DRS_WRAP1),
    N(D3DRS_WRAP2),
    N(D3DRS_WRAP3),
    N(D3DRS_WRAP4),
    N(D3DRS_WRAP5),
    N(D3DRS_WRAP6),
    N(D3DRS_WRAP7),
    N(D3DRS_CLIPPING),
    N(D3DRS_LIGHTING),
    N(D3DRS_AMBIENT),
    N(D3DRS_FOGVERTEXMODE),
    N(D3DRS_COLORVERTEX),
    N(D3DRS_LOCALVIEWER),
    N(D3DRS_NORMALIZENORMALS),
    N(D3DRS_DIFFUSEMATERIALSOURCE),
    N(D3DRS_SPECULARMATERIALSOURCE),
    N(D3DRS_AMBIENTMATERIALSOURCE),
    N(D3DRS_EMISSIVEMATERIALSOURCE),
    N(D3DRS_VERTEXBLEND),
    N(D3DRS_CLIPPLANEENABLE),
    N(D3DRS_POINTSIZE),
    N(D3DRS_POINTSIZE_MIN),
    N(D3DRS_POINTSPRITEENABLE),
    N(D3DRS_POINTSCALEENABLE),
    N(D3DRS_POINTSCALE_A),
    N(D3DRS_POINTSCALE_B),
    N(D3DRS_POINTSCALE_C),
    N(D3DRS_MULTISAMPLEANTIALIAS),
    N(D3DRS_MULTISAMPLEMASK),
    N(D3DRS_PATCHEDGESTYLE),
    N(D3DRS_DEBUGMONITORTOKEN),
    N(D3DRS_POINTSIZE_MAX),
    N(D3DRS_INDEXEDVERTEXBLENDENABLE),
    N(D3DRS_COLORWRITEENABLE),
    N(D3DRS_TWEENFACTOR),
    N(D3DRS_BLENDOP),
    N(D3DRS_POSITIONDEGREE),
    N(D3DRS_NORMALDEGREE),
    N(D3DRS_SCISSORTESTENABLE),
    N(D3DRS_SLOPESCALEDEPTHBIAS),
    N(D3DRS_ANTIALIASEDLINEENABLE),
    N(D3DRS_MINTESSELLATIONLEVEL),
    N(D3DRS_MAXTESSELLATIONLEVEL),
    N(D3DRS_ADAPTIVETESS_X),
    N(D3DRS_ADAPTIVETESS_Y),
    N(D3DRS_ADAPTIVETESS_Z),
    N(D3DRS_ADAPTIVETESS_W),
    N(D3DRS_ENABLEADAPTIVETESSELLATION),
    N(D3DRS_TWOSIDEDSTENCILMODE),
    N(D3DRS_CCW_STENCILFAIL),
    N(D3DRS_CCW_STENCILZFAIL),
    N(D3DRS_CCW_STENCILPASS),
    N(D3DRS_CCW_STENCILFUNC),
    N(D3DRS_COLORWRITEENABLE1),
    N(D3DRS_COLORWRITEENABLE2),
    N(D3DRS_COLORWRITEENABLE3),
    N(D3DRS_BLENDFACTOR),
    N(D3DRS_SRGBWRITEENABLE),
    N(D3DRS_DEPTHBIAS),
    N(D3DRS_WRAP8),
    N(D3DRS_WRAP9),
    N(D3DRS_WRAP10),
    N(D3DRS_WRAP11),
    N(D3DRS_WRAP12),
    N(D3DRS_WRAP13),
    N(D3DRS_WRAP14),
    N(D3DRS_WRAP15),
    N(D3DRS_SEPARATEALPHABLENDENABLE),
    N(D3DRS_SRCBLENDALPHA),
    N(D3DRS_DESTBLENDALPHA),
    N(D3DRS_BLENDOPALPHA),
};
// Fails the build when a row is added or dropped; the header's stated count must change with it.
static_assert(std::size(renderStateRows) == 103);

// GetSamplerStateByName strips the 8-character "D3DSAMP_" prefix before sorting these rows.
const TNamedNumber samplerStateRows[] = {
    N(D3DSAMP_ADDRESSU),    N(D3DSAMP_ADDRESSV),      N(D3DSAMP_ADDRESSW),    N(D3DSAMP_BORDERCOLOR),
    N(D3DSAMP_MAGFILTER),   N(D3DSAMP_MINFILTER),     N(D3DSAMP_MIPFILTER),   N(D3DSAMP_MIPMAPLODBIAS),
    N(D3DSAMP_MAXMIPLEVEL), N(D3DSAMP_MAXANISOTROPY), N(D3DSAMP_SRGBTEXTURE), N(D3DSAMP_ELEMENTINDEX),
    N(D3DSAMP_DMAPOFFSET),
};
static_assert(std::size(samplerStateRows) == 13);

// GetStageStateByName strips the 7-character "D3DTSS_" prefix before sorting these rows.
const TNamedNumber stageStateRows[] = {
    N(D3DTSS_COLOROP),        N(D3DTSS_COLORARG1),
    N(D3DTSS_COLORARG2),      N(D3DTSS_ALPHAOP),
    N(D3DTSS_ALPHAARG1),      N(D3DTSS_ALPHAARG2),
    N(D3DTSS_BUMPENVMAT00),   N(D3DTSS_BUMPENVMAT01),
    N(D3DTSS_BUMPENVMAT10),   N(D3DTSS_BUMPENVMAT11),
    N(D3DTSS_TEXCOORDINDEX),  N(D3DTSS_BUMPENVLSCALE),
    N(D3DTSS_BUMPENVLOFFSET), N(D3DTSS_TEXTURETRANSFORMFLAGS),
    N(D3DTSS_COLORARG0),      N(D3DTSS_ALPHAARG0),
    N(D3DTSS_RESULTARG),      N(D3DTSS_CONSTANT),
};
static_assert(std::size(stageStateRows) == 18);

// One list of texture operations, expanded both into textureOpRows and at the end of valueRows, so
// the two tables cannot drift apart.
#define TOP_ROWS                                                                                                   \
    N(D3DTOP_DISABLE), N(D3DTOP_SELECTARG1), N(D3DTOP_SELECTARG2), N(D3DTOP_MODULATE), N(D3DTOP_MODULATE2X),       \
        N(D3DTOP_MODULATE4X), N(D3DTOP_ADD), N(D3DTOP_ADDSIGNED), N(D3DTOP_ADDSIGNED2X), N(D3DTOP_SUBTRACT),       \
        N(D3DTOP_ADDSMOOTH), N(D3DTOP_BLENDDIFFUSEALPHA), N(D3DTOP_BLENDTEXTUREALPHA), N(D3DTOP_BLENDFACTORALPHA), \
        N(D3DTOP_BLENDTEXTUREALPHAPM), N(D3DTOP_BLENDCURRENTALPHA), N(D3DTOP_PREMODULATE),                         \
        N(D3DTOP_MODULATEALPHA_ADDCOLOR), N(D3DTOP_MODULATECOLOR_ADDALPHA), N(D3DTOP_MODULATEINVALPHA_ADDCOLOR),   \
        N(D3DTOP_MODULATEINVCOLOR_ADDALPHA), N(D3DTOP_BUMPENVMAP), N(D3DTOP_BUMPENVMAPLUMINANCE),                  \
        N(D3DTOP_DOTPRODUCT3), N(D3DTOP_MULTIPLYADD), N(D3DTOP_LERP)

const TNamedNumber textureOpRows[] = {TOP_ROWS};
static_assert(std::size(textureOpRows) == 26);

// Numbers repeat across these enumerations (D3DBLEND_ZERO and D3DBLENDOP_ADD share one), so NameOf
// on this table answers the earliest row with a number. Lookups by name still find the right row,
// because GetD3DValueByName sorts by the whole name.
const TNamedNumber valueRows[] = {
    N(D3DBLEND_ZERO),
    N(D3DBLEND_ONE),
    N(D3DBLEND_SRCCOLOR),
    N(D3DBLEND_INVSRCCOLOR),
    N(D3DBLEND_SRCALPHA),
    N(D3DBLEND_INVSRCALPHA),
    N(D3DBLEND_DESTALPHA),
    N(D3DBLEND_INVDESTALPHA),
    N(D3DBLEND_DESTCOLOR),
    N(D3DBLEND_INVDESTCOLOR),
    N(D3DBLEND_SRCALPHASAT),
    N(D3DBLEND_BOTHSRCALPHA),
    N(D3DBLEND_BOTHINVSRCALPHA),
    N(D3DBLEND_BLENDFACTOR),
    N(D3DBLEND_INVBLENDFACTOR),
    N(D3DBLENDOP_ADD),
    N(D3DBLENDOP_SUBTRACT),
    N(D3DBLENDOP_REVSUBTRACT),
    N(D3DBLENDOP_MIN),
    N(D3DBLENDOP_MAX),
    N(D3DCMP_NEVER),
    N(D3DCMP_LESS),
    N(D3DCMP_EQUAL),
    N(D3DCMP_LESSEQUAL),
    N(D3DCMP_GREATER),
    N(D3DCMP_NOTEQUAL),
    N(D3DCMP_GREATEREQUAL),
    N(D3DCMP_ALWAYS),
    N(D3DCULL_NONE),
    N(D3DCULL_CW),
    N(D3DCULL_CCW),
    N(D3DZB_FALSE),
    N(D3DZB_TRUE),
    N(D3DZB_USEW),
    N(D3DTA_SELECTMASK),
    N(D3DTA_DIFFUSE),
    N(D3DTA_CURRENT),
    N(D3DTA_TEXTURE),
    N(D3DTA_TFACTOR),
    N(D3DTA_SPECULAR),
    N(D3DTA_TEMP),
    N(D3DTA_CONSTANT),
    N(D3DTA_COMPLEMENT),
    N(D3DTA_ALPHAREPLICATE),
    N(D3DTADDRESS_WRAP),
    N(D3DTADDRESS_MIRROR),
    N(D3DTADDRESS_CLAMP),
    N(D3DTADDRESS_BORDER),
    N(D3DTADDRESS_MIRRORONCE),
    N(D3DTEXF_NONE),
    N(D3DTEXF_POINT),
    N(D3DTEXF_LINEAR),
    N(D3DTEXF_ANISOTROPIC),
    N(D3DTEXF_PYRAMIDALQUAD),
    N(D3DTEXF_GAUSSIANQUAD),
    TOP_ROWS,
};
// 55 rows of blend, blend-op, compare, cull, depth-buffer, argument, address and filter names,
// plus the 26 texture operations.
static_assert(std::size(valueRows) == 81);

// The argument names without D3DTA_SELECTMASK and D3DTA_CONSTANT. GetTextureArgName and
// FindCfgValue read this table.
const TNamedNumber textureArgRows[] = {
    N(D3DTA_DIFFUSE),  N(D3DTA_CURRENT), N(D3DTA_TEXTURE),    N(D3DTA_TFACTOR),
    N(D3DTA_SPECULAR), N(D3DTA_TEMP),    N(D3DTA_COMPLEMENT), N(D3DTA_ALPHAREPLICATE),
};

// These numbers belong to the table, not to Direct3D.
const TNamedNumber propertyRows[] = {
    {1, "WIRE"},  {2, "2-SIDED"}, {3, "SPECULAR"},  {4, "FACETED"},      {5, "FACEMAP"},
    {6, "UNLIT"}, {7, "ALPHAX"},  {8, "ADDITIVEX"}, {9, "SUBTRACTIVEX"},
};

// Number 6 has no row, so GetMapName(6) answers empty text.
const TNamedNumber mapRows[] = {
    {0, "AMBIENT"},        {1, "DIFFUSE"},           {2, "SPECULAR"},      {3, "GLOSSINESS"},
    {4, "SPECULAR LEVEL"}, {5, "SELF-ILLUMINATION"}, {7, "FILTER COLOR"},  {8, "BUMP"},
    {9, "REFLECTION"},     {10, "REFRACTION"},       {11, "DISPLACEMENT"},
};

#undef TOP_ROWS
#undef N

// Linear exact comparison, case included; the first matching row wins, and -1 means no row
// matched.
int FindIn(TNameTable table, const std::string& text) {
    for (const TNamedNumber& row : table)
        if (text == row.name) return static_cast<int>(row.number);
    return -1;
}

// A table sorted by the names after their common prefix, searched by halving.
class CSortedNames {
public:
    // Every name in a table shares the prefix, so ordering by the rest of the name matches
    // ordering by the whole name. The shorter keys make each comparison cheaper.
    CSortedNames(TNameTable table, size_t prefix) : prefix(prefix), rows(table.begin(), table.end()) {
        std::sort(rows.begin(), rows.end(),
                  [this](const TNamedNumber& a, const TNamedNumber& b) { return Key(a.name) < Key(b.name); });
    }

    // The number of the row whose whole name is text, or notFound.
    int Find(const std::string& text, int notFound) const {
        // Also keeps substr below from being called past the end, which would throw. Text exactly
        // as long as the prefix cannot match either, since no key is empty.
        if (text.size() <= prefix) return notFound;
        // Only the part after the prefix is searched. For render states, "XXXXXXZENABLE" lands on
        // the D3DRS_ZENABLE row, and the whole-name check on the next lines then rejects it.
        const std::string_view key = std::string_view(text).substr(prefix);
        auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                   [this](const TNamedNumber& row, std::string_view k) { return Key(row.name) < k; });
        if (it != rows.end() && text == it->name) return static_cast<int>(it->number);
        return notFound;
    }

private:
    // A name no longer than the prefix gets the empty key and sorts first.
    std::string_view Key(const char* name) const {
        std::string_view whole(name);
        return whole.size() > prefix ? whole.substr(prefix) : std::string_view();
    }

    size_t prefix;
    std::vector<TNamedNumber> rows;
};

// Negative numbers answer empty text rather than being converted to a huge unsigned number.
std::string NameOrEmpty(TNameTable table, int number) {
    if (number < 0) return {};
    const char* name = statenames::NameOf(table, static_cast<uint32_t>(number));
    return name ? name : "";
}

}  // namespace

namespace statenames {
const TNameTable renderStates(renderStateRows);
const TNameTable samplerStates(samplerStateRows);
const TNameTable stageStates(stageStateRows);
const TNameTable values(valueRows);
const TNameTable textureOps(textureOpRows);
const TNameTable textureArgs(textureArgRows);
const TNameTable materialProperties(propertyRows);
const TNameTable maps(mapRows);

// Linear scan. The first row with the number wins, which matters only for tables whose numbers
// repeat, such as values.
const char* NameOf(TNameTable table, uint32_t number) {
    for (const TNamedNumber& row : table)
        if (row.number == number) return row.name;
    return nullptr;
}
}  // namespace statenames

// The table order decides clashes. "SPECULAR" answers 3 from materialProperties, and the maps row
// with 2 is never reached; FindMapValue gives 2. Without a name match, atoi reads leading decimal
// digits: "12abc" gives 12 and "0x10" gives 0. "abc" also reads 0 but does not begin with '0', so
// it gives -1.
int FindCfgValue(const std::string& text) {
    for (TNameTable table : {statenames::renderStates, statenames::textureOps, statenames::stageStates,
                             statenames::textureArgs, statenames::materialProperties, statenames::maps}) {
        int n = FindIn(table, text);
        if (n != -1) return n;
    }
    int n = std::atoi(text.c_str());
    if (n == 0 && (text.empty() || text[0] != '0')) return -1;
    return n;
}

// Searches only the maps table, so "SPECULAR" answers 2 here.
int FindMapValue(const std::string& text) { return FindIn(statenames::maps, text); }

std::string GetTextureOpName(int op) { return NameOrEmpty(statenames::textureOps, op); }
std::string GetTextureArgName(int arg) { return NameOrEmpty(statenames::textureArgs, arg); }
std::string GetMaterialPropertyName(int property) { return NameOrEmpty(statenames::materialProperties, property); }
std::string GetMapName(int map) { return NameOrEmpty(statenames::maps, map); }

// The sorted copy is a function-local static, built once on the first call. A miss answers
// INT_MAX.
int GetRenderStateByName(const std::string& name) {
    static const CSortedNames sorted(statenames::renderStates, 6);
    return sorted.Find(name, INT_MAX);
}

int GetSamplerStateByName(const std::string& name) {
    static const CSortedNames sorted(statenames::samplerStates, 8);
    return sorted.Find(name, INT_MAX);
}

int GetStageStateByName(const std::string& name) {
    static const CSortedNames sorted(statenames::stageStates, 7);
    return sorted.Find(name, INT_MAX);
}

// Prefix 0 because this table mixes enumerations with different prefixes. A miss answers -1,
// unlike the state lookups above.
int GetD3DValueByName(const std::string& name) {
    static const CSortedNames sorted(statenames::values, 0);
    return sorted.Find(name, -1);
}
