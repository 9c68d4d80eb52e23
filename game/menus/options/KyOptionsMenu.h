#pragma once

#include "game/menus/options/KyOptionsMenuBase.h"

// The options hub ("OptionsMenu"): nine buttons, each opening one options
// page by its registered name. It changes no preferences (no snapshot, no
// commit); its players entry is enabled only while remote players are in the
// session, and the pause menu closes the whole options tree through it.
class KyOptionsMenu : public KyOptionsMenuBase
{
public:
    static constexpr int32_t kEntryCount = 9;
    struct Entry
    {
        const char* m_labelKey;
        const char* m_icon;
        const char* m_menu;
    };
    static const Entry kEntries[kEntryCount];

    KyOptionsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, const KyOptionsServices& services);

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnDestroy();

    void UpdatePlayersEntry();
    // Removes "PlayerMenu" (when "PlayersMenu" is registered), the hub's pages
    // and the hub itself from the menu manager, without the back path.
    static void CloseAllPages(KyMenuManager* menus);

    KyOptionsButtonMenuItem* GetEntry(int32_t index) const { return m_buttons[index]; }
    KyOptionsButtonMenuItem* GetPlayersEntry() const { return m_players; }
    // The number of remote players of the session (players of other machines).
    int32_t CountRemotePlayers() const;

private:
    static void OnEntryAccepted(void* self, int32_t user);

    KyOptionsButtonMenuItem* m_buttons[kEntryCount] = {};
    KyOptionsButtonMenuItem* m_players = nullptr;
    KyOptionsButtonMenuItem* m_credits = nullptr;
    KyOptionsButtonMenuItem* m_attributions = nullptr;
};
