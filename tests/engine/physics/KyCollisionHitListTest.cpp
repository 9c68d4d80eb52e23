/*
 * Checks the list that gathers the hits of one attack: which hits it keeps, in what order, and
 * when an entity may be hit again. Reset sets the pierce limit and cooldown, AddHit fills a
 * pending set sorted by fraction, and CommitHits empties that set while remembering its ordinary
 * hits. Later AddHit calls are filtered against the remembered entries, which UpdateCooldowns
 * ages. The tests drive a real list through those calls and read the result back as entity indices
 * or counts.
 */
#include "engine/physics/KyCollisionHitList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The defaults give an ordinary hit that costs one point of pierce, since the cost is blockPierce
// + 1 and never below zero. Entity 0 stands for the null entity.
KyCollisionHitRecord Hit(int32_t entity, float fraction, int32_t blockPierce = 0, int32_t deflection = 0)
{
    KyCollisionHitRecord record;
    record.m_entity = KyEntityHandle(entity, -1);
    record.m_fraction = fraction;
    record.m_blockPierce = blockPierce;
    record.m_deflectionKind = deflection;
    return record;
}

// Returns the indices in stored order, so comparisons check the sorting as well as the contents.
// The loop relies on GetHit giving null one past the last hit.
std::vector<int32_t> Entities(const KyCollisionHitList& list)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; list.GetHit(i) != nullptr; ++i)
        out.push_back(list.GetHit(i)->m_entity.GetIndex());
    return out;
}
}  // namespace

TEST(KyCollisionHitListTest, NewRecordsAndResets)
{
    KyCollisionHitRecord record;
    EXPECT_EQ(record.m_fraction, -1.0f);
    EXPECT_TRUE(record.IsOrdinary());
    record.m_deflectionKind = 2;
    EXPECT_TRUE(record.IsDeflectKind12());
    EXPECT_TRUE(record.IsDeflectKindAbove1());
    EXPECT_FALSE(record.IsDeflectKind3());

    KyCollisionHitList list;
    // The limit is clamped to 0..63, so 100 becomes 63 and -4 below becomes 0. A cooldown of zero
    // reads back as -1, meaning entries never run out.
    list.Reset(100, 0.0f);
    EXPECT_EQ(list.GetMaxPierce(), 63);
    EXPECT_EQ(list.GetCooldown(), -1.0f);
    list.Reset(-4, 2.5f);
    EXPECT_EQ(list.GetMaxPierce(), 0);
    EXPECT_EQ(list.GetCooldown(), 2.5f);
    EXPECT_EQ(list.GetHit(0), nullptr);
    EXPECT_EQ(list.GetHit(-1), nullptr);
}

TEST(KyCollisionHitListTest, HitsStayWithinThePierceBudget)
{
    struct Case
    {
        const char* name;
        int32_t maxPierce;
        std::vector<KyCollisionHitRecord> hits;
        // Entity indices expected, nearest first.
        std::vector<int32_t> kept;
    };
    // The budget is maxPierce + 1, and a hit is kept while the costs of the nearer ones stay below
    // it. With maxPierce 2 and costs 1, 3, 1, the second hit is taken at 1 of 3 spent and brings
    // the total to 4, so the third is dropped. The last hit taken may therefore overshoot.
    const Case cases[] = {
        {"budget 1 keeps the nearest", 0, {Hit(1, 0.2f), Hit(2, 0.5f)}, {1}},
        {"budget 1 keeps a costly hit", 0, {Hit(1, 0.3f, 2)}, {1}},
        {"budget 3 with costs 1, 3, 1", 2, {Hit(1, 0.1f), Hit(2, 0.2f, 2), Hit(3, 0.3f)}, {1, 2}},
        {"arrival order does not matter", 2, {Hit(3, 0.3f), Hit(2, 0.2f, 2), Hit(1, 0.1f)}, {1, 2}},
        {"free hits cost nothing", 0, {Hit(1, 0.1f, -1), Hit(2, 0.2f, -5), Hit(3, 0.3f)}, {1, 2, 3}},
        {"a nearer hit of the same entity replaces it", 3, {Hit(1, 0.5f), Hit(2, 0.4f), Hit(1, 0.2f)}, {1, 2}},
        {"a farther or equal hit of the same entity is dropped", 3, {Hit(1, 0.2f), Hit(1, 0.2f), Hit(1, 0.6f)}, {1}},
        {"equal fractions keep arrival order", 3, {Hit(4, 0.2f), Hit(5, 0.2f)}, {4, 5}},
        {"null entities are ignored", 3, {Hit(0, 0.1f)}, {}},
    };
    for (const Case& c : cases)
    {
        KyCollisionHitList list;
        list.Reset(c.maxPierce, 0.0f);
        for (const KyCollisionHitRecord& hit : c.hits)
            list.AddHit(hit);
        EXPECT_EQ(Entities(list), c.kept) << c.name;
    }

    // The nearer replacement really is the nearer record.
    KyCollisionHitList list;
    list.Reset(3, 0.0f);
    list.AddHit(Hit(1, 0.5f));
    list.AddHit(Hit(1, 0.2f));
    ASSERT_NE(list.GetHit(0), nullptr);
    EXPECT_EQ(list.GetHit(0)->m_fraction, 0.2f);
}

TEST(KyCollisionHitListTest, CommittedHitsAreNotHitAgainUntilTheCooldownEnds)
{
    KyCollisionHitList list;
    list.Reset(5, 1.0f);
    list.AddHit(Hit(1, 0.1f));
    list.AddHit(Hit(2, 0.2f, 0, 3));  // a deflection is not remembered
    // Pending pierce counts both hits, but after the commit only the ordinary one adds to the used
    // pierce.
    EXPECT_EQ(list.GetPendingPierce(), 2);
    list.CommitHits();
    EXPECT_EQ(list.GetHitCount(), 0);
    EXPECT_EQ(list.GetAlreadyHitCount(), 1);
    EXPECT_EQ(list.GetUsedPierce(), 1);

    list.AddHit(Hit(1, 0.1f));
    EXPECT_EQ(list.GetHitCount(), 0);
    list.AddHit(Hit(2, 0.1f));
    EXPECT_EQ(list.GetHitCount(), 1);
    // Drops the pending hit without committing it, so entity 2 starts no cooldown.
    list.ClearHits();

    // Leaves 0.4 of the cooldown of 1.0, so entity 1 is still refused; the second 0.6 uses it up.
    list.UpdateCooldowns(0.6f);
    list.AddHit(Hit(1, 0.1f));
    EXPECT_EQ(list.GetHitCount(), 0);
    list.UpdateCooldowns(0.6f);
    list.AddHit(Hit(1, 0.1f));
    EXPECT_EQ(list.GetHitCount(), 1);
    // The forgotten entry still counts toward the used pierce.
    EXPECT_EQ(list.GetUsedPierce(), 1);
}

TEST(KyCollisionHitListTest, WithoutACooldownAnEntityIsHitOncePerReset)
{
    KyCollisionHitList list;
    // Limit 1 gives a budget of 2, which the commits of entities 1 and 2 use up exactly.
    list.Reset(1, 0.0f);
    list.AddHit(Hit(1, 0.1f));
    list.CommitHits();
    list.UpdateCooldowns(100.0f);
    list.AddHit(Hit(1, 0.1f));
    EXPECT_EQ(list.GetHitCount(), 0);
    // Used pierce reaches the budget: nothing more is taken.
    list.AddHit(Hit(2, 0.1f));
    list.CommitHits();
    list.AddHit(Hit(3, 0.1f));
    EXPECT_EQ(list.GetHitCount(), 0);
    list.Reset(1, 0.0f);
    list.AddHit(Hit(1, 0.1f));
    EXPECT_EQ(list.GetHitCount(), 1);
}

// Each committed entry cools on its own clock: entries committed at different
// times are forgotten at different ticks, whatever else the list has
// forgotten or been reset from meanwhile, and an entry committed without a
// cooldown stays for good.
TEST(KyCollisionHitListTest, EveryCoolingEntryRunsOutOnItsOwnClock)
{
    struct Step
    {
        int32_t commit;  // an entity hit and committed (0: none)
        float dt;        // then the cooldowns advance by dt
        std::vector<int32_t> hittable;  // of entities 1-3, those a new hit would take
    };
    struct Case
    {
        const char* name;
        float cooldown;
        bool resetFirst;  // the list was used and reset before
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"two entries a tick apart",
         1.0f,
         false,
         {{1, 0.6f, {2, 3}}, {2, 0.6f, {1, 3}}, {0, 0.3f, {1, 3}}, {0, 0.2f, {1, 2, 3}}}},
        {"a second entry after the first ran out",
         1.0f,
         false,
         {{1, 1.2f, {1, 2, 3}}, {2, 0.5f, {1, 3}}, {0, 0.6f, {1, 2, 3}}}},
        {"three overlapping entries",
         0.5f,
         false,
         {{1, 0.2f, {2, 3}}, {2, 0.2f, {3}}, {0, 0.2f, {1, 3}}, {3, 0.2f, {1, 2}}, {0, 0.3f, {1, 2, 3}}}},
        {"after a reset of a list still cooling", 1.0f, true, {{2, 0.6f, {1, 3}}, {0, 0.6f, {1, 2, 3}}}},
        {"no cooldown: never forgotten", 0.0f, false, {{1, 5.0f, {2, 3}}, {2, 5.0f, {3}}}},
    };
    for (const Case& c : cases)
    {
        KyCollisionHitList list;
        // The largest limit keeps the pierce budget from refusing a hit, so only the cooldowns
        // decide the outcome.
        list.Reset(63, c.cooldown);
        if (c.resetFirst)
        {
            // Entities 1 and 3 would still have 0.4 left after the first step's 0.6 if Reset kept
            // their entries, and would then be missing from the expected set.
            list.AddHit(Hit(1, 0.1f));
            list.AddHit(Hit(3, 0.2f));
            list.CommitHits();
            list.Reset(63, c.cooldown);
        }
        int32_t index = 0;
        for (const Step& step : c.steps)
        {
            if (step.commit != 0)
            {
                list.AddHit(Hit(step.commit, 0.1f));
                list.CommitHits();
            }
            // Runs after the commit, so a new entry already loses this step's dt: with a cooldown
            // of 1.0 and steps of 0.6, entity 1 has 0.4 left after the first step and is hittable
            // after the second, when entity 2 has 0.4 left.
            list.UpdateCooldowns(step.dt);
            std::vector<int32_t> hittable;
            for (int32_t entity = 1; entity <= 3; ++entity)
            {
                list.AddHit(Hit(entity, 0.1f));
                if (list.GetHitCount() != 0)
                    hittable.push_back(entity);
                // Each probe must start from an empty pending set, or an earlier entity's hit
                // would make the count nonzero for the next. Clearing instead of committing also
                // keeps the probes from starting cooldowns.
                list.ClearHits();
            }
            EXPECT_EQ(hittable, step.hittable) << c.name << ", step " << index;
            ++index;
        }
    }
}
