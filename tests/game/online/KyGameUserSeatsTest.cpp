/*
 * Exercises the seats of a game session: how an index or a network player leads to a user, who
 * counts as host, and how platform users, pads, pictures and names are tied to a seat. The fixture
 * creates the users anew for each test, over a platform user manager fed by fake devices. Most
 * lookups depend on one switch: while no user has a network player an index means a local slot,
 * otherwise a session index. Some answers are refreshed only by Update, so tests call it before
 * reading them.
 */
#include "game/online/KyGameUserManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/input/KyMenuGamePad.h"
#include "engine/render/PlatformTexture.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserSlots.h"
#include "game/online/PlatformUser.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// Four local and four remote seats, a platform user manager over a test
// machine's devices installed as the one the seats hand users back to.
class GameUserSeatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the users exist and removed only after they are released, because a
        // user that lets go of its platform user hands it back through this instance.
        PlatformUserManager::SetInstance(&m_platformUsers);
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
    }
    void TearDown() override
    {
        m_users.ReleaseUsers();
        PlatformUserManager::SetInstance(nullptr);
    }
    KyGameUser* Local(int32_t slot) const { return m_users.GetLocalGameUserIncludingOnHold(slot); }
    KyGameUser* Remote(int32_t index) const { return m_users.GetRemoteGameUser(index); }
    // Player and session index are set together, since the session lookups need both. A null
    // player with index -1 empties the seat again.
    static void Seat(KyGameUser* user, IKyNetPlayer* player, int32_t index)
    {
        user->SetNetworkPlayer(player);
        user->SetSessionPlayerIndex(index);
    }

    KyOnlineTestMachine m_machine;
    // Built from the machine's device source, so m_machine has to be declared first.
    PlatformUserManager m_platformUsers{m_machine.Source()};
    KyGameUserManager m_users;
    std::vector<KyFakeSend> m_sent;
};

TEST_F(GameUserSeatsTest, OfflineAnIndexIsALocalSlotAndOnHoldUsersAreNotActive)
{
    ASSERT_FALSE(m_users.AnyUserHasNetworkPlayer());
    Local(2)->SetOnHold(true);
    EXPECT_EQ(m_users.GetGameUser(2), Local(2));
    EXPECT_EQ(m_users.GetActiveGameUser(2), nullptr);
    EXPECT_EQ(m_users.GetLocalGameUser(2), nullptr);
    EXPECT_EQ(m_users.GetActiveGameUser(1), Local(1));
    // The local slots are 0 to 3, so 4 and -1 lie just outside and must give null rather than read
    // past the array.
    EXPECT_EQ(m_users.GetActiveGameUser(4), nullptr);
    EXPECT_EQ(m_users.GetActiveGameUser(-1), nullptr);
    EXPECT_EQ(m_users.GetGameUserIndex(Local(3)), 3);
    // The reverse lookup skips users on hold too, so Local(2) has no index although GetGameUser(2)
    // finds it.
    EXPECT_EQ(m_users.GetGameUserIndex(Local(2)), -1);
    m_users.Update(0.0f);
    EXPECT_EQ(m_users.m_users[2], nullptr) << "the engine's player slots follow the active users";
    EXPECT_EQ(m_users.m_users[3], Local(3));
}

TEST_F(GameUserSeatsTest, OnlineAnIndexIsASessionIndexAndOnHoldUsersAreSkipped)
{
    KyFakeNetPlayer local(&m_sent, 1, true);
    KyFakeNetPlayer remoteA(&m_sent, 2, false);
    KyFakeNetPlayer remoteB(&m_sent, 3, false);
    Seat(Local(0), &local, 0);
    Seat(Remote(0), &remoteA, 1);
    Seat(Remote(1), &remoteB, 1);  // the same index, second in the scan
    ASSERT_TRUE(m_users.AnyUserHasNetworkPlayer());
    EXPECT_EQ(m_users.GetActiveGameUser(1), Remote(0));
    Remote(0)->SetOnHold(true);
    EXPECT_EQ(m_users.GetActiveGameUser(1), Remote(1)) << "users on hold are skipped";
    EXPECT_EQ(m_users.GetGameUser(1), Remote(0)) << "but GetGameUser finds them";
    EXPECT_EQ(m_users.GetActiveGameUser(0), Local(0));
    // Offline, index 3 would be Local(3). Once anyone has a network player, only a user with
    // session index 3 would do, and there is none.
    EXPECT_EQ(m_users.GetActiveGameUser(3), nullptr) << "no slot meaning online";
    // An index of -1 marks a user without a seat in the session, so searching for it must not
    // return the first such user.
    EXPECT_EQ(m_users.FindGameUserBySessionIndex(-1), nullptr);

    // The first user bound to a player decides: on hold, nobody is found.
    Seat(Remote(2), &remoteA, 5);
    // Remote(0) comes first and is on hold, so the search ends there with null, although Remote(2)
    // has the same player and is not on hold.
    EXPECT_EQ(m_users.FindGameUserByNetworkPlayer(&remoteA), nullptr);
    EXPECT_EQ(m_users.FindGameUserByNetworkPlayerIncludingOnHold(&remoteA), Remote(0));
}

namespace
{
// Local users of the engine's plain class, remote ones of the game's.
KyGameUserBase* PlainLocalsGameRemotes(bool withPads)
{
    // The flag is true when a local user is made and false for a remote one, so it decides the
    // class here.
    return withPads ? new KyGameUserBase() : KyGameUserManager::CreateUser(false);
}

// No local users at all (their slots stay empty), remote ones of the game's class.
KyGameUserBase* NoLocalsGameRemotes(bool withPads) { return withPads ? nullptr : KyGameUserManager::CreateUser(false); }
}  // namespace

TEST_F(GameUserSeatsTest, TheLookupsAnswerTheUsersOfTheLatestCreationOnly)
{
    // Users released and made again, by other creators and in other numbers:
    // each lookup answers the game users made last, and nothing for a user of
    // the plain class or a slot not made.
    struct Round
    {
        KyGameUserManagerBase::UserCreator m_creator;
        int32_t m_count;
    };
    // Class and count change from round to round so that a pointer left from an earlier one would
    // show. Round four fills all local slots with game users and round five makes no local ones,
    // so each Local(i) must then be null.
    const Round rounds[] = {{&PlainLocalsGameRemotes, 4}, {&KyGameUserManager::CreateUser, 2},
                            {&PlainLocalsGameRemotes, 3}, {&KyGameUserManager::CreateUser, 4},
                            {&NoLocalsGameRemotes, 4}, {&KyGameUserManager::CreateUser, 3}};
    KyFakeNetPlayer remote(&m_sent, 2, false);
    for (const Round& round : rounds)
    {
        m_users.ReleaseUsers();
        m_users.CreateUsers(round.m_count, round.m_creator);
        ASSERT_EQ(m_users.GetCreatedUserCount(), round.m_count);
        EXPECT_FALSE(m_users.AnyUserHasNetworkPlayer()) << round.m_count;
        // Runs from one below the first slot to one past the last, so both ends of the range check
        // are covered.
        for (int32_t i = -1; i <= KyGameUserManager::kMaxUsers; ++i)
        {
            // A dynamic_cast gives null for a null pointer as well as for the plain class, so one
            // expectation covers game users, plain users, unmade slots and indices out of range.
            EXPECT_EQ(Local(i), dynamic_cast<KyGameUser*>(m_users.GetLocalUser(i))) << round.m_count << " " << i;
            EXPECT_EQ(Remote(i), dynamic_cast<KyGameUser*>(m_users.GetRemoteUser(i))) << round.m_count << " " << i;
        }
        // The last remote user, seated: the session lookups find it.
        KyGameUser* last = dynamic_cast<KyGameUser*>(m_users.GetRemoteUser(round.m_count - 1));
        ASSERT_NE(last, nullptr);
        // Session index 6 is higher than any slot number, so the lookups can succeed only through
        // the session and not by taking it for a slot.
        Seat(last, &remote, 6);
        EXPECT_TRUE(m_users.AnyUserHasNetworkPlayer()) << round.m_count;
        EXPECT_EQ(m_users.FindGameUserBySessionIndex(6), last) << round.m_count;
        EXPECT_EQ(m_users.GetActiveGameUser(6), last) << round.m_count;
        EXPECT_EQ(m_users.FindGameUserByNetworkPlayer(&remote), last) << round.m_count;
        last->SetNetworkPlayer(nullptr);
    }
}

TEST_F(GameUserSeatsTest, FirstSessionLocalUserAndPrimaryLocalUser)
{
    KyFakeNetPlayer a(&m_sent, 1, true);
    KyFakeNetPlayer b(&m_sent, 1, true);
    Local(0)->SetPlatformUser(m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]));
    Local(2)->SetPlatformUser(m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[1]));
    Local(0)->SetOnHold(true);
    EXPECT_EQ(m_users.GetPrimaryLocalGameUserIndex(), 2) << "offline: the first active slot with a platform user";
    Local(0)->SetOnHold(false);
    EXPECT_EQ(m_users.GetPrimaryLocalGameUserIndex(), 0);

    Seat(Local(1), &a, 2);
    Seat(Local(3), &b, 0);
    // The lowest session index decides, not the lowest slot: Local(3) at index 0 comes before
    // Local(1) at index 2.
    EXPECT_EQ(m_users.GetFirstSessionLocalUser(), Local(3));
    Local(3)->SetOnHold(true);
    EXPECT_EQ(m_users.GetFirstSessionLocalUser(), Local(1));
    EXPECT_EQ(m_users.GetFirstSessionLocalUserIncludingOnHold(), Local(3));
}

TEST_F(GameUserSeatsTest, TheHostFlagFollowsTheNetworkPlayersAtEachUpdate)
{
    KyFakeNetPlayer local(&m_sent, 1, true);
    KyFakeNetPlayer remote(&m_sent, 2, false);
    m_users.Update(0.0f);
    EXPECT_TRUE(m_users.IsHost()) << "alone";
    EXPECT_TRUE(m_users.HasNoRemotePlayers());

    Seat(Local(0), &local, 0);
    Seat(Remote(0), &remote, 1);
    remote.m_host = true;
    // IsHost still gives the value of the last Update, while IsLocalMachineHost looks at the
    // players now. Code that changes a host flag has to update before it reads IsHost.
    EXPECT_TRUE(m_users.IsHost()) << "a snapshot of the last update";
    EXPECT_FALSE(m_users.IsLocalMachineHost());
    m_users.Update(0.0f);
    EXPECT_FALSE(m_users.IsHost()) << "a remote host player";
    EXPECT_FALSE(m_users.HasNoRemotePlayers());
    EXPECT_EQ(m_users.GetNumSessionUsers(), 2);

    remote.m_host = false;
    m_users.Update(0.0f);
    EXPECT_FALSE(m_users.IsHost()) << "remote users and no host anywhere";
    local.m_host = true;
    m_users.Update(0.0f);
    EXPECT_TRUE(m_users.IsHost());
    EXPECT_TRUE(m_users.IsLocalMachineHost());
    Remote(0)->SetOnHold(true);
    m_users.Update(0.0f);
    // The remote user on hold no longer counts, so the number drops from 2 to 1.
    EXPECT_EQ(m_users.GetNumSessionUsers(), 1);
    // With false, a remote user on hold still counts as a remote player; with true it is left out,
    // and nobody else is remote.
    EXPECT_FALSE(m_users.CheckNoRemotePlayers(false));
    EXPECT_TRUE(m_users.CheckNoRemotePlayers(true));
}

TEST_F(GameUserSeatsTest, AssigningMovesThePlatformUserAndNamesGuestsBySlot)
{
    PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    ASSERT_TRUE(person->IsGuest());
    m_users.AssignPlatformUser(person, Local(0));
    EXPECT_STREQ(person->GetDisplayName(), "Player 1");
    m_users.AssignPlatformUser(person, Local(1));
    EXPECT_EQ(Local(0)->GetPlatformUser(), nullptr);
    EXPECT_EQ(Local(1)->GetPlatformUser(), person);
    // Handing the guest back would have removed it, as the end of this test shows, so a count of 1
    // proves that it went straight from one seat to the other.
    EXPECT_EQ(m_platformUsers.GetNumUsers(), 1) << "moved, not handed back";
    EXPECT_STREQ(person->GetDisplayName(), "Player 2");
    EXPECT_EQ(m_users.FindLocalUserByPlatformUser(person), Local(1));

    char name[32];
    EXPECT_TRUE(m_users.GetUserName(Local(1), name, sizeof(name)));
    // The number in angle brackets is counted from one: local slot 1 gives <2>.
    EXPECT_STREQ(name, "Player 2 <2>");

    // A user on hold is not bound.
    Local(2)->SetOnHold(true);
    m_users.AssignPlatformUser(person, Local(2));
    // The refusal comes before the old seat is cleared, so the person stays with Local(1) instead
    // of ending up without a seat.
    EXPECT_EQ(Local(1)->GetPlatformUser(), person);

    // Letting go hands the platform user back to its manager.
    Local(1)->ResetPlatformBinding();
    EXPECT_EQ(Local(1)->GetPlatformUser(), nullptr);
    EXPECT_EQ(m_platformUsers.GetNumUsers(), 0);
}

TEST_F(GameUserSeatsTest, ASecondMenuPadIsRefused)
{
    KyGameUser* user = Local(0);
    KyBaseGamePad* first = user->FindGamePad("menu");
    ASSERT_NE(first, nullptr);
    KyMenuGamePad* second = new KyMenuGamePad();
    EXPECT_FALSE(user->AddGamePad("menu", second));
    EXPECT_EQ(user->FindGamePad("menu"), first);
    // A count of 0 shows that the user took no reference to the refused pad, so the test has to
    // delete it itself.
    EXPECT_EQ(second->GetRefCount(), 0) << "the refused pad stays the caller's";
    delete second;
    EXPECT_EQ(Remote(0)->FindGamePad("menu"), nullptr) << "remote seats have no pads";
}

TEST_F(GameUserSeatsTest, ThePadLostTimeGrowsAndResetsOnReconnect)
{
    Local(0)->SetPlatformUser(m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]));
    struct Seen
    {
        std::vector<float> padLost;
        int deviceLost = 0;
    } seen;
    m_users.GetPadLostListeners().Add(
        [](void* self, KyGameUser*, float time) { static_cast<Seen*>(self)->padLost.push_back(time); }, &seen);
    m_users.GetDeviceLostListeners().Add([](void* self, KyGameUser*, float) { ++static_cast<Seen*>(self)->deviceLost; },
                                         &seen);
    // The person last played with the pad.
    m_machine.pads[0].m_state.m_buttons = 1;
    // The pad may take more than one update to register as the last input used. The loop stops as
    // soon as a type is set and gives up after three updates, and the assertion below then checks
    // the type.
    for (int i = 0; i < 3 && Local(0)->GetLastInputType() == 0; ++i)
        m_users.Update(0.1f);
    m_machine.pads[0].m_state.m_buttons = 0;
    ASSERT_EQ(Local(0)->GetLastInputType(), kInputTypePad);

    m_machine.pads[0].SetConnected(false);
    // The time is summed before the listeners are called: they get 0.5 after the first update and
    // 1.0 after the second.
    m_users.Update(0.5f);
    m_users.Update(0.5f);
    ASSERT_EQ(seen.padLost.size(), 2u);
    EXPECT_FLOAT_EQ(seen.padLost[0], 0.5f);
    EXPECT_FLOAT_EQ(seen.padLost[1], 1.0f);
    EXPECT_FLOAT_EQ(m_users.GetDeviceLostTime(0), 1.0f);
    EXPECT_EQ(seen.deviceLost, 0) << "the keyboard is still there";

    m_machine.pads[0].SetConnected(true);
    m_users.Update(0.5f);
    // Reconnecting sets the time back to zero without calling the listeners, so the count of calls
    // stays at two.
    EXPECT_EQ(m_users.GetDeviceLostTime(0), 0.0f);
    EXPECT_EQ(seen.padLost.size(), 2u);

    // Nothing connected at all: the device itself is lost.
    m_machine.pads[0].SetConnected(false);
    m_machine.keyboard.SetConnected(false);
    m_machine.mouse.SetConnected(false);
    m_users.Update(0.25f);
    EXPECT_EQ(seen.deviceLost, 1);
}

TEST_F(GameUserSeatsTest, TheAvatarPictureIsOwnedReplacedAndDeletedWithItsUser)
{
    std::vector<const PlatformTexture*> released;
    auto watch = [&released](PlatformTexture* texture) {
        texture->AddReleaseListener(&released,
                                    [&released](PlatformTexture* gone) { released.push_back(gone); });
        return texture;
    };
    PlatformTexture* first = watch(new PlatformTexture(4, 4));
    Local(0)->SetAvatarTexture(first);
    // Setting the same picture must do nothing. Releasing the old one before storing the new would
    // destroy the very picture being set.
    Local(0)->SetAvatarTexture(first);
    EXPECT_TRUE(released.empty()) << "setting the picture held keeps it";
    PlatformTexture* second = watch(new PlatformTexture(4, 4));
    Local(0)->SetAvatarTexture(second);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], first);
    EXPECT_EQ(Local(0)->GetAvatarTexture(), second);
    // Called here rather than left to TearDown, because the release listener writes to a vector
    // that lives only as long as this test body.
    m_users.ReleaseUsers();
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[1], second) << "the user takes its picture with it";
}

TEST_F(GameUserSeatsTest, OnHoldChangesAreRelayedAndTimed)
{
    std::vector<bool> changes;
    m_users.GetOnHoldListeners().Add(
        [](void* self, KyGameUser*, bool onHold) { static_cast<std::vector<bool>*>(self)->push_back(onHold); },
        &changes);
    Remote(1)->SetOnHold(true);
    // The flag is already set, so this call is no change and the listeners hear nothing: two
    // changes are recorded for three calls.
    Remote(1)->SetOnHold(true);
    m_users.Update(0.5f);
    EXPECT_FLOAT_EQ(Remote(1)->GetTimeOnHold(), 0.5f);
    Remote(1)->SetOnHold(false);
    EXPECT_EQ(Remote(1)->GetTimeOnHold(), 0.0f);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(GameUserSeatsTest, RemoteNamesComeFromTheNetworkPlayer)
{
    KyFakeNetPlayer remote(&m_sent, 2, false, false, "Remy");
    remote.m_localUserIndex = 1;
    char name[16];
    // Without a network player there is no name to give, and the buffer is set to an empty string
    // rather than left as it was.
    EXPECT_FALSE(m_users.GetUserName(Remote(0), name, sizeof(name)));
    EXPECT_STREQ(name, "");
    Seat(Remote(0), &remote, 3);
    EXPECT_TRUE(m_users.GetUserName(Remote(0), name, sizeof(name)));
    // The number is the player's local user index on its own machine plus one, here 1 + 1, and has
    // nothing to do with the session index 3.
    EXPECT_STREQ(name, "Remy <2>");
    Remote(0)->SetOnHold(true);
    EXPECT_FALSE(m_users.GetUserName(Remote(0), name, sizeof(name)));
    EXPECT_TRUE(KyGameUser::IsOnSameMachine(Local(0), Local(1)));
    EXPECT_FALSE(KyGameUser::IsOnSameMachine(Local(0), Remote(0)));
    EXPECT_FALSE(KyGameUser::IsOnSameMachine(Local(0), nullptr));
}
}  // namespace

namespace
{
// The users that take part, as game-user indices: online split by whether
// their network player is in the session yet (a remote player joins once its
// machine is attached); offline the seated local slots, and only for filter 1.
TEST_F(GameUserSeatsTest, TheUserSlotListSplitsTheSessionsUsersByWhetherTheyAreInItYet)
{
    struct Case
    {
        uint32_t filter;
        bool online;
        std::vector<int32_t> listed;
    };
    KyFakeNetPlayer local(&m_sent, 1, true);
    KyFakeNetPlayer joined(&m_sent, 2, false);
    KyFakeNetPlayer joining(&m_sent, 3, false);
    joining.m_inSession = false;
    // Online the filter is read as bits: 1 lists users in the session, 2 those still joining, and
    // 5 gives the same as 1 because its bit 0 is set. Offline the whole value must be 1, so 3
    // lists nobody.
    const Case cases[] = {
        {1, true, {0, 1}}, {2, true, {2}},  {3, true, {0, 1, 2}}, {0, true, {}},
        {5, true, {0, 1}}, {1, false, {0, 2}}, {2, false, {}},     {3, false, {}},
    };
    // Slots 0, 2 and 3 get a platform user and slot 1 gets none. Slot 3 is also leaving, which
    // leaves {0, 2} for the offline row.
    Local(0)->SetPlatformUser(m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]));
    Local(2)->SetPlatformUser(m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[1]));
    Local(3)->SetPlatformUser(m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[2]));
    Local(3)->m_leaving = true;
    for (const Case& c : cases)
    {
        if (c.online)
        {
            Seat(Local(0), &local, 0);
            Seat(Remote(0), &joined, 1);
            Seat(Remote(1), &joining, 2);
        }
        KyGameUserSlots::List list;
        list.count = 3;  // emptied first
        KyGameUserSlots::CollectUserSlots(m_users, list, c.filter);
        EXPECT_EQ(std::vector<int32_t>(list.indices, list.indices + list.count), c.listed)
            << "filter " << c.filter << " online " << c.online;
        // Unseats all three after each row, because a single network player left behind would make
        // the following offline rows run as online ones.
        for (KyGameUser* user : {Local(0), Remote(0), Remote(1)})
            Seat(user, nullptr, -1);
    }
    Local(3)->m_leaving = false;
}
}  // namespace
