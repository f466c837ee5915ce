/*
 * Loads a zone in two stages. Load takes a record, sorts the layers by absolute index, compiles
 * the zone script under the location's program, and reads the .apf view file, which supplies the
 * active points, ambient, zoom and clip planes. LoadGraphics then builds the zone node from those
 * values, with its camera, layers, obstacles and .tnd model as child 0. ReleaseGraphics deletes
 * that node. The item queries and item animations work only on the model below the node and do
 * nothing without it. The zone owns its active points and hands them out as raw pointers or as
 * views that are refreshed in place.
 */
#include "Game/world/Zone.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "Game/characters/Character.h"
#include "Game/characters/CharacterActions.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/env/GameEnvironment.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/CharacterShadow.h"
#include "Game/world/Location.h"
#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

// Without a menu, the text id itself is returned, so zone names still read when the menu is not
// loaded.
std::string Text(const std::string& textId) { return gMenuBase ? gMenuBase->GetText(textId) : textId; }

// The file's bytes through the directory loader; false when it is not there.
bool LoadBytes(const Handle& fh, std::unique_ptr<char[]>& data, int& length) {
    // An invalid handle is turned into -1, so a single length test covers both a missing file and
    // a failed load.
    length = fh.Valid() ? LoadFileIntoMemory(fh, data, false) : -1;
    return length >= 0;
}

// Whether the directory loader holds a file in a folder of this relative path.
bool FolderIndexed(const std::string& path) {
    if (!ei.dirLoader) return false;
    // Only the key is lower-cased; entry directories are compared as stored. A folder matches
    // exactly or as the tail of a longer path, e.g. "loc/z1" matches "data/loc/z1".
    std::string key = path;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::any_of(ei.dirLoader->entries.begin(), ei.dirLoader->entries.end(), [&](const TFileEntry& entry) {
        return entry.directory == key || entry.directory.ends_with("/" + key);
    });
}

Handle Find(const std::string& name) { return ei.dirLoader ? ei.dirLoader->FindFile(name) : Handle(); }
Handle FindTexture(const std::string& name) { return ei.dirLoader ? ei.dirLoader->FindTexture(name) : Handle(); }

// Depth first from the model's root: every node named `name`, the first first.
void CollectNamed(CSceneNode* node, const std::string& name, std::vector<CSceneNode*>& out) {
    // The node is visited before its children, so matches come out in pre-order and front() is the
    // first one met.
    if (node->GetName() == name) out.push_back(node);
    for (CSceneNode* child : node->children) CollectNamed(child, name, out);
}

// Enables or disables a subtree, leaving nodes of unknown type, bone roots and
// bones as they are (their children are still visited).
void EnableItemTree(CSceneNode* node, bool enable) {
    const int type = node->GetType();
    if (type != UNKNOWN_NODE && type != BONE_ROOT_NODE && type != BONE_NODE) node->Enable(enable);
    for (CSceneNode* child : node->children) EnableItemTree(child, enable);
}

void EnableTree(CSceneNode* node, bool enable) {
    // Unlike EnableItemTree, this switches every node, bones and bone roots included.
    node->Enable(enable);
    for (CSceneNode* child : node->children) EnableTree(child, enable);
}

// The animation of a file name (lower case) from the engine's store, added
// when absent; null when it cannot be had.
CAnimNode* ItemAnimation(const std::string& file) {
    std::string lower = file;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const int32_t index = FindOrAddAnimation(lower, true);
    // A negative index and a missing animation store both end in null, with one logged error.
    CAnimNode* animation = index >= 0 && ei.animations ? ei.animations->GetObjectA(index) : nullptr;
    if (!animation && gLog) gLog->LogError("Animation not found: %s!\n", lower.c_str());
    return animation;
}

// The loading notice over the last frame, presented.
void ShowLoadingNotice() {
    // Nothing is drawn without the app, a device or the game.
    if (!gApp || !ei.pd3dDevice || !gGame) return;
    if (menu::CMenuFont* font = gApp->GetFont(0))
        font->DrawText(100.0, 20.0, 0xFFFFFFFF, gApp->GetLanguage() == 7 ? "Wczytywanie..." : "Loading...");
    // The text goes over the last frame and is presented at once, before the blocking load in
    // LoadGraphics that follows.
    gGame->Render2D();
    PresentFrame();
}

}  // namespace

// The top byte of ambient is ignored. Example: 0x808080 gives a luma of 128, and 1 - 0.6 * 128/255
// ≈ 0.70. Black gives 1.0 and white gives 0.4.
float ZoneShade(uint32_t ambient) {
    const float r = float((ambient >> 16) & 0xFF), g = float((ambient >> 8) & 0xFF), b = float(ambient & 0xFF);
    return 1.0f - 0.6f * (0.299f * r + 0.587f * g + 0.114f * b) / 255.0f;
}

CDVZone::CDVZone() = default;

// The zone node keeps a pointer to videoLayers, so the graphics are released before that vector is
// cleared.
CDVZone::~CDVZone() {
    ReleaseGraphics();
    videoLayers.clear();
    points.clear();
    program.reset();
}

void CDVZone::Load(CRecordReader& reader) { Load(ReadZoneRecord(reader)); }

void CDVZone::Load(const TZoneRecord& record) {
    layers.clear();
    id = record.id;
    folder = record.folder;
    big = false;
    name = Text(record.name);
    if (gLog) gLog->Log("zona %s\n", name.c_str());

    layers = record.layers;
    // big is recomputed on each load: it is true when any layer is wider or taller than the
    // screen.
    for (const TZoneLayerRecord& layer : layers)
        if (layer.width > kScreenWidth || layer.height > kScreenHeight) big = true;
    SortLayers();
    if (gLog) {
        gLog->Log("Utriedene layere:\n");
        for (const TZoneLayerRecord& layer : layers)
            gLog->Log("  %i (%i x %i)\n", layer.index, layer.width, layer.height);
        gLog->Log("\n");
    }

    // Without a location the folder part is empty, so the paths start with a separator, e.g.
    // directory "/z1/" and script "\z1\z1.sc".
    const std::string locationFolder = location ? location->GetFolder() : std::string();
    directory = locationFolder + "/" + folder + "/";
    const std::string scriptName = locationFolder + "\\" + folder + "\\" + folder + ".sc";
    const Handle script = Find(scriptName);
    // The zone's files beside its script, when that is a loose file.
    const std::string real = LooseFilePath(script);
    // A loose script moves directory to that script's folder, e.g. "game/loc/z1/z1.sc" gives
    // "game/loc/z1/". A slash at position 0 leaves directory as built.
    if (!real.empty()) {
        const size_t slash = real.find_last_of('/');
        if (slash != std::string::npos && slash > 0) directory = real.substr(0, slash) + "/";
    } else if (!script.Valid() && gLog && !FolderIndexed(locationFolder + "/" + folder)) {
        gLog->LogError("Zone %s: its folder %s\\%s is missing.\n", id.c_str(), locationFolder.c_str(), folder.c_str());
    }

    std::string source;
    if (!LoadTextFileStr(scriptName, source) && gLog)
        gLog->LogError("Could not find script for zone %s.\n", id.c_str());
    // The program is compiled even when the source failed to load, from an empty source. It is
    // given the location's program when there is a location.
    program = CompileProgram(scriptName, source, location ? location->GetProgram() : nullptr);

    if (gLog) gLog->Log("load APF\n");
    // Must follow the compile, because every active point is made against program.get().
    LoadAPF();
    if (gLog) gLog->Log("..ok\n");
}

// Example: indices 2, -1, 0, 1 end as 0, -1, 1, 2. The render layer (index 0) therefore comes
// first, and LoadGraphics adds the back and fore layers in this order.
void CDVZone::SortLayers() {
    // An exchange sort by the absolute index: +n and -n keep the order the swaps leave.
    for (size_t i = 0; i + 1 < layers.size(); ++i)
        for (size_t j = i; j < layers.size(); ++j)
            if (std::llabs(layers[j].index) < std::llabs(layers[i].index)) std::swap(layers[i], layers[j]);
}

void CDVZone::LoadAPF() {
    const std::string fileName =
        location ? location->GetFolder() + "\\" + folder + "\\" + folder + ".apf" : folder + ".apf";
    std::unique_ptr<char[]> data;
    int length = 0;
    const Handle fh = Find(fileName);
    // A missing file leaves every view value, and viewValuesLoaded, as they were, so LoadGraphics
    // then copies the zoom from the camera instead. The warning prints directory plus folder,
    // which may differ from the name that was looked up.
    if (!fh.Valid()) {
        if (gLog) gLog->Log("warning: file %s%s.apf not found\n", directory.c_str(), folder.c_str());
        return;
    }
    // A failed read also returns quietly, with the values untouched.
    if (!LoadBytes(fh, data, length)) return;
    const TZoneViewFile file = ReadZoneViewFile(data.get(), size_t(length), fileName);
    apfHeader = file.header;
    ambient = file.ambient;
    zoomX = file.zoomX;
    zoomY = file.zoomY;
    nearClip = file.nearClip;
    farClip = file.farClip;
    // The points and video layers are rebuilt, not merged, and shade follows the ambient just
    // read.
    points.clear();
    for (const TApfPoint& record : file.points) points.push_back(MakeActivePoint(record, program.get()));
    shade = ZoneShade(ambient);
    videoLayers.clear();
    for (const TApfVideoLayer& record : file.videoLayers) videoLayers.push_back(MakeZoneVideoLayer(record));
    viewValuesLoaded = true;
}

// Writes the same fields LoadAPF reads. The path is built from directory, not from the
// location-folder name that LoadAPF looks up.
bool CDVZone::SaveAPF() {
    TZoneViewFile file;
    file.header = apfHeader;
    file.ambient = ambient;
    file.zoomX = zoomX;
    file.zoomY = zoomY;
    file.nearClip = nearClip;
    file.farClip = farClip;
    for (const auto& point : points) file.points.push_back(ActivePointRecord(*point));
    for (const TZoneVideoLayer& layer : videoLayers) file.videoLayers.push_back(ZoneVideoRecord(layer));
    if (!SaveZoneViewFile(file, directory + folder + ".apf")) return false;
    // A successful save marks the values as loaded, so a later LoadGraphics applies them to the
    // camera.
    viewValuesLoaded = true;
    return true;
}

// Returns 0 on every path. An existing node makes the call do nothing, so graphics are never
// loaded twice.
int32_t CDVZone::LoadGraphics() {
    if (node) return 0;
    ShowLoadingNotice();
    // The time before loading is put back with SetTimeBack, and the timer is reset after the
    // layers, obstacles and model are in.
    const double clock = ei.time;
    if (gLog) gLog->Log("loading zone %s from folder %s\n", directory.c_str(), folder.c_str());

    const std::string locationFolder = location ? location->GetFolder() : std::string();
    const std::string base = locationFolder + "\\" + folder + "\\";
    node = new CDornvalezoneNode;
    node->LoadCam(Find(base + folder + ".cam"));
    node->SetVideoLayers(&videoLayers);

    if (gLog) gLog->Log("loadtextures for %s\n", directory.c_str());
    bool renderLayer = false;
    // Example: index 0 sets the render layer from render.tga, -2 adds a back layer from back2.tga,
    // and 3 adds a fore layer from fore3.tga. A second index 0 resizes the same render layer and
    // loads its image again.
    for (const TZoneLayerRecord& record : layers) {
        CZoneLayer* layer = nullptr;
        std::string image;
        if (record.index == 0) {
            renderLayer = true;
            layer = &node->RenderLayer();
            layer->SetSize(record.width, record.height);
            image = base + "render.tga";
        } else if (record.index < 0) {
            layer = &node->AddBackLayer(record.width, record.height, record.mirrored);
            image = base + "back" + std::to_string(-record.index) + ".tga";
        } else {
            layer = &node->AddForeLayer(record.width, record.height, record.mirrored);
            image = base + "fore" + std::to_string(record.index) + ".tga";
        }
        const Handle texture = FindTexture(image);
        if (texture.Valid())
            layer->LoadImage(texture);
        else if (gLog)
            gLog->LogError("Zone %s: missing texture %s for layer %i\n", id.c_str(), image.c_str(), record.index);
    }
    if (!renderLayer && gLog) gLog->LogError("Zone %s has no render layer (index 0).\n", id.c_str());

    // The camera follows the hero's bone root only when the hero's script object is a character.
    if (gGame && gGame->hero)
        if (CDVCharacter* hero = CDVCharacter::From(gGame->hero->GetScriptObject()))
            node->SetFollowNode(hero->GetBoneRoot());

    CCameraDescent& camera = node->Camera();
    // Without file values, the camera's own fields of view are copied into zoomX and zoomY, so a
    // later SaveAPF writes them. The clip planes are applied either way.
    if (viewValuesLoaded) {
        camera.SetHFov(zoomX);
        camera.SetVFov(zoomY);
    } else {
        zoomX = camera.GetHFov();
        zoomY = camera.GetVFov();
    }
    camera.Planes(nearClip, farClip);
    node->UpdateZoom();

    node->LoadObstacles(Find(base + folder + ".obs"));
    // LoadModel needs the node made above, and it adds the model as child 0, which Model() reads.
    LoadModel();

    ei.SetTimeBack(clock);
    ei.ResetTimer();
    return 0;
}

void CDVZone::ReleaseGraphics() {
    if (!node) return;
    if (gLog) gLog->Log("Releasing zone gfx: %s\n", id.c_str());
    CDornvalezoneNode* gone = node;
    // The member is cleared before the tree is deleted, so the zone no longer points at it, and a
    // second call returns at once.
    node = nullptr;
    gone->DeleteTree();
}

// Skips when a model is already attached or the .tnd file is absent. Bone roots load as
// CBoneRootNode for this model, and the loader goes back to CShadowRootNode afterwards, also when
// loading throws.
void CDVZone::LoadModel() {
    if (!node || node->NumChildren() > 0) return;
    const std::string fileName =
        (location ? location->GetFolder() + "\\" : std::string()) + folder + "\\" + folder + ".tnd";
    if (!Find(fileName).Valid()) return;
    CNodeLoader::SetLoader(BONE_ROOT_NODE, new CBoneRootNode);
    CSceneNode* model = nullptr;
    try {
        CNodeLoader::LoadSceneFromFile(&model, fileName);
    } catch (...) {
        CNodeLoader::SetLoader(BONE_ROOT_NODE, new CShadowRootNode);
        throw;
    }
    CNodeLoader::SetLoader(BONE_ROOT_NODE, new CShadowRootNode);
    // A null model adds nothing. CreateAll runs before the model joins the node.
    if (!model) return;
    model->CreateAll();
    node->AddChild(model);
}

// The pointers stay owned by points and go stale when LoadAPF rebuilds the points.
std::vector<IGameActivePoint*> CDVZone::GetGameActivePoints() {
    std::vector<IGameActivePoint*> out;
    out.reserve(points.size());
    for (const auto& point : points) out.push_back(point.get());
    return out;
}

// This is a linear search by name, and with duplicate names the first point wins.
CActPoint* CDVZone::FindActPoint(const std::string& apId) {
    for (const auto& point : points)
        if (point->name == apId) return point.get();
    return nullptr;
}

// Unlike FindActPoint and HasAP, a missing point goes through DV_TCHECK.
CActPoint* CDVZone::GetAP(const std::string& apId) {
    CActPoint* point = FindActPoint(apId);
    DV_TCHECK(point != nullptr, "V zone ", id, " sa nenasiel AP '", apId, "'.");
    return point;
}

bool CDVZone::HasAP(const std::string& apId) { return FindActPoint(apId) != nullptr; }

// The model is the node's first child, as LoadModel adds it.
CSceneNode* CDVZone::Model() const { return node && node->NumChildren() > 0 ? node->GetChild(0) : nullptr; }

void CDVZone::EnableItemInternal(const std::string& itemName, bool enable) {
    if (!DV_RCHECK(kTrivialError, node != nullptr, "EnableItemInternal(", itemName, "): There is no .tnd for zone ", id,
                   " loaded."))
        return;
    CSceneNode* model = Model();
    if (!model) return;
    std::vector<CSceneNode*> found;
    CollectNamed(model, itemName, found);
    // Only the first match in depth-first order is switched, and for other names a count above one
    // stops the call.
    if (!DV_RCHECK(kTrivialError, !found.empty(), "Item ", itemName, " not found in zone ", id, "!")) return;
    // Torches and fires come in numbers: the first one stands for them.
    if (itemName != "ohen" && itemName != "fakla" &&
        !DV_RCHECK(kTrivialError, found.size() == 1, "Multiple occurence of item ", itemName, " in zone ", id, "!"))
        return;
    EnableItemTree(found.front(), enable);
}

void CDVZone::EnableAllItems() {
    if (CSceneNode* model = Model()) EnableTree(model, true);
}

void CDVZone::DisableAllItems() {
    if (CSceneNode* model = Model()) EnableTree(model, false);
}

// Exactly one match is required for every name. Zero or several matches log an error and give
// null, so the item animation calls do nothing and return 0.
CSceneNode* CDVZone::UniqueItem(const std::string& itemName) {
    if (node && node->NumChildren() == 0 && gLog)
        gLog->LogError("Zone node %s nema ziadne deti - asi sa nenahralo tnd!\n", node->GetName().c_str());
    CSceneNode* model = Model();
    if (!model) return nullptr;
    std::vector<CSceneNode*> found;
    CollectNamed(model, itemName, found);
    if (found.size() == 1) return found.front();
    if (gLog) {
        if (found.empty())
            gLog->LogError("Item %s not found in zone %s!\n", itemName.c_str(), directory.c_str());
        else
            gLog->LogError("Too many (%i) items named %s in zone %s!\n", int(found.size()), itemName.c_str(),
                           directory.c_str());
    }
    return nullptr;
}

float CDVZone::SetItemAnimation(const std::string& itemName, const std::string& animation, bool loop, float blend) {
    // Starts at offset 0 with length -1, both passed to SetAnimation as they are.
    return SetItemAnimationEx(itemName, animation, loop, blend, 0.0f, -1.0f);
}

float CDVZone::SetItemAnimationEx(const std::string& itemName, const std::string& animation, bool loop, float blend,
                                  float startOffset, float length) {
    CSceneNode* item = UniqueItem(itemName);
    if (!item) return 0.0f;
    CAnimNode* anim = ItemAnimation(animation);
    if (!anim) return 0.0f;
    item->SetAnimation(anim, loop, startOffset, blend, length);
    // Returns the animation's length from GetLength(30). A result of 0 means there was no item or
    // no animation.
    return float(anim->GetLength(30));
}

void CDVZone::StopItemAnimation(const std::string& itemName) {
    if (CSceneNode* item = UniqueItem(itemName)) item->RemoveAnimationsAll();
}

// Poses the item once: the animation is set without loop or blend, evaluated by UpdateAll, and
// then removed, leaving the item in that pose.
void CDVZone::SetItemStaticPosition(const std::string& itemName, const std::string& animation) {
    CSceneNode* item = UniqueItem(itemName);
    if (!item) return;
    CAnimNode* anim = ItemAnimation(animation);
    if (!anim) return;
    item->SetAnimation(anim, false, 0.0f, 0.0f, -1.0f);
    item->UpdateAll();
    item->RemoveAnimationsAll();
}

// height is scaled by kInchesPerMetre and added to the walk-region height under the point, e.g.
// height 1 puts the insects kInchesPerMetre above the ground. The colours come in as int32_t and
// keep their bits as uint32_t.
int32_t CDVZone::CAInsectsAP(const std::string& apId, float height, float duration, int32_t number, float scale,
                             float insectSize, int32_t colour1, int32_t colour2) {
    DV_TCHECK(node != nullptr,
              "Ešte nie je naloadovaný DornvalezoneNode (walkreg), takže darmo umiesňuješ mušky na AP \"", apId, "\".");
    CActPoint* point = FindActPoint(apId);
    DV_TCHECK(point != nullptr, "Márne ty umiesňuješ mušky, keď v zóne ", id, " nemáš AP \"", apId, "\".");
    int32_t face = -1;
    const float ground = node->GetHeight(point->x, point->y, face);
    const D3DXVECTOR3 at(point->x, point->y, ground + height * kInchesPerMetre);
    return ActionMakers().InsectsAt(at, duration, number, scale, insectSize, uint32_t(colour1), uint32_t(colour2));
}

void CDVZone::UpdateScroll() {
    if (node) node->UpdateScroll();
}

ICharacterZoneNode* CDVZone::GetZoneNode() { return node; }

CSceneNode* CDVZone::GetZoneSceneNode() { return node; }

// Null without a node, like the other zone-node accessors.
CCamera* CDVZone::GetZoneCamera() { return node ? &node->Camera() : nullptr; }

void CDVZone::FollowNode(CSceneNode* followed) {
    if (node) node->SetFollowNode(followed);
}

// Copies the node's walk vertices, or returns an empty vector without a node.
std::vector<D3DXVECTOR3> CDVZone::GetWalkVertices() {
    std::vector<D3DXVECTOR3> out;
    if (!node) return out;
    out.reserve(node->Vertices().size());
    for (const CDornvalezoneNode::TWalkVertex& v : node->Vertices()) out.emplace_back(v.x, v.y, v.z);
    return out;
}

// The screen's right axis as a ground direction, or zero without a node.
D3DXVECTOR2 CDVZone::GetScreenRightOnGround() {
    return node ? node->ScreenToWorldDirection({1.0f, 0.0f}) : D3DXVECTOR2{0.0f, 0.0f};
}

// Unknown ids are ignored silently, with no check as in GetAP.
void CDVZone::SetActivePointState(const std::string& apId, int32_t state) {
    if (CActPoint* point = FindActPoint(apId)) point->inside = state;
}

void CDVZone::SetAllActivePointStates(int32_t state) {
    for (const auto& point : points) point->inside = state;
}

const std::vector<TCharacterActivePoint>& CDVZone::GetActivePoints() {
    // Refreshed in place, so a view handed out stays valid while the points stay.
    pointViews.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) pointViews[i] = points[i]->GetCharacterView();
    return pointViews;
}

// The pointer addresses an element of pointViews, so it holds the values as of this call and
// changes with later GetActivePoints calls.
const TCharacterActivePoint* CDVZone::FindAP(const std::string& apId) {
    const std::vector<TCharacterActivePoint>& views = GetActivePoints();
    for (const TCharacterActivePoint& view : views)
        if (view.id == apId) return &view;
    return nullptr;
}
