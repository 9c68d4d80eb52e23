/*
 * Runs the guide screen, a set of tabs that share one guide clip. Entering loads the animation
 * file, builds the items, reads the controlling user's progress, sums it into a total percentage
 * and shows the first tab. Input goes to the current tab, and tabs answer through callbacks that
 * place the claim prompt or grant rewards. Each tick moves the prompts and texts onto the guide's
 * clips before the tab updates. Leaving with back saves progress and records which unclaimed items
 * were seen; the exit then tears everything down. A separate tab set reuses the same tabs without
 * a menu to tell whether a profile has unclaimed items not yet seen.
 */
#include "game/menus/guide/KyGuideMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyVector2.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGuideSettings.h"
#include "game/menus/guide/KyGuideMenuItemTabEnemies.h"
#include "game/menus/guide/KyGuideMenuItemTabSecurity.h"
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"
#include "game/menus/guide/KyGuideMenuItemTabWardrobe.h"
#include "game/menus/guide/KyGuideMenuItemTabWeapons.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/online/IKyGameFlow.h"
#include "game/menus/guide/KyGuideMenu_local.h"

namespace
{
// The frame label of "guide" that each tab selects.
const char* const kGuideMenuFrameLabels[KyGuideMenu::kTabCount] = {"weapon",      "boost", "security", "enemy",
                                                             "achievement", "head",  "palette"};
// Index into m_helps. The action and tap arrays in BuildItems follow this order, and entries from
// kHelpPreviousPage on are drawn at half scale, so a new entry has to fit all three.
enum GuideHelp : int32_t
{
    kHelpClaim = 0,
    kHelpBack,
    kHelpPreviousTab,
    kHelpNextTab,
    kHelpPreviousPage,
    kHelpNextPage,
};
// Index into m_texts; BuildItems styles each slot and AttachTexts gives each its clip.
enum GuideText : int32_t
{
    kTextTitle = 0,
    kTextProgressLabel,
    kTextPercent,
    kTextPage,
};
// Tick subtracts half of this size, 640 by 360, from the camera position to place the root view.
constexpr float kGuideMenuDisplayWidth = 1280.0f;
constexpr float kGuideMenuDisplayHeight = 720.0f;
constexpr uint32_t kGuideMenuWhite = 0xFFFFFFFFu;
constexpr uint32_t kGuideMenuEdge = 0x2B1E2EFFu;
constexpr uint32_t kGuideMenuBlack = 0x000000FFu;

// Accepts an invalid parent and passes the invalidity on, so nested lookups need one check at the
// end.
KyMovieClipRef GuideChild(KyMovieClipRef clip, const char* name)
{
    return clip.IsValid() ? clip.GetChild(name) : KyMovieClipRef();
}

// Gives an invalid ref while the image or its clip does not exist, for example after DestroyItems.
KyMovieClipRef GuideRootRef(KyMenuItemImage* image)
{
    KyMovieClipObject* clip = image != nullptr ? image->GetClip() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}

// Creates the slot's text delegate, so it has to run before BuildItems uses Get() on the same
// slot.
void GuideMenuStyle(KyGuideTextSlot& slot, uint32_t colour, float scale, int32_t alignment, uint32_t edge, float width)
{
    KyScreenFontRenderDelegate* text = slot.Create();
    text->SetStyle(0, colour, 1.0f, alignment, edge, width);
    text->SetUniformScale(scale);
}
}  // namespace

// --- tabs ---

namespace KyGuideMenuTabs
{
// Without a flow the global design data is used, and that may be null too; the tab is then built
// with null libraries. No reference is taken here: the menu holds the tab in a smart pointer,
// while KyGuideMenuTabSet calls AddRef itself. An unknown kind returns null, which both callers
// handle.
KyGuideMenuItemTabBase* CreateTab(int32_t kind, IKyGameFlow* flow)
{
    KyGameDesignData* design = flow != nullptr ? flow->GetDesignData() : KyGameDesignData::PeekInstance();
    switch (kind)
    {
    case KyGuideMenuItemTabBase::kKindWeapons:
    {
        const KyPerformanceScoreDataManager* rewards =
            design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
        return new KyGuideMenuItemTabWeapons(design != nullptr ? design->GetArmoryLibrary() : nullptr,
                                             rewards != nullptr ? &rewards->GetData() : nullptr,
                                             design != nullptr ? design->GetRelicLibrary() : nullptr);
    }
    case KyGuideMenuItemTabBase::kKindBoosts:
        return new KyGuideMenuItemTabBoosts(design != nullptr ? design->GetGuideSettings() : nullptr);
    // The achievement manager comes from the flow alone; there is no fallback through the design
    // data.
    case KyGuideMenuItemTabBase::kKindAchievements:
        return new KyGuideMenuItemTabAchievements(flow != nullptr ? flow->GetAchievementManager() : nullptr);
    case KyGuideMenuItemTabBase::kKindEnemies:
        return new KyGuideMenuItemTabEnemies(design != nullptr ? design->GetGuideSettings() : nullptr);
    case KyGuideMenuItemTabBase::kKindSecurity:
        return new KyGuideMenuItemTabSecurity(design != nullptr ? design->GetArmoryLibrary() : nullptr);
    case KyGuideMenuItemTabBase::kKindHeads:
        return new KyGuideMenuItemTabHeads(design != nullptr ? design->GetArmoryLibrary() : nullptr);
    case KyGuideMenuItemTabBase::kKindPalettes:
        return new KyGuideMenuItemTabPalettes(design != nullptr ? design->GetArmoryLibrary() : nullptr);
    default:
        return nullptr;
    }
}

void CollectUnclaimedNewItems(const KyGameUserProfile& profile, std::vector<std::pair<uint32_t, uint32_t>>& out)
{
    out.clear();
    // The cast is needed because the getter is not const; the progress is only read here.
    const KyGameUserGuideProgress& guide = const_cast<KyGameUserProfile&>(profile).GetGuideProgress();
    struct Collect
    {
        const KyGameUserGuideProgress* guide;
        std::vector<std::pair<uint32_t, uint32_t>>* out;
    } collect{&guide, &out};
    // The lambda captures nothing, so the progress and the output list reach it through the
    // context pointer.
    guide.ForEachItem(&collect, [](void* context, uint32_t tab, uint32_t item) {
        auto* c = static_cast<Collect*>(context);
        // Only items in state 1 are collected; those in any other state are left out.
        if (c->guide->GetItemState(tab, item) == 1)
            c->out->emplace_back(tab, item);
    });
    // Sorted by tab, then item: (2,5), (1,9) becomes (1,9), (2,5). The list is stored in this
    // order on a visit, and HasUnclaimedNewItems runs a binary search on it later.
    std::sort(out.begin(), out.end());
}
}  // namespace KyGuideMenuTabs

// --- KyGuideMenu ---

KyGuideMenu::KyGuideMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                         IKyGameFlow* flow)
    : KyMenuBase(users, link, 480.0f, 320.0f), m_menus(menus), m_flow(flow)
{
}

// DestroyItems clears every pointer it releases, so running it again after OnExit or OnDestroy
// does nothing more.
KyGuideMenu::~KyGuideMenu() { DestroyItems(); }

KyGuideMenuItemTabBase* KyGuideMenu::GetTab(int32_t index) const
{
    return index >= 0 && index < kTabCount ? m_tabs[index].Get() : nullptr;
}

KyMovieClipObject* KyGuideMenu::GetGuideClip() const { return m_guide != nullptr ? m_guide->GetClip() : nullptr; }

// Returns an empty string, not null, while the text has not been built.
const char* KyGuideMenu::GetPercentText() const
{
    const KyScreenFontRenderDelegate* text = m_texts[kTextPercent].Get();
    return text != nullptr ? text->GetLiteralText() : "";
}

// Rounds half up: 1 of 3 gives 33 and 2 of 3 gives 67. A total of 0 gives 0, and a count above the
// total is held at 100. Because of the rounding 399 of 400 already reads 100, so this value does
// not prove that everything is done.
int32_t KyGuideMenu::ComputePercent(int32_t done, int32_t total)
{
    const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    const double percent = std::trunc(share * 100.0 + 0.5);
    return static_cast<int32_t>(std::clamp(percent, 0.0, 100.0));
}

// The profile of the user who controls the menu, or null when there is no menu manager, user
// manager, controlling user or profile. Callers must handle null.
KyGameUserProfile* KyGuideMenu::GetUserProfile() const
{
    const KyGameUserManagerBase* users = GetUserManager();
    const int32_t index = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
    KyGameUserBase* user = users != nullptr && index >= 0 ? users->GetActiveGameUser(index) : nullptr;
    return user != nullptr ? user->m_profile : nullptr;
}

void KyGuideMenu::OnEnter(const char* previousState)
{
    m_allowEdit = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(KyHash::Compute(kQueryAllowEdit));
        // The result starts as false, so the guide stays read-only unless a subscriber answers
        // otherwise.
        query.SetResult<bool>(false);
        entities->SendMsgToSubscribers(query);
        m_allowEdit = query.GetResult<bool>();
    }
    // The flag pairs one load with one release in OnExit, so entering again without an exit does
    // not add a second reference.
    if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance(); clips != nullptr && !m_animLoaded)
    {
        clips->LoadAnimFile(KyGamePathUtils::GetAnimPath("ui").CStr(), kAnimFile);
        m_animLoaded = true;
    }
    // Has to follow the edit query, since AddTab passes m_allowEdit to each tab.
    BuildItems();
    SetInputMode(kInputControllingUser);
    const int32_t user = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
    // Progress is loaded before the counts below are read, as the total is summed from the tabs.
    if (KyGameUserProfile* profile = GetUserProfile())
        for (const auto& tab : m_tabs)
            if (tab != nullptr)
                tab->LoadPageProgress(user, profile, m_flow != nullptr ? m_flow->GetMetricsManager() : nullptr);
    // The button glyphs are set to the controlling user, the one whose input the menu takes.
    for (const auto& help : m_helps)
        if (help != nullptr && help->GetGlyph() != nullptr)
            help->GetGlyph()->SetUser(user);
    // Items are summed across tabs, so large tabs weigh more: 5 of 10 and 10 of 40 make 15 of 50,
    // which is 30 percent, not the average of 50 and 25.
    int32_t done = 0;
    int32_t total = 0;
    for (const auto& tab : m_tabs)
        if (tab != nullptr)
        {
            const auto [tabDone, tabTotal] = tab->GetProgressCounts();
            done += tabDone;
            total += tabTotal;
        }
    m_percent = ComputePercent(done, total);
    // The meter never goes below frame 1, so 0 percent and 1 percent look the same; from there the
    // frame equals the percentage.
    m_progressMeterFrame = std::max(1, m_percent);
    char percent[16];
    std::snprintf(percent, sizeof(percent), "%d%%", int(m_percent));
    m_texts[kTextPercent].SetText(percent);
    m_currentTab = 0;
    ShowTab();
    KyMenuBase::OnEnter(previousState);
}

void KyGuideMenu::BuildItems()
{
    // Clears what an earlier build left, so entering twice does not add the items twice.
    DestroyItems();
    m_background = new KyMenuItemImage(kBackgroundClip);
    m_background->SetScale(0.5f, 0.5f);
    AddItem(m_background.Get());
    m_guide = new KyMenuItemImage(kGuideClip);
    m_guide->SetScale(0.5f, 0.5f);
    AddItem(m_guide.Get());

    GuideMenuStyle(m_texts[kTextTitle], kGuideMenuWhite, 1.0f, 1, kGuideMenuEdge, 0.25f);
    m_texts[kTextTitle].Get()->SetMaxWidth(292.0f);
    GuideMenuStyle(m_texts[kTextProgressLabel], kGuideMenuWhite, 0.625f, 1, kGuideMenuEdge, 0.125f);
    m_texts[kTextProgressLabel].SetTextFromString(KyHash::Compute("ksiGuideTotalProgress"));
    GuideMenuStyle(m_texts[kTextPercent], kGuideMenuWhite, 0.75f, 1, kGuideMenuEdge, 0.25f);
    GuideMenuStyle(m_texts[kTextPage], kGuideMenuWhite, 0.75f, 2, kGuideMenuBlack, 0.0f);
    m_texts[kTextPage].Get()->SetMaxWidth(150.0f);
    m_texts[kTextPage].Get()->SetFitVerticalShare(0.3f);

    // One action per GuideHelp value, in the same order.
    const uint32_t actions[6] = {KyInputActionNames::kMenuSelect,       KyInputActionNames::kMenuBack,
                                 KyHash::Compute("MenuLeftTrigger"),    KyHash::Compute("MenuRightTrigger"),
                                 KyHash::Compute("MenuLeftBumper"),     KyHash::Compute("MenuRightBumper")};
    using Tap = KyMenuItemButtonHelp::TapCallback;
    // The claim prompt has no tap callback. The others receive the menu as a plain pointer; the
    // two tab callbacks use a comma expression to return true, so the tap counts as handled.
    const Tap taps[6] = {
        nullptr,
        [](void* self, int32_t user) { return static_cast<KyGuideMenu*>(self)->OnBack(user); },
        [](void* self, int32_t) { return static_cast<KyGuideMenu*>(self)->SelectPreviousTab(), true; },
        [](void* self, int32_t) { return static_cast<KyGuideMenu*>(self)->SelectNextTab(), true; },
        [](void* self, int32_t user) { return static_cast<KyGuideMenu*>(self)->OnLeftBumper(user); },
        [](void* self, int32_t user) { return static_cast<KyGuideMenu*>(self)->OnRightBumper(user); },
    };
    for (int32_t i = 0; i < 6; ++i)
    {
        // Back is the one prompt with a label; the others pass 0 in place of a text hash.
        m_helps[i] = new KyMenuItemButtonHelp(actions[i], i == kHelpBack ? KyHash::Compute("ksiBack") : 0u, nullptr,
                                              nullptr);
        if (i == kHelpBack)
            m_helps[i]->SetLabelAlignment(0);
        if (i >= kHelpPreviousPage)
            m_helps[i]->SetScale(0.5f, 0.5f);
        if (taps[i] != nullptr)
            m_helps[i]->SetTapCallback(taps[i], this);
        // Every prompt starts hidden. PlaceButtonHelps shows those whose anchor is visible, and
        // DecorateItem shows the claim prompt.
        m_helps[i]->SetVisible(false);
        AddItem(m_helps[i].Get());
    }
    // The kind doubles as the index into m_tabs, and ShowTab uses that index for the frame labels
    // too, so tab kinds and labels must keep the same order.
    for (int32_t kind = 0; kind < kTabCount; ++kind)
        AddTab(kind, KyGuideMenuTabs::CreateTab(kind, m_flow));
    KyGameDesignData* design = m_flow != nullptr ? m_flow->GetDesignData() : KyGameDesignData::PeekInstance();
    const KyGuideSettings* settings = design != nullptr ? design->GetGuideSettings() : nullptr;
    // Read once per build and handed to a tab when it asks through OnFallbackReward.
    m_fallbackReward = settings != nullptr
                           ? KyGuideReward{settings->m_defaultRewardType, settings->m_defaultRewardAmount}
                           : KyGuideReward{};
    // A fixed pool of claim texts. DecorateItem lends them to items, and DestroyItems deletes them
    // because the vector holds plain owning pointers.
    for (int32_t i = 0; i < kClaimTextCount; ++i)
    {
        auto* claim = new KyGuideTextSlot();
        KyScreenFontRenderDelegate* text = claim->Create();
        text->SetStyle(0, 0x613C83FFu, 1.0f, 2, kGuideMenuBlack, 0.0f);
        text->SetUniformScale(0.625f);
        text->SetMaxWidth(65.0f);
        text->SetFitVerticalShare(0.3f);
        claim->SetTextFromString(KyHash::Compute("ksiGuideItemClaim"));
        m_claimTexts.push_back(claim);
    }
}

void KyGuideMenu::AddTab(int32_t index, KyGuideMenuItemTabBase* tab)
{
    // A null tab is stored as well, which is why each loop over m_tabs tests its entries.
    m_tabs[index] = tab;
    if (tab == nullptr)
        return;
    KyGameDesignData* design = m_flow != nullptr ? m_flow->GetDesignData() : KyGameDesignData::PeekInstance();
    if (const KyGuideSettings* settings = design != nullptr ? design->GetGuideSettings() : nullptr)
    {
        // Rewards are keyed by the tab's progress key, not its index. A tab without an entry gets
        // no SetPageReward call and keeps what it was built with.
        const auto found = settings->m_tabRewards.find(tab->GetProgressKeyHash());
        if (found != settings->m_tabRewards.end())
            tab->SetPageReward(found->second.rewardType, found->second.amount, found->second.progressWeight);
    }
    tab->SetEditingAllowed(m_allowEdit);
    // The three callbacks hold a plain pointer to this menu, so the tabs have to be destroyed no
    // later than the menu; the destructor sees to that through DestroyItems.
    tab->SetClaimPromptCallback(this, &KyGuideMenu::DecorateItem);
    tab->SetPageCompleteCallback(this, &KyGuideMenu::OnPageReward);
    tab->SetFallbackRewardCallback(this, &KyGuideMenu::OnFallbackReward);
    AddItem(tab);
}

void KyGuideMenu::DestroyItems()
{
    for (KySmartPointer<KyMenuItemImage>* image : {&m_background, &m_guide})
    {
        if (*image != nullptr)
        {
            // Each item leaves the menu's list before it is destroyed, so the base menu is not
            // left with a destroyed entry. The same order is used for the prompts and tabs below.
            RemoveItem(image->Get());
            (*image)->Destroy();
        }
        *image = nullptr;
    }
    for (auto& help : m_helps)
    {
        if (help != nullptr)
        {
            RemoveItem(help.Get());
            help->Destroy();
        }
        help = nullptr;
    }
    for (auto& tab : m_tabs)
    {
        if (tab != nullptr)
        {
            RemoveItem(tab.Get());
            tab->Destroy();
        }
        tab = nullptr;
    }
    for (KyGuideTextSlot& text : m_texts)
        text.Destroy();
    // These slots were made with new in BuildItems and belong to the menu, so they are deleted one
    // by one before the vector is cleared.
    for (KyGuideTextSlot* claim : m_claimTexts)
        delete claim;
    m_claimTexts.clear();
}

void KyGuideMenu::OnExit(const char* nextState)
{
    // The items go first, while the animation file is still referenced, and only then is that
    // reference dropped.
    DestroyItems();
    if (m_animLoaded)
    {
        if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
            clips->DecAnimFileRefCount(kAnimFile);
        m_animLoaded = false;
    }
    KyMenuBase::OnExit(nextState);
}

void KyGuideMenu::OnDestroy() { DestroyItems(); }

// The prompt stays hidden until DecorateItem runs again for a focused item and stores a new
// position.
void KyGuideMenu::HideClaimPrompt()
{
    if (m_helps[kHelpClaim] != nullptr)
        m_helps[kHelpClaim]->SetVisible(false);
    m_claimPromptPosition[0] = m_claimPromptPosition[1] = m_claimPromptPosition[2] = 0.0f;
}

void KyGuideMenu::ShowTab()
{
    KyMovieClipRef guide = GuideRootRef(m_guide.Get());
    // Without a guide clip nothing can be drawn, and the tabs keep their previous shown state.
    if (!guide.IsValid())
        return;
    HideClaimPrompt();
    // The guide moves to the tab's frame before any child is looked up, so the buttons, the meter
    // and the page are found on the frame that will be shown.
    guide.GotoLabel(kGuideMenuFrameLabels[m_currentTab], false);
    for (const auto& tab : m_tabs)
        if (tab != nullptr)
            tab->DrawTabButton(m_currentTab, guide);
    if (KyMovieClipRef meter = guide.GetChild("totalprogress"); meter.IsValid())
        meter.GotoFrame(static_cast<uint16_t>(m_progressMeterFrame), false);
    // Every tab is hidden before the current one is shown, so two tabs cannot both be on screen,
    // whichever was open before.
    for (const auto& tab : m_tabs)
        if (tab != nullptr)
            tab->HideTab();
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    m_texts[kTextTitle].SetTextFromString(
        KyHash::Compute(tab != nullptr ? tab->GetTitleKey() : "ksiGuideTitleWeapons"));
    if (tab != nullptr)
        tab->ShowTab(guide);
}

void KyGuideMenu::ChangeTab(int32_t index)
{
    // Wraps in both directions: -1 gives the last tab and kTabCount gives 0. kTabCount is added
    // because % keeps the sign of a negative index.
    m_currentTab = (index % kTabCount + kTabCount) % kTabCount;
    ShowTab();
}

void KyGuideMenu::SelectPreviousTab() { ChangeTab(m_currentTab - 1); }

void KyGuideMenu::SelectNextTab() { ChangeTab(m_currentTab + 1); }

// Returns the position of the cell on the visible page, counted from 0, not an index into the
// whole tab. It is -1 when the tab has no page clip or the point hits no visible cell. Edges count
// as inside, and the lowest index wins where cells overlap.
int32_t KyGuideMenu::FindItemAt(float x, float y)
{
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    KyMovieClipRef page = tab != nullptr ? tab->GetPageClip(GuideRootRef(m_guide.Get())) : KyMovieClipRef();
    if (!page.IsValid())
        return -1;
    for (int32_t i = 0; i < tab->GetItemsPerPage(); ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "item%d", int(i));
        // Cells are found by name, "item0", "item1" and so on, up to the tab's page size; a
        // missing or hidden one is skipped.
        KyMovieClipRef cell = page.GetChild(name);
        KyBounds2D area;
        if (!cell.IsValid() || !cell.IsVisible() || !KyMenuUtils::GetClipWorldBounds(cell, area))
            continue;
        if (x >= area.m_left && x <= area.m_right && y >= area.m_top && y <= area.m_bottom)
            return i;
    }
    return -1;
}

// Pointing at an item selects it. Anywhere else the event goes to the base menu, which handles the
// remaining items.
bool KyGuideMenu::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(pointer.m_x, pointer.m_y));
    const int32_t index = FindItemAt(point.x, point.y);
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    if (index < 0 || tab == nullptr)
        return KyMenuBase::OnPointer(user, pointer);
    return PassToTab(tab->SelectItemAt(index));
}

bool KyGuideMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 point = KyMenuUtils::EventToMenuPoint(event);
    const int32_t index = FindItemAt(point.x, point.y);
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    if (index < 0 || tab == nullptr)
        return KyMenuBase::OnGestureTapLeft(user, event);
    // A tap clicks the item when editing is allowed; in a read-only guide it only moves the
    // selection.
    return PassToTab(m_allowEdit ? tab->ClickItemAt(index) : tab->SelectItemAt(index));
}

bool KyGuideMenu::OnLeftTrigger(int32_t)
{
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    // While a popup is open or a page is turning the tab must not change, so the press is refused.
    // An empty tab slot does not block, so the user can still move past it.
    if (tab != nullptr && (!tab->IsPopupIdle() || tab->IsTurning()))
        return false;
    SelectPreviousTab();
    return true;
}

bool KyGuideMenu::OnRightTrigger(int32_t)
{
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    if (tab != nullptr && (!tab->IsPopupIdle() || tab->IsTurning()))
        return false;
    SelectNextTab();
    return true;
}

// Any action the tab accepted may move the focus, so the old claim prompt is hidden until the
// newly focused item is decorated. A refused action leaves the prompt as it is.
bool KyGuideMenu::PassToTab(bool acted)
{
    if (acted)
        HideClaimPrompt();
    return acted;
}

bool KyGuideMenu::OnAcceptSelection(int32_t)
{
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    // m_allowEdit is tested first, so Accept is not even called on the tab in a read-only guide.
    return m_allowEdit && tab != nullptr && PassToTab(tab->Accept());
}

bool KyGuideMenu::OnLeftBumper(int32_t)
{
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    return tab != nullptr && PassToTab(tab->RequestPreviousPage());
}

bool KyGuideMenu::OnRightBumper(int32_t)
{
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    return tab != nullptr && PassToTab(tab->RequestNextPage());
}

bool KyGuideMenu::OnNavigate(int32_t, int32_t direction)
{
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    return tab != nullptr && PassToTab(tab->Navigate(direction));
}

void KyGuideMenu::SaveTabProgress(KyGameUserProfile* profile)
{
    if (profile == nullptr || !m_allowEdit)
        return;
    bool changed = false;
    // SavePageProgress stands to the left of the ||, so every tab is saved even after an earlier
    // one reported a change. The other way round, the first change would stop the remaining tabs
    // from saving.
    for (const auto& tab : m_tabs)
        if (tab != nullptr)
            changed = tab->SavePageProgress(profile) || changed;
    if (changed)
        profile->SetDirty(true);
}

// Stores, for each local user with a profile and not just the controlling one, the unclaimed items
// present at the end of this visit. HasUnclaimedNewItems later compares against this list.
void KyGuideMenu::RecordUnclaimedNewItems()
{
    KyGameUserManagerBase* users = GetUserManager();
    std::vector<std::pair<uint32_t, uint32_t>> items;
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // Remote users and empty slots are passed over; their profiles are not written here.
        if (user == nullptr || !user->m_local || user->m_profile == nullptr)
            continue;
        KyGameUserProfile& profile = *user->m_profile;
        KyGuideMenuTabs::CollectUnclaimedNewItems(profile, items);
        std::vector<KyGameUserProfile::tGuideEntry> entries;
        entries.reserve(items.size());
        for (const auto& item : items)
            entries.push_back({item.first, item.second});
        // An unchanged list is not written, so the profile is not marked dirty for nothing.
        if (profile.IsGuideVisitUnclaimedNewEqual(entries))
            continue;
        profile.SetGuideVisitUnclaimedNew(entries);
        profile.SetDirty(true);
    }
}

bool KyGuideMenu::OnBack(int32_t)
{
    // Saving comes before recording, because the recorded list is read from the profile's item
    // states and should include what was done during this visit.
    SaveTabProgress(GetUserProfile());
    RecordUnclaimedNewItems();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage visit(KyHash::Compute(kVisitMessage));
        entities->SendMsgToSubscribers(visit);
    }
    // The menu is popped only while it is active, but the press counts as handled either way.
    if (IsActive())
        PopSelf();
    return true;
}

// Kind 0 adds the amount as currency, kind 1 adds that many generated items. Another kind or an
// amount of 0 or less grants nothing, yet the counts are still refreshed and the progress saved.
void KyGuideMenu::GrantPageReward(const KyGuideReward& reward)
{
    KyGameUserProfile* profile = GetUserProfile();
    if (profile == nullptr)
        return;
    if (reward.amount > 0 && reward.kind == 0)
        KyGameUserProfileUtils::AddCurrency(*profile, static_cast<uint64_t>(reward.amount));
    else if (reward.amount > 0 && reward.kind == 1)
    {
        KyRandNumManager* random = KyRandNumManager::PeekInstance();
        // Without a random number manager the seed is 0.
        const uint32_t seed = random != nullptr ? random->Draw() : 0u;
        std::vector<KyInventoryItem> items;
        KyLootUtils::GenerateRandomItemsForProfile(profile, seed, static_cast<uint32_t>(reward.amount), items);
        KyInventory& inventory = profile->GetInventory();
        for (KyInventoryItem& item : items)
        {
            // The id is drawn from the receiving inventory before the item is added to it, and the
            // new flag is set on the same copy, so the stored item carries both.
            item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
            item.SetFlag(KyInventoryItem::kFlagNew, true);
            // Only an item that really went in marks the profile dirty.
            if (KyInventoryUtils::AddItemToInventory(item, inventory))
                profile->SetDirty(true);
        }
    }
    // The inventory may just have grown, so each tab reads its count again before its progress is
    // saved.
    for (const auto& tab : m_tabs)
        if (tab != nullptr)
            tab->RefreshInventoryCount(profile);
    SaveTabProgress(profile);
}

void KyGuideMenu::DecorateItem(void* self, KyMovieClipRef item, bool focused)
{
    auto* menu = static_cast<KyGuideMenu*>(self);
    KyMovieClipRef claim = GuideChild(item, "claim");
    // In a read-only guide the item's claim mark is hidden, and neither a claim text nor the
    // button prompt is given out.
    if (!menu->m_allowEdit)
    {
        if (claim.IsValid())
            claim.SetVisible(false);
        return;
    }
    // Takes the first pool slot that is not attached to a clip. Tick detaches all of them before
    // it updates the tab, so the pool starts full each time; if it runs out, further items get no
    // claim text.
    if (KyMovieClipRef text = GuideChild(claim, "claimtxt"); text.IsValid())
        for (KyGuideTextSlot* slot : menu->m_claimTexts)
            if (slot->Get() != nullptr && slot->Get()->GetOwnerClip() == nullptr)
            {
                slot->AttachTo(text);
                break;
            }
    // There is one claim prompt for the whole page, so only the focused item may move it.
    if (!focused)
        return;
    Math::KyVector3 position;
    // An item without an anchor of its own uses its origin as the prompt's place.
    if (KyMovieClipRef anchor = item.GetChild("buttonprompt"); anchor.IsValid())
        anchor.GetWorldPosition(position);
    else
        item.GetWorldPosition(position);
    // Kept in world space; PlaceButtonHelps turns it into a position relative to the root view.
    // Tick places the prompts before it updates the tab, so a position stored during that update
    // is used from the next tick.
    menu->m_claimPromptPosition[0] = position.x;
    menu->m_claimPromptPosition[1] = position.y;
    menu->m_claimPromptPosition[2] = position.z;
    if (menu->m_helps[kHelpClaim] != nullptr)
        menu->m_helps[kHelpClaim]->SetVisible(true);
}

void KyGuideMenu::OnPageReward(void* self, const KyGuideReward& reward)
{
    static_cast<KyGuideMenu*>(self)->GrantPageReward(reward);
}

KyGuideReward KyGuideMenu::OnFallbackReward(void* self) { return static_cast<KyGuideMenu*>(self)->m_fallbackReward; }

void KyGuideMenu::PlaceButtonHelps(KyMovieClipRef guide)
{
    // Anchors report world positions while prompts are placed relative to the root view, so the
    // root is subtracted: a root at (100, 50) and an anchor at (740, 410) give (640, 360).
    const Math::KyVector3& rootPosition = GetRootView()->GetPosition();
    const float root[2] = {rootPosition.x, rootPosition.y};
    if (m_helps[kHelpClaim] != nullptr)
        m_helps[kHelpClaim]->SetPosition(m_claimPromptPosition[0] - root[0], m_claimPromptPosition[1] - root[1]);
    KyGuideMenuItemTabBase* tab = GetTab(m_currentTab);
    // The arrow clips are switched before the loop below, which hides a prompt whose anchor is
    // hidden. On the first page the previous arrow and its prompt both go; on the last page, the
    // next arrow and its prompt.
    if (KyMovieClipRef previous = GuideChild(guide, "prevpage"); previous.IsValid())
        previous.SetVisible(tab != nullptr && tab->GetCurrentPage() > 0);
    if (KyMovieClipRef next = GuideChild(guide, "nextpage"); next.IsValid())
        next.SetVisible(tab != nullptr && tab->GetCurrentPage() < tab->GetLastPageIndex());
    const std::pair<int32_t, const char*> anchors[] = {{kHelpPreviousTab, "previous"},
                                                       {kHelpNextTab, "next"},
                                                       {kHelpPreviousPage, "prevpage"},
                                                       {kHelpNextPage, "nextpage"},
                                                       {kHelpBack, "backhelp"}};
    for (const auto& [help, name] : anchors)
    {
        if (m_helps[help] == nullptr)
            continue;
        KyMovieClipRef anchor = GuideChild(guide, name);
        // Covers an anchor that the current frame lacks as well as one that is there but hidden.
        if (!anchor.IsValid() || !anchor.IsVisible())
        {
            m_helps[help]->SetVisible(false);
            continue;
        }
        Math::KyVector3 position;
        anchor.GetWorldPosition(position);
        m_helps[help]->SetPosition(position.x - root[0], position.y - root[1]);
        m_helps[help]->SetVisible(true);
    }
}

void KyGuideMenu::AttachTexts(KyMovieClipRef guide)
{
    // Without a guide clip the texts are detached, so none stays tied to a clip of an earlier
    // guide.
    if (!guide.IsValid())
    {
        for (KyGuideTextSlot& text : m_texts)
            text.Detach();
        return;
    }
    KyMovieClipRef progress = guide.GetChild("totalprogress");
    // Attached again on every tick, so the texts follow the clips of whichever frame ShowTab
    // selected.
    m_texts[kTextTitle].AttachTo(guide.GetChild("title"));
    m_texts[kTextProgressLabel].AttachTo(GuideChild(progress, "totalprogresstxt"));
    m_texts[kTextPercent].AttachTo(GuideChild(progress, "percent"));
    m_texts[kTextPage].AttachTo(GuideChild(guide.GetChild("page_controls"), "pagetxt"));
}

void KyGuideMenu::Tick(float dt)
{
    // Centres the menu on the camera: a camera at (640, 360) puts the root view at (0, 0), the
    // same place used without a camera. This has to precede PlaceButtonHelps, which reads the root
    // position.
    if (const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr)
        GetRootView()->SetPosition(camera->GetPositionX() - kGuideMenuDisplayWidth * 0.5f,
                                   camera->GetPositionY() - kGuideMenuDisplayHeight * 0.5f);
    else
        GetRootView()->SetPosition(0.0f, 0.0f);
    // Frees every claim text for this tick. Without it the slots would stay with items of an
    // earlier page and the pool would run dry.
    for (KyGuideTextSlot* claim : m_claimTexts)
        claim->Detach();
    KyMovieClipRef guide = GuideRootRef(m_guide.Get());
    PlaceButtonHelps(guide);
    AttachTexts(guide);
    if (KyGuideMenuItemTabBase* tab = GetTab(m_currentTab))
    {
        tab->UpdateTab(dt, guide);
        // Read after UpdateTab, so a page change made in that update shows in the count on the
        // same tick.
        m_texts[kTextPage].SetText(tab->GetPageCountText().CStr());
    }
    KyMenuBase::Tick(dt);
}

// --- KyGuideMenuTabSet ---

KyGuideMenuTabSet::KyGuideMenuTabSet(IKyGameFlow* flow) : m_flow(flow)
{
    for (int32_t kind = 0; kind < KyGuideMenuItemTabBase::kKindCount; ++kind)
        if (KyGuideMenuItemTabBase* tab = KyGuideMenuTabs::CreateTab(kind, flow))
        {
            // The vector holds plain pointers, so the set takes its own reference here and gives
            // it back in the destructor. These tabs are not added to a menu and get no callbacks.
            tab->AddRef();
            m_tabs.push_back(tab);
        }
}

KyGuideMenuTabSet::~KyGuideMenuTabSet()
{
    for (KyGuideMenuItemTabBase* tab : m_tabs)
    {
        // Destroy is called while the set's reference still keeps the tab alive; Release may then
        // free it.
        tab->Destroy();
        tab->Release();
    }
    m_tabs.clear();
}

// True when the profile holds an unclaimed new item that was not there at the last recorded visit.
// It is not a plain query: it refreshes the stored progress and may mark the profile dirty.
bool KyGuideMenuTabSet::HasUnclaimedNewItems(KyGameUserProfile* profile)
{
    if (profile == nullptr)
        return false;
    bool changed = false;
    for (KyGuideMenuItemTabBase* tab : m_tabs)
    {
        // The same tabs serve one profile after another, so the progress of the previous one is
        // cleared before loading.
        tab->ClearPageProgress();
        tab->LoadPageProgress(0, profile, m_flow != nullptr ? m_flow->GetMetricsManager() : nullptr);
        // The save writes the loaded progress into the profile, and the collection below reads it
        // from there, so it cannot be moved after it.
        changed = tab->SavePageProgress(profile) || changed;
    }
    if (changed)
        profile->SetDirty(true);
    std::vector<std::pair<uint32_t, uint32_t>> items;
    KyGuideMenuTabs::CollectUnclaimedNewItems(*profile, items);
    if (items.empty())
        return false;
    const std::vector<KyGameUserProfile::tGuideEntry>& seen = profile->GetGuideVisitUnclaimedNew();
    // Nothing recorded means that every unclaimed item found is unseen.
    if (seen.empty())
        return true;
    // Only additions count. With (1,4) and (2,7) recorded, a present list of just (2,7) gives
    // false, while (2,7) and (3,1) give true. The search needs the recorded list in the order that
    // CollectUnclaimedNewItems produces.
    for (const auto& item : items)
        if (!std::binary_search(seen.begin(), seen.end(), KyGameUserProfile::tGuideEntry{item.first, item.second}))
            return true;
    return false;
}
