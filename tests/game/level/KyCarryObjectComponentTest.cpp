// The carry object (pickup handshake, drops, snapshots) and wraparound.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/level/KyWraparoundComponent.h"
#include "game/online/KyReplicationRecords.h"
#include "tests/game/actors/KyCombatTestSupport.h"  // the layer manager
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
class CarryBytes : public KyOutputStream
{
public:
    void WriteU8(uint8_t value) override { m_bytes.push_back(value); }
    std::vector<uint8_t> m_bytes;
};

class CarryObjectTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyComponentFactory::RegisterCreateFunction("carryobject", &KyCarryObjectComponent::Create);
        KyComponentFactory::RegisterCloneFunction("carryobject", &KyCarryObjectComponent::Clone);
    }
    void TearDown() override
    {
        for (int32_t id : m_networkIds)
            KyEntityNetworkReferenceMap::GetInstance()->Remove(id);
        KyGameServices::Get().m_layerManager = nullptr;
        ComponentCollisionFixture::TearDown();
    }
    // An object with a collision body and the carry settings given.
    KyCarryObjectComponent* MakeObject(const std::string& settings)
    {
        m_object = Build("<collision serial='1'><body/><shapes/></collision><carryobject serial='2'>" + settings +
                         "</carryobject>");
        return m_object->GetComponent<KyCarryObjectComponent>();
    }
    // A character that answers "PickMeUp" with the given result.
    KyEntity* MakeCharacter(int32_t answer)
    {
        auto* character = new KyEntity();
        m_entities.push_back(character->GetHandle());
        auto* recorder = new KyEntityTest::RecordingComponent("c", 1);
        recorder->m_onMessage = [this, answer](KyEntityMessage& m) {
            if (m.GetId() != KyHash::Compute("PickMeUp"))
                return int32_t(kMsgResultNotHandled);
            ++m_asked;
            return answer;
        };
        character->AddComponent(recorder);
        return character;
    }
    // A character that, like the player's, holds one object at a time: it
    // takes an offered object when its hands are free and, asked to let go
    // ("RequestDropMe"), forgets it, hands it back through "InformDrop" and
    // detaches it. holding is the object it believes it carries.
    struct Holder
    {
        KyEntity* entity = nullptr;
        std::shared_ptr<KyEntityHandle> holding;
    };
    Holder MakeHolder(bool remote = true)
    {
        Holder holder;
        holder.entity = new KyEntity();
        m_entities.push_back(holder.entity->GetHandle());
        if (remote)
            holder.entity->SetAuthorityState(kEntityAuthorityRemote);
        // Known to the snapshots by a network id.
        const int32_t id = 7001 + int32_t(m_networkIds.size());
        holder.entity->SetNetworkId(id);
        KyEntityNetworkReferenceMap::GetInstance()->Add(id, holder.entity);
        m_networkIds.push_back(id);
        holder.holding = std::make_shared<KyEntityHandle>();
        auto* recorder = new KyEntityTest::RecordingComponent("h", 1);
        recorder->m_onMessage = [holding = holder.holding](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("PickMeUp"))
            {
                const auto* info = m.GetPointerArgument<KyPickMeUpMessage::tObjectInfo>();
                if (info == nullptr || holding->IsValid())
                    return int32_t(kMsgResultNotHandled);
                *holding = info->object;
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() != KyHash::Compute("RequestDropMe"))
                return int32_t(kMsgResultNotHandled);
            const KyEntityHandle object = m.GetArgument<KyEntityHandle>();
            if (object.IsValid() && holding->IsValid() && holding->GetIndex() == object.GetIndex())
            {
                *holding = KyEntityHandle();
                if (KyEntity* entity = object.Get())
                {
                    KyEntityMessage drop(KyHash::Compute("InformDrop"));
                    drop.SetArgument(m.GetResult<bool>());
                    entity->HandleMessage(drop);
                    if (KyDisplayNodeObject* parent = entity->GetParent())
                        parent->RemoveChild(entity);
                }
            }
            return int32_t(kMsgResultHandled);
        };
        holder.entity->AddComponent(recorder);
        return holder;
    }
    static bool Reads(KyCarryObjectComponent* carry, std::vector<uint8_t> bytes)
    {
        KyMemoryInputStream in(bytes.data(), bytes.size());
        return carry->FromSnapshot(in);
    }
    static std::vector<uint8_t> CarriedBy(const KyEntity* carrier)
    {
        const uint32_t id = uint32_t(carrier->GetHandle().GetNetworkId());
        return {3, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    }
    KyEntity* m_object = nullptr;
    int32_t m_asked = 0;
    std::vector<int32_t> m_networkIds;
};

TEST_F(CarryObjectTest, APickupNeedsTheCarriersAgreementAndAFailedOneLeavesTheObjectLying)
{
    KyCarryObjectComponent* carry = MakeObject("<type>Bonus</type>");
    ASSERT_NE(carry, nullptr);
    EXPECT_FALSE(carry->IsBonus()) << "case matters";
    KyEntity* refuser = MakeCharacter(kMsgResultNotHandled);
    EXPECT_FALSE(carry->PickUp(refuser->GetHandle(), true, false));
    EXPECT_EQ(m_asked, 1);
    EXPECT_FALSE(carry->IsCarried());
    EXPECT_TRUE(m_object->IsVisible());
    EXPECT_FALSE(carry->PickUp(KyEntityHandle(), true, false));

    KyEntity* carrier = MakeCharacter(kMsgResultHandled);
    ASSERT_TRUE(carry->PickUp(carrier->GetHandle(), true, false));
    EXPECT_TRUE(carry->IsCarried());
    EXPECT_FALSE(m_object->IsVisible());
    EXPECT_EQ(m_object->GetParent(), carrier);
}

TEST_F(CarryObjectTest, ADroppedObjectRefusesTouchesForItsDisableTime)
{
    KyCarryObjectComponent* carry = MakeObject("<dropdisablepickuptime>2</dropdisablepickuptime>");
    KyEntity* carrier = MakeCharacter(kMsgResultHandled);
    ASSERT_TRUE(carry->PickUp(carrier->GetHandle(), true, false));
    KyEntityMessage drop(KyHash("InformDrop"));
    drop.SetArgument(true);
    EXPECT_EQ(m_object->HandleMessage(drop), kMsgResultHandled);
    EXPECT_FALSE(carry->IsCarried());
    EXPECT_TRUE(m_object->IsVisible());
    EXPECT_EQ(carry->GetDisablePickupTime(), 2.0f);

    KyTriggerMessageDefs::MessageData touch{m_object->GetHandle(), carrier->GetHandle(), 0};
    KyEntityMessage trigger(KyHash("Trigger"));
    trigger.SetArgument(&touch);
    EXPECT_EQ(m_object->HandleMessage(trigger), kMsgResultNotHandled);
    KyEntityMessage tick(KyHash("PostTick"));
    tick.SetArgument(5.0f);
    tick.SetResult(true);  // paused: no time passes
    m_object->HandleMessage(tick);
    EXPECT_EQ(carry->GetDisablePickupTime(), 2.0f);
}

TEST_F(CarryObjectTest, SnapshotsCarryTheStateAndRefuseAnUnknownCarrier)
{
    KyCarryObjectComponent* carry = MakeObject("<usesnapshots>true</usesnapshots>");
    KyEntity* carrier = MakeCharacter(kMsgResultHandled);
    ASSERT_TRUE(carry->PickUp(carrier->GetHandle(), true, false));
    CarryBytes bytes;
    ASSERT_TRUE(carry->ToSnapshot(bytes, 0));
    ASSERT_EQ(bytes.m_bytes.size(), 6u);
    EXPECT_EQ(bytes.m_bytes[0], 2u);
    EXPECT_EQ(bytes.m_bytes[1], 3u) << "carried, pickup enabled";

    // A peer's object: same state changes nothing, an unknown carrier is refused.
    KyCarryObjectComponent* peer = MakeObject("<usesnapshots>true</usesnapshots>");
    const uint8_t unknown[] = {1, 0x39, 0x30, 0, 0};
    KyMemoryInputStream in(unknown, sizeof(unknown));
    EXPECT_TRUE(peer->FromSnapshot(in));
    EXPECT_FALSE(peer->IsCarried());
    const uint8_t truncated[] = {1, 0x39};
    KyMemoryInputStream shortIn(truncated, sizeof(truncated));
    EXPECT_FALSE(peer->FromSnapshot(shortIn));
    EXPECT_FALSE(peer->IsCarried());
    const uint8_t lying[] = {2};
    KyMemoryInputStream same(lying, sizeof(lying));
    EXPECT_TRUE(peer->FromSnapshot(same));
    EXPECT_FALSE(peer->IsCarried());
}

// The owner's snapshot says the object lies: its carrier here must let go of
// it (or it would go on refusing every other object) and the object must lie
// in the level again, where the carrier stood.
// The game's layers, noting where a node was last added.
struct CarryLayers : KyLayerManager
{
    bool AddToLayer(int32_t index, KyDisplayNodeObject* node, int32_t depth) override
    {
        m_index = index;
        m_node = node;
        return KyLayerManager::AddToLayer(index, node, depth);
    }
    int32_t m_index = -1;
    KyDisplayNodeObject* m_node = nullptr;
};

TEST_F(CarryObjectTest, ASnapshotsDropIsTakenFromTheCarrierAndLeavesTheObjectInTheLevel)
{
    CarryLayers layers;
    layers.CreateLayers(4);
    KyGameServices::Get().m_layerManager = &layers;
    KyCarryObjectComponent* carry = MakeObject("<type>checkpoint</type><usesnapshots>true</usesnapshots>");
    Holder carrier = MakeHolder();
    carrier.entity->SetPosition(7.0f, 3.0f);
    ASSERT_TRUE(Reads(carry, CarriedBy(carrier.entity)));
    ASSERT_TRUE(carry->IsCarried());
    ASSERT_EQ(carrier.holding->GetIndex(), m_object->GetHandle().GetIndex());

    EXPECT_TRUE(Reads(carry, {2}));
    EXPECT_FALSE(carry->IsCarried());
    EXPECT_FALSE(carrier.holding->IsValid()) << "the carrier was told";
    EXPECT_TRUE(m_object->IsVisible());
    EXPECT_TRUE(carry->IsPickupEnabled());
    EXPECT_EQ(layers.m_node, static_cast<KyDisplayNodeObject*>(m_object));
    EXPECT_EQ(layers.m_index, 1);
    EXPECT_NE(m_object->GetParent(), nullptr);
    EXPECT_FLOAT_EQ(m_object->GetWorldPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(m_object->GetWorldPosition().y, 3.0f);

    // Its hands are free again: the owner's next pickup reaches it.
    EXPECT_TRUE(Reads(carry, CarriedBy(carrier.entity)));
    EXPECT_TRUE(carry->IsCarried());
    EXPECT_EQ(m_object->GetParent(), carrier.entity);
}

// Two players take the object at once, one here and one on the owner's
// machine. The owner keeps its carrier and says so again; this machine
// follows: its own carrier lets go and the owner's takes the object.
TEST_F(CarryObjectTest, WhenTwoTakeTheObjectAtOnceTheOwnersCarrierKeepsIt)
{
    // Here: the object belongs to another machine; this machine's player takes it.
    KyCarryObjectComponent* carry = MakeObject("<type>checkpoint</type><usesnapshots>true</usesnapshots>");
    m_object->SetAuthorityState(kEntityAuthorityRemote);
    Holder here = MakeHolder(false);
    here.entity->AddComponent(new KyPlayerControlComponent());
    ASSERT_TRUE(carry->PickUp(here.entity->GetHandle(), true, false));
    Holder owners = MakeHolder();

    // A snapshot naming this carrier, or a character unknown here, changes nothing.
    EXPECT_TRUE(Reads(carry, CarriedBy(here.entity)));
    EXPECT_TRUE(Reads(carry, {3, 0x39, 0x30, 0, 0}));
    EXPECT_EQ(m_object->GetParent(), here.entity);
    EXPECT_EQ(here.holding->GetIndex(), m_object->GetHandle().GetIndex());

    EXPECT_TRUE(Reads(carry, CarriedBy(owners.entity)));
    EXPECT_TRUE(carry->IsCarried());
    EXPECT_EQ(m_object->GetParent(), owners.entity);
    EXPECT_FALSE(here.holding->IsValid()) << "the loser was told";
    EXPECT_EQ(owners.holding->GetIndex(), m_object->GetHandle().GetIndex());

    // On the owner: the other machine's report is refused, and the next
    // snapshot states the carrier again.
    KyCarryObjectComponent* owned = MakeObject("<type>checkpoint</type><usesnapshots>true</usesnapshots>");
    KyEntity* ownObject = m_object;
    Holder ownPlayer = MakeHolder(false);
    ASSERT_TRUE(owned->PickUp(ownPlayer.entity->GetHandle(), true, false));
    CarryBytes first;
    ASSERT_TRUE(owned->ToSnapshot(first, 0));
    CarryBytes quiet;
    EXPECT_FALSE(owned->ToSnapshot(quiet, 1)) << "nothing changed";
    Holder otherMachines = MakeHolder();
    KyRemoteRequest request;
    request.other = otherMachines.entity->GetHandle();
    KyEntityMessage remote(KyHash("RemotePickupItem"));
    remote.SetArgument<const KyRemoteRequest*>(&request);
    EXPECT_EQ(ownObject->HandleMessage(remote), kMsgResultNotHandled);
    EXPECT_EQ(ownObject->GetParent(), ownPlayer.entity);
    CarryBytes again;
    ASSERT_TRUE(owned->ToSnapshot(again, 1));
    EXPECT_EQ(again.m_bytes, first.m_bytes) << "names its own carrier";
}

// A snapshot naming a carrier not known here leaves the object lying, where
// players here may still see it; a later snapshot, once the carrier exists,
// gives it to him.
TEST_F(CarryObjectTest, AnUnknownCarrierIsTakenUpOnceItExists)
{
    KyCarryObjectComponent* carry = MakeObject("<usesnapshots>true</usesnapshots>");
    EXPECT_TRUE(Reads(carry, {1, 0x39, 0x30, 0, 0}));
    EXPECT_FALSE(carry->IsCarried());
    EXPECT_TRUE(m_object->IsVisible());

    Holder arrived = MakeHolder();
    EXPECT_TRUE(Reads(carry, CarriedBy(arrived.entity)));
    EXPECT_TRUE(carry->IsCarried());
    EXPECT_EQ(m_object->GetParent(), arrived.entity);
}

TEST_F(CarryObjectTest, AnotherMachinesPickupGoesToItsCarrierAndIsAnnouncedHere)
{
    KyCarryObjectComponent* carry = MakeObject("<type>checkpoint</type><usesnapshots>true</usesnapshots>");
    // Who hears the pickup announced on this machine (the objective, the booth).
    auto* listener = new KyEntity();
    m_entities.push_back(listener->GetHandle());
    int32_t acquired = 0;
    auto* recorder = new KyEntityTest::RecordingComponent("l", 1);
    recorder->m_onMessage = [&acquired](KyEntityMessage& m) {
        acquired += m.GetId() == KyHash::Compute("CheckpointPickupAcquired") ? 1 : 0;
        return int32_t(kMsgResultHandled);
    };
    listener->AddComponent(recorder);
    KyEntityMgr::GetInstance()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("CheckpointPickupAcquired"));

    const auto report = [this](const KyEntityHandle& carrier) {
        KyRemoteRequest request;
        request.other = carrier;
        KyEntityMessage remote(KyHash("RemotePickupItem"));
        remote.SetArgument<const KyRemoteRequest*>(&request);
        return m_object->HandleMessage(remote);
    };
    // A report naming a character controlled here is not believed, nor one
    // naming nobody.
    KyEntity* local = MakeCharacter(kMsgResultHandled);
    EXPECT_EQ(report(local->GetHandle()), kMsgResultNotHandled);
    EXPECT_EQ(report(KyEntityHandle()), kMsgResultNotHandled);
    EXPECT_EQ(m_asked, 0);
    EXPECT_FALSE(carry->IsCarried());

    KyEntity* remote = MakeCharacter(kMsgResultHandled);
    remote->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_EQ(report(remote->GetHandle()), kMsgResultHandled);
    EXPECT_TRUE(carry->IsCarried());
    EXPECT_EQ(m_object->GetParent(), remote);
    EXPECT_EQ(acquired, 1) << "the objective here hears of the pickup";
    // Its snapshot names the carrier.
    CarryBytes bytes;
    ASSERT_TRUE(carry->ToSnapshot(bytes, 1));
    EXPECT_EQ(bytes.m_bytes[1] & 1u, 1u);

    // Already carried: a second report changes nothing.
    KyEntity* late = MakeCharacter(kMsgResultHandled);
    late->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_EQ(report(late->GetHandle()), kMsgResultNotHandled);
    EXPECT_EQ(m_object->GetParent(), remote);
    EXPECT_EQ(acquired, 1);
}

// Another machine owns the card; this machine's player takes its copy by
// touch. The owner's snapshots written before it heard of the pickup still
// show the card lying: they must not drop it here, or the card would lie on
// the ground while the player, who holds one object at a time, refuses the
// owner's later report that it carries the card.
TEST_F(CarryObjectTest, ATouchPickupHereOutlastsTheOwnersSnapshotsWrittenBeforeItHeard)
{
    const uint8_t lying[] = {2};
    const struct
    {
        const char* what;
        bool ownerHears;  // the owner's snapshot names the carrier before the old one arrives
        float waited;     // seconds of post ticks before the old snapshot arrives
        bool dropped;
    } cases[] = {
        {"an old snapshot right after the pickup", false, 0.0f, false},
        {"an old snapshot within the owner's time to hear", false, 0.5f, false},
        {"a lying snapshot once the owner had time to hear", false, 1.5f, true},
        {"a lying snapshot after the owner named the carrier", true, 0.0f, true},
    };
    for (const auto& c : cases)
    {
        KyCarryObjectComponent* carry = MakeObject("<type>checkpoint</type><usesnapshots>true</usesnapshots>");
        m_object->SetAuthorityState(kEntityAuthorityRemote);
        // A player of this machine that, like the character, takes one object at a time.
        auto* player = new KyEntity();
        m_entities.push_back(player->GetHandle());
        player->AddComponent(new KyPlayerControlComponent());
        auto holding = std::make_shared<bool>(false);
        auto* character = new KyEntityTest::RecordingComponent("c", 1);
        character->m_onMessage = [holding](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(kMsgResultHandled);
            if (m.GetId() != KyHash::Compute("PickMeUp") || *holding)
                return int32_t(kMsgResultNotHandled);
            *holding = true;
            return int32_t(kMsgResultHandled);
        };
        player->AddComponent(character);

        KyTriggerMessageDefs::MessageData touch{m_object->GetHandle(), player->GetHandle(), KyTriggerMessage::kFlagEntered};
        KyEntityMessage trigger(KyHash("Trigger"));
        trigger.SetArgument(&touch);
        ASSERT_EQ(m_object->HandleMessage(trigger), kMsgResultHandled) << c.what;
        ASSERT_TRUE(carry->IsCarried()) << c.what;
        if (c.ownerHears)
        {
            const uint32_t id = uint32_t(player->GetHandle().GetNetworkId());
            const uint8_t named[] = {3, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
            KyMemoryInputStream in(named, sizeof(named));
            EXPECT_TRUE(carry->FromSnapshot(in));
        }
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(c.waited);
        tick.SetResult(false);
        m_object->HandleMessage(tick);
        KyMemoryInputStream old(lying, sizeof(lying));
        EXPECT_TRUE(carry->FromSnapshot(old));
        EXPECT_EQ(carry->IsCarried(), !c.dropped) << c.what;
        EXPECT_EQ(m_object->GetParent() == player, !c.dropped) << c.what;
        EXPECT_EQ(m_object->IsVisible(), c.dropped) << c.what;
    }
}

TEST_F(CarryObjectTest, WraparoundReadsItsSwitchesAndWaitsForALevel)
{
    tinyxml2::XMLDocument document;
    document.Parse("<wraparound><detectbelowworld>false</detectbelowworld></wraparound>");
    KyWraparoundComponent wrap;
    wrap.ReadXml(document.RootElement());
    EXPECT_FALSE(wrap.DetectsBelowWorld());
    EXPECT_TRUE(wrap.DetectsHorizontal());
    EXPECT_FALSE(wrap.Wrap()) << "no entity, camera or level";
}
}  // namespace
