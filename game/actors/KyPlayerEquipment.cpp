/*
 * Answers what a player has equipped by joining two sources: the items of the user profile and the
 * definitions in the armory library. Calls by player index first find the profile through the user
 * manager, while the OfProfile forms start from a profile the caller holds; both then go through
 * the same file-local helpers. ApplyEquipmentDisplay uses those helpers to push hat, gun and
 * palette onto an entity as messages. No result is cached here, so a call reflects the profile and
 * library as they stand at that moment.
 */
#include "game/actors/KyPlayerEquipment.h"

#include <algorithm>

#include "engine/anim/KyVxaPaletteResolver.h"
#include "engine/render/KyRenderContext.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryUtils.h"

namespace
{
constexpr uint32_t kMsgSetEquipmentDisplayInfo = KyHash::Compute("SetEquipmentDisplayInfo");
constexpr uint32_t kMsgCharacterChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
constexpr uint32_t kMsgSetPalette = KyHash::Compute("SetPalette");
// A hat is drawn on each of the character's three hat attachments.
constexpr const char* kHatAttachments[] = {"duvev.hat0", "duvev.hat1", "duvev.hat2"};

// The palette a player's alien wears: the profile's equipped one, or, when
// that names no palette of the aliens' library (the profile's first
// "duvev.default", a palette of another group), the group's own first
// palette. The alien's palette component would otherwise draw one at random
// for every alien made, and the same player would change colour from the
// tutorial to the city to the deck.
KyPaletteHandle WornPalette(const KyGameUserProfile* profile)
{
    // A null profile falls through both conditionals to an empty handle, so it ends at the group's
    // first palette just as an unresolved item does.
    const KyInventoryItem* item = profile != nullptr ? KyGameUserProfileUtils::FindEquippedPalette(*profile) : nullptr;
    KyPaletteHandle palette = item != nullptr ? KyInventoryUtils::GetPaletteHandle(*item) : KyPaletteHandle();
    // A zero paletteHash marks an empty handle; the callers below test the same field.
    if (palette.paletteHash != 0)
        return palette;
    KyPalettePair first;
    // If the resolver answers false, the handle keeps its zero paletteHash, which
    // GetEquippedPalette turns into false and ApplyEquipmentDisplay into no message.
    if (KyVxaPaletteResolver::ResolveDefaultPalette(KyHash::Compute("duvev"), first))
        palette = KyPaletteHandle{first.m_groupKey, first.m_paletteKey};
    return palette;
}

const KyArmoryLibrary* GetArmory()
{
    // Both the design data and its library can be null, so callers must test the result before
    // using it.
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetArmoryLibrary() : nullptr;
}

const KyGameUserProfile* GetPlayerProfile(int32_t playerIndex)
{
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    return users != nullptr ? KyGameUserProfileUtils::GetProfile(users, playerIndex) : nullptr;
}

const KyGunItemData* EquippedGun(const KyGameUserProfile& profile)
{
    const KyInventoryItem* item = KyGameUserProfileUtils::FindEquippedGun(profile);
    return item != nullptr ? item->AsGun() : nullptr;
}

const KyHatItemData* EquippedHat(const KyGameUserProfile& profile)
{
    const KyInventoryItem* item = KyGameUserProfileUtils::FindEquippedHat(profile);
    return item != nullptr ? item->AsHat() : nullptr;
}

bool FindGunDefinition(const KyArmoryLibrary& armory, const KyGameUserProfile& profile, KyGunData& out)
{
    const KyGunItemData* gun = EquippedGun(profile);
    // The gun is looked up by the hash of its name, whereas a hat is looked up by its id. Without
    // an equipped gun the library is not asked and out stays untouched.
    return gun != nullptr && armory.GetGunData(KyHash::Compute(gun->name.CStr()), out);
}

const KyHatData* FindHatDefinition(const KyArmoryLibrary& armory, const KyGameUserProfile& profile)
{
    const KyHatItemData* hat = EquippedHat(profile);
    // The definition is passed on by pointer, not copied; callers read from it at once or copy it
    // out.
    return hat != nullptr ? armory.FindHat(hat->hatId) : nullptr;
}
}  // namespace

namespace KyGameEntityUtils
{
bool GetEquippedGunData(int32_t playerIndex, KyGunData& out)
{
    const KyArmoryLibrary* armory = GetArmory();
    const KyGameUserProfile* profile = GetPlayerProfile(playerIndex);
    // The order of the tests matters: the helper takes references, so both pointers must be known
    // to be non-null before they are dereferenced.
    return armory != nullptr && profile != nullptr && FindGunDefinition(*armory, *profile, out);
}

bool GetEquippedHatData(int32_t playerIndex, KyHatData& out)
{
    const KyArmoryLibrary* armory = GetArmory();
    const KyGameUserProfile* profile = GetPlayerProfile(playerIndex);
    const KyHatData* hat = armory != nullptr && profile != nullptr ? FindHatDefinition(*armory, *profile) : nullptr;
    if (hat == nullptr)
        return false;
    // The copy is made only after a definition was found, so out keeps its old value when the
    // answer is false.
    out = *hat;
    return true;
}

uint32_t GetEquippedHatFrame(int32_t playerIndex)
{
    KyHatData hat;
    // Frame 0 stands for no hat, so a caller cannot tell that case from a hat whose own frame is
    // 0.
    return GetEquippedHatData(playerIndex, hat) ? hat.frame : 0u;
}

uint32_t GetEquippedHatFrameOfProfile(const KyGameUserProfile* profile)
{
    const KyArmoryLibrary* armory = GetArmory();
    const KyHatData* hat = armory != nullptr && profile != nullptr ? FindHatDefinition(*armory, *profile) : nullptr;
    return hat != nullptr ? hat->frame : 0u;
}

uint32_t GetEquippedGunFrame(int32_t playerIndex)
{
    KyGunData gun;
    return GetEquippedGunData(playerIndex, gun) ? gun.weapondisplay.frame : 0u;
}

KyPaletteHandle GetWornPalette(const KyGameUserProfile* profile) { return WornPalette(profile); }

bool GetEquippedPalette(int32_t playerIndex, KyPaletteHandle& out)
{
    const KyGameUserProfile* profile = GetPlayerProfile(playerIndex);
    // The null test must stay here: WornPalette would give the group's first palette for a null
    // profile, while this function has to answer false. GetWornPalette keeps that fallback.
    const KyPaletteHandle palette = profile != nullptr ? WornPalette(profile) : KyPaletteHandle();
    if (palette.paletteHash == 0)
        return false;
    out = palette;
    return true;
}

void GetEquippedBoosts(int32_t playerIndex, std::vector<KyBoostItemData>& out)
{
    GetEquippedBoostsOfProfile(GetPlayerProfile(playerIndex), out);
}

const char* GetEquippedHatNameOfProfile(const KyGameUserProfile* profile)
{
    const KyArmoryLibrary* armory = GetArmory();
    const KyHatData* hat = armory != nullptr && profile != nullptr ? FindHatDefinition(*armory, *profile) : nullptr;
    // The text belongs to the hat definition and is not copied, so it must not be kept longer than
    // the definition lives.
    return hat != nullptr ? hat->name.CStr() : nullptr;
}

void GetEquippedBoostsOfProfile(const KyGameUserProfile* profile, std::vector<KyBoostItemData>& out)
{
    if (profile == nullptr)
        return;
    // The vector is not cleared and an empty slot adds nothing, so an index in it is no slot
    // number: with only slot 1 filled, that boost lands at index 0 of an empty vector.
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        const KyInventoryItem* item = KyGameUserProfileUtils::FindEquippedBoost(*profile, slot);
        if (const KyBoostItemData* boost = item != nullptr ? item->AsBoost() : nullptr)
            out.push_back(*boost);
    }
}

const KyRelicItemData* GetEquippedRelic(int32_t playerIndex)
{
    if (GetArmory() == nullptr)
        return nullptr;
    return GetEquippedRelicOfProfile(GetPlayerProfile(playerIndex));
}

const KyRelicItemData* GetEquippedRelicOfProfile(const KyGameUserProfile* profile)
{
    const KyInventoryItem* item = profile != nullptr ? KyGameUserProfileUtils::FindEquippedRelic(*profile) : nullptr;
    // The pointer comes from the profile's inventory item, so do not hold it across changes to the
    // inventory.
    return item != nullptr ? item->AsRelic() : nullptr;
}

void GetAwardableHatFrames(std::vector<uint32_t>& out)
{
    // Cleared before the armory test, so a list from an earlier call does not survive when there
    // is no armory.
    out.clear();
    const KyArmoryLibrary* armory = GetArmory();
    if (armory == nullptr)
        return;
    // Ids 1 to 511 are probed one by one; a hat numbered 512 or above is not found unless this
    // bound is raised.
    for (uint32_t id = 1; id < 512; ++id)
    {
        KyHatData hat;
        // GetHatData fills the hat, so awardable and locked may be read only after it succeeded.
        // The hat is made anew for each id, so nothing carries over from the one before.
        if (armory->IsHatAvailableWithoutUnlock(id) && armory->GetHatData(id, hat) && hat.awardable && !hat.locked)
            out.push_back(hat.frame);
    }
}

bool FindGunData(const char* id, KyGunData& out)
{
    const KyArmoryLibrary* armory = GetArmory();
    return armory != nullptr && id != nullptr && armory->GetGunData(KyStringFixed<64>(id), out);
}

void ApplyEquipmentDisplay(KyEntity* entity, int32_t playerIndex)
{
    const KyArmoryLibrary* armory = GetArmory();
    const KyGameUserProfile* profile = GetPlayerProfile(playerIndex);
    if (entity == nullptr || armory == nullptr || profile == nullptr)
        return;

    if (const KyHatData* hat = FindHatDefinition(*armory, *profile))
    {
        KyEquipmentDisplayData info;
        info.useNamedClip = 1;  // the hat attachments are library exports
        // The frame is narrowed to eight bits, so it is capped first: 300 becomes 255, where a
        // bare cast would wrap it to 44.
        info.frame = static_cast<uint8_t>(std::min<uint32_t>(hat->frame, 255u));
        KyEntityMessage message(kMsgSetEquipmentDisplayInfo);
        for (const char* attachment : kHatAttachments)
        {
            // One info and one message serve all three attachments and only the name changes. The
            // message carries a pointer to this local, so it is good only during the HandleMessage
            // call.
            info.attachmentName = attachment;
            message.SetArgument<const KyEquipmentDisplayData*>(&info);
            entity->HandleMessage(message);
        }
    }

    KyGunData gun;
    if (FindGunDefinition(*armory, *profile, gun))
    {
        // The armory changes weapon by the gun's id.
        KyEntityMessage message(kMsgCharacterChangeWeapon);
        // The argument points into the local gun, which therefore has to outlive the HandleMessage
        // call.
        message.SetArgument<const char*>(gun.id.CStr());
        entity->HandleMessage(message);
    }

    // The palette component takes a palette handle: the item names an armory
    // palette, which names a palette of the "duvev" group; one that does not
    // resolve gives the group's first.
    const KyPaletteHandle palette = WornPalette(profile);
    if (palette.paletteHash != 0)
    {
        KyEntityMessage message(kMsgSetPalette);
        message.SetArgument(palette);
        entity->HandleMessage(message);
    }
}
}  // namespace KyGameEntityUtils
