#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/akcie/ActionRTAnimation.h"
#include "Game/akcie/ParticleTemplates.h"
#include "Game/core/DVGame.h"

class CAnimNode;
class CCamera;
class CLight;
class CSceneNode;

// A real-time animation in an engine scene of its own: a scene file and one
// or two animation files, played once. Init and Update leave the scene that
// was current before them current again.
class CDVRTAnimation : public IGameRTAnimation {
public:
    CDVRTAnimation() = default;
    // Ends the animation when it was not ended.
    ~CDVRTAnimation() override;
    CDVRTAnimation(const CDVRTAnimation&) = delete;
    CDVRTAnimation& operator=(const CDVRTAnimation&) = delete;

    // Loads the scene and the animations (the second name may be empty) into
    // a new engine scene. False, with an error in the log, when a file or
    // something the sequence needs is missing: the animation is then to be
    // skipped (End frees what was loaded).
    virtual bool Init(const std::string& sceneFile, const std::string& animationFile,
                      const std::string& secondAnimationFile);
    // Draws one frame; false once the animation has ended.
    bool Update() override;
    // Frees the scene; the previous scene is current again.
    void End() override;

    // The phase of the animation that drives the sequence (0..1; 1 once finished).
    double Phase() const;
    CSceneNode* GetRoot() const { return root; }
    CCamera* GetCamera() const { return camera; }
    int GetOwnScene() const { return ownScene; }

protected:
    // The first Update starts the animations.
    virtual void Start();
    // The node whose animation phase the sequence follows.
    virtual CSceneNode* PhaseNode() const { return root; }
    // A node of the scene by name; a missing one is logged and null.
    CSceneNode* Required(const std::string& name);
    // A camera of the own scene by name, null when there is none.
    static CCamera* SceneCamera(const std::string& name);
    // The engine material light of that name, or null.
    static CLight* SceneLight(const std::string& name);
    // The common end of a frame: the black fade over the last part, and at
    // the end the game's fade to white; false once the phase reached 1.
    bool FinishFrame(double phase);
    // Makes the own scene current until the scope ends.
    class CSceneScope {
    public:
        explicit CSceneScope(const CDVRTAnimation& animation);
        ~CSceneScope();
        CSceneScope(const CSceneScope&) = delete;
        CSceneScope& operator=(const CSceneScope&) = delete;

    private:
        int previous;
    };

    bool startPending = false;
    int ownScene = -1;
    int previousScene = 0;
    CSceneNode* root = nullptr;
    CAnimNode* animation = nullptr;
    CAnimNode* secondAnimation = nullptr;
    CCamera* camera = nullptr;
    std::unique_ptr<CCamera> ownCamera;
    std::string sceneFile;
};

// The torch flame: one particle of the intro's torch.
struct CParticleFakla : CParticle {
    D3DXVECTOR3 simulated{0, 0, 0};
    int32_t sequence = 0;
    D3DXVECTOR3 velocity{0, 0, 0};
    float drag = 0;
};

// Fills a new flame particle ("fakla": torch) from five draws of the global generator.
class CParticleCreatorFakla {
public:
    void Create(CParticleFakla& particle, CParticleNode* node, float birth);
    int32_t created = 0;
};

// Moves the flame particles; their colour by speed from the torch table.
class CParticleDynamicsFakla : public CParticleDynamicsBase {
public:
    // Negative when the particle died (faster than 1).
    int Move(CParticleFakla& particle);
    float Size(const CParticleFakla&) const { return 2.5f; }
    uint32_t Colour(const CParticleFakla& particle) const;
    float Angle(const CParticleFakla& particle) const;

    CSceneNode* emitter = nullptr;
};

// The torch node: each particle drawn with its cell of a 4 x 4 texture grid.
class CTorchParticleNode : public CParticleNodeCD<CParticleFakla, CParticleCreatorFakla, CParticleDynamicsFakla> {
public:
    HRESULT Render(int pass) override;
};

// The torch colours by speed: 256 packed ARGB values between five keys.
const std::array<uint32_t, 256>& TorchColourTable();

// The torch sequence: five cameras, a dagger that changes, a flickering light
// at the torch and the torch's flame particles.
class CIntroAnimation : public CDVRTAnimation {
public:
    bool Init(const std::string& sceneFile, const std::string& animationFile,
              const std::string& secondAnimationFile) override;
    bool Update() override;
    void End() override;

    // The camera the phase shows (0 to 4 for Camera01 to Camera05).
    static int CameraSlot(double phase);
    static constexpr float kHFov = 1.1952059f;
    static constexpr float kVFov = 1.1526022f;

    CTorchParticleNode* GetTorchParticles() const { return torchParticles; }
    CSceneNode* GetDagger(int which) const { return which == 0 ? dagger01 : dagger; }
    const std::array<CCamera*, 5>& GetCameras() const { return cameras; }

protected:
    void Start() override;

private:
    CSceneNode* torch = nullptr;
    CSceneNode* dagger01 = nullptr;
    CSceneNode* dagger = nullptr;
    CLight* light = nullptr;
    std::array<CCamera*, 5> cameras{};
    bool daggerShown = false;
    bool daggerSwapped = false;
    CTorchParticleNode* torchParticles = nullptr;
};

// The second sequence: two animated sub-trees, eighteen cameras in turn and a
// light that goes out halfway.
class CIntroAnimation0 : public CDVRTAnimation {
public:
    bool Init(const std::string& sceneFile, const std::string& animationFile,
              const std::string& secondAnimationFile) override;
    bool Update() override;

    // The camera slot for the sequence's time in seconds (1 to 18).
    static int CameraSlot(double seconds);
    static constexpr double kLength = 68.0;
    const std::vector<CCamera*>& GetCameras() const { return cameras; }

protected:
    void Start() override;
    CSceneNode* PhaseNode() const override { return animacie; }

private:
    CSceneNode* animacie = nullptr;   // the scene's "animacie" (animations) node
    CSceneNode* animacia2 = nullptr;  // and its "animacia2" (animation 2)
    CLight* light = nullptr;
    bool lightOff = false;
    std::vector<CCamera*> cameras;
};

// The intro of a kind, initialised from its files (found through the
// engine's directory loader); null when it cannot play (logged).
std::unique_ptr<IGameRTAnimation> MakeIntroAnimation(ERTAnimationKind kind, const std::string& scene,
                                                     const std::string& animA, const std::string& animB);
