#include "game/actors/KyEntityCreation.h"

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
#include "game/data/KyEntityLibrary.h"
#include "game/actors/KyEntityCreationData.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyGameServices.h"
#include "engine/render/KyLayerManager.h"
#include "game/level/KyPlaceholderLevelComponents.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
constexpr uint32_t kMsgInformUserData = KyHash::Compute("InformUserData");
constexpr const char* kDynamicEntities = "DynamicEntities";
constexpr uint32_t kMsgInformEnemyCharacterCreated = KyHash::Compute("InformEnemyCharacterCreated");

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
    if (KyEntityTemplateSource* source = KyGameServices::Get().m_levelTemplates)
        return source->FindTemplate(name);
    KyEntityLibrary* library = LevelLibrary().Get();
    return library != nullptr ? library->FindTemplate(name) : nullptr;
}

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
        entity->Destroy();
        return nullptr;
    }
    if (ephemeral)
        entity->AddComponent(new KyEphemeralComponent());
    if (position != nullptr)
        entity->SetPosition(position[0], position[1]);
    if (depth != nullptr)
        entity->SetDepth(*depth);
    entity->InitializeComponents();
    return entity;
}

void DeliverUserData(KyEntity* entity, const KyAnyValue& userData)
{
    if (userData.IsEmpty())
        return;
    KyEntityMessage message(kMsgInformUserData);
    message.Argument() = userData;
    entity->HandleMessage(message);
}

// The component creation snapshot of the entity: each component with creation
// data as its serial and its records. A snapshot longer than its one-byte
// length can say is not sent (a cut one would be misread) and is reported.
void WriteCreationSnapshot(KyEntity* entity, KyGenericEntityCreationData& payload)
{
    KyMemoryOutputStream stream;
    stream.Reserve(KyGenericEntityCreationData::kMaxSnapshotSize);
    for (KyComponentBase* component : entity->GetComponents())
    {
        if (component == nullptr || !component->HasCreationData())
            continue;
        stream.WriteU8(static_cast<uint8_t>(component->GetSerial()));
        component->ToSnapshot(stream, 2);
    }
    payload.snapshot.clear();
    if (stream.GetSize() > KyGenericEntityCreationData::kMaxSnapshotSize)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameEntityUtils::CreateEntityOnLocalPeer",
              "Creation snapshot of '%s' is %u bytes, more than %u", payload.templateName.CStr(),
              static_cast<unsigned>(stream.GetSize()), KyGenericEntityCreationData::kMaxSnapshotSize);
        return;
    }
    payload.snapshot.assign(stream.GetData(), stream.GetData() + stream.GetSize());
}

const KyNetPeerId* FirstLocalPeer()
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const KyGameUserBase* user = users != nullptr ? users->GetFirstSessionLocalUser() : nullptr;
    return user != nullptr ? user->GetPeerId() : nullptr;
}

bool HasLocalSession()
{
    const KyGameServices& services = KyGameServices::Get();
    return services.m_replicationManager != nullptr && services.m_userManager != nullptr &&
           services.m_userManager->GetFirstSessionLocalUser() != nullptr;
}

void SetLibrary(KySmartPointer<KyEntityLibrary>& stored, KyEntityLibrary* library)
{
    if (stored.Get() != library)
        stored = library;
}
}  // namespace

namespace KyGameEntityUtils
{
KyEntity* CreateGenericEntityNonNetworked(const float* position, int32_t depth, const char* templateName,
                                          int32_t layer, bool ephemeral)
{
    if (!HasTemplateSource() || !ValidLayer(layer))
        return nullptr;
    KySmartPointer<KyEntity> entity = BuildFromTemplate("KyGameEntityUtils::CreateGenericEntityNonNetworked",
                                                        templateName, position, ephemeral, nullptr);
    if (entity.Get() == nullptr)
        return nullptr;
    KyGameServices::Get().m_layerManager->AddToLayer(layer, entity.Get(), depth);
    return entity.Get();
}

KyEntity* CreateGenericEntityOnLocalPeerNoReplicate(const float* position, int32_t depth, const char* templateName,
                                                    int32_t layer, bool ephemeral, const KyAnyValue& userData)
{
    if (!HasLocalSession() || !HasTemplateSource() || !ValidLayer(layer))
        return nullptr;
    KySmartPointer<KyEntity> entity =
        BuildFromTemplate("KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate", templateName, position,
                          ephemeral, nullptr);
    if (entity.Get() == nullptr)
        return nullptr;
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
    KySmartPointer<KyEntity> entity = BuildFromTemplate("KyGameEntityUtils::CreateEntityOnLocalPeer", templateName,
                                                        position, ephemeral, &depth);
    if (entity.Get() == nullptr)
        return nullptr;
    DeliverUserData(entity.Get(), userData);
    const KyGameServices& services = KyGameServices::Get();
    services.m_layerManager->AddToLayer(layer, entity.Get(), entity->GetDepth());

    if (replicate)
    {
        KyEntityMgr* manager = KyEntityMgr::PeekInstance();
        if (manager != nullptr && manager->DetermineEntityNetworkIdForEntity(kDynamicEntities, entity.Get()))
            entity->RefreshComponentHandles();
        if (KyGenericEntityCreationData* generic = creationData.GetGeneric())
        {
            if (services.m_userManager->IsHost())
                WriteCreationSnapshot(entity.Get(), *generic);
        }
        services.m_replicationManager->AddReplicatedEntity(entity->GetHandle(), creationData, FirstLocalPeer());
    }
    return entity.Get();
}

KyEntity* CreateGenericEntityOnLocalPeer(const float* position, int32_t depth, const char* templateName,
                                         int32_t layer, bool ephemeral, bool replicate, const KyAnyValue& userData)
{
    KyEntityCreationData data(kCreationGenericEntity);
    KyGenericEntityCreationData* generic = data.GetGeneric();
    generic->templateName = templateName != nullptr ? templateName : "";
    if (position != nullptr)
    {
        generic->positionX = position[0];
        generic->positionY = position[1];
    }
    generic->depth = depth;
    generic->SetLayerIndex(layer);
    generic->SetEphemeral(ephemeral);
    return CreateEntityOnLocalPeer(position, depth, templateName, layer, ephemeral, replicate, userData, data);
}

KyEntity* CreateEntityFromCreationData(int32_t networkId, const KyGenericEntityCreationData& payload,
                                       const KyNetPeerId* peer)
{
    constexpr const char* kFunction = "KyGameEntityUtils::CreateEntityFromCreationData";
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    const KyGameServices& services = KyGameServices::Get();
    if (manager == nullptr || !HasLocalSession() || services.m_layerManager == nullptr || !HasTemplateSource())
        return nullptr;

    // What another machine sent is checked before anything is built.
    const KyEntityNetworkIdRange* range = manager->GetNetworkIdRange(kDynamicEntities);
    if (range == nullptr || networkId < range->GetFirst() || networkId > range->GetLast())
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
    if (!payload.snapshot.empty())
    {
        KyMemoryInputStream stream(payload.snapshot.data(), static_cast<uint32_t>(payload.snapshot.size()));
        entity->ComponentsFromCreationData(stream);
    }
    services.m_layerManager->AddToLayer(payload.GetLayerIndex(), entity.Get(), payload.depth);
    if (manager->SetEntityNetworkIdInRange(kDynamicEntities, entity.Get(), networkId))
        entity->RefreshComponentHandles();

    KyEntityCreationData data(kCreationGenericEntity);
    *data.GetGeneric() = payload;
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
    if (payload.buffCount > KyEnemyCharacterCreationData::kMaxBuffs ||
        payload.statModifierCount > KyEnemyCharacterCreationData::kMaxStatModifiers)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': %u buffs and %u stat modifiers",
              payload.characterName.CStr(), unsigned(payload.buffCount), unsigned(payload.statModifierCount));
        return nullptr;
    }
    const KyEntityNetworkIdRange* range = manager->GetNetworkIdRange(kDynamicEntities);
    if (range == nullptr || networkId < range->GetFirst() || networkId > range->GetLast() ||
        KyEntityHandle::FromNetworkId(networkId).GetIndex() != 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused '%s': network id %d is not a free dynamic id",
              payload.characterName.CStr(), networkId);
        return nullptr;
    }

    const uint8_t visibility = payload.spawnedOnScreen != 0 ? 1 : 2;
    KyEntity* character = services.m_characterManager->CreateEnemyCharacter(payload, visibility);
    if (character == nullptr)
        return nullptr;
    if (manager->SetEntityNetworkIdInRange(kDynamicEntities, character, networkId))
        character->RefreshComponentHandles();
    KyEntityCreationData data(kCreationEnemyCharacter);
    *data.GetEnemy() = payload;
    services.m_replicationManager->AddReplicatedEntity(character->GetHandle(), data, peer);

    KyEntityMessage created(kMsgInformEnemyCharacterCreated);
    created.SetArgument<int32_t>(character->GetHandle().GetIndex());
    manager->SendMsgToSubscribers(created);
    return character;
}

void SetLevelEntityLibrary(KyEntityLibrary* library) { SetLibrary(LevelLibrary(), library); }
KyEntityLibrary* GetLevelEntityLibrary() { return LevelLibrary().Get(); }
void SetMenuEntityLibrary(KyEntityLibrary* library) { SetLibrary(MenuLibrary(), library); }
KyEntityLibrary* GetMenuEntityLibrary() { return MenuLibrary().Get(); }
}  // namespace KyGameEntityUtils
