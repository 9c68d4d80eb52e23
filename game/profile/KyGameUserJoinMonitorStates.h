#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"
#include "game/profile/KyGameUserJoinMonitor.h"

class IKyJoinItem;
class KyGameUser;
class KyMenuGamePad;
struct KyGameUserProfile;

// The states of a join slot. Each state knows its slot's record and changes
// only its own slot's stack (always with no delay and not immediately, so the
// change takes effect at the stack's next update).
class KyGameUserJoinMonitor::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(UserData* data) : m_data(data) {}

    // The default answers: nothing handled, nothing blocked.
    virtual bool RequestChooseSaveSlot(int32_t /*localIndex*/) { return false; }
    virtual bool HandleNavigate(int32_t /*direction*/) { return false; }
    virtual bool HandleAccept() { return false; }
    virtual bool HandleHoldSelectComplete() { return false; }
    virtual bool HandleBack() { return false; }
    virtual bool HandleDelete() { return false; }
    virtual void OnSaveSlotTaken(int32_t /*slot*/) {}
    virtual void SetPanelIndex(int32_t /*panel*/) {}
    virtual void CenterOnScreen() {}
    virtual bool BlocksNewJoins() { return false; }
    virtual bool HandlePointerEvent(int32_t /*user*/, const KyInputEvent* /*event*/) { return false; }
    virtual bool HandlePointerInput(int32_t /*a*/, int32_t /*b*/) { return false; }
    virtual bool HandlePointerGesture(int32_t /*user*/, const KyInputEvent* /*event*/) { return false; }
    virtual bool HandleScroll(int32_t /*user*/, float /*amount*/) { return false; }

    void ChangeSlotState(const char* name) { m_data->m_monitor->ChangeSlotState(*m_data, name); }
    UserData* GetData() const { return m_data; }
    KyGameUserJoinMonitor* Monitor() const { return m_data->m_monitor; }
    // The slot's local game user (null when missing or on hold).
    KyGameUser* User() const;
    // The state registered under a name in this slot's stack.
    template <class T>
    T* Sibling(const char* name) const;

protected:
    // The STATUS entry line "<class>::OnEnter" (or "::OnExit") with an empty text.
    void LogEntry(const char* function) const;
    // The joining user gives up the save slot's claim and its profile.
    void GiveUpSaveSlot(int32_t slot);

    UserData* m_data;
};

// A state that shows an item on its player panel: the item glides to the panel
// and is destroyed with the state's exit.
class KyGameUserJoinMonitor::StateChooseBase : public StateBase
{
public:
    using StateBase::StateBase;
    ~StateChooseBase() override { DestroyItem(); }

    // The item reads its user's pad itself: menu input of a joining user is taken here.
    bool HandleNavigate(int32_t) override { return true; }
    bool HandleAccept() override { return true; }
    bool HandleHoldSelectComplete() override { return true; }
    bool HandleBack() override { return true; }
    bool HandleDelete() override { return true; }
    void SetPanelIndex(int32_t panel) override;
    void CenterOnScreen() override;
    bool HandlePointerEvent(int32_t user, const KyInputEvent* event) override;
    bool HandlePointerGesture(int32_t user, const KyInputEvent* event) override;

    // Permadeath and difficulty choosers: TickChooser.
    void Tick(float dt) override;
    virtual bool CreateItem() { return false; }
    virtual void DestroyItem();
    virtual void CheckResult() {}

    IKyJoinItem* GetItem() const { return m_item; }
    int32_t m_value = -1;
    KyStringFixed<64> m_label;

protected:
    // Places a new item at the player-setup position of the slot's user.
    bool AdoptItem(IKyJoinItem* item);
    // The item takes the pad's back, else its select; false when neither was pressed.
    bool BackOrAccept(KyMenuGamePad& pad);
    // The mouse scroll and the pointer's hit test of a mouse-driven pad.
    void FeedPointer(KyMenuGamePad* pad);
    // The user's menu pad when input is allowed and it has run past its start gate.
    KyMenuGamePad* ReadyPad() const;
    int32_t GetUserSaveSlot() const;
    // A permadeath or difficulty chooser for the slot's user with the label and value.
    bool CreateChooser(int32_t kind);
    // The permadeath and difficulty choosers' tick: the user's pad to the
    // item, the item's result, and the end of the flow when the user is gone.
    void TickChooser();

    IKyJoinItem* m_item = nullptr;
    int32_t m_saveSlot = -1;
    int32_t m_panelIndex = -1;
    bool m_placed = false;
};

class KyGameUserJoinMonitor::StateIdle : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    bool RequestChooseSaveSlot(int32_t localIndex) override;
};

class KyGameUserJoinMonitor::StateSignIn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    bool BeginSignIn();
    void EndSignIn(int32_t result);
    bool m_signingIn = false;
};

// The error states: an error request on entry, then wait for the prompt.
class KyGameUserJoinMonitor::StateErrorBase : public StateBase
{
public:
    StateErrorBase(UserData* data, const char* function, int32_t kind, const char* const* lines, int32_t count)
        : StateBase(data), m_function(function), m_kind(kind), m_lines(lines), m_lineCount(count)
    {
    }
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    // Once the prompt has closed; the state the slot goes to next.
    virtual const char* AfterPrompt();

private:
    const char* m_function;
    int32_t m_kind;
    const char* const* m_lines;
    int32_t m_lineCount;
};

class KyGameUserJoinMonitor::StateErrorChoseExistingUser : public StateErrorBase
{
public:
    explicit StateErrorChoseExistingUser(UserData* data);
    const char* AfterPrompt() override;
};

class KyGameUserJoinMonitor::StateErrorControllerAlreadyInUse : public StateErrorBase
{
public:
    explicit StateErrorControllerAlreadyInUse(UserData* data);
    const char* AfterPrompt() override;
};

// A profile that could not be loaded releases the joining user; one whose
// file did not parse (a new profile took its place) goes back to "LoadProfile"
// to carry on with that profile.
class KyGameUserJoinMonitor::StateErrorLoadingProfile : public StateErrorBase
{
public:
    explicit StateErrorLoadingProfile(UserData* data);
    const char* AfterPrompt() override;
};

class KyGameUserJoinMonitor::StateErrorSavingProfile : public StateErrorBase
{
public:
    explicit StateErrorSavingProfile(UserData* data);
};

class KyGameUserJoinMonitor::StateAssignPlatformUserToGameUser : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    int32_t m_targetGameUserIndex = -1;
};

class KyGameUserJoinMonitor::StateTryBypassChooseSlot : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    int32_t FindFreeSaveSlot() const;
    static void OnSaveSlotPreferencesLoaded(void* self, bool found, bool newProfile, int32_t error, int32_t detail);
    int32_t m_requestedSaveSlot = -1;
};

class KyGameUserJoinMonitor::StateLoadGlobalUserPreferences : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Continue();

private:
    bool m_waiting = false;
};

class KyGameUserJoinMonitor::StateLoadProfileBase : public StateBase
{
public:
    using StateBase::StateBase;
    bool m_applyNewSettings = false;
    bool m_applyStartingHearts = false;
    KyStringFixed<64> m_label;
    int32_t m_permadeathChoice = -1;
    int32_t m_difficulty = -1;
    // 0 loading, 1 saving the profile, 2 saving the save-slot preferences, -1 done.
    int32_t m_phase = -1;
};

class KyGameUserJoinMonitor::StateLoadProfile : public StateLoadProfileBase
{
public:
    using StateLoadProfileBase::StateLoadProfileBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void UpdateLoadingProfile();

private:
    // Load -1 or a save error: the error state; either busy: false (wait).
    bool CheckStatuses(const char* errorState, bool& failed);
    void ApplyNewSettings(KyGameUserProfile& profile);
};

class KyGameUserJoinMonitor::StateSucceedUserAssignment : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
};

class KyGameUserJoinMonitor::StateWaitForPendingJoin : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
};

class KyGameUserJoinMonitor::StateWaitWhileOnHold : public StateBase
{
public:
    static constexpr float kOnHoldTimeout = 20.0f;
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    float m_secondsOnHold = 0.0f;
};

class KyGameUserJoinMonitor::StateSyncRemoteProfile : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    bool BlocksNewJoins() override { return true; }
};

// --- The states that talk to the joining person ---

class KyGameUserJoinMonitor::StateChooseInputDevice : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    static void OnPromptResponse(void* self, int32_t declined);
    float m_seconds = 0.0f;
    int32_t m_glyphInputType = 2;
    // Asked with no pad connected: the question says that a second player
    // needs a controller of his own and stays until it is answered or a pad
    // comes and goes again.
    bool m_askedWithoutPad = false;
    // A pad was connected while the question showed.
    bool m_sawPad = false;
};

class KyGameUserJoinMonitor::StateSignInWithSecondaryController : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    static void OnPromptResponse(void* self, int32_t declined);
};

class KyGameUserJoinMonitor::StateInvalidPlatformUser : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    bool ShowPrompt();
    static void OnPromptResponse(void* self, int32_t declined);
};

// A guest on a device of a playing person picks that person's sponsor from
// the playing users; with nobody to pick (or no list) the guest signs in.
// The guest has no game user yet: the state reads the slot's device through
// a menu pad of its own.
class KyGameUserJoinMonitor::StatePromptSponsoredUser : public StateChooseBase
{
public:
    explicit StatePromptSponsoredUser(UserData* data);
    ~StatePromptSponsoredUser() override;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void Tick(float dt) override;
    void CheckResult() override;
    KyMenuGamePad* GetPad() const { return m_pad.get(); }

private:
    // The device leaves its sponsor's platform user for one of its own.
    void SeatGuestOf(int32_t sponsor);

    std::unique_ptr<KyMenuGamePad> m_pad;
    // Back returns to the second-controller prompt when the guest came from it.
    bool m_fromGuestPrompt = false;
};

class KyGameUserJoinMonitor::StateShowGuestWarning : public StateChooseBase
{
public:
    using StateChooseBase::StateChooseBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    static void OnPromptResponse(void* self, int32_t declined);
    bool m_skipInputThisTick = false;
};

class KyGameUserJoinMonitor::StateWarnNewMission : public StateChooseBase
{
public:
    using StateChooseBase::StateChooseBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    static void OnPromptResponse(void* self, int32_t declined);
    // Whether joining would change the user's mission progress.
    bool ShouldWarn() const;
};

class KyGameUserJoinMonitor::StateChooseSlot : public StateChooseBase
{
public:
    using StateChooseBase::StateChooseBase;
    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnSaveSlotTaken(int32_t slot) override;
    bool HandlePointerEvent(int32_t user, const KyInputEvent* event) override;
    bool HandlePointerInput(int32_t a, int32_t b) override;
    bool HandlePointerGesture(int32_t user, const KyInputEvent* event) override;
    bool HandleScroll(int32_t user, float amount) override;
    bool CreateItem() override;
    void CheckResult() override;
    void UpdateInput();
    void StoreSlotStates();
    float m_seconds = 0.0f;
};

class KyGameUserJoinMonitor::StateSetNewProfileLabel : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    bool ShowTextInput();
    static void OnUserLabelInput(void* self, const char* text);
    static void OnCancelUserLabelInput(void* self);
    KyStringFixed<64> m_label;
    bool m_labelReturned = false;
    int32_t m_saveSlot = -1;

private:
    void TakeLabel(const char* text);
};

class KyGameUserJoinMonitor::StateChoosePermadeath : public StateChooseBase
{
public:
    using StateChooseBase::StateChooseBase;
    void OnEnter(const char* previousState) override;
    bool CreateItem() override;
    void CheckResult() override;
};

class KyGameUserJoinMonitor::StateChooseDifficulty : public StateChooseBase
{
public:
    using StateChooseBase::StateChooseBase;
    void OnEnter(const char* previousState) override;
    bool CreateItem() override;
    void CheckResult() override;

private:
    void GoLoadProfile(int32_t difficulty);
};

template <class T>
T* KyGameUserJoinMonitor::StateBase::Sibling(const char* name) const
{
    return static_cast<T*>(m_data->m_stateMachine->FindState(name));
}
