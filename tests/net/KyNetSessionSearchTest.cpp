// Searching for game rooms: public searches through the platform's lobby
// lists, friends searches through the friends' rooms; and the invitations'
// lobby data and join requests. Rooms are owned by other layers on the
// in-process lobby hub.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "KyNetSessionTestSupport.h"
#include "net/IKyNetGameInviteSessionData.h"
#include "net/PlatformKyNetInviteSessionDataMgr.h"
#include "net/session/KyNetPlayerRoleMgr.h"
#include "net/steam/PlatformKyNetSessionSearch.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"

namespace
{
constexpr uint32_t kSearchAppId = 881;
// The role prefix followed by the name "default" that the fixture defines. Rooms publish their
// free places under this key, and a search compares them with the places it needs.
const char* const kRoleKey = "xxKNRoleAttrxxdefault";

// Remembers the lobby created last, or 0 if creation failed. One listener serves the owners in
// turn, so the id has to be read before the next room is made.
struct SearchRoomListener : PlatformOnlineLobbyListener
{
    uint64_t created = 0;
    void OnLobbyCreated(uint64_t, int32_t result, uint64_t lobbyId) override { created = result == 1 ? lobbyId : 0; }
};

// The session fixture is a base class, so net and the hub exist before the constructor body runs.
// The defaults describe a public search for game mode 3 with operator 1, equal; a test changes
// props before it calls Search.
struct SessionSearchTest : ::testing::Test, KyNetSessionFixture
{
    std::string folder;
    SearchRoomListener roomListener;
    PlatformKyNetSessionProps props;

    SessionSearchTest()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/ky_search_XXXXXX";
        if (mkdtemp(pattern))
            folder = pattern;
        PlatformOnline::Init(folder.c_str());
        net->SetAppId(kSearchAppId);
        net->DefineRole(0, "default", 4);
        props.SetMaxSlots(4);
        props.SetVisibility(0);
        props.SetSearchAttributeCount(1);
        props.SetSearchAttribute(0, "gamemode", 3, 1);
    }
    ~SessionSearchTest() override
    {
        PlatformOnlineFriends::Clear();
        PlatformOnline::Shutdown();
        // The folder goes only after Shutdown, while nothing of the platform uses it any more.
        std::filesystem::remove_all(folder);
    }
    // A room owned by a remote user, with its free places.
    uint64_t Room(uint32_t owner, int32_t type, const char* mode, const char* freePlaces, const char* name = "room")
    {
        PlatformOnlineLobbies& lobbies = RemoteLobbies(PlatformOnline::MakeIndividualUserId(owner));
        lobbies.SetAppId(kSearchAppId);
        lobbies.SetListener(&roomListener);
        lobbies.CreateLobby(type, 4);
        // The creation result is delivered from Update, so created holds this room's id only after
        // this call, even with no time passing.
        lobbies.Update(0.0f);
        const uint64_t id = roomListener.created;
        // A null argument leaves its key unpublished, which is not the same as publishing an empty
        // value.
        if (name)
            lobbies.SetLobbyData(id, "name", name);
        if (mode)
            lobbies.SetLobbyData(id, "gamemode", mode);
        if (freePlaces)
            lobbies.SetLobbyData(id, kRoleKey, freePlaces);
        return id;
    }
    // Advances this machine and the remote lobby layers together in steps of 0.05 s. A single
    // large step would not let a request, its answer and the follow-up take turns between them.
    void Pump(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.05f)
        {
            net->Update(0.05f);
            for (auto& entry : remoteLobbies)
                entry.second->Lobbies().Update(0.05f);
        }
    }
    // Raises the count of role 0 without adding players. That count is what a search asks for as
    // free places, and it adds up over calls until the counts are reset.
    void NeedPlaces(int32_t count)
    {
        static_cast<KyNetBase*>(net)->GetRoleMgr()->IncrementRoleType(0, count);
    }
    // Returns the new search, which may still be running; the caller pumps until it completes. A
    // test that expects a refusal passes 1 as expected.
    IKyNetSessionSearch* Search(uint32_t maxResults, int32_t expected = 0)
    {
        IKyNetSessionSearch* search = nullptr;
        EXPECT_EQ(net->CreateSessionSearch(0, maxResults, false, &props, search), expected);
        return search;
    }
};
}  // namespace

TEST_F(SessionSearchTest, APublicSearchFindsTheRoomsThatPassItsFilters)
{
    const uint64_t wanted = Room(20, PlatformOnlineLobbies::kLobbyTypePublic, "3", "3", "first");
    Room(21, PlatformOnlineLobbies::kLobbyTypePublic, "5", "3");         // other game mode
    Room(22, PlatformOnlineLobbies::kLobbyTypePublic, "3", "1");         // too few free places
    Room(23, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, "3", "3");    // not public
    props.SetSearchDistance(1);
    Pump(0.1f);
    Session();  // the session exists from the first search on
    // Two places are needed, so the room with 3 free ones passes and the room with 1 does not.
    NeedPlaces(2);
    IKyNetSessionSearch* search = Search(80);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_SEARCHING));
    EXPECT_EQ(search->GetSearchResultsAtIndex(0), nullptr);  // still running
    EXPECT_EQ(log.Count("Session search still ongoing cannot get results at this time"), 1);

    const PlatformOnlineLobbies::ListParams& asked = Lobbies().GetLastListRequest();
    ASSERT_EQ(asked.filters.size(), 2u);
    EXPECT_EQ(asked.filters[0].key, "gamemode");
    EXPECT_EQ(asked.filters[0].comparison, PlatformOnlineLobbies::kCompareEqual);
    EXPECT_EQ(asked.filters[1].key, kRoleKey);  // free places >= needed
    EXPECT_EQ(asked.filters[1].value, 2);
    EXPECT_EQ(asked.filters[1].comparison, PlatformOnlineLobbies::kCompareEqualOrGreater);
    // The distance is translated on its way to the platform: 1 is sent as 3, while 0 and 2 are
    // both sent as 1, as the table in the next test shows.
    EXPECT_EQ(asked.distance, 3);
    EXPECT_EQ(asked.slots, 1);   // no players yet: still one free slot
    EXPECT_EQ(asked.count, 50);  // 80 wanted, 50 at most
    EXPECT_EQ(log.Count("Searching for role atttribute: \"xxKNRoleAttrxxdefault\" value 2, compare op: 2"), 1);

    // The request needs the full list time; the extra 0.2 s lets the completion come through the
    // pump.
    Pump(PlatformOnlineLobbies::kListSeconds + 0.2f);
    ASSERT_EQ(callbacks.Count("search 0"), 1);
    EXPECT_EQ(callbacks.completedSearch, search);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    ASSERT_EQ(search->GetResultCount(), 1);
    const KyNetSearchResult* result = search->GetSearchResultsAtIndex(0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->roomId, wanted);
    EXPECT_STREQ(result->name, "first");
    EXPECT_TRUE(result->hasName);
    EXPECT_EQ(search->GetSearchResultsByRoomId(wanted), result);
    EXPECT_EQ(search->GetSearchResultsAtIndex(1), nullptr);
    EXPECT_EQ(search->GetQoSInfoAtIndex(0), nullptr);  // the platform offers no QoS data

    // Joining takes the chosen result's room.
    KyNetJoinRequestRecord record;
    EXPECT_EQ(net->JoinSessionFromSearchResults(record, search), 1);  // none chosen
    EXPECT_EQ(log.Count("There are no search results to join"), 1);
    EXPECT_FALSE(search->SelectResult(12345));
    ASSERT_TRUE(search->SelectResult(wanted));
    // One player joins, the local user. Its member id equals its online id because on this
    // platform a machine is known by its user's id.
    record.count = 1;
    record.entries[0].onlineId = localId;
    record.entries[0].memberId = localId;
    ASSERT_EQ(net->JoinSessionFromSearchResults(record, search), 0);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_JOINING));
    // The session takes the room id as soon as joining starts, before the room has answered.
    EXPECT_EQ(Session()->GetRoomId(), wanted);
    EXPECT_EQ(log.Count("Joining room " + std::to_string(wanted)), 1);
}

TEST_F(SessionSearchTest, OperatorsNeededPlacesAndDistanceShapeThePublicFilters)
{
    // One row per search: the first four numbers go in, the rest is what the platform must be
    // asked. Row three, for instance, puts in operator 7, distance 2 and 60 results; it sends no
    // filter, distance 1 and the maximum of 50, and logs the operator once. In row four operator 2
    // adds no filter for the game mode, so the single filter is the one for the 3 needed places.
    struct Case
    {
        const char* what;
        int32_t compareOperator;
        int32_t needed;
        uint32_t distance;
        uint32_t maxResults;
        size_t filters;
        int32_t sentDistance;
        int32_t sentCount;
        int invalidLogs;
    } cases[] = {
        {"operator 1 adds an equal filter", 1, 0, 0, 10, 1, 1, 10, 0},
        {"operator 2 adds none", 2, 0, 1, 10, 0, 3, 10, 0},
        {"operator 7 is invalid", 7, 0, 2, 60, 0, 1, 50, 1},
        {"a needed role adds its filter", 2, 3, 0, 5, 1, 1, 5, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        // The rows share one session, so the counts start from zero again; otherwise a row would
        // also ask for the places of the rows before it.
        static_cast<KyNetBase*>(net)->GetRoleMgr()->ResetRoleCounts();
        NeedPlaces(c.needed);
        props.SetSearchAttribute(0, "gamemode", 3, c.compareOperator);
        props.SetSearchDistance(c.distance);
        IKyNetSessionSearch* search = Search(c.maxResults);
        ASSERT_NE(search, nullptr);
        const PlatformOnlineLobbies::ListParams& asked = Lobbies().GetLastListRequest();
        EXPECT_EQ(asked.filters.size(), c.filters);
        EXPECT_EQ(asked.distance, c.sentDistance);
        EXPECT_EQ(asked.count, c.sentCount);
        EXPECT_EQ(log.Count("Invalid attribute comparison operator 7"), c.invalidLogs);
        // Nothing answers: the search completes empty.
        Pump(PlatformOnlineLobbies::kListSeconds + 0.2f);
        // Finding nothing is not an error: the search completes with code 0 and the state returns
        // to idle, which the next row needs to start its own search.
        EXPECT_EQ(log.Count("There were no search results"), 1);
        EXPECT_EQ(search->GetSearchState(), IKyNetSessionSearch::kStateComplete);
        EXPECT_EQ(search->GetResultCount(), 0);
        EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    }
    EXPECT_EQ(callbacks.Count("search 0"), 4);
}

TEST_F(SessionSearchTest, AFriendsSearchKeepsFriendRoomsWithEnoughFreePlaces)
{
    const uint64_t roomy = Room(30, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, "3", "3", "roomy");
    // The session has no players, so it needs 0 places: only a room with
    // fewer than 0 free places, or none published, is dropped for its role.
    const uint64_t cramped = Room(31, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, "3", "-1", "cramped");
    const uint64_t otherMode = Room(32, PlatformOnlineLobbies::kLobbyTypePublic, "4", "3", "other");
    RemoteLobbies(PlatformOnline::MakeIndividualUserId(33)).SetAppId(999);  // another game
    Room(33, PlatformOnlineLobbies::kLobbyTypePublic, "3", "3");
    RemoteLobbies(PlatformOnline::MakeIndividualUserId(34)).SetAppId(kSearchAppId);  // no room
    Room(35, PlatformOnlineLobbies::kLobbyTypePublic, "3", "3");  // not a friend
    // Room 35 would match but its owner is left out here, so it must not turn up. Friend 34 has
    // the right game but no room.
    for (uint32_t id = 30; id <= 34; ++id)
        PlatformOnlineFriends::Add(PlatformOnline::MakeIndividualUserId(id), "friend");
    // Room() sets its owner to the searched game, so the other game's id has to be set after room
    // 33 was made.
    RemoteLobbies(PlatformOnline::MakeIndividualUserId(33)).SetAppId(999);
    Pump(1.2f);  // presence arrives

    // Visibility 1 searches the friends' rooms, 0 the platform's public list.
    props.SetVisibility(1);
    IKyNetSessionSearch* search = Search(10);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(log.Count("is playing a different game"), 1);
    EXPECT_EQ(log.Count("is playing same game but loby is not valid"), 1);
    // Friends 30, 31 and 32 get a record at once, before the data of their rooms is known. Friends
    // 33 and 34 are sorted out earlier and take none.
    EXPECT_EQ(search->GetResultCount(), 3);
    Pump(0.5f);
    ASSERT_EQ(callbacks.Count("search 0"), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    ASSERT_NE(search->GetSearchResultsByRoomId(roomy), nullptr);
    EXPECT_TRUE(search->GetSearchResultsByRoomId(roomy)->hasName);  // more free places than needed are welcome
    EXPECT_STREQ(search->GetSearchResultsByRoomId(roomy)->name, "roomy");
    // A room that fails a comparison keeps its record and stays findable by id, but without a
    // name. Code that walks the results must therefore look at hasName and not just at the count.
    EXPECT_FALSE(search->GetSearchResultsByRoomId(cramped)->hasName);
    EXPECT_FALSE(search->GetSearchResultsByRoomId(otherMode)->hasName);
    // One line for each dropped room: -1 free places are fewer than the 0 needed, and game mode 4
    // is not the 3 searched for.
    EXPECT_EQ(log.Count("role value no matching"), 1);
    EXPECT_EQ(log.Count("attribute value no matching"), 1);
}

TEST_F(SessionSearchTest, SearchesThatCannotFindAnythingFailWithSearchFailed)
{
    // No friend in a valid room of this game.
    props.SetVisibility(1);
    // The call itself succeeds and hands out a search, yet the failure has already been reported
    // with code 14 and the state is idle again, without any pumping.
    IKyNetSessionSearch* search = Search(10);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(log.Count("There are no friend lobbies found"), 1);
    EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
    EXPECT_EQ(callbacks.Count("state 0 14"), 1);
    EXPECT_EQ(callbacks.Count("search 14"), 1);

    // Visibilities nothing answers fail at once instead of searching for ever.
    for (uint32_t visibility : {2u, 3u})
    {
        props.SetVisibility(visibility);
        Search(10, 1);
        EXPECT_EQ(net->GetState(), uint32_t(KYNET_STATE_SESSION_IDLE));
        EXPECT_EQ(KyNetLastError::Get(), uint32_t(KYNET_ERROR_SEARCH_FAILED));
    }
    // The events add up over the test: one from the friends search and one from each of the two
    // refused visibilities.
    EXPECT_EQ(callbacks.Count("state 0 14"), 3);

    // Without the platform running.
    PlatformOnline::Shutdown();
    props.SetVisibility(0);
    Search(10, 1);
    EXPECT_EQ(log.Count("Steam is not running"), 1);
    EXPECT_EQ(KyNetLastError::Get(), uint32_t(KYNET_ERROR_SYSTEM_ERROR));
}

TEST(KyNetSessionSearchRecords, ReservationsAndComparisons)
{
    KyNetTestLog log;
    // Room for two records. The refused duplicate takes none, so a second lobby still fits and the
    // third does not.
    PlatformKyNetSessionSearch search(2, nullptr);
    EXPECT_FALSE(search.ReserveFriendLobby(5));  // no records yet
    search.ResetFriendLobbies();
    EXPECT_TRUE(search.ReserveFriendLobby(5));
    EXPECT_FALSE(search.ReserveFriendLobby(5));  // listed already
    EXPECT_TRUE(search.ReserveFriendLobby(0x1FFFFFFFFull));
    EXPECT_FALSE(search.ReserveFriendLobby(7));  // full
    EXPECT_FALSE(search.IsComplete());
    search.InvalidateSearchRequest(5);
    // The search is complete only when each reserved lobby has been answered or invalidated; one
    // of the two is still open here.
    EXPECT_FALSE(search.IsComplete());
    search.InvalidateSearchRequest(0x1FFFFFFFFull);
    EXPECT_TRUE(search.IsComplete());
    // The name starts as the lobby id's low half: 0x1FFFFFFFF keeps 0xFFFFFFFF, which reads as -1
    // when signed.
    EXPECT_STREQ(search.GetSearchResultsAtIndex(1)->name, "-1");  // low 32 bits, signed
    EXPECT_EQ(search.GetSearchResultsAtIndex(2), nullptr);
    EXPECT_EQ(log.Count("Session search index is out of range! Has to be less than: 2 You supplied: 2"), 1);

    // Operator 1 wants equal values and 2 lets differing ones pass. An operator it does not know
    // matches nothing, even for equal values, and is logged.
    EXPECT_TRUE(PlatformKyNetSessionSearch::CompareAttributeValue(3, 3, 1));
    EXPECT_FALSE(PlatformKyNetSessionSearch::CompareAttributeValue(3, 4, 1));
    EXPECT_TRUE(PlatformKyNetSessionSearch::CompareAttributeValue(3, 4, 2));
    EXPECT_FALSE(PlatformKyNetSessionSearch::CompareAttributeValue(3, 3, 0));
    EXPECT_EQ(log.Count("Invalid attribute comparison operator 0"), 1);
    search.Cancel();
    EXPECT_EQ(search.GetResultCount(), 0);
}

TEST_F(SessionSearchTest, InviteDataComesFromAPoolOfSixteenRecords)
{
    const uint64_t room = Room(40, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, "3", "2", "the room");
    RemoteLobbies(PlatformOnline::MakeIndividualUserId(40)).SetLobbyData(room, "empty", "");
    PlatformOnlineFriends::Add(PlatformOnline::MakeIndividualUserId(40), "An inviting friend with a long name that does not fit in its field");
    KyNetInviteInfo invite;
    invite.lobbyId = room;
    invite.userId = PlatformOnline::MakeIndividualUserId(40);

    IKyNetGameInviteSessionData* records[17] = {};
    // Nothing is pumped inside the loop, so no answer can arrive and all sixteen records stay
    // taken. The seventeenth query then fails and gives back a null pointer.
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_EQ(net->QueryInviteSessionProperties(invite, &records[i]), 0);
        ASSERT_NE(records[i], nullptr);
        EXPECT_EQ(records[i]->GetState(), IKyNetGameInviteSessionData::kStateWaiting);
    }
    EXPECT_EQ(net->QueryInviteSessionProperties(invite, &records[16]), 1);
    EXPECT_EQ(records[16], nullptr);
    EXPECT_EQ(log.Count("Failed to allocate invite session data"), 1);

    // The first record is released while it waits: its answer frees it.
    EXPECT_EQ(net->ReleaseInviteSessionData(records[0]), 0);
    Pump(0.3f);
    EXPECT_EQ(records[0]->GetState(), IKyNetGameInviteSessionData::kStateFree);
    EXPECT_EQ(records[0]->GetCount(), 0);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(records[i]->GetState(), IKyNetGameInviteSessionData::kStateReady);
    ASSERT_EQ(records[1]->GetState(), IKyNetGameInviteSessionData::kStateReady);
    EXPECT_EQ(records[1]->GetResult(), 0u);
    // What remains is the name, the game mode and the role key, in the order the room set them, so
    // index 2 is the role key and 3 is past the end.
    ASSERT_EQ(records[1]->GetCount(), 3);  // "empty" is dropped
    char key[64], value[64];
    ASSERT_TRUE(records[1]->GetKeyValue(2, key, value));
    EXPECT_STREQ(key, "xxKNRoleAttrxxdefault");
    EXPECT_STREQ(value, "2");
    EXPECT_FALSE(records[1]->GetKeyValue(3, key, value));
    EXPECT_FALSE(records[1]->GetKeyValue(-1, key, value));
    EXPECT_EQ(std::string(records[1]->GetName()).size(), 63u);  // cut within its field
    // With its answer already in, a released record is free at once, without a pump.
    EXPECT_EQ(net->ReleaseInviteSessionData(records[1]), 0);
    EXPECT_EQ(records[1]->GetState(), IKyNetGameInviteSessionData::kStateFree);

    // A lobby nobody owns fails with 14.
    IKyNetGameInviteSessionData* lost = nullptr;
    invite.lobbyId = PlatformOnlineLobbies::MakeLobbyId(4444);
    // The query is accepted although the lobby does not exist. The failure shows only in the
    // record's state, once the time for finding a lobby has passed.
    ASSERT_EQ(net->QueryInviteSessionProperties(invite, &lost), 0);
    Pump(PlatformOnlineLobbies::kFindSeconds + 0.2f);
    EXPECT_EQ(lost->GetState(), IKyNetGameInviteSessionData::kStateFailed);
    EXPECT_EQ(lost->GetResult(), uint32_t(KYNET_ERROR_SEARCH_FAILED));
}

TEST_F(SessionSearchTest, ThePlatformsJoinRequestsBecomeInvitations)
{
    const uint64_t friendId = PlatformOnline::MakeIndividualUserId(50);
    const uint64_t room = Room(50, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, "3", "2");
    PlatformOnlineFriends::Add(friendId, "friend");
    Pump(1.2f);  // addresses and presence
    PlatformOnlineLobbies& friendLobbies = RemoteLobbies(friendId);
    // Three requests are sent but two invitations arrive: the lobby invitation and the game
    // invitation with a connect line. The one with an empty line is logged and dropped.
    ASSERT_TRUE(friendLobbies.InviteUserToLobby(room, localId));
    const std::string connect = "+connect_lobby " + std::to_string(room) + " -in_game_invite";
    ASSERT_TRUE(friendLobbies.InviteUserToGame(localId, connect.c_str()));
    ASSERT_TRUE(friendLobbies.InviteUserToGame(localId, ""));
    Pump(0.2f);
    ASSERT_EQ(callbacks.invites.size(), 2u);
    EXPECT_EQ(callbacks.invites[0].lobbyId, room);
    // The user id names the invited local user, not the friend who sent the invitation.
    EXPECT_EQ(callbacks.invites[0].userId, localId);
    EXPECT_EQ(callbacks.invites[0].notInGame, 1);
    EXPECT_EQ(callbacks.invites[1].lobbyId, room);
    // The -in_game_invite mark in the connect line makes this 0; the platform's own lobby
    // invitation carries no such mark and gives 1.
    EXPECT_EQ(callbacks.invites[1].notInGame, 0);  // the game's own invitation
    EXPECT_EQ(log.Count("Rich presence join request data is invalid"), 1);
}
