// The fax machine: a paper a second at rate 0.25 with four papers, who feeds
// it, the trigger list, the take-off and the snapshot.
#include "game/level/KyLevelCompass_local.h"
#include "game/online/KyDamageMessage.h"
#include "game/pickups/KyFaxMachineComponent.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
// Layers that keep what they were given and parent nothing.
class PaperLayers : public KyLayerManager
{
public:
    // One layer call as it arrived. The node pointer is compared by identity and carries no
    // ownership.
    struct Entry
    {
        int32_t layer;
        KyDisplayNodeObject* node;
    };
    int32_t GetLayerCount() const override { return 3; }
    bool AddToLayer(int32_t index, KyDisplayNodeObject* node, int32_t) override
    {
        m_added.push_back({index, node});
        return true;
    }
    void RemoveFromLayer(int32_t index, KyDisplayNodeObject* node) override { m_removed.push_back({index, node}); }
    std::vector<Entry> m_added;
    std::vector<Entry> m_removed;
};

// Stands a scripted player in front of the machine. SetUp installs a handler that answers the
// machine's queries from m_dead and m_launchPod, and Run drives time. The handler captures this
// and reads those members when a message arrives, so a test can flip them between two runs and the
// next tick sees the change.
class FaxMachineTest : public KyPickupTest::Fixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line already writes through
        // m_playerRecorder.
        Fixture::SetUp();
        m_playerRecorder->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            // The id is logged before any answer is chosen, so queries that get a reply appear in
            // the log as well as those that fall through.
            m_playerMessages.push_back(m.GetId());
            if (m.GetId() == KyHash::Compute("DamageQueryHealth"))
            {
                // A dead player is one whose health reads 0 of 100; a living one reads 100 of 100.
                KyDamageMessage::SetQueryHealthAnswer(m, m_dead ? 0.0f : 100.0f, 100.0f);
                return kMsgResultHandled;
            }
            // This query carries its answer in the return code alone: handled means the mode is
            // on, not handled means it is off.
            if (m.GetId() == KyHash::Compute("PlayerLaunchPodModeActive"))
                return m_launchPod ? kMsgResultHandled : kMsgResultNotHandled;
            if (m.GetId() == KyHash::Compute("GetMaxIntelBackpackPaperFrames"))
            {
                // The cast fixes the result's type to 16 bits, the same width as the frame number
                // read below.
                m.SetResult(uint16_t(4));
                return kMsgResultHandled;
            }
            // Keeps the latest frame and then falls through to not handled, so the message is
            // observed without being claimed. Earlier frames are overwritten.
            if (m.GetId() == KyHash::Compute("SetBackpackIntelFrameNumber"))
                m_backpackFrame = m.GetArgument<uint16_t>();
            return kMsgResultNotHandled;
        };
        Listen("AllIntelSubmittedToMothership");
        Listen("IntelPaperReceivedByFaxMachine");
        Listen("IntelPaperLeftPlayerBody");
    }
    // The element has no attributes, so the rate and times the tests rely on are the component's
    // own defaults.
    KyFaxMachineComponent* MakeFax(KyEntity*& entity)
    {
        return Make<KyFaxMachineComponent>("<faxmachine/>", entity);
    }
    // Seconds of end-of-frame ticks at 60 Hz.
    void Run(float seconds, bool paused = false)
    {
        // Adding a half before the cut to int rounds to the nearest tick, so a product that lands
        // just under a whole number loses none: 0.95 s gives 57 ticks, 0.1 s gives 6 and 1/60 s
        // gives 1.
        for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i)
        {
            KyEntityMessage tick(KyHash::Compute("PostTick"));
            tick.SetArgument(1.0f / 60.0f);
            // The message carries the frame time as its argument and the pause state as its
            // result.
            tick.SetResult(paused);
            Mgr()->SendMsgToSubscribers(tick);
            // Each tick closes its own frame, so work left to the end of a frame, such as removing
            // an entity, is done before the next tick is sent.
            EndFrame();
        }
    }
    bool m_dead = false;
    bool m_launchPod = false;
    uint16_t m_backpackFrame = 0;
};

// Traces the whole life of one machine in ticks. A paper takes 1 / (0.25 x 4) = 1 s, and the
// checks stand 0.05 to 0.15 s to either side of the whole seconds so that float drift cannot move
// a paper across them: 57 ticks give none, 63 give one, 183 give three and 249 give four.
TEST_F(FaxMachineTest, APaperASecondAndTheMachineLeavesAfterTheFourth)
{
    KyEntity* entity = nullptr;
    KyFaxMachineComponent* fax = MakeFax(entity);
    ASSERT_EQ(fax->GetState(), KyFaxMachineComponent::kReceiving);
    EXPECT_EQ(fax->GetMaxPaperFrames(), 4);
    Touch(entity, m_player->GetHandle());
    Run(0.95f);
    EXPECT_EQ(Heard("IntelPaperLeftPlayerBody"), 0);
    Run(0.1f);
    EXPECT_EQ(Heard("IntelPaperLeftPlayerBody"), 1);
    // The frame is one more than the number of papers sent: 2 after the first, 5 after the fourth.
    EXPECT_EQ(m_backpackFrame, 2);
    Run(2.0f);
    EXPECT_EQ(Heard("IntelPaperLeftPlayerBody"), 3);
    EXPECT_EQ(fax->GetState(), KyFaxMachineComponent::kReceiving);
    Run(1.1f);
    EXPECT_EQ(Heard("IntelPaperLeftPlayerBody"), 4);
    EXPECT_EQ(Heard("IntelPaperReceivedByFaxMachine"), 4);
    EXPECT_FLOAT_EQ(fax->GetAbsorbed(), 1.0f);
    // The exact state is left open here, since the take-off may still be under way or already
    // over; the next six ticks settle it.
    EXPECT_NE(fax->GetState(), KyFaxMachineComponent::kReceiving);
    Run(0.1f);
    EXPECT_EQ(fax->GetState(), KyFaxMachineComponent::kGone);
    EXPECT_EQ(Heard("AllIntelSubmittedToMothership"), 1);
    EXPECT_EQ(m_backpackFrame, 5);
    // A handle is kept because the entity is deleted during the runs below, after which the raw
    // pointer must not be used.
    const KyEntityHandle handle = entity->GetHandle();
    // The entity outlives its departure for a while: it is still there 4.8 s after the check above
    // and has been removed by 5.1 s.
    Run(4.8f);
    EXPECT_TRUE(handle.IsValid());
    Run(0.3f);
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(FaxMachineTest, DeadOrLaunchPodPlayersDoNotFeedItAndTheAccumulatorHolds)
{
    KyEntity* entity = nullptr;
    KyFaxMachineComponent* fax = MakeFax(entity);
    Touch(entity, m_player->GetHandle());
    // Gathers half a paper, which must neither grow nor be lost during the six refused seconds
    // that follow. With 0.55 s more the total is 1.05 s, just enough for one paper.
    Run(0.5f);
    m_dead = true;
    Run(3.0f);
    EXPECT_EQ(Heard("IntelPaperLeftPlayerBody"), 0);
    m_dead = false;
    m_launchPod = true;
    Run(3.0f);
    EXPECT_EQ(Heard("IntelPaperLeftPlayerBody"), 0);
    m_launchPod = false;
    Run(0.55f);  // the half second gathered before still counts
    EXPECT_EQ(Heard("IntelPaperLeftPlayerBody"), 1);
    // A paused game absorbs nothing.
    Run(3.0f, true);
    // Three counted seconds would have released three more papers, so the unchanged count shows
    // that paused ticks add nothing.
    EXPECT_EQ(Heard("IntelPaperLeftPlayerBody"), 1);
    (void)fax;
}

TEST_F(FaxMachineTest, TheTriggerListKeepsEachPlayerOnceAndOnlyPlayers)
{
    KyEntity* entity = nullptr;
    KyFaxMachineComponent* fax = MakeFax(entity);
    KyEntity* second = new KyEntity();
    // The second entity gets a player control and is registered as a player character, so that it
    // passes the check for players which the mount fails below.
    second->AddComponent(KyComponentFactory::CreateComponent("playercontrol"));
    KyGameEntityUtils::RegisterPlayerCharacter(second->GetHandle());
    EXPECT_EQ(TouchDirect(fax, m_mount->GetHandle()), kMsgResultNoMatch);
    TouchDirect(fax, m_player->GetHandle());
    // The repeated touch must leave the list as it is: two players after three accepted touches.
    TouchDirect(fax, m_player->GetHandle());
    TouchDirect(fax, second->GetHandle());
    EXPECT_EQ(fax->GetPlayersInside().size(), 2u);
    // A touch with the left flag takes the player out again, whatever number of times it had
    // entered.
    TouchDirect(fax, m_player->GetHandle(), KyTriggerMessage::kFlagLeft);
    // Stops the test on an empty list, since the next line reads element 0.
    ASSERT_EQ(fax->GetPlayersInside().size(), 1u);
    EXPECT_EQ(fax->GetPlayersInside()[0].GetIndex(), second->GetHandle().GetIndex());
}

// Nobody touches the machine in this test, so the message alone has to finish it, with no tick in
// between. The copy is made beforehand and stays in its first state until a snapshot reaches it.
TEST_F(FaxMachineTest, SubmittingEndsItAtOnceAndASnapshotStartsTheTakeOffOnACopy)
{
    KyEntity* entity = nullptr;
    KyFaxMachineComponent* fax = MakeFax(entity);
    KyEntity* other = nullptr;
    KyFaxMachineComponent* copy = MakeFax(other);
    KyEntityMessage submit(KyHash::Compute("SubmitAllIntelToMothership"));
    Mgr()->SendMsg(entity->GetHandle(), submit);
    EXPECT_EQ(fax->GetState(), KyFaxMachineComponent::kGone);
    EXPECT_EQ(Heard("AllIntelSubmittedToMothership"), 1);
    // The player's backpack gets its last frame, 5, just as after four papers sent one by one.
    EXPECT_EQ(m_backpackFrame, 5);

    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(fax->ToSnapshot(snapshot.out, 0));
    ASSERT_EQ(snapshot.out.GetLength(), 6u);
    // The payload starts after the first of the six bytes and is five long. Four bytes are one too
    // few, and the refusal must leave the state untouched.
    KyMemoryInputStream truncated(snapshot.bytes + 1, 4);
    EXPECT_FALSE(copy->FromSnapshot(truncated));
    EXPECT_EQ(copy->GetState(), KyFaxMachineComponent::kReceiving);
    KyMemoryInputStream in(snapshot.bytes + 1, 5);
    ASSERT_TRUE(copy->FromSnapshot(in));
    // The sender is already gone, yet the copy enters the take-off, so it goes through the
    // departure itself and does not skip to the end.
    EXPECT_EQ(copy->GetState(), KyFaxMachineComponent::kTakingOff);
}

// Frames count from 1. The four values agree with 1 + (frames - 1) x fraction: five frames at one
// half give 1 + 4 x 0.5 = 3, and a single frame stays on 1 whatever the fraction.
TEST_F(FaxMachineTest, TheMeterShowsItsFractionOfFrames)
{
    EXPECT_EQ(KyFaxMachineComponent::MeterFrame(1, 0.75f), 1);
    EXPECT_EQ(KyFaxMachineComponent::MeterFrame(5, 0.5f), 3);
    EXPECT_EQ(KyFaxMachineComponent::MeterFrame(5, 1.0f), 5);
    EXPECT_EQ(KyFaxMachineComponent::MeterFrame(5, 0.0f), 1);
}
}  // namespace

TEST_F(FaxMachineTest, ItKeepsACompassEntryUntilTheLastPaperAndRaisesTheFullScreenCompassOffScreen)
{
    using Data = KyUpdateCompassMessage::UpdateCompassData;
    std::vector<Data> entries;
    bool fullScreen = false;
    int raised = 0;
    Listen("UpdateCompass");
    Listen("ShowObjectiveFullScreenCompass");
    Listen("HideObjectiveFullScreenCompass");
    Listen("QueryObjectiveFullScreenCompassVisible");
    // Plays the compass's side of the talk. Show and hide set the flag, and the query writes that
    // flag through the pointer in its argument, so the machine can see that an earlier request
    // took effect. The type test on the id comes first because each message carries a different
    // kind of argument.
    m_onHeard = [&](KyEntityMessage& m) -> int32_t {
        if (m.GetId() == KyHash::Compute("UpdateCompass"))
            entries.push_back(*m.GetArgument<Data*>());
        else if (m.GetId() == KyHash::Compute("ShowObjectiveFullScreenCompass"))
            fullScreen = true, ++raised;
        else if (m.GetId() == KyHash::Compute("HideObjectiveFullScreenCompass"))
            fullScreen = false;
        else if (bool* visible = m.GetArgument<bool*>())
            *visible = fullScreen;
        return kMsgResultHandled;
    };
    KyEntity* entity = nullptr;
    MakeFax(entity);
    entity->SetPositionXYZ(Math::KyVector3(12.0f, -3.0f, 0.0f));
    Run(0.1f);
    ASSERT_FALSE(entries.empty());
    // This reference points into the vector and is good only until the next entry is added, so the
    // checks that use it come before the next run.
    const Data& shown = entries.back();
    EXPECT_EQ(shown.list, 2);
    EXPECT_EQ(shown.entry, 0u);
    EXPECT_TRUE(shown.active);
    EXPECT_EQ(shown.visibilityMode, int32_t(KyUpdateCompassMessage::kVisibilityOffScreen));
    EXPECT_FLOAT_EQ(shown.target.x, 12.0f);
    EXPECT_FLOAT_EQ(shown.target.y, -3.0f);
    // Without a camera the machine counts as off screen: the full-screen
    // compass is raised once and stays up.
    EXPECT_TRUE(fullScreen);
    // Six ticks have passed, so one raise shows that it is not asked for again on each tick.
    EXPECT_EQ(raised, 1);

    Touch(entity, m_player->GetHandle());
    Run(4.1f);
    ASSERT_FALSE(entries.empty());
    EXPECT_FALSE(entries.back().active) << "the last paper takes the entry down";
    // Counting entries catches repeated messages too: in the 30 ticks that follow, not even
    // another inactive update may arrive.
    const size_t count = entries.size();
    Run(0.5f);
    EXPECT_EQ(entries.size(), count) << "and it stays down";
}

TEST_F(FaxMachineTest, AShippedPlayersBackpackHoldsFourPagesForTheMachine)
{
    // The player character's state machine answers where the machine reads.
    m_player->AddComponent(KyComponentFactory::CreateComponent("charstatemachine"));
    // Replaces the handler from SetUp, which answers 4 to the same query itself. With the recorder
    // silent, the 4 has to come from the state machine component. The swap is done before MakeFax
    // because the count is checked without a tick in between.
    m_playerRecorder->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
        m_playerMessages.push_back(m.GetId());
        return kMsgResultNotHandled;
    };
    KyEntity* entity = nullptr;
    KyFaxMachineComponent* fax = MakeFax(entity);
    EXPECT_EQ(fax->GetMaxPaperFrames(), 4);
}

// Follows one paper along its flight. It starts as a node in a world layer, is handed to the
// machine entity at the top, and must stay on the same world-space curve across that change of
// parent.
TEST_F(FaxMachineTest, APaperFliesInTheWorldsLayerAndFallsIntoTheMachineAtTheTopOfItsArc)
{
    KyClipTestBuilder clips;
    clips.Init();
    // The numbers link the pieces: shape 1 is the picture, sprite 10 shows it, and the export
    // gives sprite 10 its name.
    clips.Shape(1, 20, 26);
    clips.Sprite(10, 1, {{1, "sheet"}});
    clips.Export("duvev.faxpaper", 10);
    PaperLayers layers;
    // The service now points at a local object, so the fixture's own layers have to be put back
    // before this scope ends.
    KyGameServices::Get().m_layerManager = &layers;
    m_player->SetPositionXYZ(Math::KyVector3(4.0f, 0.0f, 0.0f));
    m_player->SetDepth(7);
    KyEntity* entity = nullptr;
    KyFaxMachineComponent* fax = MakeFax(entity);
    entity->SetPositionXYZ(Math::KyVector3(12.0f, -3.0f, 0.0f));
    Touch(entity, m_player->GetHandle());
    Run(0.95f);
    // Steps one tick at a time so the test stops right where the paper appears, early on its arc.
    // The limit of 20 ends the loop if none comes.
    for (int i = 0; i < 20 && fax->GetPapers().empty(); ++i)
        Run(1.0f / 60.0f);
    ASSERT_EQ(fax->GetPapers().size(), 1u);
    KyMovieClipObject* clip = fax->GetPapers()[0].m_clip.Get();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(layers.m_added.size(), 1u);
    EXPECT_EQ(layers.m_added[0].layer, KyFaxMachineComponent::kPaperLayer);
    EXPECT_EQ(layers.m_added[0].node, clip);
    EXPECT_EQ(clip->GetDepth(), 8) << "just in front of the player it leaves";
    EXPECT_TRUE(clip->IsVisible());

    // The arc from the player (4, 0) to the machine (12, -3), 3 units high at
    // its top, in world space whichever node carries the paper.
    auto expected = [](float elapsed) {
        // The flight lasts 1.5 s, and t is held at 1 once it is over.
        const float t = std::min(elapsed / 1.5f, 1.0f);
        // Up is negative y. Halfway, at 0.75 s, t is 0.5: x = 4 + 8 x 0.5 = 8 and y = -1.5 - 3 =
        // -4.5. The squared term is 1 at both ends, so the lift vanishes there.
        return Math::KyVector3(4.0f + 8.0f * t, -3.0f * t - 3.0f * (1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f)),
                               0.0f);
    };
    auto expectOnArc = [&](const char* when) {
        // The paper's own elapsed time is used instead of a tick count, so the check holds
        // whichever tick released it.
        const Math::KyVector3 at = expected(fax->GetPapers()[0].m_tossElapsed);
        const Math::KyVector3& shown = clip->GetWorldPosition();
        EXPECT_NEAR(shown.x, at.x, 1e-4f) << when;
        EXPECT_NEAR(shown.y, at.y, 1e-4f) << when;
    };
    Run(1.0f / 60.0f);
    expectOnArc("rising");
    EXPECT_TRUE(layers.m_removed.empty());
    EXPECT_NE(clip->GetParent(), static_cast<KyDisplayNodeObject*>(entity));

    // The hand-over is due on the very tick that reaches 0.75 s, half the flight, so the loop
    // stops there and checks it without another tick.
    while (fax->GetPapers()[0].m_tossElapsed < 0.75f)
        Run(1.0f / 60.0f);
    ASSERT_EQ(layers.m_removed.size(), 1u);
    EXPECT_EQ(layers.m_removed[0].layer, KyFaxMachineComponent::kPaperLayer);
    EXPECT_EQ(layers.m_removed[0].node, clip);
    EXPECT_EQ(clip->GetParent(), static_cast<KyDisplayNodeObject*>(entity)) << "it now draws with the machine";
    // The new parent stands at (12, -3), so the paper's local position must have been converted
    // for the world position to stay on the arc.
    expectOnArc("at the top");
    Run(0.25f);
    expectOnArc("falling");
    EXPECT_EQ(layers.m_removed.size(), 1u);

    // The machine goes, and its frame is closed, while the layers and the clips it uses still
    // exist.
    entity->Destroy();
    EndFrame();
    KyGameServices::Get().m_layerManager = &m_layers;
    clips.Shutdown();
}
