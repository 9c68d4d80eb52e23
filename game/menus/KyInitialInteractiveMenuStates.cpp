// The first screen's start-up sequence: a short delay, the sign-in, the
// override package before and after the invitation check, the invitation's
// session data, the wait for a seated player, the remote data, the hat
// overrides and the clock warning, ending in "TransitionToNextMenu", on which
// the screen hands over.
#include "game/menus/KyInitialInteractiveMenuStates.h"

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/IKyGameSessionManager.h"
#include "engine/resource/KyGameOverridePackageLoader.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyArmorySerializer.h"
#include "game/menus/KyGameMenuItemPrompt.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyInviteStatusMenuItem.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameRemoteData.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/PlatformUser.h"
#include "net/IKyNetGameInviteSessionData.h"
#include "net/KyNetConfig.h"

namespace
{
using namespace KyInitialInteractiveMenuStates;
using StateBase = KyInitialInteractiveMenu::StateBase;

// The connection level at which online services answer.
constexpr uint32_t kStatesOnline = 4;
// The prompts' box of errors and information.
constexpr int32_t kStatesPromptKind = 5;
constexpr int32_t kStatesOkLabel = 4;
constexpr int32_t kStatesButtonsOk = 0;
// Two reasons for BeginUpdateOverridePackage: the first goes with the update made ahead of the
// invitation check, the second with the one made after the player is seated.
constexpr int32_t kStatesUpdateBeforeInvite = 2;
constexpr int32_t kStatesUpdateOnExit = 3;

// Gives null when there is no menu manager, when nothing is registered under the name, or when the
// registered menu is of another type. The lookup is repeated at every use instead of keeping a
// pointer, so callers have to test the result.
KyPromptMenu* StatesFindPrompt()
{
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    return menus != nullptr ? dynamic_cast<KyPromptMenu*>(menus->FindRegisteredMenu("PromptMenu")) : nullptr;
}

// Shows four lines on the prompt menu with an OK button; false when it could not.
bool StatesShowPrompt(const char* const (&lines)[4], KyPromptMenu::Answer answer, void* invoker)
{
    KyPromptMenu* prompt = StatesFindPrompt();
    if (prompt == nullptr)
        return false;
    // The prompt is handed the invoker as a bare pointer for the answer callback. A state that
    // passes itself here must call ForgetInvoker in its OnDestroy.
    prompt->SetupPrompt(4, lines, true, answer, invoker, kStatesButtonsOk, false, false);
    KyPromptSettings settings;
    settings.kind = kStatesPromptKind;
    settings.okLabelId = kStatesOkLabel;
    return prompt->Show(settings, "PromptMenu");
}

// A pass-through step: entering it queues the sign-in delay straight away.
class StateShowQuitReason final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { GoTo(kDelayBeforeSignIn); }
};

class StateDelayBeforeSignIn final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // State objects are created once and may be entered again, so the timer restarts here;
        // time left over from an earlier visit would cut the delay short.
        m_elapsed = 0.0f;
        m_menu->GetInviteStatusItem()->Hide();
    }
    void Tick(float dt) override
    {
        m_elapsed += dt;
        if (m_elapsed >= kDelayBeforeSignInSeconds)
            GoTo(kAutoSignInPreInvite);
    }

private:
    float m_elapsed = 0.0f;
};

// The platform signs its user in by itself.
class StateAutoSignInPreInvite final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // The change of state is queued, not immediate. Should a Tick still reach this state
        // first, the flag makes it ask for the same target again.
        m_signInDone = true;
        GoTo(kDownloadOverrideDataPreInvite);
    }
    void Tick(float) override
    {
        if (m_signInDone)
            GoTo(kDownloadOverrideDataPreInvite);
    }

private:
    bool m_signInDone = false;
};

// Updates the override package early, but just for a start from an invitation. Without one the
// step is passed over and StateDownloadOverrideDataOnExit does the update later.
class StateDownloadOverrideDataPreInvite final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        // Cleared on entry because the exit download reads this flag to decide whether it still
        // has work; a value from an earlier pass would make it skip the update.
        m_menu->SetOverrideDataDownloadedPreInvite(false);
        const KyGameSessionManagerBase* sessions = m_menu->GetSessionManager();
        KyGameOverridePackageLoader* loader = m_menu->GetOverrideLoader();
        // The begin call stands last so that no update starts without an invitation. When it
        // returns false there is nothing to wait for, and the sequence moves on at once.
        m_updating = sessions != nullptr && sessions->HasInvite() && loader != nullptr &&
                     loader->BeginUpdateOverridePackage(kStatesUpdateBeforeInvite);
        if (!m_updating)
            GoTo(kDelayBeforeQueryInviteSessionData);
    }
    void Tick(float) override
    {
        const KyGameOverridePackageLoader* loader = m_menu->GetOverrideLoader();
        // m_updating keeps a Tick that runs after the change was queued from reporting an update
        // that was not started. A loader that is gone counts as finished, so the wait cannot hang
        // on it.
        if (m_updating && (loader == nullptr || loader->IsDone()))
        {
            m_updating = false;
            // Records that the update ran to its end, whatever its result;
            // StateDownloadOverrideDataOnExit then does not begin a second one.
            m_menu->SetOverrideDataDownloadedPreInvite(true);
            GoTo(kDelayBeforeQueryInviteSessionData);
        }
    }

private:
    bool m_updating = false;
};

// Gives the online services time to come up before the invitation is queried. It leaves early when
// there is no invitation or the connection is already at the online level. Running out of time is
// no error here: the next state checks the level again and decides.
class StateDelayBeforeQueryInviteSessionData final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override { m_elapsed = 0.0f; }
    void Tick(float dt) override
    {
        const KyGameSessionManagerBase* sessions = m_menu->GetSessionManager();
        if (sessions == nullptr || !sessions->HasInvite() || sessions->GetConnectionLevel() == kStatesOnline)
        {
            GoTo(kWaitForInviteSessionData);
            return;
        }
        m_elapsed += dt;
        if (m_elapsed >= kInviteQueryDelaySeconds)
            GoTo(kWaitForInviteSessionData);
    }

private:
    float m_elapsed = 0.0f;
};

// Tells the player that the invitation cannot be used. There is no Tick, so the way on to the wait
// for a player is the prompt's answer callback.
class StateInviteSessionDataError final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_menu->GetInviteStatusItem()->ShowError();
        static const char* const kMismatch[4] = {"ksiErrorInviteVersionMismatch1", "ksiErrorInviteVersionMismatch2",
                                                 "ksiErrorInviteVersionMismatch3", "ksiErrorInviteVersionMismatch4"};
        static const char* const kSessionData[4] = {"ksiErrorInviteSessionData1", "ksiErrorInviteSessionData2",
                                                    "ksiErrorInviteSessionData3", "ksiErrorInviteSessionData4"};
        // The menu is looked up first so that the log entry stands for one case: a prompt menu
        // that exists but would not show. The mismatch lines are chosen when SetVersionMismatch
        // was called before this state was entered.
        if (StatesFindPrompt() != nullptr &&
            !StatesShowPrompt(m_versionMismatch ? kMismatch : kSessionData, &OnErrorPromptAnswered, this))
            KyLog(kLogError, g_logChannelDefault, "KyInitialInteractiveMenu::StateInviteSessionDataError::ShowErrorPrompt",
                  "Unable to display prompt");
        // Done on entry, without waiting for the answer, so that HasInvite no longer sends later
        // steps after the invitation that failed.
        if (KyGameSessionManagerBase* sessions = m_menu->GetSessionManager())
            sessions->ClearHasInvite();
    }
    void OnDestroy() override
    {
        // The prompt may still hold this state as its invoker; an answer given after the state is
        // destroyed would otherwise call into a dead object.
        if (KyPromptMenu* prompt = StatesFindPrompt())
            prompt->ForgetInvoker(this);
    }
    // Has to be called before the state is entered, since OnEnter picks its text from the flag.
    // TakeReadyData does so just before it queues the change.
    void SetVersionMismatch() { m_versionMismatch = true; }

private:
    // Any answer drops the invitation and resumes the wait for a player.
    static void OnErrorPromptAnswered(void* self, int32_t)
    {
        auto* state = static_cast<StateInviteSessionDataError*>(self);
        KyEngine::SetCommandLine("");
        // StateWaitingForSignIn does not switch the monitor on itself, so whoever leads there does
        // it first.
        KyInitialInteractiveMenu::SetJoinMonitorActive(state->m_menu->GetHost(), true, false);
        state->GoTo(kWaitingForSignIn);
    }

    bool m_versionMismatch = false;
};

// Reads a lobby value as an unsigned decimal number; false (out 0) for a
// value that is empty, holds anything but digits or does not fit 32 bits.
bool StatesReadLobbyNumber(const char* text, uint32_t& out)
{
    // Set before any check, so every failing return leaves 0 behind and not a partly read number.
    out = 0;
    uint64_t value = 0;
    const char* digit = text;
    for (; *digit != '\0'; ++digit)
    {
        // Signs and spaces are refused too: "-1", " 7" and "12a" all return false.
        if (*digit < '0' || *digit > '9')
            return false;
        // The sum is kept in 64 bits and tested after each digit, so it cannot wrap before the
        // test. For "4294967296" the first nine digits give 429496729; the last makes 4294967296,
        // one above UINT32_MAX, and the text is refused, while "4294967295" still passes.
        value = value * 10u + uint64_t(*digit - '0');
        if (value > UINT32_MAX)
            return false;
    }
    // The pointer has not moved, which happens just for an empty text.
    if (digit == text)
        return false;
    out = uint32_t(value);
    return true;
}

// Asks for the session data behind the invitation and judges it. No invitation leads directly to
// the wait for a player; a missing connection, a failed query, bad data, another network version
// or a timeout lead to the error state.
class StateWaitForInviteSessionData final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        static const char* const kFunction = "KyInitialInteractiveMenu::StateWaitForInviteSessionData::OnEnter";
        // Stays false on the early returns below, so that Tick does not read data for a query that
        // was not begun.
        m_querying = false;
        m_elapsed = 0.0f;
        IKyInitialInteractiveHost* host = m_menu->GetHost();
        const IKyGameSessionManager* game = host != nullptr ? host->GetOverridePackageSession() : nullptr;
        // Taken once on entry and compared with the lobby's "versionid" in TakeReadyData; 0 when
        // there is no host or no package session.
        m_localVersionId = game != nullptr ? game->GetNetworkVersion() : 0;
        KyGameSessionManagerBase* sessions = m_menu->GetSessionManager();
        if (sessions == nullptr || !sessions->HasInvite())
        {
            KyInitialInteractiveMenu::SetJoinMonitorActive(host, true, false);
            GoTo(kWaitingForSignIn);
            m_menu->GetInviteStatusItem()->Hide();
            return;
        }
        if (sessions->GetConnectionLevel() != kStatesOnline)
        {
            GoTo(kInviteSessionDataError);
            return;
        }
        KyNetInviteInfo invite;
        sessions->GetInviteInfo(invite);
        // Any result other than 0 counts as a query that did not start.
        if (sessions->QueryGameInviteSessionData(invite) != 0)
        {
            GoTo(kInviteSessionDataError);
            return;
        }
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Began querying invite session data");
        m_querying = true;
        m_menu->GetInviteStatusItem()->ShowGettingInvite();
    }
    void Tick(float dt) override
    {
        // The clock also runs while the overlay is open, so time spent there counts towards the
        // give-up limit. The read is tried before the limit is tested, so data available on the
        // last tick is still taken.
        KyGameSessionManagerBase* sessions = m_menu->GetSessionManager();
        IKyNetGameInviteSessionData* data = nullptr;
        // The data is read once it has had time to arrive, and never while
        // the platform's overlay covers the game.
        if (m_querying && sessions != nullptr && !StatesIsOverlayOpen() && m_elapsed >= kInviteDataFirstReadSeconds &&
            sessions->IsGameInviteSessionDataAvailable(data) && data != nullptr)
        {
            // A decision ends the tick: the data is released once.
            m_querying = false;
            // Available does not mean usable: data in any state but ready ends in the error state.
            if (data->GetState() == IKyNetGameInviteSessionData::kStateReady)
                TakeReadyData(*sessions, *data);
            else
                GoTo(kInviteSessionDataError);
            // Comes after TakeReadyData, which still reads the name and the key pairs out of the
            // data.
            sessions->ReleaseGameInviteSessionData();
            return;
        }
        m_elapsed += dt;
        if (m_elapsed >= kInviteDataGiveUpSeconds)
        {
            // Cleared before the release so that a further Tick, run before the queued change
            // takes effect, does not ask for the data again.
            m_querying = false;
            if (sessions != nullptr)
                sessions->ReleaseGameInviteSessionData();
            GoTo(kInviteSessionDataError);
        }
    }

private:
    bool StatesIsOverlayOpen() const
    {
        const IKyInitialInteractiveHost* host = m_menu->GetHost();
        return host != nullptr && host->IsPlatformOverlayOpen();
    }

    // Checks the lobby's version against the local one, then opens the join to the invited person
    // and stores what the staging screen needs. Both outcomes queue a change of state; releasing
    // the data is left to Tick.
    void TakeReadyData(KyGameSessionManagerBase& sessions, const IKyNetGameInviteSessionData& data)
    {
        // Keys count only as written; a value that is no number reads 0,
        // and an unreadable version never matches.
        uint32_t versionId = 0, isPrivate = 0, joinCode = 0;
        bool versionRead = false;
        char key[IKyNetGameInviteSessionData::kTextSize];
        char value[IKyNetGameInviteSessionData::kTextSize];
        for (int32_t index = 0; index < data.GetCount(); ++index)
        {
            // A pair that cannot be read is skipped, and a key that is absent leaves its number at
            // 0. If a key occurs twice, the later one counts.
            if (!data.GetKeyValue(index, key, value))
                continue;
            if (std::strcmp(key, "versionid") == 0)
                versionRead = StatesReadLobbyNumber(value, versionId);
            else if (std::strcmp(key, "private") == 0)
                StatesReadLobbyNumber(value, isPrivate);
            else if (std::strcmp(key, "joincode") == 0)
                StatesReadLobbyNumber(value, joinCode);
        }
        // versionRead separates a true 0 from a value that failed to read. With a local version of
        // 0, a "versionid" of "1a" leaves versionId at 0, which would match; the flag is what
        // turns it down.
        if (!versionRead || versionId != m_localVersionId)
        {
            KyLog(kLogError, g_logChannelDefault, "KyInitialInteractiveMenu::StateWaitForInviteSessionData::Tick",
                  "Invite NetworkVersionId mismatch invite(%u) mine(%u)", versionId, m_localVersionId);
            // The flag must be set before the change is queued, because the error state reads it
            // on entry. The cast gives null if another type is registered under that name.
            if (auto* error = dynamic_cast<StateInviteSessionDataError*>(
                    m_menu->GetStateMachine()->FindState(kInviteSessionDataError)))
                error->SetVersionMismatch();
            GoTo(kInviteSessionDataError);
            return;
        }
        KyNetInviteInfo invite;
        sessions.GetInviteInfo(invite);
        // The invited person's id is handed over before the monitor is switched on, so that it
        // starts out knowing whom to take.
        m_menu->HandJoinMonitorInviteJoin(invite.userId, data.GetName());
        KyInitialInteractiveMenu::SetJoinMonitorActive(m_menu->GetHost(), true, false);
        // Data already held by the screen is kept: on a repeated pass neither it nor the status
        // box changes.
        if (!m_menu->HasInviteData())
        {
            m_menu->GetInviteStatusItem()->ShowWaiting(data.GetName());
            // The code must be asked for when all three hold. A join code of 4821 with "private" 1
            // and notInGame 1 gives true; without the "private" key isPrivate is 0 and the result
            // false, though the code itself is still stored.
            m_menu->SetInviteData(data.GetName(), joinCode, joinCode != 0 && isPrivate != 0 && invite.notInGame != 0);
        }
        GoTo(kWaitingForSignIn);
    }

    bool m_querying = false;
    float m_elapsed = 0.0f;
    uint32_t m_localVersionId = 0;
};

// Polls for a seated player and has no time limit. It relies on the join monitor having been
// switched on by the state that led here.
class StateWaitingForSignIn final : public StateBase
{
public:
    using StateBase::StateBase;
    void Tick(float) override
    {
        const KyGameUserManagerBase* users = m_menu->GetUserManager();
        const auto* first = users != nullptr ? dynamic_cast<const KyGameUser*>(users->GetLocalUser(0)) : nullptr;
        const PlatformUser* person = first != nullptr ? first->GetPlatformUser() : nullptr;
        // Local slot 0 alone is looked at. A guest is as good as a signed-in person; anyone else
        // keeps the screen waiting.
        if (person == nullptr || (!person->IsSignedIn() && !person->IsGuest()))
            return;
        // The join monitor seats the person at the start of its flow: their
        // profile is loaded once that flow has run to its end.
        if (!m_menu->IsJoinOfSlotSettled(0))
            return;
        // Works just while the screen waits for a player, so it comes before the change to the
        // next state is requested.
        m_menu->SeatJoinedPlayer();
        m_menu->GetInviteStatusItem()->Hide();
        GoTo(kLoadRemoteData);
    }
    // A click is the keyboard-and-mouse person's join press; on the
    // invitation's box only its OK area is, and its Cancel area cancels.
    bool OnPointerPress(int32_t user, const Math::KyVector2& point) override
    {
        KyInviteStatusMenuItem* box = m_menu->GetInviteStatusItem();
        // With the box hidden a click anywhere joins. With it shown, a click outside both areas
        // does nothing, yet it is still reported as handled.
        const bool visible = box->IsVisible();
        if (!visible || box->IsInAcceptBox(point))
            m_menu->SimulateJoinPress();
        else if (box->IsInCancelBox(point))
            m_menu->OnBack(user);
        return true;
    }
};

class StateLoadRemoteData final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        m_elapsed = 0.0f;
        // Looked up once per entry and kept for Tick. Without a host or remote data there is
        // nothing to load and the step is passed over.
        m_remote = m_menu->GetHost() != nullptr ? m_menu->GetHost()->GetRemoteData() : nullptr;
        if (m_remote == nullptr)
        {
            GoTo(kDownloadOverrideDataOnExit);
            return;
        }
        m_remote->Load();
    }
    // A slow load never holds the start-up: it has its time limit.
    void Tick(float dt) override
    {
        m_elapsed += dt;
        if (m_remote == nullptr || m_remote->IsLoaded() || m_elapsed >= kRemoteDataLimitSeconds)
            GoTo(kDownloadOverrideDataOnExit);
    }

private:
    KyGameRemoteData* m_remote = nullptr;
    float m_elapsed = 0.0f;
};

// Makes the override update that an invitation start has already had, then chooses between the
// clock warning and the hat overrides.
class StateDownloadOverrideDataOnExit final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        KyGameOverridePackageLoader* loader = m_menu->GetOverrideLoader();
        m_updating = !m_menu->WasOverrideDataDownloadedPreInvite() && loader != nullptr &&
                     loader->BeginUpdateOverridePackage(kStatesUpdateOnExit);
        if (!m_updating)
            GoOn();
    }
    void Tick(float) override
    {
        const KyGameOverridePackageLoader* loader = m_menu->GetOverrideLoader();
        if (m_updating && (loader == nullptr || loader->IsDone()))
        {
            // Cleared first so that GoOn is not run again by a Tick that comes before the queued
            // change.
            m_updating = false;
            GoOn();
        }
    }

private:
    // A download the server refused for the local clock warns about it.
    void GoOn()
    {
        // Asked whether or not an update ran in this state, so a clock refusal met in the update
        // before the invitation check also shows its warning here.
        const KyGameOverridePackageLoader* loader = m_menu->GetOverrideLoader();
        GoTo(loader != nullptr && loader->IsTimeSkewed() ? kShowTimeSkewWarning : kApplyHatsOverride);
    }

    bool m_updating = false;
};

// The answer and a prompt that fails to show both lead to kTransitionToNextMenu, so the hat
// overrides are not applied on this path.
class StateShowTimeSkewWarning final : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char*) override
    {
        static const char* const kLines[4] = {"ksiWarningTimeSkew1", "ksiWarningTimeSkew2", "ksiWarningTimeSkew3",
                                              "ksiWarningTimeSkew4"};
        if (StatesFindPrompt() == nullptr)
            return;
        if (!StatesShowPrompt(kLines, &OnTimeSkewPromptAnswered, this))
            // Nobody could answer: the start-up goes on without the warning.
            GoTo(kTransitionToNextMenu);
    }
    void OnDestroy() override
    {
        // As in the error state, the prompt must not keep a pointer to a state that is going away.
        if (KyPromptMenu* prompt = StatesFindPrompt())
            prompt->ForgetInvoker(this);
    }

private:
    static void OnTimeSkewPromptAnswered(void* self, int32_t)
    {
        static_cast<StateShowTimeSkewWarning*>(self)->GoTo(kTransitionToNextMenu);
    }
};

// Reads the hat overrides into the armory library on the default queue.
class LoadHatsOverride final : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // Both pointers are borrowed and used when the queue runs the job, so the resource manager and
    // the armory have to outlive it.
    LoadHatsOverride(KyResourceManager* resources, KyArmoryLibrary* armory) : m_resources(resources), m_armory(armory) {}
    // The hats first get back the flags their armory files gave them, so
    // that a file that no longer reads leaves no earlier override behind.
    void Create(const char* name) override
    {
        KyHatDataSerializer::RestoreHatAwardable(m_armory);
        KyHatDataSerializer::LoadHatsOverride(m_resources, name, m_armory);
    }
    // The armory was flagged as reloading before the job was queued.
    void OnCreated(const char*) override { KyHatDataSerializer::SetHatsReloading(m_armory, false); }

private:
    KyResourceManager* m_resources;
    KyArmoryLibrary* m_armory;
};

// Works in phases, one per Tick. With a job, the first Tick queues it, a later one finds the queue
// idle and the one after that moves on; if nothing could be queued, the second Tick already moves
// on.
class StateApplyHatsOverride final : public StateBase
{
public:
    using StateBase::StateBase;
    static constexpr int32_t kPhaseStart = 0;
    static constexpr int32_t kPhaseLoading = 1;
    static constexpr int32_t kPhaseDone = 100;
    void OnEnter(const char*) override { m_phase = kPhaseStart; }
    void Tick(float) override
    {
        KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
        if (m_phase == kPhaseStart)
        {
            KyArmoryLibrary* armory = m_menu->GetHost() != nullptr ? m_menu->GetHost()->GetArmoryLibrary() : nullptr;
            // The armory reads as reloading from now until the job is done,
            // so that nothing awards from the hats while they change.
            KyHatDataSerializer::SetHatsReloading(armory, true);
            // The tests come before the new, so no job is created without a queue to take it or an
            // armory to fill.
            const bool queued =
                creator != nullptr && armory != nullptr &&
                creator->QueueTask(creator->GetDefaultQueue(),
                                   new LoadHatsOverride(KyResourceManager::PeekInstance(), armory), kHatsOverrideFile);
            // Normally the job's OnCreated takes the flag back. Without a job nothing else here
            // would, and the armory would go on reading as reloading.
            if (!queued)
                KyHatDataSerializer::SetHatsReloading(armory, false);
            m_phase = queued ? kPhaseLoading : kPhaseDone;
            return;
        }
        if (m_phase == kPhaseLoading)
        {
            // Waits for the whole default queue, not for this job alone, so other work queued
            // there prolongs the step. A creator that is gone ends the wait.
            if (creator == nullptr || !creator->IsQueueBusy(creator->GetDefaultQueue()))
                m_phase = kPhaseDone;
            return;
        }
        GoTo(kTransitionToNextMenu);
    }

private:
    int32_t m_phase = kPhaseStart;
};

// The end of the sequence. It has no behaviour of its own: the screen hands over once its state
// machine is here.
class StateTransitionToNextMenu final : public StateBase
{
public:
    using StateBase::StateBase;
};
}  // namespace

namespace KyInitialInteractiveMenuStates
{
// Creates one object per state name and gives it to the stack. The running order comes from the
// states' GoTo calls, not from this list, and a name used in GoTo needs its entry here. Each state
// keeps the bare menu pointer, so the menu must outlive the stack's use of them.
void AddAll(KyStateStack& stack, KyInitialInteractiveMenu* menu)
{
    stack.AddState(kShowQuitReason, new StateShowQuitReason(menu));
    stack.AddState(kDelayBeforeSignIn, new StateDelayBeforeSignIn(menu));
    stack.AddState(kAutoSignInPreInvite, new StateAutoSignInPreInvite(menu));
    stack.AddState(kDownloadOverrideDataPreInvite, new StateDownloadOverrideDataPreInvite(menu));
    stack.AddState(kDownloadOverrideDataOnExit, new StateDownloadOverrideDataOnExit(menu));
    stack.AddState(kDelayBeforeQueryInviteSessionData, new StateDelayBeforeQueryInviteSessionData(menu));
    stack.AddState(kWaitForInviteSessionData, new StateWaitForInviteSessionData(menu));
    stack.AddState(kWaitingForSignIn, new StateWaitingForSignIn(menu));
    stack.AddState(kLoadRemoteData, new StateLoadRemoteData(menu));
    stack.AddState(kApplyHatsOverride, new StateApplyHatsOverride(menu));
    stack.AddState(kTransitionToNextMenu, new StateTransitionToNextMenu(menu));
    stack.AddState(kInviteSessionDataError, new StateInviteSessionDataError(menu));
    stack.AddState(kShowTimeSkewWarning, new StateShowTimeSkewWarning(menu));
}
}  // namespace KyInitialInteractiveMenuStates
