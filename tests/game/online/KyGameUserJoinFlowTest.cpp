// The join slot flows from a press to a bound user, and the prompts and
// choosers on the way.

#include <gtest/gtest.h>

#include "engine/core/KyUuid.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameUserJoinMonitorStates.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "tests/game/online/KyJoinMonitorTestSupport.h"
#include "tests/game/online/KySessionBaseTestSupport.h"

namespace
{
using KyJoinTest::FakeItem;
using KyJoinTest::JoinFixture;

// Drives KyGameUserJoinMonitor through whole joins, from a pad press to a bound user or a failure.
// Press and Step feed it input and time, and a test then answers whatever item, prompt or text
// entry the monitor asked m_host for. State gives the state a slot rests in after a tick; Entered
// gives the full sequence, including states passed within one tick. With the profile flow on, a
// save slot answered as empty leads through label, permadeath and difficulty, an occupied one
// straight to loading. Loads end when the test says so, through FinishLoad or m_load.
class KyGameUserJoinFlowTest : public JoinFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the listeners go on the monitor it leaves. A test that
        // builds its own m_monitor, as the online one does, gets no counts in m_idleEvents or
        // m_assigned.
        JoinFixture::SetUp();
        m_monitor->GetSlotIdleEvent().Add(&KyGameUserJoinFlowTest::Count, &m_idleEvents);
        m_monitor->GetUserAssignedEvent().Add(&KyGameUserJoinFlowTest::OnAssigned, this);
    }
    static void Count(void* counter) { ++*static_cast<int*>(counter); }
    static void OnAssigned(void* self, int32_t index, PlatformUser*)
    {
        static_cast<KyGameUserJoinFlowTest*>(self)->m_assigned.push_back(index);
    }
    // The newest item of a kind.
    FakeItem* ItemOf(KyJoinItemRequest::Kind kind)
    {
        // Searches from the back because a chooser can be opened again in one flow. With no match
        // the result is null, which Answer turns into a test failure.
        for (auto it = m_host->m_items.rbegin(); it != m_host->m_items.rend(); ++it)
            if ((*it)->m_request.m_kind == kind)
                return *it;
        return nullptr;
    }
    // Puts the player's choice on the item and runs two ticks. The empty flag says whether the
    // chosen save slot has no profile yet: true takes the new-profile path, false goes to
    // LoadProfile. Leaving a chooser destroys its item, so fetch it again with ItemOf after this
    // call. A failed ASSERT in here returns from this helper only; the calling test runs on.
    void Answer(FakeItem* item, int32_t result, int32_t choice, bool empty = true)
    {
        ASSERT_NE(item, nullptr);
        item->m_result = result;
        item->m_choice = choice;
        item->m_empty = empty;
        // The item's result is read in a tick; the change it asks for is made at the next update.
        Step(0.1f, 2);
    }
    void EnterLabel(const char* text)
    {
        ASSERT_FALSE(m_host->m_textInputs.empty());
        const KyJoinTextInputRequest& input = m_host->m_textInputs.back();
        input.m_entered(input.m_context, text);
        Step();
    }
    // The join button of the shared pad, pressed for one tick, opens the join prompt.
    void OpenJoinPrompt()
    {
        // Profile flow is switched on here, which is why an accepted prompt goes on to ChooseSlot.
        // The button is released before the second tick, so the press is held for one tick.
        m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
        m_monitor->SetJoinButtonEnabled(true);
        KyMenuGamePad& shared = m_menus->GetSharedPad();
        shared.UpdateFromDevices(0.5f, nullptr, 0);
        shared.GetAction(KyMenuGamePad::kJoinGame).m_pressed = true;
        Step();
        shared.GetAction(KyMenuGamePad::kJoinGame).m_pressed = false;
        Step();
    }
    // From a pad press to the label entry of a new profile in save slot 2.
    void JoinToLabel(KyInputDevice* device)
    {
        // The monitor must already be active with kModeProfileFlow, otherwise no chooser opens.
        // Save slot 2 counts from zero: its file is user3.dat and its default label ends in 3.
        Press(device);
        Step();
        ASSERT_EQ(State(0), "ChooseSlot");
        Answer(ItemOf(KyJoinItemRequest::kSaveSlotChooser), IKyJoinItem::kSlotSelected, 2);
        ASSERT_EQ(State(0), "SetNewProfileLabel");
    }

    int m_idleEvents = 0;
    std::vector<int32_t> m_assigned;
};

// Follows the answers to the end: permadeath 1 appears in the difficulty request and in the
// profile's mode, difficulty 2 in its category. They are given before the profile is loaded, so
// they have to be kept over the load and applied afterwards, as does the label.
TEST_F(KyGameUserJoinFlowTest, OfflineNewProfileFlowEndsWithABoundUser)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    JoinToLabel(&m_machine.pads[0]);
    EnterLabel("Ann");
    ASSERT_EQ(State(0), "ChoosePermadeath");
    Answer(ItemOf(KyJoinItemRequest::kPermadeathChooser), IKyJoinItem::kChoiceChosen, 1);
    ASSERT_EQ(State(0), "ChooseDifficulty");
    EXPECT_EQ(ItemOf(KyJoinItemRequest::kDifficultyChooser)->m_request.m_value, 1) << "the permadeath choice";
    Answer(ItemOf(KyJoinItemRequest::kDifficultyChooser), IKyJoinItem::kChoiceChosen, 2);
    ASSERT_EQ(State(0), "LoadProfile");
    EXPECT_EQ(m_profiles->m_loadRequests, std::vector<int32_t>{0});
    FinishLoad(0);
    Step(0.1f, 5);
    EXPECT_EQ(State(0), "Idle");
    // TryBypassChooseSlot and LoadGlobalUserPreferences appear here though State did not show them
    // at the stops above: they were entered and left between two checks.
    const std::vector<std::string> expected = {
        "AssignPlatformUserToGameUser", "TryBypassChooseSlot", "ChooseSlot",
        "LoadGlobalUserPreferences", "SetNewProfileLabel", "ChoosePermadeath", "ChooseDifficulty",
        "LoadProfile",   "WarnNewMission", "SucceedUserAssignment", "WaitWhileOnHold",
        "SyncRemoteProfile", "Idle"};
    EXPECT_EQ(Entered(), expected);
    KyGameUser* user = m_users.GetLocalGameUser(0);
    ASSERT_NE(user->GetPlatformUser(), nullptr);
    EXPECT_TRUE(user->GetPlatformUser()->HasInputDevice(&m_machine.pads[0]));
    ASSERT_NE(user->m_profile, nullptr);
    EXPECT_STREQ(user->m_profile->GetUserLabel(), "Ann");
    EXPECT_EQ(user->m_profile->m_permadeathMode, 1u);
    EXPECT_EQ(user->m_profile->GetDifficultyCategory(), 2u);
    EXPECT_EQ(m_profiles->m_fileNames[0], "user3.dat");
    EXPECT_EQ(m_profiles->m_heartsApplied, 1);
    EXPECT_EQ(m_assigned, std::vector<int32_t>{0});
    EXPECT_EQ(m_idleEvents, 1) << "the return to Idle raises the slot-idle event";
    EXPECT_TRUE(m_monitor->GetSlot(0).IsFree());
    EXPECT_EQ(m_monitor->FindDeviceSaveSlot(&m_machine.pads[0])->m_saveSlot, 2);
}

// Without kModeProfileFlow, ChooseSlot and LoadProfile are still entered but ask for nothing: no
// item, no load request. The label, permadeath and difficulty states are left out, and the user is
// bound all the same.
TEST_F(KyGameUserJoinFlowTest, WithoutProfileFlowNoChooserAndNoProfileLoad)
{
    m_monitor->Activate(0, 0);
    Press(&m_machine.pads[0]);
    Step(0.1f, 2);
    EXPECT_EQ(State(0), "Idle");
    const std::vector<std::string> expected = {
        "AssignPlatformUserToGameUser", "TryBypassChooseSlot", "ChooseSlot",
        "LoadGlobalUserPreferences", "LoadProfile", "WarnNewMission", "SucceedUserAssignment",
        "WaitWhileOnHold", "SyncRemoteProfile", "Idle"};
    EXPECT_EQ(Entered(), expected);
    EXPECT_TRUE(m_host->m_itemRequests.empty());
    EXPECT_TRUE(m_profiles->m_loadRequests.empty());
    EXPECT_NE(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr);
}

TEST_F(KyGameUserJoinFlowTest, OnlineJoinWaitsUntilTheSessionSeatsTheUser)
{
    KySessionBaseFakeNet net;
    net.m_state = 4;
    KySessionBaseRecorder session{&m_users};
    session.Initialize(&net);
    // The monitor takes its session when constructed, so the one from the fixture is replaced.
    // Host, profiles and clock were set on the old monitor and have to be set again.
    m_monitor = std::make_unique<KyGameUserJoinMonitor>(&m_game, &m_users, &session, nullptr, m_menus, nullptr);
    m_monitor->SetHost(m_host.get());
    m_monitor->SetProfiles(m_profiles.get());
    m_monitor->SetClock(&JoinFixture::Clock);
    m_monitor->Activate(0, 0);
    Press(&m_machine.pads[0]);
    Step(0.1f, 3);
    // SucceedUserAssignment has already been entered, but the slot waits here until the game user
    // has a network player.
    EXPECT_EQ(State(0), "WaitForPendingJoin");
    EXPECT_TRUE(m_monitor->HasPendingJoin(0));
    EXPECT_NE(std::find(net.m_calls.begin(), net.m_calls.end(), "add 0"), net.m_calls.end())
        << "the new local user is added to the network session";

    // The session seats the user's network player: the join completes.
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer player(&sent, 1, true, true);
    player.m_localUserIndex = 0;
    m_users.GetLocalGameUser(0)->SetNetworkPlayer(&player);
    Step(0.1f, 4);
    EXPECT_FALSE(m_monitor->HasPendingJoin(0));
    EXPECT_EQ(State(0), "Idle");
    const std::vector<std::string> tail = {"SucceedUserAssignment", "WaitForPendingJoin", "WaitWhileOnHold",
                                           "SyncRemoteProfile", "Idle"};
    const std::vector<std::string> entered = Entered();
    ASSERT_GE(entered.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(entered.end() - long(tail.size()), entered.end()), tail);
    // player, session and net are locals, while m_users and m_monitor belong to the fixture. The
    // user lets go of the player and the monitor is destroyed here, before those locals end.
    m_users.GetLocalGameUser(0)->SetNetworkPlayer(nullptr);
    m_monitor.reset();
}

TEST_F(KyGameUserJoinFlowTest, NoFreeGameUserFailsAndFreesTheSlot)
{
    // Four seats bound to people who have no profile yet: none counts as in
    // use, but none is free either.
    for (int32_t i = 0; i < 4; ++i)
        m_users.AssignPlatformUser(m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[i + 1]),
                                   m_users.GetLocalGameUser(i));
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    Press(&m_machine.pads[0]);
    Step();
    EXPECT_EQ(State(0), "Idle");
    EXPECT_TRUE(m_log.HasError("Default", "Failed to assign user to available game user"));
    EXPECT_TRUE(m_monitor->GetSlot(0).IsFree());
    // The count is 0 with all four seats bound, so it cannot tell whether a seat is free; the
    // assignment itself has to find that out.
    EXPECT_EQ(m_monitor->CountUsersInUse(), 0u);
}

TEST_F(KyGameUserJoinFlowTest, TwentySecondsOnHoldRemovesTheUser)
{
    // The warning prompt holds the flow while the user is put on hold.
    m_monitor->SetNewMissionWarningOverride([](void*, bool& warn) { warn = true; }, nullptr);
    m_monitor->Activate(0, 0);
    Press(&m_machine.pads[0]);
    Step();
    ASSERT_EQ(State(0), "WarnNewMission");
    KyGameUser* user = m_users.GetLocalGameUser(0);
    user->SetOnHold(true);
    FakeItem* prompt = ItemOf(KyJoinItemRequest::kPromptItem);
    ASSERT_NE(prompt, nullptr);
    // Answer 0 accepts the warning, 1 declines it. After accepting, the flow runs into
    // WaitWhileOnHold, since the user is already on hold.
    prompt->m_request.m_answer(prompt->m_request.m_context, 0);
    Step();
    ASSERT_EQ(State(0), "WaitWhileOnHold");
    // 19 one-second ticks stay below the 20-second limit; two more make 21 and pass it. The seat
    // then loses its platform user and a single notification is shown.
    Step(1.0f, 19);
    EXPECT_EQ(State(0), "WaitWhileOnHold");
    Step(1.0f, 2);
    EXPECT_EQ(State(0), "Idle");
    ASSERT_EQ(m_host->m_notifications.size(), 1u);
    EXPECT_EQ(m_host->m_notifications[0].m_title, "ksiNotifyLocalJoinFailed");
    EXPECT_EQ(user->GetPlatformUser(), nullptr) << "the user on hold is removed";
    user->SetOnHold(false);
}

TEST_F(KyGameUserJoinFlowTest, UserLeavingHoldGoesOnToSyncTheProfile)
{
    int syncs = 0;
    m_users.GetProfileSyncListeners().Add([](void* n, KyGameUser*) { ++*static_cast<int*>(n); }, &syncs);
    m_monitor->SetNewMissionWarningOverride([](void*, bool& warn) { warn = true; }, nullptr);
    m_monitor->Activate(0, 0);
    Press(&m_machine.pads[0]);
    Step();
    m_users.GetLocalGameUser(0)->SetOnHold(true);
    FakeItem* prompt = ItemOf(KyJoinItemRequest::kPromptItem);
    prompt->m_request.m_answer(prompt->m_request.m_context, 0);
    Step(1.0f, 5);
    EXPECT_EQ(State(0), "WaitWhileOnHold");
    // The hold ends after about 5 seconds, well before the limit at 20, so the flow goes on to
    // SyncRemoteProfile and the sync listener fires once.
    m_users.GetLocalGameUserIncludingOnHold(0)->SetOnHold(false);
    Step(0.1f, 2);
    EXPECT_EQ(State(0), "Idle");
    EXPECT_EQ(syncs, 1);
    EXPECT_NE(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr);
}

TEST_F(KyGameUserJoinFlowTest, FailedProfileLoadShowsTheErrorAndFreesTheUser)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    Press(&m_machine.pads[0]);
    Step();
    Answer(ItemOf(KyJoinItemRequest::kSaveSlotChooser), IKyJoinItem::kSlotSelected, 1, false);
    ASSERT_EQ(State(0), "LoadProfile");
    m_profiles->m_load[0] = -1;
    // The error handler shows its prompt; the slot waits until it is closed.
    m_menus->PushMenu("ErrorPromptMenu");
    m_host->Settle();
    Step(0.1f, 3);
    EXPECT_EQ(State(0), "ErrorLoadingProfile");
    ASSERT_EQ(m_host->m_errorKinds, std::vector<int32_t>{0});
    EXPECT_EQ(m_host->m_errorLines, (std::vector<std::string>{"ksiErrorFailedLoadProfile1", "ksiErrorFailedLoadProfile2"}));
    EXPECT_NE(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr);
    m_menus->PopMenu("ErrorPromptMenu");
    m_host->Settle();
    Step(0.1f, 2);
    EXPECT_EQ(State(0), "Idle");
    EXPECT_EQ(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr);
    EXPECT_EQ(m_profiles->m_cleared, std::vector<int32_t>{0});
}

// A profile file that did not parse: a new profile took its place. The error
// shows once, then the player goes on with that profile, without a second load.
TEST_F(KyGameUserJoinFlowTest, AProfileFileThatDidNotParseShowsTheErrorOnceAndPlaysTheNewProfile)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    Press(&m_machine.pads[0]);
    Step();
    Answer(ItemOf(KyJoinItemRequest::kSaveSlotChooser), IKyJoinItem::kSlotSelected, 1, false);
    ASSERT_EQ(State(0), "LoadProfile");
    FinishLoad(0);
    // The load itself succeeded; the damage shows in the save status alone. A failed load, -1 in
    // m_load, ends with the user removed, while this path keeps the user and the new profile.
    m_profiles->m_save[0] = KyGameUserProfileManager::kSaveStatusProfileDamaged;
    m_menus->PushMenu("ErrorPromptMenu");
    m_host->Settle();
    Step(0.1f, 3);
    EXPECT_EQ(State(0), "ErrorLoadingProfile");
    // Were the status still set, the second LoadProfile would find the same error and show it
    // again.
    EXPECT_EQ(m_profiles->m_save[0], 0) << "the error is cleared as it is shown";
    m_menus->PopMenu("ErrorPromptMenu");
    m_host->Settle();
    Step(0.1f, 6);
    EXPECT_EQ(State(0), "Idle");
    EXPECT_EQ(m_host->m_errorKinds, std::vector<int32_t>{0}) << "shown once";
    EXPECT_EQ(m_profiles->m_loadRequests, std::vector<int32_t>{0}) << "the file is not read again";
    EXPECT_TRUE(m_profiles->m_cleared.empty());
    ASSERT_NE(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr);
    ASSERT_NE(m_users.GetLocalGameUser(0)->m_profile, nullptr);
    EXPECT_EQ(m_assigned, std::vector<int32_t>{0});
    // LoadProfile is entered twice around the error, yet m_loadRequests holds one entry: the
    // second visit takes up the profile already in memory.
    const std::vector<std::string> expected = {
        "AssignPlatformUserToGameUser", "TryBypassChooseSlot", "ChooseSlot", "LoadGlobalUserPreferences",
        "LoadProfile", "ErrorLoadingProfile", "LoadProfile", "WarnNewMission", "SucceedUserAssignment",
        "WaitWhileOnHold", "SyncRemoteProfile", "Idle"};
    EXPECT_EQ(Entered(), expected);
}

TEST_F(KyGameUserJoinFlowTest, ProfileLoadVetoEndsTheFlow)
{
    // A false written through allow ends the join although the load succeeds, and the user bound
    // at the start loses the platform user.
    m_monitor->GetProfileLoadVetoEvent().Add([](void*, int32_t, bool* allow) { *allow = false; }, nullptr);
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    Press(&m_machine.pads[0]);
    Step();
    Answer(ItemOf(KyJoinItemRequest::kSaveSlotChooser), IKyJoinItem::kSlotSelected, 1, false);
    FinishLoad(0);
    Step(0.1f, 2);
    EXPECT_EQ(State(0), "Idle");
    EXPECT_EQ(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr);
}

// --- Prompts and choosers ---

TEST_F(KyGameUserJoinFlowTest, JoinPromptOpensOnceAndClosesWhenTheLastPadIsUnplugged)
{
    OpenJoinPrompt();
    EXPECT_EQ(State(0), "ChooseInputDevice");
    // All four idle slots see the button, as the join-requested test counts. Slot 0 opens the
    // prompt, and the menu on top keeps slots 1 to 3 from opening theirs.
    for (int32_t slot = 1; slot < 4; ++slot)
        EXPECT_EQ(State(slot), "Idle") << "\"PromptMenu\" is on top: no second prompt";
    ASSERT_EQ(m_host->m_prompts.size(), 1u);
    EXPECT_EQ(m_host->m_prompts[0].m_lines, (std::vector<std::string>{"ksiChooseInputDevicePrompt1", "ksiChooseInputDevicePrompt2"}));
    EXPECT_TRUE(m_host->m_anyDevice);
    EXPECT_TRUE(m_menus->IsMenuOnTop("PromptMenu"));

    // Pads were connected when the prompt opened, so a count of 0 means the last one was
    // unplugged. Closing the prompt also switches listening to any device off again.
    m_host->m_connectedPads = 0;
    Step(0.1f, 2);
    m_host->Settle();
    EXPECT_EQ(State(0), "Idle");
    EXPECT_FALSE(m_menus->IsMenuActive("PromptMenu"));
    EXPECT_FALSE(m_host->m_anyDevice);
}

TEST_F(KyGameUserJoinFlowTest, JoinPromptAcceptedJoinsTheDeviceThatAnswered)
{
    OpenJoinPrompt();
    ASSERT_EQ(m_host->m_prompts.size(), 1u);
    // The joining device is taken from the shared pad's last device, so it has to be set before
    // the answer is given.
    m_menus->GetSharedPad().SetLastDevice(&m_machine.pads[2]);
    m_host->m_prompts[0].m_request.m_answer(m_host->m_prompts[0].m_request.m_context, 0);
    Step();
    EXPECT_EQ(State(0), "ChooseSlot");
    EXPECT_EQ(m_monitor->GetSlot(0).m_device, &m_machine.pads[2]);
    EXPECT_EQ(m_monitor->GetSlot(0).m_gameUserIndex, 0);
}

// With no pad connected the join key still asks its question: that a second
// player needs a controller of his own, with only OK. The question stays
// until it is answered; the keyboard's answer seats nobody (the keyboard is
// its user's), a pad plugged in meanwhile answers it and joins, and that pad
// unplugged again closes it.
TEST_F(KyGameUserJoinFlowTest, JoinPromptWithoutAPadSaysASecondPlayerNeedsOneAndWaitsForItsAnswer)
{
    const std::vector<std::string> noPadLines = {"ksiPlayerStagingJoinNeedsPad1", "ksiPlayerStagingJoinNeedsPad2",
                                                 "ksiChooseInputDeviceNoPad"};
    struct Case
    {
        const char* name;
        KyInputDevice* answering;  // null: the pad plugged in comes and goes unanswered
        bool plugPad;
        const char* after;
    };
    const Case cases[] = {
        {"the keyboard's OK", &m_machine.keyboard, false, "Idle"},
        {"a pad plugged in and out again", nullptr, true, "Idle"},
        // (last: it seats the pad's person)
        {"a pad plugged in and pressed", &m_machine.pads[1], true, "ChooseSlot"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_host->m_connectedPads = 0;
        m_host->m_prompts.clear();
        OpenJoinPrompt();
        ASSERT_EQ(State(0), "ChooseInputDevice");
        ASSERT_EQ(m_host->m_prompts.size(), 1u);
        EXPECT_EQ(m_host->m_prompts[0].m_lines, noPadLines);
        EXPECT_EQ(m_host->m_prompts[0].m_request.m_layout[0], 0) << "OK only, no yes and no";
        // Two seconds with no pad do not close the question, whereas in the unplug test above a
        // count of 0 does. What closes it is a pad going away, not the lack of one.
        Step(0.5f, 4);
        m_host->Settle();
        EXPECT_EQ(State(0), "ChooseInputDevice") << "the question waits for its answer";
        EXPECT_TRUE(m_menus->IsMenuActive("PromptMenu"));
        if (c.plugPad)
        {
            // Plugging in a pad is not an answer: the state stays until the question is answered
            // or the pad is unplugged.
            m_host->m_connectedPads = 1;
            Step(0.1f, 2);
            EXPECT_EQ(State(0), "ChooseInputDevice");
        }
        if (c.answering != nullptr)
        {
            m_menus->GetSharedPad().SetLastDevice(c.answering);
            m_host->m_prompts[0].m_request.m_answer(m_host->m_prompts[0].m_request.m_context, 0);
            m_menus->PopMenu("PromptMenu");
        }
        else
            m_host->m_connectedPads = 0;
        Step(0.1f, 2);
        m_host->Settle();
        EXPECT_EQ(State(0), c.after);
        EXPECT_FALSE(m_menus->IsMenuActive("PromptMenu"));
        if (c.answering == &m_machine.keyboard)
        {
            EXPECT_EQ(m_monitor->GetSlot(0).m_device, nullptr) << "the keyboard is its user's";
        }
        if (std::string(c.after) != "Idle")
        {
            EXPECT_EQ(m_monitor->GetSlot(0).m_device, c.answering);
        }
        // Ends this row's listening so that the next row starts from Idle.
        m_monitor->StopListening(true);
        Step(0.1f, 2);
        m_host->Settle();
    }
}

// Activate is not called, so the button opens no prompt. A listener has to expect four calls for
// one press, one from each idle slot.
TEST_F(KyGameUserJoinFlowTest, InactiveMonitorJoinButtonOnlyRaisesJoinRequested)
{
    int requests = 0;
    m_monitor->SetJoinButtonEnabled(true);
    m_monitor->GetJoinRequestedEvent().Add(&KyGameUserJoinFlowTest::Count, &requests);
    KyMenuGamePad& shared = m_menus->GetSharedPad();
    shared.UpdateFromDevices(0.5f, nullptr, 0);
    shared.GetAction(KyMenuGamePad::kJoinGame).m_pressed = true;
    Step();
    EXPECT_EQ(requests, 4) << "each idle slot sees the press";
    EXPECT_TRUE(m_monitor->AreAllSlotsIdle());
    EXPECT_TRUE(m_host->m_prompts.empty());
}

TEST_F(KyGameUserJoinFlowTest, SaveSlotChooserOpensOnceOnTheTickThatCrossesTheDelay)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    m_monitor->SetSaveSlotMenuDelay(0.25f);
    s_now = 50;
    m_monitor->RememberDeviceSaveSlot(&m_machine.pads[0], 3);
    Press(&m_machine.pads[0]);
    Step(0.1f, 2);  // 0.1 s, 0.2 s in the chooser state
    ASSERT_EQ(State(0), "ChooseSlot");
    EXPECT_TRUE(m_host->m_itemRequests.empty());
    // The time in the state goes from 0.2 to 0.3 s. The opening hangs on crossing 0.25 s in that
    // tick, not on being past it, so the five later ticks open nothing more.
    Step(0.1f);  // crosses 0.25 s
    ASSERT_EQ(m_host->m_itemRequests.size(), 1u);
    Step(0.1f, 5);
    EXPECT_EQ(m_host->m_itemRequests.size(), 1u) << "opened once";
    FakeItem* chooser = ItemOf(KyJoinItemRequest::kSaveSlotChooser);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->m_preselected, 3) << "the device's last save slot";
    EXPECT_EQ(chooser->m_request.m_device, &m_machine.pads[0]);
    EXPECT_FALSE(chooser->m_request.m_allowSwitchUser);
    // The item glides to its panel: placed at once, then a fifth of the way.
    EXPECT_GT(chooser->m_moves, 2);
}

TEST_F(KyGameUserJoinFlowTest, CancelledSaveSlotChooserFreesTheUser)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    Press(&m_machine.pads[0]);
    Step();
    FakeItem* chooser = ItemOf(KyJoinItemRequest::kSaveSlotChooser);
    // Set before the answer, since the item is gone once the chooser is left. The cached states
    // are translated, not copied: 3 becomes 1, 4 becomes 3 and an untouched slot stays 0.
    chooser->m_slotStates[1] = 3;
    chooser->m_slotStates[5] = 4;
    Answer(chooser, IKyJoinItem::kSlotCanceled, 0);
    EXPECT_EQ(State(0), "Idle");
    EXPECT_EQ(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr);
    const uint64_t id = 0;
    const int32_t* cached = m_monitor->GetSaveSlotStates(id);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached[1], 1);
    EXPECT_EQ(cached[5], 3);
    EXPECT_EQ(cached[0], 0);
}

TEST_F(KyGameUserJoinFlowTest, CancellingTheLabelReturnsToTheSaveSlotChoice)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    JoinToLabel(&m_machine.pads[0]);
    m_monitor->SetSaveSlotClaimed(0, 2, true);
    ASSERT_TRUE(m_monitor->IsSaveSlotClaimed(0, 2));
    const KyJoinTextInputRequest input = m_host->m_textInputs.back();
    input.m_cancelled(input.m_context);
    Step();
    EXPECT_EQ(State(0), "ChooseSlot");
    EXPECT_FALSE(m_monitor->IsSaveSlotClaimed(0, 2)) << "the claim is given up";
    // Unlike a cancelled save slot chooser, which removes the user, this clears the profile and
    // leaves the person seated.
    EXPECT_EQ(m_profiles->m_cleared, std::vector<int32_t>{0});
    EXPECT_EQ(m_host->m_textListenersRemoved, 1);
    EXPECT_NE(m_users.GetLocalGameUser(0)->GetPlatformUser(), nullptr) << "the person stays to choose again";
}

TEST_F(KyGameUserJoinFlowTest, BackingOutKeepsTheEarlierChoices)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    JoinToLabel(&m_machine.pads[0]);
    EnterLabel("Bea");
    EXPECT_EQ(ItemOf(KyJoinItemRequest::kPermadeathChooser)->m_request.m_value, 1) << "the default permadeath choice";
    // Back from the permadeath chooser: the label entry shows the entered label.
    Answer(ItemOf(KyJoinItemRequest::kPermadeathChooser), IKyJoinItem::kChoiceBack, 0);
    ASSERT_EQ(State(0), "SetNewProfileLabel");
    EXPECT_EQ(m_host->m_defaultTexts.back(), "Bea");
    EnterLabel("Bea");
    // 0 differs from the default of 1 seen above, so finding 0 when the chooser is reopened shows
    // that the choice was kept.
    Answer(ItemOf(KyJoinItemRequest::kPermadeathChooser), IKyJoinItem::kChoiceChosen, 0);
    ASSERT_EQ(State(0), "ChooseDifficulty");
    // Back from the difficulty chooser: the permadeath chooser shows the choice made.
    Answer(ItemOf(KyJoinItemRequest::kDifficultyChooser), IKyJoinItem::kChoiceBack, 0);
    ASSERT_EQ(State(0), "ChoosePermadeath");
    EXPECT_EQ(ItemOf(KyJoinItemRequest::kPermadeathChooser)->m_request.m_value, 0);
    EXPECT_STREQ(ItemOf(KyJoinItemRequest::kPermadeathChooser)->m_request.m_label, "Bea");
    EXPECT_EQ(m_host->m_items.size(), 1u) << "each chooser is destroyed when left";
}

// With kModeTryBypassSlot the flow stops in TryBypassChooseSlot until the preferences reply
// arrives. A successful one settles the save slot, so no chooser or label entry is shown, and the
// profile gets permadeath 0, difficulty 1 and an empty label. Note that the permadeath chooser,
// when shown, starts at 1 instead.
TEST_F(KyGameUserJoinFlowTest, SkippedChoicesGivePermadeathZeroAndDifficultyOne)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow | KyGameUserJoinMonitor::kModeTryBypassSlot, 0);
    Press(&m_machine.pads[0]);
    Step();
    ASSERT_EQ(State(0), "TryBypassChooseSlot");
    ASSERT_EQ(m_profiles->m_saveSlotPreferenceRequests, std::vector<int32_t>{0});
    m_profiles->m_preferencesDone(m_profiles->m_preferencesContext, true, true, 0, 0);
    Step();
    ASSERT_EQ(State(0), "LoadProfile");
    EXPECT_TRUE(m_host->m_itemRequests.empty()) << "no chooser is shown";
    EXPECT_TRUE(m_host->m_textInputs.empty());
    FinishLoad(0);
    Step(0.1f, 5);
    EXPECT_EQ(State(0), "Idle");
    const KyGameUserProfile* profile = m_users.GetLocalGameUser(0)->m_profile;
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->m_permadeathMode, 0u);
    EXPECT_EQ(profile->GetDifficultyCategory(), 1u);
    EXPECT_STREQ(profile->GetUserLabel(), "");
    EXPECT_EQ(m_profiles->m_fileNames[0], "user1.dat");
}

TEST_F(KyGameUserJoinFlowTest, FailedSaveSlotPreferencesLoadOpensTheChooser)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow | KyGameUserJoinMonitor::kModeTryBypassSlot, 0);
    Press(&m_machine.pads[0]);
    Step();
    // The third argument is false here and true in the bypass that works. The failure does not end
    // the join; the player gets the usual save slot choice.
    m_profiles->m_preferencesDone(m_profiles->m_preferencesContext, true, false, 0, 4);
    Step();
    EXPECT_EQ(State(0), "ChooseSlot");
}

TEST_F(KyGameUserJoinFlowTest, TradeShowLabelIsPlayerAndTheSeatNumber)
{
    // This build mode skips both the save slot choice and the label entry, so the first stop is
    // ChoosePermadeath.
    KyGameManager::SetBuildMode(1);
    // Seats 0 to 2 are taken, so the joining user gets index 3 and the label, counting from one,
    // says 4. State(0) still applies, as join slots are numbered apart from game users.
    for (int32_t i = 0; i < 3; ++i)
        Seat(i, &m_machine.pads[i + 1]);
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    Press(&m_machine.pads[0]);
    Step();
    ASSERT_EQ(State(0), "ChoosePermadeath");
    EXPECT_STREQ(ItemOf(KyJoinItemRequest::kPermadeathChooser)->m_request.m_label, "player 4");
    // Backing out in this mode ends the flow.
    Answer(ItemOf(KyJoinItemRequest::kPermadeathChooser), IKyJoinItem::kChoiceBack, 0);
    EXPECT_EQ(State(0), "Idle");
    EXPECT_EQ(m_users.GetLocalGameUser(3)->GetPlatformUser(), nullptr);
}

TEST_F(KyGameUserJoinFlowTest, EnteredLabelIsCutToTwentyFourCharacters)
{
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    JoinToLabel(&m_machine.pads[0]);
    EXPECT_EQ(m_host->m_textInputs.back().m_maxLength, 24);
    // 23 letters and a two-byte character that would straddle the limit.
    EnterLabel("ABCDEFGHIJKLMNOPQRSTUVW\xC3\xA9XYZ");
    ASSERT_EQ(State(0), "ChoosePermadeath");
    EXPECT_STREQ(ItemOf(KyJoinItemRequest::kPermadeathChooser)->m_request.m_label, "ABCDEFGHIJKLMNOPQRSTUVW");
}

// The default label text takes the save slot number as an argument only when
// it has exactly one number conversion.
struct LabelFormatCase
{
    const char* text;
    const char* expected;
};

// A class of its own carries the parameter, so the plain tests of the base fixture run without
// one.
class KyGameUserJoinLabelTest : public KyGameUserJoinFlowTest, public testing::WithParamInterface<LabelFormatCase>
{
};

TEST_P(KyGameUserJoinLabelTest, DefaultLabelUsesTheSaveSlotNumber)
{
    m_host->m_texts["ksiDefaultUserLabel"] = GetParam().text;
    m_monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 0);
    JoinToLabel(&m_machine.pads[0]);
    EXPECT_EQ(m_host->m_defaultTexts.back(), GetParam().expected);
}

// Exactly one number conversion is filled in, as in "Slot %d!" giving "Slot 3!". With none, with
// two or with a %s, the text is kept as it stands and a space and the number are added, so no
// conversion is run without a fitting argument.
INSTANTIATE_TEST_SUITE_P(Formats, KyGameUserJoinLabelTest,
                         testing::Values(LabelFormatCase{"Player %u", "Player 3"},
                                         LabelFormatCase{"Slot %d!", "Slot 3!"},
                                         LabelFormatCase{"Player %s", "Player %s 3"},
                                         LabelFormatCase{"Player %u %u", "Player %u %u 3"},
                                         LabelFormatCase{"Player", "Player 3"}));

// Each row: whether the joining profile's run id is valid, and whether it is the host's.
struct WarnCase
{
    bool valid;
    // Looked at only when valid is true; otherwise the joining profile's id is left as it was.
    bool sameAsHost;
    bool warns;
};

class KyGameUserJoinWarnTest : public KyGameUserJoinFlowTest, public testing::WithParamInterface<WarnCase>
{
};

TEST_P(KyGameUserJoinWarnTest, NewMissionWarningOnlyForAnotherValidRun)
{
    const WarnCase& c = GetParam();
    // The host sits in seat 0, so the joining user will be number 1, and that user's profile is
    // put in place before the press. With mode 0 no load is requested that could replace it.
    KyGameUserProfile* host = Seat(0, &m_machine.pads[1])->m_profile;
    host->m_uuid.Create();
    KyGameUserProfile* joining = GiveProfile(1);
    if (c.valid)
    {
        if (c.sameAsHost)
            joining->m_uuid = host->m_uuid;
        else
            joining->m_uuid.Create();
    }
    m_monitor->Activate(0, 0);
    Press(&m_machine.pads[0]);
    Step();
    if (c.warns)
    {
        EXPECT_EQ(State(0), "WarnNewMission");
        FakeItem* prompt = ItemOf(KyJoinItemRequest::kPromptItem);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->m_request.m_lineCount, 4);
        // Declining lets the person choose another save slot.
        prompt->m_request.m_answer(prompt->m_request.m_context, 1);
        Step();
        EXPECT_EQ(State(0), "Idle") << "without the profile flow the choice passes straight through";
    }
    else
    {
        EXPECT_EQ(State(0), "Idle");
        EXPECT_TRUE(m_host->m_itemRequests.empty());
    }
}

// Row by row: no valid run id, the host's own run, and a different valid run. The last one alone
// warns.
INSTANTIATE_TEST_SUITE_P(Runs, KyGameUserJoinWarnTest,
                         testing::Values(WarnCase{false, false, false}, WarnCase{true, true, false},
                                         WarnCase{true, false, true}));
}  // namespace
