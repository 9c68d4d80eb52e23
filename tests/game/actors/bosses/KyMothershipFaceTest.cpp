// The mothership's pilot and its slam clips, with the shipped drawing
// (anim/bosses_mothership): the face's expressions, their queue and the
// phase's default, the scan lines' 30 steps a second, the blank face once
// the bubble has burst, and the angry intro's impact, lid and rise.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityTemplate.h"
#include "game/actors/KyCharacterTemplates.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "tests/game/actors/bosses/KyMechBossTestSupport.h"

namespace
{
using Mothership = KyBossMothershipMainStateMachineComponent;

// Holds one boss per test. MakeMothership has to run before Frame, FaceLabel or Top, since those
// go through m_body and m_clip, which stay null until then.
class MothershipFaceTest : public KyMechBossTest::MechBossFixture
{
protected:
    // The base fixture is set up first; the drawing is loaded here so that the "mothershipboss"
    // asset is there when a test builds its boss.
    void SetUp() override
    {
        MechBossFixture::SetUp();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/bosses_mothership", "bosses_mothership");
    }
    // Builds the boss from inline settings rather than the shipped ones, so the tests know each
    // expression's length. The events cover the cases: "taunt" takes effect at once, "ouch" is
    // marked to queue, "silent" has no anim, and the last two serve the default and the second
    // phase.
    KyEntity* MakeMothership()
    {
        KyEntity* boss = MakeBoss(
            "<graphic serial='4'><asset>mothershipboss</asset><playback>holdonframe</playback><frame>1</frame></graphic>"
            "<bossmothershipmainstatemachine serial='5'><idledistfromground>4</idledistfromground><expressionevents>"
            "<event><id>taunt</id><time>1</time><anim>laugh</anim></event>"
            "<event><id>ouch</id><time>0.5</time><queueevent>true</queueevent><anim>hurt</anim></event>"
            "<event><id>silent</id><time>1</time></event>"
            "<event><id>finalphasedefault</id><time>2</time><anim>angry</anim></event>"
            "<event><id>phase2initial</id><time>2</time><anim>surprised</anim></event>"
            "</expressionevents></bossmothershipmainstatemachine>");
        // Both pointers are borrowed from the boss's components, so they hold only as long as the
        // boss does, and a second call would point them at the newer boss.
        m_body = boss->GetComponent<Mothership>();
        m_clip = boss->GetComponent<KyGraphicComponent>()->GetClip();
        return boss;
    }
    // Advances one frame of dt seconds: the entity gets "PostTick" first, then the state machine
    // is ticked directly. The tests count time by calls to this, so 30 calls at 1/30 make one
    // second.
    void Frame(KyEntity* boss, float dt)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        boss->HandleMessage(tick);
        m_body->Tick(dt);
    }
    // Looks the face up anew on each call, so the label is read from the clip as it stands now,
    // even after another animation has replaced its children.
    std::string FaceLabel() const
    {
        KyStringFixed<64> label;
        m_clip->FindDescendantByName("face").GetCurrentFrameLabel(label);
        return label.CStr();
    }
    // A null state name becomes an empty string, because building a std::string from null is
    // undefined.
    std::string Top() const
    {
        const char* name = m_body->GetTopStateName();
        return name != nullptr ? name : "";
    }

    Mothership* m_body = nullptr;
    KyMovieClipObject* m_clip = nullptr;
};

TEST_F(MothershipFaceTest, TheShippedBossHasItsSlamPosesTheAngryIntroAndThePilot)
{
    MakeMothership();
    ASSERT_NE(m_clip, nullptr) << "anim/bosses_mothership holds \"mothershipboss\"";
    for (const char* label : {"os_tell", "os_drop", "os_land", "os_rise", "angry_intro"})
        EXPECT_NE(m_clip->GetFrameNumberFromLabel(label), 0u) << label;
    m_body->PlayAnim("angry_intro");
    // Fetched after PlayAnim so that it is the "guy" of the angry intro and not that of an earlier
    // pose.
    KyMovieClipRef guy = m_clip->GetChildByName("guy");
    // The intro's impact is tested on frame 408, so the clip must reach past it, which also keeps
    // the impact apart from the last frame.
    EXPECT_GT(guy.GetTotalFrames(), 408u);
    EXPECT_TRUE(guy.FindDescendant("mamaroot").IsValid());
    KyMovieClipRef face = m_clip->FindDescendantByName("face");
    for (const char* label : {"neutral", "angry", "hurt", "laugh", "surprised", "wince", "empty"})
        EXPECT_NE(face.GetFrameNumberFromLabel(label), 0u) << label;
    KyMovieClipRef head = m_clip->FindDescendantByName("grandma_head");
    for (const char* label : {"dome", "bubble", "nothing"})
        EXPECT_NE(head.GetFrameNumberFromLabel(label), 0u) << label;
    EXPECT_GT(m_clip->FindDescendantByName("expression").GetTotalFrames(), 1u);
}

TEST_F(MothershipFaceTest, TheShippedBossShowsEveryExpressionItNamesAndHasTurretsInEachPhase)
{
    MakeMothership();
    KyMovieClipRef face = m_clip->FindDescendantByName("face");
    const KyEntityTemplate* shipped = KyCharacterTemplates::Find("mothershipboss");
    ASSERT_NE(shipped, nullptr);
    // This entity is filled from the shipped template, so its settings are the real ones; the boss
    // from MakeMothership only lends its face clip to check the labels against.
    KySmartPointer<KyEntity> entity(new KyEntity());
    ASSERT_TRUE(shipped->PopulateEntity(entity.Get()));
    // The reference points into the entity's component, so the smart pointer must keep the entity
    // alive through the loops below.
    const Mothership::Settings& settings = entity->GetComponent<Mothership>()->GetSettings();
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(settings.expressionEvents.empty());
    for (const Mothership::tExpressionEvent& event : settings.expressionEvents)
        for (const KyStringFixed<64>& anim : event.anims)
            EXPECT_NE(face.GetFrameNumberFromLabel(anim.CStr()), 0u) << anim.CStr();
    for (const auto* phase : {&settings.turrets.phase1, &settings.turrets.phase2, &settings.turrets.phase3})
    {
        ASSERT_FALSE(phase->empty());
        for (const Mothership::tTurretSequence& sequence : *phase)
            EXPECT_FALSE(sequence.steps.empty());
    }
}

TEST_F(MothershipFaceTest, AQueuedExpressionPlaysBeforeTheDefaultAndTheScanLinesStepThirtyTimesASecond)
{
    KyEntity* boss = MakeMothership();
    m_body->TriggerExpressionEvent(KyHash("nosuchevent"));
    m_body->TriggerExpressionEvent(KyHash("silent"));
    EXPECT_EQ(m_body->GetExpressionTimer(), 0.0f) << "unknown or empty events change nothing";
    m_body->TriggerExpressionEvent(KyHash("taunt"));
    EXPECT_EQ(FaceLabel(), "laugh");
    // "ouch" has queueevent set, so it joins the queue while "laugh" still has its second to run.
    m_body->TriggerExpressionEvent(KyHash("ouch"));
    EXPECT_EQ(FaceLabel(), "laugh") << "waits for the holding expression";
    ASSERT_EQ(m_body->GetQueuedExpressionEvents().size(), 1u);
    // Taken before any frame runs, so the three frames of 1/30 second that follow must move the
    // scan lines by exactly three.
    const uint16_t first = m_body->GetExpressionFrame();
    for (int i = 0; i < 3; ++i)
        Frame(boss, 1.0f / 30.0f);
    EXPECT_EQ(m_body->GetExpressionFrame(), first + 3);
    EXPECT_EQ(m_clip->FindDescendantByName("expression").GetCurrentFrame(), first + 3);
    // With the three frames above this makes 31, or about 1.03 seconds, just past the one second
    // of "taunt".
    for (int i = 0; i < 28; ++i)
        Frame(boss, 1.0f / 30.0f);
    EXPECT_EQ(FaceLabel(), "hurt") << "the queued event before any default";
    EXPECT_TRUE(m_body->GetQueuedExpressionEvents().empty());
    // Sixteen frames are about 0.53 seconds, enough to outlast the 0.5 seconds of "hurt" and leave
    // the queue empty.
    for (int i = 0; i < 16; ++i)
        Frame(boss, 1.0f / 30.0f);
    EXPECT_EQ(FaceLabel(), "angry") << "then the last phase's default";
}

TEST_F(MothershipFaceTest, TheSheenAndTheRedOutlineShowAsTheBrainSays)
{
    KyEntity* boss = MakeMothership();
    KyMovieClipRef outline = m_clip->FindDescendantByName("redoutline");
    KyMovieClipRef sheen = m_clip->FindDescendantByName("hull_sheen");
    ASSERT_TRUE(outline.IsValid());
    ASSERT_TRUE(sheen.IsValid());
    EXPECT_FALSE(outline.IsVisible()) << "hidden until the hull is vulnerable";
    // One switch is turned on and the other off, so the two messages can't pass by both doing the
    // same thing.
    for (const auto& [name, on] : {std::pair{"EnableVulnerableGlow", true}, std::pair{"EnableSheen", false}})
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(on);
        EXPECT_EQ(boss->HandleMessage(message), kMsgResultHandled) << name;
    }
    EXPECT_TRUE(outline.IsVisible());
    EXPECT_FALSE(sheen.IsVisible());
}

// The four beam emitters under the rim: a beam's "SetEmitterState" 1 slides
// them out; when an emitter's extend has played they glow white, and stay so
// while the white glow loops; 7 slides them back in, and once that has played
// they are idle again. A state without a look moves none of them.
TEST_F(MothershipFaceTest, TheEmittersExtendGlowWhiteAndRetractToIdleAsTheBeamsSay)
{
    KyEntity* boss = MakeMothership();
    const char* names[] = {"emitter_l1", "emitter_l2", "emitter_r1", "emitter_r2"};
    // Joins the four labels with a space after each, which is why the expected strings end in a
    // space.
    auto labels = [&] {
        std::string out;
        for (const char* name : names)
        {
            KyStringFixed<64> label;
            m_clip->FindDescendantByName(name).GetCurrentFrameLabel(label);
            out += std::string(label.CStr()) + " ";
        }
        return out;
    };
    // Plays the first emitter's "guy" on to its last frame.
    auto finishFirst = [&] {
        // Only the first emitter is run to its end, yet the checks expect all four to change look,
        // so the shared state follows emitter_l1. The ASSERT leaves just this lambda, not the
        // test.
        KyMovieClipRef guy = m_clip->FindDescendantByName(names[0]).GetChild("guy");
        ASSERT_TRUE(guy.IsValid());
        while (guy.GetCurrentFrame() < guy.GetTotalFrames())
            guy.NextFrame();
        guy.Play();
    };
    // The int32_t parameter gives the message the same argument type for the enumerators and for
    // the plain 3. The message must be handled even when the state has no look.
    auto send = [&](int32_t state) {
        KyEntityMessage message(KyHash::Compute("SetEmitterState"));
        message.SetArgument(state);
        EXPECT_EQ(boss->HandleMessage(message), kMsgResultHandled);
    };
    EXPECT_EQ(m_body->GetEmitterState(), Mothership::kEmitterIdle);
    EXPECT_EQ(labels(), "idle idle idle idle ");
    send(Mothership::kEmitterExtend);
    EXPECT_EQ(labels(), "extend extend extend extend ");
    // One frame without finishing the clip shows that the change to white waits for the extend to
    // play out, not for the next tick.
    Frame(boss, 1.0f / 60.0f);
    EXPECT_EQ(m_body->GetEmitterState(), Mothership::kEmitterExtend) << "still sliding out";
    finishFirst();
    Frame(boss, 1.0f / 60.0f);
    EXPECT_EQ(m_body->GetEmitterState(), Mothership::kEmitterWhite);
    EXPECT_EQ(labels(), "white white white white ");
    finishFirst();
    Frame(boss, 1.0f / 60.0f);
    EXPECT_EQ(labels(), "white white white white ") << "the white glow loops";
    EXPECT_TRUE(m_clip->FindDescendantByName(names[0]).GetChild("guy").IsPlaying());
    send(3);
    // The state is stored even though the drawing stays as it was, so state and look can differ.
    EXPECT_EQ(m_body->GetEmitterState(), 3);
    EXPECT_EQ(labels(), "white white white white ") << "3 has no look";
    send(Mothership::kEmitterRetract);
    EXPECT_EQ(labels(), "retract retract retract retract ");
    finishFirst();
    Frame(boss, 1.0f / 60.0f);
    EXPECT_EQ(m_body->GetEmitterState(), Mothership::kEmitterIdle);
    EXPECT_EQ(labels(), "idle idle idle idle ");
}

TEST_F(MothershipFaceTest, OnceTheBubbleHasBurstTheFaceStaysBlank)
{
    KyEntity* boss = MakeMothership();
    // Gives the face a running expression first, so the burst has something to blank.
    m_body->TriggerExpressionEvent(KyHash("taunt"));
    KyEntityMessage burst(KyHash::Compute("RedBubbleDestroyedLeftWithNothing"));
    boss->HandleMessage(burst);
    // Called directly because no frame has run since the message.
    m_body->ShowGrandmaHead();
    EXPECT_EQ(FaceLabel(), "empty");
    // Forty frames are about 1.33 seconds, past the end of "taunt", when the default would
    // otherwise put "angry" on the face.
    for (int i = 0; i < 40; ++i)
        Frame(boss, 1.0f / 30.0f);
    m_body->ShowGrandmaHead();
    EXPECT_EQ(FaceLabel(), "empty");
}

TEST_F(MothershipFaceTest, TheAngryIntroShakesOnceOnItsImpactFrameAndRisesFromWhereTheClipLeftTheHull)
{
    KyEntity* boss = MakeMothership();
    std::vector<std::pair<float, float>> shakes;
    // The message carries two floats, one as its argument and one in its result slot, so the
    // listener reads both before returning. The listeners are in place before the state changes,
    // so nothing sent on entry is missed.
    Listen("ShakeCamera", [&shakes](KyEntityMessage& m) {
        shakes.emplace_back(m.GetArgument<float>(), m.GetResult<float>());
        return int32_t(kMsgResultHandled);
    });
    Hear(boss);
    Listen("DraggerIsDragging");
    Listen("DraggerIsNoLongerDragging");
    m_body->GetStateStack().ChangeState("orbitalslamangrymodeintro", 0.0f, true);
    KyMovieClipRef guy = m_clip->GetChildByName("guy");
    ASSERT_GT(guy.GetTotalFrames(), 408u);
    // Just short of the impact: dragging has been announced by now, but the shake has not.
    guy.GotoFrame(406, false);
    Frame(boss, 1.0f / 60.0f);
    EXPECT_EQ(Heard("DraggerIsDragging"), 1);
    guy.GotoFrame(408, false);
    Frame(boss, 1.0f / 60.0f);
    // Puts the clip on 408 again, in case the frame moved it on, so the impact frame is seen on
    // two ticks running.
    guy.GotoFrame(408, false);
    Frame(boss, 1.0f / 60.0f);
    ASSERT_EQ(shakes.size(), 1u) << "a clip standing on 408 shakes once";
    EXPECT_FLOAT_EQ(shakes[0].first, 0.25f);
    EXPECT_FLOAT_EQ(shakes[0].second, 0.5f);
    EXPECT_EQ(Heard("OrbitalSlamMadeGroundContact"), 1);
    EXPECT_EQ(Heard("DraggerIsNoLongerDragging"), 1);
    // The last frame: the boss goes to "mamaroot" (the hull's place, 300 px
    // lower less the settle) and rises from there.
    const float startY = boss->GetPosition().y;
    guy.GotoFrame(guy.GetTotalFrames(), false);
    Frame(boss, 1.0f / 60.0f);
    // A larger y is lower, so from a startY of 0 the boss would have to stand beyond 2.5 after
    // this one frame.
    EXPECT_GT(boss->GetPosition().y, startY + 2.5f);
    // The cap of 2000 frames, about 33 seconds, makes a rise that never ends fail the check below
    // instead of hanging the test.
    for (int i = 0; i < 2000 && Top() == "orbitalslamangrymodeintro"; ++i)
        Frame(boss, 1.0f / 60.0f);
    EXPECT_EQ(Top(), "idle");
    // "surprised" is the anim of "phase2initial" in the inline settings, so leaving the intro has
    // triggered that event.
    EXPECT_EQ(FaceLabel(), "surprised") << "the angry phase's first expression";
}
}  // namespace
