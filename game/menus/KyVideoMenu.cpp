/*
 * Plays one requested video, with optional scrolling credits, until both have run out or the users
 * have voted to skip. SetRequest comes before entering, since it builds the video item and the
 * skip prompt; OnEnter adds the votes, the host message handler and the credits. Tick then watches
 * playback, shares the votes, sends the host's heartbeat and decides when to call Finish. Finish
 * closes at once or waits for the loading screen's callback, and Close drops the request and
 * removes the menu. Leaving destroys the video, so each showing needs a new SetRequest.
 */
#include "game/menus/KyVideoMenu.h"

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/media/KyAudioControl.h"
#include "engine/media/KyVideoManager.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyCreditsMenuItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameRichPresenceUtils.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyReadyTimerServices.h"

namespace
{
constexpr float kVideoMenuWidth = 480.0f;
constexpr float kVideoMenuHeight = 320.0f;
// Also stands for having no video item at all, so Tick treats both cases alike.
constexpr int32_t kVideoStateNone = -1;
constexpr int32_t kVideoStatePaused = 1;
constexpr int32_t kVideoStateEnded = 2;
constexpr float kSkipPromptInset = 240.0f;
// Used when the glyph clip is missing or has no valid bounds: the prompt then sits 32 above the
// lower edge.
constexpr float kSkipPromptBottom = -32.0f;
constexpr float kSkipPromptMaxWidth = 180.0f;
constexpr float kSkipPromptSqueeze = 0.5f;
// An update this long makes the ready state send its votes at once.
constexpr float kSendVotesNow = 100.0f;
constexpr uint8_t kHeartbeatSendFlags = kSendFlagReliable | kSendFlagOncePerMachine;

// Null when no game flow exists; otherwise whatever session manager the flow holds.
KyGameSessionManagerBase* VideoMenuSessions()
{
    const IKyGameFlow* flow = IKyGameFlow::Peek();
    return flow != nullptr ? flow->GetSessionManager() : nullptr;
}

const KyMenuHoldReader kSkipHoldReaders[] = {KyMenuHoldProgress::SelectReader(),
                                             KyMenuHoldProgress::MouseButtonReader()};
}  // namespace

// The votes of one showing. services is declared first because state is given its address: members
// are built in this order and destroyed in reverse, so services outlives state.
struct KyVideoMenu::Votes
{
    Votes(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions)
        : services(sessions, nullptr), state(users, &services)
    {
    }
    KyReadyTimerServices services;
    KyGameMenuReadyTimer::ReadyState state;
};

KyVideoMenu::KyVideoMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyMenuBase(users, link, kVideoMenuWidth, kVideoMenuHeight), m_menus(menus)
{
    m_holdMeter.Init(users);
}

// Both calls do nothing for parts that are already gone, so this also works after OnExit or
// OnDestroy.
KyVideoMenu::~KyVideoMenu()
{
    Teardown();
    DestroyVideo();
}

// --- Request -------------------------------------------------------------------------------

void KyVideoMenu::SetRequest(const KyVideoMenuRequest& request)
{
    m_request = request;
    m_closing = false;
    // Releases the item of an earlier request that was never shown or is being replaced.
    DestroyVideo();
    // The video fills the screen: the item is drawn under the screen camera
    // at the back buffer's size.
    float width = kVideoMenuWidth;
    float height = kVideoMenuHeight;
    if (KyEngine* engine = KyEngine::GetInstance())
        if (KyRenderer* renderer = engine->GetRenderer(); renderer != nullptr && renderer->GetBackBufferWidth() > 0)
        {
            width = float(renderer->GetBackBufferWidth());
            height = float(renderer->GetBackBufferHeight());
        }
    m_video = new KyMenuItemVideo(width, height, m_request.m_videoName.CStr(), nullptr);
    m_video->GetVideoEventListeners().Add(&KyVideoMenu::OnVideoEvent, this);
    m_video->SetDepth(-1);
    AddItem(m_video.Get());
    CreateSkipPrompt(width, height);
}

// Replaces the prompt of an earlier request, so repeated calls never leave two in the menu. It
// starts hidden; input or a vote brings it up.
void KyVideoMenu::CreateSkipPrompt(float width, float height)
{
    if (m_skipPrompt.Get() != nullptr)
    {
        RemoveItem(m_skipPrompt.Get());
        m_skipPrompt->Destroy();
        m_skipPrompt = nullptr;
    }
    // Just above the lower edge: the glyph's own height decides how far.
    float offset = kSkipPromptBottom;
    // This glyph is only measured, never added to the menu, and is released before the real prompt
    // is built.
    KyMovieClipHandle glyph;
    if (KyMovieClipHandle::IsExportedClip("ui.glyph"))
        KyMovieClipHandle::NewMovieClip(glyph, "ui.glyph");
    if (KyMovieClipObject* clip = glyph.Get())
    {
        clip->GotoAndStop(1, false);
        KyBounds2D bounds;
        // Leaves 4 units under the glyph. A lower bound of 28 gives an offset of -32: on a screen
        // 720 high the prompt sits at 688 and its glyph ends at 716.
        if (KyMenuUtils::GetClipWorldBounds(KyMovieClipRef(clip->GetClip(), clip), bounds) && bounds.m_valid)
            offset = -bounds.m_bottom - 4.0f;
    }
    glyph.Release();
    m_skipPrompt = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_skipPrompt->SetTextKey(kSkipTextKey);
    m_skipPrompt->SetPosition(width - kSkipPromptInset, height + offset);
    if (KyMenuItemLabel* label = m_skipPrompt->GetLabel())
        label->SetRenderOverride(255, 0.1f);
    m_skipPrompt->SetMaxWidth(kSkipPromptMaxWidth);
    m_skipPrompt->SetSqueezeFactor(kSkipPromptSqueeze);
    m_skipPrompt->SetVisible(false);
    AddItem(m_skipPrompt.Get());
}

// Passes each video event on to the requester. It reads m_request when the event arrives, so the
// callback is that of the current request.
void KyVideoMenu::OnVideoEvent(void* self)
{
    const KyVideoMenuRequest& request = static_cast<KyVideoMenu*>(self)->m_request;
    if (request.m_onFinished != nullptr)
        request.m_onFinished(request.m_onFinishedContext);
}

// --- Entering and leaving ------------------------------------------------------------------

void KyVideoMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_closing = false;
    if (m_request.m_stopAudio)
        KyAudioControl::StopAllSoundsAndMusic(0.5f);
    if (m_video.Get() != nullptr)
        m_video->RegisterCallback(1.0f, m_request.m_playFlags);
    // Reset before the handler is registered, so a heartbeat heard in an earlier showing cannot
    // count for this one.
    m_hostPlaying = false;
    m_timeShown = 0.0f;
    m_heartbeatTime = 0.0f;
    m_skipPromptTime = 0.0f;
    RegisterHostPlaying(true);
    // A fresh object for each showing, so no vote from the last video can skip this one.
    m_votes = std::make_unique<Votes>(GetUserManager(), VideoMenuSessions());
    m_holdMeter.Init(GetUserManager());
    // A negative start means no credits. With 0 they scroll from the beginning, and with 30 they
    // are held here until Tick sees the video's position reach 30.
    if (m_request.m_creditsStart >= 0.0f)
    {
        const float width = GetRootWidth();
        const float height = GetRootHeight();
        m_credits = new KyCreditsMenuItem(width, height, false);
        m_credits->SetPosition(width * 0.5f, height * 0.5f);
        m_credits->SetScrollSpeed(kCreditsScrollSpeed);
        m_credits->Configure();
        m_credits->SetHeld(m_request.m_creditsStart > 0.0f);
        AddItem(m_credits.Get());
    }
    // Remembered apart from the request, because Close resets the request before Teardown needs to
    // know whether the presence was set.
    m_richPresenceSet = m_request.m_richPresence;
    if (m_richPresenceSet)
        KyGameRichPresenceUtils::SetVideo(true);
}

void KyVideoMenu::OnExit(const char* nextState)
{
    Teardown();
    DestroyVideo();
    m_hostPlaying = false;
    m_heartbeatTime = 0.0f;
    KyMenuBase::OnExit(nextState);
}

void KyVideoMenu::OnDestroy()
{
    Teardown();
    DestroyVideo();
}

// What leaving and destruction share: the presence, the heartbeat handler,
// the prompt, the credits and the votes of this showing.
void KyVideoMenu::Teardown()
{
    if (m_richPresenceSet)
        KyGameRichPresenceUtils::SetVideo(false);
    m_richPresenceSet = false;
    RegisterHostPlaying(false);
    // Without this the loading screen could call back into a menu that has already left or been
    // destroyed.
    if (m_listeningToLoadingScreen)
    {
        if (KyGameLoadingScreen* loading = GetLoadingScreen())
            loading->GetCallbacks().Remove(&KyVideoMenu::OnLoadingScreenCallback, this);
        m_listeningToLoadingScreen = false;
    }
    if (m_skipPrompt.Get() != nullptr)
    {
        RemoveItem(m_skipPrompt.Get());
        m_skipPrompt->Destroy();
        m_skipPrompt = nullptr;
    }
    if (m_credits.Get() != nullptr)
    {
        m_credits->ReleaseLogo();
        RemoveItem(m_credits.Get());
        m_credits->Destroy();
        m_credits = nullptr;
    }
    // Stopped but not freed: the object stays until the next OnEnter replaces it or the menu is
    // destroyed.
    if (m_votes != nullptr)
        m_votes->state.Stop();
    m_skipPromptTime = 0.0f;
}

void KyVideoMenu::RegisterHostPlaying(bool on)
{
    KyGameSessionManagerBase* sessions = VideoMenuSessions();
    KyGameSessionMessageDispatcher* dispatcher = sessions != nullptr ? sessions->GetDispatcher() : nullptr;
    // Compares with the current state, so repeated calls neither add the handler twice nor remove
    // one that is not there. Without a dispatcher the flag keeps its value.
    if (dispatcher == nullptr || on == m_handlerRegistered)
        return;
    using M = KyVideoMenu;
    if (on)
        dispatcher->AddHandler<M, &M::OnHostPlayingMessage>(kMsgHostPlaying, this);
    else
        dispatcher->RemoveHandler<M, &M::OnHostPlayingMessage>(kMsgHostPlaying, this);
    m_handlerRegistered = on;
}

// --- Frame ---------------------------------------------------------------------------------

void KyVideoMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // Once the ending has begun, votes and heartbeats stop while the menu waits for the loading
    // screen. Whatever peers must still hear has to be sent before Finish.
    if (m_closing)
        return;
    const int32_t state = m_video.Get() != nullptr ? m_video->GetPlaybackState() : kVideoStateNone;
    // The credits wait for their time of the video.
    if (m_credits.Get() != nullptr)
        m_credits->SetHeld(state == kVideoStateNone || state == kVideoStatePaused ||
                           (m_video.Get() != nullptr ? m_video->GetPosition() : 0.0f) < m_request.m_creditsStart);
    // A video that could not start (or no video at all) ends the showing at
    // once; a played video waits for credits still scrolling.
    if (!LoadingScreenShowing())
    {
        if (state == kVideoStateNone)
        {
            Finish();
            return;
        }
        const bool creditsRunning = m_credits.Get() != nullptr && !m_credits->IsFinished();
        if (!creditsRunning && state == kVideoStateEnded)
        {
            Finish();
            return;
        }
    }
    if (m_votes == nullptr)
        return;
    KyGameMenuReadyTimer::ReadyState& votes = m_votes->state;
    // A vote anywhere (here or on a peer's machine) shows the prompt for a while.
    if (!votes.AllLocalUsersHave(1))
    {
        bool anyVote = false;
        for (int32_t slot = 0; slot < KyGameMenuReadyTimer::kSlotCount; ++slot)
            anyVote = anyVote || votes.GetValue(slot) == 1;
        if (anyVote && !IsSkipPromptShown())
            ShowSkipPrompt();
        m_skipPromptTime -= dt;
        if (m_skipPromptTime <= 0.0f)
        {
            if (m_skipPrompt.Get() != nullptr)
                m_skipPrompt->SetVisible(false);
            m_skipPromptTime = 0.0f;
        }
        // The 2 is the number of entries in kSkipHoldReaders, so adding a reader there means
        // changing it here.
        m_holdMeter.UpdateForUser(dt, m_skipPrompt.Get(), KyMenuHoldProgress::kAllUsers, kSkipHoldReaders, 2, 0, 0);
    }
    votes.SendReadyState(kName, 0, dt);
    SendHeartbeat(dt);
    if (!LoadingScreenShowing())
    {
        // A vote alone never ends the video while the loading screen shows; it is kept and counts
        // as soon as that screen is gone.
        const bool everybody = votes.AllUsersReady();
        // A client whose users voted does not wait for a host that never
        // showed its video.
        const bool givenUp = !everybody && votes.AllLocalUsersHave(1) && !IsHost() && !m_hostPlaying &&
                             m_timeShown > kClientGiveUpSeconds;
        if (everybody || givenUp)
        {
            // The last chance to send: after Finish, Tick returns early, and peers might never
            // learn of a vote made just now.
            votes.SendReadyState(kName, 0, kSendVotesNow);
            Finish();
            return;
        }
    }
    // Time behind the loading screen counts too, so the client's limit may already have passed
    // when that screen goes away.
    m_timeShown += dt;
}

// Runs on the host alone, and only in an active network session. It tells clients that the host's
// video is up, so that those who have voted keep waiting for its vote.
void KyVideoMenu::SendHeartbeat(float dt)
{
    if (GetUserManager() == nullptr || VideoMenuSessions() == nullptr || !IsHost() || !IsNetworkSessionActive())
        return;
    m_heartbeatTime += dt;
    if (m_heartbeatTime < kHeartbeatInterval)
        return;
    // Starting again from 0 instead of subtracting the interval means that one long frame sends a
    // single message, not a burst to catch up.
    m_heartbeatTime = 0.0f;
    uint8_t message[KyGameSessionMessageDefs::kHeaderSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgHostPlaying, KyGameSessionMessageDefs::kHeaderSize);
    KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kHeartbeatSendFlags, nullptr, nullptr);
}

bool KyVideoMenu::OnHostPlayingMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // Only the session's host speaks for the host's video.
    if (message == nullptr || !KyIsSessionHostPlayer(from))
        return false;
    // Nothing sets this back to false during the showing; only OnEnter and OnExit do.
    m_hostPlaying = true;
    return true;
}

void KyVideoMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // The screen camera, whatever the menus' camera is.
    if (context != nullptr)
        context->PushCamera();
    // Drawn between the push and the pop because the items are placed in back buffer pixels; the
    // pop gives the previous camera back to whatever draws next.
    KyMenuBase::Render(renderer, context);
    if (context != nullptr)
        context->PopCamera();
}

// --- Votes ---------------------------------------------------------------------------------

int32_t KyVideoMenu::GetVote(int32_t slot) const { return m_votes != nullptr ? m_votes->state.GetValue(slot) : 0; }

bool KyVideoMenu::IsSkipPromptShown() const { return m_skipPrompt.Get() != nullptr && m_skipPrompt->IsVisible(); }

// Always restarts the full display time, also when the prompt is already visible.
void KyVideoMenu::ShowSkipPrompt()
{
    if (m_skipPrompt.Get() != nullptr)
        m_skipPrompt->SetVisible(true);
    m_skipPromptTime = kSkipPromptSeconds;
}

// Votes for every local user at once, whoever held the button. Nothing ends here: a later Tick
// sends the votes and checks whether everybody is ready.
void KyVideoMenu::VoteSkip()
{
    if (m_votes != nullptr && !m_closing)
        m_votes->state.SetLocalUsersValue(1);
}

// A press only brings up the prompt; the vote takes a completed hold. For a video that cannot be
// skipped, it returns false and shows nothing.
bool KyVideoMenu::OnAcceptSelection(int32_t)
{
    if (!m_request.m_skippable)
        return false;
    ShowSkipPrompt();
    return true;
}

bool KyVideoMenu::OnGestureLongPress(int32_t, const KyInputEvent& event)
{
    if (!m_request.m_skippable)
        return false;
    if (KyMenuUtils::EventPhase(event) == 0)
    {
        if (!IsSkipPromptShown())
            ShowSkipPrompt();
        m_skipPromptTime = kSkipPromptSeconds;
    }
    return true;
}

bool KyVideoMenu::OnHoldSelectComplete(int32_t)
{
    if (!m_request.m_skippable)
        return false;
    // Behind the loading screen the hold is taken but casts no vote, since the user cannot see
    // what would be skipped.
    if (!LoadingScreenShowing())
        VoteSkip();
    return true;
}

bool KyVideoMenu::OnHoldLeftMouseButtonComplete(int32_t user) { return OnHoldSelectComplete(user); }

bool KyVideoMenu::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    // The size is tested before the type is read, so a short message is never read past its end.
    // Messages that are dropped return true as well.
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return true;
    // The ready state gets the message without its header, together with the sender's user index.
    if (m_votes != nullptr)
        m_votes->state.OnReadyMessage(message + KyGameSessionMessageDefs::kHeaderSize,
                                size - KyGameSessionMessageDefs::kHeaderSize, user);
    return true;
}

// --- Ending --------------------------------------------------------------------------------

void KyVideoMenu::Stop()
{
    // The video listener is still attached here, unlike in DestroyVideo, so an event raised by
    // stopping can still reach the requester.
    if (m_video.Get() != nullptr)
        m_video->Stop();
    Finish();
}

// Closes at once, or once the loading screen the request names covers the screen.
void KyVideoMenu::Finish()
{
    if (m_closing)
        return;
    // Set first, so further calls from Tick or Stop return above while the menu waits to be
    // covered.
    m_closing = true;
    KyGameLoadingScreen* loading = GetLoadingScreen();
    if (m_request.m_loadingScreenKind == -1 || loading == nullptr)
    {
        Close();
        return;
    }
    // Added before Show, so a callback made from within Show is not missed. The flag keeps the
    // menu from registering twice.
    if (!m_listeningToLoadingScreen)
        loading->GetCallbacks().Add(&KyVideoMenu::OnLoadingScreenCallback, this);
    m_listeningToLoadingScreen = true;
    // If the loading screen refuses, no callback will come. The menu has to close here, or it
    // would stay up for good with m_closing set and Tick doing nothing.
    if (!loading->Show(m_request.m_loadingScreenKind))
    {
        loading->GetCallbacks().Remove(&KyVideoMenu::OnLoadingScreenCallback, this);
        m_listeningToLoadingScreen = false;
        Close();
    }
}

void KyVideoMenu::OnLoadingScreenCallback(void* self, int32_t phase)
{
    auto* menu = static_cast<KyVideoMenu*>(self);
    // Acts on phase 0 only, and just once: it removes itself and clears the flag before closing.
    if (phase != 0 || !menu->m_listeningToLoadingScreen)
        return;
    if (KyGameLoadingScreen* loading = menu->GetLoadingScreen())
        loading->GetCallbacks().Remove(&KyVideoMenu::OnLoadingScreenCallback, self);
    menu->m_listeningToLoadingScreen = false;
    menu->Close();
}

void KyVideoMenu::Close()
{
    // The default request replaces the finished one, so code that runs later must not expect the
    // old video name, credits start or loading screen kind.
    m_request = KyVideoMenuRequest();
    if (m_menus != nullptr)
        m_menus->RemoveMenu(kName);
}

void KyVideoMenu::OnSuspend(const char* coveringState)
{
    KyMenuBase::OnSuspend(coveringState);
    // Online the video keeps playing under another menu.
    if (IsNetworkSessionActive())
        return;
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    // An id of -1 means that nothing is playing, so there is nothing to pause.
    if (videos != nullptr && m_video.Get() != nullptr && m_video->GetPlaybackId() != -1)
        videos->PauseVideo(m_video->GetPlaybackId(), true);
}

// Does not ask about the session as OnSuspend does: it may have changed while the menu was
// covered, and a video paused then must run again either way.
void KyVideoMenu::OnResume(const char* uncoveredFrom)
{
    KyMenuBase::OnResume(uncoveredFrom);
    KyVideoManager* videos = KyVideoManager::PeekInstance();
    if (videos != nullptr && m_video.Get() != nullptr && m_video->GetPlaybackId() != -1)
        videos->PauseVideo(m_video->GetPlaybackId(), false);
}

// --- Helpers -------------------------------------------------------------------------------

bool KyVideoMenu::IsHost() const
{
    const KyGameUserManagerBase* users = GetUserManager();
    return users == nullptr || users->IsHost();
}

bool KyVideoMenu::IsNetworkSessionActive() const
{
    const KyGameSessionManagerBase* sessions = VideoMenuSessions();
    return sessions != nullptr && sessions->IsNetworkSessionActive();
}

KyGameLoadingScreen* KyVideoMenu::GetLoadingScreen() const
{
    // A loading screen held by the menu itself takes precedence over the game flow's.
    if (m_loadingScreen != nullptr)
        return m_loadingScreen;
    const IKyGameFlow* game = IKyGameFlow::Peek();
    return game != nullptr ? game->GetLoadingScreen() : nullptr;
}

// False when there is no loading screen, so the checks in Tick are not held back in a game without
// one.
bool KyVideoMenu::LoadingScreenShowing() const
{
    const KyGameLoadingScreen* loading = GetLoadingScreen();
    return loading != nullptr && loading->IsShowing();
}

void KyVideoMenu::DestroyVideo()
{
    if (m_video.Get() == nullptr)
        return;
    // The listener goes before Stop, so an event raised by stopping does not report a finished
    // video to the requester.
    m_video->GetVideoEventListeners().Remove(&KyVideoMenu::OnVideoEvent, this);
    RemoveItem(m_video.Get());
    m_video->Stop();
    m_video->Destroy();
    m_video = nullptr;
}
