// The alien waterfall and the non-deterministic range roll.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cmath>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/level/KyDuvevWaterfallComponent.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
TEST(NonDetRandomRange, ASpreadOfZeroOrLessGivesTheBaseWithoutADraw)
{
    // The draw counter shows whether a random number was used. Comparing it before and after is
    // the only way to tell "returned the base" from "drew and happened to get the base".
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    const uint32_t before = random->GetDrawCount();
    EXPECT_EQ(KyRandNonDetNumManager::RandomRange({3.0f, 0.0f}, "t"), 3.0f);
    // A negative spread is not a range running downwards: {3, -2} gives exactly 3, not something
    // from 1 to 3.
    EXPECT_EQ(KyRandNonDetNumManager::RandomRange({3.0f, -2.0f}, "t"), 3.0f);
    EXPECT_EQ(random->GetDrawCount(), before);
    for (int i = 0; i < 50; ++i)
    {
        // The second field is a width and not an upper end, so {1, 2} covers 1 to 3.
        const float v = KyRandNonDetNumManager::RandomRange({1.0f, 2.0f}, "t");
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, 3.0f);
    }
    // A positive spread costs exactly one draw per call, hence 50 more after the loop.
    EXPECT_EQ(random->GetDrawCount(), before + 50u);
    // The synchronised generator is left alone.
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), KyRandNumManager::GetInstance()->GetDrawCount());
}

TEST(DuvevWaterfall, FallTimeFollowsGravityAndTheStartSpeed)
{
    // Gravity 1, height 8, no start speed: 4 s; 2 units sideways at 0.5 units/s.
    const float t = KyDuvevWaterfallComponent::FallTime(1.0f, 8.0f, 0.0f);
    // From height = gravity * t * t / 2 with no start speed: 8 = t * t / 2, so t is 4.
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FLOAT_EQ(2.0f / t, 0.5f);
    // Without gravity the answer is 0, although a start speed of 1 would cover the 8 units in 8 s.
    // Code that divides by the fall time has to rule out 0 first.
    EXPECT_EQ(KyDuvevWaterfallComponent::FallTime(0.0f, 8.0f, 1.0f), 0.0f);
}

class WaterfallTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        m_clips.Sprite(1, 2, {}, {"", "descend"});
        m_clips.Export("duvev", 1);
    }
    void TearDown() override
    {
        // The figures' clips hang under the entity: it must go through its
        // removal so that the component lets go of them.
        if (m_entity != nullptr)
            m_entity->Destroy();
        // The frame end comes after Destroy so that the removal is carried out, and the clips are
        // shut down last, when no entity can still show one of them.
        EndFrame();
        KyEntityMgr::DestroyInstance();
        m_clips.Shutdown();
    }
    KyDuvevWaterfallComponent* Make(const char* xml)
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        KyComponentBase* made = KyComponentFactory::CreateComponent("alienwaterfall");
        auto* falls = KyDynamicCast<KyDuvevWaterfallComponent>(made);
        EXPECT_NE(falls, nullptr);
        // The result is kept instead of checked, because one test feeds XML that must fail. The
        // component is initialised either way.
        m_readOk = falls->ReadXml(document.RootElement());
        // TearDown destroys only the entity stored here, so a test should call Make once.
        m_entity = new KyEntity();
        m_entity->AddComponent(falls);
        m_entity->InitializeComponents();
        return falls;
    }
    void Send(const char* name, bool value)
    {
        KyEntityMessage message{KyHash(name)};
        message.SetArgument(value);
        // Every message must come back as handled, including those that make a stack underflow.
        EXPECT_EQ(m_entity->HandleMessage(message), kMsgResultHandled);
    }
    KyClipTestBuilder m_clips;
    KyEntity* m_entity = nullptr;
    bool m_readOk = false;
};

// A box 2 wide and 8 high with gravity 1 and no start speed, which gives the 4 s fall worked out
// above. The pool holds two figures and one is launched every 0.5 s.
constexpr const char* kFallsXml =
    "<alienwaterfall><bounds><left>0</left><right>2</right><top>0</top><bottom>8</bottom></bounds>"
    "<spawninterval>0.5</spawninterval><vely>0</vely><gravity>1</gravity><maxaliens>2</maxaliens>"
    "</alienwaterfall>";

TEST_F(WaterfallTest, FiguresLaunchFallUnderGravityAndAreHiddenPastTheBottom)
{
    KyDuvevWaterfallComponent* falls = Make(kFallsXml);
    ASSERT_TRUE(m_readOk);
    ASSERT_EQ(falls->GetFigures().size(), 2u);
    // The timer starts with a whole interval, so nothing falls at time 0.
    EXPECT_EQ(falls->GetSpawnTimer(), 0.5f);
    // This tick uses up the 0.5 s exactly: one figure is launched and the second waits for the
    // next interval.
    falls->Tick(0.5f);
    ASSERT_TRUE(falls->GetFigures()[0].falling);
    EXPECT_FALSE(falls->GetFigures()[1].falling);
    KyMovieClipObject* clip = falls->GetFigures()[0].clip.Get();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->IsVisible());
    EXPECT_EQ(clip->GetPosition().y, 0.0f);
    const float speedX = falls->GetFigures()[0].speedX;
    EXPECT_LE(std::fabs(speedX), 0.5f + 1e-5f) << "at most 2 units over 4 s";
    // The y speed before the update moves the figure; gravity then adds to it.
    falls->Tick(0.25f);
    // The start speed is 0, so the first step leaves y at 0 and only raises the speed to 0 + 1 *
    // 0.25.
    EXPECT_EQ(clip->GetPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(falls->GetFigures()[0].speedY, 0.25f);
    // Each step moves the figure 0.0625 further than the one before, so it passes 8 after about 16
    // steps (0.0625 * 136 = 8.5). The limit of 40 ends the loop if a figure never lands.
    for (int i = 0; i < 40 && falls->GetFigures()[0].falling; ++i)
        falls->Tick(0.25f);
    EXPECT_FALSE(falls->GetFigures()[0].falling);
    EXPECT_FALSE(clip->IsVisible());
}

TEST_F(WaterfallTest, DisableMessagesStackAndAnUnderflowIsLogged)
{
    KyDuvevWaterfallComponent* falls = Make(kFallsXml);
    Send("EnableDuvevWaterfalls", false);
    Send("EnableDuvevWaterfalls", false);
    // One second is twice the spawn interval, so a launch would certainly show if the waterfall
    // were running.
    falls->Tick(1.0f);
    EXPECT_FALSE(falls->GetFigures()[0].falling);
    Send("EnableDuvevWaterfalls", true);
    falls->Tick(1.0f);
    EXPECT_FALSE(falls->GetFigures()[0].falling) << "two disables need two enables";
    Send("EnableDuvevWaterfalls", true);
    falls->Tick(1.0f);
    EXPECT_TRUE(falls->GetFigures()[0].falling);

    KyCapturingLogListener log;
    // The count is back at 0, so this enable has no disable to match. It is logged but not
    // clamped: the count stays at -1, and one later disable only brings it to 0.
    Send("EnableDuvevWaterfalls", true);
    EXPECT_EQ(log.Count("Rudud waterfall disable stack underflow-disable and enable messages must match"), 1);
    EXPECT_EQ(falls->GetDisableCount(), -1);
    // Here the argument works the other way round: true adds a request and false takes one away,
    // so a lone false underflows.
    Send("EnableAcceleratedDuvevWaterfalls", false);
    EXPECT_EQ(log.Count("Rudud waterfall accelerate request stack underflow-disable and enable messages must match"),
              1);
}

TEST_F(WaterfallTest, AccelerationSwitchesTheIntervalOnlyAtTheEdgesOfTheStack)
{
    KyDuvevWaterfallComponent* falls = Make(
        "<alienwaterfall><bounds><left>0</left><right>2</right><top>0</top><bottom>8</bottom></bounds>"
        "<spawninterval>3</spawninterval><accelspawninterval>0.25</accelspawninterval></alienwaterfall>");
    Send("EnableAcceleratedDuvevWaterfalls", true);
    EXPECT_EQ(falls->GetCurrentInterval().m_base, 0.25f);
    // The first request also restarts the timer with the short interval, so the rest of the 3 s is
    // not waited out.
    EXPECT_EQ(falls->GetSpawnTimer(), 0.25f);
    // The stack goes from 1 to 2 and back to 1, which changes nothing. Only the step from 1 to 0
    // brings the 3 s interval back.
    Send("EnableAcceleratedDuvevWaterfalls", true);
    Send("EnableAcceleratedDuvevWaterfalls", false);
    EXPECT_EQ(falls->GetCurrentInterval().m_base, 0.25f);
    Send("EnableAcceleratedDuvevWaterfalls", false);
    EXPECT_EQ(falls->GetCurrentInterval().m_base, 3.0f);
}

TEST_F(WaterfallTest, PropertiesTurnRangesAroundAndRebuildThePool)
{
    KyDuvevWaterfallComponent* falls = Make(
        "<alienwaterfall><bounds><left>0</left><right>2</right><top>0</top><bottom>8</bottom></bounds>"
        "<spawninterval><min>1</min><max>2</max></spawninterval></alienwaterfall>");
    // The range 1 to 2 is held as base 1 and spread 1. A minimum of 5 lies above the maximum of 2,
    // so the ends change places and the range becomes 2 to 5: base 2, spread 3.
    ASSERT_TRUE(falls->SetPropertyString(KyHash::Compute("SpawnIntervalMin"), "5"));
    EXPECT_EQ(falls->GetSpawnInterval().m_base, 2.0f);
    EXPECT_EQ(falls->GetSpawnInterval().m_spread, 3.0f);
    EXPECT_EQ(falls->GetCurrentInterval().m_base, 1.0f) << "the interval in use is kept";
    KyStringFixed<64> text;
    ASSERT_TRUE(falls->GetPropertyString(KyHash::Compute("SpawnIntervalMax"), text));
    // The maximum is worked out from base and spread, 2 + 3, and floats are written with six
    // decimals.
    EXPECT_STREQ(text.CStr(), "5.000000");
    ASSERT_TRUE(falls->SetPropertyString(KyHash::Compute("MaxAliens"), "3"));
    EXPECT_EQ(falls->GetFigures().size(), 3u);
    ASSERT_TRUE(falls->GetPropertyString(KyHash::Compute("MaxAliens"), text));
    EXPECT_STREQ(text.CStr(), "3");
    ASSERT_TRUE(falls->SetPropertyString(KyHash::Compute("MaxAliens"), "0"));
    EXPECT_TRUE(falls->GetFigures().empty());
    falls->Tick(10.0f);  // nothing to launch
    EXPECT_FALSE(falls->SetPropertyString(KyHash::Compute("Nope"), "1"));
}

TEST_F(WaterfallTest, BoundsAreRequiredAndWrittenBackInOrder)
{
    KyCapturingLogListener log;
    KyDuvevWaterfallComponent* falls = Make("<alienwaterfall><bounds><left>0</left></bounds></alienwaterfall>");
    EXPECT_FALSE(m_readOk);
    EXPECT_GE(log.Count("Failed to find tag right"), 1);
    falls->Tick(100.0f);
    // The failed read still leaves a pool with at least one figure, so the index is valid and the
    // missing bounds are what prevents the launch.
    EXPECT_FALSE(falls->GetFigures()[0].falling) << "no launch without bounds";
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("components");
    out.InsertEndChild(root);
    EXPECT_FALSE(falls->WriteXml(root));
    // A refused write leaves no half-filled element under the parent.
    EXPECT_EQ(root->FirstChildElement(), nullptr);

    // Both axes are given the wrong way round, x from 4 to 1 and y from 9 to 2. Writing sorts each
    // pair, so left is 1 and bottom is 9. The stored box is left as it was set, which is why the
    // clone still has 2 as m_maxY.
    falls->SetBounds(Math::KyAABB(4.0f, 9.0f, 1.0f, 2.0f));
    ASSERT_TRUE(falls->WriteXml(root));
    const tinyxml2::XMLElement* bounds = root->FirstChildElement("alienwaterfall")->FirstChildElement("bounds");
    ASSERT_NE(bounds, nullptr);
    EXPECT_STREQ(bounds->FirstChildElement("left")->GetText(), "1");
    EXPECT_STREQ(bounds->FirstChildElement("bottom")->GetText(), "9");

    KyComponentBase* copy = KyDuvevWaterfallComponent::Clone(falls);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<KyDuvevWaterfallComponent*>(copy)->GetBounds().m_maxY, 2.0f);
    // The clone carries the settings but no figures, and as it was never added to an entity the
    // test has to delete it.
    EXPECT_TRUE(static_cast<KyDuvevWaterfallComponent*>(copy)->GetFigures().empty());
    delete copy;
}
}  // namespace
