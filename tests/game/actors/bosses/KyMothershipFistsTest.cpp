// The mothership's giant fists with their shipped clip ("mothershipfist.fist"
// of anim/mothership_arms): where a fists-together fist smacks, the health
// thresholds that interrupt it, one hit per character and attack across both
// fists, the damage a fist passes on to the boss, the thrown fist leaving the
// view, the extract-and-smack fist freeing whom it hits, and the boss
// spawning its final-phase fists and reading its final attack tables.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "engine/core/KyEngine.h"
#include "engine/core/KySmartPointer.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyCharacterTemplates.h"
#include "game/actors/bosses/KyBossMothershipFists.h"
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUserManagerBase.h"
#include "engine/render/KyLayerManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/actors/bosses/KyMechBossTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"

namespace
{
using TogetherFist = KyBossMothershipFistsTogetherFistStateMachineComponent;
using ThrowFist = KyBossMothershipThrowHandsFistStateMachineComponent;
using EnSFist = KyBossMothershipEnSFistStateMachineComponent;
using Mothership = KyBossMothershipMainStateMachineComponent;
// Tick and PostTick in these tests both advance by this one sixtieth of a second, so a fist's
// movement bookkeeping and its state stack see the same time.
constexpr float kFistDt = 1.0f / 60.0f;

const char* const kFistGraphic =
    "<graphic serial='3'><asset>mothershipfist.fist</asset><playback>holdonframe</playback><frame>1</frame></graphic>";

// The level's templates: the shipped character templates.
class ShippedTemplates : public KyEntityTemplateSource
{
public:
    // Hands the name on unchanged, so a spawn that asks the level for a template gets the shipped
    // character template of that name.
    KyEntityTemplate* FindTemplate(const char* name) override { return KyCharacterTemplates::Find(name); }
};

// Stands in for the scene's layers: it reports three of them and accepts each node without placing
// it anywhere, so a spawned entity's request for a layer succeeds though nothing is drawn.
class NoLayers : public KyLayerManager
{
public:
    int32_t GetLayerCount() const override { return 3; }
    bool AddToLayer(int32_t, KyDisplayNodeObject*, int32_t) override { return true; }
};

// Owns the service objects that Host() publishes. KyGameServices keeps plain pointers to these
// members, so they must stay valid until TearDown() has emptied it.
class MothershipFistsTest : public KyMechBossTest::MechBossFixture
{
protected:
    void SetUp() override
    {
        MechBossFixture::SetUp();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/mothership_arms", "mothership_arms");
        // With 96 pixels to a world unit, the 96 pixels of smash movement that MakeTogetherFist()
        // sets are exactly 1 unit. The scale is engine-wide, so TearDown() sets it back to 1 for
        // the tests that follow.
        KyEngine::SetPixelsPerWorldUnit(96.0f);
    }
    void TearDown() override
    {
        KyEngine::SetPixelsPerWorldUnit(1.0f);
        // The services hold addresses of this fixture's members, which are destroyed after
        // TearDown(). Assigning a fresh object drops the pointers first, whether or not the test
        // called Host().
        KyGameServices::Get() = KyGameServices();
        MechBossFixture::TearDown();
    }
    // This machine hosts a session: the boss may create entities.
    void Host()
    {
        // The local user gets a peer id and the first user slot before the replication manager is
        // given the user manager.
        m_user.m_peerId.value = 42;
        m_users.m_users[0] = &m_user;
        m_replication.SetGameUserManager(&m_users);
        KyGameServices& services = KyGameServices::Get();
        services.m_levelTemplates = &m_templates;
        services.m_layerManager = &m_layers;
        services.m_replicationManager = &m_replication;
        services.m_userManager = &m_users;
        KyEntityMgr::GetInstance()->AddNetworkIdRange("DynamicEntities", 6001, 10000);
    }

    // Builds a fist of length 2 whose smash moves 1 unit, so a launch 10 from the centre smacks
    // after 10 - 1 - 2 = 7. The settings text goes inside the state machine element, so a test can
    // add hurt triggers or a damage share without repeating the rest.
    KyEntity* MakeTogetherFist(const Math::KyVector2& at, const std::string& settings = "")
    {
        return MakeBoss(std::string(kFistGraphic) + "<bossmothershipfiststogetherfiststatemachine serial='7'>"
                                                "<totalfistlength>2</totalfistlength>"
                                                "<smashanimpixelmovement>96</smashanimpixelmovement>" +
                            settings + "</bossmothershipfiststogetherfiststatemachine>",
                        at);
    }
    static TogetherFist* Together(KyEntity* e) { return e->GetComponent<TogetherFist>(); }
    // A machine without a current state gives a null name. It becomes an empty string here,
    // because building a std::string from null is undefined and the tests compare the result
    // directly.
    static std::string Top(KyEnemyStateMachineComponent* machine)
    {
        const char* name = machine->GetTopStateName();
        return name != nullptr ? name : "";
    }
    // One frame: the post-tick first (movement bookkeeping), then the stack.
    static void Frame(KyEntity* fist, KyEnemyStateMachineComponent* machine)
    {
        PostTickAll(fist);
        machine->Tick(kFistDt);
    }
    // Sends the post-tick as a message to the whole entity, not to the state machine alone, so its
    // other components get it too. The time step travels as the argument, and the result starts as
    // false.
    static void PostTickAll(KyEntity* entity)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kFistDt);
        tick.SetResult(false);
        entity->HandleMessage(tick);
    }
    // The message has two inputs: the delay in seconds goes in as the argument, and the centre,
    // measured along x, goes in through the result slot. Swapping them would still compile, as
    // both are floats.
    static void Launch(KyEntity* fist, float delay, float centre)
    {
        KyEntityMessage reset(KyHash::Compute("ResetFistBehavior"));
        reset.SetArgument(delay);
        reset.SetResult(centre);
        fist->HandleMessage(reset);
    }
    static void SetController(KyEntity* fist, KyEntity* controller)
    {
        KyEntityMessage set(KyHash::Compute("SetControllerEntity"));
        set.SetArgument(controller->GetHandle());
        fist->HandleMessage(set);
    }
    static float HealthOf(KyEntity* e) { return e->GetComponent<KyHealthComponent>()->GetHealth(); }
    // Sends the blow through the damage system instead of writing the health value, so that the
    // victim's own damage handling runs. No attacker is named.
    static void Hit(KyEntity* victim, float damage)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = victim->GetHandle();
        hit.damage = damage;
        KyDamageMessage::ApplyDamage(hit);
    }
    // A fist launched toward the centre and flying in "boostforward".
    void Boost(KyEntity* fist)
    {
        // The fist needs a few frames to work through its states, so the loop allows up to five
        // and stops as soon as it flies. A failed ASSERT returns from this helper only; the
        // calling test goes on and reports its own failures as well.
        Launch(fist, 0.0f, 10.0f);
        for (int i = 0; i < 5 && Top(Together(fist)) != "boostforward"; ++i)
            Frame(fist, Together(fist));
        ASSERT_EQ(Top(Together(fist)), "boostforward");
    }

    ShippedTemplates m_templates;
    NoLayers m_layers;
    KyGameSessionReplicationManager m_replication;
    KyGameUserManagerBase m_users;
    KyGameUserBase m_user;
};

TEST_F(MothershipFistsTest, AFistsTogetherFistSmacksItsLengthAndTheSmacksReachShortOfTheCentre)
{
    struct Case
    {
        // The stop distance is centre - pixels * pixelToWorld - length, and it may come out
        // negative.
        float centre, pixels, pixelToWorld, length, stop;
    };
    // The first case gives 10 - 1 - 2 = 7. Without smash movement it is 10 - 0 - 2 = 8, and 192
    // pixels with length 1.1 give 12 - 2 - 1.1 = 8.9. A centre only 1 away gives 1 - 1 - 2 = -2,
    // which shows that the function itself does not clamp at 0.
    for (const Case& c : {Case{10.0f, 96.0f, 1.0f / 96.0f, 2.0f, 7.0f}, Case{10.0f, 0.0f, 1.0f / 96.0f, 2.0f, 8.0f},
                          Case{12.0f, 192.0f, 1.0f / 96.0f, 1.1f, 8.9f}, Case{1.0f, 96.0f, 1.0f / 96.0f, 2.0f, -2.0f}})
        EXPECT_NEAR(TogetherFist::StopDistance(c.centre, c.pixels, c.pixelToWorld, c.length), c.stop, 1e-5f);

    // Launched 10 from the centre, the fist flies until it has covered 7 and
    // is placed exactly 7 from its start, whatever its last step was.
    KyEntity* fist = MakeTogetherFist({0.0f, -3.0f});
    // The first frame puts the machine into its idle state, which hides the fist until it is
    // launched.
    Frame(fist, Together(fist));
    EXPECT_EQ(Top(Together(fist)), "idleinactive");
    EXPECT_FALSE(fist->IsVisible());
    Boost(fist);
    EXPECT_TRUE(fist->IsVisible());
    // Steps of 1.3 bring the fist to about 6.5 at most, still short of 7, so it has to be flying
    // after each frame.
    for (float x = 0.0f; x < 6.5f; x += 1.3f)
    {
        // Teleporting takes the place of the physics step, so the test decides exactly how far the
        // fist has flown when the machine looks.
        fist->Teleport({x, -3.0f}, true);
        Frame(fist, Together(fist));
        EXPECT_EQ(Top(Together(fist)), "boostforward") << x;
    }
    // This step overshoots the limit by 0.8. The smack has to pull the fist back to 7.0 along its
    // path and leave its height alone; otherwise the place of the smack would depend on the frame
    // rate.
    fist->Teleport({7.8f, -3.0f}, true);
    Frame(fist, Together(fist));
    EXPECT_EQ(Top(Together(fist)), "smack");
    EXPECT_NEAR(fist->GetPosition().x, 7.0f, 1e-4f);
    EXPECT_NEAR(fist->GetPosition().y, -3.0f, 1e-4f);

    // A fist that never moved has no direction: it smacks where it stands
    // (a stop distance at or below 0), never at a position that is not a number.
    KyEntity* still = MakeTogetherFist({2.0f, -3.0f});
    Frame(still, Together(still));
    Launch(still, 0.0f, 1.0f);
    // Nothing moves the fist during these frames, so start and current position are equal and
    // their difference has no length to normalise. The stop distance is 1 - 1 - 2 = -2, so the
    // smack is due at once.
    for (int i = 0; i < 4; ++i)
        Frame(still, Together(still));
    EXPECT_EQ(Top(Together(still)), "smack");
    EXPECT_TRUE(std::isfinite(still->GetPosition().x));
    EXPECT_FLOAT_EQ(still->GetPosition().x, 2.0f);
}

TEST_F(MothershipFistsTest, OnlyTheLastListedThresholdCrossedFiresAndItInterruptsTheFlight)
{
    std::vector<FistHurtTrigger> triggers(3);
    triggers[0].healthPct = 0.75f;
    triggers[1].healthPct = 0.50f;
    triggers[2].healthPct = 0.25f;
    struct Case
    {
        float before, now;
        // Index into the trigger list, or -1 when nothing fires.
        int32_t fired;
    };
    // A threshold counts as crossed when the health was above it before and is at or below it now.
    // From 0.8 to 0.2 all three are crossed and the last, index 2, wins. Landing exactly on 0.5
    // fires it, but starting from 0.5 does not fire it again. Rising health, 0.2 to 0.8, fires
    // nothing.
    for (const Case& c : {Case{0.8f, 0.2f, 2}, Case{0.6f, 0.55f, -1}, Case{0.6f, 0.5f, 1}, Case{0.5f, 0.4f, -1},
                          Case{1.0f, 0.75f, 0}, Case{0.2f, 0.8f, -1}})
        EXPECT_EQ(TogetherFist::FindHurtTrigger(triggers, c.before, c.now), c.fired) << c.before << " " << c.now;

    // The shipped thresholds, read from the element (percent in the XML).
    const std::string list = "<hurttriggers><trigger><healthpct>75</healthpct><effect>spark_trail</effect></trigger>"
                             "<trigger><healthpct>50</healthpct></trigger><trigger><healthpct>25</healthpct></trigger>"
                             "</hurttriggers>";
    KyEntity* flying = MakeTogetherFist({0.0f, 0.0f}, list);
    ASSERT_EQ(Together(flying)->GetSettings().hurtTriggers.size(), 3u);
    // The element says 50 and the setting holds 0.5, the same scale as the health fractions it is
    // compared with.
    EXPECT_FLOAT_EQ(Together(flying)->GetSettings().hurtTriggers[1].healthPct, 0.5f);
    Frame(flying, Together(flying));
    Boost(flying);
    SetHealth(flying, 80.0f);
    Frame(flying, Together(flying));
    EXPECT_EQ(Top(Together(flying)), "boostforward") << "80 % crosses nothing";
    // Falling from 80 to 20 crosses 75, 50 and 25 within one frame. The state is read two frames
    // later, which leaves room for the change from flight to hurt to go through.
    SetHealth(flying, 20.0f);
    Frame(flying, Together(flying));
    Frame(flying, Together(flying));
    EXPECT_EQ(Top(Together(flying)), "hurt");

    // Hidden, a fist remembers the threshold for the end of its next smack.
    KyEntity* hidden = MakeTogetherFist({0.0f, 0.0f}, list);
    Frame(hidden, Together(hidden));
    // The fist is idle and invisible when its health drops to 50. It must not leave that state to
    // play a hurt reaction, so the crossing is only kept as a pending flag.
    SetHealth(hidden, 50.0f);
    Frame(hidden, Together(hidden));
    EXPECT_EQ(Top(Together(hidden)), "idleinactive");
    EXPECT_TRUE(Together(hidden)->IsHurtPending());
}

TEST_F(MothershipFistsTest, ACharacterIsHitOncePerAttackAcrossBothFistsAndAnAiCharacterNever)
{
    KyEntity* left = MakeTogetherFist({-5.0f, 0.0f});
    KyEntity* right = MakeTogetherFist({5.0f, 0.0f});
    // Messages sent to both fists are recorded from here on, so the damage messages of either one
    // add up in the same count.
    Hear(left);
    Hear(right);
    for (KyEntity* fist : {left, right})
    {
        Frame(fist, Together(fist));
        Boost(fist);
    }
    KyEntity* player = MakeBoss("");
    KyEntity* agent = MakeBoss("");
    // Answering "CharacterIsAI" as handled is what marks this entity as an AI character. The
    // player leaves the question unanswered and therefore counts as a human target.
    Hear(agent, [](KyEntityMessage& m) {
        return m.GetId() == KyHash::Compute("CharacterIsAI") ? int32_t(kMsgResultHandled) : int32_t(kMsgResultNotHandled);
    });
    // Reports that the other entity has entered the fist's trigger and returns the fist's answer:
    // handled means that the fist took it as a hit.
    auto touch = [](KyEntity* fist, KyEntity* other) {
        return KyTriggerMessage::Send(fist->GetHandle(), fist->GetHandle(), other->GetHandle(),
                                      KyTriggerMessage::kFlagEntered);
    };
    // Launching the fists has already produced messages, so the record is emptied to count only
    // what the touches cause.
    m_heard.clear();
    EXPECT_EQ(touch(left, player), kMsgResultHandled);
    EXPECT_NE(touch(right, player), kMsgResultHandled) << "the left fist told it: already hit";
    EXPECT_NE(touch(left, player), kMsgResultHandled);
    // Three touches of the player, two by the left fist and one by the right, lead to a single
    // damage message.
    EXPECT_EQ(Heard("DealDirectDamageToOtherEntity"), 1);
    EXPECT_EQ(touch(right, agent), kMsgResultNotHandled);
    EXPECT_EQ(touch(left, left), kMsgResultNotHandled) << "never itself";
    EXPECT_EQ(Heard("DealDirectDamageToOtherEntity"), 1);

    // The next launch of both fists starts a new attack.
    m_heard.clear();
    // Both fists are launched again because each keeps its own memory of whom it hit. This time
    // the right one touches first, which shows that the rule does not depend on which fist
    // strikes.
    Launch(left, 0.0f, 10.0f);
    Launch(right, 0.0f, 10.0f);
    EXPECT_EQ(touch(right, player), kMsgResultHandled);
    EXPECT_EQ(Heard("DealDirectDamageToOtherEntity"), 1);
}

TEST_F(MothershipFistsTest, AFistPassesOnTheDamageItTookButNeverMoreThanItHad)
{
    KyEntity* boss = MakeBoss("", {0.0f, -8.0f});
    // The boss gets far more health than the rounds can take from it, so its own death cannot cut
    // a measured loss short.
    boss->GetComponent<KyHealthComponent>()->SetMaxHealth(1000.0f, true);
    struct Case
    {
        float fistHealth, damage, passed;
    };
    // A killing blow passes what the fist had left, not the whole blow; a
    // blow of more than 100000 is a removal and passes nothing.
    for (const Case& c : {Case{50.0f, 30.0f, 30.0f}, Case{20.0f, 30.0f, 20.0f}, Case{60.0f, 200000.0f, 0.0f}})
    {
        // The fist's starting health differs in each round, so it is enough to name the failing
        // case.
        SCOPED_TRACE(c.fistHealth);
        // A share of 100 passes the damage on one to one, so the expected numbers are the fist's
        // own losses: 30 of 50, then 20 of 20 although the blow was 30.
        KyEntity* fist =
            MakeTogetherFist({0.0f, 0.0f}, "<damagepcttowardsmainmothership>100</damagepcttowardsmainmothership>");
        SetController(fist, boss);
        SetHealth(fist, c.fistHealth);
        Frame(fist, Together(fist));
        // The same boss serves all rounds and keeps its losses, so each round measures the
        // difference from its own starting value.
        const float before = HealthOf(boss);
        Hit(fist, c.damage);
        EXPECT_FLOAT_EQ(before - HealthOf(boss), c.passed);
    }
    // Without a share nothing is passed on.
    KyEntity* keeps = MakeTogetherFist({0.0f, 0.0f});
    // This fist has a controller but no damage share in its settings, so the boss's unchanged
    // health is down to the share and not to a missing link.
    SetController(keeps, boss);
    Frame(keeps, Together(keeps));
    const float before = HealthOf(boss);
    Hit(keeps, 10.0f);
    EXPECT_FLOAT_EQ(HealthOf(boss), before);
}

TEST_F(MothershipFistsTest, AThrownFistAnnouncesItsSideAndHidesOnceItHasLeftTheView)
{
    struct Case
    {
        float x, scale;
        bool left;
    };
    // With the view from -20 to 100, a fist has left once it is more than 3.5 past the edge it
    // flies toward: 103.5 is still in, 103.6 is out, and the left side mirrors this. The sign of
    // the scale picks the edge, and a scale of 0 is checked against the left one.
    for (const Case& c : {Case{103.5f, 1.0f, false}, Case{103.6f, 1.0f, true}, Case{-23.5f, -1.0f, false},
                          Case{-23.6f, -1.0f, true}, Case{-23.6f, 0.0f, true}})
        EXPECT_EQ(ThrowFist::HasLeftView(c.x, c.scale, -20.0f, 100.0f), c.left) << c.x << " " << c.scale;

    // A 20 wide camera at zoom 1 centred on 0 sees x from -10 to 10, so the left limit for the
    // fist is -10 - 3.5 = -13.5.
    KyCameraOrthographic camera;
    camera.SetSize(20.0f, 10.0f);
    camera.SetZoomRange(1.0f, 1.0f);
    camera.SetZoom(1.0f);
    camera.SetPosition(0.0f, 0.0f);
    // Declared after the camera, so it is destroyed before the camera that it points to.
    KyActiveCameraStub stub;
    stub.Set(&camera);
    KyEntity* boss = MakeBoss("", {0.0f, -8.0f});
    Hear(boss);
    KyEntity* fist = MakeBoss(std::string(kFistGraphic) + "<bossmothershipthrowhandsfiststatemachine serial='7'>"
                                                      "<timetillaccel>0</timetillaccel></bossmothershipthrowhandsfiststatemachine>",
                              {-12.0f, 0.0f});
    // A negative scale makes the fist face left, so the left edge of the view is the one that ends
    // its flight.
    fist->SetScaleX(-1.0f);
    ThrowFist* machine = fist->GetComponent<ThrowFist>();
    SetController(fist, boss);
    Frame(fist, machine);
    KyEntityMessage active(KyHash::Compute("IsActive"));
    // Half a second of delay is 30 frames. One frame in, the fist is still hidden but already
    // answers "IsActive", so invisible does not mean that its attack is over.
    Launch(fist, 0.5f, 12.0f);
    Frame(fist, machine);
    EXPECT_EQ(fist->HandleMessage(active), kMsgResultHandled) << "hidden, its throw still to come";
    // Allows 40 frames: 30 for the delay and ten spare for the states in between.
    for (int i = 0; i < 40 && Top(machine) != "boostforward"; ++i)
        Frame(fist, machine);
    ASSERT_EQ(Top(machine), "boostforward");
    EXPECT_EQ(Heard("LeftFistAttackStart"), 1);
    EXPECT_EQ(Heard("RightFistAttackStart"), 0);
    EXPECT_EQ(Heard("FistGoingFast"), 1);
    fist->Teleport({-13.4f, 0.0f}, true);
    Frame(fist, machine);
    EXPECT_EQ(Top(machine), "boostforward") << "3.4 past the left edge";
    // Now 3.6 past the edge, just over the limit. The extra frame lets the machine go from flight
    // back to idle before the state is read.
    fist->Teleport({-13.6f, 0.0f}, true);
    Frame(fist, machine);
    Frame(fist, machine);
    EXPECT_EQ(Top(machine), "idleinactive");
    EXPECT_FALSE(fist->IsVisible());
    // The same question that was answered while the throw was pending is now refused, because no
    // throw is left.
    EXPECT_NE(fist->HandleMessage(active), kMsgResultHandled);
}

TEST_F(MothershipFistsTest, TheExtractAndSmackFistFreesEveryCharacterItHitsFromTheBeams)
{
    KyEntity* fist = MakeBoss("<bossmothershipensfiststatemachine serial='7'><timetillaccel>0</timetillaccel>"
                              "</bossmothershipensfiststatemachine>");
    fist->SetScaleX(-1.0f);
    EnSFist* machine = fist->GetComponent<EnSFist>();
    // Three ticks take the machine from its start to flight. No launch message is needed here,
    // unlike with the other two kinds of fist.
    machine->Tick(kFistDt);
    machine->Tick(kFistDt);
    machine->Tick(kFistDt);
    EXPECT_EQ(Top(machine), "boostforward");
    Listen("AddEntityForBeamImmunity");
    KyEntity* player = MakeBoss("");
    KyDamageMessage::tApplyDamageInfo hit;
    hit.attacker = fist->GetHandle();
    hit.victim = player->GetHandle();
    KyEntityMessage onHit(KyHash::Compute("OnHitEnemy"));
    // The message carries only the address of the hit, so the structure has to outlive both sends.
    // The cast makes the argument a pointer to const.
    onHit.SetArgument(static_cast<const KyDamageMessage::tApplyDamageInfo*>(&hit));
    fist->HandleMessage(onHit);
    fist->HandleMessage(onHit);
    // The same player hit twice gives two messages: unlike the damage of the fists-together fists,
    // the freeing is not limited to once per attack.
    EXPECT_EQ(Heard("AddEntityForBeamImmunity"), 2);

    // Its facing travels in its creation data; the fists-together fist's
    // also carries its controller.
    uint8_t bytes[16] = {};
    KyMemoryBufferOutputStream out(bytes, sizeof(bytes));
    // The call with 2 writes the four bytes of one float; the call with 1 reports false and adds
    // nothing, so the length stays at 4.
    ASSERT_TRUE(machine->ToSnapshot(out, 2));
    EXPECT_FALSE(machine->ToSnapshot(out, 1));
    EXPECT_EQ(out.GetLength(), 4u);
    // The copy is never given a scale by the test, so the -1 checked below can only come from the
    // bytes it reads.
    KyEntity* copy = MakeBoss("<bossmothershipensfiststatemachine serial='7'/>");
    KyMemoryInputStream in(bytes, out.GetLength());
    ASSERT_TRUE(copy->GetComponent<EnSFist>()->FromSnapshot(in));
    EXPECT_FLOAT_EQ(copy->GetScale().x, -1.0f);
}

TEST_F(MothershipFistsTest, TheBossSpawnsItsFinalPhaseFistsHiddenAboveItOnEitherSide)
{
    Host();
    KyCameraOrthographic camera;
    // Half of this width of 20 equals the distance of 10 at which the fists are expected to either
    // side of the boss.
    camera.SetSize(20.0f, 10.0f);
    KyActiveCameraStub stub;
    stub.Set(&camera);
    // The spawn distance of 2 does not affect where the hidden fists are created; it shows up only
    // in the attack request at the end of the test. Standing at x 30, away from the origin, the
    // boss proves that positions are relative to it.
    KyEntity* boss = MakeBoss("<bossmothershipmainstatemachine serial='5'><fistfight><fistspawndist>2</fistspawndist>"
                              "</fistfight></bossmothershipmainstatemachine>",
                              {30.0f, 0.0f});
    Mothership* body = boss->GetComponent<Mothership>();
    const Math::KyVector2 at(boss->GetPosition().x, boss->GetPosition().y);
    KyEntityMessage spawn(KyHash::Compute("SpawnFinalPhaseResources"));
    EXPECT_EQ(boss->HandleMessage(spawn), kMsgResultHandled);
    ASSERT_TRUE(body->AreFinalPhaseResourcesSpawned());
    EXPECT_TRUE(body->IsFinalPhaseReady());
    EXPECT_FLOAT_EQ(body->GetFistHeightPercent(), 50.0f);
    struct Case
    {
        KyEntityHandle fist;
        float x, scale;
    };
    // Left fists wait at 30 - 10 = 20 with scale 1 and right fists at 30 + 10 = 40 with scale -1,
    // so the two sides mirror each other and face inward.
    for (const Case& c : {Case{body->GetFistsTogetherLeftFist(), at.x - 10.0f, 1.0f},
                          Case{body->GetFistsTogetherRightFist(), at.x + 10.0f, -1.0f},
                          Case{body->GetThrowHandsLeftFist(), at.x - 10.0f, 1.0f},
                          Case{body->GetThrowHandsRightFist(), at.x + 10.0f, -1.0f}})
    {
        KyEntity* fist = c.fist.Get();
        ASSERT_NE(fist, nullptr);
        EXPECT_FLOAT_EQ(fist->GetPosition().x, c.x);
        EXPECT_FLOAT_EQ(fist->GetPosition().y, at.y - 50.0f);
        EXPECT_FLOAT_EQ(fist->GetScale().x, c.scale);
        // Each fist carries one of the two machine types. The lookup tries the fists-together type
        // first and falls back to the thrown one, so one loop can check all four fists.
        KyEnemyStateMachineComponent* machine = fist->GetComponent<TogetherFist>();
        if (machine == nullptr)
            machine = fist->GetComponent<ThrowFist>();
        ASSERT_NE(machine, nullptr);
        // The first tick enters the idle state, and that is what hides the fist.
        machine->Tick(kFistDt);
        EXPECT_EQ(Top(machine), "idleinactive");
        EXPECT_FALSE(fist->IsVisible());
    }
    EXPECT_EQ(body->GetFistsTogetherLeftFist().Get()->GetComponent<TogetherFist>()->GetController(),
              boss->GetHandle());
    // A second request spawns nothing new.
    const KyEntityHandle first = body->GetFistsTogetherLeftFist();
    // The handle must stay the same. A second set of fists would leave the first four without
    // anyone steering them.
    boss->HandleMessage(spawn);
    EXPECT_EQ(body->GetFistsTogetherLeftFist(), first);

    // The fists-together request: both fists at the fist height, fistspawndist
    // to either side, with their health shares.
    KyEntityMessage request(KyHash::Compute("RequestAttack"));
    request.SetArgument(KyHash("fiststogether"));
    boss->HandleMessage(request);
    EXPECT_EQ(body->StateRequest().type, Mothership::kRequestFistsTogether);
    // Slot 0 holds the left fist's x, 30 - 2 = 28, and slot 2 the right one's, 30 + 2 = 32. Slot 4
    // is a health share as a fraction, 1 for an undamaged fist.
    EXPECT_FLOAT_EQ(body->StateRequest().data[0], at.x - 2.0f);
    EXPECT_FLOAT_EQ(body->StateRequest().data[2], at.x + 2.0f);
    EXPECT_FLOAT_EQ(body->StateRequest().data[4], 1.0f);
}

TEST_F(MothershipFistsTest, AMissingDesperationTableCopiesTheStandardOne)
{
    // The document dies with the lambda, so the returned configuration must not point into it. The
    // parse is checked with EXPECT because ASSERT returns without a value, which a lambda that
    // returns a configuration cannot do.
    auto read = [](const char* text) {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
        Mothership::tFistFightConfig config;
        Mothership::ReadFistFight(document.FirstChildElement(), config);
        return config;
    };
    const Mothership::tFistFightConfig copied =
        read("<fistfight><finalphaseattackweights><standardattacks>"
             "<attack><name>fiststogether</name><weight>3</weight></attack>"
             "<attack><name>throwhands</name><weight>1</weight></attack>"
             "</standardattacks></finalphaseattackweights></fistfight>");
    // The copy takes over the entries in their order and the sum of the weights, 3 + 1 = 4.
    ASSERT_EQ(copied.desperationAttacks.entries.size(), 2u);
    EXPECT_EQ(copied.desperationAttacks.entries[1].nameHash, KyHash("throwhands"));
    EXPECT_FLOAT_EQ(copied.desperationAttacks.totalWeight, 4.0f);
    const Mothership::tFistFightConfig own =
        read("<fistfight><finalphaseattackweights><standardattacks>"
             "<attack><name>fiststogether</name><weight>3</weight></attack></standardattacks>"
             "<desperationattacks><attack><name>throwhands</name><weight>2</weight></attack></desperationattacks>"
             "</finalphaseattackweights></fistfight>");
    // A table of its own replaces the standard one instead of extending it, so only "throwhands"
    // is left.
    ASSERT_EQ(own.desperationAttacks.entries.size(), 1u);
    EXPECT_EQ(own.desperationAttacks.entries[0].nameHash, KyHash("throwhands"));
    // The shipped boss fights its last phase with its fists.
    const KyEntityTemplate* shipped = KyCharacterTemplates::Find("mothershipboss");
    ASSERT_NE(shipped, nullptr);
    // The smart pointer holds the entity, so it is released even when an ASSERT below ends the
    // test early.
    KySmartPointer<KyEntity> entity(new KyEntity());
    ASSERT_TRUE(shipped->PopulateEntity(entity.Get()));
    const Mothership::tFistFightConfig& fight = entity->GetComponent<Mothership>()->GetSettings().fistFight;
    EXPECT_GT(fight.fistSpawnDist, 0.0f);
    EXPECT_NE(fight.standardAttacks.Find(KyHash("fiststogether")), nullptr);
    EXPECT_NE(fight.desperationAttacks.Find(KyHash("throwhands")), nullptr);
}

// The tractor beams come down only once a desperation phase names their
// count (before the first phase there is none), at the players' x and then
// a spacing to the left, to the right and two to the left.
TEST_F(MothershipFistsTest, TractorBeamsComeDownOnlyInADesperationPhaseAtThePlayersAndSpacedToEitherSide)
{
    Host();
    // Plays the director: the sender passes a pointer to its own vector as the argument, and the
    // answer is written through it.
    Listen("AiDirector.GetPlayerGroupPosition", [](KyEntityMessage& m) {
        *m.GetArgument<Math::KyVector2*>() = Math::KyVector2(12.0f, 0.0f);
        return int32_t(kMsgResultHandled);
    });
    // Equal minimum and maximum make the spacing exactly 3 whatever value is drawn between them,
    // so the positions can be compared as exact numbers.
    KyEntity* boss = MakeBoss("<tunablevars serial='3'><desperationphases><phase><maxhealthpct>100</maxhealthpct>"
                              "<numberofbeams>4</numberofbeams></phase><phase><maxhealthpct>30</maxhealthpct></phase>"
                              "</desperationphases></tunablevars><bossmothershipmainstatemachine serial='5'>"
                              "<extractandsmack><beamspacing><min>3</min><max>3</max></beamspacing></extractandsmack>"
                              "</bossmothershipmainstatemachine>",
                              {30.0f, 0.0f});
    Mothership* body = boss->GetComponent<Mothership>();
    body->SpawnTractorBeams();
    EXPECT_TRUE(body->GetTractorBeams().empty()) << "no desperation phase yet";
    KyEntityMessage phase(KyHash::Compute("DesperationSubPhaseIndexChanged"));
    // Index 0 selects the first phase, whose element asks for four beams.
    phase.SetArgument(int32_t(0));
    boss->HandleMessage(phase);
    body->SpawnTractorBeams();
    std::vector<float> xs;
    for (const auto& beam : body->GetTractorBeams())
    {
        ASSERT_NE(beam.entity.Get(), nullptr);
        xs.push_back(beam.entity.Get()->GetPosition().x);
    }
    // With the players at 12 and a spacing of 3, the order is 12, 12 - 3 = 9, 12 + 3 = 15 and 12 -
    // 6 = 6. The boss's own x of 30 plays no part.
    EXPECT_EQ(xs, (std::vector<float>{12.0f, 9.0f, 15.0f, 6.0f}));
}
}  // namespace
