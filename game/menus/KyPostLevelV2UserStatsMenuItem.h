#pragma once

#include <cstdint>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "game/menus/KyPostLevelStyle.h"

class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemMarqueeLabel;
class KyReadyButtonMenuItem;

// A user's figures of one level as the results screen shows them.
struct KyPostLevelUserStats
{
    uint32_t unused = 0;
    uint32_t kills = 0;
    bool bossInLevel = false;
    float damageDealt = 0.0f;
    float damageReceived = 0.0f;
    float damageDealtHq = 0.0f;
    float damageAbsorbed = 0.0f;
    float damageDefended = 0.0f;
    float damageDeflected = 0.0f;
    float lifestealPotential = 0.0f;
    float lifesteal = 0.0f;
    float lifesteal2Potential = 0.0f;
    float lifesteal2 = 0.0f;
    float healthRegenerated = 0.0f;
};

// A user's grades (1-100) of kills, damage dealt and damage received (waves
// on bonus levels), and the personal-best flags: index 3 x level kind +
// figure, kinds 0 normal, 1 HQ, 2 bonus, 3 checkpoint.
struct KyPostLevelUserGrades
{
    uint32_t unused = 0;
    int32_t grades[3] = {};
    bool best[12] = {};
};

// The level's kind flags the results hand on: HQ, bonus, checkpoint, a fourth
// (the first row's grade 99 with the fifth) and the level manager's state.
struct KyPostLevelLevelFlags
{
    bool flags[5] = {};
};

// One user's detailed statistics panel on the results screen, drawn into the
// slot's player card ("ui.playersetup" at its label "postgameb"): three
// comparison rows with value, grade and personal-best badge, and a scrolled
// list of the damage the user's modifiers nullified with its total. Shown by
// the user (mode 1) or by the screen (mode 2, no prompt); only displays.
class KyPostLevelV2UserStatsMenuItem : public KyMenuItem
{
public:
    using Query = KyPostLevelPanelCallbacks::Query;
    using UserAction = KyPostLevelPanelCallbacks::UserAction;
    static constexpr int32_t kMaxRows = 100;

    // The stolen life's value on its list row: the amount stolen ("12 / ")
    // in white and, after it, the most it could have been ("40") in grey,
    // both through the clip's colour transform, the two together centred on
    // the clip's origin and shrunk to fit the column when they are wider.
    class LifeStealValueRenderDelegate : public KyScreenFontRenderDelegate
    {
    public:
        static constexpr float kScale = 0.6107610f;
        static constexpr float kColumnWidth = 52.0f;
        static constexpr uint32_t kSuffixColour = 0x9E9E9EFFu;

        LifeStealValueRenderDelegate();
        void SetTexts(const char* value, const char* suffix);
        const char* GetValue() const { return m_value.CStr(); }
        const char* GetSuffix() const { return m_suffix.CStr(); }

    private:
        static void Render(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*);
        void DrawPart(KyRenderer* renderer, KyRenderContext* context, KyScreenFont* font, const char* text,
                      KyScreenFontTextCache& cache, float x, float scale, uint32_t colour);

        KyStringFixed<32> m_value;
        KyStringFixed<32> m_suffix;
        KyScreenFontTextCache m_valueCache;
        KyScreenFontTextCache m_suffixCache;
    };

    KyPostLevelV2UserStatsMenuItem(KyGameUserManagerBase* users, KyMenuItemImage* card);
    ~KyPostLevelV2UserStatsMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The screen's callbacks: whether it waits for the users to confirm, its
    // accept for a user, and the switch back to the user panel.
    void SetCallbacks(void* owner, Query waitingForExit, UserAction accept, UserAction toggle);
    // Scales of the damage dealt and received shown (1: health points, as the
    // results screen shows them).
    void SetMultipliers(float enemy, float alien)
    {
        m_enemyMultiplier = enemy;
        m_alienMultiplier = alien;
    }
    void SetStats(int32_t user, const KyPostLevelLevelFlags& flags, const KyPostLevelUserStats& stats,
                  const KyPostLevelUserGrades& grades);
    // 0 hidden, 1 shown by the user, 2 shown by the screen; others stored as given.
    void SetShown(uint8_t mode);
    uint8_t GetShownMode() const { return m_shownMode; }
    bool IsActive() const { return m_shownMode != 0; }
    int32_t GetUser() const { return m_user; }
    void SetReady(bool ready);
    bool IsReady() const { return m_ready; }

    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;
    bool OnRPadUp(int32_t user) override;
    bool OnAcceptSelection(int32_t user) override;
    // A tap on the ready button accepts for the panel's user.
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    void Tick(float dt) override;
    void Destroy() override;

    float GetScroll() const { return m_scroll; }
    float GetScrollTarget() const { return m_scrollTarget; }
    float GetContentHeight() const { return m_contentHeight; }
    float GetViewHeight() const { return m_viewHeight; }
    // The list rows filled, total row included (0 when nothing was nullified).
    int32_t GetRowCount() const { return m_rowCount; }
    const char* GetCompareValue(int32_t row) const;
    // A comparison row's label (null before the widgets).
    const KyScreenFontRenderDelegate* GetCompareLabel(int32_t row) const
    {
        return row >= 0 && row < 3 ? m_compareLabels[row] : nullptr;
    }
    // The prompt back to the user panel ("MenuRPadUp"), at the card's
    // "statsprompt" unless the screen itself shows the panel.
    KyMenuItemButtonHelp* GetShowXpPrompt() const { return m_showXpPrompt.Get(); }
    const char* GetRowValue(int32_t row) const;
    // The delegate that draws a list row's value (null past the rows filled).
    const KyScreenFontRenderDelegate* GetRowValueText(int32_t row) const;
    // The ready button on the card's "ready" (caption on "continuetxt"),
    // shown while the screen waits for the users.
    KyReadyButtonMenuItem* GetReadyButton() const { return m_readyButton; }
    // The user's name beside the card's "username".
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }
    // The title's colour as drawn: the "Primary Color" of the user's
    // palette, white without one (0 while hidden).
    uint32_t GetTitleColour() const { return m_titleText != nullptr ? m_titleText->GetColor() : 0u; }

    // The copy of the card's "content" that the panel fills and scrolls (its
    // drawing takes the card's own content's place), empty while hidden.
    const KyMovieClipRef& GetContent() const { return m_content; }

private:
    struct Row;
    class ContentRenderDelegate;
    void MakeContentCopy();
    void BuildWidgets();
    void DestroyWidgets();
    void ShowCompareValues();
    void LayoutDetailRows();
    void SetScrollTarget(float target);
    // Takes the user's worn palette; the title's colour from it.
    uint32_t RefreshUserPalette();
    bool IsBonus() const { return m_levelFlags.flags[1]; }

    KyGameUserManagerBase* m_users;
    KyMenuItemImage* m_card;
    KyPostLevelPanelCallbacks m_callbacks;
    KySmartPointer<KyMenuItemButtonHelp> m_showXpPrompt;
    KyReadyButtonMenuItem* m_readyButton = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    KyScreenFontRenderDelegate* m_titleText = nullptr;
    KyScreenFontRenderDelegate* m_summaryText = nullptr;
    KyScreenFontRenderDelegate* m_compareLabels[3] = {};
    KyScreenFontRenderDelegate* m_compareValues[3] = {};
    ContentRenderDelegate* m_contentDelegate = nullptr;
    KyMovieClipRef m_content;
    Row* m_rows = nullptr;
    int32_t m_rowCount = 0;
    float m_enemyMultiplier = 1.0f;
    float m_alienMultiplier = 1.0f;
    uint8_t m_shownMode = 255;
    int32_t m_user = -1;
    float m_scroll = 0.0f;
    float m_scrollTarget = 0.0f;
    float m_contentHeight = 0.0f;
    float m_viewHeight = 0.0f;
    bool m_ready = false;
    // The user's equipped palette (group and palette name hashes), kept from
    // the last user that wore one; it tints the title and the list.
    uint32_t m_paletteGroup = 0;
    uint32_t m_palette = 0;
    KyPostLevelLevelFlags m_levelFlags;
    KyPostLevelUserStats m_stats;
    KyPostLevelUserGrades m_grades;
    char m_compareText[3][32] = {};
};
