// The players' card clips as the menus fill them, on the shipped art: the
// name tag and permadeath badge of a save-slot row, the connection mark, and
// a results card filled from a profile (name tag, badge, friendly fire,
// relic, hearts, coins) and its small coin counter's cap.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyChooseSlotMenuItem.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/KyGameUser.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyEconomyTestWorld.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// Wraps an image's clip in a ref for the lookups below. A null image or one without a clip gives a
// default ref, so callers check IsValid before trusting what they look up.
KyMovieClipRef RootOf(KyMenuItemImage* image)
{
    KyMovieClipObject* clip = image != nullptr ? image->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}

// Puts a design data object with a single relic in place of the global one for each test. The
// global holds only a pointer to the member m_design, so TearDown must clear it before the fixture
// is destroyed.
class GameMenuCardClipsTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        KyRelicData jetpack;
        jetpack.m_name = "jetpack";
        // The id is the hash of the name, the same value the results card test gives its inventory
        // relic, so the two can be matched.
        jetpack.m_id = KyHash("jetpack").GetValue();
        jetpack.m_icon = "icon_jetpack";  // the shipped relic's icon label
        m_design.GetRelicLibrary()->SetRelics({jetpack});
    }
    void TearDown() override
    {
        // The connection test registers a link that lives on its own stack and leaves it set. It
        // is gone by now, so the relay must drop the address before another test uses it.
        KyMenuNetRelay::SetSessionLink(nullptr);
        KyGameDesignData::SetInstance(nullptr);
        KyGlyphDataFixture::TearDown();
    }
    KyGameDesignData m_design;
};

// A network player whose round trip the test sets.
class TimedNetPlayer : public KyFakeNetPlayer
{
public:
    // Bases are built before members, so KyFakeNetPlayer receives the address of m_sent before the
    // vector exists and must not use it inside its constructor.
    TimedNetPlayer(bool local, uint32_t roundTrip) : KyFakeNetPlayer(&m_sent, 2, local), m_roundTrip(roundTrip) {}
    uint32_t GetRoundTripTime() const override { return m_roundTrip; }

private:
    std::vector<KyFakeSend> m_sent;
    uint32_t m_roundTrip;
};

TEST_F(GameMenuCardClipsTest, ASaveSlotRowShowsItsDifficultyOnTheNameTagAndItsPermadeathBadge)
{
    KySmartPointer<KySaveSlotMenuItem> row = new KySaveSlotMenuItem();
    const KyMovieClipRef clip = RootOf(row->GetClipItem());
    ASSERT_TRUE(clip.IsValid());
    const KyMovieClipRef tag = clip.GetChild("nametag");
    ASSERT_TRUE(tag.IsValid()) << "the row ships its name tag";
    // The plate is found by its export name among the tag's descendants, while the difficulty and
    // the badge are direct children found by instance name.
    const KyMovieClipRef plate = tag.FindDescendantByExportName("ui.nametag");
    const KyMovieClipRef diff = tag.GetChild("diff");
    const KyMovieClipRef badge = tag.GetChild("permakeep");
    ASSERT_TRUE(plate.IsValid());
    ASSERT_TRUE(diff.IsValid());
    ASSERT_TRUE(badge.IsValid());
    struct Case
    {
        int32_t category, permadeath;
        uint16_t frame;
        bool badgeShown;
        uint16_t badgeFrame;
    };
    // Insane, normal, friendly and none; permadeath, keep and none.
    const Case cases[] = {{2, 1, 1, true, 1}, {1, 0, 2, true, 2}, {0, 7, 3, true, 2}, {-1, -1, 2, false, 1}};
    // One row is reused for all cases, so each setter must undo the case before: the last has to
    // hide the badge the third showed. Categories 2, 1 and 0 land on frames 1, 2 and 3, and -1
    // falls back to the normal frame 2. Permadeath 1 gives badge frame 1; 0 and the odd value 7
    // both give frame 2.
    for (const Case& c : cases)
    {
        row->SetNameTagUser(c.category);
        row->SetPermanentKeep(c.permadeath);
        EXPECT_EQ(tag.GetCurrentFrame(), c.frame) << c.category;
        EXPECT_EQ(plate.GetCurrentFrame(), c.frame) << c.category;
        EXPECT_EQ(diff.GetCurrentFrame(), c.frame) << c.category;
        EXPECT_EQ(badge.IsVisible(), c.badgeShown) << c.permadeath;
        EXPECT_EQ(badge.GetCurrentFrame(), c.badgeFrame) << c.permadeath;
    }
    row->Destroy();
}

TEST_F(GameMenuCardClipsTest, TheConnectionMarkShowsOnlyInASessionByTheOneWayTime)
{
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    KyMovieClipRef root = RootOf(card.Get());
    // The card is moved to its results state first, and the marks are collected from there.
    ASSERT_TRUE(root.GotoLabel("postgame", true));
    // The card's frames place the mark more than once: each copy follows.
    std::vector<KyMovieClipRef> marks;
    // The lambda captures nothing so that it can pass as a plain function pointer; the vector
    // travels through the void pointer instead.
    root.ForEachDescendantByExportName(
        "ui.wifi", [](void* all, const KyMovieClipRef& found) { static_cast<std::vector<KyMovieClipRef>*>(all)->push_back(found); },
        &marks);
    // With no marks found, the loops below would pass without checking anything.
    ASSERT_FALSE(marks.empty()) << "the results card ships its connection mark";
    KyMenuTest::RecordingLink link;
    // Set before the cases, because the marks show only while a session is active.
    KyMenuNetRelay::SetSessionLink(&link);
    struct Case
    {
        bool local;
        uint32_t roundTrip;
        uint16_t frame;
    };
    // One way is half the round trip: 3 below 176 ms, 2 up to 350, else 1;
    // a player on this machine always 3.
    const Case cases[] = {{false, 350, 3}, {false, 352, 2}, {false, 700, 2}, {false, 702, 1}, {true, 2000, 3}};
    // The cases sit on both sides of each limit: 350 / 2 = 175 is still frame 3 and 352 / 2 = 176
    // is frame 2; 700 / 2 = 350 is still frame 2 and 702 / 2 = 351 is frame 1. The local player's
    // 2000 would be frame 1 by its time, so its 3 shows that being local wins.
    for (const Case& c : cases)
    {
        TimedNetPlayer player(c.local, c.roundTrip);
        KyGameUser user;
        user.SetNetworkPlayer(&player);
        KyGameMenuUtils::UpdateWifiIndicator(root, &user);
        for (const KyMovieClipRef& mark : marks)
        {
            EXPECT_TRUE(mark.IsVisible()) << c.roundTrip;
            EXPECT_EQ(mark.GetCurrentFrame(), c.frame) << c.roundTrip;
        }
        // The user holds a pointer to a player that lives for this pass alone, so it lets go
        // before both end.
        user.SetNetworkPlayer(nullptr);
    }
    // A round trip of 100 would show frame 3 in a session, so the hidden mark on frame 1 below is
    // due to the inactive link.
    TimedNetPlayer player(false, 100);
    KyGameUser user;
    user.SetNetworkPlayer(&player);
    link.m_active = false;
    KyGameMenuUtils::UpdateWifiIndicator(root, &user);
    for (const KyMovieClipRef& mark : marks)
    {
        EXPECT_FALSE(mark.IsVisible()) << "no session, no mark";
        EXPECT_EQ(mark.GetCurrentFrame(), 1);
    }
    // The session is switched back on so that only the missing user can hide the marks.
    link.m_active = true;
    KyGameMenuUtils::UpdateWifiIndicator(root, nullptr);
    for (const KyMovieClipRef& mark : marks)
        EXPECT_FALSE(mark.IsVisible()) << "no user, no mark";
    user.SetNetworkPlayer(nullptr);
    card->Destroy();
}

// The card's coin counter: the mothership coins stop at 99 with "max2".
TEST_F(GameMenuCardClipsTest, TheSmallCoinCounterShowsMaxFrom99)
{
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    KyMovieClipRef root = RootOf(card.Get());
    ASSERT_TRUE(root.GotoLabel("postgame", true));
    const KyMovieClipRef counter = root.GetChild("currency");
    ASSERT_TRUE(counter.GetChild("max2").IsValid());
    struct Case
    {
        uint64_t coins;
        bool max;
        uint16_t tens, ones;  // digit frames: d on frame d, 0 on the last (10)
    };
    // 98 is the last count without the mark, 99 the first with it. 1 << 32 has 32 zero low bits,
    // so a count cut down to 32 bits would read as 0 and not as 99.
    const Case cases[] = {{98, false, 9, 8}, {99, true, 9, 9}, {1ull << 32, true, 9, 9}};
    for (const Case& c : cases)
    {
        // These coins are the third argument and drive the digits ending in 2; the pause card test
        // passes its coins as the second.
        KyCounterClips::SetCounterDigits(counter, 0, c.coins, true);
        EXPECT_EQ(counter.GetChild("max2").IsVisible(), c.max) << c.coins;
        EXPECT_EQ(counter.GetChild("tens2").GetCurrentFrame(), c.tens) << c.coins;
        EXPECT_EQ(counter.GetChild("ones2").GetCurrentFrame(), c.ones) << c.coins;
    }
    card->Destroy();
}

// The pause card (and the name tag card after it) shows its level and coins
// as those numbers: only the places a number needs show, the lowest first
// (a level of 1 is no "111", no coins a lone 0).
TEST_F(GameMenuCardClipsTest, ThePauseCardsLevelAndCoinsReadAsTheirNumbers)
{
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    KyMovieClipRef root = RootOf(card.Get());
    for (const char* label : {"pause", "nametag"})
    {
        ASSERT_TRUE(root.GotoLabel(label, true)) << label;
        // Looked up again after each label, so the checks work on the clips of the state now
        // shown.
        const KyMovieClipRef level = root.GetChild("currentlevel");
        const KyMovieClipRef coins = root.GetChild("currency");
        ASSERT_TRUE(level.IsValid() && coins.IsValid()) << label;
        // The values cover each width and the zeros: 100 must keep both of its zeros and 1205 the
        // one inside, while a level of 1 shows no leading places and zero coins still show one
        // digit.
        const struct
        {
            uint64_t level;
            uint64_t coins;
        } kCases[] = {{1, 0}, {7, 5}, {12, 40}, {123, 1205}, {100, 99999}};
        for (const auto& row : kCases)
        {
            KyCounterClips::SetNumberClip(level, row.level);
            KyCounterClips::SetCounterDigits(coins, row.coins, 0, true);
            // Reads the number back from the clips rather than from what was passed in, so a
            // leftover digit or a wrongly hidden place changes the result.
            EXPECT_EQ(KyCounterClips::GetShownNumber(level), int64_t(row.level)) << label << " level " << row.level;
            EXPECT_EQ(KyCounterClips::GetShownCount(coins), int64_t(row.coins)) << label << " coins " << row.coins;
        }
    }
    card->Destroy();
}

TEST_F(GameMenuCardClipsTest, TheResultsCardShowsTheProfilesTagBadgeRelicAndFriendlyFire)
{
    KyGameUserProfile profile;
    profile.SetValid(true);
    profile.SetDifficultyCategory(2);
    profile.m_permadeathMode = 1;
    profile.SetFriendlyFireEnabled(true);
    profile.m_currency = 1205;
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, KyHash("jetpack").GetValue());
    // Inventory entries have ids of their own, apart from the relic's hash. The id is set before
    // the relic is added, and the equipped slot below refers to this id, not to the hash.
    relic.SetUniqueId(int32_t(profile.GetInventory().NextItemId()));
    ASSERT_TRUE(profile.GetInventory().AddRelic(relic));
    profile.GetEquippedItems().SetRelicId(relic.GetUniqueId());
    KyMenuTest::TestUsers users{1};
    // The user only borrows the profile, which is a local here; the pointer is cleared at the end
    // of the test.
    users.m_users[0]->m_profile = &profile;

    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    // The panel fills the card it is given, so its results can be read through refs taken from the
    // card.
    KySmartPointer<KyPostLevelV2UserMenuItem> panel = new KyPostLevelV2UserMenuItem(&users, nullptr, nullptr, card.Get());
    panel->SetUser(0, false, {0xFFFFFFFFu, 0});
    panel->SetShown(true);
    const KyMovieClipRef root = RootOf(card.Get());
    const KyMovieClipRef tag = root.GetChild("nametag");
    ASSERT_TRUE(tag.IsValid());
    EXPECT_TRUE(tag.IsVisible());
    EXPECT_EQ(tag.FindDescendantByExportName("ui.nametag").GetCurrentFrame(), 1) << "insane";
    EXPECT_EQ(tag.GetChild("diff").GetCurrentFrame(), 1);
    EXPECT_TRUE(tag.GetChild("permakeep").IsVisible());
    EXPECT_EQ(tag.GetChild("permakeep").GetCurrentFrame(), 1) << "permadeath";
    // Friendly fire uses frame 2 for on and, as the second half checks, frame 1 for off.
    EXPECT_EQ(root.GetChild("ff").GetCurrentFrame(), 2);
    const KyMovieClipRef mutate = root.GetChild("mutate");
    ASSERT_TRUE(mutate.IsValid());
    EXPECT_EQ(mutate.GetCurrentFrame(), 24);
    const KyMovieClipRef icon = mutate.GetChild("icon");
    // Frames count from 1, so ruling out 0 first makes the next check compare with a real frame of
    // the label.
    ASSERT_NE(icon.GetFrameNumberFromLabel("icon_jetpack"), 0);
    EXPECT_EQ(icon.GetCurrentFrame(), icon.GetFrameNumberFromLabel("icon_jetpack"));
    EXPECT_EQ(mutate.GetChild("selected").GetCurrentFrame(), 2);
    EXPECT_FALSE(mutate.GetChild("trash").IsVisible());
    // In 1205 the hundreds digit is 2, and a digit d stands on frame d.
    EXPECT_EQ(root.GetChild("currency").GetChild("hundreds").GetCurrentFrame(), 2) << "1205 coins";
    EXPECT_FALSE(root.FindDescendantByExportName("ui.wifi").IsVisible()) << "no session";

    // A friendly keeper without a relic.
    profile.SetDifficultyCategory(0);
    profile.m_permadeathMode = 0;
    profile.SetFriendlyFireEnabled(false);
    // No relic is equipped any more, though the relic itself stays in the inventory.
    profile.GetEquippedItems().SetRelicId(-1);
    // The same user is set again with the same arguments, and the panel must still take in the
    // changed profile. The refs taken earlier are read again, so the card has to be updated in
    // place.
    panel->SetUser(0, false, {0xFFFFFFFFu, 0});
    EXPECT_EQ(tag.FindDescendantByExportName("ui.nametag").GetCurrentFrame(), 3) << "friendly";
    EXPECT_EQ(tag.GetChild("permakeep").GetCurrentFrame(), 2) << "permakeep";
    EXPECT_EQ(root.GetChild("ff").GetCurrentFrame(), 1);
    EXPECT_EQ(icon.GetCurrentFrame(), icon.GetTotalFrames()) << "no relic: the last frame";

    // The panel goes before the card it was built on.
    panel->Destroy();
    card->Destroy();
    users.m_users[0]->m_profile = nullptr;
}
}  // namespace
