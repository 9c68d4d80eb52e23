// A user's panel on the first results screen, on the shipped player card:
// its currency counter shows the lunch money and mothership coins the user
// had before this mission's rewards (never below 0), with the hearts beside
// it on the card's results frame, and the name stands right of its anchor;
// the padlock ("ui.lockicon") covers the reward strip until the half-way
// reveal.
#include "game/menus/KyPostLevelUserMenuItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
class FirstResultsUserPanelTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_profile.SetValid(true);
        m_users.m_users[0]->m_profile = &m_profile;
    }
    void TearDown() override
    {
        if (m_panel.Get() != nullptr)
            m_panel->Destroy();
        m_panel = nullptr;
        m_users.m_users[0]->m_profile = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    KyMovieClipRef Card() const
    {
        KyMovieClipObject* clip = m_panel->GetCard()->GetClip();
        return KyMovieClipRef(clip->GetClip(), clip);
    }
    // The visible digits of a counter, highest first.
    static std::string Shown(const KyMovieClipRef& counter, std::initializer_list<const char*> digits)
    {
        std::string shown;
        for (const char* name : digits)
        {
            KyMovieClipRef digit = counter.GetChild(name);
            EXPECT_TRUE(digit.IsValid()) << name;
            if (digit.IsVisible())
                shown += char('0' + digit.GetCurrentFrame() % 10);
        }
        return shown;
    }

    KyGameUserProfile m_profile;
    KyMenuTest::TestUsers m_users{1};
    KySmartPointer<KyPostLevelUserMenuItem> m_panel;
};

TEST_F(FirstResultsUserPanelTest, TheCurrencyCounterShowsWhatTheUserHadBeforeTheRewards)
{
    const struct
    {
        const char* name;
        uint64_t lunchMoney;
        uint64_t coins;
        std::vector<uint32_t> lunchAwards;
        std::vector<uint32_t> coinAwards;
        const char* shownLunch;
        const char* shownCoins;
    } cases[] = {
        {"no rewards", 4321, 12, {}, {}, "4321", "12"},
        {"both currencies rewarded", 500, 7, {120, 30}, {3}, "350", "4"},
        {"spent below the rewards", 100, 2, {120}, {5}, "0", "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_profile.ClearGrantedRewards();
        m_profile.m_currency = c.lunchMoney;
        m_profile.m_mothershipCoins = c.coins;
        for (const auto& [awards, type] : {std::pair{&c.lunchAwards, 8}, std::pair{&c.coinAwards, 7}})
            for (uint32_t amount : *awards)
            {
                KyPerformanceRewardItem reward;
                reward.type = type;
                reward.amount = amount;
                m_profile.AddGrantedReward(reward, true, 1, 0xFFFFFFFFu, 0);
            }
        m_panel = new KyPostLevelUserMenuItem(&m_users, nullptr, nullptr);
        m_panel->SetUser(0);
        KyMovieClipRef currency = Card().GetChild("currency");
        ASSERT_TRUE(currency.IsValid());
        EXPECT_FLOAT_EQ(currency.GetScaleX(), 100.0f) << "the results frame shows the counter";
        EXPECT_EQ(Shown(currency, {"tenthousands", "thousands", "hundreds", "tens", "ones"}), c.shownLunch);
        EXPECT_EQ(Shown(currency, {"tens2", "ones2"}), c.shownCoins);
        EXPECT_FLOAT_EQ(Card().GetChild("lives").GetScaleX(), 100.0f) << "the hearts stand beside the coins";
        EXPECT_FALSE(m_panel->GetNameLabel()->IsVisible());
        m_panel->Tick(1.0f / 60.0f);
        float x = 0.0f, y = 0.0f;
        Card().GetChild("username").GetPosition(x, y);
        EXPECT_TRUE(m_panel->GetNameLabel()->IsVisible());
        EXPECT_FLOAT_EQ(m_panel->GetNameLabel()->GetPosition().x, x + KyPostLevelUserMenuItem::kNameOffsetX);
        EXPECT_FLOAT_EQ(m_panel->GetNameLabel()->GetPosition().y, y);
        m_panel->Destroy();
        m_panel = nullptr;
    }
}

TEST_F(FirstResultsUserPanelTest, ThePadlockCoversTheRewardStripUntilTheHalfWayReveal)
{
    m_panel = new KyPostLevelUserMenuItem(&m_users, nullptr, nullptr);
    m_panel->SetUser(0);
    KyMenuItemImage* lock = m_panel->GetLockIcon();
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(lock->GetClip(), nullptr) << "ui.lockicon ships";
    float meterX = 0.0f, meterY = 0.0f, lockX = 0.0f, lockY = 0.0f;
    Card().GetChild("xp").GetPosition(meterX, meterY);
    Card().FindByPath("xp.lockicon").GetPosition(lockX, lockY);
    EXPECT_FLOAT_EQ(lock->GetPosition().x, meterX + lockX);
    EXPECT_FLOAT_EQ(lock->GetPosition().y, meterY + lockY);
    m_panel->Tick(1.0f / 60.0f);
    EXPECT_TRUE(lock->IsVisible());
    m_panel->RevealUnlockReward();
    m_panel->Tick(1.0f / 60.0f);
    EXPECT_FALSE(lock->IsVisible());
}
}  // namespace
