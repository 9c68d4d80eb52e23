// The invoked buffs of a player character: counting, removal at the last
// revocation and at death, the network events and their replay.
#include <gtest/gtest.h>

#include "engine/entity/messages/KyStatModifier.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerInvokeBuffContainerComponent.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "tests/game/actors/KyFlowTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;

namespace
{
class InvokeBuffTest : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        KyBuffTemplate haste;
        haste.name = "haste";
        // No stat modifiers here: two classes named KyBuffTemplate exist in the
        // tree today, and a copy's modifier list would not be freed.
        KyBuffTemplate shield;
        shield.name = "shield";
        m_design.GetBuffLibrary()->SetBuffs({haste, shield});
        KyGameDesignData::SetInstance(&m_design);
        KyGameServices::Get().m_replicationManager = &m_replication;
        m_entity = new KyEntity();
        m_entity->AddComponent(new KyHealthComponent());
        m_container = new KyPlayerInvokeBuffContainerComponent();
        m_container->SetSerial(9);
        m_entity->AddComponent(m_container);
        ReadFrom(*m_entity->GetComponent<KyHealthComponent>(), "<health><maxhealth>10</maxhealth></health>");
        m_entity->InitializeComponents();
    }
    void TearDown() override
    {
        KyGameServices::Get().m_replicationManager = nullptr;
        KyGameDesignData::SetInstance(nullptr);
        PlayerFixture::TearDown();
    }
    int32_t Invoke(const char* name, bool add)
    {
        KyStringFixed<64> text(name);
        KyEntityMessage message(KyHash::Compute("Player.InvokeBuff"));
        message.SetArgument<const KyStringFixed<64>*>(&text);
        message.SetResult(add);
        return m_container->HandleMessage(message);
    }

    KyGameDesignData m_design;
    KyFlowTest::ReplicationRecorder m_replication;
    KyEntity* m_entity = nullptr;
    KyPlayerInvokeBuffContainerComponent* m_container = nullptr;
};
}  // namespace

TEST_F(InvokeBuffTest, InvocationsAreCountedAndTheLastRevocationRemovesTheBuff)
{
    EXPECT_EQ(Invoke("haste", true), kMsgResultHandled);
    EXPECT_EQ(Invoke("haste", true), kMsgResultHandled);
    EXPECT_EQ(Invoke("haste", false), kMsgResultHandled);
    EXPECT_EQ(m_container->GetCount("haste"), 1);
    EXPECT_EQ(Invoke("haste", false), kMsgResultHandled);
    EXPECT_EQ(m_container->GetCount("haste"), 0);
    // One event per change of state: {1, buff index, add}.
    ASSERT_EQ(m_replication.m_events.size(), 2u);
    const KyEntityNetworkEvent& first = m_replication.m_events[0];
    EXPECT_EQ(first.kind, 9);
    ASSERT_EQ(first.length, 3);
    EXPECT_EQ(first.payload[0], 1);
    EXPECT_EQ(first.payload[1], m_design.GetBuffLibrary()->GetNetIdFromBuffName("haste"));
    EXPECT_EQ(first.payload[2], 1);
    EXPECT_EQ(m_replication.m_events[1].payload[2], 0);
}

TEST_F(InvokeBuffTest, UnknownNamesAndRevocationsOfNothingAnswerZeroAndSendNothing)
{
    EXPECT_EQ(Invoke("shield", false), kMsgResultNoMatch);
    // A buff the library lacks leaves no entry behind, so its revocation is refused too.
    EXPECT_EQ(Invoke("nosuchbuff", true), kMsgResultNoMatch);
    EXPECT_EQ(m_container->GetBuffCount(), 0u);
    EXPECT_EQ(Invoke("nosuchbuff", false), kMsgResultNoMatch);
    EXPECT_EQ(Invoke("", true), kMsgResultNoMatch);
    EXPECT_TRUE(m_replication.m_events.empty());
    // A copy run by another machine takes no invocation.
    m_entity->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_EQ(Invoke("haste", true), kMsgResultNoMatch);
}

TEST_F(InvokeBuffTest, DeathRemovesEveryBuffWhateverItsCount)
{
    Invoke("haste", true);
    Invoke("haste", true);
    Invoke("shield", true);
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    EXPECT_EQ(m_container->HandleMessage(death), kMsgResultHandled);
    EXPECT_EQ(m_container->GetBuffCount(), 0u);
}
