// The in-level shop in the running city: the player walks to the street's
// shop counter, which hands the player control of the shop, and a press of
// Interact buys the shop's item: the profile pays and the item joins the
// profile's inventory.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyGameUserManager.h"
#include "game/pickups/KyLevelShopUtilityComponent.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyInventory.h"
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
    // Holds a key down until the player controls a shop or the ticks run out.
    bool WalkToAShop(KyLevelShopUtilityComponent& shops, uint32_t key, int32_t ticks)
    {
        m_machine.keyboard.m_state.SetKey(key, true);
        const bool found = m_start.RunTicksUntil([&] { return shops.FindShopControlledBy(0) >= 0; }, ticks);
        m_machine.keyboard.m_state.SetKey(key, false);
        return found;
    }
};

TEST_F(KyLevelShopFlowTest, APlayerAtTheCounterBuysTheShopsItemWithInteract)
{
    KyRandNumManager::GetInstance()->SetSeed(20261216u);
    KyRandNonDetNumManager::GetInstance()->SetSeed(20261216u);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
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

    // The street's counter stands left of its spawn point; a player starting
    // elsewhere finds the next counter to the right.
    const bool atCounter = WalkToAShop(*shops, kKeyLeft, 240) || WalkToAShop(*shops, kKeyRight, 1800);
    ASSERT_TRUE(atCounter) << "the player reached no shop counter";
    const int32_t shop = shops->FindShopControlledBy(0);
    const KyLevelShopUtilityComponent::LevelShopItem* offer = shops->FindShopItem(shop);
    ASSERT_NE(offer, nullptr);
    ASSERT_NE(offer->baseItem.GetKind(), KyInventoryItem::kNone) << "the shop offers nothing";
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

    m_machine.keyboard.m_state.SetKey(kKeyEnter, true);
    m_start.RunTicksUntil([] { return false; }, 2);
    m_machine.keyboard.m_state.SetKey(kKeyEnter, false);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return shops->GetPurchaseCount(shop) > 0; }, 60))
        << "Interact at the counter bought nothing";
    EXPECT_EQ(shops->GetPurchaseCount(shop), 1);
    EXPECT_EQ(profile->m_currency, currency - cost);
    EXPECT_EQ(profile->GetInventory().GetItemCount(), items + 1);
    EXPECT_EQ(profile->m_itemsBought, 1u);
}
}  // namespace
