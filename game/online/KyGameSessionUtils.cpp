/*
 * Checks and routes game messages between the game code and the session manager, and maps network
 * players to the game's users. SendMessage tests the services, the session, the sender and the
 * target kind before it hands the message to the host, to one player or to everyone.
 * CanSendMessage makes similar tests without a message, and the remaining functions handle what
 * arrives from a peer.
 */
#include "game/online/KyGameSessionUtils.h"

#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "net/session/IKyNetPlayer.h"

namespace KyGameSessionUtils
{
bool SendMessage(const void* message, int32_t target, uint8_t flags, IKyNetPlayer* receiver, IKyNetPlayer* sender)
{
    const KyGameServices& services = KyGameServices::Get();
    const KyGameUserManagerBase* users = services.m_userManager;
    KyGameSessionManagerBase* session = services.m_sessionManager;
    if (users == nullptr || target == kSendTargetNone || session == nullptr || message == nullptr)
        return false;
    // The flag is read from the message itself, so the null check above has to come first.
    const bool localDelivery = KyGameSessionMessageDefs::HasLocalDelivery(static_cast<const uint8_t*>(message));
    if (!localDelivery && !session->IsNetworkSessionActive())
        return false;
    if (sender != nullptr && !sender->IsLocal())
        return false;
    switch (target)
    {
    case kSendTargetAll:
        break;
    case kSendTargetAllIfHost:
        if (!users->IsHost())
            return false;
        break;
    case kSendTargetHost:
        // The host reaches itself only when it asks for its own copy.
        if (users->IsHost() && !localDelivery)
            return false;
        // A given receiver is not used for this target; the session manager finds the host's
        // player.
        return session->SendMessageToHost(sender, message, flags);
    default:
        return false;
    }
    if (receiver != nullptr)
        return session->SendMessageToPlayer(sender, receiver, message, flags);
    return session->BroadcastMessage(sender, message, flags);
}

bool CanSendMessage(bool localDelivery, int32_t target, int32_t gameUserIndex)
{
    const KyGameServices& services = KyGameServices::Get();
    const KyGameUserManagerBase* users = services.m_userManager;
    const KyGameSessionManagerBase* session = services.m_sessionManager;
    if (users == nullptr || session == nullptr || target == kSendTargetNone)
        return false;
    // Stricter than SendMessage: an active session with no remote players is refused too, since a
    // message without local delivery would reach nobody.
    if (!localDelivery && (!session->IsNetworkSessionActive() || users->HasNoRemotePlayers()))
        return false;
    if (gameUserIndex != -1)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(gameUserIndex);
        // Only a user known to sit on another machine is refused; an index without an active user
        // passes.
        if (user != nullptr && !user->IsNetPlayerLocal())
            return false;
    }
    switch (target)
    {
    case kSendTargetAll:
        return true;
    case kSendTargetAllIfHost:
        return users->IsHost();
    case kSendTargetHost:
        return !users->IsHost();
    default:
        return false;
    }
}

bool SendMessageToPlayer(const void* message, IKyNetPlayer* sender, IKyNetPlayer* receiver, uint8_t flags)
{
    const KyGameServices& services = KyGameServices::Get();
    if (services.m_userManager == nullptr || services.m_sessionManager == nullptr)
        return false;
    return services.m_sessionManager->SendMessageToPlayer(sender, receiver, message, flags);
}

int32_t GetSessionPlayerIndexOf(const IKyNetPlayer* player)
{
    // Session user 1 becomes index 0, and session user 4 becomes index 3.
    return player != nullptr ? int32_t(player->GetSessionUserIndex()) - 1 : -1;
}

bool DeliverMenuMessage(const uint8_t* message, IKyNetPlayer* from)
{
    if (KyMenuManager::PeekInstance() == nullptr || from == nullptr || message == nullptr)
        return false;
    // Adding 1 undoes the subtraction in GetSessionPlayerIndexOf, so the menu gets the session
    // user counted from 1.
    KyMenuManager::ReceiveMenuMessage(GetSessionPlayerIndexOf(from) + 1, message,
                                      KyGameSessionMessageDefs::ReadSize(message));
    return true;
}

bool IsRemoteUserOfSender(const KyGameUserBase* user, const IKyNetPlayer* from)
{
    // A machine sends its once-per-machine messages as its first player, also
    // those about its other local users: any remote user that sits on the
    // sender's machine counts.
    if (user == nullptr || from == nullptr || from->IsLocal() || user->IsNetPlayerLocal())
        return false;
    const KyNetPeerId* machine = user->GetPeerId();
    // The comparison is by machine, not by player, and a user without a peer id matches no sender.
    return machine != nullptr && machine->value == from->GetMemberId();
}
}  // namespace KyGameSessionUtils
