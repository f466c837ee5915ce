#pragma once

// A test's double of one service of the game's environment: while it lives it
// is the current environment's service (in an environment of its own when
// there is none), and the slot holds what it held before afterwards.
#include <memory>
#include <optional>

#include "Game/env/GameEnvironment.h"

template <class T>
class CServiceDouble {
public:
    CServiceDouble(T* TGameEnvironment::*slot, T* service) : slot(slot), environment(CurrentEnvironment()) {
        if (!environment) {
            own = std::make_unique<TGameEnvironment>();
            scope.emplace(*own);
            environment = own.get();
        }
        previous = environment->*slot;
        environment->*slot = service;
    }
    ~CServiceDouble() { environment->*slot = previous; }
    CServiceDouble(const CServiceDouble&) = delete;
    CServiceDouble& operator=(const CServiceDouble&) = delete;

private:
    T* TGameEnvironment::*slot;
    TGameEnvironment* environment;
    std::unique_ptr<TGameEnvironment> own;
    std::optional<CEnvironmentScope> scope;
    T* previous = nullptr;
};
