/*
 * Defines the separator scene node, the dummy action that waits or holds a place, and the one-shot
 * sample action, and registers the dummy's restore creator. Each action's first Update fixes
 * finishTime and sets hasFinish. The dummy's SaveState writes its remaining wait so that
 * CreateFromState can rebuild an equal dummy.
 */
#include "Game/akcie/ActionBasics.h"

#include <algorithm>

#include "Game/akcie/ActionRegistry.h"
#include "Game/characters/CharacterActions.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScenarSupport.h"
#include "Game/media/FSoundManager.h"

// --- Separator node --------------------------------------------------------------------

CDVOddelovacNode::CDVOddelovacNode() { SetName("oddelovac"); }

// Both links are broken before deletion, so neither the parent nor the children still point at
// freed memory, and the children survive for their owner to delete.
void CDVOddelovacNode::DeleteTree() {
    BrakeLinkToParent();
    BrakeLinksToAllChildren();
    delete this;
}

std::string CDVOddelovacNode::GetTypeInString() { return "ODDELOVAC_NODE"; }

// --- Dummy -----------------------------------------------------------------------------

void CActionDummy::Update(double now) {
    // Only the first update sets the finish time. A negative duration leaves hasFinish false, so
    // the dummy runs until a script ends it.
    if (!firstUpdate || duration < 0.0) return;
    finishTime = now + duration;
    hasFinish = true;
}

// A finish time that is already set, including one set by a script, wins over the duration. For
// example, finish 12 at now 10 saves a wait of 2.
bool CActionDummy::SaveState(double now, IStateWriter& state) {
    double wait;
    if (hasFinish)
        wait = finishTime - now;
    else if (duration >= 0.0)
        wait = RemainingDuration(*this, duration, now);
    else
        return true;
    // A negative wait would read back as waiting for ever.
    state["wait"] = std::max(wait, 0.0);
    return true;
}

std::unique_ptr<CAction> CActionDummy::CreateFromState(const prop_map& state) {
    const CVariant& wait = state.Get("wait");
    // No "wait" means the dummy waits for ever. A saved wait that has run out, clamped to 0,
    // finishes on the first update.
    if (wait.vt == CVariant::vtNull) return std::make_unique<CActionDummy>(-1.0);
    return std::make_unique<CActionDummy>(std::max(wait.ToDouble(), 0.0));
}

// --- Play sample -----------------------------------------------------------------------

CActionPlaySample::CActionPlaySample(const std::string& sample, int32_t volumeMultiplier)
    : is3D(false), volumeMultiplier(volumeMultiplier), sample(sample) {}

CActionPlaySample::CActionPlaySample(const std::string& sample, const D3DXVECTOR3& position)
    : is3D(true), sample(sample), position(position) {}

// The action finishes in the frame it runs, but the sound plays only on the first update, so it
// plays once.
void CActionPlaySample::Update(double now) {
    finishTime = now;
    hasFinish = true;
    if (!firstUpdate) return;
    if (is3D)
        gSoundManager.PlaySampleAt(sample, &position);
    else
        gSoundManager.PlaySample(sample);
}

// Only the dummy is registered, because the sample action saves no state.
void RegisterBasicActions() { RegisterActionCreator(CActionDummy::kTypeName, &CActionDummy::CreateFromState); }
