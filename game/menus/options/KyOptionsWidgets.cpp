/*
 * Draws the rows of the options pages from one Flash clip, whose root frame picks the kind: plain
 * button, checkbox, list or slider. The button base places the label, finds child clips and tests
 * the pointer against them, and the other three each add a value on top. Input enters through the
 * navigation and gesture methods, changes the value and its art, and leaves through listeners such
 * as m_valueChanged and m_accepted. Each derived constructor calls ShowKind before it touches the
 * "setting" child. Lookups by path go through GetRowChild, which gives an empty reference when the
 * row has no clip.
 */
#include "game/menus/options/KyOptionsWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyLocalizationManager.h"
#include "game/menus/options/KyOptions_local.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemSlider.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"

// Each record names its parent's, so the chain must match the C++ bases: toggle, list and slider
// hang off the options button, not off one another.
KY_DEFINE_TYPE_RECORD(KyOptionsButtonMenuItem, KyMenuItemButton::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyOptionsToggleButtonMenuItem, KyOptionsButtonMenuItem::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyOptionsListMenuItem, KyOptionsButtonMenuItem::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyOptionsSliderMenuItem, KyOptionsButtonMenuItem::GetStaticType())

namespace
{
// Stands in for an option whose text is null, so that the option still takes its index in the
// list.
constexpr const char* kOptionsNullText = "<null>";
// The label starts at its anchor, so that the rows read down the list.
constexpr int32_t kOptionsLabelAlignment = 1;
constexpr float kOptionsValueTextSize = 0.7f;
// The space kept between a row's label and its value area or its end.
constexpr float kOptionsLabelGap = 10.0f;

KyColorTransform OptionsLabelColour()
{
    return KyColorTransform::FromRGBA32(KyOptionsButtonMenuItem::kLabelColour);
}
}  // namespace

// --- button ------------------------------------------------------------------

KyOptionsButtonMenuItem::KyOptionsButtonMenuItem() : KyMenuItemButton(kClipName)
{
    // One colour whatever the focus: the row's body shows the focus.
    m_normalColour = OptionsLabelColour();
    m_focusedColour = OptionsLabelColour();
    SetTextColour(m_normalColour);
    KyMovieClipObject* clip = GetRowClip();
    // Without a clip the row keeps its colours but gets no icon and no label placement.
    if (clip == nullptr)
        return;
    // The base puts the root on frame 1; a derived constructor runs later and moves it on to its
    // own kind.
    clip->GotoAndStop(1, false);
    SetIcon("default");
    const KyMovieClipRef body = clip->GetChildByName("button1");
    const KyMovieClipRef anchor = body.GetChild("label");
    // The anchor lies inside the body and the body inside the clip item, so the three offsets add
    // up: 20 in a body at 10 under an item at -100 puts the label at -70.
    if (body.IsValid() && anchor.IsValid() && m_label != nullptr)
    {
        m_label->SetPosition(body.GetX() + anchor.GetX() + m_clipItem->GetPosition().x,
                             body.GetY() + anchor.GetY() + m_clipItem->GetPosition().y);
        m_label->SetAlignment(kOptionsLabelAlignment);
    }
    // The tooltip child stays hidden; PlaceTooltip reads only its position.
    clip->GetChildByName("tooltip").SetVisible(false);
}

KyMovieClipObject* KyOptionsButtonMenuItem::GetRowClip() const
{
    return m_clipItem != nullptr ? m_clipItem->GetClip() : nullptr;
}

// Callers chain GotoLabel, GotoFrame or SetVisible straight onto the result, so a row without a
// clip must yield an empty reference here and not fail.
KyMovieClipRef KyOptionsButtonMenuItem::GetRowChild(const char* path) const
{
    KyMovieClipObject* clip = GetRowClip();
    return clip != nullptr ? clip->GetChildByPath(path) : KyMovieClipRef();
}

// Measures from the label's start to the left edge of "setting", or to the right edge of "button1"
// if the row has no setting with any width. A result of 0 means either that nothing could be
// measured or that no space is left.
float KyOptionsButtonMenuItem::GetLabelRoom() const
{
    if (m_label == nullptr || m_clipItem == nullptr)
        return 0.0f;
    // Both child bounds are in the row clip's space, over all their frames.
    Math::KyVector2 low;
    Math::KyVector2 high;
    float end = 0.0f;
    bool found = false;
    if (KyFlashMovieClip* setting = GetRowChild("setting").GetClip();
        setting != nullptr && KyMovieClipUtils::GetChildrenBounds(setting, low, high) && high.x > low.x)
    {
        end = low.x;
        found = true;
    }
    else if (KyFlashMovieClip* body = GetRowChild("button1").GetClip();
             body != nullptr && KyMovieClipUtils::GetChildrenBounds(body, low, high) && high.x > low.x)
    {
        end = high.x;
        found = true;
    }
    if (!found)
        return 0.0f;
    // The clip item's position brings the edge into the label's space. An edge at 300, an item at
    // -200 and a label at -180 leave 300 - 200 + 180 - 10 = 270.
    const float room = end + m_clipItem->GetPosition().x - m_label->GetPosition().x - kOptionsLabelGap;
    return room > 0.0f ? room : 0.0f;
}

// The measured room can only narrow the limit: room 270 with widest 400 gives 270, while room 0
// counts as unknown and gives 400.
void KyOptionsButtonMenuItem::FitLabel(float widest)
{
    if (m_label == nullptr)
        return;
    const float room = GetLabelRoom();
    m_label->SetMaxWidth(room > 0.0f && room < widest ? room : widest);
    m_label->SetSqueezeFactor(1.0f);
}

// Shrinks a text that is too wide and returns the scale applied, or 0 without a label. For a width
// of 100 and a scale of 1, a text of 200 gets 0.5 and a text of 80 keeps 1.
float KyOptionsButtonMenuItem::FitLabelScale(KyMenuItemLabel* label, float width, float scale)
{
    if (label == nullptr)
        return 0.0f;
    // The text is measured at scale 1, so the result does not depend on the scale a previous call
    // left behind.
    label->SetScale(1.0f, 1.0f);
    label->Refresh();
    const float text = label->GetTextWidth();
    const float fitted = text * scale > width && text > 0.0f ? width / text : scale;
    label->SetScale(fitted, fitted);
    label->Refresh();
    return fitted;
}

// Moves the root timeline, and the children a clip has depend on its frame, so look up a kind's
// children only after this call.
void KyOptionsButtonMenuItem::ShowKind(const char* rootLabel)
{
    if (KyMovieClipObject* clip = GetRowClip())
        clip->GotoAndStopLabel(rootLabel, false);
}

// List rows inherit this. Toggle and slider rows replace it without calling it, and use the frame
// label "select" for the lit body.
void KyOptionsButtonMenuItem::SetVisualState(int32_t state)
{
    m_visualState = state;
    const bool lit = state == kStatePressed || state == kStateFocused;
    GetRowChild("button1").GotoLabel(lit ? "selected" : "idle", true);
}

void KyOptionsButtonMenuItem::SetIcon(const char* iconLabel) { GetRowChild("button1.icon").GotoLabel(iconLabel, true); }

// The box becomes a child of the row at the hidden tooltip anchor, or at 0, 0 if the art has no
// such anchor.
void KyOptionsButtonMenuItem::PlaceTooltip(KyMenuItem* box)
{
    if (box == nullptr)
        return;
    const KyMovieClipRef anchor = GetRowChild("tooltip");
    const float x = anchor.IsValid() ? anchor.GetX() : 0.0f;
    const float y = anchor.IsValid() ? anchor.GetY() : 0.0f;
    // The box's art is centred on its anchor's height, so it sits level with the row.
    box->SetPosition(x, y);
    AddChild(box, -100);
}

// Gives the upright box around the row's body after its parents' transforms. The children's bounds
// are kept between calls, while the corners are transformed anew each time, so a row that moves
// with its parent needs no new measurement. On false, out is left as a fresh KyBounds2D.
bool KyOptionsButtonMenuItem::GetBounds(KyBounds2D& out)
{
    out = KyBounds2D();
    KyMovieClipObject* row = GetRowClip();
    const KyMovieClipRef body = row != nullptr ? row->GetChildByName("button1") : KyMovieClipRef();
    KyFlashMovieClip* clip = body.GetClip();
    if (clip == nullptr)
        return false;
    const KyFlashMatrix& matrix = clip->m_matrix;
    // The body's own matrix is part of the measured bounds, so a change in it has to invalidate
    // them; the flat array lets memcmp compare all six values at once.
    const float placement[6] = {matrix.m_scaleX,      matrix.m_scaleY,     matrix.m_rotateSkew0,
                                matrix.m_rotateSkew1, matrix.m_translateX, matrix.m_translateY};
    const uint16_t rootFrame = row->GetCurrentFrame();
    const uint16_t frame = body.GetCurrentFrame();
    BodyBounds& kept = m_bodyBounds;
    if (kept.m_body != clip || kept.m_rootFrame != rootFrame || kept.m_frame != frame ||
        std::memcmp(kept.m_placement, placement, sizeof(placement)) != 0)
    {
        // Clearing the key first means a failed measurement cannot be taken for a valid entry on
        // the next call, since clip is never null here.
        kept.m_body = nullptr;
        if (!KyMovieClipUtils::GetChildrenBounds(clip, kept.m_minimum, kept.m_maximum))
            return false;
        // The right side is built in full before the assignment, so the bounds just measured
        // survive it; the placement starts empty and is copied in next.
        kept = {clip, rootFrame, frame, {}, kept.m_minimum, kept.m_maximum};
        std::memcpy(kept.m_placement, placement, sizeof(placement));
    }
    // The corners through the row clip's own transform and its node's.
    const KyMovieClipRef parent = body.GetParent();
    for (int32_t i = 0; i < 4; ++i)
    {
        // The corners run (min, min), (max, min), (max, max), (min, max). All four are needed
        // because under a rotation any of them can become an extreme.
        Math::KyVector3 corner((i == 1 || i == 2) ? kept.m_maximum.x : kept.m_minimum.x,
                               i >= 2 ? kept.m_maximum.y : kept.m_minimum.y, 0.0f);
        // The bounds are in the space of the body's parent, so the transform starts there;
        // starting at the body would apply its matrix twice.
        if (parent.IsValid())
            parent.LocalToWorld(corner, false);
        else if (KyMovieClipObject* owner = body.GetOwner())
            corner = owner->LocalToWorld(corner);
        // The first corner seeds the box, so the values of an empty KyBounds2D never enter the
        // minimum and maximum.
        if (!out.m_valid)
            out = {corner.x, corner.y, corner.x, corner.y, true};
        out.m_left = std::min(out.m_left, corner.x);
        out.m_right = std::max(out.m_right, corner.x);
        out.m_top = std::min(out.m_top, corner.y);
        out.m_bottom = std::max(out.m_bottom, corner.y);
    }
    return true;
}

// The edges count as inside, and a row without a body contains no point. The point must be in the
// same space as the corners from GetBounds.
bool KyOptionsButtonMenuItem::ContainsPoint(const Math::KyVector2& point)
{
    KyBounds2D bounds;
    return GetBounds(bounds) && point.x >= bounds.m_left && point.x <= bounds.m_right && point.y >= bounds.m_top &&
           point.y <= bounds.m_bottom;
}

// A child that the row's art lacks is simply never hit, so callers need not test for it.
bool KyOptionsButtonMenuItem::IsPointInChild(const KyMovieClipRef& child, const Math::KyVector2& menuPoint)
{
    return child.IsValid() && KyMenuUtils::IsPointInClipBounds(child, menuPoint);
}

Math::KyVector2 KyOptionsButtonMenuItem::MenuPoint(const KyInputEvent& event)
{
    return KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y));
}

// --- toggle ------------------------------------------------------------------

KyOptionsToggleButtonMenuItem::KyOptionsToggleButtonMenuItem()
{
    ShowKind("checkbox");
    ShowHighlights(false);
    SetValue(false);
}

// Frame 1 of "setting" shows on and frame 2 off. No listener is called from here; code that
// changes the value for a user has to notify by itself.
void KyOptionsToggleButtonMenuItem::SetValue(bool value)
{
    m_value = value;
    GetRowChild("setting").GotoFrame(value ? 1 : 2, true);
    // The highlight sits on the side of the current value, so on a focused row it must follow the
    // change.
    if (IsFocused())
        ShowHighlights(true);
}

// highlight1 belongs to on and highlight0 to off, so at most one of them is visible.
void KyOptionsToggleButtonMenuItem::ShowHighlights(bool lit)
{
    GetRowChild("setting.highlight0").SetVisible(lit && !m_value);
    GetRowChild("setting.highlight1").SetVisible(lit && m_value);
}

void KyOptionsToggleButtonMenuItem::SetVisualState(int32_t state)
{
    m_visualState = state;
    const bool lit = state == kStatePressed || state == kStateFocused;
    GetRowChild("button1").GotoLabel(lit ? "select" : "idle", true);
    ShowHighlights(lit);
}

bool KyOptionsToggleButtonMenuItem::OnAcceptSelection(int32_t user)
{
    // The base decides first; a refused press leaves the value as it was.
    if (!KyOptionsButtonMenuItem::OnAcceptSelection(user))
        return false;
    SetValue(!m_value);
    return true;
}

// A tap on one of the two areas sets that value and does not flip it: tapping on while the row is
// on leaves it on, yet still invokes m_accepted. A tap elsewhere goes to the base.
bool KyOptionsToggleButtonMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (!HasItemFlag(kItemPointerSelectable))
        return false;
    const Math::KyVector2 point = MenuPoint(event);
    const bool onArea = IsPointInChild(GetRowChild("setting.highlight1"), point);
    const bool offArea = !onArea && IsPointInChild(GetRowChild("setting.highlight0"), point);
    if (!onArea && !offArea)
        return KyOptionsButtonMenuItem::OnGestureTapLeft(user, event);
    // The value is set before the listeners run, so a listener that reads the row sees the new
    // one.
    SetValue(onArea);
    m_accepted.Invoke(user);
    return true;
}

// Claims the move only when the pointer enters an area. Going from outside to on returns true; the
// next move within on falls through to the base.
bool KyOptionsToggleButtonMenuItem::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 point = MenuPoint(event);
    const bool inOn = IsPointInChild(GetRowChild("setting.highlight1"), point);
    const bool inOff = IsPointInChild(GetRowChild("setting.highlight0"), point);
    const bool firstOn = inOn && !m_overOn;
    const bool firstOff = inOff && !m_overOff;
    m_overOn = inOn;
    m_overOff = inOff;
    if (firstOn || firstOff)
        return true;
    return KyOptionsButtonMenuItem::OnGestureMove(user, event);
}

// --- list --------------------------------------------------------------------

KyOptionsListMenuItem::KyOptionsListMenuItem(uint32_t labelKeyHash)
{
    if (m_label != nullptr)
        m_label->SetTextId(labelKeyHash);
    // The kind must be shown before "setting" is fetched, as the marquee takes its height and
    // position from that child.
    ShowKind("list");
    const KyMovieClipRef setting = GetRowChild("setting");
    m_valueMarquee = new KyMenuItemMarquee(kValueWidth, setting.IsValid() ? setting.GetHeight() : GetHeight(), 0);
    m_valueLabel = new KyMenuItemLabel(0);
    m_valueLabel->SetFontValueA(kOptionsValueTextSize);
    m_valueLabel->SetColorTransform(KyColorTransform::FromRGBA32(0xFFFFFFFFu));
    m_valueMarquee->SetContent(m_valueLabel);
    const KyMovieClipRef anchor = setting.GetChild("label");
    if (setting.IsValid() && anchor.IsValid())
        m_valueMarquee->SetPosition(setting.GetX() + anchor.GetX() + 5.0f + kValueWidth * 0.5f,
                                    setting.GetY() + anchor.GetY());
    AddChild(m_valueMarquee, 0);
}

// The text is looked up once, when the option is added. Without a dictionary the option shows the
// null text.
void KyOptionsListMenuItem::AddOption(uint32_t keyHash)
{
    const KyLocalizationManager* dictionary = KyLocalizationManager::PeekInstance();
    AddOptionText(dictionary != nullptr ? dictionary->GetString(keyHash) : nullptr);
}

void KyOptionsListMenuItem::AddOptionText(const char* text)
{
    m_options.emplace_back(text != nullptr ? text : kOptionsNullText);
    // Only the first option changes what is shown. It is selected without invoking m_valueChanged,
    // so filling a list does not look like a user's choice.
    if (m_options.size() != 1)
        return;
    m_index = 0;
    ShowValue(m_options.front().CStr());
}

void KyOptionsListMenuItem::ShowValue(const char* text)
{
    m_valueLabel->SetText(text);
    // The fit follows SetText because it measures the new text; longer values shrink to
    // kValueRoom.
    FitLabelScale(m_valueLabel, kValueRoom, 1.0f);
    m_valueMarquee->Restart();
}

const char* KyOptionsListMenuItem::GetShownText() const { return m_valueLabel->GetText(); }

// Does no range check, so callers must pass a valid index. The index and text are updated before
// the listeners run, and the listeners run even if the index is the same as before.
void KyOptionsListMenuItem::Select(int32_t index)
{
    m_index = index;
    ShowValue(m_options[size_t(index)].CStr());
    m_valueChanged.Invoke(index);
}

// Ignores an index that is out of range or already selected. Any other index invokes
// m_valueChanged just as a user's choice does, so setting the row from code reaches the page's
// handler too.
void KyOptionsListMenuItem::SetSelectedIndex(int32_t index)
{
    if (index < 0 || index >= GetOptionCount() || index == m_index)
        return;
    Select(index);
}

void KyOptionsListMenuItem::SelectPrevious()
{
    if (m_options.empty())
        return;
    // Wraps around: with three options, 0 goes to 2. A single option selects itself again and
    // still notifies.
    Select(m_index <= 0 ? GetOptionCount() - 1 : m_index - 1);
}

void KyOptionsListMenuItem::SelectNext()
{
    if (m_options.empty())
        return;
    Select(m_index + 1 >= GetOptionCount() ? 0 : m_index + 1);
}

// Direction 2 steps back and 3 steps forward. Both are consumed even when the list is empty; other
// directions are left to the caller.
bool KyOptionsListMenuItem::OnNavigate(int32_t, int32_t direction)
{
    if (direction == 2)
        SelectPrevious();
    else if (direction == 3)
        SelectNext();
    return direction == 2 || direction == 3;
}

bool KyOptionsListMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 point = MenuPoint(event);
    if (IsPointInChild(GetRowChild("setting.left"), point))
        SelectPrevious();
    else if (IsPointInChild(GetRowChild("setting.right"), point))
        SelectNext();
    else
        KyOptionsButtonMenuItem::OnGestureTapLeft(user, event);
    // The tap counts as handled wherever it landed, whatever the base returned.
    return true;
}

bool KyOptionsListMenuItem::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    if (!HasItemFlag(kItemPointerSelectable))
        return false;
    const Math::KyVector2 point = MenuPoint(event);
    const bool inLeft = IsPointInChild(GetRowChild("setting.left"), point);
    const bool inRight = !inLeft && IsPointInChild(GetRowChild("setting.right"), point);
    // Must be worked out before the hover flags are overwritten below, since it compares the old
    // state with the new to find the moment of entry.
    const bool consumed = (inLeft && !m_overLeft) || (inRight && !m_overRight);
    m_overLeft = inLeft;
    m_overRight = inRight;
    ShowArrows();
    return consumed || KyOptionsButtonMenuItem::OnGestureMove(user, event);
}

void KyOptionsListMenuItem::ShowArrows()
{
    GetRowChild("setting.left").GotoFrame(m_overLeft ? 2 : 1, true);
    GetRowChild("setting.right").GotoFrame(m_overRight ? 2 : 1, true);
}

// Any user's leaving clears both hover flags, so no arrow stays lit; the next pointer move sets
// them again.
void KyOptionsListMenuItem::RemoveFocusUser(int32_t user)
{
    KyOptionsButtonMenuItem::RemoveFocusUser(user);
    m_overLeft = false;
    m_overRight = false;
    ShowArrows();
}

// --- slider ------------------------------------------------------------------

KyOptionsSliderMenuItem::KyOptionsSliderMenuItem(uint32_t labelKeyHash, bool volumeStyle)
{
    if (m_label != nullptr)
        m_label->SetTextId(labelKeyHash);
    if (volumeStyle)
        m_sliderFlags |= kVolumeStyle;
    ShowKind(volumeStyle ? "volume" : "slider");
    // The inner slider works on the row's own "setting" clip, which is why ShowKind has to come
    // first.
    m_slider = new KyMenuItemSlider(GetRowChild("setting"), 0);
    m_slider->SetFlag(KyMenuItemSlider::kFlagDrawFill, false);
    // The listeners get this as a plain pointer, and the static handlers cast it back to forward
    // the value to the row's own listeners.
    m_slider->GetCommitListeners().Add(&OnSliderCommit, this);
    m_slider->GetDragEndListeners().Add(&OnSliderDragEnd, this);
    ShowVolumeIcon();
}

void KyOptionsSliderMenuItem::OnSliderCommit(void* self, float value)
{
    static_cast<KyOptionsSliderMenuItem*>(self)->m_valueChanged.Invoke(value);
}

void KyOptionsSliderMenuItem::OnSliderDragEnd(void* self, float value)
{
    static_cast<KyOptionsSliderMenuItem*>(self)->m_changeFinished.Invoke(value);
}

float KyOptionsSliderMenuItem::GetValue() const { return m_slider ? m_slider->GetValue() : 0.0f; }

void KyOptionsSliderMenuItem::SetValue(float value)
{
    if (m_slider)
        m_slider->SetValue(value);
    ShowVolumeIcon();
}

// The flag is kept on the inner slider alone, so DragTo and the long press read the same setting
// the slider has.
void KyOptionsSliderMenuItem::SetReportsContinuously(bool continuous)
{
    if (m_slider)
        m_slider->SetFlag(KyMenuItemSlider::kFlagContinuous, continuous);
}

bool KyOptionsSliderMenuItem::ReportsContinuously() const
{
    return m_slider && m_slider->HasFlag(KyMenuItemSlider::kFlagContinuous);
}

// Frame 1 is the muted icon, shown only on a volume row at 0 or below; a plain slider at 0 keeps
// frame 2.
void KyOptionsSliderMenuItem::ShowVolumeIcon()
{
    const bool muted = (m_sliderFlags & kVolumeStyle) != 0 && GetValue() <= 0.0f;
    GetRowChild("setting.knob.volumeicon").GotoFrame(muted ? 1 : 2, true);
}

void KyOptionsSliderMenuItem::Tick(float dt)
{
    // The slider is not added as a child of the row, so the row has to pass the tick on itself.
    if (m_slider)
        m_slider->Tick(dt);
    KyOptionsButtonMenuItem::Tick(dt);
}

void KyOptionsSliderMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Refreshed on each draw, because navigation and the stick change the value inside the slider
    // without passing through SetValue here.
    ShowVolumeIcon();
    GetRowChild("setting.knob").GotoFrame(IsFocused() ? 2 : 1, false);
    KyOptionsButtonMenuItem::Render(renderer, context);
}

void KyOptionsSliderMenuItem::Destroy()
{
    // The slider goes before the base because it works on the row's clip. The null pointer then
    // makes the other methods fall back to 0, false or nothing.
    if (m_slider)
    {
        m_slider->Destroy();
        m_slider = nullptr;
    }
    KyOptionsButtonMenuItem::Destroy();
}

void KyOptionsSliderMenuItem::SetVisualState(int32_t state)
{
    m_visualState = state;
    const bool lit = state == kStatePressed || state == kStateFocused;
    GetRowChild("button1").GotoLabel(lit ? "select" : "idle", true);
    GetRowChild("setting").FindDescendant("highlight").GotoFrame(lit ? 2 : 1, true);
}

bool KyOptionsSliderMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    return m_slider && m_slider->OnNavigate(user, direction);
}

bool KyOptionsSliderMenuItem::OnLeftStick(int32_t user, const float* xy)
{
    return m_slider && m_slider->OnLeftStick(user, xy);
}

bool KyOptionsSliderMenuItem::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    // While the knob is dragged, every move is claimed and the hover state is frozen.
    if ((m_sliderFlags & kDragging) != 0)
        return true;
    const bool onKnob = IsPointInChild(GetRowChild("setting.knob"), MenuPoint(event));
    const bool first = onKnob && (m_sliderFlags & kKnobHovered) == 0;
    m_sliderFlags = uint8_t(onKnob ? (m_sliderFlags | kKnobHovered) : (m_sliderFlags & ~kKnobHovered));
    return first || KyOptionsButtonMenuItem::OnGestureMove(user, event);
}

// Turns a horizontal menu position into a value by its place between the "min" and "max" markers;
// without the slider or either marker nothing changes.
void KyOptionsSliderMenuItem::DragTo(float menuX)
{
    const KyMovieClipRef minimum = GetRowChild("setting.min");
    const KyMovieClipRef maximum = GetRowChild("setting.max");
    if (!m_slider || minimum.IsEmpty() || maximum.IsEmpty())
        return;
    Math::KyVector3 low;
    Math::KyVector3 high;
    minimum.GetWorldPosition(low);
    maximum.GetWorldPosition(high);
    // A track without width has no position to read (the division would give
    // no number); the drag leaves the value alone.
    if (!(std::fabs(high.x - low.x) > 0.0f))
        return;
    // With markers at 200 and 600, a pointer at 300 gives 100 / 400 = 0.25. Past the ends the
    // quotient leaves 0 to 1, so the value reported below is read back from the slider.
    m_slider->SetValue((menuX - low.x) / (high.x - low.x));
    ShowVolumeIcon();
    if (ReportsContinuously())
        m_valueChanged.Invoke(m_slider->GetValue());
}

// Runs a knob drag through its phases: 0 starts it, 1 moves it and any other value ends it.
// kDragging links the calls, so moves and ends without a start on the knob are refused.
bool KyOptionsSliderMenuItem::OnGestureLongPress(int32_t, const KyInputEvent& event)
{
    const Math::KyVector2 point = MenuPoint(event);
    if (event.m_phase == 0)
    {
        // A second start during a drag is refused, as is a press off the knob.
        if ((m_sliderFlags & kDragging) != 0 || !IsPointInChild(GetRowChild("setting.knob"), point))
            return false;
        m_sliderFlags |= kDragging;
        return true;
    }
    if ((m_sliderFlags & kDragging) == 0)
        return false;
    if (event.m_phase == 1)
    {
        DragTo(point.x);
        return true;
    }
    // A continuous row has already reported each step in DragTo; any other row reports once, here,
    // before m_changeFinished. The value is that of the last move, as the release point is not
    // read.
    if (!ReportsContinuously())
        m_valueChanged.Invoke(GetValue());
    m_changeFinished.Invoke(GetValue());
    // Cleared last, so the listeners above still run with the drag marked as active.
    m_sliderFlags = uint8_t(m_sliderFlags & ~kDragging);
    return true;
}
