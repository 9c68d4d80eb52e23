// The player and camera actions, read from their elements and run as clones.
#include <cmath>

#include "engine/render/KyCameraOrthographic.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "game/story/KyCameraStoryActions.h"
#include "game/story/KyPlayerStoryActions.h"
#include "game/story/KyStoryActionManager.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Hold times in the elements turn into ticks at this rate: a pan of 0.5 s lasts about 30.
constexpr float kActionFrame = 1.0f / 60.0f;

// The tests here use two ways in. Parse gives an unstarted template whose settings can be read, or
// null for an element it rejects. Run starts a clone with m_context, and the effect is then read
// from the players' components, the story manager or the log. The action entity in m_context
// decides who is addressed, so it is set before Run.
class StoryActionTest : public KyStoryTest::StoryFixture
{
protected:
    std::unique_ptr<KyStoryAction> Run(const std::string& xml) { return StoryFixture::Run(xml, &m_context); }
    // Left alone, this names no action entity, which several actions take to mean every player.
    // Tests go back to that state by assigning a default handle.
    KyStoryActionContext m_context;
};

TEST_F(StoryActionTest, PlayerElementsReadTheirSettings)
{
    // The named flag is merged into the number: the value 5 is 0x005 and "jump" adds 0x100, which
    // gives 0x105.
    auto push = Parse("<pushoverrideplayercontrol><controlflags value='5'><controlflag>jump</controlflag>"
                      "</controlflags></pushoverrideplayercontrol>");
    // The type is asserted first because the static_cast on the next line has undefined behavior
    // for a wrong type and would crash on a null pointer.
    ASSERT_NE(dynamic_cast<KyPushOverridePlayerControlStoryAction*>(push.get()), nullptr);
    EXPECT_EQ(static_cast<KyPushOverridePlayerControlStoryAction*>(push.get())->GetControlWord(), 0x105u);
    auto none = Parse("<pushoverrideplayercontrol/>");
    EXPECT_EQ(static_cast<KyPushOverridePlayerControlStoryAction*>(none.get())->GetControlWord(), 0u);
    auto ride = Parse("<pushenableride value='TRUE'/>");
    EXPECT_FALSE(static_cast<KyPushEnableRideStoryAction*>(ride.get())->GetValue()) << "a \"true\" flag is exact";
    auto jump = Parse("<pushoverrideplayerjump jumpspeed='12.5'/>");
    EXPECT_EQ(static_cast<KyPushOverridePlayerJumpStoryAction*>(jump.get())->GetJumpSpeed(), 12.5f);
    EXPECT_EQ(Parse("<pushoverrideplayerjump jumpspeed=''/>"), nullptr);
    EXPECT_EQ(m_log.Count("Invalid jump height"), 1);
    // A missing value rejects the whole element: Parse logs the reason and returns null, so no
    // action with a guessed setting can run.
    EXPECT_EQ(Parse("<suspendplayernetsync/>"), nullptr);
    EXPECT_EQ(m_log.Count("SuspendPlayerNetSync value attribute is empty, should be bool value"), 1);
    // No player exists in this test and no action entity is set, so the loop also shows that an
    // action without a receiver still completes and cannot block a sequence.
    for (const char* xml : {"<popoverrideplayercontrol/>", "<clearoverrideplayercontrol/>", "<popenableride/>",
                            "<clearenableride/>", "<ignoreplayermovelimits value='true'/>", "<popoverrideplayerjump/>",
                            "<clearoverrideplayerjump/>", "<hideplayerglow value='true'/>", "<canceldig/>",
                            "<enableplayercontrol value='false'/>", "<suspendplayernetsync value='true'/>"})
    {
        SCOPED_TRACE(xml);
        auto action = Run(xml);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->IsComplete()) << "every player action completes in Start";
    }
}

TEST_F(StoryActionTest, OverridePushesGoToTheActionEntityAndItsStackKeepsFour)
{
    // The action entity is in slot 2, not in the first slot, so an action that took the first
    // player instead would show up in the other player's count.
    KyEntity* mine = Player(2);
    KyEntity* other = Player(0);
    m_context.actionEntity = mine->GetHandle();
    // The fifth push meets a full stack of four: it logs the overflow and the count stays at 4.
    // The send is logged five times all the same, because the action does not know how full the
    // receiver's stack is.
    for (int i = 0; i < 5; ++i)
        Run("<pushoverrideplayercontrol><controlflags value='1'/></pushoverrideplayercontrol>");
    auto* control = mine->GetComponent<KyPlayerControlComponent>();
    EXPECT_EQ(control->GetOverrideCount(), 4);
    EXPECT_EQ(other->GetComponent<KyPlayerControlComponent>()->GetOverrideCount(), 0);
    EXPECT_EQ(m_log.Count("override control flags stack overflow"), 1);
    EXPECT_EQ(m_log.Count("Sending push override player control message (1) to entity handle"), 5);
    Run("<popoverrideplayercontrol/>");
    EXPECT_EQ(control->GetOverrideCount(), 3);

    // Without an action entity the word goes to every player's control.
    m_context.actionEntity = KyEntityHandle();
    // The sends above went straight to one entity and worked without this step. The broadcasts
    // below have to reach both controls, so the components are initialized before the first of
    // them.
    mine->InitializeComponents();
    other->InitializeComponents();
    // One clear drops the three entries that are left, where a pop takes one.
    Run("<clearoverrideplayercontrol/>");
    EXPECT_EQ(control->GetOverrideCount(), 0);
    // An element without flags pushes the word 0, and that still takes up an entry on the stack.
    Run("<pushoverrideplayercontrol/>");
    EXPECT_EQ(control->GetOverrideCount(), 1);
    EXPECT_EQ(other->GetComponent<KyPlayerControlComponent>()->GetOverrideCount(), 1);
    // One message serves both players, so the log has a single line although two stacks grew.
    EXPECT_EQ(m_log.Count("Broadcasting push override player control message (0)"), 1);
}

TEST_F(StoryActionTest, RideActionsReachEveryPlayerWithoutAnActionEntity)
{
    // The manager receives what the ride actions send, so it must exist before the first one runs.
    // The actions never name it; they reach it through messages alone.
    KyStoryActionManager manager(nullptr, nullptr);
    KyEntity* first = Player(0);
    KyEntity* second = Player(1);
    Run("<pushenableride value='false'/>");
    // Each player gets a stack of its own, in the order of their slots. The size is asserted
    // because the lines below index into the list.
    ASSERT_EQ(manager.GetEnableRideStacks().size(), 2u);
    EXPECT_EQ(manager.GetEnableRideStacks()[0].player.GetIndex(), first->GetHandle().GetIndex());
    EXPECT_EQ(manager.GetEnableRideStacks()[1].player.GetIndex(), second->GetHandle().GetIndex());
    EXPECT_FALSE(manager.GetEnableRideStacks()[1].values[0]);

    m_context.actionEntity = second->GetHandle();
    Run("<popenableride/>");
    // A pop that empties a stack sets its top to -1 but leaves the entry in the list. The first
    // player's stack keeps its top at 0, since the pop was meant for the second alone.
    EXPECT_EQ(manager.GetEnableRideStacks()[1].top, -1);
    EXPECT_EQ(manager.GetEnableRideStacks()[0].top, 0);
    // A handle that is set but resolves to no entity differs from a default one: it does not fall
    // back to every player, but logs the failure.
    m_context.actionEntity = KyEntityHandle::FromIndex(60);  // a slot nobody holds
    Run("<pushenableride value='true'/>");
    EXPECT_EQ(m_log.Count("Failed to enable/disable ride because entity is invalid for this action"), 1);
    m_context.actionEntity = KyEntityHandle();
    // With no action entity the clear empties the list at once, with no manager tick in between.
    Run("<clearenableride/>");
    EXPECT_TRUE(manager.GetEnableRideStacks().empty());
}

TEST_F(StoryActionTest, SuspendingNetSyncSwitchesEveryPlayersPositionSmoothingDirectly)
{
    KyEntity* first = Player(0);
    KyEntity* second = Player(1);
    Player(2);  // without a network position component: skipped
    auto* firstPosition = new KyNetworkPositionComponent();
    auto* secondPosition = new KyNetworkPositionComponent();
    first->AddComponent(firstPosition);
    second->AddComponent(secondPosition);
    // Even with an action entity, every player is switched.
    m_context.actionEntity = second->GetHandle();
    // Both flags have changed by the time Run returns, without a single tick, so the switch is
    // made in Start.
    auto suspend = Run("<suspendplayernetsync value='true'/>");
    EXPECT_TRUE(suspend->IsComplete());
    EXPECT_TRUE(firstPosition->IsSuspended());
    EXPECT_TRUE(secondPosition->IsSuspended());
    Run("<suspendplayernetsync value='false'/>");
    EXPECT_FALSE(firstPosition->IsSuspended());
    EXPECT_FALSE(secondPosition->IsSuspended());
}

TEST_F(StoryActionTest, JumpAndDigNeedAnActionEntity)
{
    // Unlike the control and ride actions, these two do not widen to every player when the action
    // entity is missing. They log it and complete.
    auto dig = Run("<canceldig/>");
    EXPECT_TRUE(dig->IsComplete());
    EXPECT_EQ(m_log.Count("This story action must be specific to an entity"), 1);
    Run("<popoverrideplayerjump/>");
    EXPECT_EQ(m_log.Count("Failed to pop jump parameters because entity is invalid for this action"), 1);
    // The recorder takes the place of a player as action entity, so the messages sent to it can be
    // counted by name.
    KyEntity* target = Recorder({"RequestCancelDig", "RequestPushOverrideJump"}, false);
    m_context.actionEntity = target->GetHandle();
    Run("<canceldig/>");
    Run("<pushoverrideplayerjump jumpspeed='3'/>");
    EXPECT_EQ(Named("RequestCancelDig").size(), 1u);
    EXPECT_EQ(Named("RequestPushOverrideJump").size(), 1u);
}

// A camera coordinator stand-in: records the requests and accepts them.
class CameraActionTest : public StoryActionTest
{
protected:
    // The base fixture is set up first, because the entities and subscriptions made here build on
    // it.
    void SetUp() override
    {
        StoryActionTest::SetUp();
        m_camera = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("camera", 0);
        // The lambda holds this instead of copies, because m_door is assigned after it is made and
        // tests change m_accept later. Both are read when a message arrives.
        component->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() == KyHash::Compute("RequestCinematicCamera"))
            {
                // The record is copied out of the message, so a test can check it long after the
                // sender's own record is gone.
                m_requests.push_back(*m.GetArgument<KyCinematicCameraData*>());
                // A request may come without a place for the answer; it is still recorded, and the
                // answer is dropped.
                if (bool* accepted = m.GetResult<bool*>())
                    *accepted = m_accept;
            }
            else if (m.GetId() == KyHash::Compute("RequestSnapCameraToTargetPos"))
                ++m_snaps;
            else if (m.GetId() == KyHash::Compute("QueryActiveCamera"))
            {
                // The caller gets the address of the fixture's camera, so a position a test sets
                // on m_active is what the actions read.
                if (auto** out = m.GetResult<KyCameraOrthographic**>())
                    *out = &m_active;
            }
            else if (m.GetId() == KyHash::Compute("FindEntityByLevelEntityName"))
                m.SetResult<KyEntity*>(std::strcmp(m.GetArgument<const char*>(), "door") == 0 ? m_door : nullptr);
            return kMsgResultHandled;
        };
        m_camera->AddComponent(component);
        for (const char* name : {"RequestCinematicCamera", "RequestSnapCameraToTargetPos", "QueryActiveCamera",
                                 "FindEntityByLevelEntityName"})
            Mgr()->SubscribeToMsg(m_camera->GetHandle(), KyHash::Compute(name));
        m_door = new KyEntity();
        m_door->SetPosition(4.0f, 2.0f);
    }

    KyEntity* m_camera = nullptr;
    KyEntity* m_door = nullptr;
    KyCameraOrthographic m_active;
    // Requests pile up over a whole test in the order they came, so later checks use back() or a
    // higher index.
    std::vector<KyCinematicCameraData> m_requests;
    bool m_accept = true;
    int m_snaps = 0;
};

TEST_F(CameraActionTest, APanClampsTheZoomBlendAndHoldsForItsTime)
{
    // Two targets are given and the level entity wins, so the request names the door. The blend of
    // 2.5 is cut to 1, while the zoom of 1.5 goes through unchanged.
    auto pan = Run("<camerapan><levelentitytarget value='door'/><entitytarget value='ignored'/>"
                   "<offset><x>1</x><y>-1</y></offset><time value='0.5'/><zoomalign value='2.5'/>"
                   "<zoom value='1.5'/></camerapan>");
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].mode, KyCinematicCameraData::kModeMoveToEntity);
    EXPECT_EQ(m_requests[0].entity.GetIndex(), m_door->GetHandle().GetIndex());
    EXPECT_EQ(m_requests[0].zoomBlend, 1.0f);
    EXPECT_EQ(m_requests[0].zoom, 1.5f);
    EXPECT_EQ(m_requests[0].x, 1.0f);
    // The element gives no speed, so this is the value an action has when none is set.
    EXPECT_EQ(m_requests[0].speed, 8.0f);
    int ticks = 0;
    // The limit of 100 ends the loop if the pan never completes; 0.5 s should take 30 ticks.
    while (!pan->IsComplete() && ticks < 100)
    {
        pan->Tick(kActionFrame);
        ++ticks;
    }
    EXPECT_NEAR(ticks, 30, 1);

    auto plain = Run("<camerapan><levelentitytarget value='door'/></camerapan>");
    EXPECT_EQ(m_requests.back().zoomBlend, 0.0f) << "a negative zoom blend leaves the record alone";
    plain->Tick(kActionFrame);
    EXPECT_TRUE(plain->IsComplete());

    // A level entity that was asked for but not found ends the pan. The entity target beside it is
    // not tried instead, which is why its own failure is never logged.
    auto missing = Run("<camerapan><levelentitytarget value='gone'/><entitytarget value='x'/></camerapan>");
    EXPECT_TRUE(missing->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to find target level entity"), 1);
    EXPECT_EQ(m_log.Count("Failed to find target entity"), 0);
    // A refused pan completes in Start in spite of its 5 s, so a sequence does not wait for a
    // camera move that will not happen.
    m_accept = false;
    auto refused = Run("<camerapan><levelentitytarget value='door'/><time value='5'/></camerapan>");
    EXPECT_TRUE(refused->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to request cinematic camera"), 1);
}

TEST_F(CameraActionTest, SaveCameraThenAPanToItsVariableAsksForThatPoint)
{
    // The position is set before Run because the sequence starts its first child, the save, at
    // once; the pan starts one tick later. Both numbers are exact in binary, so they come back
    // equal after being stored as a variable's text.
    m_active.SetPosition(7.25f, -3.5f);
    auto sequence = Run("<sequence><savecamera value='back'/><camerapan><variabletarget value='back'/></camerapan>"
                        "</sequence>");
    sequence->Tick(kActionFrame);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].mode, KyCinematicCameraData::kModeMoveToPoint);
    EXPECT_EQ(m_requests[0].x, 7.25f);
    EXPECT_EQ(m_requests[0].y, -3.5f);
    // The variable stays in the context after the action that wrote it, where later actions with
    // the same context can find it.
    EXPECT_EQ(m_context.variables.count(KyStringFixed<64>("back")), 1u);

    // A point needs two numbers and "4" holds one, so parsing fails. An unknown variable is a
    // separate case with its own message, checked below.
    m_context.variables[KyStringFixed<64>("single")] = "4";
    auto broken = Run("<camerapan><variabletarget value='single'/></camerapan>");
    EXPECT_TRUE(broken->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to parse target variable value"), 1);
    Run("<camerapan><variabletarget value='unknown'/></camerapan>");
    EXPECT_EQ(m_log.Count("Failed to find target variable"), 1);
}

TEST_F(CameraActionTest, CutsSnapEvenWithoutTheirTargetAndGameplayCameraEndsTheCinematic)
{
    // The missing target stops the cinematic request but not the snap, which is still sent once,
    // and the action completes.
    auto cut = Run("<cameracut><position><entity value='nobody'/></position><immediate value='TRUE'/></cameracut>");
    EXPECT_TRUE(cut->IsComplete());
    EXPECT_TRUE(m_requests.empty());
    EXPECT_EQ(m_snaps, 1);
    EXPECT_EQ(m_log.Count("Failed to find target entity nobody"), 1);
    // A raw position needs no lookup. This cut does not ask to be immediate, so the snap count
    // stays at 1.
    Run("<cameracut><position><raw><x>5</x><y>6</y></raw></position></cameracut>");
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].mode, KyCinematicCameraData::kModeCutToPoint);
    EXPECT_EQ(m_requests[0].y, 6.0f);
    EXPECT_EQ(m_snaps, 1);
    EXPECT_EQ(Parse("<cameracut/>"), nullptr);

    // Leaving the cinematic camera is itself a cinematic request, with mode none and a blend of 1
    // s, so it lands in the same list as the cuts.
    Run("<gameplaycamera/>");
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[1].mode, KyCinematicCameraData::kModeNone);
    EXPECT_EQ(m_requests[1].blendTime, 1.0f);
    auto freeze = Run("<camerafreeze><time value='0.1'/></camerafreeze>");
    EXPECT_EQ(m_requests.back().mode, KyCinematicCameraData::kModeHold);
    // No tick has passed yet, so the freeze must still be holding for its 0.1 s.
    EXPECT_FALSE(freeze->IsComplete());
}
}  // namespace
