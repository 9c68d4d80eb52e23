/*
 * Drives a between-missions screen from loading to leaving through queued states, which
 * UpdateState advances by at most one change per call. Entering the run state subscribes the
 * session handlers registered beforehand, and the exit state tells the done listeners. Session
 * subscription, loading-screen listening, the performance receiver and the animation file each
 * keep a flag or pointer saying whether they are held, so a repeated release does nothing. The
 * destructor drops the first three, while the animation file is given back through
 * ReleaseAnimFile. The ready timer works on a services object owned here, so the two are created
 * and released in a fixed order.
 */
#include "game/menus/KyPostLevelScreenBase.h"

#include <cstring>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyReadyTimerServices.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"

namespace
{
// The flow's session; without a flow (a screen run on its own) the session
// the game services publish, the one the session utilities send through.
KyGameSessionManagerBase* PostLevelScreenSessions()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    KyGameSessionManagerBase* session = flow != nullptr ? flow->GetSessionManager() : nullptr;
    // The fallback also serves a flow that returns no session manager. The result can still be
    // null.
    return session != nullptr ? session : KyGameServices::Get().m_sessionManager;
}

// The largest host message the screens send.
constexpr uint32_t kPostLevelScreenMaxMessage = 32;
}  // namespace

KyPostLevelScreenBase::KyPostLevelScreenBase(KyGameUserManagerBase* users, IKyMenuSessionLink* link, float width,
                                             float height)
    : KyMenuBase(users, link, width, height)
{
}

KyPostLevelScreenBase::~KyPostLevelScreenBase()
{
    // These registrations lead back to this screen, so they have to end before its members go.
    // Each call returns without effect when nothing is registered.
    SubscribeSessionMessages(false);
    StopListeningToLoadingScreen();
    ListenForPerformanceQueries(false);
}

namespace
{
constexpr uint32_t kQueryPerformanceLevel = KyHash::Compute("QueryEffectivePerformanceLevel");
}  // namespace

int32_t KyPostLevelScreenBase::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kQueryPerformanceLevel)
        return 2;
    const int32_t user = message.GetArgument<int32_t>();
    if (user < 0 || user > 3)
        return 1;
    // The default of 0 is never sent: a result is set only when GetShownPerformanceLevel returns
    // true, so the sender can tell "no panel" from a level.
    int32_t level = 0;
    if (GetShownPerformanceLevel(user, level))
        message.SetResult<int32_t>(level);
    return 1;
}

void KyPostLevelScreenBase::ListenForPerformanceQueries(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (on && m_performanceReceiver == nullptr)
    {
        m_performanceReceiver = new KyEntityMessageReceiver<KyPostLevelScreenBase>(this);
        // This reference is the screen's own and is paired with the Release in the other branch.
        m_performanceReceiver->AddRef();
        if (entities != nullptr)
            entities->SubscribeToMsg(m_performanceReceiver->GetHandle(), kQueryPerformanceLevel);
    }
    else if (!on && m_performanceReceiver != nullptr)
    {
        // The owner is cleared first, so a receiver still referenced elsewhere after this call no
        // longer points at the screen.
        m_performanceReceiver->SetOwner(nullptr);
        if (entities != nullptr)
            entities->UnSubscribeToMsg(m_performanceReceiver->GetHandle(), kQueryPerformanceLevel);
        m_performanceReceiver->Destroy();
        m_performanceReceiver->Release();
        m_performanceReceiver = nullptr;
    }
}

KyGameLoadingScreen* KyPostLevelScreenBase::GetFlowLoadingScreen()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    return flow != nullptr ? flow->GetLoadingScreen() : nullptr;
}

// --- Queued states -------------------------------------------------------------------------

void KyPostLevelScreenBase::ResetState()
{
    // m_requested may keep an old value, since it is read only while m_changePending is set.
    m_state = kIdleState;
    m_changePending = false;
}

bool KyPostLevelScreenBase::UpdateState(float dt, float autoReadyDelay)
{
    if (m_changePending)
    {
        // Cleared before the new state is entered, so that a ChangeState made inside
        // OnEnterRunState stays queued for the next update instead of being wiped here.
        m_changePending = false;
        m_state = m_requested;
        if (m_state == kRunState)
        {
            if (KyGameLoadingScreen* loading = GetFlowLoadingScreen(); loading != nullptr && loading->IsShowing())
                loading->UpdateTransition();
            SubscribeSessionMessages(true);
            OnEnterRunState();
            // Tested after OnEnterRunState, so a timer created there is also told to finish once
            // all are ready.
            if (m_readyTimer != nullptr)
                m_readyTimer->SetFinishWhenAllReady(true);
            // Time counts from the update after this one. With dt 0.25 and a delay of 1.0, the sum
            // goes 0.25, 0.5, 0.75, 1.0, and the users are readied on the fourth run update.
            m_runElapsed = 0.0f;
            m_autoReadyDone = false;
        }
        return false;
    }
    switch (m_state)
    {
    case kLoadState:
        // Returned on each update until another state is queued and taken up, so the caller must
        // queue one when its loading is finished or it will be asked to load again.
        return true;
    case kRunState:
        m_runElapsed += dt;
        // m_autoReadyDone limits this to once per entry into the run state. While there is no
        // timer the flag stays false, so a timer that appears after the delay is still served.
        if (KyBuildMode::Get() == 1 && m_runElapsed >= autoReadyDelay && !m_autoReadyDone && m_readyTimer != nullptr)
        {
            ReadyEveryPlayingUser();
            m_autoReadyDone = true;
        }
        return false;
    case kExitToPlayerSetupState:
        // Queued before the calls below, because the last request wins: OnLeaving or a done
        // listener may ask for another state and replace idle. Otherwise the next update goes
        // idle, so the listeners are called once per exit.
        ChangeState(kIdleState);
        OnLeaving();
        m_done.Invoke();
        return false;
    default:
        return false;
    }
}

// --- Session messages ----------------------------------------------------------------------

void KyPostLevelScreenBase::AddSessionHandler(uint8_t type, void* object,
                                              KyGameSessionMessageDispatcher::Function function)
{
    // The table holds kMaxSessionHandlers entries, four; a further handler is not stored.
    if (m_handlerCount < kMaxSessionHandlers)
        m_handlers[m_handlerCount++] = SessionHandler{type, object, function};
}

void KyPostLevelScreenBase::SetUserLeftHandler(void (*handler)(void*, KyGameUserBase*), void* self)
{
    // There is one slot, so a later call replaces the earlier handler. Set it before subscribing:
    // removal passes the pair stored at that time, which must be the pair that was added.
    m_userLeft = handler;
    m_userLeftObject = self;
}

void KyPostLevelScreenBase::SubscribeSessionMessages(bool on)
{
    KyGameSessionManagerBase* sessions = PostLevelScreenSessions();
    KyGameSessionMessageDispatcher* dispatcher = sessions != nullptr ? sessions->GetDispatcher() : nullptr;
    // Without a dispatcher m_subscribed keeps its value, so a later call can still do the work.
    // The comparison keeps handlers from being added twice or removed when they were never added.
    if (dispatcher == nullptr || on == m_subscribed)
        return;
    // Adding and removing walk the same table, so it should be complete before the first
    // subscription. A handler stored while subscribed is not heard until the next off and on.
    for (int32_t i = 0; i < m_handlerCount; ++i)
    {
        const SessionHandler& handler = m_handlers[i];
        if (on)
            dispatcher->AddHandler(handler.type, handler.object, handler.function);
        else
            dispatcher->RemoveHandler(handler.type, handler.object, handler.function);
    }
    if (m_userLeft != nullptr)
    {
        if (on)
            sessions->GetPlayerLeavingList().Add(m_userLeft, m_userLeftObject);
        else
            sessions->GetPlayerLeavingList().Remove(m_userLeft, m_userLeftObject);
    }
    m_subscribed = on;
}

bool KyPostLevelScreenBase::SendFromHost(uint8_t type, uint32_t size, const uint8_t* body, uint32_t bodySize,
                                         const char* function, const char* failure, bool localCopy)
{
    uint8_t message[kPostLevelScreenMaxMessage] = {};
    const uint32_t header = KyGameSessionMessageDefs::kHeaderSize;
    // The order matters: size is known to be at least the header before the unsigned subtraction,
    // which would otherwise wrap to a huge limit. Sizes that do not fit return false without a log
    // line.
    if (size > sizeof(message) || size < header || bodySize > size - header)
        return false;
    // The header states the full size even when the body is shorter. The buffer starts zeroed, so
    // the bytes between the body's end and `size` go out as zeros.
    KyGameSessionMessageDefs::WriteHeader(message, type, size, localCopy);
    if (body != nullptr && bodySize != 0)
        std::memcpy(message + header, body, bodySize);
    if (KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                         nullptr, nullptr))
        return true;
    KyLog(kLogError, g_logChannelDefault, function, "%s", failure);
    return false;
}

bool KyPostLevelScreenBase::FromSessionHost(const uint8_t* message, uint32_t minSize, IKyNetPlayer* from,
                                            const char* function, const char* ignored)
{
    // The null test has to come first, since ReadSize reads through the pointer. A missing
    // message, a short one and a sender other than the host all end in the same warning.
    if (message != nullptr && KyGameSessionMessageDefs::ReadSize(message) >= minSize && KyIsSessionHostPlayer(from))
        return true;
    KyLog(kLogWarning, g_logChannelDefault, function, "%s", ignored);
    return false;
}

// --- Ready timer ---------------------------------------------------------------------------

void KyPostLevelScreenBase::CreateReadyTimer(const char* name, float seconds)
{
    // The services come first because the timer is handed a raw pointer to them.
    m_readyServices = std::make_unique<KyReadyTimerServices>(PostLevelScreenSessions(), &KyReadyCountdownItem::Create);
    m_readyTimer = std::make_unique<KyGameMenuReadyTimer>(m_readyServices.get(), GetUserManager(), name, 0, seconds);
}

void KyPostLevelScreenBase::ActivateReadyTimer(bool countdown)
{
    if (m_readyTimer == nullptr)
        return;
    m_readyTimer->Activate();
    if (KyPlayerSetupTimerMenuItem* item = countdown ? KyReadyCountdownItem::ItemOf(m_readyTimer.get()) : nullptr)
        AddItem(item);
}

void KyPostLevelScreenBase::StopReadyTimer()
{
    // The countdown's item goes with its clips while the animation is there.
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        countdown->Destroy();
    if (m_readyTimer != nullptr)
        m_readyTimer->Deactivate();
}

void KyPostLevelScreenBase::ReleaseReadyTimer()
{
    StopReadyTimer();
    // The timer goes before the services it points to, so it never holds a pointer to freed
    // services while it is being destroyed.
    m_readyTimer.reset();
    m_readyServices.reset();
}

void KyPostLevelScreenBase::ReadyEveryPlayingUser()
{
    if (m_readyTimer == nullptr)
        return;
    // Turned off before any flag is set; otherwise the last user's flag could complete the set and
    // end the timer at once.
    m_readyTimer->SetFinishWhenAllReady(false);
    KyGameUserManagerBase* users = GetUserManager();
    for (int32_t j = 0; users != nullptr && j < users->GetUserCount(); ++j)
        if (KyReadyCountdownItem::Plays(users->GetActiveGameUser(j)))
            m_readyTimer->SetReadyFlag(j, 1);
}

void KyPostLevelScreenBase::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuBase::Render(renderer, context);
    if (m_readyTimer != nullptr)
        m_readyTimer->Render(renderer, context);
}

bool KyPostLevelScreenBase::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    // The size is checked before the type is read. Messages of other types or too short are passed
    // over with true, so only the timer can make this method return false.
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return true;
    // The timer gets the message without its first four bytes, and the size is reduced to match.
    // Without a timer the vote is dropped.
    return m_readyTimer == nullptr || m_readyTimer->OnReadyMessage(message + 4, size - 4, user);
}

// --- Loading screen ------------------------------------------------------------------------

void KyPostLevelScreenBase::CoverScreen()
{
    KyGameLoadingScreen* loading = GetFlowLoadingScreen();
    if (loading == nullptr)
    {
        OnScreenCovered();
        return;
    }
    // Registered, and the flag set, before Show, so that a callback raised from inside Show is
    // already accepted. A second call while still waiting does not add the listener twice.
    if (!m_listeningToLoadingScreen)
        loading->GetCallbacks().Add(&KyPostLevelScreenBase::OnLoadingScreenCallback, this);
    m_listeningToLoadingScreen = true;
    loading->Show(0);
}

void KyPostLevelScreenBase::StopListeningToLoadingScreen()
{
    if (!m_listeningToLoadingScreen)
        return;
    if (KyGameLoadingScreen* loading = GetFlowLoadingScreen())
        loading->GetCallbacks().Remove(&KyPostLevelScreenBase::OnLoadingScreenCallback, this);
    // Cleared even when the loading screen is already gone, so that a later CoverScreen registers
    // again.
    m_listeningToLoadingScreen = false;
}

void KyPostLevelScreenBase::OnLoadingScreenCallback(void* self, int32_t phase)
{
    auto* screen = static_cast<KyPostLevelScreenBase*>(self);
    // Phase 0 is the one taken as "covered"; other phases leave the screen listening.
    if (phase != 0 || !screen->m_listeningToLoadingScreen)
        return;
    // Listening ends before the hook runs, so OnScreenCovered comes once per cover and may itself
    // call CoverScreen again.
    screen->StopListeningToLoadingScreen();
    screen->OnScreenCovered();
}

// --- Animation file ------------------------------------------------------------------------

void KyPostLevelScreenBase::LoadAnimFile(const char* file)
{
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
    // One file is held at a time: a call while one is held is ignored, even for another name.
    // Without a clip manager nothing is recorded, so a later call can still load.
    if (clips == nullptr || m_animFile != nullptr)
        return;
    // It ships beside the menus' file, in the folder of "ui".
    clips->LoadAnimFile(KyGamePathUtils::GetAnimPath("ui").CStr(), file);
    // Only the pointer is kept, so the caller's string must stay valid until ReleaseAnimFile,
    // which passes it back to name the file.
    m_animFile = file;
}

void KyPostLevelScreenBase::ReleaseAnimFile()
{
    if (m_animFile == nullptr)
        return;
    if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
        clips->DecAnimFileRefCount(m_animFile);
    // Forgotten even when the clip manager is gone, so the count is lowered at most once per load
    // and LoadAnimFile can be used again.
    m_animFile = nullptr;
}
