#include "game/menus/KyPostLevelStyle.h"

#include <algorithm>

#include "engine/core/KyBounds2D.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"

namespace
{
constexpr float kNameScale = 0.5f;
constexpr float kReadyCaptionScale = 0.7f;

// The name's box is at least as tall as a line of the name's font at the
// name's scale: the tails of g, j, p, q, y and the marks over capitals lie
// inside its line, so only the box's width cuts, where a long name scrolls.
float NameBoxHeight(float height)
{
    const KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    const float line = fonts != nullptr ? fonts->GetFontLineHeight(0) * kNameScale : 0.0f;
    return std::max(height, line);
}

// How far the name stands off its anchor so that its letters, from the top
// of an ascender to the foot of a descender, are centred on the tag (the
// font centres its capitals on the line, and the tails hang under it).
float NameInkShift()
{
    const KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    KyScreenFontBounds ink;
    if (fonts == nullptr || !fonts->GetTextWidth(0, "ly", kNameScale, kNameScale, true, ink) ||
        ink.m_bottom < ink.m_top)
        return 0.0f;
    return -0.5f * (ink.m_top + ink.m_bottom);
}
}  // namespace

// The prompts both results panels use.
namespace KyPostLevelStyle
{
KyMenuItemButtonHelp* MakeTogglePrompt(const char* key, float maxWidth, const KyPostLevelPanelCallbacks* callbacks)
{
    auto* prompt = new KyMenuItemButtonHelp(KyInputActionNames::kMenuRPadUp, 0, nullptr, nullptr);
    prompt->SetTextKey(key);
    // Beside the card's ready button: the glyph small, its label right of it
    // on the card, as wide as the card leaves (its text shrinks to that).
    prompt->SetScale(kTogglePromptScale, kTogglePromptScale);
    prompt->SetLabelAlignment(1);
    prompt->SetMaxWidth(maxWidth / kTogglePromptScale);
    prompt->SetTapCallback(
        [](void* data, int32_t user) { return static_cast<const KyPostLevelPanelCallbacks*>(data)->Toggle(user); },
        const_cast<KyPostLevelPanelCallbacks*>(callbacks));
    prompt->SetVisible(false);
    return prompt;
}

void PlacePrompt(KyMenuItem& owner, KyMenuItemButtonHelp& prompt, const KyMovieClipRef& anchor, bool visible)
{
    prompt.SetVisible(visible && anchor.IsValid());
    if (!anchor.IsValid())
        return;
    Math::KyVector3 at;
    anchor.GetWorldPosition(at);
    const Math::KyVector3& origin = owner.GetWorldPosition();
    prompt.SetPosition(at.x - origin.x, at.y - origin.y);
}

KyReadyButtonMenuItem* MakeReadyButton(KyGameUserManagerBase* users, const KyMovieClipRef& card, bool visible)
{
    auto* button = new KyReadyButtonMenuItem(users);
    button->SetClips(card.GetChild("ready"), card.GetChild("continuetxt"), visible);
    // The caption stays inside the button's plate, beside the card's toggle
    // prompt.
    button->SetTextScale(kReadyCaptionScale);
    button->SetSelectable(true);
    return button;
}

bool IsTapOnReadyButton(const KyReadyButtonMenuItem* button, const KyInputEvent& event)
{
    if (button == nullptr)
        return false;
    KyBounds2D bounds;
    button->GetButtonBounds(bounds);
    const Math::KyVector2 at = KyMenuUtils::EventToMenuPoint(event);
    return bounds.m_valid && at.x >= bounds.m_left && at.x <= bounds.m_right && at.y >= bounds.m_top &&
           at.y <= bounds.m_bottom;
}

KyMenuItemMarqueeLabel* MakeNameLabel()
{
    static constexpr float kNameWidth = 124.0f;
    static constexpr float kNameHeight = 24.0f;
    auto* label = new KyMenuItemMarqueeLabel(kNameWidth, NameBoxHeight(kNameHeight), 1);
    label->SetLabelScale(kNameScale, kNameScale);
    label->SetPosition(0.0f, 200.0f);
    label->SetColorTransform(KyColorTransform::FromRGBA32(kWhite));
    label->SetVisible(false);
    return label;
}

void PlaceNameLabel(KyMenuItem& owner, KyMenuItemMarqueeLabel& label, const KyMovieClipRef& card,
                    KyGameUserManagerBase* users, int32_t user)
{
    static constexpr float kNameShift = 62.0f;
    char name[64] = {};
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    const auto* game = users != nullptr ? dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(user)) : nullptr;
    if (seats == nullptr || game == nullptr || !seats->GetUserName(game, name, sizeof(name)))
        name[0] = '\0';
    label.SetText(name);
    const KyMovieClipRef anchor = card.GetChild("username");
    if (anchor.IsValid())
    {
        Math::KyVector3 at;
        anchor.GetWorldPosition(at);
        const Math::KyVector3& origin = owner.GetWorldPosition();
        label.SetPosition(at.x + kNameShift - origin.x, at.y + NameInkShift() - origin.y);
    }
    label.SetVisible(true);
}
}  // namespace KyPostLevelStyle
