#pragma once

#include "game/menus/lockbox/KyLockboxLevelMenuDefs.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/data/KyMothershipCoinSettings.h"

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

// The valid profile of an active game user 0-3 (null otherwise).
inline KyGameUserProfile* LockboxUserProfile(KyGameUserManagerBase* users, int32_t user)
{
    KyGameUserBase* gameUser = users != nullptr && user >= 0 && user < 4 ? users->GetActiveGameUser(user) : nullptr;
    KyGameUserProfile* profile = gameUser != nullptr ? gameUser->m_profile : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}

// The profile's next mothership-coin reward on the settings' track: the
// thresholds before and after its "mcprogress", the reward kind and item.
// False without settings or when the track names none.
inline bool LockboxNextCoinReward(const KyMothershipCoinSettings* settings, KyGameUserProfile& profile,
                                  uint64_t& previous, uint64_t& next, int32_t& kind, KyInventoryItem& item)
{
    if (settings == nullptr)
        return false;
    KyGameUserProfileUtils::tCoinRewardSchedule schedule;
    schedule.interval = settings->m_rewardInterval;
    for (const KyMothershipCoinCustomReward& reward : settings->m_customRewards)
        schedule.entries.push_back({reward.count, reward.type});
    return KyGameUserProfileUtils::GetNextMothershipCoinReward(&schedule, profile,
                                                               profile.m_lifetimeStats.mothershipCoinProgress, previous,
                                                               next, kind, item);
}

// A user playing on this machine (a local network player, or a platform
// user outside any session).
inline bool LockboxIsLocalGameUser(const KyGameUserBase* user)
{
    return user != nullptr && (user->IsNetPlayerLocal() || (user->GetPeerId() == nullptr && user->HasPlatformUser()));
}
