#pragma once

#include <cstdint>

class IKyNetPlayer;

// Who a game message goes to.
enum KyGameSessionSendTarget : int32_t
{
    kSendTargetAll = 0,        // every machine, or the one receiver when given
    kSendTargetAllIfHost = 1,  // as kSendTargetAll, only from the machine that holds authority
    kSendTargetHost = 2,       // the host's player; on the host only with local delivery
    kSendTargetNone = 3,       // nothing is sent
};

// How the network layer carries it (passed through to IKyNetPlayer::SendData).
enum KyGameSessionSendFlags : uint8_t
{
    kSendFlagReliable = 1,
    kSendFlagOncePerMachine = 2,  // a message to all reaches the first local player of each machine only
    kSendFlagViaHost = 4,
};

// The sending operations of game code, over the session manager and the user
// manager of the game services. Game thread; no lock of their own.
namespace KyGameSessionUtils
{
// Sends a whole message (header first) by target kind; true when the network
// layer took it. Without the header's local-delivery bit nothing goes out
// outside a network session; a given sender must be a player of this machine
// (null: the session manager's first local player).
bool SendMessage(const void* message, int32_t target, uint8_t flags, IKyNetPlayer* receiver, IKyNetPlayer* sender);
// Whether a send of that target kind would be attempted now; gameUserIndex -1
// means no particular user.
bool CanSendMessage(bool localDelivery, int32_t target, int32_t gameUserIndex);
// From one player to one player, without any of SendMessage's checks.
bool SendMessageToPlayer(const void* message, IKyNetPlayer* sender, IKyNetPlayer* receiver, uint8_t flags);
}  // namespace KyGameSessionUtils
