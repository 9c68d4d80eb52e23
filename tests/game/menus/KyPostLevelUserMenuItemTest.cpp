// A user's panel on the first results screen, on the shipped player card:
// its currency counter shows the lunch money and mothership coins the user
// had before this mission's rewards (never below 0), with the hearts beside
// it on the card's results frame, and the name stands right of its anchor;
// the padlock ("ui.lockicon") covers the opened one on the meter until the
// half-way reveal, and the meter's unlock slot holds a lit entry and glows; the name tag, permadeath badge and relic follow the profile; the
// rewards' icons are made and revealed newest first on the card's reward
// slots; the screen's preview gun shows as an icon left of the card.
#include "game/menus/KyPostLevelUserMenuItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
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
        // The grid entries' clips, loaded with the game's menus at start-up.
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        KyGameDesignData::SetInstance(&m_design);
        m_profile.SetValid(true);
        m_users.m_users[0]->m_profile = &m_profile;
    }
    void TearDown() override
    {
        if (m_panel.Get() != nullptr)
            m_panel->Destroy();
        m_panel = nullptr;
        m_users.m_users[0]->m_profile = nullptr;
        KyGameDesignData::SetInstance(nullptr);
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

    KyGameDesignData m_design;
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

// The shut padlock stands over the opened one on the meter and goes at the
// half-way reveal; the meter's unlock slot holds the unlock's item, lit and
// out of the cursor's way, with its glow playing on through the bar's frames.
TEST_F(FirstResultsUserPanelTest, ThePadlockCoversTheOpenedOneUntilTheHalfWayRevealAndTheUnlockSlotGlows)
{
    m_panel = new KyPostLevelUserMenuItem(&m_users, nullptr, nullptr);
    m_panel->SetUser(0);
    KyMovieClipRef meter = Card().GetChild("xp");
    KyMovieClipRef unlock = meter.GetChild("unlock");
    KyMovieClipRef glow = meter.GetChild("accessanim");
    KyMovieClipRef opened = meter.GetChild("lockopened");
    ASSERT_TRUE(unlock.IsValid() && glow.IsValid() && opened.IsValid()) << "the shipped meter has its unlock parts";
    EXPECT_GT(glow.GetTotalFrames(), 1) << "the glow is an animation";
    KyMenuItemImage* lock = m_panel->GetLockIcon();
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(lock->GetClip(), nullptr) << "ui.lockicon ships";
    float meterX = 0.0f, meterY = 0.0f, lockX = 0.0f, lockY = 0.0f, openX = 0.0f, openY = 0.0f;
    meter.GetPosition(meterX, meterY);
    meter.GetChild("lockicon").GetPosition(lockX, lockY);
    opened.GetPosition(openX, openY);
    EXPECT_FLOAT_EQ(lock->GetPosition().x, meterX + lockX);
    EXPECT_FLOAT_EQ(lock->GetPosition().y, meterY + lockY);
    EXPECT_FLOAT_EQ(openX, lockX) << "the shut padlock covers the opened one";
    EXPECT_FLOAT_EQ(openY, lockY);

    // The card's own slot rests empty and unmarked under the entry.
    EXPECT_EQ(unlock.GetCurrentFrame(), 1);
    EXPECT_EQ(unlock.GetChild("icon").GetCurrentFrame(), unlock.GetChild("icon").GetFrameNumberFromLabel("empty"));
    for (const char* mark : {"fav", "equipped", "newloot", "trash", "sell"})
        EXPECT_FALSE(unlock.GetChild(mark).IsVisible()) << mark;
    KyPlayerSetupGridEntryMenuItem* entry = m_panel->GetUnlockEntry();
    ASSERT_NE(entry, nullptr);
    float unlockX = 0.0f, unlockY = 0.0f;
    unlock.GetPosition(unlockX, unlockY);
    EXPECT_FLOAT_EQ(entry->GetPosition().x, meterX + unlockX);
    EXPECT_FLOAT_EQ(entry->GetPosition().y, meterY + unlockY);
    EXPECT_TRUE(entry->IsFocused());
    EXPECT_FALSE(entry->IsFocusable());

    m_panel->Tick(1.0f / 60.0f);
    EXPECT_EQ(entry->GetIconClip().GetChild("selected").GetCurrentFrame(), 1) << "lit as if selected";
    EXPECT_FALSE(entry->GetIconClip().GetChild("newloot").IsVisible());
    EXPECT_TRUE(lock->IsVisible());
    EXPECT_TRUE(opened.IsVisible());
    EXPECT_FALSE(meter.GetChild("lockicon").IsVisible());
    // The bar moves (each frame change stops the meter's nested clips).
    m_panel->BeginBarDisplay();
    m_panel->TickBar(0.1f);
    m_panel->Tick(1.0f / 60.0f);
    EXPECT_TRUE(glow.IsVisible());
    EXPECT_TRUE(glow.IsPlaying()) << "the glow plays on";
    m_panel->RevealUnlockReward();
    m_panel->Tick(1.0f / 60.0f);
    EXPECT_FALSE(lock->IsVisible());
    EXPECT_TRUE(opened.IsVisible()) << "the opened padlock shows once the shut one goes";
}
TEST_F(FirstResultsUserPanelTest, TheNameTagAndPermadeathBadgeFollowTheProfileAndTheRelicSlotShowsTheCardLook)
{
    const struct
    {
        int32_t user;  // -1: the panel shows nobody
        uint32_t difficulty;
        uint32_t permadeath;
        uint16_t tagFrame;
        bool badgeShown;
        uint16_t badgeFrame;
    } cases[] = {
        {-1, 2, 1, 2, false, 1},  // a new profile's look: normal, no badge
        {0, 2, 1, 1, true, 1},    // insane, permadeath
        {0, 0, 0, 3, true, 2},    // friendly, kept
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tagFrame);
        m_profile.SetDifficultyCategory(c.difficulty);
        m_profile.m_permadeathMode = c.permadeath;
        m_panel = new KyPostLevelUserMenuItem(&m_users, nullptr, nullptr);
        if (c.user >= 0)
            m_panel->SetUser(c.user);
        KyMovieClipRef tag = Card().GetChild("nametag");
        ASSERT_TRUE(tag.IsValid());
        EXPECT_EQ(tag.GetChild("diff").GetCurrentFrame(), c.tagFrame);
        EXPECT_EQ(tag.GetChild("permakeep").IsVisible(), c.badgeShown);
        EXPECT_EQ(tag.GetChild("permakeep").GetCurrentFrame(), c.badgeFrame);
        KyMovieClipRef relic = Card().GetChild("mutate");
        ASSERT_TRUE(relic.IsValid());
        EXPECT_EQ(relic.GetCurrentFrame(), 24) << "the relic card look";
        EXPECT_EQ(relic.GetChild("icon").GetCurrentFrame(), relic.GetChild("icon").GetTotalFrames())
            << "no relic equipped: the icon's last frame";
        m_panel->Destroy();
        m_panel = nullptr;
    }
}

// Rewards in their order: an unlocked gun, a slot, a gun that is no unlock
// (no icon) and lunch money (the loot picture); one reward of an earlier run.
TEST_F(FirstResultsUserPanelTest, RewardIconsAreRevealedNewestFirstOnTheCardsRewardSlots)
{
    auto add = [&](int32_t type, const char* id, bool unlock, bool currentRun) {
        KyPerformanceRewardItem reward;
        reward.type = type;
        reward.id = id;
        reward.unlock = unlock;
        reward.amount = 5;
        m_profile.AddGrantedReward(reward, currentRun, 1, 2, 0);
    };
    add(kPerformanceRewardGun, "pistol", true, true);
    add(kPerformanceRewardSlot, "slotpicture", false, true);
    add(kPerformanceRewardGun, "shotgun", false, true);
    add(kPerformanceRewardLunchMoney, "", false, true);
    add(kPerformanceRewardLunchMoney, "", false, false);
    m_panel = new KyPostLevelUserMenuItem(&m_users, nullptr, nullptr);
    ASSERT_EQ(m_panel->GetRewardSlotCount(), 4) << "the card's item00-item03";
    m_panel->SetUser(0);
    // Four rewards fit the slots; the item reward without an unlock has no icon.
    ASSERT_EQ(m_panel->GetRewardIconCount(), 3);
    KyPlayerSetupGridEntryMenuItem* lunch = m_panel->GetRewardIcon(0);
    KyPlayerSetupGridEntryMenuItem* slot = m_panel->GetRewardIcon(1);
    KyPlayerSetupGridEntryMenuItem* gun = m_panel->GetRewardIcon(2);
    EXPECT_STREQ(lunch->GetIconPictureLabel(), "loot");
    EXPECT_STREQ(slot->GetIconPictureLabel(), "slotpicture");
    ASSERT_TRUE(gun->HasItem());
    ASSERT_NE(gun->GetItem().AsGun(), nullptr);
    EXPECT_EQ(gun->GetItem().AsGun()->lootTier, 2u) << "the record's tier";
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(m_panel->GetRewardIcon(i)->IsVisible()) << i;
        EXPECT_FLOAT_EQ(m_panel->GetRewardIcon(i)->GetScale().x, KyPostLevelUserMenuItem::kRewardIconScale);
    }
    float slot0x = 0.0f, slot0y = 0.0f, slot1x = 0.0f, slot1y = 0.0f;
    Card().GetChild("item00").GetPosition(slot0x, slot0y);
    Card().GetChild("item01").GetPosition(slot1x, slot1y);
    m_panel->RevealUnlockReward();  // the unlocked gun at the half-way mark
    EXPECT_EQ(m_panel->GetRevealedRewardCount(), 1);
    EXPECT_TRUE(gun->IsVisible());
    EXPECT_FLOAT_EQ(gun->GetPosition().x, slot0x);
    EXPECT_FLOAT_EQ(gun->GetPosition().y, slot0y);
    EXPECT_FALSE(slot->IsVisible());
    m_panel->RevealUnlockReward();  // the slot is no unlock: not revealed at the half-way mark
    EXPECT_EQ(m_panel->GetRevealedRewardCount(), 1);
    m_panel->RevealLevelReward();
    EXPECT_TRUE(slot->IsVisible());
    EXPECT_FLOAT_EQ(slot->GetPosition().x, slot0x) << "the newest reward takes slot 0";
    EXPECT_FLOAT_EQ(gun->GetPosition().x, slot1x);
    EXPECT_FLOAT_EQ(gun->GetPosition().y, slot1y);
}

TEST_F(FirstResultsUserPanelTest, ARingWithoutIconsRevealsNothingAndThePreviewGunShowsLeftOfTheCard)
{
    KyPerformanceRewardItem reward;
    reward.type = kPerformanceRewardHat;  // no unlock: no icon
    m_profile.AddGrantedReward(reward, true, 1, 0, 0);
    m_panel = new KyPostLevelUserMenuItem(&m_users, nullptr, nullptr);
    m_panel->SetUser(0);
    EXPECT_EQ(m_panel->GetRewardIconCount(), 0);
    m_panel->RevealLevelReward();
    EXPECT_EQ(m_panel->GetRevealedRewardCount(), 1) << "the reward is passed, no icon turns";

    EXPECT_EQ(m_panel->GetPreviewGunEntry(), nullptr);
    m_panel->SetPreviewGun("pistol");
    KyPlayerSetupGridEntryMenuItem* preview = m_panel->GetPreviewGunEntry();
    ASSERT_NE(preview, nullptr);
    EXPECT_FLOAT_EQ(preview->GetPosition().x, KyPostLevelUserMenuItem::kPreviewGunX);
    EXPECT_FLOAT_EQ(preview->GetPosition().y, KyPostLevelUserMenuItem::kPreviewGunY);
    ASSERT_NE(preview->GetItem().AsGun(), nullptr);
    EXPECT_EQ(preview->GetItem().AsGun()->lootTier, 0xFFFFFFFFu) << "shown without a tier";
    EXPECT_FALSE(preview->IsFocusable());
    m_panel->SetPreviewGun("");
    EXPECT_EQ(m_panel->GetPreviewGunEntry(), nullptr) << "an empty name removes the icon";
}
}  // namespace
