/*
 * Shares ready values per user slot between machines and lets the host run a countdown that ends
 * the wait. Tick advances the countdown, sends message 121 on the host, judges the values in
 * UpdateAllReady and then has the nested state send message 119 for local slots. Peers' values
 * arrive through OnReadyMessage and the host's countdown through OnTimerMessage, so a client
 * follows the host's clock. Activate has to come first: it creates the countdown, without which
 * Tick returns at once. Raising a send timer to its limit makes the next Tick send.
 */
#include "engine/ui/KyGameMenuReadyTimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyGameTimerManager.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/ui/KyMenuMessages.h"

namespace
{
// Send flags of the ready values and of the host's countdown.
constexpr uint32_t kReadySendFlags = 1;
constexpr uint32_t kCountdownSendFlags = 3;
// The send timer's value that makes the next tick send message 121 at once.
constexpr float kSendNow = 16.0f;

// The tests run left to right, so an empty slot and a user without a peer id both count as not
// local.
bool KyReadyUserHasLocalPlayer(const KyGameUserBase* user)
{
    return user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal();
}

// Takes the handle by reference so that the caller's copy is cleared too. An empty handle is left
// alone, so a second call does nothing.
void KyReadyRemoveTimer(KySmartPointer<KyGameTimer>& timer)
{
    if (!timer)
        return;
    KyGameTimerManager::RemoveTimer(timer.Get());
    timer = nullptr;
}
}  // namespace

// --- ready state ----------------------------------------------------------------

KyGameMenuReadyTimer::ReadyState::ReadyState(KyGameUserManagerBase* users, IKyReadyTimerServices* services)
    : m_users(users), m_services(services)
{
}

// The timer was given this object as a raw pointer, so it has to be removed before the object
// goes.
KyGameMenuReadyTimer::ReadyState::~ReadyState() { Stop(); }

// Starts the fill-in timer with the first non-zero value and stops it when the last one returns to
// 0. Further values do not restart it: slot 3 set to 1 starts 10 s by default, and slot 5 set to 2
// a moment later leaves that time running.
void KyGameMenuReadyTimer::ReadyState::ApplyAutoStart()
{
    if (!m_autoStart)
        return;
    const bool any = std::any_of(std::begin(m_values), std::end(m_values), [](int32_t v) { return v != 0; });
    if (any && !m_timer)
    {
        StartTimer(m_countdownLength);
        m_sendAccumulator = 1.0f;
    }
    else if (!any && m_timer)
    {
        StopTimer();
    }
}

void KyGameMenuReadyTimer::ReadyState::SetReadyFlag(int32_t slot, int32_t value)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    m_values[slot] = value;
    ApplyAutoStart();
    // A full accumulator makes the next SendReadyState send, so peers need not wait out the rest
    // of the second.
    m_sendAccumulator = 1.0f;
}

void KyGameMenuReadyTimer::ReadyState::SetLocalUsersValue(int32_t value)
{
    if (m_users == nullptr)
        return;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (!KyReadyUserHasLocalPlayer(m_users->GetActiveGameUser(slot)))
            continue;
        m_values[slot] = value;
        // Runs after each store, so when two local users go back to 0 the timer stops at the store
        // that clears the last non-zero slot.
        ApplyAutoStart();
    }
    m_sendAccumulator = 1.0f;
}

// Unlike SetLocalUsersValue(0), this leaves the timer and the send phase alone; the zeros reach
// the peers with the next regular send.
void KyGameMenuReadyTimer::ReadyState::ClearLocalUsers()
{
    if (m_users == nullptr)
        return;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (m_values[slot] != 0 && KyReadyUserHasLocalPlayer(m_users->GetActiveGameUser(slot)))
            m_values[slot] = 0;
}

// Clears remote slots as well; those fill again from the peers' next message 119.
void KyGameMenuReadyTimer::ReadyState::Stop()
{
    std::fill(std::begin(m_values), std::end(m_values), 0);
    KyReadyRemoveTimer(m_timer);
}

void KyGameMenuReadyTimer::ReadyState::TimerCallback(void* self) { static_cast<ReadyState*>(self)->OnTimerDone(); }

void KyGameMenuReadyTimer::ReadyState::StartTimer(float seconds)
{
    // Dropping the old timer first keeps at most one timer calling back into this object.
    KyReadyRemoveTimer(m_timer);
    m_timer = KyGameTimerManager::GetInstance()->AddTimer(seconds, &TimerCallback, this);
}

void KyGameMenuReadyTimer::ReadyState::StopTimer() { KyReadyRemoveTimer(m_timer); }

void KyGameMenuReadyTimer::ReadyState::SetSendPhase(float phase)
{
    // A phase of 0.75 leaves a quarter of a second until the next send, and 1 sends on the next
    // call. Non-finite input is caught first because std::clamp would let a NaN through.
    m_sendAccumulator = std::isfinite(phase) ? std::clamp(phase, 0.0f, 1.0f) : 0.0f;
}

bool KyGameMenuReadyTimer::ReadyState::OnReadyMessage(const uint8_t* body, uint32_t size, int32_t senderUser)
{
    if (m_users == nullptr || body == nullptr || size < 2)
        return false;
    // The body starts at byte 4 of the message, so these are bytes 4 and 5 of BuildReadyMessage.
    // Both are unsigned, hence the upper bounds alone.
    const int32_t value = body[0];
    const int32_t slot = body[1];
    if (slot >= kSlotCount || value > 2)
        return false;
    const KyGameUserBase* user = m_users->GetActiveGameUser(slot);
    const KyGameUserBase* sender = m_users->GetActiveGameUser(senderUser);
    // A machine speaks for its own players only: the slot's player must be
    // remote and live on the sender's machine.
    if (user == nullptr || user->GetPeerId() == nullptr || user->IsNetPlayerLocal() || sender == nullptr ||
        sender->GetPeerId() == nullptr || !(*sender->GetPeerId() == *user->GetPeerId()))
        return false;
    // Stored without ApplyAutoStart: a peer's value does not start or stop the timer by itself,
    // but counts the next time a local change runs that check.
    m_values[slot] = value;
    return true;
}

void KyGameMenuReadyTimer::ReadyState::SendReadyState(const char* menuName, uint8_t stateId, float dt)
{
    if (m_services == nullptr || !m_services->IsNetworkSessionActive())
        return;
    // Time counts only while a session is active. The excess is dropped at a send: steps of 0.4 s
    // give 0.4, 0.8 and 1.2, which sends and starts again from 0, not 0.2.
    m_sendAccumulator += dt;
    if (m_sendAccumulator < 1.0f)
        return;
    m_sendAccumulator = 0.0f;
    if (m_users == nullptr)
        return;
    const uint32_t hash = KyHash::Compute(menuName != nullptr ? menuName : "");
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (!KyReadyUserHasLocalPlayer(m_users->GetActiveGameUser(slot)))
            continue;
        uint8_t message[kMessageSize];
        BuildReadyMessage(message, m_values[slot], slot, stateId, hash);
        m_services->BroadcastMessage(message, kReadySendFlags);
    }
}

void KyGameMenuReadyTimer::ReadyState::OnTimerDone()
{
    // Counted once before the filling, so slots filled earlier in the loop do not sway later ones.
    int32_t ones = 0;
    int32_t twos = 0;
    for (int32_t value : m_values)
    {
        ones += value == 1 ? 1 : 0;
        twos += value == 2 ? 1 : 0;
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_values[slot] != 0 || m_users == nullptr || m_users->GetActiveGameUser(slot) == nullptr)
            continue;
        // Modes 2 and 3 both follow the majority and differ on a tie. With three ones and one two
        // both give 1; with two of each, mode 2 gives 2 and mode 3 gives 1.
        switch (m_fillMode)
        {
        case 0: m_values[slot] = 2; break;
        case 2: m_values[slot] = twos < ones ? 1 : 2; break;
        case 3: m_values[slot] = ones < twos ? 2 : 1; break;
        default: m_values[slot] = 1; break;
        }
        // The handle stays set, so ApplyAutoStart begins no new round until the values have gone
        // back to 0 or the timer has been removed.
        if (m_timer)
            m_timer->Stop();
    }
}

// Does not check m_users; callers test it first.
bool KyGameMenuReadyTimer::ReadyState::CountsAsUser(int32_t slot, bool localOnly) const
{
    const KyGameUserBase* user = m_users->GetActiveGameUser(slot);
    if (user == nullptr || user->GetPeerId() == nullptr)
        return false;
    return !localOnly || user->IsNetPlayerLocal();
}

// Empty slots are skipped, so the answer is also true when nobody counts as a user.
bool KyGameMenuReadyTimer::ReadyState::AllUsersReady() const
{
    if (m_users == nullptr)
        return true;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (CountsAsUser(slot, m_localOnly) && m_values[slot] == 0)
            return false;
    return true;
}

bool KyGameMenuReadyTimer::ReadyState::AllUsersHave(int32_t value) const
{
    if (m_users == nullptr)
        return true;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (CountsAsUser(slot, m_localOnly) && m_values[slot] != value)
            return false;
    return true;
}

// Passes true for localOnly whatever m_localOnly says, so remote players have no influence here.
bool KyGameMenuReadyTimer::ReadyState::AllLocalUsersHave(int32_t value) const
{
    if (m_users == nullptr)
        return true;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (CountsAsUser(slot, true) && m_values[slot] != value)
            return false;
    return true;
}

// Without a user manager this is true like the other queries, but with a manager and no local user
// it is false, where AllLocalUsersHave is true.
bool KyGameMenuReadyTimer::ReadyState::AnyLocalUserHas(int32_t value) const
{
    if (m_users == nullptr)
        return true;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (CountsAsUser(slot, true) && m_values[slot] == value)
            return true;
    return false;
}

// --- messages -----------------------------------------------------------------------

void KyGameMenuReadyTimer::BuildReadyMessage(uint8_t (&out)[kMessageSize], int32_t value, int32_t slot,
                                             uint8_t stateId, uint32_t menuHash)
{
    // Clearing first gives byte 7, which nothing below writes, a fixed value.
    std::memset(out, 0, sizeof(out));
    KyMenuMessages::WriteHeader(out, kReadyMessageType, kMessageSize);
    out[4] = uint8_t(value);
    out[5] = uint8_t(slot);
    out[6] = stateId;
    KyMenuMessages::WriteU32(out + 8, menuHash);
}

void KyGameMenuReadyTimer::BuildCountdownMessage(uint8_t (&out)[kMessageSize], bool running, bool paused,
                                                 float remaining)
{
    std::memset(out, 0, sizeof(out));
    KyMenuMessages::WriteHeader(out, kCountdownMessageType, kMessageSize);
    // Bit 0 is running and bit 1 is paused: a paused countdown sends 3, an idle one normally 0.
    out[4] = uint8_t((running ? 1 : 0) | (paused ? 2 : 0));
    uint32_t bits = 0;
    // The float travels as its raw bits, copied with memcpy because reading it through a uint32_t
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &remaining, sizeof(bits));
    KyMenuMessages::WriteU32(out + 8, bits);
}

// --- timer ------------------------------------------------------------------------------

KyGameMenuReadyTimer::KyGameMenuReadyTimer(IKyReadyTimerServices* services, KyGameUserManagerBase* users,
                                           const char* menuName, uint8_t stateId, float countdownSeconds)
    : m_services(services), m_users(users), m_state(users, services), m_stateId(stateId),
      m_countdownTime(std::max(countdownSeconds - 0.001f, 0.001f)), m_menuName(menuName != nullptr ? menuName : "")
{
}

KyGameMenuReadyTimer::~KyGameMenuReadyTimer() { Deactivate(); }

bool KyGameMenuReadyTimer::IsHost() const { return m_users != nullptr && m_users->IsHost(); }

// A second call replaces the countdown but does not subscribe again. Ready values from an earlier
// round are wiped by m_state.Stop().
bool KyGameMenuReadyTimer::Activate()
{
    m_countdown = m_services != nullptr ? m_services->CreateCountdown() : nullptr;
    if (m_services != nullptr && !m_subscribed)
        m_services->SubscribeCountdown(this);
    m_allReady = false;
    m_subscribed = m_services != nullptr;
    m_active = true;
    m_state.Stop();
    m_sendTimer = kSendNow;
    return true;
}

// Leaves the ready values, m_allReady and the state's own timer as they are; the next Activate
// resets them.
void KyGameMenuReadyTimer::Deactivate()
{
    if (m_subscribed && m_services != nullptr)
        m_services->UnsubscribeCountdown(this);
    m_subscribed = false;
    m_countdown.reset();
    m_active = false;
}

bool KyGameMenuReadyTimer::MayStartCountdown() const
{
    return m_countdownWithoutRemotePlayers || (m_users != nullptr && !m_users->HasNoRemotePlayers());
}

void KyGameMenuReadyTimer::Tick(float dt)
{
    if (!m_countdown)
        return;
    m_countdown->Tick(dt);
    if (IsHost() && m_services != nullptr)
    {
        m_sendTimer += dt;
        const bool running = m_countdown->IsActive();
        if ((running && m_sendTimer > kRunningSendInterval) || (!running && m_sendTimer > kIdleSendInterval))
        {
            // Reset before the permission check, so a refused send waits a whole interval instead
            // of being tried again each frame.
            m_sendTimer = 0.0f;
            uint8_t message[kMessageSize];
            BuildCountdownMessage(message, running, m_countdown->IsPaused(), m_countdown->GetRemaining());
            if (m_services->CanSendMessage(false, 1, -1))
                m_services->SendMessage(message, 1, kCountdownSendFlags);
        }
    }
    // Comes after the send, so a start or stop decided here goes out with the next Tick, which
    // kSendNow makes due.
    UpdateAllReady();
    m_state.SendReadyState(m_menuName.CStr(), m_stateId, dt);
}

// Runs on the host only. With four participants and one ready, the countdown starts and m_allReady
// stays false; it turns true when all four are ready or when time runs out with that one still
// ready. A value of 2 does not count as ready.
void KyGameMenuReadyTimer::UpdateAllReady()
{
    if (m_users == nullptr || !IsHost() || m_services == nullptr || !m_countdown)
        return;
    int32_t participants = 0;
    int32_t ready = 0;
    for (int32_t index = 0; index < m_users->GetUserCount(); ++index)
    {
        const KyGameUserBase* user = m_users->GetActiveGameUser(index);
        if (user == nullptr || !(user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1))
            continue;
        ++participants;
        if (index < kSlotCount && m_state.GetValue(index) == 1)
            ++ready;
    }
    if (m_services->IsJoinMonitorActive())
    {
        // A local player in the middle of joining takes part without being ready.
        for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
        {
            const KyGameUserBase* user = m_users->GetLocalUser(slot);
            if (user != nullptr && !user->m_leaving && user->GetSessionPlayerIndex() == -1 &&
                !m_services->IsUserJoinIdle(slot))
                ++participants;
        }
    }
    // Nobody ready cancels the countdown, even one that has already expired.
    if (ready == 0)
    {
        if (m_countdown->IsActive())
        {
            m_countdown->Stop();
            m_sendTimer = kSendNow;
        }
        m_allReady = false;
        return;
    }
    if (ready < participants || !m_finishWhenAllReady)
    {
        // An expired countdown still counts as active, so it is not started afresh here. If none
        // may start, IsExpired stays false and the wait goes on.
        if (!m_countdown->IsActive() && MayStartCountdown())
        {
            m_sendTimer = kSendNow;
            m_countdown->SetTime(m_countdownTime);
        }
        if (!m_countdown->IsExpired())
        {
            m_allReady = false;
            return;
        }
    }
    if (m_active)
        m_allReady = true;
}

// Returns true on every path, so the result does not tell whether the message was used.
bool KyGameMenuReadyTimer::OnTimerMessage(const uint8_t* message, uint32_t size, bool fromHost)
{
    if (!m_countdown || message == nullptr)
        return true;
    uint8_t type = 0;
    uint32_t total = 0;
    // The host drives the countdown: its own echo and other peers' messages are dropped.
    if (!fromHost || IsHost() || size < kMessageSize ||
        !KyMenuMessages::ReadHeader(message, size, type, total) || type != kCountdownMessageType ||
        total < kMessageSize)
        return true;
    const uint32_t bits = KyMenuMessages::ReadU32(message + 8);
    float remaining = 0.0f;
    std::memcpy(&remaining, &bits, sizeof(remaining));
    if ((message[4] & 1) == 0)
    {
        if (m_countdown->IsActive())
            m_countdown->Stop();
        return true;
    }
    if (!std::isfinite(remaining) || remaining < 0.0f)
        return true;
    // SetTime comes first because it sets the total that makes the countdown active; SetRemaining
    // then corrects the time left. With a total of 29.999, a received 12.5 is taken as it is and
    // 45 becomes 29.999.
    if (!m_countdown->IsActive())
        m_countdown->SetTime(m_countdownTime);
    m_countdown->SetRemaining(std::min(remaining, m_countdownTime));
    if ((message[4] & 2) != 0)
        m_countdown->Pause();
    else
        m_countdown->Resume();
    return true;
}

bool KyGameMenuReadyTimer::OnReadyMessage(const uint8_t* body, uint32_t size, int32_t senderUser)
{
    m_state.OnReadyMessage(body, size, senderUser);
    return true;
}

bool KyGameMenuReadyTimer::IsCountdownRunning() const
{
    return m_countdown && m_countdown->IsActive() && !m_countdown->IsExpired();
}

// Leaves the ready values alone, so the host's next Tick stops the countdown again if nobody is
// ready.
void KyGameMenuReadyTimer::Restart(bool pause)
{
    if (!IsHost())
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameMenuReadyTimer::Restart",
              "Only the host can restart the ready timer");
        return;
    }
    if (m_countdown)
    {
        m_countdown->Stop();
        if (MayStartCountdown())
            m_countdown->SetTime(m_countdownTime);
        if (pause)
            m_countdown->Pause();
    }
    m_active = true;
}

void KyGameMenuReadyTimer::ResumeCountdown()
{
    if (!m_countdown)
        return;
    m_countdown->Resume();
    m_sendTimer = kSendNow;
}

void KyGameMenuReadyTimer::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (!IsCountdownRunning() || context == nullptr || renderer == nullptr)
        return;
    const KyCameraOrthographic* camera = context->GetScreenCamera();
    if (camera == nullptr)
        return;
    // The camera position less half the screen gives the corner from which the countdown centres
    // itself: a camera at (640, 360) on a 1280 by 720 screen gives (0, 0).
    m_countdown->Render(renderer, context, camera->GetPositionX() - float(renderer->GetScreenWidth()) * 0.5f,
                        camera->GetPositionY() - float(renderer->GetScreenHeight()) * 0.5f);
}
