/*
 * Drives one objective from placement to its end. CalculateInterestPoints picks the place, Begin
 * requests the object there, and HandleMessage stores its handle when the spawn answer arrives;
 * until then m_object is null. Tick hands the frame to the activation or the defence step
 * according to m_phase, and both steps use m_remainingTime as their fail countdown. Succeed, Fail
 * and Cancel run the base version first and then OnEnd, which removes the object and hides the
 * markers. Snapshots carry the countdown, the defended time and the object's network id.
 */
#include "game/objective/KyDefendObjectGameObjectiveInstance.h"

#include <algorithm>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyLevelPoiTrackerComponent.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/objective/KyObjectiveServices.h"

namespace
{
// HandleMessage compares these ids with the hash in the incoming message, so the strings must
// match the sender's spelling exactly.
constexpr uint32_t kDefendObjectMsgSpawned = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kDefendObjectMsgFbiTargets = KyHash::Compute("FindFbiTargetEntities");
constexpr uint32_t kDefendObjectMsgRemove = KyHash::Compute("RequestRemoveObjectiveEntity");
constexpr uint32_t kDefendObjectFbiWeight = 500;
constexpr float kDefendObjectPointY = -20.0f;
// Half the width of the search for a high point: x = 50 searches from 40 to 60.
constexpr float kDefendObjectHighPointWindow = 10.0f;

void DefendObjectPosition(const KyEntity* entity, float (&out)[3])
{
    const Math::KyVector3& position = entity->GetPosition();
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
}
}  // namespace

KyDefendObjectGameObjectiveInstance::KyDefendObjectGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate,
                                                                         float timePercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    const auto& params = objectiveTemplate.GetParams();
    // With any other template type the cast gives null and the members keep the defaults from the
    // class definition.
    if (const auto* defend = dynamic_cast<const KyDefendObjectGameObjectiveTemplate*>(&objectiveTemplate))
    {
        m_objectTemplate = defend->defendObject;
        m_preActivateLabel = defend->preActivateLabel;
        m_defendLabel = defend->defendLabel;
        m_time = defend->time;
        m_preActivateTime = defend->preActivateTime;
        m_activateTime = defend->activateTime;
        m_radius = defend->radius;
        m_defendRadius = defend->defendRadius;
        m_minDistance = defend->minDist;
        m_maxDistance = defend->maxDist;
        m_objectHealth = defend->objectHealth;
        m_highPoiPercent = params.highPoiPercent;
        m_hudStyle = params.hudStyle;
        m_borderAdjustment = params.enableHorizontalBorderAdjustment ? 1 : 0;
        m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
        // Both countdowns grow by the same amount, taken from the activation countdown.
        const float extra = m_preActivateTime * timePercent / 100.0f;
        // With countdowns of 40 and 60 and timePercent 50, extra is 20, giving 60 and 80. The
        // standing time below is scaled from its own value instead, so 4 becomes 6.
        m_preActivateTime += extra;
        m_time += extra;
        m_activateTime += m_activateTime * timePercent / 100.0f;
    }
    m_receiver = new KyEntityMessageReceiver<KyDefendObjectGameObjectiveInstance>(this);
    // This reference belongs to the instance and is given back by Release in the destructor.
    m_receiver->AddRef();
    SetCompassMode(1, params.reminderMode);
}

KyDefendObjectGameObjectiveInstance::~KyDefendObjectGameObjectiveInstance()
{
    // The receiver is reference counted and may outlive this instance, so its pointer back is cut
    // before anything else. Release comes last because the receiver may be gone after it.
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver->Release();
}

KyEntityHandle KyDefendObjectGameObjectiveInstance::GetReceiverHandle() const { return m_receiver->GetHandle(); }

void KyDefendObjectGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    m_object = KyEntityHandle();
    ResetBeginValues();
    m_defendTime = 0.0f;
    m_activationTime = 0.0f;
    m_phase = 0;
    m_remainingTime = m_preActivateTime;
    // A countdown of zero means no limit: m_timed stays 0 and the activation phase cannot run out.
    m_timed = m_preActivateTime > 0.0f ? 1 : 0;
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    // Without a camera view or an entity manager nothing is requested, and m_object stays null.
    if (!KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY) ||
        KyEntityMgr::PeekInstance() == nullptr)
        return;
    if (m_interestPoints.empty())
    {
        // Without a place there is nothing to defend: the activation countdown
        // runs out and the objective fails on the host.
        KyLog(kLogWarning, g_logChannelDefault, "KyDefendObjectGameObjectiveInstance::Begin",
              "no interest point for the defend object, it is not created");
        return;
    }
    // Only the first point is used; CalculateInterestPoints has to run before Begin to supply it.
    const KyInterestPoint& point = m_interestPoints.front();
    KyLog(kLogStatus, g_logChannelDefault, "KyDefendObjectGameObjectiveInstance::Begin",
          "The object to defend is placed at x %.1f, y %.1f", point.x, point.y);
    // The receiver's handle goes along with the request, and the spawned entity comes back through
    // HandleMessage, so m_object is not set yet when Begin returns.
    KyRequestSpawnEntityDeferredMessageDefs::Send(m_objectTemplate.CStr(), Math::KyVector3(point.x, point.y, 0.0f), 0,
                                                  m_receiver->GetHandle(), true, true, KyAnyValue());
    m_started = 1;
    KyUpdateCompassMessage::ShowFullScreenCompass();
}

void KyDefendObjectGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    if (m_phase == 0)
        TickPreActivation(dt);
    else if (m_phase == 1)
        TickDefend(dt);
    // The result is checked after the phase step because that step may have ended the objective.
    // OnEnd has then hidden the markers, and showing the target here would bring them back.
    if (m_result == kResultActive)
        if (const KyEntity* object = m_object.Get())
        {
            const Math::KyVector3& position = object->GetPosition();
            KyDefendObjectiveKinds::ShowCompassTarget(2, m_borderAdjustment != 0, position.x, position.y, position.z,
                                                      &m_compassOverride);
        }
    UpdateFullScreenCompass();
}

bool KyDefendObjectGameObjectiveInstance::IsTargetOnScreen()
{
    // Offsets from the object's position: one unit to each side in x, and from two units below its
    // y value up to that value.
    static constexpr float kBox[4] = {-1.0f, -2.0f, 1.0f, 0.0f};
    return KyDefendObjectiveKinds::IsBoxOnScreen(m_object.Get(), kBox);
}

// Standing time must be unbroken: it returns to zero as soon as nobody is within m_radius or
// ticking is not allowed. The fail countdown rests while a player is near, because that branch
// returns before reaching it.
void KyDefendObjectGameObjectiveInstance::TickPreActivation(float dt)
{
    if (m_result != kResultActive)
        return;
    if (KyEntity* object = m_object.Get())
    {
        // The object cannot be worn down before it is activated.
        if (auto* health = object->GetComponent<KyHealthComponent>())
            health->SetMaxHealth(m_objectHealth, true);
        float position[3];
        DefendObjectPosition(object, position);
        if (KyGameObjectiveUtils::IsAnyPlayerNear(position, m_radius))
        {
            if (IsAllowedToTick())
            {
                m_activationTime += dt;
                // With m_activateTime 3 and steps of 0.5, the sixth step in a row reaches 3 and
                // starts the defence.
                if (m_activationTime >= m_activateTime)
                {
                    m_phase = 1;
                    m_defendTime = 0.0f;
                    // The same countdown is refilled for the defence, so time left over from the
                    // activation is not carried on.
                    m_remainingTime = m_time;
                    m_timed = m_time > 0.0f ? 1 : 0;
                }
            }
            else
                m_activationTime = 0.0f;
            object->SetAlpha(1.0f);
            return;
        }
    }
    // Reached when nobody is near and also while the object has not been spawned, so the countdown
    // runs in both cases.
    m_activationTime = 0.0f;
    if (m_timed != 0 && IsAllowedToTick())
    {
        m_remainingTime -= dt;
        if (m_remainingTime <= 0.0f)
        {
            m_remainingTime = 0.0f;
            // Every machine stops its countdown at zero, but only the host turns that into a
            // failure.
            if (IsHost())
            {
                Fail();
                RemoveObject();
            }
        }
    }
    // The handle is resolved again because Fail clears m_object through OnEnd.
    if (KyEntity* object = m_object.Get())
        object->SetAlpha(0.5f);
}

// Defended time grows while a player is within m_defendRadius, and the fail countdown runs while
// nobody is. Neither is reset when players leave or return, so several short absences add up
// towards failure.
void KyDefendObjectGameObjectiveInstance::TickDefend(float dt)
{
    if (m_result != kResultActive)
        return;
    KyEntity* object = m_object.Get();
    if (object == nullptr)
    {
        Fail();
        // Fail has already removed the object through OnEnd, so this call finds a null handle and
        // returns. The same holds for the other RemoveObject calls that follow Fail or Succeed.
        RemoveObject();
        return;
    }
    float position[3];
    DefendObjectPosition(object, position);
    const std::vector<KyEntityHandle> players = KyGameObjectiveUtils::GetPlayersInRange(position, m_defendRadius);
    float alpha = 0.5f;
    if (players.empty())
    {
        if (m_timed != 0 && IsAllowedToTick())
        {
            m_remainingTime -= dt;
            if (m_remainingTime <= 0.0f)
            {
                m_remainingTime = 0.0f;
                m_defendTime = 0.0f;
                if (IsHost())
                {
                    Fail();
                    RemoveObject();
                }
            }
        }
    }
    else if (m_defendTime < m_time && IsAllowedToTick())
    {
        // The whole step counts once, however many players are near, while each of them is
        // credited with the full dt. Two players during a step of 0.5 add 0.5 to the total and 0.5
        // to each contribution.
        m_defendTime += dt;
        if (m_defendTime < m_time)
        {
            for (const KyEntityHandle& player : players)
                if (!player.IsNull())
                    AddContribution(player, dt);
        }
        else
        {
            // Cut to the exact goal so that the displayed and sent time does not pass it: 59.8
            // plus 0.5 becomes 60, not 60.3.
            m_defendTime = m_time;
            if (IsHost())
            {
                // The end position has to be set before Succeed, since Succeed ends with the
                // object's removal and the depth is read from the live object.
                SetEndPosition(position[0], position[1] - 2.5f, float(object->GetDepth()));
                Succeed();
                RemoveObject();
            }
        }
        alpha = 1.0f;
    }
    // RemoveObject may have let the object go: only a live one changes.
    if (KyEntity* still = m_object.Get())
        still->SetAlpha(alpha);
    // Checked last and only while still active, so a defence completed in this step is not turned
    // into a failure by the object's death.
    if (m_result == kResultActive && IsHost() && KyHealthUtils::IsDead(m_object))
    {
        Fail();
        RemoveObject();
    }
}

// Can be called repeatedly: the handle is cleared after the request, and a null handle returns at
// once. The handle is cleared even when there is no entity manager to send through.
void KyDefendObjectGameObjectiveInstance::RemoveObject()
{
    if (m_object.IsNull())
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kDefendObjectMsgRemove);
        message.SetArgument(m_object);
        entities->SendMsgToSubscribers(message);
    }
    m_object = KyEntityHandle();
}

void KyDefendObjectGameObjectiveInstance::OnEnd()
{
    RemoveObject();
    // A later Begin finds no place unless CalculateInterestPoints has filled the list again.
    m_interestPoints.clear();
    KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment != 0);
}

void KyDefendObjectGameObjectiveInstance::Succeed()
{
    KyGameObjectiveInstance::Succeed();
    OnEnd();
}

void KyDefendObjectGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    OnEnd();
}

void KyDefendObjectGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    OnEnd();
}

// Value and ratio show the fail countdown, while progress shows the standing time or the defended
// time. Before Begin m_phase is -1, so neither branch fills them.
void KyDefendObjectGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    using namespace KyDefendObjectiveKinds;
    display.hasValue = m_time > 0.0f ? 1 : 0;
    display.displayStyle = m_hudStyle;
    if (m_phase == 0)
    {
        display.label = LocalisedLabel(m_preActivateLabel.CStr());
        display.value = m_remainingTime;
        display.ratio = SafeRatio(m_remainingTime, m_preActivateTime);
        display.progress = ClampedProgress(m_activationTime, m_activateTime);
    }
    else if (m_phase == 1)
    {
        display.label = LocalisedLabel(m_defendLabel.CStr());
        display.value = m_remainingTime;
        display.ratio = SafeRatio(m_remainingTime, m_time);
        // ClampedProgress stops at 0.95, so the bar is full only after a real success: 59 of 60
        // shows 0.95.
        display.progress = m_result == kResultSucceeded ? 1.0f : ClampedProgress(m_defendTime, m_time);
    }
}

void KyDefendObjectGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    // The flag byte tells the reader whether an object id follows the two times. FromSnapshot must
    // read the fields in this same order.
    const bool withObject = HasStarted() || flags == 0;
    stream.WriteU8(withObject ? 1 : 0);
    KyDefendObjectiveKinds::WriteTime(stream, m_remainingTime);
    KyDefendObjectiveKinds::WriteTime(stream, m_defendTime);
    if (!withObject)
        return;
    const KyEntity* object = m_object.Get();
    // Zero stands for no object and makes the receiving side clear its handle.
    stream.WriteU32(object != nullptr ? uint32_t(object->GetNetworkId()) : 0u);
    ResetStartTimer();
}

void KyDefendObjectGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    uint8_t flags = 0;
    float remaining = 0.0f, defended = 0.0f;
    uint32_t networkId = 0;
    // Everything is read into locals first, so a snapshot that ends early leaves this class's
    // times and object unchanged.
    if (!KyDefendObjectiveKinds::CheckedRead8(stream, flags) ||
        !KyDefendObjectiveKinds::CheckedReadTime(stream, remaining) ||
        !KyDefendObjectiveKinds::CheckedReadTime(stream, defended) ||
        ((flags & 1) != 0 && !KyDefendObjectiveKinds::CheckedRead32(stream, networkId)))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyDefendObjectGameObjectiveInstance::FromSnapshot",
              "defend object snapshot cut short; dropped");
        return;
    }
    m_remainingTime = remaining;
    m_defendTime = defended;
    if ((flags & 1) == 0)
        return;
    if (networkId == 0)
    {
        m_object = KyEntityHandle();
        return;
    }
    const KyEntity* entity = KyEntityHandle::FromNetworkId(int32_t(networkId)).Get();
    // An id that does not resolve to an entity here leaves the previous handle in place.
    if (entity != nullptr && entity->GetHandle().GetIndex() != m_object.GetIndex())
        m_object = entity->GetHandle();
}

void KyDefendObjectGameObjectiveInstance::CalculateInterestPoints()
{
    constexpr const char* kFunction = "KyDefendObjectGameObjectiveInstance::CalculateInterestPoints";
    m_interestPoints.clear();
    KyDefendObjectiveKinds::PlacementView view;
    if (!KyDefendObjectiveKinds::GetPlacementView(kFunction, "defend object", view))
        return;
    const KyLevelRange* range = view.range;
    const float cx = view.cameraX;
    const KyLevelPoiTrackerComponent* tracker = KyDefendObjectiveKinds::FindPoiTracker(kFunction);
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    const float span = m_maxDistance - m_minDistance;
    const float offset = span == 0.0f ? 0.0f : 2.0f * span * random->RandUnit();
    float x = offset < span ? cx - m_minDistance - offset : cx + m_minDistance + offset;
    // m_highPoiPercent is a chance from 0 to 100. RandUnit is scaled to match, so 25 moves the
    // place to a high point in about a quarter of the draws, and a failed search keeps x.
    if (tracker != nullptr && random->RandUnit() * 100.0f < m_highPoiPercent)
    {
        float highX = 0.0f, highY = 0.0f;
        if (tracker->FindHighestPoint(x - kDefendObjectHighPointWindow, x + kDefendObjectHighPointWindow, highX, highY))
            x = highX;
    }
    // The chosen x may lie past the level's edge, so it is wrapped into the level range before it
    // is stored.
    m_interestPoints.push_back({KyMathUtils::Wrap(x, range->m_left, range->m_right), kDefendObjectPointY});
}

void KyDefendObjectGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    networkIds.clear();
    networkIds.reserve(3);
    AppendArenaWalls(networkIds);
    if (!m_object.IsNull())
        networkIds.push_back(uint32_t(m_object.GetNetworkId()));
}

int32_t KyDefendObjectGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kDefendObjectMsgSpawned)
    {
        const KyEntity* entity = message.GetArgument<KyEntityHandle>().Get();
        if (entity == nullptr)
        {
            // The spawn answer can arrive without a living entity; the objective is then
            // cancelled, as there is nothing to defend.
            Cancel();
            return kMsgResultNoMatch;
        }
        m_object = entity->GetHandle();
        KyResetCompassMessageDefs::Send(1, 0);
        return kMsgResultHandled;
    }
    if (id == kDefendObjectMsgFbiTargets)
    {
        auto* targets = message.GetArgument<KyFbiTargetCandidateList*>();
        // The sender passes a pointer to its own list, and the object is added in place. During
        // the activation phase it is not offered as a target.
        if (m_phase == 1 && targets != nullptr && !m_object.IsNull())
            targets->push_back({m_object, kDefendObjectFbiWeight});
        return kMsgResultHandled;
    }
    return KyGameObjectiveInstance::HandleMessage(message);
}
