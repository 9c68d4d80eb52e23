#pragma once

#include <cstdint>

class IKyNetPlayer;
class IKyNetSessionProps;
class IKyNetSessionSearch;
class KyNetPeer;
struct KyNetInviteInfo;

// How the network layer reports to the game's session manager. Every call
// runs on the game thread; the defaults do nothing.
class IKyNetCallbacks
{
public:
    virtual ~IKyNetCallbacks() = default;
    virtual const char* GetServicePathPrefix() { return ""; }
    // The game's web service host ("name" or "name:port"; "" when none) and
    // whether it is reached over HTTPS.
    virtual const char* GetServiceHost(bool& outSecure)
    {
        outSecure = true;
        return "";
    }
    virtual void GetUserRoleValues(int32_t, int32_t& outRole, int32_t& outFlag)
    {
        outRole = -1;
        outFlag = 1;
    }
    virtual void NotifyAddLocalPlayerFailed(uint64_t, int32_t) {}
    virtual void NotifyConnectionLevelChange(uint32_t) {}
    virtual void NotifyDataReceived(IKyNetPlayer*, IKyNetPlayer*, const uint8_t*, uint32_t) {}
    virtual void NotifyGameSearchComplete(IKyNetSessionSearch*, uint32_t) {}
    virtual void NotifyInviteReceived(const KyNetInviteInfo&) {}
    virtual void NotifyMatchVisibilityChanged(uint32_t, uint32_t, bool) {}
    virtual void NotifyNewHost(IKyNetPlayer*) {}
    virtual void NotifyPeerConnectedPlayer(IKyNetPlayer*) {}
    virtual void NotifyPeerRemoved(KyNetPeer*) {}
    virtual void NotifyPlayerJoined(IKyNetPlayer*) {}
    virtual void NotifyPlayerLeaving(IKyNetPlayer*) {}
    // The party leader moved to a game room: the room id and the challenge
    // key, for the session manager to join it as from an invitation.
    virtual void NotifyRemoteJoinSession(uint64_t, int32_t) {}
    virtual void NotifySignOut() {}
    virtual void NotifyStateChange(uint32_t, uint32_t, uint32_t) {}
    virtual void NotifyUpdatedSessionProperties() {}
    virtual void OnJoinCodeAssigned(uint32_t, IKyNetSessionProps*) {}
    virtual void OnJoinCodeCleared() {}
};
