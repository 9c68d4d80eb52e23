// A user's panel in the results screen's second phase on the shipped player
// card: the performance meter level by level, the reward strip, the currency
// count-in and the award title's lines.
#include "game/menus/KyPostLevelV2UserMenuItem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/data/KyQuirksDataManager.h"
#include "game/menus/KyPostLevelV2ItemCarouselMenuItem.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem_local.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "game/online/KyGameServices.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/menus/KyPostLevelTestTemplates.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
// Drives one user's results panel on a real player card clip and checks the state it reports after
// ticks at a simulated 60 frames a second. The fixture owns the design data, profile, user and
// card; a test fills the profile first, then MakePanel builds the panel from it, StartMeter sets
// the meter going and RunToDone ticks until it rests. Card and panel are ticked in pairs, the
// card's clip first. The design data instance and the clip step mode are global, so TearDown puts
// both back. A test that builds a second panel calls Destroy on the first.
class PostLevelUserPanelTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        KyPerformanceScoreData data;
        data.performanceLevelCaps = {100.0f, 200.0f};  // level 1: 0-100, 2: 100-300, then 200 each
        m_design.GetPerformanceScoreDataManager()->SetData(data);
        m_profile.SetValid(true);
        m_users.m_users[0]->m_profile = &m_profile;
        m_card = new KyMenuItemImage("ui.playersetup");
        ASSERT_NE(m_card->GetClip(), nullptr);
        KyMovieClipObject::SetClipStepAdvance();  // the clips play as they tick
    }
    void TearDown() override
    {
        // Undoes SetUp roughly in reverse. The panel was built on the card, so it goes before it,
        // and a test may already have dropped its panel, hence the null check. The design instance
        // is cleared here because it points at a member of this fixture.
        KyMovieClipObject::SetClipStepNone();
        if (m_panel.Get() != nullptr)
            m_panel->Destroy();
        m_panel = nullptr;
        m_card->Destroy();
        m_card = nullptr;
        m_users.m_users[0]->m_profile = nullptr;
        KyGameDesignData::SetInstance(nullptr);
        KyGlyphDataFixture::TearDown();
    }
    // Builds the panel from the profile as it stands now, so scores, currency and rewards must be
    // set before the call. The previous panel is only replaced here, not destroyed; that is left
    // to the caller.
    void MakePanel(const KyQuirksDataManager* quirks = nullptr, KyQuirkCandidate quirk = {0xFFFFFFFFu, 0})
    {
        m_panel = new KyPostLevelV2UserMenuItem(&m_users, nullptr, quirks, m_card.Get());
        m_panel->SetUser(0, false, quirk);
        m_panel->SetShown(true);
    }
    // Ticks the card's clips and the panel at 60 frames a second until the
    // panel rests; the seconds taken.
    float RunToDone(std::vector<float>* percents = nullptr)
    {
        float seconds = 0.0f;
        // The bound of 1200 frames is 20 simulated seconds. A panel that never rests ends the loop
        // instead of hanging the test, so callers check IsDone afterwards.
        for (int frame = 0; frame < 1200 && !m_panel->IsDone(); ++frame)
        {
            m_card->GetClip()->Tick(1.0f / 60.0f);
            m_panel->Tick(1.0f / 60.0f);
            seconds += 1.0f / 60.0f;
            if (percents != nullptr)
                percents->push_back(m_panel->GetDisplayPercent());
        }
        return seconds;
    }

    KyGameDesignData m_design;
    KyGameUserProfile m_profile;
    KyMenuTest::TestUsers m_users{1};
    KySmartPointer<KyMenuItemImage> m_card;
    KySmartPointer<KyPostLevelV2UserMenuItem> m_panel;
};

struct MeterCase
{
    const char* name;
    // Lifetime scores on either side of the mission. The profile stores only the later one and the
    // gain, so a case from 50 to 390 becomes a lifetime score of 390 with 340 pending.
    double before, after;
    uint32_t endLevel;
    // Percent of the end level alone, not of the whole score: 390 lies 90 into level 3, which runs
    // from 300 to 500, and 90 / 200 gives 45.
    float endPercent;
    uint32_t restarts;  // level events while the meter runs
    // Bounds in simulated seconds as summed by RunToDone, so the speed of the machine does not
    // matter.
    float minSeconds, maxSeconds;
};

TEST_F(PostLevelUserPanelTest, TheMeterFillsLevelByLevelToTheScoreAfterTheMission)
{
    const MeterCase cases[] = {
        {"no level gained: one segment", 20, 50, 1, 50.0f, 0, 0.5f, 0.65f},
        {"two levels gained: three segments", 50, 390, 3, 45.0f, 2, 3.0f / 1.8f, 4.5f},
        {"just short of a level never shows a full bar", 0, 99.9999, 1, 98.9899f, 0, 0.5f, 0.65f},
    };
    for (const MeterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_profile.m_lifetimeScore = c.after;
        m_profile.m_pendingScore = c.after - c.before;
        MakePanel();
        EXPECT_STREQ(m_panel->GetStateName(), "InitialDisplayState");
        // A tick of no length lets the panel update once without time passing; it must still not
        // count as done before StartMeter.
        m_card->GetClip()->Tick(0.0f);
        m_panel->Tick(0.0f);
        EXPECT_FALSE(m_panel->IsDone()) << "the meter waits for the screen to start it";
        m_panel->StartMeter();
        const float seconds = RunToDone();
        EXPECT_TRUE(m_panel->IsDone());
        EXPECT_EQ(m_panel->GetDisplayLevel(), c.endLevel);
        EXPECT_FLOAT_EQ(m_panel->GetDisplayPercent(), c.endPercent);
        EXPECT_EQ(m_panel->GetLevelEventCount(), c.restarts);
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        // Hiding sends one level event of its own, so the case with two level gains ends on three.
        // The count is therefore checked before hiding as well as after.
        m_panel->SetShown(false);
        EXPECT_EQ(m_panel->GetLevelEventCount(), c.restarts + 1) << "hiding the panel tells the level once more";
        m_panel->Destroy();
        m_panel = nullptr;
    }
}

TEST_F(PostLevelUserPanelTest, ALevelsLunchMoneyIsCountedInAndHidingJumpsToTheEnd)
{
    // 150 is 50 into level 2, whose span is 200, which gives the 25 percent checked at the end.
    m_profile.m_lifetimeScore = 150;
    m_profile.m_pendingScore = 100;  // from 50 (level 1) to 150 (level 2)
    m_profile.m_currency = 100;
    KyPerformanceRewardItem lunch;
    lunch.type = 8;
    lunch.amount = 30;
    // The third argument is the level the award belongs to. Level 1 ends during this run, so its
    // 30 is taken off the profile's 100 at first and the counter starts at 70.
    m_profile.AddGrantedReward(lunch, true, 1, 0xFFFFFFFFu, 0);
    MakePanel();
    EXPECT_EQ(m_panel->GetShownLunchMoney(), 70u) << "the counter starts short of the award";
    m_panel->StartMeter();
    RunToDone();
    EXPECT_EQ(m_panel->GetShownLunchMoney(), 100u);

    m_profile.m_currency = 10;  // fewer than the awards: the start holds at 0
    // SetUser reads the profile again, so the new currency takes effect without a new panel: 10
    // less 30 would fall below zero and is held at 0.
    m_panel->SetUser(0, false, {0xFFFFFFFFu, 0});
    EXPECT_EQ(m_panel->GetShownLunchMoney(), 0u);

    m_panel->Destroy();
    m_panel = nullptr;
    MakePanel();
    m_panel->StartMeter();
    // One frame puts the meter in motion, far from its end, so the hide that follows interrupts a
    // running animation.
    m_card->GetClip()->Tick(1.0f / 60.0f);
    m_panel->Tick(1.0f / 60.0f);
    m_panel->SetShown(false);
    // Ticks of zero seconds: the panel can only be done through the hide, not because time ran
    // out.
    m_card->GetClip()->Tick(0.0f);
    m_panel->Tick(0.0f);
    EXPECT_TRUE(m_panel->IsDone()) << "hidden while moving: the final state at once";
    EXPECT_EQ(m_panel->GetDisplayLevel(), 2u);
    m_panel->SetShown(true);
    EXPECT_FLOAT_EQ(m_panel->GetDisplayPercent(), 25.0f) << "shown again at the end, not replayed";
}

// The card's lunch money starts at the profile's less its level awards and
// counts each award in as the meter passes its level: it never drops, never
// shows more than the profile holds and ends on it, also when the profile
// holds less than its awards (the difference is held at 0, never wrapped).
TEST_F(PostLevelUserPanelTest, TheCountedLunchMoneyNeverPassesWhatTheProfileHolds)
{
    const struct
    {
        const char* name;
        uint64_t currency;
        std::vector<uint32_t> awards;  // of levels 1, 2, ...
        // The currency less the sum of the awards, or 0 if the awards are larger: 100 - (30 + 20)
        // = 50, while 35 - (10 + 30) gives 0.
        uint64_t start;
    } cases[] = {
        {"more than the awards", 100, {30, 20}, 50},
        {"less than its one award", 10, {30}, 0},
        {"less than both awards", 25, {10, 30}, 0},
        {"between the two awards", 35, {10, 30}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The profile belongs to the fixture and lives through all the cases, so awards of the
        // case before would add to this one's.
        m_profile.ClearGrantedRewards();
        m_profile.m_lifetimeScore = 350;
        m_profile.m_pendingScore = 300;  // from 50 (level 1) to 350 (level 3): levels 1 and 2 end
        m_profile.m_currency = c.currency;
        for (size_t i = 0; i < c.awards.size(); ++i)
        {
            KyPerformanceRewardItem lunch;
            lunch.type = 8;
            lunch.amount = int32_t(c.awards[i]);
            // Index 0 holds level 1's award, hence the + 1.
            m_profile.AddGrantedReward(lunch, true, int32_t(i) + 1, 0xFFFFFFFFu, 0);
        }
        MakePanel();
        EXPECT_EQ(m_panel->GetShownLunchMoney(), c.start);
        m_panel->StartMeter();
        uint64_t last = c.start;
        // RunToDone is not used because the counter has to be checked after each frame; a brief
        // drop or overshoot would not show in the end value. With 35 held and awards of 10 and 30,
        // adding both unchecked would reach 40.
        for (int frame = 0; frame < 1200 && !m_panel->IsDone(); ++frame)
        {
            m_card->GetClip()->Tick(1.0f / 60.0f);
            m_panel->Tick(1.0f / 60.0f);
            const uint64_t shown = m_panel->GetShownLunchMoney();
            ASSERT_GE(shown, last) << "frame " << frame;
            ASSERT_LE(shown, c.currency) << "frame " << frame;
            last = shown;
        }
        EXPECT_TRUE(m_panel->IsDone());
        EXPECT_EQ(m_panel->GetShownLunchMoney(), c.currency);
        m_panel->Destroy();
        m_panel = nullptr;
    }
}

TEST_F(PostLevelUserPanelTest, TheRewardStripRefusesAnAwardDuringAScrollAndRevealsAtItsFrame)
{
    m_profile.m_lifetimeScore = 50;
    MakePanel();
    KyPostLevelV2ItemCarouselMenuItem* strip = m_panel->GetCarousel();
    ASSERT_NE(strip, nullptr);
    // The argument is the level being left, not the one scrolled to: after StartLevelUpScroll(2)
    // the strip rests on level 3.
    EXPECT_TRUE(strip->StartLevelUpScroll(2));
    EXPECT_FALSE(strip->StartAward(2)) << "refused while the strip scrolls";
    EXPECT_FALSE(strip->StartLevelUpScroll(3));
    // The strip is ticked directly and the panel is not, so nothing but this test starts scrolls
    // or awards. The scroll gets at most 60 frames, one second.
    for (int i = 0; i < 60 && strip->IsScrolling(); ++i)
    {
        m_card->GetClip()->Tick(1.0f / 60.0f);
        strip->Tick(1.0f / 60.0f);
    }
    EXPECT_FALSE(strip->IsScrolling());
    EXPECT_EQ(strip->GetLevel(), 3) << "at rest on the next level";
    ASSERT_TRUE(strip->StartAward(3));
    EXPECT_FALSE(strip->StartAward(3));
    int frames = 0;
    for (; frames < 120 && strip->IsAwardAnimating(); ++frames)
    {
        m_card->GetClip()->Tick(1.0f / 60.0f);
        strip->Tick(1.0f / 60.0f);
    }
    EXPECT_FALSE(strip->IsAwardAnimating());
    // At least half a second. A strip that dropped the award at once would also report that it is
    // not animating, so the frame count is what proves it played.
    EXPECT_GE(frames, 30) << "the award plays its animation to the end";

    const struct
    {
        int32_t kind;
        const char* label;
    } kinds[] = {{-1, "noreward"}, {0, "unlock"}, {4, "unlock"}, {5, "unlock"}, {6, "noreward"},
                 {7, "mothershipcoins"}, {8, "lunchmoney"}, {9, "lootbox"}, {10, "lootbox"}, {11, "noreward"}};
    // RewardLabel has to answer for any number: -1, 6 and 11 all fall back to "noreward" rather
    // than to a missing frame.
    for (const auto& k : kinds)
        EXPECT_STREQ(KyPostLevelV2ItemCarouselMenuItem::RewardLabel(k.kind), k.label) << k.kind;
}

// An item reward shows its loot icon inside its slot's "icon", in the
// player's palette; other rewards show only their slot's frame.
TEST_F(PostLevelUserPanelTest, AnItemRewardIsDrawnAsItsLootIconInItsSlot)
{
    KyPerformanceRewardItem gun;
    gun.type = kPerformanceRewardGun;
    gun.id = "duvev_blaster";
    m_profile.AddReward(gun, true, 2, 0, 0);
    KyPerformanceRewardItem palette;
    palette.type = kPerformanceRewardPalette;
    palette.id = "alienred";
    m_profile.AddReward(palette, true, 3, 0, 0);
    KyPerformanceRewardItem coins;
    coins.type = 7;
    m_profile.AddReward(coins, true, 4, 0, 0);
    MakePanel();
    KyPostLevelV2ItemCarouselMenuItem* strip = m_panel->GetCarousel();
    ASSERT_NE(strip, nullptr);
    // Level 3 at 100 percent: slot 0 shows the level before it, the gun of level 2, and slot 1 the
    // level itself, the palette.
    ASSERT_TRUE(strip->SetStatic(3, 100.0f));
    const KyPlayerSetupGridEntryMenuItem* previous = strip->GetRewardIcon(0);
    ASSERT_NE(previous, nullptr);
    ASSERT_TRUE(previous->HasItem());
    EXPECT_EQ(previous->GetItem().GetKind(), KyInventoryItem::kGun);
    EXPECT_STREQ(previous->GetItem().AsGun()->name.CStr(), "duvev_blaster");
    EXPECT_NE(strip->GetRewardIconTarget(0), nullptr);
    const KyPlayerSetupGridEntryMenuItem* present = strip->GetRewardIcon(1);
    ASSERT_TRUE(present->HasItem()) << "the completed level's reward";
    EXPECT_EQ(present->GetItem().GetKind(), KyInventoryItem::kPalette);
    EXPECT_NE(strip->GetRewardIconTarget(1), nullptr);
    EXPECT_NE(strip->GetRewardIconTarget(1), strip->GetRewardIconTarget(0));

    // The coins' level draws no icon: the present one keeps its target.
    KyFlashMovieClip* target = strip->GetRewardIconTarget(1);
    // One level on, the palette of level 3 moves to slot 0. Level 4 gives coins, which make no
    // item.
    ASSERT_TRUE(strip->SetStatic(4, 100.0f));
    EXPECT_EQ(strip->GetRewardIcon(0)->GetItem().GetKind(), KyInventoryItem::kPalette);
    EXPECT_EQ(strip->GetRewardIconTarget(1), target);

    struct
    {
        int32_t type;
        int32_t kind;  // -1: no item
    } const kinds[] = {{kPerformanceRewardSlot, -1}, {kPerformanceRewardGun, KyInventoryItem::kGun},
                       {kPerformanceRewardHat, KyInventoryItem::kHat}, {kPerformanceRewardPalette, KyInventoryItem::kPalette},
                       {kPerformanceRewardBoost, KyInventoryItem::kBoost}, {kPerformanceRewardRelic, -1}, {7, -1}};
    for (const auto& k : kinds)
    {
        // Every field is filled the same way for each type, so the type alone decides whether an
        // item is made and of which kind.
        KyPerformanceRewardItem reward;
        reward.type = k.type;
        reward.id = "duvev_blaster";
        reward.numberId = 4;
        reward.amount = 9;
        reward.idHash = KyHash::Compute("movespeed");
        KyInventoryItem item;
        EXPECT_EQ(KyPostLevelV2ItemCarouselMenuItem::MakeRewardItem(reward, item), k.kind >= 0) << k.type;
        if (k.kind >= 0)
        {
            EXPECT_EQ(item.GetKind(), k.kind) << k.type;
        }
    }
    // A boost takes its stat from idHash and its loot tier from amount. Its unique id stays 0,
    // since this item is built for display and was given no id from an inventory.
    KyPerformanceRewardItem boost;
    boost.type = kPerformanceRewardBoost;
    boost.amount = 9;
    boost.idHash = KyHash::Compute("movespeed");
    KyInventoryItem item;
    ASSERT_TRUE(KyPostLevelV2ItemCarouselMenuItem::MakeRewardItem(boost, item));
    EXPECT_EQ(item.AsBoost()->modifiers[0].stat, KyHash::Compute("movespeed"));
    EXPECT_EQ(item.AsBoost()->lootTier, 9u);
    EXPECT_EQ(item.GetUniqueId(), 0);
}

// The "more stats" prompt stands at the card's "statsprompt" only while the
// screen waits for the users, and goes with the panel.
TEST_F(PostLevelUserPanelTest, TheMoreStatsPromptShowsWhileTheScreenWaits)
{
    MakePanel();
    bool waiting = false;
    // A lambda without captures converts to a plain function pointer, so the flag travels as the
    // void pointer. The panel asks again on its ticks, which is why each change of the flag below
    // is followed by one.
    m_panel->SetCallbacks(&waiting, [](void* w) { return *static_cast<bool*>(w); }, nullptr, nullptr);
    m_panel->Tick(0.0f);
    ASSERT_NE(m_panel->GetMoreStatsPrompt(), nullptr);
    EXPECT_FALSE(m_panel->IsMoreStatsPromptVisible());
    waiting = true;
    m_panel->Tick(0.0f);
    EXPECT_TRUE(m_panel->IsMoreStatsPromptVisible());
    Math::KyVector3 anchor;
    m_card->GetClip()->GetChildByPath("statsprompt").GetWorldPosition(anchor);
    EXPECT_NEAR(m_panel->GetMoreStatsPrompt()->GetWorldPosition().x, anchor.x, 0.01f);
    EXPECT_NEAR(m_panel->GetMoreStatsPrompt()->GetWorldPosition().y, anchor.y, 0.01f);
    m_panel->SetShown(false);
    EXPECT_EQ(m_panel->GetMoreStatsPrompt(), nullptr);
    // The query must also cope with a prompt that no longer exists and answer false.
    EXPECT_FALSE(m_panel->IsMoreStatsPromptVisible());
}

TEST_F(PostLevelUserPanelTest, TitleLinesTakeTheValueThroughOneCheckedPlaceholder)
{
    // A format is filled in only if it holds a single integer placeholder. "%5d" keeps its width,
    // so 70 gets three leading spaces, and "%%" becomes one percent sign. A "%s" or "%n" would
    // make printf treat the number as a pointer, and a second "%d" would read an argument that was
    // not passed, so such lines are shown as written.
    const struct
    {
        const char* format;
        const char* shown;
    } lines[] = {
        {"Grabbed %d%% of the intel", "Grabbed 70% of the intel"},
        {"%5d rolls", "   70 rolls"},
        {"%s steers the format", "%s steers the format"},
        {"%d and %d", "%d and %d"},
        {"%n", "%n"},
        {"plain text", "plain text"},
    };
    for (const auto& line : lines)
    {
        char out[64];
        KyPostLevelV2UserMenuItem::FormatQuirkLine(line.format, 70, out, sizeof(out));
        EXPECT_STREQ(out, line.shown) << line.format;
    }

    KyQuirksDataManager quirks;
    KyQuirkMetaData record;
    record.id = "justTheFaxPlz";
    // The panel finds the record by this hash, which must equal the one in the candidate given to
    // MakePanel; the 70 beside it is the value put into the lines.
    record.idHash = KyHash::Compute("justTheFaxPlz");
    record.label = "Just the fax";
    record.line1 = "You read %d%% of the intel";
    record.line3 = "%s";
    quirks.AddQuirkMetaData(record);
    MakePanel(&quirks, {record.idHash, 70});
    EXPECT_STREQ(m_panel->GetQuirkLine(0), "You read 70% of the intel");
    // The record sets no second line, so it reads as an empty string, and the third keeps its
    // index.
    EXPECT_STREQ(m_panel->GetQuirkLine(1), "");
    EXPECT_STREQ(m_panel->GetQuirkLine(2), "%s");
}
}  // namespace


// The user's alien stands on the card's "duvev" place in the hat and with
// the gun they wear; without the menus' templates there is none.
TEST_F(PostLevelUserPanelTest, TheUsersAlienStandsOnTheCardInTheirHatWithTheirGun)
{
    MakePanel();
    EXPECT_EQ(m_panel->GetPreview(), nullptr) << "no templates";
    m_panel->Destroy();

    // The alien carries this component, so the factory must know how to create and clone it before
    // a panel makes its preview from the templates.
    KyComponentFactory::RegisterCreateFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Create);
    KyComponentFactory::RegisterCloneFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Clone);
    AlienTemplates templates;
    KyGameServices::Get().m_levelTemplates = &templates;
    KyHatData hat;
    hat.id = 4;
    hat.name = "hat4";
    // The frame differs from the hat's id of 4 on purpose of the check below: the pieces must show
    // 3, which comes from the hat's data.
    hat.frame = 3;
    m_design.GetArmoryLibrary()->AddHatData(hat);
    KyInventoryItem worn;
    worn.InitHat(KyInventoryItem::kHat, 4);
    worn.SetUniqueId(int32_t(m_profile.GetInventory().NextItemId()));
    ASSERT_TRUE(m_profile.GetInventory().AddHat(worn));
    // What is worn is named by the item's unique id in the inventory, not by the hat's data id.
    m_profile.GetEquippedItems().SetHatId(worn.GetUniqueId());
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "duvev_shotgun");
    gun.SetUniqueId(int32_t(m_profile.GetInventory().NextItemId()));
    ASSERT_TRUE(m_profile.GetInventory().AddGun(gun));

    MakePanel();
    ASSERT_NE(m_panel->GetPreview(), nullptr);
    EXPECT_STREQ(m_panel->GetPreview()->GetGunName(), "") << "a gun in the bag is not in the hand";
    m_panel->Destroy();
    // Equipping happens between two panels, so the only difference between the empty gun name and
    // "duvev_shotgun" is this id.
    m_profile.GetEquippedItems().SetGunId(gun.GetUniqueId());

    MakePanel();
    KyPlayerSetupDuvevMenuItem* preview = m_panel->GetPreview();
    ASSERT_NE(preview, nullptr);
    KyEntity* alien = preview->GetCharacter();
    ASSERT_NE(alien, nullptr);
    EXPECT_EQ(alien->GetParent(), preview->GetPrivateNode()) << "kept under the preview's own node";
    const auto* display = alien->GetComponent<KyEquipmentDisplayComponent>();
    // One hat dresses three attachments, and all of them take the hat's frame.
    ASSERT_EQ(display->GetItems().size(), 3u);
    for (const KyEquipmentDisplayData& piece : display->GetItems())
        EXPECT_EQ(piece.frame, 3) << piece.attachmentName.CStr();
    EXPECT_STREQ(preview->GetGunName(), "duvev_shotgun") << "the gun they carry";
    // Hiding drops the preview while the templates and the factory's functions still exist; both
    // go right after.
    m_panel->SetShown(false);
    EXPECT_EQ(m_panel->GetPreview(), nullptr) << "goes with the card's widgets";

    // The services object is global and the templates are local to this test, so the pointer must
    // be cleared before they go out of scope.
    KyGameServices::Get().m_levelTemplates = nullptr;
    KyComponentFactory::Shutdown();
}
