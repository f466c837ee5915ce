#pragma once

#include <cstdint>

#include "Game/akcie/ActionImpl.h"
#include "Game/core/Scriptable.h"
#include "platform/d3d/d3dx9math.h"

class CDVCharacter;
class CDVFight;

// The actions of an attack, scheduled on the fight's timeline by an ability's
// script. They cannot be saved. Fighters are held by handle: an action whose
// fighter is gone ends without touching it.

// Fighters run and walk back at this speed, in inches per second.
constexpr float kFightRunSpeed = 284.0f;

// The attacker runs to just in front of its target.
class CActionMove : public CActionImpl<CActionMove> {
public:
    static constexpr const char* kTypeName = "fight-move";

    CActionMove(CDVCharacter* attacker, CDVCharacter* target);
    void Update(double now) override;
    void OnFinish() override;

    CScriptableHandle attacker;
    CScriptableHandle target;
    D3DXVECTOR2 start{0, 0};
    D3DXVECTOR2 end{0, 0};
    double duration = 0.0;
};

// The hit is evaluated by the fight script's "__FightMath".
class CActionFightMath : public CActionImpl<CActionFightMath> {
public:
    static constexpr const char* kTypeName = "fight-math";

    CActionFightMath(CDVCharacter* attacker, CDVCharacter* target);
    void Update(double now) override;

    CScriptableHandle attacker;
    CScriptableHandle target;
};

// The fighter walks back to its place in the arena, facing its foe.
class CActionReturn : public CActionImpl<CActionReturn> {
public:
    static constexpr const char* kTypeName = "fight-return";

    explicit CActionReturn(CDVCharacter* fighter);
    void Update(double now) override;
    void OnFinish() override;

    CScriptableHandle fighter;
    D3DXVECTOR2 start{0, 0};
    float duration = 0.0f;
};

// The battle ends with the result escape.
class CActionEscape : public CActionImpl<CActionEscape> {
public:
    static constexpr const char* kTypeName = "fight-escape";

    explicit CActionEscape(CDVFight* fight);
    void Update(double now) override;

    CScriptableHandle fight;
};

// The fight's script creators: each makes its action, puts it in the created
// actions and returns its id. A fighter that is null or not in the battle is
// a script error.
// A fighter given to a script method must be non-null and in the battle:
// otherwise a script error naming the method and the role.
void CheckFighter(const CDVFight* fight, const CDVCharacter* fighter, const char* method, const char* role);
int32_t CreateMoveAction(CDVFight* fight, CDVCharacter* attacker, CDVCharacter* target);
int32_t CreateFightMathAction(CDVFight* fight, CDVCharacter* attacker, CDVCharacter* target);
int32_t CreateReturnAction(CDVFight* fight, CDVCharacter* fighter);
int32_t CreateEscapeAction(CDVFight* fight);
