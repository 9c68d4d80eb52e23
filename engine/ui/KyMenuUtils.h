#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/media/KySoundTypes.h"

struct KyInputEvent;
struct KyMenuPointerState;

class KyMovieClipRef;
struct KyBounds2D;
class KyGameUserManagerBase;
class KyMenuItem;
class KyMenuItemButtonHelp;
class KyMenuItemView;
class KyMenuManager;
class KyRenderContext;
class KyRenderer;

// Free functions the menu framework and the game's menus share: the menu
// sounds, text measuring and fitting (markup codes take no room), conversion
// of screen points into menu coordinates, the user whose mouse is in use, and
// moving a user's focus inside a view. Game thread only.
namespace KyMenuUtils
{
// Menu sound indices.
enum MenuSound : int32_t
{
    kSoundPointer = 0,
    kSoundLeft = 1,
    kSoundRight = 2,
    kSoundUp = 3,
    kSoundDown = 4,
    kSoundSelect = 5,
    kSoundBack = 6,
    kSoundRefused = 7,
    kSoundCount = 8,
};
// The sound name of an index 0-7; null for any other index.
const char* GetMenuSoundName(int32_t index);
// Plays the menu sound when the audio manager exists; other indices play nothing.
void PlayMenuSound(int32_t index);
bool IsSoundHandlePlaying(const KySoundPlayHandle& handle);
bool IsSoundInLibrary(const char* name);

// Width in eighths of a narrow character, summed and divided by 8: 8 for a
// one- or two-byte character, 16 for the CJK punctuation and kana (U+3000 to
// U+30FF and their like), 11 for any other character of three or four bytes,
// 0 for a markup code. 0 for a null text. The walk stops at the terminator.
uint32_t GetTextWidthUnits(const char* text);
// The size scaled down so that the text's width units fit the budget; the
// size itself for a null text, a budget of 0 or a text that fits.
float FitSizeToTextWidth(const char* text, uint32_t budget, float size);
// The size scaled so that the measured text fits the width.
float FitFontSizeToWidth(int32_t fontIndex, const char* text, float size, float maximumWidth);
// The screen fonts as the menu widgets use them (the font manager is made on
// first use): a text's size at a scale (false when the font cannot measure
// it; width and height 0 then), a font's line height, whether the font has a
// glyph for the UTF-8 character, and drawing a text (alignment as the
// font manager's).
bool MeasureText(int32_t fontIndex, const char* text, uint32_t bytes, float scaleX, float scaleY, float& width,
                 float& height);
float GetFontLineHeight(int32_t fontIndex);
bool HasGlyph(int32_t fontIndex, const char* character);
void DrawText(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scaleX, float scaleY,
              int32_t fontIndex, uint32_t colour, const char* text, int32_t alignment);
// Characters that are not markup codes.
int32_t CountVisibleCharacters(const char* text);
// Copies into out (cut to outSize with a terminator) the bytes of the text up
// to and including its count-th visible character; codes inside stay. Answers
// the bytes copied.
size_t TruncateVisibleCharacters(char* out, size_t outSize, const char* text, int32_t count);

// Through the menu manager's camera (created on first use); unchanged without one.
Math::KyVector2 ScreenToMenuPoint(const Math::KyVector2& point);
// The screen point of a pointer event in the menu's view.
Math::KyVector2 EventToMenuPoint(const KyInputEvent& event);
// The point of a pad's pointer in the menu's view (beside the menu manager's pointer routing).
Math::KyVector2 PointerToMenuPoint(const KyMenuPointerState& pointer);
// A long press's phase: 0 began, 1 in progress, 2 ended, 3 cancelled; 4 for other gestures.
int32_t EventPhase(const KyInputEvent& event);
Math::KyVector2 ScreenToMenuPointFor(const KyMenuManager* manager, const Math::KyVector2& point);
// The clip's children's bounds in world space; false for an empty reference.
bool GetClipWorldBounds(const KyMovieClipRef& clip, KyBounds2D& out);
bool IsPointInClipBounds(const KyMovieClipRef& clip, const Math::KyVector2& point);
// Pushes a scissor over the world rectangle (x0, y0)-(x1, y1), projected to
// the screen through the context's orthographic camera when it has one; the
// pads are added to the screen width and height before they are cut to whole
// pixels, and a rectangle that turns out empty or inverted clips everything.
// The caller pops it.
void PushWorldRectScissor(KyRenderContext* context, float x0, float y0, float x1, float y1, float widthPad = 0.0f,
                          float heightPad = 0.0f);

// The active index of the local user owning the mouse; when no user owns it
// and exactly one local user takes part, that user's slot; else -1.
int32_t GetPointerUserIndex(const KyGameUserManagerBase* users);

// Focuses the view's first enabled item for the user; false when none.
bool FocusFirstEnabledItem(KyMenuItemView* view, int32_t user);
// Moves the user's focus from the item to the nearest enabled item of its
// view, searching backwards first; false when none.
bool FocusNeighbourItem(KyMenuItem* item, int32_t user);
// Shows in the item's glyph every active user with a local network player.
void UpdateButtonHelpUsers(const KyGameUserManagerBase* users, KyMenuItemButtonHelp* item);
}  // namespace KyMenuUtils

// Sound playback by name for the menus and the game.
namespace KyAudioUtils
{
KySoundPlayHandle PlaySound(const char* name);
void StopSoundHandle(const KySoundPlayHandle& handle);
}  // namespace KyAudioUtils
