// The surf missile as shipped (design/character/fbi_surf_missile.xml on its
// drawing in anim/fbi_units): how its riders' lean points its nose, how fast
// the nose turns, the air speed every peer rolls from the spawn seed, and its
// flight into a wall or through something its armory may hit, its blast and
// its removal once the rider's clip has played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/fbi/KyFbiSurfMissileStateMachineComponent.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"

using Surf = KyFbiSurfMissileStateMachineComponent;

namespace
{
// One tick of simulated time. It is handed to the components and to PostTick, so the tick counts
// below read as sixtieths of a second: 30 ticks are half a second.
constexpr float kSurfDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265358979f;

TEST(FbiSurfMissileRules, RidersAtOrBeyondTheStandDistanceTipTheNose)
{
    // Each row gives rider offsets along the missile's axis, where positive is towards the nose,
    // with the lean and the nose target that must come out of them. A lean of 1 is ahead, -1
    // behind and 0 balanced.
    struct Case
    {
        const char* name;
        std::vector<float> riders;  // along the axis from the middle
        float standDistance;
        int32_t lean;
        float targetDegrees;  // 20 down, 25 up
    };
    // Riders count by heads, not by distance: two ahead and one behind leave one ahead, so the
    // lean is 1. In the row with stand distance -0.5 the rider at 0.25 must not count, which a
    // plain comparison of 0.25 with -0.5 would let through.
    const Case cases[] = {
        {"one exactly at the stand distance ahead counts", {0.5f}, 0.5f, 1, 20.0f},
        {"one exactly at the stand distance behind counts", {-0.5f}, 0.5f, -1, -25.0f},
        {"one short of it does not", {0.25f}, 0.5f, 0, 0.0f},
        {"two on opposite sides balance", {0.75f, -0.75f}, 0.5f, 0, 0.0f},
        {"two ahead and one behind lean ahead", {0.75f, 1.0f, -0.75f}, 0.5f, 1, 20.0f},
        {"a negative stand distance counts by its size", {0.25f}, -0.5f, 0, 0.0f},
        {"in the middle with no stand distance leans ahead", {0.0f}, 0.0f, 1, 20.0f},
    };
    // The missile turned by 90 degrees: the axis points down the screen.
    const Math::KyVector2 middle(3.0f, 2.0f);
    const Math::KyVector2 axis(0.0f, 1.0f);
    for (const Case& c : cases)
    {
        std::vector<Math::KyVector2> points;
        // The 0.3 is a sideways offset, at right angles to the axis (0, 1). It must not change the
        // lean, because what counts is how far the rider stands along the axis: an offset of 0.5
        // is still 0.5.
        for (float along : c.riders)
            points.emplace_back(middle.x + 0.3f, middle.y + along);
        const int32_t lean = Surf::Lean(middle, axis, points, c.standDistance);
        EXPECT_EQ(lean, c.lean) << c.name;
        // The upward limit, 25, is passed before the downward one, 20. Tipping down is the
        // positive angle, so a lean of 1 gives 20 degrees, or about 0.349 radians, and a lean of
        // -1 gives -25 degrees.
        EXPECT_FLOAT_EQ(Surf::SteerTarget(lean, 25.0f, 20.0f), c.targetDegrees * kPi / 180.0f) << c.name;
    }
}

TEST(FbiSurfMissileRules, TheNoseTurnsWithinATickUpToTheSteerSpeed)
{
    // Angles are in radians and the rate in radians per second, while the steer speed handed to
    // SteerRate is in degrees per second.
    struct Case
    {
        const char* name;
        float angle, target;
        bool facingLeft;
        float dt;
        float rate;
    };
    const float cap = 60.0f * kPi / 180.0f;
    // A gap of 0.01 over half a second needs 0.02 per second, well below the cap of about 1.047. A
    // gap of 0.5 in a sixtieth of a second would need 30, so the cap applies. A quarter of a
    // degree is about 0.0044, so the gap of 0.004 counts as arrived. With a zero tick the rate
    // must be zero, not a division by it.
    const Case cases[] = {
        {"a small gap closes in the tick", 0.0f, 0.01f, false, 0.5f, 0.02f},
        {"a large gap turns at the steer speed", 0.0f, 0.5f, false, kSurfDt, cap},
        {"and the other way", 0.2f, -0.5f, false, kSurfDt, -cap},
        {"facing left the target is mirrored", 0.0f, 0.5f, true, kSurfDt, -cap},
        {"within a quarter of a degree it stops", 0.1f, 0.104f, false, kSurfDt, 0.0f},
        {"no time, no turn", 0.0f, 0.5f, false, 0.0f, 0.0f},
    };
    // The steer speed goes in as -60, yet the expected turns head towards the target: its size
    // sets the cap and its sign must not reverse the nose.
    for (const Case& c : cases)
        EXPECT_NEAR(Surf::SteerRate(c.angle, c.target, c.facingLeft, -60.0f, c.dt), c.rate, 1e-5f) << c.name;
}

TEST(FbiSurfMissileRules, EveryPeerRollsTheSameAirSpeedFromTheSeed)
{
    KyRandomRange range;
    range.m_base = 3.5f;
    range.m_spread = 1.0f;
    // Both start outside the range of 3.5 to 4.5, so the first roll replaces them.
    float lowest = 10.0f;
    float highest = 0.0f;
    for (uint32_t seed = 1; seed <= 64; ++seed)
    {
        // The roll is compared exactly, without a tolerance. Peers work out the speed on their own
        // from the shared seed, and a small difference would grow into a different position as the
        // missile flies.
        const float speed = Surf::RollAirSpeed(range, seed * 7919u);
        EXPECT_EQ(speed, Surf::RollAirSpeed(range, seed * 7919u)) << "seed " << seed;
        lowest = std::min(lowest, speed);
        highest = std::max(highest, speed);
    }
    EXPECT_GE(lowest, 3.5f);
    EXPECT_LE(highest, 4.5f);
    EXPECT_GT(highest - lowest, 0.5f) << "the seed spreads the speeds over the range";
    range.m_spread = 0.0f;
    EXPECT_EQ(Surf::RollAirSpeed(range, 12345u), 3.5f) << "a single value is not drawn";
}

// Builds the missile from its shipped template and drives it by hand, so these tests depend on the
// data files as well as on the code. A change to the speeds, angles or stand distance in the
// template can fail them.
class FbiSurfMissileTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        // The component types have to be registered before an entity is built from XML, and the
        // resources scanned before a graphic asks for its drawing.
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/fbi_units", "fbi_units");
    }
    void TearDown() override
    {
        // The base fixture goes down first, while the clips, the resources and the reference table
        // are still there for whatever it releases.
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }

    // The shipped template's components, spawned at the point with the seed.
    KyEntity* MakeMissile(const Math::KyVector2& at, uint32_t seed = 99u)
    {
        std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/design/character/fbi_surf_missile.xml");
        std::stringstream text;
        text << in.rdbuf();
        const std::string xml = text.str();
        const size_t open = xml.find("<entity>");
        const size_t close = xml.find("</entity>");
        EXPECT_NE(open, std::string::npos);
        EXPECT_NE(close, std::string::npos);
        // The tag "<entity>" is 8 characters long, so the text starts 8 past it and is 8 shorter
        // than the distance between the tags. With tags at 100 and 500 that takes 392 characters
        // from 108.
        KyEntity* missile = Build(xml.substr(open + 8, close - open - 8), at);
        KyEnemyCharacterSpawnInfo info;
        info.spawnSeed = seed;
        info.spawnMethod = "surfmissilerun";
        info.enemyDefinitionName = "surfmissile";
        info.definitionValue1 = 2.0f;
        // The message holds a pointer to the local info, so it is handled here at once and not
        // posted; a posted one would be read after this function had returned.
        KyEntityMessage spawn(KyHash::Compute("SetSpawnInfo"));
        spawn.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        missile->HandleMessage(spawn);
        return missile;
    }
    // Ticks while the missile stands (the wreck may go on the way).
    void Tick(KyEntity* missile, int ticks = 1)
    {
        // The handle decides whether another tick runs, since the raw pointer gives no sign that
        // the entity has been removed.
        const KyEntityHandle handle = missile->GetHandle();
        for (int i = 0; i < ticks && handle.IsValid(); ++i)
        {
            // Physics moves first, then the components tick, then the messages they posted are
            // delivered, and PostTick comes last, so the state machine sees this tick's contacts
            // and messages there.
            Step();
            for (KyComponentBase* component : missile->GetComponents())
                component->Tick(kSurfDt);
            KyEntityMgr::GetInstance()->ProcessPostedMsgs();
            KyEntityMessage post(KyHash::Compute("PostTick"));
            post.SetArgument(kSurfDt);
            post.SetResult(false);
            missile->GetComponent<Surf>()->HandleMessage(post);
        }
    }

    KyClipTestBuilder m_clips;
};

TEST_F(FbiSurfMissileTest, ItFliesAlongItsNoseAndAnswersTheDirectorAsTheSurfMissile)
{
    KyEntity* missile = MakeMissile(Math::KyVector2(0.0f, -3.0f));
    Surf* surf = missile->GetComponent<Surf>();
    ASSERT_NE(surf, nullptr);
    EXPECT_EQ(surf->GetAirSpeed(), Surf::RollAirSpeed(KyRandomRange{3.5f, 1.0f}, 99u));
    EXPECT_STREQ(surf->GetTopStateName(), "run");
    Tick(missile, 30);
    EXPECT_STREQ(surf->GetTopStateName(), "run") << "nothing in the way";
    // The speed lies between 3.5 and 4.5, so 30 ticks carry it between 1.75 and 2.25 units.
    EXPECT_NEAR(missile->GetPosition().x, surf->GetAirSpeed() * 0.5f, 0.1f) << "half a second at its air speed";
    EXPECT_NEAR(missile->GetPosition().y, -3.0f, 0.05f) << "no gravity while it flies";

    KyEntityMessage name(KyHash::Compute("GetEnemyName"));
    EXPECT_EQ(missile->HandleMessage(name), kMsgResultHandled);
    EXPECT_STREQ(name.GetArgument<const char*>(), "FbiSurfMissile");
    KyEntityMessage slots(KyHash::Compute("GetSlotsTaken"));
    missile->HandleMessage(slots);
    // This is the definitionValue1 that MakeMissile put in the spawn info. The spawn method below
    // comes back as the hash of its name, not as text.
    EXPECT_EQ(slots.GetArgument<float>(), 2.0f);
    KyEntityMessage method(KyHash::Compute("GetSpawnMethod"));
    missile->HandleMessage(method);
    EXPECT_EQ(method.GetArgument<uint32_t>(), KyHash::Compute("surfmissilerun"));
}

TEST_F(FbiSurfMissileTest, RidersAheadOfTheMiddleTipTheNoseDownAndNoRidersKeepIt)
{
    KyEntity* missile = MakeMissile(Math::KyVector2(0.0f, -3.0f));
    Surf* surf = missile->GetComponent<Surf>();
    KyEntity* ahead = BuildCharacter(Math::KyVector2(0.6f, -3.5f));
    surf->Steer({ahead->GetHandle()});
    EXPECT_FLOAT_EQ(surf->GetSteerTarget(), 20.0f * kPi / 180.0f);
    // An empty list differs from balanced riders: a lean of 0 would level the nose, while an empty
    // list leaves the last target alone.
    surf->Steer({});
    EXPECT_FLOAT_EQ(surf->GetSteerTarget(), 20.0f * kPi / 180.0f) << "without riders the nose keeps its target";
    // Facing left, the same rider stands behind the middle.
    missile->SetScaleX(-missile->GetScale().x);
    // Mirrored, the nose points towards negative x, so the rider at 0.6 is now 0.6 behind and asks
    // for 25 degrees up.
    surf->Steer({ahead->GetHandle()});
    EXPECT_FLOAT_EQ(surf->GetSteerTarget(), -25.0f * kPi / 180.0f);
}

// The blast is thrown where the missile is owned; a copy on another peer
// dies without throwing its own (the owner's comes through the session).
TEST_F(FbiSurfMissileTest, OnlyTheOwnedMissileThrowsItsBlast)
{
    struct Case
    {
        const char* name;
        KyEntityAuthorityState authority;
        int throws;
    };
    for (const Case c : {Case{"owned", kEntityAuthorityLocal, 1}, Case{"a copy", kEntityAuthorityRemote, 0}})
    {
        KyEntity* missile = MakeMissile(Math::KyVector2(0.0f, -3.0f));
        missile->SetAuthorityState(c.authority);
        int throws = 0;
        auto* recorder = new KyEntityTest::RecordingComponent("armoryrecorder", 10);
        // The recorder counts the grenade order and reports it as not handled, so it watches
        // without claiming the message.
        recorder->m_onMessage = [&throws](KyEntityMessage& message) {
            throws += message.GetId() == KyHash::Compute("CharacterControlGrenade") ? 1 : 0;
            return int32_t(kMsgResultNotHandled);
        };
        missile->AddComponent(recorder);
        KyEntityMessage death(KyHash::Compute("InformDeath"));
        missile->HandleMessage(death);
        // Whatever the death posted is delivered before the count is read. Both missiles must
        // reach the death state; the throw is what sets them apart.
        KyEntityMgr::GetInstance()->ProcessPostedMsgs();
        EXPECT_STREQ(missile->GetComponent<Surf>()->GetTopStateName(), "death") << c.name;
        EXPECT_EQ(throws, c.throws) << c.name;
    }
}

TEST_F(FbiSurfMissileTest, AWallOrSomethingItMayHitBlowsItUpAndTheWreckGoesAfterTheRidersClip)
{
    struct Case
    {
        const char* name;
        bool wall;  // else a player's hit volume hanging in the air
        float y;    // each case flies at its own height
    };
    // The wall reaches from -6 to 0 in height and stays in the world for the second case, so that
    // missile flies at -10, clear of it.
    for (const Case c : {Case{"a wall", true, -3.0f}, Case{"a player's hit volume", false, -10.0f}})
    {
        KyEntity* missile = MakeMissile(Math::KyVector2(0.0f, c.y));
        const KyEntityHandle handle = missile->GetHandle();
        Surf* surf = missile->GetComponent<Surf>();
        if (c.wall)
            Build("<collision serial='1'><body/><shapes><shape><category>terrain</category>"
                  "<mask>playercollide,enemycollide</mask><type>box</type><halfextent><x>0.5</x><y>3</y></halfextent>"
                  "</shape></shapes></collision>",
                  Math::KyVector2(3.0f, c.y));
        else
            Build("<collision serial='1'><body/><shapes><shape><volumetype>hit</volumetype><sensor>true</sensor>"
                  "<category>playerhitvolume</category><mask>enemyattackvolume</mask><type>box</type>"
                  "<halfextent><x>0.3</x><y>0.5</y></halfextent></shape></shapes></collision>",
                  Math::KyVector2(3.0f, c.y));
        float blownAt = 0.0f;
        // The limit of 120 ticks is two seconds. Even the slowest roll covers 7 units in that
        // time, well past the obstacle at 3, so a missile that misses ends the loop and fails the
        // check below.
        for (int i = 0; i < 120 && std::strcmp(surf->GetTopStateName(), "run") == 0; ++i)
        {
            Tick(missile);
            blownAt = missile->GetPosition().x;
        }
        ASSERT_STREQ(surf->GetTopStateName(), "death") << c.name;
        // The wall's near side is at 2.5 and the volume's at 2.7. A nose one unit ahead reaches
        // the volume when the missile is at about 1.7, and a tick at top speed adds at most 0.075,
        // which stays under 1.8.
        if (c.wall)
            EXPECT_GT(blownAt, 1.3f) << "its body met the wall";
        else
            EXPECT_LT(blownAt, 1.8f) << "its nose, a unit ahead, swept through the volume first";
        EXPECT_FALSE(surf->IsRemoveRequested()) << c.name;
        // The wreck waits for the rider's fireball, then 0.4 s more, and goes.
        Tick(missile, 60);
        ASSERT_TRUE(handle.IsValid()) << c.name << ": the fireball still plays";
        KyMovieClipObject* clip = missile->GetComponent<KyGraphicComponent>()->GetClip();
        // A missing clip gives an empty reference, so the check below fails cleanly instead of
        // going through a null pointer.
        KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
        ASSERT_TRUE(guy.IsValid()) << c.name;
        guy.GotoFrame(guy.GetTotalFrames(), false);
        Tick(missile, 1);
        EXPECT_FALSE(guy.IsPlaying()) << c.name << ": stopped on its last frame";
        // With the tick before, this makes 23 ticks, about 0.383 s and short of 0.4. The 3 after
        // it make 26, about 0.433 s and past it.
        Tick(missile, 22);
        EXPECT_TRUE(handle.IsValid()) << c.name << ": it lingers 0.4 s";
        Tick(missile, 3);
        EXPECT_FALSE(handle.IsValid()) << c.name << ": the wreck is removed";
    }
}
}  // namespace
