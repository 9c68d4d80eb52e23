// The character to defend: moves, hurts, its snapshot between peers.
#include "game/actors/KyDefendCharacterStateMachineComponent.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyLevelManager_local.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/level/KyLevelTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

namespace
{
// Holds one entity with a collision and the state machine under test. Top, Snapshot and Send
// dereference m_defend without a check, so each test calls Make first.
class DefendCharacterTest : public KyEntityTest::EntityFixture
{
protected:
    KyDefendCharacterStateMachineComponent* Make()
    {
        m_entity = new KyEntity();
        m_collision = new KyComponentCollision();
        m_entity->AddComponent(m_collision);
        m_defend = new KyDefendCharacterStateMachineComponent();
        // Serial 4 is the value the snapshot test expects in the first byte that ToSnapshot
        // writes.
        m_defend->SetSerial(4);
        m_entity->AddComponent(m_defend);
        m_entity->InitializeComponents();
        return m_defend;
    }
    // Building a std::string from a null pointer is undefined, so a missing state name becomes the
    // empty string.
    std::string Top() const { return m_defend->GetTopStateName() != nullptr ? m_defend->GetTopStateName() : ""; }
    // Writes a state byte and then the raw bits of x and y, 9 bytes in all. That is one less than
    // ToSnapshot produces, since the leading serial byte is not part of what FromSnapshot reads
    // here.
    bool Snapshot(uint8_t state, float x, float y)
    {
        KyMemoryOutputStream out;
        out.WriteU8(state);
        out.WriteU32(std::bit_cast<uint32_t>(x));
        out.WriteU32(std::bit_cast<uint32_t>(y));
        KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
        return m_defend->FromSnapshot(in);
    }
    void Send(const char* name, bool value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        m_defend->HandleMessage(message);
    }
    KyEntity* m_entity = nullptr;
    KyComponentCollision* m_collision = nullptr;
    KyDefendCharacterStateMachineComponent* m_defend = nullptr;
};
}  // namespace

TEST_F(DefendCharacterTest, SnapshotsTeleportFarAndEaseNear)
{
    Make();
    m_defend->Tick(1.0f / 60.0f);
    m_entity->Teleport(Math::KyVector2(0.0f, 0.0f), true);
    EXPECT_TRUE(Snapshot(1, 0.5f, 0.0f));  // d^2 = 0.25: a tenth of the way
    EXPECT_NEAR(m_entity->GetPosition().x, 0.05f, 1e-6f);
    // The character stands at the eased 0.05 and not at 0, so the distance is 2.05 - 0.05 = 2.
    EXPECT_TRUE(Snapshot(1, 2.05f, 0.0f));  // d^2 = 4: there at once
    EXPECT_NEAR(m_entity->GetPosition().x, 2.05f, 1e-6f);
    // Only the position is dropped: the call still returns true, and the character keeps its place
    // at 2.05.
    EXPECT_TRUE(Snapshot(1, std::numeric_limits<float>::infinity(), 0.0f));  // dropped
    EXPECT_NEAR(m_entity->GetPosition().x, 2.05f, 1e-6f);
}

TEST_F(DefendCharacterTest, SnapshotXIsWrappedIntoTheLevel)
{
    KySmartPointer<KyLevel> level(new KyLevel(nullptr, nullptr, nullptr, Mgr(), nullptr, nullptr, 1));
    level->AddLevelPlaneRoot(0, KyLevelTest::MakePlaneRoot(1, 100.0f).Get(), "", KyLevelPlaneSettings(), true, 1);
    level->UpdateLevelRange();
    KyLevelUtils::SetCurrentLevel(level.Get());
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    ASSERT_NE(range, nullptr);
    ASSERT_GT(range->m_width, 0.0f);
    Make();
    m_defend->Tick(1.0f / 60.0f);
    m_entity->Teleport(Math::KyVector2(range->m_left + 1.0f, 0.0f), true);
    // One level width beyond the right end is the same place: a tenth of the way.
    EXPECT_TRUE(Snapshot(1, range->m_left + 1.5f + range->m_width, 0.0f));
    // The target wraps to m_left + 1.5, which is 0.5 from the start, and a tenth of that is 0.05.
    // Unwrapped, the distance would be more than a whole level width, so the character would not
    // ease. The tolerance is wider than above because adding and removing the width costs float
    // precision.
    EXPECT_NEAR(m_entity->GetPosition().x, range->m_left + 1.05f, 1e-4f);
    // The current level is global state, so it is cleared before the local level goes out of
    // scope.
    KyLevelUtils::SetCurrentLevel(nullptr);
}

// State bytes used here: 1 is idle, 2 death, 3 run. A Tick follows each incoming snapshot before
// the state is read.
TEST_F(DefendCharacterTest, ARemoteDeathShowsIdleAndRunIsMirrored)
{
    Make();
    m_defend->Tick(1.0f / 60.0f);
    Snapshot(2, 0.0f, 0.0f);  // "death"
    m_defend->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "idle");
    Snapshot(3, 0.0f, 0.0f);
    m_defend->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "run");
    // The character is running at this point, so reaching idle shows that the unknown index really
    // changed the state.
    Snapshot(200, 0.0f, 0.0f);  // an unknown index: idle
    m_defend->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "idle");

    // Its own snapshot names the state and position.
    KyMemoryOutputStream out;
    ASSERT_TRUE(m_defend->ToSnapshot(out, 0));
    // 10 bytes: serial, state, and two floats of 4 bytes each.
    ASSERT_EQ(out.GetSize(), 10u);
    EXPECT_EQ(out.GetData()[0], 4);
    EXPECT_EQ(out.GetData()[1], 1);
}

TEST_F(DefendCharacterTest, HitsPushAtMostAsStrengthTenAndTheFlashFades)
{
    Make();
    KyDamageMessage::tApplyDamageInfo hit;
    hit.damage = 20.0f;
    hit.direction = Math::KyVector2(1.0f, 0.0f);
    KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
    // The message carries a pointer to the local hit, which therefore has to outlive the
    // HandleMessage call.
    hurt.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
    m_defend->HandleMessage(hurt);
    EXPECT_FLOAT_EQ(m_collision->GetPushVelocity(), 15.0f);
    EXPECT_FLOAT_EQ(m_defend->GetHurtFlash(), 0.7f);
    // 14 ticks must use up 0.7, so the flash loses at least 0.05 a tick on average. The check
    // below is for exactly 0, which leaves no room for a small rounding rest or a negative value.
    for (int i = 0; i < 14; ++i)  // 0.233 s
        m_defend->Tick(1.0f / 60.0f);
    EXPECT_EQ(m_defend->GetHurtFlash(), 0.0f);
}

TEST_F(DefendCharacterTest, MoveRequestsChangeOnlyBetweenIdleAndRun)
{
    Make();
    EXPECT_EQ(Top(), "run");  // spawn goes on to run at once
    Send("RequestDefendCharacterMove", true);
    m_defend->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "run");
    Send("RequestDefendCharacterMove", false);
    m_defend->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "idle");
    Send("RequestDefendCharacterMove", true);
    m_defend->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "run");
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    // Death is entered inside HandleMessage; no Tick is needed before reading it.
    m_defend->HandleMessage(death);
    EXPECT_EQ(Top(), "death");
    // The same request took the character from idle to run above, but it cannot bring it out of
    // death.
    Send("RequestDefendCharacterMove", true);
    m_defend->Tick(1.0f / 60.0f);
    EXPECT_EQ(Top(), "death");
}
