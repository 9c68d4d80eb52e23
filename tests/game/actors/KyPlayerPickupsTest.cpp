// A player character's side of its pickups: the effect each pickup plays, what
// it reports to the HUD and trackers, the queues that reach the profiles in
// the post tick, rewards, and hearts that arrive while the player is dead.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyParticleEffect.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyRelicContainer_local.h"  // the particle messages
#include "game/mission/hud/KyLevelHudParticleComponent.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyPickupItemData.h"
#include "game/data/KyRewardDataManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
// One pickup report as the listener heard it. The user stays -1 unless a report fills it in, and x
// becomes -1 when a loot report comes without a position.
struct Taken
{
    int32_t kind = 0;
    int32_t count = 0;
    int32_t user = -1;
    float x = 0.0f;
};

// Drives the control component of one player by messages and records what comes out on two sides:
// m_onMessage sees what reaches the player's own entity, and m_onHeard sees the three messages
// subscribed to with Listen. The tests compare those records with the component's queues and with
// the profiles of two users.
class PlayerPickupsTest : public KyPickupTest::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        AddUsersWithProfiles();
        m_control = m_player->GetComponent<KyPlayerControlComponent>();
        // The player belongs to user 0, so the tests expect reports for user 0 and changes in
        // m_profiles[0], while m_profiles[1] serves as the bystander.
        m_control->SetPlayerIndex(0);
        // The recorder stands in for the player's other components. It is installed before
        // InitializeComponents, so a message sent during initialization already finds it.
        m_playerRecorder->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            m_playerMessages.push_back(m.GetId());
            // Life and death are decided by m_alive alone: a test kills or revives the player by
            // flipping the flag, without touching any health value.
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
                return m_alive ? kMsgResultHandled : kMsgResultNotHandled;
            if (m.GetId() == KyHash::Compute("ParticleAddEffect"))
            {
                // A live effect whose particles show the coin digits.
                KyParticleEffectTemplate effectTemplate;
                // The template needs at least one particle, because ShownDigit reads the frame of
                // the first one.
                effectTemplate.particles.emplace_back();
                effectTemplate.particles.back().subClip = KyParticleString("duvev.digits.coins");
                m_effects.emplace_back();
                m_effects.back().Init(nullptr, nullptr, effectTemplate, 0.0f, 0.0f, 0);
                m_effectNames.push_back(KyParticleMessageDefs::GetEffectName(m));
                // The component receives a pointer to an effect that the fixture owns, so a test
                // can alter the effect afterwards, for example to end it.
                KyParticleMessageDefs::SetEffectResult(&m_effects.back(), m);
                return kMsgResultHandled;
            }
            if (m.GetId() == KyHash::Compute("ParticleRemoveEffect"))
                ++m_removed;
            if (m.GetId() == KyHash::Compute("InformHeartAcquired"))
                ++m_heartsAcquired;
            return kMsgResultNotHandled;
        };
        m_player->InitializeComponents();
        Listen("InformPickupTaken");
        Listen("InformHeartPickupTaken");
        Listen("PlayerAddPickupItemToCollectedItems");
        m_onHeard = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() == KyHash::Compute("InformPickupTaken"))
                if (const auto* loot = m.GetPointerArgument<KyLootHudParticleStruct>())
                    m_taken.push_back({loot->kind, loot->amount, m.GetResult<int32_t>(),
                                       loot->position != nullptr ? loot->position->x : -1.0f});
            // The heart message is recorded without a loot struct, so kind 3, count 1 and x 0 are
            // filled in here. A 3 in m_taken therefore means that this message was heard.
            if (m.GetId() == KyHash::Compute("InformHeartPickupTaken"))
                m_taken.push_back({3, 1, m.GetResult<int32_t>(), 0.0f});
            // The performance level serves as the item's name tag: with different levels,
            // m_handedOn shows which items were passed on and in what order.
            if (m.GetId() == KyHash::Compute("PlayerAddPickupItemToCollectedItems"))
                if (const auto* item = m.GetPointerArgument<KyPickupItemData>())
                    m_handedOn.push_back(item->m_perfLevel);
            return kMsgResultHandled;
        };
    }
    // A pickup entity that answers its item data with that performance level.
    KyEntityHandle Pickup(uint32_t perfLevel, const KyUuid& uuid = KyUuid())
    {
        KyEntity* pickup = MakeEntity();
        auto* answer = new KyEntityTest::RecordingComponent("pickup", 0);
        // The level and the id are captured by value because the answer is given long after Pickup
        // has returned.
        answer->m_onMessage = [perfLevel, uuid](KyEntityMessage& m) -> int32_t {
            // Item data comes from this answer alone. An entity made without the component is how
            // the tests get a pickup that gives no item data.
            if (m.GetId() != KyHash::Compute("PickupItemData.QueryData"))
                return kMsgResultNotHandled;
            KyPickupItemData data;
            data.m_perfLevel = perfLevel;
            data.m_uuid = uuid;
            KyPickupItemDataMessage::AnswerData(data, m);
            return kMsgResultHandled;
        };
        pickup->AddComponent(answer);
        return pickup->GetHandle();
    }
    // The result slot is used as a second input here: depending on the message it holds the
    // position of the pickup or the user who collected it. What the caller gets back is the
    // handling code.
    int32_t Send(const char* name, KyAnyValue argument, KyAnyValue result)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.Argument() = argument;
        message.Result() = result;
        return m_control->HandleMessage(message);
    }
    int32_t Award(int32_t type, int32_t count, const KyPickupItemData& data)
    {
        KyRewardData reward;
        // The cast lets a test pass a negative type: -1 becomes 4294967295, which has to be
        // treated as an unknown kind.
        reward.type = uint32_t(type);
        reward.intmetadata = count;
        KyEntityMessage message(KyHash::Compute("AwardReward"));
        message.SetArgument(static_cast<const KyRewardData*>(&reward));
        // The item data travels in the result slot as a non-const pointer, hence the const_cast.
        // It points at the caller's object, which outlives this call.
        message.SetResult(const_cast<KyPickupItemData*>(&data));
        return m_control->HandleMessage(message);
    }
    uint16_t ShownDigit() const
    {
        // Without a running effect the answer is 0. The digits expected by the tests start at 1,
        // so a missing effect cannot pass for a shown digit.
        const KyParticleEffect* effect = m_control->GetPickups().GetEffect();
        return effect != nullptr ? uint16_t(effect->GetTemplate().particles.front().subClipFrame) : 0;
    }

    KyPlayerControlComponent* m_control = nullptr;
    // A deque, because the component keeps pointers to these effects: emplace_back on a deque
    // leaves references to earlier elements valid, while a vector could move them.
    std::deque<KyParticleEffect> m_effects;
    std::vector<std::string> m_effectNames;
    int m_removed = 0;
    int m_heartsAcquired = 0;
    bool m_alive = true;
    std::vector<Taken> m_taken;
    std::vector<uint32_t> m_handedOn;
};
}  // namespace

TEST_F(PlayerPickupsTest, CoinsShowAtMostNineAndReportTheirCount)
{
    struct Case
    {
        uint32_t count;
        uint16_t digit;
    };
    Math::KyVector3 at(4.0f, 2.0f, 0.0f);
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{25, 9}})
    {
        // Cleared on every pass, so that the size check below counts the report of this coin and
        // not those of earlier cases.
        m_taken.clear();
        KyEntityMessage coin(KyHash::Compute("InformPickupCoin"));
        coin.SetArgument(&at);
        coin.SetResult(c.count);
        EXPECT_EQ(m_control->HandleMessage(coin), kMsgResultHandled);
        EXPECT_EQ(ShownDigit(), c.digit) << c.count;
        ASSERT_EQ(m_taken.size(), 1u);
        EXPECT_EQ(m_taken[0].kind, 4);
        // The report carries the count as it was sent, while the digit is clamped: 0 is reported
        // as 0 but shown as 1, and 25 is reported as 25 but shown as 9.
        EXPECT_EQ(m_taken[0].count, int32_t(c.count));
        EXPECT_EQ(m_taken[0].user, 0);
        EXPECT_FLOAT_EQ(m_taken[0].x, 4.0f);
    }
    EXPECT_EQ(m_effectNames.back(), "alienpickupcoineffect");
    // An awarded coin reward of no count reports one coin.
    m_taken.clear();
    // A reward differs from a touched coin here: a count of 0 is turned into 1 before it is
    // reported, whereas InformPickupCoin passes the 0 on.
    Award(KyRewardData::kTypeCoin, 0, KyPickupItemData());
    ASSERT_EQ(m_taken.size(), 1u);
    EXPECT_EQ(m_taken[0].count, 1);
    EXPECT_EQ(ShownDigit(), 1);
}

TEST_F(PlayerPickupsTest, TwoItemsInAFrameReachEveryProfileInTheirOrderAtThePostTick)
{
    Math::KyVector3 at(1.0f, 0.0f, 0.0f);
    // The levels 7 and 9 tell the two items apart when their order is checked after the post tick.
    EXPECT_EQ(Send("InformPickupItem", KyAnyValue(Pickup(7)), KyAnyValue(&at)), kMsgResultHandled);
    EXPECT_EQ(Send("InformPickupItem", KyAnyValue(Pickup(9)), KyAnyValue(&at)), kMsgResultHandled);
    // The second effect replaced the first at once.
    EXPECT_EQ(m_effectNames, (std::vector<std::string>{"alienpickuplooteffect", "alienpickuplooteffect"}));
    EXPECT_EQ(m_removed, 1);
    EXPECT_EQ(m_control->GetPickups().GetQueuedItemCount(), 2u);
    ASSERT_EQ(m_taken.size(), 2u);
    EXPECT_EQ(m_taken[0].kind, 1);
    // The reports and effects came at once, but the profile is still empty: the items wait in the
    // queue until the post tick.
    EXPECT_EQ(m_profiles[0]->GetCollectedItemInventory().GetPickupItemCount(), 0);

    PostTick(false);
    EXPECT_EQ(m_control->GetPickups().GetQueuedItemCount(), 0u);
    // The queue is emptied from the front, so the item picked up first is also the first to be
    // handed on.
    EXPECT_EQ(m_handedOn, (std::vector<uint32_t>{7, 9}));
    // Only this player's user collects through this player: each player's
    // component adds the item for its own user.
    EXPECT_EQ(m_profiles[0]->GetCollectedItemInventory().GetPickupItemCount(), 2);
    EXPECT_EQ(m_profiles[1]->GetCollectedItemInventory().GetPickupItemCount(), 0);

    // A pickup that gives no item data is reported as such and queues nothing.
    m_taken.clear();
    KyEntity* bare = MakeEntity();
    // The entity exists but answers no item query, so the pickup is still reported, as kind 6. The
    // empty handle further down names no entity and is refused.
    Send("InformPickupItem", KyAnyValue(bare->GetHandle()), KyAnyValue(&at));
    ASSERT_EQ(m_taken.size(), 1u);
    EXPECT_EQ(m_taken[0].kind, 6);
    EXPECT_EQ(m_control->GetPickups().GetQueuedItemCount(), 0u);
    EXPECT_EQ(Send("InformPickupItem", KyAnyValue(KyEntityHandle()), KyAnyValue(&at)), kMsgResultNotHandled);
}

TEST_F(PlayerPickupsTest, TheCollectorKeepsTheIdsOfItsOwnFinds)
{
    Math::KyVector3 at;
    KyUuid found;
    found.Create();
    Send("InformPickupItem", KyAnyValue(Pickup(4, found)), KyAnyValue(&at));
    Send("InformPickupItem", KyAnyValue(Pickup(5)), KyAnyValue(&at));  // carries no id
    KySpecialLootInfoDataType loot;
    // A special item brings its id in its own record, so no pickup entity has to be asked for it.
    loot.uuid.Create();
    Send("InformSpecialItemAcquired", KyAnyValue(static_cast<const KySpecialLootInfoDataType*>(&loot)),
         KyAnyValue(&at));
    PostTick(false);
    EXPECT_TRUE(m_profiles[0]->HasPickedUpItem(found));
    EXPECT_TRUE(m_profiles[0]->HasPickedUpItem(loot.uuid));
    EXPECT_FALSE(m_profiles[0]->HasPickedUpItem(KyUuid())) << "an item without an id adds none";
    EXPECT_FALSE(m_profiles[1]->HasPickedUpItem(found)) << "only the collector's own list";
    // The two pickups make up this count. The special item put its id in the list of finds but
    // adds nothing here.
    EXPECT_EQ(m_profiles[0]->GetCollectedItemInventory().GetPickupItemCount(), 2);

    // An item another player collected still reaches this user's items, but
    // not this user's list of finds.
    KyPickupItemData other;
    other.m_uuid.Create();
    KyEntityMessage message(KyHash::Compute("PlayerAddPickupItemToCollectedItems"));
    message.SetArgument(static_cast<const KyPickupItemData*>(&other));
    // The result slot names the collector, user 1, while the component receiving the message
    // belongs to user 0.
    message.SetResult(uint32_t(1));
    EXPECT_EQ(m_control->HandleMessage(message), kMsgResultHandled);
    // The item count rises from 2 to 3 although someone else found the item. The collector decides
    // who remembers the id, not who receives the item.
    EXPECT_EQ(m_profiles[0]->GetCollectedItemInventory().GetPickupItemCount(), 3);
    EXPECT_FALSE(m_profiles[0]->HasPickedUpItem(other.m_uuid));
    EXPECT_FALSE(m_profiles[1]->HasPickedUpItem(other.m_uuid));
}

TEST_F(PlayerPickupsTest, ATouchedHeartIsQueuedReportedAndReachesTheProfilesAtThePostTick)
{
    Math::KyVector3 at(2.0f, 0.0f, 0.0f);
    EXPECT_EQ(Send("InformHeartPickupCollided", KyAnyValue(Pickup(1)), KyAnyValue(&at)), kMsgResultHandled);
    EXPECT_EQ(m_control->GetPickups().GetQueuedHeartCount(), 1u);
    ASSERT_EQ(m_taken.size(), 1u);
    EXPECT_EQ(m_taken[0].kind, 3);  // the heart's own report
    EXPECT_EQ(m_effectNames, (std::vector<std::string>{"alienpickuphearteffect"}));
    // Touching the heart only queues it. The profile's pending count moves from 0 to 1 in the post
    // tick, together with the emptying of the queue.
    EXPECT_EQ(m_profiles[0]->m_currentMissionStats.heartsPending, 0u);
    PostTick(false);
    EXPECT_EQ(m_control->GetPickups().GetQueuedHeartCount(), 0u);
    EXPECT_EQ(m_profiles[0]->m_currentMissionStats.heartsPending, 1u);
    // A heart that gives no item data is refused.
    KyEntity* bare = MakeEntity();
    EXPECT_EQ(Send("InformHeartPickupCollided", KyAnyValue(bare->GetHandle()), KyAnyValue(&at)),
              kMsgResultNotHandled);
    EXPECT_EQ(m_control->GetPickups().GetQueuedHeartCount(), 0u);
}

TEST_F(PlayerPickupsTest, SpecialItemsWithoutTheirItemAreRefusedAndWithoutARecordStillShow)
{
    Math::KyVector3 at;
    KySpecialLootInfoDataType refused;
    // A tier delta of -1 marks a record without an item. The refusal has to come before any side
    // effect, so neither an effect nor a report may appear.
    refused.maxTierDelta = -1;
    EXPECT_EQ(Send("InformSpecialItemAcquired", KyAnyValue(static_cast<const KySpecialLootInfoDataType*>(&refused)),
                   KyAnyValue(&at)),
              kMsgResultNotHandled);
    EXPECT_TRUE(m_effectNames.empty());
    EXPECT_TRUE(m_taken.empty());

    // A null record is a different case from a refused one: the message is handled, shows its
    // effect and is reported as kind 7, but there is nothing to queue.
    EXPECT_EQ(Send("InformSpecialItemAcquired", KyAnyValue(static_cast<const void*>(nullptr)), KyAnyValue(&at)),
              kMsgResultHandled);
    ASSERT_EQ(m_taken.size(), 1u);
    EXPECT_EQ(m_taken[0].kind, 7);
    EXPECT_EQ(m_effectNames, (std::vector<std::string>{"alienpickupgreeneffect"}));
    EXPECT_EQ(m_control->GetPickups().GetQueuedSpecialCount(), 0u);

    KySpecialLootInfoDataType loot;
    loot.itemKind = 0;
    Send("InformSpecialItemAcquired", KyAnyValue(static_cast<const KySpecialLootInfoDataType*>(&loot)),
         KyAnyValue(&at));
    // With a record of item kind 0 the report changes from 7 to 2, and this time the record is
    // queued for the post tick.
    EXPECT_EQ(m_taken.back().kind, 2);
    EXPECT_EQ(m_control->GetPickups().GetQueuedSpecialCount(), 1u);
    PostTick(false);
    EXPECT_EQ(m_control->GetPickups().GetQueuedSpecialCount(), 0u);
}

TEST_F(PlayerPickupsTest, RewardsQueueByKindAndAnUnknownKindDoesNothing)
{
    KyPickupItemData data;
    data.m_perfLevel = 3;
    // A reward names no position of its own, so the player is moved away from the origin to make
    // the x of 6 in the loot report recognizable.
    m_player->SetPosition(6.0f, 1.0f);
    Award(KyRewardData::kTypeHeart, 0, data);
    EXPECT_EQ(m_control->GetPickups().GetQueuedHeartCount(), 1u);
    ASSERT_EQ(m_taken.size(), 1u);
    EXPECT_EQ(m_taken[0].kind, 3);  // the heart's own report
    Award(KyRewardData::kTypeLoot, 0, data);
    EXPECT_EQ(m_control->GetPickups().GetQueuedItemCount(), 1u);
    EXPECT_FLOAT_EQ(m_taken.back().x, 6.0f);  // at the player
    Award(KyRewardData::kTypeSpecialLoot, 0, data);
    EXPECT_EQ(m_control->GetPickups().GetQueuedSpecialCount(), 1u);
    // The sizes are noted before the two unknown kinds, since a reward that does nothing can only
    // be shown by lists that stop growing.
    const size_t effects = m_effectNames.size();
    const size_t reports = m_taken.size();
    Award(-1, 0, data);
    Award(KyRewardData::kTypeUnknown, 0, data);
    EXPECT_EQ(m_effectNames.size(), effects);
    EXPECT_EQ(m_taken.size(), reports);
    EXPECT_EQ(m_effectNames, (std::vector<std::string>{"alienpickuphearteffect", "alienpickuplooteffect",
                                                        "alienpickupgreeneffect"}));
    PostTick(false);
    // Three rewards were queued with the same level 3, yet a single entry is handed on: the loot
    // travels as a collected item, the heart and the special item do not.
    EXPECT_EQ(m_handedOn, (std::vector<uint32_t>{3}));
    EXPECT_EQ(m_control->GetPickups().GetQueuedHeartCount(), 0u);
}

TEST_F(PlayerPickupsTest, AHeartWhileDeadRevivesOnlyWithinTheAllowance)
{
    KyInventoryItem heart;
    heart.InitKind(KyInventoryItem::kHeartItem);
    // The second value is the user who collected the heart. The component compares it with its own
    // user, 0, before it reacts.
    auto collected = [&](int32_t user) {
        Send("InformCollectedItem", KyAnyValue(&heart), KyAnyValue(user));
    };
    KyPlayerLaunchPod& pod = m_control->GetLaunchPod();
    // Another user's heart, or a heart while alive, revives nothing.
    collected(1);
    EXPECT_EQ(m_heartsAcquired, 0);
    collected(0);
    // A heart of the player's own user is announced as acquired even while alive. Only the revival
    // depends on being dead.
    EXPECT_EQ(m_heartsAcquired, 1);
    EXPECT_FALSE(pod.m_revivePending);

    m_alive = false;
    // Time passes through the post ticks alone: 240 of them at 60 per second make 4 s.
    for (int i = 0; i < 60 * 4; ++i)  // 4 s of the 5 s allowance
        PostTick(false);
    collected(0);
    EXPECT_TRUE(pod.m_revivePending);
    // Reset by hand, so that the next check shows what the next heart did and not what is left
    // from this one.
    pod.m_revivePending = false;
    for (int i = 0; i < 60 * 2; ++i)  // 6 s after death
        PostTick(false);
    collected(0);
    // Three hearts of user 0 were announced: one alive, one after 4 s and one after 6 s. The late
    // heart still counts as acquired, it just no longer revives.
    EXPECT_EQ(m_heartsAcquired, 3);
    EXPECT_FALSE(pod.m_revivePending);
    // A heart past the cap revives at any time while dead.
    Send("EntityPickedUpHeartPastCap", KyAnyValue(), KyAnyValue());
    EXPECT_TRUE(pod.m_revivePending);
    EXPECT_EQ(m_heartsAcquired, 4);
    pod.m_revivePending = false;
    m_alive = true;
    // The same message while alive must leave the flag alone, so being dead is still required even
    // where the time allowance is not.
    Send("EntityPickedUpHeartPastCap", KyAnyValue(), KyAnyValue());
    EXPECT_FALSE(pod.m_revivePending);
}

TEST_F(PlayerPickupsTest, AFinishedEffectIsLetGoAtThePostTick)
{
    Send("InformPickupJuice", KyAnyValue(), KyAnyValue());
    ASSERT_NE(m_control->GetPickups().GetEffect(), nullptr);
    PostTick(false);
    EXPECT_NE(m_control->GetPickups().GetEffect(), nullptr);  // still running
    // The effect belongs to the fixture, so the test can end it directly instead of waiting for
    // its particles to run out.
    m_effects.back().m_alive = 0;
    PostTick(false);
    EXPECT_EQ(m_control->GetPickups().GetEffect(), nullptr);
    // Letting go includes one ParticleRemoveEffect message to the player. Clearing the pointer
    // alone would leave this count at 0.
    EXPECT_EQ(m_removed, 1);
}
