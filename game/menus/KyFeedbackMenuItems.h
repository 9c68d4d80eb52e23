#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuListenerList.h"

class KyMenuItemImage;
class KyMenuItemLabel;
class KyMenuManager;

// A button whose active area is a region of a clip that already exists: the
// report form's "choice0" shows both report types, and one such button lies
// over each half with its own four corners (offsets from the clip's origin).
// The focus listeners hear true when the button takes its focused look and
// false when it leaves it.
class KyBugButtonMenuItem : public KyMenuItemButton
{
public:
    explicit KyBugButtonMenuItem(KyMenuManager* menus);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    // Inside the convex polygon of the four corners; equal corners contain nothing.
    bool ContainsPoint(const Math::KyVector2& point) override;
    bool GetBounds(KyBounds2D& out) override;
    void SetVisualState(int32_t state) override;

    // Four x, y pairs.
    void SetCorners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    void SetAnchorClip(const KyMovieClipRef& clip);
    const KyMovieClipRef& GetAnchorClip() const { return m_anchorClip; }
    KyMenuListenerList<bool>& GetFocusListeners() { return m_focusListeners; }

private:
    void UpdateArea();

    KyMenuListenerList<bool> m_focusListeners;
    KyMenuManager* m_menuManager;
    KyMovieClipRef m_anchorClip;
    Math::KyVector2 m_corners[4];
    Math::KyVector2 m_area[4];
    KyBounds2D m_bounds;
    bool m_focused = false;
};

// The report form's category pull-down on its "choice1" clip: a closed box
// showing the chosen category that opens into the list of six categories
// drawn by "bug_feedback.pulldown". Frames of the box clip: 1 closed and
// empty, the last closed with a choice; frames 2 to count - 1 belong to the
// open list, row r lit at frame r + 2.
class KyFeedbackCategoryMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kCategoryCount = 6;
    enum State : int32_t
    {
        kNoClip = -1,
        kClosedEmpty = 0,
        kOpen = 1,
        kClosedChosen = 2,
    };

    explicit KyFeedbackCategoryMenuItem(KyMenuManager* menus);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    // "gameplay" ... "other" for 0-5, "unknown" for any other index.
    static const char* GetCategoryName(int32_t category);

    void Tick(float dt) override;
    void Destroy() override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool ContainsPoint(const Math::KyVector2& point) override;
    bool GetBounds(KyBounds2D& out) override;

    void SetClip(const KyMovieClipRef& clip);
    void Reset();
    void CloseIfOpen();
    // The tap and pointer steps on a point in menu space (the gestures' own).
    bool TapAt(int32_t user, const Math::KyVector2& point);
    bool PointerAt(int32_t user, const Math::KyVector2& point);

    int32_t GetCategory() const { return m_category; }
    const char* GetCategoryName() const { return GetCategoryName(m_category); }
    int32_t GetHighlight() const { return m_highlight; }
    int32_t GetState() const { return m_state; }
    bool IsOpen() const { return m_state == kOpen; }
    KyMenuItemImage* GetPulldown() const { return m_pulldown; }
    KyMenuItemLabel* GetLabel() const { return m_label; }
    KyMenuItemLabel* GetRowLabel(int32_t row) const { return row >= 0 && row < kCategoryCount ? m_rowLabels[row] : nullptr; }

private:
    void ShowFrame(int32_t frame);
    int32_t FrameCount() const;
    bool Inside(const Math::KyVector2& point) const;

    KyMenuManager* m_menuManager;
    KyMovieClipRef m_clip;
    KyMenuItemImage* m_pulldown = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    // The names on the open list's rows (at its "row0" ... "row5").
    KyMenuItemLabel* m_rowLabels[kCategoryCount] = {};
    KyBounds2D m_bounds;
    int32_t m_state = kNoClip;
    int32_t m_category = -1;
    int32_t m_highlight = -1;
};
