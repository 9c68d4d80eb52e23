/*
 * Turns incoming hits into running status effects and drives those effects while they last. Work
 * enters through HandleMessage: status entries fill one tracker per type, a full tracker has an
 * effect spawned, and the effect entity joins m_effects through the attach message. The post-tick
 * message, subscribed to in PostInitialize, runs Update, which advances the effects, eases the two
 * slow channels and decays part-filled trackers. Slow requests change m_speed and m_move, and
 * UpdateSlows sends the resulting factors to the character's own entity. RemoveEntity destroys
 * whatever effects remain.
 */
#include "game/actors/KyStatusEffectContainerComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyStatusEffectComponent.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/data/KyStatusEffectSerializer.h"

KY_DEFINE_TYPE_RECORD(KyStatusEffectContainerComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kSecMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSecMsgApplyStatus = KyHash::Compute("StatusEffectApplyStatus");
constexpr uint32_t kSecMsgAttach = KyHash::Compute("StatusEffectAttachStatusEffect");
constexpr uint32_t kSecMsgReset = KyHash::Compute("ResetStatusTracker");
constexpr uint32_t kSecMsgSpawnOrUpdate = KyHash::Compute("StatusEffectSpawnOrUpdateStatusEffect");
constexpr uint32_t kSecMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kSecMsgSlowSpeed = KyHash::Compute("StatusEffectSlowCharacterSpeed");
constexpr uint32_t kSecMsgSlowMove = KyHash::Compute("StatusEffectSlowCharacterMove");
constexpr uint32_t kSecMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kSecMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kSecMsgToggleVisuals = KyHash::Compute("ToggleAttachedVisuals");
constexpr uint32_t kSecMsgDisableHarmful = KyHash::Compute("DisableHarmfulStatusEffects");
constexpr uint32_t kSecMsgReduceHarmful = KyHash::Compute("ReduceHarmfulStatusEffects");
constexpr uint32_t kSecMsgRodState = KyHash::Compute("InformLightningRodState");
constexpr uint32_t kSecMsgClassification = KyHash::Compute("QueryStatusClassification");
constexpr uint32_t kSecMsgAdjustDuration = KyHash::Compute("QueryStatusAdjustDuration");
constexpr uint32_t kSecMsgAdjustDamage = KyHash::Compute("QueryStatusAdjustDamagePercent");
constexpr uint32_t kSecMsgDeathTrigger = KyHash::Compute("StatusEffect.QueryDeathTrigger");
constexpr uint32_t kSecMsgStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kSecMsgGravity = KyHash::Compute("ChangeGravityPercent");
constexpr uint32_t kSecMsgApplySlowMove = KyHash::Compute("ApplySlowMove");
constexpr uint32_t kSecMsgApplySlowSpeed = KyHash::Compute("ApplySlowSpeed");
constexpr uint32_t kSecStatDuration = KyHash::Compute("deltastatusduration");

// The status types that have properties, and the four property kinds of each.
constexpr const char* kSecPropertyTypes[] = {"fire", "ice", "acid"};
// The first four values index kSecPropertySuffixes, so both must keep the same order and start at
// 0. FindSecProperty loops from kSecImmune to kSecDecayDelay; a kind placed after those is not
// built from a type name.
enum SecPropertyKind : int32_t
{
    kSecImmune,
    kSecThreshold,
    kSecDecayPerSec,
    kSecDecayDelay,
    kSecAdjustDamage,
    kSecUnknown,
};
constexpr const char* kSecPropertySuffixes[] = {".immune", ".threshold", ".inactivedecayvaluepersec",
                                                ".inactivedecaydelay"};

struct SecProperty
{
    SecPropertyKind kind = kSecUnknown;
    const char* type = nullptr;
};

// Recovers a property from its name's hash by building and hashing the twelve names made of three
// types and four suffixes until one matches. The hash of "fire.threshold" gives kSecThreshold with
// type "fire"; an unmatched hash gives kSecUnknown with a null type.
SecProperty FindSecProperty(uint32_t hash)
{
    if (hash == KyHash::Compute("adjustdamagepercent"))
        return {kSecAdjustDamage, nullptr};
    char name[64];
    for (const char* type : kSecPropertyTypes)
        for (int32_t kind = kSecImmune; kind <= kSecDecayDelay; ++kind)
        {
            std::snprintf(name, sizeof(name), "%s%s", type, kSecPropertySuffixes[kind]);
            if (KyHash::Compute(name) == hash)
                return {static_cast<SecPropertyKind>(kind), type};
        }
    return {};
}

// Turns a slow in percent into a multiplier: 30 gives 0.7. The input is held to 0 to 100 and the
// result does not drop below 0.01, so slows of 100 and 250 both give 0.01 rather than 0.
float SecSlowFactor(float slow) { return std::clamp(1.0f - std::clamp(slow, 0.0f, 100.0f) / 100.0f, 0.01f, 1.0f); }

KyStatusEffectComponent* FindEffect(const KyEntityHandle& handle)
{
    KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyStatusEffectComponent>() : nullptr;
}
}  // namespace

KyStatusEffectContainerComponent::~KyStatusEffectContainerComponent() = default;

KyComponentBase* KyStatusEffectContainerComponent::Create()
{
    return new (std::nothrow) KyStatusEffectContainerComponent();
}

// Copies the configuration and the tracker map, including the build-up each tracker holds. Running
// effects, slows, the subscription flag and m_statDurationDelta are not copied, since they belong
// to the source's own entity.
KyComponentBase* KyStatusEffectContainerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyStatusEffectContainerComponent*>(source);
        auto* to = static_cast<KyStatusEffectContainerComponent*>(copy);
        to->m_trackers = from->m_trackers;
        to->m_classify = from->m_classify;
        to->m_adjustDuration = from->m_adjustDuration;
        to->m_defaultDecayPerSec = from->m_defaultDecayPerSec;
        to->m_defaultDecayDelay = from->m_defaultDecayDelay;
        to->m_decayActive = from->m_decayActive;
        to->m_adjustDamagePercent = from->m_adjustDamagePercent;
    }
    return copy;
}

// The reading order matters: the default decay values come first, because they seed each tracker
// before its own element is read; the trackers come next; single property elements come last, so
// that they override what the list gave.
bool KyStatusEffectContainerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("defaultinactivedecayvaluepersec"))
        KySerialize::FromXML(child, m_defaultDecayPerSec);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("defaultinactivedecaydelay"))
        KySerialize::FromXML(child, m_defaultDecayDelay);
    for (const tinyxml2::XMLElement* item = element->FirstChildElement("statuseffect"); item != nullptr;
         item = item->NextSiblingElement("statuseffect"))
    {
        KyStatusTracker tracker;
        tracker.inactiveDecayValuePerSec = m_defaultDecayPerSec;
        tracker.inactiveDecayDelay = m_defaultDecayDelay;
        if (!KySerialize::FromXML(item, tracker))
            continue;
        // The first entry for a type wins: a second one with the same name is dropped and does not
        // switch decay on either.
        if (!m_trackers.emplace(KyHash::Compute(tracker.type.CStr()), tracker).second)
            continue;
        if (tracker.inactiveDecayValuePerSec != 0.0f)
            m_decayActive = true;
    }
    KyStatusEffectSerializerDefs::ParseClassify(element, m_classify);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("adjustduration"))
        KySerialize::FromXML(child, m_adjustDuration);
    // Any property may also stand as an element of its own.
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
    {
        const uint32_t hash = KyHash::Compute(child->Name());
        if (FindSecProperty(hash).kind == kSecUnknown)
            continue;
        KyEntityMessage set(kSecMsgSetProperty);
        set.SetArgument(hash);
        set.SetResult<const char*>(child->GetText() != nullptr ? child->GetText() : "");
        HandleProperty(set, true);
    }
    return true;
}

bool KyStatusEffectContainerComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = element->InsertNewChildElement(kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    for (const auto& entry : m_trackers)
    {
        if (entry.second.IsDefault())
            continue;
        if (tinyxml2::XMLElement* item = own->InsertNewChildElement("statuseffect"))
            KyStatusEffectSerializerDefs::WriteResistance(entry.second, item);
    }
    KyStatusEffectSerializerDefs::WriteClassify(m_classify, own);
    const std::pair<const char*, float> defaults[] = {{"defaultinactivedecayvaluepersec", m_defaultDecayPerSec},
                                                      {"defaultinactivedecaydelay", m_defaultDecayDelay}};
    for (const auto& value : defaults)
    {
        if (value.second == 0.0f)
            continue;
        tinyxml2::XMLElement* child = own->InsertNewChildElement(value.first);
        if (child == nullptr || !KySerialize::ToXML(value.second, child))
            return false;
    }
    return true;
}

void KyStatusEffectContainerComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_owner, kSecMsgPostTick);
        m_subscribed = true;
    }
}

// Stops the tick, then destroys the effect entities still listed; handles that yield no entity are
// passed over. The flag is cleared even without an entity manager, so a second call does not
// unsubscribe again.
void KyStatusEffectContainerComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, kSecMsgPostTick);
    m_subscribed = false;
    for (const KyEntityHandle& effect : m_effects)
        if (KyEntity* entity = effect.IsValid() ? effect.Get() : nullptr)
            entity->Destroy();
    m_effects.clear();
    m_speed.target = 0;
    m_move.target = 0;
    KyComponentBase::RemoveEntity();
}

const KyStatusTracker* KyStatusEffectContainerComponent::FindTracker(const char* type) const
{
    const auto found = m_trackers.find(KyHash::Compute(type));
    return found != m_trackers.end() ? &found->second : nullptr;
}

// Finds or creates the tracker for a type. withDefaults matters only on creation: build-up from
// hits takes the default decay, while property writes start from a plain tracker. The reference
// stays valid when other trackers are added, because std::map does not move its elements.
KyStatusTracker& KyStatusEffectContainerComponent::TrackerFor(const char* type, bool withDefaults)
{
    const auto [it, created] = m_trackers.try_emplace(KyHash::Compute(type));
    if (created && withDefaults)
    {
        it->second.inactiveDecayValuePerSec = m_defaultDecayPerSec;
        it->second.inactiveDecayDelay = m_defaultDecayDelay;
        if (m_defaultDecayPerSec != 0.0f)
            m_decayActive = true;
    }
    it->second.type = type;
    return it->second;
}

void KyStatusEffectContainerComponent::Spawn(const KyStringFixed<64>& name,
                                             const KyStatusEffectMessage::tApplyInfo& info)
{
    KyGameEntityUtils::SpawnStatusEffect(m_owner, info.source, info.attackName, name, info.lifesteal,
                                         info.replenishLife);
    Report(name, info);
}

void KyStatusEffectContainerComponent::Report(const KyStringFixed<64>& name,
                                              const KyStatusEffectMessage::tApplyInfo& info)
{
    // The other peers' copies spawn or refresh it through
    // "StatusEffectSpawnOrUpdateStatusEffect".
    KyGameEntityUtils::SendRemoteStatusEffect(m_owner, info.source, info.attackName, name, info.lifesteal,
                                              info.replenishLife);
}

// Offers the hit to the running effects in list order and stops at the first that accepts, so one
// hit refreshes one effect at most. False means that none took it, and ApplyStatus then spawns a
// new one.
bool KyStatusEffectContainerComponent::OfferRefresh(const KyStringFixed<64>& name,
                                                    const KyStatusEffectMessage::tApplyInfo& info)
{
    KyStatusEffectMessage::tSpawnInfo spawn;
    spawn.host = m_owner;
    spawn.source = info.source;
    spawn.attackName = info.attackName;
    spawn.effectName = name;
    spawn.lifesteal = info.lifesteal;
    spawn.replenishLife = info.replenishLife;
    for (const KyEntityHandle& effect : m_effects)
        if (KyStatusEffectMessage::RequestRefresh(effect, spawn))
            return true;
    return false;
}

// Builds up the tracker for one entry. With a threshold of 100, two hits of 60 give 60 and then
// 120: the second reaches the threshold and spawns the effect. Later hits find the tracker full
// and go to the refresh path instead. The value is neither cut back to the threshold nor cleared
// here after the spawn.
void KyStatusEffectContainerComponent::ApplyStatus(const KyApplyStatusEffect& entry,
                                                   const KyStatusEffectMessage::tApplyInfo& info)
{
    if (!entry.IsValid())
        return;
    // Only the machine that decides for the character builds meters up.
    if (const KyEntity* entity = GetEntity(); entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
        return;
    KyStatusTracker& tracker = TrackerFor(entry.type.CStr(), true);
    if (tracker.IsImmune())
        return;
    if (tracker.accumulated < tracker.threshold)
    {
        tracker.inactiveTime = 0.0f;
        tracker.accumulated += entry.value;
        if (tracker.threshold <= tracker.accumulated)
            Spawn(entry.type, info);
        return;
    }
    // Reached only with a full tracker. A type that does not allow refreshing ignores further hits
    // while its tracker stays full.
    if (!KyStatusEffectMessage::QueryAllowRefresh(entry.type))
        return;
    // A refresh must be reported as well, since the peers run copies of the effect. Spawn does its
    // own report, so calling Report after it would send twice.
    if (OfferRefresh(entry.type, info))
        Report(entry.type, info);
    else
        Spawn(entry.type, info);
}

// Adds or removes one effect's slow. The target is a whole-number sum, so 30 and 20 give 50, and
// removing the 30 leaves 20. With a blend time only the rate is set and Update moves eased;
// without one, eased jumps to the target, any easing under way is cancelled and the new factors go
// out at once.
void KyStatusEffectContainerComponent::ApplySlow(SlowChannel& channel, const KyStatusEffectMessage::tSlowInfo* slow)
{
    if (slow == nullptr)
        return;
    channel.target += slow->apply ? slow->amount : -slow->amount;
    if (slow->blendTime > 0.0f)
    {
        channel.rate = KyStatusEffectMessage::SlowBlendRate(float(channel.target), channel.eased, slow->blendTime);
        return;
    }
    channel.eased = float(channel.target);
    channel.rate = 0.0f;
    UpdateSlows();
}

// Sends the current factors to the character. Gravity and movement take the sum of both channels,
// so eased slows of 20 for speed and 30 for move give 0.5; the speed message takes the speed
// channel alone, here 0.8. When there is no slow, -1 is sent in place of a multiplier.
void KyStatusEffectContainerComponent::UpdateSlows()
{
    const float total = m_speed.eased + m_move.eased;
    const float factor = total > 0.0f ? SecSlowFactor(total) : -1.0f;
    KyEntityMessage gravity(kSecMsgGravity);
    gravity.SetArgument(int32_t(0));
    gravity.SetResult(factor);
    SendMsgToEntity(gravity);
    KyEntityMessage move(kSecMsgApplySlowMove);
    move.SetArgument(factor);
    SendMsgToEntity(move);
    KyEntityMessage speed(kSecMsgApplySlowSpeed);
    // Tests the target, not the eased value: once the last speed slow is removed, -1 goes out even
    // while eased is still falling, whereas the two messages above follow the eased sum down.
    speed.SetArgument(m_speed.target > 0 ? SecSlowFactor(m_speed.eased) : -1.0f);
    SendMsgToEntity(speed);
}

// Runs one frame in the order effects, slows, decay. Slow requests that arrive while the effects
// update are therefore already in the channels when these are eased.
void KyStatusEffectContainerComponent::Update(float dt)
{
    if (!(dt > 0.0f))
        return;
    for (auto it = m_effects.begin(); it != m_effects.end();)
    {
        KyStatusEffectComponent* effect = FindEffect(*it);
        if (effect == nullptr || effect->Update(dt))
        {
            ++it;
            continue;
        }
        if (KyEntity* entity = it->Get())
            entity->Destroy();
        it = m_effects.erase(it);
    }
    if (m_speed.rate != 0.0f || m_move.rate != 0.0f)
    {
        for (SlowChannel* channel : {&m_speed, &m_move})
        {
            if (channel->rate == 0.0f)
                continue;
            channel->eased += channel->rate * dt;
            const float target = float(channel->target);
            // The sign of the rate tells from which side the target is approached. Overshoot is
            // cut back: from 45, with a rate of 100, a target of 50 and a dt of 0.1, eased reaches
            // 55 and is set to 50. A rate of 0 marks the channel as settled.
            if ((channel->rate > 0.0f && channel->eased >= target) || (channel->rate < 0.0f && channel->eased <= target))
            {
                channel->eased = target;
                channel->rate = 0.0f;
            }
        }
        UpdateSlows();
    }
    if (!m_decayActive)
        return;
    for (auto& entry : m_trackers)
    {
        KyStatusTracker& tracker = entry.second;
        if (tracker.inactiveDecayValuePerSec == 0.0f)
            continue;
        tracker.inactiveTime += dt;
        // Only a part-filled tracker decays; a full one holds its value. Past the delay, 50 with a
        // decay of 10 per second and a dt of 0.5 becomes 45, and the result stops at 0. The wait
        // starts again with each hit that adds build-up.
        if (tracker.accumulated > 0.0f && tracker.accumulated < tracker.threshold &&
            tracker.inactiveTime >= tracker.inactiveDecayDelay)
            tracker.accumulated = std::max(0.0f, tracker.accumulated - tracker.inactiveDecayValuePerSec * dt);
    }
}

void KyStatusEffectContainerComponent::ForwardToEffects(KyEntityMessage& message)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (const KyEntityHandle& effect : m_effects)
        if (!effect.IsNull())
            entities->SendMsg(effect, message);
}

// Serves both directions. The argument holds the hash of the property's name; the result slot
// holds the text to set, or a pointer to the string that receives the answer. An unknown name is
// reported as handled when setting but as not handled when reading.
int32_t KyStatusEffectContainerComponent::HandleProperty(KyEntityMessage& message, bool set)
{
    const SecProperty property = FindSecProperty(message.GetArgument<uint32_t>());
    if (set)
    {
        const char* text = message.GetResult<const char*>();
        if (text == nullptr)
            text = "";
        const float value = std::strtof(text, nullptr);
        const auto found = property.type != nullptr ? m_trackers.find(KyHash::Compute(property.type)) : m_trackers.end();
        KyStatusTracker* tracker = found != m_trackers.end() ? &found->second : nullptr;
        switch (property.kind)
        {
        case kSecImmune:
            // Only the exact text "true" grants immunity, creating the tracker if needed. Any
            // other text puts an existing tracker's threshold back to the default, so a custom
            // threshold of 250 is lost.
            if (std::strcmp(text, "true") == 0)
                TrackerFor(property.type, false).MakeImmune();
            else if (tracker != nullptr)
                tracker->threshold = KyStatusTracker::DefaultThreshold();
            break;
        case kSecThreshold:
        case kSecDecayPerSec:
        case kSecDecayDelay:
            // A value of 0 for a type without a tracker creates nothing; a non-zero value creates
            // one without the default decay.
            if (tracker == nullptr && value != 0.0f)
                tracker = &TrackerFor(property.type, false);
            if (tracker == nullptr)
                break;
            if (property.kind == kSecThreshold)
                tracker->threshold = value;
            else if (property.kind == kSecDecayDelay)
                tracker->inactiveDecayDelay = value;
            else
            {
                tracker->inactiveDecayValuePerSec = value;
                // The flag lets Update skip the tracker loop and is only switched on here; a rate
                // set back to 0 is skipped tracker by tracker in Update.
                if (value != 0.0f)
                    m_decayActive = true;
            }
            break;
        case kSecAdjustDamage:
            m_adjustDamagePercent = value;
            break;
        case kSecUnknown:
            break;
        }
        return kMsgResultHandled;
    }
    KyStringFixed<64>* answer = message.GetResult<KyStringFixed<64>*>();
    if (property.kind == kSecUnknown)
        return kMsgResultNotHandled;
    // Reading does not create a tracker. A type without one answers "false" for immunity, 100 for
    // the threshold and 0 for the two decay values.
    const KyStatusTracker* tracker = property.type != nullptr ? FindTracker(property.type) : nullptr;
    char text[64];
    switch (property.kind)
    {
    case kSecImmune:
        std::snprintf(text, sizeof(text), "%s", tracker != nullptr && tracker->IsImmune() ? "true" : "false");
        break;
    case kSecThreshold:
        std::snprintf(text, sizeof(text), "%f", double(tracker != nullptr ? tracker->threshold : 100.0f));
        break;
    case kSecDecayPerSec:
        std::snprintf(text, sizeof(text), "%f", double(tracker != nullptr ? tracker->inactiveDecayValuePerSec : 0.0f));
        break;
    case kSecDecayDelay:
        std::snprintf(text, sizeof(text), "%f", double(tracker != nullptr ? tracker->inactiveDecayDelay : 0.0f));
        break;
    default:
        std::snprintf(text, sizeof(text), "%f", double(m_adjustDamagePercent));
        break;
    }
    if (answer != nullptr)
        *answer = text;
    return kMsgResultHandled;
}

int32_t KyStatusEffectContainerComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kSecMsgPostTick:
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        Update(message.GetArgument<float>());
        return kMsgResultHandled;
    case kSecMsgApplyStatus:
    {
        const KyApplyStatusEffectList* list = message.GetPointerArgument<KyApplyStatusEffectList>();
        const KyStatusEffectMessage::tApplyInfo* info = nullptr;
        // The result holds a pointer to the info, so Cast yields a pointer to that pointer, which
        // is tested before it is read. Without both list and info nothing is applied, yet the
        // message counts as handled.
        if (const auto* const* held = message.Result().Cast<const KyStatusEffectMessage::tApplyInfo*>())
            info = *held;
        if (list != nullptr && info != nullptr)
            for (const KyApplyStatusEffect& entry : *list)
                ApplyStatus(entry, *info);
        return kMsgResultHandled;
    }
    case kSecMsgAttach:
    {
        const KyEntityHandle effect = message.GetArgument<KyEntityHandle>();
        KyEntity* effectEntity = effect.IsValid() ? effect.Get() : nullptr;
        KyEntity* own = GetEntity();
        if (effectEntity == nullptr || own == nullptr)
            return kMsgResultNoMatch;
        own->AddChild(effectEntity, 0);
        m_effects.push_back(effect);
        return kMsgResultHandled;
    }
    case kSecMsgReset:
        if (const KyStringFixed<64>* type = message.GetPointerArgument<KyStringFixed<64>>();
            type != nullptr && !type->IsEmpty())
        {
            // Emptying a full tracker lets it build up again, as neither a spawn nor decay lowers
            // it. A type without a tracker is ignored.
            const auto found = m_trackers.find(KyHash::Compute(type->CStr()));
            if (found != m_trackers.end())
                found->second.accumulated = 0.0f;
        }
        return kMsgResultHandled;
    case kSecMsgSpawnOrUpdate:
    {
        const auto* spawn = message.GetPointerArgument<KyStatusEffectMessage::tSpawnInfo>();
        if (spawn == nullptr)
            return kMsgResultHandled;
        // Refreshes a running effect if one accepts, otherwise spawns. Nothing is reported from
        // here, since this message is itself how a peer's report arrives; reporting again would
        // send it back and forth.
        for (const KyEntityHandle& effect : m_effects)
            if (KyStatusEffectMessage::RequestRefresh(effect, *spawn))
                return kMsgResultHandled;
        KyStatusEffectMessage::SpawnStatusEffect(m_owner, spawn->source, spawn->attackName, spawn->effectName,
                                                 spawn->lifesteal, spawn->replenishLife);
        return kMsgResultHandled;
    }
    case kSecMsgInformDeath:
        // The list is not changed here: an effect that ends on death leaves it when its next
        // Update returns false.
        for (const KyEntityHandle& handle : m_effects)
            if (KyStatusEffectComponent* effect = FindEffect(handle))
                effect->OnCharacterDeath();
        return kMsgResultHandled;
    case kSecMsgSlowSpeed:
        ApplySlow(m_speed, message.GetPointerArgument<KyStatusEffectMessage::tSlowInfo>());
        return kMsgResultHandled;
    case kSecMsgSlowMove:
        ApplySlow(m_move, message.GetPointerArgument<KyStatusEffectMessage::tSlowInfo>());
        return kMsgResultHandled;
    case kSecMsgSetProperty:
        return HandleProperty(message, true);
    case kSecMsgGetProperty:
        return HandleProperty(message, false);
    case kSecMsgToggleVisuals:
    case kSecMsgDisableHarmful:
    case kSecMsgReduceHarmful:
    case kSecMsgRodState:
        ForwardToEffects(message);
        return kMsgResultHandled;
    case kSecMsgClassification:
        // The answer replaces the argument. It is the hash of the classification, which the
        // library component looks up among a template's frame overrides.
        message.SetArgument(static_cast<unsigned int>(KyHash::Compute(m_classify.CStr())));
        return kMsgResultHandled;
    case kSecMsgAdjustDuration:
        return KyStatusEffectMessage::AnswerAdjustDuration(message, m_adjustDuration + m_statDurationDelta)
                   ? kMsgResultHandled
                   : kMsgResultNoMatch;
    case kSecMsgAdjustDamage:
        return KyStatusEffectMessage::AnswerAdjustDamagePercent(message, m_adjustDamagePercent) ? kMsgResultHandled
                                                                                               : kMsgResultNoMatch;
    case kSecMsgDeathTrigger:
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        // The first effect that handles the query settles it; later ones are not asked.
        for (const KyEntityHandle& effect : m_effects)
            if (entities != nullptr && effect.IsValid() && entities->SendMsg(effect, message) == kMsgResultHandled)
                return kMsgResultHandled;
        return kMsgResultNoMatch;
    }
    case kSecMsgStatModifier:
    {
        const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>();
        if (modifier == nullptr || modifier->stat != kSecStatDuration)
            return kMsgResultNoMatch;
        // True in the result applies the modifier and false takes it back, so a modifier must be
        // removed with the value it was applied with, or the delta keeps a remainder.
        m_statDurationDelta += message.GetResult<bool>() ? modifier->GetInt() : -modifier->GetInt();
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

KY_DEFINE_HANDLED_MESSAGES(KyStatusEffectContainerComponent, kSecMsgPostTick, kSecMsgApplyStatus, kSecMsgAttach, kSecMsgReset, kSecMsgSpawnOrUpdate, kSecMsgInformDeath, kSecMsgSlowSpeed, kSecMsgSlowMove, kSecMsgSetProperty, kSecMsgGetProperty, kSecMsgToggleVisuals, kSecMsgDisableHarmful, kSecMsgReduceHarmful, kSecMsgRodState, kSecMsgClassification, kSecMsgAdjustDuration, kSecMsgAdjustDamage, kSecMsgDeathTrigger, kSecMsgStatModifier)
