/*
 * Exercises the KyGameEntityUtils helpers in two groups: choosing a target by polling entities
 * with a message and drawing from the answers, and handing gameplay events to the peers of an
 * online session. The helpers reach their surroundings through shared state, namely the random
 * number manager and the pointers in KyGameServices, so a test sets that state up and takes it
 * down again. For the online group, Join points the services at a replication manager whose
 * overrides store what they are given, and the tests then compare the stored sends with the
 * arguments they passed. Until Join is called the forwarders run as they would outside a session.
 * Camera projection, death messages and entity queries are checked on the same fixtures.
 */
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

#include "engine/core/KyRandNumManager.h"
#include "game/online/KyGameServices.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/entity/gameplay/KyControlWordHistory.h"
#include "game/online/KyProjectileShotInfo.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/actors/KyStatusEffectContainerComponent.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/camera/KyCameraUtils.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUserManagerBase.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// Player characters that put themselves forward as FBI targets.
class FbiTargetTest : public EntityFixture
{
protected:
    void TearDown() override
    {
        // The random number manager outlives a single test, so its seed and draw count would carry
        // over into the next one. Dropping the instance makes the next test start from a new one.
        KyRandNumManager::DestroyInstance();
        EntityFixture::TearDown();
    }

    // Builds an entity that answers the target poll with its own handle and the given weight.
    // Candidates enter the poll's list in the order they answer, which the limit of eight depends
    // on.
    KyEntityHandle AddCandidate(uint32_t weight)
    {
        auto* player = new KyEntity();
        auto* control = new RecordingComponent("control", 0);
        // Both captures are by value because the handler runs long after this function has
        // returned. The handle is read from the entity when the poll arrives.
        control->m_onMessage = [player, weight](KyEntityMessage& m) {
            // The message argument is a pointer to the caller's list, so the answers of several
            // entities gather in one place and the return value is left free for the handled code.
            m.GetArgument<KyFbiTargetCandidateList*>()->push_back({player->GetHandle(), weight});
            return int32_t(kMsgResultHandled);
        };
        player->AddComponent(control);
        // The poll names no receiver; an entity takes part by subscribing to this message. Without
        // the subscription the component would never be asked and the candidate would be missing
        // from the list.
        Mgr()->SubscribeToMsg(player->GetHandle(), KyHash::Compute("FindFbiTargetEntities"));
        return player->GetHandle();
    }

    // Counts the random numbers taken so far, so a test can tell whether a choice consumed one
    // even when the chosen entity would be the same either way.
    uint32_t Draws() { return KyRandNumManager::GetInstance()->GetDrawCount(); }
};
}  // namespace

// A draw is made only where there is something to decide. Peers share one random sequence, so a
// needless draw on one machine would shift its later choices against the others.
TEST_F(FbiTargetTest, NoneOrOneCandidateDrawsNothing)
{
    EXPECT_TRUE(KyGameEntityUtils::ChooseFbiTarget().IsNull());
    const KyEntityHandle only = AddCandidate(100);
    // The count is taken after the empty poll and the new candidate, so the comparison below
    // covers the single-candidate choice alone.
    const uint32_t before = Draws();
    EXPECT_EQ(KyGameEntityUtils::ChooseFbiTarget(), only);
    EXPECT_EQ(Draws(), before);
}

TEST_F(FbiTargetTest, OnlyTheFirstEightTakePartAndEveryPeerChoosesAlike)
{
    std::vector<KyEntityHandle> players;
    // Nine equal candidates are one more than may take part, so players[8] is the one that has to
    // stay out.
    for (int i = 0; i < 9; ++i)
        players.push_back(AddCandidate(100));
    std::set<int32_t> chosen;
    // With eight equal weights, a given player is missed in all 400 rounds with probability
    // (7/8)^400, far below one in 10^20. That lets the test demand that each of the eight turns
    // up.
    for (int round = 0; round < 400; ++round)
    {
        const uint32_t before = Draws();
        const KyEntityHandle target = KyGameEntityUtils::ChooseFbiTarget();
        // A choice costs exactly one draw, however many candidates stand. This fixed cost keeps
        // the random sequences of the peers in step from one choice to the next.
        EXPECT_EQ(Draws(), before + 1);
        chosen.insert(target.GetIndex());
    }
    // Two checks are needed: the first shows that the ninth was left out, the second that the
    // limit does not cut off any of the first eight.
    EXPECT_EQ(chosen.count(players[8].GetIndex()), 0u);
    EXPECT_EQ(chosen.size(), 8u);

    // Two machines with the same seed make the same choices in the same order.
    auto sequence = [&]() {
        // Reseeding inside the lambda starts both runs at the same point of the sequence. Without
        // it the second run would carry on where the first stopped and the picks would differ.
        KyRandNumManager::GetInstance()->Reseed(4242);
        std::vector<int32_t> picks;
        for (int i = 0; i < 16; ++i)
            picks.push_back(KyGameEntityUtils::ChooseFbiTarget().GetIndex());
        return picks;
    };
    EXPECT_EQ(sequence(), sequence());
}

TEST_F(FbiTargetTest, ZeroWeightsAreNeverChosenUnlessAllAreZero)
{
    // The zero weight is listed ahead of the weighted candidate, so a pick that merely took the
    // first entry, or counted zero as a share, would show up within the rounds.
    AddCandidate(0);
    const KyEntityHandle weighted = AddCandidate(5);
    for (int round = 0; round < 50; ++round)
        EXPECT_EQ(KyGameEntityUtils::ChooseFbiTarget(), weighted);
}

TEST_F(FbiTargetTest, SmallQueriesAndAdjustments)
{
    // With no subscriber there is nobody to set the answer, and the query falls back to false.
    EXPECT_FALSE(KyGameEntityUtils::QueryEnableInsertBeam());
    auto* beam = new KyEntity();
    auto* component = new RecordingComponent("beam", 0);
    // The handler does not look at the message id and answers true to whatever it receives. That
    // is why the same entity serves both the broadcast beam query and the lives query addressed to
    // its handle.
    component->m_onMessage = [](KyEntityMessage& m) {
        m.SetArgument(true);
        return int32_t(kMsgResultHandled);
    };
    beam->AddComponent(component);
    Mgr()->SubscribeToMsg(beam->GetHandle(), KyHash::Compute("QueryEnableInsertBeam"));
    EXPECT_TRUE(KyGameEntityUtils::QueryEnableInsertBeam());
    EXPECT_TRUE(KyGameEntityUtils::HasNoLivesModifier(beam->GetHandle()));
    beam->Destroy();

    auto* entity = new KyEntity();
    // An entity without components gives 1, the same result as a highest serial of 0 plus one.
    EXPECT_EQ(KyGameEntityUtils::GetNextComponentSerial(entity), 1u);
    // The serials are set out of order so that neither the last one (1) nor the number of
    // components (3) leads to the right answer. The highest is 3, so the next is 3 + 1 = 4.
    for (uint32_t serial : {0u, 3u, 1u})
    {
        auto* c = new RecordingComponent("c", 0);
        entity->AddComponent(c);
        // The serial is set after the component has been added, so the values under test are the
        // ones that stand, whatever adding a component does to the serial.
        c->SetSerial(serial);
    }
    EXPECT_EQ(KyGameEntityUtils::GetNextComponentSerial(entity), 4u);
    // Zero is the answer for a null entity and differs from the 1 of an empty one.
    EXPECT_EQ(KyGameEntityUtils::GetNextComponentSerial(nullptr), 0u);

    struct Case
    {
        float scaleX;
        uint8_t direction;
        float expected;
    };
    // Direction 1 makes the x scale negative and 2 makes it positive, keeping the size: 2 becomes
    // -2, while -2 stays -2 and is not flipped a second time. Other values, here 0 and 3, leave
    // the scale as it was.
    for (const Case& c : {Case{2.0f, 1, -2.0f}, Case{-2.0f, 1, -2.0f}, Case{-2.0f, 2, 2.0f}, Case{2.0f, 2, 2.0f},
                          Case{2.0f, 0, 2.0f}, Case{-2.0f, 3, -2.0f}})
    {
        entity->SetScaleX(c.scaleX);
        KyGameEntityUtils::SetEntityFacingDirection(entity, c.direction);
        EXPECT_FLOAT_EQ(entity->GetScale().x, c.expected) << c.scaleX << " " << int(c.direction);
    }
    // A null entity is accepted and ignored; the call only has to return.
    KyGameEntityUtils::SetEntityFacingDirection(nullptr, 1);

    // Without a user manager there is no host to ask about, so the answer is false. Once a manager
    // is set, its own host flag decides.
    EXPECT_FALSE(KyGameEntityUtils::IsHost());
    KyGameUserManagerBase users;
    KyGameServices::Get().m_userManager = &users;
    EXPECT_TRUE(KyGameEntityUtils::IsHost());
    users.m_host = false;
    EXPECT_FALSE(KyGameEntityUtils::IsHost());
    // The user manager lives on this function's stack, so the global pointer must be cleared
    // before the function returns or later code would follow it into a dead object.
    KyGameServices::Get().m_userManager = nullptr;
}

namespace
{
// One send handed to the replication manager: the game message type and
// what came with it. Records passed by reference are kept by address, so a
// row shows that its forwarder handed on the caller's own record.
struct Sent
{
    // Only the type is required; the defaults let a row name its leading fields and stop. The
    // constructor is not explicit, so a braced list converts straight into a record, with {}
    // holding the place of a field that the send does not carry.
    Sent(uint8_t t, const KyEntityHandle& e = {}, const KyEntityHandle& o = {}, const Math::KyVector2& p = {},
         uint32_t v = 0, float a = 0.0f, KyHash n = {}, const void* r = nullptr, const void* u = nullptr)
        : type(t), entity(e), other(o), position(p), value(v), amount(a), name(n), record(r), user(u)
    {
    }

    uint8_t type = 0;
    KyEntityHandle entity;
    KyEntityHandle other;
    Math::KyVector2 position;
    uint32_t value = 0;
    float amount = 0.0f;
    KyHash name;
    const void* record = nullptr;
    const void* user = nullptr;

    // Floats are compared exactly, which works because the amounts are handed through unchanged or
    // are sums of binary fractions. Records compare by address, so an equal copy of the caller's
    // record would still count as a mismatch.
    bool operator==(const Sent& o) const
    {
        return type == o.type && entity == o.entity && other == o.other && position.x == o.position.x &&
               position.y == o.position.y && value == o.value && amount == o.amount && name == o.name &&
               record == o.record && user == o.user;
    }
};

// GoogleTest finds this operator by argument lookup and uses it to print both sides of a failed
// comparison. Records appear as addresses, the same thing that equality looks at.
std::ostream& operator<<(std::ostream& out, const Sent& s)
{
    return out << "{type " << int(s.type) << ", entity " << s.entity.GetIndex() << ", other " << s.other.GetIndex()
               << ", (" << s.position.x << ", " << s.position.y << "), value " << s.value << ", amount " << s.amount
               << ", name " << s.name.GetValue() << ", record " << s.record << ", user " << s.user << "}";
}

// A replication manager that writes down every send handed to it.
class RecordingReplication : public KyGameSessionReplicationManager
{
public:
    void SendRemoteSetEntityName(const KyEntityHandle& handle) override { m_names.push_back(handle); }
    void SendRemoteDamage(const KyDamageMessage::tApplyDamageInfo& info) override { m_damage.push_back(info.damage); }
    void SendRemoteDeath(const KyRemoteDeath& death) override { m_deaths.push_back(death); }
    void SendRemoteStatusEffect(const KyRemoteStatusEffect& effect) override { m_effects.push_back(effect); }
    void SendEntityNetworkEvent(const KyEntityNetworkEvent& event) override { m_events.push_back(event); }
    // Takes the sends that share one general record and have no method of their own. It is stored
    // twice: whole in m_forwards, and reduced to the common row form in m_sent so it can be
    // compared alongside the specialised sends.
    void SendForwarded(const KyReplicationForward& f) override
    {
        m_forwards.push_back(f);
        m_sent.push_back({f.messageType, f.entity, f.other, f.position, f.value, f.amount, f.name});
    }

    void SendRemoteDeflectHitStatuses(const KyEntityHandle& target, const KyEntityHandle& source,
                                      const Math::KyVector2& point, uint32_t value,
                                      const std::vector<KyApplyStatusEffect>& effects) override
    {
        // This method and the specialised ones below receive no message type, so the recorder
        // writes the number itself. In a row the number therefore shows which of the manager's
        // methods the forwarder called.
        m_sent.push_back({70, target, source, point, value, 0.0f, {}, &effects});
    }
    void SendRemoteProjectile(const KyProjectileUtil::tShotInfo& shot) override { m_sent.push_back({71, {}, {}, {}, 0, 0.0f, {}, &shot}); }
    void SendArmoryShootState(const KyArmoryRemoteShootState& state) override
    {
        m_sent.push_back({72, {}, {}, {}, 0, 0.0f, {}, &state});
    }
    void SendRemoteExplodePushWithData(const KyEntityHandle& entity, const Math::KyVector2& offset,
                                       const KyExplodePushData& push) override
    {
        m_sent.push_back({74, entity, {}, offset, 0, 0.0f, {}, &push});
    }
    void RequestRemoteProjSpawnItem(const KyEntityHandle& source, const char* itemName,
                                    const Math::KyVector2& position, uint32_t value, float amount, float fraction1,
                                    float fraction2) override
    {
        // Three floats are folded into one amount with different factors, so that swapped
        // arguments change the sum. For 0.5, 0.25 and 0.125 it gives 0.5 + 2.5 + 12.5 = 15.5; with
        // the two fractions exchanged it would be 0.5 + 1.25 + 25 = 26.75.
        m_sent.push_back({75, source, {}, position, value, amount + fraction1 * 10.0f + fraction2 * 100.0f,
                          KyHash(itemName)});
    }
    void SendRemoteDragConnect(const KyEntityHandle& dragger, const KyDragConnectInfo& info) override
    {
        m_sent.push_back({88, dragger, {}, {}, 0, 0.0f, {}, &info});
    }
    void SendRemoteRideDenyStationary(const KyEntityHandle& rider, const KyEntityHandle& mount, uint32_t rideNumber,
                                      uint8_t kind) override
    {
        // The cast is required: a braced list does not allow the implicit conversion of an integer
        // variable to float.
        m_sent.push_back({90, rider, mount, {}, rideNumber, float(kind)});
    }
    void SendRemoteDamageTakenStat(const KyDamageMessage::tApplyDamageInfo& hit, const KyEntityHandle& entity,
                                   float damageTaken) override
    {
        m_sent.push_back({95, entity, {}, {}, 0, damageTaken, {}, &hit});
    }
    void SendControlHistory(const KyEntityHandle& entity, const KyControlWordHistory& history) override
    {
        m_sent.push_back({96, entity, {}, {}, 0, 0.0f, {}, &history});
    }
    void SendRemoteTurbineMove(const KyEntityHandle& entity, const tCharMotionTurbineMove& motion, bool flag) override
    {
        m_sent.push_back({97, entity, {}, {}, flag ? 1u : 0u, 0.0f, {}, &motion});
    }
    void SendClearZone(uint8_t mode, const KyClearZone& zone, const KyGameUserBase* user) override
    {
        m_sent.push_back({108, {}, {}, {}, mode, 0.0f, {}, &zone, user});
    }
    void SendTutorialTaskState(const KyEntityHandle& entity, uint8_t task, uint8_t packed, bool reliable) override
    {
        // The task goes into the bits above the packed byte, so both can be read back from one
        // value: task 3 with packed 0x21 gives 0x321. The reliable flag takes the amount field as
        // 1 or 0.
        m_sent.push_back({110, entity, {}, {}, uint32_t(task) << 8 | packed, reliable ? 1.0f : 0.0f});
    }
    void SendTutorialTaskReport(const KyEntityHandle& entity, uint8_t report) override
    {
        // Shares type 110 with the task state above. The amount of -1 tells the two apart, since a
        // state stores only 0 or 1 there.
        m_sent.push_back({110, entity, {}, {}, report, -1.0f});
    }

    std::vector<KyEntityHandle> m_names;
    std::vector<float> m_damage;
    std::vector<KyRemoteDeath> m_deaths;
    std::vector<KyRemoteStatusEffect> m_effects;
    std::vector<KyEntityNetworkEvent> m_events;
    std::vector<KyReplicationForward> m_forwards;
    std::vector<Sent> m_sent;
};

class ReplicationForwarderTest : public EntityFixture
{
protected:
    void TearDown() override
    {
        // The manager is a member of this fixture while the services pointer is global. Clearing
        // it before the base teardown means that whatever runs there finds no session, and that no
        // pointer to a destroyed fixture remains for the next test.
        KyGameServices::Get().m_replicationManager = nullptr;
        EntityFixture::TearDown();
    }
    // Being in a session amounts to this pointer being set. Tests call it at the point where
    // forwarding should begin, so anything done earlier counts as outside a session.
    void Join() { KyGameServices::Get().m_replicationManager = &m_replication; }

    RecordingReplication m_replication;
    Journal m_journal;  // outlives the entities, whose components write into it
};
}  // namespace

// The effect is reported when the build-up fills, not on each hit. A first 60 stays short of full,
// the second brings 120 and triggers the spawn request, and a third adds no further report.
TEST_F(ReplicationForwarderTest, StatusEffectSpawnsAndRefreshesAreReportedToThePeers)
{
    auto* character = new KyEntity();
    auto* container = new KyStatusEffectContainerComponent();
    character->AddComponent(container);
    character->InitializeComponents();
    Join();
    const auto hit = [&](float amount) {
        // The list lives only for the duration of this call and is passed by address, so each hit
        // brings a new one.
        KyApplyStatusEffectList list{KyApplyStatusEffect{KyStringFixed<64>("acid"), amount}};
        KyStatusEffectMessage::ApplyStatus(character->GetHandle(), KyEntityHandle(), KyHash(), &list, 0.0f, 0.0f);
    };
    hit(60.0f);
    EXPECT_TRUE(m_replication.m_effects.empty());
    hit(60.0f);  // full: the spawn request goes out and is reported
    ASSERT_EQ(m_replication.m_effects.size(), 1u);
    EXPECT_STREQ(m_replication.m_effects[0].effectName.CStr(), "acid");
    EXPECT_EQ(m_replication.m_effects[0].host, character->GetHandle());
    hit(60.0f);  // full, and no library allows a refresh: nothing
    EXPECT_EQ(m_replication.m_effects.size(), 1u);
}

// Join is deliberately not called. Forwarders with a result return false, the others return
// quietly, and the recorder must stay empty.
TEST_F(ReplicationForwarderTest, ForwardersSendNothingOutsideASession)
{
    auto* entity = new KyEntity();
    const KyEntityHandle h = entity->GetHandle();
    EXPECT_EQ(KyGameEntityUtils::GetReplicationManager(), nullptr);
    EXPECT_FALSE(KyGameEntityUtils::SendRemoteDeath(h, h, KyHash("bite"), 2));
    EXPECT_FALSE(KyGameEntityUtils::IsConnectionUnstable());
    EXPECT_FALSE(KyGameEntityUtils::AssignDynamicNetworkId(h));
    // With no session there is no playback delay to respect, so 0.01 comes back as it is. Inside a
    // session the same value would be raised to at least 0.125.
    EXPECT_FLOAT_EQ(KyGameEntityUtils::ClampToPlaybackDelay(0.01f), 0.01f);
    KyGameEntityUtils::SendRemoteSetEntityName(h);
    KyGameEntityUtils::SendRemoteLevelEntityEvent(h);
    KyGameEntityUtils::SendRemoteStatusEffect(h, h, KyHash("a"), KyStringFixed<64>("burn"), 0.0f, 0.0f);
    EXPECT_TRUE(m_replication.m_names.empty());
    EXPECT_TRUE(m_replication.m_forwards.empty());
    EXPECT_TRUE(m_replication.m_effects.empty());
    EXPECT_TRUE(m_replication.m_deaths.empty());
}

// Covers the sends that have their own record first, then the ones that go through the general
// record. The latter are checked against a table in call order, so a call added here needs its row
// at the same place.
TEST_F(ReplicationForwarderTest, EachForwarderNamesItsMessageTypeAndArguments)
{
    Join();
    auto* a = new KyEntity();
    auto* b = new KyEntity();
    const KyEntityHandle ha = a->GetHandle();
    const KyEntityHandle hb = b->GetHandle();
    const Math::KyVector2 p(3.0f, -4.0f);

    EXPECT_TRUE(KyGameEntityUtils::SendRemoteDeath(ha, hb, KyHash("bite"), 2));
    ASSERT_EQ(m_replication.m_deaths.size(), 1u);
    EXPECT_EQ(m_replication.m_deaths[0].dying, ha);
    EXPECT_EQ(m_replication.m_deaths[0].killer, hb);
    EXPECT_EQ(m_replication.m_deaths[0].damageName, KyHash("bite"));
    EXPECT_EQ(m_replication.m_deaths[0].deathKind, 2);

    KyGameEntityUtils::SendRemoteStatusEffect(ha, hb, KyHash("zap"), KyStringFixed<64>("burn"), 0.25f, 0.5f);
    ASSERT_EQ(m_replication.m_effects.size(), 1u);
    EXPECT_STREQ(m_replication.m_effects[0].effectName.CStr(), "burn");
    EXPECT_EQ(m_replication.m_effects[0].source, hb);
    EXPECT_FLOAT_EQ(m_replication.m_effects[0].replenishLife, 0.5f);

    KyGameEntityUtils::SendRemoteSetEntityName(ha);
    EXPECT_EQ(m_replication.m_names, std::vector<KyEntityHandle>{ha});
    KyDamageMessage::tApplyDamageInfo hit;
    hit.damage = 12.0f;
    KyGameEntityUtils::SendRemoteDamage(hit);
    EXPECT_EQ(m_replication.m_damage, std::vector<float>{12.0f});

    KyGameEntityUtils::SendRemoteSurfMissileState(ha, 7, 1.5f);
    // Thirteen calls follow one another from the missile state on, but this one is dropped, which
    // leaves the twelve rows expected below.
    KyGameEntityUtils::SendRemoteAiEvent(ha, p, KyHash());  // invalid name: nothing
    KyGameEntityUtils::SendRemoteAiEvent(ha, p, KyHash("roar"));
    KyGameEntityUtils::SendRemoteHazardSpin(ha, p, 0.5f);
    KyGameEntityUtils::SendRemotePowerUpDispense(ha, 1);
    KyGameEntityUtils::SendRemotePowerUpDispenserState(ha, 2);
    KyGameEntityUtils::SendRemoteLightningRod(ha, hb, KyHash("rod"), 9.0f);
    KyGameEntityUtils::SendRemotePlayerPosition(ha, p);
    KyGameEntityUtils::SendRemoteCharacterStateEvent(ha, hb, 3, p);
    KyGameEntityUtils::SendRemoteInheritMotionAttach(ha, hb, p);
    KyGameEntityUtils::SendRemoteLevelEntityEvent(ha);
    KyGameEntityUtils::SendRemoteLevelEntityRemoved(ha);
    KyGameEntityUtils::SendRemoteLevelEntityValue(ha, 4);

    // The two flags say whether the row should carry hb and p. Where a flag is false the field
    // must have kept its default, a null handle or a zero position, which shows that a forwarder
    // fills in nothing extra.
    struct Expected
    {
        uint8_t type;
        bool other;
        bool position;
        uint32_t value;
        float amount;
    };
    const Expected expected[] = {{69, false, false, 7, 1.5f}, {73, false, true, 0, 0.0f},  {76, false, true, 0, 0.5f},
                                 {80, false, false, 1, 0.0f}, {81, false, false, 2, 0.0f}, {84, true, false, 0, 9.0f},
                                 {85, false, true, 0, 0.0f},  {86, true, true, 3, 0.0f},   {91, true, true, 0, 0.0f},
                                 {93, false, false, 0, 0.0f}, {104, false, false, 0, 0.0f}, {105, false, false, 4, 0.0f}};
    // Must be an assertion that stops the test, because the loop indexes the recorded sends by the
    // table's length.
    ASSERT_EQ(m_replication.m_forwards.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const KyReplicationForward& f = m_replication.m_forwards[i];
        SCOPED_TRACE(int(expected[i].type));
        EXPECT_EQ(f.messageType, expected[i].type);
        EXPECT_EQ(f.entity, ha);
        EXPECT_EQ(f.other, expected[i].other ? hb : KyEntityHandle());
        EXPECT_FLOAT_EQ(f.position.x, expected[i].position ? 3.0f : 0.0f);
        EXPECT_EQ(f.value, expected[i].value);
        EXPECT_FLOAT_EQ(f.amount, expected[i].amount);
    }
    // Names are not part of the table. Entries 1 and 5 are the type 73 and type 84 rows, the two
    // calls above that pass a valid name.
    EXPECT_EQ(m_replication.m_forwards[1].name, KyHash("roar"));
    EXPECT_EQ(m_replication.m_forwards[5].name, KyHash("rod"));
}

// Exactly one machine should announce a death. A machine that has authority over the entity may do
// so, and the host may do so for an entity controlled elsewhere; a null handle is refused.
TEST_F(ReplicationForwarderTest, DeathGoesToPeersFromItsOwnerOrTheHost)
{
    Join();
    KyGameUserManagerBase users;
    // The host flag is switched off first so that the authority of the entity alone decides the
    // next three results.
    users.m_host = false;
    KyGameServices::Get().m_userManager = &users;
    auto* local = new KyEntity();
    auto* remote = new KyEntity();
    remote->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_TRUE(KyGameEntityUtils::SendDeathToPeers(local->GetHandle(), {}, KyHash(), 0));
    EXPECT_FALSE(KyGameEntityUtils::SendDeathToPeers(remote->GetHandle(), {}, KyHash(), 0));
    EXPECT_FALSE(KyGameEntityUtils::SendDeathToPeers(KyEntityHandle(), {}, KyHash(), 0));
    users.m_host = true;
    // The same remote entity that was refused above now goes through, with nothing changed but the
    // host flag.
    EXPECT_TRUE(KyGameEntityUtils::SendDeathToPeers(remote->GetHandle(), {}, KyHash(), 0));
    // Cleared ahead of the assertion, since a failing ASSERT returns at once and would leave the
    // global pointing at a local object.
    KyGameServices::Get().m_userManager = nullptr;
    ASSERT_EQ(m_replication.m_deaths.size(), 2u);
    EXPECT_EQ(m_replication.m_deaths[0].dying, local->GetHandle());
    EXPECT_EQ(m_replication.m_deaths[1].dying, remote->GetHandle());
    EXPECT_TRUE(m_replication.m_deaths[1].killer.IsNull());
}

// The clamp raises a time to a minimum and never shortens it. The expected values fit a minimum of
// 0.125 plus the delay divided by 30.
TEST_F(ReplicationForwarderTest, PlaybackDelayAndConnectionTest)
{
    Join();
    struct Case
    {
        int32_t delay;
        float seconds;
        float expected;
    };
    // A delay of 6 gives 6/30 + 0.125 = 0.325, so 0.1 is raised to that; 12 gives 0.525. A delay
    // of -10 counts as none and leaves 0.125, and 5.0 is already above its minimum and stays.
    for (const Case& c : {Case{0, 0.0f, 0.125f}, Case{6, 0.1f, 0.325f}, Case{12, 0.1f, 0.525f},
                          Case{-10, 0.0f, 0.125f}, Case{6, 5.0f, 5.0f}})
    {
        m_replication.SetPlaybackDelay(c.delay);
        EXPECT_NEAR(KyGameEntityUtils::ClampToPlaybackDelay(c.seconds), c.expected, 1e-6f) << c.delay;
    }

    // Remote input histories that run behind playback make the connection
    // unstable once the smoothed history falls under half a frame.
    EXPECT_FALSE(KyGameEntityUtils::IsConnectionUnstable());
    // The judgement rests on a smoothed value, so the bad reports are fed in over several steps,
    // each followed by an update of one step length. Eight reports of -10 are enough to bring it
    // under -0.5.
    for (int step = 0; step < 8; ++step)
    {
        m_replication.ReportPlayerHistoryAhead(-10);
        m_replication.Update(KyGameSessionReplicationManager::kStepSeconds);
    }
    EXPECT_LT(m_replication.GetSmoothedHistory(), -0.5f);
    EXPECT_TRUE(KyGameEntityUtils::IsConnectionUnstable());
}

TEST_F(ReplicationForwarderTest, DynamicNetworkIdComesFromItsRange)
{
    Join();
    // Both ends of the range can be handed out, so 5001 to 5002 holds two ids. The first two
    // entities receive them in ascending order and the third finds the range used up.
    Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 5002);
    auto* a = new KyEntity();
    auto* b = new KyEntity();
    auto* c = new KyEntity();
    EXPECT_TRUE(KyGameEntityUtils::AssignDynamicNetworkId(a->GetHandle()));
    EXPECT_TRUE(KyGameEntityUtils::AssignDynamicNetworkId(b->GetHandle()));
    EXPECT_EQ(a->GetNetworkId(), 5001);
    EXPECT_EQ(b->GetNetworkId(), 5002);
    EXPECT_FALSE(KyGameEntityUtils::AssignDynamicNetworkId(c->GetHandle()));
    // A null handle gives the same false result as an exhausted range, so the caller cannot tell
    // the two apart from the return value.
    EXPECT_FALSE(KyGameEntityUtils::AssignDynamicNetworkId(KyEntityHandle()));
}

TEST_F(ReplicationForwarderTest, NetworkEventCarriesTheStreamBytesAndRefusesOversizedPayloads)
{
    Join();
    // A recognisable frame number, which must reappear in the event: the frame comes from the
    // manager and not from the caller.
    m_replication.SetNetworkFrameBase(77);
    Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 6000);
    auto* entity = new KyEntity();
    // The event identifies its entity by network id, so the entity needs one before anything is
    // sent.
    ASSERT_TRUE(KyGameEntityUtils::AssignDynamicNetworkId(entity->GetHandle()));

    KyMemoryOutputStream empty;
    // An event without a payload is valid and goes out with length 0. The manager is passed as an
    // argument here, so this call does not look it up in the services.
    EXPECT_TRUE(KyGameEntityUtils::SendEntityNetworkEvent(&m_replication, entity, 4, empty));
    KyMemoryOutputStream stream;
    // Fills the stream to exactly the largest payload allowed. The cast keeps the low eight bits
    // of i * 3, so neighbouring bytes differ and a shifted copy would not match.
    for (uint32_t i = 0; i < KyEntityNetworkEvent::kMaxPayload; ++i)
        stream.WriteU8(static_cast<uint8_t>(i * 3));
    EXPECT_TRUE(KyGameEntityUtils::SendEntityNetworkEvent(&m_replication, entity, 9, stream));
    ASSERT_EQ(m_replication.m_events.size(), 2u);
    EXPECT_EQ(m_replication.m_events[0].length, 0);
    const KyEntityNetworkEvent& event = m_replication.m_events[1];
    EXPECT_EQ(event.networkId, 5001);
    EXPECT_EQ(event.networkFrame, 77u);
    EXPECT_EQ(event.kind, 9);
    EXPECT_EQ(event.length, KyEntityNetworkEvent::kMaxPayload);
    EXPECT_TRUE(std::equal(event.payload, event.payload + event.length, stream.GetData()));

    stream.WriteU8(1);  // one byte too many: refused, nothing sent
    EXPECT_FALSE(KyGameEntityUtils::SendEntityNetworkEvent(&m_replication, entity, 9, stream));
    EXPECT_EQ(m_replication.m_events.size(), 2u);
    // The refusal leaves one line in the log, so an oversized event does not vanish without a
    // trace.
    EXPECT_EQ(m_log.Count("bytes an event carries"), 1);
    // A missing manager or a missing entity is refused with false, even though the empty payload
    // itself would be acceptable.
    EXPECT_FALSE(KyGameEntityUtils::SendEntityNetworkEvent(nullptr, entity, 9, empty));
    EXPECT_FALSE(KyGameEntityUtils::SendEntityNetworkEvent(&m_replication, nullptr, 9, empty));
}

TEST_F(ReplicationForwarderTest, ScreenProjectionThroughTheActiveCamera)
{
    // Starts from non-zero values so that the zeros below prove that the output is written, not
    // left alone, when there is no active camera.
    Math::KyVector3 screen(5.0f, 5.0f, 5.0f);
    KyGameEntityUtils::ProjectToScreen(screen, Math::KyVector3(10.0f, 10.0f, 0.0f));
    EXPECT_EQ(screen.x, 0.0f);
    EXPECT_EQ(screen.y, 0.0f);
    EXPECT_EQ(screen.z, 0.0f);

    auto* entity = new KyEntity();
    entity->SetPosition(100.0f, 50.0f);
    EXPECT_FALSE(KyGameEntityUtils::IsEntityOnScreen(entity->GetHandle()));  // no camera

    KyCameraOrthographic camera;
    // A view 200 wide and 100 high, centred on (100, 50), covers x from 0 to 200 and y from 0 to
    // 100. The positions tested below are chosen from these edges.
    camera.SetSize(200.0f, 100.0f);
    camera.SetPosition(100.0f, 50.0f);
    // Declared after the camera, so it is destroyed before the camera it refers to.
    KyActiveCameraStub active;
    active.Set(&camera);
    // The camera's centre lands in the middle of the screen; its matrices are
    // brought up to date by the projection itself.
    float width = 0.0f;
    float height = 0.0f;
    KyCameraOrthographic::GetScreenSize(width, height);
    KyGameEntityUtils::ProjectToScreen(screen, Math::KyVector3(100.0f, 50.0f, 0.0f));
    EXPECT_NEAR(screen.x, width * 0.5f, 1e-3f);
    EXPECT_NEAR(screen.y, height * 0.5f, 1e-3f);
    // The world origin is the view's low corner here, so it has to land on screen position (0, 0)
    // whatever the screen size is.
    KyGameEntityUtils::ProjectToScreen(screen, Math::KyVector3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(screen.x, 0.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 0.0f, 1e-3f);

    EXPECT_TRUE(KyGameEntityUtils::IsEntityOnScreen(entity->GetHandle()));
    entity->SetPosition(200.0f, 100.0f);  // the view rectangle's corner counts as inside
    EXPECT_TRUE(KyGameEntityUtils::IsEntityOnScreen(entity->GetHandle()));
    // One unit past the right edge at 200, while y stays well inside, so x alone puts the entity
    // off screen.
    entity->SetPosition(201.0f, 50.0f);
    EXPECT_FALSE(KyGameEntityUtils::IsEntityOnScreen(entity->GetHandle()));
    EXPECT_FALSE(KyGameEntityUtils::IsEntityOnScreen(KyEntityHandle()));
    // The handle is copied before the entity goes away, to show that a handle whose entity no
    // longer exists is answered with false, just like a null one.
    const KyEntityHandle gone = entity->GetHandle();
    entity->Destroy();
    EndFrame();
    EXPECT_FALSE(KyGameEntityUtils::IsEntityOnScreen(gone));
}

// One call sends three messages in a fixed order: to the victim, to the killer, and to whoever
// subscribed to the statistics. A receiver that is missing is skipped without holding up the rest.
TEST_F(ReplicationForwarderTest, InformDeathTellsVictimKillerAndStatistics)
{
    Journal& journal = m_journal;
    KyInformDeathInfo seenInfo;
    KyEntityHandle seenKiller;
    KyUpdateStatsMessage::tDeathInfo seenStats;
    std::vector<KyEntityHandle> seenAssists;

    auto* victim = new KyEntity();
    auto* victimComponent = new RecordingComponent("victim", 0, &journal);
    victimComponent->m_onMessage = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("InformDeath"))
        {
            seenKiller = m.GetArgument<KyEntityHandle>();
            // The killer travels as the argument and the details through a pointer in the result
            // field. The details are copied inside the handler, so the checks do not depend on how
            // long the sender's record lives.
            seenInfo = *m.GetResult<KyInformDeathInfo*>();
        }
        return int32_t(kMsgResultHandled);
    };
    victim->AddComponent(victimComponent);
    auto* killer = new KyEntity();
    auto* killerComponent = new RecordingComponent("killer", 0, &journal);
    killer->AddComponent(killerComponent);
    auto* stats = new KyEntity();
    auto* statsComponent = new RecordingComponent("stats", 0, &journal);
    statsComponent->m_onMessage = [&](KyEntityMessage& m) {
        seenStats = *m.GetArgument<KyUpdateStatsMessage::tDeathInfo*>();
        // The assists are copied into a vector during the call as well, using the count that comes
        // with them, so the later comparison does not reach into the sender's array.
        seenAssists.assign(seenStats.assists, seenStats.assists + seenStats.assistCount);
        return int32_t(kMsgResultHandled);
    };
    stats->AddComponent(statsComponent);
    // Statistics are reached by subscription, whereas the victim and the killer are addressed by
    // handle and need none.
    Mgr()->SubscribeToMsg(stats->GetHandle(), KyHash::Compute("UpdateStatsDeath"));

    // Made from bare indices with no entity behind them. That is enough here, because assists are
    // only passed on to the statistics and receive no message of their own.
    const KyEntityHandle assists[2] = {KyEntityHandle::FromIndex(7), KyEntityHandle::FromIndex(9)};
    KyGameEntityUtils::InformDeath(victim->GetHandle(), killer->GetHandle(), 0x1234u, 3, assists, 2);
    EXPECT_EQ(journal, (Journal{"victim.Msg", "killer.Msg", "stats.Msg"}));
    EXPECT_EQ(seenKiller, killer->GetHandle());
    EXPECT_EQ(seenInfo.damageName, 0x1234u);
    EXPECT_EQ(seenInfo.deathKind, 3);
    EXPECT_EQ(seenStats.killer, killer->GetHandle());
    EXPECT_EQ(seenStats.dying, victim->GetHandle());
    EXPECT_EQ(seenStats.damageName, 0x1234u);
    EXPECT_EQ(seenStats.deathKind, 3);
    EXPECT_EQ(seenAssists, (std::vector<KyEntityHandle>{assists[0], assists[1]}));

    // A destroyed killer hears nothing; the statistics still do.
    killer->Destroy();
    journal.clear();
    KyGameEntityUtils::InformDeath(victim->GetHandle(), killer->GetHandle(), 1u, 0, nullptr, 0);
    EXPECT_EQ(journal, (Journal{"victim.Msg", "stats.Msg"}));
    journal.clear();
    // With victim and killer both null, the statistics message still goes out. A null assist list
    // is accepted together with a count of 0.
    KyGameEntityUtils::InformDeath(KyEntityHandle(), KyEntityHandle(), 1u, 0, nullptr, 0);
    EXPECT_EQ(journal, (Journal{"stats.Msg"}));
}

// Runs one table of forwarder calls twice, first without a session and then within one. In a
// session a call must produce a single send that matches its row in all fields.
TEST_F(ReplicationForwarderTest, EveryRecordForwarderHandsItsArgumentsToItsSend)
{
    auto* a = new KyEntity();
    auto* b = new KyEntity();
    const KyEntityHandle ha = a->GetHandle();
    const KyEntityHandle hb = b->GetHandle();
    auto* control = new KyPlayerControlComponent();
    // The damage statistic is forwarded only for an entity with an assigned player index. Without
    // this the type 95 row would send nothing.
    control->SetPlayerIndex(0);
    a->AddComponent(control);
    const Math::KyVector2 p(3.0f, -4.0f);

    const std::vector<KyApplyStatusEffect> effects(2);
    KyProjectileUtil::tShotInfo shot;
    // A shot is handed on only for a shooter that this machine controls, so the type 71 row needs
    // an owner.
    shot.owner = ha;
    const KyArmoryRemoteShootState shootState;
    const KyExplodePushData push;
    const KyDragConnectInfo drag;
    const KyDamageMessage::tApplyDamageInfo hit;
    const KyControlWordHistory history;
    const tCharMotionTurbineMove turbine{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const KyClearZone zone;
    KyGameUserBase user;

    // Holding the call as a function lets the same row be run both outside and inside a session.
    // The lambdas capture by reference, so the address a forwarder passes on is that of the local
    // record named in the expected value.
    struct Row
    {
        std::function<void()> call;
        Sent expected;
    };
    // Where a flag or a pair of handles could be lost unnoticed, a forwarder has two rows: the
    // flip with true and false, the ride denial with its handles exchanged, and the zone with and
    // without a user.
    const Row rows[] = {
        {[&] { KyGameEntityUtils::SendRemoteDeflectHitStatuses(ha, hb, p, 6, effects); },
         {70, ha, hb, p, 6, 0.0f, {}, &effects}},
        {[&] { KyGameEntityUtils::SendReplicationEvent(shot); }, {71, {}, {}, {}, 0, 0.0f, {}, &shot}},
        {[&] { KyGameEntityUtils::SendArmoryShootState(shootState); }, {72, {}, {}, {}, 0, 0.0f, {}, &shootState}},
        {[&] { KyGameEntityUtils::SendRemoteExplodePushWithData(ha, p, push); }, {74, ha, {}, p, 0, 0.0f, {}, &push}},
        {[&] { KyGameEntityUtils::RequestRemoteProjSpawnItem(ha, "spike_mine", p, 9, 0.5f, 0.25f, 0.125f); },
         {75, ha, {}, p, 9, 0.5f + 2.5f + 12.5f, KyHash("spike_mine")}},
        {[&] { KyGameEntityUtils::SendRemoteProjectileTarget(ha, hb, p); }, {77, ha, hb, p}},
        {[&] { KyGameEntityUtils::SendRemoteRequestReward(ha, hb, 4); }, {82, ha, hb, {}, 4}},
        {[&] { KyGameEntityUtils::SendRemoteRewardAwarded(ha, hb, 5); }, {83, ha, hb, {}, 5}},
        {[&] { KyGameEntityUtils::SendRemoteRideSevered(ha, hb); }, {87, ha, hb}},
        {[&] { KyGameEntityUtils::SendRemoteDragConnect(ha, drag); }, {88, ha, {}, {}, 0, 0.0f, {}, &drag}},
        {[&] { KyGameEntityUtils::SendRemoteFlipDuvev(ha, hb, p, true); }, {89, ha, hb, p, 1}},
        {[&] { KyGameEntityUtils::SendRemoteFlipDuvev(ha, hb, p, false); }, {89, ha, hb, p, 0}},
        {[&] { KyGameEntityUtils::SendRemoteRideDenyStationary(ha, hb, 12, 1); }, {90, ha, hb, {}, 12, 1.0f}},
        {[&] { KyGameEntityUtils::SendRemoteRideDenyStationary(hb, ha, 13, 0); }, {90, hb, ha, {}, 13, 0.0f}},
        {[&] { KyGameEntityUtils::SendCarrierCleared(ha, hb); }, {92, ha, hb}},
        {[&] { KyGameEntityUtils::SendRemotePickup(ha, hb); }, {94, ha, hb}},
        {[&] { KyGameEntityUtils::SendRemoteDamageTakenStat(hit, ha, 7.5f); }, {95, ha, {}, {}, 0, 7.5f, {}, &hit}},
        {[&] { KyGameEntityUtils::SendControlHistory(ha, history); }, {96, ha, {}, {}, 0, 0.0f, {}, &history}},
        {[&] { KyGameEntityUtils::SendRemoteTurbineMove(ha, turbine, true); }, {97, ha, {}, {}, 1, 0.0f, {}, &turbine}},
        {[&] { KyGameEntityUtils::SendRemoteSpawnedEntity(ha, hb); }, {103, ha, hb}},
        {[&] { KyGameEntityUtils::SendForceArmorBreak(ha, hb); }, {107, ha, hb}},
        {[&] { KyGameEntityUtils::SendClearZone(1, zone, &user); }, {108, {}, {}, {}, 1, 0.0f, {}, &zone, &user}},
        {[&] { KyGameEntityUtils::SendClearZone(0, zone, nullptr); }, {108, {}, {}, {}, 0, 0.0f, {}, &zone}},
        {[&] { KyGameEntityUtils::SendActivateSpawnRule(KyHash("wave3")); }, {109, {}, {}, {}, 0, 0.0f, KyHash("wave3")}},
        {[&] { KyGameEntityUtils::SendTutorialTaskState(ha, 3, 0x21, true); }, {110, ha, {}, {}, 0x321, 1.0f}},
        {[&] { KyGameEntityUtils::SendTutorialTaskReport(ha, 4); }, {110, ha, {}, {}, 4, -1.0f}},
    };

    // Outside a session nothing is sent.
    for (const Row& row : rows)
        row.call();
    EXPECT_TRUE(m_replication.m_sent.empty());

    Join();
    for (const Row& row : rows)
    {
        // Emptied for each row, so that a count of 1 also rules out a forwarder that sends twice.
        // The count is asserted before entry 0 is read.
        m_replication.m_sent.clear();
        row.call();
        ASSERT_EQ(m_replication.m_sent.size(), 1u) << row.expected;
        EXPECT_EQ(m_replication.m_sent[0], row.expected);
    }
}

// A shot goes to the other machines only from the machine of its shooter (the
// owner, else the reporter); a copy of a shot is never sent back.
TEST_F(ReplicationForwarderTest, AShotIsHandedOnOnlyFromItsShootersMachine)
{
    Join();
    auto* shooter = new KyEntity();
    // The two flags say in which roles the shooter is entered on the shot, and sent is the number
    // of sends expected for that authority state.
    struct Case
    {
        bool owner;
        bool reporter;
        KyEntityAuthorityState state;
        size_t sent;
    };
    // A requested authority counts as this machine's own, and a remote one does not, whether the
    // entity is the owner or the reporter. The last case names neither, and without a shooter
    // nothing goes out even though the state is local.
    const Case cases[] = {
        {true, false, kEntityAuthorityLocal, 1},     {true, true, kEntityAuthorityRequested, 1},
        {true, true, kEntityAuthorityRemote, 0},     {false, true, kEntityAuthorityLocal, 1},
        {false, true, kEntityAuthorityRemote, 0},    {false, false, kEntityAuthorityLocal, 0},
    };
    for (const Case& c : cases)
    {
        shooter->SetAuthorityState(c.state);
        // A new shot for each case, so a role that is not set stays a null handle and does not
        // keep the entity from the case before.
        KyProjectileUtil::tShotInfo shot;
        if (c.owner)
            shot.owner = shooter->GetHandle();
        if (c.reporter)
            shot.reporter = shooter->GetHandle();
        m_replication.m_sent.clear();
        KyGameEntityUtils::SendReplicationEvent(shot);
        EXPECT_EQ(m_replication.m_sent.size(), c.sent) << c.owner << c.reporter << int(c.state);
    }
}

// Three kinds of handle are turned away before a real player passes: an entity with no player
// control, one whose player index is still -1, and null. The amounts run from 1 to 5, so a wrongly
// forwarded hit could be told by its number.
TEST_F(ReplicationForwarderTest, DamageTakenStatisticOnlyForPlayerCharacters)
{
    Join();
    const KyDamageMessage::tApplyDamageInfo hit;
    auto* enemy = new KyEntity();
    auto* unassigned = new KyEntity();
    unassigned->AddComponent(new KyPlayerControlComponent());  // player index -1
    auto* player = new KyEntity();
    auto* control = new KyPlayerControlComponent();
    control->SetPlayerIndex(3);
    player->AddComponent(control);

    KyGameEntityUtils::SendRemoteDamageTakenStat(hit, enemy->GetHandle(), 1.0f);
    KyGameEntityUtils::SendRemoteDamageTakenStat(hit, unassigned->GetHandle(), 2.0f);
    KyGameEntityUtils::SendRemoteDamageTakenStat(hit, KyEntityHandle(), 3.0f);
    EXPECT_TRUE(m_replication.m_sent.empty());
    KyGameEntityUtils::SendRemoteDamageTakenStat(hit, player->GetHandle(), 4.0f);
    ASSERT_EQ(m_replication.m_sent.size(), 1u);
    EXPECT_EQ(m_replication.m_sent[0].entity, player->GetHandle());
    EXPECT_EQ(m_replication.m_sent[0].amount, 4.0f);
    // Keeps the handle of a player that did qualify a moment ago. Once the entity is gone its
    // control component cannot be found, so the count stays at the one earlier send.
    const KyEntityHandle gone = player->GetHandle();
    player->Destroy();
    EndFrame();
    KyGameEntityUtils::SendRemoteDamageTakenStat(hit, gone, 5.0f);
    EXPECT_EQ(m_replication.m_sent.size(), 1u);
}
