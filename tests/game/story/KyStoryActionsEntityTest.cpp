// The entity animation, state, facing, visibility and effect story actions.
#include <map>

#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"
#include "game/story/KyStoryActions_Entity.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Feeds story action XML to real entities and checks what the entity does, when the action reports
// completion and what it logs. Actor builds an entity with a clip tree and enters it in the table
// that level-name lookups read, while other tests register bare entities by name. An action is
// already started when Run hands it back, so checks before the first Tick cover the start alone.
// Waiting actions are then ticked by hand, with the clip's frame set directly instead of being
// left to animate.
constexpr float kEntityFrame = 0.25f;

class StoryEntityActionsTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        m_clips.Init();
        // The finder gets the table's address while it is still empty. Actors added later in a
        // test are found through the same map.
        LevelFinder(&m_levelEntities);
    }
    void TearDown() override
    {
        // A clip and its entity hold each other until the entity is destroyed.
        for (const KyEntityHandle& handle : m_shown)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        // The frame has to end before the clip builder shuts down, so that destroyed entities let
        // go of their clips first. An entity the test destroyed itself yields null from its handle
        // and is skipped in the loop above.
        EndFrame();
        StoryFixture::TearDown();
        m_clips.Shutdown();
    }

    // A level entity whose graphic clip (frames labelled "idle", "wave") holds
    // "guy" (guyFrames frames) and a second child "hat".
    KyEntity* Actor(const char* levelName, uint16_t guyFrames)
    {
        // Each actor takes three consecutive ids: the first for "guy", the next for "hat", the
        // last for the parent clip. The first actor gets 10, 11 and 12, and the next one starts at
        // 13, so two actors never share a sprite.
        const uint16_t base = m_nextId;
        m_nextId = uint16_t(m_nextId + 3);
        m_clips.Sprite(base, guyFrames);
        m_clips.Sprite(uint16_t(base + 1), 1);
        m_clips.Sprite(uint16_t(base + 2), 2, {{base, "guy"}, {uint16_t(base + 1), "hat"}}, {"idle", "wave"});
        // The same string is the export name and the graphic name, so the component can find the
        // clip: "hero" becomes "root_hero" in both places.
        const std::string name = std::string("root_") + levelName;
        m_clips.Export(name.c_str(), uint16_t(base + 2));
        auto* entity = new KyEntity();
        // A handle is kept instead of the pointer, because a test may destroy the actor before
        // TearDown walks this list.
        m_shown.push_back(entity->GetHandle());
        auto* graphic = new KyGraphicComponent();
        graphic->SetGraphicName(name.c_str());
        entity->AddComponent(graphic);
        // The graphic is created here and not left to a later update, so that "guy" can be looked
        // up as soon as Actor returns.
        graphic->CreateGraphic();
        m_levelEntities[levelName] = entity;
        return entity;
    }
    static KyMovieClipRef Guy(KyEntity* entity)
    {
        // An entity without a graphic component or without a clip gives an empty reference instead
        // of a crash, so callers can test the result.
        const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
        return graphic != nullptr && graphic->GetClip() != nullptr ? graphic->GetClip()->GetChildByName("guy")
                                                                     : KyMovieClipRef();
    }
    // Puts the actor's "guy" on the frame, playing or not.
    static void SetGuy(KyEntity* entity, uint16_t frame, bool playing)
    {
        KyFlashMovieClip* guy = Guy(entity).GetClip();
        // A fatal assertion leaves this helper but not the test that called it; the test goes on
        // with its next line.
        ASSERT_NE(guy, nullptr);
        // The jump itself starts the clip, so the wanted playing state has to be set after it. In
        // the other order a request for a stopped clip would end up playing.
        guy->gotoAndPlay(frame);
        guy->SetPlaying(playing);
    }
    // Ticks until complete; the number of ticks, or -1 after limit ticks.
    static int TicksToComplete(KyStoryAction& action, int limit = 100)
    {
        // The tick comes before the check, so the result is at least 1 even for an action that was
        // complete beforehand.
        for (int tick = 1; tick <= limit; ++tick)
        {
            action.Tick(kEntityFrame);
            if (action.IsComplete())
                return tick;
        }
        return -1;
    }

    KyClipTestBuilder m_clips;
    // Next free sprite id, shared by all actors of one test.
    uint16_t m_nextId = 10;
    std::vector<KyEntityHandle> m_shown;
};

// Covers the two ways out of a waiting animation: at once when the clip has no such label,
// otherwise on the tick that finds "guy" on its last frame.
TEST_F(StoryEntityActionsTest, PlayAnimWaitsForGuysLastFrameOnlyWhenTheLabelExists)
{
    KyEntity* actor = Actor("hero", 4);
    // Waiting is asked for here too, so completion shows that a missing label overrides the wait
    // and cannot block the story.
    auto missing = Run("<playanim value='dance'><levelentity value='hero'/><delayuntildone value='true'/></playanim>");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->IsComplete()) << "no such label";

    // Frame 2 and stopped is a state the action must visibly change: afterwards "guy" plays from
    // frame 1.
    SetGuy(actor, 2, false);
    auto wave = Run("<playanim value='wave'><levelentity value='hero'/><delayuntildone value='true'/></playanim>");
    EXPECT_FALSE(wave->IsComplete());
    EXPECT_TRUE(Guy(actor).IsPlaying()) << "a stopped guy is restarted";
    EXPECT_EQ(Guy(actor).GetCurrentFrame(), 1);
    EXPECT_EQ(m_log.Count("Successfully requested anim wave on level entity hero"), 1);
    wave->Tick(kEntityFrame);
    EXPECT_FALSE(wave->IsComplete());
    // Frame 4 is the last of the four given to Actor. The action notices it on the following Tick,
    // which also stops the clip.
    SetGuy(actor, 4, true);
    wave->Tick(kEntityFrame);
    EXPECT_TRUE(wave->IsComplete());
    EXPECT_FALSE(Guy(actor).IsPlaying()) << "stopped on its last frame";
}

// Checks which of two names wins when both are given, and that holding the last frame is requested
// only by an action that does not wait.
TEST_F(StoryEntityActionsTest, PlayAnimLooksOnlyAtTheLevelEntityAndHoldsOnlyWithoutWaiting)
{
    KyEntity* named = Actor("named", 3);
    named->SetName("walker");
    Mgr()->AddEntityToSearchMap(named->GetHandle());
    // The entity name would resolve, but the level name does not. There is no fallback from one to
    // the other: the action completes and "walker" is never touched.
    auto wrongLevel = Run("<playanim value='wave'><levelentity value='ghost'/><entity value='walker'/></playanim>");
    EXPECT_TRUE(wrongLevel->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to find entity with level entity name ghost"), 1);
    EXPECT_EQ(m_log.Count("on entity walker"), 0);

    Recorder({"RequestHoldAtEnd"}, true);
    auto hold = Run("<playanim value='wave'><entity value='walker'/><holdlastframe value='true'/></playanim>");
    EXPECT_TRUE(hold->IsComplete());
    EXPECT_EQ(m_log.Count("Successfully requestsed anim wave on entity walker"), 1);
    ASSERT_EQ(Named("RequestHoldAtEnd").size(), 1u);
    // Same request plus the wait flag. The count below stays at the 1 left by the previous action,
    // so this one sent no hold request.
    auto both = Run("<playanim value='wave'><entity value='walker'/><holdlastframe value='true'/>"
                    "<delayuntildone value='true'/></playanim>");
    EXPECT_EQ(Named("RequestHoldAtEnd").size(), 1u) << "waiting never asks for the hold";
}

// With "guy" already stopped there is no animation to end, so the expiration timer is the one
// thing that can complete the action.
TEST_F(StoryEntityActionsTest, StopAnimOnAnIdleGuyEndsOnlyByItsTimer)
{
    KyEntity* actor = Actor("hero", 4);
    SetGuy(actor, 2, false);
    auto timed = Run("<stopanim><levelentity value='hero'/><expirationtimer>2</expirationtimer></stopanim>");
    ASSERT_NE(timed, nullptr);
    EXPECT_FALSE(timed->IsComplete());
    // Eight ticks of 0.25 add up to the 2 seconds asked for. Completion on the tick that reaches
    // the limit is expected, not one later.
    EXPECT_EQ(TicksToComplete(*timed), 8) << "2 seconds of quarter-second ticks";
    EXPECT_EQ(m_log.Count("Timer expired! Story action considered finished!"), 1);
    auto forever = Run("<stopanim><levelentity value='hero'/></stopanim>");
    // No timer was given, so the helper gives up after its 100 ticks, which is 25 seconds of story
    // time.
    EXPECT_EQ(TicksToComplete(*forever), -1);

    // A playing guy is parked on the stop frame at once and keeps playing.
    SetGuy(actor, 1, true);
    auto park = Run("<stopanim><levelentity value='hero'/><stopframe>3</stopframe></stopanim>");
    EXPECT_TRUE(park->IsComplete());
    EXPECT_EQ(Guy(actor).GetCurrentFrame(), 3);
    EXPECT_TRUE(Guy(actor).IsPlaying());
}

// The wait ends in two ways: the clip reaches its last frame and is stopped, or the entity
// disappears.
TEST_F(StoryEntityActionsTest, StopAnimWaitingForTheLastFrameSkipsVanishedEntities)
{
    KyEntity* actor = Actor("hero", 4);
    SetGuy(actor, 2, true);
    auto wait = Run("<stopanim><levelentity value='hero'/><waittilllastframe>true</waittilllastframe></stopanim>");
    EXPECT_FALSE(wait->IsComplete());
    wait->Tick(kEntityFrame);
    EXPECT_FALSE(wait->IsComplete());
    SetGuy(actor, 4, true);
    wait->Tick(kEntityFrame);
    EXPECT_TRUE(wait->IsComplete());
    EXPECT_FALSE(Guy(actor).IsPlaying());

    SetGuy(actor, 2, true);
    auto vanishing = Run("<stopanim><levelentity value='hero'/><waittilllastframe>true</waittilllastframe></stopanim>");
    EXPECT_FALSE(vanishing->IsComplete());
    // The action is still waiting when its entity goes. After the frame ends, the next Tick must
    // drop the lost entity and complete, or the story would hang on it.
    actor->Destroy();
    EndFrame();
    vanishing->Tick(kEntityFrame);
    EXPECT_TRUE(vanishing->IsComplete());
}

// Facing is read from the sign of the x scale: negative after "left", positive after "right".
TEST_F(StoryEntityActionsTest, FacingFlipsOnlyTowardsTheAskedSide)
{
    auto* entity = new KyEntity();
    entity->SetName("crab");
    Mgr()->AddEntityToSearchMap(entity->GetHandle());
    // The second pass asks for the side already faced. If the action flipped blindly, the scale
    // would turn positive again; the log line still appears both times.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Run("<setentityfacing value='left'><entity value='crab'/></setentityfacing>")->IsComplete());
    EXPECT_LT(entity->GetScale().x, 0.0f);
    EXPECT_EQ(m_log.Count("Setting entity crab facing to 1"), 2);
    // "up" is neither side, so the action completes and leaves the negative scale alone.
    EXPECT_TRUE(Run("<setentityfacing value='up'><entity value='crab'/></setentityfacing>")->IsComplete());
    EXPECT_LT(entity->GetScale().x, 0.0f);
    Run("<setentityfacing value='right'><entity value='crab'/></setentityfacing>");
    EXPECT_GT(entity->GetScale().x, 0.0f);
}

// With an instance name the action hides that child clip and leaves the entity and its other child
// visible. Without one it hides the entity itself.
TEST_F(StoryEntityActionsTest, SetVisibleChangesTheChildClipOrTheEntity)
{
    KyEntity* actor = Actor("hero", 2);
    auto hat = Run("<setvisible value='false'><levelentity value='hero'/><instance value='hat'/></setvisible>");
    ASSERT_NE(hat, nullptr);
    EXPECT_TRUE(hat->IsComplete());
    const KyMovieClipRef hatClip = actor->GetComponent<KyGraphicComponent>()->GetClip()->GetChildByName("hat");
    ASSERT_TRUE(hatClip.IsValid());
    EXPECT_FALSE(hatClip.IsVisible());
    EXPECT_TRUE(actor->IsVisible());
    EXPECT_TRUE(Guy(actor).IsVisible());
    EXPECT_EQ(m_log.Count("Setting visibility of level entity hero instance clip hat to 0"), 1);

    Run("<setvisible value='false'><levelentity value='hero'/></setvisible>");
    EXPECT_FALSE(actor->IsVisible());
    // An unknown level name is logged, and there is nothing whose visibility could change.
    Run("<setvisible value='true'><levelentity value='nobody'/></setvisible>");
    EXPECT_EQ(m_log.Count("Failed to find level entity nobody"), 1);
}

TEST_F(StoryEntityActionsTest, PlayStateWaitsForTheStateOnlyWhenAsked)
{
    bool finished = false;
    std::vector<std::string> requested;
    auto* character = new KyEntity();
    character->SetName("bob");
    Mgr()->AddEntityToSearchMap(character->GetHandle());
    auto* machine = new KyEntityTest::RecordingComponent("machine", 0);
    machine->m_onMessage = [&](KyEntityMessage& m) -> int32_t {
        // The state machine reads the state's name as a zero-terminated text.
        const char* state = m.GetArgument<const char*>();
        if (m.GetId() == KyHash::Compute("RequestStoryState") && state != nullptr)
            requested.push_back(state);
        else if (m.GetId() == KyHash::Compute("QueryStoryStateDone") && m.GetResult<bool*>() != nullptr)
            *m.GetResult<bool*>() = finished;
        else
            return kMsgResultNotHandled;
        return kMsgResultHandled;
    };
    character->AddComponent(machine);

    // Completes although "finished" is still false, because no wait was asked for.
    EXPECT_TRUE(Run("<playstate value='wave'><entity value='bob'/></playstate>")->IsComplete());
    auto waiting = Run("<playstate value='dance'><entity value='bob'/><delayuntildone value='true'/></playstate>");
    EXPECT_FALSE(waiting->IsComplete());
    waiting->Tick(kEntityFrame);
    EXPECT_FALSE(waiting->IsComplete());
    finished = true;
    waiting->Tick(kEntityFrame);
    EXPECT_TRUE(waiting->IsComplete());
    // "dance" appears once despite two ticks: ticking asks whether the state is done and does not
    // request it again.
    EXPECT_EQ(requested, (std::vector<std::string>{"wave", "dance"}));

    EXPECT_TRUE(Run("<playstate value='wave'><entity value='nobody'/></playstate>")->IsComplete());
    EXPECT_EQ(m_log.Count("Entity nobody is not valid"), 1);
}

TEST_F(StoryEntityActionsTest, PlayEffectAsksTheEntitysEmitter)
{
    std::string effect;
    std::string caller;
    auto* torch = new KyEntity();
    m_levelEntities["torch"] = torch;
    auto* emitter = new KyEntityTest::RecordingComponent("emitter", 0);
    emitter->m_onMessage = [&](KyEntityMessage& m) -> int32_t {
        // The pointer is fetched before the id is known, but it is read only once the id has
        // matched.
        const auto* data = m.GetPointerArgument<KyParticleMessageDefs::SpawnEffectData>();
        if (m.GetId() != KyHash::Compute("ParticleSpawnEffect") || data == nullptr)
            return kMsgResultNotHandled;
        // Both texts are copied into local strings, since the checks run after the message has
        // been handled.
        effect = data->effectName->CStr();
        caller = data->caller;
        return kMsgResultHandled;
    };
    torch->AddComponent(emitter);
    EXPECT_TRUE(Run("<playeffect value='sparks'><levelentity value='torch'/></playeffect>")->IsComplete());
    EXPECT_EQ(effect, "sparks");
    EXPECT_EQ(caller, "KyPlayEffectStoryAction::Start");
    // A missing entity is logged and the action still completes, so a lost emitter does not stop
    // the story.
    EXPECT_TRUE(Run("<playeffect value='sparks'><levelentity value='gone'/></playeffect>")->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to find entity with level entity name gone"), 1);
}
}  // namespace
