/*
 * Drives a reminder component through messages and ticks and checks which prompt it picks, when
 * the prompt ends and whom it tells. The fixture gives it four seats of users with saved counts
 * and a second entity that records the messages it sends; results are read from those counts, the
 * recorded messages and the log. The first tests load no animation, so each prompt ends as soon as
 * it is tried, while the later ones play the shipped clips to their end. Network events are
 * checked on the host and on a peer. Tests that change settings call SetServices again before they
 * go on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/mission/hud/KyReminderUtilityComponent.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
using Reminder = KyReminderUtilityComponent;
constexpr uint32_t H(const char* name) { return KyHash::Compute(name); }

// A reminder on its own entity with four seats of users; no animation is
// loaded, so no prompt clip can be made.
class ReminderTest : public KyEntityTest::EntityFixture
{
protected:
    // The listener subscribes before the reminder exists, so it cannot miss a message sent while
    // the reminder starts up.
    void SetUp() override
    {
        EntityFixture::SetUp();
        for (int32_t i = 0; i < 4; ++i)
        {
            // The seats are only prepared here. A player takes part once Seat has put a pointer to
            // it into m_users.
            m_seats[i].SetHasPlatformUser(false);
            m_profiles[i].SetValid(true);
        }
        KyGameServices::Get().m_userManager = &m_users;
        m_listener = new KyEntity();
        auto* listener = new KyEntityTest::RecordingComponent("listener", 0);
        listener->m_onMessage = [this](KyEntityMessage& message) {
            m_heard.push_back(message.GetId());
            // The argument of this message is the hash of the command that follows the prompt, or
            // an empty hash if there is none. It is kept apart so that a test can look at the
            // latest one.
            if (message.GetId() == H("ReminderFinishedPlaying"))
                m_finishedHashes.push_back(message.GetArgument<KyHash>().GetValue());
            return kMsgResultHandled;
        };
        m_listener->AddComponent(listener);
        for (const char* name : {"ReminderFinishedPlaying", "IncomingBossDone", "ShouldShowHudMessage"})
            Mgr()->SubscribeToMsg(m_listener->GetHandle(), H(name));
        m_entity = new KyEntity();
        m_reminder = new Reminder();
        // The serial is the kind under which the component's network events travel; the network
        // test looks for 3.
        m_reminder->SetSerial(3);
        m_entity->AddComponent(m_reminder);
        m_entity->InitializeComponents();
        // Starts without a metrics manager, so no move counts as used in the mission until a test
        // hands one in.
        m_reminder->SetServices(m_settings, &m_users, nullptr);
    }
    void TearDown() override
    {
        m_entity->Destroy();
        EndFrame();
        // The services hold a pointer to m_users, a member of this fixture, so they are reset
        // before it goes away.
        KyGameServices::Get() = KyGameServices();
        EntityFixture::TearDown();
    }
    // A local (or remote) player in the seat, ready for every move.
    KyLifetimeStats& Seat(int32_t index, bool local = true)
    {
        // The profile keeps its counts between calls; only the "levels since" values are set here,
        // to 5. A test that wants a clean start assigns Stats(index) = {} afterwards.
        KyGameUserBase& user = m_seats[index];
        user.m_local = local;
        user.SetSessionPlayerIndex(index);
        user.m_profile = &m_profiles[index];
        // The manager gets a pointer to the seat, so setting the entry to null takes the player
        // out again.
        m_users.m_users[index] = &user;
        auto& stats = m_profiles[index].m_lifetimeStats.reminders;
        stats.levelsSinceReminder = 5;
        stats.levelsSinceRoll = stats.levelsSinceDig = stats.levelsSinceChargeShot = 5;
        return m_profiles[index].m_lifetimeStats;
    }
    KyLifetimeStats::tReminderStats& Stats(int32_t index) { return m_profiles[index].m_lifetimeStats.reminders; }
    void Send(const char* name)
    {
        KyEntityMessage message(H(name));
        m_reminder->HandleMessage(message);
    }
    // The result carries an input here: whether the screen is covered. A covered tick does not
    // move the trigger timer.
    void Tick(float dt = 1.0f / 60.0f, bool covered = false)
    {
        KyEntityMessage message(H("PostTick"));
        message.SetArgument<float>(dt);
        message.SetResult<bool>(covered);
        m_reminder->HandleMessage(message);
    }
    int Heard(const char* name) const
    {
        int n = 0;
        for (uint32_t id : m_heard)
            n += id == H(name) ? 1 : 0;
        return n;
    }
    // The log grows over the whole test, so where a line may have come up before, tests compare
    // counts taken before and after.
    bool Logged(const char* text) const { return m_log.Count(text) > 0; }

    KyReminderSettings m_settings;
    KyGameUserManagerBase m_users;
    KyGameUserBase m_seats[4];
    KyGameUserProfile m_profiles[4];
    KyEntity* m_listener = nullptr;
    KyEntity* m_entity = nullptr;
    Reminder* m_reminder = nullptr;
    std::vector<uint32_t> m_heard;
    std::vector<uint32_t> m_finishedHashes;
};

TEST_F(ReminderTest, RollComesBeforeDigBeforeTheChargedShot)
{
    // The chosen value is 0 for roll, 1 for dig, 2 for the charged shot and -1 for none. The last
    // row leaves out dig to show that roll still wins over the charged shot.
    const struct
    {
        bool roll, dig, charge;  // the move is due for the one player
        int32_t chosen;
    } cases[] = {{true, true, true, 0}, {false, true, true, 1}, {false, false, true, 2}, {false, false, false, -1},
                 {true, false, true, 0}};
    for (const auto& c : cases)
    {
        Seat(0);
        // Clears what Seat has just set and what the case before has counted, so that no limit or
        // wait carries over.
        Stats(0) = {};
        // One level since the last reminder is enough for the overall cooldown. For a single move,
        // 2 levels make it due and 1 does not.
        Stats(0).levelsSinceReminder = 1;
        Stats(0).levelsSinceRoll = c.roll ? 2 : 1;
        Stats(0).levelsSinceDig = c.dig ? 2 : 1;
        Stats(0).levelsSinceChargeShot = c.charge ? 2 : 1;
        EXPECT_EQ(m_reminder->ShowControlReminder(), c.chosen) << c.roll << c.dig << c.charge;
    }
}

TEST_F(ReminderTest, EveryPlayerMustBeDueAndARemotePlayerBlocksEveryMove)
{
    Seat(0);
    Seat(1);
    Stats(1).rollReminderCount = 2;  // the second player has seen the roll reminder enough
    // Roll is still open for the first player, but the second has reached its limit, so the choice
    // falls to dig for both. Dig is then counted for each player, and the roll that was passed
    // over is not counted.
    EXPECT_EQ(m_reminder->ShowControlReminder(), Reminder::kMoveDig);
    EXPECT_EQ(Stats(0).digReminderCount, 1);
    EXPECT_EQ(Stats(1).digReminderCount, 1);
    EXPECT_EQ(Stats(0).rollReminderCount, 0);

    Seat(2, false);
    // The remote player's counts are as good as those of the others; being remote is what blocks
    // the choice. A call that chooses nothing leaves the counts alone, so dig stays at 1.
    EXPECT_EQ(m_reminder->ShowControlReminder(), -1);
    EXPECT_EQ(Stats(0).digReminderCount, 1);

    m_users.m_users[2] = nullptr;
    // The second player is still at 5, but one player inside the cooldown holds the reminder back
    // for both.
    Stats(0).levelsSinceReminder = 0;  // within the overall cooldown
    EXPECT_EQ(m_reminder->ShowControlReminder(), -1);
}

TEST_F(ReminderTest, AMoveUsedInThisMissionIsNotReminded)
{
    KyMetricsManager metrics(&m_users);
    m_reminder->SetServices(m_settings, &m_users, &metrics);
    Seat(0);
    Seat(1);
    ASSERT_NE(metrics.GetPlayerStats(1), nullptr);
    // One roll by one of the two players is enough to drop the roll reminder, although it is due
    // for both, so dig comes next.
    metrics.GetPlayerStats(1)->rolls = 1;
    EXPECT_EQ(m_reminder->ShowControlReminder(), Reminder::kMoveDig);
}

TEST_F(ReminderTest, EveryFewRemindersOfAMoveItWaitsAndACountBelowOneNeverWaits)
{
    // The first number is how many reminders of a move pass before it has to wait, the second the
    // wait expected then. With 2 the first reminder starts no wait and the second starts one of 5;
    // with 1 the first already does; 0 and -3 never do.
    const struct
    {
        int32_t every;
        int32_t cooldownAfterSecond;
    } cases[] = {{2, 5}, {0, 0}, {-3, 0}, {1, 5}};
    for (const auto& c : cases)
    {
        m_settings.perItemCooldownCount = c.every;
        m_settings.perItemCooldown = 5;
        // High enough that the limit per move does not end the series before the wait is seen.
        m_settings.maxPerItem = 10;
        m_reminder->SetServices(m_settings, &m_users, nullptr);
        Seat(0);
        Stats(0) = {};
        // Only roll gets its levels. Dig and the charged shot stay at 0 and are not due, so a
        // skipped roll shows as -1 and not as another move.
        Stats(0).levelsSinceReminder = Stats(0).levelsSinceRoll = 5;
        EXPECT_EQ(m_reminder->ShowControlReminder(), Reminder::kMoveRoll);
        // With a count of 1 the wait has begun after the first reminder, so a second one would be
        // refused.
        if (c.every != 1)
        {
            EXPECT_EQ(Stats(0).reminderCooldowns[0], 0) << c.every;
            EXPECT_EQ(m_reminder->ShowControlReminder(), Reminder::kMoveRoll);
        }
        EXPECT_EQ(Stats(0).reminderCooldowns[0], c.cooldownAfterSecond) << c.every;
        // A waiting move is skipped, and each choice counts its wait down.
        EXPECT_EQ(m_reminder->ShowControlReminder(), c.cooldownAfterSecond > 0 ? -1 : 0);
        if (c.cooldownAfterSecond > 0)
        {
            // The call that skipped the move has also taken one off its wait, from 5 to 4.
            EXPECT_EQ(Stats(0).reminderCooldowns[0], c.cooldownAfterSecond - 1);
        }
    }
}

TEST_F(ReminderTest, AClipThatCannotBeMadeEndsThePromptAndTellsTheBossAndTheListeners)
{
    // Without animation the clip cannot be made, so the prompt begins and ends within this call
    // and the listeners hear of it at once.
    m_reminder->LocalShowTheGeneralClip(false, false);
    EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindNone);
    EXPECT_EQ(Heard("ReminderFinishedPlaying"), 1);
    EXPECT_EQ(Heard("IncomingBossDone"), 0);  // no boss was waiting

    // A boss preview that waits for the clip.
    KyLevelModifier preview;
    preview.statId = H("enablebosspreview");
    preview.instanceName = "boss";
    KyEntityMessage apply(H("ApplyLevelModifier"));
    apply.SetArgument<const KyLevelModifier*>(&preview);
    // True applies the modifier and false takes it back. The argument is typed as a pointer to
    // const, and a reader has to ask for that same type.
    apply.SetResult<bool>(true);
    m_reminder->HandleMessage(apply);
    Send("PreviewBossIncoming");
    // The message only notes the wish; the clip is tried in the next tick.
    EXPECT_TRUE(m_reminder->IsBossIncomingPending());
    Tick();
    EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindNone);
    // The boss waits for this message, so it has to come even though there was no clip to play.
    EXPECT_EQ(Heard("IncomingBossDone"), 1);
    EXPECT_FALSE(m_reminder->IsBossIncomingPending());
    EXPECT_EQ(Heard("ReminderFinishedPlaying"), 2);
    // A boss preview is followed by no command, so the hash is the empty one.
    EXPECT_EQ(m_finishedHashes.back(), KyHash().GetValue());

    // A retreat says so, and later prompts are not refused.
    m_reminder->LocalShowTheGeneralClip(false, true);
    EXPECT_EQ(m_finishedHashes.back(), H("TheGeneralCommandBossRetreat"));
    m_reminder->LocalShowDestroyPropReminder(true);
    EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindNone);
    // The failed prompts left the kind at none. Had one stayed set, the later prompts would have
    // been refused with this line.
    EXPECT_FALSE(Logged("Reminder is already active"));
}

TEST_F(ReminderTest, TheControlReminderComesAtTheTriggerTimeOnlyWhileNotPaused)
{
    m_settings.triggerTime = 0.5f;
    m_reminder->SetServices(m_settings, &m_users, nullptr);
    Seat(0);
    KyLevelModifier pause;
    pause.statId = H("pauseremindertime");
    KyEntityMessage apply(H("ApplyLevelModifier"));
    apply.SetArgument<const KyLevelModifier*>(&pause);
    apply.SetResult<bool>(true);
    m_reminder->HandleMessage(apply);
    Send("LevelStart");
    Tick(0.3f);
    // The 0.3 seconds passed during the pause, so none of it counts.
    EXPECT_EQ(m_reminder->GetTriggerTimer(), 0.0f);
    apply.SetResult<bool>(false);
    m_reminder->HandleMessage(apply);
    // Pauses are counted, and taking back the only one brings the count to 0, which lets the time
    // run.
    EXPECT_EQ(m_reminder->GetPauseCount(), 0);
    Tick(0.3f);
    Tick(0.1f, true);  // covered: nothing moves
    EXPECT_TRUE(m_reminder->IsWaitingForTrigger());
    EXPECT_EQ(Stats(0).rollReminderCount, 0);
    // 0.3 before the covered tick and 0.3 now make 0.6, past the trigger time of 0.5. The covered
    // 0.1 adds nothing.
    Tick(0.3f);
    EXPECT_FALSE(m_reminder->IsWaitingForTrigger());
    // The reminder is counted when it is chosen, although no clip could be made for it here.
    EXPECT_EQ(Stats(0).rollReminderCount, 1);
    EXPECT_EQ(m_profiles[0].m_lifetimeStats.reminders.reminderShown, 1);

    // Disabled for good.
    Send("RequestDisableReminder");
    Send("LevelStart");
    Tick(1.0f);
    // A tick of 1.0 is twice the trigger time and would have set the reminder off had it not been
    // disabled.
    EXPECT_TRUE(m_reminder->IsWaitingForTrigger());
}

TEST_F(ReminderTest, TheHostSendsGeneralClipsAndDestroyPropRemindersAndPeersPlayThemBack)
{
    KyFakeNetChannel channel;
    // The user manager makes this side the host until m_host is cleared below. The general is
    // asked for here and again by the retreat message before the tick runs.
    Send("ShowTheGeneral");
    KyEntityMessage retreat(H("ShowRetreatGeneral"));
    retreat.SetArgument<bool>(true);
    m_reminder->HandleMessage(retreat);
    EXPECT_TRUE(retreat.HasFlag(KyEntityMessage::kFlagHandled));
    EXPECT_TRUE(Logged("Show retreat general isSad=1"));
    KyEntityMessage show(H("ShowDestroyPropReminder"));
    show.SetArgument<bool>(true);
    m_reminder->HandleMessage(show);
    Tick();
    // Two requests in one tick are served once, with the last one's values.
    ASSERT_EQ(channel.m_sent.size(), 2u);
    EXPECT_EQ(channel.m_sent[0].kind, 3);
    // A general clip is sent as type 0, then sad and retreat as one byte each. The destroy-prop
    // reminder is type 1 followed by its show flag.
    EXPECT_EQ(channel.m_sent[0].body, (std::vector<uint8_t>{0, 1, 1}));
    EXPECT_EQ(channel.m_sent[1].body, (std::vector<uint8_t>{1, 1}));
    EXPECT_TRUE(Logged("Showing general clip isSad=1 retreat=1"));

    // A peer sends nothing, drops its own destroy-prop requests and plays the
    // host's events back, eight a tick without losing the rest.
    channel.m_sent.clear();
    m_users.m_host = false;
    m_reminder->HandleMessage(show);
    Tick();
    EXPECT_TRUE(channel.m_sent.empty());
    // The host's part has already logged this line, so only the difference counts.
    const int before = m_log.Count("Playing general clip");
    for (uint32_t i = 0; i < 10; ++i)
        channel.Store(5 + i, 3, {0, 0, uint8_t(i == 9 ? 1 : 0)});
    channel.Store(15, 3, {7, 1});  // an unknown event
    // Makes all stored frames due at once: ten general clips in frames 5 to 14 and the unknown
    // event in 15.
    channel.m_playback = 15;
    Tick();
    // The first tick plays frames 5 to 12. The second plays 13 and 14, and the event of type 7
    // adds no line.
    EXPECT_EQ(m_log.Count("Playing general clip") - before, 8);
    Tick();
    EXPECT_EQ(m_log.Count("Playing general clip") - before, 10);
    // Only the tenth event has the retreat flag set, so this line shows that the reading got to
    // the last clip.
    EXPECT_TRUE(Logged("Playing general clip isSad=0 retreat=1"));
    EXPECT_TRUE(channel.m_sent.empty());
}
}  // namespace

namespace
{
// The same with the shipped prompt clips (data/anim/reminder) loaded.
class ReminderClipTest : public ReminderTest
{
protected:
    // The clips are loaded before the base fixture makes the reminder, so they are there when it
    // starts up.
    void SetUp() override
    {
        KyLevelHudTest::LoadHudAnimation(false);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/reminder", "reminder");
        ReminderTest::SetUp();
    }
    // Goes the other way round: the reminder is destroyed before the animation its clip came from
    // is released.
    void TearDown() override
    {
        ReminderTest::TearDown();
        KyLevelHudTest::ReleaseHudAnimation();
        KyFlashObjectAllocator::DestroyInstance();
    }
    // Runs the shown clip to its last frame and on until it is removed.
    void PlayToTheEnd()
    {
        // A failed assertion leaves only this helper and not the test that called it, so the
        // checks after the call still run.
        KyMovieClipObject* clip = m_reminder->GetClip();
        ASSERT_NE(clip, nullptr);
        clip->GotoAndPlay(clip->GetFrameCount());
        Tick();
        Tick();
    }
};

TEST_F(ReminderClipTest, EveryPromptClipShipsWithItsAnchors)
{
    for (const char* name :
         {"hud.reminder", "hud.reminder.boss", "hud.reminder.boss.retreat", "hud.reminder2.mutationtank.ALT"})
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(name)) << name;
    Seat(0);
    ASSERT_EQ(m_reminder->ShowControlReminder(), Reminder::kMoveRoll);
    ASSERT_NE(m_reminder->GetClip(), nullptr);
    // The anchors are children of the speech bubble and not of the prompt clip itself, so the
    // bubble has to be found first.
    const KyMovieClipRef bubble = m_reminder->GetClip()->FindDescendantBySecondName("hud.reminder.speechbub");
    ASSERT_TRUE(bubble.IsValid());
    for (const char* anchor : {"line1", "line2", "holdleft", "holdright", "button"})
        EXPECT_TRUE(bubble.GetChild(anchor).IsValid()) << anchor;
    // The roll's texts and the dodge button's glyph sit at the bubble's anchors.
    ASSERT_NE(m_reminder->GetLabel(0), nullptr);
    ASSERT_NE(m_reminder->GetButton(), nullptr);
    // The labels and the button exist already; their visibility and places are checked after a
    // tick.
    Tick();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(m_reminder->GetLabel(i)->IsVisible()) << i;
    EXPECT_TRUE(m_reminder->GetButton()->IsVisible());
    // Labels 2 and 3 are a left and a right one, so their order along x must hold.
    EXPECT_LT(m_reminder->GetLabel(2)->GetPosition().x, m_reminder->GetLabel(3)->GetPosition().x);
    PlayToTheEnd();
    EXPECT_EQ(m_reminder->GetLabel(0), nullptr);
    EXPECT_EQ(m_reminder->GetButton(), nullptr);
    EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindNone);
}

// Each of the general's clips (ahead of a boss, over the players his ambush
// beat, calling his retreat) says in words who speaks and what he says: his
// name over his words, both inside the band right of his face, while the
// clip plays; they go with it.
TEST_F(ReminderClipTest, TheGeneralsBandNamesHimAndSaysHisWords)
{
    const struct
    {
        bool sad;
        bool retreat;
        // Both clips that are not sad share one kind, whether they announce a boss or a retreat.
        // The sad one has a kind of its own.
        int32_t kind;
    } kClips[] = {{false, false, Reminder::kKindGeneral},
                  {false, true, Reminder::kKindGeneral},
                  {true, true, Reminder::kKindSadGeneral}};
    for (const auto& shown : kClips)
    {
        SCOPED_TRACE(std::string(shown.sad ? "sad" : "") + (shown.retreat ? " retreat" : " boss"));
        m_reminder->LocalShowTheGeneralClip(shown.sad, shown.retreat);
        // Stops the test if the prompt was refused, since all that follows reads from its clip.
        ASSERT_EQ(m_reminder->GetKind(), shown.kind);
        Tick();
        KyMovieClipObject* clip = m_reminder->GetClip();
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(m_reminder->GetLabel(0), nullptr) << "the general's name";
        ASSERT_NE(m_reminder->GetLabel(1), nullptr) << "his words";
        EXPECT_EQ(m_reminder->GetLabel(2), nullptr);
        EXPECT_EQ(m_reminder->GetButton(), nullptr) << "no control to teach";
        const Math::KyVector3 centre = clip->GetPosition();
        // The icon is a child of the clip, so its position is taken in world space to be
        // comparable with the labels.
        const Math::KyVector3 icon = [&] {
            Math::KyVector3 at;
            clip->GetChildByName("icon").GetWorldPosition(at);
            return at;
        }();
        for (int32_t line = 0; line < 2; ++line)
        {
            const KyMenuItemLabel* label = m_reminder->GetLabel(line);
            EXPECT_TRUE(label->IsVisible()) << line;
            const Math::KyVector3 at = label->GetPosition();
            // The band reaches 320 either side of the clip's centre and 60 above and below.
            EXPECT_GT(at.x, icon.x + 40.0f) << line << ": right of the face";
            EXPECT_LT(at.x, centre.x + 320.0f) << line;
            EXPECT_GT(at.y, centre.y - 60.0f) << line;
            EXPECT_LT(at.y, centre.y + 60.0f) << line;
        }
        // Y grows downward on the screen, so the smaller value is the upper line.
        EXPECT_LT(m_reminder->GetLabel(0)->GetPosition().y, m_reminder->GetLabel(1)->GetPosition().y)
            << "the name over the words";
        // The clip has to be gone before the next round, or the next one would be refused because
        // a prompt is still active.
        PlayToTheEnd();
        EXPECT_EQ(m_reminder->GetLabel(0), nullptr);
        EXPECT_EQ(m_reminder->GetLabel(1), nullptr);
        EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindNone);
    }
    // The three clips say three different things.
    EXPECT_STRNE(Reminder::GetGeneralText(false, false), Reminder::GetGeneralText(false, true));
    EXPECT_STRNE(Reminder::GetGeneralText(false, true), Reminder::GetGeneralText(true, true));
}

TEST_F(ReminderClipTest, AGeneralClipWhileAPromptShowsIsRefusedAndNotRetried)
{
    Send("ShowTheGeneral");
    Tick();
    ASSERT_EQ(m_reminder->GetKind(), Reminder::kKindGeneral);
    EXPECT_EQ(m_log.Count("Reminder is already active"), 0);
    KyEntityMessage retreat(H("ShowRetreatGeneral"));
    retreat.SetArgument<bool>(true);
    m_reminder->HandleMessage(retreat);
    Tick();
    // The request is refused in the tick that tries to serve it, not when the message arrives.
    EXPECT_EQ(m_log.Count("Reminder is already active"), 1);
    EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindGeneral);
    PlayToTheEnd();
    EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindNone);
    EXPECT_EQ(m_reminder->GetClip(), nullptr);
    // With the screen free again, a request that had been kept would start its clip in this tick.
    Tick();
    EXPECT_EQ(m_log.Count("Playing general clip"), 1) << "the refused request is not retried";
    EXPECT_EQ(Heard("ReminderFinishedPlaying"), 1);
    EXPECT_EQ(m_finishedHashes.back(), H("TheGeneralCommandBossRetreat"));
}

TEST_F(ReminderClipTest, TheSadGeneralTellsAtOnceAndTheDestroyPropReminderWaitsItsTurn)
{
    KyEntityMessage retreat(H("ShowRetreatGeneral"));
    retreat.SetArgument<bool>(true);
    m_reminder->HandleMessage(retreat);
    KyEntityMessage show(H("ShowDestroyPropReminder"));
    show.SetArgument<bool>(true);
    m_reminder->HandleMessage(show);
    Tick();
    ASSERT_EQ(m_reminder->GetKind(), Reminder::kKindSadGeneral);
    // The clip is still on screen, so the listeners were told when it started. Other prompts tell
    // them at the end.
    EXPECT_EQ(Heard("ReminderFinishedPlaying"), 1);
    PlayToTheEnd();
    EXPECT_EQ(Heard("ReminderFinishedPlaying"), 1) << "the sad clip does not tell again at its end";
    // The request was made in the same frame as the general's and has been kept while he was
    // shown. This differs from a second general clip, which is dropped.
    EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindDestroyProp);  // shown once the general is gone
    // Sending false takes the reminder down in the next tick, without its clip being played to the
    // end.
    show.SetArgument<bool>(false);
    m_reminder->HandleMessage(show);
    Tick();
    EXPECT_EQ(m_reminder->GetKind(), Reminder::kKindNone);
    EXPECT_EQ(m_reminder->GetClip(), nullptr);
}
}  // namespace

#ifdef KY_SOURCE_DIR
// Every line of every move's reminder has its text in the shipped English
// dictionary (the other languages are checked with the game's texts).
TEST(ReminderTexts, EveryMoveLineShipsInEnglish)
{
    KyDictionary english;
    ASSERT_TRUE(KyLevelHudTest::LoadShippedEnglish(english));
    // Goes through the moves by number up to kMoveCount, so a move added later is checked as well.
    // Each one needs all four lines.
    for (int32_t move = 0; move < Reminder::kMoveCount; ++move)
        for (int32_t line = 0; line < 4; ++line)
        {
            const char* key = Reminder::GetMoveText(move, line);
            // A missing key stops the test here, before null is passed to the lookup.
            ASSERT_NE(key, nullptr) << move << " " << line;
            uint32_t size = 0;
            const char* text = english.FindByName(key, &size, nullptr);
            // Both the pointer and the size are checked, so an entry that is there but empty
            // counts as missing.
            EXPECT_TRUE(text != nullptr && size > 0) << key;
        }
    // The general's name and each of his clips' words.
    for (const char* key : {Reminder::kGeneralNameText, Reminder::GetGeneralText(false, false),
                            Reminder::GetGeneralText(false, true), Reminder::GetGeneralText(true, true)})
    {
        uint32_t size = 0;
        const char* text = english.FindByName(key, &size, nullptr);
        EXPECT_TRUE(text != nullptr && size > 0) << key;
    }
}
#endif
