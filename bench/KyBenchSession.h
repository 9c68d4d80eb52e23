#pragma once

// A host's seats for session benchmarks: the first local user on the host's
// network player, three remote users on the remote players, session player
// indices 0-3, and a network stand-in that reports a running session hosted
// here.
#include <cstdint>
#include <memory>

#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/online/KyOnlineTestFakes.h"

template <class RemotePlayer>
void KySeatBenchHost(KyGameUserManager& users, KyFakeNet& net, KyFakeNetPlayer& local,
                     std::unique_ptr<RemotePlayer> (&remotes)[3])
{
    users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
    users.GetLocalGameUserIncludingOnHold(0)->SetNetworkPlayer(&local);
    users.GetLocalGameUserIncludingOnHold(0)->SetSessionPlayerIndex(0);
    for (int32_t i = 0; i < 3; ++i)
    {
        users.GetRemoteGameUser(i)->SetNetworkPlayer(remotes[i].get());
        users.GetRemoteGameUser(i)->SetSessionPlayerIndex(i + 1);
    }
    net.m_inSession = 1;
    net.m_hostPlayer = &local;
    users.RecomputeHostFlag();
}
