/*
 * Moves the entities inside a beam by sending push and motion messages to their bodies. Trigger
 * messages add or mark entries in m_influenced, other messages change the mode and the tuning
 * values, and each PostTick drops the marked entries, brings the beam's start and then its end up
 * to date, and runs one step per entry. The mode and the presence of a target window together pick
 * that step. The entries reuse their fields with a different meaning in final squeeze, so SetMode
 * clears them. Y grows downward, so negative vertical speeds rise.
 */
#include "game/actors/bosses/KyTractorBeamComponent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyTractorBeamMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyRayCastRequest.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"

KY_DEFINE_TYPE_RECORD(KyTractorBeamComponent, KyComponentBase::GetStaticType())

namespace
{
namespace BeamMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t Trigger = KyHash::Compute("Trigger");
constexpr uint32_t Enable = KyHash::Compute("EnableTractorBeam");
constexpr uint32_t SetMode = KyHash::Compute("SetBeamMode");
constexpr uint32_t PullAmount = KyHash::Compute("SetTractorBeamConstantForcePullAmount");
constexpr uint32_t MaxDistToEnd = KyHash::Compute("SetTractorBeamConstantForceMaxDistToEnd");
constexpr uint32_t Percentage = KyHash::Compute("SetTargetedBeamPercentage");
constexpr uint32_t MaxSpeed = KyHash::Compute("SetTargetedBeamMaxSpeed");
constexpr uint32_t IsInfluencing = KyHash::Compute("IsInfluencingAnything");
constexpr uint32_t TargetBeamY = KyHash::Compute("GetTargetBeamY");
constexpr uint32_t Immunity = KyHash::Compute("AddEntityForBeamImmunity");
constexpr uint32_t InfluencedBy = KyHash::Compute("TractorBeam.InfluencedByTractorBeam");
constexpr uint32_t AllowHorizontal = KyHash::Compute("TractorBeam.AllowHorizontalMovement");
constexpr uint32_t AllowJump = KyHash::Compute("TractorBeam.AllowJump");
constexpr uint32_t NotifyJump = KyHash::Compute("TractorBeam.NotifyJump");
constexpr uint32_t NotifyFalling = KyHash::Compute("TractorBeam.NotifyFailling");
constexpr uint32_t TargetedByWindow = KyHash::Compute("TractorBeam.TargetedByTargetWindowBeam");
constexpr uint32_t QueryPushWalls = KyHash::Compute("QueryPushWalls");
constexpr uint32_t Settled = KyHash::Compute("OnSettledInfluencedEntity");
}  // namespace BeamMsg

// The last two only for a beam with a target window.
constexpr const char* kBeamSubscriptions[] = {"PostTick",
                                              "AddEntityForBeamImmunity",
                                              "TractorBeam.InfluencedByTractorBeam",
                                              "TractorBeam.AllowHorizontalMovement",
                                              "TractorBeam.AllowJump",
                                              "TractorBeam.TargetedByTargetWindowBeam",
                                              "QueryPushWalls"};
// A beam without a window takes the first five of the seven names above, so the order of that
// array matters.
constexpr size_t kBeamWindowSubscriptions = 2;
constexpr float kBeamTwoPi = 6.2831853f;

float BeamDot(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.x + a.y * b.y; }

// Handles name the same entity when they name the same reference-table slot.
bool BeamSameSlot(const KyEntityHandle& a, const KyEntityHandle& b)
{
    // A null first handle matches nothing, not even another null handle.
    return !a.IsNull() && a.GetIndex() == b.GetIndex();
}

// How far a newcomer's pull has ramped up: 1 without a ramp time.
float BeamRamp(float timeInBeam, float rampTime)
{
    // A ramp time of 0.5 s gives 0.5 after 0.25 s and stays at 1 from 0.5 s on.
    return rampTime <= 0.0f ? 1.0f : std::clamp(timeInBeam / rampTime, 0.0f, 1.0f);
}

// The nine values of "targetwindow", in the order they are written.
struct BeamWindowField
{
    const char* name;
    float KyTractorBeamComponent::TargetWindowData::*value;
};
using BeamWindow = KyTractorBeamComponent::TargetWindowData;
// ReadXml and WriteXml both walk this table, so a field added here is read and written under the
// same name.
constexpr BeamWindowField kBeamWindowFields[] = {
    {"centeroffsety", &BeamWindow::centerOffsetY}, {"floorheight", &BeamWindow::floorHeight},
    {"ceilingheight", &BeamWindow::ceilingHeight}, {"springconstant", &BeamWindow::springConstant},
    {"maxpush", &BeamWindow::maxPush},             {"minpull", &BeamWindow::minPull},
    {"gravity", &BeamWindow::gravity},             {"draggravity", &BeamWindow::dragGravity},
    {"dragdistance", &BeamWindow::dragDistance},
};

Math::KyVector2 BeamWorldPosition(KyEntity* entity)
{
    if (entity == nullptr)
        return Math::KyVector2(0.0f, 0.0f);
    const auto w = entity->GetWorldPosition();
    return Math::KyVector2(w.x, w.y);
}

// The vertical part of the velocity the body had when the last physics step began.
float BeamBodyVerticalVelocity(const KyEntityHandle& entity)
{
    Math::KyVector2 velocity(0.0f, 0.0f);
    KyCollisionMessage::RequestCachedPhysicsVelocity(entity, velocity, false);
    return velocity.y;
}

Math::KyVector2 BeamPosition(const KyEntity* entity)
{
    return entity != nullptr ? Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y)
                             : Math::KyVector2(0.0f, 0.0f);
}

KyComponentCollision* BeamCollision(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.Get();
    return entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
}

// A null element or a missing child leaves out as it was, so the value already set stays.
void BeamReadVector(const tinyxml2::XMLElement* element, const char* name, Math::KyVector2& out)
{
    if (const tinyxml2::XMLElement* child = element != nullptr ? element->FirstChildElement(name) : nullptr)
    {
        KyStateMachineUtils::ReadXmlFloat(child, "x", out.x);
        KyStateMachineUtils::ReadXmlFloat(child, "y", out.y);
    }
}

// The text "ray" gives 1; any other text, or none, gives 0, which places the beam's end from the
// owner's position without a cast.
int32_t BeamReadMethod(const tinyxml2::XMLElement* element)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement("method");
    const char* text = child != nullptr ? child->GetText() : nullptr;
    return text != nullptr && std::strcmp(text, "ray") == 0 ? 1 : 0;
}

// Without the child the mask stays as it was. A mask of zero is later taken as solid by the two
// ray casts.
void BeamReadMask(const tinyxml2::XMLElement* element, uint16_t& mask)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement("mask");
    if (child != nullptr && child->GetText() != nullptr)
        mask = KyGameCollisionUtil::SerializeStringToCollisionFlag(child->GetText()).m_categoryBits;
}
}  // namespace

KyTractorBeamComponent::KyTractorBeamComponent() : KyComponentBase(0) {}

KyTractorBeamComponent::~KyTractorBeamComponent() = default;

KyComponentBase* KyTractorBeamComponent::Create() { return new (std::nothrow) KyTractorBeamComponent(); }

KyComponentBase* KyTractorBeamComponent::Clone(const KyComponentBase* source)
{
    auto* copy = static_cast<KyTractorBeamComponent*>(KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName));
    if (copy != nullptr)
        copy->CopySettings(*static_cast<const KyTractorBeamComponent*>(source));
    return copy;
}

bool KyTractorBeamComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element is accepted and changes none of the beam's settings, while an element that
    // the base class refuses is a failure.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    Settings& s = m_settings;
    KyStateMachineUtils::ReadXmlFloat(element, "pullamount", s.pullAmount);
    KyStateMachineUtils::ReadXmlFloat(element, "ramptime", s.rampTime);
    KyStateMachineUtils::ReadXmlFloat(element, "bobhalfdistance", s.bobHalfDistance);
    if (const tinyxml2::XMLElement* squeeze = element->FirstChildElement("finalsqueeze"))
    {
        KyStateMachineUtils::ReadXmlFloat(squeeze, "placeoffset", s.placeOffset);
        KyStateMachineUtils::ReadXmlFloat(squeeze, "speed", s.squeezeSpeed);
        KyStateMachineUtils::ReadXmlFloat(squeeze, "accel", s.squeezeAccel);
        KyStateMachineUtils::ReadXmlFloat(squeeze, "bouncedist", s.bounceDist);
        // The file holds degrees and the setting radians. The present value is turned into degrees
        // first, so that a missing "bouncerate" gives it back; 90 in the file is stored as 1.5708.
        float degrees = s.bounceRate * 180.0f / 3.1415927f;
        KyStateMachineUtils::ReadXmlFloat(squeeze, "bouncerate", degrees);
        s.bounceRate = degrees * 3.1415927f / 180.0f;
    }
    if (const tinyxml2::XMLElement* window = element->FirstChildElement("targetwindow"))
    {
        // Starts from the defaults, so no value of an earlier window remains. The present flag
        // alone decides whether the beam behaves as a windowed one, even if the element is empty.
        s.targetWindow = TargetWindowData();
        s.targetWindow.present = true;
        for (const BeamWindowField& field : kBeamWindowFields)
            KyStateMachineUtils::ReadXmlFloat(window, field.name, s.targetWindow.*field.value);
    }
    if (const tinyxml2::XMLElement* start = element->FirstChildElement("beamstart"))
    {
        s.beamStart.method = BeamReadMethod(start);
        BeamReadVector(start, "entityoffset", s.beamStart.entityOffset);
        BeamReadVector(start, "dir", s.beamStart.dir);
        BeamReadMask(start, s.beamStart.mask);
    }
    // The rest of the code uses projections on dir as distances, which needs a length of 1: (3,
    // -4) becomes (0.6, -0.8). This runs even without a "beamstart" element. A direction of zero
    // or non-finite length is left as it is.
    const float length = std::sqrt(BeamDot(s.beamStart.dir, s.beamStart.dir));
    if (length > 0.0f && std::isfinite(length))
        s.beamStart.dir = Math::KyVector2(s.beamStart.dir.x / length, s.beamStart.dir.y / length);
    if (const tinyxml2::XMLElement* end = element->FirstChildElement("beamend"))
    {
        s.beamEnd.method = BeamReadMethod(end);
        BeamReadMask(end, s.beamEnd.mask);
        BeamReadVector(end, "relativeoffset", s.beamEnd.relativeOffset);
    }
    return true;
}

bool KyTractorBeamComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    const Settings& s = m_settings;
    const std::pair<const char*, float> values[] = {
        {"pullamount", s.pullAmount}, {"ramptime", s.rampTime}, {"bobhalfdistance", s.bobHalfDistance}};
    for (const auto& [name, value] : values)
        if (value != 0.0f && !KySerialize::ToXML(value, own, name))
            return false;
    if (!s.targetWindow.present)
        return true;
    tinyxml2::XMLElement* window = KySerialize::AddNamedChild(own, "targetwindow");
    if (window == nullptr)
        return false;
    for (const BeamWindowField& field : kBeamWindowFields)
    {
        const float value = s.targetWindow.*field.value;
        if (value != 0.0f && !KySerialize::ToXML(value, window, field.name))
            return false;
    }
    return true;
}

// Does nothing when the state already matches, so calls may be repeated without subscribing twice.
void KyTractorBeamComponent::Subscribe(bool on)
{
    if (on == m_subscribed)
        return;
    // Leaving cancels all of them.
    size_t count = std::size(kBeamSubscriptions);
    if (on && !m_settings.targetWindow.present)
        count -= kBeamWindowSubscriptions;
    KyGameEntityUtils::SubscribeToNamedMessages(m_owner, kBeamSubscriptions, count, on);
    m_subscribed = on;
}

void KyTractorBeamComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (GetEntity() == nullptr)
        return;
    Subscribe(true);
    // The start comes first, because CalculateEndOfBeam refuses to work until m_startKnown is set.
    // If the start's ray hits nothing yet, HandlePostTick tries again while the beam is enabled.
    m_startKnown = CalculateStartOfBeam();
    m_endKnown = CalculateEndOfBeam();
    m_lastOwnerPosition = OwnerPosition();
}

void KyTractorBeamComponent::RemoveEntity()
{
    Subscribe(false);
    KyComponentBase::RemoveEntity();
    m_immune.clear();
    // Gives the bodies still in the beam their gravity back; without it they would stay weightless
    // after the beam is gone.
    ReleaseAll();
}

Math::KyVector2 KyTractorBeamComponent::OwnerPosition() const { return BeamPosition(GetEntity()); }

// --- the beam's ends ------------------------------------------------------------------------

bool KyTractorBeamComponent::CalculateStartOfBeam()
{
    const Math::KyVector2 w = OwnerPosition();
    const Math::KyVector2& dir = m_settings.beamStart.dir;
    if (m_settings.beamStart.method != 1)
    {
        m_start = w + m_settings.beamStart.entityOffset;
        return true;
    }
    // The ray runs against dir, from 1.5 units behind the owner, to find the surface the beam
    // comes out of. With the owner at (10, 5) and dir (0, -1) it goes from (10, 6.5) to (10,
    // 1006.5); a hit at fraction 0.01 puts the start at (10, 16.5).
    const Math::KyVector2 from(w.x - 1.5f * dir.x, w.y - 1.5f * dir.y);
    const Math::KyVector2 to(from.x - 1000.0f * dir.x, from.y - 1000.0f * dir.y);
    KyRayCastRequest ray;
    const uint16_t mask = m_settings.beamStart.mask != 0 ? m_settings.beamStart.mask : KyGameCollisionUtil::kCategorySolid;
    // A miss leaves the old m_start in place but reports it as unknown, and no entity is pushed
    // until a later cast succeeds.
    if (!ray.Cast(mask, 0, from, to))
        return false;
    m_start = from + (to - from) * ray.m_bestFraction;
    return true;
}

bool KyTractorBeamComponent::CalculateEndOfBeam()
{
    if (GetEntity() == nullptr || !m_startKnown)
        return false;
    const Math::KyVector2& dir = m_settings.beamStart.dir;
    if (m_settings.beamEnd.method == 1)
    {
        const Math::KyVector2 to(m_start.x + kDefaultBeamLength * dir.x, m_start.y + kDefaultBeamLength * dir.y);
        KyRayCastRequest ray;
        ray.m_ignoreDropDownEdges = true;
        const uint16_t mask = m_settings.beamEnd.mask != 0 ? m_settings.beamEnd.mask : KyGameCollisionUtil::kCategorySolid;
        if (ray.Cast(mask, 0, m_start, to))
            m_end = m_start + (to - m_start) * ray.m_bestFraction;
        else
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyTractorBeamComponent::CalculateEndOfBeam",
                  "Attempted to find end of tractor beam, but raycast failed. Defaulting to arbitrary distance ");
            // A miss still counts as a known end, so the cast and its warning are not repeated at
            // each PostTick while the owner stands still.
            m_end = to;
        }
    }
    else
        m_end = OwnerPosition();
    // The offset is given in the beam's own frame: y runs along dir and x across it, along
    // (-dir.y, dir.x). With dir (0, -1), an offset of (2, 3) moves the end by (2, -3).
    const Math::KyVector2& r = m_settings.beamEnd.relativeOffset;
    m_end.x += dir.x * r.y - dir.y * r.x;
    m_end.y += dir.x * r.x + dir.y * r.y;
    return true;
}

// The percentage runs from the start at 0 to the end at 100: with a start y of 20 and an end y of
// 0, 25 gives 15. It is not clamped, so values outside that range give points beyond the beam's
// ends.
Math::KyVector2 KyTractorBeamComponent::GetTargetPoint() const
{
    const float t = m_targetPercentage / 100.0f;
    return Math::KyVector2(m_start.x + (m_end.x - m_start.x) * t, m_start.y + (m_end.y - m_start.y) * t);
}

// --- messages ------------------------------------------------------------------------------

const KyTractorBeamComponent::InfluencedEntity*
KyTractorBeamComponent::FindInfluenced(const KyEntityHandle& entity) const
{
    // Matched by the slot: an asker's handle may carry its network id where the trigger's did not.
    for (const InfluencedEntity& node : m_influenced)
        if (!node.pendingRemoval && BeamSameSlot(node.entity, entity))
            return &node;
    return nullptr;
}

bool KyTractorBeamComponent::IsInfluenced(const KyEntityHandle& entity) const
{
    return FindInfluenced(entity) != nullptr;
}

// With a window the lock belongs to constant pull, without one to the targeted mode. OnTrigger
// copies the answer to the body on entry.
bool KyTractorBeamComponent::ForcesMove() const
{
    return m_settings.targetWindow.present ? m_mode == kConstantPull : m_mode == kTargeted;
}

// Can shrink the box but not grow it. With a target y of 10, a centre offset of -1, a ceiling of
// -3 and a floor of 2, the centre is 9 and a box from -5 to 20 becomes 6 to 11.
void KyTractorBeamComponent::NarrowToWindow(Math::KyAABB& box) const
{
    const TargetWindowData& window = m_settings.targetWindow;
    const float centre = GetTargetPoint().y + window.centerOffsetY;
    box.m_minY = std::max(box.m_minY, centre + window.ceilingHeight);
    box.m_maxY = std::min(box.m_maxY, centre + window.floorHeight);
}

bool KyTractorBeamComponent::IsJumped(const KyEntityHandle& entity) const
{
    return std::any_of(m_jumped.begin(), m_jumped.end(),
                       [&](const KyEntityHandle& jumped) { return BeamSameSlot(jumped, entity); });
}

void KyTractorBeamComponent::SetMode(int32_t mode)
{
    // A mode the beam does not have is not taken (a peer's snapshot may carry any 4 bits).
    if (mode < kConstantPull || mode > kFinalSqueeze)
        return;
    KyScopedLock lock(m_lock);
    // Each snapshot ends in this call with the mode it carries. Without this test every one of
    // them would restart the ramps and the bob.
    if (mode == m_mode)
        return;
    m_mode = mode;
    for (InfluencedEntity& node : m_influenced)
    {
        // These fields mean different things from mode to mode. In final squeeze verticalSpeed
        // holds the entity's sideways slot and gravity the phase of its bounce; in the others they
        // are a speed and a gravity. Carried over, a slot of -1.5 would be taken for a rise.
        node.timeInBeam = node.verticalSpeed = node.gravity = 0.0f;
        node.settled = false;
    }
}

int32_t KyTractorBeamComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case BeamMsg::PostTick:
        return HandlePostTick(message);
    case BeamMsg::Trigger:
    {
        const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
        // Any flag other than the entered one counts as leaving. A disabled beam ignores both,
        // since its next PostTick lets go of every entity.
        if (m_enabled && !other.IsNull())
            OnTrigger(other, KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagEntered);
        return kMsgResultHandled;
    }
    case BeamMsg::Enable:
        // Just sets the flag: the entities held are released by the next PostTick, not here.
        m_enabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    case BeamMsg::SetMode:
        SetMode(message.GetArgument<int32_t>());
        return kMsgResultHandled;
    case BeamMsg::PullAmount:
    case BeamMsg::MaxDistToEnd:
    case BeamMsg::Percentage:
    case BeamMsg::MaxSpeed:
    {
        const float value = message.GetArgument<float>();
        // A NaN or infinite value would go straight into the speeds of the bodies. The message
        // still counts as handled and the old value stays.
        if (!std::isfinite(value))
            return kMsgResultHandled;
        KyScopedLock lock(m_lock);
        const uint32_t id = message.GetId();
        // The last arm is reached by elimination, so another id added to these case labels needs
        // an arm of its own here or it would change the maximum speed.
        float& out = id == BeamMsg::PullAmount     ? m_settings.pullAmount
                     : id == BeamMsg::MaxDistToEnd ? m_maxDistToEnd
                     : id == BeamMsg::Percentage   ? m_targetPercentage
                                                   : m_targetMaxSpeed;
        out = value;
        return kMsgResultHandled;
    }
    case BeamMsg::IsInfluencing:
        // The count dates from the end of the last PostTick, so an entity that has entered since
        // then is not in it yet.
        message.SetArgument(m_influencedCount > 0);
        return kMsgResultHandled;
    case BeamMsg::TargetBeamY:
        // Outside the targeted mode the beam gives no answer, even though a target point could be
        // computed.
        if (m_mode != kTargeted)
            return kMsgResultNoMatch;
        message.SetArgument(GetTargetPoint().y);
        return kMsgResultHandled;
    case BeamMsg::Immunity:
    {
        KyScopedLock lock(m_lock);
        // Immunity lasts until RemoveEntity clears the list; nothing else takes an entry out.
        m_immune.push_back(message.GetArgument<KyEntityHandle>());
        return kMsgResultHandled;
    }
    case BeamMsg::InfluencedBy:
    {
        KyScopedLock lock(m_lock);
        if (!IsInfluenced(KyTractorBeamMessage::GetEntity(message)))
            return kMsgResultNoMatch;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyTractorBeamMessage::SetInfluencingBeam(m_owner, message);
        return kMsgResultHandled;
    }
    case BeamMsg::AllowHorizontal:
    case BeamMsg::AllowJump:
    case BeamMsg::TargetedByWindow:
    {
        KyScopedLock lock(m_lock);
        const bool window = m_settings.targetWindow.present;
        const uint32_t id = message.GetId();
        // The modes in which the beam answers the question for the entities it holds.
        bool applies = m_mode == kFinalSqueeze || (m_mode == kTargeted && window);
        // The value above stands for the window question, and the two requests replace it. Jumps
        // are denied in targeted mode without a window and in constant pull with one. Sideways
        // movement is denied in final squeeze and in targeted mode without a window, so an entity
        // floating in a window can still steer.
        if (id == BeamMsg::AllowJump)
            applies = (m_mode == kTargeted && !window) || (m_mode == kConstantPull && window);
        else if (id == BeamMsg::AllowHorizontal)
            applies = m_mode == kFinalSqueeze || (m_mode == kTargeted && !window);
        if (!applies)
            return kMsgResultNotHandled;
        // For an entity the beam does not hold, the message passes without a flag, a denial or a
        // result.
        if (IsInfluenced(KyTractorBeamMessage::GetEntity(message)))
        {
            message.SetFlag(KyEntityMessage::kFlagHandled);
            if (id == BeamMsg::TargetedByWindow)
                message.SetResult(true);
            else
                KyTractorBeamMessage::DenyRequest(message);
        }
        return kMsgResultHandled;
    }
    case BeamMsg::QueryPushWalls:
    {
        auto* box = message.GetArgument<Math::KyAABB*>();
        // The argument points at the asker's own box, which is narrowed in place. A query whose
        // result is still false is left alone.
        if (message.GetResult<bool>() && m_settings.targetWindow.present && m_mode == kTargeted && box != nullptr)
            NarrowToWindow(*box);
        return kMsgResultHandled;
    }
    case BeamMsg::NotifyJump:
    {
        KyScopedLock lock(m_lock);
        const KyEntityHandle jumper = KyTractorBeamMessage::GetEntity(message);
        // Without a window, a jump made while the bob rises swaps that rise for a small sink, so
        // that the two do not add up: with a bobHalfDistance of 0.4, a speed of -0.6 becomes 0.2.
        const bool window = m_settings.targetWindow.present && m_mode == kTargeted;
        for (InfluencedEntity& node : m_influenced)
        {
            if (node.pendingRemoval || !BeamSameSlot(node.entity, jumper))
                continue;
            // In the window a jump is not held back by the bob's pull down.
            if (window && node.verticalSpeed > 0.0f)
                node.verticalSpeed = 0.0f;
            else if (!window && node.verticalSpeed < 0.0f)
                node.verticalSpeed = m_settings.bobHalfDistance * 0.5f;
        }
        // Recorded even if the beam does not hold the entity; HandlePostTick drops such entries.
        // ApplyConstantPull looks here to decide whether to work against a jump.
        m_jumped.push_back(jumper);
        return kMsgResultHandled;
    }
    case BeamMsg::NotifyFalling:
    {
        KyScopedLock lock(m_lock);
        // Kept until the next PostTick, which sets it against the recorded jumps.
        m_falling.push_back(KyTractorBeamMessage::GetEntity(message));
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

void KyTractorBeamComponent::OnTrigger(const KyEntityHandle& other, bool entered)
{
    KyScopedLock lock(m_lock);
    KyComponentCollision* collision = BeamCollision(other);
    if (entered)
    {
        if (collision != nullptr)
        {
            // The beam takes over the vertical motion, so the body's gravity would work against
            // it. A repeated entry sets both fields again, with the lock that suits the mode at
            // that moment.
            collision->m_gravityEnabled = false;
            collision->m_forcedMoveLock = ForcesMove();
        }
        // A second entry for the same entity would push it twice per frame. An entry pending
        // removal does not count here, so an entity that leaves and comes back before the next
        // PostTick gets a new one.
        if (!IsInfluenced(other) && other.IsValid())
        {
            InfluencedEntity node;
            node.entity = other;
            m_influenced.push_back(node);
        }
        return;
    }
    for (InfluencedEntity& node : m_influenced)
        if (node.entity == other && !node.pendingRemoval)
        {
            Release(other);
            // Marked and not erased: HandlePostTick takes it out before it runs the steps. From
            // here on FindInfluenced passes over it.
            node.pendingRemoval = true;
        }
}

// Undoes what OnTrigger set on entry. The earlier values are not kept, so a body leaves with
// gravity on and the lock off, whatever it had before.
void KyTractorBeamComponent::Release(const KyEntityHandle& entity)
{
    if (KyComponentCollision* collision = BeamCollision(entity))
    {
        collision->m_gravityEnabled = true;
        collision->m_forcedMoveLock = false;
    }
}

void KyTractorBeamComponent::ReleaseAll()
{
    // Entries pending removal were released when they left. A second release could undo what
    // another beam has set on the body since.
    for (const InfluencedEntity& node : m_influenced)
        if (!node.pendingRemoval)
            Release(node.entity);
    m_influenced.clear();
    m_jumped.clear();
    m_falling.clear();
}

// --- the frame -----------------------------------------------------------------------------

int32_t KyTractorBeamComponent::HandlePostTick(KyEntityMessage& message)
{
    if (message.GetResult<bool>())
        return kMsgResultNotHandled;
    if (GetEntity() == nullptr)
        return kMsgResultNoMatch;
    const float dt = message.GetArgument<float>();
    m_influenced.remove_if([](const InfluencedEntity& n) { return n.pendingRemoval; });
    // Runs from back to front, so that erasing an entry does not make the loop skip the next one.
    // Jumps of entities that are gone or no longer held are dropped.
    for (size_t i = m_jumped.size(); i-- > 0;)
        if (m_jumped[i].Get() == nullptr || !IsInfluenced(m_jumped[i]))
            m_jumped.erase(m_jumped.begin() + std::ptrdiff_t(i));
    for (const KyEntityHandle& falling : m_falling)
        for (size_t i = m_jumped.size(); i-- > 0;)
            if (BeamSameSlot(m_jumped[i], falling))
            {
                // One report of falling cancels one recorded jump, the latest. After two jumps and
                // one fall an entry remains, and IsJumped still says yes.
                m_jumped.erase(m_jumped.begin() + std::ptrdiff_t(i));
                break;
            }
    m_falling.clear();
    if (m_enabled)
    {
        const Math::KyVector2 position = OwnerPosition();
        // Any change of position makes both ends stale, the end too, since it is found from the
        // start or from the owner. The last position is stored only while the beam is enabled, so
        // a beam moved while off is measured anew in its first enabled frame.
        if (position.x != m_lastOwnerPosition.x || position.y != m_lastOwnerPosition.y)
        {
            m_startKnown = m_endKnown = false;
            m_startKnown = CalculateStartOfBeam();
        }
        else if (!m_startKnown)
            m_startKnown = CalculateStartOfBeam();
        if (!m_endKnown)
            m_endKnown = CalculateEndOfBeam();
        // Without both ends there is no target to steer to, so the pushes pause while the entries
        // stay.
        if (m_startKnown && m_endKnown)
            UpdateInfluencedEntities(dt);
        m_lastOwnerPosition = position;
    }
    else
        ReleaseAll();
    // Taken after the update, so entities found gone there are no longer counted.
    m_influencedCount = uint32_t(m_influenced.size());
    return kMsgResultHandled;
}

Math::KyVector2 KyTractorBeamComponent::ConstantPull(float timeInBeam, float rampTime, float pullAmount,
                                                     const Math::KyVector2& dir, float jumpCancel, bool pulling)
{
    // The pull grows in step with the ramp, the jump's cancelling with its cube and so later. At
    // half the ramp time r is 0.5: a pull of 8 along (0, -1) gives -4, a jumpCancel of 6 adds
    // 0.75, and the vertical push is -3.25.
    const float r = BeamRamp(timeInBeam, rampTime);
    Math::KyVector2 v(0.0f, r * r * r * jumpCancel);
    if (pulling)
    {
        v.x += pullAmount * r * dir.x;
        v.y += pullAmount * r * dir.y;
    }
    return v;
}

void KyTractorBeamComponent::UpdateInfluencedEntities(float dt)
{
    KyScopedLock lock(m_lock);
    // Has to come before the loop, because FinalSqueezeStep reads the slot that this stores in
    // each entry.
    if (m_mode == kFinalSqueeze)
        PlaceFinalSqueezeEntities(m_settings.placeOffset);
    for (auto it = m_influenced.begin(); it != m_influenced.end();)
    {
        InfluencedEntity& node = *it;
        const KyEntity* entity = node.entity.Get();
        if (entity == nullptr)
        {
            it = m_influenced.erase(it);
            continue;
        }
        // Moved on before the entry is handled, so the continue below cannot hold the loop on the
        // same one.
        ++it;
        // Immune entities stay in the list and still count as influenced, but they get no push and
        // their ramp stands still.
        if (node.pendingRemoval || std::find(m_immune.begin(), m_immune.end(), node.entity) != m_immune.end())
            continue;
        // Capped where BeamRamp reaches 1. With a ramp time of zero it stays at zero, for which
        // BeamRamp gives 1 as well.
        node.timeInBeam = std::min(node.timeInBeam + dt, m_settings.rampTime);
        // Comes before the push, which then carries the speed and gravity of this frame and not of
        // the last.
        UpdateSettledBob(node, dt);
        const Math::KyVector2 pos = BeamPosition(entity);
        const Math::KyVector2& dir = m_settings.beamStart.dir;
        switch (m_mode)
        {
        case kConstantPull:
            if (!ApplyConstantPull(node, dt) && !node.settled && !m_settings.targetWindow.present)
            {
                const Math::KyVector2 p(m_start.x + m_maxDistToEnd * dir.x, m_start.y + m_maxDistToEnd * dir.y);
                // Settles an entity that is on the start's side of p by at least bobHalfDistance,
                // measured half a unit above its position. With dir (0, -1), p.y 5 and an entity
                // at y 6, the sum is (6 - 0.5 - 5) * -1 = -0.5, enough for a bobHalfDistance of
                // 0.4; it then bobs about y 5.
                if ((pos.x - p.x) * dir.x + (pos.y - 0.5f - p.y) * dir.y <= -m_settings.bobHalfDistance)
                {
                    node.settleY = p.y;
                    // The ramp starts again from zero, so the forces in the settled state build up
                    // afresh.
                    node.timeInBeam = node.verticalSpeed = node.gravity = 0.0f;
                    node.settled = true;
                }
            }
            break;
        case kTargeted:
        {
            if (m_settings.targetWindow.present)
            {
                SendTargetWindowPush(node);
                break;
            }
            Math::KyVector2 t;
            if (SendPushTowardsTarget(node, t) && !node.settled)
            {
                // The distance along the beam is limited to the maximum speed before it is
                // compared. A maximum speed no greater than bobHalfDistance therefore settles the
                // entity at any distance.
                const float w = std::clamp((t.x - pos.x) * dir.x + (t.y - (pos.y - 0.5f)) * dir.y, -m_targetMaxSpeed,
                                           m_targetMaxSpeed);
                if (std::fabs(w) <= m_settings.bobHalfDistance)
                {
                    node.settleY = t.y;
                    node.timeInBeam = node.verticalSpeed = node.gravity = 0.0f;
                    node.settled = true;
                }
            }
            break;
        }
        case kFinalSqueeze:
            FinalSqueezeStep(node, dt);
            break;
        default:
            break;
        }
    }
}

bool KyTractorBeamComponent::ApplyConstantPull(InfluencedEntity& node, float)
{
    const KyEntity* entity = node.entity.Get();
    if (entity == nullptr)
        return false;
    const Math::KyVector2& dir = m_settings.beamStart.dir;
    const Math::KyVector2 p(m_start.x + m_maxDistToEnd * dir.x, m_start.y + m_maxDistToEnd * dir.y);
    const Math::KyVector2 toEnd(m_end.x - p.x, m_end.y - p.y);
    const float d = std::sqrt(BeamDot(toEnd, toEnd));
    const Math::KyVector2 pos = BeamPosition(entity);
    const float s = (pos.x - p.x) * dir.x + (pos.y - p.y) * dir.y;
    // The distance s runs from p along dir. An unsettled entity is pulled between p and the beam's
    // end; a settled one not until it has strayed bobHalfDistance plus half a unit past p, so the
    // bob itself does not set off the pull.
    const bool pulling = node.settled ? s >= m_settings.bobHalfDistance + 0.5f : (s >= 0.0f && s <= d);
    const bool window = m_settings.targetWindow.present;
    // The opposite of the body's vertical speed, so that a jump is braked as the ramp grows. It
    // stays zero for a windowed beam and for an entity with no recorded jump.
    float jumpCancel = 0.0f;
    if (const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>();
        collision != nullptr && !window && IsJumped(node.entity))
        jumpCancel = -collision->GetVerticalSpeed();
    Math::KyVector2 v =
        ConstantPull(node.timeInBeam, m_settings.rampTime, m_settings.pullAmount, dir, jumpCancel, pulling);
    if (node.settled)
        v.y += node.verticalSpeed;
    if (!window)
        KyCollisionMessage::ApplyPushVector(node.entity, v, 1.0f, node.gravity);
    else if (pulling || node.settled)
    {
        // A windowed beam steers the character's own motion instead of pushing it.
        const float step = 4.0f * BeamRamp(node.timeInBeam, m_settings.rampTime);
        // An axis with no wanted speed gets a step of zero, so the character's motion on it is
        // left alone. With a full ramp the step is 4.
        KyCollisionMessage::ChangeCharMotion(node.entity, v, v.x != 0.0f ? step : 0.0f, v.y != 0.0f ? step : 0.0f);
    }
    // False tells the caller that the entity is outside the pulled stretch, which is its cue to
    // test for settling.
    return pulling;
}

bool KyTractorBeamComponent::SendPushTowardsTarget(InfluencedEntity& node, Math::KyVector2& target)
{
    const KyEntity* entity = node.entity.Get();
    if (entity == nullptr)
        return false;
    if (m_mode != kTargeted)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyTractorBeamComponent::SendPushTowardsTarget",
              "trying push influenced towards target, but beam is not in the correct mode!");
        return false;
    }
    const Math::KyVector2& dir = m_settings.beamStart.dir;
    target = GetTargetPoint();
    const Math::KyVector2 pos = BeamPosition(entity);
    const Math::KyVector2 delta(target.x - pos.x, target.y - pos.y);
    const float w = std::clamp(BeamDot(delta, dir), -m_targetMaxSpeed, m_targetMaxSpeed);
    // Subscribers are told when the push falls from above 0.5 to 0.5 or less, not merely because
    // it is small. The last push is stored after this test, which needs the value of the frame
    // before.
    if (!node.settledNotified && std::fabs(w) <= 0.5f && std::fabs(node.lastPush) > 0.5f)
        NotifySettled(node);
    node.lastPush = w;
    const Math::KyVector2 n(-dir.y, dir.x);
    // The sideways gap is closed in full, while the part along the beam is limited. With dir (0,
    // -1), target (10, 5), position (8, 15) and a maximum speed of 4, delta is (2, -10), side is
    // 2, w is 4 and the wanted speed is (2, -4).
    const float side = BeamDot(n, delta);
    Math::KyVector2 v(n.x * side, n.y * side);
    if (node.settled)
        v.y += node.verticalSpeed;
    else
    {
        v.x += dir.x * w;
        v.y += dir.y * w;
    }
    if (const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
    {
        // The push makes up the difference to the wanted speed: a body already moving at 1.5 of a
        // wanted 2 gets 0.5. For a settled entity the vertical part is left out, since the bob
        // speed is passed on as it is.
        v.x -= collision->GetMoveSpeed();
        if (!node.settled)
            v.y -= collision->GetVerticalSpeed();
    }
    KyCollisionMessage::ApplyPushVector(node.entity, v, 1.0f, node.gravity);
    return true;
}

void KyTractorBeamComponent::NotifySettled(InfluencedEntity& node)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage settled(BeamMsg::Settled);
        settled.SetArgument(node.entity);
        entities->SendMsgToSubscribers(settled);
    }
    // Set for the life of the entry and not cleared by SetMode, so subscribers hear of an entity
    // once per stay in the beam.
    node.settledNotified = true;
}

void KyTractorBeamComponent::SendTargetWindowPush(InfluencedEntity& node)
{
    KyEntity* entity = node.entity.Get();
    if (entity == nullptr || KyEntityMgr::PeekInstance() == nullptr)
        return;
    if (m_mode != kTargeted)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyTractorBeamComponent::SendTargetWindowPush",
              "trying push influenced towards target, but beam is not in the correct mode!");
        return;
    }
    const TargetWindowData& window = m_settings.targetWindow;
    const Math::KyVector2& dir = m_settings.beamStart.dir;
    const Math::KyVector2 t = GetTargetPoint();
    const Math::KyVector2 w = BeamWorldPosition(entity);
    Math::KyVector2 v(0.0f, 0.0f);
    if (node.settled)
        v.y = node.verticalSpeed;
    else
    {
        // Drives the entity along the beam alone: unlike SendPushTowardsTarget, this does not pull
        // it to the middle or subtract its present speed.
        const float along = std::clamp((t.x - w.x) * dir.x + (t.y - w.y) * dir.y, -m_targetMaxSpeed, m_targetMaxSpeed);
        v = Math::KyVector2(dir.x * along, dir.y * along);
    }
    KyCollisionMessage::ApplyPushVector(node.entity, v, 1.0f, node.gravity);
    // Within twice the floor height below the centre the entity is caught by
    // the window; one still rising from below the floor keeps its speed.
    if (node.settled || w.y >= t.y + window.centerOffsetY + 2.0f * window.floorHeight)
        return;
    // With a target y of 10, a centre offset of -1 and a floor of 2, entities above y 13 are
    // caught here, and those still below y 11 may bring their rising speed along. The push for
    // this frame has already gone out, so the window's own forces begin at the next PostTick.
    node.settleY = t.y;
    node.timeInBeam = node.verticalSpeed = node.gravity = 0.0f;
    node.settled = true;
    if (w.y > t.y + window.centerOffsetY + window.floorHeight)
        if (const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>();
            collision != nullptr && collision->GetVerticalSpeed() < 0.0f)
            node.verticalSpeed = collision->GetVerticalSpeed();
    if (!node.settledNotified)
        NotifySettled(node);
}

void KyTractorBeamComponent::UpdateSettledBob(InfluencedEntity& node, float dt)
{
    KyEntity* entity = node.entity.Get();
    // Final squeeze is left out because verticalSpeed and gravity hold the slot and the phase
    // there, which this would overwrite.
    if (!node.settled || entity == nullptr || m_mode == kFinalSqueeze)
        return;
    const TargetWindowData& window = m_settings.targetWindow;
    if (window.present && m_mode == kTargeted)
    {
        // Below the window a spring pushes the entity back up (no faster than
        // maxPush); inside it the entity floats under the window's gravity,
        // which grows toward dragGravity above the ceiling.
        const float e = BeamWorldPosition(entity).y - (window.centerOffsetY + node.settleY);
        // Set before the floor test, so the window's gravity also acts while the spring pushes
        // from below.
        node.gravity = dt * window.gravity;
        if (e > window.floorHeight)
        {
            const float below = e - window.floorHeight;
            // The limit maxPush is a negative speed, which is why max holds the rise back. At 0.5
            // below the floor, with a spring constant of 40 and dt 1/60, the speed goes from -1 to
            // -1.33; a maxPush of -1.2 would stop it at -1.2.
            node.verticalSpeed = std::max(node.verticalSpeed - below * window.springConstant * dt, window.maxPush);
            // Just under the floor a body that is still sinking keeps a downward speed of at least
            // minPull, so the spring does not catch it at the very edge. A minPull of 2 makes that
            // strip 0.047 units deep; with zero or less there is no strip.
            if (below < window.minPull * 0.0234375f && BeamBodyVerticalVelocity(node.entity) > 0.0f)
                node.verticalSpeed = std::max(node.verticalSpeed, window.minPull);
            return;
        }
        // Inside the window no speed is forced on the entity, so gravity alone acts and the speed
        // built up by the spring is dropped.
        node.verticalSpeed = 0.0f;
        if (e < window.ceilingHeight)
        {
            const float t = window.dragDistance <= 0.0f
                                ? 1.0f
                                : std::clamp((window.ceilingHeight - e) / window.dragDistance, 0.0f, 1.0f);
            // Blends by the height above the ceiling. With a ceiling of -3, a dragDistance of 2
            // and e at -4, t is 0.5, so gravities of 10 and 30 give 20 times dt. A dragDistance of
            // zero or less gives the full dragGravity at once.
            node.gravity = ((window.dragGravity - window.gravity) * t + window.gravity) * dt;
        }
        return;
    }
    const float half = m_settings.bobHalfDistance;
    // Measured half a unit above the entity's position, as in the settling tests of the caller.
    // Positive means below the settling height.
    const float d = BeamPosition(entity).y - 0.5f - node.settleY;
    const float k = std::fabs(d) > half ? 30.0f : 5.0f;
    // A spring without damping, so the entity keeps bobbing; it is stiffer outside the half
    // distance to bring strays back. With half 0.25, d 0.5 and dt 1/60, the speed changes by -0.25
    // and stays within 0.5 either way. A half distance of zero holds it at zero.
    node.verticalSpeed = std::clamp(node.verticalSpeed - d * k * dt, -2.0f * half, 2.0f * half);
    node.gravity = 0.0f;
}

void KyTractorBeamComponent::PlaceFinalSqueezeEntities(float spacing)
{
    // Written this way round, the test also turns away a NaN. With no spacing the slots stay as
    // they are, and SetMode has zeroed them, so those entities gather at the target itself.
    if (!(spacing > 0.0f) || m_influenced.empty())
        return;
    std::vector<InfluencedEntity*> live;
    for (InfluencedEntity& node : m_influenced)
        if (node.entity.Get() != nullptr)
            live.push_back(&node);
    // The slots follow the present order from left to right, so entities need not cross each other
    // to reach them. At equal x the order is not fixed.
    std::sort(live.begin(), live.end(), [](const InfluencedEntity* a, const InfluencedEntity* b) {
        return a->entity.Get()->GetPosition().x < b->entity.Get()->GetPosition().x;
    });
    const float n = float(live.size());
    // Spreads the slots evenly about the target: three entities 1.5 apart get -1.5, 0 and 1.5, two
    // get -0.75 and 0.75. Immune entities take a slot as well.
    for (size_t k = 0; k < live.size(); ++k)
        live[k]->verticalSpeed = (float(k) - (n - 1.0f) / 2.0f) * spacing;
}

void KyTractorBeamComponent::FinalSqueezeStep(InfluencedEntity& node, float dt)
{
    const KyEntity* entity = node.entity.Get();
    if (entity == nullptr)
        return;
    const Math::KyVector2 t = GetTargetPoint();
    const float x0 = node.verticalSpeed;
    // The slot offset is added to the phase, so neighbours bounce out of step although their
    // phases advance at the same rate.
    const float bob = std::sin(node.gravity + x0) * m_settings.bounceDist;
    // Keeps the phase within one turn, so it does not lose precision as it grows. A negative
    // bounceRate makes fmod return a negative value, which the next step lifts by a full turn.
    float phase = std::fmod(dt * m_settings.bounceRate + node.gravity, kBeamTwoPi);
    if (phase < 0.0f)
        phase += kBeamTwoPi;
    node.gravity = phase;
    const Math::KyVector2 w = BeamPosition(entity);
    // The speed that would close the gap in one step of 1/60 s, limited below by its length so
    // that the direction stays the same. A gap of (0.3, 0.4) gives (18, 24) with length 30; a
    // squeezeSpeed of 6 cuts it to (3.6, 4.8).
    Math::KyVector2 v((t.x + x0 - w.x) * 60.0f, (t.y + bob - w.y) * 60.0f);
    const float length = std::sqrt(BeamDot(v, v));
    if (length > m_settings.squeezeSpeed && length > 0.0f)
        v = Math::KyVector2(v.x * m_settings.squeezeSpeed / length, v.y * m_settings.squeezeSpeed / length);
    KyCollisionMessage::ChangeCharMotion(node.entity, v, dt * m_settings.squeezeAccel, dt * m_settings.squeezeAccel);
}

// --- snapshot ------------------------------------------------------------------------------

bool KyTractorBeamComponent::ToSnapshot(KyOutputStream& stream, int32_t)
{
    // A component without a serial writes nothing at all.
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    // The mode takes the low four bits and the enabled flag the top one, so mode 2 on an enabled
    // beam is 0x82. FromSnapshot starts reading at this byte, so the serial before it has to be
    // consumed by then.
    stream.WriteU8(uint8_t((m_mode & 0x0F) | (m_enabled ? 0x80 : 0)));
    stream.WriteU32(std::bit_cast<uint32_t>(m_settings.pullAmount));
    stream.WriteU32(std::bit_cast<uint32_t>(m_maxDistToEnd));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetPercentage));
    stream.WriteU32(std::bit_cast<uint32_t>(m_targetMaxSpeed));
    return true;
}

bool KyTractorBeamComponent::FromSnapshot(KyInputStream& stream)
{
    const uint8_t bits = stream.ReadU8();
    // A braced list is evaluated from left to right, so the four reads follow the order of
    // writing. All are read before the test below, which keeps the stream in place even if the
    // values are refused; one bad value refuses all four.
    const float values[4] = {std::bit_cast<float>(stream.ReadU32()), std::bit_cast<float>(stream.ReadU32()),
                             std::bit_cast<float>(stream.ReadU32()), std::bit_cast<float>(stream.ReadU32())};
    // A peer's numbers move the players: only finite ones are taken.
    if (std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); }))
    {
        m_settings.pullAmount = values[0];
        m_maxDistToEnd = values[1];
        m_targetPercentage = values[2];
        m_targetMaxSpeed = values[3];
    }
    // The flag and the mode are taken even if the numbers were refused. SetMode does its own range
    // check, which matters here because four bits can hold more than the beam's modes.
    m_enabled = (bits & 0x80) != 0;
    SetMode(bits & 0x0F);
    return true;
}
