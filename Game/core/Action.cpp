/*
 * Gives each action an id from a process-wide counter that wraps from the largest int32 to the
 * smallest, and supplies default hooks: no-op callbacks, no saved state, an empty description.
 */
#include "Action.h"

#include "ScenarSupport.h"

namespace {
int32_t nextActionId = 1;
}

CAction::CAction() : id(nextActionId) {
    // Wraps instead of overflowing.
    nextActionId = static_cast<int32_t>(static_cast<uint32_t>(nextActionId) + 1u);
}

CAction::~CAction() = default;

void CAction::OnAdded() {}

void CAction::OnFinish() {}

bool CAction::SaveState(double, IStateWriter&) { return false; }

std::string CAction::GetDescription() const { return {}; }

int32_t CAction::GetIdCounter() { return nextActionId; }

void CAction::SetIdCounter(int32_t next) {
    ClearCreatedActions();
    nextActionId = next;
}
