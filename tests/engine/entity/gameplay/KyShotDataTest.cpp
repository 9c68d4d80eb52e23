/*
 * Checks how ApplyDefaults fills the unset parts of a shot from a second record. Singles are
 * judged one by one, while the block and the group are each kept or replaced as a whole, depending
 * on their first element. The factor passed in scales only a group taken from the defaults.
 */
#include "engine/entity/gameplay/KyShotData.h"

#include <gtest/gtest.h>

namespace
{
// Each part gets its own number range, so a value copied from the wrong part or index would show.
KyShotData Defaults()
{
    KyShotData defaults;
    for (int32_t i = 0; i < KyShotData::kSingleCount; ++i)
        defaults.singles[i] = 10.0f + static_cast<float>(i);
    for (int32_t i = 0; i < KyShotData::kBlockCount; ++i)
        defaults.block[i] = 100.0f + static_cast<float>(i);
    for (int32_t i = 0; i < KyShotData::kGroupCount; ++i)
        defaults.group[i] = 1.0f + static_cast<float>(i);
    return defaults;
}
}  // namespace

TEST(KyShotDataTest, UnsetValuesComeFromTheDefaults)
{
    KyShotData shot;
    shot.ApplyDefaults(2.0f, Defaults());
    for (int32_t i = 0; i < KyShotData::kSingleCount; ++i)
        EXPECT_EQ(shot.singles[i], 10.0f + static_cast<float>(i));
    for (int32_t i = 0; i < KyShotData::kBlockCount; ++i)
        EXPECT_EQ(shot.block[i], 100.0f + static_cast<float>(i));
    for (int32_t i = 0; i < KyShotData::kGroupCount; ++i)
        EXPECT_EQ(shot.group[i], (1.0f + static_cast<float>(i)) * 2.0f);  // scaled
}

TEST(KyShotDataTest, SetValuesStayAndEachPartIsJudgedOnItsOwn)
{
    KyShotData shot;
    shot.singles[0] = 0.0f;   // zero counts as set
    shot.singles[3] = 5.0f;
    shot.singles[5] = -0.5f;  // negative is unset
    shot.block[0] = 0.0f;     // not above 0: the whole block is replaced
    shot.block[7] = 9.0f;
    shot.group[0] = 0.25f;    // above 0: the whole group stays, later zeros included
    // A factor of 3 would turn a replaced group[1] into 2 * 3 = 6; the 0 expected below shows that
    // the group was not replaced.
    shot.ApplyDefaults(3.0f, Defaults());
    EXPECT_EQ(shot.singles[0], 0.0f);
    EXPECT_EQ(shot.singles[1], 11.0f);
    EXPECT_EQ(shot.singles[3], 5.0f);
    EXPECT_EQ(shot.singles[5], 15.0f);
    EXPECT_EQ(shot.block[7], 107.0f);
    EXPECT_EQ(shot.group[0], 0.25f);
    EXPECT_EQ(shot.group[1], 0.0f);

    KyShotData kept;
    // A first element above 0 keeps the block, so block[1] stays 0 instead of becoming 101.
    kept.block[0] = 1.0f;
    kept.block[1] = 0.0f;
    kept.ApplyDefaults(1.0f, Defaults());
    EXPECT_EQ(kept.block[0], 1.0f);
    EXPECT_EQ(kept.block[1], 0.0f);

    const KyShotModifierList list;
    EXPECT_TRUE(list.modifiers.empty());
    for (float value : list.values)
        EXPECT_EQ(value, 0.0f);
}
