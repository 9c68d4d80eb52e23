#pragma once

#include <cstdint>

class KyEntityHandle;

// The control messages that steer every character: the player's control
// component, the AI controllers and story actions send them; the character
// state machines, the armory and the relic container receive them. Senders
// take the sender's handle and the target's; they do nothing when the target
// handle is empty or there is no entity manager, and flag the message as from
// the receiver's own entity when both handles name the same slot.
namespace KyControlCharacterMessage
{
// One frame of movement input ("CharacterControlMove").
struct tControlData
{
    int32_t move = 0;      // 0 none, 1 left, 2 right
    int32_t roll = 0;      // 0 none, 1 left, 2 right
    int32_t vertical = 0;  // 0 none, 1 down, 2 up
    bool hold = false;
    bool dropDown = false;
    int32_t headLook = 0;  // 0 level, 1 up, 2 down
    int32_t extra = 0;
};

// "CharacterControlShoot": bits 0-4 the five shoot flags in argument order.
struct tShootData
{
    uint32_t flags = 0;
};

// Second value of "CharacterControlTriggerAbility".
struct tAbilityData
{
    bool activate = false;
    bool hold = false;
};

// The argument of "PushByXScreenEdge" and "PushByYScreenEdge" (by pointer):
// the push on the low side (left, top) and on the high side (right, bottom),
// the frame time, and 1 when the camera's edge pushes (0 for a push wall).
struct tPushByScreenEdgeInfo
{
    float lowPush = 0.0f;
    float highPush = 0.0f;
    float dt = 0.0f;
    uint8_t screenEdge = 0;
};

// Answer of QueryRestrictExplodePush: answered is 1 when the target answered.
struct tRestrictExplodePush
{
    uint8_t answered = 0;
    uint8_t restricted = 0;
};

// The control word's bits that the player's control component reads.
namespace ControlWord
{
constexpr uint32_t kMoveShift = 0;       // bits 0-1
constexpr uint32_t kRollShift = 2;       // bits 2-3
constexpr uint32_t kVerticalShift = 4;   // bits 4-5
constexpr uint32_t kHold = 1u << 6;
constexpr uint32_t kDropDown = 1u << 7;
constexpr uint32_t kJump = 1u << 8;
constexpr uint32_t kJumpDown = 1u << 9;
constexpr uint32_t kShoot = 1u << 10;
constexpr uint32_t kAbilityActivate = 1u << 16;
constexpr uint32_t kAbilityHold = 1u << 17;
constexpr uint32_t kAbilityVerticalShift = 18;  // bits 18-19
constexpr uint32_t kReload = 1u << 20;
constexpr uint32_t kHeadLookShift = 22;  // bits 22-23

// The move record of a control word (fields 1-6).
tControlData ToControlData(uint32_t word);
// The shoot word: bits 11, 15, 12, 14 and 13 of the control word in that order.
tShootData ToShootData(uint32_t word);
}  // namespace ControlWord

tShootData MakeShootData(bool flag0, bool flag1, bool flag2, bool flag3, bool flag4);

// The byte the enemy bodies send their peers for a move: move in bits 0-1, roll
// in bits 2-3, hold 0x10, drop-down 0x20; bits 6-7 are left to the sender.
uint8_t ToPeerByte(const tControlData& control);
// The move such a byte carries (bits 6-7 not read).
tControlData FromPeerByte(uint8_t packed);

void Move(const KyEntityHandle& sender, const KyEntityHandle& target, int32_t move, int32_t roll, int32_t vertical,
          bool hold, bool dropDown, int32_t headLook);
void Move(const KyEntityHandle& sender, const KyEntityHandle& target, int32_t move, int32_t roll, int32_t vertical,
          bool hold, bool dropDown, int32_t headLook, int32_t extra);
void Jump(const KyEntityHandle& sender, const KyEntityHandle& target, bool downHeld);
void Shoot(const KyEntityHandle& sender, const KyEntityHandle& target, bool flag0, bool flag1, bool flag2,
           bool flag3, bool flag4);
// Posted for the end of the frame.
void PostShoot(const KyEntityHandle& sender, const KyEntityHandle& target, bool flag0, bool flag1, bool flag2,
               bool flag3, bool flag4);
void Grenade(const KyEntityHandle& sender, const KyEntityHandle& target, uint32_t grenade);
void Reload(const KyEntityHandle& sender, const KyEntityHandle& target);
void TriggerAbility(const KyEntityHandle& sender, const KyEntityHandle& target, uint32_t vertical, bool activate,
                    bool hold);
void GotoSetupAssemble(const KyEntityHandle& sender, const KyEntityHandle& target);
void GotoSetupDead(const KyEntityHandle& sender, const KyEntityHandle& target);
void GotoSetupIdle(const KyEntityHandle& sender, const KyEntityHandle& target, bool value);
// Asks the target (full validity check) whether the push of the exploding
// entity's explosion is restricted; (1, answer) when answered, else (0, 0).
tRestrictExplodePush QueryRestrictExplodePush(tRestrictExplodePush& out, const KyEntityHandle& target,
                                              const KyEntityHandle& exploding);

// The messages the player's control component sends for one control word, in
// order: move always, then jump, shoot, ability and reload when their bits are set.
void SendControlWord(const KyEntityHandle& character, uint32_t word);
}  // namespace KyControlCharacterMessage
