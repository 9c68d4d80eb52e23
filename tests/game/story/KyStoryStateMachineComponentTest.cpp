// The story character's state machine: state names and indexes, requests and
// queries, the sync with the other peers through a fake channel, the deaths,
// and the story states on an entity with a labelled clip whose "guy" child is
// the body clip.
#include "game/story/KyStoryStateMachineComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"
#include "game/story/KyStoryStateMachineComponent_local.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/story/KyStoryTestSupport.h"

using Story = KyStoryStateMachineComponent;

namespace
{
// Builds one entity with a clip, a message recorder and the state machine under test. Tests drive
// it by requests and ticks, then read the state name, the body clip, the sync queue or the
// recorded messages.
class StoryMachineTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        // Sets all 64 channel bits, because the tests count log lines and a line on a masked
        // channel could not be counted.
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
        m_clips.Init();
        // "guy" has 4 frames; the root clip labels the animations the tests play.
        m_clips.Sprite(20, 4);
        // Six frames with one label each, and sprite 20 placed in them as "guy". The root clip
        // shows which animation was chosen, while the guy child shows how far it has played.
        m_clips.Sprite(21, 6, {{20, "guy"}}, {"idle", "shot", "notice", "run", "cower", "alt"});
        m_clips.Export("storyguy", 21);
    }
    void TearDown() override
    {
        // A handle that was never set or whose entity is gone gives null and is skipped, so a test
        // need not create the target.
        for (KyEntityHandle handle : {m_handle, m_target})
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        // A frame ends after the entities are destroyed, and the clips are shut down last because
        // the entities' graphics were built from them.
        EndFrame();
        StoryFixture::TearDown();
        m_clips.Shutdown();
    }

    // The children text becomes the configuration inside the storystatemachine element. Without a
    // graphic there is no body clip, and without collision m_collision stays null, so tests that
    // read it must ask for it.
    Story* Make(const std::string& children = "", bool graphic = true, bool collision = false)
    {
        auto* entity = new KyEntity();
        entity->SetName("hostage");
        m_handle = entity->GetHandle();
        if (graphic)
        {
            auto* g = new KyGraphicComponent();
            g->SetGraphicName("storyguy");
            entity->AddComponent(g);
            g->CreateGraphic();
        }
        if (collision)
        {
            m_collision = new KyComponentCollision();
            entity->AddComponent(m_collision);
        }
        auto* recorder = new KyEntityTest::RecordingComponent("rec", 50);
        // Notes shots and damage but answers "not handled", so the recorder does not claim the
        // messages it listens to.
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("EnemyControlShoot"))
                m_shots.push_back(KyControlEnemyMessage::GetShootData(m).aimAngle);
            if (m.GetId() == KyHash::Compute("DamageApplyDamage"))
                ++m_damages;
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recorder);
        m_machine = new Story();
        tinyxml2::XMLDocument document;
        const std::string xml = "<storystatemachine>" + children + "</storystatemachine>";
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        // The configuration is read before the components are initialized, so it is in place when
        // the machine starts up.
        m_machine->ReadXml(document.RootElement());
        // The serial identifies this component in the sync traffic: the channel tests expect 5 on
        // what it sends, and address it with 5.
        m_machine->SetSerial(5);
        entity->AddComponent(m_machine);
        entity->InitializeComponents();
        m_machine->GetStateStack().Update(0.0f, true);  // enters "idle"
        return m_machine;
    }
    std::string Current() const
    {
        const char* name = m_machine->GetCurrentStateName();
        // Building a std::string from a null pointer is undefined, so a machine without a current
        // state reads as empty text.
        return name != nullptr ? name : "";
    }
    // Goes through the message handler, whose result tells whether the name was accepted. Tests
    // that call RequestChangeState directly skip this path.
    int32_t Request(const char* name)
    {
        KyEntityMessage message(KyHash::Compute("RequestStoryState"));
        message.SetArgument<const char*>(name);
        return m_machine->HandleMessage(message);
    }
    void Tick(float dt = 1.0f / 60.0f, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            m_machine->Tick(dt);
    }
    bool Done(const char* name)
    {
        // Starts as true, so a false answer can only have been written by the machine. For a true
        // answer, the check that the message was handled is the evidence.
        bool done = true;
        KyEntityMessage message(KyHash::Compute("QueryStoryStateDone"));
        message.SetArgument<const char*>(name);
        message.SetResult<bool*>(&done);
        EXPECT_EQ(m_machine->HandleMessage(message), kMsgResultHandled);
        return done;
    }
    void PostTick(float dt, bool menu)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        // The result slot carries input here: it tells the machine whether a menu covers the game.
        message.SetResult(menu);
        m_machine->HandleMessage(message);
    }
    void SetAuthority(int32_t authority)
    {
        m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(authority));
    }
    KyMovieClipObject* Clip() const
    {
        const auto* graphic = m_handle.Get()->GetComponent<KyGraphicComponent>();
        return graphic != nullptr ? graphic->GetClip() : nullptr;
    }
    // Needs a machine made with a graphic, since Clip returns null otherwise and is dereferenced
    // here.
    KyMovieClipRef Guy() const { return Clip()->GetChildByName("guy"); }
    std::string Label() const
    {
        KyStringFixed<64> label;
        Clip()->GetFrameLabelText(label);
        return label.CStr();
    }
    // Flattens the waiting sync entries to type and index pairs, the layout they have in a sync
    // body after the count. Type 0 is a change to a state and type 1 reports that state as done.
    std::vector<uint8_t> Queue() const
    {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < m_machine->GetSyncCount(); ++i)
            out.insert(out.end(), {m_machine->GetSyncEntry(i).type, m_machine->GetSyncEntry(i).index});
        return out;
    }

    KyClipTestBuilder m_clips;
    // This name hides the m_log inherited from StoryFixture, so the counts in these tests read
    // this listener.
    KyCapturingLogListener m_log;
    KyEntityHandle m_handle;
    KyEntityHandle m_target;
    Story* m_machine = nullptr;
    KyComponentCollision* m_collision = nullptr;
    std::vector<float> m_shots;
    int m_damages = 0;
};
}  // namespace

TEST_F(StoryMachineTest, FortyTwoStatesByIndexAreBuiltAtPostInitialize)
{
    // The last valid index is 41. Wrong case, empty text and null all give 255, which is therefore
    // never a state's index.
    const std::vector<std::pair<const char*, uint8_t>> cases = {
        {"idle", 0}, {"die", 4}, {"shoot", 7}, {"dietodead", 16}, {"dead", 17}, {"runtotarget0", 26},
        {"shootholdatend", 40}, {"fallen", 41}, {"Idle", 255}, {"", 255}, {nullptr, 255}};
    for (const auto& [name, index] : cases)
        EXPECT_EQ(Story::GetStateIndex(name), index) << (name != nullptr ? name : "null");
    EXPECT_EQ(Story::GetStateName(42), nullptr);
    Make();
    EXPECT_EQ(Current(), "idle");
    // Checks the round trip for every index: the name is found in the built stack and leads back
    // to the same index, so no two states share a name.
    for (uint32_t i = 0; i < Story::kStateCount; ++i)
    {
        EXPECT_NE(m_machine->GetStateStack().FindState(Story::GetStateName(i)), nullptr) << i;
        EXPECT_EQ(Story::GetStateIndex(Story::GetStateName(i)), i);
    }
}

TEST_F(StoryMachineTest, UnknownNamesAreLoggedByTheCheckThatMissesThem)
{
    Make();
    // The stack does not know this name, so the handler returns 0 at once instead of accepting the
    // request and failing later.
    EXPECT_EQ(Request("nosuch"), 0);
    EXPECT_EQ(m_log.Count("State nosuch does not exist for story state machine"), 1);

    // In the stack but without an index: refused by the index check.
    auto* extra = new Story::StateLoopingAnim(*m_machine, "idle");
    ASSERT_TRUE(m_machine->GetStateStack().AddState("custom", extra));
    // The stack does hold "custom", so the message counts as handled. The refusal comes only in
    // the tick, and it must leave both the current state and the sync queue untouched.
    EXPECT_EQ(Request("custom"), kMsgResultHandled);
    Tick();
    EXPECT_EQ(m_log.Count("Requested invalid state custom"), 1);
    EXPECT_EQ(Current(), "idle");
    EXPECT_TRUE(Queue().empty());

    EXPECT_EQ(Request("cower"), kMsgResultHandled);
    Tick();
    EXPECT_EQ(Current(), "cower");
    const char* out = nullptr;
    KyEntityMessage query(KyHash::Compute("QueryStoryState"));
    query.SetResult<const char**>(&out);
    EXPECT_EQ(m_machine->HandleMessage(query), kMsgResultHandled);
    EXPECT_STREQ(out, "cower");
}

TEST_F(StoryMachineTest, SyncBodyIsCountThenPairsAndAReceivedCountStopsAtTheEnd)
{
    const Story::SyncEntry entries[2] = {{0, 12}, {1, 12}};
    // One count byte and room for four pairs: 1 + 4 x 2 = 9, which matches the most entries the
    // queue keeps. The two entries written here take 1 + 2 x 2 = 5.
    uint8_t body[9];
    ASSERT_EQ(Story::WriteSyncBody(entries, 2, body), 5u);
    EXPECT_EQ(std::vector<uint8_t>(body, body + 5), (std::vector<uint8_t>{2, 0, 12, 1, 12}));

    struct Case
    {
        std::vector<uint8_t> body;
        bool ok;
        uint32_t count;
    };
    // An empty body fails because even the count is missing. A count larger than the data is cut
    // to the whole pairs present, so {3, 0, 1, 0} yields one entry and its odd last byte is
    // ignored. Bytes beyond the count are ignored too, as in {1, 0, 1, 0, 2}.
    const std::vector<Case> cases = {
        {{}, false, 0}, {{0}, true, 0}, {{3, 0, 1}, true, 1}, {{3, 0, 1, 0}, true, 1}, {{1, 0, 1, 0, 2}, true, 1},
        {{255, 0, 1, 1, 1}, true, 2}};
    for (const Case& c : cases)
    {
        Story::SyncEntry out[8];
        // Starts at a value no case expects, which shows that the count is written even when the
        // read fails.
        uint32_t count = 99;
        EXPECT_EQ(Story::ReadSyncBody(c.body.data(), c.body.size(), out, 8, count), c.ok);
        EXPECT_EQ(count, c.count) << c.body.size();
    }
    // Two cases name 3 entries and carry 1. The body that names 255 carries 2, so its line does
    // not match this text.
    EXPECT_EQ(m_log.Count("Story state sync names 3 entries but carries 1"), 2);
}

TEST_F(StoryMachineTest, OwnerQueuesAtMostFourAndSendsThemOnTheNextTick)
{
    KyFakeNetChannel channel;
    Make();
    Tick();  // the first sync: the owner announces its current state
    ASSERT_EQ(channel.m_sent.size(), 1u);
    EXPECT_EQ(channel.m_sent[0].kind, 5);
    // One entry, a change, to index 0, which is idle.
    EXPECT_EQ(channel.m_sent[0].body, (std::vector<uint8_t>{1, 0, 0}));

    // Six changes are requested with no tick between them. Notice and call are the oldest and are
    // dropped, which leaves cower (12), cry (18), scared (10) and fail (39).
    for (const char* name : {"notice", "call", "cower", "cry", "scared", "fail"})
        m_machine->RequestChangeState(name);
    // Never past four: the oldest go, the latest change survives.
    EXPECT_EQ(Queue(), (std::vector<uint8_t>{0, 12, 0, 18, 0, 10, 0, 39}));
    Tick();
    ASSERT_EQ(channel.m_sent.size(), 2u);
    EXPECT_EQ(channel.m_sent[1].body, (std::vector<uint8_t>{4, 0, 12, 0, 18, 0, 10, 0, 39}));
    // The machine enters the last of the six requests, the same state that ends the sent list, so
    // the owner and its peers finish in the same state.
    EXPECT_EQ(Current(), "fail");
    EXPECT_TRUE(Queue().empty());

    // Requested authority (1) changes state without queueing.
    SetAuthority(1);
    Tick();  // the authority change announces the current state once
    // Removes the announcement made by the authority change, so anything found below would come
    // from the request for cower.
    channel.m_sent.clear();
    m_machine->RequestChangeState("cower");
    Tick();
    EXPECT_EQ(Current(), "cower");
    EXPECT_TRUE(channel.m_sent.empty());
}

TEST_F(StoryMachineTest, RemoteCopyFollowsReceivedChangesAndDoneReports)
{
    KyFakeNetChannel channel;
    Make();
    // With authority 2 this entity is a remote copy: it follows what the channel delivers and must
    // send nothing itself.
    SetAuthority(2);
    channel.m_playback = 10;
    // A change to cower, then a report that cower is done. Positions 3, 4 and 5 all lie before the
    // playback position of 10.
    channel.Store(3, 5, {2, 0, 12, 1, 12});
    // Valid indexes end at 41, so 77 is logged and skipped, and the cower received before it stays
    // current.
    channel.Store(4, 5, {1, 0, 77});
    channel.Store(5, 9, {1, 0, 17});  // another component's events
    Tick();
    Tick();
    EXPECT_EQ(Current(), "cower");
    EXPECT_EQ(m_log.Count("Failed to find state with index 77"), 1);
    EXPECT_TRUE(Done("cower"));
    EXPECT_TRUE(Done("shoot"));  // shows another state
    EXPECT_TRUE(channel.m_sent.empty());

    // A later change clears the done report; a done report for another state is ignored.
    channel.Store(11, 5, {2, 0, 2, 1, 12});
    channel.m_playback = 12;
    Tick();
    Tick();
    EXPECT_EQ(Current(), "call");
    EXPECT_FALSE(Done("call"));
}

TEST_F(StoryMachineTest, StopAtEndHoldsTheLastFrameAndReportsTheEnd)
{
    Make();
    m_machine->RequestChangeState("notice");
    Tick();
    EXPECT_FALSE(Done("notice"));
    // Frame 4 is the last frame of the guy clip.
    Guy().GotoAndPlay(4);
    EXPECT_FALSE(Done("notice"));  // on the last frame but still playing
    Tick();
    EXPECT_FALSE(Guy().IsPlaying());
    EXPECT_TRUE(Done("notice"));
    // The queue holds the change to notice (1), then its done report. Peers need them in this
    // order, because a change clears an earlier done report.
    EXPECT_EQ(Queue(), (std::vector<uint8_t>{0, 1, 1, 1}));
}

TEST_F(StoryMachineTest, StatesWithoutABodyClipCountAsFinishedAndMoveOn)
{
    // Without a graphic there is no clip whose end could be waited for. States that move on at the
    // end of their animation must still do so, or the character would be stuck in them.
    Make("", false);
    EXPECT_TRUE(Done("idle"));
    m_machine->RequestChangeState("dietodead");
    Tick();  // enters
    Tick();  // 0 of 0 frames: at the end, asks for "dead"
    Tick();
    EXPECT_EQ(Current(), "dead");
    m_machine->RequestChangeState("legshot");
    // Three ticks, as for dietodead above: one to enter, one to find the end and ask for the next
    // state, one to enter that.
    Tick(1.0f / 60.0f, 3);
    EXPECT_EQ(Current(), "legdown");
    m_machine->RequestChangeState("react");  // never reports an end without a clip
    Tick(1.0f / 60.0f, 3);
    EXPECT_EQ(Current(), "react");
}

TEST_F(StoryMachineTest, DieToDeadGoesOnToDeadAtTheLastFrame)
{
    Make();
    m_machine->RequestChangeState("dietodead");
    Tick();
    Tick();
    // Two ticks have passed and the clip has not reached its last frame, so this state must not
    // move on by itself yet.
    EXPECT_EQ(Current(), "dietodead");
    // From the last frame, one tick asks for "dead" and the next one enters it.
    Guy().GotoAndPlay(4);
    Tick();
    Tick();
    EXPECT_EQ(Current(), "dead");
}

TEST_F(StoryMachineTest, ShootFiresOnlyOnALocalCharacter)
{
    Make();
    m_machine->RequestChangeState("waitshoot");
    Tick();
    // This message takes a waiting character into the shot. One shot is recorded, aimed at 180
    // degrees, and the machine then goes back to waitshoot by itself.
    KyEntityMessage start(KyHash::Compute("EnemyControlStartShoot"));
    EXPECT_EQ(m_machine->HandleMessage(start), kMsgResultHandled);
    Tick();
    ASSERT_EQ(m_shots.size(), 1u);
    EXPECT_FLOAT_EQ(m_shots[0], 180.0f);
    Tick();
    EXPECT_EQ(Current(), "waitshoot");

    // As a remote copy, the character neither fires nor goes back by itself. The count stays at
    // the one earlier shot, and the state stays at shoot.
    SetAuthority(2);
    m_machine->RequestChangeState("shoot");
    Tick(1.0f / 60.0f, 3);
    EXPECT_EQ(m_shots.size(), 1u);
    EXPECT_EQ(Current(), "shoot");
}

TEST_F(StoryMachineTest, RunToTarget0SnapsOntoATargetWithinReach)
{
    auto* target = new KyEntity();
    m_target = target->GetHandle();
    target->SetPosition(10.0f, 0.0f);
    KyEntity* level = Recorder({}, false);
    auto* finder = new KyEntityTest::RecordingComponent("find", 5);
    // Stands in for the level's lookup. It handles every such query but fills in a result only for
    // "crate", so a wrong name would leave the target unset.
    finder->m_onMessage = [target](KyEntityMessage& m) {
        if (m.GetId() != KyHash::Compute("FindEntityByLevelEntityName"))
            return int32_t(kMsgResultNotHandled);
        if (std::string(m.GetArgument<const char*>()) == "crate")
            m.SetResult<KyEntity*>(target);
        return int32_t(kMsgResultHandled);
    };
    level->AddComponent(finder);
    // The subscription has to exist before Make, because the target is already expected to be
    // resolved when Make returns.
    Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));

    // The goal is the target's position plus the configured offset: (10, 0) + (1, 0) = (11, 0).
    Make("<runspeed>6</runspeed><target0><levelentity>crate</levelentity><x>1</x><y>0</y></target0>", true, true);
    ASSERT_EQ(m_machine->GetTarget0(), m_target);
    m_handle.Get()->SetPosition(20.0f, 0.0f);
    m_machine->RequestChangeState("runtotarget0");
    // 6 units per second for 0.5 seconds is 3 units, from 20 to 17. The goal lies to the left, so
    // the x scale turns negative.
    Tick(0.5f);  // enters and runs 3 units to the left
    EXPECT_FALSE(m_collision->m_gravityEnabled);
    EXPECT_NEAR(m_handle.Get()->GetPosition().x, 17.0f, 1e-4f);
    EXPECT_LT(m_handle.Get()->GetScale().x, 0.0f);
    m_handle.Get()->SetPosition(10.9f, 0.0f);  // within 6 x dt + 0.2 of (11, 0)
    // The reach is 6 / 60 + 0.2 = 0.3 and the distance left is 0.1, so the entity is put exactly
    // on 11. The scale turns positive again and the speed drops to 0, so it does not run past the
    // goal.
    Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(m_handle.Get()->GetPosition().x, 11.0f);
    EXPECT_GT(m_handle.Get()->GetScale().x, 0.0f);
    EXPECT_FLOAT_EQ(m_collision->GetMoveSpeed(), 0.0f);
}

TEST_F(StoryMachineTest, DeathTimeoutRunsTheDeathOnceWithItsAction)
{
    KyEntity* level = Recorder({"RequestStoryAction"}, true);
    (void)level;
    Make("<deathtimeout>2.5</deathtimeout><deathaction>hostagedied</deathaction>");
    // 2.0 seconds count, the 1.0 under a menu does not, and 0.5 more reaches the timeout of 2.5.
    // If menu time counted, the total would be 3.0 after the second call and the check below it
    // would fail.
    PostTick(2.0f, false);
    PostTick(1.0f, true);  // covered by a menu: no time passes
    EXPECT_FALSE(m_machine->IsDeathDone());
    PostTick(0.5f, false);
    EXPECT_TRUE(m_machine->IsDeathDone());
    Tick();
    EXPECT_EQ(Current(), "die");
    ASSERT_EQ(Named("RequestStoryAction").size(), 1u);
    EXPECT_EQ(Named("RequestStoryAction")[0].text, "hostagedied");
    // The action request carries the handle of the dying character, so the receiver knows whose
    // death it is.
    EXPECT_EQ(Named("RequestStoryAction")[0].handle, m_handle);
    // A death message that arrives after the timeout has already run the death must not request
    // the action a second time.
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    m_machine->HandleMessage(death);
    EXPECT_EQ(Named("RequestStoryAction").size(), 1u);
}

TEST_F(StoryMachineTest, AltDeathWhenTheNamedEntityKillsSomething)
{
    Make("<altdeathstate>cower</altdeathstate><altdeathentity>boss</altdeathentity>");
    auto* boss = new KyEntity();
    boss->SetName("boss");
    auto* other = new KyEntity();
    other->SetName("grunt");
    KyUpdateStatsMessage::tDeathInfo info;
    info.killer = other->GetHandle();
    // The message holds a pointer to info, so changing the killer below changes what the second
    // send of the same message carries.
    KyEntityMessage stats(KyHash::Compute("UpdateStatsDeath"));
    stats.SetArgument<KyUpdateStatsMessage::tDeathInfo*>(&info);
    m_machine->HandleMessage(stats);
    // The grunt is not the configured entity, so its kill leaves the alternative death unused. The
    // killer is matched by entity name.
    EXPECT_FALSE(m_machine->IsAltDeathDone());
    info.killer = boss->GetHandle();
    m_machine->HandleMessage(stats);
    EXPECT_TRUE(m_machine->IsAltDeathDone());
    // The alternative death also applies damage to the character, exactly once.
    EXPECT_EQ(m_damages, 1);
    Tick();
    EXPECT_EQ(Current(), "cower");
    // The later death skips the death state.
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    m_machine->HandleMessage(death);
    Tick();
    EXPECT_EQ(Current(), "cower");
    // TearDown knows only m_handle and m_target, so these two have to be destroyed here.
    boss->Destroy();
    other->Destroy();
}

TEST_F(StoryMachineTest, WalkingAndEtherealSwitchTheBodyAndUndoOnExit)
{
    Make("<walkspeed>-2.5</walkspeed>", true, true);
    // Walking turns gravity off and takes the configured speed with its sign, so -2.5 stays
    // negative.
    m_machine->RequestChangeState("walking");
    Tick();
    EXPECT_FALSE(m_collision->m_gravityEnabled);
    EXPECT_FLOAT_EQ(m_collision->GetMoveSpeed(), -2.5f);
    // This one step covers leaving walking and entering ethereal: the speed goes back to 0, while
    // the entity is hidden and its collision switched off.
    m_machine->RequestChangeState("ethereal");
    Tick();
    EXPECT_FLOAT_EQ(m_collision->GetMoveSpeed(), 0.0f);
    EXPECT_FALSE(m_collision->m_gravityEnabled);  // stays off
    EXPECT_FALSE(m_handle.Get()->IsVisible());
    EXPECT_FALSE(m_collision->IsActive());
    // Leaving ethereal must undo both changes. Otherwise the character would stay unseen and
    // without collision in later states.
    m_machine->RequestChangeState("idle");
    Tick();
    EXPECT_TRUE(m_handle.Get()->IsVisible());
    EXPECT_TRUE(m_collision->IsActive());
}

TEST_F(StoryMachineTest, DieHoldsShotAndThePendingAssetIsAppliedAtPostTick)
{
    Make();
    m_machine->RequestChangeState("die");
    Tick();
    // The die state plays the "shot" label, so a state's name need not be the label it shows.
    EXPECT_EQ(Label(), "shot");
    Guy().GotoAndPlay(4);
    Tick();
    // The clip is held on its last frame instead of looping.
    EXPECT_FALSE(Guy().IsPlaying());

    // Setting the change only stores it. The asset and its label are applied together at PostTick,
    // and the stored asset is then cleared so it is not applied again.
    m_machine->SetPendingAssetChange("storyguy", "alt");
    PostTick(1.0f / 60.0f, false);
    EXPECT_TRUE(m_machine->GetPendingAsset().IsEmpty());
    EXPECT_EQ(Label(), "alt");
    // Half a change waits for its other half.
    m_machine->SetPendingAssetChange("storyguy", "");
    PostTick(1.0f / 60.0f, false);
    EXPECT_FALSE(m_machine->GetPendingAsset().IsEmpty());
}

TEST_F(StoryMachineTest, CloneCopiesTheConfiguration)
{
    Make("<deathstate>dying</deathstate><runspeed>4</runspeed><deathtimeout>3</deathtimeout>");
    // Clone returns a new component that belongs to the caller and is not added to an entity here.
    // The values read below therefore come from the copied configuration, not from reading the XML
    // again.
    std::unique_ptr<KyComponentBase> copy(Story::Clone(m_machine));
    ASSERT_NE(copy, nullptr);
    const auto* clone = static_cast<const Story*>(copy.get());
    EXPECT_STREQ(clone->GetDeathState().CStr(), "dying");
    EXPECT_FLOAT_EQ(clone->GetRunSpeed(), 4.0f);
    EXPECT_FLOAT_EQ(clone->GetDeathTimeout(), 3.0f);
}
