// The AI director's level start and ambient faux aliens: initial and boot
// placement, the level type, the cap of players plus aliens, the flee order and
// the power-up points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/level/KyLevel.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyAiDirectorTestSupport.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

using namespace KyAiDirectorTest;

namespace KyAiDirectorFauxTestLocal
{
// A faux alien as the director sees it: alive, fleeing when told.
struct FakeAlien
{
    KyEntity* entity = nullptr;
    bool fleeing = false;
    int32_t fleeOrders = 0;
};

// Tests steer the director through m_info, m_hasInfo and m_levelType. The listeners set up here
// read these fields when a message arrives, so a test may change them between two calls on the
// same director.
class DirectorFauxTest : public DirectorFixture
{
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // The range must exist before NewAlien asks for an id in it. m_nextId starts at 5000,
        // which leaves room for 1000 aliens per test.
        Mgr()->AddNetworkIdRange("fauxtest", 5000, 5999);
        m_settings.totalactivealiens = 8;
        m_settings.ambientfauxalienspawntime = 1.0f;
        m_settings.ambientfauxalienspawnchance = 50.0f;
        m_settings.ambientfauxalienfleetime = 0.0f;
        // The answer is the address of m_info, not a copy, so later edits to m_info show at the
        // next query. With m_hasInfo false the message still counts as handled but carries a null
        // pointer.
        Listen("QueryFauxDuvevSpawnInfo", [this](KyEntityMessage& m) {
            m.SetArgument<const KyLevelFauxDuvevSpawnInfo*>(m_hasInfo ? &m_info : nullptr);
            return int32_t(kMsgResultHandled);
        });
        Listen("GetLevelType", [this](KyEntityMessage& m) {
            m.SetArgument<int32_t>(m_levelType);
            return int32_t(kMsgResultHandled);
        });
        NewDirector();
        // The helpful-AI factory: the director knows no "faux_duvev" here, so
        // this component of its entity makes the alien.
        auto* factory = new Recording("factory", 0);
        // Every message but the spawn request is refused, so other listeners on the entity are not
        // masked. The position is recorded before the alien is made, and the result handed back is
        // the new alien's network id.
        factory->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() != KyHash::Compute("AiDirector.SpawnHelpfulAI"))
                return int32_t(kMsgResultNotHandled);
            const auto* spawn = m.GetArgument<const simpleSpawnStruct*>();
            m_spawned.push_back(Math::KyVector2(spawn->x, spawn->y));
            m.SetResult<int32_t>(NewAlien(spawn->x, spawn->y)->entity->GetNetworkId());
            return int32_t(kMsgResultHandled);
        };
        m_utility->AddComponent(factory);
    }
    // Builds an entity whose one component answers the health and flee messages from the
    // FakeAlien's own fields. The n-th alien made lands at index n - 1 of m_aliens, which the
    // tests use to address it.
    FakeAlien* NewAlien(float x, float y)
    {
        auto alien = std::make_unique<FakeAlien>();
        // The lambda below keeps this raw pointer. It stays valid when m_aliens grows, because the
        // vector then moves only the unique_ptrs and not the aliens they own.
        FakeAlien* raw = alien.get();
        raw->entity = new KyEntity();
        raw->entity->SetPosition(x, y);
        Mgr()->SetEntityNetworkIdInRange("fauxtest", raw->entity, m_nextId++);
        auto* answers = new Recording("alien", 0);
        answers->m_onMessage = [raw](KyEntityMessage& m) {
            // The result code alone is the answer: handled means alive. A fake alien therefore
            // never dies.
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(kMsgResultHandled);
            if (m.GetId() == KyHash::Compute("FauxDuvev.QueryFleeMode"))
                return int32_t(raw->fleeing ? kMsgResultHandled : kMsgResultNotHandled);
            if (m.GetId() == KyHash::Compute("FauxDuvev.SetFleeMode"))
            {
                raw->fleeing = m.GetArgument<bool>();
                // Counts each order, even one that repeats the current state, so a test can tell a
                // second order from a flag that merely stayed set.
                ++raw->fleeOrders;
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        raw->entity->AddComponent(answers);
        m_entities.push_back(raw->entity->GetHandle());
        m_aliens.push_back(std::move(alien));
        return raw;
    }
    // Registers bare entities without a component or a set position. That is enough where only the
    // number of players matters.
    void AddPlayers(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            auto* player = new KyEntity();
            m_entities.push_back(player->GetHandle());
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        }
    }

    KyLevelFauxDuvevSpawnInfo m_info;
    bool m_hasInfo = true;
    int32_t m_levelType = 0;
    int32_t m_nextId = 5000;
    // One entry per spawn request, in request order. The list grows across calls until a test
    // clears it, so the sizes checked are running totals.
    std::vector<Math::KyVector2> m_spawned;
    std::vector<std::unique_ptr<FakeAlien>> m_aliens;
};
}  // namespace KyAiDirectorFauxTestLocal

using namespace KyAiDirectorFauxTestLocal;

TEST_F(DirectorFauxTest, ALevelOfTypeTwoStartsWithoutAliensButRollsItsAmbientTarget)
{
    // A second value of 0 leaves nothing to chance: the tests expect exactly the first value, here
    // 3 initial aliens and an ambient target of 2.
    m_info.initial = {3, 0};
    m_info.ambient = {2, 0};
    m_info.groupSpawnChances = {3.0f, -1.0f, 1.0f};
    m_levelType = 2;
    m_director->SpawnInitialFauxAliens();
    EXPECT_TRUE(m_spawned.empty());
    EXPECT_EQ(m_director->GetMaxAmbientFauxAliens(), 2);
    // The negative chance counts as 0, and the rest is divided by the sum: 3 + 0 + 1 = 4 gives
    // 3/4, 0 and 1/4.
    EXPECT_EQ(m_director->GetFauxDuvevCountWeights(), (std::vector<float>{0.75f, 0.0f, 0.25f}));

    // Same director and same values. Only the level type differs, so the three aliens that now
    // come show that type 2 held them back.
    m_levelType = 0;
    m_director->SpawnInitialFauxAliens();
    EXPECT_EQ(m_spawned.size(), 3u);
    EXPECT_EQ(m_director->GetFauxAliens().size(), 3u);

    // Without the level's values nothing comes and nothing is targeted.
    m_hasInfo = false;
    // The size stays at the 3 of the call before, while the target and the weights are cleared
    // rather than kept from the earlier roll.
    m_director->SpawnInitialFauxAliens();
    EXPECT_EQ(m_spawned.size(), 3u);
    EXPECT_EQ(m_director->GetMaxAmbientFauxAliens(), 0);
    EXPECT_TRUE(m_director->GetFauxDuvevCountWeights().empty());
}

TEST_F(DirectorFauxTest, InitialAliensStandFourToEightUnitsEitherSideOfTheViewCentre)
{
    struct Case
    {
        int32_t boot;
        float lo, hi;
    } cases[] = {{0, 4.0f, 8.0f}, {3, 1.0f, 4.0f}};
    // With boot 0 the level's 40 aliens come, 4 to 8 units from the centre. With boot 3 that
    // number replaces the 40 and the band narrows to 1 to 4 units.
    for (const Case& c : cases)
    {
        m_spawned.clear();
        m_settings.initbootfauxaliens = c.boot;
        m_info.initial = {40, 0};
        // The view is moved off the origin so that a placement measured from x = 0 instead of the
        // view centre would fall outside the band.
        m_camera.SetPosition(10.0f, 0.0f);
        m_director->SpawnInitialFauxAliens();
        ASSERT_EQ(m_spawned.size(), c.boot > 0 ? size_t(c.boot) : 40u);
        bool left = false, right = false;
        for (const Math::KyVector2& p : m_spawned)
        {
            const float d = std::fabs(p.x - 10.0f);
            EXPECT_GE(d, c.lo - 1e-4f);
            EXPECT_LE(d, c.hi + 1e-4f);
            left = left || p.x < 10.0f;
            right = right || p.x > 10.0f;
        }
        // Forty even draws practically never land on one side, but three do so in one case out of
        // four, so both sides are demanded only of the large batch.
        if (c.boot == 0)
        {
            EXPECT_TRUE(left && right);
        }
    }
    // Not the host: nothing.
    m_users.m_host = false;
    m_spawned.clear();
    // Three are asked for outright, so an empty list can only come from not being the host.
    m_director->SpawnOnscreenFauxAliens(3, false);
    EXPECT_TRUE(m_spawned.empty());
}

TEST_F(DirectorFauxTest, AliensStandOnTheFloorBelowTheirSpawnPoint)
{
    m_info.initial = {1, 0};
    KyCollisionInterface* actor = NewActor(Math::KyVector2(0.0f, 0.0f), false);
    // The box is centred at y 3.5 with a half height of 0.5. As y grows downwards, its top lies at
    // 3.0, and the alien is expected half a unit above that, at 2.5.
    KyPhysicsShapeDefinition floor = Box(50.0f, 0.5f, {0.0f, 3.5f});
    floor.m_categoryBits = 1;
    ASSERT_FALSE(actor->AddVolume(new KyPhysicsTest::RecordingVolume("floor", nullptr), 7, floor).IsEmpty());
    m_director->SpawnInitialFauxAliens();
    ASSERT_EQ(m_spawned.size(), 1u);
    EXPECT_NEAR(m_spawned[0].y, 3.0f - 0.5f, 1e-3f);
}

TEST_F(DirectorFauxTest, PlayersAndAliensStayWithinTheTotalAndTheFarthestFleeFirstOncePerSecond)
{
    AddPlayers(2);
    m_settings.totalactivealiens = 4;
    // No initial aliens, so this call only rolls the ambient target of 3 and the index of each
    // alien below is known.
    m_info.initial = {0, 0};
    m_info.ambient = {3, 0};
    m_director->SpawnInitialFauxAliens();
    // Four made through the factory, then moved to known spots.
    m_director->SpawnAmbientFauxAliens(4);
    ASSERT_EQ(m_director->GetFauxAliens().size(), 4u);
    // The distances from x = 0 are 1, 6, 3 and 9. Creation order and distance order differ, so
    // fleeing by list position would pick the wrong pair.
    for (size_t i = 0; i < 4; ++i)
        m_aliens[i]->entity->SetPosition(std::vector<float>{1.0f, -6.0f, 3.0f, 9.0f}[i], 0.0f);
    // The first surplus is dealt with at once. Only the orders after it have to wait out the
    // second.
    m_director->UpdateAmbientFauxAliens(0.1f);
    // min(3, 4 - 2) = 2 may stay: the two farthest (9 and -6) flee.
    EXPECT_TRUE(m_aliens[3]->fleeing);
    EXPECT_TRUE(m_aliens[1]->fleeing);
    EXPECT_FALSE(m_aliens[0]->fleeing);
    EXPECT_FALSE(m_aliens[2]->fleeing);
    // No second order within the second, even with one more alien.
    m_aliens[3]->fleeing = false;
    m_director->UpdateAmbientFauxAliens(0.5f);
    EXPECT_EQ(m_aliens[3]->fleeOrders, 1);
    // 0.5 + 0.6 = 1.1 seconds have now passed since the first order. Alien 3 was set back to not
    // fleeing, so it is the farthest candidate again and gets its second order.
    m_director->UpdateAmbientFauxAliens(0.6f);
    EXPECT_EQ(m_aliens[3]->fleeOrders, 2);
    EXPECT_EQ(m_aliens[0]->fleeOrders, 0);
}

TEST_F(DirectorFauxTest, AFailedAmbientRollRaisesTheChanceUntilOneSucceeds)
{
    m_info.ambient = {3, 0};
    // So small a chance makes the first roll fail almost surely, which gives the loop failed rolls
    // to compare.
    m_settings.ambientfauxalienspawnchance = 0.001f;
    m_director->SpawnInitialFauxAliens();
    float chance = m_director->GetAmbientFauxDuvevSpawnChance();
    int32_t rolls = 0;
    // The bound turns a chance that never rises into a failed assertion instead of an endless
    // loop.
    while (m_spawned.empty() && rolls < 1000000)
    {
        // One second equals the ambient spawn time from SetUp, so each pass reaches a roll.
        m_director->UpdateAmbientFauxAliens(1.0f);
        ++rolls;
        // The comparison is left out after the successful roll, because success puts the chance
        // back to the configured 0.001.
        if (m_spawned.empty())
        {
            EXPECT_GT(m_director->GetAmbientFauxDuvevSpawnChance(), chance);
            chance = m_director->GetAmbientFauxDuvevSpawnChance();
        }
    }
    ASSERT_FALSE(m_spawned.empty());
    EXPECT_FLOAT_EQ(m_director->GetAmbientFauxDuvevSpawnChance(), 0.001f);
    // Beyond the view's edges, at its top.
    for (const Math::KyVector2& p : m_spawned)
        EXPECT_TRUE(p.x <= -10.0f + 2.0f + 1e-4f || p.x >= 10.0f - 2.0f - 1e-4f) << p.x;
}

TEST_F(DirectorFauxTest, NoPowerupPointIsUsedTwice)
{
    m_settings.initialpowerupspawns = {10, 0};
    // The template does not exist, so nothing can be built from it. The test looks only at how
    // often the points are asked for.
    m_settings.powerupspawns = {KyAiPowerupSpawn{KyStringFixed<64>("nosuchtemplate"), 1}};
    int32_t asked = 0;
    Listen("FindPowerupSpawns", [&asked](KyEntityMessage& m) {
        ++asked;
        for (int32_t i = 0; i < 3; ++i)
            KyPowerupSpawnMessage::AddPowerupSpawn(m, Math::KyVector2(float(i), 0.0f), uint32_t(i + 1));
        return int32_t(kMsgResultHandled);
    });
    m_director->SpawnInitialPowerups();
    // One query serves all ten power-ups. Asking again for each would allow a point to be handed
    // out twice.
    EXPECT_EQ(asked, 1);
    // Ten asked of three points: each point once, whatever the draws.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u})
    {
        KyRandNumManager::GetInstance()->SetSeed(seed);
        std::vector<int32_t> chosen = KyAiDirectorLocal::ChoosePowerupPoints({1, 2, 3}, 10);
        // The draw order depends on the seed, so the indices are sorted before comparing.
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(chosen, (std::vector<int32_t>{0, 1, 2})) << seed;
    }
    // The result holds indices into the list, not its values. A point with value 0 is never drawn,
    // so three asked for still give only index 1, and a list of zeros gives none.
    EXPECT_EQ(KyAiDirectorLocal::ChoosePowerupPoints({0, 5, 0}, 3), (std::vector<int32_t>{1}));
    EXPECT_TRUE(KyAiDirectorLocal::ChoosePowerupPoints({0, 0}, 3).empty());
    EXPECT_EQ(KyAiDirectorLocal::ChoosePowerupPoints({4, 4}, 1).size(), 1u);
}

// A power-up placed at level start stays at its spawn point: the ground follow
// its template asks for is switched off.
TEST_F(DirectorFauxTest, APowerupPlacedAtLevelStartDoesNotFollowTheGround)
{
    // The template below contains a collision component, so its create and clone functions have to
    // be registered before anything is spawned from it.
    KyComponentFactory::RegisterCreateFunction("collision", &KyComponentCollision::Create);
    KyComponentFactory::RegisterCloneFunction("collision", &KyComponentCollision::Clone);
    KyPickupTest::Templates templates;
    // The template sets usegroundz to true, so the false checked at the end must come from the
    // placement and not from a default.
    templates.Add("powerup", "<t><entity name='powerup'><collision serial='1'><usegroundz>true</usegroundz>"
                             "<body><dynamic>true</dynamic></body></collision></entity></t>");
    KyPickupTest::Layers layers;
    KyGameUserBase user;
    user.m_peerId.value = 42;
    m_users.m_users[0] = &user;
    KyGameSessionReplicationManager replication;
    replication.SetGameUserManager(&m_users);
    KyGameServices& services = KyGameServices::Get();
    // The services hold plain pointers to locals of this test, which is why they are set back to
    // null further down.
    services.m_levelTemplates = &templates;
    services.m_layerManager = &layers;
    services.m_replicationManager = &replication;
    Mgr()->AddNetworkIdRange("DynamicEntities", 6001, 10000);
    m_settings.initialpowerupspawns = {1, 0};
    m_settings.powerupspawns = {KyAiPowerupSpawn{KyStringFixed<64>("powerup"), 1}};
    Listen("FindPowerupSpawns", [](KyEntityMessage& m) {
        KyPowerupSpawnMessage::AddPowerupSpawn(m, Math::KyVector2(2.0f, 1.0f), 1);
        return int32_t(kMsgResultHandled);
    });
    m_director->SpawnInitialPowerups();
    KyEntity* powerup = Mgr()->GetEntityByName("powerup").Get();
    // The pointers are cleared before the first ASSERT. A failing ASSERT leaves the test at once,
    // and the services would then keep pointing at destroyed locals.
    services.m_levelTemplates = nullptr;
    services.m_layerManager = nullptr;
    services.m_replicationManager = nullptr;
    m_users.m_users[0] = nullptr;
    ASSERT_NE(powerup, nullptr);
    const auto* collision = powerup->GetComponent<KyComponentCollision>();
    ASSERT_NE(collision, nullptr);
    EXPECT_FALSE(collision->IsUsingGroundZ());
}
