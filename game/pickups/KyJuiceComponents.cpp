/*
 * Spawns mutation juice drops from a timed generator and runs each drop from launch to pickup or
 * expiry. The generator's Tick requests deferred spawns while it is active and juice is allowed. A
 * drop derives its launch velocity, and its value if it has one, from a single seed in ApplySeed,
 * so a snapshot carries the seed instead of the results. OnPostTick then slows the drop, blends
 * its gravity and counts down its lifetime, while a touch marks it collected for a later post-tick
 * to act on.
 */
#include "game/pickups/KyJuiceComponents.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyMutationJuiceMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/level/KyPickupUtils.h"
#include "game/pickups/KyVacuumTargetComponent.h"

namespace
{
constexpr uint32_t kJuiceMsgAnimActive = KyHash::Compute("MutationJuice.RequestJuiceAnimActive");
constexpr uint32_t kJuiceMsgQueryActive = KyHash::Compute("MutationJuice.QueryJuiceActive");
constexpr uint32_t kJuiceMsgActivate = KyHash::Compute("ActivateSpawner");
constexpr uint32_t kJuiceMsgSpawnDeferred = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kJuiceMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kJuiceMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kJuicePropStartActive = KyHash::Compute("StartActive");
constexpr uint32_t kJuicePropInterval = KyHash::Compute("SpawnInterval");
constexpr uint32_t kJuicePropCount = KyHash::Compute("NumPerSpawn");
constexpr uint32_t kJuiceMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kJuiceMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kJuiceMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kJuiceMsgUserData = KyHash::Compute("InformUserData");
constexpr uint32_t kJuiceMsgAcquire = KyHash::Compute("AcquireMutationJuice");
constexpr uint32_t kJuiceMsgCanPickup = KyHash::Compute("CanPickupJuice");
constexpr uint32_t kJuiceMsgGravity = KyHash::Compute("ChangeGravityPercent");
constexpr float kJuiceGeneratorSpeedX = 0.375f;
constexpr float kJuiceGeneratorSpeedY = 0.75f;

// A number directly in the tag sets both ends, then min and max children override one end each.
// With no number in the tag, an end without a child keeps its earlier value: a range of 1 to 4 and
// a lone max of 6 give 1 to 6.
void JuiceReadRange(const tinyxml2::XMLElement* parent, const char* name, KyJuiceRange& range)
{
    const tinyxml2::XMLElement* element = parent->FirstChildElement(name);
    if (element == nullptr)
        return;
    float both = 0.0f;
    if (KySerialize::FromXML(element, both))
        range.min = range.max = both;
    if (const tinyxml2::XMLElement* min = element->FirstChildElement("min"))
        KySerialize::FromXML(min, range.min);
    if (const tinyxml2::XMLElement* max = element->FirstChildElement("max"))
        KySerialize::FromXML(max, range.max);
}

void JuiceReadFloat(const tinyxml2::XMLElement* parent, const char* name, float& value)
{
    if (const tinyxml2::XMLElement* element = parent->FirstChildElement(name))
        KySerialize::FromXML(element, value);
}

// Returns the target itself once the step would reach or pass it, so callers can compare for
// equality: 0.5 towards 0 by 0.2 gives 0.3, then 0.1, then 0. Expects a step of zero or more.
float JuiceMoveTowards(float value, float target, float step)
{
    if (value < target)
        return value + step < target ? value + step : target;
    return value - step > target ? value - step : target;
}
}  // namespace

// --- generator ----------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyJuiceGeneratorComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyJuiceGeneratorComponent::Create() { return new (std::nothrow) KyJuiceGeneratorComponent(); }

KyComponentBase* KyJuiceGeneratorComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyJuiceGeneratorComponent*>(created);
    const auto* from = static_cast<const KyJuiceGeneratorComponent*>(source);
    copy->m_startActive = from->m_startActive;
    copy->m_interval = from->m_interval;
    copy->m_numPerSpawn = from->m_numPerSpawn;
    return copy;
}

bool KyJuiceGeneratorComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("startactive"))
        KySerialize::FromXML(child, m_startActive);
    JuiceReadFloat(element, "spawninterval", m_interval);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("numperspawn"))
        KySerialize::FromXML(child, m_numPerSpawn);
    return true;
}

bool KyJuiceGeneratorComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = element != nullptr ? element->InsertNewChildElement(kTypeName) : nullptr;
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    // Values of false, 1 and 1 are left out. ReadXml leaves a member alone when its tag is absent,
    // so these three must stay equal to the class's initial values, or a written generator would
    // read back differently.
    if (m_startActive)
        own->InsertNewChildElement("startactive")->SetText("true");
    if (m_interval != 1.0f)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%f", double(m_interval));
        own->InsertNewChildElement("spawninterval")->SetText(text);
    }
    if (m_numPerSpawn != 1)
        own->InsertNewChildElement("numperspawn")->SetText(m_numPerSpawn);
    return true;
}

void KyJuiceGeneratorComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // From here on the active flag runs by itself: a later SetProperty of StartActive changes only
    // the setting, and ActivateSpawner is what switches the generator.
    m_active.exchange(m_startActive);
    KyPickupUtils::Subscribe(*this, kJuiceMsgAnimActive, true);
}

void KyJuiceGeneratorComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kJuiceMsgAnimActive, false);
    KyComponentBase::RemoveEntity();
}

void KyJuiceGeneratorComponent::Tick(float dt)
{
    if (!m_active.load(std::memory_order_relaxed))
        return;
    m_timer -= dt;
    if (m_timer > 0.0f)
        return;
    // Restarted before the checks below, so an interval that falls due while juice is not allowed
    // is skipped rather than made up later. The overshoot is dropped as well: 0.01 left and a step
    // of 0.03 still give a full interval. An interval of zero or less gives a batch on every
    // active tick.
    m_timer = m_interval;
    KyEntity* owner = GetEntity();
    if (!m_juiceAllowed.load(std::memory_order_relaxed) || m_numPerSpawn <= 0 || owner == nullptr)
        return;
    Math::KyVector3 position = owner->GetWorldPosition();
    position.z = float(owner->GetDepth());
    for (int32_t i = 0; i < m_numPerSpawn; ++i)
        KyRequestSpawnEntityDeferredMessageDefs::Send(kDropTemplate, position, 1, GetEntityHandle(), true, true,
                                                      KyAnyValue(true));
}

// The result slot changes its type with the direction: the text itself for a set, a pointer to the
// output string for a get. An unknown name is turned away before that slot is read.
int32_t KyJuiceGeneratorComponent::OnProperty(KyEntityMessage& message, bool set)
{
    const uint32_t name = message.GetArgument<uint32_t>();
    if (name != kJuicePropStartActive && name != kJuicePropInterval && name != kJuicePropCount)
        return kMsgResultNotHandled;
    if (set)
    {
        const char* text = message.GetResult<const char*>();
        if (text == nullptr)
            text = "";
        // Only the exact text true switches the flag on; "2.5s" gives an interval of 2.5, and text
        // without a leading number gives 0. A count of 0 makes Tick spawn nothing.
        if (name == kJuicePropStartActive)
            m_startActive = std::strcmp(text, "true") == 0;
        else if (name == kJuicePropInterval)
            m_interval = std::strtof(text, nullptr);
        else
            m_numPerSpawn = int32_t(std::strtol(text, nullptr, 10));
        return kMsgResultHandled;
    }
    auto* out = message.GetResult<KyStringFixed<64>*>();
    if (out == nullptr)
        return kMsgResultNotHandled;
    char text[64];
    if (name == kJuicePropStartActive)
        std::snprintf(text, sizeof(text), "%s", m_startActive ? "true" : "false");
    else if (name == kJuicePropInterval)
        std::snprintf(text, sizeof(text), "%f", double(m_interval));
    else
        std::snprintf(text, sizeof(text), "%d", int(m_numPerSpawn));
    *out = text;
    return kMsgResultHandled;
}

int32_t KyJuiceGeneratorComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    // The result is worked out at this moment and kept until the next such message, so a drop
    // picked up in between does not by itself free the generator.
    case kJuiceMsgAnimActive:
        // A drop still waiting in the level keeps the generator idle.
        m_juiceAllowed.exchange(message.GetArgument<bool>() && !KyMutationJuiceMessage::QueryJuiceActive());
        return kMsgResultHandled;
    case kJuiceMsgActivate:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_active.exchange(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kJuiceMsgSpawnDeferred:
        return kMsgResultHandled;
    case kJuiceMsgGetProperty:
        return OnProperty(message, false);
    case kJuiceMsgSetProperty:
        return OnProperty(message, true);
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// --- drops --------------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyJuiceDropComponent, KyComponentBase::GetStaticType())
// The drops are plain components to the type system; the shared class is an implementation detail.
KY_DEFINE_TYPE_RECORD(KyJuicePickupItemComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyJuiceOrbComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyJuicePickupItemComponent::Create() { return new (std::nothrow) KyJuicePickupItemComponent(); }
KyComponentBase* KyJuiceOrbComponent::Create() { return new (std::nothrow) KyJuiceOrbComponent(); }

KyComponentBase* KyJuicePickupItemComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyJuiceDropComponent*>(created)->CopySettingsFrom(*static_cast<const KyJuiceDropComponent*>(
            static_cast<const KyJuicePickupItemComponent*>(source)));
    return created;
}

KyComponentBase* KyJuiceOrbComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyJuiceDropComponent*>(created)->CopySettingsFrom(
            *static_cast<const KyJuiceDropComponent*>(static_cast<const KyJuiceOrbComponent*>(source)));
    return created;
}

void KyJuiceDropComponent::CopySettingsFrom(const KyJuiceDropComponent& other)
{
    // Leaves out the state of a running drop, such as its seed and rolled value. The lifetime is
    // the exception: OnPostTick counts this same field down, so a copy of a drop in play gets the
    // time left.
    m_pickupSound = other.m_pickupSound;
    m_juiceValueRange = other.m_juiceValueRange;
    m_speedXRange = other.m_speedXRange;
    m_speedYRange = other.m_speedYRange;
    m_gravityStart = other.m_gravityStart;
    m_gravityEnd = other.m_gravityEnd;
    m_gravityTime = other.m_gravityTime;
    m_speedDamping = other.m_speedDamping;
    m_lifetime = other.m_lifetime;
}

bool KyJuiceDropComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("pickupsound"))
        KySerialize::FromXML(child, m_pickupSound);
    if (IsValued())
        JuiceReadRange(element, "juicevalue", m_juiceValueRange);
    JuiceReadRange(element, "initspeedx", m_speedXRange);
    JuiceReadRange(element, "initspeedy", m_speedYRange);
    // The end and time tags count only when start is there; without it all three keep their
    // values. A negative start means that the drop sends no gravity change at all.
    if (const tinyxml2::XMLElement* gravity = element->FirstChildElement("deltagravity"))
        if (const tinyxml2::XMLElement* start = KySerialize::FindTag(gravity, "start"))
        {
            KySerialize::FromXML(start, m_gravityStart);
            JuiceReadFloat(gravity, "end", m_gravityEnd);
            JuiceReadFloat(gravity, "time", m_gravityTime);
        }
    JuiceReadFloat(element, "deltaspeed", m_speedDamping);
    JuiceReadFloat(element, "lifetime", m_lifetime);
    return true;
}

// Everything random comes from the seed, so equal seeds and ranges give the same launch and value
// again. This rests on the order of the draws: x, then y, then the value, with a range of equal
// ends drawing nothing. A new draw in between would shift those after it.
Math::KyVector2 KyJuiceDropComponent::SpawnVelocity(uint32_t seed, const KyJuiceRange& speedX,
                                                    const KyJuiceRange& speedY, bool fromGenerator, float* valueOut,
                                                    const KyJuiceRange* valueRange)
{
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(seed);
    const float w = std::fabs(speedX.max - speedX.min);
    // The offset runs from -w to w, and the minimum is added on the side where it falls. For a
    // range of 2 to 5, w is 3: a draw of 0.25 gives -1.5 and x = -3.5, a draw of 0.75 gives 1.5
    // and x = 3.5. With equal ends the offset is zero and x is plus the minimum.
    float s = -w;
    if (w != 0.0f)
        s = -w + random.RandUnit() * 2.0f * w;
    // Left or right at random, at least the minimum fast.
    float x = (s < 0.0f ? -speedX.min : speedX.min) + s;
    float y = speedY.min;
    if (speedY.max != speedY.min)
        y = speedY.min + random.RandUnit() * (speedY.max - speedY.min);
    // Weakens the launch of generator drops, speeds of 4 and 4 becoming 1.5 and 3. It draws
    // nothing, so the value rolled below is the same with or without it, and ApplySeed can run
    // again once the flag is known.
    if (fromGenerator)
    {
        x *= kJuiceGeneratorSpeedX;
        y *= kJuiceGeneratorSpeedY;
    }
    if (valueOut != nullptr && valueRange != nullptr)
        *valueOut = valueRange->min == valueRange->max
                        ? valueRange->min
                        : valueRange->min + random.RandUnit() * (valueRange->max - valueRange->min);
    // Negated because up is negative y here, as the rising test in OnPostTick also takes it.
    return Math::KyVector2(x, -y);
}

// Each run sets the launch velocity anew, whatever the drop has done since. The value is rolled
// even without a collision component, which only the velocity needs.
void KyJuiceDropComponent::ApplySeed()
{
    const Math::KyVector2 velocity = SpawnVelocity(m_seed, m_speedXRange, m_speedYRange, m_fromGenerator,
                                                   IsValued() ? &m_juiceValue : nullptr, &m_juiceValueRange);
    KyEntity* owner = GetEntity();
    if (KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr)
        collision->SetLinearVelocity(velocity);
}

bool KyJuiceDropComponent::CanPickupJuice()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage question(kJuiceMsgCanPickup);
    // Starts as false, so a subscriber has to say yes: with none listening, juice cannot be picked
    // up.
    question.SetArgument(false);
    entities->SendMsgToSubscribers(question);
    return question.GetArgument<bool>();
}

void KyJuiceDropComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyPickupUtils::Subscribe(*this, kJuiceMsgPostTick, true);
    KyPickupUtils::Subscribe(*this, kJuiceMsgQueryActive, true);
    KyPickupUtils::Subscribe(*this, kJuiceMsgAnimActive, true);
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
    KyEntity* owner = GetEntity();
    if (owner != nullptr)
    {
        owner->SetEntityFlag(KyEntity::kFlagSkipPeriodicSnapshot, true);
        owner->SetEntityFlag(KyEntity::kFlagUseWorldPosition, false);
        // A remote copy draws no seed of its own; FromSnapshot reads the sender's and applies it.
        // A seed drawn here would launch the copy along another path.
        if (owner->GetAuthorityState() != kEntityAuthorityRemote)
        {
            m_seed = KyRandNumManager::GetInstance()->Draw();
            ApplySeed();
        }
        // Gives the vacuum target the same question that OnTrigger asks before collecting, so both
        // follow one answer. The callback captures nothing and gets a null context, so it does not
        // refer to this drop.
        if (IsValued())
            for (KyComponentBase* component : owner->GetComponents())
                if (component->GetType() == KyVacuumTargetComponent::GetStaticType())
                    static_cast<KyVacuumTargetComponent*>(component)->SetCondition(
                        nullptr, [](void*, const KyEntityHandle&) { return CanPickupJuice(); });
    }
    if (m_gravityStart >= 0.0f)
    {
        m_gravityCurrent = m_gravityStart;
        SendGravity();
    }
    SetAnimActive(true);
}

void KyJuiceDropComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kJuiceMsgPostTick, false);
    KyPickupUtils::Subscribe(*this, kJuiceMsgQueryActive, false);
    KyPickupUtils::Subscribe(*this, kJuiceMsgAnimActive, false);
    KyComponentBase::RemoveEntity();
}

void KyJuiceDropComponent::SendGravity()
{
    if (m_gravityCurrent < 0.0f || GetEntity() == nullptr)
        return;
    KyEntityMessage gravity(kJuiceMsgGravity);
    gravity.SetArgument(kGravityScaleSlot0);
    gravity.SetResult(m_gravityCurrent);
    SendMsgToEntity(gravity);
}

void KyJuiceDropComponent::SetAnimActive(bool active)
{
    if (active == m_animActive)
        return;
    m_animActive = active;
    KyPickupUtils::SetPickupAnimActive(*this, active);
}

void KyJuiceDropComponent::Collect(const KyEntityHandle& collector)
{
    if (IsValued())
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage acquire(kJuiceMsgAcquire);
            acquire.SetArgument(m_juiceValue);
            acquire.SetResult(int32_t(collector.GetNetworkId()));
            entities->SendMsgToSubscribers(acquire);
        }
    KyPickupUtils::PlayPickupSound(*this, m_pickupSound.CStr());
    // Only marked here; the entity stays until OnPostTick calls RemoveIfCollected.
    m_collected = true;
}

int32_t KyJuiceDropComponent::OnTrigger(const KyEntityMessage& message)
{
    if (!IsCollectingTouch(message))
        return kMsgResultNotHandled;
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    if (!other.IsValid())
        return kMsgResultNotHandled;
    bool refused = false;
    const KyEntityHandle collector = KyPickupUtils::ResolveCollector(other, false, refused);
    // Permission is asked again at the touch, and only for valued drops. A refusal collects
    // nothing, so the drop stays for a later touch.
    if (collector.IsNull() || (IsValued() && !CanPickupJuice()))
        return kMsgResultNotHandled;
    Collect(collector);
    KyPickupUtils::ReplicatePickup(GetEntityHandle(), collector);
    return kMsgResultHandled;
}

void KyJuiceDropComponent::OnPostTick(float dt, bool paused)
{
    if (paused)
        return;
    if (RemoveIfCollected())
        return;
    KyEntity* owner = GetEntity();
    if (m_removed)
        return;
    KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr;
    // Damping and the gravity change wait until the upward part of the flight is over. Without a
    // collision component the drop counts as not rising, so its gravity still blends.
    const bool rising = collision != nullptr && collision->GetLinearVelocity().y < 0.0f;
    if (!rising)
    {
        if (collision != nullptr && m_speedDamping > 0.0f)
        {
            Math::KyVector2 v = collision->GetLinearVelocity();
            if (std::fabs(v.x) > 0.000001f)
            {
                // The setting is the seconds needed to lose one unit of speed, so a larger one
                // brakes less: at 0.5 and a tick of 0.1 the step is 0.2, and a speed of 0.3 goes
                // to 0.1 and then to 0.
                v.x = JuiceMoveTowards(v.x, 0.0f, dt / m_speedDamping);
                collision->SetLinearVelocity(v);
            }
        }
        // The rate is one unit of scale per m_gravityTime seconds, whatever the distance: from 1
        // to 0.2 with a time of 2 takes 1.6 seconds. The exact comparison works because
        // JuiceMoveTowards lands on the end value itself, which also ends the messages.
        if (m_gravityStart >= 0.0f && m_gravityEnd >= 0.0f && m_gravityTime > 0.0f &&
            m_gravityCurrent != m_gravityEnd)
        {
            m_gravityCurrent = JuiceMoveTowards(m_gravityCurrent, m_gravityEnd, dt / m_gravityTime);
            SendGravity();
        }
    }
    // Zero or less from the start means no expiry, and the same test keeps Destroy from being
    // called again here once the countdown has run out. Remote copies do not count down.
    if (m_lifetime > 0.0f && owner != nullptr && owner->GetAuthorityState() != kEntityAuthorityRemote)
    {
        m_lifetime -= dt;
        if (m_lifetime <= 0.0f)
            owner->Destroy();
    }
}

int32_t KyJuiceDropComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kJuiceMsgTrigger:
        return OnTrigger(message);
    case kJuiceMsgRemote:
        return CollectOnRemoteReport(message);
    case kJuiceMsgPostTick:
        OnPostTick(message.GetArgument<float>(), message.GetResult<bool>());
        return kMsgResultHandled;
    case kJuiceMsgQueryActive:
        // A collected drop can still be waiting for its removal, so it is left out of the count.
        if (!m_collected && !m_removed)
            KyMutationJuiceMessage::CountJuiceActive(message);
        return kMsgResultHandled;
    case kJuiceMsgAnimActive:
        SetAnimActive(message.GetArgument<bool>());
        return kMsgResultHandled;
    case kJuiceMsgUserData:
        if (!IsValued())
            return KyComponentBase::HandleMessage(message);
        // If the drop was already launched, this second ApplySeed replaces its velocity with the
        // weaker one and rolls the same value. False or an argument of another type changes
        // nothing but is still handled.
        if (const bool* fromGenerator = message.Argument().Cast<bool>(); fromGenerator != nullptr && *fromGenerator)
        {
            m_fromGenerator = true;
            ApplySeed();
        }
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

bool KyJuiceDropComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Only mode 2 writes: four bytes of seed, plus one flag byte for valued drops. FromSnapshot
    // reads exactly that, so the order and sizes of both must change together.
    if (mode != 2)
        return false;
    stream.WriteU32(m_seed);
    if (IsValued())
        stream.WriteU8(m_fromGenerator ? 1 : 0);
    return true;
}

bool KyJuiceDropComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t bytes[5];
    const uint32_t size = IsValued() ? 5 : 4;
    if (!KyPickupUtils::ReadExact(stream, bytes, size))
        return false;
    m_seed = KyPickupUtils::U32At(bytes);
    if (IsValued())
        m_fromGenerator = bytes[4] != 0;
    // Has to come after both the seed and the flag are set; it rebuilds the velocity and value,
    // which are not in the stream. A failed read returns earlier and leaves the drop as it was.
    ApplySeed();
    return true;
}
