// The card's action prompts: the buy label, the favourite and mark-for-sale
// prompts at their layout places, and the hold that sells the marked items,
// shown as the sell button's ring.
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"

#include "engine/core/KyHash.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuHoldProgress.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/setup/KyConfirmSellMenuItem.h"
#include "game/menus/setup/KyPlayerSetupSellButton.h"

namespace
{
constexpr float kActionPromptScale = 0.5f;
constexpr int32_t kActionPromptDepth = 100;
constexpr uint32_t kActionRPadLeft = KyHash::Compute("MenuRPadLeft");
// Released hold: 0 drains, 2 keeps its fill (while the sale is confirmed).
constexpr int32_t kHoldDrains = 0;
constexpr int32_t kHoldKeeps = 2;
// Reading: 0 samples the sources, 2 skips them.
constexpr int32_t kHoldSamples = 0;
constexpr int32_t kHoldSkips = 2;
}  // namespace

void KyPlayerSetupMenuItem::CreateActionPrompts()
{
    m_buyLabel = new KyMenuItemLabel();
    m_buyLabel->SetTextKey("ksiBuy");
    m_buyLabel->SetRenderOverride(0x202020FFu, 0.25f);
    m_buyLabel->SetScale(kActionPromptScale, kActionPromptScale);
    m_buyLabel->SetPosition(0.0f, 200.0f);
    m_buyLabel->SetVisible(false);
    AddChild(m_buyLabel, kActionPromptDepth);
    m_favoritePrompt = new KyMenuItemButtonHelp(kActionRPadLeft,
                                                KyHash::Compute("ksiToggleFavorite"), nullptr, nullptr);
    m_salePrompt = new KyMenuItemButtonHelp(KyInputActionNames::kMenuRPadUp, KyHash::Compute("ksiToggleMarkForSell"),
                                            nullptr, nullptr);
    m_favoritePrompt->SetPosition(0.0f, 200.0f);
    m_salePrompt->SetPosition(0.0f, 220.0f);
    for (KyMenuItemButtonHelp* prompt : {m_favoritePrompt, m_salePrompt})
    {
        prompt->SetScale(kActionPromptScale, kActionPromptScale);
        prompt->SetVisible(false);
        AddChild(prompt, kActionPromptDepth);
    }
    m_saleHold = std::make_unique<KyMenuHoldProgress>();
    m_saleHold->Init(m_users);
}

// Each prompt stands at its layout place; the favourite and mark-for-sale
// prompts wait for the step's frame box to finish opening, and the
// mark-for-sale prompt shows only where the step can sell.
void KyPlayerSetupMenuItem::UpdateActionPrompts()
{
    if (m_favoritePrompt == nullptr)
        return;
    const bool open = m_user >= 0 && !m_readyMark;
    const KyMovieClipRef& box = m_actionPlaces[kPlaceBox];
    const bool boxSettled = !box.IsValid() || box.GetCurrentFrame() >= box.GetTotalFrames();
    auto place = [&](KyMenuItem* item, int32_t index, bool allowed) {
        const KyMovieClipRef at = allowed ? m_actionPlaces[index] : KyMovieClipRef();
        if (at.IsValid())
        {
            float x = 0.0f;
            float y = 0.0f;
            at.GetPosition(x, y);
            item->SetPosition(x, y);
        }
        item->SetVisible(open && at.IsValid());
    };
    place(m_buyLabel, kPlaceBuy, true);
    place(m_favoritePrompt, kPlaceFavorite, boxSettled);
    place(m_salePrompt, kPlaceSale, boxSettled && CanSellHere());
    for (KyMenuItemButtonHelp* prompt : {m_favoritePrompt, m_salePrompt})
        if (KyButtonHelp* glyph = prompt->GetGlyph())
            glyph->SetUser(m_user);
}

// The held button fills the sell button's ring while the button shows
// something marked; the lockbox panel sells nothing by a hold (its lockbox
// has no sell button and its state takes no hold), so there it reads nothing
// and no ring fills. While the sale is being confirmed the fill stays.
void KyPlayerSetupMenuItem::UpdateSaleHold(float dt)
{
    if (m_saleHold == nullptr || m_sellButton == nullptr)
        return;
    const int32_t marked = m_sellButton->IsVisible() ? m_sellButton->GetCount() : 0;
    KyGameUserBase* user = m_users != nullptr && m_user >= 0 ? m_users->GetActiveGameUser(m_user) : nullptr;
    const KyMenuHoldReader button = KyMenuHoldProgress::RPadUpReader();
    const bool confirming = m_confirmSell != nullptr && m_confirmSell->IsVisible();
    m_saleHold->UpdateForGameUser(dt, m_salePrompt, user, &button, 1,
                                  marked > 0 && m_screenActive ? kHoldSamples : kHoldSkips,
                                  confirming ? kHoldKeeps : kHoldDrains);
    m_sellButton->SetHoldProgress(m_saleHold->GetProgress());
}
