#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "game/menus/options/KyOptionsMenuBase.h"

class IKyNetPlayer;
class KyGameUser;
class KyMenuItemMarqueeLabel;

// The players page ("PlayersMenu"): one row for each player of the other
// machines in the session (the first four by session index, each online id
// once), with the player's name on the row. Selecting a row opens the player
// page for that player. A player who leaves keeps a disabled row until the
// page is entered again.
class KyOptionsPlayersMenu : public KyOptionsMenuBase
{
public:
    static constexpr int32_t kRowCount = 4;
    static constexpr const char* kPlayerMenuName = "PlayerMenu";
    struct Row
    {
        uint64_t m_onlineId;
        KyOptionsButtonMenuItem* m_button;
        KyMenuItemMarqueeLabel* m_name;
    };

    KyOptionsPlayersMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, const KyOptionsServices& services);
    ~KyOptionsPlayersMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;

    void RefreshPlayerList();
    void UpdateRows();
    // Removes the player page from the menu manager (made when missing).
    static void ClosePlayerMenu();

    const Row& GetRow(int32_t index) const { return m_rows[index]; }

private:
    static void OnPlayerSelected(void* self, int32_t user);

    Row m_rows[kRowCount];
};

// The player page ("PlayerMenu"): mutes or unmutes one remote player's voice
// and opens the player's profile in the platform's overlay. The mutes are
// kept in the system preferences ("muteduser") and saved when the page is
// left after a change. The page closes itself once its player is gone.
class KyOptionsPlayerMenu : public KyOptionsMenuBase
{
public:
    KyOptionsPlayerMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, const KyOptionsServices& services);
    ~KyOptionsPlayerMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void ResetToDefaults() override;

    void SetPlayerId(uint64_t onlineId) { m_playerId = onlineId; }
    uint64_t GetPlayerId() const { return m_playerId; }
    void SetMuted(bool muted);
    void Refresh();
    void UpdateViewProfileButton();
    bool HasMuteChanged() const { return m_muteChanged; }

    KyOptionsToggleButtonMenuItem* GetMuteToggle() const { return m_mute; }
    KyOptionsButtonMenuItem* GetViewProfileButton() const { return m_viewProfile; }
    KyMenuItemMarqueeLabel* GetBanner() const { return m_banner.Get(); }

private:
    static void OnMuteSelected(void* self, int32_t user);
    static void OnViewProfileSelected(void* self, int32_t user);
    // The network player of the game user with the player id; null when gone.
    IKyNetPlayer* FindPlayer() const;

    uint64_t m_playerId = 0;
    bool m_muteChanged = false;
    KyOptionsToggleButtonMenuItem* m_mute = nullptr;
    KyOptionsButtonMenuItem* m_viewProfile = nullptr;
    KySmartPointer<KyMenuItemMarqueeLabel> m_banner;
};
