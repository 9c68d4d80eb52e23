#pragma once

#include "game/online/IKyGameSessionHooks.h"

// What the game's session manager asks of the profile code, answered by the
// profile messages between peers. The notification menu and the error
// handler are not reached from here yet: their requests are only logged.
class KyProfileSessionHooks : public IKyGameSessionHooks
{
public:
    void SendLocalProfilesToUser(KyGameUser* requester) override;
    void HandleProfileMessage(KyGameUser* sender, const uint8_t* data, uint32_t size) override;
    // Message 49: the tutorial completed for every player.
    void MarkProfileFromSession(KyGameUserProfile* profile) override;
    void SendProfile(KyGameUser* localUser) override;
    void BroadcastChangedLocalProfiles(KyGameUser* remoteUser, bool force) override;
    void ShowNotification(int32_t stringId) override;
    void RequestError(int32_t requestKind, int32_t argument) override;
};

#include "game/profile/KyNodeMapFigures.h"

// The figures a new node map reads from the running game: the game
// performance value; the metrics keep no average per level yet.
class KyGameNodeMapFigures : public IKyNodeMapFigures
{
public:
    bool GetAveragePerformancePerLevel(float& out) override;
    bool GetGamePerformance(double& out) override;
};
