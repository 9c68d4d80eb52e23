// The helper a spawn-assist relic brings in: its connecting window, its link
// to the player's container, its retreat and its removal.
#include "game/actors/KyRelicSpawnAssistComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"

namespace
{
constexpr int32_t kPlayerNetworkId = 4100;

// The fixture plays the player's side of the link. The helper reaches the player through the
// network reference map, and the player's container answers its messages from m_linkIndex. A test
// can therefore break the link by changing that one number, and m_flees counts how often the
// helper was told to run.
class RelicSpawnAssistTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Despawn effects are requested through the global particle manager, so it has to be
        // installed before a helper can expire.
        m_particles = new KyParticleManager(nullptr);
        KyParticleUtil::SetParticleManager(m_particles);
        m_player = new KyEntity();
        m_player->SetNetworkId(kPlayerNetworkId);
        KyEntityNetworkReferenceMap::GetInstance()->Add(kPlayerNetworkId, m_player);
        auto* container = new KyEntityTest::RecordingComponent("player", 0);
        // ConnectLink stores the index the helper sends. PollLink answers 1 only while the index
        // asked about is still the stored one, so any other value reads as a lost link.
        container->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("RelicSpawnAssist.ConnectLink"))
            {
                m_linkIndex = message.GetArgument<uint32_t>();
                return int32_t(kMsgResultHandled);
            }
            if (message.GetId() == KyHash::Compute("RelicSpawnAssist.PollLink"))
                return int32_t(message.GetArgument<uint32_t>() == m_linkIndex ? 1 : 0);
            return int32_t(kMsgResultNotHandled);
        };
        m_player->AddComponent(container);
        m_player->InitializeComponents();
    }
    void TearDown() override
    {
        KyEntityNetworkReferenceMap::GetInstance()->Remove(kPlayerNetworkId);
        // The global pointer is cleared before the manager is deleted, so nothing torn down
        // afterwards can reach a dead manager.
        KyParticleUtil::SetParticleManager(nullptr);
        delete m_particles;
        EntityFixture::TearDown();
    }
    KyRelicSpawnAssistComponent* Make(const std::string& xml)
    {
        // Each call overwrites m_assist and m_handle, so Assign and AssistAlive refer to the
        // newest helper. m_flees is not reset and adds up over all helpers of a test.
        m_assist = new KyEntity();
        auto* flee = new KyEntityTest::RecordingComponent("assist", 0);
        flee->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("FauxDuvev.SetFleeMode"))
                ++m_flees;
            return int32_t(kMsgResultNotHandled);
        };
        m_assist->AddComponent(flee);
        auto* component = new KyRelicSpawnAssistComponent();
        tinyxml2::XMLDocument document;
        const std::string text = "<relicspawnassist>" + xml + "</relicspawnassist>";
        EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        // The XML is read before the entity is initialised, so the times are already in place when
        // the first phase starts.
        component->ReadXml(document.RootElement());
        m_assist->AddComponent(component);
        m_assist->InitializeComponents();
        m_handle = m_assist->GetHandle();
        return component;
    }
    // The argument carries the player's network id. The result slot is used as a second input, the
    // fixed-times flag, and is not an answer to read back.
    void Assign(bool fixedTimes)
    {
        KyEntityMessage assign(KyHash::Compute("RelicSpawnAssist.AssignLink"));
        assign.SetArgument(kPlayerNetworkId);
        assign.SetResult(fixedTimes);
        EXPECT_EQ(Mgr()->SendMsg(m_handle, assign), kMsgResultHandled);
    }
    // The tick goes to subscribers and not to one handle, so the helper only moves on if it
    // subscribed itself. False in the result slot means the game is not paused.
    void Tick(float dt)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }
    // This is also asked just after the helper was removed, so the entity object has to stay
    // readable past its removal.
    bool AssistAlive() const { return m_assist->IsAlive(); }

    KyParticleManager* m_particles = nullptr;
    KyCapturingLogListener m_log;
    KyEntity* m_player = nullptr;
    KyEntity* m_assist = nullptr;
    KyEntityHandle m_handle;
    uint32_t m_linkIndex = 0;
    int m_flees = 0;
};
}  // namespace

TEST_F(RelicSpawnAssistTest, ConnectingWindowIsAtMostThreeSeconds)
{
    struct Case
    {
        float retreat;
        float window;
    };
    // The window is the smaller of the retreat time and 3 seconds: 10 gives 3, 2 stays 2, and 3
    // checks the boundary itself.
    for (const Case& c : {Case{10.0f, 3.0f}, Case{2.0f, 2.0f}, Case{3.0f, 3.0f}})
    {
        KyRelicSpawnAssistComponent* assist =
            Make("<timeuntilretreat>" + std::to_string(c.retreat) + "</timeuntilretreat>");
        EXPECT_EQ(assist->GetPhase(), KyRelicSpawnAssistComponent::kPhaseConnecting);
        EXPECT_FLOAT_EQ(assist->GetTimer(), c.window) << c.retreat;
        m_assist->Destroy();
    }
}

TEST_F(RelicSpawnAssistTest, LinkedHelperAssistsRetreatsAndGoesWithItsParticle)
{
    KyRelicSpawnAssistComponent* assist = Make(
        "<timeuntilretreat>10</timeuntilretreat><timeuntildespawn>2</timeuntildespawn>"
        "<despawnparticle>poof</despawnparticle>");
    Assign(false);
    // The first tick after the assignment makes the link and loads the timer with the full 10. The
    // 0.5 of that tick is not taken off.
    Tick(0.5f);
    EXPECT_EQ(assist->GetPhase(), KyRelicSpawnAssistComponent::kPhaseAssisting);
    EXPECT_EQ(m_linkIndex, uint32_t(m_handle.GetIndex()));
    EXPECT_FLOAT_EQ(assist->GetTimer(), 10.0f);
    Tick(9.0f);
    EXPECT_EQ(assist->GetPhase(), KyRelicSpawnAssistComponent::kPhaseAssisting);
    EXPECT_EQ(m_flees, 0);
    // One second was left after the tick of 9, so 1.5 runs the timer out. The flee order goes out
    // once, on entering the retreat.
    Tick(1.5f);
    EXPECT_EQ(assist->GetPhase(), KyRelicSpawnAssistComponent::kPhaseRetreating);
    EXPECT_EQ(m_flees, 1);
    // The retreat lasts 2 seconds: 1.0 into it the helper is still there, and at 2.5 it is gone.
    // The particle belongs to the removal, so nothing may be logged for it yet.
    Tick(1.0f);
    EXPECT_TRUE(AssistAlive());
    EXPECT_EQ(m_log.Count("\"poof\""), 0);
    Tick(1.5f);
    EXPECT_FALSE(AssistAlive());
    // The despawn particle was asked for (this manager knows no effects).
    EXPECT_EQ(m_log.Count("\"poof\""), 1);
}

TEST_F(RelicSpawnAssistTest, ContainerThatLinksAnotherHelperSendsThisOneAway)
{
    KyRelicSpawnAssistComponent* assist = Make("<timeuntilretreat>10</timeuntilretreat>");
    Assign(false);
    Tick(0.1f);
    ASSERT_EQ(assist->GetPhase(), KyRelicSpawnAssistComponent::kPhaseAssisting);
    // 999 is not this helper's index, so the next poll answers 0. The retreat starts at once, with
    // nearly 10 seconds still on the timer.
    m_linkIndex = 999;
    Tick(0.1f);
    EXPECT_EQ(assist->GetPhase(), KyRelicSpawnAssistComponent::kPhaseRetreating);
    EXPECT_EQ(m_flees, 1);
}

TEST_F(RelicSpawnAssistTest, FixedTimesOverrideTheXml)
{
    KyRelicSpawnAssistComponent* assist =
        Make("<timeuntilretreat>10</timeuntilretreat><timeuntildespawn>9</timeuntildespawn>");
    // The flag replaces 10 and 9 while the message is handled, before any tick. The timer takes
    // the new 3 seconds when the link is made.
    Assign(true);
    EXPECT_FLOAT_EQ(assist->GetTimeUntilRetreat(), 3.0f);
    EXPECT_FLOAT_EQ(assist->GetTimeUntilDespawn(), 1.5f);
    Tick(0.1f);
    EXPECT_FLOAT_EQ(assist->GetTimer(), 3.0f);
}

TEST_F(RelicSpawnAssistTest, NeverLinkedHelperGoesWithoutItsParticle)
{
    // No Assign follows, so only the connecting window of min(10, 3) = 3 seconds runs: alive at
    // 2.9, gone at 3.1. The helper skips the retreat, hence no flee order and no particle.
    Make("<timeuntilretreat>10</timeuntilretreat><despawnparticle>poof</despawnparticle>");
    Tick(2.9f);
    EXPECT_TRUE(AssistAlive());
    Tick(0.2f);
    EXPECT_FALSE(AssistAlive());
    EXPECT_EQ(m_log.Count("\"poof\""), 0);
    EXPECT_EQ(m_flees, 0);
}

TEST_F(RelicSpawnAssistTest, RemotePeerWaitsForTheAuthority)
{
    KyRelicSpawnAssistComponent* assist = Make("<timeuntilretreat>1</timeuntilretreat>");
    // The state is changed after initialisation, so the helper starts normally and then acts as a
    // remote copy. It still links, but 5 seconds against a retreat time of 1 do not move it on.
    m_assist->SetAuthorityState(KyEntityAuthorityState(2));
    Assign(false);
    Tick(0.1f);
    ASSERT_EQ(assist->GetPhase(), KyRelicSpawnAssistComponent::kPhaseAssisting);
    Tick(5.0f);
    EXPECT_EQ(assist->GetPhase(), KyRelicSpawnAssistComponent::kPhaseAssisting);
    EXPECT_TRUE(AssistAlive());
}

TEST_F(RelicSpawnAssistTest, CreationSnapshotCarriesTheLinkOnly)
{
    KyRelicSpawnAssistComponent* assist = Make("");
    Assign(false);
    KyMemoryOutputStream full;
    // With 0 nothing is written and the call returns false. With 2 the record is 4 bytes, just the
    // player's network id.
    EXPECT_FALSE(assist->ToSnapshot(full, 0));
    EXPECT_EQ(full.GetSize(), 0u);
    KyMemoryOutputStream creation;
    EXPECT_TRUE(assist->ToSnapshot(creation, 2));
    ASSERT_EQ(creation.GetSize(), 4u);

    KyRelicSpawnAssistComponent copy;
    KyMemoryInputStream in(creation.GetData(), uint32_t(creation.GetSize()));
    EXPECT_TRUE(copy.FromSnapshot(in));
    EXPECT_EQ(copy.GetLink().GetNetworkId(), kPlayerNetworkId);
    // Only the network id travels. The local index comes from looking it up in the reference map,
    // where SetUp registered the player.
    EXPECT_EQ(copy.GetLink().GetIndex(), m_player->GetHandle().GetIndex());
    // An empty record leaves the link.
    KyMemoryInputStream empty(nullptr, 0);
    EXPECT_FALSE(copy.FromSnapshot(empty));
    EXPECT_EQ(copy.GetLink().GetNetworkId(), kPlayerNetworkId);
}

TEST_F(RelicSpawnAssistTest, DespawnParticleFacesTheWayTheHelperFaced)
{
    // With a template registered the request creates a real effect, whose flip flag can then be
    // read.
    ASSERT_TRUE(m_particles->AddEffectTemplate("poof", new KyParticleEffectTemplate()));
    struct Case
    {
        float scaleX;
        uint8_t flipped;
    };
    for (const Case& c : {Case{-1.0f, 1}, Case{1.0f, 0}, Case{-0.5f, 1}})
    {
        // Effects of the round before would otherwise still be in the pool, and its active head
        // might not be this round's effect.
        m_particles->KillAllEffects();
        Make("<timeuntilretreat>1</timeuntilretreat><timeuntildespawn>1</timeuntildespawn>"
             "<despawnparticle>poof</despawnparticle>");
        m_assist->SetScale(c.scaleX, 1.0f);
        Assign(false);
        // The three ticks make the link, use up the retreat time of 1 and then the despawn time of
        // 1. Only the sign of the x scale decides the flip, so -0.5 flips just as -1 does.
        Tick(0.1f);
        Tick(1.0f);
        Tick(1.1f);
        ASSERT_FALSE(AssistAlive()) << c.scaleX;
        const KyParticleEffect* effect = m_particles->GetEffectPool().GetActiveHead();
        ASSERT_NE(effect, nullptr) << c.scaleX;
        EXPECT_EQ(effect->m_forceFlipHorizontal, c.flipped) << c.scaleX;
    }
}
