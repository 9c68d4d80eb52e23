#pragma once

#include "game/menus/lockbox/KyLockboxLevelMenuDefs.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/profile/KyGameUserProfileSession_local.h"

// The shop a user stands at: the lockbox node the user's map holds while
// the group occupies a lockbox, else the mothership shop.
inline KyLockboxLevelMenuDefs::ShopPosition LockboxMenuUserPosition(const KyGameUserProfile& profile)
{
    const KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
    if (!info.IsOccupyingLockbox())
        return KyLockboxLevelMenuDefs::kMothershipPosition;
    return {int8_t(info.m_pendingX), int8_t(info.m_pendingY)};
}

// The installed design's loot data and loot manager (null without them).
inline const KyLootDataManager* LootDataOfDesign()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetLootDataManager() : nullptr;
}
inline KyLootManager* LootManagerOfDesign()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetLootManager() : nullptr;
}

// Where the menu's messages go (KyGameSessionUtils::SendMessage targets).
constexpr int32_t kLockboxTargetOthers = 0;
constexpr int32_t kLockboxTargetAll = 1;
constexpr int32_t kLockboxTargetHost = 2;

// The message holds at least the size's bytes (header included).
inline bool LockboxMessageHasBody(const uint8_t* message, uint32_t size)
{
    return message != nullptr && KyGameSessionMessageDefs::ReadSize(message) >= size;
}

// The root of a level entity's graphic clip (empty without one).
inline KyMovieClipRef LockboxLevelEntityClip(const KyEntity* entity)
{
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClipHandle().Get() : nullptr;
    return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
}
