/*
 * Checks how an entity's position travels between machines: the bytes the owning side writes, and
 * how a remote copy takes them and moves towards them. Make builds an entity with the component
 * under a given authority; Snapshot reads the bytes a local one writes, while Body builds such
 * bytes by hand and Apply feeds them to a remote one. Applying only sets the target and the
 * offset, and the entity itself moves in Tick, so the tests apply first and tick afterwards. The
 * replication manager and the level range are global pointers that the fixture sets or clears
 * around each test. The last test covers two small components that react to the tick message.
 */
#include "game/level/KyNetworkPositionComponent.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyGameServices.h"
#include "tests/game/online/KyReplicationTestSupport.h"  // the session replication manager
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// Keeps a copy of each forwarded message instead of passing it on, so a test can count the
// messages and read their fields.
class NpRecordingReplication : public KyGameSessionReplicationManager
{
public:
    void SendForwarded(const KyReplicationForward& f) override { m_sent.push_back(f); }
    std::vector<KyReplicationForward> m_sent;
};

class NetworkPositionTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameServices::Get().m_replicationManager = &m_replication;
    }
    // The order matters: the entities go first, while the replication manager they may use is
    // still installed. The global pointers are cleared after that, because m_replication dies with
    // the fixture and the level range points at a local of a test body that has already returned.
    void TearDown() override
    {
        for (KyEntity* e : m_entities)
            e->Destroy();
        EndFrame();
        KyGameServices::Get().m_replicationManager = nullptr;
        KyLevelUtils::SetCurrentLevelRange(nullptr);
        EntityFixture::TearDown();
    }
    // Wraps the body in the component's element and gives the entity its authority and position
    // before InitializeComponents, so the component starts with both in place. The new entity is
    // the last of m_entities, which is how the tests reach it through back().
    KyNetworkPositionComponent* Make(const std::string& body, KyEntityAuthorityState authority, float x = 0.0f,
                                     float y = 0.0f)
    {
        tinyxml2::XMLDocument document;
        document.Parse(("<networkposition serial='3'>" + body + "</networkposition>").c_str());
        auto* entity = new KyEntity();
        auto* component = new KyNetworkPositionComponent();
        component->ReadXml(document.RootElement());
        component->SetSerial(3);
        entity->AddComponent(component);
        entity->SetAuthorityState(authority);
        entity->SetPosition(x, y);
        entity->InitializeComponents();
        m_entities.push_back(entity);
        return component;
    }
    static std::vector<uint8_t> Snapshot(KyNetworkPositionComponent* c)
    {
        KyMemoryOutputStream out;
        // An empty vector stands for a refusal to write, which no written snapshot can be mistaken
        // for, as that has at least the serial and the flags.
        if (!c->ToSnapshot(out, 0))
            return {};
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }
    // Applies the body after the serial byte.
    static bool Apply(KyNetworkPositionComponent* c, const std::vector<uint8_t>& bytes)
    {
        // The component reads from the flags onwards, so the serial byte is stepped over. The
        // vector must hold at least that byte, as size() - 1 would wrap around on an empty one.
        KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
        return c->FromSnapshot(in);
    }
    // The expected wire form: serial 3, flags, the bits of x low byte first, y in 256ths low byte
    // first, then the optional fields the flags announce. For x = 1.5 and y = -2.5 the bits of x
    // are 0x3FC00000 and y256 is -640 or 0xFD80, so the bytes are 03 00 00 00 C0 3F 80 FD.
    static std::vector<uint8_t> Body(uint8_t flags, float x, int16_t y256, std::vector<uint8_t> extra = {})
    {
        std::vector<uint8_t> b{3, flags};
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        for (int32_t i = 0; i < 4; ++i)
            b.push_back(uint8_t(bits >> (8 * i)));
        b.push_back(uint8_t(uint16_t(y256)));
        b.push_back(uint8_t(uint16_t(y256) >> 8));
        b.insert(b.end(), extra.begin(), extra.end());
        return b;
    }

    NpRecordingReplication m_replication;
    std::vector<KyEntity*> m_entities;
};

TEST_F(NetworkPositionTest, SnapshotIsFlagsFullXAndYIn256ths)
{
    EXPECT_TRUE(Snapshot(Make("", kEntityAuthorityLocal)).empty());  // inert without a correction speed
    struct Case
    {
        float y;
        int16_t y256;
    };
    // -2.5 * 256 is -640 exactly. 200 * 256 = 51200 and -300 * 256 = -76800 do not fit in 16 bits
    // and stop at the ends of the range instead of wrapping. 1/512 gives 0.5, which is rounded to
    // 1 and not cut to 0.
    for (const Case c : {Case{-2.5f, -640}, Case{200.0f, 32767}, Case{-300.0f, -32768}, Case{1.0f / 512.0f, 1}})
    {
        KyNetworkPositionComponent* np = Make("<correctionspeed>4</correctionspeed>", kEntityAuthorityLocal, 1.5f, c.y);
        const std::vector<uint8_t> bytes = Snapshot(np);
        SCOPED_TRACE(c.y);
        EXPECT_EQ(bytes, Body(0, 1.5f, c.y256));
    }
    // With the synch index: bit 4 and two more bytes.
    KyNetworkPositionComponent* np =
        Make("<correctionspeed>4</correctionspeed><usesynchindex>true</usesynchindex>", kEntityAuthorityLocal, 1.0f);
    // Raises the index from 0 to 1. On the owning side this also forwards one message with the new
    // index and starts a timer of one second, as the checks below show.
    np->IncrementSynchIndex();
    EXPECT_EQ(Snapshot(np), Body(0x10, 1.0f, 0, {1, 0}));
    ASSERT_EQ(m_replication.m_sent.size(), 1u);
    EXPECT_EQ(m_replication.m_sent[0].messageType, 105);
    EXPECT_EQ(m_replication.m_sent[0].value, 1u);
    EXPECT_FLOAT_EQ(np->GetSynchTimer(), 1.0f);
}

TEST_F(NetworkPositionTest, SmallCorrectionsAreDroppedAndLargeOnesLimited)
{
    KyNetworkPositionComponent* np = Make("<correctionspeed>4</correctionspeed>", kEntityAuthorityRemote);
    ASSERT_TRUE(Apply(np, Body(0x01, 10.0f, 0)));
    EXPECT_EQ(np->GetTarget(), Math::KyVector2(10.0f, 0.0f));
    // A step of 1/32 from the last target counts as too small to smooth, so no offset is kept for
    // it.
    ASSERT_TRUE(Apply(np, Body(0, 10.03125f, 0)));
    EXPECT_EQ(np->GetOffset(), Math::KyVector2());
    // 3 units back: the offset keeps min(3 - 0.03125, max limit 1).
    ASSERT_TRUE(Apply(np, Body(0, 7.03125f, 0)));
    // The offset points from the new target back to the old one, hence the plus sign: 10.03125
    // lies to the right of 7.03125. Target and offset together give 8.03125, the place the copy is
    // to move from.
    EXPECT_FLOAT_EQ(np->GetOffset().x, 1.0f);
    EXPECT_FLOAT_EQ(np->GetTarget().x, 7.03125f);
}

TEST_F(NetworkPositionTest, ABlockedEntityIsPlacedOnItsDestinationAfterAFifthOfASecond)
{
    KyNetworkPositionComponent* np = Make("<correctionspeed>4</correctionspeed>", kEntityAuthorityRemote);
    KyEntity* entity = m_entities.back();
    // The tick of zero length lets the component notice that it is remote before the first
    // position arrives.
    np->Tick(0.0f);  // sees the authority
    ASSERT_TRUE(Apply(np, Body(0, 5.0f, 0)));
    np->Tick(1.0f / 60.0f);  // the first update snaps
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 5.0f);
    ASSERT_TRUE(Apply(np, Body(0, 0.0f, 0)));  // now far away, and something holds the entity
    int32_t ticks = 0;
    // The destination is the target plus what is left of the offset. The comparison can be exact
    // because the snap puts the entity right on that sum, and the bound of 60 ends the loop if the
    // snap never comes.
    while (entity->GetPosition().x != np->GetTarget().x + np->GetOffset().x && ticks < 60)
    {
        // Putting the entity back before each tick undoes any step it made, so the component sees
        // no progress, and only a snap inside Tick can end the loop.
        entity->SetPosition(5.0f, 0.0f);
        np->Tick(1.0f / 60.0f);
        ++ticks;
    }
    // 0.1875 s is 11.25 ticks: the twelfth tick without progress snaps.
    EXPECT_EQ(ticks, 12);
}

TEST_F(NetworkPositionTest, AHeldCopyKeepsItsPlaceButStillTakesThePositions)
{
    KyNetworkPositionComponent* np = Make("<correctionspeed>4</correctionspeed>", kEntityAuthorityRemote, 2.0f);
    KyEntity* entity = m_entities.back();
    np->Tick(0.0f);
    np->SetPositionHold(true);
    ASSERT_TRUE(Apply(np, Body(0, 5.0f, 0)));
    // Thirty ticks are half a second, well past the 0.1875 s after which a blocked copy is
    // snapped, so this also shows that the hold suppresses that snap.
    for (int i = 0; i < 30; ++i)
        np->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(np->GetTarget().x, 5.0f);
    np->SetPositionHold(false);
    // A single tick after the release brings the copy all the way from 2 to 5, onto the position
    // it took while it was held.
    np->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 5.0f);
}

// A snapping copy stands at each received position at once, where a
// smoothing one moves a limited step and keeps the offset of a jump.
TEST_F(NetworkPositionTest, ASnappingCopyStandsAtEachReceivedPositionAtOnce)
{
    KyNetworkPositionComponent* np = Make("<correctionspeed>4</correctionspeed>", kEntityAuthorityRemote);
    KyEntity* entity = m_entities.back();
    np->Tick(0.0f);
    ASSERT_TRUE(Apply(np, Body(0, 1.0f, 0)));
    np->Tick(1.0f / 60.0f);  // the first update places it
    ASSERT_TRUE(Apply(np, Body(0, 4.0f, 0)));
    np->Tick(1.0f / 60.0f);
    EXPECT_LT(entity->GetPosition().x, 2.0f) << "smoothing moves a step at a time";
    np->SetSnap(true);
    np->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, 4.0f);
    // Seven units in one update. A smoothing copy would keep an offset of up to 1 for such a jump;
    // here the offset has to stay zero.
    ASSERT_TRUE(Apply(np, Body(0, -3.0f, 0)));
    np->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(entity->GetPosition().x, -3.0f);
    EXPECT_EQ(np->GetOffset(), Math::KyVector2());
}

TEST_F(NetworkPositionTest, AnOlderSynchIndexResetsDuringTheHoldAndIsTakenAfterIt)
{
    KyNetworkPositionComponent* np = Make("<correctionspeed>4</correctionspeed><usesynchindex>1</usesynchindex>",
                                          kEntityAuthorityRemote);
    np->Tick(0.0f);
    ASSERT_TRUE(Apply(np, Body(0x10, 3.0f, 0, {5, 0})));
    EXPECT_EQ(np->GetSynchIndex(), 5);
    EXPECT_TRUE(np->HasTarget());
    np->IncrementSynchIndex();  // 6, held for a second
    // Apply succeeds although the position is not used: a snapshot with an older index is valid,
    // but it takes the target away. During the hold the local index 6 also stays.
    ASSERT_TRUE(Apply(np, Body(0x10, 4.0f, 0, {5, 0})));
    EXPECT_FALSE(np->HasTarget());
    EXPECT_EQ(np->GetSynchIndex(), 6);
    // Just over the second of the hold, so the next older index is no longer turned away.
    np->Tick(1.01f);
    ASSERT_TRUE(Apply(np, Body(0x10, 4.0f, 0, {5, 0})));
    EXPECT_FALSE(np->HasTarget());  // still older: reset, but the index is taken now
    EXPECT_EQ(np->GetSynchIndex(), 5);
    // The index now matches the one taken from the previous snapshot, so this position counts
    // again. After a hold it therefore takes two snapshots to get a target back.
    ASSERT_TRUE(Apply(np, Body(0x10, 4.0f, 0, {5, 0})));
    EXPECT_TRUE(np->HasTarget());

    KyEntityMessage query(KyHash::Compute("NetworkPos.QuerySynchIndex"));
    EXPECT_EQ(m_entities.back()->HandleMessage(query), kMsgResultNotHandled);  // remote: no answer
    KyNetworkPositionComponent* local =
        Make("<correctionspeed>4</correctionspeed><usesynchindex>1</usesynchindex>", kEntityAuthorityLocal);
    local->IncrementSynchIndex();
    // back() is now the entity of the local component made just above, not the remote one asked
    // before.
    EXPECT_EQ(m_entities.back()->HandleMessage(query), kMsgResultHandled);
    EXPECT_EQ(query.GetResult<int32_t>(), 1);
}

// A snapshot is checked in full before any of it is used: each bad one carries an x other than 2,
// and the target has to stay at (2, 1) after all of them.
TEST_F(NetworkPositionTest, BadSnapshotsFromPeersAreDroppedWhole)
{
    KyNetworkPositionComponent* np = Make("<correctionspeed>4</correctionspeed>", kEntityAuthorityRemote);
    ASSERT_TRUE(Apply(np, Body(0, 2.0f, 256)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The flag 0x10 announces an index of two bytes, but only one follows. Its x and y are
    // complete, so this case would show a position taken too early.
    std::vector<uint8_t> cut = Body(0x10, 9.0f, 0, {1});
    // The flag 0x20 announces a four-byte float. The bytes 00 00 80 7F are the bits 0x7F800000,
    // and the next line holds a finite value that is still far too large.
    std::vector<uint8_t> vertical = Body(0x20, 9.0f, 0, {0, 0, 0x80, 0x7F});  // +infinity
    std::vector<uint8_t> fast = Body(0x20, 9.0f, 0, {0x99, 0x76, 0x96, 0x7E});   // 1e38
    const std::vector<std::vector<uint8_t>> bad = {Body(0, nan, 0), Body(0, 1e38f, 0), Body(0, -2.0e6f, 0),
                                                   Body(0x40, 9.0f, 0), cut, vertical, fast,
                                                   std::vector<uint8_t>{3, 0, 1, 2}};
    for (const auto& bytes : bad)
    {
        EXPECT_FALSE(Apply(np, bytes));
        EXPECT_EQ(np->GetTarget(), Math::KyVector2(2.0f, 1.0f));
    }
    EXPECT_GE(m_log.Count("Refused"), 3);
}

// In a level 100 wide and 20 high (its ring from 0 to 100, its plane from
// -10 to 10), a point within a width beside the ring or a height above and
// below the plane is taken (the ring lies elsewhere on another machine, a
// body falls out of the level before it is caught); one beyond is refused.
TEST_F(NetworkPositionTest, APositionOutsideTheLevelAndItsMarginsIsRefused)
{
    const KyLevelRange range{0.0f, 100.0f, 100.0f, -10.0f, 10.0f};  // left, right, width, top, bottom
    KyLevelUtils::SetCurrentLevelRange(&range);
    struct Case
    {
        float x;
        float y;
        bool taken;
    };
    // The width of 100 gives the range -100 to 200 for x, the height of 20 gives -30 to 30 for y,
    // and the cases lie just inside and just outside each end. 127 is the largest whole y that
    // 256ths in 16 bits can carry, so no case is cut by the format itself.
    const Case cases[] = {{50.0f, 0.0f, true},    {199.0f, 0.0f, true},   {-99.0f, 0.0f, true},
                          {50.0f, 29.5f, true},   {50.0f, -29.5f, true},  {201.0f, 0.0f, false},
                          {-101.0f, 0.0f, false}, {50.0f, 30.5f, false},  {50.0f, -30.5f, false},
                          {9.0e5f, 0.0f, false},  {50.0f, 127.0f, false}};
    for (const Case& c : cases)
    {
        // A new component for each case, so HasTarget starts out false and tells of this one
        // position only.
        KyNetworkPositionComponent* np = Make("<correctionspeed>4</correctionspeed>", kEntityAuthorityRemote);
        EXPECT_EQ(Apply(np, Body(0, c.x, int16_t(c.y * 256.0f))), c.taken) << c.x << ", " << c.y;
        EXPECT_EQ(np->HasTarget(), c.taken) << c.x << ", " << c.y;
    }
}

TEST_F(NetworkPositionTest, OnScreenAndOneTimeIgnoreACoveredTick)
{
    auto* onScreen = new KyEntity();
    onScreen->AddComponent(new KyOnScreenComponent());
    onScreen->InitializeComponents();
    auto* oneTime = new KyEntity();
    oneTime->AddComponent(new KyOneTimeComponent());
    oneTime->InitializeComponents();
    KyEntityMessage covered(KyHash::Compute("PostTick"));
    covered.SetArgument(0.016f);
    // The result of the tick message says whether the tick is covered. With true neither component
    // may act, although the on-screen one already has a reason to go.
    covered.SetResult(true);
    Mgr()->SendMsgToSubscribers(covered);
    EXPECT_TRUE(onScreen->IsAlive());
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    tick.SetArgument(0.016f);
    tick.SetResult(false);
    Mgr()->SendMsgToSubscribers(tick);
    // Without a graphic the on-screen entity is gone; the one-time entity waits for its clip.
    EXPECT_FALSE(onScreen->IsAlive());
    EXPECT_TRUE(oneTime->IsAlive());
    // Only the one-time entity is handed to TearDown for destruction; the on-screen one has
    // already ended itself.
    m_entities.push_back(oneTime);
}
}  // namespace
