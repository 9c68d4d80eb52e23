/*
 * Checks that adding and removing a stat modifier cancel out, and that certain stats travel under
 * a separate message. Each receiver is an entity with a recording component that passes its
 * messages to StatSums, so the tests judge the senders by the sums left behind. The pointer forms
 * send as tracked, while the reference forms choose the message by stat.
 */
#include "engine/entity/messages/KyStatModifierMessage.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// The stat is stored as the hash of its name, and the same hash is the key into the sums.
KyStatModifier MakeModifier(const char* stat, float value)
{
    KyStatModifier modifier;
    modifier.stat = KyHash(stat).GetValue();
    modifier.SetFloat(value);
    return modifier;
}

// Keeps one sum per stat for each of the two messages, as the stat owners do.
struct StatSums
{
    std::map<uint32_t, float> tracked;
    std::map<uint32_t, float> untracked;
    int ownFlags = 0;

    int32_t Handle(KyEntityMessage& message)
    {
        // The trailing underscores keep these flags apart from the maps of the same name, which
        // are needed further down.
        const bool tracked_ = message.GetId() == KyHash::Compute("ApplyStatModifier");
        const bool untracked_ = message.GetId() == KyHash::Compute("ApplyStatModifierNotTracked");
        if (!tracked_ && !untracked_)
            return kMsgResultNotHandled;
        const KyStatModifier* modifier = message.GetArgument<const KyStatModifier*>();
        if (modifier == nullptr)
            return kMsgResultNotHandled;
        // The message's result slot carries the direction in: true adds and false subtracts.
        // Adding 3.5 and then removing it gives 3.5 - 3.5 = 0. A stat not seen before starts from
        // 0 in the map.
        const float sign = message.GetResult<bool>() ? 1.0f : -1.0f;
        (tracked_ ? tracked : untracked)[modifier->stat] += sign * modifier->GetFloat();
        if (message.HasFlag(KyEntityMessage::kFlagFromOwnEntity))
            ++ownFlags;
        return kMsgResultHandled;
    }
};

class StatModifierMessageTest : public EntityFixture
{
protected:
    KyEntity* NewReceiver()
    {
        auto* entity = new KyEntity();
        auto* component = new RecordingComponent("stats", 0);
        // Captures the fixture, so all receivers made here share m_sums.
        component->m_onMessage = [this](KyEntityMessage& m) { return m_sums.Handle(m); };
        entity->AddComponent(component);
        return entity;
    }
    StatSums m_sums;
};
}  // namespace

TEST_F(StatModifierMessageTest, RemoveUndoesAdd)
{
    KyEntity* entity = NewReceiver();
    const KyStatModifier armor = MakeModifier("deltaarmor", 3.5f);
    EXPECT_EQ(KyStatModifierMessage::Add(entity->GetHandle(), &armor), kMsgResultHandled);
    // Exact comparison is fine: 3.5 has an exact float form and the subtraction leaves exactly 0.
    EXPECT_EQ(m_sums.tracked[armor.stat], 3.5f);
    EXPECT_EQ(KyStatModifierMessage::Remove(entity->GetHandle(), &armor), kMsgResultHandled);
    EXPECT_EQ(m_sums.tracked[armor.stat], 0.0f);
    EXPECT_EQ(KyStatModifierMessage::Apply(entity->GetHandle(), &armor, true, true), kMsgResultHandled);
    // Only Apply with its last argument true sets the flag; the Add and Remove above must not, or
    // the count would be higher.
    EXPECT_EQ(m_sums.ownFlags, 1);
}

TEST_F(StatModifierMessageTest, TheRoutingFormsSendUntrackedStatsApart)
{
    KyEntity* entity = NewReceiver();
    const struct
    {
        const char* stat;
        bool untracked;
    } cases[] = {{"deltahealthregenrate", true}, {"deltadeflectchance", true}, {"deltaspeed", false}};
    for (const auto& c : cases)
    {
        const KyStatModifier modifier = MakeModifier(c.stat, 2.0f);
        KyStatModifierMessage::Add(entity->GetHandle(), modifier);
        // Both maps are checked, so a modifier sent under both messages would fail as well.
        EXPECT_EQ(m_sums.untracked[modifier.stat], c.untracked ? 2.0f : 0.0f) << c.stat;
        EXPECT_EQ(m_sums.tracked[modifier.stat], c.untracked ? 0.0f : 2.0f) << c.stat;
        KyStatModifierMessage::Remove(entity->GetHandle(), modifier);
        // Remove must take the same route as Add; otherwise one map would stay at 2 and the other
        // drop to -2.
        EXPECT_EQ(m_sums.untracked[modifier.stat], 0.0f) << c.stat;
        EXPECT_EQ(m_sums.tracked[modifier.stat], 0.0f) << c.stat;
    }
    // The pointer form never reroutes.
    const KyStatModifier regen = MakeModifier("deltahealthregenrate", 1.0f);
    KyStatModifierMessage::Add(entity->GetHandle(), &regen);
    EXPECT_EQ(m_sums.tracked[regen.stat], 1.0f);
}

TEST_F(StatModifierMessageTest, AnUnresolvedHandleIsReported)
{
    const KyStatModifier modifier = MakeModifier("deltaarmor", 1.0f);
    EXPECT_EQ(KyStatModifierMessage::Apply(KyEntityHandle(40, -1), &modifier, true, false), kMsgResultUnresolved);
    // The failure must be logged exactly once besides being returned.
    EXPECT_EQ(m_log.Count("failed to resolve entity for message"), 1);
}
