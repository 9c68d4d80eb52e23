// The hideout's mothership licence terminal over its shipped "licensev3"
// clip: rows bought in order for a coin each, the licences' effects, the
// players' coin bars, and the mission start's broadcasts and countdown.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "game/menus/lockbox/KyMothershipLicenseV3SubtitleDelegate.h"
#include "game/menus/lockbox/KyReplaceClipRenderDelegate.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/data/KyArmoryLibrary.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "tests/game/menus/KyMiniMapTestSupport.h"
#include "tests/game/menus/KyNodeMapClipsSupport.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"
#include "tests/game/profile/KyEconomyTestWorld.h"

namespace
{
using Item = KyMothershipLicenseV3MenuItem;

KyMothershipPurchaseEffect Effect(const char* type, uint32_t amount = 0, const char* text = "")
{
    KyMothershipPurchaseEffect effect;
    effect.type = KyHash::Compute(type);
    effect.amount = amount;
    effect.text = text;
    effect.modifierId = KyHash::Compute("deltalockboxcount");
    effect.param0 = 2;
    return effect;
}

// Two local players with two coins each; licences for money (400 and 401),
// an extra lockbox, a boost slot and one with ten extra lockboxes.
class KyMothershipLicenseV3MenuItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyNodeMapClips::Load();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/mothership", "mothership");
        KyMovieClipHandle::NewMovieClip(m_handle, "licensev3");
        m_world = std::make_unique<KyEconomyTestWorld>(2);
        // A reward every four coins.
        m_settings.m_rewardInterval = 4;
        Add("money400", "icon_money", {Effect("addcurrency", 400)});
        Add("money401", "icon_money", {Effect("addcurrency", 401)});
        Add("lockbox", "icon_nodemap", {Effect("nodemapmodifier", 0, "+2 lockboxes")});
        Add("boost", "icon_boost", {Effect("boostslot")});
        std::vector<KyMothershipPurchaseEffect> ten(10, Effect("nodemapmodifier", 0, "one more"));
        Add("ten", "icon_nodemap", ten);
        for (int32_t i = 0; i < 2; ++i)
        {
            m_world->Profile(i).m_mothershipCoins = 2;
            m_world->Profile(i).m_currency = 0;
        }
        m_item = new Item(&m_world->Users(), &m_settings);
        m_item->AddRef();
        Item::Hooks hooks;
        hooks.object = this;
        hooks.accept = [](void* self, int32_t user) {
            static_cast<KyMothershipLicenseV3MenuItemTest*>(self)->m_accepted.push_back(user);
            return true;
        };
        hooks.startMission = [](void* self) { return static_cast<KyMothershipLicenseV3MenuItemTest*>(self)->m_start; };
        hooks.userReady = [](void* self, int32_t user) {
            static_cast<KyMothershipLicenseV3MenuItemTest*>(self)->m_ready.push_back(user);
        };
        hooks.ready = [](void* self, int32_t user) {
            return (static_cast<KyMothershipLicenseV3MenuItemTest*>(self)->m_readyUsers >> user & 1u) != 0;
        };
        hooks.broadcastNodeMap = [](void* self) { ++static_cast<KyMothershipLicenseV3MenuItemTest*>(self)->m_broadcasts; };
        hooks.coins = [](void* self, int32_t inFlight, uint64_t amount, float seconds) {
            static_cast<KyMothershipLicenseV3MenuItemTest*>(self)->m_coins.push_back({inFlight, amount, seconds});
        };
        m_item->SetHooks(hooks);
        KyMovieClipObject* node = m_handle.Get();
        ASSERT_NE(node, nullptr) << "the terminal's clip ships";
        m_item->BindScreenClip(KyMovieClipRef(node->GetClip(), node));
    }
    void TearDown() override
    {
        m_item->Destroy();
        m_item->Release();
        m_world.reset();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        m_handle.Release();
        KyNodeMapClips::Unload();
        KyEntityMgr::DestroyInstance();
    }
    void Add(const char* name, const char* icon, std::vector<KyMothershipPurchaseEffect> effects)
    {
        KyMothershipPurchaseItemV3 item;
        item.id = KyHash::Compute(name);
        item.idName = name;
        item.icon = icon;
        item.effects = std::move(effects);
        m_settings.m_purchaseItemsV3.push_back(item);
    }
    uint32_t Id(const char* name) const { return KyHash::Compute(name); }
    KyMovieClipRef Screen() const { return m_item->GetScreenClip(); }
    uint16_t RowFrame(int32_t row) const
    {
        const char* names[] = {"row0", "row1", "row2", "row3"};
        return Screen().GetChild("setup").GetChild(names[row]).GetCurrentFrame();
    }
    // A confirmed purchase as every machine makes it: the host's row.
    int32_t Buy(int32_t user)
    {
        const int32_t row = m_item->ReserveNextRow();
        EXPECT_TRUE(m_item->ApplyPurchase(user, row)) << row;
        return row;
    }
    void PostTick(float dt)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    }
    struct Coins
    {
        int32_t inFlight;
        uint64_t amount;
        float seconds;
    };

    KyMovieClipHandle m_handle;
    std::unique_ptr<KyEconomyTestWorld> m_world;
    KyMothershipCoinSettings m_settings;
    Item* m_item = nullptr;
    std::vector<int32_t> m_accepted;
    std::vector<int32_t> m_ready;
    std::vector<Coins> m_coins;
    int32_t m_broadcasts = 0;
    bool m_start = false;
    uint32_t m_readyUsers = 0;
};

// The rows are bought first to last, a coin each: a bought row shows the
// stamped card and reveals the next; a row without a known item is shown
// face down and cannot be applied; with every row bought nobody may buy and
// the host reserves nothing.
TEST_F(KyMothershipLicenseV3MenuItemTest, RowsAreBoughtInOrderForACoinEachAndShowOnTheScreen)
{
    m_item->SetLicenseOffer({Id("money400"), Id("boost"), 12345u, Id("lockbox")});
    EXPECT_EQ(RowFrame(0), Item::kRowRevealed);
    EXPECT_EQ(RowFrame(1), Item::kRowHidden);
    KyStringFixed<64> label;
    ASSERT_TRUE(Screen().FindByPath("setup.row0.icon").GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "icon_money");
    EXPECT_TRUE(m_item->CanUserPurchase(0));

    EXPECT_EQ(Buy(0), 0);
    KyGameUserProfile& buyer = m_world->Profile(0);
    EXPECT_EQ(buyer.m_mothershipCoins, 1u);
    EXPECT_EQ(buyer.m_lifetimeStats.mothershipCoinsSpent, 1u);
    EXPECT_EQ(buyer.m_lifetimeStats.mothershipCoinProgress, 1u) << "the reward track of every player";
    EXPECT_EQ(m_world->Profile(1).m_lifetimeStats.mothershipCoinProgress, 1u);
    EXPECT_EQ(m_world->Profile(1).m_mothershipCoins, 2u) << "only the buyer pays";
    EXPECT_TRUE(m_item->GetRow(0).buyerValid);
    EXPECT_EQ(RowFrame(0), Item::kRowBought);
    EXPECT_EQ(RowFrame(1), Item::kRowRevealed);

    EXPECT_EQ(Buy(0), 1);
    EXPECT_EQ(buyer.m_mothershipCoins, 0u);
    EXPECT_FALSE(m_item->CanUserPurchase(0)) << "no coin left";
    EXPECT_TRUE(m_item->CanUserPurchase(1));
    // Row 2 holds no item the settings know: the host has reserved it, no
    // machine applies it.
    EXPECT_EQ(m_item->ReserveNextRow(), 2);
    EXPECT_FALSE(m_item->ApplyPurchase(1, 2));
    EXPECT_EQ(m_world->Profile(1).m_mothershipCoins, 2u);
    EXPECT_FALSE(m_item->ApplyPurchase(1, 4));
    EXPECT_EQ(Buy(1), 3);
    EXPECT_EQ(m_item->ReserveNextRow(), -1) << "all four are bought";
    EXPECT_FALSE(m_item->CanUserPurchase(1));

    // An offer of one licence reveals only the first row; none reveals none.
    m_item->SetLicenseOffer({Id("boost")});
    EXPECT_EQ(RowFrame(0), Item::kRowRevealed);
    EXPECT_EQ(RowFrame(3), Item::kRowHidden);
    m_item->SetLicenseOffer({});
    EXPECT_EQ(RowFrame(0), Item::kRowHidden);
}

// A purchase the owner refuses (with its sound) tells on the screen why: the
// buyer holds no mothership coin, or every licence is bought already. A
// refusal for another reason (a request still pending) shows nothing.
TEST_F(KyMothershipLicenseV3MenuItemTest, ARefusedPurchaseSaysWhyOnTheScreen)
{
    Item::Hooks hooks;
    hooks.accept = [](void*, int32_t) { return false; };
    m_item->SetHooks(hooks);
    m_item->SetLicenseOffer({Id("money400"), Id("boost"), Id("lockbox"), Id("money401")});
    const struct
    {
        const char* what;
        uint32_t coins;
        int32_t bought;
        const char* status;
    } cases[] = {
        {"a coin, the request pending", 2, 0, ""},
        {"no coin", 0, 0, "ksiMothershipLicenseV3NeedCoin"},
        {"every licence bought", 2, 4, "ksiMothershipLicenseV3AllBought"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_world->Profile(0).m_mothershipCoins = c.coins;
        for (int32_t row = 0; row < c.bought; ++row)
            m_item->ReserveNextRow();
        m_item->ShowStatusMessage("", 0.0f);
        EXPECT_TRUE(m_item->OnAcceptSelection(0));
        EXPECT_STREQ(m_item->GetStatusText().CStr(), c.status);
    }
}

// A player at the terminal chooses a card with Up and Down, lit on the
// screen in each of its states, and Interact buys only the next card: a
// face-down or a bought card is refused with the reason shown. A choice on
// the card just bought moves on to the card it reveals; leaving the
// terminal drops the choice, and the cards do not move while the mission
// starts.
TEST_F(KyMothershipLicenseV3MenuItemTest, APlayerAtTheTerminalChoosesACardWithUpAndDownAndBuysOnlyTheNext)
{
    m_item->SetLicenseOffer({Id("money400"), Id("boost"), Id("lockbox"), Id("money401")});
    EXPECT_EQ(m_item->GetChosenRow(0), -1);
    m_item->AddFocusUser(0, 0);
    EXPECT_EQ(m_item->GetChosenRow(0), 0) << "the next card to buy";
    EXPECT_EQ(RowFrame(0), Item::kRowRevealedFocused);
    EXPECT_FALSE(m_item->OnNavigate(0, 0)) << "nothing above the first card";
    const struct
    {
        const char* what;
        int32_t direction;
        int32_t bought;
        int32_t chosen;
        uint16_t frame;
        const char* status;
    } cases[] = {
        {"Down to a face-down card", 1, 0, 1, Item::kRowHiddenChosen, "ksiMothershipLicenseV3InOrder"},
        {"Up to the next card", 0, 0, 0, Item::kRowRevealedFocused, ""},
        {"Up to a bought card", 0, 1, 0, Item::kRowBoughtChosen, "ksiMothershipLicenseV3RowBought"},
        {"Down to the next card", 1, 1, 1, Item::kRowRevealedFocused, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        while (m_item->GetNextRow() < c.bought)
            Buy(1);
        m_accepted.clear();
        m_item->ShowStatusMessage("", 0.0f);
        EXPECT_TRUE(m_item->OnNavigate(0, c.direction));
        EXPECT_EQ(m_item->GetChosenRow(0), c.chosen);
        EXPECT_EQ(RowFrame(c.chosen), c.frame);
        EXPECT_TRUE(m_item->OnAcceptSelection(0));
        const bool next = c.status[0] == '\0';
        EXPECT_EQ(m_accepted.size(), next ? 1u : 0u) << "only the next card goes to the owner";
        EXPECT_STREQ(m_item->GetStatusText().CStr(), c.status);
    }
    // The chosen card bought (by anyone), the choice is on the card it revealed.
    Buy(1);
    EXPECT_EQ(m_item->GetChosenRow(0), 2);
    EXPECT_EQ(RowFrame(1), Item::kRowBought);
    EXPECT_EQ(RowFrame(2), Item::kRowRevealedFocused);
    EXPECT_TRUE(m_item->OnNavigate(0, 1));
    EXPECT_FALSE(m_item->OnNavigate(0, 1)) << "nothing below the last card";
    EXPECT_EQ(m_item->GetChosenRow(0), 3);
    m_item->RemoveFocusUser(0);
    EXPECT_EQ(m_item->GetChosenRow(0), -1);
    EXPECT_EQ(RowFrame(3), Item::kRowHidden) << "no longer lit";
    m_item->AddFocusUser(0, 0);
    m_item->StartMission();
    EXPECT_FALSE(m_item->OnNavigate(0, 0));
    EXPECT_EQ(m_item->GetChosenRow(0), 2);
}

// Money goes to every player with a coin burst (2 s up to 400, 4 s above);
// a node-map modifier is kept for the next map with a bonus icon (four at
// most); a boost slot opens the buyer's second slot; a licence's effects
// beyond eight are not applied.
TEST_F(KyMothershipLicenseV3MenuItemTest, ALicencesEffectsApplyOnceAndShow)
{
    m_world->Profile(0).m_mothershipCoins = 99;
    m_item->SetLicenseOffer({Id("money400"), Id("money401"), Id("lockbox"), Id("boost")});
    Buy(0);
    EXPECT_EQ(m_world->Profile(0).m_currency, 400u);
    EXPECT_EQ(m_world->Profile(1).m_currency, 400u);
    EXPECT_STREQ(m_item->GetStatusText().CStr(), "ksiLicenseMenuAddingCurrency");
    Buy(1);
    EXPECT_EQ(m_world->Profile(1).m_currency, 801u);
    ASSERT_EQ(m_coins.size(), 2u);
    EXPECT_EQ(m_coins[0].inFlight, 1);
    EXPECT_FLOAT_EQ(m_coins[0].seconds, 2.0f);
    EXPECT_EQ(m_coins[1].inFlight, 2);
    EXPECT_EQ(m_coins[1].amount, 401u);
    EXPECT_FLOAT_EQ(m_coins[1].seconds, 4.0f);
    for (int32_t i = 0; i < 75; ++i)
        PostTick(1.0f / 30.0f);
    EXPECT_EQ(m_item->GetCoinsInFlight(), 1) << "the first burst is over after 2 s";
    EXPECT_TRUE(m_item->GetStatusText().IsEmpty()) << "and the status line with it";

    Buy(0);
    std::vector<Item::NodeMapModifier> modifiers;
    m_item->GetNodeMapModifiers(modifiers);
    ASSERT_EQ(modifiers.size(), 1u);
    EXPECT_EQ(modifiers[0].modIdHash, KyHash::Compute("deltalockboxcount"));
    EXPECT_EQ(modifiers[0].param0, 2);
    EXPECT_EQ(m_item->GetBonusIconCount(), 1);
    EXPECT_TRUE(Screen().FindByPath("minimap.bonusbox0").IsVisible());

    // Both players hold their first boost slot.
    for (int32_t i = 0; i < 2; ++i)
        KyGameUserProfileUtils::UnlockBoostSlot(m_world->Profile(i), 0);
    ASSERT_TRUE(m_world->Profile(0).IsBoostSlotLocked(1));
    Buy(0);
    EXPECT_FALSE(m_world->Profile(0).IsBoostSlotLocked(1)) << "the buyer's second boost slot";
    EXPECT_TRUE(m_world->Profile(1).IsBoostSlotLocked(1));

    // Ten effects: eight apply. Four offers of the modifier licence show
    // four bonus icons, the fifth none.
    m_item->SetLicenseOffer({Id("ten"), Id("lockbox"), Id("lockbox"), Id("lockbox")});
    for (int32_t i = 0; i < 4; ++i)
        Buy(0);
    modifiers.clear();
    m_item->GetNodeMapModifiers(modifiers);
    EXPECT_EQ(modifiers.size(), 1u + 8u + 3u);
    EXPECT_EQ(m_item->GetBonusIconCount(), 4);
}

// A player's coin bar: frame 99 empty to 1 full, by the progress towards his
// next reward; the present players get the first monitors.
TEST_F(KyMothershipLicenseV3MenuItemTest, EachPlayersMonitorShowsHisProgressTowardsTheNextReward)
{
    struct Case
    {
        uint64_t progress, span;
        uint16_t frame;
    };
    for (const Case& c : {Case{0, 0, 99}, Case{0, 4, 99}, Case{4, 4, 1}, Case{9, 4, 1}, Case{2, 4, 50}, Case{1, 4, 74}})
        EXPECT_EQ(Item::CoinBarFrame(c.progress, c.span), c.frame) << c.progress << "/" << c.span;

    EXPECT_EQ(m_item->FindMonitor(0), 0);
    EXPECT_EQ(m_item->FindMonitor(1), 1);
    EXPECT_EQ(m_item->FindMonitor(2), -1) << "nobody plays as user 2";
    EXPECT_EQ(Screen().GetChild("monitor0").GetCurrentFrame(), Item::kMonitorPresent);
    EXPECT_EQ(Screen().GetChild("monitor2").GetCurrentFrame(), Item::kMonitorGone);
    const KyMovieClipRef bar = Screen().GetChild("monitor0").GetChild("player.coin.bar");
    ASSERT_FALSE(bar.IsEmpty());
    EXPECT_EQ(bar.GetCurrentFrame(), 99);
    // The first reward, at four coins, the second boost slot.
    m_settings.m_customRewards = {{4, KyMothershipCoinCustomReward::kSecondBoostSlot}};
    m_item->SetLicenseOffer({Id("money400"), Id("boost")});
    Buy(0);
    EXPECT_EQ(m_item->GetMonitor(0).span, 4u) << "a reward every four coins";
    EXPECT_EQ(m_item->GetMonitor(0).rewardKind, KyMothershipCoinCustomReward::kSecondBoostSlot);
    EXPECT_EQ(m_item->GetMonitor(1).progress, 1u) << "the other player's track advanced too";
    EXPECT_EQ(bar.GetCurrentFrame(), 74);

    // A granted reward plays on the player's monitor until its flash ends;
    // a user without a monitor shows nothing.
    m_item->ShowMonitorReward(2, KyMothershipCoinCustomReward::kSecondBoostSlot, nullptr);
    EXPECT_EQ(Screen().GetChild("monitor2").GetCurrentFrame(), Item::kMonitorGone);
    m_item->ShowMonitorReward(1, KyMothershipCoinCustomReward::kSecondBoostSlot, nullptr);
    EXPECT_EQ(m_item->GetMonitor(1).state, Item::kMonitorReward);
    EXPECT_EQ(Screen().GetChild("monitor1").GetCurrentFrame(), Item::kMonitorReward);
    EXPECT_EQ(m_item->GetMonitor(0).state, Item::kMonitorPresent);
    PostTick(1.0f / 30.0f);
    EXPECT_EQ(m_item->GetMonitor(1).state, Item::kMonitorReward) << "its flash still plays";
    for (int32_t i = 0; i < 30 && m_item->GetMonitor(1).state == Item::kMonitorReward; ++i)
    {
        KyMovieClipObject::SetClipStepAdvance();
        m_handle.Get()->Tick(1.0f / 30.0f);
        KyMovieClipObject::SetClipStepNone();
        PostTick(1.0f / 30.0f);
    }
    EXPECT_EQ(m_item->GetMonitor(1).state, Item::kMonitorPresent);
}

// The group starts the mission: the host broadcasts its node map 0.2 s
// later and every 2 s; once the node map is in, a second's delay and four
// half-second steps of countdown, then every local player is ready on every
// tick. Input is swallowed meanwhile.
TEST_F(KyMothershipLicenseV3MenuItemTest, TheMissionStartBroadcastsCountsDownAndReadiesTheLocalPlayers)
{
    m_item->SetLicenseOffer({Id("money400")});
    PostTick(0.1f);
    EXPECT_FALSE(m_item->IsMissionStarting());
    // The set-up's title is drawn on its clip; the ready lines wait.
    const KyMovieClipRef title = Screen().FindByPath("setup.title");
    ASSERT_FALSE(title.IsEmpty());
    EXPECT_EQ(m_item->GetTitleDelegate()->GetOwnerClip(), title.GetClip());
    EXPECT_EQ(m_item->GetTitleDelegate()->GetTextKey(), KyHash("ksiMothershipLicenseV3MissionSetup"));
    EXPECT_EQ(m_item->GetReadyDelegate()->GetOwnerClip(), nullptr);
    EXPECT_TRUE(m_item->OnAcceptSelection(1));
    EXPECT_EQ(m_accepted, std::vector<int32_t>{1});
    m_start = true;
    PostTick(0.1f);
    ASSERT_TRUE(m_item->IsMissionStarting());
    EXPECT_FALSE(m_item->IsShowingReady());
    EXPECT_EQ(Screen().GetCurrentFrame(), 1) << "the shop until the countdown ends";
    EXPECT_EQ(Screen().FindByPath("minimap.boss").GetCurrentFrame(), Item::kBossUnknownFrame)
        << "no playlist names the coming boss";
    EXPECT_EQ(Screen().GetChild("monitor0").GetCurrentFrame(), Item::kMonitorMissionStarting);
    EXPECT_FALSE(m_item->CanUserPurchase(0));
    m_item->OnAcceptSelection(0);
    EXPECT_EQ(m_accepted.size(), 1u) << "swallowed";
    EXPECT_EQ(m_broadcasts, 0);
    PostTick(0.05f);
    EXPECT_EQ(m_broadcasts, 0);
    PostTick(0.06f);
    EXPECT_EQ(m_broadcasts, 1) << "0.2 s after the start";
    PostTick(2.0f);
    EXPECT_EQ(m_broadcasts, 2);

    for (int32_t i = 0; i < 60; ++i)
        PostTick(0.1f);
    EXPECT_TRUE(m_ready.empty()) << "no countdown before the node map";
    m_item->OnNodeMapInfo(KyGameUserNodeMapInfo());
    for (int32_t i = 0; i < 25; ++i)
        PostTick(0.1f);
    EXPECT_FALSE(m_item->IsCountdownDone());
    EXPECT_GE(m_item->GetCountdownStep(), 3);
    for (int32_t i = 0; i < 10; ++i)
        PostTick(0.1f);
    EXPECT_TRUE(m_item->IsCountdownDone());
    // The screen's ready state with its two lines.
    EXPECT_TRUE(m_item->IsShowingReady());
    EXPECT_EQ(Screen().GetCurrentFrame(), 2);
    EXPECT_STREQ(m_item->GetNextMissionText().CStr(), "ksiMothershipLicenseNextMission");
    EXPECT_STREQ(m_item->GetReadyText().CStr(), "ksiMothershipLicenseReady");
    EXPECT_TRUE(m_item->GetSubtitleLines().empty());
    EXPECT_EQ(m_item->GetTitleDelegate()->GetOwnerClip(), nullptr) << "the title gives way";
    struct Line
    {
        const KyScreenFontRenderDelegate* text;
        const char* path;
        const char* key;
    };
    for (const Line& line : {Line{m_item->GetNextMissionDelegate(), "nextmission", "ksiMothershipLicenseNextMission"},
                             Line{m_item->GetReadyDelegate(), "ready", "ksiMothershipLicenseReady"}})
    {
        const KyMovieClipRef at = Screen().FindByPath(line.path);
        ASSERT_FALSE(at.IsEmpty()) << line.path;
        EXPECT_EQ(line.text->GetOwnerClip(), at.GetClip()) << line.path;
        EXPECT_EQ(line.text->GetTextKey(), KyHash(line.key)) << line.path;
    }
    m_ready.clear();
    PostTick(0.1f);
    EXPECT_EQ(m_ready, (std::vector<int32_t>{0, 1}));
    m_world->Users().m_host = false;
    const int32_t broadcasts = m_broadcasts;
    PostTick(2.5f);
    EXPECT_EQ(m_broadcasts, broadcasts) << "a client never broadcasts";
}
// The subtitle under the title, drawn on "setup.subtitle": the purchase
// prompt, a bought licence's status line for its time, and once the
// mission starts the bought licences' node-map effects, the row the
// countdown stands on highlighted; the ready screen takes it away.
TEST_F(KyMothershipLicenseV3MenuItemTest, TheSubtitleShowsThePromptAStatusAndTheHighlightedEffectsOfTheCountdown)
{
    const Item::SubtitleDelegate* subtitle = m_item->GetSubtitleDelegate();
    ASSERT_NE(subtitle, nullptr);
    const KyMovieClipRef at = Screen().FindByPath("setup.subtitle");
    ASSERT_FALSE(at.IsEmpty());
    EXPECT_EQ(subtitle->GetOwnerClip(), at.GetClip());
    auto lines = [&] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < subtitle->GetLineCount(); ++i)
            out.push_back(subtitle->GetLine(i));
        return out;
    };
    EXPECT_EQ(lines(), std::vector<std::string>{"ksiMothershipLicenseV3PurchasePrompt"});
    EXPECT_EQ(subtitle->GetColor(), 0xD8B4FFFFu);
    EXPECT_EQ(subtitle->GetHighlightColor(), 0xFFFF00FFu);
    EXPECT_FLOAT_EQ(subtitle->GetLineSpacing(), 16.0f);

    m_world->Profile(0).m_mothershipCoins = 9;
    m_item->SetLicenseOffer({Id("money400"), Id("lockbox"), Id("ten"), Id("lockbox")});
    Buy(0);
    EXPECT_EQ(lines(), std::vector<std::string>{"ksiLicenseMenuAddingCurrency"});
    for (int32_t i = 0; i < 70; ++i)
        PostTick(1.0f / 30.0f);
    EXPECT_EQ(lines(), std::vector<std::string>{"ksiMothershipLicenseV3PurchasePrompt"}) << "after 2 s";

    for (int32_t i = 0; i < 3; ++i)
        Buy(0);
    m_start = true;
    PostTick(0.1f);
    EXPECT_EQ(subtitle->GetLineCount(), 0) << "the mission starts";
    m_item->OnNodeMapInfo(KyGameUserNodeMapInfo());
    // Row 1's effect, the first eight of row 2's ten, row 3's.
    std::vector<std::string> effects = {"+2 lockboxes"};
    effects.insert(effects.end(), 8, "one more");
    effects.push_back("+2 lockboxes");
    EXPECT_EQ(lines(), effects);
    EXPECT_EQ(subtitle->GetHighlightedLine(), -1);
    // 1 s of start delay, then a 2 s step for each row with effects (a tick
    // either way, as the steps add up the ticks' times); within
    // its step a row's effects take their turns, each for 2 s over the
    // number of the row's effects (row 2's ten: 0.2 s), the last staying.
    std::vector<std::pair<int32_t, float>> turns = {{subtitle->GetHighlightedLine(), 0.0f}};
    float elapsed = 0.0f;
    for (int32_t i = 0; i < 160 && !m_item->IsShowingReady(); ++i)
    {
        PostTick(0.05f);
        elapsed += 0.05f;
        const int32_t line = subtitle->GetHighlightedLine();
        if (turns.back().first != line)
            turns.push_back({line, elapsed});
    }
    std::vector<int32_t> order;
    for (const auto& turn : turns)
        order.push_back(turn.first);
    EXPECT_EQ(order, (std::vector<int32_t>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}));
    ASSERT_EQ(turns.size(), 12u);
    EXPECT_NEAR(turns[1].second, 1.0f, 0.11f) << "after the start delay";
    EXPECT_NEAR(turns[2].second, 3.0f, 0.11f) << "row 1's step";
    for (size_t k = 3; k <= 9; ++k)
        EXPECT_NEAR(turns[k].second - turns[k - 1].second, 0.2f, 0.06f) << k;
    EXPECT_NEAR(turns[10].second, 5.0f, 0.11f) << "row 2's step, its last effect held to the end";
    EXPECT_NEAR(turns[11].second, 7.0f, 0.11f);
    for (int32_t i = 0; i < 20 && !m_item->IsShowingReady(); ++i)
        PostTick(0.1f);
    ASSERT_TRUE(m_item->IsShowingReady());
    EXPECT_EQ(subtitle->GetOwnerClip(), nullptr);
    EXPECT_EQ(subtitle->GetHighlightedLine(), -1);

    // More lines than it holds: the first sixteen.
    std::vector<KyStringFixed<64>> many(20, KyStringFixed<64>("line"));
    const_cast<Item::SubtitleDelegate*>(subtitle)->SetLines(many);
    EXPECT_EQ(subtitle->GetLineCount(), Item::kMaxSubtitleLines);
}

// The minimap's boss sign names the boss of the host's map by its sign's
// label in the shipped clip (frame 6 while no boss is known or the boss has
// no sign), over the bar of the host's boss mission number (1 when none,
// at most 100).
TEST_F(KyMothershipLicenseV3MenuItemTest, TheBossSignShowsTheHostMapsBossAndItsMissionNumber)
{
    KyMiniMapTestGame game;  // bosses 0 and 1 without a sign, boss 2's "boss3"
    struct Case
    {
        int32_t missions;
        uint16_t sign;
        uint16_t mission;
    };
    for (const Case& c : {Case{-1, 6, 1}, Case{0, 6, 1}, Case{2, 3, 3}, Case{1, 6, 2}, Case{400, 0, 100}})
    {
        m_world->Profile(0).GetNodeMapInfo().m_bossMissionInfo = {c.missions, 5};
        m_item->RefreshBossMission();
        const KyMovieClipRef boss = Screen().FindByPath("minimap.boss");
        ASSERT_FALSE(boss.IsEmpty());
        if (c.sign != 0)
        {
            EXPECT_EQ(boss.GetCurrentFrame(), c.sign) << c.missions;
        }
        EXPECT_EQ(boss.GetChild("mission").GetCurrentFrame(), c.mission) << c.missions;
    }
    // Each boss of the shipped cycle has its sign.
    KyMovieClipRef boss = Screen().FindByPath("minimap.boss");
    for (const char* sign : {"boss1", "boss2", "boss3", "boss4", "boss5", "boss6", "boss7"})
    {
        boss.GotoFrame(Item::kBossUnknownFrame, true);
        boss.GotoLabel(sign, true);
        EXPECT_NE(boss.GetCurrentFrame(), Item::kBossUnknownFrame) << sign;
    }
}

// A player the owner reports ready wears the ready mark over his alien: it
// pops in once and rests on its last frame, and goes when he is no longer
// ready. A player without an alien wears none.
TEST_F(KyMothershipLicenseV3MenuItemTest, AReadyPlayersAlienWearsTheCheckmarkUntilHeIsNoLongerReady)
{
    auto* alien = new KyEntity();
    KyGameEntityUtils::RegisterPlayerCharacter(alien->GetHandle());
    KyGameEntityUtils::SetPlayerCharacterSlot(alien->GetHandle(), 0);
    const int32_t first = m_item->FindMonitor(0);
    const int32_t second = m_item->FindMonitor(1);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    KyMovieClipObject* mark = m_item->GetCheckmark(first);
    ASSERT_NE(mark, nullptr) << "the mark's clip ships";
    PostTick(0.1f);
    EXPECT_EQ(mark->GetParent(), nullptr) << "nobody ready yet";

    m_readyUsers = 0x3u;
    PostTick(0.1f);
    EXPECT_EQ(mark->GetParent(), alien);
    EXPECT_EQ(m_item->GetCheckmark(second)->GetParent(), nullptr) << "user 1 has no alien";
    const KyMovieClipRef clip(mark->GetClip(), mark);
    EXPECT_TRUE(clip.IsPlaying());
    for (int32_t i = 0; i < 12; ++i)
    {
        KyMovieClipObject::SetClipStepAdvance();
        alien->Tick(1.0f / 30.0f);
        KyMovieClipObject::SetClipStepNone();
        PostTick(1.0f / 30.0f);
    }
    EXPECT_EQ(clip.GetCurrentFrame(), clip.GetTotalFrames());
    EXPECT_FALSE(clip.IsPlaying()) << "it rests on its last frame";
    EXPECT_EQ(mark->GetParent(), alien) << "still ready: not played again";

    m_readyUsers = 0x2u;
    PostTick(0.1f);
    EXPECT_EQ(mark->GetParent(), nullptr);
    KyGameEntityUtils::ClearPlayerCharacters();
    alien->Destroy();
}
}  // namespace

// A bought row shows its buyer's head at its "headpreview" place, wearing
// his hat (frame 1 without one) and in his palette; a row not bought shows
// none, and the head follows the buyer's look while the row stays bought.
TEST_F(KyMothershipLicenseV3MenuItemTest, ABoughtRowShowsItsBuyersHeadWearingHisHat)
{
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/hud", "hud");
    KyHatData tall;
    tall.id = 7;
    tall.name = "hat7";
    tall.frame = 3;
    m_world->Loot().Armory()->AddHatData(tall);
    KyGameUserProfile& buyer = m_world->Profile(1);
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 7);
    hat.SetUniqueId(71);
    ASSERT_TRUE(buyer.GetInventory().AddHat(hat));
    buyer.GetEquippedItems().SetHatId(71);
    m_item->SetLicenseOffer({Id("money400"), Id("lockbox"), Id("ten"), Id("lockbox")});
    for (int32_t row = 0; row < Item::kRowCount; ++row)
        EXPECT_EQ(m_item->GetHeadPreview(row), nullptr) << row;

    ASSERT_EQ(Buy(1), 0);
    PostTick(0.01f);
    const KyReplaceClipRenderDelegate* head = m_item->GetHeadPreview(0);
    ASSERT_NE(head, nullptr) << "the bought row shows its buyer";
    const KyMovieClipRef place = Screen().FindByPath("setup.row0.headpreview");
    ASSERT_FALSE(place.IsEmpty()) << "the row's place ships";
    EXPECT_EQ(head->GetOwnerClip(), place.GetClip());
    ASSERT_NE(head->GetClip(), nullptr);
    EXPECT_FLOAT_EQ(head->GetClip()->GetScale().x, 0.45f);
    EXPECT_EQ(head->GetClip()->FindDescendantByName("duvev.hat0").GetCurrentFrame(), 3) << "his hat";
    KyPaletteHandle palette;
    KyGameUserProfileUtils::GetEquippedPaletteHandle(palette, &buyer);
    EXPECT_EQ(head->GetPalette().m_groupKey, palette.groupHash);
    EXPECT_EQ(head->GetPalette().m_paletteKey, palette.paletteHash);
    for (int32_t row = 1; row < Item::kRowCount; ++row)
        EXPECT_EQ(m_item->GetHeadPreview(row), nullptr) << row;

    buyer.GetEquippedItems().SetHatId(-1);
    PostTick(0.01f);
    EXPECT_EQ(head->GetClip()->FindDescendantByName("duvev.hat0").GetCurrentFrame(), 1) << "no hat";
}

// Each row's name is a marquee label drawn at the row's "label" place: a
// row not yet revealed says it is unknown; a bought row's name is narrower
// and stands further left (its buyer's head beside it), in the bought
// row's gold.
TEST_F(KyMothershipLicenseV3MenuItemTest, EachRowsNameIsAMarqueeAtItsLabelPlace)
{
    // The English texts as the program reads them (through the resources).
    struct ShippedTexts
    {
        KyDictionary::ResourceReader previous = KyDictionary::GetResourceReader();
        ShippedTexts()
        {
            KyLocalizationResourceReader::Install();
            KyLocalizationUtils::SetLanguageId(0);
            KyLocalizationManager::GetInstance()->LoadLanguageTable();
        }
        ~ShippedTexts()
        {
            KyDictionary::SetResourceReader(previous);
            KyLocalizationManager::DestroyInstance();
        }
    } texts;
    m_item->SetLicenseOffer({Id("money400"), Id("lockbox"), Id("ten"), Id("lockbox")});
    const char* unknown = KyGetLocalizedText("ksiMothershipLicenseV3Unkown");
    ASSERT_NE(unknown, nullptr) << "the text ships";
    for (int32_t row = 0; row < Item::kRowCount; ++row)
    {
        const KyMenuItemMarqueeLabel* label = m_item->GetRowLabel(row);
        const KyDisplayNodeRenderDelegate* drawn = m_item->GetRowLabelDelegate(row);
        ASSERT_NE(label, nullptr) << row;
        ASSERT_NE(drawn, nullptr) << row;
        const char* names[] = {"setup.row0.label", "setup.row1.label", "setup.row2.label", "setup.row3.label"};
        EXPECT_EQ(drawn->GetOwnerClip(), Screen().FindByPath(names[row]).GetClip()) << row;
        EXPECT_EQ(drawn->GetDisplayNode(), label) << row;
        const bool revealed = m_item->GetRow(row).revealed;
        if (!revealed)
        {
            EXPECT_STREQ(label->GetLabel()->GetText(), unknown) << row;
        }
        EXPECT_FLOAT_EQ(label->GetPosition().x, 85.0f) << row;
    }
    ASSERT_FALSE(m_item->GetRow(3).revealed);
    ASSERT_EQ(Buy(0), 0);
    PostTick(0.01f);
    const KyMenuItemMarqueeLabel* bought = m_item->GetRowLabel(0);
    EXPECT_FLOAT_EQ(bought->GetPosition().x, 76.0f) << "narrowed beside the head";
    EXPECT_FLOAT_EQ(bought->GetColorTransform().m_multiply[1], float(0xEF) / 255.0f) << "gold";
    EXPECT_FLOAT_EQ(m_item->GetRowLabel(3)->GetColorTransform().m_multiply[1], float(0xB4) / 255.0f) << "hidden: lilac";
}

// The screen hangs in the level, where no clip cuts a name that slides past
// its box: in every shipped language each row's name is drawn within its box
// (narrower once bought), a long one smaller; in English the names keep the
// screen's size. Languages by id: English, French, German, Spanish, Russian.
TEST_F(KyMothershipLicenseV3MenuItemTest, EachRowsNameFitsItsBoxInEveryShippedLanguage)
{
    constexpr float kBox = 170.0f, kBoughtBox = 152.0f, kScale = 0.5700436f;
    // The shipped game font measures the names; the shipped texts name them.
    struct Shipped
    {
        KyDictionary::ResourceReader previous = KyDictionary::GetResourceReader();
        bool font = KyLevelHudTest::InstallGameFont();
        Shipped() { KyLocalizationResourceReader::Install(); }
        ~Shipped()
        {
            KyDictionary::SetResourceReader(previous);
            KyLocalizationManager::DestroyInstance();
            KyLocalizationUtils::SetLanguageId(0);
            KyLevelHudTest::ReleaseGameFont();
        }
    } shipped;
    ASSERT_TRUE(shipped.font);
    const auto widthOf = [&](int32_t row) {
        KyMenuItemLabel* label = m_item->GetRowLabel(row)->GetLabel();
        return label != nullptr ? label->GetDrawnWidth() : -1.0f;
    };
    for (int32_t language : {0, 1, 2, 6, 16})
    {
        SCOPED_TRACE(language);
        KyLocalizationUtils::SetLanguageId(language);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
        m_item->SetLicenseOffer({Id("money400"), Id("lockbox"), Id("ten"), Id("lockbox")});
        for (int32_t row = 0; row < Item::kRowCount; ++row)
        {
            // (The test's licences have no names of their own: the hidden
            // rows' name is the shipped one.)
            if (!m_item->GetRow(row).revealed)
                EXPECT_GT(widthOf(row), 0.0f) << row;
            EXPECT_LE(widthOf(row), kBox + 0.01f) << row;
            if (language == 0)
                EXPECT_FLOAT_EQ(m_item->GetRowLabel(row)->GetLabel()->GetScale().x, kScale) << row;
        }
    }
    // A bought row's name, in the last language.
    ASSERT_EQ(Buy(0), 0);
    PostTick(0.01f);
    EXPECT_LE(widthOf(0), kBoughtBox + 0.01f) << "bought";
}

// The coming map on the terminal's shipped minimap, with the menus' clips:
// an 8 x 5 map of city blocks, three lockbox blocks ("key") and two blocks
// with a heart; licences bought in rows 0-2 ask for two lockboxes, two more
// and five hearts.
class KyLicenceMiniMapTest : public KyMothershipLicenseV3MenuItemTest
{
protected:
    void SetUp() override
    {
        KyMothershipLicenseV3MenuItemTest::SetUp();
        if (HasFatalFailure())
            return;
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
        KyGameDesignData::SetInstance(&m_design);
        // Icon 0 the objective's, 1 a heart.
        m_design.GetLevelModifierDataManager()->SetMinimapIcons({{"minimap_objective", ""}, {"heart", ""}});
        KyLevelPlaylistLevel lockbox;
        lockbox.file = "lockbox.xml";
        lockbox.frame = "key";
        m_game.m_playlist.AddLevel(lockbox);  // level 2
        m_grid.Resize(8, 5);
        for (uint16_t& cell : m_grid.cells)
            cell = uint16_t(1u << 8 | 0u);
        for (int32_t cell : kLockboxCells)
            m_grid.cells[size_t(cell)] = uint16_t(1u << 8 | 2u);
        m_grid.cells[6] = 0x00FF;  // no block
        m_grid.cells[40] = uint16_t(1u << 8 | 254u);
        m_grid.miniBossIcons = {{11, 1}, {11, 0}, {30, 1}};
        KyMothershipPurchaseEffect hearts = Effect("nodemapmodifier", 0, "+5 hearts");
        hearts.modifierId = KyHash::Compute("deltamaxallowed");
        hearts.ruleId = KyHash::Compute("heart");
        hearts.param0 = 5;
        Add("hearts", "icon_nodemap", {Effect("addcurrency", 10), hearts});
        m_world->Profile(0).m_mothershipCoins = 9;
        m_item->SetLicenseOffer({Id("lockbox"), Id("lockbox"), Id("hearts"), Id("boost")});
        for (int32_t i = 0; i < 3; ++i)
            Buy(0);
        m_start = true;
        PostTick(0.1f);
        ASSERT_TRUE(m_item->IsMissionStarting());
    }
    void TearDown() override
    {
        m_item->UnbindScene();
        KyGameDesignData::SetInstance(nullptr);
        KyMothershipLicenseV3MenuItemTest::TearDown();
    }
    std::string BlockLabel(int32_t block) const
    {
        KyStringFixed<64> label;
        const KyMovieClipObject* clip = m_item->GetMiniMapBlocks()[size_t(block)]->m_blockClip.Get();
        return clip != nullptr && clip->GetFrameLabelText(label) ? label.CStr() : std::string();
    }
    // The blocks of the lockbox cells (the cell without a block comes before
    // none of them but 9 and 20 come after it).
    static int32_t BlockOfCell(int32_t cell) { return cell > 6 ? cell - 1 : cell; }
    static constexpr int32_t kLockboxCells[] = {3, 9, 20};

    KyMiniMapTestGame m_game;
    KyGameDesignData m_design;
    KyNodeMapSummary m_grid;
};

// Every cell holding a level gets its block, drawn at the minimap's child of
// its name; the lockboxes the bought licences add (two for row 0, the one
// left for row 1) and the hearts (one a block for row 2) are hidden as the
// map is built, and the countdown shows each row's in its turn, the hearts
// with a flourish.
TEST_F(KyLicenceMiniMapTest, TheBoughtLicencesLockboxesAndIconsStayHiddenUntilTheCountdownShowsThem)
{
    m_item->OnNodeMapInfo(KyGameUserNodeMapInfo());
    m_item->BuildMiniMap(m_grid, &m_game.m_playlist);
    const auto& blocks = m_item->GetMiniMapBlocks();
    ASSERT_EQ(blocks.size(), 40u) << "41 cells, one empty";
    const KyMovieClipRef minimap = Screen().GetChild("minimap");
    for (const char* name : {"x00y00", "x07y04", "x03y02", "hq"})
    {
        const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) {
            return std::strcmp(b->m_name.CStr(), name) == 0;
        });
        ASSERT_NE(it, blocks.end()) << name;
        ASSERT_TRUE(minimap.GetChild(name).IsValid()) << "the shipped minimap has the cell " << name;
        EXPECT_EQ((*it)->m_delegate.GetOwnerClip(), minimap.GetChild(name).GetClip()) << name;
    }
    EXPECT_EQ(BlockLabel(BlockOfCell(0)), "city1");
    EXPECT_EQ(BlockLabel(39), "hq1");

    // The places each bought effect takes.
    const Item::EffectDisplay& first = m_item->GetEffectDisplay(0, 0);
    const Item::EffectDisplay& second = m_item->GetEffectDisplay(1, 0);
    const Item::EffectDisplay& hearts = m_item->GetEffectDisplay(2, 1);
    ASSERT_EQ(first.count, 2);
    ASSERT_EQ(second.count, 1) << "the lockbox left";
    ASSERT_EQ(hearts.count, 2) << "one heart a block";
    EXPECT_EQ(first.targets[0].block, BlockOfCell(3));
    EXPECT_EQ(first.targets[1].block, BlockOfCell(9));
    EXPECT_EQ(second.targets[0].block, BlockOfCell(20));
    EXPECT_STREQ(second.targets[0].name.CStr(), Item::kLockboxTargetName);
    EXPECT_EQ(hearts.targets[0].block, BlockOfCell(11));
    EXPECT_EQ(hearts.targets[0].icon, 0);
    EXPECT_EQ(hearts.targets[1].block, BlockOfCell(30));
    EXPECT_EQ(m_item->GetEffectDisplay(2, 0).count, 0) << "money has no place on the map";
    EXPECT_EQ(hearts.line, 2);
    // Hidden as the map is built: lockboxes as plain blocks, hearts not drawn.
    for (int32_t cell : kLockboxCells)
        EXPECT_EQ(BlockLabel(BlockOfCell(cell)), "city1") << cell;
    KyMovieClipObject* heart0 = m_item->FindTargetIcon(hearts.targets[0]);
    KyMovieClipObject* heart1 = m_item->FindTargetIcon(hearts.targets[1]);
    ASSERT_NE(heart0, nullptr);
    ASSERT_NE(heart1, nullptr);
    EXPECT_FALSE(heart0->IsVisible());
    EXPECT_FALSE(heart1->IsVisible());
    KyMovieClipObject* objective = blocks[size_t(BlockOfCell(11))]->m_iconClips[1].Get();
    ASSERT_NE(objective, nullptr);
    EXPECT_TRUE(objective->IsVisible()) << "an icon no licence claims";

    // The countdown: 1 s, then row 0's 2 s step, row 1's, row 2's.
    auto runTo = [&](float seconds) {
        for (float t = 0.0f; t < seconds - 0.01f; t += 0.05f)
            PostTick(0.05f);
    };
    runTo(1.1f);
    EXPECT_EQ(BlockLabel(BlockOfCell(3)), "key1");
    EXPECT_EQ(BlockLabel(BlockOfCell(9)), "key1");
    EXPECT_EQ(BlockLabel(BlockOfCell(20)), "city1") << "row 1's waits for its turn";
    runTo(2.0f);
    EXPECT_EQ(BlockLabel(BlockOfCell(20)), "key1");
    EXPECT_FALSE(heart0->IsVisible());
    // Row 2's hearts, from 5 s on.
    for (int32_t i = 0; i < 60 && !heart0->IsVisible(); ++i)
        PostTick(0.05f);
    ASSERT_TRUE(heart0->IsVisible());
    EXPECT_TRUE(heart1->IsVisible());
    EXPECT_EQ(heart0->GetCurrentFrame(), heart0->GetFrameNumberFromLabel("flourish")) << "the first at once";
    EXPECT_TRUE(heart0->IsPlaying());
    EXPECT_EQ(m_item->GetQueuedFlourishCount(), 1) << "the second four countdown ticks later";
    EXPECT_EQ(heart1->GetCurrentFrame(), 1);
    for (int32_t i = 0; i < 2; ++i)
        PostTick(0.001f);
    EXPECT_EQ(heart1->GetCurrentFrame(), 1);
    PostTick(0.001f);
    EXPECT_EQ(m_item->GetQueuedFlourishCount(), 0);
    EXPECT_EQ(heart1->GetCurrentFrame(), heart1->GetFrameNumberFromLabel("flourish"));
    // The clips play a frame a tick.
    KyMovieClipObject::SetClipStepAdvance();
    for (int32_t i = 0; i < 20; ++i)
        PostTick(0.05f);
    KyMovieClipObject::SetClipStepNone();
    EXPECT_EQ(heart0->GetCurrentFrame(), 1) << "played out, back on \"static\"";
    EXPECT_FALSE(heart0->IsPlaying());
    KyStringFixed<64> label;
    ASSERT_TRUE(heart0->GetChildByName("icon").GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "heart");

    // A new map lets the old blocks go.
    KyMiniMapUtils::MiniMapBlockPtr old = blocks[0];
    m_item->BuildMiniMap(KyNodeMapSummary(), &m_game.m_playlist);
    EXPECT_TRUE(m_item->GetMiniMapBlocks().empty());
    EXPECT_EQ(old->m_delegate.GetOwnerClip(), nullptr);
    EXPECT_EQ(old->m_blockClip.Get(), nullptr);
}

// The node map's information of the coming mission gives the minimap the
// blocks of the map the node map will build from it.
TEST_F(KyLicenceMiniMapTest, TheComingMissionsInformationBuildsItsMapOnTheMinimap)
{
    KyGameUserNodeMapInfo info;
    info.m_randSeed = 77;
    KyNodeMapSummary expected;
    ASSERT_TRUE(KyNodeMapMenuUtils::BuildNodeMapSummary(&m_game.m_playlist, info, expected));
    const size_t cells = size_t(std::count_if(expected.cells.begin(), expected.cells.end(),
                                              [](uint16_t c) { return (c & 0xFFu) != 0xFFu; }));
    ASSERT_GT(cells, 0u);
    m_item->OnNodeMapInfo(info);
    EXPECT_EQ(m_item->GetMiniMapBlocks().size(), cells);
}
