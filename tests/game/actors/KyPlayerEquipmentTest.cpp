/*
 * Checks how a player's equipped items turn into looks, and how pickups and loot reach the
 * profile. Equipment is followed from the slot ids in the profile through the inventory to the
 * armory's definitions, and on to the messages a character entity is handed. The fixture dresses
 * one profile, puts it at player index 1 and hooks it and the design data into process-wide
 * pointers, which its teardown has to clear again. Dressing is watched on an entity passed in
 * directly; pickups and loot are watched by entities subscribed to a message.
 */
#include "game/actors/KyPlayerEquipment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/engine/ui/KyMenuAnimData.h"  // the palette library's table
#include "game/data/KyDropRateUtils.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyProfileRewards.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// Player 1 wears hat 7, gun "blaster", palette "lime", a relic and one boost
// in slot 1; the armory knows the hat and the gun.
class PlayerEquipmentTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameEntityUtils::ClearPlayerCharacters();
        KyArmoryLibrary& armory = *m_design.GetArmoryLibrary();
        KyGunData blaster;
        blaster.id = "blaster";
        armory.AddGunData(blaster);
        KyGunData ray;
        ray.id = "ray";
        armory.AddGunData(ray);
        // "lime" is the shipped palette "duvev_green" of the palette library.
        KyPaletteData lime;
        lime.id = "lime";
        lime.palette = "duvev_green";
        armory.AddPaletteData(lime);
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        // If this assert fails, the rest of SetUp is left out and googletest skips the test body
        // but still runs TearDown. The scan comes first because the library is loaded through the
        // resource manager.
        ASSERT_TRUE(KyVxaReferenceTable::GetInstance()->LoadPaletteLibrary(KyResourceManager::GetInstance(),
                                                                           "design\\global\\palettes.xml"));
        KyHatData hat;
        hat.id = 7;
        hat.frame = 12;
        armory.AddHatData(hat);
        KyGameDesignData::SetInstance(&m_design);

        KyInventoryItem item;
        item.InitHat(KyInventoryItem::kHat, 7);
        // A slot holds the item's unique id from the inventory, not the hat number 7. The lookup
        // goes from slot id to inventory item to hat number to armory entry, and the tests break
        // that chain one link at a time.
        m_profile.GetEquippedItems().SetHatId(AddItem(item));
        item.InitGun(KyInventoryItem::kGun, "blaster");
        m_profile.GetEquippedItems().SetGunId(AddItem(item));
        item.InitGun(KyInventoryItem::kPalette, "lime");
        m_profile.GetEquippedItems().SetPaletteId(AddItem(item));
        item.InitRelic(KyInventoryItem::kRelic, 0xABCDu);
        m_profile.GetEquippedItems().SetRelicId(AddItem(item));
        item.InitKind(KyInventoryItem::kBoost);
        m_profile.GetEquippedItems().SetBoostId(1, AddItem(item));

        m_profile.SetValid(true);
        m_user.m_profile = &m_profile;
        m_users.m_users[1] = &m_user;
        KyGameServices::Get().m_userManager = &m_users;
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        // This resets the whole table of services, so the current level id that one test sets goes
        // along with the pointer to this fixture's users.
        KyGameServices::Get() = KyGameServices();
        KyGameDesignData::SetInstance(nullptr);
        EntityFixture::TearDown();
    }
    // Takes the item by value, so the id is written to the copy and the caller can go on filling
    // the same variable for the next item. Returns -1 when the inventory refuses the item, the
    // same number the tests use for an empty slot.
    int32_t AddItem(KyInventoryItem item)
    {
        item.SetUniqueId(static_cast<int32_t>(m_profile.GetInventory().NextItemId()));
        return KyInventoryUtils::AddItemToInventory(item, m_profile.GetInventory()) ? item.GetUniqueId() : -1;
    }

    // An entity whose component writes down each message it is handed.
    KyEntity* NewRecordingEntity()
    {
        auto* entity = new KyEntity();
        auto* component = new RecordingComponent("dress", 0);
        component->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("SetEquipmentDisplayInfo"))
            {
                const auto info = *m.GetPointerArgument<KyEquipmentDisplayData>();
                m_seen.push_back(std::string("hat ") + info.attachmentName.CStr() + " " + std::to_string(info.frame) +
                                 " " + std::to_string(info.useNamedClip));
            }
            else if (m.GetId() == KyHash::Compute("CharacterChangeWeapon"))
                {
                const char* id = m.GetArgument<const char*>();
                m_seen.push_back(std::string("gun ") + (id != nullptr ? id : "(none)"));
            }
            else if (m.GetId() == KyHash::Compute("SetPalette"))
            {
                const KyPaletteHandle palette = m.GetArgument<KyPaletteHandle>();
                const bool green = palette.groupHash == KyHash::Compute("duvev") &&
                                   palette.paletteHash == KyHash::Compute("duvev_green");
                m_seen.push_back(green ? "palette duvev_green" : "palette other");
            }
            return int32_t(kMsgResultHandled);
        };
        entity->AddComponent(component);
        return entity;
    }

    KyGameDesignData m_design;
    KyGameUserProfile m_profile;
    KyGameUserBase m_user;
    KyGameUserManagerBase m_users;
    std::vector<std::string> m_seen;
};
}  // namespace

TEST_F(PlayerEquipmentTest, EquippedLookupsNeedProfileItemAndDefinition)
{
    KyGunData gun;
    KyHatData hat;
    ASSERT_TRUE(KyGameEntityUtils::GetEquippedGunData(1, gun));
    EXPECT_TRUE(gun.id.EqualsCString("blaster"));
    ASSERT_TRUE(KyGameEntityUtils::GetEquippedHatData(1, hat));
    EXPECT_EQ(hat.frame, 12u);
    const KyRelicItemData* relic = KyGameEntityUtils::GetEquippedRelic(1);
    ASSERT_NE(relic, nullptr);
    EXPECT_EQ(relic->relicId, 0xABCDu);

    // Each missing link on its own makes the lookups fail.
    KyInventoryItem unknownGun;
    unknownGun.InitGun(KyInventoryItem::kGun, "nosuchgun");
    KyInventoryItem unknownHat;
    unknownHat.InitHat(KyInventoryItem::kHat, 8);
    const int32_t unknownGunId = AddItem(unknownGun);
    const int32_t unknownHatId = AddItem(unknownHat);
    // A copy, not a reference: the loop below overwrites the profile's slots, while the table and
    // the code after the loop still need the ids they held at first.
    const KyEquippedItems equipped = m_profile.GetEquippedItems();
    struct Case
    {
        const char* name;
        int32_t player;
        int32_t gun, hat, relic;
        bool designData;
        bool gunFound, hatFound, relicFound;
    };
    // The relic column differs from the other two: relic data comes from the inventory item
    // itself, so it is found beside a gun and a hat the armory does not know. Looked up by player
    // index it still fails when there is no design data. The ids of other kinds belong to real
    // items, so those rows fail on the item's kind and not on a missing id.
    const Case cases[] = {
        {"all there", 1, equipped.GetGunId(), equipped.GetHatId(), equipped.GetRelicId(), true, true, true, true},
        {"no profile", 2, equipped.GetGunId(), equipped.GetHatId(), equipped.GetRelicId(), true, false, false, false},
        {"nothing equipped", 1, -1, -1, -1, true, false, false, false},
        {"ids of other kinds", 1, equipped.GetHatId(), equipped.GetGunId(), equipped.GetGunId(), true, false, false, false},
        {"ids no item has", 1, 77, 78, 79, true, false, false, false},
        {"unknown to the armory", 1, unknownGunId, unknownHatId, equipped.GetRelicId(), true, false, false, true},
        {"no armory", 1, equipped.GetGunId(), equipped.GetHatId(), equipped.GetRelicId(), false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_profile.GetEquippedItems().SetGunId(c.gun);
        m_profile.GetEquippedItems().SetHatId(c.hat);
        m_profile.GetEquippedItems().SetRelicId(c.relic);
        KyGameDesignData::SetInstance(c.designData ? &m_design : nullptr);
        KyGunData gunOut;
        // A marker for the failing cases: a lookup that returns false must leave the output as it
        // was.
        gunOut.id = "untouched";
        EXPECT_EQ(KyGameEntityUtils::GetEquippedGunData(c.player, gunOut), c.gunFound);
        if (!c.gunFound)
        {
            EXPECT_TRUE(gunOut.id.EqualsCString("untouched"));
        }
        KyHatData hatOut;
        EXPECT_EQ(KyGameEntityUtils::GetEquippedHatData(c.player, hatOut), c.hatFound);
        EXPECT_EQ(KyGameEntityUtils::GetEquippedRelic(c.player) != nullptr, c.relicFound);
    }
    // The profile's own relic lookup needs no armory.
    m_profile.GetEquippedItems().SetRelicId(equipped.GetRelicId());
    // The last case has left the design data unset, so this succeeds without an armory where the
    // lookup by player index has just failed.
    EXPECT_NE(KyGameEntityUtils::GetEquippedRelicOfProfile(&m_profile), nullptr);
    EXPECT_EQ(KyGameEntityUtils::GetEquippedRelicOfProfile(nullptr), nullptr);
    KyGameServices::Get().m_userManager = nullptr;
    // Put back so that the missing user manager, and not missing design data, is what makes the
    // next lookup fail.
    KyGameDesignData::SetInstance(&m_design);
    EXPECT_EQ(KyGameEntityUtils::GetEquippedRelic(1), nullptr);
}

TEST_F(PlayerEquipmentTest, BoostsAreAppendedInSlotOrder)
{
    KyInventoryItem boost;
    boost.InitKind(KyInventoryItem::kBoost);
    boost.AsBoost()->lootTier = 9;
    const int32_t slot1 = AddItem(boost);
    m_profile.GetEquippedItems().SetBoostId(1, slot1);
    // Tier 9 went into slot 1 first and tier 4 goes into slot 0 afterwards, so the order of adding
    // and the order of slots differ. The list starts with one element, so the result is that
    // element, then 4, then 9.
    boost.AsBoost()->lootTier = 4;
    m_profile.GetEquippedItems().SetBoostId(0, AddItem(boost));

    std::vector<KyBoostItemData> boosts(1);  // appended to, not replaced
    KyGameEntityUtils::GetEquippedBoosts(1, boosts);
    ASSERT_EQ(boosts.size(), 3u);
    EXPECT_EQ(boosts[1].lootTier, 4u);
    EXPECT_EQ(boosts[2].lootTier, 9u);

    m_profile.GetEquippedItems().SetBoostId(0, -1);
    m_profile.GetEquippedItems().SetBoostId(1, m_profile.GetEquippedItems().GetGunId());  // not a boost
    boosts.clear();
    KyGameEntityUtils::GetEquippedBoosts(1, boosts);
    EXPECT_TRUE(boosts.empty());
    // Slot 0 holds a real boost again, so the list stays empty because player 3 has no profile and
    // not because the slots are empty.
    m_profile.GetEquippedItems().SetBoostId(0, slot1);
    KyGameEntityUtils::GetEquippedBoosts(3, boosts);  // nobody's profile
    EXPECT_TRUE(boosts.empty());
}

TEST_F(PlayerEquipmentTest, DressingDeliversHatThriceThenGunThenPalette)
{
    KyEntity* character = NewRecordingEntity();
    KyGameEntityUtils::ApplyEquipmentDisplay(character, 1);
    // The three hat messages differ only in the attachment name; the 12 is the frame from the
    // armory's hat entry and the final 1 is the named-clip flag.
    EXPECT_EQ(m_seen, (std::vector<std::string>{"hat duvev.hat0 12 1", "hat duvev.hat1 12 1", "hat duvev.hat2 12 1",
                                                "gun blaster", "palette duvev_green"}));

    // A hat the armory does not know is skipped alone; without a palette
    // the alien wears its group's first (its own palette component would
    // draw one at random for every alien made).
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 8);
    m_profile.GetEquippedItems().SetHatId(AddItem(hat));
    m_profile.GetEquippedItems().SetPaletteId(-1);
    m_seen.clear();
    KyGameEntityUtils::ApplyEquipmentDisplay(character, 1);
    EXPECT_EQ(m_seen, (std::vector<std::string>{"gun blaster", "palette duvev_green"}));

    // A palette item the armory does not know names no palette: the group's
    // first again.
    KyInventoryItem plum;
    plum.InitGun(KyInventoryItem::kPalette, "plum");
    m_profile.GetEquippedItems().SetPaletteId(AddItem(plum));
    m_seen.clear();
    KyGameEntityUtils::ApplyEquipmentDisplay(character, 1);
    EXPECT_EQ(m_seen, (std::vector<std::string>{"gun blaster", "palette duvev_green"}));

    // Without the armory or the profile nothing is delivered.
    m_seen.clear();
    KyGameDesignData::SetInstance(nullptr);
    KyGameEntityUtils::ApplyEquipmentDisplay(character, 1);
    // The design data is put back before the next call so that each of the three calls lacks just
    // one thing: the armory, a profile for player 0, the entity. One check of the list then covers
    // all three.
    KyGameDesignData::SetInstance(&m_design);
    KyGameEntityUtils::ApplyEquipmentDisplay(character, 0);
    KyGameEntityUtils::ApplyEquipmentDisplay(nullptr, 1);
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(PlayerEquipmentTest, CollectedItemsGoToTheFirstPlayerCharacter)
{
    KyCollectedItem collected;
    int32_t collector = -9;
    int32_t messages = 0;
    auto* listener = new KyEntity();
    auto* probe = new RecordingComponent("probe", 0);
    probe->m_onMessage = [&](KyEntityMessage& m) {
        ++messages;
        collected = m.GetArgument<KyCollectedItem>();
        // The message's result slot brings the collector's player index in. The start value -9 is
        // no player's index here, so the 2 expected below can only have come from the message.
        collector = m.GetResult<int32_t>();
        return int32_t(kMsgResultHandled);
    };
    listener->AddComponent(probe);
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("PlayerAddPickupItemToCollectedItems"));

    KyGameEntityUtils::AddPickupItemToCollectedItems(5);  // no player character yet
    EXPECT_EQ(messages, 0);

    auto* first = new KyEntity();
    auto* control = new KyPlayerControlComponent();
    // Only the first character gets a control component. Both are registered, in this order, so
    // index 2 in the message shows that the first one was taken.
    control->SetPlayerIndex(2);
    first->AddComponent(control);
    auto* second = new KyEntity();
    KyGameEntityUtils::RegisterPlayerCharacter(first->GetHandle());
    KyGameEntityUtils::RegisterPlayerCharacter(second->GetHandle());
    KyGameServices::Get().m_currentLevelId = 0x51u;
    KyGameEntityUtils::AddPickupItemToCollectedItems(5);
    ASSERT_EQ(messages, 1);
    EXPECT_EQ(collected.itemId, 0x51u);
    EXPECT_EQ(collected.words[0], 0u);
    EXPECT_EQ(collected.words[1], 0u);
    EXPECT_TRUE(collected.uuid.IsValid());
    EXPECT_EQ(collected.value, 5);
    EXPECT_EQ(collected.flag, 0);
    EXPECT_EQ(collector, 2);

    // Every collected item is a new loot item.
    const KyUuid firstId = collected.uuid;
    KyGameServices::Get().m_currentLevelId = 0;
    KyGameEntityUtils::AddPickupItemToCollectedItems(6);
    EXPECT_EQ(collected.itemId, 0u);
    EXPECT_FALSE(collected.uuid == firstId);
}

TEST_F(PlayerEquipmentTest, HeartsAndRandomItemsGoThroughTheProfileUtilities)
{
    std::vector<int32_t> informedKinds;
    int32_t informedUser = -1;
    auto* listener = new KyEntity();
    auto* probe = new RecordingComponent("probe", 0);
    probe->m_onMessage = [&](KyEntityMessage& m) {
        const KyInventoryItem* item = m.GetArgument<KyInventoryItem*>();
        informedKinds.push_back(item != nullptr ? item->GetKind() : -9);
        informedUser = m.GetResult<int32_t>();
        return int32_t(kMsgResultHandled);
    };
    listener->AddComponent(probe);
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("InformCollectedItem"));

    // The profile of user 1 takes hearts up to the default difficulty's cap.
    const int32_t cap = 2;
    // Three gifts against a cap of 2: the third is neither counted nor announced, so the list ends
    // up with two hearts.
    for (int32_t i = 0; i < cap + 1; ++i)
        KyGameEntityUtils::GiveHeartItem();
    EXPECT_EQ(m_profile.GetCollectedItemInventory().GetHeartPickupCount(), cap);
    EXPECT_EQ(informedKinds, std::vector<int32_t>(static_cast<size_t>(cap), KyInventoryItem::kHeartItem));
    EXPECT_EQ(informedUser, 1);

    // One draw for the kind with or without takers, one more per taker for
    // its seed, so that every machine's stream stays in step.
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    random->Reseed(3);
    // Without users there is one draw, for the kind. With the one user there are two more, kind
    // and seed, which brings the count to 1 + 2 = 3.
    KyGameServices::Get().m_userManager = nullptr;
    KyGameEntityUtils::GiveRandomItem();
    EXPECT_EQ(random->GetDrawCount(), 1u);
    KyGameServices::Get().m_userManager = &m_users;
    KyGameEntityUtils::GiveRandomItem();
    EXPECT_EQ(random->GetDrawCount(), 3u);
    // What the special loot gave (if anything) went to the special items.
    EXPECT_EQ(m_profile.GetSpecialItemInventory().GetAllItemCount() + cap, static_cast<int32_t>(informedKinds.size()));
}
