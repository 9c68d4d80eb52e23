/*
 * Drives the gameplay camera from two controllers held in slots 0 and 1, each with a weight: -1
 * means inactive, 0 to 1 is its share of the picture. Messages reach HandleMessage, which passes
 * them to the active controllers, lets the dominant one answer queries, or starts a change of
 * slot. A change copies targets, settings and view into the idle controller, then either swaps the
 * weights at once or records a fade. PostTick advances that fade and lets the controllers work;
 * Tick then turns their states into one weighted average for the camera. PostInitialize must have
 * created the controllers before any of this has an effect.
 */
#include "game/level/camera/KyGameplayCameraCoordinatorComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"

namespace
{
constexpr uint32_t kCoordMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kCoordMsgTeleportCamera = KyHash::Compute("TeleportCamera");
constexpr uint32_t kCoordMsgRequestSnap = KyHash::Compute("RequestSnapCameraToTargetPos");
constexpr uint32_t kCoordMsgQueryCurrentSettings = KyHash::Compute("QueryCurrentLevelGameplayCameraSettings");
constexpr uint32_t kCoordMsgQueryCameraState = KyHash::Compute("QueryGameplayCameraState");
constexpr uint32_t kCoordMsgQueryMaxGroundY = KyHash::Compute("QueryEffectiveMaxGroundY");
constexpr uint32_t kCoordMsgBlendToCamera = KyHash::Compute("RequestBlendToCamera");
constexpr uint32_t kCoordMsgCinematic = KyHash::Compute("RequestCinematicCamera");
// This id and the player weight scale below are only sent from here, never received, so neither is
// in the subscription table.
constexpr uint32_t kCoordMsgSettingsChanged = KyHash::Compute("InformGameplayCameraSettingsChanged");
constexpr uint32_t kCoordMsgPlayerWeightScale = KyHash::Compute("RequestCameraPlayerWeightScale");

// Passed to the controller of every active slot.
constexpr uint32_t kCoordPassedToAll[] = {
    KyHash::Compute("InformUserJoined"),
    KyHash::Compute("InformPlayerCharacterCreated"),
    KyHash::Compute("InformUserLeaving"),
    KyHash::Compute("RequestRefreshCameraTargets"),
    KyHash::Compute("RequestSetCameraTarget"),
    KyHash::Compute("RequestGameplayCameraEnableTetherRemotePlayers"),
    KyHash::Compute("ForcePostTickCamera"),
    KyHash::Compute("ShakeCamera"),
    KyHash::Compute("InformPlayerEnteredExtractBeam"),
    KyHash::Compute("InformPlayerExitedExtractBeam"),
    // The story's gameplay camera asks for other settings: each active
    // controller changes to them, at once or over the given time.
    KyHash::Compute("RequestCameraSettings"),
};

// The 19 messages the owner entity subscribes to.
constexpr uint32_t kCoordSubscriptions[] = {
    kCoordMsgPostTick,
    KyHash::Compute("InformUserJoined"),
    KyHash::Compute("InformPlayerCharacterCreated"),
    KyHash::Compute("InformUserLeaving"),
    KyHash::Compute("RequestRefreshCameraTargets"),
    kCoordMsgTeleportCamera,
    KyHash::Compute("RequestSetCameraTarget"),
    kCoordMsgQueryCameraState,
    kCoordMsgCinematic,
    kCoordMsgQueryMaxGroundY,
    KyHash::Compute("RequestGameplayCameraEnableTetherRemotePlayers"),
    KyHash::Compute("ForcePostTickCamera"),
    kCoordMsgQueryCurrentSettings,
    kCoordMsgRequestSnap,
    KyHash::Compute("ShakeCamera"),
    KyHash::Compute("InformPlayerEnteredExtractBeam"),
    KyHash::Compute("InformPlayerExitedExtractBeam"),
    kCoordMsgBlendToCamera,
    KyHash::Compute("RequestCameraSettings"),
};
// Stops the build when an entry is added or dropped without the count being revisited. An id that
// is handled but not listed here gets no subscription from this component.
static_assert(sizeof(kCoordSubscriptions) / sizeof(kCoordSubscriptions[0]) == 19);

// Used by the cosine ease of the cross-fade, where half a turn takes the weight from 0 to 1.
constexpr float kCoordPi = 3.14159265359f;

// Tells a controller that its cinematic is over.
void EndControllerCinematic(KyGameplayCameraControllerV2Component* controller)
{
    // The message goes straight to the controller rather than through the coordinator's own
    // handler, which would treat it as a request to fade back. Both the data and the answer live
    // on this stack frame, so they are valid only during the call.
    if (controller == nullptr)
        return;
    KyCinematicCameraData none;
    bool answer = false;
    KyEntityMessage end(kCoordMsgCinematic);
    end.SetArgument<KyCinematicCameraData*>(&none);
    end.SetResult<bool*>(&answer);
    controller->HandleMessage(end);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyGameplayCameraCoordinatorComponent, KyComponentBase::GetStaticType())

KyGameplayCameraCoordinatorComponent::KyGameplayCameraCoordinatorComponent(int32_t priority)
    : KyComponentBase(priority)
{
}

KyGameplayCameraCoordinatorComponent::~KyGameplayCameraCoordinatorComponent()
{
    // Does nothing when RemoveEntity has already unsubscribed, since m_subscribed is then 0.
    SubscribeMessages(false);
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        delete m_controllers[slot];
        m_controllers[slot] = nullptr;
        m_weights[slot] = -1.0f;
    }
}

KyComponentBase* KyGameplayCameraCoordinatorComponent::Create()
{
    return new (std::nothrow) KyGameplayCameraCoordinatorComponent();
}

// Subscribes or unsubscribes the owner entity for the whole table at once. m_subscribed makes
// repeated calls harmless: asking for the state already in force returns early, so no id is
// registered twice.
void KyGameplayCameraCoordinatorComponent::SubscribeMessages(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || (subscribe == (m_subscribed != 0)))
        return;
    // Returns without setting m_subscribed, so a later call with a valid entity can still
    // subscribe.
    if (subscribe && !GetEntityHandle().IsValid())
        return;
    for (uint32_t id : kCoordSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    }
    m_subscribed = subscribe ? 1 : 0;
}

void KyGameplayCameraCoordinatorComponent::PostInitialize()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        // Controllers that already exist are kept, so a second initialisation does not leak them.
        // A failed allocation leaves the slot null, which the slot checks treat as inactive.
        if (m_controllers[slot] == nullptr)
            m_controllers[slot] = new (std::nothrow) KyGameplayCameraControllerV2Component();
        if (m_controllers[slot] != nullptr)
        {
            // The entity and the camera manager have to be in place before the controller's own
            // PostInitialize runs.
            m_controllers[slot]->SetEntity(GetEntityHandle());
            m_controllers[slot]->SetCameraManager(m_cameras);
            m_controllers[slot]->PostInitialize();
        }
    }
    // Slot 0 starts with the whole picture and slot 1 idle; the first blend or cinematic brings
    // slot 1 in.
    m_weights[0] = 1.0f;
    m_weights[1] = -1.0f;
    SubscribeMessages(true);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        if (m_controllers[0] != nullptr)
        {
            // Listeners receive a pointer to this local copy, so they must take what they need
            // before the send returns.
            KyGameplayCameraSettings settings = m_controllers[0]->GetCurrentSettings();
            KyEntityMessage changed(kCoordMsgSettingsChanged);
            changed.SetArgument<KyGameplayCameraSettings*>(&settings);
            entities->SendMsgToSubscribers(changed);
        }
    // Listeners made later in the level's creation hear it again at the first PostTick.
    m_settingsChanged = 1;
}

void KyGameplayCameraCoordinatorComponent::RemoveEntity()
{
    // Unsubscribing comes first, while the entity handle is still the one subscribed with and
    // before the controllers that messages are passed to are deleted.
    SubscribeMessages(false);
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_controllers[slot] != nullptr)
            m_controllers[slot]->RemoveEntity();
        delete m_controllers[slot];
        m_controllers[slot] = nullptr;
        m_weights[slot] = -1.0f;
    }
    KyComponentBase::RemoveEntity();
}

void KyGameplayCameraCoordinatorComponent::RefreshCameraTargets()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (IsSlotActive(slot))
            m_controllers[slot]->RefreshCameraTargets();
}

void KyGameplayCameraCoordinatorComponent::FinishCameraBlends()
{
    if (m_blendDuration > 0.0f && m_blendFrom >= 0 && m_blendTo >= 0)
        FinishBlend();
}

// Picks the active slot with the larger weight. Equal weights go to slot 0, so at 0.5 and 0.5 the
// answer is 0; slot 1 wins a tie in no case, but is chosen when slot 0 is inactive.
int32_t KyGameplayCameraCoordinatorComponent::GetDominantSlot() const
{
    const bool first = m_controllers[0] != nullptr && m_weights[0] > -1.0f;
    if (m_controllers[1] != nullptr && m_weights[1] > -1.0f && (!first || m_weights[1] > m_weights[0]))
        return 1;
    return first ? 0 : -1;
}

void KyGameplayCameraCoordinatorComponent::PassToActive(KyEntityMessage& message)
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (IsSlotActive(slot))
            m_controllers[slot]->HandleMessage(message);
}

void KyGameplayCameraCoordinatorComponent::Tick(float dt)
{
    // Controllers update first, so the blend below reads this tick's states and not the previous
    // ones.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (IsSlotActive(slot))
            m_controllers[slot]->Tick(dt);
    ApplyBlendedCamera();
}

// Writes the weighted average of the active controllers' states to the gameplay camera. With
// weights 0.25 and 0.75 and x at 10 and 20, the sum is 17.5 and the total 1, so the camera goes to
// x 17.5.
void KyGameplayCameraCoordinatorComponent::ApplyBlendedCamera()
{
    float x = 0.0f, y = 0.0f, zoom = 0.0f, minZoom = 0.0f, maxZoom = 0.0f, total = 0.0f;
    bool jumped = false;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (!IsSlotActive(slot))
            continue;
        const float w = m_weights[slot];
        const KyGameplayCameraControllerV2Component::CameraState& state = m_controllers[slot]->GetCameraState();
        x += w * state.x;
        y += w * state.y;
        zoom += w * state.zoom;
        minZoom += w * state.minZoom;
        maxZoom += w * state.maxZoom;
        total += w;
        // One jumping controller is enough to mark the whole result as a jump, even if its weight
        // is small.
        jumped = jumped || state.jumped != 0;
    }
    KyCameraOrthographic* camera =
        m_cameras != nullptr ? m_cameras->GetCamera(KyGameCameraManager::kSlotGameplay) : nullptr;
    // Guards the divisions below: with no active slot, or a single one at weight 0, the camera
    // keeps its last values. The negated test also turns away a NaN total.
    if (camera == nullptr || !(total > 0.0f))
        return;
    camera->SetDirty();
    camera->SetPosition(x / total, y / total);
    camera->SetZoomRange(minZoom / total, maxZoom / total);
    camera->SetZoom(zoom / total);
    if (jumped)
        camera->ClearInterpolation();
}

int32_t KyGameplayCameraCoordinatorComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kCoordMsgPostTick)
    {
        // For this message the result slot carries an input, the covered flag, which holds a
        // running fade still.
        HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    }
    for (uint32_t passed : kCoordPassedToAll)
        if (id == passed)
        {
            PassToActive(message);
            return kMsgResultHandled;
        }
    if (id == kCoordMsgTeleportCamera)
    {
        // The controllers get the teleport before the flag is raised, so a PostTick that sees the
        // flag finds the request already delivered to them.
        PassToActive(message);
        m_lock.Enter();
        m_snapNow = 1;
        m_lock.Leave();
        return kMsgResultHandled;
    }
    if (id == kCoordMsgRequestSnap)
    {
        HandleSnapCameraToTargetPos(message);
        return kMsgResultHandled;
    }
    if (id == kCoordMsgQueryCurrentSettings || id == kCoordMsgQueryCameraState || id == kCoordMsgQueryMaxGroundY)
    {
        // One controller answers, since two active ones during a fade would overwrite each other's
        // result. The return value still comes from the base class.
        const int32_t dominant = GetDominantSlot();
        if (dominant >= 0)
            m_controllers[dominant]->HandleMessage(message);
        return KyComponentBase::HandleMessage(message);
    }
    // The result slot brings in the blend time in seconds; 0 asks for an immediate switch.
    if (id == kCoordMsgBlendToCamera)
        return HandleRequestBlendToCameraMessage(message.GetArgument<KyBlendToCameraData*>(), message.GetResult<float>());
    if (id == kCoordMsgCinematic)
        return HandleRequestCinematicCameraMessage(message.GetArgument<KyCinematicCameraData*>(),
                                                   message.GetResult<bool*>());
    return KyComponentBase::HandleMessage(message);
}

// Runs in a fixed order: announce settings if due, advance the fade, pass PostTick on, then apply
// a pending snap. Weights change before the message is passed, so a slot entering the fade gets
// its PostTick in the same call and one that has just left gets none.
void KyGameplayCameraCoordinatorComponent::HandlePostTick(float dt, bool covered)
{
    if (m_settingsChanged)
    {
        const int32_t dominant = GetDominantSlot();
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        if (dominant >= 0 && entities != nullptr)
        {
            KyGameplayCameraSettings settings = m_controllers[dominant]->GetCurrentSettings();
            KyEntityMessage changed(kCoordMsgSettingsChanged);
            changed.SetArgument<KyGameplayCameraSettings*>(&settings);
            entities->SendMsgToSubscribers(changed);
        }
        // Cleared even when there was nobody to announce for, so the announcement is tried once
        // only.
        m_settingsChanged = 0;
    }
    // While covered, the elapsed time stands still and the fade resumes where it stopped.
    if (!covered && m_blendDuration > 0.0f && m_blendFrom >= 0 && m_blendTo >= 0)
    {
        m_blendElapsed += dt;
        if (m_blendElapsed >= m_blendDuration)
            FinishBlend();
        else
        {
            // Ease in, ease out.
            const float s =
                std::clamp((1.0f - std::cos(kCoordPi * m_blendElapsed / m_blendDuration)) * 0.5f, 0.0f, 1.0f);
            // The two weights add up to 1. For a 2 second fade at 0.5 seconds, the cosine of a
            // quarter of pi is about 0.707, so s is about 0.146 and the source keeps 0.854; at 1
            // second both are 0.5.
            m_weights[m_blendFrom] = 1.0f - s;
            m_weights[m_blendTo] = s;
        }
    }
    KyEntityMessage postTick(kCoordMsgPostTick);
    postTick.SetArgument<float>(dt);
    postTick.SetResult<bool>(covered);
    PassToActive(postTick);
    // The lock guards m_snapNow, which the teleport message sets. The camera is written here,
    // after the controllers' PostTick, instead of waiting for the next Tick.
    m_lock.Enter();
    if (m_snapNow)
    {
        ApplyBlendedCamera();
        m_snapNow = 0;
    }
    m_lock.Leave();
}

// Needs a valid blend pair, so callers check m_blendFrom and m_blendTo first. The indices are
// copied out because ResetBlend sets them to -1.
void KyGameplayCameraCoordinatorComponent::FinishBlend()
{
    const int32_t from = m_blendFrom;
    const int32_t to = m_blendTo;
    m_weights[from] = -1.0f;
    m_weights[to] = 1.0f;
    EndControllerCinematic(m_controllers[from]);
    ResetBlend();
}

// Only records the fade. The weights stay as they are until the next uncovered PostTick, so the
// target slot is not active before then.
void KyGameplayCameraCoordinatorComponent::StartBlend(int32_t from, int32_t to, float duration)
{
    m_blendElapsed = 0.0f;
    m_blendDuration = duration;
    m_blendFrom = from;
    m_blendTo = to;
}

void KyGameplayCameraCoordinatorComponent::ResetBlend()
{
    m_blendElapsed = 0.0f;
    m_blendDuration = 0.0f;
    m_blendFrom = -1;
    m_blendTo = -1;
}

// Moves the whole weight at once and drops any running fade, which would otherwise overwrite these
// weights at the next PostTick.
void KyGameplayCameraCoordinatorComponent::SwitchSlots(int32_t from, int32_t to)
{
    m_weights[from] = -1.0f;
    m_weights[to] = 1.0f;
    ResetBlend();
}

// Seeds a controller with what the camera shows now, so a fade or switch to it begins from the
// visible picture. Without a camera the controller keeps its own state.
void KyGameplayCameraCoordinatorComponent::StartFromCameraView(KyGameplayCameraControllerV2Component* controller)
{
    const KyCameraOrthographic* camera =
        m_cameras != nullptr ? m_cameras->GetCamera(KyGameCameraManager::kSlotGameplay) : nullptr;
    if (camera == nullptr || controller == nullptr)
        return;
    KyGameplayCameraControllerV2Component::CameraState state;
    state.x = camera->GetPositionX();
    state.y = camera->GetPositionY();
    state.zoom = camera->GetZoom();
    state.minZoom = camera->GetMinZoom();
    state.maxZoom = camera->GetMaxZoom();
    state.jumped = 0;
    controller->SetCameraState(state);
}

// Prepares the idle controller with the requested settings and moves the picture to it. Returns 1
// when the change was started and 0 when a controller, the data, the camera manager or the
// settings id is missing; in those cases no weight or fade is touched.
int32_t KyGameplayCameraCoordinatorComponent::HandleRequestBlendToCameraMessage(const KyBlendToCameraData* data,
                                                                                float duration)
{
    const int32_t source = m_weights[1] > m_weights[0] ? 1 : 0;
    const int32_t target = 1 - source;
    KyGameplayCameraControllerV2Component* to = m_controllers[target];
    KyGameplayCameraControllerV2Component* from = m_controllers[source];
    if (to == nullptr || from == nullptr || data == nullptr)
        return 0;
    to->CopyTargetsFrom(*from);
    if (m_cameras == nullptr)
        return 0;
    const KyGameplayCameraSettings* settings = m_cameras->FindCameraSettings(data->settingsId.CStr());
    if (settings == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameplayCameraCoordinatorComponent::HandleRequestBlendToCameraMessage",
              "Failed to find camera settings id %s", data->settingsId.CStr());
        return 0;
    }
    to->SetSettings(*settings);
    // A negative scale means the request leaves the player weights alone.
    if (data->playerWeightScale >= 0.0f)
    {
        KyEntityMessage scale(kCoordMsgPlayerWeightScale);
        scale.SetArgument<float>(data->playerWeightScale);
        scale.SetResult<float>(0.0f);
        to->HandleMessage(scale);
    }
    StartFromCameraView(to);
    if (duration != 0.0f)
        StartBlend(source, target, duration);
    else
        SwitchSlots(source, target);
    return 1;
}

// Starts a cinematic on the idle controller, or with kModeNone leads the picture back to the other
// one. Returns 1 on every path, so the return value does not tell whether a cinematic started.
int32_t KyGameplayCameraCoordinatorComponent::HandleRequestCinematicCameraMessage(KyCinematicCameraData* data,
                                                                                  bool* answer)
{
    if (data == nullptr)
        return 1;
    const bool blending = m_blendDuration > 0.0f && m_blendFrom >= 0 && m_blendTo >= 0;
    if (data->mode == KyCinematicCameraData::kModeNone)
    {
        int32_t cinematic = -1;
        // A controller already fading out is passed over. A second end request during the way back
        // therefore logs the warning and does not restart the fade.
        for (int32_t slot = 0; slot < kSlotCount && cinematic < 0; ++slot)
            if (m_controllers[slot] != nullptr && m_controllers[slot]->IsCinematicActive() &&
                !(blending && m_blendFrom == slot))
                cinematic = slot;
        if (cinematic < 0)
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyGameplayCameraCoordinatorComponent::HandleRequestCinematicCameraMessage",
                  "Failed to find cinematic camera controller");
            return 1;
        }
        const int32_t other = 1 - cinematic;
        // The other controller may have missed target changes while it was inactive, so it takes
        // over the current targets before it is shown again.
        if (m_controllers[other] != nullptr)
            m_controllers[other]->CopyTargetsFrom(*m_controllers[cinematic]);
        // On this path the cinematic is ended by FinishBlend, once the fade is complete, so the
        // move remains in place while it fades out.
        if (data->blendTime != 0.0f)
            StartBlend(cinematic, other, 1.0f);  // the way back always takes one second
        else
        {
            // An inactive controller must hold no cinematic, or the next start
            // request would be routed to it.
            SwitchSlots(cinematic, other);
            EndControllerCinematic(m_controllers[cinematic]);
        }
        return 1;
    }
    // A controller that already holds a cinematic takes the new request itself, with no change of
    // slot or weights.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (m_controllers[slot] != nullptr && m_controllers[slot]->IsCinematicActive())
        {
            KyEntityMessage request(kCoordMsgCinematic);
            request.SetArgument<KyCinematicCameraData*>(data);
            request.SetResult<bool*>(answer);
            m_controllers[slot]->HandleMessage(request);
            return 1;
        }
    int32_t source = 0;
    int32_t cinematic = 1;
    if (blending)
    {
        // A plain fade is interrupted here. With a fade from slot 0 to slot 1, slot 1 becomes the
        // source and takes the current view, and slot 0 is reused for the cinematic. Both then
        // start from the same view, so the restart of the weights does not show as a jump.
        StartFromCameraView(m_controllers[m_blendTo]);
        cinematic = m_blendFrom;
        source = m_blendTo;
        ResetBlend();
    }
    else
    {
        source = m_weights[1] > m_weights[0] ? 1 : 0;
        cinematic = 1 - source;
    }
    KyGameplayCameraControllerV2Component* target = m_controllers[cinematic];
    KyGameplayCameraControllerV2Component* from = m_controllers[source];
    if (target == nullptr || from == nullptr)
        return 1;
    // The cinematic controller inherits settings, targets and view before it receives the request,
    // so the move starts from the present framing.
    target->SetSettings(from->GetCurrentSettings());
    target->CopyTargetsFrom(*from);
    StartFromCameraView(target);
    KyEntityMessage request(kCoordMsgCinematic);
    request.SetArgument<KyCinematicCameraData*>(data);
    request.SetResult<bool*>(answer);
    target->HandleMessage(request);
    if (data->blendTime != 0.0f)
        StartBlend(source, cinematic, data->blendTime);
    else
        SwitchSlots(source, cinematic);
    return 1;
}

void KyGameplayCameraCoordinatorComponent::HandleSnapCameraToTargetPos(KyEntityMessage& message)
{
    // Ending the fade first leaves its target as the only active slot, so the snap lands on that
    // controller's position and not on a mix of two.
    if (m_blendDuration > 0.0f && m_blendFrom >= 0 && m_blendTo >= 0)
        FinishBlend();
    PassToActive(message);
    // Writes the camera now, so the snapped position is in place when the sender gets control
    // back.
    ApplyBlendedCamera();
}
