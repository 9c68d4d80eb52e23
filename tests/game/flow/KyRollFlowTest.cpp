// The dodge key in the running city: the shipped player's roll plays its
// "roll" and "roll_land" frames through, moves at the roll speed all that
// time, and keeps the player unhurt (and its dodger counting) while its immune
// frames last; a press during the cool-down after it does nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KyProjectileShotInfo.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
constexpr uint8_t kRollKeyRight = 0x27;
constexpr uint8_t kKeyDodge = 0x46;
constexpr float kTick = 1.0f / 60.0f;

class KyRollFlowTest : public KyCityAgentFlowTest
{
protected:
    void SetUp() override
    {
        KyCityAgentFlowTest::SetUp();
        m_clipsStepped = KyMovieClipObject::IsClipStepAdvance();
    }
    void TearDown() override
    {
        if (KyEntity* listener = m_listener.IsValid() ? m_listener.Get() : nullptr)
            listener->Destroy();
        if (m_clipsStepped)
            KyMovieClipObject::SetClipStepAdvance();
        else
            KyMovieClipObject::SetClipStepNone();
        KyCityAgentFlowTest::TearDown();
    }
    // Game ticks as the engine paces them at 60 a second: the clips step on
    // every second one, so they play at 30 frames a second.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (++m_parity >= 2)
            {
                m_parity = 0;
                KyMovieClipObject::SetClipStepAdvance();
            }
            else
                KyMovieClipObject::SetClipStepNone();
            m_start.RunTicksUntil([] { return false; }, 1);
        }
    }
    static bool Is(const KyCharacterStateMachineComponent* machine, const char* state)
    {
        const char* top = machine->GetTopStateName();
        return top != nullptr && std::strcmp(top, state) == 0;
    }
    bool TicksUntil(const std::function<bool()>& done, int maxTicks)
    {
        for (int i = 0; i < maxTicks; ++i)
        {
            if (done())
                return true;
            Ticks(1);
        }
        return done();
    }
    // The key down for one tick.
    void Tap(uint8_t key)
    {
        m_machine.keyboard.m_state.SetKey(key, true);
        Ticks(1);
        m_machine.keyboard.m_state.SetKey(key, false);
    }
    // A shot of a shipped gun as an enemy fires it, over the player and
    // flying at it from the right.
    static KyEntityHandle EnemyShotAt(const KyEntity* player, const char* gun = "duvev_blaster")
    {
        KyProjectileUtil::tShotInfo shot;
        shot.weaponId = KyHash::Compute(gun);
        shot.shotKind = 1;
        shot.attackCategory = KyGameCollisionUtil::SerializeStringToCollisionFlag("enemyattackvolume").m_categoryBits;
        shot.position = Math::KyVector2(player->GetPosition().x + 0.25f, player->GetPosition().y);
        shot.velocity = Math::KyVector2(-2.0f, 0.0f);
        shot.direction = Math::KyVector2(-1.0f, 0.0f);
        shot.facingScale = Math::KyVector2(-1.0f, 1.0f);
        shot.lifetime = 1.0f;
        shot.damage = 5.0f;
        return KyProjectileUtil::CreateProjectile(shot, false);
    }
    // Counts the dodges reported to the subscribers.
    void ListenForDodges()
    {
        auto* entity = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("dodges", 0);
        recorder->m_onMessage = [this](KyEntityMessage&) {
            ++m_dodges;
            return int32_t(kMsgResultHandled);
        };
        entity->AddComponent(recorder);
        entity->InitializeComponents();
        m_listener = entity->GetHandle();
        KyEntityMgr::GetInstance()->SubscribeToMsg(m_listener, KyHash::Compute("PlayerStatsBulletDodged"));
    }

    KyEntityHandle m_listener;
    int m_dodges = 0;
    int m_parity = 0;
    bool m_clipsStepped = false;
};

TEST_F(KyRollFlowTest, ARollLastsItsFramesCoversGroundAndShrugsOffAShot)
{
    StartCity(20261219u);
    KyCharacterStateMachineComponent* machine = LandedFirstPlayer();
    ASSERT_NE(machine, nullptr);
    KyEntity* player = machine->GetEntity();
    auto* health = player->GetComponent<KyHealthComponent>();
    auto* graphic = player->GetComponent<KyGraphicComponent>();
    const KyMovementStatsComponent* stats = machine->GetMovementStats();
    ASSERT_NE(health, nullptr);
    ASSERT_NE(graphic, nullptr);
    ASSERT_NE(graphic->GetClip(), nullptr);
    ASSERT_NE(stats, nullptr);
    ListenForDodges();
    // Facing right, standing.
    m_machine.keyboard.m_state.SetKey(kRollKeyRight, true);
    Ticks(3);
    m_machine.keyboard.m_state.SetKey(kRollKeyRight, false);
    ASSERT_TRUE(TicksUntil([&] { return Is(machine, "idle"); }, 60));
    ASSERT_GT(player->GetScale().x, 0.0f);

    // The roll and its landing, as the shipped clip draws them (30 frames a second).
    const KyMovieClipObject* clip = graphic->GetClip();
    const uint16_t roll = clip->GetFrameNumberFromLabel("roll");
    const uint16_t land = clip->GetFrameNumberFromLabel("roll_land");
    ASSERT_GT(roll, 0);
    ASSERT_GT(land, roll);
    // The roll shows its first frame at once and hands over to the landing
    // on its last, and the landing ends the roll when its own last frame
    // shows: one frame's time less than each span.
    const int steps = (clip->GetLabelSpanLast(roll) - roll) + (clip->GetLabelSpanLast(land) - land);
    const float expected = float(steps) / 30.0f;
    const uint32_t immuneFrames = machine->GetTuning().rollImmuneFrames;
    ASSERT_GT(immuneFrames, 0u);
    EXPECT_GT(steps, int(immuneFrames)) << "the roll outlasts its immune frames";

    // A shot that would hurt the standing player.
    const float full = health->GetHealth();
    ASSERT_TRUE(EnemyShotAt(player).IsValid());
    ASSERT_TRUE(TicksUntil([&] { return health->GetHealth() < full; }, 30)) << "the control shot missed";
    ASSERT_TRUE(TicksUntil([&] { return Is(machine, "idle"); }, 120)) << "the hit reaction ends";
    Ticks(2);
    const float before = health->GetHealth();
    const float startX = player->GetPosition().x;

    Tap(kKeyDodge);
    ASSERT_TRUE(TicksUntil([&] { return Is(machine, "roll"); }, 2));
    ASSERT_TRUE(EnemyShotAt(player).IsValid());
    int ticks = 0;
    TicksUntil([&] { return !Is(machine, "roll") || ++ticks > 120; }, 121);
    const float seconds = float(ticks) * kTick;
    EXPECT_NEAR(seconds, expected, 2.5f * kTick) << "the roll lasts its frames";
    EXPECT_GT(seconds, float(immuneFrames) / 30.0f);
    const float covered = player->GetPosition().x - startX;
    const float rollSpeed = stats->GetSpeed(KyMovementStatsComponent::kRoll);
    EXPECT_NEAR(covered, rollSpeed * seconds, 0.15f * rollSpeed * seconds) << "it rolls at the roll speed";
    EXPECT_EQ(health->GetHealth(), before) << "the shot passed through the immune roll";
    EXPECT_EQ(m_dodges, 1) << "and was dodged";

    // The faux aliens' other gun, the blaster, hurts a standing player too.
    ASSERT_TRUE(TicksUntil([&] { return Is(machine, "idle"); }, 60));
    ASSERT_TRUE(EnemyShotAt(player, "blaster").IsValid());
    EXPECT_TRUE(TicksUntil([&] { return health->GetHealth() < before; }, 30)) << "the blaster's shot missed";
    ASSERT_TRUE(TicksUntil([&] { return Is(machine, "idle"); }, 120));

    // Inside the cool-down the key does nothing; after it, it rolls again.
    Ticks(int(machine->GetTuning().rollCooldown * 60.0f) + 2);
    Tap(kKeyDodge);
    ASSERT_TRUE(TicksUntil([&] { return Is(machine, "roll"); }, 2));
    ASSERT_TRUE(TicksUntil([&] { return Is(machine, "idle"); }, 60));
    Tap(kKeyDodge);
    Ticks(2);
    EXPECT_FALSE(Is(machine, "roll")) << "a press inside the cool-down";
    Ticks(int(machine->GetTuning().rollCooldown * 60.0f) + 2);
    Tap(kKeyDodge);
    EXPECT_TRUE(TicksUntil([&] { return Is(machine, "roll"); }, 2)) << "a press after the cool-down";
}
}  // namespace
