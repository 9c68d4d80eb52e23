#pragma once

// What the staging screen's sources share: the flow they read, the name of
// the online popup they open and who counts as taking part. Included only by
// KyPlayerStagingMenu*.cpp.
#include "engine/input/KyGameUserBase.h"
#include "game/online/IKyGameFlow.h"

namespace KyPlayerStagingLocal
{
constexpr const char* kStagingOnlinePopupName = "OnlinePopupMenu";

inline IKyGameFlow* StagingFlow() { return IKyGameFlow::Peek(); }

// The user takes part: active, with a platform user or a session place.
inline bool Plays(const KyGameUserBase* user)
{
    return user != nullptr && !user->m_leaving && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}
}  // namespace KyPlayerStagingLocal
