/*
 * Keeps a list of entities and pushes them on each PostTick whose result flag is false. Trigger
 * messages add entries that stay until the entity leaves, while material touches add entries that
 * last for one push unless another touch renews them. ReadXml, Clone and SetProperty fill the
 * three settings that PushPass turns into a push vector. The message branches and PushPass share
 * m_entries, so each takes m_lock before using it. The component's own tick is off, so
 * PostInitialize has to subscribe the entity to PostTick for any push to happen.
 */
#include "game/level/KyPushVectorComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/data/KySerialize.h"

namespace
{
constexpr uint32_t kPvPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kPvTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kPvMaterialTrigger = KyHash::Compute("CollisionMaterialTrigger");
constexpr uint32_t kPvSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kPvGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kPvDirection = KyHash::Compute("direction");
constexpr uint32_t kPvMagnitude = KyHash::Compute("magnitude");
constexpr uint32_t kPvRampTime = KyHash::Compute("ramptime");
constexpr float kPvDegreesToRadians = 3.14159265358979323846f / 180.0f;
}  // namespace

KY_DEFINE_TYPE_RECORD(KyPushVectorComponent, KyComponentBase::GetStaticType())

KyPushVectorComponent::KyPushVectorComponent(int32_t priority) : KyComponentBase(priority) { SetTickEnabled(false); }

KyPushVectorComponent::~KyPushVectorComponent() = default;

KyComponentBase* KyPushVectorComponent::Create() { return new (std::nothrow) KyPushVectorComponent(); }

KyComponentBase* KyPushVectorComponent::Clone(const KyComponentBase* source)
{
    // The entry list is not copied here: entities touching the source and their ramp progress stay
    // with the source.
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyPushVectorComponent*>(created);
    const auto* from = static_cast<const KyPushVectorComponent*>(source);
    copy->m_direction = from->m_direction;
    copy->m_magnitude = from->m_magnitude;
    copy->m_rampTime = from->m_rampTime;
    return copy;
}

bool KyPushVectorComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return false;
    KySerialize::FromXML(element->FirstChildElement("direction"), m_direction);
    KySerialize::FromXML(element->FirstChildElement("magnitude"), m_magnitude);
    KySerialize::FromXML(element->FirstChildElement("ramptime"), m_rampTime);
    return true;
}

bool KyPushVectorComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    // Settings equal to their defaults are left out: with direction -90, magnitude 50 and ramp
    // time 0, just "magnitude" is written. The && chain stops at the first failed write and
    // returns false, so later settings are then not attempted.
    return (m_direction == kDefaultDirection || KySerialize::ToXML(m_direction, own, "direction")) &&
           (m_magnitude == 0.0f || KySerialize::ToXML(m_magnitude, own, "magnitude")) &&
           (m_rampTime == 0.0f || KySerialize::ToXML(m_rampTime, own, "ramptime"));
}

void KyPushVectorComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kPvPostTick);
}

void KyPushVectorComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kPvPostTick);
    KyComponentBase::RemoveEntity();
}

// Returns a copy taken under the lock, so the caller can walk it while messages change the live
// list.
std::vector<KyPushVectorComponent::Entry> KyPushVectorComponent::GetEntries()
{
    KyScopedLock lock(m_lock);
    return m_entries;
}

// The caller must hold m_lock for as long as it uses the result: the pointer leads into m_entries,
// and adding or erasing entries can invalidate it. Entries are matched by handle index alone.
KyPushVectorComponent::Entry* KyPushVectorComponent::FindEntry(const KyEntityHandle& entity)
{
    for (Entry& entry : m_entries)
        if (entry.entity.GetIndex() == entity.GetIndex())
            return &entry;
    return nullptr;
}

void KyPushVectorComponent::PushPass(float dt)
{
    KyScopedLock lock(m_lock);
    const bool hasManager = KyEntityMgr::PeekInstance() != nullptr;
    for (size_t i = 0; i < m_entries.size();)
    {
        Entry& entry = m_entries[i];
        // A kPushed entry got its push in the previous pass and was not touched since, so it is
        // dropped here, and a later touch starts a new ramp at 0. A touch that arrives in time
        // sets it back to kTouched and keeps its elapsed time. The index stays put after the erase
        // because the next entry has moved into this slot.
        if (!entry.entity.IsValid() || entry.state == kPushed)
        {
            m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
        // Capping at the current ramp time also pulls old entries down when SetProperty shortens
        // the ramp. With a ramp time of 0 the value stays 0 and is not used for the strength.
        entry.elapsed = std::min(entry.elapsed + dt, m_rampTime);
        if (entry.state == kTouched)
            entry.state = kPushed;
        // Without an entity manager the entries still age and change state; just the push is left
        // out.
        if (!hasManager)
            continue;
        // Testing for a positive ramp time also keeps the division away from zero. With ramp time
        // 2, magnitude 100 and a first pass of 0.5, the factor is 0.25 and the strength 25;
        // direction -90 then gives a push of about (0, -25).
        const bool ramps = m_rampTime > 0.0f;
        const float factor = ramps ? std::clamp(entry.elapsed / m_rampTime, 0.0f, 1.0f) : 1.0f;
        const float strength = factor * m_magnitude;
        const float radians = m_direction * kPvDegreesToRadians;
        const Math::KyVector2 push(std::cos(radians) * strength, std::sin(radians) * strength);
        // Without a ramp time there is no limit on the change of speed.
        const float limit = ramps ? strength : std::numeric_limits<float>::infinity();
        const KyEntityHandle target = entry.entity;
        KyCollisionMessage::ApplyPushVector(target, push, limit, 0.0f);
    }
}

int32_t KyPushVectorComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kPvPostTick)
    {
        // A true result flag skips the whole pass, so entries neither age nor expire during that
        // time.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        PushPass(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == kPvTrigger)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
        const bool left = KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagLeft;
        // Index 0 stands for no entity here and must not enter the list; the message still counts
        // as handled.
        if (other.GetIndex() == 0)
            return kMsgResultHandled;
        KyScopedLock lock(m_lock);
        // Leaving erases the entry whatever its state, so a touched entry goes too. Entering adds
        // one just when none exists, which keeps one entry per index and preserves a ramp already
        // under way.
        if (left)
            std::erase_if(m_entries, [&other](const Entry& e) { return e.entity.GetIndex() == other.GetIndex(); });
        else if (FindEntry(other) == nullptr)
            m_entries.push_back({other, 0.0f, kInsideTrigger});
        return kMsgResultHandled;
    }
    if (id == kPvMaterialTrigger)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle other = message.GetArgument<KyEntityHandle>();
        if (other.GetIndex() == 0)
            return kMsgResultHandled;
        KyScopedLock lock(m_lock);
        if (Entry* entry = FindEntry(other))
        {
            // Just a kPushed entry is renewed. An entry made by the trigger keeps kInsideTrigger,
            // since changing it to kTouched would make it expire after one push although the
            // entity is still inside.
            if (entry->state == kPushed)
                entry->state = kTouched;
        }
        else
            m_entries.push_back({other, 0.0f, kTouched});
        return kMsgResultHandled;
    }
    if (id == kPvSetProperty || id == kPvGetProperty)
    {
        const uint32_t property = message.GetArgument<uint32_t>();
        // Both property messages share this lookup. A new value needs no further step, because
        // PushPass reads the settings afresh for each entry.
        float* field = property == kPvDirection   ? &m_direction
                       : property == kPvMagnitude ? &m_magnitude
                       : property == kPvRampTime  ? &m_rampTime
                                                  : nullptr;
        if (field == nullptr)
            return kMsgResultNotHandled;
        if (id == kPvSetProperty)
        {
            // The new value arrives as text in the result slot; null is replaced before parsing.
            const char* text = message.GetResult<const char*>();
            *field = float(KyStringUtils::ToFloat(text != nullptr ? text : ""));
            return kMsgResultHandled;
        }
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        if (out == nullptr)
            return kMsgResultNotHandled;
        // Six decimals are written, so -90 reads back as "-90.000000".
        out->Format("%f", double(*field));
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
