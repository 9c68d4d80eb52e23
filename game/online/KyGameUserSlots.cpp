/*
 * Builds a list of indices of the users who take part, by one of two walks. A first pass looks for
 * any network player: if there is one, the active users are sorted by session state, otherwise the
 * local slots are listed.
 */
#include "game/online/KyGameUserSlots.h"

#include "game/online/KyGameUser.h"
#include "net/session/KyNetPlayerBase.h"

namespace
{
bool TakesPart(const KyGameUserBase* user)
{
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}

// The manager hands out base users, and only the derived type has a network player. A null user
// passes through the cast and gives null.
const IKyNetPlayer* NetworkPlayerOf(const KyGameUserBase* user)
{
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    return gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr;
}
}  // namespace

void KyGameUserSlots::CollectUserSlots(const KyGameUserManagerBase& users, List& out, uint32_t filter)
{
    out.count = 0;
    filter &= 3u;
    // The limit keeps the writes below inside the list's fixed array.
    const int32_t count = users.GetUserCount() < KyGameUserManagerBase::kMaxUsers ? users.GetUserCount()
                                                                                 : KyGameUserManagerBase::kMaxUsers;
    bool anyNetworkPlayer = false;
    for (int32_t i = 0; i < count && !anyNetworkPlayer; ++i)
        anyNetworkPlayer = NetworkPlayerOf(users.GetActiveGameUser(i)) != nullptr;
    if (anyNetworkPlayer)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const KyGameUserBase* user = users.GetActiveGameUser(i);
            const IKyNetPlayer* player = NetworkPlayerOf(user);
            if (!TakesPart(user) || player == nullptr)
                continue;
            const bool inSession = player->IsInSession();
            // A player is either in the session or not, so filter 3 lists a user once and filter 0
            // lists nobody.
            if (((filter & 1u) != 0 && inSession) || ((filter & 2u) != 0 && !inSession))
                out.indices[out.count++] = i;
        }
        return;
    }
    if (filter != 1u)
        return;
    for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
    {
        const KyGameUserBase* user = users.GetLocalUser(slot);
        if (TakesPart(user) && !user->m_leaving)
            out.indices[out.count++] = slot;
    }
}
