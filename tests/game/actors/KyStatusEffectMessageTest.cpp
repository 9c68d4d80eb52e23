/*
 * Checks the KyStatusEffectMessage helpers by themselves: which calls send a message, what the
 * message carries and how an answer is turned into a return value. Lambdas on small entities stand
 * in for the container and the library, and copy out or answer what they receive. Messages with a
 * target go to its handle, while the refresh query and the spawn request reach an entity that has
 * subscribed to their id. All entities made by NewEntity write to one shared journal, so an empty
 * journal means that none of them was asked.
 */
#include "game/actors/KyStatusEffectMessage.h"

#include <gtest/gtest.h>

#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
bool Is(const KyEntityMessage& message, const char* name)
{
    return message.GetId() == KyHash::Compute(name);
}

class StatusEffectMessageTest : public EntityFixture
{
protected:
    // A null handler is allowed and gives an entity that answers no query.
    KyEntity* NewEntity(std::function<int32_t(KyEntityMessage&)> onMessage)
    {
        auto* entity = new KyEntity();
        auto* component = new RecordingComponent("c", 0, &m_journal);
        component->m_onMessage = std::move(onMessage);
        entity->AddComponent(component);
        return entity;
    }
    Journal m_journal;
};
}  // namespace

TEST_F(StatusEffectMessageTest, ContainerAnswersWithTheirFloors)
{
    int32_t percent = 0;
    float damage = 0.0f;
    // The lambda captures percent and damage by reference, so changing a variable changes the next
    // answer without a new entity.
    KyEntity* host = NewEntity([&](KyEntityMessage& m) {
        // The Answer helpers return false when there is nothing to adjust. The query then stays
        // unhandled and the asking side gets 0.
        if (Is(m, "QueryStatusAdjustDuration"))
            return KyStatusEffectMessage::AnswerAdjustDuration(m, percent) ? int32_t(kMsgResultHandled)
                                                                           : int32_t(kMsgResultNotHandled);
        if (Is(m, "QueryStatusAdjustDamagePercent"))
            return KyStatusEffectMessage::AnswerAdjustDamagePercent(m, damage) ? int32_t(kMsgResultHandled)
                                                                               : int32_t(kMsgResultNotHandled);
        if (Is(m, "QueryStatusClassification"))
        {
            m.SetArgument<unsigned int>(KyHash::Compute("robotic"));
            return int32_t(kMsgResultHandled);
        }
        return int32_t(kMsgResultNotHandled);
    });
    const struct
    {
        int32_t percent;
        float multiplier;
    } cases[] = {{0, 0.0f}, {50, 1.5f}, {-50, 0.5f}, {-100, 0.01f}, {-400, 0.01f}};
    // 0 percent gives no answer and so 0; -50 gives 1 - 0.5 = 0.5; -100 would give 0 and -400
    // would give -3, and both are raised to 0.01.
    for (const auto& c : cases)
    {
        percent = c.percent;
        EXPECT_FLOAT_EQ(KyStatusEffectMessage::QueryAdjustDuration(host->GetHandle()), c.multiplier) << c.percent;
    }
    // A tiny amount counts as no adjustment, while a negative percentage comes through unchanged:
    // the damage percent has no floor like that of the duration.
    damage = 0.0000005f;
    EXPECT_EQ(KyStatusEffectMessage::QueryAdjustDamagePercent(host->GetHandle()), 0.0f);
    damage = -25.0f;
    EXPECT_EQ(KyStatusEffectMessage::QueryAdjustDamagePercent(host->GetHandle()), -25.0f);
    EXPECT_EQ(KyStatusEffectMessage::QueryClassification(host->GetHandle()), KyHash("robotic"));

    KyEntity* plain = NewEntity(nullptr);
    EXPECT_FALSE(KyStatusEffectMessage::QueryClassification(plain->GetHandle()).IsValid());

    // The blend time of a slow is floored.
    EXPECT_FLOAT_EQ(KyStatusEffectMessage::SlowBlendRate(10.0f, 0.0f, 0.001f), 10.0f / 0.0078125f);
    EXPECT_FLOAT_EQ(KyStatusEffectMessage::SlowBlendRate(10.0f, 2.0f, 2.0f), 4.0f);
}

TEST_F(StatusEffectMessageTest, GuardsSendNothing)
{
    int slows = 0;
    KyStatusEffectMessage::tSlowInfo seen;
    KyEntity* host = NewEntity([&](KyEntityMessage& m) {
        if (Is(m, "StatusEffectSlowCharacterMove") || Is(m, "StatusEffectSlowCharacterSpeed"))
        {
            ++slows;
            // Copied inside the handler, so that the checks after the call do not depend on how
            // long the sender keeps its record.
            seen = *m.GetArgument<const KyStatusEffectMessage::tSlowInfo*>();
        }
        return int32_t(kMsgResultNotHandled);
    });
    // Amounts of zero or less are not sent. Removing a slow is told by the apply flag with a
    // positive amount, not by a negative one.
    KyStatusEffectMessage::SlowCharacterMove(host->GetHandle(), 0, 1.0f, true);
    KyStatusEffectMessage::SlowCharacterSpeed(host->GetHandle(), -3, 1.0f, true);
    EXPECT_EQ(slows, 0);
    KyStatusEffectMessage::SlowCharacterSpeed(host->GetHandle(), 3, 0.5f, false);
    EXPECT_EQ(slows, 1);
    EXPECT_EQ(seen.amount, 3);
    EXPECT_EQ(seen.blendTime, 0.5f);
    EXPECT_FALSE(seen.apply);

    // An empty name asks nobody; a library that allows the refresh answers.
    KyEntity* library = NewEntity([&](KyEntityMessage& m) {
        if (!Is(m, "QueryStatusAllowRefresh"))
            return int32_t(kMsgResultNotHandled);
        const auto* name = m.GetArgument<const KyStringFixed<64>*>();
        m.SetResult(name->EqualsCString("burn"));
        return int32_t(kMsgResultHandled);
    });
    // QueryAllowRefresh takes a name and no target, so the library entity has to subscribe to
    // receive it.
    Mgr()->SubscribeToMsg(library->GetHandle(), KyHash::Compute("QueryStatusAllowRefresh"));
    // Drops the entries of the slow messages above; otherwise the check for an empty journal would
    // say nothing about the query.
    m_journal.clear();
    EXPECT_FALSE(KyStatusEffectMessage::QueryAllowRefresh(KyStringFixed<64>()));
    EXPECT_TRUE(m_journal.empty());
    EXPECT_TRUE(KyStatusEffectMessage::QueryAllowRefresh(KyStringFixed<64>("burn")));
    // This false is a real answer from the library, unlike the one for the empty name, where no
    // query was sent.
    EXPECT_FALSE(KyStatusEffectMessage::QueryAllowRefresh(KyStringFixed<64>("freeze")));

    // Spawning needs a host and a name; the library receives the record.
    KyStatusEffectMessage::tSpawnInfo spawned;
    int spawns = 0;
    KyEntity* spawner = NewEntity([&](KyEntityMessage& m) {
        if (Is(m, "StatusEffectSpawnStatusEffect"))
        {
            ++spawns;
            spawned = *m.GetArgument<const KyStatusEffectMessage::tSpawnInfo*>();
        }
        return int32_t(kMsgResultNotHandled);
    });
    Mgr()->SubscribeToMsg(spawner->GetHandle(), KyHash::Compute("StatusEffectSpawnStatusEffect"));
    // The first call lacks a host and the second a name; each is enough to stop the request.
    KyStatusEffectMessage::SpawnStatusEffect(KyEntityHandle(), host->GetHandle(), KyHash("a"), "burn", 1, 2);
    KyStatusEffectMessage::SpawnStatusEffect(host->GetHandle(), host->GetHandle(), KyHash("a"), "", 1, 2);
    EXPECT_EQ(spawns, 0);
    // Host and source are different entities, and the last two values differ, so swapped fields
    // would show in the checks below.
    KyStatusEffectMessage::SpawnStatusEffect(host->GetHandle(), library->GetHandle(), KyHash("a"), "burn", 1, 2);
    EXPECT_EQ(spawns, 1);
    EXPECT_EQ(spawned.host, host->GetHandle());
    EXPECT_EQ(spawned.source, library->GetHandle());
    EXPECT_TRUE(spawned.effectName.EqualsCString("burn"));
    EXPECT_EQ(spawned.lifesteal, 1.0f);
    EXPECT_EQ(spawned.replenishLife, 2.0f);
}

TEST_F(StatusEffectMessageTest, ApplyStatusCarriesListAndApplyInfo)
{
    const KyApplyStatusEffectList* list = nullptr;
    KyStatusEffectMessage::tApplyInfo info;
    int applies = 0;
    KyEntity* victim = NewEntity([&](KyEntityMessage& m) {
        if (Is(m, "StatusEffectApplyStatus"))
        {
            ++applies;
            list = m.GetArgument<const KyApplyStatusEffectList*>();
            info = *m.GetResult<const KyStatusEffectMessage::tApplyInfo*>();
        }
        return int32_t(kMsgResultHandled);
    });
    KyApplyStatusEffectList effects(2);
    // The missing list is what stops this call; a hit without a source is still delivered when it
    // has a list.
    KyStatusEffectMessage::ApplyStatus(victim->GetHandle(), KyEntityHandle(), KyHash("x"), nullptr, 0, 0);
    EXPECT_EQ(applies, 0);
    KyStatusEffectMessage::ApplyStatus(victim->GetHandle(), victim->GetHandle(), KyHash("x"), &effects, 3, 4);
    EXPECT_EQ(applies, 1);
    // The message carries the caller's list by address and not a copy, so the list must live until
    // the call returns.
    EXPECT_EQ(list, &effects);
    EXPECT_EQ(info.source, victim->GetHandle());
    EXPECT_EQ(info.attackName, KyHash("x"));
    EXPECT_EQ(info.lifesteal, 3.0f);
    EXPECT_EQ(info.replenishLife, 4.0f);

    KyStringFixed<64> trigger("old");
    // The query holds the address of trigger and the answer is written through it, replacing
    // "old".
    KyEntityMessage query = KyStatusEffectMessage::MakeQueryDeathTrigger(&trigger);
    KyStatusEffectMessage::AnswerQueryDeathTrigger(query, KyStringFixed<64>("explode"));
    EXPECT_TRUE(trigger.EqualsCString("explode"));
    // Source and destination are the same string here, so the answer must not clear the
    // destination before it reads the source.
    KyStatusEffectMessage::AnswerQueryDeathTrigger(query, trigger);  // itself: unchanged
    EXPECT_TRUE(trigger.EqualsCString("explode"));
}
