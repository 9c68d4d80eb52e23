#include "game/level/KyPropComponent.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game/KyGameComponentUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
TEST(KyPropFramesTest, DamageFramesAndTheirSounds)
{
    const float proportions[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(KyPropComponent::DamageFrame(proportions[i], 5), i + 1) << proportions[i];
    EXPECT_EQ(KyPropComponent::DamageFrame(0.6f, 5), 2) << "trunc(4 - 2.4) + 1";
    EXPECT_EQ(KyPropComponent::DamageFrame(-3.0f, 5), 5) << "never past the last frame";

    KyPropComponent prop;
    prop.SetPropertyString(KyHash::Compute("damagesb0"), "crack");
    prop.SetPropertyString(KyHash::Compute("damagesb1"), "creak");
    EXPECT_STREQ(prop.FrameChangeSound(1, 5, 5).CStr(), "crack") << "no death sound set";
    prop.SetPropertyString(KyHash::Compute("deathsound"), "smash");
    EXPECT_STREQ(prop.FrameChangeSound(1, 5, 5).CStr(), "smash") << "straight to the last frame";
    EXPECT_STREQ(prop.FrameChangeSound(2, 3, 5).CStr(), "creak");
    EXPECT_STREQ(prop.FrameChangeSound(3, 3, 5).CStr(), "") << "no change, no sound";
    EXPECT_STREQ(prop.FrameChangeSound(5, 4, 5).CStr(), "") << "beyond the four damage banks";
}

class PropTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        // A listener for what the prop tells the level.
        auto* level = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("level", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            ++m_heard[m.GetId()];
            return int32_t(kMsgResultHandled);
        };
        level->AddComponent(recorder);
        for (const char* name : {"QueryParticleManager", "Destructible.Spawn", "PlayerStatsPropDeathHappened",
                                 "InformDestructibleDeath"})
            Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute(name));
    }
    KyPropComponent* Make(const char* xml, KyEntity*& entity)
    {
        entity = new KyEntity();
        auto* prop = new KyPropComponent();
        tinyxml2::XMLDocument document;
        document.Parse(xml);
        prop->ReadXml(document.RootElement());
        entity->AddComponent(prop);
        entity->InitializeComponents();
        return prop;
    }
    int Heard(const char* name) { return m_heard[KyHash::Compute(name)]; }
    int32_t Send(KyEntity* entity, const char* name, float value)
    {
        KyEntityMessage message{KyHash(name)};
        message.SetArgument(value);
        return Mgr()->SendMsg(entity->GetHandle(), message);
    }
    std::map<uint32_t, int> m_heard;
};

TEST_F(PropTest, APeerHealthOfZeroKillsWithoutEffectsAndBadValuesAreRefused)
{
    KyEntity* entity = nullptr;
    Make("<prop><deatheffect>boom</deatheffect><deathdestructible>planks</deathdestructible>"
         "<senddestructibledeath>true</senddestructibledeath></prop>",
         entity);
    Send(entity, "HealthSetLevelEntityHealthProportion", 0.0f);
    EXPECT_EQ(Heard("PlayerStatsPropDeathHappened"), 0) << "only where a peer holds authority";
    entity->SetAuthorityState(kEntityAuthorityRemote);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()})
        Send(entity, "HealthSetLevelEntityHealthProportion", bad);
    EXPECT_EQ(Heard("PlayerStatsPropDeathHappened"), 0);
    EXPECT_EQ(Send(entity, "HealthSetLevelEntityHealthProportion", 0.0f), kMsgResultHandled);
    EXPECT_EQ(Heard("PlayerStatsPropDeathHappened"), 1) << "killed";
    EXPECT_EQ(Heard("InformDestructibleDeath"), 1);
    EXPECT_EQ(Heard("QueryParticleManager"), 0) << "no death effect";
    EXPECT_EQ(Heard("Destructible.Spawn"), 0) << "no destructible";

    // A death of its own plays them.
    KyGameEntityUtils::InformDeath(entity->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    EXPECT_EQ(Heard("QueryParticleManager"), 1);
    EXPECT_EQ(Heard("Destructible.Spawn"), 1);
}

TEST_F(PropTest, ForwardingStopsAtACycleOfLinkedProps)
{
    KyEntity* a = nullptr;
    KyEntity* b = nullptr;
    KyPropComponent* first = Make("<prop><propid>left</propid></prop>", a);
    KyPropComponent* second = Make("<prop><propid>right</propid><jiggleonhit>true</jiggleonhit></prop>", b);
    first->SetForwardList({b->GetHandle()});
    second->SetForwardList({a->GetHandle()});
    EXPECT_EQ(Send(a, "ForwardHealthChange", 0.5f), kMsgResultHandled);
    EXPECT_EQ(first->GetLastHealthProportion(), 0.5f);
    EXPECT_EQ(second->GetLastHealthProportion(), 0.5f);
    EXPECT_FLOAT_EQ(second->GetJiggleTime(), 0.2f);
    second->Tick(0.05f);
    EXPECT_NEAR(b->GetRotation(), std::sin(0.2) * 10.0, 1e-4);
    Send(a, "ForwardHealthChange", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(first->GetLastHealthProportion(), 0.5f) << "a value that is no number is refused";

    std::vector<KyEntityHandle> found;
    KyEntityMessage find(KyHash("FindPropsByPropId"));
    find.SetArgument<const char*>("right");
    find.SetResult(&found);
    Mgr()->SendMsg(a->GetHandle(), find);
    Mgr()->SendMsg(b->GetHandle(), find);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetIndex(), b->GetHandle().GetIndex());
    find.SetArgument<const char*>("Right");
    Mgr()->SendMsg(b->GetHandle(), find);
    EXPECT_EQ(found.size(), 1u) << "ids compare byte for byte";

    KyEntityMessage homing(KyHash("Weapon.IsInvalidHomingTarget"));
    EXPECT_EQ(Mgr()->SendMsg(a->GetHandle(), homing), kMsgResultHandled) << "no homing target: invalid";
    first->SetPropertyString(KyHash::Compute("homingtarget"), "true");
    EXPECT_NE(Mgr()->SendMsg(a->GetHandle(), homing), kMsgResultHandled);
    KyStringFixed<64> text;
    EXPECT_FALSE(first->GetPropertyString(KyHash::Compute("alwayssendhurttoclient"), text));
}
}  // namespace
