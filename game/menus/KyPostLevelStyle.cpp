#include "game/menus/KyPostLevelStyle.h"

#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"

// The prompts both results panels use.
namespace KyPostLevelStyle
{
KyMenuItemButtonHelp* MakeTogglePrompt(const char* key, float maxWidth, const KyPostLevelPanelCallbacks* callbacks)
{
    auto* prompt = new KyMenuItemButtonHelp(KyInputActionNames::kMenuRPadUp, 0, nullptr, nullptr);
    prompt->SetTextKey(key);
    prompt->SetLabelAlignment(0);
    prompt->SetMaxWidth(maxWidth);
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
}  // namespace KyPostLevelStyle
