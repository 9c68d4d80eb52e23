/*
 * Drives special items, an item carrier, power-up and reward dispensers and a loose power-up
 * through their public calls and entity messages, then checks result codes, state and what other
 * listeners heard. The fixtures form a chain: the base one supplies the player, the message
 * manager, the log and the queries, the next installs design data, and the later ones add a
 * factory plus a handler in m_onHeard that plays the receiving side. Most tests touch a component
 * directly, without the trigger system. The snapshot tests write one component's state, read it
 * into a second one and also feed cut-short or hand-built bytes, so they pin the byte layout as
 * well as the behaviour.
 */
#include "game/online/KyPowerupMessage.h"
#include <tinyxml2.h>

#include <string>
#include <utility>
#include <vector>

#include "game/online/KyRewardMessage.h"
#include "game/level/KyLevelCompass_local.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/pickups/KyItemCarrierComponent.h"
#include "game/pickups/KyPowerupItemComponent.h"
#include "game/pickups/KyRewardDispenserComponent.h"
#include "game/pickups/KySpecialItemPickupComponent.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
// Adds game design data to the pickup fixture. The data is a member, so every test starts from
// default settings and changes only what it needs before it builds a component.
class ItemsTest : public KyPickupTest::Fixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first here and last in TearDown, so the design data is installed
        // and withdrawn while the base environment still stands.
        Fixture::SetUp();
        KyGameDesignData::SetInstance(&m_design);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it has to be cleared before
        // the fixture is destroyed, or it would dangle into the next test.
        KyGameDesignData::SetInstance(nullptr);
        Fixture::TearDown();
    }
    KyGameDesignData m_design;
};

// --- Special items ---------------------------------------------------------

TEST_F(ItemsTest, AnUnsetKindBecomesBoostHatOrGunByThirds)
{
    KyEntity* entity = nullptr;
    KySpecialItemPickupComponent* special = Make<KySpecialItemPickupComponent>("<specialitem/>", entity);
    // An explicit kind is kept as given; the loop below shows that -1 is the value that asks for a
    // draw.
    special->SetKind(1);
    EXPECT_EQ(special->GetInfo().itemKind, 1);
    std::map<int32_t, int> counts;
    // With equal thirds, 3000 draws give about 1000 of each kind with a standard deviation near
    // 26. The bounds of 850 and 1150 lie almost six deviations out, so an even draw practically
    // never fails, while a clearly skewed one does.
    for (int i = 0; i < 3000; ++i)
    {
        special->SetKind(-1);
        ++counts[special->GetInfo().itemKind];
    }
    // Checked before the lookups below, because operator[] on a map would quietly add a missing
    // kind with a count of zero.
    ASSERT_EQ(counts.size(), 3u);
    for (int32_t kind : {3, 0, 1})
    {
        EXPECT_GT(counts[kind], 850) << kind;
        EXPECT_LT(counts[kind], 1150) << kind;
    }
}

TEST_F(ItemsTest, ASpecialItemGoesToALivingPlayerAndItsRecordTravelsWhole)
{
    KyEntity* entity = nullptr;
    KySpecialItemPickupComponent* special = Make<KySpecialItemPickupComponent>("<specialitem/>", entity);
    special->SetKind(0);
    // The lower tier delta is negative on purpose: reading -3 back from the snapshot shows that
    // the sign survives.
    special->SetTier1(-3);
    special->SetTier2(4);
    KyUuid uuid;
    uuid.Create();
    special->SetUuid(uuid);
    KyPickupUtils::SetLevelPlayTime(1.0f);

    // Listing the player among the dead makes the touch a no-match and leaves the item
    // uncollected, which is why the same touch succeeds once the list is cleared.
    m_queries.m_dead.push_back(m_player->GetHandle());
    EXPECT_EQ(TouchDirect(special, m_player->GetHandle()), kMsgResultNoMatch);
    m_queries.m_dead.clear();
    EXPECT_EQ(TouchDirect(special, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_EQ(PlayerHeard("InformSpecialItemAcquired"), 1);
    // The item is already taken, so a repeated touch is not handled. This differs from the
    // no-match given for a dead player.
    EXPECT_EQ(TouchDirect(special, m_player->GetHandle()), kMsgResultNotHandled);

    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(special->ToSnapshot(snapshot.out, 2));
    ASSERT_EQ(snapshot.out.GetLength(), KySpecialItemPickupComponent::kSnapshotSize);
    KyEntity* copyEntity = nullptr;
    KySpecialItemPickupComponent* copy = Make<KySpecialItemPickupComponent>("<specialitem/>", copyEntity);
    // The short read comes first, on a fresh copy. The kind must still be -1 afterwards, so a
    // refused snapshot leaves no half-read record behind, and the same copy can then take the full
    // one.
    KyMemoryInputStream truncated = snapshot.Reader(1);
    EXPECT_FALSE(copy->FromSnapshot(truncated));
    EXPECT_EQ(copy->GetInfo().itemKind, -1);
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copy->FromSnapshot(in));
    EXPECT_EQ(copy->GetInfo().itemKind, 0);
    EXPECT_EQ(copy->GetInfo().minTierDelta, -3);
    EXPECT_EQ(copy->GetInfo().maxTierDelta, 4);
    EXPECT_TRUE(copy->GetInfo().uuid.IsValid());
    EXPECT_EQ(std::memcmp(copy->GetInfo().uuid.m_data, uuid.m_data, 16), 0);
}

// --- Item carrier ------------------------------------------------------------

class CarrierTest : public ItemsTest
{
protected:
    KyItemCarrierComponent* MakeCarrier(KyEntity*& entity)
    {
        // Both settings must be in place before InitializeComponents, which is where a carrier
        // without an effect name logs its warning and goes without the level messages.
        m_design.GetAiDirectorSettings()->inteltemplatehiteffect = "intelspark";
        m_design.GetAiDirectorSettings()->intelparticlecooldowntime = 0.5f;
        auto* carrier = new KyItemCarrierComponent();
        carrier->AddCarriedItem(kItemCarrierIntel, 2.0f);
        entity = new KyEntity();
        entity->AddComponent(carrier);
        entity->InitializeComponents();
        return carrier;
    }
    int32_t Hurt(KyItemCarrierComponent* carrier, uint32_t flags)
    {
        // Builds the hurt message by hand: the argument is the player's handle and the result slot
        // carries the hit flags into the handler. Bit 1 (0x2) marks a hit the carrier survived.
        KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
        hurt.SetArgument(m_player->GetHandle());
        hurt.SetResult(flags);
        return carrier->HandleMessage(hurt);
    }
};

TEST_F(CarrierTest, OnlyHitsThatLeaveTheCarrierAliveFlashOncePerCooldown)
{
    KyEntity* entity = nullptr;
    KyItemCarrierComponent* carrier = MakeCarrier(entity);
    EXPECT_EQ(Hurt(carrier, 0x1u), kMsgResultNoMatch);  // no bit 1: the hit killed it
    // A killing hit must not start the cool-down either; otherwise the next hit would be refused
    // for the wrong reason.
    EXPECT_EQ(carrier->GetCooldownRemaining(), 0.0f);
    EXPECT_EQ(Hurt(carrier, 0x2u), kMsgResultHandled);
    EXPECT_EQ(carrier->GetEffectsShown(), 1u);
    // No time has passed since the first flash, so the 0.5 s cool-down is still whole and the hit
    // is not taken.
    EXPECT_EQ(Hurt(carrier, 0x2u), kMsgResultNoMatch);
    // Ticking by exactly the cool-down length is enough: at 0.5 - 0.5 = 0 the next hit counts
    // again.
    carrier->Tick(0.5f);
    EXPECT_EQ(Hurt(carrier, 0x2u), kMsgResultHandled);
    EXPECT_EQ(carrier->GetEffectsShown(), 2u);

    // Intel switched off still restarts the cool-down but shows nothing.
    KyEntityMessage off(KyHash::Compute("EnableDropItem"));
    // The argument is the new on/off value and the result slot names the item kind it applies to.
    off.SetArgument(false);
    off.SetResult(int32_t(kItemCarrierIntel));
    Mgr()->SendMsgToSubscribers(off);
    // 0.6 s outlasts the 0.5 s cool-down, so the next hit is handled; the effect count staying at
    // 2 is then due to the switched-off intel alone.
    carrier->Tick(0.6f);
    EXPECT_EQ(Hurt(carrier, 0x2u), kMsgResultHandled);
    EXPECT_EQ(carrier->GetEffectsShown(), 2u);
    EXPECT_GT(carrier->GetCooldownRemaining(), 0.0f);

    KyEntityMessage gathered(KyHash::Compute("AllIntelPapersGathered"));
    Mgr()->SendMsgToSubscribers(gathered);
    // Running the cool-down out first leaves the inactive carrier as the reason for the no-match
    // that follows.
    carrier->Tick(1.0f);
    EXPECT_EQ(Hurt(carrier, 0x2u), kMsgResultNoMatch);
    EXPECT_FALSE(carrier->IsCarrierActive());
}

TEST_F(CarrierTest, WithoutAnEffectNameTheCarrierWarnsAndHearsNoLevelMessages)
{
    auto* carrier = new KyItemCarrierComponent();
    // Three calls leave one entry: the kind "none" is not stored, and adding intel again replaces
    // its amount, 1.0 becoming 3.0, instead of adding a second entry or summing.
    carrier->AddCarriedItem(kItemCarrierIntel, 1.0f);
    carrier->AddCarriedItem(kItemCarrierNone, 5.0f);
    carrier->AddCarriedItem(kItemCarrierIntel, 3.0f);
    KyEntity* entity = new KyEntity();
    entity->AddComponent(carrier);
    entity->InitializeComponents();
    EXPECT_EQ(m_log.Count("inteleffect in ai settings, has not been set!"), 1);
    ASSERT_EQ(carrier->GetCarriedItems().size(), 1u);
    EXPECT_EQ(carrier->GetCarriedItems()[0].m_amount, 3.0f);
    KyEntityMessage gathered(KyHash::Compute("AllIntelPapersGathered"));
    // The same message switches off a carrier that has an effect name. This one stays active,
    // which shows that it never subscribed.
    Mgr()->SendMsgToSubscribers(gathered);
    EXPECT_TRUE(carrier->IsCarrierActive());
}

// --- Power-up dispenser ---------------------------------------------------------

class DispenserTest : public ItemsTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to run before Listen and m_onHeard, which belong to the environment
        // it prepares.
        ItemsTest::SetUp();
        Listen("CharacterAttachPowerup");
        // Plays the player's power-up container. The handler returns handled whether or not it
        // takes the power-up, so what tells the dispenser of success is the attached mark set in
        // the message, not the result code.
        m_onHeard = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() == KyHash::Compute("CharacterAttachPowerup") && m_containerTakes)
            {
                KyPowerupMessageDefs::SetAttached(m);
                ++m_attached;
            }
            return kMsgResultHandled;
        };
    }
    // Builds a dispenser with ids 100, 101 and so on. With the default count of 2 the valid
    // indices are 0 and 1. The list and serial are set before the entity initializes its
    // components.
    KyPowerupDispenserComponent* MakeDispenser(KyEntity*& entity, int count = 2)
    {
        auto* dispenser = new KyPowerupDispenserComponent();
        std::vector<KyPowerupData> list(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            list[size_t(i)].type = kPowerupTypeModifiers;
            list[size_t(i)].id = 100u + uint32_t(i);
        }
        dispenser->SetPowerupList(list);
        dispenser->SetSerial(3);
        entity = new KyEntity();
        entity->AddComponent(dispenser);
        entity->InitializeComponents();
        return dispenser;
    }
    int32_t Ask(KyPowerupDispenserComponent* dispenser, const char* name, uint32_t index)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(index);
        return dispenser->HandleMessage(message);
    }
    // Set to false to act out a toucher whose container takes nothing; m_attached then stays where
    // it was.
    bool m_containerTakes = true;
    int m_attached = 0;
};

TEST_F(DispenserTest, IndicesFromOtherMachinesOutsideTheListAreRefused)
{
    KyEntity* entity = nullptr;
    KyPowerupDispenserComponent* dispenser = MakeDispenser(entity);
    // 2 is the first index past a list of two, and 0xFFFFFFFF would be -1 if it were read as
    // signed. Each must be refused before it is used to reach into the list.
    for (uint32_t bad : {2u, 255u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(Ask(dispenser, "CharacterRequestHostAttachPowerup", bad), kMsgResultNoMatch);
        // Each message is tried in the authority state that otherwise accepts it, so the refusal
        // comes from the index and not from the wrong side being asked. Local is restored for the
        // next round.
        entity->SetAuthorityState(kEntityAuthorityRemote);
        EXPECT_EQ(Ask(dispenser, "CharacterReceiveRemoteAttachPowerup", bad), kMsgResultNoMatch);
        entity->SetAuthorityState(kEntityAuthorityLocal);
    }
    EXPECT_EQ(m_attached, 0);

    // A host asked for a listed power-up gives it and starts the offer cool-down.
    EXPECT_EQ(Ask(dispenser, "CharacterRequestHostAttachPowerup", 1), kMsgResultHandled);
    EXPECT_EQ(m_attached, 1);
    EXPECT_EQ(dispenser->GetOfferRemaining(), 10.0f);
    // Index 0 is in the list, but no tick has passed since the last gift, so the 10 s offer
    // cool-down still stands in the way.
    EXPECT_EQ(Ask(dispenser, "CharacterRequestHostAttachPowerup", 0), kMsgResultNoMatch);
    // A report from the machine with authority is refused where authority is held.
    EXPECT_EQ(Ask(dispenser, "CharacterReceiveRemoteAttachPowerup", 0), kMsgResultNoMatch);
    entity->SetAuthorityState(kEntityAuthorityRemote);
    // The report is accepted although the cool-down has not been ticked down: a machine without
    // authority follows what it is told and does not apply the offer rule itself.
    EXPECT_EQ(Ask(dispenser, "CharacterReceiveRemoteAttachPowerup", 0), kMsgResultHandled);
    EXPECT_EQ(m_attached, 2);
}

TEST_F(DispenserTest, AListMayHoldOneLevelShopAlone)
{
    const char* twoShops = "<powerupdispenser><poweruplist><powerup><type>levelshop</type></powerup>"
                           "<powerup><type>levelshop</type></powerup></poweruplist></powerupdispenser>";
    const char* mixed = "<powerupdispenser><poweruplist><powerup><type>levelshop</type></powerup>"
                        "<powerup><type>modifiers</type></powerup></poweruplist></powerupdispenser>";
    const char* alone = "<powerupdispenser><poweruplist><powerup><type>levelshop</type></powerup>"
                        "</poweruplist></powerupdispenser>";
    for (const char* xml : {twoShops, mixed, alone})
    {
        tinyxml2::XMLDocument doc;
        doc.Parse(xml);
        KyPowerupDispenserComponent dispenser;
        // Comparing pointers is enough here, since xml is a copy of one of the three pointers
        // above. Both bad lists must make ReadXml fail, and the counts below show that each logs
        // its own message once.
        EXPECT_EQ(dispenser.ReadXml(doc.RootElement()), xml == alone) << xml;
    }
    EXPECT_EQ(m_log.Count("Powerup sequence can only contain 1 level shop"), 1);
    EXPECT_EQ(m_log.Count("Powerup sequence cannot contain a mix of level shops and others"), 1);
}

TEST_F(DispenserTest, HoldingGivesToAQualifiedToucherAndShrugsWhenNobodyTakesIt)
{
    KyEntity* entity = nullptr;
    KyPowerupDispenserComponent* dispenser = MakeDispenser(entity);
    KyPickupUtils::SetLevelPlayTime(1.0f);
    dispenser->SetState(KyPowerupDispenserComponent::kStateHold);
    m_queries.m_dead.push_back(m_player->GetHandle());
    EXPECT_EQ(TouchDirect(dispenser, m_player->GetHandle()), kMsgResultNoMatch);
    // A toucher who leaves is not offered anything, so the state remains Hold and the next touch
    // still counts.
    EXPECT_EQ(TouchDirect(dispenser, m_player->GetHandle(), KyTriggerMessage::kFlagLeft), kMsgResultNotHandled);
    m_queries.m_dead.clear();
    m_containerTakes = false;
    // The player now qualifies but the container does not mark the message as attached. The
    // dispenser therefore reports the touch as not handled and shrugs instead of going idle.
    EXPECT_EQ(TouchDirect(dispenser, m_player->GetHandle()), kMsgResultNotHandled);
    EXPECT_EQ(dispenser->GetState(), KyPowerupDispenserComponent::kStateShrug);
    EXPECT_EQ(TouchDirect(dispenser, m_player->GetHandle(), KyTriggerMessage::kFlagLeft), kMsgResultNotHandled);
    // Back in Hold with no tick in between, the offer goes through, so a refused offer has started
    // no cool-down that would block the next one.
    dispenser->SetState(KyPowerupDispenserComponent::kStateHold);
    m_containerTakes = true;
    EXPECT_EQ(TouchDirect(dispenser, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_EQ(dispenser->GetState(), KyPowerupDispenserComponent::kStateIdle);
    EXPECT_EQ(m_attached, 1);

    // The snapshot carries the state and the cool-down; a state it does not know is refused.
    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(dispenser->ToSnapshot(snapshot.out, 0));
    KyEntity* copyEntity = nullptr;
    KyPowerupDispenserComponent* copy = MakeDispenser(copyEntity);
    // FromSnapshot expects the body without the first byte that ToSnapshot writes, hence the start
    // at +1 and a length one smaller. The truncated reader below also starts at +1 but loses the
    // last byte.
    KyMemoryInputStream in(snapshot.bytes + 1, snapshot.out.GetLength() - 1);
    ASSERT_TRUE(copy->FromSnapshot(in));
    EXPECT_EQ(copy->GetOfferRemaining(), dispenser->GetOfferRemaining());
    EXPECT_EQ(copy->GetIndex(), dispenser->GetIndex());
    KyMemoryInputStream truncated(snapshot.bytes + 1, snapshot.out.GetLength() - 2);
    EXPECT_FALSE(copy->FromSnapshot(truncated));
    // State 5 in the first byte makes the whole read fail. The reward dispenser differs: it
    // ignores a state it does not know and still returns true.
    const uint8_t unknown[] = {0x05, 0, 0, 0, 0, 0};
    KyMemoryInputStream bad(unknown, sizeof(unknown));
    EXPECT_FALSE(copy->FromSnapshot(bad));
}

// The other machines hear of the pickup with its collector, whose
// machine's word alone they take.
class KyPowerupTold : public KyGameSessionReplicationManager
{
public:
    // Keeps a copy of each forward instead of sending it, so the test can look at it after the
    // touch.
    void SendForwarded(const KyReplicationForward& forward) override { m_told.push_back(forward); }
    std::vector<KyReplicationForward> m_told;
};

TEST_F(DispenserTest, ALoosePowerupIsTakenOnceAndOnlyWhenItModifies)
{
    KyPowerupTold told;
    KyGameServices::Get().m_replicationManager = &told;
    KyPowerupData shield;
    shield.type = kPowerupTypeModifiers;
    shield.id = KyHash::Compute("shield");
    shield.frame = 4;
    shield.pickupsound = "ding";
    // SetPowerup is given an id alone, so the full record has to be registered in the design data
    // before it is called.
    m_design.GetPowerupDataManager()->AddPowerupData(shield);
    KyEntity* entity = nullptr;
    KyPowerupItemComponent* item = Make<KyPowerupItemComponent>("<powerupitem/>", entity);
    KyPickupUtils::SetLevelPlayTime(1.0f);
    EXPECT_EQ(TouchDirect(item, m_player->GetHandle()), kMsgResultNotHandled);  // no power-up yet
    item->SetPowerup(KyHash::Compute("shield"));
    // The registered record has the sound "ding", but the item's own copy comes without it.
    EXPECT_TRUE(item->GetPowerup().pickupsound.IsEmpty());
    // The mount is turned away without using the item up, so the player can still collect it on
    // the next line.
    EXPECT_EQ(TouchDirect(item, m_mount->GetHandle()), kMsgResultNoMatch);
    EXPECT_EQ(TouchDirect(item, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_TRUE(item->IsCollected());
    EXPECT_EQ(m_attached, 1);
    // The replication manager is a local of this test. The global pointer is cleared before the
    // first ASSERT, because a failing ASSERT returns at once and would leave it pointing at a dead
    // object.
    KyGameServices::Get().m_replicationManager = nullptr;
    ASSERT_EQ(told.m_told.size(), 1u);
    EXPECT_EQ(told.m_told[0].messageType, 94);
    EXPECT_EQ(told.m_told[0].other, m_player->GetHandle());
    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(item->ToSnapshot(snapshot.out, 2));
    KyEntity* copyEntity = nullptr;
    KyPowerupItemComponent* copy = Make<KyPowerupItemComponent>("<powerupitem/>", copyEntity);
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copy->FromSnapshot(in));
    // The test never calls SetPowerup on the copy, so frame 4 can come only by way of the
    // snapshot.
    EXPECT_EQ(copy->GetPowerup().frame, 4u);
}

// --- Reward dispenser ---------------------------------------------------------

class RewardTest : public ItemsTest
{
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        Listen("AwardReward");
        Listen("Character.PopulateRewardSingleItem");
        // Counts awards and answers requests to fill in a single reward. The id is 500 plus the
        // requested index, so a test can tell from the id which entry was asked for. Both pointers
        // are checked before the result is written.
        m_onHeard = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() == KyHash::Compute("AwardReward"))
                ++m_awards;
            if (m.GetId() == KyHash::Compute("Character.PopulateRewardSingleItem"))
            {
                const auto* info = m.GetPointerArgument<KyRewardMessage::tPopulateForSingleReward>();
                if (auto* out = m.GetResult<KyRewardData*>(); out != nullptr && info != nullptr)
                {
                    out->id = 500u + info->index;
                    out->type = KyRewardData::kTypeCoin;
                }
            }
            return kMsgResultHandled;
        };
    }
    // Gives the rewards ids from 10 upwards. A count of 0 makes an empty list, for the test in
    // which the reward is chosen later.
    KyRewardDispenserComponent* MakeRewards(KyEntity*& entity, int count)
    {
        auto* dispenser = new KyRewardDispenserComponent();
        std::vector<KyRewardData> rewards(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            rewards[size_t(i)].id = 10u + uint32_t(i);
            rewards[size_t(i)].type = KyRewardData::kTypeLoot;
        }
        dispenser->SetRewards(rewards);
        dispenser->SetSerial(2);
        entity = new KyEntity();
        entity->AddComponent(dispenser);
        entity->InitializeComponents();
        return dispenser;
    }
    int32_t Award(KyRewardDispenserComponent* dispenser, const char* name, uint32_t index)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(static_cast<unsigned int>(index));
        // The result slot is an input here: it carries the handle index of the player who is to
        // get the reward, next to the reward index in the argument.
        message.SetResult(static_cast<int>(m_player->GetHandle().GetIndex()));
        return dispenser->HandleMessage(message);
    }
    int m_awards = 0;
};

// A dispenser with a compass is pointed at every post tick; with the
// reminder the full-screen compass shows while he is off screen and has not
// given his reward; "RewardDispenser.EnableRewardDispenserCompass" false (a
// carried bonus object points elsewhere) silences both, and his removal
// clears his entry.
TEST_F(RewardTest, TheCompassPointsAtTheDispenserUntilHeHasAwarded)
{
    for (const char* name : {"UpdateCompass", "ShowObjectiveFullScreenCompass", "HideObjectiveFullScreenCompass"})
        Listen(name);
    std::vector<std::pair<std::string, bool>> heard;
    // Replaces the handler from SetUp, so m_awards does not count in this test. Only the compass
    // entry carries a meaningful flag; "show" and "hide" are recorded with a constant true.
    // Keeping them in one list checks their order too.
    m_onHeard = [&heard](KyEntityMessage& m) -> int32_t {
        if (m.GetId() == KyHash::Compute("UpdateCompass"))
            heard.emplace_back("compass", m.GetArgument<KyUpdateCompassMessage::UpdateCompassData*>()->active);
        else if (m.GetId() == KyHash::Compute("ShowObjectiveFullScreenCompass"))
            heard.emplace_back("show", true);
        else if (m.GetId() == KyHash::Compute("HideObjectiveFullScreenCompass"))
            heard.emplace_back("hide", true);
        return kMsgResultHandled;
    };
    struct Case
    {
        const char* xml;
        bool awarded;
        std::vector<std::pair<std::string, bool>> expected;
    };
    // The reminder switches the compass on by itself, as the third row sets no usecompass yet
    // expects it. After the award the compass still points, but the full-screen one is hidden.
    const Case cases[] = {
        {"<rewarddispenser/>", false, {}},
        {"<rewarddispenser><usecompass>true</usecompass></rewarddispenser>", false, {{"compass", true}}},
        {"<rewarddispenser><usereminder>true</usereminder></rewarddispenser>", false,
         {{"compass", true}, {"show", true}}},
        {"<rewarddispenser><usereminder>true</usereminder></rewarddispenser>", true,
         {{"compass", true}, {"hide", true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS);
        auto* dispenser = new KyRewardDispenserComponent();
        ASSERT_TRUE(dispenser->ReadXml(document.RootElement()));
        KyEntity* entity = new KyEntity();
        entity->AddComponent(dispenser);
        entity->InitializeComponents();
        if (c.awarded)
        {
            KyRewardData reward;
            reward.type = KyRewardData::kTypeLoot;
            dispenser->AwardReward(reward, m_player->GetHandle());
        }
        // Drops whatever initialization and the award sent, so that the comparison covers a single
        // post tick.
        heard.clear();
        PostTick(false);
        EXPECT_EQ(heard, c.expected);
        // Silenced while a carried bonus object points elsewhere.
        KyEntityMessage off(KyHash::Compute("RewardDispenser.EnableRewardDispenserCompass"));
        off.SetArgument(false);
        dispenser->HandleMessage(off);
        heard.clear();
        PostTick(false);
        EXPECT_TRUE(heard.empty());
        heard.clear();
        // The list is emptied before Destroy and compared after EndFrame. The two clearing
        // messages are expected in every row, even for the dispenser that never used a compass and
        // although the compass was silenced before.
        entity->Destroy();
        EndFrame();
        EXPECT_EQ(heard, (std::vector<std::pair<std::string, bool>>{{"compass", false}, {"hide", true}}))
            << "his removal clears his entry";
    }
}

TEST_F(RewardTest, AReadyDispenserAwardsOnceWhateverAsksForIt)
{
    KyEntity* entity = nullptr;
    KyRewardDispenserComponent* dispenser = MakeRewards(entity, 2);
    KyPickupUtils::SetLevelPlayTime(1.0f);
    dispenser->SetState(KyRewardDispenserComponent::kStateReady);
    // With two rewards, index 7 is out of the list. The request is refused and the dispenser stays
    // ready for the touch that follows.
    EXPECT_EQ(Award(dispenser, "Character.RequestHostAwardReward", 7), kMsgResultNoMatch);
    EXPECT_EQ(TouchDirect(dispenser, m_player->GetHandle()), kMsgResultHandled);
    EXPECT_TRUE(dispenser->IsAwarded());
    EXPECT_EQ(dispenser->GetState(), KyRewardDispenserComponent::kStateAwarded);
    // The number of messages one award sends is not fixed here, only that there is at least one.
    // Remembering it lets the later check show that a second request adds none, although that
    // request is reported as handled.
    const int awards = m_awards;
    EXPECT_GE(awards, 1);
    EXPECT_EQ(Award(dispenser, "Character.RequestHostAwardReward", 0), kMsgResultHandled);
    EXPECT_EQ(m_awards, awards);  // the second award gives nothing
    dispenser->Tick(0.1f);
    EXPECT_EQ(dispenser->GetState(), KyRewardDispenserComponent::kStateClearing);
    dispenser->Tick(0.1f);  // no clip: the clearing is over at once
    EXPECT_TRUE(dispenser->IsFinishRequested());
    // The handle is taken beforehand because the post tick removes the finished entity; after that
    // the raw pointer must not be used, while the handle can still be asked whether it is valid.
    const KyEntityHandle handle = entity->GetHandle();
    PostTick(false);
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(RewardTest, SnapshotsNeverMoveTheStateBackAndUnknownValuesAreIgnored)
{
    KyEntity* entity = nullptr;
    KyRewardDispenserComponent* dispenser = MakeRewards(entity, 3);
    dispenser->SetState(KyRewardDispenserComponent::kStateReady);
    struct Case
    {
        std::vector<uint8_t> body;
        int32_t state;
        uint32_t index;
    };
    // Packed state, then the timer when bit 5, the index and cycle timer when bit 6.
    const Case cases[] = {
        {{0x02}, KyRewardDispenserComponent::kStateReady, 0},
        {{0x47, 1, 0, 0, 0, 0}, KyRewardDispenserComponent::kStateReady, 0},  // state 7: none
        {{0x44, 9, 0, 0, 0, 0}, KyRewardDispenserComponent::kStateReady, 0},  // index out of the list
        {{0x42, 2, 0, 0, 0, 0}, KyRewardDispenserComponent::kStateReady, 2},  // lower: index only
        {{0x06}, KyRewardDispenserComponent::kStateClearing, 2},
        {{0x05}, KyRewardDispenserComponent::kStateClearing, 2},
    };
    for (const Case& c : cases)
    {
        KyMemoryInputStream in(c.body.data(), uint32_t(c.body.size()));
        // Returns true in every row, because an ignored value is not a failed read; false is kept
        // for a body that ends too early.
        EXPECT_TRUE(dispenser->FromSnapshot(in));
        EXPECT_EQ(dispenser->GetState(), c.state);
        EXPECT_EQ(dispenser->GetIndex(), c.index);
    }
    // A lower state's timer is ignored too; the same state's is taken.
    const uint8_t lower[] = {0x22, 0x00, 0x00, 0xA0, 0x40};  // state 2, timer 5 s
    KyMemoryInputStream lowerIn(lower, sizeof(lower));
    EXPECT_TRUE(dispenser->FromSnapshot(lowerIn));
    EXPECT_EQ(dispenser->GetTimer(), 0.0f);
    // 0x26 is bit 5 (0x20) plus state 6, the state the dispenser has by now. The four bytes are a
    // little-endian float: 0x40A00000 is 5.0.
    const uint8_t same[] = {0x26, 0x00, 0x00, 0xA0, 0x40};
    KyMemoryInputStream sameIn(same, sizeof(same));
    EXPECT_TRUE(dispenser->FromSnapshot(sameIn));
    EXPECT_EQ(dispenser->GetTimer(), 5.0f);
    // Bit 5 promises a four-byte timer but two bytes follow, so the read must fail.
    const uint8_t truncated[] = {0x20, 1, 2};
    KyMemoryInputStream in(truncated, sizeof(truncated));
    EXPECT_FALSE(dispenser->FromSnapshot(in));
}

TEST_F(RewardTest, CopiesShowTheRewardTheHostChoseFromTheList)
{
    Listen("Character.InformRewardCreated");
    KyEntity* entity = nullptr;
    KyRewardDispenserComponent* host = MakeRewards(entity, 0);
    // The handler from SetUp answers the request for entry 3 with id 500 + 3 = 503, and that
    // becomes the only reward in the list.
    host->SetSingleRewardFromList(KyHash::Compute("bonuslist"), 3);
    ASSERT_EQ(host->GetRewards().size(), 1u);
    EXPECT_EQ(host->GetRewards()[0].id, 503u);
    KyPickupTest::Snapshot snapshot;
    ASSERT_TRUE(host->ToSnapshot(snapshot.out, 2));
    KyEntity* copyEntity = nullptr;
    // The copy starts with an empty list and is never told which reward to use, so the 503 it ends
    // up with follows from the snapshot.
    KyRewardDispenserComponent* copy = MakeRewards(copyEntity, 0);
    KyMemoryInputStream in = snapshot.Reader();
    ASSERT_TRUE(copy->FromSnapshot(in));
    ASSERT_EQ(copy->GetRewards().size(), 1u);
    EXPECT_EQ(copy->GetRewards()[0].id, 503u);
    // One message comes from the host when it chose the reward and one from the copy when it read
    // the snapshot, so both sides announce it.
    EXPECT_EQ(Heard("Character.InformRewardCreated"), 2);
    KyMemoryInputStream truncated = snapshot.Reader(2);
    EXPECT_FALSE(copy->FromSnapshot(truncated));
}
}  // namespace
