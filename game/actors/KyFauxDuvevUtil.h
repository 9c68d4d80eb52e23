#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyRandomStream.h"
#include "engine/core/KyStringFixed.h"

class KyComponentBase;
class KyEntity;
class KyEntityHandle;
class KyInputStream;
class KyOutputStream;

namespace tinyxml2
{
class XMLElement;
}

// One "item" of "pickweapon": a gun and its chance in percent.
struct KyFauxDuvevWeaponChoice
{
    KyStringFixed<64> id;
    float chance = 0.0f;
};

// What one present player wears: its palette and the frame of its hat.
struct KyFauxDuvevPlayerLook
{
    uint32_t paletteGroup = 0;
    uint32_t palette = 0;
    uint32_t hatFrame = 0;
};

// What the two faux alien drivers (the control and the AI) share.
namespace KyFauxDuvevShared
{
// A timer as it travels in a snapshot: 1/256 s, truncated and clamped to a
// signed 16-bit value (200 s goes as 32767 and comes back as 127.996 s).
int16_t EncodeTimer(float seconds);
float DecodeTimer(uint16_t bits);
// Adds or removes a stat modifier of the owner ("ApplyStatModifier").
void ModifyStat(const KyEntityHandle& owner, uint32_t stat, float value, bool add);

// The part of a snapshot both drivers write alike: a flag byte (bit 0 marks
// creation data), the decision stream and four timers. Bits 1-7 of the flags
// belong to the driver.
struct tSnapshotHead
{
    static constexpr int kTimerCount = 4;
    uint8_t flags = 0;
    KyRandomStream random;
    float timers[kTimerCount] = {};
};
// Creation data (mode 2): 1, seed, counter. Otherwise the serial, the flags,
// seed, counter and the timers in 1/256 s. False (nothing written) for a
// serial of 0 outside creation data.
bool WriteSnapshotHead(KyOutputStream& stream, int32_t mode, uint32_t serial, const tSnapshotHead& head);
// Reads the flags and the stream, and the timers unless the flags mark
// creation data. Answers whether the timers were read.
bool ReadSnapshotHead(KyInputStream& stream, tSnapshotHead& head);
// A driver's reading of its snapshot head: the driver takes the received
// decision stream; creation data (answered false, no timers) also has it
// dress again from the received seed.
bool ReadDriverSnapshotHead(KyInputStream& stream, tSnapshotHead& head, KyRandomStream& random, bool& dressed);

// What the screen rule asks of a driver's speed boost.
enum eBoostRequest : int32_t
{
    kBoostKeep,
    kBoostOff,
    kBoostOn,
};
// The screen rule both drivers follow each tick, against the active camera's
// view widened by one unit on each side; nothing (kBoostKeep) without an owner
// or a camera. Fleeing, side tells whether the owner is in the view's right
// half, the boost comes on and the peer that decides for the owner destroys
// it once it is beyond the flee despawn distance (less one unit) outside the
// view. Off screen, the time there grows by dt up to the return limit + 0.75 s,
// side tells whether it left by the left edge, and the boost comes on once the
// time reaches the limit. On screen, a time above the limit runs down by dt,
// any other resets with the side, and the boost goes off.
eBoostRequest UpdateScreenEdge(const KyComponentBase& driver, bool fleeing, float fleeDespawnDistance, float limit,
                               float dt, float& offScreenTime, bool& side);
}  // namespace KyFauxDuvevShared

namespace KyFauxDuvevUtils
{
// Reads "pickweapon" into the choices when it is there: an "item" without
// "id" or "chance" logs "Failed to find tag %s" and is left out, an empty
// "id" is left out silently.
void ReadWeaponChoices(const tinyxml2::XMLElement* element, std::vector<KyFauxDuvevWeaponChoice>& weapons);
// The choices a template's aliens share: its clones copy the pointer, not the
// list, so that an alien spawned in play allocates nothing for them.
using SharedWeaponChoices = std::shared_ptr<const std::vector<KyFauxDuvevWeaponChoice>>;
// As above, into a new shared list when "pickweapon" is there.
void ReadWeaponChoices(const tinyxml2::XMLElement* element, SharedWeaponChoices& weapons);
// The shared list, or an empty one.
const std::vector<KyFauxDuvevWeaponChoice>& WeaponChoices(const SharedWeaponChoices& weapons);
// The looks of the present players, in registry order.
void CollectPlayerLooks(std::vector<KyFauxDuvevPlayerLook>& looks);
// Dresses the alien: a palette of the first player's group that no player
// wears, a hat no player wears, and a gun from the weighted choices (whose
// chances adding to less than 100 may keep the template's gun). False when
// the owner is gone or no player answered.
bool Dress(KyEntity* owner, KyRandomStream& random, const std::vector<KyFauxDuvevWeaponChoice>& weapons);
// The choice a draw r in [0, 100) takes; null when none does.
const KyFauxDuvevWeaponChoice* PickWeapon(const std::vector<KyFauxDuvevWeaponChoice>& weapons, float r);
}  // namespace KyFauxDuvevUtils
