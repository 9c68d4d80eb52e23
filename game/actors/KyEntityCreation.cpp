/*
 * Creates entities and characters and enters them into the online session. Local creation checks
 * the services, builds the object, gives it a network id, fills a creation record and passes both
 * to the replication manager. The functions ending in FromCreationData go the other way: they
 * check a received record, build from it, take over the id that came with it and register the
 * record unchanged under the given peer. The order matters, since the replication manager receives
 * the entity's handle and the id has to be settled before that. Services and template libraries
 * are shared global state that can be absent, and creation then returns null.
 */
#include "game/actors/KyEntityCreation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/messages/KyVehicleMessage.h"
#include "game/data/KyEntityLibrary.h"
#include "game/online/KyEntityCreationData.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/online/KyGameServices.h"
#include "engine/render/KyLayerManager.h"
#include "game/components/KyEphemeralComponent.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
constexpr uint32_t kMsgInformUserData = KyHash::Compute("InformUserData");
// These strings name ranges of network ids in the entity manager. A dynamic id is any from its
// range, whereas the two player ranges tie an id to the player slot.
constexpr const char* kDynamicEntities = "DynamicEntities";
constexpr const char* kInitialPlayerEntities = "InitialPlayerEntities";
constexpr const char* kLocalCreateRemovePlayers = "LocalCreateRemovePlayers";
// The local path builds and announces players under this name and the receiving path refuses any
// other, so both ends must agree on it.
constexpr const char* kPlayerCharacterName = "duvev";
constexpr uint32_t kMsgInformEnemyCharacterCreated = KyHash::Compute("InformEnemyCharacterCreated");
constexpr uint32_t kMsgInformPlayerCharacterCreated = KyHash::Compute("InformPlayerCharacterCreated");

// A function-local static is built on first use, so code that runs early during startup still
// finds a constructed pointer. The smart pointer holds a reference for as long as the library is
// set.
KySmartPointer<KyEntityLibrary>& LevelLibrary()
{
    static KySmartPointer<KyEntityLibrary> s_library;
    return s_library;
}

KySmartPointer<KyEntityLibrary>& MenuLibrary()
{
    static KySmartPointer<KyEntityLibrary> s_library;
    return s_library;
}

// Whether templates can be looked up at all.
bool HasTemplateSource()
{
    return KyGameServices::Get().m_levelTemplates != nullptr || LevelLibrary().Get() != nullptr;
}

KyEntityTemplate* FindLevelTemplate(const char* name)
{
    // A template source in the services takes full precedence: a name it does not know is not
    // looked up in the library afterwards.
    if (KyEntityTemplateSource* source = KyGameServices::Get().m_levelTemplates)
        return source->FindTemplate(name);
    KyEntityLibrary* library = LevelLibrary().Get();
    return library != nullptr ? library->FindTemplate(name) : nullptr;
}

// Accepts 0 up to one less than the layer count. It is false without a layer manager, so code that
// has passed this test may use the manager without checking it again.
bool ValidLayer(int32_t layer)
{
    const KyLayerManager* layers = KyGameServices::Get().m_layerManager;
    return layers != nullptr && layer >= 0 && layer < layers->GetLayerCount();
}

// Template creation steps up to the components' initialisation; the entity
// comes back holding the caller's reference, or null (nothing left behind).
KySmartPointer<KyEntity> BuildFromTemplate(const char* function, const char* templateName, const float* position,
                                           bool ephemeral, const int32_t* depth)
{
    // A null name is treated as an empty one, so the lookup and the log messages get a real
    // string.
    const char* const name = templateName != nullptr ? templateName : "";
    KyEntityTemplate* entityTemplate = FindLevelTemplate(name);
    if (entityTemplate == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to find entity '%s'", name);
        return nullptr;
    }
    KySmartPointer<KyEntity> entity(new (std::nothrow) KyEntity());
    if (entity.Get() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to allocate entity");
        return nullptr;
    }
    if (!entityTemplate->PopulateEntity(entity.Get()))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to populate entity from template '%s'", name);
        // A half-populated entity is destroyed explicitly before the smart pointer lets go of it.
        entity->Destroy();
        return nullptr;
    }
    // The component has to be added before InitializeComponents so that it is initialised together
    // with those of the template.
    if (ephemeral)
        entity->AddComponent(new KyEphemeralComponent());
    // Position and depth are set before initialisation, so components find the entity already in
    // place when they start. A null pointer leaves what the template gave.
    if (position != nullptr)
        entity->SetPosition(position[0], position[1]);
    if (depth != nullptr)
        entity->SetDepth(*depth);
    entity->InitializeComponents();
    return entity;
}

void DeliverUserData(KyEntity* entity, const KyAnyValue& userData)
{
    // An empty value sends no message at all, so a component cannot tell missing user data from a
    // call that did not pass any.
    if (userData.IsEmpty())
        return;
    KyEntityMessage message(kMsgInformUserData);
    message.Argument() = userData;
    entity->HandleMessage(message);
}

// The component creation snapshot of the entity: each component with creation
// data as its serial and its records. A snapshot longer than its one-byte
// length can say is not sent (a cut one would be misread) and is reported.
// The stream's own bytes (its inline 160) hold the snapshots of the entities
// spawned in play, so that a spawn allocates no stream; a longer one grows it.
void WriteCreationSnapshot(const char* function, KyEntity* entity, KyGenericEntityCreationData& payload)
{
    KyMemoryOutputStream stream;
    for (KyComponentBase* component : entity->GetComponents())
    {
        if (component == nullptr || !component->HasCreationData())
            continue;
        // The serial is cut to one byte, so serials in a creation snapshot must stay within 0 to
        // 255 to be told apart.
        stream.WriteU8(static_cast<uint8_t>(component->GetSerial()));
        component->ToSnapshot(stream, 2);
    }
    // Cleared before the size test, so a snapshot that is too long leaves an empty one rather than
    // old bytes. The receiver skips an empty snapshot and keeps the template's values.
    payload.snapshot.clear();
    if (stream.GetSize() > KyGenericEntityCreationData::kMaxSnapshotSize)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Creation snapshot of '%s' is %u bytes, more than %u",
              payload.templateName.CStr(), static_cast<unsigned>(stream.GetSize()),
              KyGenericEntityCreationData::kMaxSnapshotSize);
        return;
    }
    payload.snapshot.assign(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Names this machine as the origin of the entities it creates. It is null without a user manager
// or a local user in the session.
const KyNetPeerId* FirstLocalPeer()
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const KyGameUserBase* user = users != nullptr ? users->GetFirstSessionLocalUser() : nullptr;
    return user != nullptr ? user->GetPeerId() : nullptr;
}

// Passing this test guarantees both the replication manager and the user manager, which Replicate
// and the creation functions then use without further checks.
bool HasLocalSession()
{
    const KyGameServices& services = KyGameServices::Get();
    return services.m_replicationManager != nullptr && services.m_userManager != nullptr &&
           services.m_userManager->GetFirstSessionLocalUser() != nullptr;
}

// A received position that can be placed: NaN or infinity would reach the
// entity's transform, its collision and every later snapshot.
bool IsFinitePosition(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// True means refused and already logged, so callers simply return null.
bool RefusedPosition(const char* function, const char* name, float x, float y)
{
    if (IsFinitePosition(x, y))
        return false;
    KyLog(kLogError, g_logChannelDefault, function, "Refused '%s': position (%f, %f) is not finite", name,
          double(x), double(y));
    return true;
}

// A player slot whose character already lives here: one registered for the
// slot, or one of the slot that the replication manager holds (created here
// or received).
bool IsPlayerSlotTaken(int32_t playerIndex, const KyGameSessionReplicationManager& replication)
{
    const KyEntity* registered = KyGameEntityUtils::GetPlayerEntityHandle(playerIndex).Get();
    // A registered character that is dead or gone does not hold the slot, so the player can be
    // created again. The search then goes on to the replicated entries.
    if (registered != nullptr && registered->IsAlive())
        return true;
    for (const KyGameSessionReplicationManager::Entry& entry : replication.GetEntries())
    {
        const KyPlayerCharacterCreationData* player = entry.data.GetPlayer();
        // Entries of other kinds have no player record and are passed over, as are those of other
        // slots.
        if (player == nullptr || player->playerIndex != playerIndex)
            continue;
        const KyEntity* entity = entry.handle.Get();
        if (entity != nullptr && entity->IsAlive())
            return true;
    }
    return false;
}

// Both ends belong to the range, and a range that does not exist contains no id.
bool InRange(const KyEntityNetworkIdRange* range, int32_t id)
{
    return range != nullptr && id >= range->GetFirst() && id <= range->GetLast();
}

// A character's network id from a range, its components told the new handle.
void AssignNetworkId(KyEntityMgr& manager, const char* rangeName, KyEntity* character)
{
    // Components keep the entity's handle, and the handle carries the network id. They are
    // refreshed only when an id was really given; otherwise their handles are still right.
    if (manager.DetermineEntityNetworkIdForEntity(rangeName, character))
        character->RefreshComponentHandles();
}

// The generic creation record of an entity built from a template.
void FillGenericCreationData(const float* position, int32_t depth, const char* templateName, int32_t layer,
                             bool ephemeral, KyGenericEntityCreationData& generic)
{
    generic.templateName = templateName != nullptr ? templateName : "";
    // Without a position the record keeps its initial coordinates.
    if (position != nullptr)
    {
        generic.positionX = position[0];
        generic.positionY = position[1];
    }
    generic.depth = depth;
    generic.SetLayerIndex(layer);
    generic.SetEphemeral(ephemeral);
}

// Puts an entity of this machine into the session: a dynamic network id (with
// a manager), the component snapshot of a generic record when this machine
// hosts, and the record with the replication manager.
void Replicate(const char* function, KyEntityMgr* manager, KyEntity* entity, KyEntityCreationData& creationData)
{
    const KyGameServices& services = KyGameServices::Get();
    // The id comes first because the handle passed to the replication manager below is read from
    // the entity after this step.
    if (manager != nullptr)
        AssignNetworkId(*manager, kDynamicEntities, entity);
    if (KyGenericEntityCreationData* generic = creationData.GetGeneric())
    {
        // The user manager is not checked here; callers must have passed HasLocalSession. On a
        // machine that does not host, the record goes out with whatever snapshot it already had.
        if (services.m_userManager->IsHost())
            WriteCreationSnapshot(function, entity, *generic);
    }
    services.m_replicationManager->AddReplicatedEntity(entity->GetHandle(), creationData, FirstLocalPeer());
}

// The creation record of a spawned enemy. The record carries 6 buffs and 16
// stat modifiers; more are dropped (extra stat modifiers with a warning)
// rather than announced in a count the other machines would refuse.
void FillEnemyCreationData(const KyEnemyCharacterSpawnInfo& info, uint8_t visibility,
                           KyEnemyCharacterCreationData& data)
{
    constexpr const char* kFunction = "KyGameEntityUtils::CreateEnemyCharacterOnLocalPeer";
    data.characterName = info.characterName;
    data.aiBrainName = info.aiBrainName;
    data.gunId = info.gunId;
    data.paletteName = info.paletteName;
    data.enemyDefinitionName = info.enemyDefinitionName;
    data.positionX = info.positionX;
    data.positionY = info.positionY;
    // The vehicle travels as its network id, since that is the part of a handle the receiving
    // machine can turn back into a handle of its own.
    data.vehicleNetworkId = info.vehicle.GetNetworkId();
    data.spawnValue1 = info.spawnValue1;
    data.spawnSeed = info.spawnSeed;
    data.spawnValue2 = info.spawnValue2;
    data.headFrame = info.headFrame;
    data.shoulderFrame = info.shoulderFrame;
    data.backpackFrame = info.backpackFrame;
    data.despawnDistance = info.despawnDistance;
    data.itemCarrierValue = info.itemCarrierValue;
    // The spawn count is folded into the scalar when no scalar is set: scalar 0 with count 3 sends
    // 3.0, while scalar 1.5 sends 1.5 and drops the count.
    data.spawnScalar = info.spawnScalar > 0.0f ? info.spawnScalar : static_cast<float>(info.spawnCount);
    data.objectiveTarget = info.objectiveTarget ? 1 : 0;
    data.latePalette = info.latePalette ? 1 : 0;
    data.spawnFlag1 = info.spawnFlag1;
    data.itemCarrierFull = info.itemCarrierFull ? 1 : 0;
    data.spawnFlag2 = info.spawnFlag2;
    data.spawnFlag3 = info.spawnFlag3;
    // Tells the receiver which visibility the creating machine used, so that it need not decide
    // again.
    data.spawnedOnScreen = visibility == KyCharacterManager::kVisibilityOnScreen ? 1 : 0;

    // The limit is applied before the count is narrowed to a byte and before copying, so the loop
    // stays inside the record's fixed array.
    const size_t buffs = std::min<size_t>(info.buffNames.size(), KyEnemyCharacterCreationData::kMaxBuffs);
    data.buffCount = static_cast<uint8_t>(buffs);
    for (size_t i = 0; i < buffs; ++i)
        data.buffNames[i] = info.buffNames[i];

    const size_t modifiers =
        std::min<size_t>(info.statModifiers.size(), KyEnemyCharacterCreationData::kMaxStatModifiers);
    // With 20 modifiers the first 16 are copied and a warning names both numbers.
    if (modifiers < info.statModifiers.size())
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "'%s' has %u stat modifiers; %u are sent",
              info.characterName.CStr(), static_cast<unsigned>(info.statModifiers.size()),
              static_cast<unsigned>(modifiers));
    data.statModifierCount = static_cast<uint8_t>(modifiers);
    for (size_t i = 0; i < modifiers; ++i)
    {
        data.statModifiers[i].id = info.statModifiers[i].id;
        data.statModifiers[i].value = info.statModifiers[i].value;
    }
}

// The spawn info of a received enemy: the record's fields, then the values of
// the enemy definition it names.
KyEnemyCharacterSpawnInfo SpawnInfoFromCreationData(const KyEnemyCharacterCreationData& data)
{
    // The caller must already have checked both counts against the record's limits, because the
    // copies at the end run over its arrays by those counts.
    KyEnemyCharacterSpawnInfo info;
    info.characterName = data.characterName;
    info.aiBrainName = data.aiBrainName;
    info.gunId = data.gunId;
    info.paletteName = data.paletteName;
    info.enemyDefinitionName = data.enemyDefinitionName;
    info.positionX = data.positionX;
    info.positionY = data.positionY;
    // A vehicle that this machine does not know gives a handle with index 0, which the caller
    // tests before seating the enemy.
    info.vehicle = KyEntityHandle::FromNetworkId(data.vehicleNetworkId);
    info.spawnValue1 = data.spawnValue1;
    info.spawnSeed = data.spawnSeed;
    info.spawnValue2 = data.spawnValue2;
    info.headFrame = data.headFrame;
    info.shoulderFrame = data.shoulderFrame;
    info.backpackFrame = data.backpackFrame;
    info.despawnDistance = data.despawnDistance;
    info.itemCarrierValue = data.itemCarrierValue;
    // There is no spawn count in the record; its effect has arrived inside the scalar.
    info.spawnScalar = data.spawnScalar;
    info.objectiveTarget = data.objectiveTarget != 0;
    info.latePalette = data.latePalette != 0;
    info.spawnFlag1 = data.spawnFlag1;
    info.itemCarrierFull = data.itemCarrierFull != 0;
    info.spawnFlag2 = data.spawnFlag2;
    info.spawnFlag3 = data.spawnFlag3;

    const KyGameServices& services = KyGameServices::Get();
    // The definition's values are not sent. They come from this machine's own table, found by the
    // hash of the name, so the machines need matching tables.
    const uint32_t definition = KyHash::Compute(data.enemyDefinitionName.CStr());
    // The null test sits in the loop condition, so without a table the loop does not run and the
    // info keeps its initial definition values, just as for an unknown name.
    for (int32_t i = 0; services.m_enemyDefinitions != nullptr && i < services.m_enemyDefinitionCount; ++i)
    {
        const KyEnemyDefinition& entry = services.m_enemyDefinitions[i];
        if (entry.nameHash != definition)
            continue;
        info.definitionValue1 = entry.value1;
        info.definitionValue2 = entry.value2;
        info.definitionValue3 = entry.value3;
        info.retreatReceiver = entry.retreatReceiver;
        info.definitionFlag = entry.flag;
        // The first entry with the hash wins; later ones with the same hash are not reached.
        break;
    }

    // Pointer arithmetic on the fixed array: a count of 0 gives an empty list.
    info.buffNames.assign(data.buffNames, data.buffNames + data.buffCount);
    for (uint8_t i = 0; i < data.statModifierCount; ++i)
        info.statModifiers.push_back({data.statModifiers[i].id, data.statModifiers[i].value});
    return info;
}

void InformPlayerCharacterCreated(KyEntityMgr& manager, const KyEntity* character)
{
    KyEntityMessage created(kMsgInformPlayerCharacterCreated);
    created.SetArgument(character->GetHandle());
    manager.SendMsgToSubscribers(created);
}

void SetLibrary(KySmartPointer<KyEntityLibrary>& stored, KyEntityLibrary* library)
{
    // Setting the library that is already stored leaves the pointer and its reference untouched.
    if (stored.Get() != library)
        stored = library;
}
}  // namespace

namespace KyGameEntityUtils
{
bool AddNodeToGameLayer(int32_t layer, KyDisplayNodeObject* node, int32_t depth)
{
    KyLayerManager* layers = KyGameServices::Get().m_layerManager;
    // The result is that of the layer manager; without a manager or a node nothing is added and
    // the answer is false.
    return layers != nullptr && node != nullptr && layers->AddToLayer(layer, node, depth);
}

bool HasLevelTemplate(const char* templateName)
{
    return templateName != nullptr && HasTemplateSource() && FindLevelTemplate(templateName) != nullptr;
}

KyEntity* CreateGenericEntityNonNetworked(const float* position, int32_t depth, const char* templateName,
                                          int32_t layer, bool ephemeral)
{
    // No session is needed here, since the entity gets no network id and is not announced. The
    // layer is tested before building, so nothing has to be undone for a bad index.
    if (!HasTemplateSource() || !ValidLayer(layer))
        return nullptr;
    KySmartPointer<KyEntity> entity = BuildFromTemplate("KyGameEntityUtils::CreateGenericEntityNonNetworked",
                                                        templateName, position, ephemeral, nullptr);
    if (entity.Get() == nullptr)
        return nullptr;
    // The local smart pointer lets go at return, so the raw pointer handed back relies on the
    // layer having taken the entity.
    KyGameServices::Get().m_layerManager->AddToLayer(layer, entity.Get(), depth);
    return entity.Get();
}

KyEntity* CreateGenericEntityOnLocalPeerNoReplicate(const float* position, int32_t depth, const char* templateName,
                                                    int32_t layer, bool ephemeral, const KyAnyValue& userData)
{
    // A session is required even though this entity is not replicated.
    if (!HasLocalSession() || !HasTemplateSource() || !ValidLayer(layer))
        return nullptr;
    KySmartPointer<KyEntity> entity =
        BuildFromTemplate("KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate", templateName, position,
                          ephemeral, nullptr);
    if (entity.Get() == nullptr)
        return nullptr;
    // User data arrives after the components are initialised and before the entity enters its
    // layer, so components can still adjust themselves unseen.
    DeliverUserData(entity.Get(), userData);
    KyGameServices::Get().m_layerManager->AddToLayer(layer, entity.Get(), depth);
    return entity.Get();
}

KyEntity* CreateEntityOnLocalPeer(const float* position, int32_t depth, const char* templateName, int32_t layer,
                                  bool ephemeral, bool replicate, const KyAnyValue& userData,
                                  KyEntityCreationData& creationData)
{
    if (!HasLocalSession() || !HasTemplateSource() || !ValidLayer(layer))
        return nullptr;
    // Unlike the two functions above, this one passes the depth in, so components already find it
    // on the entity while they initialise.
    KySmartPointer<KyEntity> entity = BuildFromTemplate("KyGameEntityUtils::CreateEntityOnLocalPeer", templateName,
                                                        position, ephemeral, &depth);
    if (entity.Get() == nullptr)
        return nullptr;
    DeliverUserData(entity.Get(), userData);
    const KyGameServices& services = KyGameServices::Get();
    // The depth is read back from the entity rather than taken from the parameter, so a change
    // made during initialisation or by the user data counts.
    services.m_layerManager->AddToLayer(layer, entity.Get(), entity->GetDepth());

    // Replication comes last, so the component snapshot includes what the user data changed. The
    // manager may be null here, in which case no id is assigned.
    if (replicate)
        Replicate("KyGameEntityUtils::CreateEntityOnLocalPeer", KyEntityMgr::PeekInstance(), entity.Get(),
                  creationData);
    return entity.Get();
}

KyEntity* CreateGenericEntityOnLocalPeer(const float* position, int32_t depth, const char* templateName,
                                         int32_t layer, bool ephemeral, bool replicate, const KyAnyValue& userData)
{
    // The record is filled whether or not the entity will be replicated; if not, it is simply
    // dropped at return.
    KyEntityCreationData data(kCreationGenericEntity);
    FillGenericCreationData(position, depth, templateName, layer, ephemeral, *data.GetGeneric());
    return CreateEntityOnLocalPeer(position, depth, templateName, layer, ephemeral, replicate, userData, data);
}

KyEntity* CreateEntityFromCreationData(int32_t networkId, const KyGenericEntityCreationData& payload,
                                       const KyNetPeerId* peer)
{
    constexpr const char* kFunction = "KyGameEntityUtils::CreateEntityFromCreationData";
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const KyGameServices& services = KyGameServices::Get();
    // All services used further down are tested here once, because after the build there is no
    // path that takes the entity back out.
    if (manager == nullptr || !HasLocalSession() || services.m_layerManager == nullptr || !HasTemplateSource())
        return nullptr;

    // What another machine sent is checked before anything is built.
    if (RefusedPosition(kFunction, payload.templateName.CStr(), payload.positionX, payload.positionY))
        return nullptr;
    // Only ids from the dynamic range are accepted for generic entities, so a record cannot claim
    // an id that belongs to a player slot's range.
    if (!InRange(manager->GetNetworkIdRange(kDynamicEntities), networkId))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': network id %d is not a dynamic entity id",
              payload.templateName.CStr(), networkId);
        return nullptr;
    }
    if (!ValidLayer(payload.GetLayerIndex()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': layer %d does not exist",
              payload.templateName.CStr(), payload.GetLayerIndex());
        return nullptr;
    }
    if (payload.snapshot.size() > KyGenericEntityCreationData::kMaxSnapshotSize)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': creation snapshot of %u bytes",
              payload.templateName.CStr(), static_cast<unsigned>(payload.snapshot.size()));
        return nullptr;
    }
    // Index 0 means that no entity on this machine has the id. A taken id is refused, since two
    // entities would otherwise answer to it.
    if (KyEntityHandle::FromNetworkId(networkId).GetIndex() != 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': network id %d is taken",
              payload.templateName.CStr(), networkId);
        return nullptr;
    }

    const float position[2] = {payload.positionX, payload.positionY};
    KySmartPointer<KyEntity> entity =
        BuildFromTemplate(kFunction, payload.templateName.CStr(), position, payload.IsEphemeral(), nullptr);
    if (entity.Get() == nullptr)
        return nullptr;
    // The snapshot is applied after the components are initialised, so its values replace those of
    // the template. It is read while the entity is still outside its layer.
    if (!payload.snapshot.empty())
    {
        KyMemoryInputStream stream(payload.snapshot.data(), static_cast<uint32_t>(payload.snapshot.size()));
        entity->ComponentsFromCreationData(stream);
    }
    services.m_layerManager->AddToLayer(payload.GetLayerIndex(), entity.Get(), payload.depth);
    // Asks for exactly the id in the record instead of the next free one, because messages and
    // snapshots between the machines find the entity by that number.
    if (manager->SetEntityNetworkIdInRange(kDynamicEntities, entity.Get(), networkId))
        entity->RefreshComponentHandles();

    KyEntityCreationData data(kCreationGenericEntity);
    *data.GetGeneric() = payload;
    // The record is kept as received and registered under the peer passed in, not under this
    // machine's own peer as for local creations.
    services.m_replicationManager->AddReplicatedEntity(entity->GetHandle(), data, peer);
    return entity.Get();
}

KyEntity* CreateEnemyCharacterFromCreationData(int32_t networkId, const KyEnemyCharacterCreationData& payload,
                                               const KyNetPeerId* peer)
{
    constexpr const char* kFunction = "KyGameEntityUtils::CreateEnemyCharacterFromCreationData";
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const KyGameServices& services = KyGameServices::Get();
    if (manager == nullptr || !HasLocalSession() || services.m_characterManager == nullptr)
        return nullptr;

    // What another machine sent is checked before anything is built: the
    // counts index fixed arrays of the record.
    if (RefusedPosition(kFunction, payload.characterName.CStr(), payload.positionX, payload.positionY))
        return nullptr;
    if (payload.buffCount > KyEnemyCharacterCreationData::kMaxBuffs ||
        payload.statModifierCount > KyEnemyCharacterCreationData::kMaxStatModifiers)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': %u buffs and %u stat modifiers",
              payload.characterName.CStr(), unsigned(payload.buffCount), unsigned(payload.statModifierCount));
        return nullptr;
    }
    // Two conditions share one message: the id must lie in the dynamic range, and no entity here
    // may hold it yet.
    if (!InRange(manager->GetNetworkIdRange(kDynamicEntities), networkId) ||
        KyEntityHandle::FromNetworkId(networkId).GetIndex() != 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': network id %d is not a free dynamic id",
              payload.characterName.CStr(), networkId);
        return nullptr;
    }

    KyEnemyCharacterSpawnInfo info = SpawnInfoFromCreationData(payload);
    // The creating machine has already decided the visibility, so it goes in settled, unlike on
    // the local path where it starts undecided.
    uint8_t visibility = payload.spawnedOnScreen != 0 ? KyCharacterManager::kVisibilityOnScreen
                                                       : KyCharacterManager::kVisibilityOffScreen;
    KyEntity* character = services.m_characterManager->CreateEnemyCharacter(info, visibility);
    if (character == nullptr)
        return nullptr;
    // The id is set before the record is registered and before the vehicle is told about its
    // driver, so both get the final handle.
    if (manager->SetEntityNetworkIdInRange(kDynamicEntities, character, networkId))
        character->RefreshComponentHandles();
    KyEntityCreationData data(kCreationEnemyCharacter);
    *data.GetEnemy() = payload;
    services.m_replicationManager->AddReplicatedEntity(character->GetHandle(), data, peer);
    // Skipped when the enemy has no vehicle or when the vehicle is not known on this machine; the
    // enemy then stays on foot.
    if (info.vehicle.GetIndex() != 0)
        KyVehicleMessage::SpawnDrivingVehicle(character->GetHandle(), info.vehicle);

    KyEntityMessage created(kMsgInformEnemyCharacterCreated);
    // The argument is the entity index as an integer, whereas the matching message for players
    // carries the whole handle. Subscribers have to read the type that belongs to the message.
    created.SetArgument<int32_t>(character->GetHandle().GetIndex());
    manager->SendMsgToSubscribers(created);
    return character;
}

KyEntity* CreateEnemyCharacterOnLocalPeer(const KyEnemyCharacterSpawnInfo& info, const char* rangeName)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const KyGameServices& services = KyGameServices::Get();
    if (manager == nullptr || services.m_characterManager == nullptr || !HasLocalSession())
        return nullptr;
    // Starts undecided and is handed to the character manager; the same variable later fills the
    // record's on-screen field, so the record has to be filled after the creation.
    uint8_t visibility = KyCharacterManager::kVisibilityUndecided;
    KyEntity* character = services.m_characterManager->CreateEnemyCharacter(info, visibility);
    if (character == nullptr)
        return nullptr;
    // The caller chooses the id range here, while a generic entity gets its id from the dynamic
    // one.
    AssignNetworkId(*manager, rangeName, character);
    if (info.vehicle.GetIndex() != 0)
        KyVehicleMessage::SpawnDrivingVehicle(character->GetHandle(), info.vehicle);
    KyEntityCreationData data(kCreationEnemyCharacter);
    FillEnemyCreationData(info, visibility, *data.GetEnemy());
    services.m_replicationManager->AddReplicatedEntity(character->GetHandle(), data, FirstLocalPeer());
    return character;
}

KyEntity* CreatePlayerCharacterOnLocalPeer(const float* position, uint32_t entryAnimation, uint8_t entryFlag,
                                           const char* rangeName, int32_t playerIndex)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const KyGameServices& services = KyGameServices::Get();
    if (manager == nullptr || services.m_characterManager == nullptr || services.m_replicationManager == nullptr ||
        services.m_userManager == nullptr)
        return nullptr;
    // The slot needs an active user. It is looked up before anything is built, and its peer id
    // later marks who the character belongs to.
    const KyGameUserBase* user = services.m_userManager->GetActiveGameUser(playerIndex);
    if (user == nullptr)
        return nullptr;

    const float origin[2] = {0.0f, 0.0f};
    // A null position means the origin. Both the spawn info and the record read from this pointer,
    // so the two cannot differ.
    const float* const at = position != nullptr ? position : origin;
    KyPlayerCharacterSpawnInfo spawn;
    spawn.playerIndex = playerIndex;
    spawn.characterName = kPlayerCharacterName;
    spawn.positionX = at[0];
    spawn.positionY = at[1];
    spawn.depth = KyGameEntityUtils::kDynamicEntityDepth;
    spawn.entryAnimation = entryAnimation;
    KyEntity* character = services.m_characterManager->CreatePlayerCharacter(spawn);
    if (character == nullptr)
        return nullptr;

    // The players' own ranges give each player slot its fixed id; a slot
    // beyond the range's ids leaves the character without one (the
    // replication manager then refuses it) rather than taking a neighbour's.
    const char* const range = rangeName != nullptr ? rangeName : "";
    KyEntityNetworkIdRange* playerRange = nullptr;
    // Only these two names lead to fixed slot ids. Another name, a null one, or a range the
    // manager does not have ends in the dynamic range below.
    if (std::strcmp(range, kLocalCreateRemovePlayers) == 0 || std::strcmp(range, kInitialPlayerEntities) == 0)
        playerRange = manager->GetNetworkIdRange(range);
    if (playerRange != nullptr)
    {
        // With a range that starts at 100, player 2 gets id 102. A character that already has a
        // network id keeps it, and a negative index gets none.
        if (!character->GetHandle().HasNetworkId() && playerIndex >= 0 &&
            playerRange->AssignId(character, playerRange->GetFirst() + playerIndex))
            character->RefreshComponentHandles();
    }
    else
        AssignNetworkId(*manager, kDynamicEntities, character);

    KyEntityCreationData data(kCreationPlayerCharacter);
    KyPlayerCharacterCreationData& player = *data.GetPlayer();
    player.characterName = kPlayerCharacterName;
    player.positionX = at[0];
    player.positionY = at[1];
    player.playerIndex = playerIndex;
    player.depth = KyGameEntityUtils::kDynamicEntityDepth;
    player.entryAnimation = entryAnimation;
    player.entryFlag = entryFlag;
    // Registered under the peer of the slot's user, which need not be the first local peer that
    // enemies and generic entities use.
    services.m_replicationManager->AddReplicatedEntity(character->GetHandle(), data, user->GetPeerId());

    // Equipment and friendly fire are set up only on the creating path. Subscribers are told last,
    // when the character has its id, its record and its equipment.
    ApplyEquipmentDisplay(character, playerIndex);
    ActivateFriendlyFireVolume(character, playerIndex);
    InformPlayerCharacterCreated(*manager, character);
    return character;
}

KyEntity* CreatePlayerCharacterFromCreationData(int32_t networkId, const KyPlayerCharacterCreationData& payload,
                                                const KyNetPeerId* peer)
{
    constexpr const char* kFunction = "KyGameEntityUtils::CreatePlayerCharacterFromCreationData";
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const KyGameServices& services = KyGameServices::Get();
    if (manager == nullptr || services.m_characterManager == nullptr || services.m_replicationManager == nullptr ||
        services.m_userManager == nullptr)
        return nullptr;

    // What another machine sent is checked before anything is built: every
    // player character is built from the one character template; the player
    // index names a free player slot; an id of the initial players' range is
    // that slot's own (as the creating machine gives it), any other id a free
    // dynamic one; the position can be placed.
    if (!payload.characterName.EqualsCString(kPlayerCharacterName))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': player characters are '%s'",
              payload.characterName.CStr(), kPlayerCharacterName);
        return nullptr;
    }
    // Valid slots run from 0 to one below the maximum. This comes before the id check, which adds
    // the index to the start of a range.
    if (payload.playerIndex < 0 || payload.playerIndex >= kMaxPlayerCharacters)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': player index %d is not a player slot",
              payload.characterName.CStr(), payload.playerIndex);
        return nullptr;
    }
    // One slot holds one living character, so a second record for the same player is refused while
    // the first character lives.
    if (IsPlayerSlotTaken(payload.playerIndex, *services.m_replicationManager))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': player slot %d already has a character",
              payload.characterName.CStr(), payload.playerIndex);
        return nullptr;
    }
    // The range may be missing; InRange then says no, and the id is judged as a dynamic one.
    const KyEntityNetworkIdRange* initial = manager->GetNetworkIdRange(kInitialPlayerEntities);
    const bool initialId = InRange(initial, networkId);
    const char* const rangeName = initialId ? kInitialPlayerEntities : kDynamicEntities;
    // An id in the initial range must match the slot: if the range starts at 1, player 2 may only
    // use id 3. The range pointer is read only when the id was found inside it, so it cannot be
    // null there.
    if (!InRange(manager->GetNetworkIdRange(rangeName), networkId) ||
        (initialId && networkId != initial->GetFirst() + payload.playerIndex) ||
        KyEntityHandle::FromNetworkId(networkId).GetIndex() != 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': network id %d is not a free id of player %d",
              payload.characterName.CStr(), networkId, payload.playerIndex);
        return nullptr;
    }
    if (RefusedPosition(kFunction, payload.characterName.CStr(), payload.positionX, payload.positionY))
        return nullptr;

    // The entry flag has no place in the spawn info; it stays in the record, which is stored whole
    // further down.
    KyPlayerCharacterSpawnInfo spawn;
    spawn.playerIndex = payload.playerIndex;
    spawn.characterName = payload.characterName;
    spawn.positionX = payload.positionX;
    spawn.positionY = payload.positionY;
    spawn.depth = payload.depth;
    spawn.entryAnimation = payload.entryAnimation;
    KyEntity* character = services.m_characterManager->CreatePlayerCharacter(spawn);
    if (character == nullptr)
        return nullptr;
    // Uses the range chosen during the check, so the id is claimed from the same range in which it
    // was found valid.
    if (manager->SetEntityNetworkIdInRange(rangeName, character, networkId))
        character->RefreshComponentHandles();
    KyEntityCreationData data(kCreationPlayerCharacter);
    *data.GetPlayer() = payload;
    services.m_replicationManager->AddReplicatedEntity(character->GetHandle(), data, peer);
    // Sent after registration, so a subscriber that looks the character up finds it with its
    // network id and its record.
    InformPlayerCharacterCreated(*manager, character);
    return character;
}

void ReplicateLocalEntity(KyEntity* entity, const float* position, int32_t depth, const char* templateName,
                          int32_t layer)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // For an entity that was already built without being announced. Nothing is reported back when
    // there is no entity, manager or session.
    if (entity == nullptr || manager == nullptr || !HasLocalSession())
        return;
    KyEntityCreationData data(kCreationGenericEntity);
    // The ephemeral setting is read from the presence of its component, which is how
    // BuildFromTemplate marks such an entity. Position, depth and layer are taken from the caller,
    // not from the entity.
    FillGenericCreationData(position, depth, templateName, layer,
                            entity->GetComponent<KyEphemeralComponent>() != nullptr, *data.GetGeneric());
    Replicate("KyGameEntityUtils::ReplicateLocalEntity", manager, entity, data);
}

void SetLevelEntityLibrary(KyEntityLibrary* library) { SetLibrary(LevelLibrary(), library); }
KyEntityLibrary* GetLevelEntityLibrary() { return LevelLibrary().Get(); }
void SetMenuEntityLibrary(KyEntityLibrary* library) { SetLibrary(MenuLibrary(), library); }
KyEntityLibrary* GetMenuEntityLibrary() { return MenuLibrary().Get(); }

KyEntityTemplateSource* GetMenuTemplateSource()
{
    // A small adapter that looks the library up at every call, so one static instance keeps
    // working after the menu library is replaced, and finds nothing once it is removed.
    struct MenuTemplates : KyEntityTemplateSource
    {
        KyEntityTemplate* FindTemplate(const char* name) override
        {
            KyEntityLibrary* library = MenuLibrary().Get();
            return library != nullptr ? library->FindTemplate(name) : nullptr;
        }
    };
    static MenuTemplates s_templates;
    // A template source in the services replaces the menu library as well, not only the level's.
    if (KyEntityTemplateSource* standIn = KyGameServices::Get().m_levelTemplates)
        return standIn;
    // Null tells the caller that there are no menu templates at all, as opposed to a source that
    // does not know a certain name.
    return MenuLibrary().Get() != nullptr ? &s_templates : nullptr;
}
}  // namespace KyGameEntityUtils
