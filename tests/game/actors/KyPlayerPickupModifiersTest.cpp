// The player's pickup modifiers: their sums, the initial loot of the hazard
// zone across players and the coin digits.
#include <gtest/gtest.h>

#include "game/actors/KyPlayerControlComponent.h"
#include "game/pickups/KyPickupCollection.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;

TEST(PlayerPickupModifiersTest, CoinDigitsShowOneForNoneAndAtMostNine)
{
    // Both ends of the clamp are covered: 0 is raised to frame 1 and 25 is cut to 9. The two
    // arrays pair by index, so they and the loop's 5 must grow together.
    const uint32_t counts[] = {0, 1, 8, 9, 25};
    const uint16_t frames[] = {1, 1, 8, 9, 9};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(KyPickupCollection::CoinDigitFrame(counts[i]), frames[i]) << counts[i];
}

TEST(PlayerPickupModifiersTest, ModifiersSumAndRemovalsAreNotClamped)
{
    KyPlayerControlComponent control;
    ApplyStat(control, IntStat("hazardzonelootspawn", 3), true);
    ApplyStat(control, Stat("deltaboostfindchance", 2.5f), true);
    // Removing a modifier subtracts its own value, whatever was added before: 2.5 - 4.0 leaves
    // -1.5, and the heart cap removed below without ever being added ends at -1.
    ApplyStat(control, Stat("deltaboostfindchance", 4.0f), false);
    ApplyStat(control, IntStat("deltaheartcap", 1), false);
    ApplyStat(control, IntStat("nolives", 1), true);
    const KyPlayerPickupModifiers& m = control.GetPickupModifiers();
    EXPECT_EQ(m.hazardZoneLoot, 3);
    EXPECT_FLOAT_EQ(m.boostFindChanceDelta, -1.5f);
    EXPECT_EQ(m.heartCapDelta, -1);
    KyEntityMessage noLives(KyHash::Compute("HasNoLivesModifier"));
    EXPECT_EQ(control.HandleMessage(noLives), kMsgResultHandled);
}

TEST(PlayerPickupModifiersTest, TwoPlayersWithHazardZoneLootThreeGiveThreeThenFour)
{
    KyPlayerControlComponent first, second, without;
    ApplyStat(first, IntStat("hazardzonelootspawn", 3), true);
    ApplyStat(second, IntStat("hazardzonelootspawn", 3), true);
    // One message goes from player to player and its argument carries the running total. It starts
    // at 0, the first player makes it 3, and the second raises it to 4, not to 6.
    KyEntityMessage ask(KyHash::Compute("GetInitialLootToSpawn"));
    ask.SetArgument(int32_t(0));
    // A player without the modifier declines, and the first player's answer still comes out as 3.
    EXPECT_EQ(without.HandleMessage(ask), kMsgResultNotHandled);
    EXPECT_EQ(first.HandleMessage(ask), kMsgResultHandled);
    EXPECT_EQ(ask.GetArgument<int32_t>(), 3);
    second.HandleMessage(ask);
    EXPECT_EQ(ask.GetArgument<int32_t>(), 4);
}
