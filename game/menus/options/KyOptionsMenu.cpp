/*
 * Turns a fixed table of label, icon and page name into a column of buttons, and opens the
 * accepted button's page through the menu manager. The list, the scrolling and the back path come
 * from the base page. Entering and ticking both recount the remote players, because they can come
 * and go while the hub is open, and switch the players entry to match. Closing the whole tree
 * works by registered name and needs no hub object.
 */
#include "game/menus/options/KyOptionsMenu.h"

#include "engine/resource/storage/IKyGamePreferencesHost.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/options/KyOptionsPlayersPages.h"
#include "game/menus/options/KyOptionsWidgets.h"

// The position in this table is also the index into m_buttons. The constructor picks entries 6, 7
// and 8 by number, so a row inserted before them needs those numbers moved too.
const KyOptionsMenu::Entry KyOptionsMenu::kEntries[kEntryCount] = {
    {"ksiGameplaySettings", "default", "GameplaySettingsMenu"},
    {"ksiDisplaySettings", "display", "VideoSettingsMenu"},
    {"ksiAudioSettings", "audio", "AudioSettingsMenu"},
    {"ksiControllerSettings", "controller", "ControllerSettingsMenu"},
    {"ksiOnlineSettings", "online", "OnlineSettingsMenu"},
    {"ksiStreamerSettings", "streamer", "StreamerSettingsMenu"},
    {"ksiPlayersSettings", "players", "PlayersMenu"},
    {"ksiCredits", "default", "CreditsMenu"},
    {"ksiAttribution", "default", "AttributionsMenu"},
};

namespace
{
constexpr int32_t kOptionsPlayersEntry = 6;
// Closed in this order after the player page; the hub's own name last.
constexpr const char* kOptionsClosedPages[] = {"GameplaySettingsMenu", "VideoSettingsMenu",   "AudioSettingsMenu",
                                               "ControllerSettingsMenu", "OnlineSettingsMenu", "StreamerSettingsMenu",
                                               "PlayersMenu",          "OptionsMenu"};
}  // namespace

KyOptionsMenu::KyOptionsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    // Without snapshots the base's OnBack has nothing to compare, so leaving the hub just closes
    // it.
    SetSnapshotEnabled(false);
    for (int32_t i = 0; i < kEntryCount; ++i)
    {
        m_buttons[i] = AddButton(kEntries[i].m_labelKey, kEntries[i].m_icon);
        m_buttons[i]->GetAcceptedListeners().Add(&OnEntryAccepted, this);
    }
    m_players = m_buttons[kOptionsPlayersEntry];
    m_credits = m_buttons[7];
    m_attributions = m_buttons[8];
}

void KyOptionsMenu::OnEntryAccepted(void* self, int32_t)
{
    auto* hub = static_cast<KyOptionsMenu*>(self);
    KyMenuManager* menus = hub->m_services.m_menus != nullptr ? hub->m_services.m_menus : KyMenuManager::PeekInstance();
    // One listener serves all nine buttons, so the accepted one is recognised by the controlling
    // user's focus; index -1 is read as user 0.
    const KyMenuItem* focused = hub->m_list->GetFocusedItem(hub->GetControllingUser() < 0 ? 0 : hub->GetControllingUser());
    for (int32_t i = 0; menus != nullptr && i < kEntryCount; ++i)
    {
        if (hub->m_buttons[i] != focused)
            continue;
        // A page that is still an empty stand-in could be neither used nor
        // left: it is not opened.
        if (KyGameMenuUtils::IsEmptyStandIn(menus->FindRegisteredMenu(kEntries[i].m_menu)))
        {
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
            return;
        }
        menus->PushMenu(kEntries[i].m_menu);
        return;
    }
}

void KyOptionsMenu::OnEnter(const char* previousState)
{
    KyOptionsMenuBase::OnEnter(previousState);
    UpdatePlayersEntry();
}

void KyOptionsMenu::Tick(float dt)
{
    KyOptionsMenuBase::Tick(dt);
    UpdatePlayersEntry();
}

void KyOptionsMenu::OnDestroy()
{
    // UpdatePlayersEntry tests this pointer, so a later call returns early.
    m_players = nullptr;
    m_credits = nullptr;
    m_attributions = nullptr;
}

int32_t KyOptionsMenu::CountRemotePlayers() const
{
    const IKyGamePreferencesHost* users = m_services.m_users;
    int32_t remote = 0;
    for (int32_t i = 0; users != nullptr && i < users->GetNumUserSlots(); ++i)
    {
        // A slot counts only when it has an active user, the lookup succeeds and the player is not
        // local.
        uint64_t onlineId = 0;
        bool isLocal = true;
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && users->GetNetworkPlayer(user, onlineId, isLocal) && !isLocal)
            ++remote;
    }
    return remote;
}

void KyOptionsMenu::UpdatePlayersEntry()
{
    const bool wanted = CountRemotePlayers() > 0;
    if (m_players == nullptr || m_players->IsEnabled() == wanted)
        return;
    // Focus moves to a neighbour before the entry is disabled; otherwise the user would be left on
    // a disabled row.
    const int32_t user = GetControllingUser() < 0 ? 0 : GetControllingUser();
    if (!wanted && m_players->IsFocusedBy(user))
        KyMenuUtils::FocusNeighbourItem(m_players, user);
    m_players->SetEnabled(wanted);
}

void KyOptionsMenu::CloseAllPages(KyMenuManager* menus)
{
    if (menus == nullptr)
        return;
    if (menus->FindRegisteredMenu("PlayersMenu") != nullptr)
    {
        // ClosePlayerMenu takes no manager, so it is used only when the given one is the global
        // instance.
        if (menus == KyMenuManager::PeekInstance())
            KyOptionsPlayersMenu::ClosePlayerMenu();
        else
            menus->RemoveMenu(KyOptionsPlayersMenu::kPlayerMenuName);
    }
    for (const char* name : kOptionsClosedPages)
        menus->RemoveMenu(name);
}
