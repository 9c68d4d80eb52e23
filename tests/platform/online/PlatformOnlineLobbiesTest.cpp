/*
 * Drives three lobby layers over one in-process hub and checks that their copies of a lobby agree
 * after joins, data changes, chat, kicks and the loss of an owner. Creating and joining finish in
 * later updates, so the fixture steps all three layers and the tests then read what the recorders
 * heard. Layer a creates the lobby in each test and starts as its owner, while b and c hold copies
 * of it. Two tests also hand raw bytes straight to Receive, to pin down what a layer refuses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyHub.h"

namespace
{
// What one layer's listener heard, as text lines in order.
struct LobbiesTestRecorder : PlatformOnlineLobbyListener
{
    std::vector<std::string> events;
    uint64_t created = 0;
    uint64_t entered = 0;
    uint32_t enterResponse = 0;
    std::vector<uint32_t> chatIds;

    void OnLobbyCreated(uint64_t, int32_t result, uint64_t lobbyId) override
    {
        // Result 1 counts as success. With any other result the id is stored as 0, so a test that
        // checks for a non-zero id also catches a failed creation.
        created = result == 1 ? lobbyId : 0;
        events.push_back("created " + std::to_string(result));
    }
    void OnLobbyEntered(uint64_t, uint64_t lobbyId, uint32_t response) override
    {
        entered = lobbyId;
        enterResponse = response;
        events.push_back("entered " + std::to_string(response));
    }
    void OnLobbyDataUpdate(uint64_t lobbyId, uint64_t memberId, bool) override
    {
        // An update about the lobby itself carries the lobby id in both arguments; a different
        // second id means that one member's own data changed.
        events.push_back(memberId == lobbyId ? "data" : "memberdata");
    }
    void OnLobbyChatUpdate(uint64_t, uint64_t changed, uint64_t, uint32_t flags) override
    {
        // The low byte is enough to tell the test users apart, as their account numbers are 1, 2
        // and 3. So c entering reads "member 3 1". The tests expect flag 1 for entering, 2 for
        // leaving, 4 for an owner that fell silent and 8 for a kick.
        events.push_back("member " + std::to_string(changed & 0xFF) + " " + std::to_string(flags));
    }
    void OnLobbyChatMsg(uint64_t, uint64_t, uint32_t, uint32_t chatId) override { chatIds.push_back(chatId); }
    int Count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& e : events)
            n += e == line ? 1 : 0;
        return n;
    }
};

// Three layers on one hub: a (the owner), b and c.
struct LobbiesTestFixture : ::testing::Test
{
    // The hub is declared before the links because each link is built on it. Members are destroyed
    // in reverse order, so it also outlives them.
    PlatformOnlineLobbyHub hub;
    PlatformOnlineLobbyHubLink a{hub, PlatformOnline::MakeIndividualUserId(1)};
    PlatformOnlineLobbyHubLink b{hub, PlatformOnline::MakeIndividualUserId(2)};
    PlatformOnlineLobbyHubLink c{hub, PlatformOnline::MakeIndividualUserId(3)};
    LobbiesTestRecorder ra, rb, rc;

    LobbiesTestFixture()
    {
        a.Lobbies().SetListener(&ra);
        b.Lobbies().SetListener(&rb);
        c.Lobbies().SetListener(&rc);
    }
    // Time is simulated: each layer is told that frames times seconds have passed, 0.08 s by
    // default, and nothing sleeps. Several frames leave room for a request, its relay and its
    // answer to cross between layers that update in turn.
    void Run(int frames = 4, float seconds = 0.02f)
    {
        for (int i = 0; i < frames; ++i)
        {
            a.Lobbies().Update(seconds);
            b.Lobbies().Update(seconds);
            c.Lobbies().Update(seconds);
        }
    }
    // The lobby always belongs to a. CreateLobby returns only a non-zero call handle; the lobby id
    // arrives through ra during the single frame run here, and it is 0 if creation failed.
    uint64_t Create(int32_t type = PlatformOnlineLobbies::kLobbyTypePublic, int32_t limit = 4)
    {
        EXPECT_NE(a.Lobbies().CreateLobby(type, limit), 0u);
        Run(1);
        return ra.created;
    }
    // Clearing the response first keeps an earlier join's answer from passing for this one. A
    // return of 0 therefore means that no answer came within the eight frames.
    uint32_t Join(PlatformOnlineLobbyHubLink& link, LobbiesTestRecorder& recorder, uint64_t lobbyId)
    {
        recorder.enterResponse = 0;
        link.Lobbies().JoinLobby(lobbyId);
        Run(8);
        return recorder.enterResponse;
    }
    // A message as another layer would send it: magic, type, lobby id, body.
    static std::vector<uint8_t> Message(uint8_t type, uint64_t lobbyId, const std::vector<uint8_t>& body = {})
    {
        // The header is 13 bytes: four of magic, one of type and eight of lobby id with the lowest
        // byte first. An id of 0x0102 would be written as 02 01 followed by six zeros.
        std::vector<uint8_t> out = {0x4b, 0x59, 0x4c, 0x42, type};
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(lobbyId >> (8 * i)));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

TEST_F(LobbiesTestFixture, LobbyIdsAreChatAccountsWithTheLobbyFlag)
{
    const uint64_t id = Create();
    ASSERT_NE(id, 0u);
    // These three checks cover the upper 32 bits of the id: 1 in the top byte, 8 in the next four
    // bits and 0x40000 in the last twenty, which together make 0x01840000.
    EXPECT_EQ(id >> 56, 1u);
    EXPECT_EQ((id >> 52) & 0xF, 8u);
    EXPECT_EQ((id >> 32) & 0xFFFFF, 0x40000u);
    EXPECT_TRUE(PlatformOnlineLobbies::IsLobbyId(id));
    EXPECT_FALSE(PlatformOnlineLobbies::IsLobbyId(PlatformOnline::MakeIndividualUserId(5)));
    // A refused creation returns handle 0 at once. Refused here are a type of 4, a limit of 0 and
    // a limit of 251.
    EXPECT_EQ(a.Lobbies().CreateLobby(4, 4), 0u);
    EXPECT_EQ(a.Lobbies().CreateLobby(2, 0), 0u);
    EXPECT_EQ(a.Lobbies().CreateLobby(2, 251), 0u);
}

TEST_F(LobbiesTestFixture, JoiningByIdFindsTheOwnerAndCopiesItsLobby)
{
    const uint64_t id = Create(PlatformOnlineLobbies::kLobbyTypeInvisible, 6);
    ASSERT_TRUE(a.Lobbies().SetLobbyData(id, "name", "room"));
    ASSERT_TRUE(a.Lobbies().SetLobbyData(id, "steam_maxslots", "6"));
    ASSERT_TRUE(a.Lobbies().SetLobbyData(id, "gamemode", "3"));
    ASSERT_TRUE(a.Lobbies().SetLobbyData(id, "name", "renamed"));  // keeps its place
    ASSERT_EQ(Join(b, rb, id), PlatformOnlineLobbies::kEnterSuccess);
    ASSERT_EQ(Join(c, rc, id), PlatformOnlineLobbies::kEnterSuccess);
    Run();
    for (PlatformOnlineLobbyHubLink* link : {&a, &b, &c})
    {
        PlatformOnlineLobbies& lobbies = link->Lobbies();
        EXPECT_EQ(lobbies.GetLobbyOwner(id), a.Lobbies().GetLocalUserId());
        ASSERT_EQ(lobbies.GetNumLobbyMembers(id), 3);
        EXPECT_EQ(lobbies.GetLobbyMemberByIndex(id, 1), b.Lobbies().GetLocalUserId());
        EXPECT_EQ(lobbies.GetLobbyMemberByIndex(id, 2), c.Lobbies().GetLocalUserId());
        EXPECT_EQ(lobbies.GetLobbyType(id), PlatformOnlineLobbies::kLobbyTypeInvisible);
        EXPECT_EQ(lobbies.GetLobbyMemberLimit(id), 6);
        // Four calls set data but two of them used "name", so three entries remain. The order of
        // first setting holds in each copy: "name" at index 0 and "gamemode" at index 2.
        ASSERT_EQ(lobbies.GetLobbyDataCount(id), 3);
        char key[256], value[256];
        ASSERT_TRUE(lobbies.GetLobbyDataByIndex(id, 0, key, sizeof(key), value, sizeof(value)));
        EXPECT_STREQ(key, "name");
        EXPECT_STREQ(value, "renamed");
        ASSERT_TRUE(lobbies.GetLobbyDataByIndex(id, 2, key, sizeof(key), value, sizeof(value)));
        EXPECT_STREQ(key, "gamemode");
        EXPECT_STREQ(lobbies.GetLobbyData(id, "steam_maxslots"), "6");
        EXPECT_STREQ(lobbies.GetLobbyData(id, "missing"), "");
    }
    // The owner and the first member heard the later member enter.
    EXPECT_EQ(ra.Count("member 3 1"), 1);
    EXPECT_EQ(rb.Count("member 3 1"), 1);
    // A member's own data travels through the owner.
    ASSERT_TRUE(c.Lobbies().SetLobbyMemberData(id, "ready", "1"));
    Run();
    EXPECT_STREQ(b.Lobbies().GetLobbyMemberData(id, c.Lobbies().GetLocalUserId(), "ready"), "1");
    EXPECT_EQ(rb.Count("memberdata"), 1);
}

TEST_F(LobbiesTestFixture, EnterResponsesFollowTheLobbysState)
{
    // The owner counts towards the limit, so with a limit of 2 the lobby is full as soon as b is
    // in.
    const uint64_t id = Create(PlatformOnlineLobbies::kLobbyTypePublic, 2);
    EXPECT_EQ(Join(b, rb, id), PlatformOnlineLobbies::kEnterSuccess);
    EXPECT_EQ(Join(c, rc, id), PlatformOnlineLobbies::kEnterFull);
    EXPECT_FALSE(c.Lobbies().IsInLobby(id));
    // Raising the limit frees a place for c, so the next refusal must come from the joinable flag
    // and not from a full lobby.
    ASSERT_TRUE(a.Lobbies().SetLobbyMemberLimit(id, 3));
    ASSERT_TRUE(a.Lobbies().SetLobbyJoinable(id, false));
    Run();
    EXPECT_EQ(Join(c, rc, id), PlatformOnlineLobbies::kEnterNotAllowed);
    // Nobody owns this id: the search gives up after a few seconds.
    rc.enterResponse = 0;
    c.Lobbies().JoinLobby(PlatformOnlineLobbies::MakeLobbyId(77));
    // Ten frames of 0.2 s make 2 s, during which the search must still be open with no response.
    // The next ten bring it to 4 s, by which time it must have failed.
    Run(10, 0.2f);
    EXPECT_EQ(rc.enterResponse, 0u);
    Run(10, 0.2f);
    EXPECT_EQ(rc.enterResponse, PlatformOnlineLobbies::kEnterDoesntExist);
}

TEST_F(LobbiesTestFixture, OnlyTheOwnerChangesTheLobby)
{
    const uint64_t id = Create();
    ASSERT_EQ(Join(b, rb, id), PlatformOnlineLobbies::kEnterSuccess);
    ASSERT_EQ(Join(c, rc, id), PlatformOnlineLobbies::kEnterSuccess);
    EXPECT_FALSE(b.Lobbies().SetLobbyData(id, "name", "mine"));
    EXPECT_FALSE(b.Lobbies().SetLobbyType(id, 0));
    EXPECT_FALSE(b.Lobbies().SetLobbyMemberLimit(id, 2));
    EXPECT_FALSE(b.Lobbies().SetLobbyJoinable(id, false));
    EXPECT_FALSE(b.Lobbies().KickLobbyMember(id, c.Lobbies().GetLocalUserId()));
    // A member that forges the owner's messages is not heard: a state that
    // names it owner, and a kick.
    const uint32_t before = c.Lobbies().GetRejectedCount();
    // Type 10 is the kick and has no body. It is delivered to c under b's id, and b is a member
    // but not the owner.
    std::vector<uint8_t> forged = Message(10, id);
    c.Lobbies().Receive(b.Lobbies().GetLocalUserId(), forged.data(), uint32_t(forged.size()));
    std::vector<uint8_t> body;
    for (int i = 0; i < 8; ++i)
        body.push_back(uint8_t(b.Lobbies().GetLocalUserId() >> (8 * i)));
    // After the owner id come lobby type 2, joinable 1, a member limit of 4 in four bytes, then
    // two-byte counts of data entries (0) and members (1). The only member listed is c, so the
    // state is complete in form and has to be refused for its sender.
    body.insert(body.end(), {2, 1, 4, 0, 0, 0, 0, 0, 1, 0});
    for (int i = 0; i < 8; ++i)
        body.push_back(uint8_t(c.Lobbies().GetLocalUserId() >> (8 * i)));
    body.insert(body.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    forged = Message(5, id, body);
    c.Lobbies().Receive(b.Lobbies().GetLocalUserId(), forged.data(), uint32_t(forged.size()));
    // Both messages must be counted as rejected, and the checks below show that c's copy kept its
    // owner and all three members.
    EXPECT_EQ(c.Lobbies().GetRejectedCount(), before + 2);
    EXPECT_TRUE(c.Lobbies().IsInLobby(id));
    EXPECT_EQ(c.Lobbies().GetLobbyOwner(id), a.Lobbies().GetLocalUserId());
    EXPECT_EQ(c.Lobbies().GetNumLobbyMembers(id), 3);
    // The owner's kick removes the member everywhere.
    ASSERT_TRUE(a.Lobbies().KickLobbyMember(id, c.Lobbies().GetLocalUserId()));
    Run();
    EXPECT_FALSE(c.Lobbies().IsInLobby(id));
    EXPECT_EQ(b.Lobbies().GetNumLobbyMembers(id), 2);
    EXPECT_EQ(rc.Count("member 3 8"), 1);
}

TEST_F(LobbiesTestFixture, ChatIsRelayedToEveryMember)
{
    const uint64_t id = Create();
    ASSERT_EQ(Join(b, rb, id), PlatformOnlineLobbies::kEnterSuccess);
    ASSERT_EQ(Join(c, rc, id), PlatformOnlineLobbies::kEnterSuccess);
    // The zero bytes in the middle show that chat is binary data measured by its length, not text
    // that ends at a zero.
    const uint8_t text[5] = {10, 0, 0, 4, 9};
    ASSERT_TRUE(b.Lobbies().SendLobbyChatMsg(id, text, sizeof(text)));
    Run();
    // The sender is among the receivers: b also hears its own message, exactly once.
    for (auto* pair : {&ra, &rb, &rc})
        ASSERT_EQ(pair->chatIds.size(), 1u);
    uint8_t read[16] = {};
    uint64_t sender = 0;
    uint32_t type = 0;
    // The entry is looked up on c with the id that c's own listener was given. The return value is
    // the number of bytes copied, and it is 0 for the unknown id 999 below.
    EXPECT_EQ(c.Lobbies().GetLobbyChatEntry(id, rc.chatIds[0], &sender, read, sizeof(read), &type), 5);
    EXPECT_EQ(sender, b.Lobbies().GetLocalUserId());
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(std::memcmp(read, text, 5), 0);
    EXPECT_EQ(c.Lobbies().GetLobbyChatEntry(id, 999, &sender, read, sizeof(read), &type), 0);
    // One byte over the maximum must be refused, and so must an empty message.
    std::vector<uint8_t> big(PlatformOnlineLobbies::kMaxChatSize + 1, 1);
    EXPECT_FALSE(b.Lobbies().SendLobbyChatMsg(id, big.data(), int32_t(big.size())));
    EXPECT_FALSE(b.Lobbies().SendLobbyChatMsg(id, text, 0));
}

TEST_F(LobbiesTestFixture, OwnershipPassesToTheLongestStandingMember)
{
    const uint64_t id = Create();
    ASSERT_EQ(Join(b, rb, id), PlatformOnlineLobbies::kEnterSuccess);
    ASSERT_EQ(Join(c, rc, id), PlatformOnlineLobbies::kEnterSuccess);
    a.Lobbies().LeaveLobby(id);
    Run();
    // b joined before c, so b and c must each come to the same new owner without a.
    EXPECT_EQ(b.Lobbies().GetLobbyOwner(id), b.Lobbies().GetLocalUserId());
    EXPECT_EQ(c.Lobbies().GetLobbyOwner(id), b.Lobbies().GetLocalUserId());
    EXPECT_EQ(c.Lobbies().GetNumLobbyMembers(id), 2);
    EXPECT_EQ(rc.Count("member 1 2"), 1);
    EXPECT_TRUE(b.Lobbies().SetLobbyData(id, "name", "b's now"));
    Run();
    EXPECT_STREQ(c.Lobbies().GetLobbyData(id, "name"), "b's now");
    // An owner that stops answering is passed over as well.
    for (int i = 0; i < 40; ++i)
        c.Lobbies().Update(0.2f);
    EXPECT_EQ(c.Lobbies().GetLobbyOwner(id), c.Lobbies().GetLocalUserId());
    EXPECT_EQ(rc.Count("member 2 4"), 1);
}

// Messages that do not hold together are dropped whole, and the lobby is as
// it was.
TEST_F(LobbiesTestFixture, LyingMessagesAreDropped)
{
    const uint64_t id = Create();
    ASSERT_EQ(Join(b, rb, id), PlatformOnlineLobbies::kEnterSuccess);
    const uint64_t owner = a.Lobbies().GetLocalUserId();
    auto u64 = [](uint64_t v) {
        std::vector<uint8_t> out;
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
        return out;
    };
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // A member entry in a state is the eight-byte user id followed by ten more bytes, all zero
    // here.
    const std::vector<uint8_t> member = join({u64(b.Lobbies().GetLocalUserId()), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    const std::vector<uint8_t> ownerMember = join({u64(owner), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    struct Case
    {
        const char* what;
        std::vector<uint8_t> msg;
    };
    // Each state case bends one part of the layout used by the forged state above. A data entry is
    // a two-byte length and the key, then a two-byte length and the value; the member count
    // follows the last entry. So {0, 1} before the 256 letters is a key length of 256, and a count
    // of 9 stands before just two members. A chat body is the sender id, a two-byte length and the
    // bytes.
    const Case cases[] = {
        {"header cut short", {0x4b, 0x59, 0x4c, 0x42, 5, 1}},
        {"wrong magic", join({{1, 2, 3, 4, 5}, u64(id)})},
        {"state cut in its data",
         Message(5, id, join({u64(owner), {2, 1, 4, 0, 0, 0, 1, 0, 4, 0, 'n', 'a'}}))},
        {"state with more members than it holds", Message(5, id, join({u64(owner), {2, 1, 4, 0, 0, 0, 0, 0, 9, 0},
                                                                         ownerMember, member}))},
        {"state with a zero byte in a key",
         Message(5, id, join({u64(owner), {2, 1, 4, 0, 0, 0, 1, 0, 2, 0, 'a', 0, 1, 0, 'x', 2, 0}, ownerMember, member}))},
        {"state with a key over its length", Message(5, id, join({u64(owner), {2, 1, 4, 0, 0, 0, 1, 0, 0, 1},
                                                                  std::vector<uint8_t>(256, 'k'), {0, 0, 2, 0},
                                                                  ownerMember, member}))},
        {"state with a member limit of 0",
         Message(5, id, join({u64(owner), {2, 1, 0, 0, 0, 0, 0, 0, 2, 0}, ownerMember, member}))},
        {"state with trailing bytes",
         Message(5, id, join({u64(owner), {2, 1, 4, 0, 0, 0, 0, 0, 2, 0}, ownerMember, member, {7}}))},
        {"state without this machine",
         Message(5, id, join({u64(owner), {2, 1, 4, 0, 0, 0, 0, 0, 1, 0}, ownerMember}))},
        {"chat longer than it says", Message(9, id, join({u64(owner), {200, 0, 1, 2}}))},
        {"chat of 0 bytes", Message(9, id, join({u64(owner), {0, 0}}))},
        {"chat from a non-member", Message(9, id, join({u64(12345), {1, 0, 7}}))},
        {"unknown type", Message(77, id)},
        {"not a lobby id", Message(5, PlatformOnline::MakeIndividualUserId(4))},
    };
    for (const Case& c : cases)
    {
        const uint32_t before = b.Lobbies().GetRejectedCount();
        // The message comes under the real owner's id, so it cannot be turned away for its sender
        // and has to fail on its content.
        b.Lobbies().Receive(owner, c.msg.data(), uint32_t(c.msg.size()));
        // Each message must add exactly one rejection, and the members, limit and data must stay
        // as Create and Join left them, which shows that no part of a bad state was applied.
        EXPECT_EQ(b.Lobbies().GetRejectedCount(), before + 1) << c.what;
        EXPECT_EQ(b.Lobbies().GetNumLobbyMembers(id), 2) << c.what;
        EXPECT_EQ(b.Lobbies().GetLobbyMemberLimit(id), 4) << c.what;
        EXPECT_EQ(b.Lobbies().GetLobbyDataCount(id), 0) << c.what;
    }
    // Gives any chat event still waiting the frames to reach the listener before the check that
    // none did.
    Run();
    EXPECT_TRUE(rb.chatIds.empty());
    // A well-formed state of the same shape is taken, so the cases above fail
    // for what they break.
    const std::vector<uint8_t> good =
        Message(5, id, join({u64(owner), {2, 1, 5, 0, 0, 0, 1, 0, 1, 0, 'a', 1, 0, 'x', 2, 0}, ownerMember, member}));
    // The limit of 5 differs from the 4 that Create set, so reading back 5 proves that this state
    // replaced the old one.
    b.Lobbies().Receive(owner, good.data(), uint32_t(good.size()));
    EXPECT_EQ(b.Lobbies().GetLobbyMemberLimit(id), 5);
    EXPECT_STREQ(b.Lobbies().GetLobbyData(id, "a"), "x");
}
}  // namespace
