#pragma once

#include <cstdint>

#include "engine/entity/KyEntityHandle.h"
#include "game/data/KyPowerupDataManager.h"

class KyEntityMessage;

// Power-ups handed from dispensers to the characters' power-up containers.
// Senders to a target do nothing (false, nothing) when the target handle is
// empty or there is no entity manager.
namespace KyPowerupMessageDefs
{
// First value of "CharacterAttachPowerup": a copy of the whole power-up
// definition, so a container keeps what it took after the dispenser is gone.
struct tAttachPowerupInfo
{
    KyPowerupData powerup;
    KyEntityHandle dispenser;
};

// True when a power-up container took the power-up.
bool AttachPowerup(const KyPowerupData& powerup, const KyEntityHandle& dispenser);
// The container's answer: it took the power-up.
void SetAttached(KyEntityMessage& message);
bool CanGatherPowerup(const KyEntityHandle& target);
void RequestHostAttachPowerup(const KyEntityHandle& dispenser, uint32_t index);
void ReceiveRemoteAttachPowerup(const KyEntityHandle& dispenser, uint32_t index);
void InformPurchasedLevelShopItem(const KyEntityHandle& dispenser);
}  // namespace KyPowerupMessageDefs
