// The level utilities that place and make the players' characters.
#include <cstdint>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/online/KyBuildMode.h"
#include "game/level/KyLevelUtils.h"

namespace
{
constexpr uint32_t kPlayersMsgFallOnlyToTerrain = KyHash::Compute("CharacterActivateFallOnlyToTerrain");
constexpr uint32_t kPlayersMsgTeleportCamera = KyHash::Compute("TeleportCamera");
constexpr uint32_t kPlayersMsgQueryPaletteHandle = KyHash::Compute("QueryPaletteHandle");
constexpr uint32_t kPlayersMsgTradeshowPalette = KyHash::Compute("InformTradeshowDuvevPalette");
// The entry animation "none": the character starts by falling to the ground.
constexpr int32_t kPlayersEntryNone = 5;
constexpr float kPlayersMinSeparation = 0.75f;
constexpr float kPlayersDefaultY = -0.125f;

// Whether the character carries a palette component ("palette").
bool PlayersHasPalette(const KyEntity& character)
{
    for (const KyComponentBase* component : character.GetComponents())
        if (component != nullptr && std::strcmp(component->GetTypeName(), "palette") == 0)
            return true;
    return false;
}

// Where a user is placed when no spawn is found.
float PlayersDefaultX(int32_t index)
{
    static constexpr float kX[4] = {0.0f, -1.0f, 1.0f, -2.0f};
    return kX[index & 3];
}

// A user that plays: one with a platform user or a session player, and with
// a network player (on this machine when localOnly).
bool PlayersIsPresent(const KyGameUserBase* user, bool localOnly)
{
    if (user == nullptr || (!user->HasPlatformUser() && user->GetSessionPlayerIndex() == -1) || !user->m_hasNetPlayer)
        return false;
    return !localOnly || user->IsNetPlayerLocal();
}

// Makes the character at the chosen place. With the insert beam the players
// drop in from above the ceiling; otherwise they stand at the spawn, whose
// position is the character's own place in the level.
KyEntity* PlayersCreateAt(float (&position)[2], int32_t entry, const char* groupName, int32_t index, bool insertBeam)
{
    if (insertBeam)
        position[1] = KyLevelUtils::GetCeilingHeight() + 1.0f;
    KyEntity* character =
        KyGameEntityUtils::CreatePlayerCharacterOnLocalPeer(position, uint32_t(entry), 0, groupName, index);
    if (character != nullptr && entry == kPlayersEntryNone)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage fall(kPlayersMsgFallOnlyToTerrain);
            fall.SetArgument<bool>(true);
            entities->SendMsg(character->GetHandle(), fall);
        }
    // At a trade show the first player's colours light the stick's LED.
    if (character != nullptr && index == 0 && KyBuildMode::Get() == 1 &&
        PlayersHasPalette(*character))
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyPaletteHandle palette;
            KyEntityMessage query(kPlayersMsgQueryPaletteHandle);
            query.SetArgument<uint32_t>(KyHash::Compute("duvev"));
            query.SetResult<KyPaletteHandle*>(&palette);
            character->HandleMessage(query);
            KyEntityMessage inform(kPlayersMsgTradeshowPalette);
            inform.SetArgument<const KyPaletteHandle*>(&palette);
            entities->SendMsgToSubscribers(inform);
        }
    return character;
}
}  // namespace

namespace KyLevelUtils
{
KyEntity* CreatePlayerCharacterForUser(KyGameUserManagerBase* users, int32_t index, const char* groupName)
{
    if (users == nullptr || index < 0 || index > 3)
        return nullptr;
    const bool insertBeam = KyGameEntityUtils::QueryEnableInsertBeam();
    if (!PlayersIsPresent(users->GetActiveGameUser(index), true))
        return nullptr;
    float position[2] = {0.0f, 0.0f};
    int32_t entry = kPlayersEntryNone;
    if (!ChoosePlayerSpawn(2, kPlayersMinSeparation, *KyRandNumManager::GetInstance(), position, entry))
    {
        position[0] = PlayersDefaultX(index);
        position[1] = kPlayersDefaultY;
    }
    return PlayersCreateAt(position, entry, groupName, index, insertBeam);
}

void CreateLocalPlayerCharacters(KyGameUserManagerBase* users, bool includeRemoteUsers, uint32_t seed,
                                 const char* groupName)
{
    if (users == nullptr)
        return;
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Seed(seed);
    const bool insertBeam = KyGameEntityUtils::QueryEnableInsertBeam();
    float last[2] = {2.0f, 0.0f};
    for (int32_t index = 0; index < users->GetUserCount() && index < KyGameEntityUtils::kMaxPlayerCharacters; ++index)
    {
        if (!PlayersIsPresent(users->GetActiveGameUser(index), !includeRemoteUsers))
            continue;
        float position[2] = {0.0f, 0.0f};
        int32_t entry = kPlayersEntryNone;
        if (!ChoosePlayerSpawn(includeRemoteUsers ? 3 : 2, kPlayersMinSeparation, generator, position, entry))
        {
            position[0] = PlayersDefaultX(index);
            position[1] = kPlayersDefaultY;
        }
        last[0] = position[0];
        last[1] = position[1];
        PlayersCreateAt(position, entry, groupName, index, insertBeam);
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage camera(kPlayersMsgTeleportCamera);
        camera.SetArgument(last[0]);
        camera.SetResult(last[1]);
        entities->SendMsgToSubscribers(camera);
    }
}
}  // namespace KyLevelUtils
