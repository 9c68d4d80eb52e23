/*
 * Carries an objective from creation through its begin, active and end states, and keeps the data
 * that its kinds share. BeginAndActivate applies the level modifiers and makes the objective
 * active; the first End after that removes them, stores the result and calls the listeners.
 * CountDown works only in the active state and leaves it to the caller to end the objective.
 * Contributions and wall handles are read and written under m_lock, whereas the result, the
 * timers, the sound handle and the wall spawn data are touched without it. ToSnapshot and
 * FromSnapshot must keep the same field order.
 */
#include "game/objective/KyGameObjectiveInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/objective/KyObjectiveServices.h"
#include "engine/input/KyGameUserBase.h"

namespace
{
constexpr uint32_t kInstanceMsgIsArenaWallActive = KyHash::Compute("IsArenaWallActive");
constexpr uint32_t kInstanceMsgGetArenaWallHandle = KyHash::Compute("GetArenaWallHandle");
constexpr uint32_t kInstanceMsgQueryArenaWallSpawnData = KyHash::Compute("QueryArenaWallSpawnData");
constexpr const char* kInstanceSoundTickerLoop = "sound_objective_countdown_ticker_loop";
constexpr float kInstanceStartDelay = 1.0f;
constexpr float kInstanceLoopThreshold = 10.0f;

uint32_t InstanceNetworkId(const KyEntityHandle& handle) { return uint32_t(handle.GetNetworkId()); }

// A column where the ray finds no ground counts as height 0, so the no-height marker never becomes
// a spawn position.
float InstanceGroundHeight(float x)
{
    const float y = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    return y == KyGameCollisionUtil::kNoHeight ? 0.0f : y;
}
}  // namespace

KyGameObjectiveInstance::KyGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate)
{
    const auto& params = objectiveTemplate.GetParams();
    m_levelModifiers = params.levelModifiers;
    m_usePositiveCountdown = params.usePositiveCountdown ? 1 : 0;
    m_id = params.id;
    m_idHash = KyHash::Compute(m_id.CStr());
    // End holds back a result asked for during Begin only in this state, so it has to be set
    // before BeginAndActivate runs.
    m_result = kResultCreated;
    // Every contributor's record has its room from the start: a hit in the
    // fight adds one without growing the list.
    m_contributions.reserve(kMaxContributions);
}

KyGameObjectiveInstance::~KyGameObjectiveInstance()
{
    // An objective destroyed without End may still own a playing loop, and nothing else here would
    // stop it.
    if (!m_countdownLoop.IsEmpty())
        KyObjectiveServices::Get().stopSound(m_countdownLoop);
}

void KyGameObjectiveInstance::Tick(float dt)
{
    if (m_started != 0)
        return;
    m_timeSinceBegin += dt;
    // The comparison is strict: with ticks of 0.5 the sum is exactly 1.0 after the second, and the
    // objective counts as started on the third.
    if (m_timeSinceBegin > kInstanceStartDelay)
        m_started = 1;
}

// Call it once per run: a second call would send every modifier again, while End sends the
// removals only once.
void KyGameObjectiveInstance::Begin()
{
    ResetStartTimer();
    for (const KyLevelModifier& modifier : m_levelModifiers)
        KyLevelModifier::SendApply(modifier);
    m_levelModifiersApplied = true;
}

void KyGameObjectiveInstance::BeginAndActivate()
{
    m_beginning = true;
    m_pendingEnd = kResultConstructing;
    Begin();
    m_beginning = false;
    Activate();
    // End does nothing to the result before Activate, so a held result is replayed here. If Begin
    // calls Fail, m_pendingEnd becomes 3 and this End removes the modifiers and tells the
    // listeners as usual. Without a request it is still -1 and the objective stays active.
    if (m_pendingEnd >= kResultSucceeded)
        End(m_pendingEnd);
}

void KyGameObjectiveInstance::AddEndListener(EndListener callback, void* context)
{
    // The callback and its context together identify a listener: the same pair added twice is
    // called once, but one callback may be registered with several contexts.
    const auto entry = std::make_pair(callback, context);
    if (std::find(m_endListeners.begin(), m_endListeners.end(), entry) == m_endListeners.end())
        m_endListeners.push_back(entry);
}

void KyGameObjectiveInstance::End(int32_t result)
{
    if (m_beginning && m_result == kResultCreated)
    {
        // Begin asked to end: kept until the objective is active.
        m_pendingEnd = result;
        return;
    }
    // The modifiers were applied by Begin: they are removed once, when the
    // objective leaves the active state (a second End removes nothing).
    if (m_result == kResultActive && m_levelModifiersApplied)
    {
        m_levelModifiersApplied = false;
        for (const KyLevelModifier& modifier : m_levelModifiers)
            KyLevelModifier::SendRemove(modifier);
    }
    if (m_result == kResultActive)
    {
        // The result changes before the callbacks run, so a listener that calls End again finds
        // the objective inactive and starts no second round.
        m_result = result;
        // Iterating over a copy lets a callback add listeners without invalidating the loop; those
        // added now are not called for this end. Members are still used after the loop, so a
        // callback must not destroy the objective.
        const auto listeners = m_endListeners;
        for (const auto& [callback, context] : listeners)
            callback(context, this);
    }
    if (!m_countdownLoop.IsEmpty())
    {
        KyObjectiveServices::Get().stopSound(m_countdownLoop);
        m_countdownLoop = KySoundPlayHandle();
    }
}

void KyGameObjectiveInstance::ResetStartTimer()
{
    m_started = 0;
    m_timeSinceBegin = 0.0f;
}

bool KyGameObjectiveInstance::IsHost() const { return m_userManager != nullptr && m_userManager->IsHost(); }

void KyGameObjectiveInstance::SetEndPosition(float x, float y, float z)
{
    m_endPosition[0] = x;
    m_endPosition[1] = y;
    m_endPosition[2] = z;
}

// Finds the record whose handle resolves to the same entity and updates it in one of three ways.
// With 40 stored and 25 passed in, add gives 65, a plain set gives 25 and keepLarger leaves 40.
// Invalid handles are ignored.
void KyGameObjectiveInstance::PutContribution(const KyEntityHandle& handle, float amount, bool add, bool keepLarger)
{
    if (!handle.IsValid())
        return;
    KyScopedLock lock(m_lock);
    for (KyObjectiveContribution& record : m_contributions)
        if (record.handle.Get() == handle.Get())
        {
            if (add)
                record.amount += amount;
            else if (!keepLarger || amount > record.amount)
                record.amount = amount;
            return;
        }
    // Once 255 records exist, a new contributor is dropped, while those already listed still
    // update through the loop above.
    if (m_contributions.size() < kMaxContributions)
        m_contributions.push_back({handle, amount});
}

void KyGameObjectiveInstance::SetContribution(const KyEntityHandle& handle, float amount)
{
    PutContribution(handle, amount, false, false);
}

void KyGameObjectiveInstance::AddContribution(const KyEntityHandle& handle, float amount)
{
    PutContribution(handle, amount, true, false);
}

void KyGameObjectiveInstance::GetContributions(std::vector<KyObjectiveContribution>& out)
{
    KyScopedLock lock(m_lock);
    out = m_contributions;
}

void KyGameObjectiveInstance::AppendArenaWalls(std::vector<uint32_t>& networkIds)
{
    KyScopedLock lock(m_lock);
    // A wall without a network id is skipped, so with a single entry its position does not tell
    // which side it is.
    for (const KyEntityHandle* wall : {&m_leftWall, &m_rightWall})
        if (wall->HasNetworkId())
            networkIds.push_back(InstanceNetworkId(*wall));
}

void KyGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    networkIds.clear();
    networkIds.reserve(2);
    AppendArenaWalls(networkIds);
}

void KyGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t)
{
    KyScopedLock lock(m_lock);
    // At most 255 records are kept, so the count byte covers them all.
    stream.WriteU8(uint8_t(std::min<size_t>(m_contributions.size(), kMaxContributions)));
    for (size_t i = 0; i < m_contributions.size() && i < kMaxContributions; ++i)
    {
        stream.WriteU32(InstanceNetworkId(m_contributions[i].handle));
        uint32_t bits = 0;
        // The float travels as its raw 32 bits, so the reader gets back exactly the same value.
        std::memcpy(&bits, &m_contributions[i].amount, sizeof(bits));
        stream.WriteU32(bits);
    }
    stream.WriteU32(InstanceNetworkId(m_leftWall));
    stream.WriteU32(InstanceNetworkId(m_rightWall));
}

void KyGameObjectiveInstance::FromSnapshot(uint8_t, KyInputStream& stream)
{
    const uint32_t count = stream.ReadU8();
    for (uint32_t i = 0; i < count; ++i)
    {
        const KyEntityHandle handle = KyEntityHandle::FromNetworkId(int32_t(stream.ReadU32()));
        const uint32_t bits = stream.ReadU32();
        float amount = 0.0f;
        std::memcpy(&amount, &bits, sizeof(amount));
        // Keeping the larger amount means a snapshot that lags behind cannot lower a local total:
        // 40 here against 25 in the stream stays 40.
        PutContribution(handle, amount, false, true);
    }
    const uint32_t left = stream.ReadU32();
    const uint32_t right = stream.ReadU32();
    // Taken only now because PutContribution locks m_lock itself for each record above.
    KyScopedLock lock(m_lock);
    m_leftWall = KyEntityHandle::FromNetworkId(int32_t(left));
    m_rightWall = KyEntityHandle::FromNetworkId(int32_t(right));
}

int32_t KyGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kInstanceMsgIsArenaWallActive)
    {
        KyScopedLock lock(m_lock);
        // One valid wall is enough for a true answer.
        message.SetResult<bool>(m_leftWall.IsValid() || m_rightWall.IsValid());
        message.SetFlag(kMsgFlagAnswered);
        return kMsgResultHandled;
    }
    if (id == kInstanceMsgGetArenaWallHandle)
    {
        KyScopedLock lock(m_lock);
        // True asks for the right wall, false for the left; the handle may be an empty one when
        // that wall was not created.
        message.SetResult<KyEntityHandle>(message.GetArgument<bool>() ? m_rightWall : m_leftWall);
        return kMsgResultHandled;
    }
    if (id == kInstanceMsgQueryArenaWallSpawnData)
    {
        if (float* out = message.GetArgument<float*>())
        {
            out[0] = m_wallSpawnData[0];
            out[1] = m_wallSpawnData[1];
        }
        return kMsgResultHandled;
    }
    return kMsgResultNotHandled;
}

void KyGameObjectiveInstance::CreateArenaWalls(const char* leftName, const char* rightName, float offsetX)
{
    const char* left = leftName != nullptr && leftName[0] != '\0' ? leftName : "arenaleftwall";
    const char* right = rightName != nullptr && rightName[0] != '\0' ? rightName : "arenarightwall";
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    // Without a level range or an active camera nothing is spawned and the wall handles stay as
    // they were.
    if (range == nullptr || !KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        return;
    const float leftGround = InstanceGroundHeight(cx);
    const float rightGround = InstanceGroundHeight(cx);
    // Both walls are spawned at the camera's centre x; the x meant for each is placed here first,
    // so that a QueryArenaWallSpawnData sent during the spawn reads it. With cx 100 and offsetX 30
    // the left wall's query gives 70 and the right one's 130, before wrapping.
    m_wallSpawnData[0] = KyMathUtils::WrapRange(cx - offsetX, range);
    KyEntity* leftWall = KyRequestSpawnEntityImmediateMessageDefs::Send(left, cx, leftGround, 0.0f);
    m_wallSpawnData[0] = KyMathUtils::WrapRange(cx + offsetX, range);
    KyEntity* rightWall = KyRequestSpawnEntityImmediateMessageDefs::Send(right, cx, rightGround, 0.0f);
    m_wallSpawnData[0] = 0.0f;
    m_wallSpawnData[1] = 0.0f;
    // The lock starts after both spawns, so messages handled during them can take it. A failed
    // spawn leaves that side's previous handle in place.
    KyScopedLock lock(m_lock);
    if (leftWall != nullptr)
        m_leftWall = leftWall->GetHandle();
    if (rightWall != nullptr)
        m_rightWall = rightWall->GetHandle();
}

void KyGameObjectiveInstance::DestroyArenaWalls()
{
    KyScopedLock lock(m_lock);
    for (KyEntityHandle* wall : {&m_leftWall, &m_rightWall})
        if (KyEntity* entity = wall->Get())
        {
            entity->Destroy();
            *wall = KyEntityHandle();
        }
}

void KyGameObjectiveInstance::FollowHostEnd(uint8_t result)
{
    // Repeated snapshots with the same result, or any arriving after the end, do nothing. Cancel
    // and Fail are virtual, so a kind's own ending runs.
    if (result == uint8_t(m_result) || m_result != kResultActive)
        return;
    if (result == kResultCancelled)
        Cancel();
    else if (result == kResultFailed)
        Fail();
}

bool KyGameObjectiveInstance::CountDown(float& remaining, float dt)
{
    // m_timed starts at 0, so nothing counts down until a kind sets it.
    if (m_result != kResultActive || m_timed == 0 || !IsAllowedToTick())
        return false;
    // Skipped once the clock is at 0, so the final sound is not played again on later calls.
    if (remaining > 0.0f)
        PlayCountdownSounds(remaining, remaining - dt);
    remaining -= dt;
    if (remaining > 0.0f)
        return false;
    // With 0.3 left and a dt of 0.5 the clock lands on 0 rather than -0.2. Further calls return
    // true again while the objective stays active, so the caller should end it on the first.
    remaining = 0.0f;
    return true;
}

void KyGameObjectiveInstance::PlayCountdownSounds(float oldRemaining, float newRemaining)
{
    KyObjectiveServices& services = KyObjectiveServices::Get();
    if (newRemaining <= kInstanceLoopThreshold && m_countdownLoop.IsEmpty())
        m_countdownLoop = services.playSound(kInstanceSoundTickerLoop);
    else if (newRemaining >= kInstanceLoopThreshold && !m_countdownLoop.IsEmpty())
    {
        services.stopSound(m_countdownLoop);
        m_countdownLoop = KySoundPlayHandle();
    }
    if (newRemaining > kInstanceLoopThreshold)
        return;
    // Truncating to whole seconds makes a sound play only when a second boundary is crossed: 5.1
    // to 4.9 gives 5 and 4, while 4.9 to 4.7 gives 4 twice and stays silent.
    const int32_t o = int32_t(oldRemaining);
    const int32_t n = int32_t(newRemaining);
    if (m_usePositiveCountdown != 0)
    {
        // The second just left is announced, so 5.1 to 4.9 plays the "05sec" sound; below 1 there
        // is none.
        if (o != n && o >= 1 && o <= 10)
        {
            KyStringFixed<64> name;
            name.Format("sound_objective_countdown_positive_%02dsec", o);
            services.playSoundByName(name.CStr());
        }
        return;
    }
    // Compared as floats because truncation hides this crossing: 0.2 to -0.1 gives 0 both times.
    // The step from 1.1 to 0.9 reaches n == 0 earlier and plays the times-up beep.
    if (oldRemaining > 0.0f && newRemaining <= 0.0f)
        services.playSoundByName("sound_objective_countdown_blowup");
    else if (o != n)
        services.playSoundByName(n == 0 ? "sound_objective_countdown_timesup_beep"
                                        : "sound_objective_countdown_ticker_seconds_beep");
}

void KyGameObjectiveInstance::SetCompassMode(uint8_t fullScreenAllowed, int32_t mode)
{
    m_fullScreenCompassAllowed = fullScreenAllowed;
    m_compassMode = mode;
    if (mode == 1)
        KyUpdateCompassMessage::HideFullScreenCompass();
}

void KyGameObjectiveInstance::UpdateFullScreenCompass()
{
    if (m_fullScreenCompassAllowed == 0 || m_compassMode != 0)
        return;
    // The current visibility is checked so that show and hide are sent only on a change. An
    // objective that is no longer active takes the hide branch.
    const bool visible = KyUpdateCompassMessage::IsFullScreenCompassVisible();
    if (m_result == kResultActive && !IsTargetOnScreen())
    {
        if (!visible)
            KyUpdateCompassMessage::ShowFullScreenCompass();
    }
    else if (visible)
        KyUpdateCompassMessage::HideFullScreenCompass();
}
