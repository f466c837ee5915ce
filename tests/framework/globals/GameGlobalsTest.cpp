/*
 * Checks what the game's globals hold when a test process starts: the log is open on log.txt at
 * indent zero with no message queued, random draws follow seed -1, and the sound manager and
 * script class registry are empty.
 */
#include <filesystem>

#include "GlobalsExpectations.h"
#include "Game/media/FSoundManager.h"
#include "libs/ombric/ClassRegistry.h"

TEST(GameGlobals, FrameworkObjects) {
    ExpectLogOn("log.txt");
    EXPECT_TRUE(gLog->IsOpen());
    EXPECT_TRUE(std::filesystem::exists("log.txt"));
    ExpectEmptyDispatcher();
}

TEST(GameGlobals, FirstDrawsComeFromSeedMinusOne) { ExpectFreshRandom(); }

TEST(GameGlobals, SoundManagerIsBuiltWithNothingLoaded) {
    EXPECT_TRUE(gSoundManager.GetSampleCache().empty());
    EXPECT_TRUE(gSoundManager.GetOneShots().empty());
    EXPECT_TRUE(gSoundManager.GetMusicStreams().empty());
    EXPECT_TRUE(gSoundManager.GetSpeechStreams().empty());
}

TEST(GameGlobals, ScriptClassRegistryStartsEmpty) { EXPECT_EQ(ombric::CClassRegistry::Count(), 0); }
