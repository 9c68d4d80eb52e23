#pragma once

#include <cstdint>

#include "engine/ui/KyMenuItem.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"

class KyGameUserBase;
class KyGameUserProfile;
class KyLocalizationManager;
class KyScreenFontMgr;

// A user's lifetime statistics drawn as a 250 x 340 text panel with the
// screen font: every row of the profile statistics table, its label on the
// left and its value on the right, scrolled by the user's navigation and
// scroll input in steps of one 16-unit row. The panel stands above and
// beside its position (box from (x - 120, y - 620) to (x + 130, y - 280)) and
// clips its rows to that box (SetBox gives it another). The scroll eases
// towards its target by a fifth of the distance per frame; with auto-scroll
// on, the list instead scrolls by itself as the modifier summary's list does
// (waits at the top, scrolls to its last row, waits, jumps back). Game
// thread only.
class KyProfileStatsMenuItem : public KyMenuItem
{
public:
    static constexpr float kRowHeight = 16.0f;
    static constexpr float kBoxHeight = 340.0f;
    // 31 rows x 16 - 340.
    static constexpr float kMaxScroll = 156.0f;
    static constexpr float kEasing = 0.2f;
    static constexpr uint32_t kTextColour = 0xF0F0F0FFu;
    static constexpr uint32_t kInvalidColour = 0xC0C0C0FFu;
    static constexpr uint32_t kOutlineColour = 0x202020FFu;
    static constexpr float kOutlineWidth = 0.2f;
    static constexpr float kTextScale = 0.5f;

    // One row as the panel draws it: the label at (labelX, y), left aligned,
    // and the value at (valueX, y), right aligned.
    struct Line
    {
        int32_t row = -1;
        float y = 0.0f;
        const char* label = "";
        char value[32] = {};
    };

    KyProfileStatsMenuItem(KyGameUserManagerBase* users, KyScreenFontMgr* fonts, KyLocalizationManager* localization);
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    // Direction 1 scrolls one row down, 0 one row up; always handled.
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnScroll(int32_t user, float amount) override;

    void SetUserIndex(int32_t index) { m_userIndex = index; }
    int32_t GetUserIndex() const { return m_userIndex; }
    void SetIncludeLeavingUsers(bool include) { m_includeLeavingUsers = include; }
    // The box's edges from the item's position; the scroll stops where the
    // last row reaches the box's bottom.
    void SetBox(float left, float top, float right, float bottom);
    float GetMaxScroll() const;
    void SetAutoScroll(bool on);
    // The widest a row's label is drawn (0: no limit): a longer one is
    // squeezed to it, clear of its value.
    void SetLabelWidth(float width) { m_labelWidth = width; }
    float GetScrollTarget() const { return m_scrollTarget; }
    float GetScrollPosition() const { return m_scrollPosition; }

    // The box's left and top edges for the item's world position.
    void GetBox(float& left, float& top, float& right, float& bottom);
    // The rows drawn this frame inside a box whose top edge is at top: from
    // the first row the scroll reaches to the last, separators left out
    // (they only take their height). -1 without the user's profile.
    int32_t CollectLines(float top, Line (&out)[31]) const;

private:
    const KyGameUserProfile* FindProfile() const;
    void DrawLine(KyRenderer* renderer, KyRenderContext* context, float x, float y, uint32_t colour, const char* text,
                  int32_t alignment, float maxWidth = 0.0f) const;

    KyGameUserManagerBase* m_users;
    KyScreenFontMgr* m_fonts;
    KyLocalizationManager* m_localization;
    int32_t m_userIndex = -1;
    float m_scrollTarget = 0.0f;
    float m_scrollPosition = 0.0f;
    bool m_includeLeavingUsers = false;
    float m_boxLeft;
    float m_boxTop;
    float m_boxRight;
    float m_boxBottom;
    bool m_autoScroll = false;
    float m_labelWidth = 0.0f;
    KyPlayerSetupModifierSummaryMenuItem::AutoScroll m_auto;
};
