// The players' reports as the metrics manager takes them, through the
// receiver it subscribes when a session begins.
#include <gtest/gtest.h>

#include "engine/entity/KyEntity.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/online/KyMetricsTestSupport.h"

using namespace KyMetricsPlayerStatsMessage;
using namespace KyMetricsPlayerStatsMessageDefs;

namespace
{
// Slots 0 and 1 play a level; each has a player entity, slot 0 holds "blaster".
class MetricsMessagesTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_world = std::make_unique<KyMetricsWorld>();
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            // Users and their equipment must be in place before BeginLevel below, because the
            // player records take the held gun's name when the level starts.
            KyGameUserBase* user = m_world->Seat(slot);
            KyMetricsEquipmentFacts equipment;
            equipment.hasGun = true;
            equipment.gunName = slot == 0 ? "blaster" : "cannon";
            m_world->link.m_equipment[user] = equipment;
            auto* entity = new KyEntity();
            auto* control = new KyPlayerControlComponent();
            // This index is what ties an entity to a slot. The enemy below gets no control
            // component, so reports that name it belong to no player.
            control->SetPlayerIndex(slot);
            entity->AddComponent(control);
            m_player[slot] = entity->GetHandle();
        }
        m_enemy = (new KyEntity())->GetHandle();
        // "claw" is the only listed weapon. Damage and deaths by any other name, such as "spit",
        // therefore get no weapon record.
        m_world->link.m_weaponNames = {"claw"};
        M().BeginSession();
        M().BeginLevel(false, false, 0, {});
    }
    void TearDown() override
    {
        m_world.reset();
        EntityFixture::TearDown();
    }
    KyMetricsManager& M() { return m_world->metrics; }
    // The pointer is used unchecked, so ask only for slots that have a record, here 0 and 1.
    KyPlayerMetrics& P(int32_t slot) { return *M().GetPlayerStats(slot); }

    // The message goes straight to the manager and not through the subscribers, because the tests
    // need the number it answers.
    int32_t Handle(const char* name, int32_t slot)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(slot);
        return M().HandleMessage(message);
    }

    void Kill(const KyEntityHandle& killer, const char* weapon, const KyEntityHandle* damagers = nullptr,
              int32_t count = 0)
    {
        tDeathInfo info;
        info.attackName = KyHash(weapon);
        info.victim = m_enemy;
        info.killer = killer;
        // Kills of this source are the ones counted in the killsSource5 fields; a different source
        // here would leave those at zero.
        info.sourceType = kDamageSourceStatusEffect;
        info.enemyType = KyHash("grunt");
        Death(m_enemy, info, damagers, count);
    }

    std::unique_ptr<KyMetricsWorld> m_world;
    KyEntityHandle m_player[2];
    KyEntityHandle m_enemy;
};
}  // namespace

TEST_F(MetricsMessagesTest, JumpsAndDoubleJumpsCountApart)
{
    Jump(m_player[1], false);
    Jump(m_player[1], true);
    Jump(m_player[1], true);
    Roll(m_player[0]);
    EXPECT_EQ(P(1).jumps, 1u);
    EXPECT_EQ(P(1).doubleJumps, 2u);
    EXPECT_EQ(P(0).rolls, 1u);
    // After the session the receiver is gone and reports change nothing.
    M().EndSession(false);
    Jump(m_player[1], false);
    // The player's record can still be read after the session ends; only the reports have stopped
    // reaching it.
    EXPECT_EQ(P(1).jumps, 1u);
}

TEST_F(MetricsMessagesTest, KillsWithTheHeldGunAndAfterAWeaponChangeCountApart)
{
    Kill(m_player[0], "blaster");
    EXPECT_EQ(P(0).killsSource5CurrentGun, 1u);
    KyEntityMessage change(KyHash::Compute("CharacterChangeWeaponMetrics"));
    change.SetArgument<const char*>("cannon");
    // The player who changed weapon travels in the message's result, while the argument holds the
    // new weapon's name.
    change.SetResult(m_player[0]);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(change);
    EXPECT_EQ(P(0).gunName, "cannon");
    // The gun held at the time of the kill decides the counter. The blaster counted as current
    // before the change and counts as the other gun now, and the cannon brings the current count
    // to 2.
    Kill(m_player[0], "blaster");
    EXPECT_EQ(P(0).killsSource5OtherGun, 1u);
    Kill(m_player[0], "cannon");
    EXPECT_EQ(P(0).killsSource5CurrentGun, 2u);
    EXPECT_EQ(M().GetCurrentLevel().missionKillCount, 3);

    // Slot 1 helped: an assist and a share of the enemy type.
    Kill(m_player[0], "cannon", &m_player[1], 1);
    EXPECT_EQ(P(1).assists, 1u);
    EXPECT_EQ(P(0).killsByEnemyType[KyHash::Compute("grunt")], 4u);
    // Slot 1 has made no kill, so its count by enemy type includes assists, while the killer's 4
    // are all its own kills.
    EXPECT_EQ(P(1).killsByEnemyType[KyHash::Compute("grunt")], 1u);
}

TEST_F(MetricsMessagesTest, APlayerKilledByNoPlayerIsRecordedWithoutCountingAKill)
{
    tDeathInfo info;
    info.attackName = KyHash("claw");
    info.victim = m_player[1];
    info.killer = m_enemy;
    Death(m_player[1], info, nullptr, 0);
    EXPECT_EQ(P(1).deaths, 1u);
    ASSERT_EQ(M().m_deaths.size(), 1u);
    EXPECT_EQ(P(1).deathIds, std::vector<uint32_t>{1});
    EXPECT_EQ(M().GetCurrentLevel().missionKillCount, 0);
    // Until the level ends the death has no uuid, and it is the uuid that tells a finished record
    // from one still waiting for its weapon's name.
    EXPECT_FALSE(M().m_deaths[0].uuid.IsValid());
    // The level's end names the listed weapon, which makes the death writable.
    M().EndLevel(true, false, 10);
    EXPECT_EQ(M().m_deaths[0].weaponName, "claw");
    EXPECT_TRUE(M().m_deaths[0].uuid.IsValid());
}

TEST_F(MetricsMessagesTest, LowHealthEpisodesStartBelowThirtyPercent)
{
    const struct
    {
        float time;
        float health;
        uint32_t episodes;
        float lowTime;
        bool active;
    } steps[] = {
        {1.0f, 29.0f, 1, 0.0f, true}, {0.5f, 10.0f, 1, 0.5f, true}, {0.5f, 30.0f, 1, 0.5f, false},
        {2.0f, 29.0f, 2, 0.5f, true},
    };
    for (const auto& step : steps)
    {
        PlayerHealthReported(m_player[0], step.time, step.health, 100.0f);
        EXPECT_EQ(P(0).lowHealthEpisodes, step.episodes) << step.health;
        EXPECT_FLOAT_EQ(P(0).lowHealthTime, step.lowTime) << step.health;
        EXPECT_EQ(P(0).lowHealthActive, step.active) << step.health;
    }
}

TEST_F(MetricsMessagesTest, AnswersFollowTheSlotAndTheMessage)
{
    EXPECT_EQ(Handle("PlayerStatsObjectiveCompleted", 4), 0);
    EXPECT_EQ(Handle("PlayerStatsObjectiveCompleted", 1), 1);
    EXPECT_EQ(P(1).objectivesCompleted, 1u);
    // The answer depends on the message as well as the slot: a slot out of range gives 0 for an
    // objective, 2 for an armor break and 1 for a move action.
    EXPECT_EQ(Handle("PlayerStatsArmorBreak", -1), 2);
    EXPECT_EQ(Handle("PlayerStatsMoveAction", 7), 1);
    EXPECT_EQ(Handle("SomethingElse", 0), 2);
    EXPECT_EQ(Handle("PlayerStatsInformControlStyle", 3), 0);  // slot not in use

    KyEntityMessage riding(KyHash::Compute("DuvevRidingOtherDuvevReported"));
    riding.SetArgument(DuvevRidingOtherDuvevData{m_player[0], m_player[1], 0.25f});
    // One report credits two players: the first handle is the one ridden, the second the rider.
    // The answer is 2 although both records change, so 2 does not mean that nothing was done.
    EXPECT_EQ(M().HandleMessage(riding), 2);
    EXPECT_FLOAT_EQ(P(0).riddenByPlayerTime, 0.25f);
    EXPECT_FLOAT_EQ(P(1).ridingPlayerTime, 0.25f);
}

TEST_F(MetricsMessagesTest, DamageFromUnlistedWeaponsMakesNoWeaponRecord)
{
    KyDamageMessage::tApplyDamageInfo hit;
    hit.attacker = m_enemy;
    hit.victim = m_player[0];
    hit.attackName = KyHash("claw");
    DamageTaken(4.0f, hit);
    hit.attackName = KyHash("spit");
    DamageTaken(2.5f, hit);
    EXPECT_FLOAT_EQ(P(0).damageTaken, 6.5f);
    // The same hit is used again and still carries the name "spit", so this blow makes no weapon
    // record either. Grenade damage lands in damageSource3 of the attacker.
    hit.attacker = m_player[1];
    hit.victim = m_enemy;
    hit.sourceType = kDamageSourceGrenade;
    DamageTaken(3.0f, hit);
    EXPECT_FLOAT_EQ(P(1).damageSource3, 3.0f);
    M().EndLevel(true, true, 10);
    ASSERT_EQ(M().m_weapons.size(), 1u);
    EXPECT_EQ(M().m_weapons[0].name, "claw");
    // The claw's record holds only its own 4.0, while the player's damage taken adds both hits,
    // 4.0 and 2.5.
    EXPECT_FLOAT_EQ(M().m_weapons[0].damage, 4.0f);
}

TEST_F(MetricsMessagesTest, PurchasesAndUnlocksJoinTheOpenSession)
{
    tMothershipPurchaseInfo purchase;
    MothershipItemPurchased(0, purchase);  // no item uuid: ignored
    purchase.itemUuid.Create();
    purchase.itemName = "hat";
    purchase.value = 40;
    MothershipItemPurchased(0, purchase);
    AchievementUnlocked(1, "ACH3");
    // Slot 5 is no player's slot, so the unlock is dropped and the one from slot 1 keeps id 1 to
    // itself.
    AchievementUnlocked(5, "ACH4");
    ASSERT_EQ(M().m_mothershipPurchases.size(), 1u);
    EXPECT_EQ(M().m_mothershipPurchases[0].itemName, "hat");
    ASSERT_EQ(M().m_achievementUnlocks.size(), 1u);
    EXPECT_EQ(M().m_currentSession.mothershipPurchaseIds, std::vector<uint32_t>{1});
    EXPECT_EQ(M().m_currentSession.achievementUnlockIds, std::vector<uint32_t>{1});
    M().EndSession(false);
    // No EndLevel is called in this test, and the unlock's row is still written once the session
    // has ended.
    EXPECT_EQ(KyMetricsRows(KyMetricsText(M()), "achievement_unlocks").size(), 1u);
}

// An activated ability counts for the slot the player's own control answers;
// the relic container names its owner through a pointer.
TEST_F(MetricsMessagesTest, AnAbilityCountsForTheSlotThePlayerAnswers)
{
    KyEntityMessage message(KyHash::Compute("InformAbilityActivated"));
    // The argument type is spelled out because the receiver expects a pointer to the handle and
    // not the handle itself. The handle is a member of the fixture, so it outlives the call.
    message.SetArgument<const KyEntityHandle*>(&m_player[1]);
    M().HandleMessage(message);
    EXPECT_EQ(P(1).abilitiesActivated, 1u);
    EXPECT_EQ(P(0).abilitiesActivated, 0u);
}
