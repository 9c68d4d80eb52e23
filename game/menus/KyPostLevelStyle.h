#pragma once

#include <cstdint>

class KyGameUserManagerBase;
class KyInputEvent;
class KyMenuItem;
class KyMenuItemButtonHelp;
class KyMenuItemMarqueeLabel;
class KyMovieClipRef;
class KyReadyButtonMenuItem;

// The text style the results screen's widgets share: white text under the
// screen's dark outline.
namespace KyPostLevelStyle
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOutline = 0x262129FFu;
constexpr float kOutlineWidth = 0.3f;
}  // namespace KyPostLevelStyle

// What the results screen hands its per-user panels: whether it waits for the
// users to confirm, its accept for a user, and the switch between a user's
// panel and statistics. An empty callback leaves the input unconsumed.
struct KyPostLevelPanelCallbacks
{
    using Query = bool (*)(void* owner);
    using UserAction = bool (*)(void* owner, int32_t user);

    void* owner = nullptr;
    Query waitingForExit = nullptr;
    UserAction accept = nullptr;
    UserAction toggle = nullptr;

    bool IsWaiting() const { return waitingForExit != nullptr && waitingForExit(owner); }
    bool Accept(int32_t user) const { return accept != nullptr && (accept(owner, user), true); }
    bool Toggle(int32_t user) const { return toggle != nullptr && (toggle(owner, user), true); }
};

namespace KyPostLevelStyle
{
// A panel's prompt for "MenuRPadUp" labelled with the text of `key`, hidden;
// a tap on it calls the panels' switch for the tapping user. Drawn at
// kTogglePromptScale with its label right of the glyph, at most `maxWidth`
// wide on the screen (kTogglePromptWidth: what the card leaves right of the
// prompt's place beside the ready button).
constexpr float kTogglePromptScale = 0.6f;
constexpr float kTogglePromptWidth = 80.0f;
KyMenuItemButtonHelp* MakeTogglePrompt(const char* key, float maxWidth, const KyPostLevelPanelCallbacks* callbacks);
// The prompt (a child of `owner`) stands at the card's anchor clip, shown
// when `visible` and the anchor exists.
void PlacePrompt(KyMenuItem& owner, KyMenuItemButtonHelp& prompt, const KyMovieClipRef& anchor, bool visible);
// The card's ready button on its "ready" clip with the caption on
// "continuetxt", lit while the user is not ready; shown when `visible`.
KyReadyButtonMenuItem* MakeReadyButton(KyGameUserManagerBase* users, const KyMovieClipRef& card, bool visible);
// Whether a pointer tap lands on the ready button's plate.
bool IsTapOnReadyButton(const KyReadyButtonMenuItem* button, const KyInputEvent& event);
// The user's name on a card: a marquee 124 wide and a line of its font tall
// (24 at least), hidden until placed.
KyMenuItemMarqueeLabel* MakeNameLabel();
// The user's display name (empty without the user) at the card's
// "username" moved 62 to the right (and off it by the font's own shift, so
// that the letters with their tails are centred there), shown.
void PlaceNameLabel(KyMenuItem& owner, KyMenuItemMarqueeLabel& label, const KyMovieClipRef& card,
                    KyGameUserManagerBase* users, int32_t user);
}  // namespace KyPostLevelStyle
