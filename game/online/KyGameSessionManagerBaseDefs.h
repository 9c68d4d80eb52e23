#pragma once

#include <cstdint>

// The session manager's own game message types (0-9): the on-hold users and
// the menus shared between machines.
namespace KyGameSessionManagerBaseDefs
{
enum eMessageType : uint8_t
{
    kOnHoldUsers = 0,           // host: the on-hold mask
    kRequestOnHoldStatus = 1,   // host: which on-hold profiles do you hold
    kInformOnHoldStatus = 2,    // to the host: the answer
    kKickOnHoldUser = 3,        // host: remove an on-hold user
    kMenuInput = 4,
    kMenuInteraction = 5,
    kMenuInteractionLarge = 6,
    kMenuEnableUser = 7,
    kMenuDisableUser = 8,
    kMenuItemInteraction = 9,   // handled by the menu items, like any game type
    kJoinRefused = 10,          // host: this machine's join is refused (the reason in byte 4)
    kMessageTypeCount = 11,
};
// Why the host refused a joining machine (byte 4 of kJoinRefused).
enum eJoinRefusal : uint8_t
{
    kJoinRefusedOnDeck = 1,  // the group is on the mothership deck
};
// The total size of a type, header included: 8, 8, 12, 5, 80, 144, 196, 68,
// 68, 132 and 8 for types 0-10; 0 for other types.
uint32_t GetMessageSize(uint32_t type);
}  // namespace KyGameSessionManagerBaseDefs

// What the party leader's machine asks its party to follow: the game room
// and the challenge key to join it with (the remote-join record matchmaking
// keeps and joins).
struct KyGameSessionRemoteJoinRecord
{
    uint64_t m_roomId = 0;
    char m_name[256] = {};
    int32_t m_challengeKey = -1;
    int32_t m_value = 0;
};
static_assert(sizeof(KyGameSessionRemoteJoinRecord) == 272, "the remote-join record is 272 bytes");
