// Lobby lists, lobby data of lobbies one is not in, presence and invitations
// between layers on one in-process hub.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformOnlineLobbyHub.h"
#include "platform/online/PlatformOnlineLobbyUdp.h"
#include "platform/online/PlatformOnlineUdp.h"
#include "tests/platform/online/PlatformOnlineFreePort.h"

namespace
{
struct ListingRecorder : PlatformOnlineLobbyListener
{
    uint64_t created = 0;
    std::vector<uint32_t> lists;
    std::vector<std::pair<uint64_t, bool>> data;
    std::vector<std::pair<uint64_t, uint64_t>> invites;
    void OnLobbyCreated(uint64_t, int32_t, uint64_t lobbyId) override { created = lobbyId; }
    void OnLobbyMatchList(uint64_t, uint32_t count) override { lists.push_back(count); }
    void OnLobbyDataUpdate(uint64_t lobbyId, uint64_t memberId, bool success) override
    {
        if (lobbyId == memberId)
            data.emplace_back(lobbyId, success);
    }
    void OnGameLobbyJoinRequested(uint64_t lobbyId, uint64_t inviter) override { invites.emplace_back(lobbyId, inviter); }
};

constexpr uint32_t kListingAppId = 4242;

struct ListingFixture : ::testing::Test
{
    PlatformOnlineLobbyHub hub;
    PlatformOnlineLobbyHubLink owner1{hub, PlatformOnline::MakeIndividualUserId(11)};
    PlatformOnlineLobbyHubLink owner2{hub, PlatformOnline::MakeIndividualUserId(12)};
    PlatformOnlineLobbyHubLink seeker{hub, PlatformOnline::MakeIndividualUserId(13)};
    ListingRecorder r1, r2, rs;

    ListingFixture()
    {
        owner1.Lobbies().SetListener(&r1);
        owner2.Lobbies().SetListener(&r2);
        seeker.Lobbies().SetListener(&rs);
        for (PlatformOnlineLobbies* lobbies : All())
            lobbies->SetAppId(kListingAppId);
    }
    ~ListingFixture() override { PlatformOnlineFriends::Clear(); }
    std::vector<PlatformOnlineLobbies*> All() { return {&owner1.Lobbies(), &owner2.Lobbies(), &seeker.Lobbies()}; }
    void Run(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.1f)
            for (PlatformOnlineLobbies* lobbies : All())
                lobbies->Update(0.1f);
    }
    uint64_t Host(PlatformOnlineLobbyHubLink& link, ListingRecorder& recorder, int32_t type, int32_t limit,
                  const char* mode, const char* freePlaces)
    {
        link.Lobbies().CreateLobby(type, limit);
        link.Lobbies().Update(0.0f);
        const uint64_t id = recorder.created;
        link.Lobbies().SetLobbyData(id, "name", "room");
        link.Lobbies().SetLobbyData(id, "gamemode", mode);
        link.Lobbies().SetLobbyData(id, "xxKNRoleAttrxxdefault", freePlaces);
        return id;
    }
    uint32_t List()
    {
        rs.lists.clear();
        seeker.Lobbies().RequestLobbyList();
        Run(PlatformOnlineLobbies::kListSeconds + 0.3f);
        return rs.lists.size() == 1 ? rs.lists[0] : 999u;
    }
};
}  // namespace

TEST_F(ListingFixture, OwnersAnswerForPublicLobbiesThatPassEveryFilter)
{
    const uint64_t a = Host(owner1, r1, PlatformOnlineLobbies::kLobbyTypePublic, 4, "3", "3");
    const uint64_t b = Host(owner2, r2, PlatformOnlineLobbies::kLobbyTypePublic, 2, "5", "1");
    Host(owner2, r2, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, 4, "3", "3");
    Host(owner2, r2, PlatformOnlineLobbies::kLobbyTypeInvisible, 4, "3", "3");
    PlatformOnlineLobbies& s = seeker.Lobbies();

    EXPECT_EQ(List(), 2u);  // no filters: the two public lobbies

    s.AddRequestLobbyListNumericalFilter("gamemode", 3, PlatformOnlineLobbies::kCompareEqual);
    ASSERT_EQ(List(), 1u);
    EXPECT_EQ(s.GetListedLobbyByIndex(0), a);
    EXPECT_STREQ(s.GetLobbyData(a, "name"), "room");  // listed lobbies' data reads
    EXPECT_EQ(s.GetNumLobbyMembers(a), 1);
    EXPECT_EQ(s.GetLobbyMemberLimit(a), 4);
    EXPECT_FALSE(s.IsInLobby(a));

    struct Case
    {
        const char* what;
        int32_t needed;
        int32_t comparison;
        int32_t slots;
        int32_t count;
        uint32_t listed;
    } cases[] = {
        {"free places >= 2 leaves a", 2, PlatformOnlineLobbies::kCompareEqualOrGreater, 0, 50, 1},
        {"free places >= 1 keeps both", 1, PlatformOnlineLobbies::kCompareEqualOrGreater, 0, 50, 2},
        {"two open slots leave a", 0, PlatformOnlineLobbies::kCompareEqualOrGreater, 2, 50, 1},
        {"four open slots leave none", 0, PlatformOnlineLobbies::kCompareEqualOrGreater, 4, 50, 0},
        {"a result count of 1", 0, PlatformOnlineLobbies::kCompareEqualOrGreater, 0, 1, 1},
        {"free places < 2 leaves b", 2, PlatformOnlineLobbies::kCompareLess, 0, 50, 1},
        {"not equal to 3", 3, PlatformOnlineLobbies::kCompareNotEqual, 0, 50, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s.AddRequestLobbyListNumericalFilter("xxKNRoleAttrxxdefault", c.needed, c.comparison);
        s.AddRequestLobbyListFilterSlotsAvailable(c.slots);
        s.AddRequestLobbyListResultCountFilter(c.count);
        s.AddRequestLobbyListDistanceFilter(3);
        EXPECT_EQ(List(), c.listed);
    }
    // Sessions write 32-bit properties as unsigned text; a filter on the same
    // 32 bits given as a negative number finds the lobby.
    owner1.Lobbies().SetLobbyData(a, "versionid", "2652680425");
    s.AddRequestLobbyListNumericalFilter("versionid", int32_t(2652680425u), PlatformOnlineLobbies::kCompareEqual);
    ASSERT_EQ(List(), 1u);
    EXPECT_EQ(s.GetListedLobbyByIndex(0), a);
    s.AddRequestLobbyListNumericalFilter("versionid", int32_t(2652680424u), PlatformOnlineLobbies::kCompareEqual);
    EXPECT_EQ(List(), 0u);

    // A key no lobby has fails every lobby; another game's lobbies never answer.
    s.AddRequestLobbyListNumericalFilter("missing", 0, PlatformOnlineLobbies::kCompareEqual);
    EXPECT_EQ(List(), 0u);
    owner1.Lobbies().SetAppId(1);
    owner2.Lobbies().SetAppId(1);
    EXPECT_EQ(List(), 0u);
    (void)b;
}

// An owner reads a list query in its own frame, which on a busy machine comes
// later than the list's first half second: the list waits for the layers
// whose presence named a lobby to say they have answered, and no longer than
// kListLongestSeconds for one that never does.
TEST_F(ListingFixture, AListWaitsForTheOwnersItHeardOfUpToItsLongestWait)
{
    const uint64_t a = Host(owner1, r1, PlatformOnlineLobbies::kLobbyTypePublic, 4, "3", "3");
    Host(owner2, r2, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, 4, "3", "3");
    Run(1.2f);  // both presences heard
    PlatformOnlineLobbies& s = seeker.Lobbies();
    auto runSeekerAndOwner2 = [&](float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.1f)
        {
            owner2.Lobbies().Update(0.1f);
            s.Update(0.1f);
        }
    };

    // owner1 is busy for a second: its answer still counts.
    rs.lists.clear();
    s.RequestLobbyList();
    runSeekerAndOwner2(1.0f);
    EXPECT_TRUE(rs.lists.empty()) << "owner2 said done, owner1 not yet";
    Run(0.2f);
    ASSERT_EQ(rs.lists, std::vector<uint32_t>({1u}));
    EXPECT_EQ(s.GetListedLobbyByIndex(0), a);

    // Everyone answers at once: the list ends after its first half second.
    EXPECT_EQ(List(), 1u);

    // owner1 stops answering: the list ends at its longest wait, without it.
    rs.lists.clear();
    s.RequestLobbyList();
    runSeekerAndOwner2(PlatformOnlineLobbies::kListLongestSeconds - 0.3f);
    EXPECT_TRUE(rs.lists.empty());
    runSeekerAndOwner2(0.5f);
    EXPECT_EQ(rs.lists, std::vector<uint32_t>({0u}));
}

TEST_F(ListingFixture, LobbyDataOfALobbyOneIsNotInComesFromItsOwner)
{
    const uint64_t a = Host(owner1, r1, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, 4, "3", "2");
    PlatformOnlineLobbies& s = seeker.Lobbies();
    ASSERT_TRUE(s.RequestLobbyData(a));
    Run(0.5f);
    ASSERT_EQ(rs.data.size(), 1u);
    EXPECT_EQ(rs.data[0], std::make_pair(a, true));
    EXPECT_STREQ(s.GetLobbyData(a, "gamemode"), "3");
    ASSERT_EQ(s.GetLobbyDataCount(a), 3);
    char key[8], value[3];
    ASSERT_TRUE(s.GetLobbyDataByIndex(a, 2, key, sizeof(key), value, sizeof(value)));
    EXPECT_STREQ(key, "xxKNRol");  // cut within the fields
    EXPECT_STREQ(value, "2");

    // Nobody owns this one: the answer is a failure after the wait.
    const uint64_t nobody = PlatformOnlineLobbies::MakeLobbyId(77);
    rs.data.clear();
    ASSERT_TRUE(s.RequestLobbyData(nobody));
    Run(PlatformOnlineLobbies::kFindSeconds + 0.3f);
    ASSERT_EQ(rs.data.size(), 1u);
    EXPECT_EQ(rs.data[0], std::make_pair(nobody, false));
    EXPECT_FALSE(s.RequestLobbyData(12345));
}

TEST_F(ListingFixture, PresenceTellsTheGameAndTheVisibleLobbyAFriendPlaysIn)
{
    Host(owner1, r1, PlatformOnlineLobbies::kLobbyTypeInvisible, 6, "0", "0");  // a party room is not shown
    Run(1.2f);
    uint32_t app = 0;
    uint64_t lobby = 0;
    ASSERT_TRUE(seeker.Lobbies().GetFriendGamePlayed(owner1.Lobbies().GetLocalUserId(), app, lobby));
    EXPECT_EQ(app, kListingAppId);
    EXPECT_EQ(lobby, 0u);
    const uint64_t room = Host(owner1, r1, PlatformOnlineLobbies::kLobbyTypeFriendsOnly, 4, "0", "0");
    Run(1.2f);
    ASSERT_TRUE(seeker.Lobbies().GetFriendGamePlayed(owner1.Lobbies().GetLocalUserId(), app, lobby));
    EXPECT_EQ(lobby, room);
    EXPECT_FALSE(seeker.Lobbies().GetFriendGamePlayed(PlatformOnline::MakeIndividualUserId(99), app, lobby));
}

TEST_F(ListingFixture, OnlyFriendsInviteAndMalformedListingMessagesAreDropped)
{
    const uint64_t room = Host(owner1, r1, PlatformOnlineLobbies::kLobbyTypePublic, 4, "0", "0");
    EXPECT_TRUE(owner1.Lobbies().InviteUserToLobby(room, seeker.Lobbies().GetLocalUserId()));
    Run(0.2f);
    EXPECT_TRUE(rs.invites.empty());
    PlatformOnlineFriends::Add(owner1.Lobbies().GetLocalUserId(), "Owner");
    EXPECT_TRUE(owner1.Lobbies().InviteUserToLobby(room, seeker.Lobbies().GetLocalUserId()));
    Run(0.2f);
    ASSERT_EQ(rs.invites.size(), 1u);
    EXPECT_EQ(rs.invites[0], std::make_pair(room, owner1.Lobbies().GetLocalUserId()));
    EXPECT_FALSE(owner1.Lobbies().InviteUserToLobby(PlatformOnlineLobbies::MakeLobbyId(5), 99));

    // Hostile list queries and answers: cut short, too many filters, trailing bytes.
    const uint8_t header[] = {0x4b, 0x59, 0x4c, 0x42};
    auto message = [&](uint8_t type, uint64_t lobbyId, std::vector<uint8_t> body)
    {
        std::vector<uint8_t> out(header, header + 4);
        out.push_back(type);
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(lobbyId >> (8 * i)));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    const uint64_t from = PlatformOnline::MakeIndividualUserId(50);
    const std::vector<std::vector<uint8_t>> bad = {
        message(11, 0, {1, 0, 0, 0}),                                                      // query cut short
        message(11, 0, {1, 0, 0, 0, 0x92, 0x10, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF}),         // 65535 filters
        message(11, 0, {1, 0, 0, 0, 0x92, 0x10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7}),            // trailing byte
        message(12, room, {1, 0, 0}),                                                      // answer cut short
        message(14, room, {1, 2, 3, 4, 5, 6, 7, 8}),                                       // owner mismatch
        message(15, 0, {1, 2}),                                                            // presence cut short
        message(13, 5, {}),                                                                // no lobby id
        message(18, 0, {1, 0, 0}),                                                         // done cut short
        message(18, 0, {1, 0, 0, 0, 0}),                                                   // done too long
        message(40, 0, {}),                                                                // unknown type
    };
    PlatformOnlineLobbies& o = owner1.Lobbies();
    const uint32_t before = o.GetRejectedCount();
    for (const std::vector<uint8_t>& m : bad)
        o.Receive(from, m.data(), uint32_t(m.size()));
    EXPECT_EQ(o.GetRejectedCount() - before, bad.size());
}

namespace
{
// An owner's game and a seeker's on the UDP transport, on this machine's
// discovery group, each dropping a share of the datagrams it receives.
struct UdpListingGame
{
    PlatformOnlineUdp packets;
    PlatformOnlineLobbyUdp lobbies;
    ListingRecorder recorder;

    UdpListingGame(uint64_t id, uint16_t groupPort, double loss)
        : packets(id), lobbies(id, &packets)
    {
        EXPECT_TRUE(packets.Open("127.0.0.1", 0));
        EXPECT_TRUE(lobbies.Open("127.0.0.1", 0, "239.255.76.91", groupPort));
        lobbies.Lobbies().SetListener(&recorder);
        lobbies.Lobbies().SetAppId(kListingAppId);
        lobbies.SetSimulatedLoss(loss, uint32_t(id));
    }
};

void RunUdpGames(UdpListingGame& a, UdpListingGame& b, float seconds)
{
    for (float t = 0.0f; t < seconds; t += 0.05f)
    {
        a.lobbies.Lobbies().Update(0.05f);
        b.lobbies.Lobbies().Update(0.05f);
        usleep(500);
    }
}
}  // namespace

// Over a network that loses one datagram in twenty, twenty searches for an
// open session in a row each find it: the seeker asks again while its list
// waits, and waits for the answers the owner counted in its "done".
TEST(ListingUdpTest, EverySearchFindsTheOpenSessionOverALossyNetwork)
{
    const uint16_t groupPort = PlatformOnlineFreeUdpPort();
    UdpListingGame owner(PlatformOnline::MakeIndividualUserId(21), groupPort, 0.05);
    UdpListingGame seeker(PlatformOnline::MakeIndividualUserId(22), groupPort, 0.05);
    owner.lobbies.Lobbies().CreateLobby(PlatformOnlineLobbies::kLobbyTypePublic, 4);
    RunUdpGames(owner, seeker, 0.1f);
    const uint64_t lobby = owner.recorder.created;
    ASSERT_NE(lobby, 0u);
    owner.lobbies.Lobbies().SetLobbyData(lobby, "gamemode", "3");
    RunUdpGames(owner, seeker, 2.5f);  // the owner's presence heard
    int found = 0;
    for (int search = 0; search < 20; ++search)
    {
        seeker.recorder.lists.clear();
        seeker.lobbies.Lobbies().AddRequestLobbyListNumericalFilter("gamemode", 3, PlatformOnlineLobbies::kCompareEqual);
        seeker.lobbies.Lobbies().RequestLobbyList();
        for (int step = 0; step < 80 && seeker.recorder.lists.empty(); ++step)
            RunUdpGames(owner, seeker, 0.05f);
        ASSERT_EQ(seeker.recorder.lists.size(), 1u) << "search " << search;
        if (seeker.recorder.lists[0] == 1 && seeker.lobbies.Lobbies().GetListedLobbyByIndex(0) == lobby)
            ++found;
    }
    EXPECT_EQ(found, 20);
    // The network did lose some of it.
    EXPECT_GT(owner.lobbies.GetSimulatedLossCount() + seeker.lobbies.GetSimulatedLossCount(), 0u);
}
