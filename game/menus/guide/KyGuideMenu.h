#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/ui/KyMenuBase.h"
#include "game/menus/guide/KyGuideMenuItemTabBase.h"

class IKyGameFlow;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuManager;
class KyMovieClipObject;

// "GuideMenu" (layer 1): one user's codex of seven tabs (weapons, boosts,
// security, enemies, achievements, heads, palettes), each a paged grid of
// items unlocked by playing. Where the game allows it ("QueryAllowEditGuideState"
// answers true: player setup, node map and the lockbox states) the user
// claims items and receives page rewards. The menu shows the total
// completion, and on Back records per local profile the unclaimed new items
// seen, then sends "UpdatedLocalUsersLastGuideVisitUnclaimedNewItems".
// A tab whose class is not built stays empty: its actions are unhandled and
// the trigger still moves over it. Game thread only.
class KyGuideMenu : public KyMenuBase
{
public:
    static constexpr const char* kMenuName = "GuideMenu";
    static constexpr const char* kAnimFile = "ui_guide";
    static constexpr const char* kGuideClip = "guide";
    static constexpr const char* kBackgroundClip = "ui_guide_bg";
    static constexpr const char* kQueryAllowEdit = "QueryAllowEditGuideState";
    static constexpr const char* kVisitMessage = "UpdatedLocalUsersLastGuideVisitUnclaimedNewItems";
    static constexpr int32_t kTabCount = KyGuideMenuItemTabBase::kKindCount;
    static constexpr int32_t kClaimTextCount = 20;

    KyGuideMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus, IKyGameFlow* flow);
    ~KyGuideMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnLeftTrigger(int32_t user) override;
    bool OnRightTrigger(int32_t user) override;
    bool OnLeftBumper(int32_t user) override;
    bool OnRightBumper(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    // The pointer over an item cell of the page selects it; a tap claims it
    // while claiming is allowed, else selects it.
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    // The cell of the current tab's page under the point; -1 for none.
    int32_t FindItemAt(float x, float y);

    // The trigger glyphs' clicks: one tab back or on without asking the tab.
    void SelectPreviousTab();
    void SelectNextTab();
    // A claimed page's reward to the controlling user's profile.
    void GrantPageReward(const KyGuideReward& reward);
    KyGuideReward GetFallbackReward() const { return m_fallbackReward; }

    // The total percentage of {done, total}: trunc(done / total x 100 + 0.5)
    // within 0..100, 0 when total is 0.
    static int32_t ComputePercent(int32_t done, int32_t total);

    int32_t GetCurrentTab() const { return m_currentTab; }
    int32_t GetProgressMeterFrame() const { return m_progressMeterFrame; }
    int32_t GetPercent() const { return m_percent; }
    bool IsEditAllowed() const { return m_allowEdit; }
    KyGuideMenuItemTabBase* GetTab(int32_t index) const;
    KyMovieClipObject* GetGuideClip() const;
    const char* GetPercentText() const;

private:
    static void DecorateItem(void* self, KyMovieClipRef item, bool focused);
    static void OnPageReward(void* self, const KyGuideReward& reward);
    static KyGuideReward OnFallbackReward(void* self);

    void BuildItems();
    void DestroyItems();
    void AddTab(int32_t index, KyGuideMenuItemTabBase* tab);
    void ShowTab();
    void ChangeTab(int32_t index);
    bool PassToTab(bool acted);
    void HideClaimPrompt();
    void PlaceButtonHelps(KyMovieClipRef guide);
    void AttachTexts(KyMovieClipRef guide);
    KyGameUserProfile* GetUserProfile() const;
    void SaveTabProgress(KyGameUserProfile* profile);
    void RecordUnclaimedNewItems();

    KyMenuManager* m_menus = nullptr;
    IKyGameFlow* m_flow = nullptr;
    int32_t m_currentTab = 0;
    int32_t m_progressMeterFrame = 1;
    int32_t m_percent = 0;
    float m_claimPromptPosition[3] = {};
    bool m_allowEdit = false;
    bool m_animLoaded = false;
    KyGuideReward m_fallbackReward;
    KySmartPointer<KyMenuItemImage> m_background;
    KySmartPointer<KyMenuItemImage> m_guide;
    // Title, total-progress label, percent, page text.
    KyGuideTextSlot m_texts[4];
    // Claim prompt, back, previous tab, next tab, previous page, next page.
    KySmartPointer<KyMenuItemButtonHelp> m_helps[6];
    KySmartPointer<KyGuideMenuItemTabBase> m_tabs[kTabCount];
    std::vector<KyGuideTextSlot*> m_claimTexts;
};

// The guide's tabs without the menu: the node map asks them whether a profile
// has unclaimed new items it has not seen at the last guide visit.
class KyGuideMenuTabSet
{
public:
    explicit KyGuideMenuTabSet(IKyGameFlow* flow);
    ~KyGuideMenuTabSet();
    KyGuideMenuTabSet(const KyGuideMenuTabSet&) = delete;
    KyGuideMenuTabSet& operator=(const KyGuideMenuTabSet&) = delete;

    bool HasUnclaimedNewItems(KyGameUserProfile* profile);

private:
    std::vector<KyGuideMenuItemTabBase*> m_tabs;
    IKyGameFlow* m_flow = nullptr;
};

namespace KyGuideMenuTabs
{
// The built tab of a kind (null where the tab's class is not built yet),
// from the game's design data and managers.
KyGuideMenuItemTabBase* CreateTab(int32_t kind, IKyGameFlow* flow);
// The profile's unclaimed new items (stored state 1), sorted.
void CollectUnclaimedNewItems(const KyGameUserProfile& profile, std::vector<std::pair<uint32_t, uint32_t>>& out);
}  // namespace KyGuideMenuTabs
