#pragma once

#include <cstdint>

class KyAnyValue;
class KyEntity;
class KyEntityCreationData;
class KyEntityLibrary;
struct KyEnemyCharacterCreationData;
struct KyGenericEntityCreationData;
struct KyNetPeerId;

// Entities built from the level's templates into a screen layer, on this
// machine only or for the whole session, and rebuilt on a receiving machine
// from the creation data the creating machine sent. Each returns null, having
// created nothing, when a manager it needs is missing. Game thread only.
namespace KyGameEntityUtils
{
// position points to {x, y}.
KyEntity* CreateGenericEntityNonNetworked(const float* position, int32_t depth, const char* templateName,
                                          int32_t layer, bool ephemeral);
KyEntity* CreateGenericEntityOnLocalPeerNoReplicate(const float* position, int32_t depth, const char* templateName,
                                                    int32_t layer, bool ephemeral, const KyAnyValue& userData);
KyEntity* CreateEntityOnLocalPeer(const float* position, int32_t depth, const char* templateName, int32_t layer,
                                  bool ephemeral, bool replicate, const KyAnyValue& userData,
                                  KyEntityCreationData& creationData);
KyEntity* CreateGenericEntityOnLocalPeer(const float* position, int32_t depth, const char* templateName,
                                         int32_t layer, bool ephemeral, bool replicate, const KyAnyValue& userData);
// Rebuilds an entity another machine announced. A record out of range (an id
// outside "DynamicEntities", a layer beyond the layer count, a snapshot longer
// than a creation snapshot may be) is refused with a log; nothing is created.
KyEntity* CreateEntityFromCreationData(int32_t networkId, const KyGenericEntityCreationData& payload,
                                       const KyNetPeerId* peer);
// Rebuilds an enemy another machine announced, through the character manager.
// A record with more than 6 buffs or 16 stat modifiers, or an id outside
// "DynamicEntities", is refused with a log; nothing is created.
KyEntity* CreateEnemyCharacterFromCreationData(int32_t networkId, const KyEnemyCharacterCreationData& payload,
                                               const KyNetPeerId* peer);

// The level's entity library (counted reference); the creation functions look
// templates up in it unless a stand-in source is installed in the services.
void SetLevelEntityLibrary(KyEntityLibrary* library);
KyEntityLibrary* GetLevelEntityLibrary();
void SetMenuEntityLibrary(KyEntityLibrary* library);
KyEntityLibrary* GetMenuEntityLibrary();
}  // namespace KyGameEntityUtils
