#pragma once

#include <string>

#include "Game/core/Action.h"
#include "Game/world/PropMap.h"

// The base of each action class T: T's creation name (T::kTypeName) and an
// empty description.
template <class T>
class CActionImpl : public CAction {
public:
    const char* GetTypeName() const override { return T::kTypeName; }
    std::string GetDescription() const override { return {}; }
};

// What a duration still has to run at now, as saved: the whole duration
// while the start is not known; a start in the future counts as now.
double RemainingDuration(const CAction& action, double duration, double now);
