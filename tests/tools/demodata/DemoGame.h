#pragma once

// A game on the generated demo data, on the null device, built through the
// program's assembly; no display, no application.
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

    // A new game object (the one before ends), its data loaded.
    void MakeGame();
    std::string LogText() const;

    TempDir dir;
    std::optional<CNullGameEngine> host;
    std::unique_ptr<CDVGame> game;
};
