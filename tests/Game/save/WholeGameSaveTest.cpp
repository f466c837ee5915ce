// A whole game on the generated demo data, with a party, inventories, the
// world's state, a running conversation, a timeline with every savable action
// kind, quests and script globals: saved, loaded into a fresh game and saved
// again gives the same text.
#include <gtest/gtest.h>

#include <string>

#include "Game/media/FSoundManager.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "Game/save/ScenarRecords.h"
#include "WholeSaveGame.h"
#include "framework/DirLoader.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/TestMedia.h"
#include "tools/demodata/DemoEffects.h"

namespace {

// Documented losses the game below steps around: a character never animated
// comes back standing (status 0, not -1), so its characters have all stood;
// a conversation's run (its history and current node) is not kept, the
// running one starts again from its start node; an action that had started
// begins anew at the load's time with what it had left.
TEST(WholeGameSave, AGameLoadedIntoAFreshGameSavesTheSameText) {
    savetest::CWholeSaveGame whole;
    whole.Fresh();
    whole.Furnish();
    const std::string text = savetest::CWholeSaveGame::Saved();
    // Every kind of record is in the text, so the comparison covers it (the
    // new game puts the hero in the party first, the furnishing the elder).
    for (const char* record : {"party-member1 \"HERO\"",
                               "party-member2 \"ELDER\"",
                               "\n\t%inventory #",
                               "%item SWORD",
                               "desc-prefix",
                               "%character ELDER",
                               "%random-anim",
                               "%temp-perk {",
                               "%ability",
                               "anim-path",
                               "%sound-channel",
                               "%zone Z_YARD",
                               "%active GUARD",
                               "%item-state",
                               "usablePolygon",
                               "%action-area",
                               "%conv #",
                               "%conv-tran",
                               "%conv-vars",
                               "%quest #",
                               "CDVCharacter[2] crowd",
                               "string[2] notes",
                               "pending 1",
                               "referenced-action"})
        EXPECT_NE(text.find(record), std::string::npos) << record;
    for (const TActionRestore& restore : ActionRestoreTable())
        EXPECT_NE(text.find("type-id \"" + std::string(restore.typeName) + "\""), std::string::npos)
            << restore.typeName;

    whole.Fresh();
    {
        CDVLoadSave load;
        RestoreGameRecord(load, text);
    }
    EXPECT_EQ(text, savetest::CWholeSaveGame::Saved());
}

// A save made while one music fades out and the next fades in keeps the music
// asked for last, whatever the order of the streams, and the load plays it;
// music the game stopped is not kept.
TEST(WholeGameSave, ASaveDuringAChangeOfMusicKeepsTheMusicAskedForLast) {
    savetest::CWholeSaveGame whole;
    whole.Fresh();
    whole.Furnish();
    // The music plays from the demo's files, on the loopback output.
    CDirLoader files;
    CTestMedia media;
    media.files = &files;
    dvsound::SetOutput(dvsound::Output::Loopback);
    gSoundManager.Init(nullptr);
    auto music = [](const std::string& name) -> const FSoundStream* {
        for (const auto& stream : gSoundManager.GetMusicStreams())
            if (stream->name == name) return stream.get();
        return nullptr;
    };
    for (const auto& [first, next] : {std::pair{demoeffects::kValeMusic, demoeffects::kTitleMusic},
                                      std::pair{demoeffects::kTitleMusic, demoeffects::kValeMusic}}) {
        SCOPED_TRACE(next);
        whole.game->PlayMusic(first);
        whole.game->PlayMusic(next);
        ASSERT_TRUE(music(first) && music(next));
        ASSERT_TRUE(music(first)->stream && music(next)->stream) << "the demo music plays from its files";
        ASSERT_TRUE(music(first)->playing && music(first)->fadeOut);
        ASSERT_TRUE(music(next)->playing && !music(next)->fadeOut);
        const std::string text = savetest::CWholeSaveGame::Saved();
        EXPECT_NE(text.find("\n\tmusic \"" + next + "\"\n"), std::string::npos);

        whole.game->PlayMusic(first);
        CDVLoadSave load;
        RestoreGameRecord(load, text);
        EXPECT_TRUE(music(next)->playing && !music(next)->fadeOut);
        EXPECT_TRUE(music(first)->fadeOut);
    }
    // Music the game stopped is no music to restore.
    whole.game->StopMusic();
    EXPECT_EQ(savetest::CWholeSaveGame::Saved().find("\tmusic "), std::string::npos);
    FSOUND_Close();
    gSoundManager.ReleaseAll();
    dvsound::SetOutput(dvsound::Output::Device);
}

}  // namespace
