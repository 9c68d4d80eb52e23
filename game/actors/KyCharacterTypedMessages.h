#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"

// The typed messages that carry data into a player character and its
// equipment from other subsystems: carried objects offering themselves, the
// backpack's contents and guns dropped by enemies. Every sender does nothing
// (answer 0) without an entity manager or with an empty target.

// "PickMeUp" and "SetBackpackData".
namespace KyPickMeUpMessage
{
struct tObjectInfo
{
    KyEntityHandle object;
    KyStringFixed<64> backpackFrame;
    KyStringFixed<64> backpackTrail;
    int32_t backpackSlow = 0;
    uint8_t dropOnKnockdown = 0;
    uint8_t pickupKind = 0;
};

struct tBackpackData
{
    KyStringFixed<64> name;
    KyStringFixed<64> trail;
    int32_t slow = 0;
};

// The target's answer (1: picked up).
int32_t Send(const KyEntityHandle& sender, const KyEntityHandle& target, const KyEntityHandle& object,
             const char* backpackFrame, const char* backpackTrail, int32_t backpackSlow, uint8_t dropOnKnockdown,
             uint8_t pickupKind);
// Null texts become empty names.
void SetBackpackData(const KyEntityHandle& target, const char* name, const char* trail, int32_t slow);
}  // namespace KyPickMeUpMessage

// "SpawnDroppedGun " (the registered name ends in one blank).
namespace KySpawnDroppedGunMessage
{
constexpr const char* kName = "SpawnDroppedGun ";

struct tDroppedGunInfo
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float values[2] = {0.0f, 0.0f};
    int32_t layerOffset = 0;
    uint8_t facingLeft = 0;
};

// What the dropped gun's entity is told when it spawns: the gun picture's
// frame, the throw values and the facing ("droppedequipment" throws it).
struct tThrowParams
{
    int32_t m_frame = 0;
    float m_velocityX = 0.0f;
    float m_velocityY = 0.0f;
    bool m_flip = false;
};

// The record travels as a copy; nothing for a null record.
void Send(const KyEntityHandle& target, const tDroppedGunInfo* info);
}  // namespace KySpawnDroppedGunMessage
