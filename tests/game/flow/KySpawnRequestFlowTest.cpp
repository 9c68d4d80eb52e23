// "RequestSpawnEnemy" answered by the running city's AI director: a category
// of the shipped AI settings spawns from that category within its limit, a
// shipped character template spawns that enemy where it was asked, and a name
// that is neither spawns nothing and says so once. The city's spawn points
// read their entry modes without a complaint.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/entity/messages/KySpawnMessage.h"
#include "game/data/KyAiDirectorSettings.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
using KySpawnRequestFlowTest = KyCityAgentFlowTest;

TEST_F(KySpawnRequestFlowTest, ACategoryOrATemplateNameSpawnsAndAnUnknownNameDoesNot)
{
    KyCapturingLogListener log;
    StartCity(20261220u);
    EXPECT_EQ(log.Count("Unknown spawn entry mode"), 0) << "the city's spawn points name their entry";
    LandAndClear();
    m_start.RunTicksUntil([] { return false; }, 2);
    KyAiDirectorComponent* director = Director();
    // The shipped settings with the "grunt" category held to one more than
    // there are now.
    uint32_t grunts = 0;
    for (const KyAiDirectorComponent::RegisteredEnemy& enemy : director->GetActiveEnemies())
        grunts += enemy.categoryHash == KyHash::Compute("grunt") ? 1u : 0u;
    KyAiDirectorSettings settings = *director->GetSettings();
    KyAiEnemyCategory* grunt = nullptr;
    for (KyAiEnemyCategory& category : settings.categories)
        if (std::strcmp(category.name.CStr(), "grunt") == 0)
            grunt = &category;
    ASSERT_NE(grunt, nullptr);
    grunt->maxcount = grunts + 1;
    const KyAiDirectorSettings* shipped = director->GetSettings();
    director->SetSettings(&settings);

    const KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    const Math::KyVector2 at(player->GetPosition().x + 3.0f, player->GetPosition().y - 0.5f);
    struct Case
    {
        const char* name;
        bool spawns;
        const char* registeredAs;  // the director's register entry, for a spawn
    };
    const Case cases[] = {
        {"grunt", true, "grunt"},
        {"grunt", false, nullptr},  // the category's limit is reached
        {"fauxduvev", true, "fauxduvev"},
        {"agent_grunt", true, "agent_grunt"},
        {"agent_grunt", true, "agent_grunt"},  // a template has no limit
        {"no_such_enemy", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t registered = director->GetActiveEnemies().size();
        const KyEntityHandle enemy = KyRequestSpawnEnemyMessageDefs::Send(
            c.name, int32_t(KyCharacterManager::kEntryNone), true, true, at, 100, "");
        EXPECT_EQ(enemy.IsValid(), c.spawns);
        if (!c.spawns)
        {
            EXPECT_EQ(director->GetActiveEnemies().size(), registered);
            continue;
        }
        ASSERT_NE(enemy.Get(), nullptr);
        ASSERT_EQ(director->GetActiveEnemies().size(), registered + 1);
        EXPECT_EQ(director->GetActiveEnemies().back().categoryHash, KyHash::Compute(c.registeredAs));
        EXPECT_TRUE(director->GetActiveEnemies().back().handle == enemy);
        EXPECT_NE(enemy.Get()->GetComponent<KyHealthComponent>(), nullptr) << "a whole character";
        if (std::string(c.name) != "grunt")
        {
            EXPECT_FLOAT_EQ(enemy.Get()->GetPosition().x, at.x) << "stands where it was asked";
            EXPECT_FLOAT_EQ(enemy.Get()->GetPosition().y, at.y);
        }
    }
    EXPECT_EQ(log.Count("Unknown enemy 'no_such_enemy'"), 1);
    EXPECT_EQ(log.Count("Unknown enemy"), 1) << "only the unknown name is logged";
    director->SetSettings(shipped);
}
}  // namespace
