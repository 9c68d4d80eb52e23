/*
 * Drives the gameplay camera: a component that turns messages and a per-frame tick into a camera
 * position and zoom. Most messages store a request, such as a snap, teleport, shake or cinematic,
 * and Tick or the post-tick step carries it out. Tick lets either the cinematic or the target
 * framing choose a goal, then moves m_state to or toward it. The post-tick message rebuilds the
 * target list if it was marked dirty, applies a pending teleport and refreshes the zoom fraction.
 * Requested targets, the teleport and the cinematic request each have their own lock.
 */
#include "game/mission/camera/KyGameplayCameraControllerV2Component.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/IKyGameFlow.h"
#include "game/mission/camera/KyGameCameraManager.h"

namespace
{
// HandleMessage compares these hashes with the message id, so a sender has to hash exactly the
// same text. Changing a string here disconnects its handler without a build error.
constexpr uint32_t kCtlMsgInformUserJoined = KyHash::Compute("InformUserJoined");
constexpr uint32_t kCtlMsgInformPlayerCharacterCreated = KyHash::Compute("InformPlayerCharacterCreated");
constexpr uint32_t kCtlMsgInformUserLeaving = KyHash::Compute("InformUserLeaving");
constexpr uint32_t kCtlMsgRequestRefreshCameraTargets = KyHash::Compute("RequestRefreshCameraTargets");
constexpr uint32_t kCtlMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kCtlMsgForcePostTickCamera = KyHash::Compute("ForcePostTickCamera");
constexpr uint32_t kCtlMsgTeleportCamera = KyHash::Compute("TeleportCamera");
constexpr uint32_t kCtlMsgRequestSetCameraTarget = KyHash::Compute("RequestSetCameraTarget");
constexpr uint32_t kCtlMsgQueryGameplayCameraState = KyHash::Compute("QueryGameplayCameraState");
constexpr uint32_t kCtlMsgRequestCinematicCamera = KyHash::Compute("RequestCinematicCamera");
constexpr uint32_t kCtlMsgQueryEffectiveMaxGroundY = KyHash::Compute("QueryEffectiveMaxGroundY");
constexpr uint32_t kCtlMsgEnableTether = KyHash::Compute("RequestGameplayCameraEnableTetherRemotePlayers");
constexpr uint32_t kCtlMsgQueryCurrentSettings = KyHash::Compute("QueryCurrentLevelGameplayCameraSettings");
constexpr uint32_t kCtlMsgRequestSnap = KyHash::Compute("RequestSnapCameraToTargetPos");
constexpr uint32_t kCtlMsgShakeCamera = KyHash::Compute("ShakeCamera");
constexpr uint32_t kCtlMsgEnteredExtractBeam = KyHash::Compute("InformPlayerEnteredExtractBeam");
constexpr uint32_t kCtlMsgExitedExtractBeam = KyHash::Compute("InformPlayerExitedExtractBeam");
constexpr uint32_t kCtlMsgRequestCameraSettings = KyHash::Compute("RequestCameraSettings");
constexpr uint32_t kCtlMsgRequestPlayerWeightScale = KyHash::Compute("RequestCameraPlayerWeightScale");
constexpr uint32_t kCtlMsgQueryLevelSettingsId = KyHash::Compute("QueryCurrentLevelCameraSettingsId");
constexpr uint32_t kCtlMsgQueryIsCameraTarget = KyHash::Compute("QueryIsCameraTarget");
constexpr uint32_t kCtlMsgQueryPlayerInExtractBeam = KyHash::Compute("QueryPlayerInExtractBeam");
constexpr float kTwoPi = 6.28318530718f;

// Holds a critical section for a scope.
class CameraLockScope
{
public:
    explicit CameraLockScope(KyCriticalSection& lock) : m_lock(lock) { m_lock.Enter(); }
    // Leaving in the destructor matters because handlers return from inside the locked scope, as
    // the teleport and cinematic branches of HandleMessage do.
    ~CameraLockScope() { m_lock.Leave(); }
    CameraLockScope(const CameraLockScope&) = delete;
    CameraLockScope& operator=(const CameraLockScope&) = delete;

private:
    KyCriticalSection& m_lock;
};

int32_t CountPrincipal(const std::vector<KyCameraTargetEntry>& targets)
{
    int32_t count = 0;
    for (const KyCameraTargetEntry& target : targets)
        if (target.currentWeight >= 1.0f)
            ++count;
    return count;
}

}  // namespace

KY_DEFINE_TYPE_RECORD(KyGameplayCameraControllerV2Component, KyComponentBase::GetStaticType())

KyGameCameraManager* KyGameplayCameraControllerV2Component::CameraManager() const
{
    // A manager set on the component wins over the one of the running game. Callers must handle
    // null, the result when there is no game flow.
    if (m_cameras != nullptr)
        return m_cameras;
    IKyGameFlow* game = IKyGameFlow::Peek();
    return game != nullptr ? game->GetCameraManager() : nullptr;
}

KyGameplayCameraControllerV2Component::KyGameplayCameraControllerV2Component(int32_t priority)
    : KyComponentBase(priority)
{
}

KyGameplayCameraControllerV2Component::~KyGameplayCameraControllerV2Component() = default;

KyComponentBase* KyGameplayCameraControllerV2Component::Create()
{
    return new (std::nothrow) KyGameplayCameraControllerV2Component();
}

// Sets up in dependency order: the user manager and the settings must be in place before the
// RefreshCameraTargets call at the end, which returns early without m_users and takes the weight
// of remote players from the settings.
void KyGameplayCameraControllerV2Component::PostInitialize()
{
    m_users = KyGameServices::Get().m_userManager;
    m_targetsDirty.store(0);
    KyStringFixed<64> id;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kCtlMsgQueryLevelSettingsId);
        query.SetArgument<KyStringFixed<64>*>(&id);
        entities->SendMsgToSubscribers(query);
    }
    // Default-constructed settings stay in force when there is no camera manager or the lookup
    // finds nothing.
    m_currentSettings = KyGameplayCameraSettings();
    KyGameCameraManager* cameras = CameraManager();
    if (cameras != nullptr)
    {
        if (const KyGameplayCameraSettings* found = cameras->FindCameraSettings(id.IsEmpty() ? "default" : id.CStr()))
            m_currentSettings = *found;
        if (const KyCameraOrthographic* camera = cameras->GetCamera(KyGameCameraManager::kSlotGameplay))
            SetViewSize(camera->GetViewWidth(), camera->GetViewHeight());
    }
    m_desiredZoom = m_currentSettings.defaultZoom;
    m_groundHeight = m_currentSettings.maxGroundYUnits;
    m_cameraYLimit = m_currentSettings.maxGroundYUnits;
    m_state = CameraState{0.0f, 0.0f, m_currentSettings.defaultZoom, m_currentSettings.minZoom,
                          m_currentSettings.maxZoom, 0};
    RefreshCameraTargets();
}

void KyGameplayCameraControllerV2Component::RemoveEntity()
{
    m_targets.clear();
    KyComponentBase::RemoveEntity();
}

// Scales the weight of players and leaves other targets alone. With m_playerWeightScale at 0.5 a
// player of weight 1.0 counts as 0.5, so a requested target of weight 0.8 outweighs it and
// ComputeFramingPoint builds its box around that target instead.
float KyGameplayCameraControllerV2Component::EffectiveWeight(const KyCameraTargetEntry& target) const
{
    return target.isPlayer ? target.weight * m_playerWeightScale : target.weight;
}

// Advances the camera by one frame. The goal and framing steps read m_currentSettings and
// m_playerWeightScale, so both blends have to run before them, and m_state is written last because
// those steps measure against the previous frame's view.
void KyGameplayCameraControllerV2Component::Tick(float dt)
{
    // The snap request is taken and cleared at the start, so one request affects one Tick.
    const bool snap = m_snapRequested != 0;
    m_snapRequested = 0;
    UpdateGroundHeight(m_state.x, snap);
    if (m_settingsDuration > 0.0f)
    {
        m_settingsElapsed += dt;
        if (m_settingsElapsed >= m_settingsDuration)
        {
            // At the end the target settings are copied whole instead of blended with t = 1. This
            // also brings over fields that LerpSettings leaves out, such as the level bounds minX,
            // maxX, minY and maxY.
            m_currentSettings = m_settingsTo;
            ClearSettingsInterpolation();
        }
        else
            LerpSettings(m_settingsFrom, m_settingsTo, std::clamp(m_settingsElapsed / m_settingsDuration, 0.0f, 1.0f),
                         m_currentSettings);
    }
    if (m_weightScaleDuration > 0.0f)
    {
        m_weightScaleElapsed += dt;
        if (m_weightScaleElapsed >= m_weightScaleDuration)
        {
            m_playerWeightScale = m_weightScaleTo;
            m_weightScaleFrom = m_weightScaleTo = 1.0f;
            m_weightScaleElapsed = m_weightScaleDuration = 0.0f;
        }
        else
            m_playerWeightScale =
                m_weightScaleFrom + (m_weightScaleTo - m_weightScaleFrom) *
                                        std::clamp(m_weightScaleElapsed / m_weightScaleDuration, 0.0f, 1.0f);
    }
    // Held to the end of Tick so that the cinematic mode cannot change between choosing the goal
    // and ApplyToCameraState, which reads m_cinematic without locking. UpdateCinematic enters the
    // same lock again, so the lock must allow re-entry by its owner.
    CameraLockScope lock(m_cinematicLock);
    bool jumped = false;
    if (m_cinematic.mode == KyCinematicCameraData::kModeNone)
    {
        UpdateDownwardBias(dt);
        if (m_cinematicEnded)
        {
            // Gameplay framing resumes from where the cinematic left the camera.
            m_desiredX = m_cinematicX;
            m_desiredY = m_cinematicY;
            m_desiredZoom = m_cinematicZoom;
            m_cinematicEnded = 0;
        }
        // Weights come first because both the framing point and the zoom read currentWeight. A
        // jump of the position is passed on to the zoom, which is then computed outright instead
        // of moving 0.01 per call.
        UpdateTargetWeights();
        jumped = ComputeDesiredPosition(snap);
        ComputeDesiredZoom(snap || jumped);
    }
    else
        UpdateCinematic(dt, snap);
    ApplyToCameraState(dt, snap || jumped);
    m_timeSincePrincipalChange += dt;
}

// Blends settings through a table of member pointers; a new float setting has to be added there to
// be blended. Writing over m_currentSettings is fine during a blend because from and to are
// separate copies. At t = 0.25 a zoom going from 1.0 to 2.0 is 1.25.
void KyGameplayCameraControllerV2Component::LerpSettings(const KyGameplayCameraSettings& from,
                                                         const KyGameplayCameraSettings& to, float t,
                                                         KyGameplayCameraSettings& out)
{
    static constexpr float KyGameplayCameraSettings::* kBlended[] = {
        &KyGameplayCameraSettings::leftMarginFraction,
        &KyGameplayCameraSettings::rightMarginFraction,
        &KyGameplayCameraSettings::topMarginFraction,
        &KyGameplayCameraSettings::bottomMarginFraction,
        &KyGameplayCameraSettings::lookAbovePixels,
        &KyGameplayCameraSettings::maxDownwardBias,
        &KyGameplayCameraSettings::teleportDistanceThresholdUnits,
        &KyGameplayCameraSettings::maxYClampBufferPixels,
        &KyGameplayCameraSettings::defaultZoom,
        &KyGameplayCameraSettings::minZoom,
        &KyGameplayCameraSettings::maxZoom,
        &KyGameplayCameraSettings::innerZoomRectRightMarginFraction,
        &KyGameplayCameraSettings::outerZoomRectRightMarginFraction,
        &KyGameplayCameraSettings::innerZoomRectLeftMarginFraction,
        &KyGameplayCameraSettings::outerZoomRectLeftMarginFraction,
        &KyGameplayCameraSettings::innerZoomRectBottomMarginFraction,
        &KyGameplayCameraSettings::outerZoomRectBottomMarginFraction,
        &KyGameplayCameraSettings::innerZoomRectTopMarginFraction,
        &KyGameplayCameraSettings::outerZoomRectTopMarginFraction,
        &KyGameplayCameraSettings::maxYAdjustmentAtMinZoom,
        &KyGameplayCameraSettings::zoomInSpeedFactor,
        &KyGameplayCameraSettings::zoomOutSpeedFactor,
        &KyGameplayCameraSettings::offscreenRespawnTime,
        &KyGameplayCameraSettings::offscreenDropDownTime,
        &KyGameplayCameraSettings::playerLimitHorizontalBuffer,
        &KyGameplayCameraSettings::playerLimitTopBuffer,
        &KyGameplayCameraSettings::playerLimitBottomBuffer,
        &KyGameplayCameraSettings::playerLimitMaxHorizontalOverlap,
        &KyGameplayCameraSettings::playerGlowMinZoomFraction,
        &KyGameplayCameraSettings::playerGlowMaxZoomFraction,
        &KyGameplayCameraSettings::maxGroundYUnits,
    };
    out.tetherRemotePlayers = t >= 0.5f ? to.tetherRemotePlayers : from.tetherRemotePlayers;
    for (const auto field : kBlended)
        out.*field = from.*field + (to.*field - from.*field) * t;
}

void KyGameplayCameraControllerV2Component::ClearSettingsInterpolation()
{
    m_settingsFrom = KyGameplayCameraSettings();
    m_settingsTo = KyGameplayCameraSettings();
    m_settingsElapsed = 0.0f;
    m_settingsDuration = 0.0f;
}

// Rebuilds m_targets from scratch: player characters first, then the requested targets. Requested
// entries are copied as stored, so a rebuild also restarts their eased weights and escape latches.
void KyGameplayCameraControllerV2Component::RefreshCameraTargets()
{
    if (m_users == nullptr)
        return;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // Must be taken before the list is cleared. If the rebuild leaves fewer targets at full
    // weight, the timer reset below triples the jump distance for a moment, so a moderate shift of
    // the framing point is eased rather than cut.
    const int32_t before = CountPrincipal(m_targets);
    m_targets.clear();
    AddPlayerTargets(players.handles, players.count);
    {
        CameraLockScope lock(m_targetLock);
        m_targets.insert(m_targets.end(), m_requestedTargets.begin(), m_requestedTargets.end());
    }
    if (CountPrincipal(m_targets) < before)
        m_timeSincePrincipalChange = 0.0f;
}

// Adds the player characters that agree to be targets and have a usable user. It dereferences
// m_users without a test, so RefreshCameraTargets has to check it first.
void KyGameplayCameraControllerV2Component::AddPlayerTargets(const KyEntityHandle* players, int32_t count)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    for (int32_t i = 0; i < count; ++i)
    {
        const KyEntityHandle& handle = players[i];
        // Starts as true, so a character that does not answer the query is still a target.
        bool isTarget = true;
        if (entities != nullptr)
        {
            KyEntityMessage query(kCtlMsgQueryIsCameraTarget);
            query.SetArgument<bool*>(&isTarget);
            entities->SendMsg(handle, query);
        }
        if (!isTarget)
            continue;
        const KyGameUserBase* user = m_users->GetActiveGameUser(KyGameEntityUtils::GetPlayerIndex(handle));
        // A remote user plays through its network player and has no platform
        // user on this machine; a user with neither takes no part.
        if (user == nullptr || (!user->HasPlatformUser() && user->GetPeerId() == nullptr))
            continue;
        const bool local = user->GetPeerId() != nullptr ? user->IsNetPlayerLocal() : user->HasPlatformUser();
        if (!local && m_tetherRemotePlayers == 0)
            continue;
        KyCameraTargetEntry entry;
        entry.entity = handle;
        // The condition groups as (tether or local): those players get full weight, other remote
        // ones 0.2. With the drop-off below, a remote player 17.5 units from the centre is halfway
        // between 15 and 20 and ends at 0.1.
        entry.weight = entry.currentWeight = m_currentSettings.tetherRemotePlayers || local ? 1.0f : 0.2f;
        entry.dropOffStart = 15.0f;
        entry.dropOffEnd = 20.0f;
        entry.latchAllowed = 0;
        entry.isPlayer = 1;
        if (entities != nullptr)
        {
            bool inBeam = false;
            KyEntityHandle player = handle;
            KyEntityMessage beam(kCtlMsgQueryPlayerInExtractBeam);
            beam.SetArgument<KyEntityHandle*>(&player);
            beam.SetResult<bool*>(&inBeam);
            entities->SendMsgToSubscribers(beam);
            entry.inExtractBeam = inBeam ? 1 : 0;
        }
        m_targets.push_back(entry);
    }
}

// Takes over the requested list as well as the working one, because the next RefreshCameraTargets
// rebuilds m_targets from it.
void KyGameplayCameraControllerV2Component::CopyTargetsFrom(KyGameplayCameraControllerV2Component& other)
{
    m_targets = other.m_targets;
    CameraLockScope otherLock(other.m_targetLock);
    CameraLockScope lock(m_targetLock);
    m_requestedTargets = other.m_requestedTargets;
}

// Applies settings at once. A running blend has to be cleared, or the next Tick would overwrite
// them with blended values. A changed tether flag alters the weight of remote players, so the
// targets are marked for a rebuild.
void KyGameplayCameraControllerV2Component::SetSettings(const KyGameplayCameraSettings& settings)
{
    ClearSettingsInterpolation();
    if (settings.tetherRemotePlayers != m_currentSettings.tetherRemotePlayers)
        m_targetsDirty.store(1);
    m_currentSettings = settings;
    UpdateGroundHeight(m_state.x, true);
}

void KyGameplayCameraControllerV2Component::SetCameraState(const CameraState& state)
{
    m_state = state;
    UpdateGroundHeight(m_state.x, true);
}

bool KyGameplayCameraControllerV2Component::IsCinematicActive()
{
    CameraLockScope lock(m_cinematicLock);
    return m_cinematic.mode != KyCinematicCameraData::kModeNone;
}

// Dispatches by id. Several messages use the result slot as a second input: the teleport's y, the
// add flag of RequestSetCameraTarget, the shake magnitude and the blend durations. Ids not matched
// here go to the base class.
int32_t KyGameplayCameraControllerV2Component::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kCtlMsgInformUserJoined || id == kCtlMsgInformPlayerCharacterCreated)
    {
        RefreshCameraTargets();
        return kMsgResultHandled;
    }
    if (id == kCtlMsgInformUserLeaving)
    {
        // The rebuild can still find the leaving user active and add its character again, so that
        // target is removed by hand afterwards.
        RefreshCameraTargets();
        const KyGameUserBase* leaving = message.GetArgument<KyGameUserBase*>();
        if (m_users == nullptr || leaving == nullptr)
            return kMsgResultHandled;
        for (auto it = m_targets.begin(); it != m_targets.end(); ++it)
        {
            const int32_t index = KyGameEntityUtils::GetPlayerIndex(it->entity);
            if (index >= 0 && m_users->GetActiveGameUser(index) == leaving)
            {
                // The refresh compared its counts before this erase, so the loss of a full-weight
                // target has to be noted here too.
                if (it->currentWeight >= 1.0f)
                    m_timeSincePrincipalChange = 0.0f;
                m_targets.erase(it);
                break;
            }
        }
        return kMsgResultHandled;
    }
    if (id == kCtlMsgRequestRefreshCameraTargets)
    {
        // This marks the list and leaves the rebuild to HandlePostTick, so many requests in one
        // frame cost one rebuild.
        m_targetsDirty.store(1);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kCtlMsgPostTick || id == kCtlMsgForcePostTickCamera)
    {
        HandlePostTick();
        return kMsgResultHandled;
    }
    if (id == kCtlMsgTeleportCamera)
    {
        CameraLockScope lock(m_teleportLock);
        m_teleportX = message.GetArgument<float>();
        m_teleportY = message.GetResult<float>();
        m_teleportPending = 1;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kCtlMsgRequestSetCameraTarget)
    {
        if (const KyCameraTargetData* data = message.GetArgument<KyCameraTargetData*>())
            HandleSetCameraTarget(*data, message.GetResult<bool>());
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kCtlMsgQueryGameplayCameraState)
    {
        if (KyGameplayCameraState* state = message.GetArgument<KyGameplayCameraState*>())
            state->zoomFraction = m_zoomFraction;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kCtlMsgRequestCinematicCamera)
    {
        CameraLockScope lock(m_cinematicLock);
        if (const KyCinematicCameraData* data = message.GetArgument<KyCinematicCameraData*>())
        {
            // Has to be tested before the request is overwritten. The flag tells Tick to start the
            // gameplay goal from the last cinematic position and zoom.
            if (data->mode == KyCinematicCameraData::kModeNone && m_cinematic.mode != KyCinematicCameraData::kModeNone)
                m_cinematicEnded = 1;
            m_cinematic = *data;
        }
        if (bool* answer = message.GetResult<bool*>())
            *answer = true;
        return kMsgResultHandled;
    }
    if (id == kCtlMsgQueryEffectiveMaxGroundY)
    {
        message.SetArgument<float>(m_cameraYLimit);
        return kMsgResultHandled;
    }
    if (id == kCtlMsgEnableTether)
    {
        const uint8_t tether = message.GetArgument<bool>() ? 1 : 0;
        if (tether != m_tetherRemotePlayers)
        {
            m_tetherRemotePlayers = tether;
            m_targetsDirty.store(1);
        }
        return kMsgResultHandled;
    }
    if (id == kCtlMsgQueryCurrentSettings)
    {
        if (KyGameplayCameraSettings* out = message.GetArgument<KyGameplayCameraSettings*>())
            *out = m_currentSettings;
        return kMsgResultHandled;
    }
    if (id == kCtlMsgRequestSnap)
    {
        m_snapRequested = 1;
        // With a true argument the snap happens now, with a zero time step that does not advance
        // the timers; otherwise it waits for the next Tick.
        if (message.GetArgument<bool>())
            Tick(0.0f);
        return kMsgResultHandled;
    }
    if (id == kCtlMsgShakeCamera)
    {
        m_shakeRemaining = m_shakeDuration = message.GetArgument<float>();
        m_shakeMagnitude = message.GetResult<float>();
        return kMsgResultHandled;
    }
    if (id == kCtlMsgEnteredExtractBeam || id == kCtlMsgExitedExtractBeam)
    {
        if (const KyEntityHandle* handle = message.GetArgument<KyEntityHandle*>())
            for (KyCameraTargetEntry& target : m_targets)
                if (target.entity.GetIndex() == handle->GetIndex())
                    target.inExtractBeam = id == kCtlMsgEnteredExtractBeam ? 1 : 0;
        return kMsgResultHandled;
    }
    if (id == kCtlMsgRequestCameraSettings)
    {
        InterpolateSettingsFromCurrent(message.GetArgument<const char*>(), message.GetResult<float>());
        return kMsgResultHandled;
    }
    if (id == kCtlMsgRequestPlayerWeightScale)
    {
        const float scale = message.GetArgument<float>();
        const float duration = message.GetResult<float>();
        // The negated comparison also sends a NaN duration down the immediate path, along with
        // zero and negative ones.
        if (!(duration > 0.0f))
            m_playerWeightScale = scale;
        else
        {
            m_weightScaleFrom = m_playerWeightScale;
            m_weightScaleTo = scale;
            m_weightScaleElapsed = 0.0f;
            m_weightScaleDuration = duration;
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyGameplayCameraControllerV2Component::HandlePostTick()
{
    // The exchange clears the flag before the rebuild, so a request that comes in during it marks
    // the list again for the next post tick.
    if (m_targetsDirty.exchange(0) != 0)
        RefreshCameraTargets();
    float zoom = m_state.zoom;
    {
        CameraLockScope lock(m_teleportLock);
        if (m_teleportPending)
        {
            m_teleportPending = 0;
            // There are 96 pixels to a world unit, so 192 pixels of look give 2 units. y grows
            // downward, so subtracting places the camera above the target point.
            const float look = m_currentSettings.lookAbovePixels / 96.0f;
            m_state.x = m_teleportX;
            m_state.y = m_teleportY - look;
            m_state.zoom = m_desiredZoom;
            m_state.minZoom = m_currentSettings.minZoom;
            m_state.maxZoom = m_currentSettings.maxZoom;
            // The goal moves along with the state; otherwise the next Tick would pull the camera
            // back toward its old goal.
            m_desiredX = m_teleportX;
            m_desiredY = m_teleportY - look;
            zoom = m_desiredZoom;
        }
    }
    // Maps the zoom to 0 at minZoom and 1 at maxZoom: with limits 0.5 and 1.5, a zoom of 0.75
    // gives 0.25.
    const float range = m_currentSettings.maxZoom - m_currentSettings.minZoom;
    // Equal zoom limits leave no range to place the zoom in: the zoom is at its limit.
    m_zoomFraction = range > 0.0f ? std::clamp((zoom - m_currentSettings.minZoom) / range, 0.0f, 1.0f) : 1.0f;
}

void KyGameplayCameraControllerV2Component::HandleSetCameraTarget(const KyCameraTargetData& data, bool add)
{
    CameraLockScope lock(m_targetLock);
    // Entities are matched by handle index. Adding one that is already listed changes nothing, so
    // new weights or offsets need a remove first.
    auto found = std::find_if(m_requestedTargets.begin(), m_requestedTargets.end(),
                              [&](const KyCameraTargetEntry& entry)
                              { return entry.entity.GetIndex() == data.entity.GetIndex(); });
    if (add)
    {
        if (found != m_requestedTargets.end())
            return;
        KyCameraTargetEntry entry;
        entry.entity = data.entity;
        entry.offsetX = data.offsetX;
        entry.offsetY = data.offsetY;
        entry.weight = data.weight;
        entry.dropOffStart = data.dropOffStart;
        entry.dropOffEnd = data.dropOffEnd;
        entry.latchAllowed = data.latchAllowed;
        entry.smooth = data.smooth;
        entry.presence = data.presence;
        // A smooth target starts at zero and is eased up by UpdateTargetWeights. This shows for
        // weights below 1.0, since that method sets heavier ones to full at once.
        entry.currentWeight = data.smooth ? 0.0f : data.weight;
        m_requestedTargets.push_back(entry);
        m_targetsDirty.store(1);
    }
    else if (found != m_requestedTargets.end())
    {
        m_requestedTargets.erase(found);
        m_targetsDirty.store(1);
    }
}

// Blends to the named settings, starting from the current values even in the middle of another
// blend. An unknown id is logged and leaves both the settings and a running blend untouched.
void KyGameplayCameraControllerV2Component::InterpolateSettingsFromCurrent(const char* id, float duration)
{
    KyGameCameraManager* cameras = CameraManager();
    if (cameras == nullptr)
        return;
    const KyGameplayCameraSettings* found = cameras->FindCameraSettings(id != nullptr ? id : "");
    if (found == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameplayCameraControllerV2Component::InterpolateSettingsFromCurrent",
              "Failed to find camera settings id %s", id != nullptr ? id : "");
        return;
    }
    if (!(duration > 0.0f))
    {
        m_currentSettings = *found;
        ClearSettingsInterpolation();
        return;
    }
    m_settingsFrom = m_currentSettings;
    m_settingsTo = *found;
    m_settingsElapsed = 0.0f;
    m_settingsDuration = duration;
}

// Works out the cinematic position and zoom for this frame and leaves m_state alone;
// ApplyToCameraState copies the result. When the entity to follow no longer resolves, the result
// falls back to the origin with zoom 1.
void KyGameplayCameraControllerV2Component::UpdateCinematic(float dt, bool snap)
{
    CameraLockScope lock(m_cinematicLock);
    const KyCinematicCameraData& request = m_cinematic;
    auto entityPosition = [&](float& x, float& y) -> bool
    {
        KyEntity* entity = request.entity.Get();
        if (entity == nullptr)
            return false;
        x = entity->GetPosition().x + request.x;
        y = entity->GetPosition().y + request.y;
        return true;
    };
    switch (request.mode)
    {
    case KyCinematicCameraData::kModeNone:
        m_cinematicX = m_cinematicY = 0.0f;
        m_cinematicZoom = 1.0f;
        break;
    case KyCinematicCameraData::kModeMoveToEntity:
    case KyCinematicCameraData::kModeMoveToPoint:
    {
        float goalX = request.x;
        float goalY = request.y;
        if (request.mode == KyCinematicCameraData::kModeMoveToEntity && !entityPosition(goalX, goalY))
        {
            m_cinematicX = m_cinematicY = 0.0f;
            m_cinematicZoom = 1.0f;
            break;
        }
        const float dx = goalX - m_state.x;
        const float dy = goalY - m_state.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // The move covers at most speed times dt: 10 units away, at speed 6 and a step of 0.5
        // seconds, it goes 3 units. Once the rest is no longer than the step it lands on the goal,
        // which avoids overshoot and a division by a zero distance.
        const float step = request.speed * dt;
        if (!snap && distance > step)
        {
            m_cinematicX = m_state.x + dx / distance * step;
            m_cinematicY = m_state.y + dy / distance * step;
        }
        else
        {
            m_cinematicX = goalX;
            m_cinematicY = goalY;
        }
        const float zoomGoal = request.zoom > 0.0f ? request.zoom : m_currentSettings.defaultZoom;
        // The blend is a share per call and does not depend on dt: with the default 0.2, a zoom of
        // 1.0 heading for 2.0 becomes 1.2 and then 1.36.
        const float blend = request.zoomBlend > 0.0f ? request.zoomBlend : 0.2f;
        m_cinematicZoom = snap ? zoomGoal : m_state.zoom + (zoomGoal - m_state.zoom) * blend;
        if (m_cinematicZoom > 0.0f)
            m_cinematicY = std::min(m_cinematicY, ComputeCameraYLimit(goalY, m_cinematicZoom));
        break;
    }
    case KyCinematicCameraData::kModeCutToEntity:
        if (!entityPosition(m_cinematicX, m_cinematicY))
        {
            m_cinematicX = m_cinematicY = 0.0f;
            m_cinematicZoom = 1.0f;
            break;
        }
        m_cinematicZoom = m_state.zoom;
        break;
    case KyCinematicCameraData::kModeCutToPoint:
        m_cinematicX = request.x;
        m_cinematicY = request.y;
        m_cinematicZoom = m_state.zoom;
        break;
    case KyCinematicCameraData::kModeHold:
        m_cinematicX = m_state.x;
        m_cinematicY = m_state.y;
        m_cinematicZoom = m_state.zoom;
        break;
    default:
        break;
    }
}

// Moves m_state toward the goal, or onto it for a snap or a large distance. The caller must hold
// m_cinematicLock, as Tick does.
void KyGameplayCameraControllerV2Component::ApplyToCameraState(float dt, bool snap)
{
    const KyGameplayCameraSettings& settings = m_currentSettings;
    const float dx = m_desiredX - m_state.x;
    const float dy = m_desiredY - m_state.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Right after a full-weight target is lost the threshold is three times the setting, and it
    // shrinks back over a second: for 10 units it is 30 at first, 20 after half a second and 10
    // from one second on.
    const float threshold =
        (std::clamp(1.0f - m_timeSincePrincipalChange, 0.0f, 1.0f) * 2.0f + 1.0f) * settings.teleportDistanceThresholdUnits;
    float x = 0.0f;
    float y = 0.0f;
    if (snap || distance > threshold)
    {
        x = m_desiredX;
        y = m_desiredY;
        m_state.jumped = 1;
    }
    else
    {
        m_state.jumped = 0;
        // The shares are per call, not per second: a gap of 2 units closes by 0.2 horizontally and
        // by 1.0 vertically.
        x = m_state.x + dx * 0.1f;
        y = m_state.y + dy * 0.5f;
    }
    if (m_shakeRemaining > 0.0f && m_shakeDuration > 0.0f)
    {
        const float angle = KyRandNonDetNumManager::GetInstance()->RandRange(0.0f, kTwoPi);
        // Strength fades linearly: magnitude 0.5 with 1 of 2 seconds left gives 0.25 units in a
        // random direction. The timer also runs during a cinematic, where the offset itself is
        // discarded below.
        const float amplitude = m_shakeRemaining / m_shakeDuration * m_shakeMagnitude;
        x += std::cos(angle) * amplitude;
        y += std::sin(angle) * amplitude;
        m_shakeRemaining -= dt;
    }
    const float speed = m_desiredZoom > m_state.zoom ? settings.zoomInSpeedFactor : settings.zoomOutSpeedFactor;
    float zoom = snap ? m_desiredZoom : m_state.zoom + (m_desiredZoom - m_state.zoom) * speed;
    m_state.minZoom = settings.minZoom;
    m_state.maxZoom = settings.maxZoom;
    if (m_cinematic.mode != KyCinematicCameraData::kModeNone)
    {
        x = m_cinematicX;
        y = m_cinematicY;
        zoom = m_cinematicZoom;
        m_desiredX = x;
        m_desiredY = y;
    }
    m_state.x = x;
    m_state.y = y;
    // Written without std::clamp, whose behaviour is undefined if minZoom exceeds maxZoom.
    // Cinematic zooms pass through these limits too.
    m_state.zoom = zoom < settings.minZoom ? settings.minZoom : std::min(zoom, settings.maxZoom);
}
