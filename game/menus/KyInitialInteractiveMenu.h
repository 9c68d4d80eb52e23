#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/ui/KyContiguousMenuBase.h"
#include "game/menus/KyContiguousMenuDefs.h"

class IKyGameSessionManager;
class KyArmoryLibrary;
class KyGameOverridePackageLoader;
class KyGameRemoteData;
class KyGameSessionManagerBase;
class KyGameUserJoinMonitor;
class KyInviteStatusMenuItem;
class PlatformUser;
class KyMenuGamePad;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyScreenFontRenderDelegate;
class KySoundTrackManager;
class KyStateStack;
struct KyInputEvent;

// What the first screen asks of the game (the game flow answers).
class IKyInitialInteractiveHost
{
public:
    using Covered = void (*)(void* object, int32_t kind);
    virtual ~IKyInitialInteractiveHost() = default;
    // The game's play mode: 1 goes through the loading screen to the next screen.
    virtual int32_t GetPlayMode() const = 0;
    virtual bool IsLoadingScreenShowing() const = 0;
    // Shows the loading screen (kind 0); covered runs once it covers the view.
    virtual void ShowLoadingScreen(Covered covered, void* object) = 0;
    virtual void ForgetLoadingScreenListener(Covered covered, void* object) = 0;
    // Starts the loading screen's way out.
    virtual void HideLoadingScreen() = 0;
    virtual KyGameUserJoinMonitor* GetJoinMonitor() const = 0;
    // Gives the person the join monitor seated their controls (no profile:
    // the save slot is chosen before a game); their slot, or -1 when nobody
    // is seated.
    virtual int32_t SeatJoinedPerson() = 0;
    // The seated user's join has run to its end.
    virtual bool IsSeatedUserSettled(int32_t slot) const = 0;
    virtual IKyGameSessionManager* GetOverridePackageSession() const = 0;
    virtual KyGameRemoteData* GetRemoteData() const = 0;
    virtual KyArmoryLibrary* GetArmoryLibrary() const = 0;
    virtual KySoundTrackManager* GetSoundTrackManager() const = 0;
    // The platform's overlay covers the game.
    virtual bool IsPlatformOverlayOpen() const { return false; }
};

// "InitialInteractiveMenu": the first screen of the front end that waits for
// the players: the title logo, the press-a-button line with the select
// glyph and, when the game was started from an invitation, the invitation's
// status box. A state machine of its own runs the start-up sequence behind
// it (sign-in, the invitation's session data, the override package, the
// remote data, the hat overrides, the clock warning); once it reaches
// "TransitionToNextMenu" the screen hands over to the main menu, or to the
// staging screen when an accepted invitation waits.
class KyInitialInteractiveMenu : public KyContiguousMenuBase
{
public:
    static constexpr const char* kMenuName = KyContiguousMenuDefs::kInitialInteractiveMenu;
    static constexpr const char* kBuildLabel = "20261214.0";
    static constexpr uint32_t kBuildLabelColour = 0x999999A0u;
    static constexpr uint32_t kPressButtonsColour = 0x275839FFu;

    class StateBase;

    KyInitialInteractiveMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                             KyGameSessionManagerBase* sessions);
    ~KyInitialInteractiveMenu() override;

    // The game's side; without one the screen waits and hands over nothing.
    void SetHost(IKyInitialInteractiveHost* host);
    IKyInitialInteractiveHost* GetHost() const { return m_host; }

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnDestroy() override;
    bool OnBack(int32_t user) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool HitTestPointer(const Math::KyVector2& point) override;
    void OnEnterActivate(const char* previousState) override;
    void OnExitDeactivate() override;
    void Load() override {}
    bool IsLoaded() override { return true; }
    void Unload() override { OnDestroy(); }

    // Queues a change of the screen's own states (not at once).
    void ChangeState(const char* name);
    const char* GetStateName() const;
    // The person the join monitor seated on a press gets their profile;
    // only while the screen waits for a player.
    void SeatJoinedPlayer();
    // Switches the game's join monitor on for the first screen (mode 0: no
    // save-slot or profile flow of its own) or off; nothing without one.
    static void SetJoinMonitorActive(IKyInitialInteractiveHost* host, bool activate, bool releaseDevices);
    // A click taken as the keyboard-and-mouse person's join press.
    bool SimulateJoinPress();
    // The join monitor's flow for the local slot has run to its end (true
    // without a monitor).
    bool IsJoinOfSlotSettled(int32_t slot) const;
    void EnterMainMenu();
    // The hand-over with an accepted invitation: the staging screen, online,
    // in its invitation mode with the invitation's data.
    void EnterStagingWithInvite();

    bool IsScreenActive() const { return m_active; }
    bool HasInviteData() const { return m_hasInviteData; }
    // The accepted invitation's data: the inviter's name, the session's join
    // code and whether the join must ask for it.
    void SetInviteData(const char* text, uint32_t joinCode, bool requiresJoinCode);
    // From the invitation's data on, the join monitor takes only the invited
    // person (their online id; the text is the invitation's name).
    void HandJoinMonitorInviteJoin(uint64_t userId, const char* text);
    const char* GetInviteText() const { return m_inviteText.CStr(); }
    uint32_t GetInviteJoinCode() const { return m_inviteJoinCode; }
    bool DoesInviteRequireJoinCode() const { return m_inviteRequiresJoinCode; }
    int32_t GetJoinedUserSlot() const { return m_joinedUserSlot; }
    KyMenuItemImage* GetLogo() const { return m_logoItem; }
    KyMenuItemButtonHelp* GetPressButtonGlyph() const { return m_pressButtonHelp; }
    KyInviteStatusMenuItem* GetInviteStatusItem() const { return m_inviteStatusItem; }
    const KyScreenFontRenderDelegate* GetPressButtonsText() const { return m_pressButtonsText.get(); }
    KyStateStack* GetStateMachine() const { return m_stateMachine.get(); }
    KyGameOverridePackageLoader* GetOverrideLoader() const { return m_overrideLoader.get(); }
    KyGameSessionManagerBase* GetSessionManager() const { return m_sessions; }
    // The override package was updated before the invitation check.
    void SetOverrideDataDownloadedPreInvite(bool done) { m_overrideDataDownloadedPreInvite = done; }
    bool WasOverrideDataDownloadedPreInvite() const { return m_overrideDataDownloadedPreInvite; }

private:
    friend class StateBase;
    static void OnMainMenuCovered(void* self, int32_t kind);
    static void OnStagingCovered(void* self, int32_t kind);
    static void OnUserJoined(void* self, int32_t localSlot, PlatformUser* person);
    void ListenToJoinMonitor(bool listen);
    void Build();
    void BuildStates();
    void TransitionToNextScreen();
    void UpdateLogo();
    bool IsWaitingForPlayer() const;

    KyMenuManager* m_menus;
    KyGameSessionManagerBase* m_sessions;
    IKyInitialInteractiveHost* m_host = nullptr;
    KyMenuItemImage* m_logoItem = nullptr;
    KyMenuItemButtonHelp* m_pressButtonHelp = nullptr;
    KyInviteStatusMenuItem* m_inviteStatusItem = nullptr;
    bool m_hasInviteData = false;
    bool m_overrideDataDownloadedPreInvite = false;
    bool m_active = false;
    std::unique_ptr<KyGameOverridePackageLoader> m_overrideLoader;
    std::unique_ptr<KyStateStack> m_stateMachine;
    int32_t m_joinedUserSlot = -1;
    KyStringFixed<64> m_inviteText;
    uint32_t m_inviteJoinCode = 0;
    bool m_inviteRequiresJoinCode = false;
    std::unique_ptr<KyScreenFontRenderDelegate> m_pressButtonsText;
    // The join monitor whose user-joined event the screen listens to.
    KyGameUserJoinMonitor* m_listenedMonitor = nullptr;
};

// The base of the screen's states: each holds the screen and moves on only
// through its ChangeState.
class KyInitialInteractiveMenu::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyInitialInteractiveMenu* menu) : m_menu(menu) {}
    virtual bool OnPointerPress(int32_t, const Math::KyVector2&) { return false; }

protected:
    void GoTo(const char* name) { m_menu->ChangeState(name); }
    KyInitialInteractiveMenu* m_menu;
};
