/*
 * Checks the table of registered names by comparing stored hashes with those computed at run time,
 * both within one group and across groups.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyHashUtils.h"
#include "game/profile/KyLootRegisteredNames.h"

namespace
{
TEST(KyLootRegisteredNames, NamesRegisteredFromEqualTextsEqualTheRunTimeHash)
{
    const KyLootRegisteredNames::tGroup* utils = KyLootRegisteredNames::FindGroup("KyGameUserProfileUtils");
    ASSERT_NE(utils, nullptr);
    int32_t boostSlots = 0;
    for (int32_t i = 0; i < utils->count; ++i)
    {
        if (std::strcmp(utils->names[i], "boostslot") == 0 || std::strcmp(utils->names[i], "unlockweapon") == 0)
        {
            EXPECT_EQ(utils->hashes[i], KyHash::Compute(utils->names[i])) << i;
            boostSlots += std::strcmp(utils->names[i], "boostslot") == 0 ? 1 : 0;
        }
        // This name is checked against HashString, not Compute as the two above.
        if (std::strcmp(utils->names[i], "kMaskeeStencilState") == 0)
        {
            EXPECT_EQ(utils->hashes[i], KyHashUtils::HashString("kMaskeeStencilState"));
        }
    }
    // A repeated name keeps a slot for each registration; the table is not reduced to unique
    // names.
    EXPECT_EQ(boostSlots, 4);
    const KyLootRegisteredNames::tGroup* heart = KyLootRegisteredNames::FindGroup("KyHeartPickupComponent");
    ASSERT_NE(heart, nullptr);
    EXPECT_STREQ(heart->parent, "KyComponentBase");
    EXPECT_EQ(heart->hashes[1], heart->hashes[2]);
    EXPECT_EQ(heart->hashes[1], utils->hashes[1]);
    // A group without names is still found and has a count of 0, while an unknown group gives
    // null, so callers must tell the two apart.
    EXPECT_EQ(KyLootRegisteredNames::FindGroup("KyMissionBoostPickupItemComponent")->count, 0);
    EXPECT_EQ(KyLootRegisteredNames::FindGroup("nothing"), nullptr);
}
}  // namespace
