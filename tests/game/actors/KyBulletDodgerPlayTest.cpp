// The shipped player's roll turns on its bullet dodger: a shot that passes
// through it while the roll lasts is reported once as dodged, with the shot's
// entity index, and earns the dodge regeneration unless the shot refuses it.
#include "tests/game/actors/KyPlayerPlayTestSupport.h"

// The support's names are used inside this file's own namespace only (the
// folder's files share unity batches).
namespace KyBulletDodgerTestLocal
{
using namespace KyPlayerCharacterTest;
using namespace KyPlayerPlayTestLocal;

class BulletDodgerTest : public PlayerPlayTest
{
protected:
    void SetUp() override
    {
        PlayerPlayTest::SetUp();
        // Reports go to the subscribers; the regeneration request to the player.
        m_listener = new KyEntity();
        m_entities.push_back(m_listener->GetHandle());
        m_reports = new RecorderComponent();
        m_listener->AddComponent(m_reports);
        m_listener->InitializeComponents();
        KyEntityMgr::GetInstance()->SubscribeToMsg(m_listener->GetHandle(), KyHash::Compute("PlayerStatsBulletDodged"));
        m_playerMessages = new RecorderComponent();
        m_player->AddComponent(m_playerMessages);
        for (int i = 0; i < 30; ++i)
            Frame();
        ASSERT_EQ(Top(), "idle");
    }
    // A still shot (a sensor of the projectile category that looks for the
    // players' hit volumes) just ahead of the player.
    KyEntity* Shot(float ahead)
    {
        const Math::KyVector2 at(m_player->GetPosition().x + ahead, m_player->GetPosition().y);
        return Build("<collision serial='1'><body><dynamic>false</dynamic></body><shapes><shape>"
                     "<volumetype>trigger</volumetype><sensor>true</sensor><category>projectile</category>"
                     "<mask>playerhitvolume</mask><type>circle</type><radius>0.25</radius></shape></shapes>"
                     "</collision>",
                     at);
    }
    void RollRight()
    {
        m_pad.GetAction(kMoveRight).m_down = true;
        Press(kDodge);
        Frame();
        Release();
    }

    KyEntity* m_listener = nullptr;
    RecorderComponent* m_reports = nullptr;
    RecorderComponent* m_playerMessages = nullptr;
};

TEST_F(BulletDodgerTest, AShotInsideTheRollIsDodgedOnceAndOnlyWhileTheRollLasts)
{
    KyEntity* shot = Shot(0.5f);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(m_reports->Count("PlayerStatsBulletDodged"), 0) << "standing, the dodger is off";

    RollRight();
    ASSERT_EQ(Top(), "roll");
    for (int i = 0; i < 5; ++i)
        Frame();
    const std::vector<KyEntityMessage> dodged = m_reports->Named("PlayerStatsBulletDodged");
    ASSERT_EQ(dodged.size(), 1u) << "one shot, one dodge however long it stays inside";
    EXPECT_EQ(dodged[0].GetArgument<int32_t>(), 0) << "the dodging player's index";
    EXPECT_EQ(dodged[0].GetResult<uint32_t>(), shot->GetHandle().GetIndex());
    EXPECT_EQ(m_playerMessages->Count("RequestBulletDodgeRegen"), 1);

    ASSERT_TRUE(RunUntil("idle"));
    EXPECT_TRUE(m_machine->GetBulletDodgerHits().empty()) << "switching the dodger off forgets its hits";
    EXPECT_EQ(m_reports->Count("PlayerStatsBulletDodged"), 1);
}

TEST_F(BulletDodgerTest, AShotThatSkipsTheRegenerationIsStillDodged)
{
    KyEntity* shot = Shot(0.5f);
    // The shot answers 1, as a shot made not to regenerate does.
    struct SkipAnswer : RecorderComponent
    {
        int32_t HandleMessage(KyEntityMessage& message) override
        {
            if (message.GetId() == KyHash::Compute("Projectile.SkipDodgeRegen"))
            {
                message.SetResult<int32_t>(1);
                return kMsgResultHandled;
            }
            return RecorderComponent::HandleMessage(message);
        }
    };
    shot->AddComponent(new SkipAnswer());
    RollRight();
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(m_reports->Count("PlayerStatsBulletDodged"), 1);
    EXPECT_EQ(m_playerMessages->Count("RequestBulletDodgeRegen"), 0);
}
}  // namespace KyBulletDodgerTestLocal
