// The key bot: its ricochet stun (asked for by applied hits and deflected
// shots, refused to a dead or exploding bot, its speed growing with the
// damage), the push walls that keep its flight out, the ground target point
// story actions give it, the checkpoint wall's question for objective
// enemies, its ricochet and bounce events and its snapshot's full floats.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerPushWallComponent.h"
#include "game/actors/robots/KyKeyBotAiComponent.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/actors/robots/KyKeyBotStateMachineComponent.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "game/components/KyGraphicComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/game/actors/KyClipTestSupport.h"

using KeyBot = KyKeyBotStateMachineComponent;
using KeyBotAi = KyKeyBotAiComponent;

namespace
{
// One frame at 60 ticks a second. Tests count time in these steps, so the half-second stun of
// kRicochet is over after about 30 of them.
constexpr float kKeyDt = 1.0f / 60.0f;

// Each test builds its bots from XML through the collision fixture and drives them by hand: a
// message or request goes in, then Tick lets the state machine act on it. The player registry
// lives outside the fixture, so it is emptied on both sides of a test and no player of one test
// shifts the mean position in the next.
class KeyBotTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        KyGameEntityUtils::ClearPlayerCharacters();
    }
    // Players are unregistered before the base fixture tears down, the reverse of SetUp's order,
    // so the registry does not keep handles past the entities' world.
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        ComponentCollisionFixture::TearDown();
    }
    // A key bot as its template builds it: body, brain and tunables; a
    // recorder says it lives and answers the death bomb's questions.
    KeyBotAi* MakeBot(const std::string& settings, const Math::KyVector2& at = {0.0f, -5.0f},
                      const std::string& tunables = "")
    {
        // Settings go inside the state machine's element and tunables into their own block, so a
        // test can change one without the other. Both may be empty, which leaves the components on
        // their defaults.
        KyEntity* bot = Build("<tunablevars>" + tunables + "</tunablevars>"
                              "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                              "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                              "<type>circle</type><radius>0.35</radius></shape></shapes></collision>"
                              "<keybotstatemachine>" + settings + "</keybotstatemachine><keybotai serial='2'/>",
                              at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        health->m_onMessage = [](KyEntityMessage& message) {
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                : kMsgResultNotHandled);
        };
        bot->AddComponent(health);
        KeyBotAi* ai = bot->GetComponent<KeyBotAi>();
        // Into "fly".
        ai->GetKeyBotMachine()->Tick(kKeyDt);
        return ai;
    }
    KyEntity* MakePlayer(const Math::KyVector2& at)
    {
        // An entity with no components is enough here: the bot's targeting reads where registered
        // players are, and tests set just that.
        KyEntity* player = Build("", at);
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        return player;
    }
    // Sends a hit the way the damage code reports it, with a flag for whether health applied it.
    // The hit is a local passed by pointer, which works because HandleMessage runs to its end
    // before this returns. The stun shows after the next Tick of the bot, so callers tick before
    // they check.
    static void Hurt(KeyBotAi* ai, const Math::KyVector2& direction, float damage, bool applied)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.direction = direction;
        hit.damage = damage;
        KyEntityMessage hurt(0);
        KyDamageMessage::MakeInformHurt(hurt, &hit, applied, true);
        ai->GetEntity()->HandleMessage(hurt);
    }
    // The message's result field is an input here: it tells the components whether the game is
    // paused, while the argument carries the time step.
    static void PostTick(KeyBot* bot, bool paused)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(kKeyDt);
        message.SetResult(paused);
        bot->GetEntity()->HandleMessage(message);
    }

    // Min 6 and max 12 become base 6 and spread 6. With a damage limit of 5, damage 2.5 gives
    // speed 9, and damage 5 gives 12.
    static constexpr const char* kRicochet = "<ricochettime>0.5</ricochettime>"
                                             "<ricochetspeed><min>6</min><max>12</max></ricochetspeed>"
                                             "<maxdamageforricochetmaxspeed>5</maxdamageforricochetmaxspeed>";
};

TEST(KeyBotRules, RicochetSpeedGrowsWithTheDamageUpToItsLimit)
{
    struct Case
    {
        float maxDamage;
        float amount;
        float speed;
    };
    // The second number is the spread added to the base, not the maximum, so this range runs from
    // 6 to 12.
    const KyRandomRange speed{6.0f, 6.0f};
    // The damage share is clamped to 0..1 and scales the spread: 2.5 of 5 gives 6 + 0.5 x 6 = 9,
    // 50 stays at 12 and -3 stays at 6. A limit of zero gives the full speed even for zero damage,
    // so there is no division by it.
    for (const Case& c : {Case{5.0f, 0.0f, 6.0f}, Case{5.0f, 2.5f, 9.0f}, Case{5.0f, 5.0f, 12.0f},
                          Case{5.0f, 50.0f, 12.0f}, Case{5.0f, -3.0f, 6.0f}, Case{0.0f, 0.0f, 12.0f},
                          Case{0.0f, 3.0f, 12.0f}})
        EXPECT_FLOAT_EQ(KeyBot::RicochetSpeed(speed, c.maxDamage, c.amount), c.speed)
            << c.maxDamage << " " << c.amount;
}

TEST(KeyBotRules, PushWallsReachIntoTheBoxFromEitherSide)
{
    // The push is the distance from the bot to an edge that a wall has moved in, and zero for an
    // edge still at its full 1.5. Left edge 9.0 gives 10 - 9 = 1, and right edge 10.75 gives 0.75.
    struct Case
    {
        float boxLeft;
        float boxRight;
        float left;
        float right;
    };
    // The bot at x 10: its box runs from 8.5 to 11.5 until walls narrow it.
    for (const Case& c : {Case{8.5f, 11.5f, 0.0f, 0.0f}, Case{9.0f, 11.5f, 1.0f, 0.0f},
                          Case{8.5f, 10.75f, 0.0f, 0.75f}, Case{9.5f, 11.0f, 0.5f, 1.0f}})
    {
        // Starting at -1 proves that the function writes both outputs, since an untouched side
        // must come back as 0 and not keep its old value.
        float left = -1.0f, right = -1.0f;
        KeyBot::PushFromBox(10.0f, c.boxLeft, c.boxRight, left, right);
        EXPECT_FLOAT_EQ(left, c.left) << c.boxLeft;
        EXPECT_FLOAT_EQ(right, c.right) << c.boxRight;
    }
}

TEST_F(KeyBotTest, HitsAndDeflectedShotsStunTheBotUnlessItIsDeadOrExploding)
{
    struct Case
    {
        const char* name;
        const char* state;  // the top state before the hit
        bool applied;
        Math::KyVector2 direction;
        bool remote;
        bool stunned;
    };
    // The first two rows are stunned, each from a different state. The other five each break one
    // condition: applied damage, a direction with length, local authority, or a state other than
    // death and explosion.
    const Case cases[] = {
        {"an applied hit", "fly", true, {2.0f, 0.0f}, false, true},
        {"a frozen bot", "frozen", true, {0.0f, -1.0f}, false, true},
        {"a hit the health did not apply", "fly", false, {1.0f, 0.0f}, false, false},
        {"a hit without direction", "fly", true, {0.0f, 0.0f}, false, false},
        {"a copy of another peer's bot", "fly", true, {1.0f, 0.0f}, true, false},
        {"a dead bot", "death", true, {1.0f, 0.0f}, false, false},
        {"an exploding bot", "bombexplode", true, {1.0f, 0.0f}, false, false},
    };
    for (const Case& c : cases)
    {
        KeyBotAi* ai = MakeBot(kRicochet);
        KeyBot* bot = ai->GetKeyBotMachine();
        // The state is forced before the hit, because the refusal depends on the state on top when
        // the stun is asked for.
        bot->GetStateStack().ChangeState(c.state, 0.0f, true);
        if (c.remote)
            ai->GetEntity()->SetAuthorityState(kEntityAuthorityRemote);
        Hurt(ai, c.direction, 2.5f, c.applied);
        bot->Tick(kKeyDt);
        // The machine and the brain are both asked. The brain has not ticked here, so it must
        // already know of the stun when the machine enters it.
        EXPECT_EQ(bot->IsRicochetStunned(), c.stunned) << c.name;
        EXPECT_EQ(ai->IsRicochetStunned(), c.stunned) << c.name;
        if (!c.stunned)
        {
            EXPECT_STREQ(bot->GetTopStateName(), c.state) << c.name << ": stays";
            continue;
        }
        // Half the damage limit: halfway between base and base + spread.
        EXPECT_NEAR(bot->GetKnock().Length(), 9.0f, 1e-4f) << c.name;
        // The first case's direction has length 2. The knock uses the unit direction, so its x is
        // 9 and not 18.
        Math::KyVector2 along = c.direction;
        along.Normalize();
        EXPECT_NEAR(bot->GetKnock().x, along.x * 9.0f, 1e-4f) << c.name << ": along the hit";
    }

    // A deflected shot stuns as a hit does; the stun ends after its time
    // and the brain sees it end.
    KeyBotAi* ai = MakeBot(kRicochet);
    KeyBot* bot = ai->GetKeyBotMachine();
    // A deflected shot passes its direction as the argument and its damage in the result field,
    // unlike a hit, which carries both in a struct.
    KyEntityMessage deflect(KyHash::Compute("InformDeflectProjectile"));
    deflect.SetArgument(Math::KyVector2(-1.0f, 0.0f));
    deflect.SetResult(5.0f);
    ai->GetEntity()->HandleMessage(deflect);
    bot->Tick(kKeyDt);
    ASSERT_TRUE(bot->IsRicochetStunned());
    EXPECT_NEAR(bot->GetKnock().x, -12.0f, 1e-4f) << "at the damage limit: the full speed";
    // Forty ticks are about 0.67 s, comfortably past the 0.5 s stun, so rounding in the summed
    // time steps cannot decide the outcome.
    for (int32_t i = 0; i < 40; ++i)
        bot->Tick(kKeyDt);
    EXPECT_STREQ(bot->GetTopStateName(), "fly");
    EXPECT_FLOAT_EQ(bot->GetKnock().Length(), 0.0f) << "the knock goes with the stun";
    // The brain keeps its own view of the stun and gives it up in its Tick, so it needs one after
    // the machine has returned to flying.
    ai->Tick(kKeyDt);
    EXPECT_FALSE(ai->IsRicochetStunned());
}

TEST_F(KeyBotTest, AStunnedBotBouncesOffTheCameraEdgesThatAreOn)
{
    // A 20 x 10 view round the origin: left -10, right 10, top -5, bottom 5.
    KyCameraOrthographic camera;
    camera.SetSize(20.0f, 10.0f);
    camera.SetZoomRange(1.0f, 1.0f);
    camera.SetZoom(1.0f);
    camera.SetPosition(0.0f, 0.0f);
    // The camera is declared before the stub, so it is destroyed after it and the stub does not
    // outlive the camera it points to.
    KyActiveCameraStub stub;
    stub.Set(&camera);
    struct Case
    {
        const char* name;
        const char* edges;
        Math::KyVector2 at;
        Math::KyVector2 knock;
        Math::KyVector2 after;
    };
    // Height grows downwards, so a negative y knock flies up. With no settings the top and bottom
    // edges bounce and the left one does not. Each edge turns its own axis: past the right and the
    // top at once, (2, -3) becomes (-2, 3).
    const Case cases[] = {
        {"above the top", "", {0.0f, -6.0f}, {2.0f, -3.0f}, {2.0f, 3.0f}},
        {"below the bottom", "", {0.0f, 6.0f}, {2.0f, 3.0f}, {2.0f, -3.0f}},
        {"inside", "", {0.0f, 0.0f}, {2.0f, -3.0f}, {2.0f, -3.0f}},
        {"left of a left edge that is off", "", {-11.0f, 0.0f}, {-2.0f, 3.0f}, {-2.0f, 3.0f}},
        {"left of a left edge that is on", "<left>true</left>", {-11.0f, 0.0f}, {-2.0f, 3.0f}, {2.0f, 3.0f}},
        {"above a top edge that is off", "<top>false</top>", {0.0f, -6.0f}, {2.0f, -3.0f}, {2.0f, -3.0f}},
        {"past two edges", "<right>true</right>", {11.0f, -6.0f}, {2.0f, -3.0f}, {-2.0f, 3.0f}},
    };
    for (const Case& c : cases)
    {
        KeyBotAi* ai = MakeBot(std::string(kRicochet) + "<ricochetscreenedges>" + c.edges + "</ricochetscreenedges>", c.at);
        KeyBot* bot = ai->GetKeyBotMachine();
        ASSERT_TRUE(bot->RequestRicochetStun(Math::KyVector2(1.0f, 0.0f), 0.0f));
        // This tick enters the stun and sets the knock from the request. The test's own knock must
        // come after it or it would be overwritten; the second tick then does the bounce.
        bot->Tick(kKeyDt);
        bot->SetKnock(c.knock);
        bot->Tick(kKeyDt);
        EXPECT_FLOAT_EQ(bot->GetKnock().x, c.after.x) << c.name;
        EXPECT_FLOAT_EQ(bot->GetKnock().y, c.after.y) << c.name;
    }
}

TEST_F(KeyBotTest, APushWallKeepsTheFlightOutOfItsSide)
{
    // A left wall one unit left of the bot narrows the box; the bot wants to
    // fly left but its horizontal speed stays at least the push.
    KyEntity* wall = Build("<playerpushwall><startactive>true</startactive><leftwall>true</leftwall></playerpushwall>",
                           Math::KyVector2(-1.0f, -5.0f));
    wall->GetComponent<KyPlayerPushWallComponent>()->Tick(kKeyDt);  // the wall takes its place
    KeyBotAi* ai = MakeBot("");
    KeyBot* bot = ai->GetKeyBotMachine();
    // Destination and velocity both point into the wall, so a rightward speed afterwards can come
    // from nothing but the push.
    bot->SetDestination(Math::KyVector2(-8.0f, -5.0f));
    bot->SetVelocity(Math::KyVector2(-3.0f, 0.0f));
    // The paused message goes first, while the push is still zero, so a value found later must
    // come from the unpaused one.
    PostTick(bot, true);
    EXPECT_FLOAT_EQ(bot->GetLeftWallPush(), 0.0f) << "not asked while paused";
    PostTick(bot, false);
    EXPECT_FLOAT_EQ(bot->GetLeftWallPush(), 1.0f);
    EXPECT_FLOAT_EQ(bot->GetRightWallPush(), 0.0f);
    // PostTick just measures the push; the next Tick turns it into movement. The velocity goes
    // from -3 to at least 1, and the collision component must receive it too.
    bot->Tick(kKeyDt);
    EXPECT_GE(bot->GetVelocity().x, 1.0f);
    EXPECT_GE(CollisionOf(bot->GetEntity())->GetMoveSpeed(), 1.0f);
}

TEST_F(KeyBotTest, TheGroundTargetIsThePlayersMeanXPlusTheOffsetOnTheGround)
{
    // The box is centred at y 0.005 with half height 0.005, so its upper surface lies at exactly
    // 0. It spans x -30 to 30, which leaves no ground further out.
    Build("<collision serial='1'><body/><shapes><shape><primary>true</primary><category>terrain</category>"
          "<type>box</type><center><x>0</x><y>0.005</y></center><halfextent><x>30</x><y>0.005</y></halfextent></shape>"
          "</shapes></collision>");
    MakePlayer({2.0f, -3.0f});
    MakePlayer({6.0f, -1.0f});
    // Equal minimum and maximum range take the chance out of the distance kept from the target, so
    // the destination can be checked exactly: 5 + 2 = 7.
    KeyBotAi* ai = MakeBot("", {0.0f, -5.0f}, "<flybotai_minrange>2</flybotai_minrange>"
                                              "<flybotai_maxrange>2</flybotai_maxrange>");
    // The argument is the offset from the players' mean x; the result field carries the height
    // offset, where -2 means two units up.
    KyEntityMessage story(KyHash::Compute("OverrideTargetGroundXPosition"));
    story.SetArgument(1.0f);
    story.SetResult(-2.0f);
    EXPECT_EQ(ai->GetEntity()->HandleMessage(story), kMsgResultHandled);
    EXPECT_EQ(ai->GetMode(), KeyBotAi::kModePoint);
    EXPECT_FLOAT_EQ(ai->GetTargetPoint().x, 5.0f) << "mean x 4, plus 1";
    EXPECT_NEAR(ai->GetTargetPoint().y, -2.0f, 0.02f) << "on the ground at 0, raised by 2";
    ai->Tick(kKeyDt);
    EXPECT_FLOAT_EQ(ai->GetDestination().x, 7.0f) << "beside the point by the range";
    EXPECT_FLOAT_EQ(ai->GetKeyBotMachine()->GetDestination().x, 7.0f) << "handed to the body";

    // Without ground below, the players' mean height.
    story.SetArgument(100.0f);
    ai->GetEntity()->HandleMessage(story);
    EXPECT_FLOAT_EQ(ai->GetTargetPoint().y, -4.0f);
}

TEST_F(KeyBotTest, OnlyObjectiveKeyBotsAnswerTheCheckpointWallsCollection)
{
    KeyBotAi* plain = MakeBot("");
    KeyBotAi* related = MakeBot("", {3.0f, -5.0f});
    // The spawn info travels by pointer and stays in scope until the test ends. Its objective flag
    // is what sets this bot apart from the plain one.
    KyEnemyCharacterSpawnInfo info;
    info.spawnSeed = 5;
    info.objectiveRelated = true;
    KyEntityMessage spawn(KyHash::Compute("SetSpawnInfo"));
    spawn.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
    related->GetEntity()->HandleMessage(spawn);

    std::vector<KyEntityHandle> found;
    KyEntityMessage collect(KyHash::Compute("CollectObjectiveRelatedEnemies"));
    collect.SetArgument<std::vector<KyEntityHandle>*>(&found);
    // The broadcast reaches both bots, and each that qualifies adds its handle to the caller's
    // vector. The size is asserted before the first element is read.
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(collect);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], related->GetEntityHandle());
    EXPECT_EQ(plain->HandleMessage(collect), kMsgResultNotHandled) << "answers 2, adds nothing";
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(KeyBotTest, RicochetAndBounceEventsTakeOnlySoundNumbers)
{
    // Packs an event as it travels: one kind byte, then each float as four bytes, lowest first.
    // 1.0f is 0x3F800000 and becomes 00 00 80 3F.
    auto body = [](uint8_t kind, std::vector<float> values) {
        std::vector<uint8_t> bytes{kind};
        for (float v : values)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(std::bit_cast<uint32_t>(v) >> (8 * i)));
        return bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ricochet;
        bool bounce;
    };
    // Kind 4 carries direction x, y and damage, 13 bytes in all; kind 5 carries the knock's x and
    // y in 9. Length alone is not enough: a value that is not a number, or a finite one as large
    // as 1e9, leaves the flag unset too.
    const Case cases[] = {
        {"ricochet", body(4, {1.0f, -0.5f, 3.0f}), true, false},
        {"bounce", body(5, {2.0f, -6.0f}), false, true},
        {"ricochet cut short", body(4, {1.0f, -0.5f}), false, false},
        {"ricochet not a number", body(4, {nan, 0.0f, 1.0f}), false, false},
        {"bounce beyond reason", body(5, {1e9f, 0.0f}), false, false},
        {"an unknown kind", body(9, {1.0f, 1.0f}), false, false},
    };
    for (const Case& c : cases)
    {
        // A fresh batch per case, because the flags are the sole sign of what was read and one
        // left set would hide a rejected event.
        KeyBotAi::KeyEventBatch batch;
        batch.Read(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(batch.ricochet, c.ricochet) << c.name;
        EXPECT_EQ(batch.bounce, c.bounce) << c.name;
    }

    // Applied on another peer's copy: the ricochet stuns it, the bounce
    // becomes its knock.
    KeyBotAi* copy = MakeBot(kRicochet);
    // A remote copy refuses a stun from a hit, as the earlier test shows, but must take one from
    // an event, since the event reports what the owning peer decided.
    copy->GetEntity()->SetAuthorityState(kEntityAuthorityRemote);
    KeyBotAi::KeyEventBatch ricochet;
    const std::vector<uint8_t> r = body(4, {0.0f, -1.0f, 5.0f});
    ricochet.Read(r.data(), r.size());
    copy->ApplyKeyEvents(ricochet);
    // The ricochet becomes a state change on the next tick. The bounce below takes effect at once,
    // so it is checked without one.
    copy->GetKeyBotMachine()->Tick(kKeyDt);
    EXPECT_TRUE(copy->GetKeyBotMachine()->IsRicochetStunned());
    EXPECT_NEAR(copy->GetKeyBotMachine()->GetKnock().y, -12.0f, 1e-4f);
    KeyBotAi::KeyEventBatch bounce;
    const std::vector<uint8_t> b = body(5, {3.0f, 4.0f});
    bounce.Read(b.data(), b.size());
    copy->ApplyKeyEvents(bounce);
    EXPECT_FLOAT_EQ(copy->GetKeyBotMachine()->GetKnock().x, 3.0f);
    // The move speed takes the knock's x, 3, and not its length, which would be 5.
    EXPECT_FLOAT_EQ(CollisionOf(copy->GetEntity())->GetMoveSpeed(), 3.0f);
}

TEST_F(KeyBotTest, SnapshotCarriesHeightsInFullFloats)
{
    // Times 256, -6.3 is -1612.8, not a whole number, so a height stored in 1/256 steps would come
    // back changed.
    MakePlayer({4.0f, -6.3f});
    KeyBotAi* host = MakeBot("", {2.0f, -6.3f});
    KyEntityMessage story(KyHash::Compute("OverrideTargetGroundXPosition"));
    story.SetArgument(0.0f);
    story.SetResult(-0.1f);
    host->GetEntity()->HandleMessage(story);
    KeyBotAi* copy = MakeBot("", {8.0f, -3.0f});
    host->SetSerial(2);
    copy->SetSerial(2);
    copy->GetEntity()->SetAuthorityState(kEntityAuthorityRemote);
    // The host needs a tick to work out its destination. The assertion after it keeps the
    // comparison below from passing on two untouched zeros.
    host->Tick(kKeyDt);
    ASSERT_NE(host->GetDestination().y, 0.0f);
    KyMemoryOutputStream out;
    ASSERT_TRUE(host->ToSnapshot(out, 0));
    // Serial, flags, ride counter, dash counter, clock, x, y, destination,
    // velocity and move velocity: 1 + 2 + 1 + 4 + 4 x 9 bytes.
    EXPECT_EQ(out.GetSize(), 44u);
    // The reader starts after the first byte: the serial names the component the data is for, and
    // FromSnapshot expects the data behind it.
    KyMemoryInputStream in(out.GetData() + 1, uint32_t(out.GetSize() - 1));
    ASSERT_TRUE(copy->FromSnapshot(in));
    // Compared bit for bit in value, without the tolerance of EXPECT_FLOAT_EQ, because the float
    // must arrive unchanged.
    EXPECT_EQ(copy->GetDestination().y, host->GetDestination().y) << "not rounded to 1/256";
    EXPECT_EQ(copy->GetDestination().x, host->GetDestination().x);
}

// The shipped drawing: the clip "keybot" of anim/fbi with every pose the
// shared flight states play and the children they drive.
class KeyBotDrawingTest : public KeyBotTest
{
protected:
    void SetUp() override
    {
        KeyBotTest::SetUp();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/fbi", "fbi");
    }
    // The base goes first, so the entities are torn down before the clips and resources that their
    // graphics draw from.
    void TearDown() override
    {
        KeyBotTest::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }
    KyClipTestBuilder m_clips;
};

TEST_F(KeyBotDrawingTest, TheShippedDrawingHasEveryPoseAndTheChildrenTheStatesDrive)
{
    // Neither brain nor body is built: the state machine must find its warning clip with nothing
    // but the graphic beside it.
    KyEntity* entity = Build("<graphic><asset>keybot</asset></graphic><keybotstatemachine/>");
    const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    KeyBot* bot = entity->GetComponent<KeyBot>();
    ASSERT_NE(graphic, nullptr);
    KyMovieClipObject* clip = graphic->GetClip();
    ASSERT_NE(clip, nullptr) << "anim/fbi holds \"keybot\"";
    for (const char* label : {"idle", "turn", "landing1", "die"})
        EXPECT_TRUE(graphic->HasLabel(label)) << label;
    // GotoLabel reports whether the label exists, so the jump itself is the check.
    EXPECT_TRUE(clip->GetChildByName("body").GotoLabel("boost", false)) << "the jet flame";
    EXPECT_EQ(clip->FindDescendantByName("eyes").GetTotalFrames(), 2u);
    KyMovieClipRef warning = bot->GetWarningClip();
    ASSERT_GT(warning.GetTotalFrames(), 1u);
    EXPECT_FALSE(warning.IsVisible()) << "hidden until the fuse burns";
    // Lighting the fuse shows the warning at once, with no tick in between.
    bot->SetFuseLit(true);
    EXPECT_TRUE(warning.IsVisible());
}
}  // namespace
