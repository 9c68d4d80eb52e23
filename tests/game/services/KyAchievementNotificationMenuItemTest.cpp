// The achievement popup playing the shipped clip "achievements.popup".
#include <gtest/gtest.h>

#include <string>

#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/services/KyAchievementNotificationMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
// The menu fixture with data/anim/achievements loaded.
class AchievementPopupTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the clip is loaded and the item created on top
        // of what it prepares.
        KyGlyphDataFixture::SetUp();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/achievements", "achievements");
        m_item = new KyAchievementNotificationMenuItem();
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp: the item is destroyed and its pointer dropped while the base
        // fixture still stands.
        m_item->Destroy();
        m_item = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    // Box2Visible and PlayToTheEnd use this pointer without a check, so the test asserts first
    // that it is not null.
    KyMovieClipObject* Clip() const { return m_item->GetClipItem()->GetClip(); }
    bool Box2Visible() const { return Clip()->GetChildByName("box2").IsVisible(); }
    // Lets the clip reach its last frame, then ticks once.
    void PlayToTheEnd()
    {
        // Frames count from 1, so the frame count is also the number of the last frame. The jump
        // alone does not end the popup; the tick after it does.
        Clip()->GotoAndStop(Clip()->GetFrameCount(), false);
        m_item->Tick(1.0f / 30.0f);
    }

    KySmartPointer<KyAchievementNotificationMenuItem> m_item;
};
}  // namespace

TEST_F(AchievementPopupTest, ShowsOneAchievementForTheLengthOfTheClip)
{
    ASSERT_NE(Clip(), nullptr) << "the shipped clip is found";
    EXPECT_FALSE(m_item->IsShowing());
    ASSERT_TRUE(m_item->Show("sell1", "First Sale", "Sell an item.", ""));
    // The refused call must leave the running popup untouched, which is why the code name is still
    // "sell1" on the next line.
    EXPECT_FALSE(m_item->Show("sell30", "Trader", "Sell 30 items.", "")) << "one at a time";
    EXPECT_STREQ(m_item->GetCodeName(), "sell1");
    EXPECT_TRUE(m_item->IsVisible());
    EXPECT_EQ(Clip()->GetCurrentFrame(), 1);
    EXPECT_STREQ(m_item->GetNameLabel()->GetText(), "First Sale");
    m_item->Tick(1.0f / 30.0f);
    EXPECT_TRUE(m_item->IsShowing());
    EXPECT_FALSE(Box2Visible()) << "no second description";
    KyStringFixed<64> label;
    ASSERT_TRUE(Clip()->GetChildByName("achieve").GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "sell1") << "the icon of the achievement";
    float x = 0.0f, y = 0.0f;
    Clip()->GetChildByName("txt1").GetPosition(x, y);
    // The label takes its x from the clip's "txt1" child, so moving that child in the clip moves
    // the text too.
    EXPECT_FLOAT_EQ(m_item->GetDescriptionLabel()->GetPosition().x, x);

    PlayToTheEnd();
    EXPECT_FALSE(m_item->IsShowing());
    EXPECT_FALSE(m_item->IsVisible());
    EXPECT_STREQ(m_item->GetCodeName(), "");

    // This also proves that a finished popup frees the item for the next one, whereas the second
    // Show above was refused.
    ASSERT_TRUE(m_item->Show("8blocks", "Long Haul", "Complete 9 levels.", "Levels count together."));
    m_item->Tick(1.0f / 30.0f);
    EXPECT_TRUE(Box2Visible()) << "a second description shows its panel";
}
