/*
 * Checks the component that links riders to their mounts, times invulnerability and the ride ban,
 * answers ride messages and puts its links into snapshots. Each side of a ride holds its own link,
 * and the KyCharacterUtils functions change both together. Tests send messages directly to the
 * component and read what it sends to its own entity from a recorder beside it. Timers move only
 * when a test calls PostTick. Tests that need director settings install a local design data object
 * as the global instance and set the instance back to null before that object goes out of scope.
 */
#include "game/actors/KyCharacterComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameDesignData.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

using namespace KyPlayerCharacterTest;
using namespace KyCharacterUtils;

namespace
{
class CharacterTest : public PlayerFixture
{
protected:
    // Plain pointers to one entity and two of its components. Copying the struct copies no
    // character, and its end deletes nothing.
    struct Character
    {
        KyEntity* entity;
        KyCharacterComponent* component;
        RecorderComponent* recorder;
        KyEntityHandle Handle() const { return entity->GetHandle(); }
    };
    // The XML is read before the component joins the entity, and PostInitialize is then called on
    // the character component alone, not on the recorder.
    Character NewCharacter(const std::string& xml = "<character/>")
    {
        auto* entity = new KyEntity();
        auto* component = new KyCharacterComponent();
        ReadFrom(*component, xml);
        auto* recorder = new RecorderComponent();
        entity->AddComponent(component);
        entity->AddComponent(recorder);
        component->PostInitialize();
        return {entity, component, recorder};
    }
    // The message skips the entity and goes to the component itself, so the result is this
    // component's own answer and the recorder does not see the request. The argument is a float
    // whatever the name, so messages that carry another type are built by hand.
    static int32_t Send(const Character& c, const char* name, float value = 0.0f)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        return c.component->HandleMessage(message);
    }
    // Stands in for the state machine, which these entities lack. The argument has to be a bool,
    // so Send cannot be used.
    static void AllowRide(const Character& c)
    {
        KyEntityMessage allow(KyHash::Compute("SetStateMachineAllowRide"));
        allow.SetArgument(true);
        c.component->HandleMessage(allow);
    }
    // The bools of the "SetCollisionHitBoxEnabled" messages the entity received.
    static std::vector<bool> HitBoxes(const Character& c)
    {
        // The values keep the order in which they arrived: false is the hit box going off, true
        // its return. Callers that read back() need at least one message to have come.
        std::vector<bool> values;
        for (const KyEntityMessage& m : c.recorder->Named("SetCollisionHitBoxEnabled"))
            values.push_back(m.GetArgument<bool>());
        return values;
    }
};
}  // namespace

TEST_F(CharacterTest, MountKeepsOneRiderAndOneMountAndDismountClearsBothSides)
{
    Character a = NewCharacter(), b = NewCharacter(), d = NewCharacter(), e = NewCharacter();
    ASSERT_TRUE(Mount(a.Handle(), b.Handle()));
    EXPECT_EQ(GetMount(a.Handle()), b.Handle());
    EXPECT_EQ(GetRider(b.Handle()), a.Handle());
    // A refused Mount changes neither side: d still has no mount, and b keeps a as its rider. The
    // next refusal shows the same for a rider that already has a mount.
    EXPECT_FALSE(Mount(d.Handle(), b.Handle()));  // b has a rider
    EXPECT_TRUE(GetMount(d.Handle()).IsNull());
    EXPECT_FALSE(Mount(a.Handle(), e.Handle()));  // a rides
    EXPECT_TRUE(GetRider(e.Handle()).IsNull());

    SetRideId(a.Handle(), 7);
    // Dismount acts only when the two are really linked to each other, so naming the wrong mount
    // leaves the ride and its id alone.
    Dismount(a.Handle(), e.Handle());  // not its mount: nothing
    EXPECT_EQ(GetMount(a.Handle()), b.Handle());
    Dismount(a.Handle(), b.Handle());
    EXPECT_TRUE(GetMount(a.Handle()).IsNull());
    EXPECT_TRUE(GetRider(b.Handle()).IsNull());
    // Getting off also sets the ride id back from 7 to 0.
    EXPECT_EQ(a.component->GetRideId(), 0u);
    EXPECT_FALSE(Mount(a.Handle(), KyEntityHandle()));
}

TEST_F(CharacterTest, MountChainWalksStopOnACycle)
{
    Character a = NewCharacter(), b = NewCharacter(), d = NewCharacter(), x = NewCharacter();
    ASSERT_TRUE(Mount(a.Handle(), b.Handle()));
    ASSERT_TRUE(Mount(b.Handle(), d.Handle()));
    EXPECT_EQ(GetBottomMount(a.Handle()), d.Handle());
    // A character that rides nothing has no bottom mount; the walk does not answer with the
    // character itself.
    EXPECT_TRUE(GetBottomMount(d.Handle()).IsNull());
    EXPECT_TRUE(IsInMountChain(a.Handle(), d.Handle()));
    // The search goes down only, from rider to mount, so the order of the arguments matters.
    EXPECT_FALSE(IsInMountChain(d.Handle(), a.Handle()));

    // b has to leave d first, since a character with a mount is refused another one.
    Dismount(b.Handle(), d.Handle());
    ASSERT_TRUE(Mount(b.Handle(), a.Handle()));  // a rides b, b rides a
    // In the ring the walk goes from a to b and stops before it would come back to a, so b is the
    // answer.
    EXPECT_EQ(GetBottomMount(a.Handle()), b.Handle());
    EXPECT_TRUE(IsInMountChain(a.Handle(), b.Handle()));
    // The harder case for the ring: x is not in it, so the walk finds no match to stop at and has
    // to notice that it is back where it began.
    EXPECT_FALSE(IsInMountChain(a.Handle(), x.Handle()));
}

TEST_F(CharacterTest, RemovingACharacterBreaksBothOfItsLinks)
{
    Character a = NewCharacter(), b = NewCharacter(), d = NewCharacter();
    ASSERT_TRUE(Mount(a.Handle(), b.Handle()));
    ASSERT_TRUE(Mount(b.Handle(), d.Handle()));
    // b is a mount to a and a rider to d. Both neighbours must lose their link to it, or they
    // would go on naming a removed character.
    b.component->RemoveEntity();
    EXPECT_TRUE(GetMount(a.Handle()).IsNull());
    EXPECT_TRUE(GetRider(d.Handle()).IsNull());
}

// The middle of a chain (a rides b, b rides c) keeps the link that stays
// when the other goes, whichever way it goes, and the others read exactly
// the links that are left: by each link alone and by both at once.
TEST_F(CharacterTest, EachCharacterOfAChainReadsTheLinksThatAreLeftWhenOneGoes)
{
    // The values double as indexes into the chain and into the expected tables; kNone stands for a
    // null handle.
    enum Who : int { kNone = -1, kA = 0, kB = 1, kC = 2 };
    struct Case
    {
        // Names the case in the trace of a failed check.
        const char* what;
        std::function<void(const std::vector<Character>&)> breakLink;
        int mounts[3];  // each character's mount
        int riders[3];  // each character's rider
    };
    auto handle = [](const std::vector<Character>& c, int who) { return c[size_t(who)].Handle(); };
    // The tables are in the order a, b, c. In the first case mounts {kB, kC, kNone} says that a
    // rides b, b rides c and c rides nothing, and riders {kNone, kA, kB} says the same from below.
    // Each later case clears a link in both tables, since a link left on one side only would be an
    // error.
    const std::vector<Case> cases = {
        {"nothing goes", [](const std::vector<Character>&) {}, {kB, kC, kNone}, {kNone, kA, kB}},
        {"the top rider gets off",
         [&](const std::vector<Character>& c) { Dismount(handle(c, kA), handle(c, kB)); },
         {kNone, kC, kNone},
         {kNone, kNone, kB}},
        {"the middle gets off its mount",
         [&](const std::vector<Character>& c) { Dismount(handle(c, kB), handle(c, kC)); },
         {kB, kNone, kNone},
         {kNone, kA, kNone}},
        {"the middle lets its rider go",
         [&](const std::vector<Character>& c) { DetachRider(handle(c, kB), handle(c, kA)); },
         {kB, kC, kNone},
         {kNone, kNone, kB}},
        {"the middle is removed", [](const std::vector<Character>& c) { c[kB].component->RemoveEntity(); },
         {kNone, kNone, kNone}, {kNone, kNone, kNone}},
        {"the bottom is removed", [](const std::vector<Character>& c) { c[kC].component->RemoveEntity(); },
         {kB, kNone, kNone}, {kNone, kA, kNone}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case breaks a fresh chain, so no case sees the links of the one before.
        const std::vector<Character> chain = {NewCharacter(), NewCharacter(), NewCharacter()};
        ASSERT_TRUE(Mount(chain[kA].Handle(), chain[kB].Handle()));
        ASSERT_TRUE(Mount(chain[kB].Handle(), chain[kC].Handle()));
        c.breakLink(chain);
        for (int who = kA; who <= kC; ++who)
        {
            SCOPED_TRACE(who);
            const KyEntityHandle mount = c.mounts[who] == kNone ? KyEntityHandle() : handle(chain, c.mounts[who]);
            const KyEntityHandle rider = c.riders[who] == kNone ? KyEntityHandle() : handle(chain, c.riders[who]);
            EXPECT_EQ(GetMount(chain[size_t(who)].Handle()), mount);
            EXPECT_EQ(GetRider(chain[size_t(who)].Handle()), rider);
            KyEntityHandle bothRider;
            KyEntityHandle bothMount;
            // The rider comes first and the mount second. Both handles start null, and the pair
            // has to agree with the two single queries above.
            GetRideLinks(chain[size_t(who)].Handle(), bothRider, bothMount);
            EXPECT_EQ(bothMount, mount);
            EXPECT_EQ(bothRider, rider);
        }
    }
}

TEST_F(CharacterTest, CannotRideTimerRunsOnUnpausedPostTicksOnly)
{
    Character c = NewCharacter();
    // Riding is refused until the state machine allows it, even with no ban running, so the timer
    // checks below need AllowRide first.
    EXPECT_EQ(Send(c, "CanDuvevRide"), kMsgResultNoMatch);  // the state machine has not allowed it
    AllowRide(c);
    EXPECT_EQ(Send(c, "CanDuvevRide"), kMsgResultHandled);
    Send(c, "SetDuvevCannotRideTimer", 0.5f);
    // Of the 0.5 seconds, this tick leaves 0.25. The paused tick that follows takes nothing, and
    // the last 0.25 brings the ban to zero, where riding is possible again.
    PostTick(*c.component, 0.25f);
    EXPECT_EQ(Send(c, "CanDuvevRide"), kMsgResultNoMatch);
    PostTick(*c.component, 0.25f, true);
    EXPECT_EQ(Send(c, "CanDuvevRide"), kMsgResultNoMatch);
    PostTick(*c.component, 0.25f);
    EXPECT_EQ(Send(c, "CanDuvevRide"), kMsgResultHandled);
    Send(c, "SetDuvevCannotRideTimer", 3.0f);
    // A new ban overwrites the old one even when it is shorter, unlike invulnerability, which
    // keeps the larger time.
    Send(c, "SetDuvevCannotRideTimer", 0.1f);  // replaces, not the larger
    EXPECT_FLOAT_EQ(c.component->GetCannotRideTime(), 0.1f);

    // The design data has the last word: a character marked as not rideable refuses although the
    // state machine allows it and no ban runs.
    Character fixed = NewCharacter("<character><rideable>false</rideable></character>");
    AllowRide(fixed);
    EXPECT_EQ(Send(fixed, "CanDuvevRide"), kMsgResultNoMatch);
}

TEST_F(CharacterTest, InvulnerabilityKeepsTheLargerTimeAndTheHitBoxReturnsAtZero)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    design.GetAiDirectorSettings()->spawninvulnerabilitytime = 3.0f;
    Character c = NewCharacter();
    AddInvulnerability(c.Handle(), 5.0f, true);
    // The spawn offers 3 seconds while 5 are left, so 5 stay. The hit box is still told to go off
    // a second time, which explains the two false values.
    Send(c, "SetSpawnInvulnerability");
    EXPECT_FLOAT_EQ(c.component->GetInvulnerableTime(), 5.0f);
    EXPECT_EQ(HitBoxes(c), (std::vector<bool>{false, false}));
    // One second is left after this tick, so no message goes out; the single true comes with the
    // tick that reaches zero.
    PostTick(*c.component, 4.0f);
    EXPECT_EQ(HitBoxes(c).size(), 2u);
    PostTick(*c.component, 1.0f);
    EXPECT_EQ(HitBoxes(c), (std::vector<bool>{false, false, true}));

    // While the state machine reports itself invulnerable the hit box stays off.
    c.recorder->Answer("QueryStateMachineInvulnerability");
    AddInvulnerability(c.Handle(), 1.0f, false);
    PostTick(*c.component, 1.0f);
    // The list ended in true before this grant, so a false was sent since then and no true came
    // after it, although the time has run out.
    EXPECT_EQ(HitBoxes(c).back(), false);
    KyGameDesignData::SetInstance(nullptr);
}

// Whichever way a timer starts (also on a character whose timers have run
// out before), the post ticks count it down: invulnerability to the hit box's
// return, the ride ban to riding again.
TEST_F(CharacterTest, EveryWayATimerStartsIsCountedDownByThePostTicks)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    design.GetAiDirectorSettings()->headrideinvulnerabilitytime = 1.0f;
    design.GetAiDirectorSettings()->spawninvulnerabilitytime = 1.0f;
    struct Case
    {
        const char* what;
        std::function<void(const Character&)> start;
        bool invulnerability;  // else the ride ban
    };
    // Every way starts exactly one second, through the settings above or through its own argument,
    // so the same two half-second ticks run each timer out.
    const std::vector<Case> cases = {
        {"a ride start", [](const Character& c) { Send(c, "DuvevRideStart"); }, true},
        {"the spawn", [](const Character& c) { Send(c, "SetSpawnInvulnerability"); }, true},
        {"a grant", [](const Character& c) { AddInvulnerability(c.Handle(), 1.0f, true); }, true},
        {"a ride ban", [](const Character& c) { Send(c, "SetDuvevCannotRideTimer", 1.0f); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Character character = NewCharacter();
        // Needed by the ride ban case: without it the final query would be refused even after the
        // ban is over.
        AllowRide(character);
        // The second round starts the timer again on a character whose timer has just reached
        // zero; the first covers one that never ran.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            c.start(character);
            const float left = c.invulnerability ? character.component->GetInvulnerableTime()
                                                 : character.component->GetCannotRideTime();
            ASSERT_FLOAT_EQ(left, 1.0f);
            PostTick(*character.component, 0.5f);
            PostTick(*character.component, 0.5f);
            if (c.invulnerability)
            {
                // An exact comparison works here because 1.0 and 0.5 have exact float values, and
                // the time stops at zero.
                EXPECT_EQ(character.component->GetInvulnerableTime(), 0.0f);
                EXPECT_EQ(HitBoxes(character).back(), true);
            }
            else
                EXPECT_EQ(Send(character, "CanDuvevRide"), kMsgResultHandled);
        }
    }
    KyGameDesignData::SetInstance(nullptr);
}

TEST_F(CharacterTest, RideStartAndEndGrantAndClearTheRideInvulnerability)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    design.GetAiDirectorSettings()->headrideinvulnerabilitytime = 2.0f;
    Character c = NewCharacter();
    // With the flag off, the ride start grants no time at all, whatever the design data says.
    Character off = NewCharacter("<character><triggerinvulnerablewhenmounted>false</triggerinvulnerablewhenmounted></character>");
    EXPECT_EQ(Send(c, "DuvevRideStart"), kMsgResultHandled);
    Send(off, "DuvevRideStart");
    EXPECT_FLOAT_EQ(c.component->GetInvulnerableTime(), 2.0f);
    EXPECT_EQ(off.component->GetInvulnerableTime(), 0.0f);
    // The ride's end clears the 2 seconds at once and brings the hit box back, without waiting for
    // a post tick.
    Send(c, "DuvevRideEnd");
    EXPECT_EQ(c.component->GetInvulnerableTime(), 0.0f);
    EXPECT_EQ(HitBoxes(c).back(), true);
    KyGameDesignData::SetInstance(nullptr);
}

TEST_F(CharacterTest, QueriesAnswerFromTheLinksAndTheDesignData)
{
    Character c = NewCharacter("<character><corpseentity>duvev_corpse</corpseentity></character>");
    Character rider = NewCharacter();
    KyEntityMessage corpse(KyHash::Compute("GetCorpseEntityName"));
    EXPECT_EQ(c.component->HandleMessage(corpse), kMsgResultHandled);
    // The answer comes back in the argument of the message itself, as a fixed string, though the
    // question was sent without one.
    EXPECT_STREQ(corpse.GetArgument<KyStringFixed<64>>().CStr(), "duvev_corpse");

    KyEntityHandle out;
    KyEntityMessage get(KyHash::Compute("GetDuvevRider"));
    // The asker passes the address of its own handle, and the component writes the rider there.
    // Without a rider the answer is "no match"; the same message is sent again once there is one.
    get.SetArgument<KyEntityHandle*>(&out);
    EXPECT_EQ(c.component->HandleMessage(get), kMsgResultNoMatch);
    ASSERT_TRUE(Mount(rider.Handle(), c.Handle()));
    EXPECT_EQ(c.component->HandleMessage(get), kMsgResultHandled);
    EXPECT_EQ(out, rider.Handle());

    KyEntityMessage cont(KyHash::Compute("CanDuvevContinueRide"));
    // The question names the rider. It is granted although AllowRide was never called on this
    // character, so going on with a ride does not depend on that permission as starting one does.
    cont.SetArgument(rider.Handle());
    EXPECT_EQ(c.component->HandleMessage(cont), kMsgResultHandled);
    // Without a graphic the mount point is unknown.
    KyDuvevRideMessage::tMountRideInfo info;
    KyEntityMessage query(KyHash::Compute("QueryMountRideInfo"));
    query.SetArgument(&info);
    EXPECT_EQ(c.component->HandleMessage(query), kMsgResultNoMatch);
}

TEST_F(CharacterTest, SnapshotCarriesTheLinksAndAPeerAsksForTheRideItLacks)
{
    Character a = NewCharacter(), b = NewCharacter();
    a.component->SetSerial(3);
    ASSERT_TRUE(Mount(a.Handle(), b.Handle()));
    SetRideId(a.Handle(), 9);
    KyMemoryOutputStream out;
    ASSERT_TRUE(a.component->ToSnapshot(out, 0));
    const std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    // Ten bytes: the serial, a byte of flags, then four bytes each for the mount's network id and
    // the ride id. The missing rider takes no space.
    ASSERT_EQ(bytes.size(), 2u + 4u + 4u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0x11);

    // A peer whose copy rides nothing hears of the mount (network id 42, ride 9)...
    const uint8_t remote[] = {0x11, 42, 0, 0, 0, 9, 0, 0, 0};
    Character copy = NewCharacter();
    KyMemoryInputStream in(remote, sizeof(remote));
    EXPECT_TRUE(copy.component->FromSnapshot(in));
    const auto riding = copy.recorder->Named("InformRemoteEntityIsRiding");
    ASSERT_EQ(riding.size(), 1u);
    EXPECT_EQ(riding[0].GetArgument<int>(), 42);
    EXPECT_EQ(riding[0].GetResult<unsigned int>(), 9u);
    // ...and one that rides nothing on both sides stays quiet.
    const uint8_t nothing[] = {0x00};
    KyMemoryInputStream none(nothing, sizeof(nothing));
    copy.component->FromSnapshot(none);
    EXPECT_EQ(copy.recorder->Count("InformRemoteEntityIsRiding"), 1);

    // A component that was never given a serial writes no snapshot: it returns false and leaves
    // the stream empty.
    KyCharacterComponent unnumbered;
    KyMemoryOutputStream empty;
    EXPECT_FALSE(unnumbered.ToSnapshot(empty, 0));
    EXPECT_EQ(empty.GetSize(), 0u);
}
