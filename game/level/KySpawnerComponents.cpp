/*
 * Implements three ways of bringing characters into a level: a spawner that keeps up a number of
 * live entities described by a sibling component, one that asks for helpers when its owner dies,
 * and one that requests enemies in waves from a spawn rule. PostInitialize subscribes to messages
 * and fetches the user manager, "PostTick" runs the timers of the first and third, and
 * RemoveEntity undoes the subscriptions. In a networked game the host does the spawning, and the
 * first spawner tells its peers about the result. Removed entities are handled in two steps: a
 * callback empties their handle, and the next PostTick erases the entry. Recursive locks guard the
 * lists because these steps can call back into the same component.
 */
#include "game/level/KySpawnerComponents.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/level/KyLevelDamage_local.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "game/components/KyGraphicComponent.h"

namespace KySpawnerComponentsLocal
{
// Messages and properties are matched by the hash of their name, so a spelling here must be the
// same as the sender's.
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kMsgActivateSpawner = KyHash::Compute("ActivateSpawner");
constexpr uint32_t kMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kMsgGetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t kMsgAddRemoteSpawned = KyHash::Compute("Spawner.AddRemoteSpawnedEntity");
constexpr uint32_t kMsgUpdateStatsDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t kMsgQueryLocalRange = KyHash::Compute("QueryEnemiesUseLocalCreateRemoveNetworkIdRange");
constexpr uint32_t kMsgKillAll = KyHash::Compute("HealthKillAllEnemies");
constexpr uint32_t kMsgEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t kMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kMsgSpawnHelpful = KyHash::Compute("AiDirector.SpawnHelpfulAI");
constexpr uint32_t kMsgInformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t kMsgTriggered = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t kMsgQuerySpawnPosition = KyHash::Compute("QuerySpawnPosition");
constexpr uint32_t kMsgCommandRetreat = KyHash::Compute("CommandRetreat");
constexpr uint32_t kMsgRequestRetreat = KyHash::Compute("RequestRetreat");
constexpr uint32_t kMsgTriggerRule = KyHash::Compute("RequestTriggerEnemySpawnRule");
constexpr uint32_t kMsgInformSpawnerDied = KyHash::Compute("InformSpawnerDied");
constexpr uint32_t kMsgInformSpawner = KyHash::Compute("InformSpawner");

constexpr uint32_t kPropEnableDespawn = KyHash::Compute("enabledespawn");
constexpr uint32_t kPropStartActive = KyHash::Compute("startactive");
constexpr uint32_t kPropKillOnDeactivate = KyHash::Compute("killondeactivate");
constexpr uint32_t kPropRespawnOnDeath = KyHash::Compute("respawnondeath");
constexpr uint32_t kPropMaxCount = KyHash::Compute("maxcount");
constexpr uint32_t kPropMaxTotal = KyHash::Compute("maxtotal");
constexpr uint32_t kPropRespawnDelay = KyHash::Compute("respawndelay");
constexpr uint32_t kPropSpawnedEntityName = KyHash::Compute("spawnedentityname");

// Bit in the result of "Damage.InformHurt"; when it is clear, the wave spawner treats its owner as
// dead.
constexpr uint32_t kInformHurtAliveBit = 0x2;

// Whether enemies are created and removed in the local id range (then
// spawners do not network their spawns).
bool QueryLocalIdRange(KyEntityMgr* entities)
{
    // The answer starts as false and a subscriber writes through the pointer. Without a manager or
    // a subscriber it stays false, and the spawners then count as networked.
    bool answer = false;
    if (entities != nullptr)
    {
        KyEntityMessage query(kMsgQueryLocalRange);
        query.SetArgument<bool*>(&answer);
        entities->SendMsgToSubscribers(query);
    }
    return answer;
}

KyGameUserManagerBase* GameUsers() { return KyGameServices::Get().m_userManager; }

// A missing user manager counts as "not the host", so networked spawning stays off without one.
bool UsersReportHost(const KyGameUserManagerBase* users) { return users != nullptr && users->IsHost(); }

void Subscribe(const KyEntityHandle& owner, uint32_t id, bool subscribe)
{
    // Does nothing once the entity manager is gone, so components can still be taken down at that
    // point.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        if (subscribe)
            entities->SubscribeToMsg(owner, id);
        else
            entities->UnSubscribeToMsg(owner, id);
    }
}

void Tell(const KyEntityHandle& target, uint32_t id, const KyAnyValue* argument = nullptr)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Targets that are no longer valid are skipped, so callers can walk a list of handles without
    // testing each one.
    if (entities == nullptr || !target.IsValid())
        return;
    KyEntityMessage message(id);
    if (argument != nullptr)
        message.Argument() = *argument;
    entities->SendMsg(target, message);
}

void TellBool(const KyEntityHandle& target, uint32_t id, bool value)
{
    KyAnyValue argument;
    argument.Assign<bool>(value);
    Tell(target, id, &argument);
}

void TellHandle(const KyEntityHandle& target, uint32_t id, const KyEntityHandle& value)
{
    KyAnyValue argument;
    argument.Assign<KyEntityHandle>(value);
    Tell(target, id, &argument);
}

const char* BoolText(bool value) { return value ? "true" : "false"; }

// Adds the spawner's own element under element with the base component's
// children and "enabledespawn" (written only when off); null when the element
// could not be added. ok tells whether the children were written.
tinyxml2::XMLElement* BeginSpawnerElement(KyComponentBase& component, tinyxml2::XMLElement* element, const char* name,
                                          bool enableDespawn, bool& ok)
{
    tinyxml2::XMLElement* own = element->InsertNewChildElement(name);
    if (own == nullptr)
        return nullptr;
    // The qualified name calls the base version directly. A virtual call would reach the spawner's
    // own WriteXml, which calls this function again without end.
    component.KyComponentBase::WriteXml(own);
    // True is the default and is left out; in that case ok is true without writing anything.
    ok = enableDespawn || KySerialize::ToXML(BoolText(enableDespawn), own, "enabledespawn");
    return own;
}

// Writes a child whose text is the value printed in the format.
template <class T>
bool WriteFormattedChild(tinyxml2::XMLElement* parent, const char* name, const char* format, T value)
{
    char text[64];
    // The value goes through a variable argument list, so format must fit T: "%u" for unsigned,
    // "%d" for signed and "%g" with a double. Text beyond 63 characters is cut off.
    std::snprintf(text, sizeof(text), format, value);
    return KySerialize::ToXML(text, parent, name);
}

// The children every spawner ends with, each left out at its default: the
// delay before a respawn (2 s) and the name given to the spawned entity.
bool WriteSpawnedChildren(tinyxml2::XMLElement* parent, float respawnDelay, const KyStringFixed<64>& name)
{
    bool ok = true;
    // The 2.0f must equal the default that the ReadXml methods set before reading. Otherwise a
    // value left out here would come back as a different one.
    if (respawnDelay != 2.0f)
        ok = WriteFormattedChild(parent, "respawndelay", "%g", double(respawnDelay));
    if (ok && name.Length() > 0)
        ok = KySerialize::ToXML(name.CStr(), parent, "spawnedentityname");
    return ok;
}

// One draw of the game generator as a float in [0, 1].
float GameUnitDraw()
{
    // Takes one value from the shared game generator and so moves its sequence on for other users.
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    return KyRandNumManager::UnitFromDraw(random->Draw(), random->GetMask());
}

Math::KyVector2 OwnerPosition(KyEntity* owner)
{
    if (owner == nullptr)
        return Math::KyVector2(0.0f, 0.0f);
    // Brings the transform up to date so that the world position is the current one. Without an
    // owner the result is the origin.
    owner->UpdateTransform();
    const Math::KyVector3& world = owner->GetWorldPosition();
    return Math::KyVector2(world.x, world.y);
}
}  // namespace KySpawnerComponentsLocal

using namespace KySpawnerComponentsLocal;

// --- Spawner ---------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KySpawnerComponent, KyComponentBase::GetStaticType())

KySpawnerComponent::~KySpawnerComponent()
{
    // The manager's listener refers to this object, so it has to be withdrawn before the memory
    // goes. RemoveEntity clears m_listening, which keeps this from being done twice.
    if (m_listening)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->RemoveRemovalListener<&KySpawnerComponent::OnEntityRemoved>(this);
}

KyComponentBase* KySpawnerComponent::Create() { return new (std::nothrow) KySpawnerComponent(); }

KyComponentBase* KySpawnerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KySpawnerComponent*>(created);
    const auto* from = static_cast<const KySpawnerComponent*>(source);
    // Copies the configuration but none of the running state: the live list, timer, sibling
    // pointer and subscriptions belong to one entity and are set up by the copy's PostInitialize.
    copy->m_enableDespawn = from->m_enableDespawn;
    copy->m_startActive = from->m_startActive;
    copy->m_killOnDeactivate = from->m_killOnDeactivate;
    copy->m_respawnOnDeath = from->m_respawnOnDeath;
    copy->m_maxCount = from->m_maxCount;
    copy->m_maxTotal = from->m_maxTotal;
    copy->m_respawnDelay = from->m_respawnDelay;
    copy->m_spawnedEntityName = from->m_spawnedEntityName;
    return copy;
}

void KySpawnerComponent::ResetConfiguration()
{
    // These defaults are also the values that WriteXml leaves out, so a change here needs the same
    // change there and in WriteSpawnedChildren.
    m_enableDespawn = true;
    m_startActive = true;
    m_killOnDeactivate = false;
    m_respawnOnDeath = false;
    m_maxCount = 1;
    m_maxTotal = -1;
    m_respawnDelay = 2.0f;
    m_spawnedEntityName = "";
}

bool KySpawnerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // Resetting before reading means that an absent element stands for its default, even when the
    // component held other values before.
    ResetConfiguration();
    KySerialize::FromXMLOptional(element, "enabledespawn", m_enableDespawn);
    KySerialize::FromXMLOptional(element, "startactive", m_startActive);
    KySerialize::FromXMLOptional(element, "killondeactivate", m_killOnDeactivate);
    KySerialize::FromXMLOptional(element, "respawnondeath", m_respawnOnDeath);
    KySerialize::FromXMLOptional(element, "maxcount", m_maxCount);
    KySerialize::FromXMLOptional(element, "maxtotal", m_maxTotal);
    KySerialize::FromXMLOptional(element, "respawndelay", m_respawnDelay);
    KySerialize::FromXMLOptional(element, "spawnedentityname", m_spawnedEntityName);
    return true;
}

bool KySpawnerComponent::WriteXml(tinyxml2::XMLElement* element)
{
    bool ok = true;
    tinyxml2::XMLElement* own = BeginSpawnerElement(*this, element, kTypeName, m_enableDespawn, ok);
    if (own == nullptr)
        return false;
    // From here on, a setting is written only if it differs from its default and nothing has
    // failed so far.
    if (ok && !m_startActive)
        ok = KySerialize::ToXML(BoolText(m_startActive), own, "startactive");
    if (ok && m_killOnDeactivate)
        ok = KySerialize::ToXML(BoolText(m_killOnDeactivate), own, "killondeactivate");
    if (ok && m_respawnOnDeath)
        ok = KySerialize::ToXML(BoolText(m_respawnOnDeath), own, "respawnondeath");
    if (ok && m_maxCount != 1)
        ok = WriteFormattedChild(own, "maxcount", "%u", m_maxCount);
    if (ok && m_maxTotal != -1)
        ok = WriteFormattedChild(own, "maxtotal", "%d", m_maxTotal);
    if (ok)
        ok = WriteSpawnedChildren(own, m_respawnDelay, m_spawnedEntityName);
    // After a failure the partly written element is deleted, so the caller's document holds either
    // the complete spawner or none of it.
    if (!ok)
        element->DeleteChild(own);
    return ok;
}

size_t KySpawnerComponent::GetLiveCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Entries whose entity is gone still count until the next PostTick erases them.
    return m_live.size();
}

KyEnemySpawnComponent* KySpawnerComponent::ValidateEnemySpawnSibling()
{
    KyEntity* owner = GetEntity();
    KyEnemySpawnComponent* sibling = owner != nullptr ? owner->GetComponent<KyEnemySpawnComponent>() : nullptr;
    if (sibling == nullptr)
        return nullptr;
    // Both checks run even if the first fails, so one attempt logs both problems. A sibling that
    // fails either is not used, and TrySpawn then refuses to spawn.
    bool valid = true;
    if (sibling->GetEnemyType().Length() == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KySpawnerComponent::ValidateEnemySpawnSibling",
              "Enemy spawn sibling of spawner component must have a valid enemy type");
        valid = false;
    }
    const int32_t category = sibling->GetCategory();
    if (category != KyEnemySpawnComponent::kCategoryEnemy && category != KyEnemySpawnComponent::kCategoryExtract)
    {
        KyLog(kLogError, g_logChannelDefault, "KySpawnerComponent::ValidateEnemySpawnSibling",
              "Enemy spawn sibling of spawner component must spawn an enemy or extract item");
        valid = false;
    }
    return valid ? sibling : nullptr;
}

void KySpawnerComponent::PostInitialize()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_owner.IsValid() && entities != nullptr)
    {
        entities->SubscribeToMsg(m_owner, kMsgPostTick);
        entities->SubscribeToMsg(m_owner, kMsgLevelStart);
        // Chooses how a loss is noticed. With "respawnondeath" the death message frees the place,
        // so the wait for a replacement can begin while the dead entity still exists. Otherwise
        // the place is freed when the manager removes the entity, whatever the cause.
        if (m_respawnOnDeath)
            entities->SubscribeToMsg(m_owner, kMsgUpdateStatsDeath);
        else if (!m_listening)
        {
            entities->AddRemovalListener<&KySpawnerComponent::OnEntityRemoved>(this);
            m_listening = true;
        }
    }
    m_users = GameUsers();
    m_sibling = nullptr;
    m_sibling = ValidateEnemySpawnSibling();
    // Enemies kept in the local id range are not shared with peers, so each side may then spawn
    // its own.
    m_networked = !QueryLocalIdRange(entities);

    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_levelStarted = false;
    m_active.store(m_startActive);
    // The first spawn has its own delay, separate from m_respawnDelay. The staggered value below
    // replaces it for inactive networked spawners: owner index 6 gives (6 & 3) + 1 = 3, times
    // 0.125 = 0.375 s. The countdown does not move before activation, so spawners that are
    // activated together spawn at different moments.
    m_respawnTimer = kFirstSpawnDelay;
    m_totalSpawned = 0;
    // Inactive spawners of a networked game start 0.125 to 0.5 s apart.
    if (!m_startActive && m_networked)
        m_respawnTimer = float((m_owner.GetIndex() & 3) + 1) * 0.125f;
    // Reserves room for the usual number of entries. It sets no limit, and entries reported by a
    // remote peer can go beyond it.
    m_live.reserve(m_maxCount);
}

void KySpawnerComponent::RemoveEntity()
{
    Subscribe(m_owner, kMsgPostTick, false);
    Subscribe(m_owner, kMsgLevelStart, false);
    Subscribe(m_owner, kMsgUpdateStatsDeath, false);
    // The flag tells whether PostInitialize added the listener, which it does when
    // "respawnondeath" is off.
    if (m_listening)
    {
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->RemoveRemovalListener<&KySpawnerComponent::OnEntityRemoved>(this);
        m_listening = false;
    }
    KyComponentBase::RemoveEntity();
}

void KySpawnerComponent::ClearLiveEntry(const KyEntityHandle& handle)
{
    if (handle.IsNull())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Matching entries are emptied in place and not erased, so the list keeps its length until
    // PostTick cleans up. Handles are compared by index.
    for (KyEntityHandle& live : m_live)
        if (live.GetIndex() == handle.GetIndex())
            live = KyEntityHandle();
}

void KySpawnerComponent::OnEntityRemoved(KyEntity* entity)
{
    // Reports the removal of entities in general, not just of spawned ones; a foreign entity
    // matches no entry and changes nothing.
    if (entity != nullptr)
        ClearLiveEntry(entity->GetHandle());
}

void KySpawnerComponent::PostTick(float dt)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A negative timer means "stopped". Time counts only after "LevelStart" and while the spawner
    // is active; otherwise the remaining delay is kept.
    if (m_levelStarted && m_active.load() && m_respawnTimer >= 0.0f)
    {
        m_respawnTimer -= dt;
        if (m_respawnTimer <= 0.0f)
        {
            // Stops the timer before the attempt. If the attempt fails or is not allowed and there
            // is still room, the code below starts it again, so the next try comes after
            // m_respawnDelay.
            m_respawnTimer = -1.0f;
            // A negative total means no limit. With a total of 3, attempts pass at counts 0, 1 and
            // 2 and are refused at 3. The sign is tested first because the comparison is unsigned.
            const bool belowTotal = m_maxTotal < 0 || m_totalSpawned < uint32_t(m_maxTotal);
            if (belowTotal && m_live.size() < m_maxCount && TrySpawn())
                ++m_totalSpawned;
        }
    }
    // Upkeep: cleared entries leave, which restarts the timer.
    m_live.erase(std::remove_if(m_live.begin(), m_live.end(), [](const KyEntityHandle& h) { return h.IsNull(); }),
                 m_live.end());
    // With a maximum of 1 and a delay of 2 s, a successful spawn fills the list and the timer
    // stays at -1. Once that entity is gone its entry is erased, the list has room again and the
    // timer is set to 2. A negative m_respawnDelay leaves the timer stopped.
    if (m_respawnTimer < 0.0f && m_live.size() < m_maxCount)
        m_respawnTimer = m_respawnDelay;
    if (m_killOnDeactivate && !m_active.load() && m_levelStarted && !m_live.empty() &&
        KyEntityMgr::PeekInstance() != nullptr)
    {
        // Works on a copy with the member list already emptied. A kill can lead back into
        // ClearLiveEntry on this thread, which must not disturb the loop, and the next tick does
        // not send the same kills again.
        const std::vector<KyEntityHandle> live = m_live;
        m_live.clear();
        for (const KyEntityHandle& handle : live)
            TellBool(handle, kMsgKillAll, false);
    }
}

void KySpawnerComponent::NameSpawned(KyEntity* entity) const
{
    if (entity == nullptr || m_spawnedEntityName.Length() == 0)
        return;
    entity->SetName(m_spawnedEntityName.CStr());
    // The entity enters the search map only if the name is not found there yet, so with several
    // spawned entities of one name the earlier one remains the answer to a search.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        if (entities->GetEntityByName(m_spawnedEntityName.CStr(), true).IsNull())
            entities->AddEntityToSearchMap(entity->GetHandle());
    // Peers created their own copy of the entity and learn its name through this message.
    if (m_networked)
        KyGameEntityUtils::SendRemoteSetEntityName(entity->GetHandle());
}

bool KySpawnerComponent::TrySpawn()
{
    // Peers other than the host stop here and learn of the host's spawns through
    // "Spawner.AddRemoteSpawnedEntity". The caller holds m_lock, because m_live is changed below.
    if (m_networked && !UsersReportHost(m_users))
        return false;
    KyEntity* owner = GetEntity();
    if (owner == nullptr || m_sibling == nullptr)
        return false;
    const Math::KyVector2 base = OwnerPosition(owner);
    // The sibling's coordinates are an offset from the owner: an owner at (100, 50) with offset
    // (10, -5) spawns at (110, 45).
    const Math::KyVector2 position(base.x + m_sibling->GetX(), base.y + m_sibling->GetY());
    KyEntity* spawned = nullptr;
    if (m_sibling->GetCategory() == KyEnemySpawnComponent::kCategoryExtract)
    {
        const float at[2] = {position.x, position.y};
        // The extract item is created directly, without going through the enemy spawn request. The
        // "enabledespawn" setting is not passed on to it.
        spawned = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, m_sibling->GetZOffset(), "extract", 1, true,
                                                                    m_networked, KyAnyValue());
        if (spawned == nullptr)
            return false;
        NameSpawned(spawned);
    }
    else if (m_sibling->GetCategory() == KyEnemySpawnComponent::kCategoryEnemy)
    {
        // The request returns the new enemy's handle. An invalid handle means that nothing was
        // spawned, so neither the list nor the total changes.
        const KyEntityHandle enemy = KyRequestSpawnEnemyMessageDefs::Send(
            m_sibling->GetEnemyType().CStr(), int32_t(m_sibling->GetEntryAnimation()), true, m_networked, position,
            uint32_t(m_sibling->GetZOffset()), "");
        spawned = enemy.IsValid() ? enemy.Get() : nullptr;
        if (spawned == nullptr)
            return false;
        NameSpawned(spawned);
        // The message is sent only to switch despawning off; with the default setting the enemy is
        // left as it was created.
        if (!m_enableDespawn)
            TellBool(spawned->GetHandle(), kMsgEnableDespawn, false);
    }
    else
        return false;

    m_live.push_back(spawned->GetHandle());
    // The receiving spawner adds the entity to its own list and total, which keeps its counts in
    // line with the host's.
    if (m_networked)
        KyGameEntityUtils::SendRemoteSpawnedEntity(m_owner, spawned->GetHandle());
    return true;
}

int32_t KySpawnerComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMsgPostTick)
    {
        PostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == kMsgLevelStart)
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_levelStarted = true;
        return kMsgResultHandled;
    }
    if (id == kMsgActivateSpawner)
    {
        // m_active is atomic, so no lock is taken. Deactivation has its effect in the next
        // PostTick, where the countdown pauses and, if configured, the live entities are killed.
        m_active.exchange(message.GetArgument<bool>());
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kMsgSetProperty)
    {
        // The argument carries the hash of the property name and the result slot carries the new
        // text, so the message brings both inputs.
        SetProperty(message.GetArgument<uint32_t>(), message.GetResult<const char*>());
        return kMsgResultHandled;
    }
    if (id == kMsgGetProperty)
    {
        // Here the result slot holds a pointer to the string to fill. A null pointer or an unknown
        // property is reported as not handled, which leaves the message open to others.
        auto* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetProperty(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                      : kMsgResultNotHandled;
    }
    if (id == kMsgAddRemoteSpawned)
    {
        const KyEntityHandle spawned = KyEntityHandle::FromNetworkId(message.GetArgument<int32_t>());
        // A network id that leads to no valid entity here is ignored and not counted.
        if (spawned.IsValid())
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_live.push_back(spawned);
            ++m_totalSpawned;
        }
        return kMsgResultHandled;
    }
    if (id == kMsgUpdateStatsDeath)
    {
        // The message concerns deaths in general; ClearLiveEntry changes something only if the
        // dying entity is in the list.
        if (const auto* death = message.GetArgument<KyUpdateStatsMessage::tDeathInfo*>())
            ClearLiveEntry(death->dying);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KySpawnerComponent::SetProperty(uint32_t name, const char* text)
{
    if (text == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Only the exact text "true" switches a flag on; "True" or "1" switches it off. Numbers
    // without leading digits become 0, so a "maxcount" of "abc" stops further spawning.
    // PostInitialize is where "startactive" and "respawnondeath" are used, so changing them later
    // alters neither m_active nor the subscriptions.
    const bool isTrue = std::strcmp(text, "true") == 0;
    if (name == kPropEnableDespawn)
        m_enableDespawn = isTrue;
    else if (name == kPropStartActive)
        m_startActive = isTrue;
    else if (name == kPropKillOnDeactivate)
        m_killOnDeactivate = isTrue;
    else if (name == kPropRespawnOnDeath)
        m_respawnOnDeath = isTrue;
    else if (name == kPropMaxCount)
        m_maxCount = uint32_t(std::strtoul(text, nullptr, 10));
    else if (name == kPropMaxTotal)
        m_maxTotal = int32_t(std::strtol(text, nullptr, 10));
    else if (name == kPropRespawnDelay)
        m_respawnDelay = std::strtof(text, nullptr);
    else if (name == kPropSpawnedEntityName)
        m_spawnedEntityName = text;
    else
        return false;
    return true;
}

bool KySpawnerComponent::GetProperty(uint32_t name, KyStringFixed<64>& out) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Flags come back as "true" or "false", the same texts that SetProperty reads. The delay is
    // printed with six decimals, so 2 gives "2.000000", whereas WriteXml would print "2".
    if (name == kPropEnableDespawn)
        out = BoolText(m_enableDespawn);
    else if (name == kPropStartActive)
        out = BoolText(m_startActive);
    else if (name == kPropKillOnDeactivate)
        out = BoolText(m_killOnDeactivate);
    else if (name == kPropRespawnOnDeath)
        out = BoolText(m_respawnOnDeath);
    else if (name == kPropMaxCount)
        out.Format("%u", m_maxCount);
    else if (name == kPropMaxTotal)
        out.Format("%d", m_maxTotal);
    else if (name == kPropRespawnDelay)
        out.Format("%f", double(m_respawnDelay));
    else if (name == kPropSpawnedEntityName)
        out = m_spawnedEntityName;
    else
        return false;
    return true;
}

// --- Helpful characters on death -------------------------------------------

KY_DEFINE_TYPE_RECORD(KySpawnNonEnemyComponent, KyComponentBase::GetStaticType())

KyComponentBase* KySpawnNonEnemyComponent::Create() { return new (std::nothrow) KySpawnNonEnemyComponent(); }

KyComponentBase* KySpawnNonEnemyComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KySpawnNonEnemyComponent*>(created);
    const auto* from = static_cast<const KySpawnNonEnemyComponent*>(source);
    // Copies just the settings; the user manager and the network flag are fetched again when the
    // copy is initialized.
    copy->m_enableDespawn = from->m_enableDespawn;
    copy->m_maxCount = from->m_maxCount;
    copy->m_respawnDelay = from->m_respawnDelay;
    copy->m_spawnedEntityName = from->m_spawnedEntityName;
    return copy;
}

bool KySpawnNonEnemyComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // Defaults are set before reading, so an absent element does not keep an older value. WriteXml
    // leaves out these same values.
    m_enableDespawn = true;
    m_maxCount = 1;
    m_respawnDelay = 2.0f;
    m_spawnedEntityName = "";
    KySerialize::FromXMLOptional(element, "enabledespawn", m_enableDespawn);
    KySerialize::FromXMLOptional(element, "maxcount", m_maxCount);
    KySerialize::FromXMLOptional(element, "respawndelay", m_respawnDelay);
    KySerialize::FromXMLOptional(element, "spawnedentityname", m_spawnedEntityName);
    return true;
}

bool KySpawnNonEnemyComponent::WriteXml(tinyxml2::XMLElement* element)
{
    bool ok = true;
    tinyxml2::XMLElement* own = BeginSpawnerElement(*this, element, kTypeName, m_enableDespawn, ok);
    if (own == nullptr)
        return false;
    if (ok && m_maxCount != 1)
        ok = WriteFormattedChild(own, "maxcount", "%u", m_maxCount);
    if (ok)
        ok = WriteSpawnedChildren(own, m_respawnDelay, m_spawnedEntityName);
    // As in the first spawner, a failed write takes the whole element out again.
    if (!ok)
        element->DeleteChild(own);
    return ok;
}

void KySpawnNonEnemyComponent::PostInitialize()
{
    Subscribe(m_owner, kMsgPostTick, true);
    m_users = GameUsers();
    // Asked once here and kept, so SpawnHelpers does not send a query for each helper.
    m_networked = !QueryLocalIdRange(KyEntityMgr::PeekInstance());
}

void KySpawnNonEnemyComponent::RemoveEntity()
{
    Subscribe(m_owner, kMsgPostTick, false);
    KyComponentBase::RemoveEntity();
}

void KySpawnNonEnemyComponent::SpawnHelpers()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    KyEntity* owner = GetEntity();
    if (entities == nullptr || owner == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (uint32_t i = 0; i < m_maxCount; ++i)
    {
        // In a networked game the host alone sends the requests; the other peers pass through the
        // loop without spawning.
        if (m_networked && !UsersReportHost(m_users))
            continue;
        const Math::KyVector2 position = OwnerPosition(owner);
        simpleSpawnStruct spawn;
        spawn.name = m_spawnedEntityName;
        // The draw lies in [0, 1], so the helper is placed up to 0.5 to either side of the owner:
        // a draw of 0.2 gives +0.3 and a draw of 0.9 gives -0.4. This spreads out several helpers
        // that share one origin.
        spawn.x = position.x + (0.5f - GameUnitDraw());
        spawn.y = position.y;
        spawn.depth = owner->GetDepth();
        KyEntityMessage message(kMsgSpawnHelpful);
        // The message carries a pointer to a local structure that ends with this pass of the loop,
        // so a receiver has to copy what it wants to keep.
        message.SetArgument<const simpleSpawnStruct*>(&spawn);
        entities->SendMsgToSubscribers(message);
    }
}

int32_t KySpawnNonEnemyComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kMsgInformDeath)
    {
        // The work is done while the death message is being handled, because the position and
        // depth of the helpers are taken from the owner, which must still exist.
        SpawnHelpers();
        return kMsgResultHandled;
    }
    if (message.GetId() == kMsgPostTick)
        return kMsgResultHandled;
    return KyComponentBase::HandleMessage(message);
}

// --- Wave spawner ----------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KySpawnEntityWaveComponent, KyComponentBase::GetStaticType())

KySpawnEntityWaveComponent::KySpawnEntityWaveComponent(int32_t priority) : KyComponentBase(priority)
{
    // A fixed seed gives the generator a defined state from construction; PostInitialize replaces
    // it with a value drawn from the game generator.
    m_random.Reseed(kGeneratorSeed);
}

KySpawnEntityWaveComponent::~KySpawnEntityWaveComponent() { StopListening(); }

void KySpawnEntityWaveComponent::StopListening()
{
    // May be called repeatedly: RemoveEntity and the destructor both use it, and the flag makes
    // the second call do nothing.
    if (!m_listening)
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->RemoveRemovalListener<&KySpawnEntityWaveComponent::OnEntityRemoved>(this);
    m_listening = false;
}

KyComponentBase* KySpawnEntityWaveComponent::Create() { return new (std::nothrow) KySpawnEntityWaveComponent(); }

KyComponentBase* KySpawnEntityWaveComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KySpawnEntityWaveComponent*>(created);
    const auto* from = static_cast<const KySpawnEntityWaveComponent*>(source);
    // Timers, tracked entities and the state of the generator are not copied; a clone starts with
    // no entities of its own.
    copy->m_spawnRule = from->m_spawnRule;
    copy->m_spawnPosExportClip = from->m_spawnPosExportClip;
    copy->m_wavesMin = from->m_wavesMin;
    copy->m_wavesMax = from->m_wavesMax;
    copy->m_spawnsMin = from->m_spawnsMin;
    copy->m_spawnsMax = from->m_spawnsMax;
    copy->m_spawnsPerWave = from->m_spawnsPerWave;
    copy->m_maxEntities = from->m_maxEntities;
    return copy;
}

bool KySpawnEntityWaveComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // The rule is cleared before reading, so a missing element leaves it empty and TrySpawn then
    // sends no request. The other settings keep their present values when their elements are
    // absent.
    m_spawnRule = "";
    KySerialize::FromXMLOptional(element, "spawnrule", m_spawnRule);
    KySerialize::FromXMLOptional(element, "spawnposexportclip", m_spawnPosExportClip);
    if (const tinyxml2::XMLElement* waves = element->FirstChildElement("timebetweenwaves"))
    {
        KySerialize::FromXMLOptional(waves, "min", m_wavesMin);
        KySerialize::FromXMLOptional(waves, "max", m_wavesMax);
    }
    if (const tinyxml2::XMLElement* spawns = element->FirstChildElement("timebetweenspawns"))
    {
        KySerialize::FromXMLOptional(spawns, "min", m_spawnsMin);
        KySerialize::FromXMLOptional(spawns, "max", m_spawnsMax);
    }
    KySerialize::FromXMLOptional(element, "spawnsperwave", m_spawnsPerWave);
    KySerialize::FromXMLOptional(element, "maxentities", m_maxEntities);
    return true;
}

size_t KySpawnEntityWaveComponent::GetTrackedCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_tracked.size();
}

float KySpawnEntityWaveComponent::DrawBetweenSpawns()
{
    // Equal limits return at once without using up a random number. Otherwise the draw is scaled
    // into the range: limits 1 and 3 with a draw of 0.25 give 1.5 s.
    if (m_spawnsMin == m_spawnsMax)
        return m_spawnsMin;
    return m_spawnsMin + (m_spawnsMax - m_spawnsMin) * m_random.RandUnit();
}

void KySpawnEntityWaveComponent::PostInitialize()
{
    Subscribe(m_owner, kMsgPostTick, true);
    // Listens from here on the game thread, not from construction: templates
    // are cloned on the level builder's worker, and the listener list is the
    // game thread's.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // The flag keeps a repeated initialization from adding the listener twice.
    if (entities != nullptr && !m_listening)
    {
        entities->AddRemovalListener<&KySpawnEntityWaveComponent::OnEntityRemoved>(this);
        m_listening = true;
    }
    m_users = GameUsers();
    // The seed costs one draw from the game generator. After that, the spawner's own delays no
    // longer affect the shared sequence.
    m_random.Reseed(KyRandNumManager::GetInstance()->Draw());
    // The level's first spawn waits for a delay between spawns, not for one between waves.
    m_spawnTimer = DrawBetweenSpawns();
}

void KySpawnEntityWaveComponent::RemoveEntity()
{
    // The spawned entities can outlive the spawner, so they are told to retreat before it lets go
    // of them.
    SendRetreat();
    Subscribe(m_owner, kMsgPostTick, false);
    StopListening();
    KyComponentBase::RemoveEntity();
}

void KySpawnEntityWaveComponent::OnEntityRemoved(KyEntity* entity)
{
    if (entity == nullptr)
        return;
    const int32_t index = entity->GetHandle().GetIndex();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Emptying the handle is enough for now: Tell skips invalid handles, and the next PostTick
    // erases the entry.
    for (Tracked& tracked : m_tracked)
        if (tracked.handle.GetIndex() == index)
            tracked.handle = KyEntityHandle();
}

void KySpawnEntityWaveComponent::UpdateSpawnPosition()
{
    KyEntity* owner = GetEntity();
    // The owner's position is stored first, so it is the answer whenever no clip name is set, the
    // owner has no graphic or the named clip is not found.
    m_spawnPosition = OwnerPosition(owner);
    if (owner == nullptr || m_spawnPosExportClip.Length() == 0)
        return;
    const KyGraphicComponent* graphic = owner->GetComponent<KyGraphicComponent>();
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    const KyMovieClipRef found = clip->FindDescendantBySecondName(m_spawnPosExportClip.CStr());
    if (found.IsEmpty())
        return;
    Math::KyVector3 world;
    found.GetWorldPosition(world);
    m_spawnPosition = Math::KyVector2(world.x, world.y);
}

bool KySpawnEntityWaveComponent::TrySpawn()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Unlike the first spawner, this one requires the host without regard to the local id range.
    if (!UsersReportHost(m_users) || GetEntity() == nullptr || m_spawnRule.Length() == 0 || entities == nullptr)
        return false;
    KyAiDirectorComponent::RequestSpawnInfo info;
    info.ruleName = m_spawnRule;
    info.requester = m_owner;
    info.positionMode = 2;
    KyEntityMessage message(kMsgTriggerRule);
    message.SetArgument<KyAiDirectorComponent::RequestSpawnInfo*>(&info);
    entities->SendMsgToSubscribers(message);
    // True means that the request was sent, not that something appeared. The spawned entities are
    // reported later through "InformTriggeredRequestedSpawnRule", which leads to Track.
    return true;
}

void KySpawnEntityWaveComponent::PostTick(float dt)
{
    // Refreshed on each processed tick, so "QuerySpawnPosition" can be answered from the stored
    // value, for example while a spawn rule is being carried out.
    UpdateSpawnPosition();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_spawnTimer >= 0.0f)
    {
        m_spawnTimer -= dt;
        if (m_spawnTimer <= 0.0f)
        {
            // The timer is set again before the attempt, so a refused one is simply repeated after
            // the next delay. The end of a wave overwrites this value.
            m_spawnTimer = DrawBetweenSpawns();
            if (m_spawningEnabled && m_tracked.size() < m_maxEntities && TrySpawn())
            {
                // Successful requests are counted, not entities. With 3 spawns per wave, 1 s
                // between spawns and a wave pause of 5 to 10 s, requests go out at 1, 2 and 3 s,
                // and the third sets the timer to a pause from that range and starts the count
                // again.
                if (++m_spawnsInWave >= m_spawnsPerWave)
                {
                    m_spawnTimer = m_random.RandRange(m_wavesMin, m_wavesMax);
                    m_timeSinceWave = 0.0f;
                    m_spawnsInWave = 0;
                }
            }
        }
    }
    // Gone entities are erased before the loops below, which therefore meet only entries that were
    // not emptied.
    m_tracked.erase(std::remove_if(m_tracked.begin(), m_tracked.end(),
                                   [](const Tracked& t) { return t.handle.IsNull(); }),
                    m_tracked.end());
    const float before = m_timeSinceWave;
    m_timeSinceWave += dt;
    // True in the one tick that crosses 1 s after a wave ended. With ticks of 0.4 s the time runs
    // 0.4, 0.8, 1.2, so the third tick sends the settings stored by Track to the tracked entities
    // again.
    if (before < 1.0f && m_timeSinceWave >= 1.0f)
        for (const Tracked& tracked : m_tracked)
            KyGroundSearchMessage::Request(tracked.handle, tracked.groundSearch);
    // The message handler just sets the flag, and the news goes out here once. Clearing the flag
    // afterwards keeps it from being repeated on later ticks.
    if (m_hit)
    {
        for (const Tracked& tracked : m_tracked)
            TellHandle(tracked.handle, kMsgInformSpawnerDied, m_owner);
        m_hit = false;
    }
    // Handled the same way as the flag above: the order arrives by message and is passed on to the
    // tracked entities in the tick.
    if (m_retreatOrdered)
    {
        SendRetreat();
        m_retreatOrdered = false;
    }
}

void KySpawnEntityWaveComponent::SendRetreat()
{
    // PostTick already holds the lock when it calls this, while RemoveEntity does not; the
    // recursive mutex allows both.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    KyAnyValue retreat;
    retreat.Assign<KyRetreatRequestData>(KyRetreatRequestData{5, 0, true});
    for (const Tracked& tracked : m_tracked)
        Tell(tracked.handle, kMsgRequestRetreat, &retreat);
}

void KySpawnEntityWaveComponent::Track(const std::vector<KyEntityHandle>& spawned)
{
    KyEntity* owner = GetEntity();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const KyEntityHandle& handle : spawned)
    {
        Tracked tracked{handle, {}};
        // The entity's present ground search settings are read into the entry, which keeps them
        // for the later request in PostTick.
        KyGroundSearchMessage::Query(handle, &tracked.groundSearch);
        KyGroundSearchMessage::Request(handle, tracked.groundSearch);
        // The depth is set relative to the spawner, two below it: an owner at 40 puts the entity
        // at 38. Without a valid entity or owner the depth is left alone.
        if (KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr; entity != nullptr && owner != nullptr)
            entity->SetDepth(owner->GetDepth() - 2);
        m_tracked.push_back(tracked);
        // Despawning is switched off, and the entity is told which spawner it belongs to.
        TellBool(handle, kMsgEnableDespawn, false);
        TellHandle(handle, kMsgInformSpawner, m_owner);
    }
}

int32_t KySpawnEntityWaveComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kMsgPostTick)
    {
        // A true result already in the message skips the tick, so the timers and the stored spawn
        // position stand still.
        if (!message.GetResult<bool>())
            PostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == kMsgInformHurt)
    {
        const auto* hit = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>();
        // Reacts to a fatal hit, not to every hit: a result of 0x2 has the alive bit set and
        // changes nothing, while 0 sets m_hit. Spawning stops at once, and the tracked entities
        // hear of it in the next processed PostTick.
        if (hit != nullptr && (message.GetResult<uint32_t>() & kInformHurtAliveBit) == 0)
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_hit = true;
            m_spawningEnabled = false;
        }
        return kMsgResultHandled;
    }
    if (id == kMsgTriggered)
    {
        const auto* spawned = message.GetPointerArgument<std::vector<KyEntityHandle>>();
        // An empty list means that the rule produced nothing, so there is nothing to track.
        if (spawned != nullptr && !spawned->empty() && KyEntityMgr::PeekInstance() != nullptr)
            Track(*spawned);
        return kMsgResultHandled;
    }
    if (id == kMsgQuerySpawnPosition)
    {
        if (auto* out = message.GetArgument<Math::KyVector2*>())
            *out = m_spawnPosition;
        return kMsgResultHandled;
    }
    if (id == kMsgCommandRetreat)
    {
        // The order counts only if its retreat field is set. It also ends further spawning, since
        // new entities would otherwise appear after the others were sent away.
        if (message.GetArgument<KyRetreatRequestData>().retreat)
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_retreatOrdered = true;
            m_spawningEnabled = false;
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
