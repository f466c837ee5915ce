// Equipment, fight preparation and item use.
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/characters/CharacterActions.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameText.h"
#include "Game/core/ScriptHost.h"
#include "Game/env/GameEnvironment.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/VirtualMachine.h"

namespace {

// Index given to gGame->GetProgram to reach the fight script.
constexpr int32_t kFightProgram = 2;
// Stay with a character whose belongings all move away (besides its weapon).
const char* const kKeptItems[] = {"TUNC_TATOO", "ADV_SSTATUE_UTHRAGON", "ADV_SSTATUE_MILDREW", "ADV_SSTATUE_GRENEGAR"};

bool IsKept(const std::string& itemId) {
    return std::find(std::begin(kKeptItems), std::end(kKeptItems), itemId) != std::end(kKeptItems);
}

// Falls back to kGameWorld while no game object exists.
int32_t State() { return gGame ? gGame->state : kGameWorld; }

// The stack of this inventory of the same kind as the given one, or null.
CDVMultipleItem* OwnStack(const CDVInventoryObject& inventory, const CDVItem* kind) {
    if (!kind) return nullptr;
    // Matches by pointer, or by equal id and description so a copy from another inventory finds
    // this inventory's stack; the first match wins.
    for (const auto& stack : inventory.GetItemList())
        if (stack.get() == kind || (stack->id == kind->id && stack->description == kind->description))
            return stack.get();
    return nullptr;
}

// Level 0 of a texture file as ARGB pixels, loaded with one mip level.
bool LoadPixels(const std::string& file, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    IDirect3DTexture9* texture = nullptr;
    const uint32_t oldLevels = CTextureLoader::defaultMiplevels;
    // The loader's default mip count is lowered to 1 only around this load and restored right
    // after.
    CTextureLoader::defaultMiplevels = 1;
    const HRESULT loaded = globalTexManager.GetTexture(file, texture, -1.0f, D3DFMT_A8R8G8B8);
    CTextureLoader::defaultMiplevels = oldLevels;
    if (FAILED(loaded) || !texture) return false;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT rect{};
    // Only A8R8G8B8 is read; another format or a failed lock returns false, but the texture is
    // still released.
    bool ok = SUCCEEDED(texture->GetLevelDesc(0, &desc)) && desc.Format == D3DFMT_A8R8G8B8 &&
              SUCCEEDED(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY));
    if (ok) {
        width = static_cast<int32_t>(desc.Width);
        height = static_cast<int32_t>(desc.Height);
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        for (int32_t y = 0; y < height; ++y) {
            // Rows are copied one at a time because Pitch can exceed width × 4 bytes.
            const auto* row = static_cast<const uint8_t*>(rect.pBits) + static_cast<ptrdiff_t>(y) * rect.Pitch;
            std::copy_n(reinterpret_cast<const uint32_t*>(row), width, pixels.begin() + ptrdiff_t(y) * width);
        }
        texture->UnlockRect(0);
    }
    globalTexManager.ReleaseTexture(texture);
    return ok;
}

std::string FileName(const Handle& file) {
    const TFileEntry& entry = file.loader->Entry(file);
    // "name.extension", or just the name when the extension is empty.
    return entry.extension.empty() ? entry.name : entry.name + "." + entry.extension;
}

// An overlay from its texture and the mask's low byte (0 where the mask has no pixel).
bool MakeOverlay(const Handle& overlayFile, const Handle& maskFile, THeroOverlay& overlay) {
    std::vector<uint32_t> pixels;
    if (!LoadPixels(FileName(overlayFile), pixels, overlay.width, overlay.height)) return false;
    std::vector<uint32_t> mask;
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    // A mask that fails to load is treated as absent.
    if (maskFile.Valid() && !LoadPixels(FileName(maskFile), mask, maskWidth, maskHeight)) mask.clear();
    overlay.colour.resize(pixels.size());
    overlay.alpha.resize(pixels.size());
    for (int32_t y = 0; y < overlay.height; ++y)
        for (int32_t x = 0; x < overlay.width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(overlay.width) + static_cast<size_t>(x);
            uint32_t top = 0;
            // Pixels beyond the mask, or with no mask, get 0 in the alpha byte.
            if (x < maskWidth && y < maskHeight && !mask.empty())
                top = mask[static_cast<size_t>(y) * static_cast<size_t>(maskWidth) + static_cast<size_t>(x)] & 0xFFu;
            // The texture keeps its RGB and takes the mask's low byte as alpha, while its own
            // alpha becomes the blend weight: 0x80FF0000 with mask 0x000000C0 gives colour
            // 0xC0FF0000 and weight ≈0.502.
            overlay.colour[at] = (pixels[at] & 0x00FFFFFFu) | top << 24;
            overlay.alpha[at] = static_cast<float>(pixels[at] >> 24) / 255.0f;
        }
    return true;
}

// Channel c of a packed ARGB pixel (0 blue .. 3 alpha) as 0..1.
float Channel(uint32_t pixel, int c) { return static_cast<float>((pixel >> (8 * c)) & 0xFFu) / 255.0f; }

uint32_t Store(float c) {
    if (c >= 1.0f) return 255;
    if (c <= 0.0f) return 0;
    // Clamps to 0..255 and rounds to nearest: 0.5 gives 128.
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

}  // namespace

std::vector<uint32_t> ComposeHeroPixels(const std::vector<uint32_t>& base, int32_t width, int32_t height,
                                        const std::vector<uint32_t>& tint, int32_t tintWidth, int32_t tintHeight,
                                        int32_t conviction, const std::vector<const THeroOverlay*>& overlays) {
    // The base is blended with the tint by conviction, then each overlay in turn goes over it; bad
    // sizes return the base unchanged.
    if (width <= 0 || height <= 0 || base.size() < size_t(width) * size_t(height)) return base;
    const bool tinted =
        conviction != 0 && tintWidth > 0 && tintHeight > 0 && tint.size() >= size_t(tintWidth) * size_t(tintHeight);
    // The sign of conviction is ignored: -300 gives d = 0.5, and 900 is capped at 1.
    const float d = std::min(std::abs(static_cast<float>(conviction)) / 600.0f, 1.0f);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = base[size_t(y) * size_t(width) + size_t(x)];
            float c[4];
            for (int i = 0; i < 4; ++i) c[i] = Channel(pixel, i);
            // The tint covers only pixels inside its own size.
            if (tinted && x < tintWidth && y < tintHeight) {
                const uint32_t t = tint[size_t(y) * size_t(tintWidth) + size_t(x)];
                for (int i = 0; i < 4; ++i) c[i] = (1.0f - d) * c[i] + d * Channel(t, i);
            }
            for (const THeroOverlay* overlay : overlays) {
                if (!overlay || x >= overlay->width || y >= overlay->height) continue;
                const size_t at = size_t(y) * size_t(overlay->width) + size_t(x);
                if (at >= overlay->colour.size() || at >= overlay->alpha.size()) continue;
                // The overlay's weight mixes all four channels, and later overlays lie over
                // earlier ones: a channel of 0.2 under 1.0 with weight 0.25 gives 0.4.
                const float u = overlay->alpha[at];
                if (!(u > 0.0f)) continue;
                for (int i = 0; i < 4; ++i) c[i] = (1.0f - u) * c[i] + u * Channel(overlay->colour[at], i);
            }
            // Channels are repacked in ARGB order, each clamped and rounded by Store.
            out[size_t(y) * size_t(width) + size_t(x)] =
                Store(c[3]) << 24 | Store(c[2]) << 16 | Store(c[1]) << 8 | Store(c[0]);
        }
    return out;
}

// --- equipping --------------------------------------------------------------------------

void CDVCharacter::EquipItem(CDVItem* item) {
    if (!item) return;
    const int32_t slot = item->GetEquipSlot();
    if (slot < 0 || slot >= kEquipSlotCount) return;  // GetEquipSlot logged it
    if (slot == kEquipSlotWeapon) {
        // Any weapon equip, even the same weapon again, clears the ability and resets the fight
        // timers.
        abilityId.clear();
        fightIdleTime = kNever;
        fightTimeTotal = fightTimeLeft = 0.0f;
    }
    // Equipping an item already in its slot takes it off, except the weapon, which stays.
    if (equipment[size_t(slot)] == item) {
        if (slot == kEquipSlotWeapon) return;
        equipment[size_t(slot)] = nullptr;
        item->OnUnequip(this);
        return;
    }
    if (CDVItem* old = equipment[size_t(slot)]) {
        // The old item leaves the slot before its unequip event runs.
        equipment[size_t(slot)] = nullptr;
        old->OnUnequip(this);
    }
    // The old item's event may have taken the new one away.
    const CScriptableHandle alive = item->GetHandle();
    equipment[size_t(slot)] = item;
    item->OnEquip(this);
    // Continues only while the item still exists, is the weapon, the character fights and the slot
    // still holds it after OnEquip.
    if (!alive || slot != kEquipSlotWeapon || !fighting || equipment[size_t(slot)] != item) return;
    SetHandItem("equipped");
    // Fight standing plays only on a real rig for a living character, and in a fight only one who
    // has not surrendered.
    if (boneRoot && !realBoneRoot && stats[3] > 0 && (State() != kGameFight || !surrendered))
        SetAnimationOfType(ANIM_FIGHT_STANDING, true, 0.2f, 0.0f);
    if (IsHero() && gGame)
        if (IGameFight* fight = gGame->GetFight()) fight->RefreshMenu();
}

void CDVCharacter::Equip(const std::string& itemId) {
    CDVMultipleItem* stack = nullptr;
    for (const auto& own : GetItemList())
        if (own->id == itemId) {
            stack = own.get();
            break;
        }
    if (!stack)
        throw CRuntimeError(GameText("Pokúšaš sa equipnúť predmet '") + itemId +
                            GameText("', ktorý postava nemá v inventári."));
    EquipItem(stack);
    UpdateHeroTexture(false);
}

int32_t CDVCharacter::SetEquippedItem(CDVItem* item) {
    // Fills the slot without any events and without unequipping the previous item; returns the
    // slot, or kNoEquipSlot for null or an out-of-range slot.
    if (!item) return kNoEquipSlot;
    const int32_t slot = item->GetEquipSlot();
    if (slot < 0 || slot >= kEquipSlotCount) return kNoEquipSlot;
    equipment[size_t(slot)] = item;
    return slot;
}

void CDVCharacter::UnequipAllButWeapon() {
    // Each slot is cleared before its item's unequip event; the weapon is untouched.
    for (int32_t slot = 0; slot < kEquipSlotCount; ++slot) {
        if (slot == kEquipSlotWeapon) continue;
        CDVItem* item = equipment[size_t(slot)];
        equipment[size_t(slot)] = nullptr;
        if (item) item->OnUnequip(this);
    }
}

// --- queries ------------------------------------------------------------------------------

bool CDVCharacter::IsEquipped(CDVItem* item) const {
    if (!item) return false;
    // True only for an item in a slot whose count is 1; a stack of several in a slot counts as not
    // equipped.
    return std::find(equipment.begin(), equipment.end(), item) != equipment.end() && item->GetCount() == 1;
}

CDVItem* CDVCharacter::GetEquippedItem(int32_t slot) const {
    return slot >= 0 && slot < kEquipSlotCount ? equipment[size_t(slot)] : nullptr;
}

bool CDVCharacter::ContainsNotEquippedItems() const {
    for (const auto& stack : GetItemList())
        if (!stack || !IsEquipped(stack.get())) return true;
    return false;
}

// --- removal -------------------------------------------------------------------------------

namespace {

// Out of the hand and the slots before the stack leaves the inventory; its
// unequip event runs once the slot is empty.
void Release(CDVCharacter& character, CDVMultipleItem* stack) {
    if (!stack) return;
    // The hand is emptied only when a hand node is shown and it holds this stack.
    if (character.GetHandItemNode() && character.handItem.Get() == stack) character.SetHandItem("");
    // Every slot holding the stack is emptied, each with its own unequip event.
    for (CDVItem*& slot : character.equipment)
        if (slot == stack) {
            slot = nullptr;
            stack->OnUnequip(&character);
        }
}

}  // namespace

bool CDVCharacter::RemoveItem(const std::string& itemId) {
    CDVMultipleItem* stack = GetItem(itemId);
    // Only removing the last piece (count 1 or less) releases the stack; taking one of several
    // leaves it equipped and in hand.
    if (stack && stack->count <= 1) Release(*this, stack);
    const bool removed = CDVInventoryObject::RemoveItem(itemId);
    // The hero's open inventory screen is refreshed afterwards.
    if (IsHero() && gGame && gGame->IsScreenOpen(kScreenInventory))
        if (IGameScreen* inventory = gGame->GetScreen(kScreenInventory)) inventory->Refresh();
    return removed;
}

bool CDVCharacter::RemoveItemObject(const CDVMultipleItem* stack) {
    if (!stack) return false;
    // The handle is taken first; if Release's events removed the stack, the base removal is
    // skipped and false returned.
    const CScriptableHandle alive = stack->GetHandle();
    CDVMultipleItem* own = OwnStack(*this, stack);
    if (own && own->count <= 1) Release(*this, own);
    return alive && CDVInventoryObject::RemoveItemObject(stack);
}

std::unique_ptr<IGameItem> CDVCharacter::RemoveItemObject(IGameItem* stack) {
    for (const auto& own : GetItemList())
        if (own.get() == stack) {
            // This overload releases the stack whatever its count and returns the base's result.
            Release(*this, own.get());
            break;
        }
    return CDVInventoryObject::RemoveItemObject(stack);
}

bool CDVCharacter::DeleteItemStack(const CDVMultipleItem* stack) {
    if (!stack) return false;
    const CScriptableHandle alive = stack->GetHandle();
    // The whole stack goes, so it is released whatever its count; a stack not in this inventory
    // gives null, which Release ignores.
    Release(*this, OwnStack(*this, stack));
    return alive && CDVInventoryObject::DeleteItemStack(stack);
}

bool CDVCharacter::DetachItemObject(CDVMultipleItem* stack) {
    if (!stack) return false;
    const CScriptableHandle alive = stack->GetHandle();
    CDVMultipleItem* own = OwnStack(*this, stack);
    if (own && own->count <= 1) Release(*this, own);
    return alive && CDVInventoryObject::DetachItemObject(stack);
}

void CDVCharacter::EraseInventory() {
    // The stacks go by their own removal, so the hand and slots let go of them.
    std::vector<CDVMultipleItem*> gone;
    for (const auto& stack : GetItemList()) {
        // Equipped stacks stay but are cut to one piece; all others are deleted, and each is
        // checked for life because an earlier deletion's events may have removed it.
        if (stack->equipped)
            stack->count = 1;
        else
            gone.push_back(stack.get());
    }
    for (CDVMultipleItem* stack : gone) {
        const CScriptableHandle alive = stack->GetHandle();
        if (alive) DeleteItemStack(stack);
    }
}

void CDVCharacter::Clear() {
    // Hand and slots are emptied with no unequip events before the base clears the stacks.
    SetHandItem("");
    equipment.fill(nullptr);
    CDVInventoryObject::Clear();
}

// --- moving belongings ------------------------------------------------------------------

namespace {

// Copies into the target every stack that leaves, last first, and deletes it
// here (a stack that an event took away meanwhile is skipped).
void MoveStacks(CDVCharacter& from, CDVInventoryObject& target, const std::function<bool(const CDVItem&)>& leaves) {
    std::vector<CDVMultipleItem*> leaving;
    for (const auto& stack : from.GetItemList())
        if (stack.get() != from.equipment[kEquipSlotWeapon] && leaves(*stack)) leaving.push_back(stack.get());
    for (auto at = leaving.rbegin(); at != leaving.rend(); ++at) {
        if (!(*at)->GetHandle()) continue;
        // The copy is added to the target before the stack is deleted here.
        target.AddItemCopy(*at);
        from.DeleteItemStack(*at);
    }
}

}  // namespace

void CDVCharacter::MoveAllTo(CDVInventoryObject* target) {
    if (!target || target == this) return;
    // Everything but the weapon is unequipped first, with events, and then all but kKeptItems
    // move; the hero's texture is then refreshed since its equipment may have changed.
    UnequipAllButWeapon();
    MoveStacks(*this, *target, [](const CDVItem& item) { return !IsKept(item.id); });
    if (gGame)
        if (auto* hero = dynamic_cast<CDVCharacter*>(gGame->hero.Get())) hero->UpdateHeroTexture(false);
}

void CDVCharacter::MoveNoAdventureItemsTo(CDVInventoryObject* target) {
    if (!target || target == this) return;
    // Nothing is unequipped first; equipped stacks that leave lose their slots through
    // DeleteItemStack.
    MoveStacks(*this, *target, [](const CDVItem& item) { return item.type != kItemAdventure; });
}

// --- fights ------------------------------------------------------------------------------------

void CDVCharacter::PrepareToFight() {
    CDVItem* weapon = equipment[kEquipSlotWeapon];
    CSceneNode* shown = GetHandItemNode();
    if (weapon && shown && handItem.Get() == weapon) {
        // Already in the hand.
    } else if (weapon) {
        SetHandItem("equipped");
    } else if (!defaultWeaponId.empty()) {
        // A default weapon is added if missing and equipped only when its item type is kItemDagger
        // or higher.
        if (!IsItemInInventory(defaultWeaponId)) AddItem(defaultWeaponId);
        CDVMultipleItem* given = GetItem(defaultWeaponId);
        // Without a weapon of that id the fighter fights unarmed.
        if (given && given->GetItemType() >= kItemDagger) {
            Equip(defaultWeaponId);
            SetHandItem("equipped");
        } else if (gLog) {
            gLog->LogError("Postava %s nema zbran %s, bojuje bez zbrane.\n", id.c_str(), defaultWeaponId.c_str());
        }
    }

    // After the weapon: equipping one starts the preparation again.
    hideShadowInCombat = false;
    abilityId = "startDelay";
    fightIdleTime = kNever;
    aiTime = 0.0f;
    abilityTarget = -1;
    fightTimeTotal = 4.0f;
    // Starts with the "startDelay" ability; 1.5 s plus up to 2 s of the 4 s total remain, e.g.
    // RandFloat 0.5 gives 2.5 s.
    fightTimeLeft = 1.5f + 2.0f * static_cast<float>(gRandom.RandFloat());

    ombric::CProgram* fightProgram = gGame ? gGame->GetProgram(kFightProgram) : nullptr;
    const ombric::CFunctionDecl* prepare =
        fightProgram ? fightProgram->FindFunction("__PrepareCharacterToFight") : nullptr;
    // Then the fight script's __PrepareCharacterToFight, if present, is run for this character.
    if (prepare) GetVirtualMachine()->InvokeFunction(fightProgram, prepare, ombric::CArgsImpl<CDVCharacter*>(this));
}

// --- item use ---------------------------------------------------------------------------------

namespace {

bool UseThrough(CDVCharacter& character, const std::string& itemId, bool inField) {
    for (const auto& stack : character.GetItemList()) {
        // The first stack with that id and a program decides: a program with neither event returns
        // false without trying later stacks.
        if (stack->id != itemId || !stack->GetProgram()) continue;
        // The event may delete the stack: its program lives through the call.
        const std::shared_ptr<ombric::CProgram> program = stack->ShareProgram();
        // In the field "UseInField" is tried first, then "Use".
        const ombric::CFunctionDecl* function = inField ? program->FindFunction("UseInField") : nullptr;
        if (!function) function = program->FindFunction("Use");
        if (!function) return false;
        GetVirtualMachine()->InvokeFunction(program.get(), function, ombric::CArgsImpl<CDVCharacter*>(&character));
        return true;
    }
    return false;
}

}  // namespace

bool CDVCharacter::UseItem(const std::string& itemId) { return UseThrough(*this, itemId, false); }

bool CDVCharacter::UseItemInField(const std::string& itemId) { return UseThrough(*this, itemId, true); }

// --- actions -------------------------------------------------------------------------------------

int32_t CDVCharacter::CAPlaySound(const std::string& soundFile) { return ActionMakers().PlaySound(soundFile, pos); }

int32_t CDVCharacter::CAWriteAboveHead(const char* text, uint32_t color, float duration, bool fadeout) {
    // A null text becomes an empty string.
    return ActionMakers().WriteAboveHead(*this, text ? text : "", color, duration, fadeout);
}

int32_t CDVCharacter::CAInsects(int32_t cycles, float tFloating, float tAttacking, int32_t number, float scale,
                                float insectSize, uint32_t color1, uint32_t color2) {
    return ActionMakers().Insects(
        *this, TInsectsParams{cycles, tFloating, tAttacking, number, scale, insectSize, color1, color2});
}

// --- the hero's texture -----------------------------------------------------------------------

bool CDVCharacter::LoadHeroTint(const std::string& file) {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    // On failure the previous tint stays.
    if (!LoadPixels(file, pixels, width, height)) return false;
    heroTintPixels = std::move(pixels);
    heroTintWidth = width;
    heroTintHeight = height;
    return true;
}

void CDVCharacter::UpdateHeroTexture(bool force) {
    if (!IsHero()) return;
    auto* texture = static_cast<IDirect3DTexture9*>(heroTexture);
    // The first call looks up material "Vila" (or its diffuseTransparent name), copies its 32-bit
    // texture once as the untouched base, and keeps the texture for later writes.
    if (!texture) {
        if (!ei.mats) return;
        int material = ei.mats->GetPositionByName("Vila");
        if (material < 0) material = ei.mats->GetPositionByName("Vila (mtl=diffuseTransparent)");
        if (!DV_RCHECK(kTrivialError, material != -1, "Material na vile sa musi volat 'Vila'!")) return;
        CMaterial* vila = ei.mats->GetNoRef(static_cast<uint32_t>(material));
        texture = vila ? dynamic_cast<IDirect3DTexture9*>(vila->GetTexture(0)) : nullptr;
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT rect{};
        if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
            FAILED(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY))) {
            if (gLog) gLog->LogError("Textura vily nie je 32-bitova.\n");
            return;
        }
        heroTextureWidth = static_cast<int32_t>(desc.Width);
        heroTextureHeight = static_cast<int32_t>(desc.Height);
        heroBasePixels.assign(size_t(heroTextureWidth) * size_t(heroTextureHeight), 0);
        for (int32_t y = 0; y < heroTextureHeight; ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.pBits) +
                                                          static_cast<ptrdiff_t>(y) * rect.Pitch),
                        heroTextureWidth, heroBasePixels.begin() + ptrdiff_t(y) * heroTextureWidth);
        texture->UnlockRect(0);
        heroTexture = texture;
    }

    // Without force the texture is rebuilt only when some slot's bigImage index differs from the
    // one last composed (-1 for an empty slot).
    if (!force) {
        bool same = true;
        for (size_t slot = 0; slot < equipment.size(); ++slot) {
            const int32_t now = equipment[slot] ? equipment[slot]->bigImage.index : -1;
            if (now != equipmentOverlay[slot].index) same = false;
        }
        if (same) return;
    }

    std::vector<const THeroOverlay*> overlays;
    for (size_t slot = 0; slot < equipment.size(); ++slot) {
        const CDVItem* item = equipment[slot];
        equipmentOverlay[slot] = item ? item->bigImage : Handle();
        if (!item || !item->bigImage.Valid()) continue;
        // Overlays are cached by image index, so an item image is built once; one that fails to
        // build is skipped and not cached.
        auto cached = std::find_if(overlayCache.begin(), overlayCache.end(),
                                   [&](const auto& entry) { return entry.first.index == item->bigImage.index; });
        if (cached == overlayCache.end()) {
            THeroOverlay overlay;
            if (!MakeOverlay(item->bigImage, item->environmentImage, overlay)) continue;
            overlayCache.emplace_back(item->bigImage, std::move(overlay));
            cached = overlayCache.end() - 1;
        }
        overlays.push_back(&cached->second);
    }

    // presvedcenie is passed as the conviction that weights the tint.
    const std::vector<uint32_t> pixels =
        ComposeHeroPixels(heroBasePixels, heroTextureWidth, heroTextureHeight, heroTintPixels, heroTintWidth,
                          heroTintHeight, presvedcenie, overlays);
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT rect{};
    // If the texture size no longer matches the base, nothing is written.
    if (FAILED(texture->GetLevelDesc(0, &desc)) || int32_t(desc.Width) != heroTextureWidth ||
        int32_t(desc.Height) != heroTextureHeight || pixels.size() != size_t(desc.Width) * size_t(desc.Height) ||
        FAILED(texture->LockRect(0, &rect, nullptr, 0)))
        return;
    for (int32_t y = 0; y < heroTextureHeight; ++y)
        std::copy_n(
            pixels.begin() + ptrdiff_t(y) * heroTextureWidth, heroTextureWidth,
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) + static_cast<ptrdiff_t>(y) * rect.Pitch));
    texture->UnlockRect(0);
    // The mip levels are rebuilt from the new level 0.
    D3DXFilterTexture(texture, nullptr, 0, CTextureLoader::defaultMipfilter);
}

// --- the script class ------------------------------------------------------------------------

CDVItem* CDVCharacter::ScriptGetEquippedItem(int32_t slot) {
    // Out-of-range slots raise a script error instead of returning null.
    if (slot < 0 || slot >= kEquipSlotCount)
        throw ombric::CScriptRuntimeError("GetEquippedItem: " + std::to_string(slot) +
                                          " is not an equipment slot (0..7).");
    return equipment[size_t(slot)];
}

void CDVCharacter::ScriptMoveNoAdventureItemsTo(CDVInventoryObject* target) {
    if (!target) throw ombric::CScriptRuntimeError("MoveNoAdventureItemsTo: the target inventory is null.");
    MoveNoAdventureItemsTo(target);
}

// Exposes the item and action methods to scripts; each AddParamDoc and AddReturnDoc documents the
// method added just before it.
void RegisterCharacterEquipMethods(ombric::CClassExportBuilder<CDVCharacter>& b) {
    using C = CDVCharacter;
    b.SetGroup("Predmety");  // items
    b.AddMethod(&C::UseItemInField, "UseItemInField",
                "Uses an item of the inventory in a fight through its \"UseInField\" event (else \"Use\").");
    b.AddParamDoc("itemId", "Id of the item.");
    b.AddReturnDoc("false when no item of that id has such an event.");
    b.AddMethod(&C::UseItem, "UseItem", "Uses an item of the inventory outside fights through its \"Use\" event.");
    b.AddParamDoc("itemId", "Id of the item.");
    b.AddReturnDoc("false when no item of that id has the event.");
    b.AddMethod(&C::Equip, "Equip",
                "Equips an item of the inventory in the slot of its type, running its \"Equip\" event; equipping "
                "an equipped item other than the weapon takes it off.");
    b.AddParamDoc("itemId", "Id of the item; the character must have it.");
    b.AddMethod(&C::SetHandItem, "SetHandItem",
                "Shows an item of the inventory in the hand, without its effects; \"equipped\" shows the "
                "equipped weapon again.");
    b.AddParamDoc("itemId", "Id of the item.");
    b.AddMethod(&C::IsEquipped, "IsEquipped", "Is this item in an equipment slot?");
    b.AddParamDoc("item", "The item.");
    b.AddMethod(&C::GetWeapon, "GetWeapon", "The equipped weapon.");
    b.AddReturnDoc("null when none: check it.");
    b.AddMethod(&C::ScriptGetEquippedItem, "GetEquippedItem",
                "The item in an equipment slot: 0 headband, 1 armour, 2 belt, 3 weapon, 4 necklace, 5 bracelet, "
                "6 ring, 7 boots.");
    b.AddParamDoc("i", "Slot 0..7; another number is a script error.");
    b.AddReturnDoc("null for an empty slot.");
    b.AddMethod(&C::ContainsNotEquippedItems, "ContainsNotEquippedItems",
                "Does the inventory hold items that are not equipped?");
    b.AddMethod(&C::ScriptMoveNoAdventureItemsTo, "MoveNoAdventureItemsTo",
                "Moves every item except the adventure items and the equipped weapon to another inventory.");
    b.AddParamDoc("target", "The inventory that receives them.");

    b.SetGroup("Akcie");  // actions
    b.AddMethod(&C::CAPlaySound, "CAPlaySound", "Creates an action playing a 3D sound at the character's position.");
    b.AddParamDoc("soundFile", "Sound file.");
    b.AddReturnDoc("Id of the action, to be scheduled.");
    b.AddMethod(&C::CAWriteAboveHead, "CAWriteAboveHead",
                "Creates an action showing a text above the head for a time, optionally fading out.");
    b.AddParamDoc("text", "The text.");
    b.AddParamDoc("color", "Colour, 0xAARRGGBB.");
    b.AddParamDoc("duration", "Seconds.");
    b.AddParamDoc("fadeout", "Fade out.");
    b.AddReturnDoc("Id of the action, to be scheduled.");
    b.AddMethod(&C::CAInsects, "CAInsects",
                "Creates an action: a swarm of insects circling and attacking the character.");
    b.AddParamDoc("cycles", "Attack cycles; negative: until removed from the timeline.");
    b.AddParamDoc("t_floating", "Seconds of circling.");
    b.AddParamDoc("t_attacking", "Seconds of attacking.");
    b.AddParamDoc("number", "Number of insects; at most 500.");
    b.AddParamDoc("scale", "Size of the swarm.");
    b.AddParamDoc("insectSize", "Size of one insect.");
    b.AddParamDoc("color1", "Colour, 0xAARRGGBB; each insect's lies between the two.");
    b.AddParamDoc("color2", "Colour, 0xAARRGGBB.");
    b.AddReturnDoc("Id of the action, to be scheduled.");
}
