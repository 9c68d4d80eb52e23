/*
 * Checks two template stores on their own, with no level or entities running. The objective store
 * takes heap-allocated templates, refuses a second one with the same id text, and finds them by a
 * hash that ignores case; its playlists are matched by exact text instead. The mission store keeps
 * its own copy of what it is given and accepts it only if id text and hash agree. Where a refusal
 * has to be logged, a capturing listener is created before the store so that the message can be
 * counted.
 */
#include <gtest/gtest.h>

#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyMissionObjectiveDataManager.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Params;

TEST(GameObjectiveStoreTest, IdsAreUniqueByTextAndFoundByHash)
{
    KyCapturingLogListener log;
    KyGameObjectiveDataManager store;
    auto* first = new KyKillEnemiesGameObjectiveTemplate(Params("Alpha"), {});
    EXPECT_TRUE(store.AddTemplate(first));
    auto* duplicate = new KyKillEnemiesGameObjectiveTemplate(Params("Alpha"), {});
    EXPECT_FALSE(store.AddTemplate(duplicate));
    // A refused template stays with the caller, so it is deleted here; the accepted ones are left
    // to the store.
    delete duplicate;
    EXPECT_EQ(log.Count("Failed to add template with unique id Alpha because there is already a template with that id."), 1);
    // Ids differing in case are both stored; the hash finds the first.
    EXPECT_TRUE(store.AddTemplate(new KyKillEnemiesGameObjectiveTemplate(Params("ALPHA"), {})));
    EXPECT_EQ(store.GetTemplateCount(), 2u);
    EXPECT_EQ(store.FindTemplate(KyHash::Compute("alpha")), first);
    EXPECT_STREQ(store.GetTemplateId(1), "ALPHA");
    EXPECT_EQ(store.GetTemplateId(2), nullptr);
    EXPECT_EQ(store.FindTemplate(KyHash::Compute("beta")), nullptr);
    EXPECT_FALSE(store.AddTemplate(nullptr));

    KyGameObjectiveDataTypes::KyObjectivePlaylist playlist;
    store.AddPlaylist("Standard", playlist);
    EXPECT_NE(store.FindPlaylist("Standard"), nullptr);
    EXPECT_EQ(store.FindPlaylist("standard"), nullptr);

    store.SetObjectiveLoadPending(true);
    EXPECT_TRUE(store.IsObjectiveLoadPending());
    // Clearing drops the templates but leaves the playlists in place.
    store.ClearTemplates();
    EXPECT_EQ(store.GetTemplateCount(), 0u);
    EXPECT_NE(store.FindPlaylist("Standard"), nullptr);
}

TEST(GameObjectiveStoreTest, KillBossAchievementIds)
{
    KyGameObjectiveDataManager store;
    KyGameObjectiveDataTypes::KyObjectivePropertyList properties;
    properties.push_back({KyStringFixed<64>("killbossachievementid"), KyStringFixed<64>("boss_a")});
    store.AddTemplate(new KyKillEnemyGroupGameObjectiveTemplate(Params("g1", "killenemygroup"), properties));
    // Both groups name the same boss, so its hash must come out once.
    store.AddTemplate(new KyKillEnemyGroupGameObjectiveTemplate(Params("g2", "killenemygroup"), properties));
    store.AddTemplate(new KyKillEnemiesGameObjectiveTemplate(Params("k"), {}));
    // The list starts with a foreign id to show that results are appended and what was there is
    // kept.
    std::vector<uint32_t> ids{7};
    EXPECT_TRUE(store.CollectKillBossAchievementIds(ids));
    EXPECT_EQ(ids, (std::vector<uint32_t>{7, KyHash::Compute("boss_a")}));
}

TEST(GameObjectiveStoreTest, MissionObjectiveIdMustBeTheHashOfItsText)
{
    KyCapturingLogListener log;
    KyMissionObjectiveDataManager store;
    KyMissionObjectiveTemplate objective;
    objective.id = "first";
    objective.idHash = KyHash::Compute("second");
    EXPECT_FALSE(store.AddTemplate(objective));
    EXPECT_EQ(log.Count("Adding template with id that does not match id string first"), 1);
    objective.idHash = KyHash::Compute("first");
    EXPECT_TRUE(store.AddTemplate(objective));
    objective.id = "FIRST";
    // The hash ignores case, so "FIRST" still fits it; the template is refused because that hash
    // is already taken.
    EXPECT_FALSE(store.AddTemplate(objective));
    EXPECT_EQ(store.GetTemplateCount(), 1u);
    EXPECT_EQ(store.GetTemplate(1), nullptr);
    ASSERT_NE(store.GetTemplate(0), nullptr);
    EXPECT_STREQ(store.GetTemplate(0)->id.CStr(), "first");
}
}  // namespace

