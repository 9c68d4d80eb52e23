#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyMenuItemLabel;

// The control of a user's panel that sells the items marked for sale: it
// shows how many are marked and what they fetch together, and the glyph of
// the button that sells them with a ring the panel fills while the button is
// held. It lives in the panel clip's "boxshapes"."sellbutton". Game thread.
class KyPlayerSetupSellButton : public KyMenuItem
{
public:
    static constexpr float kLabelMaxWidth = 335.0f;

    explicit KyPlayerSetupSellButton(KyGameUserManagerBase* users);
    ~KyPlayerSetupSellButton() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetPanelClip(const KyMovieClipRef& clip) { m_panelClip = clip; }
    // The same index changes nothing; another refreshes and shows that
    // user's button bindings.
    void SetUser(int32_t user);
    // Counts the marked items and their total and writes the label.
    void Refresh();
    int32_t GetCount() const { return m_count; }
    uint64_t GetTotal() const { return m_total; }
    const KyBounds2D& GetBounds() const { return m_bounds; }
    void SetHoldProgress(float progress) { m_holdProgress = progress; }
    float GetHoldProgress() const { return m_holdProgress; }
    KyMenuItemLabel* GetLabel() const { return m_label; }
    KyMenuItemButtonHelp* GetGlyph() const { return m_glyph; }

    void Tick(float dt) override;

    // Whether a sale text may be formatted with (count, total): exactly two
    // integer conversions without length modifiers, the rest literal text
    // and "%%". Dictionary texts are checked before they reach printf.
    static bool IsSaleFormat(const char* format);

private:
    KyGameUserManagerBase* m_userManager = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    KyMenuItemButtonHelp* m_glyph = nullptr;
    KyMovieClipRef m_panelClip;
    KyBounds2D m_bounds;
    float m_holdProgress = 0.0f;
    int32_t m_userIndex = -1;
    int32_t m_count = 0;
    uint64_t m_total = 0;
};
