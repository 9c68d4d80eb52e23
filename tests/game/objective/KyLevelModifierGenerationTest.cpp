/*
 * Checks how level modifiers are generated from weighted candidates, compared, packed into a
 * network record and broadcast. A generation test first puts metadata and a candidate list for a
 * stat into the design data, because a request names just the stat's hash. It then asks for a
 * modifier with the shared random generator and checks the chosen instance, its values and, in
 * places, how many random numbers were drawn. The last two tests fill in modifiers by hand and
 * need no candidate list.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/objective/KyLevelModifierUtils.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::ObjectiveFixture;

// The bounds go into the float members, so the stat's metadata must name float parameters. For a
// string type the text carries the choice, and the type range stays 0 to 0.
KyLevelModifierChanceInstance Instance(const char* name, float weight, float typeFrom, float typeTo,
                                       const char* typeText = "")
{
    KyLevelModifierChanceInstance instance;
    instance.icon = name;
    instance.weight = weight;
    instance.type.m_from.f = typeFrom;
    instance.type.m_to.f = typeTo;
    instance.amount.m_from.f = 1.0f;
    instance.amount.m_to.f = 2.0f;
    instance.typeText = typeText;
    return instance;
}

// Writes the integer members, to go with metadata of kLevelModifierParamInt. The amount runs from
// 4 to 4 and so leaves nothing to draw.
KyLevelModifierChanceInstance IntInstance(const char* name, float weight, int32_t from, int32_t to)
{
    KyLevelModifierChanceInstance instance;
    instance.icon = name;
    instance.weight = weight;
    instance.type.m_from.i = from;
    instance.type.m_to.i = to;
    instance.amount.m_from.i = 4;
    instance.amount.m_to.i = 4;
    return instance;
}

class LevelModifierGenerationTest : public ObjectiveFixture
{
protected:
    // Builds one generation entry holding a single list. The list's hash is stored beside its name
    // because a caller picks a list by hash, as the horde test does with "main".
    void AddGeneration(const char* stat, int32_t nodeLimit, std::vector<KyLevelModifierChanceInstance> instances,
                       const char* listName = "main")
    {
        KyLevelModifierGenerationData data;
        data.idHash = KyHash::Compute(stat);
        data.nodeLimit = nodeLimit;
        KyLevelModifierChanceList list;
        list.name = listName;
        list.nameHash = KyHash::Compute(listName);
        list.instances = std::move(instances);
        data.lists.push_back(list);
        m_design.GetLevelModifierChanceDataManager()->AddLevelModifierGenerationData(data);
    }
    // Passes KyHash::kInvalid as the list key, which stands for no particular list. The default
    // count of -1 gets past a node limit, as the fog loop shows with its limit of 3.
    bool Generate(KyLevelModifier& out, const char* stat, int32_t count = -1, const char* type = "",
                  const KyLevelModifier::TextList& inUse = {})
    {
        return KyLevelModifier::GenerateLevelModifier(out, m_generator, {}, KyHash::Compute(stat), type,
                                                      KyHash::kInvalid, count, inUse, {}, false, 0, 0);
    }
    // Calls within a test share this generator, so their draws add up until Reseed is called.
    KyRandNumGenerator<KyRandomSeed> m_generator;
};

TEST_F(LevelModifierGenerationTest, NodeLimitAndRanges)
{
    AddMetadata("fog", kLevelModifierParamFloat, kLevelModifierParamFloat);
    // The bounds are given high to low on purpose: a range of 5 to 2 must still yield values
    // between 2 and 5.
    AddGeneration("fog", 3, {Instance("thick", 1.0f, 5.0f, 2.0f)});
    AddMetadata("waves", kLevelModifierParamInt, kLevelModifierParamInt);
    AddGeneration("waves", -1, {IntInstance("three", 0.0f, 3, 3)});

    KyLevelModifier modifier;
    // With a limit of 3, a count of 3 is already refused and 2 is the highest that passes.
    EXPECT_FALSE(Generate(modifier, "fog", 3));
    EXPECT_FALSE(Generate(modifier, "fog", 4));
    EXPECT_TRUE(Generate(modifier, "fog", 2));
    for (uint32_t seed = 1; seed < 40; ++seed)
    {
        m_generator.Reseed(seed);
        ASSERT_TRUE(Generate(modifier, "fog", -1));
        EXPECT_GE(modifier.paramValue.f, 2.0f);
        EXPECT_LE(modifier.paramValue.f, 5.0f);
        EXPECT_STREQ(modifier.instanceName.CStr(), "thick");
        EXPECT_EQ(modifier.priority, 7);  // the metadata's default for an instance priority of 0
    }

    // One candidate of weight 0, an integer range of one value and an amount of one value: no draw at all.
    m_generator.Reseed(5);
    // The limit of -1 means none, so even a count of 1000 is accepted.
    ASSERT_TRUE(Generate(modifier, "waves", 1000));
    EXPECT_EQ(modifier.paramValue.i, 3);
    EXPECT_EQ(modifier.amountValue.i, 4);
    EXPECT_EQ(m_generator.GetDrawCount(), 0u);
}

TEST_F(LevelModifierGenerationTest, ZeroWeightIsNeverTakenWhileOthersHaveWeight)
{
    AddMetadata("fog", kLevelModifierParamFloat, kLevelModifierParamFloat);
    // Both type ranges hold one value, 1 for "heavy" and 9 for "light", so a text in use can rule
    // out one exact candidate.
    AddGeneration("fog", -1, {Instance("heavy", 2.0f, 1.0f, 1.0f), Instance("light", 0.0f, 9.0f, 9.0f)});
    KyLevelModifier modifier;
    // Text "1" rules out "heavy". What remains is "light" with weight 0, and the call fails
    // instead of falling back on it. Text "4" matches neither candidate, so "heavy" is taken.
    EXPECT_FALSE(Generate(modifier, "fog", -1, "", {"1"}));
    EXPECT_TRUE(Generate(modifier, "fog", -1, "", {"4"}));
    EXPECT_STREQ(modifier.instanceName.CStr(), "heavy");
}

TEST_F(LevelModifierGenerationTest, GivenTextsAndDynamicStats)
{
    AddMetadata("horde", kLevelModifierParamString, kLevelModifierParamFloat, true);
    AddGeneration("horde", -1, {Instance("robots", 1.0f, 0, 0, "robots")});
    KyLevelModifier modifier;
    // Without a list key a text no list holds fails at once, even for a dynamic stat.
    EXPECT_FALSE(Generate(modifier, "horde", -1, "ghosts"));
    KyLevelModifier fresh;
    // With the key of list "main" the same unknown text is accepted for the dynamic stat. It is
    // copied into the modifier as it stands, and the instance name stays empty because no
    // candidate supplied it.
    EXPECT_TRUE(KyLevelModifier::GenerateLevelModifier(fresh, m_generator, {}, KyHash::Compute("horde"), "ghosts",
                                                       KyHash::Compute("main"), -1, {}, {}, false, 0, 0));
    EXPECT_STREQ(fresh.paramText.CStr(), "ghosts");
    EXPECT_EQ(fresh.instanceName.Length(), 0);
    ASSERT_TRUE(Generate(modifier, "horde", -1, "robots"));
    EXPECT_STREQ(modifier.instanceName.CStr(), "robots");
}

TEST_F(LevelModifierGenerationTest, UniqueGenerationIsBounded)
{
    AddMetadata("fog", kLevelModifierParamFloat, kLevelModifierParamFloat);
    AddGeneration("fog", -1, {Instance("thick", 1.0f, 5.0f, 2.0f)});
    KyLevelModifier held;
    // Setting the stat alone is enough for a clash here, whatever value is drawn.
    held.statId = KyHash::Compute("fog");
    KyLevelModifier out;
    // Every number-typed result duplicates a held modifier of the stat: the draws stop at the bound.
    EXPECT_FALSE(KyLevelModifier::GenerateUniqueLevelModifier(out, m_generator, {held}, {}, held.statId, "",
                                                              KyHash::kInvalid, -1, {}, {}, false, 0, 0));
    // The generator is new in this test, so the count covers just the failed call: at most three
    // draws for each attempt.
    EXPECT_LE(m_generator.GetDrawCount(), uint32_t(KyLevelModifier::kMaxUniqueAttempts * 3));
    // The same request without a held modifier succeeds, which shows that the failure came from
    // the duplicate and not from the data.
    EXPECT_TRUE(KyLevelModifier::GenerateUniqueLevelModifier(out, m_generator, {}, {}, held.statId, "",
                                                             KyHash::kInvalid, -1, {}, {}, false, 0, 0));
}

TEST_F(LevelModifierGenerationTest, SameTextAndNetworkForm)
{
    AddMetadata("spawn", kLevelModifierParamString, kLevelModifierParamInt);
    KyLevelModifier a;
    a.statId = KyHash::Compute("spawn");
    a.paramText = "bats";
    a.amountValue.i = 3;
    a.instanceName = "cave";
    a.priority = 2;
    KyLevelModifier b = a;
    // Name and priority may differ between modifiers that count as the same; a changed amount,
    // further down, makes them different.
    b.instanceName = "other";
    b.priority = 9;
    EXPECT_TRUE(KyLevelModifier::IsSame(a, b));
    b.amountValue.i = 4;
    EXPECT_FALSE(KyLevelModifier::IsSame(a, b));
    KyStringFixed<64> text;
    EXPECT_TRUE(KyLevelModifier::GetTypeText(a, text));
    EXPECT_STREQ(text.CStr(), "bats");

    KyGameSessionIdRegistry* registry = m_design.GetIdRegistry();
    // The second argument is the id that travels: "cave" becomes nameId 5 and "bats" becomes
    // typeValue 6.
    registry->RegisterU8Id(10, 5, "cave");
    registry->RegisterU8Id(11, 6, "bats");
    const KyLevelModifierNetRecord record =
        KyLevelModifier::ToNetRecord(a, m_design.GetLevelModifierDataManager(), registry);
    static_assert(sizeof(KyLevelModifierNetRecord) == 16);
    EXPECT_EQ(record.stat, a.statId);
    EXPECT_EQ(record.nameId, 5u);
    EXPECT_EQ(record.typeValue, 6u);
    EXPECT_EQ(record.amountValue, 3u);
    KyLevelModifier back;
    // Reading back needs a registry that knows the same ids, since the record holds numbers in
    // place of the texts.
    ASSERT_TRUE(KyLevelModifier::FromNetRecord(back, record, m_design.GetLevelModifierDataManager(), registry));
    EXPECT_STREQ(back.instanceName.CStr(), "cave");
    EXPECT_STREQ(back.paramText.CStr(), "bats");
    EXPECT_EQ(back.amountValue.i, 3);
    EXPECT_EQ(back.priority, 0);  // the priority does not travel
    // A record left at its defaults names no known stat and is refused.
    KyLevelModifierNetRecord none;
    EXPECT_FALSE(KyLevelModifier::FromNetRecord(back, none, m_design.GetLevelModifierDataManager(), registry));
}

TEST_F(LevelModifierGenerationTest, ApplyAndRemoveBroadcast)
{
    KyObjectiveTest::Listener listener;
    bool applied = false;
    // Applying and removing use the same message; the bool in its result tells them apart, true
    // for apply and false for remove.
    listener.m_onMessage = [&](KyEntityMessage& message) {
        applied = message.GetResult<bool>();
        return int32_t(kMsgResultHandled);
    };
    listener.Listen("ApplyLevelModifier");
    KyLevelModifier modifier;
    KyLevelModifier::SendApply(modifier);
    EXPECT_TRUE(applied);
    KyLevelModifier::SendRemove(modifier);
    EXPECT_FALSE(applied);
    EXPECT_EQ(listener.Count("ApplyLevelModifier"), 2);
}

}  // namespace
