// The enemy control payload readers and the shoot-target request.
#include "game/actors/KyEnemyUtils.h"

#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// Both members are written by the answering component's handler, so a test can see what the
// request looked like when it arrived, even if it got no answer.
class EnemyUtilsTest : public KyEntityTest::EntityFixture
{
protected:
    // An entity that answers "EnemyRequestShootTarget" with (7, -2) when told
    // to, recording the flags it saw.
    KyEntity* Target(bool answers)
    {
        auto* entity = new KyEntity();
        auto* answer = new KyEntityTest::RecordingComponent("target", 0);
        answer->m_onMessage = [this, answers](KyEntityMessage& message) {
            if (message.GetId() != KyHash::Compute("EnemyRequestShootTarget"))
                return int32_t(kMsgResultNotHandled);
            // Recorded before the check on answers, so a silent target still shows the flags and
            // the starting argument.
            m_flags = message.GetFlags();
            m_initial = message.GetArgument<Math::KyVector2>();
            if (!answers)
                return int32_t(kMsgResultNotHandled);
            message.SetArgument(Math::KyVector2(7.0f, -2.0f));
            return int32_t(kMsgResultHandled);
        };
        entity->AddComponent(answer);
        return entity;
    }
    // No request seen yet. The test sets this value again to prove that a later call sent nothing.
    uint8_t m_flags = 0xFF;
    Math::KyVector2 m_initial{9.0f, 9.0f};
};
}  // namespace

TEST_F(EnemyUtilsTest, ShootTargetIsWrittenOnlyWhenTheEntityAnswers)
{
    KyEntity* asker = new KyEntity();
    KyEntity* silent = Target(false);
    Math::KyVector2 point(1.0f, 1.0f);
    // The target saw the request but did not handle it, so the caller's point must keep its (1, 1)
    // and not take the (0, 0) that was sent.
    EXPECT_FALSE(KyEnemyUtils::RequestShootTarget(asker->GetHandle(), silent->GetHandle(), point));
    EXPECT_EQ(point.x, 1.0f);
    EXPECT_EQ(point.y, 1.0f);
    EXPECT_EQ(m_initial.x, 0.0f);  // the answer starts at (0, 0)
    EXPECT_EQ(m_initial.y, 0.0f);
    EXPECT_EQ(m_flags & KyEntityMessage::kFlagFromOwnEntity, 0);

    KyEntity* answering = Target(true);
    // Here the asker is also the target, which must set the own-entity flag; with two different
    // entities above it was clear.
    EXPECT_TRUE(KyEnemyUtils::RequestShootTarget(answering->GetHandle(), answering->GetHandle(), point));
    EXPECT_EQ(point.x, 7.0f);
    EXPECT_EQ(point.y, -2.0f);
    EXPECT_NE(m_flags & KyEntityMessage::kFlagFromOwnEntity, 0);

    // Nobody to ask: nothing sent.
    m_flags = 0xFF;
    EXPECT_FALSE(KyEnemyUtils::RequestShootTarget(asker->GetHandle(), KyEntityHandle(), point));
    EXPECT_EQ(m_flags, 0xFF);
}

TEST(EnemyControlPayloadTest, ReadersCopyTheRecordOrGiveTheDefault)
{
    // A null gun name must become an empty string, while the other values are kept.
    const KyControlEnemyMessage::tShootData unnamed(nullptr, 30.0f, true);
    EXPECT_TRUE(unnamed.gunName.IsEmpty());
    EXPECT_EQ(unnamed.aimAngle, 30.0f);

    KyEntityMessage shoot(KyHash::Compute("EnemyControlShoot"));
    shoot.SetArgument(KyControlEnemyMessage::tShootData("rifle", -15.0f, false));
    const KyControlEnemyMessage::tShootData read = KyControlEnemyMessage::GetShootData(shoot);
    EXPECT_STREQ(read.gunName.CStr(), "rifle");
    EXPECT_EQ(read.aimAngle, -15.0f);
    EXPECT_FALSE(read.hold);

    KyControlEnemyMessage::tMoveData move{Math::KyVector2(3.0f, 4.0f)};
    KyEntityMessage moveTo(KyHash::Compute("EnemyControlMoveTo"));
    // Sent as a pointer, unlike the shoot and spawn records, which are passed by value. The move
    // record therefore has to live until it has been read.
    moveTo.SetArgument<const KyControlEnemyMessage::tMoveData*>(&move);
    EXPECT_EQ(KyControlEnemyMessage::GetMoveData(moveTo).position.y, 4.0f);

    KyEntityMessage spawn(KyHash::Compute("EnemyControlSpawn"));
    KyControlEnemyMessage::tSpawnData named;
    named.spawnName = "fromvan";
    spawn.SetArgument(named);
    EXPECT_STREQ(KyControlEnemyMessage::GetSpawnData(spawn).spawnName.CStr(), "fromvan");

    // A message carrying something else reads as the default record.
    KyEntityMessage other(KyHash::Compute("EnemyControlShoot"));
    // An int under the shoot message's id: the readers must go by the type of the argument, since
    // the id alone would look right. GetMoveData gives its default here too.
    other.SetArgument(5);
    EXPECT_TRUE(KyControlEnemyMessage::GetShootData(other).gunName.IsEmpty());
    EXPECT_EQ(KyControlEnemyMessage::GetMoveData(other).position.x, 0.0f);
}
