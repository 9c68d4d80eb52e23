// The pause menu's player information cards: one for each player who takes
// part, at that player's panel place.
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/online/KyGameUser.h"

namespace
{
// Shown: an active user with a platform user, or with a session place and a network player.
bool PauseInfoShowsUser(const KyGameUserBase* user)
{
    if (user == nullptr)
        return false;
    const auto* game = dynamic_cast<const KyGameUser*>(user);
    return user->HasPlatformUser() || (user->GetSessionPlayerIndex() != -1 && game != nullptr && game->GetNetworkPlayer() != nullptr);
}
}  // namespace

void KyPauseMenu::BuildPlayerInfo()
{
    // Prepares the panel places that LayoutPlayerInfo later reads for the cards.
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    for (KyPlayerInfoMenuItem*& info : m_playerInfo)
    {
        info = new KyPlayerInfoMenuItem(m_users, KyLocalizationManager::PeekInstance(), m_menus);
        info->SetVisible(false);
        AddItem(info);
    }
}

// Matches cards to users without rebuilding those that already fit: a card showing the index
// stays, otherwise the first free card, one with a negative user index, is taken. With no card
// left, the user goes without.
void KyPauseMenu::LayoutPlayerInfo()
{
    for (int32_t index = 0; index < KyGameUserManagerBase::kMaxUsers; ++index)
    {
        // An index past the user count reads as no user, which also frees a card still showing it.
        const KyGameUserBase* user = m_users != nullptr && index < m_users->GetUserCount() ? m_users->GetActiveGameUser(index) : nullptr;
        KyPlayerInfoMenuItem* shown = nullptr;
        KyPlayerInfoMenuItem* free = nullptr;
        for (KyPlayerInfoMenuItem* info : m_playerInfo)
        {
            if (info != nullptr && info->GetUserIndex() == index)
                shown = info;
            else if (info != nullptr && info->GetUserIndex() < 0 && free == nullptr)
                free = info;
        }
        if (!PauseInfoShowsUser(user))
        {
            if (shown != nullptr)
            {
                // User -1 empties the card and marks it free, so a later index in this same loop
                // can take it.
                shown->Setup(KyPlayerInfoMenuItem::kModePause, -1, false);
                shown->SetVisible(false);
            }
            continue;
        }
        if (shown == nullptr && free != nullptr)
        {
            // Setup builds the whole card anew, so it runs only when a card changes hands;
            // RefreshPlayerInfo brings the figures up to date.
            free->Setup(KyPlayerInfoMenuItem::kModePause, index, false);
            shown = free;
            KyLog(kLogStatus, g_logChannelDefault, "KyPauseMenu::LayoutPlayerInfo",
                  "The pause card of user %d shows level %lld and %lld coins", int(index),
                  static_cast<long long>(shown->GetShownLevel()), static_cast<long long>(shown->GetShownCoins()));
        }
        if (shown == nullptr)
            continue;
        // Place and visibility are set on each call, so a change of showPlayerInfo also reaches
        // cards already up.
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(index, position);
        shown->SetPosition(position[0], position[1]);
        shown->SetVisible(m_settings.showPlayerInfo);
    }
}

void KyPauseMenu::RefreshPlayerInfo()
{
    for (KyPlayerInfoMenuItem* info : m_playerInfo)
        if (info != nullptr && info->GetUserIndex() >= 0 && m_users != nullptr)
            info->RefreshFromUser(m_users->GetActiveGameUser(info->GetUserIndex()));
}

void KyPauseMenu::OnResume(const char* uncoveredFrom)
{
    // The base class resumes first; then the cards read again what may have changed while the menu
    // was covered.
    KyMenuBase::OnResume(uncoveredFrom);
    RefreshPlayerInfo();
}
