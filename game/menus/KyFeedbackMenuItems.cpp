// The report form's two widgets: the report-type buttons laid over regions of
// one clip, and the category pull-down.
#include "game/menus/KyFeedbackMenuItems.h"

#include <algorithm>

#include "engine/core/KyVector3.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuUtils.h"

namespace
{
// Used for the box label and for the row labels alike, so the chosen name keeps the size it had in
// the open list.
constexpr float kCategoryLabelScale = 0.75f;
// A screen font text that starts at its place (0 would end there).
constexpr int32_t kCategoryLabelAlignStart = 1;
// Indexed by category, in the same order as kCategoryTextKeys below. A row's index in the open
// list is also its category, so a new order must be made in both tables at once, or the box would
// show one category and the report would name another.
constexpr const char* kCategoryNames[KyFeedbackCategoryMenuItem::kCategoryCount] = {
    "gameplay", "audio", "visual", "menus", "hardware", "other"};
// What the box shows of each category.
constexpr const char* kCategoryTextKeys[KyFeedbackCategoryMenuItem::kCategoryCount] = {
    "ksiFeedbackCategoryGameplay", "ksiFeedbackCategoryAudio",    "ksiFeedbackCategoryVisual",
    "ksiFeedbackCategoryMenus",    "ksiFeedbackCategoryHardware", "ksiFeedbackCategoryOther"};

// The sign tells on which side of the line through a and b the point p lies, and 0 means on the
// line. With a (0, 0) and b (10, 0), p (5, 3) gives 10 * 3 - 0 * 5 = 30 and p (5, -3) gives -30.
float Cross(const Math::KyVector2& a, const Math::KyVector2& b, const Math::KyVector2& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

Math::KyVector2 ClipWorldPosition(const KyMovieClipRef& clip)
{
    Math::KyVector3 at(0.0f, 0.0f, 0.0f);
    clip.GetWorldPosition(at);
    return Math::KyVector2(at.x, at.y);
}
}  // namespace

// --- Report-type button ---------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyBugButtonMenuItem, KyMenuItemButton::GetStaticType())

KyBugButtonMenuItem::KyBugButtonMenuItem(KyMenuManager* menus) : KyMenuItemButton(""), m_menuManager(menus) {}

// Give the corners in order around the shape, since ContainsPoint() takes corner i to corner i + 1
// as an edge. The old bounds are dropped, so the button holds no point until UpdateArea() has run
// again.
void KyBugButtonMenuItem::SetCorners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    m_corners[0] = Math::KyVector2(x0, y0);
    m_corners[1] = Math::KyVector2(x1, y1);
    m_corners[2] = Math::KyVector2(x2, y2);
    m_corners[3] = Math::KyVector2(x3, y3);
    m_bounds = KyBounds2D();
}

void KyBugButtonMenuItem::SetAnchorClip(const KyMovieClipRef& clip)
{
    m_anchorClip = clip;
    if (clip.IsEmpty())
    {
        m_label->SetVisible(false);
        SetButtonFlag(kButtonHasFocusedFrame, false);
        return;
    }
    // The button's text sits where the clip's artist-placed label node is, or at the origin when
    // the clip has no such node.
    const KyMovieClipRef label = clip.GetChild(GetLabelNodeName());
    m_label->SetPosition(label.IsValid() ? label.GetX() : 0.0f, label.IsValid() ? label.GetY() : 0.0f);
    m_label->SetVisible(true);
    SetButtonFlag(kButtonHasFocusedFrame, true);
    // The clip may be attached while the button already has the focus, so its frame is matched to
    // the focus here. The area is then worked out at once rather than at the next Tick().
    m_anchorClip.GotoFrame(uint16_t(IsFocused() ? kStateFocused : kStateNormal), true);
    UpdateArea();
}

// Moves the four offsets to the clip's present place and boxes them. With the clip at (100, 50)
// and corners (0, 0), (80, 0), (80, 40), (0, 40) the bounds run from 100 to 180 and from 50 to 90.
// Without a clip or a menu manager the bounds stay invalid.
void KyBugButtonMenuItem::UpdateArea()
{
    m_bounds = KyBounds2D();
    if (m_anchorClip.IsEmpty() || m_menuManager == nullptr)
        return;
    const Math::KyVector2 origin = ClipWorldPosition(m_anchorClip);
    for (int32_t i = 0; i < 4; ++i)
    {
        m_area[i] = Math::KyVector2(origin.x + m_corners[i].x, origin.y + m_corners[i].y);
        // Corner 0 starts the box, so the default values of KyBounds2D take no part in the
        // comparisons.
        m_bounds.m_left = i == 0 ? m_area[i].x : std::min(m_bounds.m_left, m_area[i].x);
        m_bounds.m_right = i == 0 ? m_area[i].x : std::max(m_bounds.m_right, m_area[i].x);
        m_bounds.m_top = i == 0 ? m_area[i].y : std::min(m_bounds.m_top, m_area[i].y);
        m_bounds.m_bottom = i == 0 ? m_area[i].y : std::max(m_bounds.m_bottom, m_area[i].y);
    }
    // Set last: ContainsPoint() and GetBounds() both go by this flag, and m_area holds usable
    // corners from here on.
    m_bounds.m_valid = true;
}

void KyBugButtonMenuItem::Tick(float dt)
{
    KyMenuItemButton::Tick(dt);
    if (m_anchorClip.IsEmpty())
        return;
    Math::KyVector3 at(0.0f, 0.0f, 0.0f);
    m_anchorClip.GetWorldPosition(at);
    SetPositionXYZ(at);
    // The clip can move between ticks, so the hit area is rebuilt each time to stay under what is
    // drawn.
    UpdateArea();
}

bool KyBugButtonMenuItem::ContainsPoint(const Math::KyVector2& point)
{
    if (!m_bounds.m_valid)
        return false;
    // A convex polygon holds the point when it lies on the same side of every
    // edge; a polygon without area (fewer than three distinct corners) holds nothing.
    float area = 0.0f;
    // The shoelace sum gives twice the signed area: an 80 by 40 rectangle at the origin gives
    // 6400, or -6400 when its corners run the other way round.
    for (int32_t i = 0; i < 4; ++i)
        area += m_area[i].x * m_area[(i + 1) % 4].y - m_area[(i + 1) % 4].x * m_area[i].y;
    // Without this test four equal corners would hold every point: each edge would be skipped
    // below, and both flags would stay false.
    if (area == 0.0f)
        return false;
    bool below = false;
    bool above = false;
    for (int32_t i = 0; i < 4; ++i)
    {
        const Math::KyVector2& a = m_area[i];
        const Math::KyVector2& b = m_area[(i + 1) % 4];
        // A doubled corner makes an edge without direction. Passing over it lets three distinct
        // corners work as a triangle.
        if (a.x == b.x && a.y == b.y)
            continue;
        const float side = Cross(a, b, point);
        below = below || side < 0.0f;
        above = above || side > 0.0f;
    }
    // Only a mix of sides puts the point outside, so the corners may run either way round. A point
    // on an edge gives 0, sets neither flag for that edge, and so counts as inside.
    return !(below && above);
}

bool KyBugButtonMenuItem::GetBounds(KyBounds2D& out)
{
    out = m_bounds;
    return m_bounds.m_valid;
}

// m_focused remembers what the listeners were last told, so focused, focused, normal yields one
// true and one false. It changes before Invoke(), so a listener that sets the same state again
// does not start a second round.
void KyBugButtonMenuItem::SetVisualState(int32_t state)
{
    KyMenuItemButton::SetVisualState(state);
    if (state == kStateFocused && !m_focused)
    {
        m_focused = true;
        m_focusListeners.Invoke(true);
    }
    else if (state != kStateFocused && m_focused)
    {
        m_focused = false;
        m_focusListeners.Invoke(false);
    }
}

// --- Category pull-down ---------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyFeedbackCategoryMenuItem, KyMenuItem::GetStaticType())

KyFeedbackCategoryMenuItem::KyFeedbackCategoryMenuItem(KyMenuManager* menus) : m_menuManager(menus)
{
    SetItemFlag(kItemFocusable, true);
    SetItemFlag(kItemPointerSelectable, true);
    m_label = new KyMenuItemLabel();
    m_label->SetScale(kCategoryLabelScale, kCategoryLabelScale);
    // Names start at their anchors: inside the box, right of the list's signs.
    m_label->SetAlignment(kCategoryLabelAlignStart);
    AddChild(m_label, 1);
    m_pulldown = new KyMenuItemImage("bug_feedback.pulldown");
    // The list and its row labels start hidden. ShowFrame() brings up the list, and Tick() then
    // shows the row labels that find an anchor in it.
    m_pulldown->SetVisible(false);
    AddChild(m_pulldown, 2);
    for (int32_t row = 0; row < kCategoryCount; ++row)
    {
        m_rowLabels[row] = new KyMenuItemLabel();
        m_rowLabels[row]->SetScale(kCategoryLabelScale, kCategoryLabelScale);
        m_rowLabels[row]->SetAlignment(kCategoryLabelAlignStart);
        // A row's text stays the same for the life of the item; later on just its place and
        // visibility change.
        m_rowLabels[row]->SetTextKey(kCategoryTextKeys[row]);
        m_rowLabels[row]->SetVisible(false);
        AddChild(m_rowLabels[row], 3);
    }
}

const char* KyFeedbackCategoryMenuItem::GetCategoryName(int32_t category)
{
    return category >= 0 && category < kCategoryCount ? kCategoryNames[category] : "unknown";
}

// The row count follows from this: a box clip of 8 frames has 8 - 2 = 6 rows, and frame 8 is the
// closed box with a choice.
int32_t KyFeedbackCategoryMenuItem::FrameCount() const { return m_clip.IsValid() ? m_clip.GetTotalFrames() : 0; }

void KyFeedbackCategoryMenuItem::SetClip(const KyMovieClipRef& clip)
{
    m_clip = clip;
    if (clip.IsEmpty())
    {
        SetWidth(0.0f);
        SetHeight(0.0f);
        m_state = kNoClip;
        return;
    }
    // This is the item's size as laid out, measured once. The area for taps and the pointer is
    // m_bounds, which Tick() measures anew.
    KyBounds2D bounds;
    KyMenuUtils::GetClipWorldBounds(clip, bounds);
    SetWidth(bounds.m_right - bounds.m_left);
    SetHeight(bounds.m_bottom - bounds.m_top);
    Reset();
}

void KyFeedbackCategoryMenuItem::Reset()
{
    m_clip.GotoFrame(1, true);
    m_clip.GetChild("greytxt0").GotoFrame(1, true);
    m_clip.GetChild("arrow").GotoFrame(1, true);
    m_pulldown->SetVisible(false);
    m_label->SetText("");
    // Reset() may also run without a clip. The state then stays kNoClip, which makes
    // OnAcceptSelection() refuse to open the list.
    m_state = m_clip.IsValid() ? kClosedEmpty : kNoClip;
    m_category = -1;
    m_highlight = -1;
}

// Sends a frame to the clip that draws it. With 8 frames, 1 and 8 hide the list and go to the box,
// while 2 to 7 go to the list and leave the box on the frame it had.
void KyFeedbackCategoryMenuItem::ShowFrame(int32_t frame)
{
    const int32_t count = FrameCount();
    if (frame != 1 && frame != count)
    {
        if (KyMovieClipObject* list = m_pulldown->GetClip())
        {
            list->GotoAndStop(uint16_t(frame), false);
        }
        m_pulldown->SetVisible(true);
        return;
    }
    m_pulldown->SetVisible(false);
    m_clip.GotoFrame(uint16_t(frame), true);
}

// The first accept opens the list, the second takes the lit row. From an empty box: accept lights
// row 0 at frame 2, two steps down light row 2 at frame 4, and the next accept makes m_category 2,
// "visual".
bool KyFeedbackCategoryMenuItem::OnAcceptSelection(int32_t)
{
    if (m_state == kNoClip)
        return false;
    if (m_state != kOpen)
    {
        // The list opens on the earlier choice, or on the first row when nothing was chosen yet.
        m_highlight = m_category >= 0 ? m_category : 0;
        ShowFrame(m_highlight + 2);
        m_state = kOpen;
        return true;
    }
    ShowFrame(FrameCount());
    m_state = kClosedChosen;
    if (m_highlight >= 0 && m_highlight < kCategoryCount)
        m_label->SetTextKey(kCategoryTextKeys[m_highlight]);
    else
        m_label->SetText("");
    m_category = m_highlight;
    return true;
}

// Closes the list without taking the lit row: m_category is left as it was, so an earlier choice
// survives. A closed list returns false, so the press is not reported as used.
bool KyFeedbackCategoryMenuItem::OnBack(int32_t)
{
    if (m_state != kOpen)
        return false;
    // The box goes back to its empty look when nothing was ever chosen, otherwise to the look with
    // a choice.
    const int32_t frame = m_category < 0 ? 1 : FrameCount();
    m_clip.GotoFrame(uint16_t(frame), true);
    ShowFrame(frame);
    m_clip.GetChild("greytxt0").GotoFrame(1, true);
    m_state = kClosedChosen;
    m_highlight = -1;
    return true;
}

void KyFeedbackCategoryMenuItem::CloseIfOpen()
{
    if (IsOpen())
        OnBack(0);
}

bool KyFeedbackCategoryMenuItem::OnNavigate(int32_t, int32_t direction)
{
    if (m_state != kOpen)
        return false;
    const int32_t rows = FrameCount() - 2;
    if (rows > 0)
    {
        // Adding rows first keeps the dividend from going negative, as C++ would give -1 for -1 %
        // 6. With six rows, a step back from row 0 gives (0 + 6 - 1) % 6 = 5, and a step on from
        // row 5 gives 0.
        if (direction == 0)
            m_highlight = (m_highlight + rows - 1) % rows;
        else if (direction == 1)
            m_highlight = (m_highlight + 1) % rows;
    }
    ShowFrame(m_highlight + 2);
    // While the list is open, other directions are reported as handled too, although they leave
    // the highlight alone.
    return true;
}

bool KyFeedbackCategoryMenuItem::Inside(const Math::KyVector2& point) const
{
    return m_bounds.m_valid && point.x >= m_bounds.m_left && point.x <= m_bounds.m_right &&
           point.y >= m_bounds.m_top && point.y <= m_bounds.m_bottom;
}

bool KyFeedbackCategoryMenuItem::TapAt(int32_t user, const Math::KyVector2& point)
{
    if (!IsEnabled())
        return false;
    if (!Inside(point))
    {
        // A tap beside an open list closes it without a choice. On a closed list OnBack() does
        // nothing, and either way the tap is not reported as used.
        OnBack(user);
        return false;
    }
    if (KyMenuBase* menu = GetMenu())
        menu->EnableUserAndFocus(this, user);
    // Opens a closed list. On an open one it takes the row in m_highlight, the one that
    // PointerAt(), OnNavigate() or the opening lit last.
    OnAcceptSelection(user);
    return true;
}

bool KyFeedbackCategoryMenuItem::PointerAt(int32_t user, const Math::KyVector2& point)
{
    if (!IsEnabled())
        return false;
    if (m_state != kOpen)
    {
        // Focus is asked for only when this user does not have it yet, so a pointer resting on the
        // box does not ask again at each move.
        if (Inside(point) && !IsFocusedBy(user))
            if (KyMenuBase* menu = GetMenu())
                menu->EnableUserAndFocus(this, user);
        return IsFocusedBy(user);
    }
    const float height = m_bounds.m_bottom - m_bounds.m_top;
    if (!m_bounds.m_valid || height <= 0.0f)
        return false;
    // The height is shared evenly by the six rows. With the top at 100 and a height of 240 a row
    // is 40 high, so y 225 gives 125 / 40 = 3.125 and row 3. The bottom edge itself gives 6 and is
    // refused below.
    const int32_t row = int32_t((point.y - m_bounds.m_top) / (height / float(kCategoryCount)));
    if (row < 0 || row >= kCategoryCount || row == m_highlight)
        return false;
    m_highlight = row;
    ShowFrame(row + 2);
    return true;
}

bool KyFeedbackCategoryMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    return TapAt(user, KyMenuUtils::EventToMenuPoint(event));
}

bool KyFeedbackCategoryMenuItem::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    return PointerAt(user, KyMenuUtils::EventToMenuPoint(event));
}

bool KyFeedbackCategoryMenuItem::ContainsPoint(const Math::KyVector2& point) { return Inside(point); }

bool KyFeedbackCategoryMenuItem::GetBounds(KyBounds2D& out)
{
    out = m_bounds;
    return m_bounds.m_valid;
}

void KyFeedbackCategoryMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_clip.IsEmpty())
        return;
    Math::KyVector3 at(0.0f, 0.0f, 0.0f);
    m_clip.GetWorldPosition(at);
    // The item is moved to its clip before the labels are placed, because their positions below
    // are offsets from this same point.
    SetPositionXYZ(at);
    if (m_state != kOpen)
    {
        KyMovieClipRef arrow = m_clip.GetChild("arrow");
        if (IsFocused())
        {
            // Asking first lets the arrow's animation run on. Starting it at each tick would hold
            // it at frame 1.
            if (!arrow.IsPlaying())
                arrow.GotoAndPlay(1);
        }
        else
            arrow.GotoFrame(1, true);
    }
    const KyMovieClipRef anchor = m_clip.GetChild("categorytxt");
    if (anchor.IsValid())
    {
        Math::KyVector3 text(0.0f, 0.0f, 0.0f);
        anchor.GetWorldPosition(text);
        // Children are placed relative to the item, so the item's place is taken off: an anchor at
        // (340, 210) with the clip at (300, 200) gives (40, 10).
        m_label->SetPosition(text.x - at.x, text.y - at.y);
        m_label->SetVisible(true);
    }
    else
        m_label->SetVisible(false);
    m_pulldown->SetPosition(0.0f, 0.0f);
    KyMovieClipObject* list = m_pulldown->GetClip();
    for (int32_t row = 0; row < kCategoryCount; ++row)
    {
        static constexpr const char* kRowAnchors[kCategoryCount] = {"row0", "row1", "row2", "row3", "row4", "row5"};
        // A hidden list yields empty anchors, so the row labels go out together with it.
        const KyMovieClipRef anchor =
            list != nullptr && m_pulldown->IsVisible() ? list->GetChildByName(kRowAnchors[row]) : KyMovieClipRef();
        m_rowLabels[row]->SetVisible(anchor.IsValid());
        if (anchor.IsValid())
        {
            Math::KyVector3 rowAt(0.0f, 0.0f, 0.0f);
            anchor.GetWorldPosition(rowAt);
            m_rowLabels[row]->SetPosition(rowAt.x - at.x, rowAt.y - at.y);
        }
    }
    // The hit area follows what is drawn: the list while it is open, otherwise the box. Taps and
    // pointer moves are tested against the area measured by the latest Tick().
    if (m_state == kOpen && list != nullptr)
        KyMenuUtils::GetClipWorldBounds(KyMovieClipRef(list->GetClip(), list), m_bounds);
    else
        KyMenuUtils::GetClipWorldBounds(m_clip, m_bounds);
}

void KyFeedbackCategoryMenuItem::Destroy()
{
    // Once the reference is gone, a later Tick() ends right after the base class's part.
    m_clip = KyMovieClipRef();
    KyMenuItem::Destroy();
}
