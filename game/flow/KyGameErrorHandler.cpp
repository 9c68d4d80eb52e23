// The game's error handler: prompts for five kinds of errors and the error
// states of signed-out users and removed controllers.
#include "game/flow/KyGameErrorHandler.h"

#include <cstring>

#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyStateStack.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyLocalizationStringIds.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyGameMenuEstablishController.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "net/IKyNet.h"

namespace
{
// Set by the constructor and cleared by the destructor; GetInstance returns it, and
// ClearErrorPrompt falls back to it when it gets no invoker.
KyGameErrorHandler* g_gameErrorHandler = nullptr;

// These names are the keys of the state stack: the constructor registers each state under one and
// ChangeErrorState selects by the same string. TryStartError also compares the top state's name
// with "Idle" to decide whether a new error may start.
constexpr const char* kErrorStateIdle = "Idle";
constexpr const char* kErrorStateSignedOutEntry = "SignedOutEntry";
constexpr const char* kErrorStateSignedOutPerformSignIn = "SignedOutPerformSignIn";
constexpr const char* kErrorStateSignedOutReturnToFrontEnd = "SignedOutReturnToFrontEnd";
constexpr const char* kErrorStateControllerRemovedEntry = "ControllerRemovedEntry";
constexpr const char* kErrorStateGenericTransition = "GenericTransitionToFrontEnd";

// One prompt of the table: up to four line keys and its menu.
struct ErrorPromptEntry
{
    // Localization keys, not display text; ShowPrompt skips the null entries, so a row may use
    // fewer than four.
    const char* lines[4];
    // Name under which the menu is registered with the menu manager, used both to find it and to
    // show it.
    const char* menu;
    // When set, ShowPrompt ties the prompt's OK choice to the state of the network session.
    bool highPriority;
};

// By error type; types 2 and 3 are handled by the error states.
const ErrorPromptEntry kErrorPrompts[7] = {
    {{"ksiErrorFailedLoadProfile1", "ksiErrorFailedLoadProfile2", nullptr, nullptr}, "ErrorPromptMenu", false},
    {{"ksiErrorFailedSaveProfile1", nullptr, nullptr, nullptr}, "ErrorPromptMenu", false},
    {{nullptr, nullptr, nullptr, nullptr}, "ErrorSignedOutMenu", false},
    {{nullptr, nullptr, nullptr, nullptr}, "ErrorControllerRemovedMenu", false},
    {{"ksiErrorLostNetConnection", nullptr, nullptr, nullptr}, "HighPriorityErrorPromptMenu", true},
    {{"ksiErrorChoseExistingUser1", "ksiErrorChoseExistingUser2", "ksiErrorChoseExistingUser3",
      "ksiErrorChoseExistingUser4"},
     "ErrorPromptMenu", false},
    {{"ksiErrorSwitchedToExistingUserPC1", "ksiErrorSwitchedToExistingUserPC2", "ksiErrorSwitchedToExistingUserPC3",
      "ksiErrorSwitchedToExistingUserPC4"},
     "ErrorPromptMenu", false},
};
// Prompt kind given to the table prompts and to the return-to-front-end prompt; the first
// signed-out prompt is shown with default settings instead.
constexpr int16_t kErrorPromptKind = 5;

// Resolves a key to its localized text and falls back step by step: an unknown key or a missing
// text gives the key itself, a null key gives "". The result is therefore not null, which
// FormatSignedOutLine relies on when it searches the line.
const char* ErrorText(const char* key)
{
    const int32_t id = key != nullptr ? KyLocalizationUtils::FindStringId(key) : -1;
    const char* text = id >= 0 ? KyLocalizationUtils::GetText(uint32_t(id)) : nullptr;
    return text != nullptr ? text : (key != nullptr ? key : "");
}

KyMenuManager* ErrorMenus() { return KyMenuManager::PeekInstance(); }

// Null covers three cases alike: no menu manager, no menu registered under the name, or a
// registered menu of another class. Callers need a single check before using it.
template <class Menu>
Menu* FindErrorMenu(const char* name)
{
    KyMenuManager* menus = ErrorMenus();
    return menus != nullptr ? dynamic_cast<Menu*>(menus->FindRegisteredMenu(name)) : nullptr;
}

// Accepts null, since dynamic_cast of a null pointer gives null. A user that is not a KyGameUser
// also ends up without a platform user.
PlatformUser* ErrorPlatformUser(KyGameUserBase* user)
{
    auto* gameUser = dynamic_cast<KyGameUser*>(user);
    return gameUser != nullptr ? gameUser->GetPlatformUser() : nullptr;
}

// Decides, after a sign-out prompt is answered, whether the game can go on for somebody else.
// Remote users are skipped, as are local ones without a platform user.
bool AnyLocalUserSignedIn(KyGameUserManagerBase* users)
{
    if (users == nullptr)
        return false;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        PlatformUser* platform = user != nullptr && user->m_local ? ErrorPlatformUser(user) : nullptr;
        if (platform != nullptr && platform->IsSignedIn())
            return true;
    }
    return false;
}

// Weaker test than AnyLocalUserSignedIn: a platform user is enough, signed in or not, so guests
// count too. The controller-removed state uses it to choose between carrying on and returning to
// the front end.
bool AnyLocalUserWithPlatformUser(KyGameUserManagerBase* users)
{
    if (users == nullptr)
        return false;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && user->m_local && ErrorPlatformUser(user) != nullptr)
            return true;
    }
    return false;
}

// The signed-out line with the user's name: the text is never used as a
// format; only a single "%s" in it (and no other conversion) is replaced.
void FormatSignedOutLine(const char* line, const char* name, KyStringFixed<512>& out)
{
    out = "";
    const char* at = std::strstr(line, "%s");
    // Stays true only if the first "%s" holds the sole percent sign of the line. "%s left" passes;
    // "100% %s" fails because the '%' at index 3 is not the one at index 5, and "%%s" fails
    // because strstr matches at index 1 while the first '%' is at index 0.
    bool single = at != nullptr;
    for (const char* p = std::strchr(line, '%'); single && p != nullptr; p = std::strchr(p + 1, '%'))
        if (p != at)
            single = false;
    if (!single)
    {
        out = line;
        return;
    }
    char buffer[512];
    size_t used = 0;
    // Copies bytes until one place is left in the buffer, so at most 511 are stored and the
    // terminator still fits. Longer text is cut off silently.
    auto append = [&](const char* text, size_t count) {
        for (size_t i = 0; i < count && used + 1 < sizeof(buffer); ++i)
            buffer[used++] = text[i];
    };
    // Joins the text before the marker, the name and the text after it. With "%s left" and "Ann"
    // the parts are "", "Ann" and " left". The name is copied as plain bytes, so a percent sign in
    // it has no effect.
    append(line, size_t(at - line));
    append(name, std::strlen(name));
    append(at + 2, std::strlen(at + 2));
    buffer[used] = '\0';
    out = buffer;
}
}  // namespace

// --- Error states ---------------------------------------------------------------------

class KyGameErrorStateBase : public KyBaseEmptyState
{
public:
    explicit KyGameErrorStateBase(KyGameErrorHandler* handler) : m_handler(handler) {}

protected:
    // Not owned. The states reach the request records, the managers and the state changes through
    // it, so the handler has to outlive them.
    KyGameErrorHandler* m_handler;
};

// First state of a signed-out error. It either goes straight to sign-in or asks the player, and
// OnAnswer then picks one of four ways out: sign in, carry on with the same user, carry on without
// that user, or return to the front end.
class KyGameErrorStateSignedOutEntry : public KyGameErrorStateBase
{
public:
    using KyGameErrorStateBase::KyGameErrorStateBase;

    void OnEnter(const char*) override
    {
        KyGameErrorHandler::SignedOutRecord& record = m_handler->GetSignedOutRecord();
        // The request asked for sign-in without a question, so the prompt is skipped.
        if (record.m_signInAtOnce != 0)
        {
            m_handler->ChangeErrorState(kErrorStateSignedOutPerformSignIn);
            return;
        }
        auto* menu = FindErrorMenu<KyPromptMenu>("ErrorSignedOutMenu");
        if (menu == nullptr)
        {
            // Back to "Idle" too: a machine left here would hold every later error.
            m_handler->ChangeErrorState(kErrorStateIdle);
            m_handler->ClearError();
            return;
        }
        PlatformUser* platform = ErrorPlatformUser(record.m_user);
        // A missing platform user or display name becomes "?", because FormatSignedOutLine takes
        // the length of the name and cannot be given null.
        const char* name = platform != nullptr && platform->GetDisplayName() != nullptr ? platform->GetDisplayName() : "?";
        KyStringFixed<512> first;
        FormatSignedOutLine(ErrorText("ksiErrorSignedOut1"), name, first);
        const char* lines[4] = {first.CStr(), ErrorText("ksiErrorSignedOut2"), ErrorText("ksiErrorSignedOut3"),
                                ErrorText("ksiErrorSignedOut4")};
        // The state passes itself as the callback context; OnAnswer is static and casts it back,
        // so the pointer must be of exactly this class.
        menu->SetupPrompt(4, lines, &KyGameErrorStateSignedOutEntry::OnAnswer, this, 1);
        menu->SetInputMode(KyGameErrorHandler::kInputModeUser);
        menu->Show(KyPromptSettings(), "ErrorSignedOutMenu");
    }

    static void OnAnswer(void* self, int32_t choice)
    {
        KyGameErrorHandler* handler = static_cast<KyGameErrorStateSignedOutEntry*>(self)->m_handler;
        KyGameErrorHandler::SignedOutRecord& record = handler->GetSignedOutRecord();
        KyMenuManager* menus = ErrorMenus();
        KyInputDevice* last = menus != nullptr ? menus->GetLastMenuInputDevice() : nullptr;
        // Choice 0 means sign in. Any other choice falls through to the checks below, which run in
        // order from the least to the most drastic outcome.
        if (choice == 0)
        {
            record.m_device = last;
            handler->ChangeErrorState(kErrorStateSignedOutPerformSignIn);
            return;
        }
        PlatformUser* platform = ErrorPlatformUser(record.m_user);
        // The user signed in again while the prompt was up, so the error is over and nobody has to
        // leave.
        if (platform != nullptr && platform->IsSignedIn())
        {
            record.m_device = last;
            // Gives the user the device that answered the prompt, but only if none is attached, so
            // an existing assignment is left alone.
            if (last != nullptr && platform->GetNumInputDevices() == 0)
                platform->AddInputDevice(last);
            handler->ChangeErrorState(kErrorStateIdle);
            handler->ClearError();
            return;
        }
        // Somebody else is still signed in locally: the error ends and only the signed-out user is
        // taken out of the game. The record can still be read after ClearError, which resets just
        // the current type and the pause.
        if (AnyLocalUserSignedIn(handler->GetUserManager()))
        {
            handler->ChangeErrorState(kErrorStateIdle);
            handler->ClearError();
            auto* gameUser = dynamic_cast<KyGameUser*>(record.m_user);
            KyGameSessionManagerBase* sessions = handler->GetSessionManager();
            IKyNet* net = sessions != nullptr ? sessions->GetNetworkSystem() : nullptr;
            KyGameUserManagerBase* users = handler->GetUserManager();
            // Finds the local slot of the user, since the network call takes an index and not a
            // pointer. It stays -1 if the user holds no slot.
            int32_t slot = -1;
            for (int32_t i = 0; users != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
                if (users->GetLocalUser(i) == record.m_user)
                    slot = i;
            // A user with a network player is removed through the network system, which needs both
            // a session manager and a slot. Without one of these, the user is merely detached from
            // its platform user.
            if (gameUser != nullptr && gameUser->GetNetworkPlayer() != nullptr && net != nullptr && slot >= 0)
                net->RemoveLocalPlayerByUserIndex(slot);
            else if (gameUser != nullptr)
                gameUser->SetPlatformUser(nullptr);
            return;
        }
        // No local user is signed in any more, so there is nobody to continue with. The error
        // stays current, and the game paused, until that state finishes.
        handler->ChangeErrorState(kErrorStateGenericTransition);
    }
};

// Does all its work on entry and leaves again for "Idle", so it needs no Tick. Returning to the
// front end is the result of both ways in: the sign-in-at-once request and choice 0 of the prompt.
class KyGameErrorStateSignedOutPerformSignIn : public KyGameErrorStateBase
{
public:
    using KyGameErrorStateBase::KyGameErrorStateBase;

    void OnEnter(const char*) override
    {
        // This platform has no sign-in dialog (and so needs no input device
        // manager for one): the request fails at once.
        if (KyGameManager* game = m_handler->GetGameManager())
            game->ReturnToFrontEnd(5);
        m_handler->ChangeErrorState(kErrorStateIdle);
        m_handler->ClearError();
    }
};

// Tells the player that the sign-out leads back to the front end. The answer is not examined:
// whichever choice comes back, OnAnswer returns there and ends the error.
class KyGameErrorStateSignedOutReturnToFrontEnd : public KyGameErrorStateBase
{
public:
    using KyGameErrorStateBase::KyGameErrorStateBase;

    void OnEnter(const char*) override
    {
        auto* menu = FindErrorMenu<KyPromptMenu>("ErrorSignedOutMenu");
        if (menu == nullptr)
        {
            m_handler->ChangeErrorState(kErrorStateIdle);
            m_handler->ClearError();
            return;
        }
        const char* lines[4] = {ErrorText("ksiErrorSignOutReturnToFrontEnd1"),
                                ErrorText("ksiErrorSignOutReturnToFrontEnd2"),
                                ErrorText("ksiErrorSignOutReturnToFrontEnd3"),
                                ErrorText("ksiErrorSignOutReturnToFrontEnd4")};
        menu->SetupPrompt(4, lines, &KyGameErrorStateSignedOutReturnToFrontEnd::OnAnswer, this, 0);
        menu->SetInputMode(KyGameErrorHandler::kInputModeUser);
        KyPromptSettings settings;
        settings.kind = kErrorPromptKind;
        menu->Show(settings, "ErrorSignedOutMenu");
    }

    static void OnAnswer(void* self, int32_t)
    {
        KyGameErrorHandler* handler = static_cast<KyGameErrorStateSignedOutReturnToFrontEnd*>(self)->m_handler;
        if (KyGameManager* game = handler->GetGameManager())
            game->ReturnToFrontEnd(0);
        handler->ChangeErrorState(kErrorStateIdle);
        handler->ClearError();
    }
};

// Takes the device from the user and opens a menu to establish a controller again. The state then
// waits: the close callback merely sets m_menuClosed, and the next Tick decides how to go on.
class KyGameErrorControllerRemovedEntry : public KyGameErrorStateBase
{
public:
    using KyGameErrorStateBase::KyGameErrorStateBase;

    void OnEnter(const char*) override
    {
        // The state object is reused for every such error, so a flag left from an earlier one must
        // not end this one at once.
        m_menuClosed = false;
        KyGameErrorHandler::ControllerRemovedRecord& record = m_handler->GetControllerRemovedRecord();
        if (PlatformUser* platform = ErrorPlatformUser(record.m_user))
        {
            // If the request names no device, the user's first one is taken. The record itself is
            // not changed, so the menu's Setup below still receives null in that case.
            KyInputDevice* device = record.m_device != nullptr ? record.m_device : platform->GetInputDevice(0);
            if (device != nullptr)
                platform->RemoveInputDevice(device);
        }
        auto* menu = FindErrorMenu<KyGameMenuEstablishController>("ErrorControllerRemovedMenu");
        if (menu == nullptr)
        {
            m_handler->ChangeErrorState(kErrorStateIdle);
            m_handler->ClearError();
            return;
        }
        menu->Setup(record.m_user, record.m_device, record.m_flag, this);
        // The callback is registered before the menu is pushed, so that a close right after
        // opening is noticed as well.
        menu->GetCloseCallbacks().Add(&KyGameErrorControllerRemovedEntry::OnMenuClosed, this);
        if (KyMenuManager* menus = ErrorMenus())
            menus->PushMenu("ErrorControllerRemovedMenu");
    }

    void Tick(float) override
    {
        if (m_menuClosed)
        {
            m_menuClosed = false;
            // With a platform user left on some local user the game resumes; otherwise the generic
            // transition takes over and clears the error itself.
            if (AnyLocalUserWithPlatformUser(m_handler->GetUserManager()))
            {
                m_handler->ChangeErrorState(kErrorStateIdle);
                m_handler->ClearError();
            }
            else
                m_handler->ChangeErrorState(kErrorStateGenericTransition);
            return;
        }
        PlatformUser* platform = ErrorPlatformUser(m_handler->GetControllerRemovedRecord().m_user);
        // As long as the user is signed in or a guest, the menu stays open and waits for the
        // player.
        if (platform != nullptr && (platform->IsSignedIn() || platform->IsGuest()))
            return;
        KyMenuManager* menus = ErrorMenus();
        // The user is gone, so there is no one to assign a controller to. The menu is popped only
        // when it is on top; if another menu covers it, the check repeats on later ticks.
        if (menus != nullptr && menus->IsMenuOnTop("ErrorControllerRemovedMenu"))
        {
            menus->PopMenu("ErrorControllerRemovedMenu");
            // Called directly so that the flag is set whether or not popping the menu fires the
            // close callback.
            OnMenuClosed(this);
        }
    }

    // The callback list holds a raw pointer to this state, so it is removed both on leaving and on
    // destruction; otherwise a later close would call into a state that is inactive or deleted.
    void OnExit(const char*) override { Disconnect(); }
    void OnDestroy() override { Disconnect(); }

    static void OnMenuClosed(void* self)
    {
        auto* state = static_cast<KyGameErrorControllerRemovedEntry*>(self);
        state->Disconnect();
        state->m_menuClosed = true;
    }

private:
    // Also does nothing when the menu is not registered, which covers the early exit in OnEnter.
    void Disconnect()
    {
        if (auto* menu = FindErrorMenu<KyGameMenuEstablishController>("ErrorControllerRemovedMenu"))
        {
            menu->ResetSetup();
            menu->GetCloseCallbacks().Remove(&KyGameErrorControllerRemovedEntry::OnMenuClosed, this);
        }
    }

    // Set by OnMenuClosed and consumed by Tick, which keeps the state change out of the menu's
    // callback.
    bool m_menuClosed = false;
};

// Covers the way back to the front end with the loading screen. OnEnter shows the screen, Tick
// waits for its transition, and Finish ends the error and asks the game to leave.
class KyGameErrorStateGenericTransitionToFrontEnd : public KyGameErrorStateBase
{
public:
    using KyGameErrorStateBase::KyGameErrorStateBase;

    void OnEnter(const char*) override
    {
        KyGameManager* game = m_handler->GetGameManager();
        KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
        // With no loading screen, or one already up, there is no transition to wait for.
        if (loading == nullptr || loading->IsShowing())
        {
            Finish();
            return;
        }
        loading->Show(0);
    }

    void Tick(float) override
    {
        KyGameManager* game = m_handler->GetGameManager();
        KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
        // State 1 is the one value that holds the return back; any other value, or a loading
        // screen that has gone, lets it finish.
        if (loading != nullptr && loading->GetTransitionState() == 1)
            return;
        Finish();
    }

private:
    void Finish()
    {
        m_handler->ClearError();
        m_handler->ChangeErrorState(kErrorStateIdle);
        if (KyGameManager* game = m_handler->GetGameManager())
            game->ReturnToFrontEnd(2);
    }
};

// --- Handler ------------------------------------------------------------------------------

KyGameErrorHandler::KyGameErrorHandler(KyGameManager* game, KyGameUserManagerBase* users,
                                       KyGameSessionManagerBase* sessions)
    : m_game(game), m_users(users), m_sessions(sessions), m_states(new KyStateStack()),
      m_signedOut(new SignedOutRecord()), m_controllerRemoved(new ControllerRemovedRecord())
{
    // Each name used with ChangeErrorState needs its state here. "Idle" is an empty state, entered
    // below before any request can arrive, because TryStartError accepts errors in that state
    // alone.
    m_states->AddState(kErrorStateIdle, new KyBaseEmptyState());
    m_states->AddState(kErrorStateSignedOutEntry, new KyGameErrorStateSignedOutEntry(this));
    m_states->AddState(kErrorStateSignedOutPerformSignIn, new KyGameErrorStateSignedOutPerformSignIn(this));
    m_states->AddState(kErrorStateSignedOutReturnToFrontEnd, new KyGameErrorStateSignedOutReturnToFrontEnd(this));
    m_states->AddState(kErrorStateControllerRemovedEntry, new KyGameErrorControllerRemovedEntry(this));
    m_states->AddState(kErrorStateGenericTransition, new KyGameErrorStateGenericTransitionToFrontEnd(this));
    m_states->ChangeState(kErrorStateIdle, 0.0f, true);
    g_gameErrorHandler = this;
}

KyGameErrorHandler::~KyGameErrorHandler()
{
    // The states refer to this handler and its records, so the stack is shut down and deleted
    // before the records are.
    m_states->Shutdown();
    delete m_states;
    delete m_signedOut;
    delete m_controllerRemoved;
    // If another handler was constructed later, the pointer belongs to that one and is kept.
    if (g_gameErrorHandler == this)
        g_gameErrorHandler = nullptr;
}

KyGameErrorHandler* KyGameErrorHandler::GetInstance() { return g_gameErrorHandler; }

KyGameErrorHandler::Request KyGameErrorHandler::MakeRequest(int32_t type, int32_t inputMode)
{
    Request request;
    request.m_type = type;
    request.m_inputMode = inputMode;
    return request;
}

// Fills the shared flag field with the sign-in choice; TryStartError copies it to m_signInAtOnce.
// For a removed controller the same field carries the menu's flag instead.
KyGameErrorHandler::Request KyGameErrorHandler::MakeSignedOutRequest(KyGameUserBase* user, bool signInAtOnce)
{
    Request request = MakeRequest(kRequestSignedOut, kInputModeUser);
    request.m_user = user;
    request.m_flag = signInAtOnce ? 1 : 0;
    return request;
}

KyGameErrorHandler::Request KyGameErrorHandler::MakeControllerRemovedRequest(KyGameUserBase* user,
                                                                             KyInputDevice* device, uint8_t flag)
{
    Request request = MakeRequest(kRequestControllerRemoved, kInputModeUser);
    request.m_user = user;
    request.m_device = device;
    request.m_flag = flag;
    return request;
}

const char* KyGameErrorHandler::GetErrorStateName() const { return m_states->GetTopStateName(); }

void KyGameErrorHandler::ChangeErrorState(const char* name) { m_states->ChangeState(name, 0.0f, true); }

void KyGameErrorHandler::RequestError(const Request& request)
{
    // Starts at once only if nothing is waiting and no error is current, so a new request cannot
    // overtake queued ones. If it cannot start, it joins the end of the queue and Tick tries it
    // later.
    if (m_queue.empty() && m_current == -1 && TryStartError(request))
        return;
    m_queue.push_back(request);
}

void KyGameErrorHandler::Tick(float dt)
{
    // Tries only the front request, at most one per tick, and keeps it in the queue until it is
    // accepted. A request with an unknown type counts as accepted and is dropped here.
    if (!m_queue.empty() && TryStartError(m_queue.front()))
        m_queue.pop_front();
    m_states->Update(dt);
}

void KyGameErrorHandler::MakeCurrent(int32_t type)
{
    // The pause is set only on the step from no error (-1) to an error. Going from -1 to 2 pauses
    // the game; a second call with 2, as ShowPrompt makes after TryStartError, changes nothing.
    if (type != m_current && m_current == -1 && m_game != nullptr)
        m_game->SetPauseReason(kPauseFlag, true);
    m_current = type;
}

void KyGameErrorHandler::ClearError()
{
    // Releases the pause set by MakeCurrent. A repeated call finds -1 and leaves the pause reason
    // alone.
    if (m_current != -1 && m_game != nullptr)
        m_game->SetPauseReason(kPauseFlag, false);
    m_current = -1;
}

// Answer callback of the table prompts. The choice is ignored, since any answer just acknowledges
// the error.
void KyGameErrorHandler::ClearErrorPrompt(void* invoker, int32_t)
{
    KyGameErrorHandler* handler = invoker != nullptr ? static_cast<KyGameErrorHandler*>(invoker) : g_gameErrorHandler;
    if (handler != nullptr)
        handler->ClearError();
}

void KyGameErrorHandler::DismissHighPriorityPrompt(int32_t type)
{
    // Only a lost-connection prompt gives way, and only to a signed-out or controller-removed
    // request. Such a request is queued by RequestError while the prompt is current; when it
    // reaches the front, Tick gets here through TryStartError.
    if (m_current != kErrorLostNetConnection || (type != kRequestSignedOut && type != kRequestControllerRemoved))
        return;
    KyMenuManager* menus = ErrorMenus();
    if (menus == nullptr || menus->FindRegisteredMenu("HighPriorityErrorPromptMenu") == nullptr ||
        !menus->IsMenuActive("HighPriorityErrorPromptMenu"))
        return;
    menus->RemoveMenu("HighPriorityErrorPromptMenu");
    // Removing the menu is not relied on to report an answer, so the error is cleared here. This
    // lifts the pause, and MakeCurrent sets it again if the new error starts.
    ClearError();
}

// Returns true if the request is used up, false if it has to wait because an error state is
// active. Signed-out and controller-removed requests drive the state stack; the other types show a
// prompt while the stack stays in "Idle".
bool KyGameErrorHandler::TryStartError(const Request& request)
{
    DismissHighPriorityPrompt(request.m_type);
    const char* top = m_states->GetTopStateName();
    if (top == nullptr || std::strcmp(top, kErrorStateIdle) != 0)
        return false;
    if (request.m_type == kRequestSignedOut)
    {
        // The record is filled before the state changes, because the state's OnEnter reads it at
        // once.
        m_signedOut->m_user = request.m_user;
        m_signedOut->m_signInAtOnce = request.m_flag;
        m_signedOut->m_words[0] = 0;
        m_signedOut->m_words[1] = 0;
        MakeCurrent(kRequestSignedOut);
        ChangeErrorState(kErrorStateSignedOutEntry);
        return true;
    }
    if (request.m_type == kRequestControllerRemoved)
    {
        m_controllerRemoved->m_user = request.m_user;
        m_controllerRemoved->m_device = request.m_device;
        m_controllerRemoved->m_flag = request.m_flag;
        MakeCurrent(kRequestControllerRemoved);
        ChangeErrorState(kErrorStateControllerRemovedEntry);
        return true;
    }
    // This check also guards the table: ShowPrompt uses the type as an index into seven entries
    // without testing it again.
    if (request.m_type < 0 || request.m_type > 6)
        return true;  // no such error: consumed
    MakeCurrent(request.m_type);
    ShowPrompt(request.m_type, request.m_inputMode);
    return true;
}

void KyGameErrorHandler::ShowPrompt(int32_t type, int32_t inputMode)
{
    const ErrorPromptEntry& entry = kErrorPrompts[type];
    auto* menu = FindErrorMenu<KyPromptMenu>(entry.menu);
    if (menu == nullptr)
        return;
    const char* lines[4] = {};
    int32_t count = 0;
    // Packs the used keys to the front and counts them: type 0 gives 2 lines, type 4 gives 1, and
    // types 5 and 6 give 4.
    for (const char* key : entry.lines)
        if (key != nullptr)
            lines[count++] = ErrorText(key);
    menu->SetupPrompt(count, lines, &KyGameErrorHandler::ClearErrorPrompt, this, 0);
    menu->SetInputMode(inputMode);
    MakeCurrent(type);
    KyPromptSettings settings;
    settings.kind = kErrorPromptKind;
    if (entry.highPriority)
    {
        // Keeps OK disabled while a network session is still active, so the player cannot dismiss
        // the lost-connection prompt before the session has ended. Without a session manager OK is
        // enabled. The lambda captures nothing and receives the manager through the context
        // pointer.
        settings.okEnabled = [](void* context) {
            auto* sessions = static_cast<KyGameSessionManagerBase*>(context);
            return sessions == nullptr || !sessions->IsNetworkSessionActive();
        };
        settings.okEnabledContext = m_sessions;
    }
    menu->Show(settings, entry.menu);
}
