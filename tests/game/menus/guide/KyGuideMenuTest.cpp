// "GuideMenu" with the shipped guide clip, the loot test world's design data
// (its guide settings list four boosts) and a seated user: the tab wrap, the
// total percentage, claiming only where the game allows editing, the page
// rewards, and Back recording the unclaimed new items for the node map.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/core/KyBounds2D.h"
#include "game/menus/options/KyOptions_local.h"  // the input event of a tap
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/data/KyGuideSettings.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/guide/KyGuideMenu.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"
#include "game/services/KyAchievementManager.h"
#include "engine/ui/KyMenuItemImage.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyLootTestWorld.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
// Answers "QueryAllowEditGuideState" as the run-mission state does in its
// player setup, node map and lockbox states.
struct GuideEditAnswer
{
    // Read anew for each query, so a test can change the answer between two openings of the guide.
    bool allow = false;
    int32_t HandleMessage(KyEntityMessage& message)
    {
        // Returning 0 leaves other messages unanswered; 1 reports that the result was filled in.
        if (message.GetId() != KyHash::Compute(KyGuideMenu::kQueryAllowEdit))
            return 0;
        message.SetResult<bool>(allow);
        return 1;
    }
};

// Runs the real menu manager with one user. Tests prepare the profile, open the guide with the
// wanted editing answer, drive it through its input handlers and, for a second visit, pop it and
// wait until it has closed before opening again.
class KyGuideMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui", KyGuideMenu::kAnimFile);
        m_first = new KyEntity();  // slot 0 keeps its subscriptions apart
        m_answerer = new KyEntityMessageReceiver<GuideEditAnswer>(&m_answer);
        // This own reference keeps the receiver valid through Destroy in TearDown; the Release
        // there gives it back.
        m_answerer->AddRef();
        m_answerer->Subscribe(KyHash::Compute(KyGuideMenu::kQueryAllowEdit));
        // The settings are filled before the menu is made. The four boosts share their icon and
        // texts, so only their ids tell them apart.
        KyGuideSettings* settings = m_world.Design().GetGuideSettings();
        for (const char* id : {"b0", "b1", "b2", "b3"})
            settings->m_boosts.push_back({id, "icon_haste", "boost_haste", "boost_haste_desc"});
        KyGuideSettingsDefs::TabReward reward;
        // The map key is the same hash as the reward's own tab field. The kind is left at its
        // default, which the claiming test expects to pay currency.
        reward.tabIdHash = KyHash::Compute("boost");
        reward.amount = 50;
        settings->m_tabRewards[reward.tabIdHash] = reward;
        m_users = std::make_unique<KyProfileTestUsers>(1);
        Profile().m_lifetimeScoreLevel = 0;  // no security clearance level reached yet
        m_menus = KyMenuManager::GetInstance();
        m_menus->SetControllingUserIndex(0);
        // The layer's base page, under which the guide opens and to which it returns.
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyMediumMenu", new KyEmptyMenu(nullptr, nullptr), 1));
        // The menu is given the address of the user list, so m_users must exist before it and
        // outlive it.
        m_menu = new KyGuideMenu(&m_users->m_users, nullptr, m_menus, nullptr);
        ASSERT_TRUE(m_menus->RegisterMenu(KyGuideMenu::kMenuName, m_menu, 1));
    }
    // The menus are unregistered and ticked once before the users go, because the guide was built
    // on the user list. The answering receiver is taken down after both.
    void TearDown() override
    {
        m_menus->UnRegisterMenu(KyGuideMenu::kMenuName);
        m_menus->UnRegisterMenu("EmptyMediumMenu");
        m_menus->Tick(0.0f);
        m_users.reset();
        m_answerer->Destroy();
        m_answerer->Release();
        m_first->Destroy();
        KyGlyphDataFixture::TearDown();
    }
    KyGameUserProfile& Profile() { return *m_users->User(0)->m_profile; }
    // The answer is set before the push, so the guide finds it whenever it asks. The assert leaves
    // only this helper, not the calling test.
    void Open(bool allowEdit)
    {
        m_answer.allow = allowEdit;
        m_menus->PushMenu(KyGuideMenu::kMenuName);
        m_menus->Tick(0.0f);
        ASSERT_TRUE(m_menu->IsActive());
    }
    // Ticks the menus until the guide has left.
    void WaitClosed()
    {
        // The loop waits for both the manager and the menu to report the guide as gone. The limit
        // of ten ticks makes a guide that never closes fail the test instead of hanging it.
        for (int i = 0; i < 10 && (m_menus->IsMenuActive(KyGuideMenu::kMenuName) || m_menu->IsActive()); ++i)
            m_menus->Tick(0.0f);
        ASSERT_FALSE(m_menu->IsActive());
    }
    // Adds the hashes of the four ids that SetUp put into the settings. Call it once and before
    // Open, since it appends and the guide counts progress for its opening display.
    void UnlockBoosts()
    {
        for (const char* id : {"b0", "b1", "b2", "b3"})
            Profile().m_lifetimeStats.guideBoosts.push_back(KyHash::Compute(id));
    }

    KyLootTestWorld m_world{0};
    GuideEditAnswer m_answer;
    KyEntity* m_first = nullptr;
    KyEntityMessageReceiver<GuideEditAnswer>* m_answerer = nullptr;
    std::unique_ptr<KyProfileTestUsers> m_users;
    KyMenuManager* m_menus = nullptr;
    KyGuideMenu* m_menu = nullptr;
};

TEST(KyGuideMenuPercentTest, ThePercentageRoundsHalfUpAndIsZeroWithoutItems)
{
    // Each row is done, total and expected percent. 2 of 3 is 66.7 and gives 67; 1 of 200 is
    // exactly 0.5 and rounds up to 1; 1 of 201 is just below and gives 0. More done than there is,
    // as 5 of 3, is capped at 100, and a total of 0 gives 0 without dividing.
    const int32_t cases[][3] = {{0, 0, 0}, {1, 3, 33}, {2, 3, 67}, {1, 200, 1}, {1, 201, 0}, {3, 3, 100}, {5, 3, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(KyGuideMenu::ComputePercent(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

TEST_F(KyGuideMenuTest, TheTabsWrapAndTheMenuShowsTheTotalProgress)
{
    Open(false);
    EXPECT_EQ(m_menu->GetCurrentTab(), 0);
    EXPECT_STREQ(m_menu->GetPercentText(), "0%") << "no progress anywhere";
    // Meter frames count from 1, so an empty meter stands on frame 1, not 0.
    EXPECT_EQ(m_menu->GetProgressMeterFrame(), 1);
    // Left from tab 0 wraps to 6, and right from 6 returns to 0. The guide clip's label has to
    // change along with the index.
    EXPECT_TRUE(m_menu->OnLeftTrigger(0));
    EXPECT_EQ(m_menu->GetCurrentTab(), 6);
    ASSERT_NE(m_menu->GetGuideClip(), nullptr);
    EXPECT_TRUE(m_menu->GetGuideClip()->IsCurrentFrameLabel("palette"));
    EXPECT_TRUE(m_menu->OnRightTrigger(0));
    EXPECT_EQ(m_menu->GetCurrentTab(), 0);
    EXPECT_TRUE(m_menu->GetGuideClip()->IsCurrentFrameLabel("weapon"));
    EXPECT_TRUE(m_menu->OnRightTrigger(0));
    EXPECT_TRUE(m_menu->GetGuideClip()->IsCurrentFrameLabel("boost"));
    ASSERT_NE(m_menu->GetTab(1), nullptr);
    m_menu->Tick(0.0f);
}

TEST_F(KyGuideMenuTest, ThePointerSelectsTheCellUnderItAndATapClaimsOnlyWhereAllowed)
{
    UnlockBoosts();
    Open(true);
    m_menu->SelectNextTab();
    m_menu->Tick(0.0f);
    KyGuideMenuItemTabBase* tab = m_menu->GetTab(1);
    ASSERT_NE(tab, nullptr);
    KyMovieClipObject* clip = m_menu->GetGuideClip();
    // The cell is looked up after the tab change and a tick, when the guide clip shows the boost
    // page whose cells are measured.
    KyMovieClipRef cell = tab->GetPageClip(KyMovieClipRef(clip->GetClip(), clip)).GetChild("item3");
    KyBounds2D area;
    ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(cell, area));
    KyMenuPointerState pointer;
    // The middle of the cell keeps the point clear of its borders and of the neighbouring cells.
    pointer.m_x = (area.m_left + area.m_right) * 0.5f;
    pointer.m_y = (area.m_top + area.m_bottom) * 0.5f;
    EXPECT_EQ(m_menu->FindItemAt(pointer.m_x, pointer.m_y), 3);
    // A point outside the cells gives -1, which the pointer handler must not take for a selection.
    EXPECT_EQ(m_menu->FindItemAt(-5000.0f, -5000.0f), -1);
    EXPECT_TRUE(m_menu->OnPointer(0, pointer));
    EXPECT_EQ(tab->GetSelectedIndex(), 3);
    EXPECT_FALSE(tab->IsItemClaimed(3)) << "hovering claims nothing";
    // The tap carries its own position, here the same cell the pointer has just selected.
    KyInputEvent tap;
    tap.m_type = KyInputEvent::kTypeTap;
    tap.m_x = pointer.m_x;
    tap.m_y = pointer.m_y;
    EXPECT_TRUE(m_menu->OnGestureTapLeft(0, tap)) << "a tap while claiming is allowed claims it";
    EXPECT_TRUE(tab->IsItemClaimed(3));

    m_menus->PopMenu(KyGuideMenu::kMenuName);
    WaitClosed();
    Open(false);
    m_menu->SelectNextTab();
    m_menu->Tick(0.0f);
    // The tab is fetched again after the reopening, so the test does not rely on the old pointer
    // having survived the close.
    tab = m_menu->GetTab(1);
    // The tap counts as handled even where it cannot claim, because it still selects; the accept
    // button in the same situation returns false.
    EXPECT_TRUE(m_menu->OnGestureTapLeft(0, tap)) << "outside the setup states a tap only selects";
    EXPECT_EQ(tab->GetSelectedIndex(), 3);
    EXPECT_FALSE(tab->IsItemClaimed(2));
    pointer.m_x = pointer.m_y = -5000.0f;
    // The selection is moved away from cell 3 first, so that an unchanged 0 shows the stray
    // pointer did nothing.
    tab->SelectItemAt(0);
    m_menu->OnPointer(0, pointer);
    EXPECT_EQ(tab->GetSelectedIndex(), 0) << "outside every cell nothing is selected";
}

TEST_F(KyGuideMenuTest, UnlockedBoostsCountTowardsThePercentage)
{
    UnlockBoosts();
    Open(false);
    // Only the four boosts are unlocked; the other tabs' items count in the total.
    int32_t total = 0;
    // The expected total is summed from the tabs themselves, so the test does not depend on how
    // much content the other tabs have. The second number of each pair is the tab's item count,
    // and kinds without a tab are skipped.
    for (int32_t kind = 0; kind < KyGuideMenu::kTabCount; ++kind)
        if (const KyGuideMenuItemTabBase* tab = m_menu->GetTab(kind))
            total += tab->GetProgressCounts().second;
    // With more items than the four boosts the expected value lies below 100 percent, away from
    // the cap.
    ASSERT_GT(total, 4);
    const int32_t percent = KyGuideMenu::ComputePercent(4, total);
    EXPECT_STREQ(m_menu->GetPercentText(), (std::to_string(percent) + "%").c_str());
    Profile().m_lifetimeScoreLevel = 48;
    m_menus->PopMenu(KyGuideMenu::kMenuName);
    WaitClosed();
    Open(false);
    // The 24 are the 4 boosts plus the 20 clearance levels. The level was raised while the guide
    // was open, so it is closed and opened again to count afresh.
    EXPECT_STREQ(m_menu->GetPercentText(), (std::to_string(KyGuideMenu::ComputePercent(24, total)) + "%").c_str())
        << "and all 20 clearance levels";
}

TEST_F(KyGuideMenuTest, ClaimingNeedsTheGamesPermissionAndACompletePagePaysItsReward)
{
    UnlockBoosts();
    Open(false);
    EXPECT_FALSE(m_menu->IsEditAllowed());
    m_menu->SelectNextTab();
    m_menu->Tick(0.0f);
    EXPECT_FALSE(m_menu->OnAcceptSelection(0)) << "outside the setup states nothing is claimed";
    EXPECT_FALSE(m_menu->GetTab(1)->IsItemClaimed(0));
    m_menus->PopMenu(KyGuideMenu::kMenuName);
    WaitClosed();

    Open(true);
    EXPECT_TRUE(m_menu->IsEditAllowed());
    m_menu->SelectNextTab();
    m_menu->Tick(0.0f);
    // Taken just before the claims, so the difference afterwards is the page reward alone.
    const uint64_t currency = Profile().m_currency;
    // -1 means no move: the first accept claims the cell already selected. Each of the three moves
    // then reaches another cell, so four accepts claim all four boosts and complete the page.
    const int32_t moves[] = {-1, 3, 1, 2};
    for (const int32_t move : moves)
    {
        if (move >= 0)
        {
            EXPECT_TRUE(m_menu->OnNavigate(0, move));
        }
        EXPECT_TRUE(m_menu->OnAcceptSelection(0));
    }
    // The 50 is the amount SetUp put on the boost tab, paid once for the page and not for each
    // claim.
    EXPECT_EQ(Profile().m_currency, currency + 50) << "kind 0 pays currency";
    EXPECT_EQ(m_menu->GetTab(1)->GetPopupState(), 1);
    EXPECT_FALSE(m_menu->OnRightTrigger(0)) << "the tab waits for its popup";
    EXPECT_TRUE(Profile().IsDirty());
    // One word with its lowest bit set marks page 0, the tab's only completed page.
    EXPECT_EQ(Profile().GetGuideProgress().GetPageMask(KyHash::Compute("boost")), (std::vector<uint32_t>{1u}))
        << "the page is stored complete with the grant";
}

TEST_F(KyGuideMenuTest, SpecialLootArrivesSeededAndNewButNotIntoAFullInventory)
{
    Profile().m_uuid = KyUuid::FromString("00112233445566778899aabbccddeeff");
    Profile().RebuildUnlockSummary();  // the loot world's first hat is unlocked
    Open(true);
    // The seed is set after the guide is open, right before the grant, so that random numbers used
    // while opening cannot shift the draws.
    KyRandNumManager::GetInstance()->SetSeed(7);
    // Cleared after opening, so the dirty flag checked below can only come from the grant.
    Profile().SetDirty(false);
    // The loot world gives hats only (no guns unlocked): of six draws some are hats.
    m_menu->GrantPageReward({1, 6});
    KyInventory& inventory = Profile().GetInventory();
    ASSERT_GT(inventory.GetItemCount(), 0);
    EXPECT_TRUE(Profile().IsDirty());
    // New flags are counted over hats, guns and boosts and compared with the total item count, so
    // one granted item without the flag makes the sums differ.
    int32_t fresh = 0;
    for (int32_t i = 0; i < inventory.GetHatCount(); ++i)
        fresh += inventory.GetHatItem(i)->HasFlag(KyInventoryItem::kFlagNew) ? 1 : 0;
    for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
        fresh += inventory.GetGunItem(i)->HasFlag(KyInventoryItem::kFlagNew) ? 1 : 0;
    for (int32_t i = 0; i < inventory.GetBoostCount(); ++i)
        fresh += inventory.GetBoostItem(i)->HasFlag(KyInventoryItem::kFlagNew) ? 1 : 0;
    EXPECT_EQ(fresh, inventory.GetItemCount()) << "every granted item is flagged new";

    // Fills the inventory up to its limit with plain hats, each under a fresh id. The assert
    // inside also ends the loop if an item is refused, which would otherwise never reach the
    // limit.
    while (inventory.GetItemCount() < KyInventory::GetMaxItemCapacity())
    {
        KyInventoryItem hat;
        hat.InitKind(KyInventoryItem::kHat);
        hat.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
        ASSERT_TRUE(inventory.AddHat(hat));
    }
    Profile().SetDirty(false);
    // The same request as before, now with no room: the count stays at the limit and the profile
    // is not marked for saving.
    m_menu->GrantPageReward({1, 6});
    EXPECT_EQ(inventory.GetItemCount(), KyInventory::GetMaxItemCapacity());
    EXPECT_FALSE(Profile().IsDirty()) << "nothing generated, nothing changed";
}

TEST_F(KyGuideMenuTest, BackRecordsTheUnclaimedNewItemsOnlyWhenTheyChangedAndTellsTheNodeMap)
{
    auto nodeMap = std::make_unique<KyNodeMapMenu>(nullptr, nullptr);
    // The node map is connected before the guide opens, so that it can receive the notice sent
    // when the guide is left.
    KyNodeMapTestConnect(*nodeMap);
    UnlockBoosts();
    Open(true);
    EXPECT_TRUE(m_menu->OnBack(0));
    WaitClosed();
    // Read only after the guide has closed. The flag reaches the node map without the test calling
    // it.
    EXPECT_TRUE(nodeMap->HasGuideItemsChanged());
    EXPECT_TRUE(Profile().IsDirty());
    EXPECT_EQ(Profile().GetGuideVisitUnclaimedNew().size(), 4u) << "the four new boosts";
    const uint32_t boost = KyHash::Compute("boost");
    // A boost that was unlocked but not claimed is stored with state 1, the state the new-item
    // query below looks for.
    EXPECT_EQ(Profile().GetGuideProgress().GetItemState(boost, KyHash::Compute("b2")), 1);

    // With the flag cleared, a second visit that finds the same four boosts must not write the
    // list again, or each look into the guide would cause a needless save.
    Profile().SetDirty(false);
    Open(true);
    EXPECT_TRUE(m_menu->OnBack(0));
    WaitClosed();
    EXPECT_FALSE(Profile().IsDirty()) << "the same list: the profile is left alone";

    KyGuideMenuTabSet tabs(nullptr);
    EXPECT_FALSE(tabs.HasUnclaimedNewItems(&Profile())) << "all of them were seen at the last visit";
    // b9 is not among the configured boosts. The query goes by the states stored in the profile:
    // an item in state 1 that is missing from the last visit's list counts as new.
    Profile().GetGuideProgress().SetItemState(boost, KyHash::Compute("b9"), 1);
    EXPECT_TRUE(tabs.HasUnclaimedNewItems(&Profile()));
}
}  // namespace

namespace
{
// An achievement without progress to show (-1 % and no text) hides the
// details' progress; one with a number shows it.
TEST_F(KyGuideMenuTest, ALockedAchievementWithoutProgressHidesTheProgressInTheDetails)
{
    KyAchievementManager achievements(&m_users->m_users, nullptr, nullptr);
    // The tab is built on its own, with a separate guide image, so the test can drive it without
    // opening the menu.
    KySmartPointer<KyGuideMenuItemTabAchievements> tab = new KyGuideMenuItemTabAchievements(&achievements);
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("guide");
    ASSERT_NE(image->GetClip(), nullptr);
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    guide.GotoLabel("achievement", false);
    // Pages hold 15 entries and the count is rounded up: 15 entries give 29 / 15 = 1 page, 16 give
    // 30 / 15 = 2.
    EXPECT_EQ(tab->GetPageCount(), (tab->GetItemCount() + 14) / 15);
    tab->LoadPageProgress(0, &Profile(), nullptr);
    int32_t bare = -1;
    int32_t counted = -1;
    // The search stays on the first page because the indices found are used as cell positions
    // there. It keeps the first match of each kind, and the two conditions exclude each other, so
    // the two indices differ.
    for (int32_t i = 0; i < tab->GetItemsPerPage() && i < tab->GetItemCount(); ++i)
    {
        const auto& entry = tab->GetEntries()[size_t(i)];
        if (entry.progressPercent < 0 && entry.progressText.IsEmpty() && bare < 0)
            bare = i;
        if (entry.progressPercent >= 0 && counted < 0)
            counted = i;
    }
    // Without these checks an index of -1 would be used on the entry list below.
    ASSERT_GE(bare, 0) << "a first-page achievement with nothing to count yet";
    ASSERT_GE(counted, 0) << "a first-page achievement that counts";
    tab->ShowTab(guide);
    KyMovieClipRef progress = guide.GetChild("details").GetChild("progress");
    ASSERT_TRUE(progress.IsValid());
    // Selecting index 0 may report false because it is selected from the start, so that case is
    // let through.
    ASSERT_TRUE(tab->SelectItemAt(counted) || counted == 0);
    tab->UpdateTab(0.0f, guide);
    EXPECT_TRUE(progress.IsVisible()) << tab->GetEntries()[size_t(counted)].id.CStr();
    // The counted entry came first, so the progress clip is visible at this point and the update
    // has to hide it.
    ASSERT_TRUE(tab->SelectItemAt(bare) || bare == 0);
    tab->UpdateTab(0.0f, guide);
    EXPECT_FALSE(progress.IsVisible()) << tab->GetEntries()[size_t(bare)].id.CStr();
    // The tab is closed and destroyed before the image, since it was shown in that image's clip.
    tab->HideTab();
    tab->Destroy();
    image->Destroy();
}
}  // namespace
