// The relic container: its juice economy, pickups, stat modifiers, the
// activation cycle, relic builds and the activation events to the peers.
#include "game/actors/KyRelicContainerComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

namespace
{
KyRelicData Relic(const char* name, int32_t type, std::vector<KyRelicBuffGroup> passive)
{
    KyRelicData relic;
    relic.m_name = name;
    relic.m_id = KyHash::Compute(name);
    relic.m_activeAbilityType = type;
    relic.m_activeAbilitySettings.time = 2.0f;
    relic.m_passiveBuffGroups = std::move(passive);
    return relic;
}

class RelicContainerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        m_design.GetRelicLibrary()->SetRelics(
            {Relic("default_assault", 0, {{"tough1"}, {"tough2"}}), Relic("flyer", 1, {})});
    }
    void TearDown() override
    {
        KyGameDesignData::SetInstance(nullptr);
        EntityFixture::TearDown();
    }
    KyRelicContainerComponent* Make(const std::string& activation, int32_t authority = 1)
    {
        m_entity = new KyEntity();
        m_entity->SetAuthorityState(KyEntityAuthorityState(authority));
        auto* owner = new KyEntityTest::RecordingComponent("owner", 0);
        owner->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(kMsgResultHandled);
            if (message.GetId() == KyHash::Compute("Player.InvokeBuff"))
                m_buffs.push_back(std::string(message.GetArgument<const KyStringFixed<64>*>()->CStr()) +
                                  (message.GetResult<bool>() ? "+" : "-"));
            if (message.GetId() == KyHash::Compute("CharacterControlGrenade"))
                ++m_grenades;
            return int32_t(kMsgResultNotHandled);
        };
        m_entity->AddComponent(owner);
        m_relic = new KyRelicContainerComponent();
        tinyxml2::XMLDocument document;
        const std::string xml = "<reliccontainer><mutationactivation>" + activation +
                                "</mutationactivation></reliccontainer>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        m_relic->ReadXml(document.RootElement());
        m_relic->SetSerial(5);
        m_entity->AddComponent(m_relic);
        m_entity->InitializeComponents();
        return m_relic;
    }
    static std::string Settings(float required, int32_t capacity, float regen = 0.0f)
    {
        return "<juicerequired>" + std::to_string(required) + "</juicerequired><juiceregen>" + std::to_string(regen) +
               "</juiceregen><stashcapacity>" + std::to_string(capacity) +
               "</stashcapacity><activatecooldown>0</activatecooldown>";
    }
    void PostTick(float dt = 1.0f / 60.0f)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(false);
        m_relic->HandleMessage(message);
    }
    void Trigger()
    {
        KyEntityMessage message(KyHash::Compute("CharacterControlTriggerAbility"));
        message.SetArgument(uint32_t(0));
        message.SetResult(KyControlCharacterMessage::tAbilityData{true, false});
        m_relic->HandleMessage(message);
    }
    void Pickup(float amount)
    {
        KyEntityMessage message(KyHash::Compute("AcquireMutationJuice"));
        message.SetArgument(amount);
        message.SetResult(m_entity->GetNetworkId());
        m_relic->HandleMessage(message);
    }
    void Stat(const char* name, bool apply, int32_t value = 0)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute(name);
        modifier.SetInt(value);
        KyEntityMessage message(KyHash::Compute("ApplyStatModifier"));
        message.SetArgument<const KyStatModifier*>(&modifier);
        message.SetResult(apply);
        m_relic->HandleMessage(message);
    }

    KyGameDesignData m_design;
    KyEntity* m_entity = nullptr;
    KyRelicContainerComponent* m_relic = nullptr;
    std::vector<std::string> m_buffs;
    int m_grenades = 0;
};
}  // namespace

TEST_F(RelicContainerTest, CapacityIsClampedToNineCharges)
{
    struct Case
    {
        int32_t stash;
        int32_t capacity;
        float maxJuice;
    };
    for (const Case& c : {Case{12, 9, 18.0f}, Case{-3, 0, 0.0f}, Case{4, 4, 8.0f}})
    {
        Make(Settings(2.0f, c.stash));
        EXPECT_EQ(m_relic->GetCapacity(), c.capacity) << c.stash;
        EXPECT_FLOAT_EQ(m_relic->GetMaxJuice(), c.maxJuice) << c.stash;
    }
    // A stat modifier adds charges within the same bound.
    Make(Settings(2.0f, 8));
    Stat("deltagrenademax", true, 3);
    EXPECT_EQ(m_relic->GetCapacity(), 9);
    Stat("deltagrenademax", false, 3);
    EXPECT_EQ(m_relic->GetCapacity(), 8);
}

TEST_F(RelicContainerTest, NoJuiceRequiredMeansFullJuiceAndNoTrigger)
{
    Make(Settings(0.0f, 3));
    EXPECT_FLOAT_EQ(m_relic->GetJuice(), 1.0f);
    PostTick();
    Trigger();
    PostTick();
    EXPECT_FALSE(m_relic->IsActive());
    EXPECT_EQ(m_grenades, 0);
}

TEST_F(RelicContainerTest, APickupOfNothingStillCreditsAnEighth)
{
    Make(Settings(2.0f, 3));
    PostTick();
    Pickup(0.0f);
    EXPECT_FLOAT_EQ(m_relic->GetJuiceGainedThisTick(), 0.125f);
    PostTick();
    EXPECT_FLOAT_EQ(m_relic->GetJuice(), 0.125f);
    Pickup(std::numeric_limits<float>::quiet_NaN());  // not a number: nothing
    EXPECT_FLOAT_EQ(m_relic->GetJuiceGainedThisTick(), 0.0f);
}

TEST_F(RelicContainerTest, ForceDefaultRelicSelectsTheDefaultBothWays)
{
    Make(Settings(2.0f, 3));
    m_relic->SetRelic(KyHash::Compute("flyer"), 3);
    for (bool apply : {true, false})
    {
        m_relic->SetRelic(KyHash::Compute("flyer"), 3);
        Stat("forcedefaultrelic", apply);
        EXPECT_EQ(m_relic->GetRelicId(), KyHash::Compute("default_assault"));
        EXPECT_EQ(m_relic->GetRelicLevel(), 1u);
    }
}

TEST_F(RelicContainerTest, ARelicIsRebuiltWhenOnlyItsLevelChanges)
{
    Make(Settings(2.0f, 3));
    m_relic->SetRelic(KyHash::Compute("default_assault"), 1);
    PostTick();
    EXPECT_EQ(m_buffs, (std::vector<std::string>{"tough1+"}));
    m_relic->SetRelic(KyHash::Compute("default_assault"), 2);
    PostTick();
    EXPECT_EQ(m_buffs, (std::vector<std::string>{"tough1+", "tough1-", "tough2+"}));
    m_relic->SetRelic(KyHash::Compute("default_assault"), 2);
    PostTick();
    EXPECT_EQ(m_buffs.size(), 3u);  // nothing changed: no rebuild
}

TEST_F(RelicContainerTest, ActivationEventsGoOutOnlyFromTheDecidingPeer)
{
    KyFakeNetChannel channel;
    Make(Settings(1.0f, 3, 60.0f));  // one charge per frame of regeneration
    m_relic->SetRelic(KyHash::Compute("flyer"), 1);
    PostTick();
    ASSERT_GE(m_relic->GetChargesReady(), 1);
    Trigger();
    PostTick();
    ASSERT_TRUE(m_relic->IsActive());
    PostTick(3.0f);  // the two-second ability runs out
    EXPECT_FALSE(m_relic->IsActive());
    ASSERT_EQ(channel.m_sent.size(), 2u);
    EXPECT_EQ(channel.m_sent[0].kind, 5);
    EXPECT_EQ(channel.m_sent[0].body, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(channel.m_sent[1].body, (std::vector<uint8_t>{2}));

    // A remote copy replays them and sends nothing itself.
    channel.m_sent.clear();
    Make(Settings(1.0f, 3), 2);
    m_relic->SetRelic(KyHash::Compute("flyer"), 1);
    channel.Store(3, 5, {1, 0, 0, 0, 0});
    channel.m_playback = 3;
    PostTick();
    EXPECT_TRUE(m_relic->IsActive());
    channel.Store(4, 5, {2});
    channel.m_playback = 4;
    PostTick();
    EXPECT_FALSE(m_relic->IsActive());
    EXPECT_TRUE(channel.m_sent.empty());
}

TEST_F(RelicContainerTest, AGrenadeRelicThrowsOnTheTriggerItself)
{
    Make(Settings(1.0f, 3, 60.0f));
    m_relic->SetRelic(KyHash::Compute("default_assault"), 1);
    PostTick();
    Trigger();
    EXPECT_EQ(m_grenades, 1);
}

TEST_F(RelicContainerTest, AMissingRequiredSettingStopsTheReading)
{
    Make("<juicerequired>3</juicerequired><stashcapacity>2</stashcapacity>");
    EXPECT_EQ(m_log.Count("Failed to find tag juiceregen"), 1);
    EXPECT_FLOAT_EQ(m_relic->GetSettings().juiceRequired, 3.0f);
    EXPECT_EQ(m_relic->GetSettings().stashCapacity, 0);
}
