// The player setup panel on the shipped card, with a user's profile: its
// fifteen states, the gear page's navigation and locks, ready, the idle rule
// of the trade-show machine, the item editor and the relic choice, the
// equipment operations, and the state message 126 as it is written, paced
// and taken from a peer.
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/services/KyAchievementManager.h"
#include "tests/game/menus/KyMiniMapTestSupport.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/menus/setup/KyConfirmSellMenuItem.h"
#include "game/menus/setup/KyPlayerSetupEquipmentMenuItem.h"
#include "game/menus/setup/KyPlayerSetupSellButton.h"
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"
#include "game/menus/setup/KyProfileStatsMenuItem.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "tests/game/profile/KyLootTestWorld.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyGunData.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/data/KyStatModifierDataManager.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/online/KyBuildMode.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyInformPaletteMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/input/KyLEDController.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem_local.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using Panel = KyPlayerSetupMenuItem;
constexpr float kFrame = 1.0f / 60.0f;

class PlayerSetupPanelTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_profile.SetValid(true);
        m_users.m_users[0]->m_profile = &m_profile;
        KyInventory& inventory = m_profile.GetInventory();
        m_hat = Add(KyInventoryItem::kHat, "", 7);
        m_gun = Add(KyInventoryItem::kGun, "default_assault");
        m_otherGun = Add(KyInventoryItem::kGun, "sniper");
        m_palette = Add(KyInventoryItem::kPalette, "");
        m_boost = Add(KyInventoryItem::kBoost, "");
        m_relic = Add(KyInventoryItem::kRelic, "", KyHash(Panel::kSpecialistRelic).GetValue());
        KyEquippedItems& equipped = m_profile.GetEquippedItems();
        equipped.SetHatId(m_hat);
        equipped.SetGunId(m_gun);
        equipped.SetPaletteId(m_palette);
        ASSERT_EQ(inventory.GetGunCount(), 2);
    }
    void TearDown() override
    {
        KyBuildMode::Reset();
        if (m_panel.Get() != nullptr)
            m_panel->Destroy();
        m_panel = nullptr;
        m_users.m_users[0]->m_profile = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    int32_t Add(int32_t kind, const char* name, uint32_t id = 1)
    {
        KyInventory& inventory = m_profile.GetInventory();
        KyInventoryItem item;
        if (kind == KyInventoryItem::kHat)
            item.InitHat(kind, id);
        else if (kind == KyInventoryItem::kGun)
            item.InitGun(kind, name);
        else if (kind == KyInventoryItem::kRelic)
            item.InitRelic(kind, id);
        else
            item.InitKind(kind);
        item.SetUniqueId(int32_t(inventory.NextItemId()));
        const bool added = kind == KyInventoryItem::kHat       ? inventory.AddHat(item)
                           : kind == KyInventoryItem::kGun     ? inventory.AddGun(item)
                           : kind == KyInventoryItem::kPalette ? inventory.AddPalette(item)
                           : kind == KyInventoryItem::kBoost   ? inventory.AddBoost(item)
                                                               : inventory.AddRelic(item);
        EXPECT_TRUE(added);
        return item.GetUniqueId();
    }
    void Unlock(const char* slot)
    {
        KyPerformanceRewardItem unlock;
        unlock.type = kPerformanceRewardSlot;
        unlock.id = slot;
        unlock.idHash = KyHash::Compute(slot);
        unlock.unlock = true;
        m_profile.AddUnlock(unlock);
    }
    // A setup panel on the gear page of user 0.
    Panel* Make(int32_t startMode = Panel::kStartSetup)
    {
        m_panel = new Panel(startMode, &m_users);
        m_panel->SetScreenActive(true);
        m_panel->SetUser(0);
        Run(2);
        return m_panel.Get();
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            m_panel->Tick(kFrame);
    }
    std::string State() const
    {
        const char* name = m_panel->GetStateName();
        return name != nullptr ? name : "";
    }
    Panel::SelectEquipmentStateV2* Gear() const
    {
        return m_panel->GetState<Panel::SelectEquipmentStateV2>(Panel::kStateSelectEquipment);
    }
    static void CountInt(void* self, int32_t) { ++*static_cast<int*>(self); }
    static void CountPanel(void* self, KyPlayerSetupMenuItem*) { ++*static_cast<int*>(self); }
    static void LastBoostSlot(void* self, KyPlayerSetupMenuItem*, int32_t slot) { *static_cast<int*>(self) = slot; }
    const KyInventoryItem* Item(int32_t id) const { return m_profile.GetInventory().FindItem(id); }

    KyGameUserProfile m_profile;
    KyMenuTest::TestUsers m_users{2};
    KySmartPointer<Panel> m_panel;
    int32_t m_hat = -1, m_gun = -1, m_otherGun = -1, m_palette = -1, m_boost = -1, m_relic = -1;
};

TEST_F(PlayerSetupPanelTest, FifteenStatesInOrderAndANewPanelWaitsWithoutAUser)
{
    const char* expected[] = {"NoUser",
                              "Ready",
                              "PreLockbox",
                              "Lockbox",
                              "PostLockbox",
                              "AwayState",
                              "ChooseRelic",
                              "EndChooseRelic",
                              "PreSelectEquipment",
                              "SelectEquipment",
                              "FlashSelectedIcon",
                              "EditItem",
                              "EndEditItem",
                              "ShowStats",
                              "EndEditSecondaryGunAfterChooseRelic"};
    m_panel = new Panel(Panel::kStartSetup, &m_users);
    for (int32_t i = 0; i < Panel::kStateCount; ++i)
    {
        EXPECT_STREQ(Panel::kStateNames[i], expected[i]);
        ASSERT_NE(m_panel->FindState(expected[i]), nullptr) << expected[i];
        EXPECT_EQ(m_panel->FindState(expected[i])->GetNameHash(), KyHash(expected[i]));
    }
    Run(1);
    EXPECT_EQ(State(), "NoUser");
    EXPECT_EQ(m_panel->GetUserIndex(), -1);
}

TEST_F(PlayerSetupPanelTest, SetUserQueuesTheFirstStateByStartMode)
{
    struct Case
    {
        int32_t startMode;
        bool away;
        const char* state;
    } cases[] = {
        {Panel::kStartSetup, false, "PreSelectEquipment"},
        {Panel::kStartSetup, true, "AwayState"},
        {Panel::kStartLockboxLevel, true, "PreSelectEquipment"},
        {Panel::kStartLockbox, false, "PreLockbox"},
    };
    for (const Case& c : cases)
    {
        m_panel = new Panel(c.startMode, &m_users);
        m_panel->SetAway(c.away);
        m_panel->SetUser(0);
        Run(3);  // the screen is not active: the panel stays there
        EXPECT_EQ(State(), c.state) << c.startMode << c.away;
        m_panel->SetUser(-1);
        Run(1);
        EXPECT_EQ(State(), "NoUser");
        EXPECT_FALSE(m_panel->IsAway());
        m_panel->Destroy();
        m_panel = nullptr;
    }
}

// From each slot in each direction (0 up, 1 down, 2 left, 3 right) to the
// slot drawn that way on the card: the weapon, the hat, the colours and
// (while "specialist" is worn) the second gun down the left column, Boost 1,
// Boost 2 and the relic down the right one, the ready button centred under
// both. -1: the cursor stays.
TEST_F(PlayerSetupPanelTest, TheArrowsGoToTheSlotDrawnThatWay)
{
    constexpr int32_t H = Panel::kSlotHat, G = Panel::kSlotGun, C = Panel::kSlotPalette, B1 = Panel::kSlotBoost0,
                      B2 = Panel::kSlotBoost1, R = Panel::kSlotRelic, S = Panel::kSlotSecondaryGun,
                      Y = Panel::kSlotReady;
    struct Move
    {
        int32_t from;
        int32_t to[4];
    };
    // The second gun stands on the bottom row between the colours and the relic.
    const Move withSecondGun[] = {
        {G, {-1, H, -1, B1}}, {H, {G, C, -1, B2}}, {C, {H, Y, -1, S}},   {S, {B2, Y, C, R}},
        {B1, {-1, B2, G, -1}}, {B2, {B1, R, H, -1}}, {R, {B2, Y, S, -1}}, {Y, {S, -1, -1, -1}},
    };
    // Without it the colours lead down to the ready button, and up from the
    // ready button goes back to the colours.
    const Move withoutSecondGun[] = {{C, {H, Y, -1, R}}, {Y, {C, -1, -1, -1}}};

    m_profile.GetEquippedItems().SetRelicId(m_relic);
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    EXPECT_EQ(Gear()->GetSelected(), G) << "the weapon's slot first";
    Panel::GearPlace places[Panel::kSlotReady + 1];
    m_panel->GetGearPlaces(places);
    for (int32_t slot = 0; slot <= Panel::kSlotReady; ++slot)
        ASSERT_TRUE(places[slot].shown) << "the card draws slot " << slot;
    auto walk = [this](const Move* moves, size_t count) {
        for (size_t i = 0; i < count; ++i)
            for (int32_t d = 0; d < 4; ++d)
            {
                Gear()->Select(Panel::kSlotReady == moves[i].from ? Panel::kSlotHat : Panel::kSlotReady);
                Gear()->Select(moves[i].from);
                EXPECT_TRUE(m_panel->OnNavigate(0, d));
                const int32_t to = moves[i].to[d];
                EXPECT_EQ(Gear()->GetSelected(), to < 0 ? moves[i].from : to)
                    << "from " << moves[i].from << " direction " << d;
            }
    };
    walk(withSecondGun, std::size(withSecondGun));
    m_profile.GetEquippedItems().SetRelicId(-1);
    walk(withoutSecondGun, std::size(withoutSecondGun));

    // Down to the ready button and up again comes back to where it started.
    for (int32_t from : {C, R})
    {
        Gear()->Select(from);
        m_panel->OnNavigate(0, 1);
        ASSERT_EQ(Gear()->GetSelected(), Y) << from;
        m_panel->OnNavigate(0, 0);
        EXPECT_EQ(Gear()->GetSelected(), from);
    }
    // Another user's pad does not move this panel.
    EXPECT_FALSE(m_panel->OnNavigate(1, 1));
}

TEST_F(PlayerSetupPanelTest, LockedBoostAndRelicSlotsAreRefusedAndOthersOpenTheEditor)
{
    Make();
    for (int32_t slot : {Panel::kSlotBoost0, Panel::kSlotBoost1, Panel::kSlotRelic})
    {
        Gear()->Select(slot);
        EXPECT_TRUE(m_panel->OnAcceptSelection(0));
        Run(1);
        EXPECT_EQ(State(), "SelectEquipment") << slot;
        EXPECT_EQ(m_panel->GetLastSound(), 7) << slot;
    }
    Unlock("boost");
    Gear()->Select(Panel::kSlotBoost0);
    m_panel->OnAcceptSelection(0);
    EXPECT_EQ(m_panel->GetLastSound(), 5);
    Run(1);
    EXPECT_EQ(State(), "FlashSelectedIcon");
    // A boost worn in a slot keeps it open.
    m_profile.GetEquippedItems().SetBoostId(1, m_boost);
    EXPECT_FALSE(m_panel->IsBoostSlotLocked(1));
    EXPECT_TRUE(m_panel->IsRelicSlotLocked());
}

// Every entry into "Ready" fires ready and every exit not-ready; the bumper
// turns the page and the user is ready again after it.
TEST_F(PlayerSetupPanelTest, ReadyFiresOnEveryEntryAndNotReadyOnEveryExit)
{
    Make();
    int ready = 0;
    int notReady = 0;
    m_panel->GetReadyEvent().Add(&CountInt, &ready);
    m_panel->GetNotReadyEvent().Add(&CountInt, &notReady);
    Gear()->Select(Panel::kSlotReady);
    m_panel->OnAcceptSelection(0);
    Run(1);
    EXPECT_EQ(State(), "Ready");
    EXPECT_EQ(ready, 1);
    m_panel->OnRightBumper(0);
    Run(3);
    EXPECT_EQ(State(), "Ready");
    EXPECT_STREQ(m_panel->GetState<Panel::ReadyState>(Panel::kStateReady)->GetPreviousState(), "ShowStats");
    EXPECT_EQ(ready, 2);
    EXPECT_EQ(notReady, 1);
    m_panel->OnRightBumper(0);
    Run(3);
    EXPECT_STREQ(m_panel->GetState<Panel::ReadyState>(Panel::kStateReady)->GetPreviousState(), "SelectEquipment");
    EXPECT_EQ(ready, 3);
    // The ready mark blocks navigation; back leaves "Ready".
    m_panel->SetReadyMark(true);
    EXPECT_FALSE(m_panel->OnNavigate(0, 0));
    m_panel->OnBack(0);
    Run(1);
    EXPECT_EQ(State(), "SelectEquipment");
    EXPECT_EQ(notReady, 3);
    // Back on the gear page: from elsewhere than the node map the user drops
    // out; from the node map the user readies.
    int dropOut = 0;
    m_panel->GetDropOutEvent().Add(&CountInt, &dropOut);
    m_panel->SetReadyMark(false);
    m_panel->SetNotFromNodeMap(1);
    m_panel->OnBack(0);
    Run(1);
    EXPECT_EQ(dropOut, 1);
    EXPECT_EQ(State(), "SelectEquipment");
    m_panel->SetNotFromNodeMap(0);
    m_panel->OnBack(0);
    Run(1);
    EXPECT_EQ(State(), "Ready");
}

// The trade-show machine: 90 s after the user was set, the gear page readies
// through back (0), the lockbox is closed on every update, ready stays.
TEST_F(PlayerSetupPanelTest, TheIdleRuleOfPlayModeOneReadiesOrClosesTheLockbox)
{
    KyBuildMode::Set(1);
    Make();
    m_panel->SetNotFromNodeMap(1);
    m_panel->Tick(89.0f);
    EXPECT_EQ(State(), "SelectEquipment");
    m_panel->Tick(1.0f);
    Run(1);
    EXPECT_EQ(State(), "Ready");
    Run(60);
    EXPECT_EQ(State(), "Ready");

    m_panel->Destroy();
    Make(Panel::kStartLockbox);
    m_panel->EnterLockbox();
    ASSERT_EQ(State(), "Lockbox");
    int done = 0;
    m_panel->GetLockboxDoneEvent().Add(&CountInt, &done);
    m_panel->Tick(91.0f);
    m_panel->Tick(kFrame);
    EXPECT_EQ(done, 2) << "on every update past 90 s";
    m_panel->SetScreenActive(false);
    m_panel->Tick(kFrame);
    EXPECT_EQ(done, 2) << "only while the screen takes input";
}

TEST_F(PlayerSetupPanelTest, TheIconBlinksThenTheEditorOpensAndKindsTwoAndFiveCannotHold)
{
    Make();
    Gear()->Select(Panel::kSlotHat);
    m_panel->OnAcceptSelection(0);
    Run(1);
    ASSERT_EQ(State(), "FlashSelectedIcon");
    // Ticks of 0.01 s after the entering frame: the icon shows while
    // fmod(t, 0.1) <= 0.05, steadily from 0.25 s, when the editor opens.
    float t = kFrame;
    int hidden = 0;
    int ticks = 0;
    for (; ticks < 40 && State() == "FlashSelectedIcon"; ++ticks)
    {
        m_panel->Tick(0.01f);
        if (State() != "FlashSelectedIcon")
            break;
        const bool expected = t >= 0.25f || std::fmod(t, 0.1f) <= 0.05f;
        EXPECT_EQ(m_panel->IsSlotIconShown(Panel::kSlotHat), expected) << t;
        hidden += expected ? 0 : 1;
        t += 0.01f;
    }
    EXPECT_GE(hidden, 8) << "it blinked";
    EXPECT_GE(t, 0.25f);
    EXPECT_LT(t, 0.27f) << "the editor opens right after 0.25 s";
    EXPECT_TRUE(m_panel->IsSlotIconShown(Panel::kSlotHat));
    Run(1);
    EXPECT_EQ(State(), "EditItem");
    auto* edit = m_panel->GetState<Panel::EditItemStateV2>(Panel::kStateEditItem);
    EXPECT_EQ(edit->GetKind(), Panel::kSlotHat);
    EXPECT_TRUE(edit->CanHold());
    for (int32_t kind : {Panel::kSlotPalette, Panel::kSlotRelic})
    {
        edit->Setup(kind, true, "");
        EXPECT_FALSE(edit->CanHold()) << kind;
        EXPECT_FALSE(m_panel->OnHoldRPadUpComplete(0)) << kind;
    }
}

// "specialist" with two guns asks for the secondary gun; that editor's back
// is refused and its end returns by the panel mode.
TEST_F(PlayerSetupPanelTest, ChoosingSpecialistWithTwoGunsForcesTheSecondaryGunStep)
{
    struct Case
    {
        int32_t panelMode;
        const char* after;
    } cases[] = {{0, "SelectEquipment"}, {1, "EndChooseRelic"}, {2, "ChooseRelic"}};
    for (const Case& c : cases)
    {
        m_profile.GetInventory().ClearRelics();
        m_profile.GetEquippedItems().SetRelicId(-1);
        m_profile.m_pendingMissionCompleteRewards = 1;
        Make();
        m_panel->SetPanelMode(c.panelMode);
        Run(2);
        ASSERT_EQ(State(), "SelectEquipment") << "no relic library: nothing offered";
        EXPECT_EQ(m_profile.m_pendingMissionCompleteRewards, 0);
        m_profile.m_pendingMissionCompleteRewards = 1;
        auto* choose = m_panel->GetState<Panel::ChooseRelicState>(Panel::kStateChooseRelic);
        choose->SetPreset({KyHash("ironhide").GetValue(), KyHash(Panel::kSpecialistRelic).GetValue()},
                          KyHash(Panel::kSpecialistRelic).GetValue());
        m_panel->ChangeState(Panel::kStateChooseRelic);
        Run(1);
        ASSERT_EQ(State(), "ChooseRelic");
        EXPECT_EQ(choose->GetSelection(), 1);
        m_panel->OnAcceptSelection(0);
        Run(1);
        ASSERT_EQ(State(), "EditItem");
        auto* edit = m_panel->GetState<Panel::EditItemStateV2>(Panel::kStateEditItem);
        EXPECT_EQ(edit->GetKind(), Panel::kSlotSecondaryGun);
        m_panel->OnBack(0);
        Run(1);
        EXPECT_EQ(State(), "EditItem");
        EXPECT_EQ(m_panel->GetLastSound(), 7);
        // The other gun becomes the secondary gun.
        ASSERT_TRUE(m_panel->SelectListEntry(1));
        m_panel->OnAcceptSelection(0);
        Run(2);
        EXPECT_EQ(State(), c.after) << c.panelMode;
        EXPECT_EQ(m_panel->GetSecondaryGunId(), m_otherGun);
        EXPECT_EQ(m_profile.m_pendingMissionCompleteRewards, 0);
        m_panel->Destroy();
        m_panel = nullptr;
        m_profile.GetSpecialistAlternateGuns().Clear();
    }
}

TEST_F(PlayerSetupPanelTest, EquippingTheSecondaryGunAsPrimarySwapsThemAndRelicsClearIt)
{
    Make();
    int guns = 0;
    int secondaries = 0;
    int relics = 0;
    int boostSlot = -1;
    m_panel->GetGunEquippedEvent().Add(&CountPanel, &guns);
    m_panel->GetSecondaryGunEvent().Add(&CountPanel, &secondaries);
    m_panel->GetRelicEquippedEvent().Add(&CountPanel, &relics);
    m_panel->GetBoostEquippedEvent().Add(&LastBoostSlot, &boostSlot);
    m_panel->SetSecondaryGun(m_otherGun);
    m_profile.SetDirty(false);
    m_panel->EquipItem(Item(m_otherGun), 0, true);
    EXPECT_EQ(m_profile.GetEquippedItems().GetGunId(), m_otherGun);
    EXPECT_EQ(m_panel->GetSecondaryGunId(), m_gun);
    EXPECT_EQ(guns, 1);
    EXPECT_EQ(secondaries, 0);
    EXPECT_TRUE(m_profile.IsDirty());
    EXPECT_EQ(Item(m_gun)->AsGun()->specialistAlternate, 1);
    EXPECT_EQ(Item(m_otherGun)->AsGun()->specialistAlternate, 0);

    // Any relic change, even to the worn one, takes the secondary gun away.
    m_panel->EquipItem(Item(m_relic), 0, true);
    EXPECT_EQ(m_panel->GetSecondaryGunId(), -1);
    EXPECT_EQ(relics, 1);

    // A boost that is not owned empties its slot and still tells.
    m_profile.GetEquippedItems().SetBoostId(1, m_boost);
    KyInventoryItem stranger;
    stranger.InitKind(KyInventoryItem::kBoost);
    stranger.SetUniqueId(999);
    m_panel->EquipItem(&stranger, 1, true);
    EXPECT_EQ(m_profile.GetEquippedItems().GetBoostId(1), -1);
    EXPECT_EQ(boostSlot, 1);
}

TEST_F(PlayerSetupPanelTest, ItemsThatMustBeKeptCannotBeMarkedForSale)
{
    Make();
    const int32_t spareHat = Add(KyInventoryItem::kHat, "", 9);
    const int32_t favourite = Add(KyInventoryItem::kHat, "", 10);
    m_profile.GetInventory().FindItem(favourite)->SetFlag(KyInventoryItem::kFlagFavorite, true);
    m_panel->SetSecondaryGun(m_otherGun);
    struct Case
    {
        const char* what;
        int32_t id;
        bool allowed;
    } cases[] = {
        {"equipped hat", m_hat, false},        {"palette", m_palette, false},
        {"relic", m_relic, false},             {"secondary gun", m_otherGun, false},
        {"favourite", favourite, false},       {"spare hat", spareHat, true},
    };
    for (const Case& c : cases)
    {
        bool marked = false;
        EXPECT_EQ(m_panel->ToggleSaleMark(c.id, &marked), c.allowed) << c.what;
        EXPECT_EQ(Item(c.id)->HasFlag(KyInventoryItem::kFlagSell), c.allowed) << c.what;
        if (!c.allowed)
        {
            EXPECT_EQ(m_panel->GetLastSound(), 7) << c.what;
        }
    }
    // A marked item made favourite loses its mark; a marked favourite can be unmarked.
    m_panel->ToggleItemFavorite(spareHat);
    EXPECT_FALSE(Item(spareHat)->HasFlag(KyInventoryItem::kFlagSell));
    m_profile.GetInventory().FindItem(spareHat)->SetFlag(KyInventoryItem::kFlagSell, true);
    bool marked = true;
    EXPECT_TRUE(m_panel->ToggleSaleMark(spareHat, &marked));
    EXPECT_FALSE(marked);
}

// --- Message 126 ---

class PlayerSetupStateMessageTest : public PlayerSetupPanelTest
{
protected:
    // User 0 plays on the peer's machine.
    Panel* MakeMirror()
    {
        m_users.m_users[0]->m_local = false;
        return Make();
    }
    static std::vector<uint8_t> Message(const char* state, uint8_t slot = 0, uint8_t kind = 0, int32_t index = -1)
    {
        std::vector<uint8_t> bytes(Panel::kStateMessageSize, 0);
        bytes[0] = Panel::kStateMessageSize;
        bytes[3] = Panel::kStateMessageType;
        bytes[5] = slot;
        bytes[6] = kind;
        Panel::WriteWord(bytes.data() + 8, state != nullptr ? KyHash(state).GetValue() : 0xFFFFFFFFu);
        Panel::WriteWord(bytes.data() + 12, uint32_t(index));
        return bytes;
    }
};

TEST_F(PlayerSetupStateMessageTest, TheGearPageAndTheEditorWriteTheirParts)
{
    Make();
    m_profile.GetInventory().FindItem(m_gun)->SetFlag(KyInventoryItem::kFlagFavorite, true);
    m_profile.GetInventory().FindItem(m_hat)->SetFlag(KyInventoryItem::kFlagFavorite, true);
    Gear()->Select(Panel::kSlotPalette);
    uint8_t message[Panel::kStateMessageSize];
    ASSERT_TRUE(m_panel->BuildStateMessage(message));
    EXPECT_EQ(message[3], 126);
    EXPECT_EQ(message[0], 40);
    EXPECT_EQ(message[4], 0);
    EXPECT_EQ(message[5], Panel::kSlotPalette);
    EXPECT_EQ(message[7], 0x01 | 0x20) << "gun bit 0, hat bit 5";
    EXPECT_EQ(Panel::ReadWord(message + 8), KyHash("SelectEquipment").GetValue());

    // 40 hats: the editor's window starts 32 before the cursor.
    for (int i = 0; i < 40; ++i)
        Add(KyInventoryItem::kHat, "", uint32_t(100 + i));
    Gear()->Select(Panel::kSlotHat);
    m_panel->OnAcceptSelection(0);
    Run(20);
    ASSERT_EQ(State(), "EditItem");
    ASSERT_EQ(m_panel->GetListEntries().size(), 41u);
    ASSERT_TRUE(m_panel->SelectListEntry(40));
    // Entries 39 and 40 sit at window bits 31 and 32; the worn favourite hat
    // (entry 0) is outside the window, which starts at entry 8.
    for (size_t at : {39u, 40u})
        m_panel->ToggleItemFavorite(m_panel->GetListEntries()[at].item.GetUniqueId());
    ASSERT_TRUE(m_panel->ToggleSaleMark(m_panel->GetListEntries()[9].item.GetUniqueId(), nullptr));
    ASSERT_TRUE(m_panel->BuildStateMessage(message));
    EXPECT_EQ(message[6], Panel::kSlotHat);
    EXPECT_EQ(int32_t(Panel::ReadWord(message + 12)), 40);
    EXPECT_EQ(Panel::ReadWord(message + 16), 1u << 31);
    EXPECT_EQ(Panel::ReadWord(message + 20), 1u << 0);
    EXPECT_EQ(Panel::ReadWord(message + 24), 1u << 1) << "sale marks";
    EXPECT_EQ(Panel::ReadWord(message + 28), 0u);
    EXPECT_EQ(Panel::ReadWord(message + 32), 0u) << "sold marks";
}

// Two requests 0.1 s apart after a quiet spell: one message at once, the
// next 0.5 s after it. A remote user's panel never sends.
TEST_F(PlayerSetupStateMessageTest, BroadcastsAreGatheredToOneEveryHalfSecond)
{
    Make();
    Run(90);
    const uint32_t before = m_panel->GetSentStateCount();
    m_panel->RequestStateBroadcast();
    m_panel->Tick(kFrame);
    EXPECT_EQ(m_panel->GetSentStateCount(), before + 1);
    for (int i = 0; i < 6; ++i)
        m_panel->Tick(kFrame);
    m_panel->RequestStateBroadcast();
    for (int i = 0; i < 22; ++i)
        m_panel->Tick(kFrame);
    EXPECT_EQ(m_panel->GetSentStateCount(), before + 1) << "not yet 0.5 s";
    for (int i = 0; i < 10; ++i)
        m_panel->Tick(kFrame);
    EXPECT_EQ(m_panel->GetSentStateCount(), before + 2);

    m_panel->Destroy();
    MakeMirror();
    m_panel->RequestStateBroadcast();
    Run(60);
    EXPECT_FALSE(m_panel->IsBroadcastRequested());
    EXPECT_EQ(m_panel->GetSentStateCount(), 0u);
}

TEST_F(PlayerSetupStateMessageTest, AMirrorFollowsThePeersStateAndDropsWhatItCannotTake)
{
    MakeMirror();
    ASSERT_EQ(State(), "SelectEquipment");
    std::vector<uint8_t> ok = Message("ShowStats");
    EXPECT_TRUE(m_panel->OnInformUserState(ok.data(), uint32_t(ok.size())));
    EXPECT_EQ(State(), "ShowStats");

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t size;
    };
    std::vector<uint8_t> otherUser = Message("SelectEquipment");
    otherUser[4] = 1;
    const std::vector<Case> dropped = {
        {"short", Message("SelectEquipment", 3), 39},
        {"another user", otherUser, 40},
        {"slot past the ready button", Message("SelectEquipment", 8), 40},
        {"edit kind past the secondary gun", Message("EditItem", 0, 7, 0), 40},
        {"list index past the list", Message("EditItem", 0, 0, 5), 40},
        {"list index below -1", Message("EditItem", 0, 0, -2), 40},
        {"invalid hash", Message(nullptr), 40},
        {"a name that is no state", Message("Dancing"), 40},
    };
    for (const Case& c : dropped)
    {
        EXPECT_FALSE(m_panel->OnInformUserState(c.bytes.data(), c.size)) << c.what;
        EXPECT_EQ(State(), "ShowStats") << c.what;
    }

    // The gear page: cursor and favourite bits.
    std::vector<uint8_t> gear = Message("SelectEquipment", Panel::kSlotPalette);
    gear[7] = 0x20;  // the hat is a favourite
    EXPECT_TRUE(m_panel->OnInformUserState(gear.data(), 40));
    EXPECT_EQ(State(), "SelectEquipment");
    EXPECT_EQ(Gear()->GetSelected(), Panel::kSlotPalette);
    EXPECT_TRUE(Item(m_hat)->HasFlag(KyInventoryItem::kFlagFavorite));

    // The editor: another kind passes through "AwayState" and opens afresh.
    std::vector<uint8_t> hats = Message("EditItem", 0, Panel::kSlotHat, 0);
    EXPECT_TRUE(m_panel->OnInformUserState(hats.data(), 40));
    EXPECT_EQ(State(), "EditItem");
    ASSERT_EQ(m_panel->GetListEntries().size(), 1u);
    std::vector<uint8_t> guns = Message("EditItem", 0, Panel::kSlotGun, 1);
    Panel::WriteWord(guns.data() + 16, 0x2);  // the second gun is a favourite
    EXPECT_TRUE(m_panel->OnInformUserState(guns.data(), 40));
    EXPECT_EQ(m_panel->GetState<Panel::EditItemStateV2>(Panel::kStateEditItem)->GetKind(), Panel::kSlotGun);
    ASSERT_EQ(m_panel->GetListEntries().size(), 2u);
    EXPECT_EQ(m_panel->GetListSelection(), 1);
    EXPECT_TRUE(Item(m_otherGun)->HasFlag(KyInventoryItem::kFlagFavorite));

    // An away panel and a local user's panel take nothing.
    m_panel->SetAway(true);
    EXPECT_FALSE(m_panel->OnInformUserState(ok.data(), 40));
    m_panel->SetAway(false);
    m_users.m_users[0]->m_local = true;
    EXPECT_FALSE(m_panel->OnInformUserState(ok.data(), 40));
}

// --- Lists and DPS ---

KyStatModifier Modifier(const char* stat, float value)
{
    KyStatModifier modifier;
    modifier.stat = KyHash::Compute(stat);
    modifier.value.f = value;
    return modifier;
}

KyStatModifierMetadata Metadata(const char* stat, bool negative, bool ineffective = false)
{
    KyStatModifierMetadata metadata;
    metadata.statHash = KyHash::Compute(stat);
    metadata.statName = stat;
    metadata.negative = negative;
    metadata.ineffectiveDisadvantage = ineffective;
    return metadata;
}

TEST(PlayerSetupPanelDpsTest, AccuracyShotsPerSecondAndReloadCountTheOtherWay)
{
    KyStatModifierDataManager stats;
    stats.AddStatModifierMetadata(Metadata("deltadamage", false, true));
    const std::vector<KyStatModifier> list = {
        Modifier("deltaaccuracy", -5.0f),      Modifier("deltareloadspeed", 0.2f), Modifier("deltashotspersecond", 0.5f),
        Modifier("deltacapacity", 3.0f),       Modifier("deltadamage", -0.3f),     Modifier("deltamovespeed", 9.0f),
        Modifier("deltacriticalchance", 0.25f)};
    KyGunDamageBonuses shot;
    KyGunRateBonuses gun;
    Panel::SplitGunStatDeltas(list, &stats, shot, gun);
    EXPECT_FLOAT_EQ(shot.accuracyA, 5.0f);
    EXPECT_FLOAT_EQ(gun.reload, -0.2f);
    EXPECT_FLOAT_EQ(gun.fireRate, -0.5f);
    EXPECT_FLOAT_EQ(gun.capacity, 3.0f);
    EXPECT_FLOAT_EQ(shot.damagePercent, 0.0f) << "an ineffective disadvantage is cut to 0";
    EXPECT_FLOAT_EQ(shot.critChance, 0.25f);
    EXPECT_FLOAT_EQ(shot.accuracyB, 0.0f) << "a stat no row lists changes nothing";

    struct Case
    {
        float dps, multiplier;
        int32_t shown;
    } cases[] = {{123.4f, 10.0f, 999}, {12.5f, 1.0f, 13}, {-4.0f, 1.0f, 0}, {0.49f, 1.0f, 0}, {998.6f, 1.0f, 999}};
    for (const Case& c : cases)
        EXPECT_EQ(Panel::ToShownDps(c.dps, c.multiplier), c.shown) << c.dps << " x " << c.multiplier;
}

// Better first: a later stat sorts after an earlier one; within a stat the
// larger value first, the smaller when lower is better ("negative").
TEST(PlayerSetupPanelListTest, SortKeysPutBetterModifiersFirst)
{
    KyStatModifierDataManager stats;
    stats.AddStatModifierMetadata(Metadata("deltadamage", false));
    stats.AddStatModifierMetadata(Metadata("deltareloadtime", true));
    KyArmoryLibrary armory;
    auto hat = [](const char* stat, float value) {
        KyInventoryItem item;
        item.InitHat(KyInventoryItem::kHat, 1);
        const_cast<KyHatItemData*>(item.AsHat())->modifiers[0] = Modifier(stat, value);
        return item;
    };
    EXPECT_LT(Panel::GetItemSortKey(&armory, &stats, hat("deltadamage", 0.5f)),
              Panel::GetItemSortKey(&armory, &stats, hat("deltadamage", 0.2f)));
    EXPECT_LT(Panel::GetItemSortKey(&armory, &stats, hat("deltareloadtime", -0.5f)),
              Panel::GetItemSortKey(&armory, &stats, hat("deltareloadtime", 0.2f)));
    const bool damageFirst = stats.GetMetadata()[0].statHash == KyHash::Compute("deltadamage");
    EXPECT_EQ(Panel::GetItemSortKey(&armory, &stats, hat("deltadamage", 0.1f)) <
                  Panel::GetItemSortKey(&armory, &stats, hat("deltareloadtime", 0.1f)),
              damageFirst)
        << "the stat's place in the metadata decides first";
    EXPECT_EQ(Panel::GetModifierSortValue(&stats, Modifier("deltaunknown", 1.0f)), 0u);
    EXPECT_EQ(Panel::GetItemSortKey(nullptr, &stats, hat("deltadamage", 0.5f)), 0u);

    // Guns by the byte order of their names; a gun the armory does not list last.
    for (const char* id : {"zapper", "Blaster", "auto"})
    {
        KyGunData data;
        data.id = id;
        data.name = id;
        armory.AddGunData(data);
    }
    auto gun = [](const char* name) {
        KyInventoryItem item;
        item.InitGun(KyInventoryItem::kGun, name);
        return item;
    };
    EXPECT_EQ(Panel::GetItemSortKey(&armory, &stats, gun("Blaster")), 0u);
    EXPECT_EQ(Panel::GetItemSortKey(&armory, &stats, gun("auto")), 1u);
    EXPECT_EQ(Panel::GetItemSortKey(&armory, &stats, gun("zapper")), 2u);
    EXPECT_EQ(Panel::GetItemSortKey(&armory, &stats, gun("unknown")), 255u);
}

TEST_F(PlayerSetupPanelTest, TheRelicListHasNineRowsAndTheBoostListEndsEmpty)
{
    Make();
    m_panel->FillGrid(4, 0, false);
    EXPECT_GE(m_panel->GetListEntries().size(), Panel::kMinRelicRows);
    for (const Panel::ListEntry& entry : m_panel->GetListEntries())
        EXPECT_NE(entry.flags & Panel::kEntryLocked, 0) << "no relic library: every row locked";
    m_panel->FillGrid(3, 0, false);
    ASSERT_EQ(m_panel->GetListEntries().size(), 2u);
    EXPECT_EQ(m_panel->GetListEntries().back().item.GetUniqueId(), -1);
    EXPECT_EQ(m_panel->GetListSelection(), 1) << "no boost worn: the empty entry";
    // The boost worn in the other slot is not offered.
    m_profile.GetEquippedItems().SetBoostId(1, m_boost);
    m_panel->FillGrid(3, 0, false);
    EXPECT_EQ(m_panel->GetListEntries().size(), 1u);
}

// --- Display ---

TEST_F(PlayerSetupPanelTest, TheReadyLineWarnsOfEmptyUnlockedSlotsAndMovesLeftInLongerLanguages)
{
    Make();
    m_profile.GetInventory().ClearRelics();
    EXPECT_STREQ(m_panel->GetReadyLabelKey(), "ksiReadyUp") << "both boost slots locked";
    Unlock("boost");
    EXPECT_STREQ(m_panel->GetReadyLabelKey(), "ksiWarningNoBoost");
    Unlock("relic");
    m_relic = Add(KyInventoryItem::kRelic, "", 77);
    EXPECT_STREQ(m_panel->GetReadyLabelKey(), "ksiWarningNoBoostNoRelic");
    m_profile.GetEquippedItems().SetBoostId(0, m_boost);
    EXPECT_STREQ(m_panel->GetReadyLabelKey(), "ksiWarningNoRelic");
    for (uint32_t language : {0u, 1u, 3u, 5u, 6u, 16u})
    {
        const bool shifted = language == 3 || language == 5 || language == 6 || language == 16;
        EXPECT_FLOAT_EQ(Panel::GetReadyLabelShift("ksiWarningNoRelic", language), shifted ? -12.0f : 0.0f) << language;
        EXPECT_FLOAT_EQ(Panel::GetReadyLabelShift("ksiReadyUp", language), 0.0f) << language;
    }
    // Shown on the gear page on the ready button, whether or not the cursor
    // is on it (the plate is never drawn without its label).
    Gear()->Select(Panel::kSlotHat);
    Run(1);
    ASSERT_NE(m_panel->GetReadyLabel(), nullptr);
    EXPECT_TRUE(m_panel->GetReadyLabel()->IsVisible()) << "the cursor on the hat";
    Gear()->Select(Panel::kSlotReady);
    Run(1);
    EXPECT_TRUE(m_panel->GetReadyLabel()->IsVisible());
    EXPECT_STREQ(m_panel->GetShownReadyLabelKey(), "ksiWarningNoRelic");
    // It stands at the card's "readyup" (moved left only in the longer languages).
    Math::KyVector3 place;
    m_panel->GetPanelClip()->GetChildByPath("readyup").GetWorldPosition(place);
    const float shift = Panel::GetReadyLabelShift("ksiWarningNoRelic", KyLocalizationUtils::GetLanguageId());
    EXPECT_FLOAT_EQ(m_panel->GetReadyLabel()->GetPosition().x, place.x - m_panel->GetWorldPosition().x + shift);
    EXPECT_FLOAT_EQ(m_panel->GetReadyLabel()->GetPosition().y, place.y - m_panel->GetWorldPosition().y);
    // Asking again for the layout shown changes nothing.
    const int32_t changes = m_panel->GetLayoutChangeCount();
    m_panel->ShowLayout("fullgear");
    EXPECT_EQ(m_panel->GetLayoutChangeCount(), changes);
}

TEST(PlayerSetupPanelDisplayTest, CapacityWarningIsNearFromHalfAndFullFromTheCapacity)
{
    struct Case
    {
        int32_t count, capacity;
        bool converted;
        int32_t warning;
    } cases[] = {
        {15, 32, false, Panel::kCapacityNone}, {16, 32, false, Panel::kCapacityNear},
        {31, 32, false, Panel::kCapacityNear}, {32, 32, false, Panel::kCapacityFull},
        {33, 32, false, Panel::kCapacityFull}, {1, 32, true, Panel::kCapacityFull},
        {0, 0, false, Panel::kCapacityFull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Panel::GetCapacityWarning(c.count, c.capacity, c.converted), c.warning) << c.count << "/" << c.capacity;
}

// T 400, V 100 on a track 0-200: the thumb is 50 long; pages go towards the
// press, a press on the thumb grabs it.
TEST(PlayerSetupPanelDisplayTest, TheScrollThumbFollowsTheListAndPagesTowardsThePress)
{
    Panel::ScrollThumb thumb;
    ASSERT_TRUE(Panel::ComputeScrollThumb(400.0f, 100.0f, 0.0f, 0.0f, 200.0f, thumb));
    EXPECT_FLOAT_EQ(thumb.length, 50.0f);
    EXPECT_FLOAT_EQ(thumb.centre, 25.0f);
    EXPECT_FLOAT_EQ(Panel::GetPageScroll(thumb, 150.0f), -6.0f);
    EXPECT_FLOAT_EQ(Panel::GetPageScroll(thumb, 10.0f), 0.0f);
    float grab = 0.0f;
    ASSERT_TRUE(Panel::BeginThumbDrag(thumb, 30.0f, grab));
    EXPECT_FLOAT_EQ(grab, 5.0f);
    EXPECT_FALSE(Panel::BeginThumbDrag(thumb, 60.0f, grab));
    // Dragged to centre 125 the thumb's top edge is at 100, half the track: offset 200.
    EXPECT_FLOAT_EQ(Panel::GetDragScrollOffset(130.0f, 5.0f, 400.0f, 100.0f, 0.0f, 200.0f), 200.0f);
    // The last page (O = T - V) brings the thumb's bottom edge to the track's end.
    ASSERT_TRUE(Panel::ComputeScrollThumb(400.0f, 100.0f, 300.0f, 0.0f, 200.0f, thumb));
    EXPECT_FLOAT_EQ(thumb.centre + thumb.length * 0.5f, 200.0f);
    ASSERT_TRUE(Panel::ComputeScrollThumb(400.0f, 100.0f, 100.0f, 0.0f, 200.0f, thumb));
    EXPECT_FLOAT_EQ(thumb.centre, 75.0f) << "its top edge at a quarter of the track";
    EXPECT_FLOAT_EQ(Panel::GetDragScrollOffset(thumb.centre, 0.0f, 400.0f, 100.0f, 0.0f, 200.0f), 100.0f);
    ASSERT_TRUE(Panel::ComputeScrollThumb(400.0f, 100.0f, 380.0f, 0.0f, 200.0f, thumb));
    EXPECT_FLOAT_EQ(thumb.centre, 175.0f) << "clamped to the track";
    EXPECT_FLOAT_EQ(Panel::GetPageScroll(thumb, 20.0f), 6.0f);
    EXPECT_FALSE(Panel::ComputeScrollThumb(100.0f, 100.0f, 0.0f, 0.0f, 200.0f, thumb)) << "content that fits";
}
}  // namespace

TEST_F(PlayerSetupPanelTest, ASeatedUsersCardListsTheModifiersOfTheirEquipment)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    KyInventoryItem* hat = m_profile.GetInventory().FindItem(m_hat);
    ASSERT_NE(hat, nullptr);
    hat->AsHat()->modifiers[0].stat = KyHash::Compute("speed");
    hat->AsHat()->modifiers[0].SetFloat(10.0f);
    Panel* panel = Make();
    KyPlayerSetupModifierSummaryMenuItem* summary = panel->GetModifierSummary();
    ASSERT_NE(summary, nullptr) << "ui.modifiersummary ships in anim/ui_playersetup";
    EXPECT_TRUE(summary->IsVisible());
    EXPECT_EQ(summary->GetRowsInUse(), 1) << "the hat's speed";
    panel->SetUser(-1);
    EXPECT_FALSE(summary->IsVisible());
    // A lockbox panel lists nothing.
    KySmartPointer<Panel> lockbox = new Panel(Panel::kStartLockbox, &m_users);
    EXPECT_EQ(lockbox->GetModifierSummary(), nullptr);
    lockbox->Destroy();
}

// The editor's items are shown and browsed on the panel's loot grid: six
// guns in rows of four, the cursor moved by the grid (the list follows its
// cell), favourites marked on the cell; the grid is seen only while an
// editor is open and is emptied when it closes.
TEST_F(PlayerSetupPanelTest, TheEditorsItemsAreBrowsedOnTheLootGrid)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    for (const char* gun : {"popper", "blaster", "zapper", "pulse"})
        Add(KyInventoryItem::kGun, gun);
    Panel* panel = Make();
    KyPlayerSetupGridMenuItem* grid = panel->GetGrid();
    ASSERT_NE(grid, nullptr) << "ui.lootgrid ships in anim/ui_playersetup";
    EXPECT_FALSE(grid->IsVisible()) << "the gear page";

    Gear()->Select(Panel::kSlotGun);
    m_panel->OnAcceptSelection(0);
    for (int i = 0; i < 60 && State() != "EditItem"; ++i)
        Run(1);
    ASSERT_EQ(State(), "EditItem");
    EXPECT_TRUE(grid->IsVisible());
    ASSERT_EQ(grid->GetEntryCount(), 6);
    EXPECT_EQ(panel->GetListSelection(), 0) << "the worn gun";
    EXPECT_EQ(grid->GetSelectedIndex(), 0);

    struct Step
    {
        int32_t direction;
        int32_t selection;
        bool moved;
    } steps[] = {{3, 1, true}, {1, 5, true}, {1, 5, false}, {3, 5, false}, {0, 1, true}, {2, 0, true}, {2, 0, false}};
    for (const Step& s : steps)
    {
        EXPECT_EQ(m_panel->OnNavigate(0, s.direction), s.moved) << s.direction << " to " << s.selection;
        EXPECT_EQ(panel->GetListSelection(), s.selection);
        EXPECT_EQ(grid->GetSelectedIndex(), s.selection);
        EXPECT_EQ(grid->GetSelectedEntry().tag, s.selection);
    }
    m_panel->OnNavigate(0, 3);
    const int32_t id = panel->GetSelectedEntry()->item.GetUniqueId();
    m_panel->OnRPadLeft(0);
    EXPECT_TRUE(Item(id)->HasFlag(KyInventoryItem::kFlagFavorite));
    EXPECT_TRUE(grid->GetEntry(1)->item.HasFlag(KyInventoryItem::kFlagFavorite)) << "the cell shows it";

    m_panel->OnBack(0);
    for (int i = 0; i < 60 && State() != "SelectEquipment"; ++i)
        Run(1);
    EXPECT_EQ(State(), "SelectEquipment");
    EXPECT_EQ(grid->GetEntryCount(), 0);
    EXPECT_FALSE(grid->IsVisible());
}

// Opening the lockbox binds the panel's equipment slot to the lockbox
// layout's clips, shown and selected without its prompt; leaving the layout
// lets go of them (the frame's clips go with it).
TEST_F(PlayerSetupPanelTest, TheLockboxBindsTheEquipmentSlotAndLeavingItLetsGo)
{
    Make(Panel::kStartLockbox);
    KyPlayerSetupEquipmentMenuItem* slot = m_panel->GetEquipmentItem();
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->GetBaseClip().IsValid());
    m_panel->EnterLockbox();
    Run(1);
    ASSERT_EQ(State(), "Lockbox");
    ASSERT_EQ(std::string(m_panel->GetLayout()), "lockbox");
    EXPECT_EQ(slot->GetBaseClip(), m_panel->GetPanelClip()->GetChildByPath("lockbox.lockboxanim"));
    ASSERT_TRUE(slot->GetBox().IsValid());
    EXPECT_TRUE(slot->IsVisible());
    EXPECT_TRUE(slot->IsSelected());
    EXPECT_EQ(slot->GetAttributeCount(), 5);
    EXPECT_EQ(slot->GetBox().GetChild("selectedcontainer").GetCurrentFrame(), 1);
    EXPECT_FALSE(slot->GetSelectPrompt()->IsVisible());

    m_panel->ShowLayout("card");
    EXPECT_FALSE(slot->GetBaseClip().IsValid());
    EXPECT_FALSE(slot->IsVisible());
    Run(2);
}

// The lockbox's continue label, measured with the shipped game font in every
// shipped language, stays on the button's green plate with a margin each
// side, clear of the arrow at the plate's right ("Продолжить" ran past both
// of the plate's edges and over the arrow).
TEST_F(PlayerSetupPanelTest, TheLockboxsContinueLabelKeepsAMarginOnItsPlateInEveryLanguage)
{
    Make(Panel::kStartLockbox);
    m_panel->EnterLockbox();
    Run(2);
    ASSERT_EQ(State(), "Lockbox");
    KyMovieClipRef view = m_panel->GetPanelClip()->GetChildByPath("lockbox.lockboxanim");
    const KyFlashMovieClip* ready = view.GetChild("ready").GetClip();
    const KyFlashMovieClip* place = view.GetChild("continuetxt").GetClip();
    ASSERT_TRUE(ready != nullptr && place != nullptr);
    // The plate spans -56 to 56 of the button's clip and its arrow begins
    // at 38 (the drawing of "lockbox.lockboxanim.ready.button").
    const KyFlashMatrix button = ready->GetWorldMatrix(false);
    const float unit = button.m_scaleX / KyFlashMatrix::kScaleUnit;
    const float plateLeft = button.m_translateX - 56.0f * unit, arrow = button.m_translateX + 38.0f * unit;
    constexpr float kMargin = 4.0f;
    const KyFlashMatrix at = place->GetWorldMatrix(false);
    const KyScreenFontRenderDelegate* label = m_panel->GetLockboxText(2);
    ASSERT_GT(label->GetMaxWidth(), 0.0f);
    ASSERT_TRUE(KyLevelHudTest::InstallGameFont());
    KyShippedDictionaries dictionaries;
    for (uint32_t language : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 13u, 14u, 15u, 16u})
    {
        dictionaries.Load(language);
        const char* text = label->ResolveText();
        ASSERT_NE(text, nullptr) << language;
        const float scale = KyScreenFontRenderDelegate::FitScaleToWidth(0, text, label->GetScaleX(), label->GetMaxWidth());
        KyScreenFontBounds measured;
        ASSERT_TRUE(KyScreenFontMgr::GetInstance()->GetTextWidth(0, text, scale, scale, false, measured));
        const float width = measured.m_width * at.m_scaleX / KyFlashMatrix::kScaleUnit;
        EXPECT_GE(at.m_translateX - width * 0.5f, plateLeft + kMargin) << "\"" << text << "\" is " << width << " wide";
        EXPECT_LE(at.m_translateX + width * 0.5f, arrow - kMargin) << "\"" << text << "\" is " << width << " wide";
    }
    KyLevelHudTest::ReleaseGameFont();
}

// The lockbox's capacity warning: hidden below half the capacity, "near" from
// half of it and "full" once the items were converted, its two lines drawn
// into the band; the continue button is lit while the lockbox holds nothing,
// and its pointer area lies inside the button.
TEST_F(PlayerSetupPanelTest, TheLockboxWarnsOfAFillingInventoryAndLightsContinueWhileEmpty)
{
    Make(Panel::kStartLockbox);
    m_panel->EnterLockbox();
    Run(2);
    ASSERT_EQ(State(), "Lockbox");
    KyMovieClipRef view = m_panel->GetPanelClip()->GetChildByPath("lockbox.lockboxanim");
    KyMovieClipRef warning = view.GetChild("warning");
    ASSERT_TRUE(warning.IsValid());
    EXPECT_FALSE(warning.IsVisible()) << "six items of 500";
    EXPECT_EQ(m_panel->GetLockboxText(0)->GetOwnerClip(), nullptr);
    EXPECT_TRUE(m_panel->IsContinueHighlighted()) << "nothing came back from the mission";
    EXPECT_EQ(view.GetChild("ready").GetChild("selected").GetCurrentFrame(), 1);
    EXPECT_EQ(m_panel->GetLockboxText(2)->GetOwnerClip(), view.GetChild("continuetxt").GetClip());
    float left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(m_panel->GetContinueArea(left, top, right, bottom));
    KyBounds2D button;
    view.GetChild("ready").GetClip()->GetWorldBounds(button);
    EXPECT_GT(left, button.m_left);
    EXPECT_LT(right, button.m_right);
    EXPECT_GT(top, button.m_top);
    EXPECT_LT(bottom, button.m_bottom);

    while (m_profile.GetInventory().GetItemCount() < KyInventory::GetMaxItemCapacity() / 2)
        Add(KyInventoryItem::kHat, "", 1);
    Run(1);
    struct Step
    {
        const char* label;
        const char* line;
    } steps[] = {{"near", "ksiLockboxNear1"}, {"full", "ksiLockboxFull1"}};
    for (const Step& step : steps)
    {
        if (std::strcmp(step.label, "full") == 0)
        {
            KyGameUserProfileUtils::SetMiscFlags(&m_profile, 0x4u);
            Run(1);
        }
        KyStringFixed<64> label;
        warning.GetCurrentFrameLabel(label);
        EXPECT_TRUE(warning.IsVisible()) << step.label;
        EXPECT_STREQ(label.CStr(), step.label);
        EXPECT_EQ(m_panel->GetLockboxText(0)->GetTextKey().GetValue(), KyHash(step.line).GetValue()) << step.label;
        EXPECT_EQ(m_panel->GetLockboxText(0)->GetOwnerClip(), warning.GetChild("inventorytext").GetClip());
        EXPECT_EQ(m_panel->GetLockboxText(1)->GetOwnerClip(), warning.GetChild("itemcount").GetClip());
    }
}

// The grid's scroll thumb: hidden while six guns fit the view, and with
// thirty it runs the track measured on "boxshapes"."scrollbar", as long as
// the view's share of the list, from the track's top down the track as the
// view scrolls to the end.
TEST_F(PlayerSetupPanelTest, TheLootGridsScrollThumbRunsItsTrackWhenTheListOverflows)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    for (const char* gun : {"popper", "blaster", "zapper", "pulse"})
        Add(KyInventoryItem::kGun, gun);
    Panel* panel = Make();
    auto openGuns = [&] {
        Gear()->Select(Panel::kSlotGun);
        m_panel->OnAcceptSelection(0);
        for (int i = 0; i < 60 && State() != "EditItem"; ++i)
            Run(1);
        ASSERT_EQ(State(), "EditItem");
        Run(2);
    };
    openGuns();
    ASSERT_NE(panel->GetScrollThumb(), nullptr) << "ui.scrollthumb ships in anim/ui_playersetup";
    float x = 0, top = 0, bottom = 0;
    ASSERT_TRUE(panel->GetScrollTrack(x, top, bottom)) << "the grid's boxshapes has its scrollbar";
    EXPECT_GT(bottom - top, 100.0f);
    EXPECT_FALSE(panel->GetScrollThumb()->IsVisible()) << "six guns fit";

    m_panel->OnBack(0);
    for (int i = 0; i < 60 && State() != "SelectEquipment"; ++i)
        Run(1);
    for (int i = 0; i < 24; ++i)
        Add(KyInventoryItem::kGun, "popper");
    openGuns();
    KyPlayerSetupGridMenuItem* grid = panel->GetGrid();
    float total = 0, visible = 0, offset = 0;
    grid->GetScrollMetrics(total, visible, offset);
    ASSERT_GT(total, visible);
    KyMenuItemImage* thumb = panel->GetScrollThumb();
    EXPECT_TRUE(thumb->IsVisible());
    const float length = visible / total * (bottom - top);
    EXPECT_NEAR(thumb->GetScale().y * 40.0f, length, 0.01f) << "the thumb clip is 40 high";
    EXPECT_NEAR(thumb->GetPosition().y, top + length * 0.5f, 0.5f) << "at the top of the track";
    EXPECT_FLOAT_EQ(thumb->GetPosition().x, x);

    for (int i = 0; i < 40; ++i)
        m_panel->OnNavigate(0, 1);
    Run(120);
    grid->GetScrollMetrics(total, visible, offset);
    EXPECT_NEAR(offset, total - visible, 0.5f) << "scrolled to the end";
    // At the list's end the thumb's bottom edge is on the track's end.
    EXPECT_NEAR(thumb->GetPosition().y, bottom - length * 0.5f, 0.5f) << "down the whole track";

    // The pointer drags the thumb: a press beside the track takes nothing, a
    // press on it grabs it, the held pointer moved scrolls the list with it
    // (kept to the list), and the drag ends once the button is up (here no
    // button is held when the panel updates).
    const float centre = thumb->GetPosition().y;
    EXPECT_FALSE(panel->DragScrollThumb(x + 40.0f, centre, true));
    EXPECT_FALSE(panel->DragScrollThumb(x, centre, false)) << "a pointer passing over without a press";
    ASSERT_TRUE(panel->DragScrollThumb(x, centre + 3.0f, true));
    EXPECT_TRUE(panel->IsDraggingScrollThumb());
    EXPECT_TRUE(panel->DragScrollThumb(x + 40.0f, top + length * 0.5f - 50.0f, true)) << "held, it follows anywhere";
    Run(60);
    EXPECT_FALSE(panel->IsDraggingScrollThumb());
    grid->GetScrollMetrics(total, visible, offset);
    EXPECT_NEAR(offset, 0.0f, 0.5f) << "kept to the list's start";
    EXPECT_NEAR(thumb->GetPosition().y, top + length * 0.5f, 0.5f);
    ASSERT_TRUE(panel->DragScrollThumb(x, top + length * 0.5f + 3.0f, true));
    EXPECT_TRUE(panel->DragScrollThumb(x, top + length * 0.5f + (bottom - top) * 0.25f + 3.0f, true));
    Run(60);
    grid->GetScrollMetrics(total, visible, offset);
    EXPECT_NEAR(offset, total * 0.25f, 0.5f) << "the thumb's top edge at a quarter of the track";
    EXPECT_FALSE(panel->IsDraggingScrollThumb());
    ASSERT_TRUE(panel->DragScrollThumb(x, thumb->GetPosition().y, true));
    EXPECT_TRUE(panel->DragScrollThumb(x, thumb->GetPosition().y, false)) << "the release is the thumb's";
    EXPECT_FALSE(panel->IsDraggingScrollThumb());
}

namespace
{
// Each layout of the setup panel stands on a frame of its own with its own
// step frame ("boxshapes" and its band); the gear page draws each slot's
// item over its gear clip, lit under the cursor, with the locks shut on the
// locked boost slots and open on the unlocked relic slot, the second gun's
// slot hidden without the relic that grants it, and the gear labels on
// their lines; every other layout hides the cells and labels.
TEST_F(PlayerSetupPanelTest, EachLayoutHasItsOwnFrameAndTheGearPageDrawsTheSlotsItems)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    Unlock("relic");
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    ASSERT_NE(clip, nullptr);
    std::vector<uint16_t> frames;
    std::vector<uint16_t> boxes;
    for (const char* layout : {"fullgear", "stats", "editgear", "editmutation", "away", "lockbox", "card"})
    {
        SCOPED_TRACE(layout);
        m_panel->ShowLayout(layout);
        EXPECT_TRUE(clip->IsCurrentFrameLabel(layout));
        frames.push_back(clip->GetCurrentFrame());
        KyMovieClipRef box = clip->GetChildByPath("boxshapes");
        boxes.push_back(box.IsValid() ? box.GetClip()->GetCharacterId() : 0);
        if (std::strcmp(layout, "lockbox") != 0 && std::strcmp(layout, "card") != 0)
        {
            ASSERT_TRUE(box.IsValid());
            EXPECT_TRUE(box.GetChild("color").IsValid());
        }
    }
    std::vector<uint16_t> distinct = frames;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "one frame per layout";
    for (size_t a = 0; a < 5; ++a)
        for (size_t b = a + 1; b < 5; ++b)
            EXPECT_NE(boxes[a], boxes[b]) << "each layout's step frame looks its own";

    m_panel->ShowLayout("fullgear");
    Run(1);
    for (int32_t slot = 0; slot < Panel::kSlotSecondaryGun; ++slot)
    {
        SCOPED_TRACE(slot);
        KyPlayerSetupGridEntryMenuItem* cell = m_panel->GetGearSlotItem(slot);
        ASSERT_NE(cell, nullptr);
        KyMovieClipRef box = clip->GetChildByPath(Panel::kGearClipOfSlot[slot]);
        ASSERT_TRUE(box.IsValid());
        const bool locked = slot == Panel::kSlotBoost0 || slot == Panel::kSlotBoost1;
        EXPECT_EQ(cell->IsVisible(), !locked);
        EXPECT_FLOAT_EQ(cell->GetPosition().x, box.GetX());
        EXPECT_EQ(box.GetCurrentFrame(), slot == Panel::kSlotGun ? 2 : 1) << "the cursor starts on the gun";
    }
    EXPECT_EQ(m_panel->GetGearSlotItem(Panel::kSlotGun)->GetItem().GetUniqueId(), m_gun);
    EXPECT_EQ(m_panel->GetGearSlotItem(Panel::kSlotHat)->GetItem().GetUniqueId(), m_hat);
    EXPECT_FALSE(m_panel->GetGearSlotItem(Panel::kSlotRelic)->HasItem()) << "no relic worn";
    EXPECT_FALSE(m_panel->GetGearSlotItem(Panel::kSlotSecondaryGun)->IsVisible());
    EXPECT_FALSE(clip->GetChildByPath("gear2").IsVisible());
    EXPECT_EQ(clip->GetChildByPath("locked0").GetCurrentFrame(), 1);
    EXPECT_EQ(clip->GetChildByPath("locked2").GetCurrentFrame(), 2);
    for (int32_t line = 0; line < Panel::kGearLineCount; ++line)
        EXPECT_TRUE(m_panel->GetGearLabel(line)->IsVisible());
    EXPECT_FLOAT_EQ(m_panel->GetGearLabel(0)->GetPosition().y, clip->GetChildByPath("line0").GetY());

    Gear()->Select(Panel::kSlotHat);
    Run(1);
    EXPECT_EQ(clip->GetChildByPath("gear5").GetCurrentFrame(), 2);
    EXPECT_EQ(clip->GetChildByPath("gear0").GetCurrentFrame(), 1);

    m_panel->ShowLayout("stats");
    Run(1);
    for (int32_t slot = 0; slot < Panel::kSlotCount; ++slot)
        EXPECT_FALSE(m_panel->GetGearSlotItem(slot)->IsVisible());
    EXPECT_FALSE(m_panel->GetGearLabel(0)->IsVisible());
}

// On the gear page each label stands in its own row right under its slot:
// its text, measured with the shipped game font in every shipped language
// (and a name far longer than those, scaled down to the column), clear of
// every slot's box with its lit edge (the locks sit inside the boxes) and
// inside the card's frame.
TEST_F(PlayerSetupPanelTest, TheGearLabelsStandInTheirOwnRowsUnderTheirSlotsInEveryLanguage)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    ASSERT_NE(clip, nullptr);
    m_panel->ShowLayout("fullgear");
    Run(1);
    ASSERT_TRUE(KyLevelHudTest::InstallGameFont());
    KyShippedDictionaries dictionaries;
    // The slot each line names, in kGearLineKeys' order.
    constexpr int32_t kSlotOfLine[Panel::kGearLineCount] = {Panel::kSlotGun,   Panel::kSlotBoost0,
                                                            Panel::kSlotHat,   Panel::kSlotRelic,
                                                            Panel::kSlotBoost1, Panel::kSlotPalette};
    constexpr float kBoxHalf = 26.5f;  // the lit edge's half width with its stroke
    constexpr float kFrameHalf = 135.0f;
    constexpr uint32_t kLong = 99;
    for (uint32_t language : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 13u, 14u, 15u, 16u, kLong})
    {
        dictionaries.Load(language == kLong ? 0u : language);
        for (int32_t line = 0; line < Panel::kGearLineCount; ++line)
        {
            KyMenuItemLabel* label = m_panel->GetGearLabel(line);
            ASSERT_NE(label, nullptr);
            if (language == kLong)
                label->SetText("Sekundarwaffe des Spezialisten");
            else
                label->SetTextKey(Panel::kGearLineKeys[line]);
            SCOPED_TRACE("language " + std::to_string(language) + " \"" + label->GetText() + "\"");
            ASSERT_TRUE(label->IsVisible());
            const float x = label->GetPosition().x, y = label->GetPosition().y;
            const float halfWidth = std::min(label->GetTextWidth(), label->GetMaxWidth()) * label->GetScale().x / 2.0f;
            const float halfHeight = label->GetTextHeight() * label->GetScale().y / 2.0f;
            ASSERT_GT(halfWidth, 5.0f) << "the label measures its text";
            EXPECT_LE(std::fabs(x) + halfWidth, kFrameHalf);
            const KyMovieClipRef own = clip->GetChildByPath(Panel::kGearClipOfSlot[kSlotOfLine[line]]);
            ASSERT_TRUE(own.IsValid());
            EXPECT_FLOAT_EQ(x, own.GetX()) << "under its own slot";
            EXPECT_GT(y, own.GetY()) << "under its own slot";
            EXPECT_LT(y - own.GetY(), 2.0f * kBoxHalf + 2.0f * halfHeight) << "right under its own slot";
            for (const char* name : Panel::kGearClipOfSlot)
            {
                const KyMovieClipRef box = clip->GetChildByPath(name);
                ASSERT_TRUE(box.IsValid());
                const bool apart = std::fabs(x - box.GetX()) >= halfWidth + kBoxHalf ||
                                   std::fabs(y - box.GetY()) >= halfHeight + kBoxHalf;
                EXPECT_TRUE(apart) << "the label at " << x << "," << y << " (" << halfWidth << " x " << halfHeight << " each side) on the box of " << name;
            }
        }
    }
    KyLevelHudTest::ReleaseGameFont();
}
}  // namespace

// Every layout switch shows the user's difficulty on the card's name tag
// (its plate and mark on frame 3 less the category) and the permadeath
// badge; without a profile the tag shows difficulty 1 and no badge.
TEST_F(PlayerSetupPanelTest, EveryLayoutSwitchShowsTheUsersDifficultyAndPermadeathOnTheNameTag)
{
    Make();
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    ASSERT_NE(clip, nullptr);
    const struct
    {
        uint32_t category;
        uint32_t permadeath;
        const char* layout;
        uint16_t tagFrame;
        uint16_t badgeFrame;
    } cases[] = {{0, 1, "stats", 3, 1}, {1, 0, "fullgear", 2, 2}, {2, 0, "editgear", 1, 2}, {2, 1, "away", 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layout);
        m_profile.SetDifficultyCategory(c.category);
        m_profile.m_permadeathMode = c.permadeath;
        m_panel->ShowLayout(c.layout);
        ASSERT_TRUE(clip->IsCurrentFrameLabel(c.layout));
        KyMovieClipRef tag = clip->GetChildByPath("nametag");
        ASSERT_TRUE(tag.IsValid()) << "the setup card carries the name tag";
        EXPECT_GT(tag.GetScaleX(), 0.0f) << "shown on the setup layouts";
        EXPECT_EQ(tag.GetCurrentFrame(), c.tagFrame);
        EXPECT_EQ(tag.GetChild("diff").GetCurrentFrame(), c.tagFrame);
        EXPECT_EQ(tag.FindDescendantByExportName("ui.nametag").GetCurrentFrame(), c.tagFrame);
        EXPECT_TRUE(tag.GetChild("permakeep").IsVisible());
        EXPECT_EQ(tag.GetChild("permakeep").GetCurrentFrame(), c.badgeFrame);
    }
    m_users.m_users[0]->m_profile = nullptr;
    m_panel->ShowLayout("stats");
    KyMovieClipRef tag = clip->GetChildByPath("nametag");
    EXPECT_EQ(tag.GetCurrentFrame(), 2) << "difficulty 1";
    EXPECT_FALSE(tag.GetChild("permakeep").IsVisible());
}

namespace
{
// The world position of a clip (its item's place on the screen).
Math::KyVector3 WorldOf(const KyMovieClipRef& clip)
{
    Math::KyVector3 at;
    clip.GetWorldPosition(at);
    return at;
}

void AddDpsGun(KyLootTestWorld& world, const char* id, float damage)
{
    KyGunData gun;
    gun.id = id;
    gun.basicShot.reloadClip = 6;
    gun.basicProjectile.damageMin = {damage, damage};
    gun.basicProjectile.damageMax = {damage, damage};
    world.Armory()->AddGunData(gun);
}
}  // namespace

// The gear page's card A shows the item of the slot under the cursor at
// "itemcard0" (marked worn), a relic goes on card B at "itemcard1" with card
// A hidden, and an empty slot hides both; other layouts give the cards no place.
TEST_F(PlayerSetupPanelTest, TheGearPagesCardsShowTheSlotUnderTheCursorAndARelicOnTheSecondCard)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    Unlock("relic");
    m_profile.GetEquippedItems().SetRelicId(m_relic);
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    ASSERT_NE(clip, nullptr);
    KyItemCardMenuItem* cardA = m_panel->GetItemCard(0);
    KyItemCardMenuItem* cardB = m_panel->GetItemCard(1);
    ASSERT_NE(cardA, nullptr);
    ASSERT_TRUE(cardA->GetClip().IsValid()) << "ui.itemcard ships in anim/ui_playersetup";
    const Math::KyVector3 place = WorldOf(clip->GetChildByPath("itemcard0"));
    EXPECT_FLOAT_EQ(WorldOf(cardA->GetClip()).x, place.x);
    EXPECT_FLOAT_EQ(WorldOf(cardA->GetClip()).y, place.y);

    const struct
    {
        int32_t slot;
        int32_t shownId;
        bool cardA, cardB;
    } cases[] = {{Panel::kSlotHat, m_hat, true, false},
                 {Panel::kSlotRelic, m_relic, false, true},
                 {Panel::kSlotBoost0, -1, false, false},
                 {Panel::kSlotGun, m_gun, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        Gear()->Select(c.slot);
        Run(1);
        EXPECT_EQ(m_panel->GetShownItemId(), c.shownId);
        EXPECT_EQ(cardA->IsVisible(), c.cardA);
        EXPECT_EQ(cardB->IsVisible(), c.cardB);
        if (c.cardA)
        {
            EXPECT_TRUE(cardA->GetPreview()->IsEquipped()) << "compared with the equipment: worn";
        }
    }
    EXPECT_TRUE(cardA->GetPreview()->HasItem());
    EXPECT_EQ(cardA->GetPreview()->GetItem().GetUniqueId(), m_gun);

    m_panel->ShowLayout("stats");
    EXPECT_FALSE(cardA->IsVisible()) << "no card place on the statistics page";
    m_panel->UpdateItemCards(Item(m_hat), 0, true);
    EXPECT_FALSE(cardA->IsVisible());
}

// The gear page's card, drawn at about half size, draws its texts at 1.75
// times theirs; the editors' cards keep the card clip's size.
TEST_F(PlayerSetupPanelTest, TheGearPagesCardDrawsItsTextsLargerThanTheEditorsCards)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    KyItemCardMenuItem* card = m_panel->GetItemCard(0);
    ASSERT_NE(card, nullptr);
    EXPECT_FLOAT_EQ(card->GetTextScale(), 1.75f);
    m_panel->ShowLayout("editgear");
    EXPECT_FLOAT_EQ(card->GetTextScale(), 1.0f);
    m_panel->ShowLayout("fullgear");
    EXPECT_FLOAT_EQ(card->GetTextScale(), 1.75f);
}

// A box's corners in the panel clip's space: its place and half its size.
KyBounds2D BoxOf(const KyMovieClipRef& clip)
{
    const float halfWidth = clip.GetWidth() * clip.GetScaleX() / 200.0f;
    const float halfHeight = clip.GetHeight() * clip.GetScaleY() / 200.0f;
    KyBounds2D box;
    box.m_left = clip.GetX() - halfWidth;
    box.m_top = clip.GetY() - halfHeight;
    box.m_right = clip.GetX() + halfWidth;
    box.m_bottom = clip.GetY() + halfHeight;
    return box;
}

bool Overlap(const KyBounds2D& a, const KyBounds2D& b)
{
    return a.m_left < b.m_right && b.m_left < a.m_right && a.m_top < b.m_bottom && b.m_top < a.m_bottom;
}

// With "specialist" worn the second gun's slot shows on the gear page above
// the stat line (its plate 14 x 0.75 either side of its row), clear of every
// other slot and inside the gear frame's sides; the statistics page shows
// none of the slots.
TEST_F(PlayerSetupPanelTest, TheSecondGunsSlotStandsClearOfTheStatLineAndTheOtherSlots)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    Unlock("relic");
    m_profile.GetEquippedItems().SetRelicId(m_relic);
    KyInventoryItem* hat = m_profile.GetInventory().FindItem(m_hat);
    ASSERT_NE(hat, nullptr);
    hat->AsHat()->modifiers[0].stat = KyHash::Compute("speed");
    hat->AsHat()->modifiers[0].SetFloat(10.0f);
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    Run(1);
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(m_panel->GetGearSlotItem(Panel::kSlotSecondaryGun)->IsVisible());
    const KyBounds2D second = BoxOf(clip->GetChildByPath(Panel::kGearClipOfSlot[Panel::kSlotSecondaryGun]));
    ASSERT_GT(second.m_right, second.m_left);
    const float plateTop = m_panel->GetModifierSummary()->GetNameLabel(0)->GetPosition().y - 14.0f * 0.75f;
    EXPECT_LT(second.m_bottom, plateTop) << "the slot stands over the stat line";
    EXPECT_GE(second.m_left, -140.0f);
    EXPECT_LE(second.m_right, 140.0f);
    for (int32_t slot = 0; slot < Panel::kSlotSecondaryGun; ++slot)
        EXPECT_FALSE(Overlap(second, BoxOf(clip->GetChildByPath(Panel::kGearClipOfSlot[slot])))) << slot;
    m_panel->ShowLayout("stats");
    Run(1);
    EXPECT_FALSE(m_panel->GetGearSlotItem(Panel::kSlotSecondaryGun)->IsVisible());
}

// The statistics page lists every modifier row down its frame (the gear
// page one, on its plate), and the profile's lifetime figures under the
// last row to the frame's foot (45 under the card's middle), whole rows of
// them, while the alien waits hidden; the gear page shows no lifetime list.
TEST_F(PlayerSetupPanelTest, TheStatisticsPageListsEveryModifierAndTheLifetimeFiguresInsideItsFrame)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    KyInventoryItem* hat = m_profile.GetInventory().FindItem(m_hat);
    ASSERT_NE(hat, nullptr);
    const char* stats[3] = {"speed", "damage", "firerate"};
    for (int32_t k = 0; k < 3; ++k)
    {
        hat->AsHat()->modifiers[k].stat = KyHash::Compute(stats[k]);
        hat->AsHat()->modifiers[k].SetFloat(5.0f + float(k));
    }
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    Run(1);
    KyPlayerSetupModifierSummaryMenuItem* summary = m_panel->GetModifierSummary();
    KyProfileStatsMenuItem* lifetime = m_panel->GetLifetimeStats();
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(lifetime, nullptr);
    EXPECT_EQ(summary->GetRowsInUse(), 1) << "the gear page's plate holds one row";
    EXPECT_FALSE(lifetime->IsVisible());

    m_panel->ShowLayout("stats");
    Run(1);
    ASSERT_EQ(summary->GetRowsInUse(), 3);
    const float firstRow = summary->GetNameLabel(0)->GetPosition().y;
    EXPECT_GT(firstRow, -192.0f) << "under the frame's heading band";
    for (int32_t row = 0; row < 3; ++row)
    {
        EXPECT_TRUE(summary->GetNameLabel(row)->IsVisible()) << row;
        EXPECT_TRUE(summary->GetNumberLabel(row)->IsVisible()) << row;
        EXPECT_FLOAT_EQ(summary->GetNameLabel(row)->GetPosition().y, firstRow + 22.0f * 0.65f * float(row));
    }
    ASSERT_TRUE(lifetime->IsVisible());
    EXPECT_EQ(lifetime->GetUserIndex(), 0);
    float left = 0, top = 0, right = 0, bottom = 0;
    lifetime->GetBox(left, top, right, bottom);
    const Math::KyVector3 at = m_panel->GetWorldPosition();
    EXPECT_GT(top - at.y, summary->GetNameLabel(2)->GetPosition().y + 6.0f) << "under the last modifier row";
    EXPECT_LE(bottom - at.y, 45.0f) << "above the frame's foot";
    EXPECT_GE(left - at.x, -140.0f);
    EXPECT_LE(right - at.x, 140.0f);
    EXPECT_FLOAT_EQ(std::fmod(bottom - top + 1.0f, KyProfileStatsMenuItem::kRowHeight), 0.0f) << "whole rows";
    EXPECT_GE(bottom - top, 8.0f * KyProfileStatsMenuItem::kRowHeight - 1.0f);
    EXPECT_FALSE(m_panel->GetDuvev()->IsVisible()) << "the rows take the alien's place";
    // Sixteen rows, the most the page lists, still end above the frame's foot.
    std::vector<KyStatModifier> many(16);
    for (int32_t k = 0; k < 16; ++k)
    {
        const std::string name = "row" + std::to_string(k);
        many[k].stat = KyHash::Compute(name.c_str());
        many[k].SetFloat(1.0f);
    }
    summary->RecomputeHiddenStats();
    summary->ShowEntries(many);
    ASSERT_EQ(summary->GetRowsInUse(), 16);
    EXPECT_LE(summary->GetNameLabel(15)->GetPosition().y + 7.0f, 45.0f);

    m_panel->ShowLayout("fullgear");
    Run(1);
    EXPECT_FALSE(lifetime->IsVisible());
    EXPECT_EQ(summary->GetRowsInUse(), 1);
}

// On the statistics page Up and Down scroll the lifetime list a row at a
// time, in place of its own scrolling; Left and Right do nothing there.
TEST_F(PlayerSetupPanelTest, TheStatisticsPagesArrowsScrollTheLifetimeList)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    EXPECT_FALSE(m_panel->OnNavigate(0, 1) && State() != "SelectEquipment");
    ASSERT_TRUE(m_panel->OnRightBumper(0));
    Run(3);
    ASSERT_EQ(State(), "ShowStats");
    KyProfileStatsMenuItem* lifetime = m_panel->GetLifetimeStats();
    ASSERT_NE(lifetime, nullptr);
    ASSERT_TRUE(lifetime->IsVisible());
    ASSERT_GT(lifetime->GetMaxScroll(), 2.0f * KyProfileStatsMenuItem::kRowHeight);
    EXPECT_FLOAT_EQ(lifetime->GetScrollTarget(), 0.0f);
    EXPECT_TRUE(m_panel->OnNavigate(0, 1));
    EXPECT_TRUE(m_panel->OnNavigate(0, 1));
    EXPECT_FLOAT_EQ(lifetime->GetScrollTarget(), 2.0f * KyProfileStatsMenuItem::kRowHeight);
    // Its own scrolling would start over at the top after its wait: the
    // player's place holds.
    Run(600);
    EXPECT_FLOAT_EQ(lifetime->GetScrollTarget(), 2.0f * KyProfileStatsMenuItem::kRowHeight);
    EXPECT_FLOAT_EQ(lifetime->GetScrollPosition(), lifetime->GetScrollTarget());
    EXPECT_TRUE(m_panel->OnNavigate(0, 0));
    EXPECT_FLOAT_EQ(lifetime->GetScrollTarget(), KyProfileStatsMenuItem::kRowHeight);
    EXPECT_FALSE(m_panel->OnNavigate(0, 2));
    EXPECT_FALSE(m_panel->OnNavigate(1, 1)) << "another user's pad";
    EXPECT_EQ(State(), "ShowStats");
    // Each visit starts at the list's top.
    ASSERT_TRUE(m_panel->OnRightBumper(0));
    Run(3);
    ASSERT_TRUE(m_panel->OnRightBumper(0));
    Run(3);
    ASSERT_EQ(State(), "ShowStats");
    EXPECT_FLOAT_EQ(lifetime->GetScrollTarget(), 0.0f);
}

// The editor: the worn gun on card B (worn mark), the cursor's gun on card A
// with its change of damage per second, and the same change on the panel's
// "dps2" (arrow frame 1 up, 2 down; leading zero places hidden); the worn
// gun itself under the cursor hides card A and the change.
TEST_F(PlayerSetupPanelTest, TheEditorComparesTheCursorsGunWithTheWornOneAndShowsTheDpsChange)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    AddDpsGun(world, "default_assault", 10.0f);
    AddDpsGun(world, "sniper", 3.0f);
    AddDpsGun(world, "cannon", 40.0f);
    const int32_t cannon = Add(KyInventoryItem::kGun, "cannon");
    Make();
    const std::vector<uint32_t> none;
    const int32_t worn = Panel::ComputeGunDps(&m_users, 0, none, Item(m_gun), 0);
    const int32_t weak = Panel::ComputeGunDps(&m_users, 0, none, Item(m_otherGun), 0);
    const int32_t strong = Panel::ComputeGunDps(&m_users, 0, none, Item(cannon), 0);
    ASSERT_GT(worn, weak);
    ASSERT_GT(strong, worn);
    ASSERT_GE(strong - worn, 10) << "two digits of change";

    Gear()->Select(Panel::kSlotGun);
    m_panel->OnAcceptSelection(0);
    for (int i = 0; i < 60 && State() != "EditItem"; ++i)
        Run(1);
    ASSERT_EQ(State(), "EditItem");
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    ASSERT_TRUE(clip->IsCurrentFrameLabel("editgear"));
    KyMovieClipRef dps2 = clip->GetChildByPath("dps2");
    ASSERT_TRUE(dps2.IsValid()) << "the editor's layout carries the change display";
    KyItemCardMenuItem* cardA = m_panel->GetItemCard(0);
    KyItemCardMenuItem* cardB = m_panel->GetItemCard(1);
    EXPECT_FLOAT_EQ(WorldOf(cardB->GetClip()).x, WorldOf(clip->GetChildByPath("itemcard1")).x);
    EXPECT_FLOAT_EQ(WorldOf(cardA->GetClip()).x, WorldOf(clip->GetChildByPath("itemcard0")).x);
    EXPECT_NE(WorldOf(cardA->GetClip()).x, WorldOf(cardB->GetClip()).x) << "side by side";

    const auto& entries = m_panel->GetListEntries();
    ASSERT_EQ(entries.size(), 3u);
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const int32_t id = entries[index].item.GetUniqueId();
        SCOPED_TRACE(id);
        ASSERT_TRUE(m_panel->SelectListEntry(int32_t(index)));
        Run(1);
        EXPECT_TRUE(cardB->IsVisible()) << "the worn gun";
        EXPECT_EQ(cardB->GetPreview()->GetItem().GetUniqueId(), m_gun);
        EXPECT_TRUE(cardB->GetPreview()->IsEquipped());
        const int32_t delta = id == m_gun ? 0 : (id == cannon ? strong : weak) - worn;
        EXPECT_EQ(cardA->IsVisible(), id != m_gun);
        EXPECT_EQ(m_panel->GetDpsDelta(), delta);
        EXPECT_EQ(m_panel->GetPriceDelta(), delta);
        EXPECT_EQ(dps2.IsVisible(), delta != 0);
        if (delta == 0)
            continue;
        EXPECT_EQ(cardA->GetPreview()->GetItem().GetUniqueId(), id);
        EXPECT_FALSE(cardA->GetPreview()->IsEquipped());
        const uint32_t size = uint32_t(delta < 0 ? -delta : delta);
        EXPECT_EQ(dps2.GetChild("dpsarrow").GetCurrentFrame(), delta > 0 ? 1 : 2);
        EXPECT_EQ(dps2.GetChild("ones").GetCurrentFrame() % 10, size % 10);
        EXPECT_EQ(dps2.GetChild("tens").IsVisible(), size >= 10);
        EXPECT_EQ(dps2.GetChild("hundreds").IsVisible(), size >= 100);
    }
    m_panel->OnBack(0);
    for (int i = 0; i < 60 && State() != "SelectEquipment"; ++i)
        Run(1);
    EXPECT_EQ(m_panel->GetDpsDelta(), 0) << "the change goes with the editor";
}

// Each layout switch resets its own parts: the gear page's slot locks and
// card places to their first look, the lockbox's boxes closed and its
// selection frame on; a repeated request does nothing.
TEST_F(PlayerSetupPanelTest, EachLayoutSwitchResetsItsOwnPartsAndARepeatedRequestDoesNothing)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    Panel* panel = Make(Panel::kStartLockbox);
    KyMovieClipObject* clip = panel->GetPanelClip();
    ASSERT_NE(clip, nullptr);
    panel->ShowLayout("lockbox");
    ASSERT_TRUE(clip->IsCurrentFrameLabel("lockbox"));
    KyMovieClipRef selected = clip->GetChildByPath("lockbox.lockboxanim.box0.selectedcontainer");
    KyMovieClipRef colour = clip->GetChildByPath("lockbox.lockboxanim.color");
    ASSERT_TRUE(selected.IsValid());
    ASSERT_TRUE(colour.IsValid());
    EXPECT_EQ(selected.GetCurrentFrame(), 2);
    EXPECT_EQ(colour.GetCurrentFrame(), 1);
    const int32_t changes = panel->GetLayoutChangeCount();
    selected.GotoFrame(1, true);
    panel->ShowLayout("lockbox");
    EXPECT_EQ(selected.GetCurrentFrame(), 1) << "the shown layout asked again: nothing";
    EXPECT_EQ(panel->GetLayoutChangeCount(), changes);
    EXPECT_TRUE(panel->GetItemCard(0)->GetClip().IsValid());
    const KyMovieClipRef anchor = clip->GetChildByPath("lockbox.lockboxanim.itemcard0");
    const Math::KyVector3 place = WorldOf(anchor);
    const KyMovieClipRef card = panel->GetItemCard(0)->GetClip();
    EXPECT_FLOAT_EQ(WorldOf(card).y, place.y) << "card A in the lockbox";
    // At its place's size (a clip's scale reads in percent): a part of the
    // card lies as far from its middle as in the card's own clip.
    const KyMovieClipRef vs = card.GetChild("vs");
    ASSERT_TRUE(vs.IsValid());
    ASSERT_GT(vs.GetY(), 0.0f);
    EXPECT_NEAR(WorldOf(vs).y - WorldOf(card).y, vs.GetY() * anchor.GetScaleY() / 100.0f, 0.01f);

    panel->ShowLayout("fullgear");
    ASSERT_TRUE(clip->IsCurrentFrameLabel("fullgear"));
    for (const char* lock : {"locked0", "locked1", "locked2"})
        EXPECT_EQ(clip->GetChildByPath(lock).GetCurrentFrame(), 2) << lock;
    EXPECT_EQ(clip->GetChildByPath("boxshapes").GetCurrentFrame(), 1);
    EXPECT_FALSE(clip->GetChildByPath("dps2").IsValid()) << "the change display is the editor's";

    // The sale and buy markers start closed on every layout of the setup
    // panel; the away card's summary box shows its short band.
    for (const char* layout : {"stats", "editgear", "away", "fullgear"})
    {
        SCOPED_TRACE(layout);
        KyMovieClipRef sell = clip->GetChildByPath("confirmsell");
        KyMovieClipRef paid = clip->GetChildByPath("buyanim");
        KyMovieClipRef ring = clip->GetChildByPath("buy.selected");
        if (sell.IsValid())
            sell.SetVisible(true);
        if (paid.IsValid())
        {
            paid.GotoFrame(5, true);
            paid.SetVisible(true);
        }
        if (ring.IsValid())
            ring.GotoFrame(1, true);
        panel->ShowLayout(layout);
        ASSERT_TRUE(clip->IsCurrentFrameLabel(layout));
        sell = clip->GetChildByPath("confirmsell");
        paid = clip->GetChildByPath("buyanim");
        ring = clip->GetChildByPath("buy.selected");
        ASSERT_TRUE(sell.IsValid() && paid.IsValid() && ring.IsValid()) << "the markers ship on the layout";
        EXPECT_FALSE(sell.IsVisible());
        EXPECT_FALSE(paid.IsVisible());
        EXPECT_EQ(paid.GetCurrentFrame(), 1);
        EXPECT_GT(paid.GetTotalFrames(), 1) << "the coin rises over frames";
        EXPECT_EQ(ring.GetCurrentFrame(), 2);
        const KyMovieClipRef summary = KyMovieClipRef(clip->GetClip(), clip).FindDescendantByExportName("ui.summarybox");
        EXPECT_EQ(summary.IsValid(), std::strcmp(layout, "away") == 0);
        if (summary.IsValid())
        {
            EXPECT_EQ(summary.GetCurrentFrame(), summary.GetFrameNumberFromLabel("short"));
        }
    }
}

// In the hat editor the release of the hold marks the cursor's spare hat
// for sale (the sell row appears, counting it), the completed hold opens the
// confirm-sale item, and while the hold lasts through its coins the hat is
// sold: 12 credited, the hat gone, its cell marked sold, the row gone again.
// Let go early, nothing is sold; with nothing marked the hold opens nothing.
TEST_F(PlayerSetupPanelTest, AHatMarkedInTheEditorIsSoldByTheHeldButtonAndItsCellShowsItSold)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    KyItemCategoryCurrencyData value;
    value.itemType = KyInventoryItem::kHat;
    value.sellBase = 12.0f;
    world.Design().GetLootDataManager()->AddItemCategoryCurrencyData(value);
    const int32_t spare = Add(KyInventoryItem::kHat, "", 9);
    // The game's achievements, told of each sale.
    KyMiniMapTestGame game;
    KyAchievementManager achievements(&m_users, nullptr, nullptr);
    game.m_achievements = &achievements;
    Make();
    ASSERT_NE(m_panel->GetSellButton(), nullptr) << "ui.sellpanel ships in anim/ui_playersetup";
    int sold = 0;
    m_panel->GetItemsSoldEvent().Add(&PlayerSetupPanelTest::CountPanel, &sold);
    Gear()->Select(Panel::kSlotHat);
    m_panel->OnAcceptSelection(0);
    for (int i = 0; i < 60 && State() != "EditItem"; ++i)
        Run(1);
    ASSERT_EQ(State(), "EditItem");
    Run(1);
    EXPECT_FALSE(m_panel->GetSellButton()->IsVisible()) << "nothing marked";
    EXPECT_TRUE(m_panel->OnHoldRPadUpComplete(0));
    EXPECT_FALSE(m_panel->GetConfirmSell()->IsVisible()) << "nothing to sell";

    const auto& entries = m_panel->GetListEntries();
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const Panel::ListEntry& e) { return e.item.GetUniqueId() == spare; });
    ASSERT_NE(at, entries.end());
    const int32_t index = int32_t(at - entries.begin());
    ASSERT_TRUE(m_panel->SelectListEntry(index));
    m_panel->OnHoldRPadUpReleased(0);
    EXPECT_TRUE(Item(spare)->HasFlag(KyInventoryItem::kFlagSell));
    Run(1);
    EXPECT_TRUE(m_panel->GetSellButton()->IsVisible());
    EXPECT_EQ(m_panel->GetSellButton()->GetCount(), 1);
    EXPECT_EQ(m_panel->GetSellButton()->GetTotal(), 12u);

    KyInputAction* held = m_users.Pad(0)->FindAction(KyInputActionNames::kMenuRPadUp);
    ASSERT_NE(held, nullptr);
    const uint64_t before = m_profile.m_currency;
    KyMovieClipObject::SetClipStepAdvance();
    // Let go at once: the coins stop and nothing goes.
    held->m_down = false;
    EXPECT_TRUE(m_panel->OnHoldRPadUpComplete(0));
    EXPECT_TRUE(m_panel->GetConfirmSell()->IsVisible());
    Run(3);
    EXPECT_FALSE(m_panel->GetConfirmSell()->IsVisible());
    EXPECT_NE(Item(spare), nullptr);
    // Held through the coins: sold.
    held->m_down = true;
    EXPECT_TRUE(m_panel->OnHoldRPadUpComplete(0));
    EXPECT_TRUE(m_panel->GetConfirmSell()->IsConfirming());
    for (int i = 0; i < 60 && sold == 0; ++i)
        Run(1);
    KyMovieClipObject::SetClipStepNone();
    held->m_down = false;
    EXPECT_EQ(sold, 1);
    EXPECT_EQ(Item(spare), nullptr);
    const std::vector<KyAchievementUpdateRequest> queued = achievements.GetQueuedRequests();
    ASSERT_EQ(queued.size(), 1u) << "one update for the sale, none for the cancelled one";
    EXPECT_EQ(queued[0].eventMask, 512u);
    EXPECT_EQ(m_profile.m_currency, before + 12u);
    EXPECT_EQ(m_profile.m_itemsSold, 1u);
    EXPECT_TRUE(m_panel->GetListEntries()[size_t(index)].item.HasFlag(KyInventoryItem::kFlagSold));
    EXPECT_NE(Item(m_hat), nullptr) << "the worn hat stays";
    Run(1);
    EXPECT_FALSE(m_panel->GetConfirmSell()->IsVisible());
    EXPECT_FALSE(m_panel->GetSellButton()->IsVisible()) << "nothing marked any more";
    m_panel->GetItemsSoldEvent().Remove(&PlayerSetupPanelTest::CountPanel, &sold);
}

// The card's coin counter follows the profile's balance on every layout and
// is bound again to each layout's own "currency" clip.
TEST_F(PlayerSetupPanelTest, TheCoinCounterShowsTheBalanceOnEveryLayout)
{
    m_profile.m_currency = 1234;
    Make();
    EXPECT_EQ(m_panel->GetCurrencyCounter().GetShownValue(), 1234u);
    m_profile.m_currency = 40;
    Run(1);
    EXPECT_EQ(m_panel->GetCurrencyCounter().GetShownValue(), 40u) << "each frame takes the balance again";
    const int32_t switches = m_panel->GetLayoutChangeCount();
    m_panel->ShowLayout("stats");
    ASSERT_GT(m_panel->GetLayoutChangeCount(), switches);
    m_profile.m_currency = 41;
    m_panel->ShowLayout("fullgear");
    EXPECT_EQ(m_panel->GetCurrencyCounter().GetShownValue(), 41u) << "a switch shows the balance at once";
}

// With something marked, down from the grid's last row reaches the sell
// button (its cursor unlit), accept there opens the sale, up goes back; the
// pointer over the button focuses it, a click on it sells, a point beside it
// does nothing.
TEST_F(PlayerSetupPanelTest, TheSellButtonIsReachedDownFromTheLastRowAndByThePointer)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    const int32_t spare = Add(KyInventoryItem::kHat, "", 9);
    Make();
    ASSERT_NE(m_panel->GetSellButton(), nullptr);
    Gear()->Select(Panel::kSlotHat);
    m_panel->OnAcceptSelection(0);
    for (int i = 0; i < 60 && State() != "EditItem"; ++i)
        Run(1);
    ASSERT_EQ(State(), "EditItem");
    Run(1);
    // The editor's title names the kind, at the card's "line0" above the grid.
    auto* edit = m_panel->GetState<Panel::EditItemStateV2>(Panel::kStateEditItem);
    KySmartPointer<KyMenuItemLabel> title = edit->GetKindLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->IsVisible());
    EXPECT_EQ(title->GetParent(), m_panel.Get());
    Math::KyVector3 line;
    m_panel->GetPanelClip()->GetChildByName("line0").GetWorldPosition(line);
    EXPECT_FLOAT_EQ(title->GetWorldPosition().x, line.x);
    EXPECT_FLOAT_EQ(title->GetWorldPosition().y, line.y);
    EXPECT_STREQ(Panel::EditItemStateV2::KindLabelKey(Panel::kSlotSecondaryGun), "ksiSecondaryWeapon");
    const auto& entries = m_panel->GetListEntries();
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const Panel::ListEntry& e) { return e.item.GetUniqueId() == spare; });
    ASSERT_NE(at, entries.end());
    const int32_t last = int32_t(entries.size()) - 1;
    ASSERT_TRUE(m_panel->SelectListEntry(last));
    ASSERT_TRUE(m_panel->IsListCursorOnLastRow());
    m_panel->OnNavigate(0, 1);
    EXPECT_FALSE(m_panel->IsSellButtonFocused()) << "nothing marked: no button to reach";
    ASSERT_TRUE(m_panel->SelectListEntry(int32_t(at - entries.begin())));
    m_panel->OnHoldRPadUpReleased(0);
    Run(1);
    ASSERT_TRUE(m_panel->IsSellButtonShown());
    if (!m_panel->IsListCursorOnLastRow())
    {
        EXPECT_TRUE(m_panel->OnNavigate(0, 1));
        EXPECT_FALSE(m_panel->IsSellButtonFocused()) << "down from an upper row moves the cursor";
        ASSERT_TRUE(m_panel->SelectListEntry(last));
    }
    ASSERT_TRUE(m_panel->IsListCursorOnLastRow());

    EXPECT_TRUE(m_panel->OnNavigate(0, 1));
    EXPECT_TRUE(m_panel->IsSellButtonFocused());
    EXPECT_FALSE(m_panel->GetGrid()->IsFocused()) << "the grid's cursor is unlit";
    EXPECT_FALSE(m_panel->OnNavigate(0, 2)) << "sideways from the button goes nowhere";
    m_panel->OnHoldRPadUpReleased(0);
    EXPECT_TRUE(Item(spare)->HasFlag(KyInventoryItem::kFlagSell)) << "a tap on the button unmarks nothing";
    EXPECT_TRUE(m_panel->OnNavigate(0, 0));
    EXPECT_FALSE(m_panel->IsSellButtonFocused());
    EXPECT_TRUE(m_panel->GetGrid()->IsFocused());
    EXPECT_TRUE(m_panel->OnNavigate(0, 1));
    ASSERT_TRUE(m_panel->IsSellButtonFocused());
    EXPECT_TRUE(m_panel->OnAcceptSelection(0));
    EXPECT_TRUE(m_panel->GetConfirmSell()->IsVisible()) << "accept on the button opens the sale";
    EXPECT_EQ(State(), "EditItem") << "and keeps the editor open";
    Run(3);  // the test pad is never held: the sale is let go
    EXPECT_FALSE(m_panel->GetConfirmSell()->IsVisible());

    // The pointer.
    EXPECT_TRUE(m_panel->OnNavigate(0, 0));
    Run(1);
    const KyBounds2D bounds = m_panel->GetSellButton()->GetBounds();
    ASSERT_TRUE(bounds.m_valid);
    const Math::KyVector2 centre(0.5f * (bounds.m_left + bounds.m_right), 0.5f * (bounds.m_top + bounds.m_bottom));
    const Math::KyVector2 beside(bounds.m_right + 5.0f, centre.y);
    EXPECT_TRUE(m_panel->IsPointOnSellButton(centre));
    EXPECT_FALSE(m_panel->IsPointOnSellButton(beside));
    EXPECT_TRUE(m_panel->HitTestPointer(centre));
    EXPECT_FALSE(m_panel->PressSellButton(beside));
    EXPECT_FALSE(m_panel->IsSellButtonFocused());
    EXPECT_FALSE(m_panel->ClickSellButton(beside));
    EXPECT_FALSE(m_panel->GetConfirmSell()->IsVisible());
    EXPECT_TRUE(m_panel->PressSellButton(centre));
    EXPECT_TRUE(m_panel->IsSellButtonFocused());
    EXPECT_TRUE(m_panel->ClickSellButton(centre));
    EXPECT_TRUE(m_panel->GetConfirmSell()->IsVisible()) << "a click on the button opens the sale";
    Run(3);
    // Back on the grid the mark is taken off and the button goes.
    ASSERT_TRUE(m_panel->IsSellButtonFocused());
    EXPECT_TRUE(m_panel->OnNavigate(0, 0));
    ASSERT_TRUE(m_panel->SelectListEntry(int32_t(at - entries.begin())));
    m_panel->OnHoldRPadUpReleased(0);
    EXPECT_FALSE(Item(spare)->HasFlag(KyInventoryItem::kFlagSell));
    Run(1);
    EXPECT_FALSE(m_panel->IsSellButtonShown());
    EXPECT_FALSE(m_panel->IsPointOnSellButton(centre)) << "a hidden button takes no pointer";
    // Closing the editor takes its title away.
    m_panel->OnBack(0);
    Run(1);
    EXPECT_NE(State(), "EditItem");
    EXPECT_EQ(edit->GetKindLabel(), nullptr);
    EXPECT_EQ(title->GetParent(), nullptr);
}

namespace
{
// The menus' templates as the game has them for the alien: a player control
// and the equipment display of the three hat pieces.
class AlienTemplates : public KyEntityTemplateSource
{
public:
    AlienTemplates()
    {
        KyComponentFactory::RegisterCreateFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Create);
        KyComponentFactory::RegisterCloneFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("playercontrol", &KyPlayerControlComponent::Create);
        KyComponentFactory::RegisterCloneFunction("playercontrol", &KyPlayerControlComponent::Clone);
        const std::string text = "<t><entity name='duvev'><playercontrol serial='3'/><equipmentdisplay serial='6'><items>"
                                 "<item><exportclip>duvev.hat0</exportclip><frame>1</frame></item>"
                                 "<item><exportclip>duvev.hat1</exportclip><frame>1</frame></item>"
                                 "<item><exportclip>duvev.hat2</exportclip><frame>1</frame></item>"
                                 "</items></equipmentdisplay></entity></t>";
        m_alien.CopyData(text.c_str(), text.size());
        m_layers.CreateLayers(2);
        m_camera.SetSize(20.0f, 11.25f);
        m_layers.GetLayer(1)->SetCamera(&m_camera);
        KyGameServices::Get().m_levelTemplates = this;
        KyGameServices::Get().m_layerManager = &m_layers;
    }
    ~AlienTemplates() override
    {
        KyGameServices::Get().m_levelTemplates = nullptr;
        KyGameServices::Get().m_layerManager = nullptr;
        m_layers.GetLayer(1)->SetCamera(nullptr);
        KyComponentFactory::Shutdown();
    }
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        return std::strcmp(name, "duvev") == 0 ? &m_alien : nullptr;
    }
    KyLayer* World() const { return m_layers.GetLayer(1); }

private:
    KyEntityTemplate m_alien{"duvev"};
    KyLayerManager m_layers;
    KyCameraOrthographic m_camera;
};

std::vector<uint8_t> HatFrames(const KyPlayerSetupDuvevMenuItem& alien)
{
    std::vector<uint8_t> frames;
    for (const KyEquipmentDisplayData& piece :
         alien.GetCharacter()->GetComponent<KyEquipmentDisplayComponent>()->GetItems())
        frames.push_back(piece.frame);
    return frames;
}
}  // namespace

// The setup panel's alien is drawn by the card at its "duvev" place, in the
// user's hat and gun, with the card's outline of a player hidden under it;
// it shows only with a user, a shown panel and a state that draws the card
// (and while the menu lets it: a character panel's waits for its owner), and
// gives way to the editor's item grid. The gun editor makes it try the
// cursor's gun on, with that gun's modifier among its stats, lets it fire
// when the menu allows, and leaving the editor dresses it in the worn gun
// again. The lockbox panel has none.
TEST_F(PlayerSetupPanelTest, TheUsersAlienIsDrawnAtTheCardsPlaceAndTriesOnTheCursorsItem)
{
    KyLootTestWorld world;
    KyHatData hat;
    hat.id = 7;
    hat.name = "hat7";
    hat.frame = 4;
    world.Armory()->AddHatData(hat);
    KyGunItemData* sniper = const_cast<KyGunItemData*>(Item(m_otherGun)->AsGun());
    sniper->modifier.stat = KyHash::Compute("deltareloadspeed");
    sniper->modifier.value.f = 0.25f;
    AlienTemplates templates;
    {
        KySmartPointer<Panel> lockbox = new Panel(Panel::kStartLockbox, &m_users);
        EXPECT_EQ(lockbox->GetDuvev(), nullptr);
        lockbox->Destroy();
        KySmartPointer<Panel> character = new Panel(Panel::kStartLockboxLevel, &m_users);
        ASSERT_NE(character->GetDuvev(), nullptr);
        EXPECT_FALSE(character->IsDuvevVisible()) << "a character panel's alien waits for its owner";
        character->Destroy();
    }
    Make();
    KyPlayerSetupDuvevMenuItem* alien = m_panel->GetDuvev();
    ASSERT_NE(alien, nullptr);
    ASSERT_NE(alien->GetCharacter(), nullptr);
    EXPECT_EQ(alien->GetCharacter()->GetParent(), alien->GetPrivateNode()) << "kept out of the world";
    EXPECT_EQ(templates.World()->GetChildCount(), 0);
    EXPECT_STREQ(alien->GetGunName(), "default_assault");
    EXPECT_EQ(HatFrames(*alien), std::vector<uint8_t>(3, 4)) << "the worn hat on its three pieces";
    ASSERT_EQ(State(), "SelectEquipment");

    Run(2);
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    const KyMovieClipRef place = clip->GetChildByPath("duvev");
    ASSERT_TRUE(place.IsValid()) << "the gear page has the alien's place";
    EXPECT_EQ(alien->GetDrawClip(), place.GetClip()) << "the card draws the alien at its place";
    EXPECT_TRUE(alien->IsVisible());
    EXPECT_TRUE(alien->GetCharacter()->IsVisible());
    EXPECT_FALSE(alien->IsShootEnabled());
    const auto outlineShown = [&] { return m_panel->GetPanelClip()->GetChildByPath("cardback.outline").IsVisible(); };
    ASSERT_TRUE(m_panel->GetPanelClip()->GetChildByPath("cardback.outline").IsValid());
    EXPECT_FALSE(outlineShown()) << "the outline of a player under the alien";

    // What hides it: the menu, a hidden panel, no user.
    const auto shownAfter = [&](auto&& change, auto&& undo) {
        change();
        Run(2);
        const bool shown = alien->IsVisible() || alien->GetCharacter()->IsVisible();
        undo();
        Run(2);
        EXPECT_TRUE(alien->GetCharacter()->IsVisible());
        return shown;
    };
    EXPECT_FALSE(shownAfter([&] { m_panel->SetDuvevVisible(false); }, [&] { m_panel->SetDuvevVisible(true); }));
    EXPECT_FALSE(shownAfter([&] { m_panel->SetVisible(false); }, [&] { m_panel->SetVisible(true); }));

    // The gun editor: the cursor's gun is tried on and may fire.
    m_panel->SetPreviewShootingEnabled(true);
    Gear()->Select(Panel::kSlotGun);
    m_panel->OnAcceptSelection(0);
    for (int i = 0; i < 60 && State() != "EditItem"; ++i)
        Run(1);
    ASSERT_EQ(State(), "EditItem");
    Run(1);
    EXPECT_TRUE(alien->IsShootEnabled()) << "fires while a gun is chosen";
    EXPECT_FALSE(alien->GetCharacter()->IsVisible()) << "behind the item grid";
    EXPECT_FALSE(outlineShown()) << "a seated player's card keeps no empty seat's outline behind the grid";
    const auto& entries = m_panel->GetListEntries();
    const auto sniperAt = std::find_if(entries.begin(), entries.end(),
                                       [&](const Panel::ListEntry& e) { return e.item.GetUniqueId() == m_otherGun; });
    ASSERT_NE(sniperAt, entries.end());
    const auto reload = [&] {
        float sum = 0.0f;
        for (const KyStatModifier& modifier : alien->GetStatModifiers())
            sum += modifier.stat == KyHash::Compute("deltareloadspeed") ? modifier.GetFloat() : 0.0f;
        return sum;
    };
    EXPECT_FLOAT_EQ(reload(), 0.0f);
    ASSERT_TRUE(m_panel->SelectListEntry(int32_t(sniperAt - entries.begin())));
    Run(2);
    EXPECT_STREQ(alien->GetGunName(), "sniper");
    EXPECT_FLOAT_EQ(reload(), 0.25f) << "the cursor's gun in the worn one's place";
    m_panel->SetPreviewShootingEnabled(false);
    Run(1);
    EXPECT_FALSE(alien->IsShootEnabled());
    m_panel->OnBack(0);
    for (int i = 0; i < 60 && State() != "SelectEquipment"; ++i)
        Run(1);
    EXPECT_STREQ(alien->GetGunName(), "default_assault") << "backed out: the worn gun again";
    EXPECT_FLOAT_EQ(reload(), 0.0f);
    Run(2);
    EXPECT_TRUE(alien->GetCharacter()->IsVisible()) << "the gear page again";
    EXPECT_EQ(alien->GetDrawClip(), m_panel->GetPanelClip()->GetChildByPath("duvev").GetClip());

    m_panel->ClearUser();
    Run(2);
    EXPECT_FALSE(alien->GetCharacter()->IsVisible());
    EXPECT_TRUE(outlineShown()) << "an empty card shows the outline";
}

// The editor's prompts wait for its frame to open and stand at the card's
// "favoriteprompt" and "trashprompt"; the mark for sale only where the editor
// sells (not for palettes), neither on the gear page nor while ready. The
// held button fills the sell button's ring only while something is marked,
// the fill runs down when let go and holds while the sale is being confirmed.
TEST_F(PlayerSetupPanelTest, TheActionPromptsStandAtTheirPlacesAndTheHeldButtonFillsTheSellRing)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    const int32_t spare = Add(KyInventoryItem::kHat, "", 9);
    Make();
    ASSERT_NE(m_panel->GetFavoritePrompt(), nullptr);
    ASSERT_NE(m_panel->GetMarkForSalePrompt(), nullptr);
    Run(1);
    EXPECT_FALSE(m_panel->GetFavoritePrompt()->IsVisible()) << "the gear page";
    EXPECT_FALSE(m_panel->GetMarkForSalePrompt()->IsVisible());
    {
        // The buy label stands under the gear page's buy plate.
        Math::KyVector3 at;
        m_panel->GetPanelClip()->GetChildByPath("buytext").GetWorldPosition(at);
        EXPECT_TRUE(m_panel->GetBuyLabel()->IsVisible());
        EXPECT_FLOAT_EQ(m_panel->GetBuyLabel()->GetPosition().x, at.x - m_panel->GetWorldPosition().x);
        EXPECT_FLOAT_EQ(m_panel->GetBuyLabel()->GetPosition().y, at.y - m_panel->GetWorldPosition().y);
        // The two editor prompts keep a gap of 20 beside their glyphs; others the default.
        EXPECT_FLOAT_EQ(m_panel->GetFavoritePrompt()->GetLabel()->GetPosition().x, 50.0f);
        EXPECT_FLOAT_EQ(m_panel->GetMarkForSalePrompt()->GetLabel()->GetPosition().x, 50.0f);
        EXPECT_FLOAT_EQ(m_panel->GetSelectPrompt()->GetLabel()->GetPosition().x, 45.0f);
        m_panel->GetFavoritePrompt()->SetLabelAlignment(0);
        EXPECT_FLOAT_EQ(m_panel->GetFavoritePrompt()->GetLabel()->GetPosition().x, -50.0f) << "on the left side too";
        m_panel->GetFavoritePrompt()->SetLabelAlignment(1);
        // The select glyph waits hidden at its place for the user's device;
        // the bumper glyphs stay hidden and follow the user's devices.
        m_panel->GetPanelClip()->GetChildByPath("selectprompt").GetWorldPosition(at);
        EXPECT_FALSE(m_panel->GetSelectPrompt()->IsVisible());
        EXPECT_FLOAT_EQ(m_panel->GetSelectPrompt()->GetPosition().y, at.y - m_panel->GetWorldPosition().y);
        EXPECT_EQ(m_panel->GetSelectPrompt()->GetGlyph()->GetCurrentUser(), 0);
        for (int32_t side : {0, 1})
        {
            EXPECT_FALSE(m_panel->GetBumperPrompt(side)->IsVisible()) << side;
            EXPECT_EQ(m_panel->GetBumperPrompt(side)->GetGlyph()->GetCurrentUser(), 0) << side;
        }
        EXPECT_EQ(m_panel->GetBumperPrompt(0)->GetGlyph()->GetAction(), KyHash::Compute("MenuLeftBumper"));
        EXPECT_EQ(m_panel->GetBumperPrompt(1)->GetGlyph()->GetAction(), KyHash::Compute("MenuRightBumper"));
    }

    struct Case
    {
        int32_t slot;
        bool sells;
    };
    for (const Case& c : {Case{Panel::kSlotPalette, false}, Case{Panel::kSlotHat, true}})
    {
        SCOPED_TRACE(c.slot);
        Gear()->Select(c.slot);
        m_panel->OnAcceptSelection(0);
        for (int i = 0; i < 60 && State() != "EditItem"; ++i)
            Run(1);
        ASSERT_EQ(State(), "EditItem");
        KyMovieClipObject* clip = m_panel->GetPanelClip();
        KyMovieClipRef boxes = clip->GetChildByPath("boxshapes");
        ASSERT_TRUE(boxes.IsValid());
        boxes.GotoFrame(1, false);
        if (boxes.GetTotalFrames() > 1)
        {
            Run(1);
            EXPECT_FALSE(m_panel->GetFavoritePrompt()->IsVisible()) << "the frame still opens";
        }
        boxes.GotoFrame(boxes.GetTotalFrames(), true);
        Run(1);
        const Math::KyVector3 origin = m_panel->GetWorldPosition();
        Math::KyVector3 at;
        clip->GetChildByPath("favoriteprompt").GetWorldPosition(at);
        EXPECT_TRUE(m_panel->GetFavoritePrompt()->IsVisible());
        EXPECT_FLOAT_EQ(m_panel->GetFavoritePrompt()->GetPosition().x, at.x - origin.x);
        EXPECT_FLOAT_EQ(m_panel->GetFavoritePrompt()->GetPosition().y, at.y - origin.y);
        EXPECT_EQ(m_panel->GetMarkForSalePrompt()->IsVisible(), c.sells);
        if (c.sells)
        {
            clip->GetChildByPath("trashprompt").GetWorldPosition(at);
            EXPECT_FLOAT_EQ(m_panel->GetMarkForSalePrompt()->GetPosition().x, at.x - origin.x);
        }
        if (!c.sells)
        {
            m_panel->OnBack(0);
            for (int i = 0; i < 60 && State() != "SelectEquipment"; ++i)
                Run(1);
            ASSERT_EQ(State(), "SelectEquipment");
            continue;
        }

        // The hold meter over the held button.
        KyInputActionHold& hold = m_users.Pad(0)->GetHold(KyMenuGamePad::kHoldRPadUp);
        hold.SetHoldTime(1.0f);
        // Pressed, then held half a second.
        const auto holdHalf = [&] {
            hold.Update(0.0f, true);
            hold.Update(0.5f, true);
        };
        holdHalf();
        Run(1);
        EXPECT_FLOAT_EQ(m_panel->GetSellButton()->GetHoldProgress(), 0.0f) << "nothing marked: nothing fills";
        const auto& entries = m_panel->GetListEntries();
        const auto spareAt = std::find_if(entries.begin(), entries.end(),
                                          [&](const Panel::ListEntry& e) { return e.item.GetUniqueId() == spare; });
        ASSERT_NE(spareAt, entries.end());
        ASSERT_TRUE(m_panel->SelectListEntry(int32_t(spareAt - entries.begin())));
        hold.Update(0.0f, false);
        m_panel->OnHoldRPadUpReleased(0);
        ASSERT_TRUE(Item(spare)->HasFlag(KyInventoryItem::kFlagSell));
        Run(1);
        holdHalf();
        Run(1);
        const float half = (0.5f - KyMenuHoldProgress::kDeadZone) / (1.0f - KyMenuHoldProgress::kDeadZone);
        EXPECT_NEAR(m_panel->GetSellButton()->GetHoldProgress(), half, 1e-4f);
        EXPECT_NEAR(m_panel->GetHoldMeter().GetProgress(), half, 1e-4f);
        hold.Update(0.0f, false);
        Run(1);
        EXPECT_NEAR(m_panel->GetSellButton()->GetHoldProgress(), half - kFrame * KyMenuHoldProgress::kDecayPerSecond, 1e-4f)
            << "let go: it runs down";
        // Held to the end the sale opens; the button held on through its
        // coins starts a new hold, and the full ring stays full meanwhile.
        hold.Update(0.0f, false);
        hold.Update(0.0f, true);
        hold.Update(1.0f, true);
        Run(1);
        EXPECT_FLOAT_EQ(m_panel->GetSellButton()->GetHoldProgress(), 1.0f);
        KyInputAction* button = m_users.Pad(0)->FindAction(KyInputActionNames::kMenuRPadUp);
        ASSERT_NE(button, nullptr);
        button->m_down = true;
        ASSERT_TRUE(m_panel->OnHoldRPadUpComplete(0));
        ASSERT_TRUE(m_panel->GetConfirmSell()->IsVisible());
        hold.RestartHold();
        Run(1);
        ASSERT_TRUE(m_panel->GetConfirmSell()->IsVisible());
        EXPECT_FLOAT_EQ(m_panel->GetSellButton()->GetHoldProgress(), 1.0f) << "held while the sale is confirmed";
        hold.Update(0.0f, false);
        button->m_down = false;
        Run(3);
        m_panel->SetReadyMark(true);
        Run(1);
        EXPECT_FALSE(m_panel->GetFavoritePrompt()->IsVisible()) << "locked while ready";
        EXPECT_FALSE(m_panel->GetMarkForSalePrompt()->IsVisible());
        m_panel->SetReadyMark(false);
    }
}

// Every setup layout shows the user's level on the name bar, the friendly
// fire mark and the worn relic on the status strip and the ready button;
// the button turns green once ready and its outline lights with the ready line.
TEST_F(PlayerSetupPanelTest, TheSetupLayoutsShowTheUsersLevelMarksRelicAndReadyButton)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    KyRelicData relic;
    relic.m_name = Panel::kSpecialistRelic;
    relic.m_id = KyHash(Panel::kSpecialistRelic).GetValue();
    relic.m_icon = "icon_jetpack";
    design.GetRelicLibrary()->SetRelics({relic});
    m_profile.m_lifetimeScoreLevel = 12;
    m_profile.SetFriendlyFireEnabled(true);
    m_profile.GetEquippedItems().SetRelicId(m_relic);
    Make();
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    ASSERT_NE(clip, nullptr);
    for (const char* layout : {"fullgear", "stats", "editgear", "editmutation", "away"})
    {
        SCOPED_TRACE(layout);
        m_panel->ShowLayout(layout);
        Run(1);
        for (const char* part : {"ff", "currentlevel", "mutate", "ready", "ready.selected", "buytext"})
        {
            const KyMovieClipRef ref = clip->GetChildByPath(part);
            ASSERT_TRUE(ref.IsValid()) << part;
            EXPECT_GT(ref.GetScaleX(), 0.0f) << part << " is drawn";
        }
        EXPECT_EQ(clip->GetChildByPath("ff").GetCurrentFrame(), 2);
        EXPECT_EQ(clip->GetChildByPath("currentlevel.tens").GetCurrentFrame(), 1);
        EXPECT_EQ(clip->GetChildByPath("currentlevel.ones").GetCurrentFrame(), 2);
        const KyMovieClipRef icon = clip->GetChildByPath("mutate.icon");
        ASSERT_NE(icon.GetFrameNumberFromLabel("icon_jetpack"), 0);
        EXPECT_EQ(icon.GetCurrentFrame(), icon.GetFrameNumberFromLabel("icon_jetpack"));
        EXPECT_EQ(clip->GetChildByPath("mutate.selected").GetCurrentFrame(), 2);
        EXPECT_EQ(clip->GetChildByPath("buy.selected").GetCurrentFrame(), 2);
    }
    // No relic worn: the icon's last frame (none); friendly fire off: frame 1.
    m_profile.GetEquippedItems().SetRelicId(-1);
    m_profile.SetFriendlyFireEnabled(false);
    m_panel->ShowLayout("fullgear");
    Run(1);
    const KyMovieClipRef icon = clip->GetChildByPath("mutate.icon");
    EXPECT_EQ(icon.GetCurrentFrame(), icon.GetTotalFrames());
    EXPECT_EQ(clip->GetChildByPath("ff").GetCurrentFrame(), 1);

    struct Case
    {
        bool highlight, ready;
        uint16_t button, outline;
    };
    for (const Case& c : {Case{false, false, 1, 2}, Case{true, false, 1, 1}, Case{true, true, 2, 2},
                          Case{false, true, 2, 2}})
    {
        SCOPED_TRACE(testing::Message() << c.highlight << c.ready);
        // The gear page lights the button while its cursor is on it.
        Gear()->Select(c.highlight ? Panel::kSlotReady : Panel::kSlotHat);
        m_panel->SetReadyMark(c.ready);
        Run(1);
        EXPECT_EQ(clip->GetChildByPath("ready").GetCurrentFrame(), c.button);
        EXPECT_EQ(clip->GetChildByPath("ready.selected").GetCurrentFrame(), c.outline);
    }
    m_panel->SetReadyMark(false);
    KyGameDesignData::SetInstance(nullptr);
}

// The gear page offers the statistics page on every slot (its prompt on the
// frame's heading band covers none of them), and the statistics page offers
// the loadout under its title.
TEST_F(PlayerSetupPanelTest, TheGearAndStatisticsPagesOfferEachOther)
{
    Make();
    ASSERT_EQ(State(), "SelectEquipment");
    KyMenuItemButtonHelp* stats = m_panel->GetShowStatsPrompt();
    KyMenuItemButtonHelp* loadout = m_panel->GetShowLoadoutPrompt();
    ASSERT_NE(stats, nullptr);
    ASSERT_NE(loadout, nullptr);
    ASSERT_NE(m_panel->GetStatsLabel(), nullptr);
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    Gear()->Select(Panel::kSlotHat);
    Run(1);
    Math::KyVector3 at;
    clip->GetChildByPath("selectprompt").GetWorldPosition(at);
    EXPECT_TRUE(stats->IsVisible());
    EXPECT_FLOAT_EQ(stats->GetPosition().y, at.y - m_panel->GetWorldPosition().y);
    EXPECT_EQ(stats->GetGlyph()->GetAction(), KyHash::Compute("MenuRightBumper"));
    EXPECT_EQ(stats->GetGlyph()->GetCurrentUser(), 0);
    EXPECT_FLOAT_EQ(stats->GetLabel()->GetPosition().x, 50.0f) << "a gap of 20 beside the glyph";
    EXPECT_FALSE(loadout->IsVisible());
    EXPECT_FALSE(m_panel->GetStatsLabel()->IsVisible());
    Unlock("relic");
    Gear()->Select(Panel::kSlotRelic);
    Run(1);
    EXPECT_TRUE(stats->IsVisible()) << "on the relic slot";

    ASSERT_TRUE(m_panel->OnRightBumper(0));
    for (int i = 0; i < 30 && State() != "ShowStats"; ++i)
        Run(1);
    ASSERT_EQ(State(), "ShowStats");
    Run(1);
    EXPECT_FALSE(stats->IsVisible());
    EXPECT_TRUE(loadout->IsVisible());
    EXPECT_FLOAT_EQ(loadout->GetPosition().y, at.y - m_panel->GetWorldPosition().y);
    EXPECT_FLOAT_EQ(loadout->GetLabel()->GetPosition().x, 50.0f);
    float x = 0.0f;
    float y = 0.0f;
    clip->GetChildByPath("line0").GetPosition(x, y);
    EXPECT_TRUE(m_panel->GetStatsLabel()->IsVisible());
    EXPECT_FLOAT_EQ(m_panel->GetStatsLabel()->GetPosition().x, x);
    EXPECT_FLOAT_EQ(m_panel->GetStatsLabel()->GetPosition().y, y);
    m_panel->SetUser(-1);
    Run(2);
    EXPECT_FALSE(loadout->IsVisible()) << "no user";
    EXPECT_FALSE(m_panel->GetStatsLabel()->IsVisible());
}

// The user's name scrolls in its box centred on the name bar; an empty slot
// shows none.
TEST_F(PlayerSetupPanelTest, TheUsersNameScrollsInItsBoxOnTheNameBar)
{
    ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
    Make();
    KyMenuItemMarqueeLabel* name = m_panel->GetNameLabel();
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->IsVisible()) << "no name yet";
    m_panel->SetUserName("ABABABABABABABABAB");
    Run(1);
    ASSERT_TRUE(name->IsVisible());
    Math::KyVector3 at;
    m_panel->GetPanelClip()->GetChildByPath("username").GetWorldPosition(at);
    EXPECT_FLOAT_EQ(name->GetPosition().x, at.x - m_panel->GetWorldPosition().x + 62.0f);
    EXPECT_FLOAT_EQ(name->GetPosition().y, at.y - m_panel->GetWorldPosition().y);
    EXPECT_NEAR(name->GetPosition().x, 0.0f, 0.5f) << "the box is centred on the card";
    EXPECT_STREQ(name->GetLabel()->GetText(), "ABABABABABABABABAB");
    // The menu's entities tick the box as the game does.
    KyMenuItemMarquee* box = name->GetMarquee();
    box->Tick(kFrame);
    const float start = box->GetCurrentOffset();
    EXPECT_GT(start, 0.0f) << "a long name starts at its left end";
    for (int i = 0; i < 240; ++i)
        box->Tick(kFrame);
    EXPECT_LT(box->GetCurrentOffset(), start) << "a long name scrolls";
    m_panel->SetUser(-1);
    Run(1);
    EXPECT_FALSE(name->IsVisible());
    m_panel->Destroy();
    m_panel = nullptr;
    KyMenuTestFonts::Release();
}

// An empty slot a person of this machine may take shows the glyph of the
// input that joins now, as the join monitor offers it; a slot waiting for
// another machine's player shows none.
TEST_F(PlayerSetupPanelTest, AnEmptySlotShowsTheJoinGlyphTheJoinMonitorOffers)
{
    KyMiniMapTestGame game;
    KyGameUserJoinMonitor joins(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    game.m_joinMonitor = &joins;
    m_panel = new Panel(Panel::kStartSetup, &m_users);
    m_panel->SetScreenActive(true);
    Run(2);
    KyMovieClipObject* clip = m_panel->GetPanelClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->IsCurrentFrameLabel("none"));
    KyMenuItemButtonHelp* prompt = m_panel->GetJoinPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->IsVisible());
    Math::KyVector3 at;
    clip->GetChildByPath("joinprompt").GetWorldPosition(at);
    EXPECT_FLOAT_EQ(prompt->GetPosition().x, at.x - m_panel->GetWorldPosition().x);
    EXPECT_FLOAT_EQ(prompt->GetPosition().y, at.y - m_panel->GetWorldPosition().y);
    EXPECT_FLOAT_EQ(prompt->GetScale().x, 0.75f);
    EXPECT_EQ(prompt->GetGlyph()->GetAction(), KyHash::Compute("MenuSelect")) << "the keyboard's select first";
    // No user holds a keyboard: the monitor offers the pads' join button.
    joins.Tick(0.1f);
    ASSERT_EQ(joins.GetJoinPromptAction(), KyHash::Compute("MenuJoinGame"));
    Run(1);
    EXPECT_EQ(prompt->GetGlyph()->GetAction(), KyHash::Compute("MenuJoinGame"));
    EXPECT_TRUE(clip->GetChildByPath("emptytext").IsValid()) << "the empty slot's text has its place";

    m_panel->SetEmptyText("standby");
    Run(1);
    EXPECT_TRUE(clip->IsCurrentFrameLabel("standby"));
    EXPECT_FALSE(prompt->IsVisible()) << "another machine's player comes here";
    m_panel->SetEmptyText("none");
    Run(1);
    EXPECT_TRUE(prompt->IsVisible());
    m_panel->SetUser(0);
    Run(2);
    EXPECT_FALSE(clip->IsCurrentFrameLabel("none"));
    EXPECT_FALSE(prompt->IsVisible()) << "a seated user";
    game.m_joinMonitor = nullptr;
}

// A character panel (the lockbox level's, the relic choice's) puts the worn
// and the tried-on hat on the user's player character in the level as well,
// and the worn one back when the editor closes; a setup panel leaves the
// player character alone.
TEST_F(PlayerSetupPanelTest, ACharacterPanelDressesTheUsersPlayerCharacterToo)
{
    KyLootTestWorld world;
    for (uint32_t id : {7u, 9u})
    {
        KyHatData hat;
        hat.id = id;
        hat.name = id == 7 ? "hat7" : "hat9";
        hat.frame = uint8_t(id);
        world.Armory()->AddHatData(hat);
    }
    const int32_t spare = Add(KyInventoryItem::kHat, "", 9);
    AlienTemplates templates;
    KyGameEntityUtils::ClearPlayerCharacters();
    KySmartPointer<KyEntity> player = new KyEntity();
    ASSERT_TRUE(templates.FindTemplate("duvev")->PopulateEntity(player.Get()));
    player->InitializeComponents();
    player->GetComponent<KyPlayerControlComponent>()->AssignUser(0);
    ASSERT_EQ(KyGameEntityUtils::GetPlayerEntityHandle(0).Get(), player.Get());
    const auto frames = [&] {
        std::vector<uint8_t> out;
        for (const KyEquipmentDisplayData& piece : player->GetComponent<KyEquipmentDisplayComponent>()->GetItems())
            out.push_back(piece.frame);
        return out;
    };
    const std::vector<uint8_t> bare = frames();

    Make(Panel::kStartSetup);
    EXPECT_EQ(frames(), bare) << "a setup panel: the player character is not touched";
    m_panel->Destroy();
    m_panel = nullptr;

    Make(Panel::kStartLockboxLevel);
    EXPECT_EQ(frames(), std::vector<uint8_t>(3, 7)) << "the worn hat";
    for (int i = 0; i < 60 && State() != "SelectEquipment"; ++i)
        Run(1);
    Gear()->Select(Panel::kSlotHat);
    m_panel->OnAcceptSelection(0);
    for (int i = 0; i < 60 && State() != "EditItem"; ++i)
        Run(1);
    ASSERT_EQ(State(), "EditItem");
    const auto& entries = m_panel->GetListEntries();
    const auto spareAt = std::find_if(entries.begin(), entries.end(),
                                      [&](const Panel::ListEntry& e) { return e.item.GetUniqueId() == spare; });
    ASSERT_NE(spareAt, entries.end());
    ASSERT_TRUE(m_panel->SelectListEntry(int32_t(spareAt - entries.begin())));
    Run(1);
    EXPECT_EQ(frames(), std::vector<uint8_t>(3, 9)) << "the cursor's hat tried on";
    m_panel->OnBack(0);
    for (int i = 0; i < 60 && State() == "EditItem"; ++i)
        Run(1);
    EXPECT_EQ(frames(), std::vector<uint8_t>(3, 7)) << "the worn one again";
    m_panel->Destroy();
    m_panel = nullptr;
    player->Destroy();
}

namespace
{
// The players' palette group with one palette "red", its primary colour red.
std::string RedPaletteLibrary()
{
    return "<library><config><palettegroups><palettegroup name=\"duvev\"><palettes><palette name=\"red\">"
           "<colors><color>#FF0000FF</color></colors></palette></palettes><tags><tag><id>" +
           std::to_string(KyHash::Compute("Primary Color")) +
           "</id><index>0</index></tag></tags></palettegroup></palettegroups></config></library>";
}

// The trade-show lights as the game wires them: the palette handle the
// message points to goes to the LED controller as a palette key.
struct PanelLights
{
    int32_t HandleMessage(KyEntityMessage& message)
    {
        const KyPaletteHandle* palette = message.GetPointerArgument<KyPaletteHandle>();
        const KyVxaPaletteKey key = palette != nullptr ? KyVxaPaletteKey(palette->groupHash, palette->paletteHash)
                                                       : KyVxaPaletteKey();
        return controller.HandleMessage(message.GetId(), palette != nullptr ? &key : nullptr);
    }
    KyLEDController controller;
};
}  // namespace

// The worn palette tints the panel's drawing; on the trade-show machine
// user 0's palette also lights the stick in its primary colour, another
// user's does not, and neither does it on an ordinary machine.
TEST_F(PlayerSetupPanelTest, ThePalettePaintsThePanelAndUserZerosGoesToTheTradeShowLights)
{
    KyLootTestWorld world;
    const std::string library = RedPaletteLibrary();
    ASSERT_TRUE(KyVxaReferenceTable::GetInstance()->GetPaletteLibrary()->LoadFromText(library.c_str(), library.size()));
    KyPaletteData red;
    red.id = "pal_red";
    red.palette = "red";
    world.Armory()->AddPaletteData(red);
    KyInventoryItem* palette = const_cast<KyInventoryItem*>(Item(m_palette));
    palette->InitGun(KyInventoryItem::kPalette, "pal_red");
    palette->SetUniqueId(m_palette);
    ASSERT_NE(palette->AsPalette(), nullptr);
    AlienTemplates templates;
    PanelLights lights;
    KySmartPointer<KyEntityMessageReceiver<PanelLights>> receiver = new KyEntityMessageReceiver<PanelLights>(&lights);
    receiver->Subscribe(KyHash::Compute("InformTradeshowDuvevPalette"));

    struct Case
    {
        int32_t mode;
        int32_t user;
        bool lit;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1, 1, false}, Case{1, 0, true}})
    {
        SCOPED_TRACE(c.mode * 10 + c.user);
        KyBuildMode::Set(c.mode);
        m_users.m_users[c.user]->m_profile = &m_profile;
        m_panel = new Panel(Panel::kStartSetup, &m_users);
        m_panel->SetScreenActive(true);
        m_panel->SetUser(c.user);
        EXPECT_EQ(m_panel->GetPaletteGroup(), KyHash::Compute("duvev"));
        EXPECT_EQ(m_panel->GetPaletteHash(), KyHash::Compute("red"));
        EXPECT_EQ(lights.controller.GetQueue().size(), c.lit ? 1u : 0u);
        if (c.lit)
        {
            EXPECT_STREQ(lights.controller.GetQueue()[0].m_text.CStr(), "setstick(255,0,0)\r");
        }
        m_panel->Destroy();
        m_panel = nullptr;
        if (c.user != 0)
            m_users.m_users[c.user]->m_profile = nullptr;
    }
    receiver->Destroy();
}

namespace
{
struct PanelMouse : public KyInputDevice
{
    PanelMouse()
    {
        m_data = &m_mouse;
        SetConnected(true);
    }
    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest&) override {}
    KyMouseInputDeviceData m_mouse;
};
}  // namespace

// A pointer held on the shown mark-for-sale prompt acts as the held button:
// let go early it marks the cursor's item, held to the end it opens the sale.
TEST_F(PlayerSetupPanelTest, APointerHeldOnTheMarkForSalePromptMarksOrSells)
{
    KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
    KyLootTestWorld world;
    const int32_t spare = Add(KyInventoryItem::kHat, "", 9);
    Make();
    Gear()->Select(Panel::kSlotHat);
    m_panel->OnAcceptSelection(0);
    for (int i = 0; i < 60 && State() != "EditItem"; ++i)
        Run(1);
    ASSERT_EQ(State(), "EditItem");
    KyMovieClipRef boxes = m_panel->GetPanelClip()->GetChildByPath("boxshapes");
    boxes.GotoFrame(boxes.GetTotalFrames(), true);
    const auto& entries = m_panel->GetListEntries();
    const auto spareAt = std::find_if(entries.begin(), entries.end(),
                                      [&](const Panel::ListEntry& e) { return e.item.GetUniqueId() == spare; });
    ASSERT_NE(spareAt, entries.end());
    ASSERT_TRUE(m_panel->SelectListEntry(int32_t(spareAt - entries.begin())));
    Run(1);
    ASSERT_TRUE(m_panel->GetMarkForSalePrompt()->IsVisible());

    KyBounds2D bounds;
    ASSERT_TRUE(m_panel->GetMarkForSalePrompt()->GetBounds(bounds));
    ASSERT_TRUE(bounds.m_valid);
    // The prompt's middle on screen (menu points are screen points without a menu camera).
    Math::KyVector3 screen((bounds.m_left + bounds.m_right) * 0.5f, (bounds.m_top + bounds.m_bottom) * 0.5f, 0.0f);
    if (const KyCameraOrthographic* camera = KyMenuManager::GetInstance()->GetCamera())
    {
        KyCameraOrthographic view(*camera);
        view.SetDirty();
        view.UpdateMatrices();
        screen = view.WorldToScreen(screen);
    }
    PanelMouse mouse;
    mouse.m_mouse.SetPosition({screen.x, screen.y});
    KyInputDevice* devices[] = {&mouse};
    KyMenuGamePad* pad = m_users.Pad(0);
    pad->GetHold(KyMenuGamePad::kHoldLeftMouseButton).SetHoldTime(0.5f);
    const auto frame = [&](bool down) {
        mouse.m_mouse.SetButton(0, down);
        pad->UpdateFromDevices(kFrame, devices, 1);
        m_panel->Tick(kFrame);
    };
    frame(true);
    frame(true);
    frame(false);
    frame(false);
    EXPECT_TRUE(Item(spare)->HasFlag(KyInventoryItem::kFlagSell)) << "a short press marks";
    EXPECT_FALSE(m_panel->GetConfirmSell()->IsVisible());
    bool opened = false;
    for (int i = 0; i < 90 && !opened; ++i)
    {
        frame(true);
        opened = m_panel->GetConfirmSell()->IsVisible();
    }
    EXPECT_TRUE(opened) << "held to the end: the sale opens";
    EXPECT_TRUE(Item(spare)->HasFlag(KyInventoryItem::kFlagSell)) << "still marked";
    frame(false);
}
