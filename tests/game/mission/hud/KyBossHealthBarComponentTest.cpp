// The boss health bar: the shipped "hud.bossbar" clip, the bar frame of the
// boss's health (never rising), the icon and name, and showing and hiding.
#include "game/mission/hud/KyBossHealthBarComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
// Holds one boss entity at a time by handle. The bar asks the entity for its health through a
// message, so a test changes m_health or m_maxHealth and ticks the bar to see the effect.
class BossHealthBarTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyLevelHudTest::LoadHudAnimation();
    }
    void TearDown() override
    {
        // The handle gives null when a test made no entity, as the cloning test does. The entity
        // is destroyed and the frame ended before the animation its clip comes from is released.
        if (KyEntity* entity = m_handle.Get())
            entity->Destroy();
        EndFrame();
        KyLevelHudTest::ReleaseHudAnimation();
        EntityFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
    // A boss entity whose health answers from m_health and m_maxHealth.
    KyBossHealthBarComponent* Make(const char* iconFrame = "", bool hideFirst = false)
    {
        auto* entity = new KyEntity();
        m_handle = entity->GetHandle();
        auto* health = new KyEntityTest::RecordingComponent("health", 0);
        // The lambda reads the fixture's members at the time of the query, so a change between two
        // ticks is seen by the next one. Current health travels as the argument and the maximum as
        // the result; other messages are reported as not handled.
        health->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() != KyHash::Compute("DamageQueryHealth"))
                return int32_t(kMsgResultNotHandled);
            message.SetArgument(m_health);  // as the health component answers
            message.SetResult(m_maxHealth);
            return int32_t(kMsgResultHandled);
        };
        entity->AddComponent(health);
        // The frame name goes into the XML unescaped, so it must be plain text. An empty name
        // gives an empty element.
        std::string xml = std::string("<bosshealthbar><iconframe>") + iconFrame + "</iconframe></bosshealthbar>";
        tinyxml2::XMLDocument document;
        document.Parse(xml.c_str());
        auto* bar = new KyBossHealthBarComponent();
        bar->ReadXml(document.RootElement());
        entity->AddComponent(bar);
        // Sent before InitializeComponents, at which point the bar has no clip yet. The bar has to
        // remember the choice and apply it when the clip is made.
        if (hideFirst)
            Show(bar, false);
        entity->InitializeComponents();
        return bar;
    }
    static int32_t Show(KyBossHealthBarComponent* bar, bool show)
    {
        // The message goes straight to the bar and not through the entity, so it also works before
        // the entity is initialised. Both the return value and the handled flag are covered.
        KyEntityMessage message(KyHash::Compute("ShowHealthBar"));
        message.SetArgument<bool>(show);
        const int32_t result = bar->HandleMessage(message);
        EXPECT_TRUE(message.HasFlag(KyEntityMessage::kFlagHandled));
        return result;
    }
    static uint16_t BarFrame(KyBossHealthBarComponent* bar)
    {
        // Needs the clip to exist, so it may be called only after Make has initialised the entity.
        return bar->GetClip()->GetChildByName("bar").GetCurrentFrame();
    }

    KyEntityHandle m_handle;
    float m_health = 200.0f;
    float m_maxHealth = 200.0f;
};

TEST_F(BossHealthBarTest, TheShippedClipHasAHundredAndOneFrameBarAndAnIconPerBoss)
{
    KyBossHealthBarComponent* bar = Make("mothership");
    ASSERT_NE(bar->GetClip(), nullptr);
    KyMovieClipRef barChild = bar->GetClip()->GetChildByName("bar");
    ASSERT_TRUE(barChild.IsValid());
    EXPECT_EQ(barChild.GetTotalFrames(), 101);
    KyMovieClipRef icon = bar->GetClip()->GetChildByName("bossIcon");
    ASSERT_TRUE(icon.IsValid());
    for (const char* label : {"megabot", "installball", "wasp", "bustletron", "juiceman", "mothership"})
        EXPECT_TRUE(icon.HasFrameLabel(label)) << label;
    // The last of the six labels sits on frame 6. The name text must hang in the icon's own "text"
    // child, so it belongs to the frame the icon stands on.
    EXPECT_EQ(icon.GetCurrentFrame(), 6);
    EXPECT_TRUE(icon.GetChild("text").IsValid());
    EXPECT_EQ(bar->GetNameText().GetTextKey(), KyHash("ksiBossHealthBarMothership"));
    EXPECT_EQ(bar->GetNameText().GetOwnerClip(), icon.GetChild("text").GetClip());
}

// Each boss's icon stays on its own frame while the bar plays (the first
// frame without a boss named).
TEST_F(BossHealthBarTest, TheIconHoldsItsBossFrameWhileTheBarPlays)
{
    for (const char* boss : {"megabot", "juiceman", ""})
    {
        KyBossHealthBarComponent* bar = Make(boss);
        ASSERT_NE(bar->GetClip(), nullptr) << boss;
        KyMovieClipRef icon = bar->GetClip()->GetChildByName("bossIcon");
        // Without a name there is no label to look up, and the icon is expected to rest on frame
        // 1.
        const uint16_t frame = *boss != 0 ? icon.GetFrameNumberFromLabel(boss) : 1;
        KyMovieClipObject::SetClipStepAdvance();  // the frames step as a drawn level's do
        // Since 40 = 6 x 6 + 4, an icon that played one frame a tick would end four frames away
        // from its start and fail the check.
        for (int i = 0; i < 40; ++i)  // not a whole number of rounds of its six frames
            bar->GetClip()->Tick(1.0f / 30.0f);
        // The step mode is static, shared by the clips, so it is switched off again before
        // anything else runs.
        KyMovieClipObject::SetClipStepNone();
        EXPECT_EQ(icon.GetCurrentFrame(), frame) << boss;
        // Make overwrites m_handle, so this entity has to go before the next round; TearDown would
        // find just the last one.
        m_handle.Get()->Destroy();
        EndFrame();
    }
}

TEST_F(BossHealthBarTest, TheBarFollowsHealthDownAndNeverRises)
{
    KyBossHealthBarComponent* bar = Make();
    bar->Tick(0.0f);
    EXPECT_EQ(BarFrame(bar), 1);
    m_health = 50.0f;  // (1 - 0.25) x 101 + 1 = 76.75
    bar->Tick(0.0f);
    EXPECT_EQ(BarFrame(bar), 76);
    EXPECT_FLOAT_EQ(bar->GetShownFraction(), 0.25f);
    // Three quarters of the health would give (1 - 0.75) x 101 + 1 = 26.25, frame 26, if the bar
    // were allowed to rise.
    m_health = 150.0f;  // healing leaves the bar where it was
    bar->Tick(0.0f);
    EXPECT_EQ(BarFrame(bar), 76);
    // A maximum of 0 leaves no fraction to compute, so the bar must keep its last frame and not
    // drop to empty.
    m_maxHealth = 0.0f;  // no maximum: nothing changes
    m_health = 0.0f;
    bar->Tick(0.0f);
    EXPECT_EQ(BarFrame(bar), 76);
    // At no health the formula gives frame 102, one past the end of the clip, and the clip stands
    // on its last frame, 101.
    m_maxHealth = 200.0f;
    bar->Tick(0.0f);
    EXPECT_EQ(BarFrame(bar), 101);
}

TEST(BossHealthBarFrames, FrameOfEachFraction)
{
    struct Case
    {
        float fraction;
        uint16_t frames;
        uint16_t frame;
    };
    // The frame is (1 - fraction) x frames + 1 with the remainder cut off. Half of 20 frames gives
    // 11, and 0.999 gives 1.101, so a scratch does not move the bar. An empty bar gives 102: the
    // function itself does not limit the result to the clip.
    const Case cases[] = {{1.0f, 101, 1}, {0.25f, 101, 76}, {0.0f, 101, 102}, {0.5f, 20, 11}, {0.999f, 101, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(KyBossHealthBarComponent::BarFrame(c.fraction, c.frames), c.frame) << c.fraction;
}

TEST(BossHealthBarNames, IconFrameNamesTheBossExactly)
{
    EXPECT_STREQ(KyBossHealthBarComponent::NameTextId("megabot"), "ksiBossHealthBarMegabot");
    // The id has WASP in capitals, so it can't be formed by raising the first letter of the frame
    // name. The match is case sensitive, and an unknown or empty name falls back to "ksiInvalid".
    EXPECT_STREQ(KyBossHealthBarComponent::NameTextId("wasp"), "ksiBossHealthBarWASP");
    EXPECT_STREQ(KyBossHealthBarComponent::NameTextId("juiceman"), "ksiBossHealthBarJuiceman");
    EXPECT_STREQ(KyBossHealthBarComponent::NameTextId("Megabot"), "ksiInvalid");
    EXPECT_STREQ(KyBossHealthBarComponent::NameTextId(""), "ksiInvalid");
}

TEST_F(BossHealthBarTest, ShowAndHideAlsoBeforeTheClipExists)
{
    KyBossHealthBarComponent* hidden = Make("", true);
    ASSERT_NE(hidden->GetClip(), nullptr);
    EXPECT_FALSE(hidden->GetClip()->IsVisible());
    EXPECT_EQ(Show(hidden, true), kMsgResultHandled);
    EXPECT_TRUE(hidden->GetClip()->IsVisible());
    Show(hidden, false);
    EXPECT_FALSE(hidden->GetClip()->IsVisible());
}

TEST_F(BossHealthBarTest, ClonedWithItsIcon)
{
    // The component types are registered just for the cloning and removed again, as the registry
    // is global. Neither bar is added to an entity, so the copy is deleted here by hand.
    KyGameComponentUtils::RegisterComponentTypes();
    KyBossHealthBarComponent bar;
    tinyxml2::XMLDocument document;
    document.Parse("<bosshealthbar><iconframe>wasp</iconframe></bosshealthbar>");
    bar.ReadXml(document.RootElement());
    KyComponentBase* copy = KyBossHealthBarComponent::Clone(&bar);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(static_cast<KyBossHealthBarComponent*>(copy)->GetIconFrame(), "wasp");
    delete copy;
    KyGameComponentUtils::UnregisterComponentTypes();
}
}  // namespace
