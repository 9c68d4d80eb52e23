#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class PlatformOnlineLobbies;

// What the lobbies of one online layer travel over: messages to one user,
// and discovery messages to every layer of the discovery group (the in-process
// hub's layers, or a multicast group on the LAN).
class PlatformOnlineLobbyLink
{
public:
    virtual ~PlatformOnlineLobbyLink() = default;
    virtual bool SendLobbyMessage(uint64_t to, const uint8_t* data, uint32_t size) = 0;
    virtual void SendDiscovery(const uint8_t* data, uint32_t size) = 0;
    // Hands every waiting message to lobbies.Receive.
    virtual void ReceiveLobbyMessages(PlatformOnlineLobbies& lobbies) = 0;
    // The port of this layer's peer-to-peer packets, announced to the owner
    // when a lobby is entered (0 when the medium needs no address).
    virtual uint16_t GetPacketPort() const { return 0; }
    // A member's addresses as the lobby's owner saw them (IPv4, network order).
    virtual void LearnMemberAddress(uint64_t, uint32_t, uint16_t, uint16_t) {}
};

// What the lobbies report, delivered by PlatformOnlineLobbies::Update on the
// game thread, never from inside another call of the layer.
class PlatformOnlineLobbyListener
{
public:
    virtual ~PlatformOnlineLobbyListener() = default;
    // The answer to CreateLobby: result 1 with the new lobby's id, else 2.
    virtual void OnLobbyCreated(uint64_t, int32_t, uint64_t) {}
    // The answer to JoinLobby, with an enter response (kEnter*).
    virtual void OnLobbyEntered(uint64_t, uint64_t, uint32_t) {}
    // Lobby data changed (member id = lobby id) or a member's data changed.
    virtual void OnLobbyDataUpdate(uint64_t, uint64_t, bool) {}
    // A member entered, left, disconnected or was kicked (kMember* flags).
    virtual void OnLobbyChatUpdate(uint64_t, uint64_t, uint64_t, uint32_t) {}
    // A chat entry arrived; read it with GetLobbyChatEntry.
    virtual void OnLobbyChatMsg(uint64_t, uint64_t, uint32_t, uint32_t) {}
    // The answer to RequestLobbyList: the number of lobbies listed.
    virtual void OnLobbyMatchList(uint64_t, uint32_t) {}
    // Another user invited the local user into a lobby (lobby id, inviter).
    virtual void OnGameLobbyJoinRequested(uint64_t, uint64_t) {}
    // A friend asked the local user into its game with a connect string
    // (inviter, connect string).
    virtual void OnGameRichPresenceJoinRequested(uint64_t, const char*) {}
};

// The lobbies of one online layer. A lobby lives with its owner: the owner's
// layer holds its data (insertion-ordered key/value pairs), its members in
// the order they entered with their member data, its type, joinable flag and
// member limit, and relays its chat. Members keep a copy of that state, so
// that ownership passes to the longest-standing remaining member when the
// owner leaves or stops answering. Only the owner changes data, type, limit
// and joinability or removes a member; whatever another machine sends is
// size-checked before it is read, and a message that does not hold together
// is dropped whole. Game thread only.
class PlatformOnlineLobbies
{
public:
    static constexpr int32_t kLobbyTypePrivate = 0;
    static constexpr int32_t kLobbyTypeFriendsOnly = 1;
    static constexpr int32_t kLobbyTypePublic = 2;
    static constexpr int32_t kLobbyTypeInvisible = 3;

    // Enter responses, numbered as the game expects them.
    static constexpr uint32_t kEnterSuccess = 1;
    static constexpr uint32_t kEnterDoesntExist = 2;
    static constexpr uint32_t kEnterNotAllowed = 3;
    static constexpr uint32_t kEnterFull = 4;
    static constexpr uint32_t kEnterError = 5;

    // Member state change flags of OnLobbyChatUpdate.
    static constexpr uint32_t kMemberEntered = 0x01;
    static constexpr uint32_t kMemberLeft = 0x02;
    static constexpr uint32_t kMemberDisconnected = 0x04;
    static constexpr uint32_t kMemberKicked = 0x08;

    static constexpr uint32_t kMaxKeyLength = 255;
    static constexpr uint32_t kMaxValueLength = 8192;
    static constexpr uint32_t kMaxChatSize = 4096;
    static constexpr int32_t kMaxMembers = 250;
    static constexpr uint32_t kMaxStateSize = 60000;
    static constexpr uint32_t kMaxDataEntries = 512;
    static constexpr size_t kKeptChatEntries = 64;
    // A lobby id nobody answers for is given up after this long.
    static constexpr float kFindSeconds = 3.0f;
    static constexpr float kFindRepeatSeconds = 0.5f;
    // The owner repeats the lobby state this often; members that hear nothing
    // from it for kOwnerSilentSeconds pass the ownership on.
    static constexpr float kOwnerBeatSeconds = 1.0f;
    static constexpr float kOwnerSilentSeconds = 6.0f;

    PlatformOnlineLobbies(uint64_t localId, PlatformOnlineLobbyLink* link);
    ~PlatformOnlineLobbies();
    PlatformOnlineLobbies(const PlatformOnlineLobbies&) = delete;
    PlatformOnlineLobbies& operator=(const PlatformOnlineLobbies&) = delete;

    // Lobby ids: universe 1, account type 8 (chat), the lobby instance flag.
    static uint64_t MakeLobbyId(uint32_t number);
    static bool IsLobbyId(uint64_t id);

    // The lobbies of the running game (null when none). Not owned: whoever
    // opens the lobby medium installs them and removes them again.
    static PlatformOnlineLobbies* GetInstalled();
    static void Install(PlatformOnlineLobbies* lobbies);

    uint64_t GetLocalUserId() const { return m_localId; }
    PlatformOnlineLobbyListener* GetListener() const { return m_listener; }
    void SetListener(PlatformOnlineLobbyListener* listener) { m_listener = listener; }

    // Asynchronous calls: each answers a call handle (never 0) whose result
    // reaches the listener at a later Update. CreateLobby refuses a type
    // outside 0-3 or a limit outside 1-250 (handle 0).
    uint64_t CreateLobby(int32_t type, int32_t maxMembers);
    uint64_t JoinLobby(uint64_t lobbyId);
    void LeaveLobby(uint64_t lobbyId);

    // Reading a lobby this layer is in (owner or member).
    bool IsInLobby(uint64_t lobbyId) const { return Find(lobbyId) != nullptr; }
    // The lobbies this layer is in, and the id of one of them by index.
    int32_t GetLobbyCount() const { return int32_t(m_lobbies.size()); }
    uint64_t GetLobbyByIndex(int32_t index) const
    {
        return (index >= 0 && size_t(index) < m_lobbies.size()) ? m_lobbies[size_t(index)].id : 0;
    }
    uint64_t GetLobbyOwner(uint64_t lobbyId) const;
    int32_t GetNumLobbyMembers(uint64_t lobbyId) const;
    uint64_t GetLobbyMemberByIndex(uint64_t lobbyId, int32_t index) const;
    bool IsLobbyMember(uint64_t lobbyId, uint64_t userId) const;
    // "" when there is no such key.
    const char* GetLobbyData(uint64_t lobbyId, const char* key) const;
    int32_t GetLobbyDataCount(uint64_t lobbyId) const;
    bool GetLobbyDataByIndex(uint64_t lobbyId, int32_t index, char* key, int32_t keySize, char* value,
                             int32_t valueSize) const;
    const char* GetLobbyMemberData(uint64_t lobbyId, uint64_t userId, const char* key) const;
    int32_t GetLobbyMemberLimit(uint64_t lobbyId) const;
    int32_t GetLobbyType(uint64_t lobbyId) const;
    bool IsLobbyJoinable(uint64_t lobbyId) const;

    // The owner's changes; false for anyone else, for a key or value over
    // its length limit, or for data that would not fit the lobby state.
    bool SetLobbyData(uint64_t lobbyId, const char* key, const char* value);
    bool SetLobbyMemberLimit(uint64_t lobbyId, int32_t limit);
    bool SetLobbyType(uint64_t lobbyId, int32_t type);
    bool SetLobbyJoinable(uint64_t lobbyId, bool joinable);
    bool KickLobbyMember(uint64_t lobbyId, uint64_t userId);
    // Any member's own data, relayed by the owner.
    bool SetLobbyMemberData(uint64_t lobbyId, const char* key, const char* value);

    // Chat: 1-4096 bytes to every member (the sender included).
    bool SendLobbyChatMsg(uint64_t lobbyId, const void* data, int32_t size);
    // Copies up to capacity bytes of a kept entry; answers the bytes copied
    // (0 for an unknown entry). Entry type 1 is a chat message.
    int32_t GetLobbyChatEntry(uint64_t lobbyId, uint32_t chatId, uint64_t* sender, void* data, int32_t capacity,
                              uint32_t* entryType) const;

    // Reads what arrived, runs the timers and delivers the listener's events.
    void Update(float seconds);
    // A message from another layer (from the link). ip and port: where it came
    // from on a network medium (0 otherwise).
    void Receive(uint64_t from, const uint8_t* data, uint32_t size, uint32_t ip = 0, uint16_t port = 0);

    // Lobby lists. The filters gather for the next RequestLobbyList, which
    // asks the discovery group; owners answer for their public, joinable
    // lobbies of the same game that pass every filter. After kListSeconds
    // OnLobbyMatchList reports how many were kept (at most the result count,
    // 50 unless set); their ids come from GetListedLobbyByIndex and their data
    // reads like a joined lobby's until the next list. An owner reads the
    // query in its own frame, which on a busy machine may come later: every
    // layer whose presence named a lobby when the list was asked for closes
    // its answers with a "done" that counts them, and the list waits for
    // those and the answers they count, up to kListLongestSeconds. Over a
    // lossy network the query goes again every kListResendSeconds while the
    // list waits (owners answer each; a lobby is listed once). Comparisons: the
    // lobby's value against the filter's (kCompare*); a lobby without the key
    // fails. Distances 0-3 all pass on a LAN.
    static constexpr int32_t kCompareEqualOrLess = -2;
    static constexpr int32_t kCompareLess = -1;
    static constexpr int32_t kCompareEqual = 0;
    static constexpr int32_t kCompareGreater = 1;
    static constexpr int32_t kCompareEqualOrGreater = 2;
    static constexpr int32_t kCompareNotEqual = 3;
    static constexpr float kListSeconds = 0.5f;
    static constexpr float kListLongestSeconds = 3.0f;
    static constexpr float kListResendSeconds = 0.2f;
    static constexpr int32_t kDefaultListResults = 50;
    static constexpr uint32_t kMaxListFilters = 32;
    static constexpr size_t kMaxKnownLobbies = 256;
    void AddRequestLobbyListNumericalFilter(const char* key, int32_t value, int32_t comparison);
    void AddRequestLobbyListDistanceFilter(int32_t distance);
    void AddRequestLobbyListFilterSlotsAvailable(int32_t slots);
    void AddRequestLobbyListResultCountFilter(int32_t count);
    uint64_t RequestLobbyList();
    // What the last RequestLobbyList asked for.
    struct ListFilter
    {
        std::string key;
        int32_t value = 0;
        int32_t comparison = 0;
    };
    struct ListParams
    {
        std::vector<ListFilter> filters;
        int32_t distance = 1;
        int32_t slots = 0;
        int32_t count = kDefaultListResults;
    };
    const ListParams& GetLastListRequest() const { return m_lastList; }
    int32_t GetListedLobbyCount() const { return int32_t(m_listed.size()); }
    uint64_t GetListedLobbyByIndex(int32_t index) const
    {
        return (index >= 0 && size_t(index) < m_listed.size()) ? m_listed[size_t(index)] : 0;
    }

    // Asks the owner of any lobby for its data: OnLobbyDataUpdate (lobby,
    // lobby, success) follows, at once for a lobby this layer is in, false
    // when nobody answers within kFindSeconds. False when the id is no lobby.
    bool RequestLobbyData(uint64_t lobbyId);

    // Presence: this layer tells the discovery group which game it runs and
    // which visible lobby it plays in, every kPresenceSeconds; what the
    // others told is kept for kOwnerSilentSeconds.
    static constexpr float kPresenceSeconds = 1.0f;
    static constexpr size_t kMaxPresences = 1024;
    void SetAppId(uint32_t appId) { m_appId = appId; }
    uint32_t GetAppId() const { return m_appId; }
    // False for a user not heard from lately (in no game).
    bool GetFriendGamePlayed(uint64_t userId, uint32_t& outAppId, uint64_t& outLobbyId) const;

    // Invites a user into a lobby this layer is in; the receiver's listener
    // hears OnGameLobbyJoinRequested.
    bool InviteUserToLobby(uint64_t lobbyId, uint64_t userId);
    // Invites a user into this game with a connect string (at most
    // kMaxConnectLength bytes); the receiver's listener hears
    // OnGameRichPresenceJoinRequested.
    static constexpr uint32_t kMaxConnectLength = 255;
    bool InviteUserToGame(uint64_t userId, const char* connect);

    // Messages dropped because they did not hold together or came from
    // someone without the right to send them.
    uint32_t GetRejectedCount() const { return m_rejected; }

private:
    using KeyValues = std::vector<std::pair<std::string, std::string>>;
    struct Member
    {
        uint64_t id = 0;
        uint32_t ip = 0;
        uint16_t lobbyPort = 0;
        uint16_t packetPort = 0;
        KeyValues data;
    };
    struct ChatEntry
    {
        uint32_t chatId = 0;
        uint64_t sender = 0;
        std::vector<uint8_t> bytes;
    };
    struct Lobby
    {
        uint64_t id = 0;
        uint64_t owner = 0;
        int32_t type = kLobbyTypePublic;
        bool joinable = true;
        int32_t limit = 1;
        KeyValues data;
        std::vector<Member> members;  // in the order they entered
        std::deque<ChatEntry> chat;
        uint32_t nextChatId = 1;
        int32_t listedMembers = -1;  // a listed lobby's member count (-1: a joined lobby)
        bool dirty = false;   // the owner has changes to send
        float beat = 0.0f;    // owner: until the next repeat; member: since the owner was heard
    };
    struct PendingJoin
    {
        uint64_t call = 0;
        uint64_t lobbyId = 0;
        uint64_t owner = 0;
        float timeLeft = kFindSeconds;
        float repeat = 0.0f;
    };
    struct Event
    {
        int kind = 0;
        uint64_t a = 0, b = 0, c = 0;
        uint32_t value = 0;
        std::string text;
    };

    struct ListRequest
    {
        uint64_t call = 0;
        uint32_t request = 0;
        int32_t maxResults = kDefaultListResults;
        float timeLeft = kListSeconds;
        float longestLeft = kListLongestSeconds;
        float resendLeft = kListResendSeconds;
        std::vector<uint64_t> found;
        std::vector<uint64_t> foundOwners;  // the owner of each found lobby
        // The layers that play in a lobby and have not yet said "done" (or
        // whose answers it counted have not all arrived).
        std::vector<uint64_t> awaited;
        std::vector<uint8_t> query;
    };
    struct DataRequest
    {
        uint64_t lobbyId = 0;
        float timeLeft = kFindSeconds;
        uint32_t asked = 1;  // each request is answered once
    };
    struct Presence
    {
        uint64_t user = 0;
        uint32_t appId = 0;
        uint64_t lobbyId = 0;
        float age = 0.0f;
    };

    Lobby* Find(uint64_t lobbyId);
    // A joined lobby, else a listed one.
    const Lobby* FindReadable(uint64_t lobbyId) const;
    void KeepKnown(Lobby&& lobby);
    void WriteSummary(const Lobby& lobby, std::vector<uint8_t>& out) const;
    bool ReadSummary(uint64_t from, uint64_t lobbyId, const uint8_t* body, uint32_t size, Lobby& out) const;
    bool PassesFilters(const Lobby& lobby, const std::vector<ListFilter>& filters, int32_t slots) const;
    void ReceiveListing(uint64_t from, uint8_t type, uint64_t lobbyId, const uint8_t* body, uint32_t size);
    void AnswerListQuery(uint64_t from, const uint8_t* body, uint32_t size);
    void UpdateListing(float seconds);
    const Lobby* Find(uint64_t lobbyId) const;
    Lobby* FindOwned(uint64_t lobbyId);
    static const Member* FindMember(const Lobby& lobby, uint64_t userId);
    uint64_t NextCall() { return ++m_lastCall; }
    void Raise(int kind, uint64_t a, uint64_t b, uint64_t c, uint32_t value);
    void WriteState(const Lobby& lobby, std::vector<uint8_t>& out) const;
    size_t StateSize(const Lobby& lobby) const;
    void SendState(Lobby& lobby);
    void SendToMembers(const Lobby& lobby, const std::vector<uint8_t>& msg);
    void RemoveMember(Lobby& lobby, uint64_t userId, uint32_t flag);
    void PassOwnership(Lobby& lobby, uint32_t flag);
    void RelayChat(Lobby& lobby, uint64_t sender, const uint8_t* data, uint32_t size);
    void KeepChat(Lobby& lobby, uint64_t sender, const uint8_t* data, uint32_t size);
    // Applies a state message to the copy a member keeps (or makes one on
    // entering); false when it does not hold together.
    bool ApplyState(uint64_t from, uint64_t lobbyId, const uint8_t* body, uint32_t size, bool entering);
    void OnEnter(uint64_t from, uint64_t lobbyId, const uint8_t* body, uint32_t size, uint32_t ip, uint16_t port);
    void Reject() { ++m_rejected; }

    uint64_t m_localId;
    PlatformOnlineLobbyLink* m_link;
    PlatformOnlineLobbyListener* m_listener = nullptr;
    std::vector<Lobby> m_lobbies;
    std::vector<PendingJoin> m_joins;
    std::vector<Event> m_events;
    uint64_t m_lastCall = 0;
    uint32_t m_lobbyCounter = 0;
    uint32_t m_rejected = 0;
    // Lobby lists, lobby data of other lobbies, presence.
    uint32_t m_appId = 0;
    ListParams m_nextList;
    ListParams m_lastList;
    uint32_t m_lastListRequest = 0;
    std::vector<ListRequest> m_listRequests;
    std::vector<uint64_t> m_listed;
    std::vector<Lobby> m_known;
    std::vector<DataRequest> m_dataRequests;
    std::vector<Presence> m_presences;
    float m_presenceTimer = 0.0f;
};
