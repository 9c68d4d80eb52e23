// The in-level shop in the running city: the player walks to the street's
// shop counter, which hands the player control of the shop, and a press of
// Interact buys the shop's item: the profile pays and the item joins the
// profile's inventory, and a bought gun is equipped and goes into the
// player's hands.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyGameUserManager.h"
#include "game/level/KyPickupUtils.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyLevelShopUtilityComponent.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyInventory.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
constexpr uint32_t kKeyLeft = 0x25;
constexpr uint32_t kKeyRight = 0x27;
constexpr uint32_t kKeyEnter = 0x0D;  // Interact

class KyLevelShopFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    KyLevelShopUtilityComponent* Shops() const
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
        return utility != nullptr ? utility->GetComponent<KyLevelShopUtilityComponent>() : nullptr;
    }
    // Starts the shipped city on a fixed seed; true once its level runs. The
    // new mission's node map is drawn from it, and the counters' items from
    // the map: on this seed the street's counter offers a gun.
    bool RunTheCity()
    {
        KyRandNumManager::GetInstance()->SetSeed(20261217u);
        KyRandNonDetNumManager::GetInstance()->SetSeed(20261217u);
        m_game->SetStartMissionAtFrontEnd(true);
        return m_start.RunTicksUntil([&] { return InRunLevel(); });
    }
    // Holds a key down until the player controls a shop or the ticks run out.
    bool WalkToAShop(KyLevelShopUtilityComponent& shops, uint32_t key, int32_t ticks)
    {
        m_machine.keyboard.m_state.SetKey(key, true);
        const bool found = m_start.RunTicksUntil([&] { return shops.FindShopControlledBy(0) >= 0; }, ticks);
        m_machine.keyboard.m_state.SetKey(key, false);
        return found;
    }
    // The street's counter stands left of its spawn point; a player starting
    // elsewhere finds the next counter to the right.
    bool WalkToAShop(KyLevelShopUtilityComponent& shops)
    {
        return WalkToAShop(shops, kKeyLeft, 240) || WalkToAShop(shops, kKeyRight, 1800);
    }
    // Walks to a counter and stays there: a player that slid past it once
    // the key went up steps back with short presses until it controls the
    // shop again, standing.
    bool StopAtAShop(KyLevelShopUtilityComponent& shops)
    {
        uint32_t key = kKeyLeft;
        if (!WalkToAShop(shops, kKeyLeft, 240))
        {
            key = kKeyRight;
            if (!WalkToAShop(shops, kKeyRight, 1800))
                return false;
        }
        key = key == kKeyLeft ? kKeyRight : kKeyLeft;
        for (int32_t step = 0; step < 30; ++step)
        {
            m_start.RunTicksUntil([] { return false; }, 20);
            if (shops.FindShopControlledBy(0) >= 0)
                return true;
            m_machine.keyboard.m_state.SetKey(key, true);
            m_start.RunTicksUntil([] { return false; }, 2);
            m_machine.keyboard.m_state.SetKey(key, false);
        }
        return false;
    }
    void PressInteract()
    {
        m_machine.keyboard.m_state.SetKey(kKeyEnter, true);
        m_start.RunTicksUntil([] { return false; }, 2);
        m_machine.keyboard.m_state.SetKey(kKeyEnter, false);
    }
    // The gun in the player's hands.
    static std::string GunInHand()
    {
        KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
        auto* armory = player != nullptr ? player->GetComponent<KyArmoryComponent>() : nullptr;
        return armory != nullptr ? armory->GetCurrentGun().GetGunData().id.CStr() : "";
    }
    // The gun item the profile has equipped.
    static const KyInventoryItem* EquippedGun(KyGameUserProfile& profile)
    {
        return profile.GetInventory().FindGun(profile.GetEquippedItems().GetGunId());
    }
};

TEST_F(KyLevelShopFlowTest, APlayerAtTheCounterBuysTheShopsItemWithInteract)
{
    ASSERT_TRUE(RunTheCity());
    KyLevelShopUtilityComponent* shops = Shops();
    ASSERT_NE(shops, nullptr);
    // The user's profile as a loaded save slot leaves it (a headless start
    // seats the user without one).
    KyGameUserBase* user = KyGameServices::Get().m_userManager->GetActiveGameUser(0);
    ASSERT_NE(user, nullptr);
    m_game->AssignProfileToGameUser(user, -1);
    ASSERT_NE(user->m_profile, nullptr);
    user->m_profile->SetValid(true);
    KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user);
    ASSERT_NE(profile, nullptr);
    profile->m_currency = 1000;
    m_start.RunTicksUntil([] { return false; }, 120);  // landed and standing
    ASSERT_NE(KyGameEntityUtils::GetPlayerEntityHandle(0).Get(), nullptr);

    KyCapturingLogListener log;
    ASSERT_TRUE(WalkToAShop(*shops)) << "the player reached no shop counter";
    const int32_t shop = shops->FindShopControlledBy(0);
    const KyLevelShopUtilityComponent::LevelShopItem* offer = shops->FindShopItem(shop);
    ASSERT_NE(offer, nullptr);
    ASSERT_NE(offer->baseItem.GetKind(), KyInventoryItem::kNone) << "the shop offers nothing";
    // The compare panel shows the offer and the log records it.
    const KyLevelShopUtilityComponent::LevelShopUserDisplay* shown = shops->FindDisplay(shop);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->card, nullptr);
    EXPECT_TRUE(shown->card->GetOfferCard()->IsVisible());
    EXPECT_TRUE(shown->card->GetOfferCard()->GetClip().IsValid()) << "the card's clip ships";
    EXPECT_EQ(shown->card->GetOfferCard()->GetPrice(), int64_t(offer->cost));
    EXPECT_EQ(log.Count("offers user 0 an item of kind"), 1);
    const uint64_t cost = offer->cost;
    ASSERT_GT(cost, 0u);
    ASSERT_LE(cost, 1000u);
    m_start.RunTicksUntil([] { return false; }, 10);
    // Standing at the counter without pressing Interact buys nothing (coins
    // picked up on the way may have added to the currency).
    const int32_t items = profile->GetInventory().GetItemCount();
    const uint64_t currency = profile->m_currency;
    ASSERT_GE(currency, 1000u);
    EXPECT_EQ(shops->GetPurchaseCount(shop), 0);
    const KyLevelShopUtilityComponent::LevelShopUserDisplay* display = shops->FindDisplay(shop);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->canShow) << "the Interact prompt is not lit at the counter";

    PressInteract();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shops->GetPurchaseCount(shop) > 0; }, 60))
        << "Interact at the counter bought nothing";
    EXPECT_EQ(shops->GetPurchaseCount(shop), 1);
    EXPECT_EQ(profile->m_currency, currency - cost);
    EXPECT_EQ(profile->GetInventory().GetItemCount(), items + 1);
    EXPECT_EQ(profile->m_itemsBought, 1u);
}

// A level's counters take the level's play time when they are made as the
// start of their cool-down. The time a level played before (a level of an
// earlier game in the same process, or the attempt before a restart) does not
// count in the new one: a player who walks up to a counter soon after landing
// takes its shop.
TEST_F(KyLevelShopFlowTest, TheTimeALevelPlayedBeforeDoesNotHoldTheNextLevelsCountersClosed)
{
    KyPickupUtils::SetLevelPlayTime(600.0f);  // where ten minutes of a level left it
    ASSERT_TRUE(RunTheCity());
    KyLevelShopUtilityComponent* shops = Shops();
    ASSERT_NE(shops, nullptr);
    m_start.RunTicksUntil([] { return false; }, 120);  // landed and standing
    ASSERT_NE(KyGameEntityUtils::GetPlayerEntityHandle(0).Get(), nullptr);
    // The street's counter, a few steps left of the spawn point.
    EXPECT_TRUE(WalkToAShop(*shops, kKeyLeft, 240)) << "the street's counter did not serve the player";
}

// The seated player plays the profile the game gives it: it holds that
// profile's gun ("duvev_blaster", which the armory knows) in the city, and a
// gun bought at the street's counter is equipped and goes into its hands.
TEST_F(KyLevelShopFlowTest, TheSeatedPlayerHoldsItsProfilesGunAndAGunBoughtAtTheCounterIsEquipped)
{
    ASSERT_TRUE(RunTheCity());
    KyLevelShopUtilityComponent* shops = Shops();
    ASSERT_NE(shops, nullptr);
    KyGameUserBase* user = KyGameServices::Get().m_userManager->GetActiveGameUser(0);
    ASSERT_NE(user, nullptr);
    KyGameUserProfile* profile = KyProfileEconomy::ProfileOf(user);
    ASSERT_NE(profile, nullptr) << "the seated player plays a new profile";
    m_start.RunTicksUntil([] { return false; }, 120);  // landed and standing
    ASSERT_NE(KyGameEntityUtils::GetPlayerEntityHandle(0).Get(), nullptr);
    const KyInventoryItem* held = EquippedGun(*profile);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->AsGun()->name.CStr(), "duvev_blaster");
    EXPECT_EQ(GunInHand(), "duvev_blaster");

    // The shop's stock of guns is the unlocked guns: the default gun and the
    // blaster, which the profile unlocks here.
    profile->m_currency = 1000;
    KyPerformanceRewardItem blaster;
    blaster.type = kPerformanceRewardGun;
    blaster.id = "blaster";
    blaster.unlock = true;
    profile->AddUnlock(blaster);
    ASSERT_TRUE(StopAtAShop(*shops)) << "the player stays at no shop counter";
    const int32_t shop = shops->FindShopControlledBy(0);
    const KyLevelShopUtilityComponent::LevelShopItem* offer = shops->FindShopItem(shop);
    ASSERT_NE(offer, nullptr);
    ASSERT_EQ(offer->baseItem.GetKind(), KyInventoryItem::kGun) << "the shop offers no gun";
    const std::string offered = offer->baseItem.AsGun()->name.CStr();
    // The compare panel sets the offered gun over the one the player holds.
    const KyLevelShopUtilityComponent::LevelShopUserDisplay* shown = shops->FindDisplay(shop);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->card, nullptr);
    EXPECT_TRUE(shown->card->GetOfferCard()->IsVisible());
    EXPECT_TRUE(shown->card->GetCurrentCard()->IsVisible()) << "the equipped gun's card";
    EXPECT_TRUE(shown->card->GetOfferCard()->IsVsVisible());
    // The player holds another gun than the one on offer (a blaster in hand
    // when the offer is the default gun), so the purchase shows in its hands.
    if (offered == "duvev_blaster")
    {
        KyEntityMessage change(KyHash::Compute("CharacterChangeWeapon"));
        change.SetArgument<const char*>("blaster");
        KyGameEntityUtils::GetPlayerEntityHandle(0).Get()->HandleMessage(change);
        ASSERT_EQ(GunInHand(), "blaster");
    }
    const int32_t before = profile->GetEquippedItems().GetGunId();
    PressInteract();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shops->GetPurchaseCount(shop) > 0; }, 60))
        << "Interact at the counter bought nothing";
    m_start.RunTicksUntil([] { return false; }, 2);

    const KyInventoryItem* bought = EquippedGun(*profile);
    ASSERT_NE(bought, nullptr);
    EXPECT_NE(bought->GetUniqueId(), before) << "the bought gun is not the equipped one";
    EXPECT_EQ(std::string(bought->AsGun()->name.CStr()), offered);
    EXPECT_EQ(GunInHand(), offered) << "the bought gun is not in the player's hands";
}
}  // namespace
