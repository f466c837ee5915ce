#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Game/akcie/ActionImpl.h"
#include "Game/core/Scriptable.h"
#include "Game/akcie/ActionRegistry.h"

class CAnimNode;
class CDVCharacter;

// Seconds of an animation at 30 frames per second; 0 without one.
double LengthOf(const CAnimNode* anim);
// The animation's index in the engine's store, added when it is not there;
// -1 without a store.
int32_t FindOrAddAnimation(const std::string& name);
// The stored animation of an index, loaded on first use; null for none.
CAnimNode* StoredAnimation(int32_t index);

// The character of an action, held without keeping it alive, with the id it
// had (for the saved state and the log once it is gone).
class CActionCharacter {
public:
    explicit CActionCharacter(CDVCharacter& character);
    // Null once the character is gone.
    CDVCharacter* Get() const;
    const std::string& GetId() const { return id; }

private:
    CScriptableHandle handle;
    std::string id;
};

// The character of a restored state's "character" key among the loaded
// characters; CRuntimeError naming the id when there is none.
CDVCharacter& RestoredCharacter(const prop_map& state, const char* typeName);

// What a started action is restored as: a dummy that never ends by itself,
// made by the "dummy" creator (CRuntimeError when there is none).
std::unique_ptr<CAction> RestoredStartedAction(const char* typeName);

// Plays an animation file on a character at its place. It lasts one run of
// the animation, or ends at once when the animation loops (the loop goes on
// on the character). A character outside the current zone (and not in a
// fight or on the world map) plays nothing: the action ends at once.
class CActionAnimation : public CActionImpl<CActionAnimation> {
public:
    static constexpr const char* kTypeName = "char-anim";

    // The name is kept in lower case; blend is the character's blend length.
    CActionAnimation(CDVCharacter& character, const std::string& animName, bool loop, float blend);

    void Update(double now) override;
    std::string GetDescription() const override { return animName; }
    // Only an action that has not started writes its state.
    bool SaveState(double now, IStateWriter& state) override;
    // Without "anim-name" (saved after the start): a dummy in its place.
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);
    // An unknown character (CRuntimeError); the same for the two kinds below,
    // which also refuse an animation type outside 0..12.
    static void CheckState(const prop_map& state, const TActionCheck& game);

    CDVCharacter* GetCharacter() const { return character.Get(); }
    const std::string& GetAnimName() const { return animName; }
    bool GetLoop() const { return loop; }
    float GetBlend() const { return blend; }
    // Seconds at 30 frames per second, known after the first update.
    double GetLength() const { return length; }

private:
    CActionCharacter character;
    std::string animName;
    bool loop;
    float blend;
    double length = 0.0;
};

// Plays an animation authored at its place in the world: the character's
// placement is reset to the origin first and the animation places it. The
// hero is locked against movement input while it runs; the lock goes when
// the action finishes, is removed or deleted.
class CActionLocatedAnimation : public CActionImpl<CActionLocatedAnimation> {
public:
    static constexpr const char* kTypeName = "char-anim-located";

    CActionLocatedAnimation(CDVCharacter& character, const std::string& animName, bool loop, float blend);
    ~CActionLocatedAnimation() override;

    void Update(double now) override;
    void OnFinish() override;
    std::string GetDescription() const override { return animName; }
    bool SaveState(double now, IStateWriter& state) override;
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);
    static void CheckState(const prop_map& state, const TActionCheck& game);

    CDVCharacter* GetCharacter() const { return character.Get(); }
    const std::string& GetAnimName() const { return animName; }
    bool GetLoop() const { return loop; }
    float GetBlend() const { return blend; }
    double GetLength() const { return length; }

private:
    // Clears the hero's lock when this action set it.
    void Unlock();

    CActionCharacter character;
    std::string animName;
    bool loop;
    float blend;
    double length = 0.0;
};

// Plays an animation of one of the shared types (fitting the weapon in hand).
// Made only by its CreateFromState.
class CActionAnimationT : public CActionImpl<CActionAnimationT> {
public:
    static constexpr const char* kTypeName = "char-animt";

    CActionAnimationT(CDVCharacter& character, int32_t animType, bool loop);

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    // Without "anim-type": a dummy in its place.
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);
    static void CheckState(const prop_map& state, const TActionCheck& game);

    CDVCharacter* GetCharacter() const { return character.Get(); }
    int32_t GetAnimType() const { return animType; }
    bool GetLoop() const { return loop; }
    float GetLength() const { return length; }

private:
    CActionCharacter character;
    int32_t animType;
    bool loop;
    float length = 0.0f;
};

// The game's script creators: the new action goes into the created-action
// list and its id is returned. A null character raises CRuntimeError.
// "CAAnimation" passes blend 0.2, "CAAnimationBlended" its own.
int32_t CreateActionAnimation(CDVCharacter* postava, const std::string& animFajl, bool loop, float blend);
// "CALocatedAnimation".
int32_t CreateActionLocatedAnimation(CDVCharacter* postava, const std::string& animFajl, bool loop, float blend);
