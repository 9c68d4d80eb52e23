/*
 * Plays named rumble effects on one channel per user slot and sends the resulting motor strengths
 * to that user's devices. PlayEffect puts an effect on a channel, and SendToDevices, run by each
 * Update, creates and drops channels as users come and go, advances them and writes to the
 * devices. Losing focus or activation stops the channels and disables output until it is regained.
 */
#include "engine/input/KyRumbleManager.h"

#include <cstring>

#include "engine/core/KyAssert.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDeviceData.h"

namespace
{
// The engine's fast time-step mode, in which no new effect starts.
constexpr uint32_t kFastTimeStepMode = 2;
}  // namespace

void KyRumbleChannel::Play(KyRumbleEffect* effect)
{
    m_effect = effect;
    m_pointIndex = 0;
    // The value -1 marks an effect that has not been updated yet.
    m_time = -1.0f;
}

void KyRumbleChannel::Stop()
{
    m_effect = nullptr;
    m_strengths = KyRumbleRequest();
}

void KyRumbleChannel::Update(float dt)
{
    if (m_effect.Get() == nullptr)
    {
        m_strengths = KyRumbleRequest();
        return;
    }
    // The first update after Play shows the effect at time zero and discards its dt, so a long
    // frame cannot swallow the beginning.
    if (m_time == -1.0f)
        m_time = 0.0f;
    else
        m_time += dt;

    const std::vector<KyRumbleEffect::Point>& points = m_effect->GetPoints();
    const int32_t count = int32_t(points.size());
    // Pass every segment the time has run through; zero-length ones at once.
    while (m_pointIndex + 1 < count)
    {
        // Here m_time counts from the current point, not from the start of the effect. With points
        // at 0, 0.2 and 0.5, a time of 0.3 passes the first segment and leaves 0.1 in the second.
        const float length = points[size_t(m_pointIndex) + 1].m_time - points[size_t(m_pointIndex)].m_time;
        if (m_time < length)
            break;
        m_time -= length;
        ++m_pointIndex;
    }
    // Reached at the last point, and at once for an effect with fewer than two points, which
    // therefore never sounds.
    if (m_pointIndex + 1 >= count)
    {
        Stop();
        return;
    }
    const KyRumbleEffect::Point& r = points[size_t(m_pointIndex)];
    const KyRumbleEffect::Point& q = points[size_t(m_pointIndex) + 1];
    // The loop above stopped on a segment longer than m_time, so with forward-running time the
    // divisor is positive and t stays below 1. At 0.1 into a segment of 0.4, t is 0.25 and a
    // strength going from 1 to 0 reads 0.75.
    const float t = m_time / (q.m_time - r.m_time);
    m_strengths.m_slow = r.m_slow + (q.m_slow - r.m_slow) * t;
    m_strengths.m_fast = r.m_fast + (q.m_fast - r.m_fast) * t;
    m_strengths.m_left = r.m_left + (q.m_left - r.m_left) * t;
    m_strengths.m_right = r.m_right + (q.m_right - r.m_right) * t;
}

// Orders names by their bytes and, when one is the beginning of the other, puts the shorter first:
// "hit" before "hit2". Equal names compare false both ways, as the map needs to recognise a
// duplicate.
bool KyRumbleManager::NameLess::operator()(const KyStringFixed<64>& a, const KyStringFixed<64>& b) const
{
    const int32_t common = a.Length() < b.Length() ? a.Length() : b.Length();
    const int order = std::memcmp(a.CStr(), b.CStr(), size_t(common));
    if (order != 0)
        return order < 0;
    return a.Length() < b.Length();
}

KyRumbleManager::KyRumbleManager()
{
    KyEngine* engine = KyEngine::GetInstance();
    if (engine == nullptr)
        return;
    m_subscribedEngine = engine;
    engine->GetDeactivatedListeners().Add(&FocusLostThunk, this);
    engine->GetActivatedListeners().Add(&FocusRegainedThunk, this);
    if (PlatformKyEngine* platform = dynamic_cast<PlatformKyEngine*>(engine))
        platform->GetActivationListeners().Add(&ActivateThunk, this);
}

KyRumbleManager::~KyRumbleManager()
{
    // Listeners are removed only while the engine subscribed to is still the current one;
    // otherwise the stored pointer is not followed.
    if (m_subscribedEngine != nullptr && m_subscribedEngine == KyEngine::GetInstance())
    {
        m_subscribedEngine->GetDeactivatedListeners().Remove(&FocusLostThunk, this);
        m_subscribedEngine->GetActivatedListeners().Remove(&FocusRegainedThunk, this);
        if (PlatformKyEngine* platform = dynamic_cast<PlatformKyEngine*>(m_subscribedEngine))
            platform->GetActivationListeners().Remove(&ActivateThunk, this);
    }
    for (KyRumbleChannel* channel : m_channels)
        delete channel;
}

void KyRumbleManager::FocusLostThunk(void* self) { static_cast<KyRumbleManager*>(self)->OnFocusLost(); }
void KyRumbleManager::FocusRegainedThunk(void* self) { static_cast<KyRumbleManager*>(self)->OnFocusRegained(); }
void KyRumbleManager::ActivateThunk(void* self, bool active) { static_cast<KyRumbleManager*>(self)->OnActivate(active); }

bool KyRumbleManager::RegisterEffect(KyRumbleEffect* effect)
{
    if (effect == nullptr)
        return false;
    KySmartPointer<KyRumbleEffect> held(effect);
    // A name already taken leaves the first effect in the map; the new one is not stored, and the
    // caller gets false.
    auto [it, inserted] = m_effects.emplace(effect->GetName(), held);
    (void)it;
    if (!inserted)
        KyLog(kLogError, g_logChannelDefault, "KyRumbleManager::RegisterEffect", "Rumble effect name collision: %s",
              effect->GetName().CStr());
    return inserted;
}

void KyRumbleManager::ClearEffects() { m_effects.clear(); }

KyRumbleEffect* KyRumbleManager::FindEffect(const char* name) const
{
    auto it = m_effects.find(KyStringFixed<64>(name != nullptr ? name : ""));
    return it != m_effects.end() ? it->second.Get() : nullptr;
}

void KyRumbleManager::PlayEffectForUser(uint32_t userSlot, const char* name, float startTime)
{
    KyRumbleEffect* effect = FindEffect(name);
    if (effect == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyRumbleManager::PlayEffectForUser",
              "Tried to play missing rumble effect %s", name != nullptr ? name : "");
        return;
    }
    PlayEffect(userSlot, effect, startTime);
}

void KyRumbleManager::PlayEffect(uint32_t userSlot, KyRumbleEffect* effect, float startTime)
{
    KY_ASSERT_GAME_THREAD();
    if (const KyEngine* engine = KyEngine::GetInstance(); engine != nullptr && engine->GetTimeStepMode() == kFastTimeStepMode)
        return;
    // Channels are made by SendToDevices, so a request for a slot it has not yet served is
    // dropped, not queued.
    if (userSlot >= m_channels.size() || m_channels[userSlot] == nullptr)
        return;
    KyRumbleChannel* channel = m_channels[userSlot];
    channel->Play(effect);
    if (startTime > 0.0f)
    {
        // The zero step uses up the first-update marker, and only then does the second step move
        // the effect. A single Update(0.3) would leave it at time zero instead of 0.3.
        channel->Update(0.0f);
        channel->Update(startTime);
    }
}

const KyRumbleChannel* KyRumbleManager::GetChannel(uint32_t userSlot) const
{
    return userSlot < m_channels.size() ? m_channels[userSlot] : nullptr;
}

void KyRumbleManager::Update(float dt)
{
    KY_ASSERT_GAME_THREAD();
    SendToDevices(dt);
}

void KyRumbleManager::SendToDevices(float dt)
{
    if (m_userManager == nullptr)
        return;
    const int32_t slots = m_userManager->GetUserCount();
    // The array only grows. Slots without a user are emptied by the loop below, not removed.
    if (slots > 0 && size_t(slots) > m_channels.size())
        m_channels.resize(size_t(slots), nullptr);

    static const KyRumbleRequest kSilence;
    for (size_t index = 0; index < m_channels.size(); ++index)
    {
        KyGameUserBase* user = m_userManager->GetActiveGameUser(int32_t(index));
        // A user without a platform user still keeps a channel while holding a session player
        // index. Anyone else loses it, along with the effect playing on it.
        if (user == nullptr || (!user->HasPlatformUser() && user->GetSessionPlayerIndex() < 0))
        {
            delete m_channels[index];
            m_channels[index] = nullptr;
            continue;
        }
        if (m_channels[index] == nullptr)
            m_channels[index] = new KyRumbleChannel();
        KyRumbleChannel* channel = m_channels[index];
        // Advances even when output is not allowed, so an effect runs out in silence and does not
        // resume late.
        channel->Update(dt);

        // With no permission callback set, every user counts as not allowed.
        const bool userAllowed = m_enabled && m_rumbleAllowed != nullptr && m_rumbleAllowed(user);
        const int32_t filter = user->GetInputTypeFilter();
        const int32_t deviceCount = user->GetNumInputDevices();
        for (int32_t d = 0; d < deviceCount; ++d)
        {
            KyInputDevice* device = user->GetInputDevice(d);
            if (device == nullptr)
                continue;
            const KyInputDeviceData* data = device->GetData();
            // A filter of 0 accepts every device; any other value needs device data of that input
            // type.
            const bool typeMatches = filter == 0 || (data != nullptr && data->GetInputType() == filter);
            // Silence is written explicitly, so a device that was rumbling stops when permission
            // or the type match is lost.
            device->SetRumble(userAllowed && typeMatches ? channel->GetStrengths() : kSilence);
        }
    }
}

void KyRumbleManager::StopAll()
{
    for (KyRumbleChannel* channel : m_channels)
    {
        if (channel != nullptr)
            channel->Stop();
    }
    // Sends the zeroed strengths right away, without waiting for the next Update, which may not
    // come soon once focus is gone.
    SendToDevices(0.0f);
}

void KyRumbleManager::OnFocusLost()
{
    StopAll();
    m_enabled = false;
}

// Only allows output again; effects stopped by the loss of focus do not come back.
void KyRumbleManager::OnFocusRegained() { m_enabled = true; }

void KyRumbleManager::OnActivate(bool active)
{
    if (active)
    {
        m_enabled = true;
        return;
    }
    StopAll();
    m_enabled = false;
}
