/*
 * Checks the order and content of the messages that KyDamageMessage sends when something is hit,
 * healthy or not. The fixture builds a victim and an attacker from recording components and
 * installs a recording objective manager in the game services. All three write to one shared
 * journal, so a test compares the exact sequence across receivers, not just whether each was told.
 * Tests steer the victim by changing the fixture's health and answer switches between hits, and
 * read the copied hit record afterwards.
 */
#include "tests/game/KyHeavyGameHeaders.h"

#include <gtest/gtest.h>

#include "game/online/KyGameServices.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// Compares hashes, since a message carries only its id. The name must match exactly, including any
// dot, as in "Damage.InformHurt" against "DamageApplyDamage".
bool Is(const KyEntityMessage& message, const char* name)
{
    return message.GetId() == KyHash::Compute(name);
}

class RecordingObjectives : public KyGameObjectiveManager
{
public:
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // Any other message is journaled as "objectives.?", so an unexpected notification fails
        // the sequence check instead of passing unnoticed.
        m_journal->push_back(Is(message, "DamageApplyDamage") ? "objectives.DamageApplyDamage" : "objectives.?");
        m_seen = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
        return kMsgResultHandled;
    }
    Journal* m_journal = nullptr;
    // Kept for comparing addresses only. Nothing here keeps the record alive after the call, so
    // don't read through it later.
    const KyDamageMessage::tApplyDamageInfo* m_seen = nullptr;
};

// A victim whose health component answers the health query and takes hits
// while it accepts them; an attacker that records "OnHitEnemy".
class DamageMessageTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // The journal pointer must be set before any message can reach the manager, because
        // HandleMessage uses it without a null check.
        m_objectives.m_journal = &m_journal;
        KyGameServices::Get().m_objectiveManager = &m_objectives;

        m_victim = new KyEntity();
        auto* health = new RecordingComponent("victim", 0);
        // The handler reads the fixture's members on each message, so a test can change health or
        // acceptance between two hits without rebuilding the victim.
        health->m_onMessage = [this](KyEntityMessage& m) {
            if (Is(m, "DamageQueryHealth"))
            {
                m_journal.push_back("victim.QueryHealth");
                // The query is journaled before this test, so an unanswered query still shows up
                // in the sequence.
                if (!m_hasHealth)
                    return int32_t(kMsgResultNotHandled);
                // Maximum health is fixed at 100; current health is whatever the hits so far have
                // left.
                KyDamageMessage::SetQueryHealthAnswer(m, m_health, 100.0f);
                return int32_t(kMsgResultHandled);
            }
            if (Is(m, "DamageApplyDamage") || Is(m, "DamageApplyDamageFromRemotePeer"))
            {
                m_journal.push_back(Is(m, "DamageApplyDamage") ? "victim.DamageApplyDamage"
                                                               : "victim.DamageApplyDamageFromRemotePeer");
                const auto* hit = m.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
                // Copied by value so that tests can check the fields after ApplyDamage has
                // returned.
                m_lastHit = *hit;
                // A refused hit is still journaled and copied, but leaves health as it was.
                if (!m_accepts)
                    return int32_t(kMsgResultNotHandled);
                // Health isn't clamped, so it may go below zero: 50 less a hit of 80 leaves -30.
                m_health -= hit->damage;
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        m_victim->AddComponent(health);

        m_attacker = new KyEntity();
        auto* armory = new RecordingComponent("attacker", 0);
        armory->m_onMessage = [this](KyEntityMessage& m) {
            if (Is(m, "OnHitEnemy"))
            {
                m_journal.push_back("attacker.OnHitEnemy");
                m_onHitSeen = m.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        m_attacker->AddComponent(armory);
    }
    void TearDown() override
    {
        // The services object outlives the fixture, so the pointer must be cleared before
        // m_objectives is destroyed, or later tests would reach a dead manager.
        KyGameServices::Get().m_objectiveManager = nullptr;
        EntityFixture::TearDown();
    }

    // The numbers from 3 to 10 all differ and neighbouring flags alternate, so two adjacent
    // arguments swapped on the way to the record would fail a check.
    void Hit(const KyEntityHandle& attacker, float damage, const KyApplyStatusEffectList& effects = {})
    {
        KyDamageMessage::ApplyDamage(m_victim->GetHandle(), attacker, KyHash("bite"), kDamageSourceMelee, damage,
                                     effects, KyDamageFlags(), Math::KyVector2(1.0f, 0.0f),
                                     Math::KyVector2(3.0f, 4.0f), 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, true, false,
                                     true, false);
    }

    RecordingObjectives m_objectives;
    Journal m_journal;
    KyEntity* m_victim = nullptr;
    KyEntity* m_attacker = nullptr;
    float m_health = 50.0f;
    bool m_hasHealth = true;
    bool m_accepts = true;
    KyDamageMessage::tApplyDamageInfo m_lastHit;
    const KyDamageMessage::tApplyDamageInfo* m_onHitSeen = nullptr;
};
}  // namespace

TEST_F(DamageMessageTest, HitRunsQueryDamageQueryObjectivesThenAttacker)
{
    Hit(m_attacker->GetHandle(), 20.0f);
    // The second query comes after the damage, so the victim is asked for its health both before
    // and after the hit.
    EXPECT_EQ(m_journal, (Journal{"victim.QueryHealth", "victim.DamageApplyDamage", "victim.QueryHealth",
                                  "objectives.DamageApplyDamage", "attacker.OnHitEnemy"}));
    EXPECT_EQ(m_health, 30.0f);
    // Every field reaches the victim in its place.
    EXPECT_EQ(m_lastHit.victim, m_victim->GetHandle());
    EXPECT_EQ(m_lastHit.attacker, m_attacker->GetHandle());
    EXPECT_EQ(m_lastHit.attackName, KyHash("bite"));
    EXPECT_EQ(m_lastHit.sourceType, kDamageSourceMelee);
    EXPECT_EQ(m_lastHit.hitPoint, Math::KyVector2(3.0f, 4.0f));
    EXPECT_EQ(m_lastHit.knockback, 5.0f);
    EXPECT_EQ(m_lastHit.lifesteal, 6.0f);
    EXPECT_EQ(m_lastHit.replenishLife, 7.0f);
    EXPECT_EQ(m_lastHit.extraModifier, 8.0f);
    EXPECT_EQ(m_lastHit.bonusAgainstRobots, 9.0f);
    EXPECT_EQ(m_lastHit.bonusAgainstProps, 10.0f);
    EXPECT_TRUE(m_lastHit.showDamageNumber);
    EXPECT_FALSE(m_lastHit.goreAllowed);
    EXPECT_TRUE(m_lastHit.critical);
    EXPECT_FALSE(m_lastHit.bypassDamageLimiter);
    // The objective manager and the attacker see the same record.
    EXPECT_NE(m_onHitSeen, nullptr);
    // Two null pointers would also be equal, which is why the non-null check comes first.
    EXPECT_EQ(m_onHitSeen, m_objectives.m_seen);
}

TEST_F(DamageMessageTest, RefusedOrDeadHitsNotifyNobody)
{
    struct Case
    {
        const char* name;
        bool accepts;
        float health;
        Journal expected;
    };
    // A refusal ends the sequence before the second query. A victim at 0 accepts the hit and drops
    // to -20, and is queried again, but having been dead beforehand it causes no notification.
    const Case cases[] = {
        {"refused", false, 50.0f, {"victim.QueryHealth", "victim.DamageApplyDamage"}},
        {"already dead", true, 0.0f, {"victim.QueryHealth", "victim.DamageApplyDamage", "victim.QueryHealth"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_journal.clear();
        m_accepts = c.accepts;
        m_health = c.health;
        Hit(m_attacker->GetHandle(), 20.0f);
        EXPECT_EQ(m_journal, c.expected);
    }
}

TEST_F(DamageMessageTest, KillingHitAndMissingAttacker)
{
    // A hit that kills still counts: alive before.
    Hit(KyEntityHandle(), 80.0f);
    // Health goes from 50 to -30, yet the objectives are told. The empty attacker handle means no
    // "OnHitEnemy" follows.
    EXPECT_EQ(m_journal, (Journal{"victim.QueryHealth", "victim.DamageApplyDamage", "victim.QueryHealth",
                                  "objectives.DamageApplyDamage"}));
    // Without a health answer afterwards nothing follows.
    m_journal.clear();
    m_health = 50.0f;
    m_hasHealth = false;
    // The damage is delivered even though the first query got no answer; only the notifications
    // depend on the answers.
    Hit(m_attacker->GetHandle(), 10.0f);
    EXPECT_EQ(m_journal, (Journal{"victim.QueryHealth", "victim.DamageApplyDamage", "victim.QueryHealth"}));
}

TEST_F(DamageMessageTest, RemoteHitIsNeverCriticalAndDeflectNeedsEffects)
{
    KyDamageMessage::ApplyDamageFromRemotePeer(m_victim->GetHandle(), m_attacker->GetHandle(), KyHash("x"),
                                               kDamageSourceBasicShot, 1.0f, {}, KyDamageFlags(), {}, {}, 0.0f, 0.0f,
                                               0.0f, 0.0f, 0.0f, 0.0f, true, false, true);
    // The remote path delivers the damage alone: no health query before or after, and neither
    // objectives nor attacker told.
    EXPECT_EQ(m_journal, (Journal{"victim.DamageApplyDamageFromRemotePeer"}));
    EXPECT_FALSE(m_lastHit.critical);
    EXPECT_TRUE(m_lastHit.goreAllowed);
    EXPECT_FALSE(m_lastHit.showDamageNumber);
    EXPECT_TRUE(m_lastHit.bypassDamageLimiter);

    int deflects = 0;
    size_t effectCount = 0;
    auto* shield = new RecordingComponent("shield", 1);
    // Captures locals by reference, so the matching message must not be sent once the test body
    // has ended.
    shield->m_onMessage = [&](KyEntityMessage& m) {
        if (Is(m, "DamageApplyStatusForDeflectHit"))
        {
            ++deflects;
            effectCount = m.GetArgument<KyDamageMessage::tApplyStatusForDeflectHit*>()->statusEffects.size();
        }
        return int32_t(kMsgResultNotHandled);
    };
    m_victim->AddComponent(shield);
    KyDamageMessage::ApplyStatusForDeflectHit(m_victim->GetHandle(), m_attacker->GetHandle(), {}, KyHash("x"), {});
    // An empty effect list sends no message at all, so the shield's counter stays at zero.
    EXPECT_EQ(deflects, 0);
    KyApplyStatusEffect burn;
    burn.type = "burn";
    burn.value = 10.0f;
    KyDamageMessage::ApplyStatusForDeflectHit(m_victim->GetHandle(), m_attacker->GetHandle(), {}, KyHash("x"),
                                              {burn});
    EXPECT_EQ(deflects, 1);
    EXPECT_EQ(effectCount, 1u);
}

TEST_F(DamageMessageTest, HealthQueryLeavesOutputsWithoutAnswerAndInformHurtBits)
{
    m_hasHealth = false;
    // Two different values that the victim never answers with, so an output that was overwritten
    // or swapped would show.
    float health = -1.0f;
    float maxHealth = -2.0f;
    EXPECT_FALSE(KyDamageMessage::QueryHealth(KyEntityHandle(), m_victim->GetHandle(), health, maxHealth));
    EXPECT_EQ(health, -1.0f);
    EXPECT_EQ(maxHealth, -2.0f);
    m_hasHealth = true;
    EXPECT_TRUE(KyDamageMessage::QueryHealth(KyEntityHandle(), m_victim->GetHandle(), health, maxHealth));
    EXPECT_EQ(health, 50.0f);
    EXPECT_EQ(maxHealth, 100.0f);

    KyDamageMessage::tApplyDamageInfo hit;
    KyEntityMessage message(0u);
    // Applied contributes bit 1 and alive bit 2, so a hit that was applied and left the victim
    // alive gives 1 + 2 = 3.
    const struct
    {
        bool applied, alive;
        uint32_t bits;
    } cases[] = {{false, false, 0u}, {true, false, 1u}, {false, true, 2u}, {true, true, 3u}};
    for (const auto& c : cases)
    {
        // The same message is refilled for each case, so id, result and argument must all be set
        // anew, with no bits left over from the case before.
        KyDamageMessage::MakeInformHurt(message, &hit, c.applied, c.alive);
        EXPECT_TRUE(Is(message, "Damage.InformHurt"));
        EXPECT_EQ(message.GetResult<uint32_t>(), c.bits);
        EXPECT_EQ(message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>(), &hit);
    }
}

TEST_F(DamageMessageTest, OwnFlagFollowsTheSlots)
{
    // Starts with every bit set, so the own-entity check alone would pass without a message; the
    // 2.5 seconds prove that it arrived.
    uint8_t flags = 0xFF;
    float seconds = 0.0f;
    auto* spy = new RecordingComponent("spy", 2);
    spy->m_onMessage = [&](KyEntityMessage& m) {
        if (Is(m, "DamageSetInvincibility"))
        {
            flags = m.GetFlags();
            seconds = m.GetArgument<float>();
        }
        return int32_t(kMsgResultNotHandled);
    };
    m_victim->AddComponent(spy);
    KyDamageMessage::SetInvincibility(m_victim->GetHandle(), m_victim->GetHandle(), 2.5f);
    EXPECT_EQ(flags & KyEntityMessage::kFlagFromOwnEntity, KyEntityMessage::kFlagFromOwnEntity);
    EXPECT_EQ(seconds, 2.5f);
    // The victim receives this one too, but from another entity, so the flag must now be clear.
    KyDamageMessage::SetInvincibility(m_attacker->GetHandle(), m_victim->GetHandle(), 1.0f);
    EXPECT_EQ(flags & KyEntityMessage::kFlagFromOwnEntity, 0);
    // No component here handles this query, and an unanswered query counts as not invincible.
    EXPECT_FALSE(KyDamageMessage::QueryInvincibility(m_attacker->GetHandle(), m_victim->GetHandle()));
}
