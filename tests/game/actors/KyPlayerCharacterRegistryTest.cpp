/*
 * Checks the player registry behind KyGameEntityUtils, together with the player queries, pickup
 * messages and reward draw that sit around it. The fixture links four users, their profiles and a
 * difficulty table through KyGameServices, so that a query can go from an entity's player index to
 * its user, that user's profile and a table row. Registry and services are shared state that
 * outlives a test, which is why set-up and tear-down both reset the registry and tear-down also
 * resets the services. The random test stands outside the fixture and relies on reseeding instead.
 */
#include "game/actors/KyPlayerCharacterRegistry.h"

#include <gtest/gtest.h>

#include "engine/core/KyRandNumManager.h"
#include "game/data/KyDropRateUtils.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/profile/KyGameUserProfile.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
class PlayerRegistryTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameEntityUtils::ClearPlayerCharacters();
        for (int i = 0; i < 4; ++i)
        {
            // User i gets profile i and session index i, so a test that changes m_profiles[1]
            // affects the player made by NewPlayer(1).
            m_profiles[i].SetValid(true);
            m_users[i].m_profile = &m_profiles[i];
            m_users[i].m_sessionPlayerIndex = i;
            m_userManager.m_users[i] = &m_users[i];
        }
        // The services keep plain pointers to members of this fixture, so they have to be reset
        // before the fixture is destroyed.
        KyGameServices::Get().m_userManager = &m_userManager;
        // The array is handed over as a bare pointer without its length of three. A category past
        // the last row must therefore be caught by the lookup.
        KyGameServices::Get().m_difficultySettings = m_difficulty;
    }
    void TearDown() override
    {
        // Registry entries point at components (the health pointer, for one), so they are dropped
        // before the base fixture is taken down.
        KyGameEntityUtils::ClearPlayerCharacters();
        // Assigning a default object resets all the service pointers at once, including those a
        // single test has changed.
        KyGameServices::Get() = KyGameServices();
        EntityFixture::TearDown();
    }
    // Builds a player that is not yet registered: InitializeComponents is not called, so the tests
    // decide when an entity enters the registry. The index may lie outside 0 to 3, which the test
    // of the fifth player uses.
    KyEntity* NewPlayer(int32_t playerIndex)
    {
        auto* entity = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(playerIndex);
        entity->AddComponent(control);
        entity->AddComponent(new KyHealthComponent());
        return entity;
    }
    // Gives the handle indices in registry order, so one comparison covers membership, order and
    // duplicates.
    std::vector<int32_t> RegisteredIndices()
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < players.count; ++i)
            indices.push_back(players.handles[i].GetIndex());
        return indices;
    }

    KyGameUserManagerBase m_userManager;
    KyGameUserBase m_users[4];
    KyGameUserProfile m_profiles[4];
    // The first and third columns are percentages and the second is used as it stands: the last
    // row, {250, 3, 40}, is expected back as scale 2.5, value 3.0 and score bonus 0.4.
    KyDifficultySettingsEntry m_difficulty[3] = {{50.0f, 1.0f, 0.0f}, {100.0f, 2.0f, 10.0f}, {250.0f, 3.0f, 40.0f}};
};
}  // namespace

TEST_F(PlayerRegistryTest, SlotsAreFoundOnlyOnceKnownAndRemovalKeepsOrder)
{
    KyEntity* a = NewPlayer(0);
    KyEntity* b = NewPlayer(1);
    KyEntity* c = NewPlayer(2);
    KyEntity* d = NewPlayer(3);
    KyGameEntityUtils::RegisterPlayerCharacter(a->GetHandle());
    KyGameEntityUtils::RegisterPlayerCharacter(b->GetHandle());
    KyGameEntityUtils::RegisterPlayerCharacter(b->GetHandle());  // twice: once
    // The control of b already carries index 1, but a slot lookup goes by what
    // SetPlayerCharacterSlot has recorded, so registration alone finds nothing.
    EXPECT_TRUE(KyGameEntityUtils::GetPlayerEntityHandle(1).IsNull());
    EXPECT_EQ(KyGameEntityUtils::SetPlayerCharacterSlot(b->GetHandle(), 1), 1);
    EXPECT_EQ(KyGameEntityUtils::GetPlayerEntityHandle(1), b->GetHandle());
    EXPECT_EQ(KyGameEntityUtils::GetPlayerEntity(1), b);
    // A character given its slot first is registered by it.
    KyGameEntityUtils::SetPlayerCharacterSlot(c->GetHandle(), 2);
    // Three entries: b counts once despite two registrations and a slot call, and d is missing
    // because creating a player does not register it.
    EXPECT_EQ(RegisteredIndices(),
              (std::vector<int32_t>{a->GetHandle().GetIndex(), b->GetHandle().GetIndex(), c->GetHandle().GetIndex()}));
    // The entry holds pointers to the entity's components. NewPlayer adds no state machine, so
    // that pointer stays null and users of an entry must allow for it.
    const KyPlayerCharacterEntry* entry = KyGameEntityUtils::FindPlayerCharacterEntry(2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->health, c->GetComponent<KyHealthComponent>());
    EXPECT_EQ(entry->stateMachine, nullptr);

    // Removing the second of four closes the gap: the later ones keep their order.
    KyGameEntityUtils::SetPlayerCharacterSlot(d->GetHandle(), 3);
    KyGameEntityUtils::UnregisterPlayerCharacter(b->GetHandle());
    EXPECT_EQ(RegisteredIndices(), (std::vector<int32_t>{a->GetHandle().GetIndex(), c->GetHandle().GetIndex(),
                                                         d->GetHandle().GetIndex()}));
    // Slots are not renumbered when the list closes up: c moves from third to second place but is
    // still found under slot 2, while slot 1 is now empty.
    EXPECT_TRUE(KyGameEntityUtils::GetPlayerEntityHandle(1).IsNull());
    EXPECT_EQ(KyGameEntityUtils::GetPlayerEntity(2), c);
    EXPECT_TRUE(KyGameEntityUtils::GetPlayerEntityHandle(4).IsNull());
    EXPECT_EQ(KyGameEntityUtils::GetPlayerEntity(4), nullptr);

    // A refreshed handle keeps its place and takes the new network id.
    KyEntityHandle renamed = c->GetHandle();
    // This changes a copy; the registry sees the new id only through the refresh call below.
    renamed.SetNetworkId(10003);
    KyGameEntityUtils::RefreshPlayerCharacterHandle(renamed);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // A count still at 3 shows that the refresh replaced c's entry and did not append another. The
    // assertion also guards the read of handles[1].
    ASSERT_EQ(players.count, 3);
    EXPECT_EQ(players.handles[1].GetNetworkId(), 10003);
    EXPECT_EQ(KyGameEntityUtils::GetPlayerEntityHandle(2).GetNetworkId(), 10003);
}

// The fifth player is dropped with one log line, and the four before it keep their slots.
TEST_F(PlayerRegistryTest, FourSlotsAndAFifthIsRefused)
{
    KyEntity* players[5];
    for (int i = 0; i < 5; ++i)
    {
        players[i] = NewPlayer(i);
        KyGameEntityUtils::SetPlayerCharacterSlot(players[i]->GetHandle(), i);
    }
    EXPECT_EQ(RegisteredIndices().size(), 4u);
    EXPECT_EQ(m_log.Count("More than 4 player characters"), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(KyGameEntityUtils::GetPlayerEntity(i), players[i]);
}

// The player here is never registered, so these answers come from the entity's own control
// component and not from the registry.
TEST_F(PlayerRegistryTest, PlayerQueriesAndDifficulty)
{
    KyEntity* p = NewPlayer(1);
    KyEntity* other = new KyEntity();
    EXPECT_EQ(KyGameEntityUtils::GetPlayerIndex(p->GetHandle()), 1);
    EXPECT_TRUE(KyGameEntityUtils::IsPlayerEntity(p->GetHandle()));
    EXPECT_FALSE(KyGameEntityUtils::IsPlayerEntity(other->GetHandle()));
    EXPECT_EQ(KyGameEntityUtils::GetPlayerIndex(other->GetHandle()), -1);
    EXPECT_EQ(KyGameEntityUtils::GetEntityPlayerSlot(nullptr), -1);

    // Categories 3 and -1 have no row and give zeros; they are not clamped to the nearest row.
    const struct
    {
        int32_t difficulty;
        float scale, value, scoreBonus;
    } cases[] = {{0, 0.5f, 1.0f, 0.0f},
                 {1, 1.0f, 2.0f, 0.1f},
                 {2, 2.5f, 3.0f, 0.4f},
                 {3, 0.0f, 0.0f, 0.0f},
                 {-1, 0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        m_profiles[1].SetDifficultyCategory(static_cast<uint32_t>(c.difficulty));
        EXPECT_FLOAT_EQ(KyGameEntityUtils::GetDifficultyScale(p->GetHandle()), c.scale) << c.difficulty;
        EXPECT_FLOAT_EQ(KyGameEntityUtils::GetDifficultyValue(p->GetHandle()), c.value) << c.difficulty;
        EXPECT_FLOAT_EQ(KyGameEntityUtils::GetDifficultyScoreBonus(p->GetHandle()), c.scoreBonus) << c.difficulty;
    }
    m_profiles[1].SetDifficultyCategory(1);
    // Category 1 is a valid row that gave 1.0 and 0.1 above, so the zeros now can only come from
    // the missing table.
    KyGameServices::Get().m_difficultySettings = nullptr;
    EXPECT_EQ(KyGameEntityUtils::GetDifficultyScale(p->GetHandle()), 0.0f);
    EXPECT_EQ(KyGameEntityUtils::GetDifficultyScoreBonus(p->GetHandle()), 0.0f);
    EXPECT_EQ(KyGameEntityUtils::GetDifficultyScoreBonus(other->GetHandle()), 0.0f);

    // Removed entities are no players any more.
    const KyEntityHandle handle = p->GetHandle();
    p->Destroy();
    EXPECT_EQ(KyGameEntityUtils::GetPlayerIndex(handle), -1);
    EXPECT_FALSE(KyGameEntityUtils::IsPlayerEntity(handle));
}

TEST_F(PlayerRegistryTest, LocalPlayersAndBoostNames)
{
    KyEntity* local = NewPlayer(0);
    KyEntity* remote = NewPlayer(1);
    KyEntity* leaving = NewPlayer(2);
    for (KyEntity* e : {local, remote, leaving})
        KyGameEntityUtils::RegisterPlayerCharacter(e->GetHandle());
    // User 1 sits at another machine and user 2 is leaving. Either is enough to drop a player from
    // the local list, which leaves user 0.
    m_users[1].m_local = false;
    m_users[2].m_leaving = true;
    KyPlayerHandleArray out;
    // A stale count of 3 goes in to show that the call starts the list afresh and does not append
    // to it.
    out.count = 3;
    KyGameEntityUtils::GetLocalPlayerCharacters(out);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.handles[0], local->GetHandle());

    // The part between "node" and "_alienbuff" reappears after "missionboostpickup_". A node name
    // without that suffix finds no pickup.
    EXPECT_STREQ(KyGameEntityUtils::GetMissionBoostPickupName("nodeplus10jump_alienbuff"),
                 "missionboostpickup_plus10jump");
    EXPECT_STREQ(KyGameEntityUtils::GetMissionBoostPickupName("nodeplus10jump"), "");
    EXPECT_EQ(KyGameEntityUtils::GetMissionBoostPickupCount(), 5);
    EXPECT_STREQ(KyGameEntityUtils::GetMissionBoostPickupNames()[4], "missionboostpickup_plus10deflect");
}

// Covers two ways of delivery: the friendly fire message goes straight to the entity passed in,
// while the pickup message names no receiver and arrives through a subscription.
TEST_F(PlayerRegistryTest, FriendlyFireAndPickupsReachTheirReceivers)
{
    KyEntity* p = NewPlayer(0);
    // InformPickupTakenKind5 is given just a value, so the position and player index in its
    // message must come from the registered player. The coordinates make that visible.
    p->SetPosition(12.0f, 34.0f);
    KyGameEntityUtils::RegisterPlayerCharacter(p->GetHandle());
    m_profiles[0].SetFriendlyFireEnabled(true);
    uint8_t friendlyFire = 0;
    KyPickupTakenInfo taken;
    float takenX = 0.0f;
    // Starts at a value that is no player index, so the 0 expected at the end proves that the
    // message arrived.
    int32_t takenBy = -9;
    auto* probe = new RecordingComponent("probe", 5);
    // The locals are captured by reference, and the two ids tested here are the only ones that
    // write to them.
    probe->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("ActivateFriendlyFireVolume"))
            friendlyFire = m.GetArgument<uint8_t>();
        if (m.GetId() == KyHash::Compute("InformPickupTaken"))
        {
            taken = m.GetArgument<KyPickupTakenInfo>();
            takenX = taken.position[0];
            takenBy = m.GetResult<int32_t>();
        }
        return int32_t(kMsgResultHandled);
    };
    auto* listener = new KyEntity();
    listener->AddComponent(probe);
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("InformPickupTaken"));
    KyGameEntityUtils::ActivateFriendlyFireVolume(listener, 0);
    EXPECT_EQ(friendlyFire, 1);
    KyGameEntityUtils::InformPickupTakenKind5(25);
    EXPECT_EQ(taken.kind, 5);
    EXPECT_EQ(taken.value, 25);
    EXPECT_EQ(takenX, 12.0f);
    EXPECT_EQ(takenBy, 0);
}

TEST(RandomItemTest, ThirdsOfOneDraw)
{
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    // The same seed is set twice, so the RandUnit call further down repeats the draw that the
    // function used.
    random->Reseed(99);
    const uint32_t before = random->GetDrawCount();
    const int32_t value = KyDropRateUtils::ChooseRandomRewardKind(*random);
    EXPECT_EQ(random->GetDrawCount(), before + 1);
    random->Reseed(99);
    const float d = random->RandUnit();
    // The draw is cut into thirds: 0.2 gives kind 3, 0.5 gives kind 0 and 0.9 gives kind 1.
    EXPECT_EQ(value, d < 1.0f / 3.0f ? 3 : (d < 2.0f / 3.0f ? 0 : 1));
}
