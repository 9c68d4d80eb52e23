/*
 * Checks how spawn points are weighted and how the spawn messages carry requests out and results
 * back. The enemy and power-up searches collect entries that subscribers add during the dispatch,
 * while a spawn request returns one handle through the message. Weights are first checked by
 * calling ComputeSpawnWeight directly and then through a whole search with a reference entity. The
 * rows at the end cover the drop and lightning rod payloads and which senders create the manager.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KySpawnMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;

namespace
{
using KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo;

class SpawnMessageTest : public CatalogueFixture
{
};

// One spawn point to be weighed against the shared search info.
struct WeightCase
{
    const char* label;
    Math::KyVector2 position;
    float movement;
    float expected;  // negative: does not answer
};
}  // namespace

TEST_F(SpawnMessageTest, SpawnPointWeightsFollowDistanceMovementAndAvoidPoint)
{
    // Radius 15: r^2 + 1 = 226.
    tFindEnemySpawnsInfo info(Math::KyVector2(0.0f, 0.0f), 15.0f);
    // A point here, or within rounding of it, weighs 1 whatever its distance or side, so it stays
    // available as a last choice.
    info.avoidPoint = Math::KyVector2(5.0f, 5.0f);
    // The weight is 100 plus up to 50 for closeness, 1 - d^2 / 226. At (3, 4) d^2 is 25, giving
    // 100 + 50 * 201 / 226, about 144.47, and about 288.94 when doubled. Doubling applies when the
    // point lies on the side the movement comes from. At the radius the closeness is 1 / 226, so
    // the weight is about 100.22; with movement above 4.5 the share turns round and gives about
    // 149.78.
    const std::vector<WeightCase> cases = {
        {"at the centre, still", {0.0f, 0.0f}, 0.0f, 150.0f},
        {"at the radius, still", {0.0f, 15.0f}, 0.0f, 100.0f + 50.0f * (1.0f - 225.0f / 226.0f)},
        {"beyond the radius", {0.0f, 15.01f}, 0.0f, -1.0f},
        {"movement 4.5 still favours near points", {0.0f, 15.0f}, 4.5f, 100.0f + 50.0f * (1.0f - 225.0f / 226.0f)},
        {"movement above 4.5 favours far points", {0.0f, 15.0f}, 4.6f, 100.0f + 50.0f * (225.0f / 226.0f)},
        {"right of centre, moving left: doubled", {3.0f, 4.0f}, -1.0f, 2.0f * (100.0f + 50.0f * (1.0f - 25.0f / 226.0f))},
        {"left of centre, moving left: not doubled", {-3.0f, 4.0f}, -1.0f, 100.0f + 50.0f * (1.0f - 25.0f / 226.0f)},
        {"left of centre, moving right: doubled", {-3.0f, 4.0f}, 1.0f, 2.0f * (100.0f + 50.0f * (1.0f - 25.0f / 226.0f))},
        {"the avoid point keeps 1", {5.0f, 5.0f}, -1.0f, 1.0f},
        {"nearly the avoid point keeps 1", {5.000001f, 5.0f}, 0.0f, 1.0f},
    };
    for (const WeightCase& c : cases)
    {
        // The last two arguments are empty here, so the sign of the movement alone decides the
        // doubling.
        const float weight = KyFindEnemySpawnsMessage::ComputeSpawnWeight(info, c.movement, c.position, nullptr, 0);
        // Any negative weight means no answer, so only the sign is compared. The accepted cases
        // need a tolerance because their expected values are computed in float.
        if (c.expected < 0.0f)
            EXPECT_LT(weight, 0.0f) << c.label;
        else
            EXPECT_NEAR(weight, c.expected, 1e-3f) << c.label;
    }
}

TEST_F(SpawnMessageTest, ReferenceEntitiesDoubleSpawnPointsBetweenThemAndTheCentre)
{
    KyEntity* reference = new KyEntity();
    // On the x axis, so that (4, 0) lies between this entity and the centre and (-4, 0) on the
    // opposite side.
    reference->SetPosition(10.0f, 0.0f);
    Listen("FindEnemySpawns");
    // The first two points are both 4 from the centre and share a base weight, so only their side
    // can make them differ. The third is 40 away, outside the radius of 15, and must not be
    // stored.
    m_answer = [](KyEntityMessage& message) {
        KyFindEnemySpawnsMessage::AddEnemySpawn(message, Math::KyVector2(4.0f, 0.0f), 2, 7, "between");
        KyFindEnemySpawnsMessage::AddEnemySpawn(message, Math::KyVector2(-4.0f, 0.0f), 2, 7, "behind");
        KyFindEnemySpawnsMessage::AddEnemySpawn(message, Math::KyVector2(40.0f, 0.0f), 2, 7, "far");
        return int32_t(kMsgResultHandled);
    };
    tFindEnemySpawnsInfo info(Math::KyVector2(0.0f, 0.0f), 15.0f);
    info.referenceEntities.push_back(reference->GetHandle());
    // A movement that alone would double the point behind: references win.
    KyFindEnemySpawnsMessage::Send(info, 1.0f);
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(info.results.size(), 2u);
    // The squared distance is 16, so the base is about 146.46 and the doubled weight about 292.92.
    const float base = 100.0f + 50.0f * (1.0f - 16.0f / 226.0f);
    EXPECT_STREQ(info.results[0].name.CStr(), "between");
    EXPECT_NEAR(info.results[0].weight, 2.0f * base, 1e-3f);
    EXPECT_EQ(info.results[0].kind, 2);
    EXPECT_EQ(info.results[0].entityValue, 7);
    EXPECT_NEAR(info.results[1].weight, base, 1e-3f);
}

TEST_F(SpawnMessageTest, RequestSpawnEnemyCarriesItsFieldsAndReturnsTheSpawnedEnemy)
{
    KyEntity* enemy = new KyEntity();
    Listen("RequestSpawnEnemy");
    std::string seen;
    // The tick check has to come first: a refused request must neither touch seen nor hand back an
    // enemy.
    m_answer = [&](KyEntityMessage& message) {
        if (KyRequestSpawnEnemyMessageDefs::RefuseInWorldTick(message))
            return int32_t(kMsgResultNotHandled);
        // Reads the fields through the getters in an order of its own: the second name is the last
        // argument of Send but third here. Only x of the position is compared.
        seen = Join(KyRequestSpawnEnemyMessageDefs::GetCategoryName(message),
                    KyRequestSpawnEnemyMessageDefs::GetCount(message),
                    KyRequestSpawnEnemyMessageDefs::GetSecondName(message),
                    KyRequestSpawnEnemyMessageDefs::GetRespectCategoryLimit(message),
                    KyRequestSpawnEnemyMessageDefs::GetHostOnly(message),
                    KyRequestSpawnEnemyMessageDefs::GetPosition(message).x,
                    KyRequestSpawnEnemyMessageDefs::GetOptions(message));
        // The reply goes back inside the message, and Send returns it to the caller.
        KyRequestSpawnEnemyMessageDefs::SetSpawnedEnemy(enemy->GetHandle(), message);
        return int32_t(kMsgResultHandled);
    };
    const KyEntityHandle spawned =
        KyRequestSpawnEnemyMessageDefs::Send("grunt", 3, true, false, Math::KyVector2(6.0f, 1.0f), 9u, "boss");
    EXPECT_EQ(seen, "grunt,3,boss,true,false,6,9");
    EXPECT_EQ(spawned.GetIndex(), enemy->GetHandle().GetIndex());

    // Sent while the world ticks: refused with the error, nothing spawned.
    seen.clear();
    Mgr()->SetInWorldTick(true);
    const KyEntityHandle refused =
        KyRequestSpawnEnemyMessageDefs::Send("grunt", 1, false, false, Math::KyVector2(), 0u, "");
    // Has to be reset before the last send, which would otherwise be refused for the tick and not
    // for want of a listener.
    Mgr()->SetInWorldTick(false);
    EXPECT_TRUE(refused.IsNull());
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(m_log.Count("Request spawn enemy message cannot require a thread-safe handler"), 1);

    // Nobody listening: the null handle.
    Mgr()->UnSubscribeToMsg(Listener(), KyHash::Compute("RequestSpawnEnemy"));
    EXPECT_TRUE(KyRequestSpawnEnemyMessageDefs::Send("grunt", 1, false, false, Math::KyVector2(), 0u, "").IsNull());
}

TEST_F(SpawnMessageTest, PowerupSpawnsSumTheirWeights)
{
    // Three entries left over from the caller, so that the empty vector shows the search clears
    // its output even when nobody answers.
    std::vector<KyPowerupSpawnMessage::tSpawnInfo> spawns(3);
    EXPECT_EQ(KyPowerupSpawnMessage::FindPowerupSpawns(spawns), 0u);
    EXPECT_TRUE(spawns.empty());

    Listen("FindPowerupSpawns");
    m_answer = [&](KyEntityMessage& message) {
        KyPowerupSpawnMessage::AddPowerupSpawn(message, Math::KyVector2(1.0f, 2.0f), 4);
        KyPowerupSpawnMessage::AddPowerupSpawn(message, Math::KyVector2(3.0f, 2.0f), 6);
        return int32_t(kMsgResultHandled);
    };
    // The return value is the total, 4 + 6 = 10, while the vector keeps the separate entries in
    // the order they were added.
    EXPECT_EQ(KyPowerupSpawnMessage::FindPowerupSpawns(spawns), 10u);
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[1].weight, 6u);
}

TEST_F(SpawnMessageTest, CatalogueRows)
{
    const KyEntityHandle self = Listener();
    // Handles and hashes are compared inside the readers and show up as true; the other fields are
    // printed. The final 2 therefore pins the numeric value of kRodStrike.
    ExpectRows({
        {"drop event", "CTriggerDropEvent", [&] { KyTriggerDropEventMessageDefs::Send(self, 14, 1.0f, true); },
         [&](KyEntityMessage& m) {
             auto* d = m.GetArgument<KyTriggerDropEventMessageDefs::TriggerDropEventData*>();
             return Join(d->source == self, d->dropType, d->amountFactor, d->honourPickupSuppression);
         },
         "true,14,1,true"},
        {"lightning rod", "InformLightningRodState",
         [&] { KyInformLightningRodStateMessage::Send(self, KyHash("rod"), KyInformLightningRodStateMessage::kRodStrike); },
         [&](KyEntityMessage& m) {
             auto* d = m.GetArgument<KyInformLightningRodStateMessage::tInformInfo*>();
             return Join(d->target == self, d->rodId == KyHash("rod"), d->state);
         },
         "true,true,2"},
    });

    // The rod and state are filled in, so it is the null target that has to stop the message.
    ExpectSilent({
        {"rod, null target", "InformLightningRodState",
         [] { KyInformLightningRodStateMessage::Send(KyEntityHandle(), KyHash("rod"), 1); }},
    });
}

TEST(SpawnMessageNoManager, OnlyTheSearchesThatMayCreateTheManagerDoSo)
{
    // The last value of a row tells whether the call is expected to create the manager: true for
    // the first three, false for the power-up search. Created or not, with nobody subscribed the
    // request gives a null handle and the power-up search a total of 0.
    ExpectWithoutManager({
        {"enemy spawns", [] { tFindEnemySpawnsInfo info(Math::KyVector2(), 1.0f); KyFindEnemySpawnsMessage::Send(info, 0.0f); }, true},
        {"spawn request", [] { EXPECT_TRUE(KyRequestSpawnEnemyMessageDefs::Send("a", 1, false, false, Math::KyVector2(), 0, "").IsNull()); }, true},
        {"drop event", [] { KyTriggerDropEventMessageDefs::Send(KyEntityHandle(), 6, 1.0f, false); }, true},
        {"power-up spawns", [] { std::vector<KyPowerupSpawnMessage::tSpawnInfo> s; EXPECT_EQ(KyPowerupSpawnMessage::FindPowerupSpawns(s), 0u); }, false},
    });
}
