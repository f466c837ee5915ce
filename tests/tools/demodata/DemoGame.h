#pragma once

// A game on the generated demo data, on the null device, with the parts the
// data's scripts use installed; no display, no application.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Game/core/DVGame.h"
#include "tests/support/NullGameEngine.h"
#include "tests/support/TestFiles.h"

class DemoGame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Parts a test's data needs beyond these, installed before the script host.
    virtual void InstallMoreParts() {}
    // A new game object (the one before ends), its data loaded.
    void MakeGame();
    std::string LogText() const;

    TempDir dir;
    std::optional<CNullGameEngine> host;
    std::unique_ptr<CDVGame> game;
};
