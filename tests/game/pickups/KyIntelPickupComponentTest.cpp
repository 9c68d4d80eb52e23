// Intel papers: the collector's bonus, a floor on the share, silent removal
// once all papers are gathered, and the value on every machine.
#include "game/pickups/KyIntelPickupComponent.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
// Makes papers of a chosen value and can turn the player into a collector with a bonus.
class IntelPickupTest : public KyPickupTest::Fixture
{
protected:
    KyIntelPickupComponent* MakePaper(float value, KyEntity*& entity)
    {
        KyIntelPickupComponent* paper = Make<KyIntelPickupComponent>("<intelpickup/>", entity);
        paper->SetIntelValue(value);
        return paper;
    }
    // The player answers the bonus query when one is set.
    void GiveBonus(float percent)
    {
        // The handler reads m_bonus when the query comes, so a later call changes the percentage
        // as well.
        m_bonus = percent;
        m_playerRecorder->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            m_playerMessages.push_back(m.GetId());
            if (m.GetId() == KyHash::Compute("QueryDeltaIntelPerPickup"))
            {
                // The answer is marked twice, by the flag on the message and by the return code,
                // with the percentage as the result.
                m.SetFlag(KyEntityMessage::kFlagHandled);
                m.SetResult(m_bonus);
                return kMsgResultHandled;
            }
            return kMsgResultNotHandled;
        };
    }
    float m_bonus = 0.0f;
};

TEST_F(IntelPickupTest, TheCollectorsBonusScalesTheIntelButNeverBelowTheFloor)
{
    struct Case
    {
        bool bonus;
        float percent;
        float expected;
    };
    // Worked on 8 intel: +50 percent gives 8 x 1.5 = 12. At -100 percent the sum would be 0 and at
    // -400 it would be -24, so both are lifted to the floor of 1/64, which is 0.125. The row
    // without a bonus has to come first, because the handler stays installed once it is set.
    const Case cases[] = {{false, 0.0f, 8.0f}, {true, 50.0f, 12.0f}, {true, -100.0f, 8.0f * 0.015625f},
                          {true, -400.0f, 8.0f * 0.015625f}};
    // No row expects a negative amount, so a message that failed to arrive would show.
    float acquired = -1.0f;
    Listen("InformIntelAcquired");
    m_onHeard = [&](KyEntityMessage& m) {
        acquired = m.GetArgument<float>();
        // The collector's handle travels in the result, beside the amount in the argument.
        EXPECT_EQ(m.GetResult<KyEntityHandle>().GetIndex(), m_player->GetHandle().GetIndex());
        return kMsgResultHandled;
    };
    for (const Case& c : cases)
    {
        if (c.bonus)
            GiveBonus(c.percent);
        KyEntity* entity = nullptr;
        KyIntelPickupComponent* paper = MakePaper(8.0f, entity);
        // The paper is made at time 0. It is refused at 0.5 s and accepted at 1 s, so the
        // cool-down ends somewhere in between.
        KyPickupUtils::SetLevelPlayTime(0.5f);
        EXPECT_EQ(TouchDirect(paper, m_player->GetHandle()), kMsgResultNotHandled);  // during the cool-down
        KyPickupUtils::SetLevelPlayTime(1.0f);
        EXPECT_EQ(TouchDirect(paper, m_player->GetHandle()), kMsgResultHandled);
        EXPECT_FLOAT_EQ(acquired, c.expected) << c.percent;
        // Turns the clock back so that the next row's paper also starts at 0.
        KyPickupUtils::SetLevelPlayTime(0.0f);
    }
}

TEST_F(IntelPickupTest, OnceAllPapersAreGatheredTheRestVanishSilently)
{
    Listen("InformIntelAcquired");
    Listen("InformIntelPickupTaken");
    KyEntity* entity = nullptr;
    MakePaper(3.0f, entity);
    const KyEntityHandle handle = entity->GetHandle();
    KyEntityMessage all(KyHash::Compute("AllIntelPapersGathered"));
    Mgr()->SendMsgToSubscribers(all);
    // A broadcast returns no single answer to the sender, so the paper marks the message itself.
    EXPECT_TRUE(all.HasFlag(KyEntityMessage::kFlagHandled));
    // The removal is carried out at the end of the frame, even a paused one.
    PostTick(true);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(Heard("InformIntelAcquired"), 0);
    EXPECT_EQ(Heard("InformIntelPickupTaken"), 0);
}

TEST_F(IntelPickupTest, ACopyCarriesTheSameValueAndAShortSnapshotIsRefused)
{
    KyEntity* entity = nullptr;
    KyIntelPickupComponent* paper = MakePaper(2.75f, entity);
    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(paper->ToSnapshot(snapshot.out, 2));
    // This call is refused before the length is checked, so the 4 below also shows that a refusal
    // writes nothing.
    EXPECT_FALSE(paper->ToSnapshot(snapshot.out, 0));
    ASSERT_EQ(snapshot.out.GetLength(), 4u);
    KyEntity* other = nullptr;
    KyIntelPickupComponent* copy = MakePaper(0.0f, other);
    KyMemoryInputStream truncated = snapshot.Reader(1);
    EXPECT_FALSE(copy->FromSnapshot(truncated));
    // The copy keeps its old value when the bytes run short.
    EXPECT_FLOAT_EQ(copy->GetIntelValue(), 0.0f);
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copy->FromSnapshot(in));
    EXPECT_FLOAT_EQ(copy->GetIntelValue(), 2.75f);
}

TEST_F(IntelPickupTest, ADeadPlayerOrAnUnriddenMountIsRefused)
{
    KyEntity* entity = nullptr;
    KyIntelPickupComponent* paper = MakePaper(1.0f, entity);
    KyPickupUtils::SetLevelPlayTime(5.0f);
    EXPECT_EQ(TouchDirect(paper, m_mount->GetHandle()), kMsgResultNoMatch);
    m_queries.m_dead.push_back(m_player->GetHandle());
    EXPECT_EQ(TouchDirect(paper, m_player->GetHandle()), kMsgResultNoMatch);
    // The player is still on the dead list, so what changes the mount's answer is having a rider.
    m_rider = m_player->GetHandle();
    EXPECT_EQ(TouchDirect(paper, m_mount->GetHandle()), kMsgResultHandled);
}
}  // namespace
