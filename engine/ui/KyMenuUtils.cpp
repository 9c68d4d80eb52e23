/*
 * Gathers the stateless helpers the menus share: sounds, text measuring and cutting, conversion
 * between screen and menu space, clip bounds, scissoring and the choice of users and focus. Width
 * estimates, visible counts and truncation all go through one UTF-8 step function, so they agree
 * on what a character is and where markup ends. Pointer positions pass through the menu manager's
 * camera into the space in which the clip bounds are computed, so the two can be compared
 * directly. The sound helpers do nothing while there is no audio manager.
 */
#include "engine/ui/KyMenuUtils.h"

#include <cstring>

#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KyAudioManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/KyTextCodes.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"

namespace
{
// Indices 0 to 4 share the navigation sound; 5, 6 and 7 stand for select, go back and cannot.
constexpr const char* kMenuSoundNames[KyMenuUtils::kSoundCount] = {
    "sound_ui_navigate", "sound_ui_navigate", "sound_ui_navigate", "sound_ui_navigate",
    "sound_ui_navigate", "sound_ui_select",   "sound_ui_go_back",  "sound_ui_cannot",
};

// One step of the menus' UTF-8 walk: the character (or markup code) at text,
// its width in eighths and whether it is visible. A sequence never runs past
// the terminator, and a four-byte character is one character.
struct KyMenuUtilsStep
{
    const char* m_next;
    uint32_t m_units;
    bool m_visible;
};

// Stopping at the terminator keeps a sequence that is cut short at the end of the string from
// carrying the walk past it.
const char* KyMenuUtilsSkip(const char* text, int32_t bytes)
{
    for (int32_t i = 0; i < bytes && *text != '\0'; ++i)
        ++text;
    return text;
}

// The text must not stand at its terminator, as the last return steps one byte on without looking;
// the callers' loops test for that. Given this, each step moves at least one byte forward, so
// those loops end. A stray continuation byte (0x80 to 0xBF) matches none of the lead tests and
// counts as one visible character.
KyMenuUtilsStep KyMenuUtilsNextStep(const char* text)
{
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    if (lead >= 0xF0)
        return {KyMenuUtilsSkip(text, 4), 11, true};
    if (lead >= 0xE0)
    {
        const uint8_t second = static_cast<uint8_t>(text[1]);
        // True for lead byte 0xE3 with a second byte of 0x80 to 0x83, which is U+3000 to U+30FF:
        // CJK punctuation, hiragana and katakana. These count as two full units, other three-byte
        // characters as 11 eighths. The test for zero keeps a cut-off sequence out.
        const bool kana = (lead & 0x0F) == 3 && second != 0 && (second & 0x3C) == 0;
        return {KyMenuUtilsSkip(text, 3), kana ? 16u : 11u, true};
    }
    if (lead >= 0xC0)
        return {KyMenuUtilsSkip(text, 2), 8, true};
    if (lead == '^')
    {
        KyTextStyle style;
        const char* after = nullptr;
        // Only a code that parses and moves forward is hidden; any other '^' falls through and is
        // counted as an ordinary character.
        if (KyTextCodes::Parse(text, &after, style) && after != nullptr && after > text)
            return {after, 0, false};
    }
    return {text + 1, 8, true};
}
}  // namespace

const char* KyMenuUtils::GetMenuSoundName(int32_t index)
{
    return index >= 0 && index < kSoundCount ? kMenuSoundNames[index] : nullptr;
}

void KyMenuUtils::PlayMenuSound(int32_t index)
{
    const char* name = GetMenuSoundName(index);
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    if (audio != nullptr && name != nullptr)
        audio->PlaySnd(KyHash(name).GetValue());
}

bool KyMenuUtils::IsSoundHandlePlaying(const KySoundPlayHandle& handle)
{
    const KyAudioManager* audio = KyAudioManager::PeekInstance();
    return !handle.IsEmpty() && audio != nullptr && audio->IsSoundPlaying(handle);
}

bool KyMenuUtils::IsSoundInLibrary(const char* name)
{
    const KyAudioLibrary* library = KyAudioLibrary::PeekInstance();
    return library != nullptr && name != nullptr && library->HasBank(name);
}

KySoundPlayHandle KyAudioUtils::PlaySound(const char* name)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && name != nullptr ? audio->PlaySnd(name) : KySoundPlayHandle{};
}

void KyAudioUtils::StopSoundHandle(const KySoundPlayHandle& handle)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    if (!handle.IsEmpty() && audio != nullptr)
        audio->StopSound(handle);
}

uint32_t KyMenuUtils::GetTextWidthUnits(const char* text)
{
    if (text == nullptr)
        return 0;
    uint32_t eighths = 0;
    while (*text != '\0')
    {
        const KyMenuUtilsStep step = KyMenuUtilsNextStep(text);
        eighths += step.m_units;
        text = step.m_next;
    }
    // Dividing once at the end keeps the fractions: three characters of 11 eighths make 33, so 4
    // units, where rounding each down would give 3.
    return eighths / 8;
}

float KyMenuUtils::FitSizeToTextWidth(const char* text, uint32_t budget, float size)
{
    if (text == nullptr || budget == 0)
        return size;
    const uint32_t width = GetTextWidthUnits(text);
    if (width <= budget)
        return size;
    // Only shrinks, and width is above a budget of at least 1 here, so the division is sound: 30
    // units against a budget of 20 turn size 1.5 into 1.0.
    return float(budget) / float(width) * size;
}

float KyMenuUtils::FitFontSizeToWidth(int32_t fontIndex, const char* text, float size, float maximumWidth)
{
    KyScreenFontBounds bounds;
    if (text == nullptr ||
        !KyScreenFontMgr::GetInstance()->GetTextWidth(fontIndex, text, size, size, false, bounds))
        return size;
    // Takes the width to grow in proportion to the size: a text 400 wide at size 2 with a maximum
    // of 300 comes back as 1.5. A text that already fits is never enlarged.
    if (bounds.m_width > 0.0f && bounds.m_width > maximumWidth)
        return size * maximumWidth / bounds.m_width;
    return size;
}

int32_t KyMenuUtils::CountVisibleCharacters(const char* text)
{
    int32_t count = 0;
    while (text != nullptr && *text != '\0')
    {
        const KyMenuUtilsStep step = KyMenuUtilsNextStep(text);
        count += step.m_visible ? 1 : 0;
        text = step.m_next;
    }
    return count;
}

// Returns the bytes written without the terminator. Markup met before the last counted character
// is copied along without using up the count, while a code right behind that character is left
// out, because the loop stops as soon as the count is reached.
size_t KyMenuUtils::TruncateVisibleCharacters(char* out, size_t outSize, const char* text, int32_t count)
{
    if (out == nullptr || outSize == 0)
        return 0;
    out[0] = '\0';
    if (text == nullptr || count <= 0)
        return 0;
    const char* end = text;
    int32_t passed = 0;
    while (*end != '\0' && passed < count)
    {
        const KyMenuUtilsStep step = KyMenuUtilsNextStep(end);
        passed += step.m_visible ? 1 : 0;
        end = step.m_next;
    }
    size_t bytes = size_t(end - text);
    // This limit works on bytes and may split a character or a code, so out needs room for the
    // whole cut text; the text's length plus one is always enough.
    if (bytes > outSize - 1)
        bytes = outSize - 1;
    std::memcpy(out, text, bytes);
    out[bytes] = '\0';
    return bytes;
}

bool KyMenuUtils::MeasureText(int32_t fontIndex, const char* text, uint32_t bytes, float scaleX, float scaleY,
                              float& width, float& height)
{
    // Cleared first, so a failed measurement leaves zeros rather than the caller's old values.
    width = 0.0f;
    height = 0.0f;
    KyScreenFontBounds bounds;
    if (text == nullptr ||
        !KyScreenFontMgr::GetInstance()->GetTextWidth(fontIndex, text, bytes, scaleX, scaleY, false, bounds))
        return false;
    width = bounds.m_width;
    height = bounds.m_bottom - bounds.m_top;
    return true;
}

float KyMenuUtils::GetFontLineHeight(int32_t fontIndex) { return KyScreenFontMgr::GetInstance()->GetFontLineHeight(fontIndex); }

bool KyMenuUtils::HasGlyph(int32_t fontIndex, const char* character)
{
    return KyScreenFontMgr::GetInstance()->HasGlyph(fontIndex, character);
}

void KyMenuUtils::DrawText(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scaleX,
                           float scaleY, int32_t fontIndex, uint32_t colour, const char* text, int32_t alignment)
{
    KyScreenFontMgr::GetInstance()->DrawFontTextUtf8(renderer, context, x, y, scaleX, scaleY, fontIndex, colour, text,
                                                     alignment, KyScreenFontMgr::WholeText{});
}

Math::KyVector2 KyMenuUtils::ScreenToMenuPoint(const Math::KyVector2& point)
{
    return ScreenToMenuPointFor(KyMenuManager::GetInstance(), point);
}

Math::KyVector2 KyMenuUtils::EventToMenuPoint(const KyInputEvent& event)
{
    return ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y));
}

int32_t KyMenuUtils::EventPhase(const KyInputEvent& event) { return event.m_phase; }

Math::KyVector2 KyMenuUtils::ScreenToMenuPointFor(const KyMenuManager* manager, const Math::KyVector2& point)
{
    // Without a manager or camera the point comes back unchanged, still in screen coordinates.
    const KyCameraOrthographic* camera = manager != nullptr ? manager->GetCamera() : nullptr;
    if (camera == nullptr)
        return point;
    const Math::KyVector3 world = camera->ScreenToWorld(Math::KyVector3(point.x, point.y, 0.0f));
    return {world.x, world.y};
}

bool KyMenuUtils::GetClipWorldBounds(const KyMovieClipRef& clip, KyBounds2D& out)
{
    // Resetting before the early return means a failed call does not leave an old box behind; the
    // loop also relies on a fresh box being marked invalid.
    out = KyBounds2D();
    Math::KyVector2 minimum;
    Math::KyVector2 maximum;
    if (clip.IsEmpty() || !KyMovieClipUtils::GetChildrenBounds(clip.GetClip(), minimum, maximum))
        return false;
    // The children's bounds lie in the parent clip's space (the root clip's: its node's).
    const KyMovieClipRef parent = clip.GetParent();
    KyMovieClipObject* owner = clip.GetOwner();
    // All four corners are needed because the transform may rotate. A square from -1 to 1 turned
    // by 45 degrees spans about -1.41 to 1.41, while two opposite corners alone would give a box
    // with no width or no height.
    const float xs[4] = {minimum.x, maximum.x, maximum.x, minimum.x};
    const float ys[4] = {minimum.y, minimum.y, maximum.y, maximum.y};
    for (int32_t i = 0; i < 4; ++i)
    {
        Math::KyVector3 point(xs[i], ys[i], 0.0f);
        if (parent.IsValid())
            parent.LocalToWorld(point, false);
        else if (owner != nullptr)
            point = owner->LocalToWorld(point);
        // The first corner seeds the box, so the origin does not get drawn into it.
        if (!out.m_valid)
        {
            out = {point.x, point.y, point.x, point.y, true};
            continue;
        }
        out.m_left = point.x < out.m_left ? point.x : out.m_left;
        out.m_right = point.x > out.m_right ? point.x : out.m_right;
        out.m_top = point.y < out.m_top ? point.y : out.m_top;
        out.m_bottom = point.y > out.m_bottom ? point.y : out.m_bottom;
    }
    return true;
}

bool KyMenuUtils::IsPointInClipBounds(const KyMovieClipRef& clip, const Math::KyVector2& point)
{
    KyBounds2D bounds;
    // The bounds must be fetched first, as the comparisons read what that call fills in. Points on
    // an edge count as inside.
    return GetClipWorldBounds(clip, bounds) && point.x >= bounds.m_left && point.x <= bounds.m_right &&
           point.y >= bounds.m_top && point.y <= bounds.m_bottom;
}

void KyMenuUtils::PushWorldRectScissor(KyRenderContext* context, float x0, float y0, float x1, float y1,
                                       float widthPad, float heightPad)
{
    if (context == nullptr)
        return;
    // With no orthographic camera current, the corners are taken to be screen coordinates already.
    if (const KyCameraOrthographic* camera = context->GetCurrentOrthographicCamera())
    {
        const Math::KyVector3 s0 = camera->WorldToScreen({x0, y0, 0.0f});
        const Math::KyVector3 s1 = camera->WorldToScreen({x1, y1, 0.0f});
        x0 = s0.x;
        y0 = s0.y;
        x1 = s1.x;
        y1 = s1.y;
    }
    // The padding is added after the conversion, so it is in screen units and moves only the right
    // and bottom edges. The first corner has to land left of and above the second on screen, or
    // the size turns negative and ends up as zero.
    const float width = x1 - x0 + widthPad;
    const float height = y1 - y0 + heightPad;
    KyScissorState scissor;
    scissor.m_enable = 1;
    scissor.m_x = int32_t(x0);
    scissor.m_y = int32_t(y0);
    scissor.m_width = width < 1.0f ? 0 : int32_t(width);
    scissor.m_height = height < 1.0f ? 0 : int32_t(height);
    // An empty rectangle is pushed as well, so each call with a context adds one state, which is
    // still on the stack on return.
    context->PushScissorState(scissor);
}

int32_t KyMenuUtils::GetPointerUserIndex(const KyGameUserManagerBase* users)
{
    if (users == nullptr || users->GetUserCount() <= 0)
        return -1;
    int32_t counted = 0;
    int32_t slot = -1;
    for (int32_t j = 0; j < users->GetUserCount() && j < KyGameUserManagerBase::kMaxUsers; ++j)
    {
        const KyGameUserBase* user = users->GetLocalUser(j);
        // Users skipped here are neither counted nor asked for a mouse.
        if (user == nullptr || user->m_leaving || !user->HasPlatformUser())
            continue;
        int32_t active = -1;
        for (int32_t i = 0; i < users->GetUserCount(); ++i)
        {
            if (users->GetActiveGameUser(i) == user)
            {
                active = i;
                break;
            }
        }
        if (active != -1)
        {
            ++counted;
            slot = j;
        }
        // The first mouse holder settles the search, even with -1 when that user is not among the
        // active ones.
        if (user->HasDeviceOfInputType(kInputTypeMouse))
            return active;
    }
    // Without a mouse holder there is an answer only if exactly one active user was counted; none
    // or several give -1.
    return counted == 1 ? slot : -1;
}

bool KyMenuUtils::FocusFirstEnabledItem(KyMenuItemView* view, int32_t user)
{
    if (view == nullptr)
        return false;
    for (int32_t i = 0; i < view->GetFocusListCount(); ++i)
    {
        KyMenuItem* item = view->GetFocusListEntry(i);
        if (item != nullptr && item->IsEnabled())
        {
            view->FocusItem(item, user);
            return true;
        }
    }
    return false;
}

// Moves focus from the item to the nearest enabled entry before it in its parent view's list, and
// only then to the nearest one behind it. With A, B, C, D and item C, a disabled B leads to A, and
// if A is disabled too, to D. The item itself is not a candidate; without a parent view, a place
// in the list or an enabled neighbour, focus is not touched and the result is false.
bool KyMenuUtils::FocusNeighbourItem(KyMenuItem* item, int32_t user)
{
    KyMenuItemView* view = item != nullptr ? KyMenuItem::AsView(item->GetParent()) : nullptr;
    if (view == nullptr)
        return false;
    const int32_t count = view->GetFocusListCount();
    int32_t k = -1;
    for (int32_t i = 0; i < count && k < 0; ++i)
        if (view->GetFocusListEntry(i) == item)
            k = i;
    if (k < 0)
        return false;
    for (int32_t i = k - 1; i >= 0; --i)
    {
        KyMenuItem* other = view->GetFocusListEntry(i);
        if (other != nullptr && other->IsEnabled())
        {
            view->FocusItem(other, user);
            return true;
        }
    }
    // Up to the last item of the list, which is as much a neighbour as any other.
    for (int32_t i = k + 1; i < count; ++i)
    {
        KyMenuItem* other = view->GetFocusListEntry(i);
        if (other != nullptr && other->IsEnabled())
        {
            view->FocusItem(other, user);
            return true;
        }
    }
    return false;
}
