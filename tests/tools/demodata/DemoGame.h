#pragma once

// A game on the generated demo data, on the null device, with the parts the
// data's scripts use installed; no display, no application.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Game/core/DVGame.h"
#include "engine3D/core/Engine3D.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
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
    std::filesystem::path previousFolder;
    std::unique_ptr<CLogFile> log;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    CGameSettings settings;
    std::unique_ptr<CDVGame> game;
};
