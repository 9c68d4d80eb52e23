#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"
#include "game/profile/KyProfileStatistics.h"

class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemListBox;
class KyMovieClipObject;
class KyReadyButtonMenuItem;
class KyScreenFontRenderDelegate;

// The new personal-best flags of one user's mission, one byte each: score,
// performance score, objectives completed, currency, loot secured, kills,
// damage dealt.
struct KySynopsisRecordFlags
{
    uint8_t best[7] = {};
};

// One user's figures on the mission synopsis.
struct KySynopsisEntry
{
    KyMissionStats stats;
    uint32_t itemCount = 0;
    uint32_t secondCount = 0;
};

// The synopsis panel of one user slot: the synopsis card ("ui.synopsis.card")
// with the user's name, level time and score on its digit clips, ten figure
// lines, the per-level rows and the nullified-damage total, personal-best
// badges, and a continue button (shown to a local user once the screen
// allows it; a tap on it is the user's accept). A panel without a user draws
// nothing of its own. It only displays.
class KySynopsisUserMenuItem : public KyMenuItem
{
public:
    using AcceptCallback = bool (*)(void* owner, int32_t user);
    static constexpr const char* kCardClip = "ui.synopsis.card";
    static constexpr int32_t kMaxRows = 12;
    // Shown times stop at 99:59:59.
    static constexpr int32_t kMaxShownSeconds = 359999;

    // A row of the per-level list: its stat icon (empty: none), label key,
    // value and grey suffix texts.
    struct Row
    {
        KyStringFixed<16> icon;
        KyStringFixed<64> label;
        KyStringFixed<32> value;
        KyStringFixed<32> suffix;
    };

    explicit KySynopsisUserMenuItem(KyGameUserManagerBase* users);
    ~KySynopsisUserMenuItem() override;

    void SetAcceptCallback(void* owner, AcceptCallback callback)
    {
        m_acceptOwner = owner;
        m_accept = callback;
    }
    // The figures and best flags; rebuilds the rows and the total.
    void SetStats(const KyMissionStats& stats, const KySynopsisRecordFlags& flags);
    // The game user index shown; -1 none.
    void SetUser(int32_t user);
    int32_t GetUser() const { return m_shownUser; }
    void ShowReadyButton();
    bool IsReadyButtonShown() const { return m_readyShown; }
    void SetReady(bool ready);
    bool IsReady() const { return m_ready; }
    KyReadyButtonMenuItem* GetReadyButton() const { return m_readyButton.Get(); }
    // The glyph of the key that continues, beside the button while its user
    // has not readied.
    KyMenuItemButtonHelp* GetContinueKey() const { return m_continueKey.Get(); }

    int32_t GetRowCount() const { return m_rowCount; }
    const Row& GetRow(int32_t index) const { return m_rows[index < 0 || index >= kMaxRows ? 0 : index]; }
    // The nullified-damage total ("%.0f / %.0f"); empty without modifier rows.
    const char* GetTotalText() const { return m_total.CStr(); }
    KyMenuItemImage* GetCard() const { return m_card.Get(); }
    // The rows as drawn: one character statistics row each, in the card's
    // "scrollbounds" area.
    KyMenuItemListBox* GetStatList() const { return m_statList; }
    // How wide a figure line's label may be drawn (lines in the table's
    // order): from its anchor to where the value that ends at the value's
    // anchor starts, less a gap, and at most 120.
    float GetLabelRoom(int32_t line, const char* value) const;
    float GetLabelMaxWidth(int32_t line) const;

    // hh:mm:ss of the seconds on the six time digit clips of a clip
    // ("daytens" "dayones" hours, "hourtens" "hourones" minutes, "tens" "ones"
    // seconds); from kMaxShownSeconds on, 99:59:59.
    static void ShowTime(KyMovieClipObject* clip, int32_t seconds);
    // The digit clip at that path shows the digit (frame 0, the last, holds 0).
    static void ShowDigit(KyMovieClipObject* clip, const char* path, int32_t digit);

    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    // Accept through the continue button (a user of the panel's own).
    bool Accept();
    // A tap on the shown continue button accepts for the panel's user.
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;

private:
    static constexpr int32_t kLineCount = 10;

    void BuildRows();
    void AddRow(const char* icon, const char* label, const char* value, const char* suffix = "");
    void FillStatList();
    void ShowScore();
    void AttachTexts();
    void ForEachText(void (*visit)(KyScreenFontRenderDelegate*&));
    void ReleaseTexts();

    KyGameUserManagerBase* m_users = nullptr;
    void* m_acceptOwner = nullptr;
    AcceptCallback m_accept = nullptr;
    int32_t m_shownUser = -1;
    KyMissionStats m_stats;
    KySynopsisRecordFlags m_flags;
    KySmartPointer<KyMenuItemImage> m_card;
    KySmartPointer<KyReadyButtonMenuItem> m_readyButton;
    KySmartPointer<KyMenuItemButtonHelp> m_continueKey;
    // Texts drawn on the card's anchor clips (owned): each figure line's
    // label and value, the total and the name.
    KyScreenFontRenderDelegate* m_lineTexts[kLineCount][2] = {};
    KyMenuItemListBox* m_statList = nullptr;
    KyScreenFontRenderDelegate* m_totalTitle = nullptr;
    KyScreenFontRenderDelegate* m_totalValue = nullptr;
    KyScreenFontRenderDelegate* m_nameText = nullptr;
    Row m_rows[kMaxRows];
    int32_t m_rowCount = 0;
    KyStringFixed<32> m_total;
    bool m_readyShown = false;
    bool m_ready = false;
};
