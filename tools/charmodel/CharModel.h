#pragma once

// Small skinned character models for tests and the demo data: a biped
// skeleton ("Bip01 Pelvis", "Bip01 L Thigh" ...) under a bone root, a skin
// bound to its bones, optional hand nodes and belt and shoulder-pad
// sub-meshes, and an animation set that moves the bones. Models are written
// with the engine's scene writer, animations with its animation writer.
//
// The model stands at the origin, z up, in inches, facing -y; the top of the
// head is at kModelHeight x scale. A four-legged model (a wolf) has the same
// bones laid along its body: the arms are its forelegs, the thighs its hind
// legs, the neck and head reach forward from the chest. Each bone's own frame is turned half round
// z from the model's axes, so its +y points forward (a head looks along its
// parent's +y); the hand nodes keep the model's axes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/d3dx9math.h"

class CAnimNode;

namespace charmodel {

constexpr float kModelHeight = 70.0f;

struct TModelOptions {
    // The bone root's name (the bones are "Bip01 ..." whatever it is).
    std::string rootName = "Bip01";
    // false: the skeleton and skins hang under a plain node instead.
    bool boneRoot = true;
    // A bone left out; its children hang from its parent.
    std::string leaveOut;
    // "Bip01 Neck" between the spine and the head, at the base of the neck
    // (without it the head hangs from the spine, whose joint is at the chest).
    bool neck = false;
    // "ruka_P" and "ruka_L", plain nodes below the hands.
    bool handNodes = false;
    // The belt sub-meshes "opasok01" and "opasok".
    bool belt = false;
    // The shoulder-pad sub-meshes "naplecnikx" and "naplecnik1x".
    bool shoulderPads = false;
    // All positions scaled.
    float scale = 1.0f;
    // The skin's material, colour only (its script named in the name as
    // "(mtl=...)"); empty: the skin has no material group.
    std::string material = "body (mtl=default0)";
    float colour[3] = {0.8f, 0.6f, 0.5f};
    // The skin's texture file (empty: none), in the material's record.
    std::string texture;
    // A fuller body: rounder limbs, a head, hands and feet, each part
    // textured from its band of the skin's texture (see EBodyBand); and the
    // pieces of its kind of dress.
    bool detailed = false;
    bool robe = false;    // a long robe over the legs
    bool beard = false;   // a beard of the hair's band
    bool helmet = false;  // a pointed helmet
    bool hat = false;     // a brimmed hat
    // A four-legged animal in place of the biped: its own skeleton, a furred
    // skin textured from the bands of EFurBand (it has a neck whatever `neck`
    // says, and no dress), and gaits of its own in the animations.
    bool quadruped = false;
};

// The bands of a detailed model's picture, top to bottom, each an eighth of
// its height: the face (eyes a little above the middle, looking along the
// picture's u = 0.75), the hands and neck, hair, shirt, trousers, boots, the
// belt, and the dress's own piece (robe, helmet or hat).
enum EBodyBand : int { kFaceBand, kSkinBand, kHairBand, kShirtBand, kTrousersBand, kBootsBand, kBeltBand, kDressBand };
constexpr int kBodyBands = 8;
// The bands of a four-legged model's picture, in the same eighths: the head
// (its rings from the back of the skull to the nose, down the band; round
// each ring along u: the left side at 0, the top at 0.25, the right at 0.5,
// the underside at 0.75), the body (the same way round, from the chest to
// the rump), the legs (u 0.25 their back, 0.75 their front), the tail, and
// the dark parts (ears, nose, paws).
enum EFurBand : int { kFurHeadBand, kFurBodyBand, kFurLegBand, kFurTailBand, kFurDarkBand };
// The top of a four-legged model's head, over the ground (x scale).
constexpr float kQuadrupedHeight = 40.0f;

// One bone of the skeleton: its parent's index in the list (-1: the bone
// root) and its joint in the bind pose.
struct TBone {
    std::string name;
    int parent = -1;
    D3DXVECTOR3 joint{0, 0, 0};
};
// The skeleton in tree order (parents first), without the left-out bone.
std::vector<TBone> Skeleton(const TModelOptions& options);

// Writes the model as a scene file: a plain node "scene" holding the bone
// root (or the plain node in its place) and a plain node "ground". False
// (reported) when it could not be written.
bool WriteModel(const std::string& path, const TModelOptions& options = {});

// The animation kinds, by the shared animation type numbers 0 to 12.
constexpr int kAnimationKinds = 13;
// "stand", "boring", "walk", "run", "fight_stand" ... by type.
const char* AnimationKindName(int32_t type);
// Frames of a kind's animation at 30 per second.
uint32_t AnimationFrames(int32_t type);

// The animation of a kind for the options' skeleton: one node per scene node
// from the bone root down, empty slots for the nodes that are not bones.
// The caller frees it with DeleteTree.
CAnimNode* BuildAnimation(const TModelOptions& options, int32_t type);

struct TAnimationFile {
    int32_t type = 0;
    std::string file;  // without directory
};
// Writes every kind as <directory>/<prefix>_<kind>.ani; empty when a file
// could not be written.
std::vector<TAnimationFile> WriteAnimations(const std::string& directory, const std::string& prefix,
                                            const TModelOptions& options = {});

}  // namespace charmodel
