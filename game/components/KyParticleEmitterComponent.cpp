/*
 * Connects an entity to the particle manager through two cooperating components. The emitter
 * spawns effects at a point taken from the entity or from a nested clip; attached effects stay in
 * its list until they are removed, while one-shots are handed to the manager and not tracked. The
 * visual container maps ids to effects and never calls the manager itself: it sends particle
 * messages to its own entity, where an emitter has to answer them. Its timed effects therefore
 * also sit in the emitter's list, while the container counts down their lifetime on "PostTick".
 * The emitter needs its manager before it can spawn, so initialisation asks for one before
 * starting the configured effect.
 */
#include "game/components/KyParticleEmitterComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"

namespace
{
// Messages and properties are told apart by the hash of their name alone, so a sender has to hash
// exactly the same spelling.
constexpr uint32_t kEmitMsgAddEffect = KyHash::Compute("ParticleAddEffect");
constexpr uint32_t kEmitMsgRemoveEffect = KyHash::Compute("ParticleRemoveEffect");
constexpr uint32_t kEmitMsgSpawnEffect = KyHash::Compute("ParticleSpawnEffect");
constexpr uint32_t kEmitMsgSpawnDamageEffect = KyHash::Compute("ParticleSpawnDamageEffect");
constexpr uint32_t kEmitMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kEmitMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kEmitMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kEmitMsgQueryParticleManager = KyHash::Compute("QueryParticleManager");
constexpr uint32_t kEmitMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kEmitMsgActivateVisual = KyHash::Compute("ActivateVisualEffect");
constexpr uint32_t kEmitMsgHealthIsAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t kEmitPropEffectName = KyHash::Compute("effectname");
constexpr uint32_t kEmitPropDamageEffect = KyHash::Compute("damageeffect");
constexpr uint32_t kEmitPropDeathEffect = KyHash::Compute("deatheffect");
constexpr uint32_t kEmitPropPositionX = KyHash::Compute("positionx");
constexpr uint32_t kEmitPropPositionY = KyHash::Compute("positiony");
constexpr const char* kVisualCaller = "KyActiveVisualContainerComponent::ActivateVisualEffect";

// Gives null both for a missing child and for one without text, so callers can keep their current
// value in either case. The text belongs to the XML document and has to be copied to outlive it.
const char* EmitterText(const tinyxml2::XMLElement* element, const char* name)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr && child->GetText() != nullptr ? child->GetText() : nullptr;
}

}  // namespace

KY_DEFINE_TYPE_RECORD(KyParticleEmitterComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyParticleEmitterComponent::Create() { return new (std::nothrow) KyParticleEmitterComponent(); }

// Carries over configuration only. The list of attached effects is not copied, since two emitters
// holding the same pointers would each reset the other's effects, and the copy looks up its
// manager in PostInitialize.
KyComponentBase* KyParticleEmitterComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyParticleEmitterComponent*>(created);
    const auto* from = static_cast<const KyParticleEmitterComponent*>(source);
    copy->m_effectName = from->m_effectName;
    copy->m_damageEffectName = from->m_damageEffectName;
    copy->m_deathEffectName = from->m_deathEffectName;
    copy->m_emissionClip = from->m_emissionClip;
    copy->m_offset = from->m_offset;
    return copy;
}

bool KyParticleEmitterComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (const char* text = EmitterText(element, "effect"))
        m_effectName = text;
    if (const char* text = EmitterText(element, "damageeffect"))
        m_damageEffectName = text;
    if (const char* text = EmitterText(element, "deatheffect"))
        m_deathEffectName = text;
    if (const char* text = EmitterText(element, "invisclip"))
        m_emissionClip = text;
    if (const tinyxml2::XMLElement* position = element->FirstChildElement("position"))
    {
        // Once a position element is present, the whole offset starts again from the default
        // vector, so an axis left out does not keep an earlier value. Text that is not a number
        // leaves its axis at that default too.
        m_offset = Math::KyVector3();
        if (const char* x = EmitterText(position, "x"))
            std::sscanf(x, "%f", &m_offset.x);
        if (const char* y = EmitterText(position, "y"))
            std::sscanf(y, "%f", &m_offset.y);
        if (const char* z = EmitterText(position, "z"))
            std::sscanf(z, "%f", &m_offset.z);
    }
    return true;
}

bool KyParticleEmitterComponent::WriteXml(tinyxml2::XMLElement* element)
{
    // All values go into a new child named after the component type, and the first one that cannot
    // be written ends the method with false.
    tinyxml2::XMLElement* own = element->InsertNewChildElement(kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    const std::pair<const char*, const KyStringFixed<64>*> names[] = {
        {"effect", &m_effectName}, {"damageeffect", &m_damageEffectName}, {"deatheffect", &m_deathEffectName}};
    // Empty names are left out, which reads back as the same empty name on a fresh component.
    for (const auto& name : names)
        if (!name.second->IsEmpty() && !KySerialize::ToXML(name.second->CStr(), own, name.first))
            return false;
    if (m_offset.x != 0.0f || m_offset.y != 0.0f)
    {
        tinyxml2::XMLElement* position = own->InsertNewChildElement("position");
        if (position == nullptr)
            return false;
        char text[3][32];
        std::snprintf(text[0], sizeof(text[0]), "%f", double(m_offset.x));
        std::snprintf(text[1], sizeof(text[1]), "%f", double(m_offset.y));
        std::snprintf(text[2], sizeof(text[2]), "%f", double(m_offset.z));
        if (!KySerialize::ToXML(text[0], position, "x") || !KySerialize::ToXML(text[1], position, "y") ||
            !KySerialize::ToXML(text[2], position, "z"))
        {
            // The position element is taken out again when one of its axes fails, so no partial
            // offset stays in the document.
            own->DeleteChild(position);
            return false;
        }
    }
    // Having no emission clip counts as success, as there is nothing to write.
    return m_emissionClip.IsEmpty() || KySerialize::ToXML(m_emissionClip.CStr(), own, "invisclip");
}

// The nested clip wins when it is named and found; otherwise the entity's world position is used,
// and the default vector without an entity. The configured offset is left out on purpose of the
// result: SpawnOneShot adds it to the coordinates and AddEffect hands it to the effect, so adding
// it here would count it twice.
Math::KyVector3 KyParticleEmitterComponent::GetEmitPosition() const
{
    KyEntity* entity = m_owner.IsValid() ? GetEntity() : nullptr;
    if (entity == nullptr)
        return Math::KyVector3();
    if (!m_emissionClip.IsEmpty())
    {
        KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
        KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
        // Each step tolerates a missing link, so an entity without a graphic component, clip or
        // matching descendant ends at the fallback below.
        KyMovieClipRef nested = clip != nullptr ? clip->FindDescendantByName(m_emissionClip.CStr()) : KyMovieClipRef();
        if (nested.IsValid())
        {
            // The vector goes in as a point in the clip's own space and is converted to world
            // space in place.
            Math::KyVector3 origin;
            nested.LocalToWorld(origin, false);
            return origin;
        }
    }
    return entity->GetWorldPosition();
}

// An empty name, a missing entity or a missing manager returns null without a log entry, because
// an emitter with no configured effect passes through here at start-up as well. Only a spawn the
// manager turns down is logged.
KyParticleEffect* KyParticleEmitterComponent::AddEffect(const char* effectName, const char* caller)
{
    KyEntity* entity = GetEntity();
    if (effectName == nullptr || effectName[0] == '\0' || entity == nullptr || m_manager == nullptr)
        return nullptr;
    // Spawned without the offset, which the effect receives separately below.
    const Math::KyVector3 p = GetEmitPosition();
    KyParticleEffect* effect = m_manager->SpawnEffect(effectName, p.x, p.y, entity->GetDepth(), caller);
    if (effect == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyParticleEmitterComponent::AddEffect",
              "Unable to spawn particle effect %s", effectName);
        return nullptr;
    }
    // The effect follows the entity (and its emission clip) at the offset.
    effect->m_attachmentOffset = Math::KyVector2(m_offset.x, m_offset.y);
    effect->m_heldByEmitter = 1;
    effect->m_attachedEntity = uint32_t(GetEntityHandle().GetIndex());
    effect->m_ownerEntity = uint32_t(GetEntityHandle().GetIndex());
    effect->m_nestedClipName = m_emissionClip;
    effect->m_scale = m_spawnMultiplier;
    // Listing the effect is what lets RemoveAllEffects find it later, so the pointer must stay
    // usable until it is removed here.
    m_active.push_back(effect);
    return effect;
}

// Takes the pointer out of the list before resetting the effect, so the list does not keep an
// effect that has ended. An effect that was not listed is still reset, and null is ignored.
void KyParticleEmitterComponent::RemoveEffect(KyParticleEffect* effect)
{
    if (effect == nullptr)
        return;
    m_active.erase(std::remove(m_active.begin(), m_active.end(), effect), m_active.end());
    if (m_manager != nullptr)
        effect->Reset();
}

// Resets the effects directly instead of calling RemoveEffect, which erases from m_active and
// would invalidate the iteration. The list is emptied even without a manager.
void KyParticleEmitterComponent::RemoveAllEffects()
{
    if (m_manager != nullptr)
        for (KyParticleEffect* effect : m_active)
            effect->Reset();
    m_active.clear();
}

// Adds the message offset and the configured offset once, at spawn time: an emission x of 100, dx
// of 5 and configured x of 2 give 107. The effect gets no attachment data and is not listed, so
// RemoveAllEffects does not reach it.
KyParticleEffect* KyParticleEmitterComponent::SpawnOneShot(const char* effectName, float dx, float dy,
                                                           int32_t depthOffset, const char* caller) const
{
    KyEntity* entity = GetEntity();
    if (effectName == nullptr || effectName[0] == '\0' || entity == nullptr || m_manager == nullptr)
        return nullptr;
    const Math::KyVector3 p = GetEmitPosition();
    return m_manager->SpawnEffect(effectName, p.x + dx + m_offset.x, p.y + dy + m_offset.y,
                                  entity->GetDepth() + depthOffset, caller);
}

// Returns true when the property name is known, whatever the text holds. A new effect name acts at
// once, and an empty one just stops the attached effects, since AddEffect rejects it. Damage and
// death names wait for their next message. A changed position only reaches later spawns, because
// running effects hold their own copy of the offset. Text that is not a number sets the coordinate
// to 0.
bool KyParticleEmitterComponent::SetProperty(uint32_t nameHash, const char* text)
{
    if (text == nullptr)
        return false;
    if (nameHash == kEmitPropEffectName)
    {
        // Setting the same name restarts the effect.
        m_effectName = text;
        // Clears every attached effect, including those added by message, and not just the one
        // started from the previous name.
        RemoveAllEffects();
        AddEffect(m_effectName.CStr(), "KyParticleEmitterComponent::SetProperty");
    }
    else if (nameHash == kEmitPropDamageEffect)
        m_damageEffectName = text;
    else if (nameHash == kEmitPropDeathEffect)
        m_deathEffectName = text;
    else if (nameHash == kEmitPropPositionX)
        m_offset.x = std::strtof(text, nullptr);
    else if (nameHash == kEmitPropPositionY)
        m_offset.y = std::strtof(text, nullptr);
    else
        return false;
    return true;
}

// A spawning branch reports the message as handled only if an effect was really created, so a
// sender can tell a refusal from a success. Ids not tested here go to the base class.
int32_t KyParticleEmitterComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kEmitMsgAddEffect)
    {
        KyParticleEffect* effect =
            AddEffect(KyParticleMessageDefs::GetEffectName(message), KyParticleMessageDefs::GetCaller(message));
        if (effect == nullptr)
            return kMsgResultNotHandled;
        KyParticleMessageDefs::SetEffectResult(effect, message);
        return kMsgResultHandled;
    }
    if (id == kEmitMsgRemoveEffect)
    {
        // KyParticleMessageDefs::RemoveEffect carries the effect as the argument.
        KyParticleEffect* effect = message.GetArgument<KyParticleEffect*>();
        // An effect carried only in the message's second value is accepted as well; without either
        // the message is not handled.
        if (effect == nullptr)
            effect = message.GetResult<KyParticleEffect*>();
        if (effect == nullptr)
            return kMsgResultNotHandled;
        RemoveEffect(effect);
        return kMsgResultHandled;
    }
    if (id == kEmitMsgSpawnEffect)
    {
        KyEntity* entity = GetEntity();
        // A hidden entity refuses these one-shots. The branches for attached, damage and death
        // effects make no such check.
        if (entity == nullptr || !entity->IsVisible())
            return kMsgResultNotHandled;
        const Math::KyVector2 offset = KyParticleMessageDefs::GetOffset(message);
        // The message's tag serves as the depth offset: a tag of 2 on an entity at depth 10 spawns
        // at depth 12.
        KyParticleEffect* effect = SpawnOneShot(KyParticleMessageDefs::GetEffectName(message), offset.x, offset.y,
                                                KyParticleMessageDefs::GetTag(message),
                                                KyParticleMessageDefs::GetCaller(message));
        if (effect == nullptr)
            return kMsgResultNotHandled;
        KyParticleMessageDefs::SetEffectResult(effect, message);
        return kMsgResultHandled;
    }
    if (id == kEmitMsgSpawnDamageEffect)
    {
        // With no damage effect configured the name is empty, SpawnOneShot returns null and the
        // message counts as not handled.
        KyParticleEffect* effect = SpawnOneShot(m_damageEffectName.CStr(), 0.0f, 0.0f, 0,
                                                "KyParticleEmitterComponent::HandleSpawnDamageEffectMessage");
        if (effect == nullptr)
            return kMsgResultNotHandled;
        KyParticleMessageDefs::SetEffectResult(effect, message);
        return kMsgResultHandled;
    }
    if (id == kEmitMsgInformDeath)
    {
        // The death data in the message's second value stays for the
        // components after this one: the effect is not written over it.
        return SpawnOneShot(m_deathEffectName.CStr(), 0.0f, 0.0f, 0,
                            "KyParticleEmitterComponent::HandleInformDeathMessage") != nullptr
                   ? kMsgResultHandled
                   : kMsgResultNotHandled;
    }
    if (id == kEmitMsgSetProperty)
        return SetProperty(message.GetArgument<uint32_t>(), message.GetResult<const char*>()) ? kMsgResultHandled
                                                                                                : kMsgResultNotHandled;
    if (id == kEmitMsgGetProperty)
    {
        // Here the second value points to a string supplied by the sender, which is filled in
        // place. Without it there is nowhere to put the answer.
        auto* out = message.GetResult<KyStringFixed<64>*>();
        const uint32_t name = message.GetArgument<uint32_t>();
        if (out == nullptr)
            return kMsgResultNotHandled;
        if (name == kEmitPropEffectName)
            *out = m_effectName;
        else if (name == kEmitPropDamageEffect)
            *out = m_damageEffectName;
        else if (name == kEmitPropDeathEffect)
            *out = m_deathEffectName;
        else if (name == kEmitPropPositionX)
            out->Format("%f", double(m_offset.x));
        else if (name == kEmitPropPositionY)
            out->Format("%f", double(m_offset.y));
        else
            return kMsgResultNotHandled;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// Lists the same ids that HandleMessage tests itself; a branch added there belongs here too.
KY_DEFINE_HANDLED_MESSAGES(KyParticleEmitterComponent, kEmitMsgAddEffect, kEmitMsgRemoveEffect, kEmitMsgSpawnEffect, kEmitMsgSpawnDamageEffect, kEmitMsgInformDeath, kEmitMsgSetProperty, kEmitMsgGetProperty)

void KyParticleEmitterComponent::PostInitialize()
{
    // The query goes to the subscribers, and whoever owns the manager answers through the
    // argument. If no answer comes, a manager given earlier through SetParticleManager is kept.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kEmitMsgQueryParticleManager);
        entities->SendMsgToSubscribers(query);
        if (KyParticleManager* manager = query.GetArgument<KyParticleManager*>())
            m_manager = manager;
    }
    // Has to follow the query, as AddEffect spawns nothing while the manager is null.
    AddEffect(m_effectName.CStr(), "KyParticleEmitterComponent::PostInitialize");
}

void KyParticleEmitterComponent::RemoveEntity()
{
    // Attached effects refer to the entity by index, so they are reset before the entity's removal
    // goes on in the base class.
    RemoveAllEffects();
    KyComponentBase::RemoveEntity();
}

// --- Active visual container ---------------------------------------------

KY_DEFINE_TYPE_RECORD(KyActiveVisualContainerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyActiveVisualContainerComponent::Create()
{
    return new (std::nothrow) KyActiveVisualContainerComponent();
}

KyComponentBase* KyActiveVisualContainerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyActiveVisualContainerComponent*>(created)->m_visuals =
            static_cast<const KyActiveVisualContainerComponent*>(source)->m_visuals;
    return created;
}

bool KyActiveVisualContainerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    for (const tinyxml2::XMLElement* e = element->FirstChildElement("particle"); e != nullptr;
         e = e->NextSiblingElement("particle"))
    {
        Visual visual;
        const char* id = EmitterText(e, "id");
        const char* particle = EmitterText(e, "particle");
        // An incomplete entry is logged and skipped while the remaining ones still load. If both
        // tags are missing, only "id" is reported.
        if (id == nullptr || particle == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s",
                  id == nullptr ? "id" : "particle");
            continue;
        }
        visual.id = id;
        visual.particle = particle;
        // Without a lifetime the entry keeps 0, which makes it a one-shot.
        if (const char* lifetime = EmitterText(e, "lifetime"))
            std::sscanf(lifetime, "%f", &visual.lifetime);
        // Entries are keyed by the hash of their id, so a repeated id replaces the earlier entry.
        m_visuals[KyHash::Compute(id)] = visual;
    }
    return true;
}

// Returns a pointer into the map, or null for an unknown id. The pointer survives further
// insertions, but not the component.
const KyActiveVisualContainerComponent::Visual* KyActiveVisualContainerComponent::FindVisual(const char* id) const
{
    auto found = m_visuals.find(KyHash::Compute(id));
    return found != m_visuals.end() ? &found->second : nullptr;
}

// Shows one configured visual. A positive lifetime gives an attached effect that Step ends later;
// otherwise a one-shot is spawned and forgotten. An unknown id does nothing.
void KyActiveVisualContainerComponent::ActivateVisualEffect(const KyStringFixed<64>& id)
{
    auto found = m_visuals.find(KyHash::Compute(id.CStr()));
    if (found == m_visuals.end())
        return;
    // A dead owner shows no new visuals.
    KyEntityMessage alive(kEmitMsgHealthIsAlive);
    // Starts from alive, and the answer only counts if some component handled the query, so an
    // entity without health still shows its visuals.
    alive.SetArgument(true);
    if (SendMsgToEntity(alive) == kMsgResultHandled && !alive.GetArgument<bool>())
        return;
    Visual& visual = found->second;
    if (visual.lifetime > 0.0f)
    {
        // Activating a visual that is still running keeps its effect and restarts the countdown:
        // with a lifetime of 2 and 0.5 left, it goes back to 2 and no second effect is added.
        if (visual.effect == nullptr)
            visual.effect = KyParticleMessageDefs::AddEffect(GetEntityHandle(), GetEntityHandle(), visual.particle,
                                                             kVisualCaller);
        visual.remaining = visual.lifetime;
        return;
    }
    KyParticleMessageDefs::SpawnEffect(GetEntityHandle(), visual.particle, kVisualCaller);
}

// A non-null effect marks a visual as running; the others are skipped. With a lifetime of 1 and
// steps of 0.4 the remainder goes to 0.6, 0.2 and then below zero, so the effect is removed on the
// third step.
void KyActiveVisualContainerComponent::Step(float dt)
{
    for (auto& entry : m_visuals)
    {
        Visual& visual = entry.second;
        if (visual.effect == nullptr)
            continue;
        visual.remaining -= dt;
        if (visual.remaining <= 0.0f)
        {
            KyParticleMessageDefs::RemoveEffect(GetEntityHandle(), GetEntityHandle(), visual.effect);
            visual.remaining = 0.0f;
            // Clearing the pointer keeps the next step from removing the effect twice and lets the
            // next activation add a new one.
            visual.effect = nullptr;
        }
    }
}

int32_t KyActiveVisualContainerComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kEmitMsgPostTick)
    {
        // When the second value of "PostTick" is true the countdowns stand still, though the
        // message still counts as handled.
        if (!message.GetResult<bool>())
            Step(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == kEmitMsgActivateVisual)
    {
        const auto* visualId = message.GetArgument<const KyStringFixed<64>*>();
        // Only a missing or empty id is refused. An unknown id, or a dead owner, is still reported
        // as handled, because ActivateVisualEffect returns no result.
        if (visualId == nullptr || visualId->IsEmpty())
            return kMsgResultNotHandled;
        ActivateVisualEffect(*visualId);
        return kMsgResultHandled;
    }
    if (id == kEmitMsgInformDeath)
    {
        // Death ends the timed visuals early, whatever time they have left. The entries stay
        // configured, and one-shots already spawned are not tracked here, so they are not touched.
        for (auto& entry : m_visuals)
            if (entry.second.effect != nullptr)
            {
                KyParticleMessageDefs::RemoveEffect(GetEntityHandle(), GetEntityHandle(), entry.second.effect);
                entry.second.remaining = 0.0f;
                entry.second.effect = nullptr;
            }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyActiveVisualContainerComponent::PostInitialize()
{
    // The countdowns depend on this subscription: without "PostTick" Step is not called and timed
    // visuals would not expire. RemoveEntity cancels it.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kEmitMsgPostTick);
}

void KyActiveVisualContainerComponent::RemoveEntity()
{
    // Undoes the subscription before the base class continues, so the manager does not keep an
    // entry for a removed entity. The manager may already be gone, hence the null check.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kEmitMsgPostTick);
    KyComponentBase::RemoveEntity();
}
