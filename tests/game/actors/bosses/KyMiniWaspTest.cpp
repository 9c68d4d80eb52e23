// The mini wasp: its timings read from frames, the phases of its attack as
// the minion controller reports them, where it is placed in each, and its
// death bomb's fuse.
#include <gtest/gtest.h>

#include <string>

#include "game/actors/KyMinionMessage.h"
#include "game/actors/bosses/KyMiniWaspStateMachineComponent.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"

namespace
{
using MiniWasp = KyMiniWaspStateMachineComponent;
constexpr float kWaspDt = 1.0f / 60.0f;

// Drives a mini wasp without a real controller: the helpers build the controller's messages and
// hand them straight to the component, so each placement can be checked right after the message
// that caused it.
class MiniWaspTest : public KyBossTest::BossFixture
{
protected:
    KyEntity* MakeWasp(const std::string& settings)
    {
        return Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                     "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain</mask>"
                     "<type>circle</type><radius>0.3</radius></shape></shapes></collision>"
                     "<miniwaspstatemachine serial='2'>" + settings + "</miniwaspstatemachine>",
                     {0.0f, -6.0f});
    }
    static MiniWasp* Of(KyEntity* wasp) { return wasp->GetComponent<MiniWasp>(); }
    static std::string Top(KyEntity* wasp) { return Of(wasp)->GetTopStateName(); }
    static void Send(KyEntity* wasp, uint32_t id, const void* payload)
    {
        KyEntityMessage message(id);
        message.SetArgument(payload);
        Of(wasp)->HandleMessage(message);
    }
    static void Slot(KyEntity* wasp, float x, float height)
    {
        // The message carries a pointer to this local, which lives only until the call returns.
        // The values are the slot's x and its height above the ground.
        const KyMinionMessage::tMinionSlotInfo slot{x, height};
        KyEntityMessage message(KyMinionMessage::kMsgSetSlot);
        message.SetArgument<const KyMinionMessage::tMinionSlotInfo*>(&slot);
        Of(wasp)->HandleMessage(message);
    }
    static void State(KyEntity* wasp, int32_t state, float progress, float attackTime)
    {
        // Progress is a share of the attack time, not seconds: 0.5 with an attack time of 2 means
        // 1 s into the attack.
        const KyMinionMessage::tMinionStateInfo info{state, progress, attackTime};
        KyEntityMessage message(KyMinionMessage::kMsgSetState);
        message.SetArgument<const KyMinionMessage::tMinionStateInfo*>(&info);
        Of(wasp)->HandleMessage(message);
    }
    static int32_t PostTick(KyEntity* wasp)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kWaspDt);
        tick.SetResult(false);
        return Of(wasp)->HandleMessage(tick);
    }
};

TEST_F(MiniWaspTest, FrameEntriesAreReadAsSecondsWithHalfAFrame)
{
    struct Case
    {
        const char* xml;
        float prepare, impact;
    };
    // An entry of n frames becomes (n + 0.5) / 30 seconds: 10 gives 0.35 and 4 gives 0.15. A
    // missing entry counts as 0 frames and still gives half a frame, about 0.017 s.
    const Case cases[] = {
        {"<prepattackframes>10</prepattackframes><impactattackframes>4</impactattackframes>", 10.5f / 30.0f,
         4.5f / 30.0f},
        {"", 0.5f / 30.0f, 0.5f / 30.0f},
        {"<prepattackframes>0</prepattackframes>", 0.5f / 30.0f, 0.5f / 30.0f},
    };
    for (const Case& c : cases)
    {
        MiniWasp* wasp = Of(MakeWasp(c.xml));
        EXPECT_FLOAT_EQ(wasp->GetSettings().prepareAttackTime, c.prepare) << c.xml;
        EXPECT_FLOAT_EQ(wasp->GetSettings().impactAttackTime, c.impact) << c.xml;
    }
}

TEST_F(MiniWaspTest, AnAttackPassesThroughItsPhasesByItsOwnTimings)
{
    // Prepare 0.35 s, dive 3 units at 5 (0.6 s), impact 0.15 s, return 3 at 10 (0.3 s).
    MiniWasp* wasp = Of(MakeWasp("<prepattackframes>10</prepattackframes><diveattackspeed>5</diveattackspeed>"
                                 "<impactattackframes>4</impactattackframes>"
                                 "<returnfromattackspeed>10</returnfromattackspeed>"));
    // Distance over speed, 3 / 5 = 0.6 s. A speed of zero gives no travel time instead of a
    // division by zero.
    EXPECT_FLOAT_EQ(MiniWasp::TravelTime(3.0f, 5.0f), 0.6f);
    EXPECT_FLOAT_EQ(MiniWasp::TravelTime(3.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(MiniWasp::TravelTime(0.0f, 5.0f), 0.0f);
    struct Case
    {
        float elapsed;
        const char* state;
        float fraction;
    };
    const float prepare = 10.5f / 30.0f;
    // The fraction is the share of the slot's height still left: 1 while preparing, down to 0 in
    // the dive, and back to 1 on the return. A phase ends exactly at its time, so at 0.35 s the
    // dive has begun and at 0.95 s the impact has. Halfway back is 0.35 + 0.6 + 0.15 + 0.15 = 1.25
    // s. The extra 0.01 s in the last case keeps it clear of rounding.
    const Case cases[] = {
        {0.0f, "prepareattack", 1.0f},
        {prepare, "diveattack", 1.0f},
        {prepare + 0.3f, "diveattack", 0.5f},
        {prepare + 0.6f, "impact", 0.0f},
        {prepare + 0.6f + 0.15f + 0.15f, "returnbacktoposition", 0.5f},
        {prepare + 0.6f + 0.15f + 0.3f + 0.01f, "flyidle", 1.0f},
    };
    for (const Case& c : cases)
    {
        const MiniWasp::AttackPhase phase = wasp->GetAttackPhase(c.elapsed, 3.0f);
        EXPECT_STREQ(phase.state, c.state) << c.elapsed;
        EXPECT_NEAR(phase.heightFraction, c.fraction, 1e-4f) << c.elapsed;
    }
    // Without a dive speed the phase passes from preparing straight to the impact.
    MiniWasp* still = Of(MakeWasp("<diveattackspeed>0</diveattackspeed><impactattackframes>4</impactattackframes>"));
    // With no entry the preparation lasts half a frame. The 0.01 s after it falls within the 0.15
    // s impact, as a dive without speed takes no time.
    EXPECT_STREQ(still->GetAttackPhase(0.5f / 30.0f + 0.01f, 3.0f).state, "impact");
}

TEST_F(MiniWaspTest, TheControllersMessagesPlaceTheWaspAtItsSlotAndAlongItsDive)
{
    KyEntity* entity = MakeWasp("<prepattackframes>10</prepattackframes><diveattackspeed>5</diveattackspeed>");
    MiniWasp* wasp = Of(entity);
    // The slot has to be known before any state message, because the states place the wasp
    // relative to it.
    Slot(entity, 2.0f, 3.0f);
    const float ground = wasp->GetGroundHeight();
    // Smaller y is higher, so a height is subtracted from the ground.
    EXPECT_FLOAT_EQ(wasp->GetSlotPosition().y, ground - 3.0f);
    State(entity, 1, 0.0f, 0.0f);
    EXPECT_EQ(Top(entity), "flyidle");
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().y, ground - 3.0f);
    // Halfway down its dive: half the slot's height above the ground.
    const float attack = 2.0f;
    // The controller sends progress, so the wanted 0.65 s is divided by the attack time of 2 to
    // give 0.325. That is 0.3 s into a 0.6 s dive.
    State(entity, 2, (10.5f / 30.0f + 0.3f) / attack, attack);
    EXPECT_EQ(Top(entity), "diveattack");
    EXPECT_NEAR(entity->GetPosition().y, ground - 1.5f, 1e-4f);
    State(entity, 2, (10.5f / 30.0f + 0.45f) / attack, attack);
    // At 0.45 s a quarter of the height is left, 0.25 * 3 = 0.75. Tick must not move the wasp
    // further by itself: 1/60 s at speed 5 would be 0.083 units, far beyond the tolerance. Only
    // the controller's messages advance the dive.
    Of(entity)->Tick(kWaspDt);
    EXPECT_NEAR(entity->GetPosition().y, ground - 0.75f, 1e-4f) << "the fraction applies while diving";
    State(entity, 4, 0.0f, 0.0f);
    EXPECT_EQ(Top(entity), "retreat");
}

TEST_F(MiniWaspTest, ADeathBombWaitsAtLeastASixtyFourthOfASecondAndKeepsTheFirstKiller)
{
    KyEntity* entity = MakeWasp("<explodebombgrenade>frag</explodebombgrenade>");
    // Answering this query as handled is what lets the death end in a bomb; other messages are
    // left unhandled.
    Hear(entity, [](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("QueryUseBombExplosionOnDeath"))
            return int32_t(kMsgResultHandled);
        return int32_t(kMsgResultNotHandled);
    });
    KyEntity* first = Build("", {5.0f, 0.0f});
    KyEntity* second = Build("", {6.0f, 0.0f});
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    // The death message carries the killer's handle, so two plain entities are enough to tell the
    // first killer from the second.
    death.SetArgument(first->GetHandle());
    Of(entity)->HandleMessage(death);
    KyEntityMessage again(KyHash::Compute("InformDeath"));
    again.SetArgument(second->GetHandle());
    Of(entity)->HandleMessage(again);
    // The second death message must neither replace the killer nor take the wasp out of its bomb
    // state.
    EXPECT_EQ(Of(entity)->GetKiller(), first->GetHandle());
    EXPECT_EQ(Top(entity), "bombexplode");
    // A delay of 0 still waits 0.015625 s: the first post-tick (1/60 s) goes
    // off, the one after it takes the wasp away.
    PostTick(entity);
    // Only PostTick is sent here, never Tick, so the fuse and the removal both run on that
    // message.
    EXPECT_FALSE(Of(entity)->IsDestroyRequested());
    PostTick(entity);
    EXPECT_TRUE(Of(entity)->IsDestroyRequested());
}
}  // namespace
