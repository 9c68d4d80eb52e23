/*
 * Turns character control input into messages for a player character. A packed control word is
 * split into fields and sent as a move followed by whichever actions its bits request, all
 * addressed from the character to itself. The same control data can also be squeezed into one byte
 * and restored, with some fields left out. Senders check for a manager and a non-empty target
 * before building a message; the explosion query asks for a valid target and reports whether it
 * was answered.
 */
#include "engine/entity/messages/KyControlCharacterMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t kMsgJump = KyHash::Compute("CharacterControlJump");
constexpr uint32_t kMsgShoot = KyHash::Compute("CharacterControlShoot");
constexpr uint32_t kMsgGrenade = KyHash::Compute("CharacterControlGrenade");
constexpr uint32_t kMsgReload = KyHash::Compute("CharacterControlReload");
constexpr uint32_t kMsgTriggerAbility = KyHash::Compute("CharacterControlTriggerAbility");
constexpr uint32_t kMsgGotoSetupAssemble = KyHash::Compute("CharacterControlGotoSetupAssemble");
constexpr uint32_t kMsgGotoSetupDead = KyHash::Compute("CharacterControlGotoSetupDead");
constexpr uint32_t kMsgGotoSetupIdle = KyHash::Compute("CharacterControlGotoSetupIdle");
constexpr uint32_t kMsgRestrictExplodePush = KyHash::Compute("CharacterControlQueryRestrictExplodePush");

// The manager when the target is not empty.
KyEntityMgr* ManagerForCharacter(const KyEntityHandle& target)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    return (manager != nullptr && !target.IsNull()) ? manager : nullptr;
}

// Ownership is judged by slot index alone. SendControlWord passes the same handle twice, so its
// messages all carry the own-entity flag.
KyEntityMessage Make(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target)
{
    KyEntityMessage message(id);
    if (sender.GetIndex() == target.GetIndex())
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return message;
}

// Looks up the manager itself, so callers need not hand one over; an empty target makes it do
// nothing.
void SendControl(KyEntityMessage& message, const KyEntityHandle& target)
{
    if (KyEntityMgr* manager = ManagerForCharacter(target))
        manager->SendMsg(target, message);
}

// For messages whose id says everything: neither slot is filled.
void SendEmpty(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target)
{
    if (ManagerForCharacter(target) == nullptr)
        return;
    KyEntityMessage message = Make(id, sender, target);
    SendControl(message, target);
}

// A message with one argument, sent to a target that is not empty.
template <class T>
void SendWith(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target, const T& argument)
{
    if (ManagerForCharacter(target) == nullptr)
        return;
    KyEntityMessage message = Make(id, sender, target);
    message.SetArgument(argument);
    SendControl(message, target);
}

// The three-way field of two opposing bits: 1 for the first, 2 for the second.
int32_t Field(uint32_t word, uint32_t shift) { return static_cast<int32_t>((word >> shift) & 0x3u); }
}  // namespace

namespace KyControlCharacterMessage
{
namespace ControlWord
{
// Each directional field is two bits wide and comes out as 0 to 3. Opposing bits set together give
// 3, which is passed on as it is, not resolved to one side. The extra value of a move is not part
// of the word.
tControlData ToControlData(uint32_t word)
{
    tControlData data;
    data.move = Field(word, kMoveShift);
    data.roll = Field(word, kRollShift);
    data.vertical = Field(word, kVerticalShift);
    data.hold = (word & kHold) != 0;
    data.dropDown = (word & kDropDown) != 0;
    data.headLook = Field(word, kHeadLookShift);
    return data;
}

// The bits are not in flag order: 11, 15, 12, 14 and 13 feed flags 0 to 4. For example 0x8800 has
// bits 11 and 15 set, giving flags 0 and 1 and a packed value of 3, while 0x5000 has bits 12 and
// 14 set, giving 4 + 8 = 12.
tShootData ToShootData(uint32_t word)
{
    return MakeShootData((word >> 11) & 1u, (word >> 15) & 1u, (word >> 12) & 1u, (word >> 14) & 1u,
                         (word >> 13) & 1u);
}
}  // namespace ControlWord

// Layout: move in bits 0-1, roll in bits 2-3, hold in bit 4, dropDown in bit 5. Move 2, roll 1 and
// hold give 2 + 4 + 16 = 0x16. The masks keep an oversized value from spilling into its neighbour,
// so a move of 5 is stored as 1. Vertical, headLook and extra are not carried.
uint8_t ToPeerByte(const tControlData& control)
{
    return uint8_t((control.move & 3) | ((control.roll & 3) << 2) | (control.hold ? 0x10 : 0) |
                   (control.dropDown ? 0x20 : 0));
}

// Must mirror ToPeerByte bit for bit: 0x16 gives back move 2, roll 1 and hold. Bits 6 and 7 are
// ignored, and the fields the byte lacks keep the defaults of tControlData.
tControlData FromPeerByte(uint8_t packed)
{
    tControlData control;
    control.move = packed & 3;
    control.roll = (packed >> 2) & 3;
    control.hold = (packed & 0x10) != 0;
    control.dropDown = (packed & 0x20) != 0;
    return control;
}

// Flag n becomes bit n, the layout SendControlWord relies on when it takes the flags apart again.
tShootData MakeShootData(bool flag0, bool flag1, bool flag2, bool flag3, bool flag4)
{
    tShootData data;
    data.flags = (flag0 ? 1u : 0u) | (flag1 ? 2u : 0u) | (flag2 ? 4u : 0u) | (flag3 ? 8u : 0u) | (flag4 ? 16u : 0u);
    return data;
}

void Move(const KyEntityHandle& sender, const KyEntityHandle& target, int32_t move, int32_t roll, int32_t vertical,
          bool hold, bool dropDown, int32_t headLook)
{
    Move(sender, target, move, roll, vertical, hold, dropDown, headLook, 0);
}

// The message holds the address of the local data, not the data itself, so it suits only a send
// that finishes before this function returns. The braces depend on the member order of
// tControlData.
void Move(const KyEntityHandle& sender, const KyEntityHandle& target, int32_t move, int32_t roll, int32_t vertical,
          bool hold, bool dropDown, int32_t headLook, int32_t extra)
{
    tControlData data{move, roll, vertical, hold, dropDown, headLook, extra};
    SendWith(kMsgMove, sender, target, &data);
}

void Jump(const KyEntityHandle& sender, const KyEntityHandle& target, bool downHeld)
{
    SendWith(kMsgJump, sender, target, downHeld);
}

void Shoot(const KyEntityHandle& sender, const KyEntityHandle& target, bool flag0, bool flag1, bool flag2,
           bool flag3, bool flag4)
{
    SendWith(kMsgShoot, sender, target, MakeShootData(flag0, flag1, flag2, flag3, flag4));
}

// Same id and payload as Shoot, but handed to PostMsg. The argument is the tShootData itself; the
// address of a local, as Move uses, would dangle if delivery came after the return.
void PostShoot(const KyEntityHandle& sender, const KyEntityHandle& target, bool flag0, bool flag1, bool flag2,
               bool flag3, bool flag4)
{
    KyEntityMgr* manager = ManagerForCharacter(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message = Make(kMsgShoot, sender, target);
    message.SetArgument(MakeShootData(flag0, flag1, flag2, flag3, flag4));
    manager->PostMsg(target, message);
}

void Grenade(const KyEntityHandle& sender, const KyEntityHandle& target, uint32_t grenade)
{
    SendWith(kMsgGrenade, sender, target, grenade);
}

void Reload(const KyEntityHandle& sender, const KyEntityHandle& target) { SendEmpty(kMsgReload, sender, target); }

// Needs both slots, so it cannot go through SendWith: vertical is the argument, and the activate
// and hold pair is the result, stored as a value.
void TriggerAbility(const KyEntityHandle& sender, const KyEntityHandle& target, uint32_t vertical, bool activate,
                    bool hold)
{
    if (ManagerForCharacter(target) == nullptr)
        return;
    KyEntityMessage message = Make(kMsgTriggerAbility, sender, target);
    message.SetArgument(vertical);
    message.SetResult(tAbilityData{activate, hold});
    SendControl(message, target);
}

void GotoSetupAssemble(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendEmpty(kMsgGotoSetupAssemble, sender, target);
}

void GotoSetupDead(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendEmpty(kMsgGotoSetupDead, sender, target);
}

void GotoSetupIdle(const KyEntityHandle& sender, const KyEntityHandle& target, bool value)
{
    SendWith(kMsgGotoSetupIdle, sender, target, value);
}

// The output is reset first, so a missing manager, an invalid target or an unhandled message
// leaves no stale answer. The result slot starts as false and is replaced by the reply; answered
// tells a real "not restricted" from silence. The exploding entity is named only by its slot
// index, and the return value is a copy of out.
tRestrictExplodePush QueryRestrictExplodePush(tRestrictExplodePush& out, const KyEntityHandle& target,
                                              const KyEntityHandle& exploding)
{
    out = tRestrictExplodePush();
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !target.IsValid())
        return out;
    KyEntityMessage message(kMsgRestrictExplodePush);
    message.SetArgument(static_cast<unsigned int>(exploding.GetIndex()));
    message.SetResult(false);
    if (manager->SendMsg(target, message) == kMsgResultHandled)
    {
        out.answered = 1;
        out.restricted = message.GetResult<bool>() ? 1 : 0;
    }
    return out;
}

// The move is sent for every word, even 0, so the character also learns that the directions were
// released. The actions follow in a fixed order, each only if its bit is set.
void SendControlWord(const KyEntityHandle& character, uint32_t word)
{
    const tControlData data = ControlWord::ToControlData(word);
    Move(character, character, data.move, data.roll, data.vertical, data.hold, data.dropDown, data.headLook);
    if (word & ControlWord::kJump)
        Jump(character, character, (word & ControlWord::kJumpDown) != 0);
    if (word & ControlWord::kShoot)
    {
        // The flags are unpacked into bools and Shoot packs them again in the same order, so the
        // value arrives unchanged: 3 becomes flag0 and flag1, then 3 again.
        const tShootData shoot = ControlWord::ToShootData(word);
        Shoot(character, character, shoot.flags & 1u, shoot.flags & 2u, shoot.flags & 4u, shoot.flags & 8u,
              shoot.flags & 16u);
    }
    // Either bit is enough to send, so a word with only the hold bit arrives with activate false.
    if (word & (ControlWord::kAbilityActivate | ControlWord::kAbilityHold))
        TriggerAbility(character, character, (word >> ControlWord::kAbilityVerticalShift) & 0x3u,
                       (word & ControlWord::kAbilityActivate) != 0, (word & ControlWord::kAbilityHold) != 0);
    if (word & ControlWord::kReload)
        Reload(character, character);
}
}  // namespace KyControlCharacterMessage
