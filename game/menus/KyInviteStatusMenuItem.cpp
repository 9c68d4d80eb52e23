/*
 * Draws the first screen's invitation box from a shared movie clip and answers questions about it,
 * while the screen itself acts on the answers. Each Show method and Hide stores the new state,
 * takes the old texts off the clip, and then either fills the box for that state or hides it. Tick
 * centres the box and measures its two tap areas, and Render puts the button glyphs on their
 * anchors just before drawing. The text lines are separate objects this class owns, so they must
 * be taken off the clip before the clip or the lines go away.
 */
#include "game/menus/KyInviteStatusMenuItem.h"

#include <cstdio>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyInviteStatusMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kInviteStatusClip = "ui.prompt.large";
constexpr const char* kInviteStatusBox = "ui.prompt.largebox.anim";
// The box's frames: the waiting look (with the glyphs) and the getting look.
constexpr uint16_t kInviteStatusFrameWaiting = 9;
constexpr uint16_t kInviteStatusFrameGetting = 10;
// The vote marks' frame without any vote.
constexpr uint16_t kInviteStatusVoteNone = 4;
// The line the name takes while waiting; the other texts use the first ones.
constexpr int32_t kInviteStatusNameLine = KyInviteStatusMenuItem::kLineCount - 1;
constexpr int32_t kInviteStatusLabelLeft = 0;
constexpr int32_t kInviteStatusLabelRight = 1;

// Without an engine, or before it has a view size, the box is laid out for 1280 by 720, which puts
// its centre at 640, 360.
float InviteStatusViewWidth()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : 1280.0f;
}

float InviteStatusViewHeight()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : 720.0f;
}

// The edges count as inside, and an area not marked valid contains nothing, whatever its numbers
// are.
bool InviteStatusContains(const KyBounds2D& area, const Math::KyVector2& point)
{
    return area.m_valid && point.x >= area.m_left && point.x <= area.m_right && point.y >= area.m_top &&
           point.y <= area.m_bottom;
}

// The glyphs decide nothing: a tap on them is taken and dropped.
bool InviteStatusIgnoreTap(void*, int32_t) { return true; }
}  // namespace

KyInviteStatusMenuItem::KyInviteStatusMenuItem()
{
    // The item takes no focus, because the screen reads the answers itself.
    SetItemFlag(kItemFocusable, false);
    m_box = new KyMenuItemImage(kInviteStatusClip);
    AddChild(m_box, 0);
    m_okGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_okGlyph->SetTextKey("ksiOK");
    m_okGlyph->SetLabelAlignment(kInviteStatusLabelLeft);
    m_okGlyph->SetTapCallback(&InviteStatusIgnoreTap, this);
    m_okGlyph->SetVisible(false);
    AddChild(m_okGlyph, 0);
    m_cancelGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuBack, 0, nullptr, nullptr);
    m_cancelGlyph->SetTextKey("ksiCancel");
    m_cancelGlyph->SetLabelAlignment(kInviteStatusLabelRight);
    m_cancelGlyph->SetTapCallback(&InviteStatusIgnoreTap, this);
    m_cancelGlyph->SetVisible(false);
    AddChild(m_cancelGlyph, 0);
    // The lines are not children of this item: they draw through the clip they are targeted at,
    // and the destructor deletes them.
    for (KyScreenFontRenderDelegate*& line : m_lines)
    {
        line = new KyScreenFontRenderDelegate();
        line->SetStyle(0, kTextColour, 1.0f, KyScreenFontRenderDelegate::kAlignCentre, 0x000000FFu, 0.0f);
    }
    SetVisible(false);
}

KyInviteStatusMenuItem::~KyInviteStatusMenuItem()
{
    for (KyScreenFontRenderDelegate*& line : m_lines)
    {
        // A line lets go of its clip before it is deleted, so that the clip is not left with a
        // line that no longer exists.
        if (line != nullptr)
            line->SetTarget(nullptr);
        delete line;
        line = nullptr;
    }
}

void KyInviteStatusMenuItem::Destroy()
{
    // This has to come before the base Destroy, while the clips the lines are attached to can
    // still be expected to exist.
    DetachTexts();
    KyMenuItem::Destroy();
}

// Anchor 0 means "on no line", since the box's lines are numbered from 1. Each Show method calls
// this first, so a line unused in the new look does not keep its old text on screen.
void KyInviteStatusMenuItem::DetachTexts()
{
    for (int32_t i = 0; i < kLineCount; ++i)
    {
        if (m_lines[i] != nullptr)
            m_lines[i]->SetTarget(nullptr);
        m_lineAnchors[i] = 0;
    }
}

void KyInviteStatusMenuItem::RestartBoxFrom(int32_t previousState)
{
    // The box opens only when it comes from hidden; between its looks it
    // keeps its place and changes only its frame and lines.
    if (previousState != kStateHidden && previousState != 0)
        return;
    // Coming from hidden (-1) the clip plays again from frame 1; going from getting (1) to waiting
    // (3) returned above, so the box does not open twice.
    if (KyMovieClipObject* clip = m_box != nullptr ? m_box->GetClip() : nullptr)
        clip->GotoAndPlay(1);
}

void KyInviteStatusMenuItem::SetBoxFrame(uint16_t frame)
{
    KyMovieClipObject* clip = m_box != nullptr ? m_box->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    // The box is looked up again at each use instead of being kept, so no reference to it can go
    // stale; a missing box just leaves the look unchanged.
    KyMovieClipRef box = clip->FindDescendantBySecondName(kInviteStatusBox);
    if (!box.IsValid())
        return;
    box.GotoFrame(frame, true);
    for (const char* mark : {"voteside1", "voteside2", "voteside3"})
        if (KyMovieClipRef vote = box.GetChild(mark); vote.IsValid())
            vote.GotoFrame(kInviteStatusVoteNone, true);
}

// The first number picks the text object and the second the place in the box: PutLine(1, 3, ...)
// draws m_lines[1] into the child "line3". Text and anchor are stored even when that child is
// missing, and GetLineOn then leaves the line out because it has no clip.
void KyInviteStatusMenuItem::PutLine(int32_t line, int32_t anchor, const char* text, bool isKey)
{
    KyMovieClipObject* clip = m_box != nullptr ? m_box->GetClip() : nullptr;
    KyMovieClipRef box = clip != nullptr ? clip->FindDescendantBySecondName(kInviteStatusBox) : KyMovieClipRef();
    // Sixteen bytes are just enough for "line", the longest 32-bit number (11 characters with its
    // sign) and the closing zero.
    char name[16];
    std::snprintf(name, sizeof(name), "line%d", int(anchor));
    KyMovieClipRef target = box.IsValid() ? box.GetChild(name) : KyMovieClipRef();
    m_lines[line]->SetText(text, isKey);
    m_lineAnchors[line] = anchor;
    if (target.IsValid())
        m_lines[line]->SetTarget(target.GetClip());
}

bool KyInviteStatusMenuItem::ShowGettingInvite()
{
    // Read before m_state is overwritten, because RestartBoxFrom decides by the state the box is
    // leaving.
    const int32_t previous = m_state;
    m_name.clear();
    m_state = kStateGetting;
    DetachTexts();
    RestartBoxFrom(previous);
    SetBoxFrame(kInviteStatusFrameGetting);
    PutLine(0, 2, "ksiInviteStatusGetting1", true);
    PutLine(1, 3, "ksiInviteStatusGetting2", true);
    PutLine(2, 4, "ksiInviteStatusGetting3", true);
    m_okGlyph->SetVisible(false);
    m_cancelGlyph->SetVisible(false);
    SetVisible(true);
    return true;
}

bool KyInviteStatusMenuItem::ShowWaiting(const char* name)
{
    if (name == nullptr || name[0] == '\0')
    {
        // A call without a name also closes a box that was already open, so an earlier name cannot
        // stay on screen.
        Hide();
        return false;
    }
    const int32_t previous = m_state;
    // Outside text: kept to its bound.
    size_t length = 0;
    // The bound is tested before the byte is read, so at most 255 bytes of the name are touched; a
    // 300-byte name keeps its first 255.
    while (length < size_t(kMaxNameLength) && name[length] != '\0')
        ++length;
    m_name.assign(name, length);
    m_state = kStateWaiting;
    DetachTexts();
    RestartBoxFrom(previous);
    SetBoxFrame(kInviteStatusFrameWaiting);
    PutLine(0, 1, "ksiInviteStatusWaiting1", true);
    // The name is passed as plain text, not as a key, and from m_name rather than the caller's
    // buffer, so the pointer stays good after this call.
    PutLine(kInviteStatusNameLine, 2, m_name.c_str(), false);
    PutLine(1, 3, "ksiInviteStatusWaiting3", true);
    PutLine(2, 4, "ksiInviteStatusWaiting4", true);
    m_okGlyph->SetVisible(true);
    m_cancelGlyph->SetVisible(true);
    SetVisible(true);
    return true;
}

bool KyInviteStatusMenuItem::Hide()
{
    m_name.clear();
    m_state = kStateHidden;
    DetachTexts();
    SetVisible(false);
    return true;
}

// Draws nothing: it differs from Hide only in the state it leaves, which the screen can read
// through GetState.
bool KyInviteStatusMenuItem::ShowError()
{
    m_name.clear();
    m_state = kStateError;
    DetachTexts();
    SetVisible(false);
    return true;
}

// Answers from the area measured in the last Tick, so the point must be in the same world space as
// the clip bounds.
bool KyInviteStatusMenuItem::IsInAcceptBox(const Math::KyVector2& point) const
{
    return InviteStatusContains(m_yesArea, point);
}

bool KyInviteStatusMenuItem::IsInCancelBox(const Math::KyVector2& point) const
{
    return InviteStatusContains(m_noArea, point);
}

const KyScreenFontRenderDelegate* KyInviteStatusMenuItem::GetLineOn(int32_t anchor) const
{
    // A line counts only when it is really attached to a clip, not merely assigned to the anchor.
    for (int32_t i = 0; i < kLineCount; ++i)
        if (m_lineAnchors[i] == anchor && m_lines[i] != nullptr && m_lines[i]->GetOwnerClip() != nullptr)
            return m_lines[i];
    return nullptr;
}

const char* KyInviteStatusMenuItem::GetLineText(int32_t anchor) const
{
    const KyScreenFontRenderDelegate* line = GetLineOn(anchor);
    return line != nullptr ? line->ResolveText() : nullptr;
}

void KyInviteStatusMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    // Both areas are cleared first, so that when the clip or box is missing and Tick returns
    // early, no area from an earlier tick still takes taps.
    m_yesArea = KyBounds2D();
    m_noArea = KyBounds2D();
    if (m_box == nullptr)
        return;
    m_box->SetPosition(InviteStatusViewWidth() * 0.5f, InviteStatusViewHeight() * 0.5f);
    KyMovieClipObject* clip = m_box->GetClip();
    if (clip == nullptr)
        return;
    // The opening animation runs once and is then held on its last frame.
    if (clip->IsPlaying() && clip->GetCurrentFrame() >= clip->GetFrameCount())
        clip->Stop();
    KyMovieClipRef box = clip->FindDescendantBySecondName(kInviteStatusBox);
    if (!box.IsValid())
        return;
    KyMenuUtils::GetClipWorldBounds(box.GetChild("yeshitbox"), m_yesArea);
    KyMenuUtils::GetClipWorldBounds(box.GetChild("nohitbox"), m_noArea);
}

void KyInviteStatusMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMovieClipObject* clip = m_box != nullptr ? m_box->GetClip() : nullptr;
    if (clip != nullptr)
    {
        KyMovieClipRef box = clip->FindDescendantBySecondName(kInviteStatusBox);
        const struct
        {
            KyMenuItemButtonHelp* glyph;
            const char* anchor;
        } kGlyphs[] = {{m_okGlyph, "yes"}, {m_cancelGlyph, "no"}};
        for (const auto& entry : kGlyphs)
        {
            Math::KyVector3 at(0.0f, 0.0f, 0.0f);
            // A glyph whose anchor is missing goes to 0, 0; with no clip at all, this step is
            // skipped and the glyphs keep their last place.
            if (KyMovieClipRef anchor = box.IsValid() ? box.GetChild(entry.anchor) : KyMovieClipRef(); anchor.IsValid())
                anchor.GetWorldPosition(at);
            entry.glyph->SetPosition(at.x, at.y);
        }
    }
    KyMenuItem::Render(renderer, context);
}

bool KyInviteStatusMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    if (!IsVisible())
        return false;
    // Only the visible glyphs take the pointer; the box around them lets it through.
    for (KyMenuItemButtonHelp* glyph : {m_okGlyph, m_cancelGlyph})
        if (glyph != nullptr && glyph->IsVisible() && glyph->HitTestPointer(point))
            return true;
    return false;
}
