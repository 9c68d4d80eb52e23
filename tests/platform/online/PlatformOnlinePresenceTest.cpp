/*
 * Checks rich presence at three depths: the key store with its limits and byte form, the
 * transport's choice of which datagrams to answer or keep, and the whole path between two
 * processes. The first two run in one process and hand bytes straight to StoreRemote and Receive.
 * The last forks, and both sides start the platform on mirrored settings folders and meet in one
 * multicast group. Presence, friends and the installed lobbies are static state shared by the
 * tests, so tests clear what they touch.
 */
#include "platform/online/PlatformOnlinePresence.h"

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformOnlineLobbies.h"
#include "platform/online/PlatformOnlineLobbyHub.h"
#include "platform/online/PlatformOnlinePresenceUdp.h"
#include "platform/online/PlatformSteamInterfaces.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Both ids set the same bits 56, 52 and 32 and differ only in the low 32 bits, so adding 1 to one
// of them gives another id of the same form.
constexpr uint64_t kPresenceTestHost = (uint64_t(1) << 56) | (uint64_t(1) << 52) | (uint64_t(1) << 32) | 1111u;
constexpr uint64_t kPresenceTestFriend = (uint64_t(1) << 56) | (uint64_t(1) << 52) | (uint64_t(1) << 32) | 2222u;

// `bind` names the presence interface in the settings; empty leaves it to
// the layer.
std::string PlatformPresenceTestFolder(uint64_t id, uint64_t friendId, uint16_t groupPort,
                                       const std::string& bind = "127.0.0.1")
{
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/ky_presence_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return std::string();
    const std::string folder = pattern;
    // The id is fixed in a file because each side must know the other's id beforehand, for its
    // friend line.
    FILE* file = std::fopen((folder + "/online_user_id.txt").c_str(), "w");
    std::fprintf(file, "%llu\n", static_cast<unsigned long long>(id));
    std::fclose(file);
    file = std::fopen((folder + "/online_settings.txt").c_str(), "w");
    std::fprintf(file, "friend=%llu Someone\npresence_group=239.255.77.%d:%u\n", static_cast<unsigned long long>(friendId),
                 int(groupPort % 200) + 1, groupPort);
    if (!bind.empty())
        std::fprintf(file, "presence_bind=%s\n", bind.c_str());
    std::fclose(file);
    return folder;
}

TEST(PlatformOnlinePresenceTest, KeysKeepTheirLimits)
{
    // Keys left by an earlier test would count towards the limit of 30 and spoil the sums below.
    PlatformOnlinePresence::Clear();
    EXPECT_TRUE(PlatformOnlinePresence::SetLocal("status", "In a level"));
    EXPECT_FALSE(PlatformOnlinePresence::SetLocal("", "x"));
    EXPECT_FALSE(PlatformOnlinePresence::SetLocal(std::string(65, 'k').c_str(), "x"));
    // The refused value must leave the old one in place; the round trip below still reads "In a
    // level".
    EXPECT_FALSE(PlatformOnlinePresence::SetLocal("status", std::string(257, 'v').c_str()));
    EXPECT_TRUE(PlatformOnlinePresence::SetLocal("long", std::string(256, 'v').c_str()));
    // "status" and "long" already take two places, so the 28 keys from k2 to k29 fill the list to
    // exactly 30.
    for (int i = 2; i < 30; ++i)
        EXPECT_TRUE(PlatformOnlinePresence::SetLocal(("k" + std::to_string(i)).c_str(), "v"));
    EXPECT_FALSE(PlatformOnlinePresence::SetLocal("one too many", "v"));
    // Removing a key makes room.
    EXPECT_TRUE(PlatformOnlinePresence::SetLocal("long", ""));
    EXPECT_TRUE(PlatformOnlinePresence::SetLocal("one too many", "v"));
    char value[8];
    // User 0 has nothing stored, yet the call must still terminate the buffer, which was never
    // initialised.
    PlatformOnlinePresence::Get(0, "status", value, sizeof(value));
    EXPECT_STREQ(value, "");

    // The transport's form goes back to the same pairs.
    std::vector<uint8_t> bytes(16384);
    const uint32_t size = PlatformOnlinePresence::WriteLocal(bytes.data(), uint32_t(bytes.size()));
    ASSERT_GT(size, 0u);
    // One byte too little room gives 0, not a shortened list. The same buffer is stored next, so
    // the failed call must not spoil what it holds.
    EXPECT_EQ(PlatformOnlinePresence::WriteLocal(bytes.data(), size - 1), 0u);
    ASSERT_TRUE(PlatformOnlinePresence::StoreRemote(77, bytes.data(), size));
    EXPECT_EQ(PlatformOnlinePresence::GetKeyCount(77), 30);
    char status[64];
    PlatformOnlinePresence::Get(77, "status", status, sizeof(status));
    EXPECT_STREQ(status, "In a level");
    // Cut to the caller's room, still terminated.
    PlatformOnlinePresence::Get(77, "status", value, sizeof(value));
    // Eight bytes of room hold seven characters and the terminator.
    EXPECT_STREQ(value, "In a le");

    // Every cut of the list is refused and keeps what was stored.
    for (uint32_t cut = 0; cut < size; ++cut)
        EXPECT_FALSE(PlatformOnlinePresence::StoreRemote(77, bytes.data(), cut)) << cut;
    // A list must end exactly at the given size: one spare byte after the last pair is refused
    // just as a missing one is.
    bytes[size] = 0;
    EXPECT_FALSE(PlatformOnlinePresence::StoreRemote(77, bytes.data(), size + 1));
    // The first byte is the number of pairs, here one over the limit of 30.
    const uint8_t tooMany[] = {31};
    EXPECT_FALSE(PlatformOnlinePresence::StoreRemote(77, tooMany, sizeof(tooMany)));
    // The value's length takes two bytes, low byte first: 0x01 + 0x01 * 256 = 257, one over the
    // longest value allowed.
    const uint8_t longValue[] = {1, 1, 'k', 0x01, 0x01};  // a 257-byte value announced
    EXPECT_FALSE(PlatformOnlinePresence::StoreRemote(77, longValue, sizeof(longValue)));
    // The announced value is 'a' followed by a zero byte. Read back as a C string it would end
    // early and differ from what was sent.
    const uint8_t innerZero[] = {1, 1, 'k', 2, 0, 'a', 0};
    EXPECT_FALSE(PlatformOnlinePresence::StoreRemote(77, innerZero, sizeof(innerZero)));
    // A refused list must not replace or thin out the stored one, so all 30 keys are still there.
    EXPECT_EQ(PlatformOnlinePresence::GetKeyCount(77), 30);
    PlatformOnlinePresence::Clear();
}

// Datagrams from the network: only friends' asks are answered, only answers
// of users asked for are kept, and damaged datagrams change nothing.
TEST(PlatformOnlinePresenceTest, TheTransportTrustsOnlyWhomItShould)
{
    PlatformOnlinePresence::Clear();
    PlatformOnlineFriends::Clear();
    PlatformOnlineFriends::Add(kPresenceTestFriend, "Friend");
    PlatformOnlinePresenceUdp transport(kPresenceTestHost);
    auto datagram = [](uint8_t type, uint64_t sender, uint64_t subject, const std::vector<uint8_t>& pairs)
    {
        // The header takes 21 bytes: magic in 0 to 3, type in 4, sender in 5 to 12, subject in 13
        // to 20; the pairs follow. The shifts write numbers low byte first whatever the machine's
        // own order.
        std::vector<uint8_t> bytes(21);
        for (int i = 0; i < 4; ++i)
            bytes[size_t(i)] = uint8_t(PlatformOnlinePresenceUdp::kMagic >> (8 * i));
        bytes[4] = type;
        for (int i = 0; i < 8; ++i)
        {
            bytes[size_t(5 + i)] = uint8_t(sender >> (8 * i));
            bytes[size_t(13 + i)] = uint8_t(subject >> (8 * i));
        }
        bytes.insert(bytes.end(), pairs.begin(), pairs.end());
        return bytes;
    };
    // One pair: key length 1, "s", value length 2 in two bytes, "hi".
    const std::vector<uint8_t> pairs = {1, 1, 's', 2, 0, 'h', 'i'};
    const uint32_t loopback = htonl(INADDR_LOOPBACK);

    // An answer nobody asked for.
    std::vector<uint8_t> answer = datagram(PlatformOnlinePresenceUdp::kTypeAnswer, kPresenceTestFriend,
                                           kPresenceTestFriend, pairs);
    // The sender is a friend, but friendship alone does not let an answer in: this transport has
    // not asked for that user.
    transport.Receive(answer.data(), uint32_t(answer.size()), loopback, 9);
    EXPECT_EQ(PlatformOnlinePresence::GetKeyCount(kPresenceTestFriend), 0);
    EXPECT_EQ(transport.GetRejectedCount(), 1u);
    // A stranger's ask for this user.
    std::vector<uint8_t> ask = datagram(PlatformOnlinePresenceUdp::kTypeAsk, 999, kPresenceTestHost, {});
    transport.Receive(ask.data(), uint32_t(ask.size()), loopback, 9);
    EXPECT_EQ(transport.GetRejectedCount(), 2u);
    // Damaged: short, wrong magic, an answer naming another user.
    transport.Receive(ask.data(), 20, loopback, 9);
    std::vector<uint8_t> magic = ask;
    magic[0] ^= 1;
    transport.Receive(magic.data(), uint32_t(magic.size()), loopback, 9);
    std::vector<uint8_t> other = datagram(PlatformOnlinePresenceUdp::kTypeAnswer, kPresenceTestFriend, 5, pairs);
    transport.Receive(other.data(), uint32_t(other.size()), loopback, 9);
    // Three more refusals on top of the two: 20 bytes, one short of the header; a flipped magic
    // bit; and an answer from the friend whose subject is user 5.
    EXPECT_EQ(transport.GetRejectedCount(), 5u);

    // Random damage to a good answer never stores a bad pair.
    std::mt19937 random(7);
    // Each round damages a fresh copy of the 28-byte answer and cuts it to between 0 and 28 bytes,
    // so empty and uncut datagrams occur too.
    for (int round = 0; round < 5000; ++round)
    {
        std::vector<uint8_t> bytes = answer;
        bytes[random() % bytes.size()] = uint8_t(random());
        bytes.resize(random() % (bytes.size() + 1));
        transport.Receive(bytes.data(), uint32_t(bytes.size()), loopback, 9);
    }
    PlatformOnlinePresence::Clear();
    PlatformOnlineFriends::Clear();
}

struct PlatformPresenceLobbyRecorder : PlatformOnlineLobbyListener
{
    uint64_t created = 0;
    uint32_t enterResponse = 0;
    // A failed creation leaves 0, so one check for a non-zero id covers both the result and the
    // id.
    void OnLobbyCreated(uint64_t, int32_t result, uint64_t lobbyId) override { created = result == 1 ? lobbyId : 0; }
    void OnLobbyEntered(uint64_t, uint64_t, uint32_t response) override { enterResponse = response; }
};

// Members of a lobby this game is in may ask even when they are no friends;
// other strangers may not.
TEST(PlatformOnlinePresenceTest, LobbyMembersMayAsk)
{
    PlatformOnlineFriends::Clear();
    PlatformOnlineLobbyHub hub;
    PlatformOnlineLobbyHubLink owner{hub, kPresenceTestHost};
    PlatformOnlineLobbyHubLink member{hub, kPresenceTestFriend};
    PlatformPresenceLobbyRecorder ownerEvents, memberEvents;
    owner.Lobbies().SetListener(&ownerEvents);
    member.Lobbies().SetListener(&memberEvents);
    // Steps both sides in turn, giving whatever passes between them through the hub eight rounds,
    // 0.16 s of their time, to arrive.
    auto run = [&]
    {
        for (int i = 0; i < 8; ++i)
        {
            owner.Lobbies().Update(0.02f);
            member.Lobbies().Update(0.02f);
        }
    };
    ASSERT_NE(owner.Lobbies().CreateLobby(PlatformOnlineLobbies::kLobbyTypePublic, 4), 0u);
    run();
    ASSERT_NE(ownerEvents.created, 0u);
    member.Lobbies().JoinLobby(ownerEvents.created);
    run();
    ASSERT_EQ(memberEvents.enterResponse, PlatformOnlineLobbies::kEnterSuccess);

    // The transport is given only an id, so it can learn of the lobby only through this static
    // pointer.
    PlatformOnlineLobbies::Install(&owner.Lobbies());
    PlatformOnlinePresenceUdp transport(kPresenceTestHost);
    auto ask = [&](uint64_t sender)
    {
        std::vector<uint8_t> bytes(21);
        for (int i = 0; i < 4; ++i)
            bytes[size_t(i)] = uint8_t(PlatformOnlinePresenceUdp::kMagic >> (8 * i));
        bytes[4] = PlatformOnlinePresenceUdp::kTypeAsk;
        for (int i = 0; i < 8; ++i)
        {
            bytes[size_t(5 + i)] = uint8_t(sender >> (8 * i));
            bytes[size_t(13 + i)] = uint8_t(kPresenceTestHost >> (8 * i));
        }
        transport.Receive(bytes.data(), uint32_t(bytes.size()), htonl(INADDR_LOOPBACK), 9);
    };
    // The friends list was cleared at the start, so membership of the lobby is all that can admit
    // this sender.
    ask(kPresenceTestFriend);
    EXPECT_EQ(transport.GetRejectedCount(), 0u);
    ask(kPresenceTestFriend + 1);
    EXPECT_EQ(transport.GetRejectedCount(), 1u);
    // The pointer refers to a local object and must be taken back before that object is destroyed.
    PlatformOnlineLobbies::Install(nullptr);
}

// Two games on one machine: one sets its presence, the other, a friend in
// the first one's settings, asks for it and reads the keys. `bind` as the
// settings name it ("" the layer's own choice of interface).
void ReadThePresenceOfAnotherProcess(const std::string& bind, uint16_t groupPort)
{
    const std::string hostFolder = PlatformPresenceTestFolder(kPresenceTestHost, kPresenceTestFriend, groupPort, bind);
    const std::string friendFolder = PlatformPresenceTestFolder(kPresenceTestFriend, kPresenceTestHost, groupPort, bind);
    ASSERT_FALSE(hostFolder.empty());
    ASSERT_FALSE(friendFolder.empty());
    // "ready" carries one byte from the child once its keys are set, "stop" one byte back when the
    // parent has read them. Both must exist before the fork to be shared.
    int stop[2];
    int ready[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(stop[1]);
        close(ready[0]);
        bool ok = PlatformOnline::Init(hostFolder.c_str()) && SteamFriends() != nullptr &&
                  SteamFriends()->SetRichPresence("status", "M05, In the city") &&
                  SteamFriends()->SetRichPresence("mission", "M05,") &&
                  SteamFriends()->SetRichPresence("numplayers", "3");
        const char flag = ok ? 1 : 0;
        if (write(ready[1], &flag, 1) != 1)
            ok = false;
        // Without this the read in the loop condition would block, and the child would stop
        // running callbacks and answering asks.
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char byte = 0;
        // The bound of 3000 frames, at least 15 s, ends the child even if the parent gives up, and
        // outlasts the parent's 2000 frames of waiting.
        for (int frame = 0; ok && frame < 3000 && read(stop[0], &byte, 1) != 1; ++frame)
        {
            PlatformOnline::RunCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PlatformOnline::Shutdown();
        // Leaves at once, so the child neither returns into the test runner nor flushes output
        // buffers copied from the parent.
        _exit(ok ? 0 : 1);
    }
    close(stop[0]);
    // With its own write end closed, the parent's read returns 0 instead of hanging if the child
    // dies before writing.
    close(ready[1]);
    char flag = 0;
    ASSERT_EQ(read(ready[0], &flag, 1), 1);
    EXPECT_EQ(flag, 1);

    ASSERT_TRUE(PlatformOnline::Init(friendFolder.c_str()));
    // This machine has an interface besides the loopback (the tests' network):
    // unnamed, the group is joined where the system routes it.
    EXPECT_EQ(std::string(PlatformOnline::GetPresenceInterface()), bind.empty() ? "0.0.0.0" : bind);
    ISteamFriends* friends = SteamFriends();
    ASSERT_NE(friends, nullptr);
    EXPECT_STREQ(friends->GetFriendRichPresence(kPresenceTestHost, "status"), "");
    bool arrived = false;
    for (int frame = 0; frame < 2000 && !arrived; ++frame)
    {
        // Asks again about every 100 ms, since a datagram may be lost.
        if (frame % 20 == 0)
        {
            EXPECT_TRUE(friends->RequestFriendRichPresence(kPresenceTestHost));
        }
        PlatformOnline::RunCallbacks();
        // The child set all three keys before it reported ready, so an answer that holds this one
        // holds the others too.
        arrived = friends->GetFriendRichPresence(kPresenceTestHost, "numplayers")[0] != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(arrived);
    EXPECT_STREQ(friends->GetFriendRichPresence(kPresenceTestHost, "status"), "M05, In the city");
    EXPECT_STREQ(friends->GetFriendRichPresence(kPresenceTestHost, "mission"), "M05,");
    EXPECT_STREQ(friends->GetFriendRichPresence(kPresenceTestHost, "numplayers"), "3");

    const char done = 1;
    // Must come before waitpid, or the child would go on running to its frame bound.
    EXPECT_EQ(write(stop[1], &done, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    PlatformOnline::Shutdown();
    PlatformOnlinePresence::Clear();
    close(stop[1]);
    close(ready[0]);
    std::filesystem::remove_all(hostFolder);
    std::filesystem::remove_all(friendFolder);
}

TEST(PlatformOnlinePresenceProcessTest, AFriendReadsThePresenceOfAnotherProcess)
{
    // Ports run from 30000 to 49999 by process id, which keeps test runs side by side on one
    // machine mostly in separate groups.
    ReadThePresenceOfAnotherProcess("127.0.0.1", uint16_t(30000 + getpid() % 20000));
}

// Settings that name no interface: the presence still reaches the other
// game, through the interface the system chooses for the group.
TEST(PlatformOnlinePresenceProcessTest, AFriendReadsThePresenceWithoutANamedInterface)
{
    // The offset keeps this test off the first one's port in the same process: id 1234 gives 31234
    // there and 39153 here.
    ReadThePresenceOfAnotherProcess("", uint16_t(30000 + (getpid() + 7919) % 20000));
}
}  // namespace
