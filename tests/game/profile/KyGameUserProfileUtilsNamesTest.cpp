/*
 * Checks the lookup of a seated user's profile, the search for a free name and the shuffling of
 * names. Shuffles are judged by the generator's draw count as well as by the order, since a seeded
 * sequence repeats only if every step draws the same amount.
 */
#include <gtest/gtest.h>

#include "game/profile/KyGameUserProfileUtils.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
KyGameUserProfileUtils::NameList UtilsNamesList(std::initializer_list<const char*> names)
{
    KyGameUserProfileUtils::NameList list;
    for (const char* name : names)
        list.emplace_back(name);
    return list;
}
}  // namespace

TEST(GameUserProfileUtilsNamesTest, GetProfileNeedsAValidProfile)
{
    KyProfileTestUsers seats{1};
    EXPECT_EQ(KyGameUserProfileUtils::GetProfile(&seats.m_users, 0), seats.m_profiles[0]);
    // The seat still holds its profile; losing the valid flag is enough to make the lookup return
    // null.
    seats.m_profiles[0]->SetValid(false);
    EXPECT_EQ(KyGameUserProfileUtils::GetProfile(&seats.m_users, 0), nullptr);
    EXPECT_EQ(KyGameUserProfileUtils::GetProfile(&seats.m_users, 1), nullptr);
    EXPECT_EQ(KyGameUserProfileUtils::GetProfile(nullptr, 0), nullptr);
}

TEST(GameUserProfileUtilsNamesTest, FirstNameNotInTheList)
{
    const KyStringFixed<64> fallback("fallback");
    // Candidates are tried in their own order, and the fallback is returned when all are taken or
    // none is given. Names match whole and by case: "a" is free beside "A", and so is "Ab".
    const struct
    {
        KyGameUserProfileUtils::NameList candidates;
        KyGameUserProfileUtils::NameList list;
        const char* expected;
    } cases[] = {
        {UtilsNamesList({"A", "B"}), UtilsNamesList({"A"}), "B"},
        {UtilsNamesList({"A", "B"}), UtilsNamesList({"B", "A"}), "fallback"},
        {UtilsNamesList({"A", "B"}), UtilsNamesList({}), "A"},
        {UtilsNamesList({}), UtilsNamesList({"A"}), "fallback"},
        {UtilsNamesList({"a"}), UtilsNamesList({"A"}), "a"},
        {UtilsNamesList({"Ab"}), UtilsNamesList({"A"}), "Ab"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(KyGameUserProfileUtils::FindFirstNameNotInList(c.candidates, c.list, fallback).CStr(), c.expected);
}

TEST(GameUserProfileUtilsNamesTest, ShufflingDrawsOncePerStepAndRepeatsWithTheSeed)
{
    KyRandNumGenerator<KyRandomSeed> first, second;
    first.Seed(77);
    second.Seed(77);
    KyGameUserProfileUtils::NameList a = UtilsNamesList({"a", "b", "c", "d", "e", "f"});
    KyGameUserProfileUtils::NameList b = a;
    KyGameUserProfileUtils::ShuffleNames(&a, 6, first);
    KyGameUserProfileUtils::ShuffleNames(&b, 6, second);
    // Six names take five draws, one fewer than the count.
    EXPECT_EQ(first.GetDrawCount(), 5u);
    EXPECT_TRUE(a == b);
    // A shuffle may by chance return the starting order, so this check depends on the seed chosen
    // above.
    EXPECT_FALSE(a == UtilsNamesList({"a", "b", "c", "d", "e", "f"}));

    KyGameUserProfileUtils::NameList one = UtilsNamesList({"only"});
    KyGameUserProfileUtils::ShuffleNames(&one, 1, first);
    KyGameUserProfileUtils::ShuffleNames(nullptr, 3, first);
    KyGameUserProfileUtils::ShuffleNames(&a, 0, first);
    // A single name, a null list and a count of 0 draw nothing, so the total is still 5.
    EXPECT_EQ(first.GetDrawCount(), 5u);
    EXPECT_STREQ(one[0].CStr(), "only");
    // The first three only.
    KyGameUserProfileUtils::NameList part = UtilsNamesList({"a", "b", "c", "d"});
    // Shuffling three of the four names leaves the last in place and adds two draws, 5 + 2 = 7.
    KyGameUserProfileUtils::ShuffleNames(&part, 3, first);
    EXPECT_STREQ(part[3].CStr(), "d");
    EXPECT_EQ(first.GetDrawCount(), 7u);
}
