/*
 * Drives the join monitor with test devices, menus, prompts and profiles, from a first press to a
 * seated player or back to "Idle". A press alone can raise the join-started event, which the
 * fixture counts in m_joins, while the state machines of the slots move on in Step; tests that
 * look at a state therefore step first. Seat puts a player in place without the flow, and the
 * recorded prompts are answered by calling their stored callbacks. The later tests cover what must
 * hold when joins compete for slots and panels, time out, or lose their device.
 */
#include "game/profile/KyGameUserJoinMonitor.h"

#include <gtest/gtest.h>

#include "game/flow/KyGameManager.h"

#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "game/profile/KyGameUserJoinMonitorStates.h"
#include "tests/game/online/KyJoinMonitorTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
using KyJoinTest::JoinFixture;

// Adds an activated monitor and a join counter to the shared fixture. The counter is attached
// after Activate, so m_joins holds just the joins that the test itself starts.
class KyGameUserJoinMonitorTest : public JoinFixture
{
protected:
    void SetUp() override
    {
        JoinFixture::SetUp();
        m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
        m_joins = 0;
        m_monitor->GetJoinStartedEvent().Add(&KyGameUserJoinMonitorTest::CountJoin, &m_joins);
    }
    // The events take a plain function and a context pointer, so the counter travels as the
    // context. That lets the same function count slot-idle events in the first test.
    static void CountJoin(void* count) { ++*static_cast<int*>(count); }
    int m_joins = 0;
};

TEST_F(KyGameUserJoinMonitorTest, BuildsTwentyFourStatesPerSlotAndStartsIdleWithoutSlotIdleEvent)
{
    int idleEvents = 0;
    // This is a second monitor, separate from the activated one of the fixture. All its arguments
    // but the user list are null, so building the states and running one tick must work without
    // them.
    KyGameUserJoinMonitor fresh(nullptr, &m_users, nullptr, nullptr, nullptr, nullptr);
    fresh.GetSlotIdleEvent().Add(&KyGameUserJoinMonitorTest::CountJoin, &idleEvents);
    fresh.Tick(0.1f);
    const char* names[] = {"Idle", "SignIn", "ErrorChoseExistingUser", "ShowGuestWarning",
                           "AssignPlatformUserToGameUser", "TryBypassChooseSlot", "ChooseSlot",
                           "LoadGlobalUserPreferences", "LoadProfile", "WarnNewMission", "SucceedUserAssignment",
                           "ErrorLoadingProfile", "ErrorSavingProfile", "SetNewProfileLabel", "ChoosePermadeath",
                           "ChooseDifficulty", "WaitForPendingJoin", "ChooseInputDevice", "InvalidPlatformUser",
                           "SignInWithSecondaryController", "SyncRemoteProfile", "ErrorControllerAlreadyInUse",
                           "PromptSponsoredUser", "WaitWhileOnHold"};
    for (int32_t slot = 0; slot < KyGameUserJoinMonitor::kSlotCount; ++slot)
    {
        EXPECT_EQ(std::string(fresh.GetSlotStateName(slot)), "Idle");
        for (const char* name : names)
            EXPECT_NE(fresh.GetSlot(slot).m_stateMachine->FindState(name), nullptr) << name;
        // A panel index of -1 means that the slot has no panel.
        EXPECT_EQ(fresh.GetSlot(slot).m_panelIndex, -1);
    }
    // Guards the list itself: if a name were dropped from the array, the loop above would just
    // check fewer states and still pass.
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 24u);
    EXPECT_EQ(idleEvents, 0) << "the first entry of a new slot raises no slot-idle event";
}

// Each row: seats already playing, joining slots in use, remote users, multiple joins allowed.
struct JoinRoomCase
{
    int32_t playing;
    int32_t remote;
    bool multiple;
    // The expected result: whether one further press starts a join.
    bool joins;
};

class KyGameUserJoinMonitorRoomTest : public KyGameUserJoinMonitorTest,
                                      public testing::WithParamInterface<JoinRoomCase>
{
};

TEST_P(KyGameUserJoinMonitorRoomTest, PressJoinsOnlyWhenThereIsRoom)
{
    const JoinRoomCase& c = GetParam();
    std::vector<KyFakeSend> sent;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> players;
    for (int32_t i = 0; i < c.playing; ++i)
    {
        // Players take the pads from index 1 up, which leaves pads[0] unowned for the person who
        // presses below. With four playing, pads 1 to 4 are in use.
        KyGameUser* user = Seat(i, &m_machine.pads[i + 1]);
        if (c.remote > 0)
        {
            // Online every player has a network player and a session index.
            players.push_back(std::make_unique<KyFakeNetPlayer>(&sent, 1, true));
            user->SetNetworkPlayer(players.back().get());
            user->SetSessionPlayerIndex(i);
        }
    }
    for (int32_t i = 0; i < c.remote; ++i)
    {
        players.push_back(std::make_unique<KyFakeNetPlayer>(&sent, 2, false));
        m_users.GetRemoteGameUser(i)->SetNetworkPlayer(players.back().get());
        // Remote players continue the numbering after the local ones: with two playing and two
        // remote, the remote session indexes are 2 and 3.
        m_users.GetRemoteGameUser(i)->SetSessionPlayerIndex(c.playing + i);
    }
    m_monitor->SetAllowMultipleJoins(c.multiple);
    Press(&m_machine.pads[0]);
    EXPECT_EQ(m_joins, c.joins ? 1 : 0);
    // The fake network players belong to the local vector and die with it at the end of this test,
    // while the users live on in the fixture. The pointers must be cleared first, or the users
    // would keep dangling ones.
    for (int32_t i = 0; i < 4; ++i)
    {
        m_users.GetRemoteGameUser(i)->SetNetworkPlayer(nullptr);
        m_users.GetLocalGameUser(i)->SetNetworkPlayer(nullptr);
    }
}

// Local and remote players share four places: 3 + 0 and 2 + 1 leave one, 4 + 0 and 2 + 2 leave
// none. With multiple joins off the first person may still join, but one seated player is enough
// to turn the next away.
INSTANTIATE_TEST_SUITE_P(Rooms, KyGameUserJoinMonitorRoomTest,
                         testing::Values(JoinRoomCase{0, 0, true, true}, JoinRoomCase{3, 0, true, true},
                                         JoinRoomCase{4, 0, true, false}, JoinRoomCase{2, 2, true, false},
                                         JoinRoomCase{2, 1, true, true}, JoinRoomCase{1, 0, false, false},
                                         JoinRoomCase{0, 0, false, true}));

TEST_F(KyGameUserJoinMonitorTest, JoiningSlotsCountAsUsersInUse)
{
    // Nobody is seated beforehand, so the count of four comes entirely from people who entered
    // through a press. Each gets a tick before the next one presses.
    for (int32_t i = 0; i < 4; ++i)
    {
        Press(&m_machine.pads[i]);
        Step();
    }
    EXPECT_EQ(m_monitor->CountUsersInUse(), 4u);
    Press(&m_machine.pads[4]);
    EXPECT_EQ(m_joins, 4) << "a fifth person cannot join while four are joining";
}

TEST_F(KyGameUserJoinMonitorTest, PadPressInTheMenuPadsFirstTenthOfASecondDoesNothing)
{
    KyMenuGamePad young;
    // The menu pad's age is the sum of its update times: 0.05 s is below the limit of a tenth of a
    // second, and the later 0.1 s brings it to 0.15 s. The press is set by hand after each update,
    // so age is what differs between the two calls.
    young.UpdateFromDevices(0.05f, nullptr, 0);
    young.GetAction(KyMenuGamePad::kSelect).m_pressed = true;
    m_monitor->ProcessUnassignedInputDevice(&m_machine.pads[0], &young);
    EXPECT_EQ(m_joins, 0);
    young.UpdateFromDevices(0.1f, nullptr, 0);
    young.GetAction(KyMenuGamePad::kSelect).m_pressed = true;
    m_monitor->ProcessUnassignedInputDevice(&m_machine.pads[0], &young);
    EXPECT_EQ(m_joins, 1);
}

TEST_F(KyGameUserJoinMonitorTest, TheGamesVetoStopsJoinsWhileAPromptOrPauseMenuIsOnTop)
{
    m_monitor->GetInputVetoEvent().Add(&KyGameManager::CanJoinMonitorTakeInput, nullptr);
    for (const char* menu : {"PromptMenu", "PauseMenu", "TextInputMenu"})
    {
        m_menus->PushMenu(menu);
        ASSERT_TRUE(m_menus->IsMenuOnTop(menu));
        Press(&m_machine.pads[0]);
        EXPECT_EQ(m_joins, 0) << menu;
        m_menus->PopMenu(menu);
    }
    // This also shows that the three vetoed presses left nothing behind: pads[0] is still free to
    // start a join.
    Press(&m_machine.pads[0]);
    EXPECT_EQ(m_joins, 1) << "with no such menu on top the press joins";
    m_monitor->GetInputVetoEvent().Remove(&KyGameManager::CanJoinMonitorTakeInput, nullptr);
}

TEST_F(KyGameUserJoinMonitorTest, TheItemsNodeFollowsTheMenuCamera)
{
    Step();
    EXPECT_EQ(m_monitor->GetDisplayNode()->GetPosition().x, 0.0f) << "no menu camera: the origin";
    KyCameraOrthographic camera;
    camera.SetPosition(1000.0f, 500.0f);
    ASSERT_TRUE(m_menus->SetCamera(&camera));
    Step();
    float width = 0.0f;
    float height = 0.0f;
    KyCameraOrthographic::GetScreenSize(width, height);
    // The camera position is the middle of the screen and the node sits at its corner, so half the
    // screen size is taken off. If the width were 1280, x would be 1000 - 640 = 360.
    EXPECT_FLOAT_EQ(m_monitor->GetDisplayNode()->GetPosition().x, 1000.0f - width * 0.5f);
    EXPECT_FLOAT_EQ(m_monitor->GetDisplayNode()->GetPosition().y, 500.0f - height * 0.5f);
}

struct JoinKeyCase
{
    // A negative value stands for no key at all.
    int key;
    bool select;
    bool joins;
};

class KyGameUserJoinMonitorKeyTest : public KyGameUserJoinMonitorTest, public testing::WithParamInterface<JoinKeyCase>
{
};

TEST_P(KyGameUserJoinMonitorKeyTest, KeyboardJoinNeedsEnterKeyWithMenuSelect)
{
    const JoinKeyCase& c = GetParam();
    // The check also keeps -1 away from the cast, which would turn it into key 255.
    if (c.key >= 0)
        m_machine.keyboard.m_state.SetKey(uint8_t(c.key), true);
    m_sharedPad.GetAction(KyMenuGamePad::kSelect).m_pressed = c.select;
    m_monitor->ProcessUnassignedInputDevice(&m_machine.keyboard, &m_sharedPad);
    EXPECT_EQ(m_joins, c.joins ? 1 : 0);
}

// Both conditions are needed. Keys 13 and 108 join together with select, key 13 without select
// does not, and select with key 32 or with no key does not either.
INSTANTIATE_TEST_SUITE_P(Keys, KyGameUserJoinMonitorKeyTest,
                         testing::Values(JoinKeyCase{13, true, true}, JoinKeyCase{108, true, true},
                                         JoinKeyCase{13, false, false}, JoinKeyCase{32, true, false},
                                         JoinKeyCase{-1, true, false}));

TEST_F(KyGameUserJoinMonitorTest, MouseJoinsOnlyWhenAllowedOrForced)
{
    m_machine.mouse.m_state.SetButton(0, true);
    // The mouse is passed without a menu pad, so its click has to count on its own, with no select
    // action to back it.
    m_monitor->ProcessUnassignedInputDevice(&m_machine.mouse, nullptr);
    EXPECT_EQ(m_joins, 0) << "mouse join not allowed";
    m_monitor->SetAllowMouseJoin(true);
    // The button is let go before the next call, so allowing mouse joins is shown not to start one
    // by itself, nor to bring back the click refused earlier.
    m_machine.mouse.m_state.SetButton(0, false);
    m_monitor->ProcessUnassignedInputDevice(&m_machine.mouse, nullptr);
    EXPECT_EQ(m_joins, 0) << "no click";
    m_machine.mouse.m_state.SetButton(0, true);
    m_monitor->ProcessUnassignedInputDevice(&m_machine.mouse, nullptr);
    EXPECT_EQ(m_joins, 1);
    EXPECT_FALSE(m_monitor->JoinWithMouse()) << "no live mouse device in this test";
}

TEST_F(KyGameUserJoinMonitorTest, SecondDeviceOfAPlayingUserGoesToSecondaryControllerPrompt)
{
    Seat(0, &m_machine.pads[2]);  // the first person also holds the keyboard
    KyGameUser* user = Seat(1, &m_machine.pads[3]);
    // The person of user 1 now owns two devices, pads[3] to play on and pads[1] as a spare. A
    // press on the spare must not be taken for a newcomer, nor be ignored.
    user->GetPlatformUser()->AddInputDevice(&m_machine.pads[1]);
    Press(&m_machine.pads[1]);
    Step();
    EXPECT_EQ(State(0), "SignInWithSecondaryController");
    ASSERT_FALSE(m_host->m_prompts.empty());
    EXPECT_EQ(m_host->m_prompts.back().m_request.m_kind, 9);
    // The prompt belongs to the device that pressed, not to pads[3] on which the user plays.
    EXPECT_EQ(m_host->m_prompts.back().m_request.m_device, &m_machine.pads[1]);
    // Declining takes the device away from the person and ends the flow.
    m_host->m_prompts.back().m_request.m_answer(m_host->m_prompts.back().m_request.m_context, 1);
    Step();
    EXPECT_EQ(State(0), "Idle");
    EXPECT_FALSE(user->GetPlatformUser()->HasInputDevice(&m_machine.pads[1]));
    // Only the spare device is lost: the person stays bound to the same game user.
    EXPECT_EQ(m_users.FindLocalUserByPlatformUser(user->GetPlatformUser()), user);
}

// Accepting the second-controller prompt without a sponsor list sends the
// person to sign in, which this platform refuses at once: the flow ends in
// "Idle" and the player keeps playing on the first device.
TEST_F(KyGameUserJoinMonitorTest, SecondControllerSignInIsRefusedAtOnce)
{
    // With this off the host creates no list item, so "PromptSponsoredUser" has nothing to show
    // and passes on to "SignIn" within the same tick.
    m_host->m_itemsCreate = false;
    Seat(0, &m_machine.pads[2]);
    KyGameUser* user = Seat(1, &m_machine.pads[3]);
    user->GetPlatformUser()->AddInputDevice(&m_machine.pads[1]);
    Press(&m_machine.pads[1]);
    Step();
    ASSERT_EQ(State(0), "SignInWithSecondaryController");
    m_host->m_prompts.back().m_request.m_answer(m_host->m_prompts.back().m_request.m_context, 0);
    Step();
    EXPECT_EQ(State(0), "Idle");
    const std::vector<std::string> entered = Entered();
    // Must stop the test when it fails: size() is unsigned, so subtracting 3 from a shorter list
    // would wrap round and index far outside it.
    ASSERT_GE(entered.size(), 3u);
    // Counted from the end, because the states entered on the way to the prompt come first in the
    // list. The last entry is the return to "Idle".
    EXPECT_EQ(entered[entered.size() - 3], "PromptSponsoredUser");
    EXPECT_EQ(entered[entered.size() - 2], "SignIn");
    EXPECT_EQ(m_log.Errors(), 1) << ErrorLines();
    EXPECT_TRUE(m_monitor->GetSlot(0).IsFree());
    EXPECT_EQ(m_users.FindLocalUserByPlatformUser(user->GetPlatformUser()), user);
}

// A second person on a device of a playing one answers the second-controller
// prompt and picks a sponsor from the game's own list with that device.
class KyGameUserJoinSponsorTest : public KyGameUserJoinMonitorTest
{
protected:
    // Takes the flow up to the open sponsor list: two seated players, a press on the spare device
    // of the second, and answer 0, which accepts the prompt. The tests start by asserting
    // "PromptSponsoredUser", since they make no sense from another state.
    void SetUp() override
    {
        KyGameUserJoinMonitorTest::SetUp();
        Seat(0, &m_machine.pads[2]);
        m_sponsor = Seat(1, &m_machine.pads[3]);
        m_sponsor->GetPlatformUser()->AddInputDevice(&m_machine.pads[1]);
        Press(&m_machine.pads[1]);
        Step();
        EXPECT_EQ(State(0), "SignInWithSecondaryController");
        m_host->m_prompts.back().m_request.m_answer(m_host->m_prompts.back().m_request.m_context, 0);
        Step();
    }
    // Holds the pad's buttons for a tick, then lets go for a tick.
    void Tap(uint16_t buttons)
    {
        // The buttons are set in the device itself and take effect in the tick that follows.
        m_machine.pads[1].m_state.m_buttons = buttons;
        Step();
        m_machine.pads[1].m_state.m_buttons = 0;
        Step();
    }
    KyGameUser* m_sponsor = nullptr;
};

TEST_F(KyGameUserJoinSponsorTest, TheGuestPicksTheSecondPlayerAndJoinsOnThatDeviceAsAUserOfItsOwn)
{
    ASSERT_EQ(State(0), "PromptSponsoredUser");
    ASSERT_FALSE(m_host->m_itemRequests.empty());
    EXPECT_EQ(m_host->m_itemRequests.back().m_kind, KyJoinItemRequest::kSponsorChooser);
    // The device leaves the sponsor as soon as the list opens, before any choice is made.
    EXPECT_FALSE(m_sponsor->GetPlatformUser()->HasInputDevice(&m_machine.pads[1]))
        << "the playing person's menus do not take the guest's presses";
    Step(0.1f, 2);
    // Down moves from the first player to the second and the next tap confirms. The second entry
    // is local user 1, the seat of m_sponsor, which is the number the log line must name.
    Tap(kPadButtonDown);
    Tap(kPadButtonFaceBottom);
    EXPECT_EQ(m_log.Count("joins as a guest sponsored by local user 1"), 1) << ErrorLines();
    Step(0.1f, 3);
    EXPECT_FALSE(m_sponsor->GetPlatformUser()->HasInputDevice(&m_machine.pads[1]));
    PlatformUser* guest = m_platformUsers.FindUserByInputDevice(&m_machine.pads[1]);
    ASSERT_NE(guest, nullptr);
    // The device must end up with a platform user of its own. If it stayed with the sponsor's, the
    // lookup below would find the sponsor's game user instead of a new one.
    EXPECT_NE(guest, m_sponsor->GetPlatformUser());
    const KyGameUser* joined = m_users.FindLocalUserByPlatformUser(guest);
    ASSERT_NE(joined, nullptr) << "the guest takes a game user of its own";
    EXPECT_NE(joined, m_sponsor);
    EXPECT_EQ(m_users.FindLocalUserByPlatformUser(m_sponsor->GetPlatformUser()), m_sponsor);
}

TEST_F(KyGameUserJoinSponsorTest, BackFromTheListAsksTheSecondControllerQuestionAgain)
{
    ASSERT_EQ(State(0), "PromptSponsoredUser");
    // Remembered so that going back can be shown to raise a fresh prompt, not to rely on the one
    // already answered.
    const size_t prompts = m_host->m_prompts.size();
    Step(0.1f, 2);
    Tap(kPadButtonFaceRight);
    EXPECT_EQ(State(0), "SignInWithSecondaryController");
    EXPECT_EQ(m_host->m_prompts.size(), prompts + 1);
    EXPECT_EQ(m_log.Count("sponsored by"), 0);
    EXPECT_EQ(m_users.FindLocalUserByPlatformUser(m_sponsor->GetPlatformUser()), m_sponsor);
}

TEST_F(KyGameUserJoinMonitorTest, OneDeviceNeverHoldsTwoSlots)
{
    PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    ASSERT_NE(m_monitor->AddUserData(person, &m_machine.pads[0]), nullptr);
    // Device and person are each unique among the slots. This call repeats the device without a
    // person and the one below repeats the person with another device; both give null, and each
    // has its own log line.
    EXPECT_EQ(m_monitor->AddUserData(nullptr, &m_machine.pads[0]), nullptr);
    EXPECT_EQ(m_log.Count("A user data entry for input device"), 1);
    EXPECT_EQ(m_monitor->AddUserData(person, &m_machine.pads[1]), nullptr);
    EXPECT_EQ(m_log.Count("A user data entry for platform user"), 1);
}

TEST_F(KyGameUserJoinMonitorTest, TwoPressesInOneTickStartOneFlow)
{
    Press(&m_machine.pads[0]);
    // No tick runs between the two presses, so the first must claim its slot at once for the
    // second to find the device taken. The repeat is dropped without an error, and slot 1 stays
    // empty.
    Press(&m_machine.pads[0]);
    EXPECT_EQ(m_joins, 1);
    EXPECT_EQ(m_log.Errors(), 0) << ErrorLines();
    Step();
    EXPECT_EQ(m_monitor->GetSlot(1).m_device, nullptr);
    EXPECT_EQ(m_monitor->GetSlot(0).m_device, &m_machine.pads[0]);
}

// The invited user's name goes into the prompt as an argument; a localised
// line that does not take exactly one text is shown as it stands.
struct JoinFormatCase
{
    const char* text;
    const char* line;
};

class KyGameUserJoinMonitorInviteTest : public KyGameUserJoinMonitorTest,
                                        public testing::WithParamInterface<JoinFormatCase>
{
};

TEST_P(KyGameUserJoinMonitorInviteTest, RequiredUserSendsAnotherUserToInvalidPlatformUser)
{
    const JoinFormatCase& c = GetParam();
    m_host->m_texts["ksiInviteIncorrectUser1"] = c.text;
    PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    // The person already has a slot before pressing, so the join starts from an existing entry and
    // not from an unknown device.
    ASSERT_NE(m_monitor->AddUserData(person, &m_machine.pads[0]), nullptr);
    // The name contains format specifiers and must come out unchanged. Used as a format string, it
    // would make the formatter read arguments that were not passed, and %n would even write
    // through one.
    m_monitor->SetRequiredUser(77, "Eve %s%n%d");
    Press(&m_machine.pads[0]);
    Step();
    EXPECT_EQ(m_joins, 1);
    EXPECT_EQ(State(0), "InvalidPlatformUser");
    ASSERT_EQ(m_host->m_prompts.size(), 1u);
    EXPECT_EQ(m_host->m_prompts[0].m_request.m_kind, 5);
    ASSERT_EQ(m_host->m_prompts[0].m_lines.size(), 4u);
    // "Sign in as %s, please" takes exactly one text, so the name goes in its place. "Wrong user
    // %s %d" takes two arguments, so it stays unformatted and the name follows after a space. In
    // "100%% %s" the %% takes no argument, so the line still counts as having one text and becomes
    // "100% " and the name.
    EXPECT_EQ(m_host->m_prompts[0].m_lines[0], c.line);
    // The host has a text for the first key only, so this line shows its key.
    EXPECT_EQ(m_host->m_prompts[0].m_lines[1], "ksiInviteIncorrectUser2");
    // Any answer ends the flow.
    m_host->m_prompts[0].m_request.m_answer(m_host->m_prompts[0].m_request.m_context, 0);
    Step();
    EXPECT_EQ(State(0), "Idle");
}

// The invited user's name goes into the prompt as an argument; a localised
// line that does not take exactly one text is shown as it stands.
INSTANTIATE_TEST_SUITE_P(Formats, KyGameUserJoinMonitorInviteTest,
                         testing::Values(JoinFormatCase{"Sign in as %s, please", "Sign in as Eve %s%n%d, please"},
                                         JoinFormatCase{"Wrong user %s %d", "Wrong user %s %d Eve %s%n%d"},
                                         JoinFormatCase{"Wrong user %n", "Wrong user %n Eve %s%n%d"},
                                         JoinFormatCase{"No name here", "No name here Eve %s%n%d"},
                                         JoinFormatCase{"100%% %s", "100% Eve %s%n%d"}));

TEST_F(KyGameUserJoinMonitorTest, PendingSessionJoinIsDroppedAfterFifteenSeconds)
{
    KyGameUser* user = Seat(1, &m_machine.pads[0]);
    m_monitor->AddPendingJoin(1);
    // Fourteen ticks of one second keep the join pending and the fifteenth drops it, so the limit
    // is met at 15 s and not only after it.
    Step(1.0f, 14);
    EXPECT_TRUE(m_monitor->HasPendingJoin(1));
    EXPECT_TRUE(m_host->m_notifications.empty());
    Step(1.0f);
    EXPECT_FALSE(m_monitor->HasPendingJoin(1));
    ASSERT_EQ(m_host->m_notifications.size(), 1u);
    EXPECT_EQ(m_host->m_notifications[0].m_title, "ksiNotifyLocalJoinFailed");
    EXPECT_EQ(m_log.Count("Local user 1 was unsuccessful in joining the session (timeout)"), 1);
    EXPECT_EQ(user->GetPlatformUser(), nullptr) << "the user is removed";
    // Comparing the whole list shows that the profile of user 1 is cleared exactly once and no
    // other user's is.
    EXPECT_EQ(m_profiles->m_cleared, std::vector<int32_t>{1});
}

TEST_F(KyGameUserJoinMonitorTest, NinthDeviceReplacesTheOldestRemembered)
{
    KyOnlineTestDevice<KyGamePadInputDeviceData> devices[9];
    // The smallest time, 10, appears twice, at indexes 3 and 6, so the test also settles the tie:
    // index 3 goes and index 6 stays.
    const int64_t times[8] = {50, 20, 70, 10, 90, 30, 10, 60};
    for (int32_t i = 0; i < 8; ++i)
    {
        // The clock is set by hand before each call, because the time of remembering decides which
        // entry is the oldest.
        s_now = times[i];
        m_monitor->RememberDeviceSaveSlot(&devices[i], i);
    }
    s_now = 100;
    m_monitor->RememberDeviceSaveSlot(&devices[8], 5);
    EXPECT_EQ(m_monitor->GetDeviceSaveSlotCount(), 8);
    EXPECT_EQ(m_monitor->FindDeviceSaveSlot(&devices[3]), nullptr) << "the first of the two oldest goes";
    ASSERT_NE(m_monitor->FindDeviceSaveSlot(&devices[6]), nullptr);
    ASSERT_NE(m_monitor->FindDeviceSaveSlot(&devices[8]), nullptr);
    EXPECT_EQ(m_monitor->FindDeviceSaveSlot(&devices[8])->m_saveSlot, 5);
    // A remembered device is updated in place.
    m_monitor->RememberDeviceSaveSlot(&devices[0], 7);
    // The table is full at this point, so updating a known device must neither add an entry nor
    // push another one out.
    EXPECT_EQ(m_monitor->FindDeviceSaveSlot(&devices[0])->m_saveSlot, 7);
    EXPECT_EQ(m_monitor->GetDeviceSaveSlotCount(), 8);
}

TEST_F(KyGameUserJoinMonitorTest, BusySlotsKeepTheirPanelAndNewOnesTakeTheLowestFree)
{
    Seat(0, &m_machine.pads[3]);  // plays on panel 0
    m_monitor->SetSaveSlotMenuDelay(100.0f);  // the choosers stay open
    Press(&m_machine.pads[0]);
    Step(0.1f, 2);
    ASSERT_EQ(State(0), "ChooseSlot");
    const int32_t first = m_monitor->GetSlot(0).m_panelIndex;
    // Slot and panel numbers are separate: slot 0 gets panel 1, because the seated player holds
    // panel 0. The second joiner, in slot 1, then gets panel 2.
    EXPECT_EQ(first, 1);
    Press(&m_machine.pads[1]);
    Step(0.1f, 3);
    EXPECT_EQ(m_monitor->GetSlot(0).m_panelIndex, first) << "a busy slot keeps its panel";
    EXPECT_EQ(m_monitor->GetSlot(1).m_panelIndex, 2);
    EXPECT_FALSE(m_monitor->IsPanelIdle(2));
    EXPECT_TRUE(m_monitor->IsPanelIdle(3));
}

// Panels are 0-3: with all four taken by players, a joining slot gets none and
// waits instead of being placed on a panel that does not exist.
TEST_F(KyGameUserJoinMonitorTest, SlotWaitsWithoutPanelWhenAllFourAreTaken)
{
    // Seats three players on pads 1 to 3 and keeps pads[0] for the person who joins.
    for (int32_t i = 0; i < 3; ++i)
        Seat(i, &m_machine.pads[i + 1]);
    // The fourth seat shows a player without a profile yet (it counts for the panels only).
    m_users.GetLocalGameUser(3)->SetSessionPlayerIndex(3);
    // A person whose slot is idle presses while an invite names someone else.
    PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[0]);
    ASSERT_NE(m_monitor->AddUserData(person, &m_machine.pads[0]), nullptr);
    m_monitor->SetRequiredUser(77, "Invited");
    Press(&m_machine.pads[0]);
    Step(0.1f, 3);
    ASSERT_EQ(State(0), "InvalidPlatformUser");
    EXPECT_EQ(m_monitor->GetSlot(0).m_panelIndex, -1) << "no panel beyond 3 is given";
    // Gives panel 3 back. One tick is then enough for the waiting slot to receive it, so a slot
    // without a panel keeps trying while its state goes on.
    m_users.GetLocalGameUser(3)->SetSessionPlayerIndex(-1);
    Step();
    EXPECT_EQ(m_monitor->GetSlot(0).m_panelIndex, 3);
}

TEST_F(KyGameUserJoinMonitorTest, DeactivateRemovesJoiningUsersAndStopsListening)
{
    Press(&m_machine.pads[0]);
    Step();
    ASSERT_NE(m_monitor->GetSlot(0).m_gameUserIndex, -1);
    // Taken while the monitor is still listening and compared as differences later, because the
    // dispatcher is shared and may hold other receivers.
    const size_t taps = KyInputDispatcher::GetInstance()->GetReceiverCount(1);
    const size_t moves = KyInputDispatcher::GetInstance()->GetReceiverCount(8);
    m_monitor->Deactivate(true);
    // The slot returns to "Idle" and lets go of its user even though the monitor is already
    // inactive when this tick runs.
    Step();
    EXPECT_EQ(State(0), "Idle");
    EXPECT_EQ(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr);
    EXPECT_EQ(KyInputDispatcher::GetInstance()->GetReceiverCount(1), taps - 1);
    EXPECT_EQ(KyInputDispatcher::GetInstance()->GetReceiverCount(8), moves - 1);
    Press(&m_machine.pads[1]);
    EXPECT_EQ(m_joins, 1) << "an inactive monitor ignores devices";
}

// A device unplugged (destroyed) mid-flow ends that flow: the slot never keeps
// a pointer to a device that is gone, and the half-joined user is freed.
TEST_F(KyGameUserJoinMonitorTest, DeviceDestroyedMidFlowEndsInIdle)
{
    // Created on the heap, unlike the pads of the fixture, so that it can be destroyed in the
    // middle of the flow.
    auto pad = std::make_unique<KyOnlineTestDevice<KyGamePadInputDeviceData>>();
    Press(pad.get());
    Step(0.1f, 2);
    ASSERT_EQ(State(0), "ChooseSlot");
    KyGameUser* user = m_users.GetLocalGameUser(0);
    ASSERT_NE(user->GetPlatformUser(), nullptr);
    // The person is released and the pad destroyed with no tick in between, so the next tick finds
    // both gone at once.
    m_platformUsers.ReleaseUser(user->GetPlatformUser());
    pad.reset();
    Step();
    EXPECT_EQ(State(0), "Idle");
    EXPECT_TRUE(m_monitor->GetSlot(0).IsFree());
    EXPECT_EQ(m_monitor->GetSlot(0).m_gameUserIndex, -1);
    // The abandoned join must also stop counting as a user in use, or it would go on taking one of
    // the four places.
    EXPECT_EQ(m_monitor->CountUsersInUse(), 0u);
}

// Device events in any order end in "Idle" or a bound user: random presses,
// answers and unplugs on three devices never leave a slot that is busy
// without a device or person, nor a joining user without its slot.
TEST_F(KyGameUserJoinMonitorTest, DeviceEventsInAnyOrderEndIdleOrBound)
{
    // The fixed seed makes each run play the same sequence, so a failing round can be repeated.
    // The unsigned arithmetic wraps by definition, and each call returns 15 bits, 0 to 32767.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int32_t round = 0; round < 200; ++round)
    {
        // Half of the six values press a device. Value 3 ends the open item, 4 cancels the latest
        // text entry and 5 finishes the profile loads under way. When there is nothing to end, the
        // round just ticks.
        const uint32_t action = next() % 6;
        KyInputDevice* device = &m_machine.pads[next() % 3];
        if (action < 3)
            Press(device);
        else if (action == 3 && m_host->Item() != nullptr)
            m_host->Item()->m_result = next() % 2 == 0 ? IKyJoinItem::kSlotCanceled : IKyJoinItem::kSlotSelected;
        else if (action == 4 && !m_host->m_textInputs.empty())
            m_host->m_textInputs.back().m_cancelled(m_host->m_textInputs.back().m_context);
        else if (action == 5)
            for (int32_t user = 0; user < 4; ++user)
                if (m_profiles->m_load.count(user) != 0)
                    FinishLoad(user);
        Step(0.3f);
        for (int32_t slot = 0; slot < KyGameUserJoinMonitor::kSlotCount; ++slot)
        {
            const auto& data = m_monitor->GetSlot(slot);
            if (m_monitor->IsSlotBusy(slot))
            {
                // Checked in one direction only: a busy slot must have an owner, but an idle slot
                // may keep its device or person, as an entry made by AddUserData does before its
                // press.
                EXPECT_FALSE(data.IsFree()) << "round " << round << " slot " << slot << " " << State(slot);
            }
        }
    }
    // Let everything settle: every open chooser and label entry is cancelled,
    // every profile load finishes.
    for (int32_t i = 0; i < 20; ++i)
    {
        // Ending one step can open the next, such as a label entry after a chooser, so one pass is
        // not enough. Twenty passes of 0.3 s give the flows six seconds to run out.
        for (KyJoinTest::FakeItem* item : m_host->m_items)
            item->m_result = IKyJoinItem::kSlotCanceled;
        for (const KyJoinTextInputRequest& input : m_host->m_textInputs)
            input.m_cancelled(input.m_context);
        for (int32_t user = 0; user < 4; ++user)
            if (m_profiles->m_load.count(user) != 0)
                FinishLoad(user);
        Step(0.3f);
    }
    for (int32_t slot = 0; slot < KyGameUserJoinMonitor::kSlotCount; ++slot)
        EXPECT_EQ(State(slot), "Idle") << slot;
    for (int32_t i = 0; i < 4; ++i)
    {
        const KyGameUser* user = m_users.GetLocalGameUser(i);
        // Two endings are allowed for a local user: no person at all, or a person together with a
        // profile. A person without a profile would be a join that stopped halfway.
        if (user->GetPlatformUser() != nullptr)
        {
            EXPECT_NE(user->m_profile, nullptr) << "a bound user holds its profile";
        }
    }
}
}  // namespace
