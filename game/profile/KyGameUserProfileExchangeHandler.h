#pragma once

#include <cstdint>

class IKyNetPlayer;
class KyGameSessionManagerBase;
class KyGameUser;
class KyGameUserManager;

// Before and after every level of an online session, makes every machine
// hold the current profile of every player: the machine asks the owners of
// the remote players for their profiles until it has them all, clients then
// confirm to the host, and the host, once every client confirmed, tells all
// machines that everybody has everything (exchange message 148, 8 bytes:
// header, event, exchange id, two bytes of padding). A host migration during
// the exchange is announced instead. Game thread only.
class KyGameUserProfileExchangeHandler
{
public:
    static constexpr uint8_t kMessageType = 148;
    static constexpr uint32_t kMessageSize = 8;
    // Events of the exchange message.
    enum eEvent : uint8_t
    {
        kEventAllPeersHaveAllProfiles = 0,  // host to all
        kEventReceivedAllData = 1,          // client to host
        kEventSendLocalProfiles = 2,        // to the owner of a remote player
        kEventHostMigrated = 3,             // host to all
    };
    static constexpr float kRequestInterval = 10.0f;
    static constexpr float kConfirmationInterval = 1.0f;

    KyGameUserProfileExchangeHandler(KyGameUserManager* users, KyGameSessionManagerBase* session);
    ~KyGameUserProfileExchangeHandler();
    KyGameUserProfileExchangeHandler(const KyGameUserProfileExchangeHandler&) = delete;
    KyGameUserProfileExchangeHandler& operator=(const KyGameUserProfileExchangeHandler&) = delete;

    // The owning state's exchange id (10 load level, 20 post level, 30 world map).
    void Configure(uint8_t exchangeId);
    bool Begin();
    // -1 not configured, 0 still exchanging, 1 done, 2 the host changed.
    int32_t Update(float dt);
    bool End();

    // The dispatcher's handler of message 148; always true.
    bool OnExchangeProfileEvent(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    void OnProfileUpdated(KyGameUser* user);

    // The 8-byte message of an event.
    static void WriteMessage(uint8_t (&out)[kMessageSize], uint8_t event, uint8_t exchangeId);

private:
    struct tEntry
    {
        bool received = false;
        bool confirmed = false;
        float requestTimer = 1000.0f;
    };
    static void OnProfileUpdatedEvent(void* self, KyGameUser* user);
    bool SendEvent(uint8_t event, int32_t target, IKyNetPlayer* receiver);
    bool IsRemoteUser(int32_t index) const;

    KyGameUserManager* m_users;
    KyGameSessionManagerBase* m_session;
    tEntry m_entries[4];
    float m_confirmationTimer = 0.0f;
    bool m_allProfilesSent = false;
    bool m_migrationSent = false;
    bool m_allProfilesReceived = false;
    bool m_migrationReceived = false;
    bool m_hostedAtStart = false;
    bool m_registered = false;
    int32_t m_mode = -1;
    uint8_t m_exchangeId = 0;
};
