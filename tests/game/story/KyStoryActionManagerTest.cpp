// The story action manager: root actions, trigger listeners, ride stacks,
// sound instances, the exit vote and the HUD switches.
#include "engine/input/KyGameUserBase.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "game/story/KyFlowStoryActions.h"
#include "game/story/KyStoryActionDataTypes.h"
#include "game/story/KyStoryActionManager.h"
#include "game/components/KyTriggerComponent.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Listener and vote times are checked in ticks of this length: 2.5 s is 150 ticks and 10 s is 600.
constexpr float kManagerFrame = 1.0f / 60.0f;

// A message value holding exactly type T.
template <class T>
KyAnyValue Val(const T& value)
{
    // The type is part of the value, so it has to be the one the receiver asks for. A string
    // literal would be deduced as a char array, which is why callers spell out Val<const char*>.
    KyAnyValue out;
    out.Assign<T>(value);
    return out;
}

// Messages reach the manager in two ways: Send hands one straight to HandleMessage and returns its
// code, while Install goes through the subscribers as the game's own messages do. What the manager
// sends out is caught by the recorder in m_requests and read back with Named, so a test compares
// the requests with what it put in.
class StoryManagerTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        // The recorder is in place before the manager is made, so nothing the manager sends can be
        // missed.
        m_requests = Recorder({"RequestStoryAction", "PushHidePlayerCompasses", "PopHidePlayerCompasses", "PushHideHud",
                               "SetCannotRideTimer"},
                              true);
        m_manager = std::make_unique<KyStoryActionManager>(&m_users, nullptr);
    }
    // The order matters. The manager goes first, while the users it was given by address and the
    // fixture it sends messages through still exist. The templates and users follow, and the base
    // fixture is torn down last.
    void TearDown() override
    {
        m_manager.reset();
        for (KyStoryAction* action : m_templates)
            delete action;
        // Looping by reference clears the slots themselves, so no pointer to a deleted user is
        // left in the array.
        for (KyGameUserBase*& user : m_users.m_users)
        {
            delete user;
            user = nullptr;
        }
        StoryFixture::TearDown();
    }
    KyStoryAction* Template(const std::string& xml)
    {
        // StartAction takes raw pointers, so the parsed action is released here and this list
        // becomes its owner until TearDown. A clone started from it has a life of its own.
        m_templates.push_back(Parse(xml).release());
        return m_templates.back();
    }
    int32_t Send(const char* name, KyAnyValue argument = KyAnyValue(), KyAnyValue result = KyAnyValue())
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.Argument() = argument;
        message.Result() = result;
        return m_manager->HandleMessage(message);
    }
    // Only the common fields are filled; a test sets onlyPlayers, enableActionEntity or
    // actionEntity itself before installing. A negative maxTime means no time limit, zero a
    // listener that never fires, and a positive value the seconds after which it fires by itself.
    KyStoryActionDataTypes::InstallStoryActionTriggerListenerData Listen(KyEntity* trigger, const char* action,
                                                                         float maxTime)
    {
        KyStoryActionDataTypes::InstallStoryActionTriggerListenerData data;
        data.triggerEntity = trigger->GetHandle();
        data.action = action;
        data.maxTime = maxTime;
        return data;
    }
    void Install(const KyStoryActionDataTypes::InstallStoryActionTriggerListenerData& data)
    {
        KyEntityMessage message(KyHash::Compute("InstallStoryActionTriggerListener"));
        // The message carries the address of the data, so the data has to live until the send
        // returns.
        message.SetArgument(&data);
        Mgr()->SendMsgToSubscribers(message);
    }
    // The enter message is sent by hand: nothing is moved and no overlap is needed, so a test can
    // repeat an enter without a leave in between.
    void Enter(KyEntity* trigger, KyEntity* other)
    {
        KyTriggerMessage::Send(trigger->GetHandle(), trigger->GetHandle(), other->GetHandle(),
                               KyTriggerMessage::kFlagEntered);
    }
    void Leave(KyEntity* trigger, KyEntity* other)
    {
        KyTriggerMessage::Send(trigger->GetHandle(), trigger->GetHandle(), other->GetHandle(),
                               KyTriggerMessage::kFlagLeft);
    }
    // The array index and the session player index must agree, since the vote tests pair user and
    // player by slot.
    void AddUser(int32_t slot)
    {
        m_users.m_users[slot] = new KyGameUserBase();
        m_users.m_users[slot]->SetSessionPlayerIndex(slot);
    }

    KyGameUserManagerBase m_users;
    std::unique_ptr<KyStoryActionManager> m_manager;
    std::vector<KyStoryAction*> m_templates;
    KyEntity* m_requests = nullptr;
};

TEST_F(StoryManagerTest, StartClonesTheFirstTemplateOfTheNameAndRemovesItWhenDone)
{
    // Two templates share the name "say" and the first in the list must win. Had the 9 s delay
    // been taken, "hello" would not be logged and the action would outlast the test.
    std::vector<KyStoryAction*> actions = {Template("<delay name='wait' value='0.05'/>"),
                                           Template("<debug name='say' text='hello'/>"),
                                           Template("<delay name='say' value='9'/>")};
    EXPECT_FALSE(m_manager->StartAction(actions, "nothing", KyEntityHandle()));
    EXPECT_FALSE(m_manager->StartAction(actions, "Say", KyEntityHandle())) << "names are case-sensitive";
    ASSERT_TRUE(m_manager->StartAction(actions, "say", KyEntityHandle()));
    ASSERT_TRUE(m_manager->StartAction(actions, "wait", KyEntityHandle()));
    // Starting a name that is already running is not refused: a second clone runs beside the
    // first, which makes three root actions in all.
    ASSERT_TRUE(m_manager->StartAction(actions, "wait", KyEntityHandle()));
    EXPECT_EQ(m_log.Count("Starting root action say"), 1);
    ASSERT_EQ(m_manager->GetRootActionCount(), 3u);
    EXPECT_NE(m_manager->GetRootAction(0), actions[1]) << "a clone runs, never the template";
    EXPECT_EQ(m_log.Count("hello"), 1);

    // The debug action was complete as soon as it started, but roots are taken off the list in
    // Tick, so it was still counted above.
    m_manager->Tick(kManagerFrame);
    EXPECT_EQ(m_log.Count("Removing root action say"), 1) << "done in its first tick";
    EXPECT_EQ(m_manager->GetRootActionCount(), 2u);
    EXPECT_TRUE(m_manager->AreStoryActionsActive());
    bool running = false;
    // The answer is written through the pointer passed as the result. The flag starts as false, so
    // a query that goes unanswered fails the check.
    Send("QueryAnyRootActionsRunning", Val<const char*>("wait"), Val<bool*>(&running));
    EXPECT_TRUE(running);
    // 0.05 s is 3 ticks and one has passed; five more leave room for rounding.
    for (int i = 0; i < 5; ++i)
        m_manager->Tick(kManagerFrame);
    EXPECT_EQ(m_manager->GetRootActionCount(), 0u);
    EXPECT_FALSE(m_manager->AreStoryActionsActive());
    EXPECT_EQ(m_log.Count("Removing root action wait"), 2);
}

TEST_F(StoryManagerTest, LevelTeardownEndsEveryRootActionAndARootDestroyedElsewhereLeavesTheList)
{
    // At 100 s neither clone can finish by itself, so the removals below must come from the level
    // message.
    std::vector<KyStoryAction*> actions = {Template("<delay name='long' value='100'/>")};
    m_manager->StartAction(actions, "long", KyEntityHandle());
    m_manager->StartAction(actions, "long", KyEntityHandle());
    EXPECT_EQ(Send("InformPreDestroyLevel"), kMsgResultHandled);
    EXPECT_EQ(m_log.Count("Removing all root actions"), 1);
    EXPECT_EQ(m_log.Count("Removing root action long"), 2);
    EXPECT_EQ(m_manager->GetRootActionCount(), 0u);

    // Teardown removed the clones, not the template, so the same name can be started again.
    m_manager->StartAction(actions, "long", KyEntityHandle());
    delete m_manager->GetRootAction(0);  // its destruction callback takes it off the list
    EXPECT_EQ(m_manager->GetRootActionCount(), 0u);
    EXPECT_EQ(Send("NotAStoryMessage"), kMsgResultNotHandled);
}

TEST_F(StoryManagerTest, TriggerListenersRequestTheirRootActionOnEnter)
{
    KyEntity* trigger = new KyEntity();  // no trigger component yet: one is made
    KyEntity* walker = new KyEntity();
    KyEntity* player = Player(1);
    // This listener does not enable the action entity, so its request carries handle index 0
    // instead of that of whoever entered.
    auto global = Listen(trigger, "Global", -1.0f);
    Install(global);
    auto players = Listen(trigger, "Players", -1.0f);
    players.onlyPlayers = 1;
    players.enableActionEntity = 1;
    Install(players);
    ASSERT_NE(KyTriggerComponent::Find(trigger), nullptr);
    // Two listeners on one trigger share a single registration with its component; the manager
    // sorts out which of them an enter concerns.
    EXPECT_EQ(KyTriggerComponent::Find(trigger)->GetListenerEntities().size(), 1u);

    // The walker is no player, so only "Global" answers the enter, and the leave requests nothing:
    // one request in all.
    Enter(trigger, walker);
    Leave(trigger, walker);
    auto requests = Named("RequestStoryAction");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "Global");
    EXPECT_EQ(requests[0].handle.GetIndex(), 0);

    // A player satisfies both listeners. They answer in the order they were installed, so the new
    // requests are "Global" at index 1 and "Players" at index 2.
    Enter(trigger, player);
    requests = Named("RequestStoryAction");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].text, "Players");
    EXPECT_EQ(requests[2].handle.GetIndex(), player->GetHandle().GetIndex());

    KyStoryActionDataTypes::UninstallStoryActionTriggerListenerData off;
    off.triggerEntity = trigger->GetHandle();
    off.action = "Global";
    EXPECT_EQ(Send("UninstallStoryActionTriggerListener", Val(&off)), kMsgResultHandled);
    // An uninstall looks for the trigger and the action name together; a name that was never
    // installed is just logged.
    off.action = "Never";
    Send("UninstallStoryActionTriggerListener", Val(&off));
    EXPECT_EQ(m_log.Count("Failed to uninstall trigger listener with trigger action 'Never'"), 1);
    // "Players" is still installed but ignores the walker, and "Global" is gone, so the count
    // stays at 3.
    Enter(trigger, walker);
    EXPECT_EQ(Named("RequestStoryAction").size(), 3u);
}

TEST_F(StoryManagerTest, AListenerForAnActionEntityHearsOnlyThatEntityAndCountsItAgainIfInside)
{
    KyEntity* trigger = new KyEntity();
    KyEntity* first = Player(0);
    KyEntity* second = Player(2);
    // This listener has no action entity and hears everyone, so it gives the trigger a listener
    // before the second player enters.
    Install(Listen(trigger, "Warm", -1.0f));
    Enter(trigger, second);  // standing inside before its own listener comes
    auto own = Listen(trigger, "Mine", -1.0f);
    own.actionEntity = second->GetHandle();
    // Installing a listener for someone already inside requests nothing yet. In order, the
    // requests are "Warm" for the second player, "Warm" for the first, then "Warm" and "Mine" when
    // the second enters again.
    Install(own);
    Enter(trigger, first);
    Enter(trigger, second);
    auto requests = Named("RequestStoryAction");
    ASSERT_EQ(requests.size(), 4u) << "the first player's enter reaches only the global listener";
    EXPECT_EQ(requests[1].text, "Warm");
    EXPECT_EQ(requests[2].text, "Warm");
    EXPECT_EQ(requests[3].text, "Mine");
    // The entity is passed on here although enableActionEntity was not set: a listener made for
    // one entity names it in its request.
    EXPECT_EQ(requests[3].handle.GetIndex(), second->GetHandle().GetIndex());
}

TEST_F(StoryManagerTest, TimedListenersFireOnceAndAZeroTimeNever)
{
    KyEntity* trigger = new KyEntity();
    KyEntity* walker = new KyEntity();
    Install(Listen(trigger, "Zero", 0.0f));
    Install(Listen(trigger, "Soon", 2.5f));
    Install(Listen(trigger, "Late", 2.5f));
    // The first enter fires "Soon" and "Late" and uses them up, so the second finds no one left to
    // answer. "Zero" stays silent both times.
    Enter(trigger, walker);
    Leave(trigger, walker);
    Enter(trigger, walker);
    auto requests = Named("RequestStoryAction");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "Soon");
    EXPECT_EQ(requests[1].text, "Late");
    KyEntity* otherTrigger = new KyEntity();
    Install(Listen(otherTrigger, "Expires", 2.5f));
    // 200 ticks are about 3.3 s, well past the 150 that 2.5 s needs. The total must be 3:
    // "Expires" fires once, and the two used listeners do not fire again when their time passes.
    for (int i = 0; i < 200; ++i)
        m_manager->Tick(kManagerFrame);
    requests = Named("RequestStoryAction");
    ASSERT_EQ(requests.size(), 3u) << "a listener whose time ran out fires once by itself";
    EXPECT_EQ(requests[2].text, "Expires");
}

TEST_F(StoryManagerTest, ARemovedTriggerDropsEveryListenerOfIt)
{
    KyEntity* trigger = new KyEntity();
    KyEntity* other = new KyEntity();
    // Two listeners of each kind stand next to each other, because removing one while walking the
    // list could skip its neighbor. "E" belongs to another trigger and must stay.
    Install(Listen(trigger, "A", -1.0f));
    Install(Listen(trigger, "B", -1.0f));
    Install(Listen(trigger, "C", 5.0f));
    Install(Listen(trigger, "D", 5.0f));
    Install(Listen(other, "E", -1.0f));
    // The listeners are gone as soon as the trigger is destroyed; no manager tick is needed.
    trigger->Destroy();
    EXPECT_EQ(m_manager->GetTriggerListeners().size(), 1u);
    EXPECT_TRUE(m_manager->GetTimedTriggerListeners().empty());
}

TEST_F(StoryManagerTest, EnableRideStacksKeepAPlayerOffRidesWhileTheTopIsFalse)
{
    KyEntity* player = Player(0);
    const KyEntityHandle handle = player->GetHandle();
    auto push = [&](bool value) {
        return Send("RequestPushEnableRide", Val(handle), Val(value));
    };
    // Two pushes and one pop leave a single false entry, so top is the index 0.
    push(false);
    push(false);
    EXPECT_EQ(Send("RequestPopEnableRide", Val(handle)), kMsgResultHandled);
    m_manager->Tick(kManagerFrame);
    EXPECT_EQ(Named("SetCannotRideTimer").size(), 0u) << "the timer goes to the player, not to subscribers";
    ASSERT_EQ(m_manager->GetEnableRideStacks().size(), 1u);
    EXPECT_EQ(m_manager->GetEnableRideStacks()[0].top, 0);
    EXPECT_EQ(Send("RequestClearEnableRide", Val(handle)), kMsgResultHandled);
    m_manager->Tick(kManagerFrame);
    EXPECT_TRUE(m_manager->GetEnableRideStacks().empty()) << "a cleared stack goes at the next tick";
    // With the stack's entry gone from the list there is nothing to pop, and the answer is "no
    // match". A stack that is still listed but empty logs an underflow instead, as the end of the
    // test shows.
    EXPECT_EQ(Send("RequestPopEnableRide", Val(handle)), kMsgResultNoMatch);

    // The ninth push is dropped and logged. Top is an index, so a full stack of eight stands at 7.
    for (int i = 0; i < 9; ++i)
        push(true);
    EXPECT_EQ(m_log.Count("Enable ride stack overflow (max 8 entries)"), 1);
    EXPECT_EQ(m_manager->GetEnableRideStacks()[0].top, 7);
    // No tick follows this clear. The push puts one entry on the player's stack, the first pop
    // takes it off, and the second finds the stack empty.
    Send("RequestClearEnableRide", Val(handle));
    Send("RequestPushEnableRide", Val(handle), Val(true));
    Send("RequestPopEnableRide", Val(handle));
    Send("RequestPopEnableRide", Val(handle));
    EXPECT_EQ(m_log.Count("Enable ride stack underflow"), 1);
}

TEST_F(StoryManagerTest, SoundInstancesAreFoundByNameAndDuplicatesRefused)
{
    KyStoryActionDataTypes::RegisterStoryActionSoundInstanceData data;
    data.instanceName = "music";
    data.sound.m_slot = 3;
    data.sound.m_serial = 9;
    Send("RegisterStoryActionSoundInstance", Val(&data));
    // The second registration under the same name is refused with a log line, and the first one
    // stays.
    Send("RegisterStoryActionSoundInstance", Val(&data));
    EXPECT_EQ(m_log.Count("Trying to register duplicate sound instance 'music'"), 1);
    KySoundPlayHandle found;
    Send("FindStoryActionSoundInstance", Val<const char*>("music"), Val(&found));
    EXPECT_EQ(found.m_slot, 3);
    Send("StopStoryActionSoundInstance", Val<const char*>("music"));
    // The same variable still holds slot 3 from the lookup before, so -1 shows that a failed
    // lookup writes an empty handle instead of leaving the old one.
    Send("FindStoryActionSoundInstance", Val<const char*>("music"), Val(&found));
    EXPECT_EQ(found.m_slot, -1);
    EXPECT_TRUE(m_manager->GetSoundInstances().empty());
}

TEST_F(StoryManagerTest, OneVoteOfThreeCountsDownThenForcesTheOthersOutThenEndsTheVote)
{
    // Three players with a user each make three possible votes. With one cast, the vote must go
    // through its countdown instead of ending at once.
    KyEntity* players[3] = {Player(0), Player(1), Player(2)};
    for (int32_t slot = 0; slot < 3; ++slot)
        AddUser(slot);
    const KyEntityHandle voter = players[0]->GetHandle();
    Send("SetExitVote", Val(&voter), Val(true));
    // The countdown is looked for after a tick, since the votes are weighed in the manager's Tick.
    // The full 10 s are still left at this point.
    m_manager->Tick(kManagerFrame);
    KyPlayerSetupTimerMenuItem* countdown = m_manager->GetExitCountdown();
    ASSERT_NE(countdown, nullptr);
    EXPECT_FLOAT_EQ(countdown->GetRemainingTime(), 10.0f);
    EXPECT_FALSE(countdown->IsVisible());
    float shownAt = -1.0f;
    int ticks = 0;
    // The countdown should run out after about 600 passes; the limit of 1000 stops the loop if it
    // never does.
    while (Named("RequestStoryAction").empty() && ticks < 1000)
    {
        countdown->Tick(kManagerFrame);  // the HUD layer ticks it in the game
        m_manager->Tick(kManagerFrame);
        ++ticks;
        // Only the first time at which the countdown is visible is kept. It appears with 5 s left,
        // give or take 0.05 s, which is three ticks.
        if (shownAt < 0.0f && countdown->IsVisible())
            shownAt = countdown->GetRemainingTime();
    }
    EXPECT_NEAR(shownAt, 5.0f, 0.05f);
    auto requests = Named("RequestStoryAction");
    // Only the two who did not vote are told to leave, in slot order; the voter gets no request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "ForcePlayerToExit");
    EXPECT_EQ(requests[0].handle.GetIndex(), players[1]->GetHandle().GetIndex());
    EXPECT_EQ(requests[1].handle.GetIndex(), players[2]->GetHandle().GetIndex());
    // A second wait of 10 s follows for the players to leave. After 599 ticks nothing may have
    // been sent, and by 602 it must have been, which leaves a little room for rounding around 600.
    for (int i = 0; i < 599; ++i)
        m_manager->Tick(kManagerFrame);
    EXPECT_EQ(Named("RequestStoryAction").size(), 2u);
    for (int i = 0; i < 3; ++i)
        m_manager->Tick(kManagerFrame);
    requests = Named("RequestStoryAction");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].text, "AllExitVotes");
    // The manager has let go of its countdown here, so the local pointer taken earlier must not be
    // used from this point on.
    EXPECT_EQ(m_manager->GetExitCountdown(), nullptr);
    m_manager->Tick(kManagerFrame);
    EXPECT_EQ(Named("RequestStoryAction").size(), 3u) << "a concluded vote stays quiet";
}

TEST_F(StoryManagerTest, EveryoneVotingEndsAtOnceAndHudSwitchesRelayOnlyChanges)
{
    // With a single player one vote is every vote, so the first tick ends it with "AllExitVotes"
    // and without a countdown.
    KyEntity* player = Player(0);
    AddUser(0);
    const KyEntityHandle voter = player->GetHandle();
    Send("SetExitVote", Val(&voter), Val(true));
    m_manager->Tick(kManagerFrame);
    ASSERT_EQ(Named("RequestStoryAction").size(), 1u);
    EXPECT_EQ(Named("RequestStoryAction")[0].text, "AllExitVotes");

    Send("EnableStoryActionPlayerCompasses", Val(false));
    // Repeating the same value sends nothing. Hiding and showing work as a push and a pop, so a
    // second push would need a second pop before the compasses came back.
    Send("EnableStoryActionPlayerCompasses", Val(false));
    EXPECT_EQ(Named("PushHidePlayerCompasses").size(), 1u);
    Send("EnableStoryActionPlayerCompasses", Val(true));
    EXPECT_EQ(Named("PopHidePlayerCompasses").size(), 1u);
    Send("SetStoryActionHudVisible", Val(false));
    // The first switch sends one hide. Once the level HUD reports that it is initialized, exactly
    // one more goes out although the wanted state is still hidden, so the total is 2.
    Send("InformLevelHudInitialized");
    Send("SetStoryActionHudVisible", Val(false));
    EXPECT_EQ(Named("PushHideHud").size(), 2u);
}
}  // namespace
