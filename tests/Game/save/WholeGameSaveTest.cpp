// A whole game on the generated demo data, with a party, inventories, the
// world's state, a running conversation, a timeline with every savable action
// kind, quests and script globals: saved, loaded into a fresh game and saved
// again gives the same text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Game/core/GameText.h"
#include "Game/media/FSoundManager.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "Game/save/ScenarRecords.h"
#include "WholeSaveGame.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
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

// The text with the first `from` after the first `anchor` (from the start
// for "") made `to`; empty when either is missing.
std::string Edited(const std::string& text, const std::string& anchor, const std::string& from, const std::string& to) {
    const size_t start = text.find(anchor);
    const size_t at = start == std::string::npos ? start : text.find(from, start);
    if (at == std::string::npos) return {};
    std::string edited = text;
    return edited.replace(at, from.size(), to);
}

// The text of a whole game damaged in one place that the restore refuses: the
// check ahead of the restore refuses it with the restore's own error, and the
// running game stays as it was; the restore alone, into a fresh game, refuses
// it with the same error.
TEST(WholeGameSave, ASaveTheRestoreWouldRefuseIsRefusedBeforeTheGameIsTouched) {
    savetest::CWholeSaveGame whole;
    whole.Fresh();
    whole.Furnish();
    const std::string good = savetest::CWholeSaveGame::Saved();
    // The chest's identity, and the first super-quest's line.
    const size_t chest = good.find("\n\t%inventory #");
    ASSERT_NE(chest, std::string::npos);
    const std::string chestId = good.substr(chest + 13, good.find(' ', chest + 13) - chest - 13);
    size_t super = good.find("superquest #");
    while (super != std::string::npos && good.compare(super, 15, "superquest #0\n") == 0)
        super = good.find("superquest #", super + 1);
    ASSERT_NE(super, std::string::npos);
    const std::string superLine = good.substr(super, good.find('\n', super) - super);
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // a part of the message
    };
    const Case cases[] = {
        {"an unknown location", Edited(good, "", "current-location \"L_VALE\"", "current-location \"L_NOWHERE\""),
         "Nemožno nastavit lokáciu, ID \"L_NOWHERE\" neexistuje."},
        {"an unknown zone", Edited(good, "current-zone \"", "current-zone \"Z_", "current-zone \"Z_NOWHERE_"),
         "Nemožno nastavit zónu \"Z_NOWHERE_"},
        {"a zone without a location", Edited(good, "", "current-location \"L_VALE\"", "current-location \"\""),
         "Nemohol som nastavit zónu, lebo ešte nebola nastavená lokácia."},
        {"an unknown character in the zone", Edited(good, "", "char-id1 \"", "char-id1 \"NOBODY_"),
         "Do zony sa pridava neexistujuca postava: NOBODY_"},
        {"an unknown party member", Edited(good, "", "party-member2 \"ELDER\"", "party-member2 \"NOBODY\""),
         "PartyAddMember: Cannot add NULL character to the party."},
        {"a party member twice", Edited(good, "", "party-member2 \"ELDER\"", "party-member2 \"HERO\""),
         "Postava HERO uz v parte bola."},
        {"an item count of -2^31", Edited(good, "%item SWORD", "count 1\n", "count -2147483648\n"),
         "has a count of -2147483648."},
        {"an item count of 0", Edited(good, "%item POTION", "count 2\n", "count 0\n"), "has a count of 0."},
        {"an array of another element type", Edited(good, "", "int[3] counts", "float[3] counts"),
         "Array base type float of saved variable \"counts\" is not compatible with int[3]."},
        {"a sound channel numbered 10", Edited(good, "%sound-channel {", "id 2\n", "id 10\n"),
         "has the number 10, not one of 0 to 9."},
        {"a map place past the map's", Edited(good, "\t\tpoly-", "poly-00000", "poly-09999"),
         "the map has no place 9999"},
        {"a current map place past the map's", Edited(good, "", "actualPoint 0\n", "actualPoint 99\n"),
         "the current map place 99"},
        {"an action of an unknown kind", Edited(good, "", "type-id \"dummy\"", "type-id \"teleport\""),
         GameText("Load nevie nahrať akcie typu \"teleport\".")},
        {"an action's unknown character",
         Edited(good, "type-id \"write-above-head\"", "character \"ELDER\"", "character \"NOBODY\""),
         "refers to an unknown character 'NOBODY'."},
        {"an animation type past the last", Edited(good, "type-id \"char-animt\"", "anim-type 10\n", "anim-type 13\n"),
         "has the animation type 13 (0 to 12)."},
        {"a script action's unknown function", Edited(good, "type-id \"script\"", "func \"Hello\"", "func \"Bye\""),
         "Volanie neznamej funkcie: Bye"},
        {"a script action's arguments that do not fit", Edited(good, "type-id \"script\"", "args 2\n", "args 1\n"),
         GameText("Nesprávny počet argumentov pre funkciu \"Hello\"")},
        {"a method its object lacks",
         Edited(good, "type-id \"method\"", "method \"ClearRandomAnims\"", "method \"Fly\""),
         GameText("Neviem nájsť metódu \"Fly\"!")},
        {"a conversation action without its conversation",
         Edited(good, "type-id \"conversation-action\"", "conv-name \"talk\"", "conv-name \"gone\""),
         GameText("s konverzáciou \"gone\", ktorá ešte nebola vytvorená v hre.")},
        {"an action dependency of 5", Edited(good, "", "action-dependency 2\n", "action-dependency 5\n"),
         "has the action-dependency 5 (0, 1 or 2)."},
        {"an action waiting for one not restored before it",
         Edited(good, "", "referenced-action ", "referenced-action 9999"), "waits for the action #9999"},
        {"a super-quest that is an inventory", Edited(good, "", superLine, "superquest " + chestId),
         "Savegame corrupt: " + chestId + " is a "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.text.empty()) << "the good text has what the case changes";
        const std::string before = savetest::CWholeSaveGame::Saved();
        const auto refused = [&c](const std::function<void()>& load) {
            try {
                load();
                ADD_FAILURE() << "loaded";
            } catch (const CExceptionBase& error) {
                EXPECT_NE(error.Message().find(c.error), std::string::npos) << error.Message();
                return error.Message();
            }
            return std::string();
        };
        CDVLoadSave load;
        const std::string checked = refused([&] { RestoreGameRecord(load, c.text); });
        EXPECT_EQ(before, savetest::CWholeSaveGame::Saved()) << "the game is as it was";
        whole.Fresh();
        CDVLoadSave alone;
        EXPECT_EQ(checked, refused([&] { RestoreGameTree(alone, *whole.game, *ParseGameRecord(c.text)); }));
        whole.Fresh();
        whole.Furnish();
    }
}

}  // namespace
