/*
 * Builds the environment for ItemTest: script class bindings, a folder with scripts, tables and a
 * silent coin sound, and sound output set to loopback. Load serializes item records into the
 * dv.nei table, indexes the folder and loads a fresh CDVGame. The helpers fetch templates, create
 * owned stacks, compile scripts against the game's program and reach script globals. Coins counts
 * coin one-shots relative to a baseline that ResetCoins moves, and TearDown releases the game,
 * sound and global bindings.
 */
#include "ItemFixture.h"

#include "Game/core/GameGlobals.h"
#include "Game/media/FSoundManager.h"
#include "platform/fsound/fsound.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/SoundFixtures.h"

namespace itemtest {

// Name and description are derived from the id as "NAME_"+id and "DESC_"+id.
TItemRecord Record(const std::string& id, int32_t price, int8_t type, const std::string& script) {
    TItemRecord r;
    r.name = "NAME_" + id;
    r.description = "DESC_" + id;
    r.id = id;
    r.type = type;
    r.price = price;
    r.script = script;
    return r;
}

void ItemTest::SetUp() {
    BindGameScriptClass();
    parts.realItems = true;
    CoreTest::SetUp();
    gMenuBase = &texts;
    folder.PutScripts(scripts);
    folder.PutTables();
    // 220 silent mono samples at 22050 Hz give the coin sound a file to load, and loopback output
    // plays it without a device.
    soundfix::WriteSound(folder.dir / "snd_coins_pickup.wav", 22050, 1, std::vector<float>(220, 0.0f));
    dvsound::SetOutput(dvsound::Output::Loopback);
    gSoundManager.Init(nullptr);
}

// Global pointers, scripts and the game are released before the core teardown, then sound,
// textures, portraits and class bindings are cleared for the next test.
void ItemTest::TearDown() {
    gHeroInventory = nullptr;
    programs.clear();
    game.reset();
    CoreTest::TearDown();
    FSOUND_Close();
    gSoundManager.Update(true);
    gSoundManager.ReleaseAll();
    CTestMedia::Current().files = nullptr;
    ReleaseItemSlotTextures();
    gInventoryPortraits.clear();
    gMenuBase = nullptr;
    BindScriptClass(kClassGame, nullptr, nullptr);
    BindScriptClass(kClassItem, nullptr, nullptr);
    BindScriptClass(kClassInventoryObject, nullptr, nullptr);
}

CDVGame& ItemTest::Load(const std::vector<TItemRecord>& records) {
    std::vector<std::vector<char>> bytes;
    // Each record is serialized and the table is written; the folder is indexed and its loader
    // installed before the game's Load reads the files.
    for (const TItemRecord& record : records) bytes.push_back(ItemRecordBytes(record));
    folder.Put("dv.nei", gametest::Bytes(MakeDataTable(bytes)));
    folder.Index();
    CTestMedia::Current().files = folder.loader.get();
    game = std::make_unique<CDVGame>();
    game->Load();
    return *game;
}

CDVItem& ItemTest::Template(const std::string& id) {
    // at() throws for an unknown id, and a template that is not a CDVItem raises runtime_error.
    auto* item = dynamic_cast<CDVItem*>(game->itemTemplates.at(id).get());
    if (!item) throw std::runtime_error("no template " + id);
    return *item;
}

std::unique_ptr<CDVMultipleItem> ItemTest::Stack(const std::string& id) {
    std::unique_ptr<IGameItem> made = game->CreateItem(id);
    auto* stack = dynamic_cast<CDVMultipleItem*>(made.get());
    if (!stack) throw std::runtime_error("no stack " + id);
    // Ownership leaves made only after the cast succeeds, so on failure made still frees the item.
    made.release();
    return std::unique_ptr<CDVMultipleItem>(stack);
}

ombric::CProgram* ItemTest::Script(const std::string& source) {
    return Compile("test.sc", source, game->GetGameProgram());
}

ombric::TSlot& ItemTest::Global(ombric::CProgram* program, const std::string& name) {
    ombric::TGlobalVar* global = program->FindGlobalVariable(name);
    // A reference is returned so tests can both read and assign script globals.
    if (!global) throw std::runtime_error("no global " + name);
    return global->value;
}

int ItemTest::Coins() const {
    int played = 0;
    // Every coins one-shot in the list counts, less the baseline; ResetCoins adds the current
    // result to the baseline, so Coins then returns 0.
    for (const auto& shot : gSoundManager.GetOneShots()) played += shot->name == "snd_coins_pickup.wav";
    return played - coinsBefore;
}

void ItemTest::ResetCoins() { coinsBefore += Coins(); }

}  // namespace itemtest
