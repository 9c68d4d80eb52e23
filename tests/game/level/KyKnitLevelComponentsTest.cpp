// Child collision, cinematic catalyst and the enemy guide flag.
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/level/KyLevelCollision_local.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyCheckpointPickupReceiverComponent.h"
#include "game/online/KyReplicationRecords.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyPickupUtils.h"
#include "game/level/KyChildCollisionComponent.h"
#include "game/level/KyCinematicCatalystComponent.h"
#include "game/level/KyEnemyGuideExistComponent.h"
#include "game/level/KyKnitSpawnerComponent.h"
#include "game/level/KyShopKidComponent.h"
#include "game/level/KyDuvevAntennaComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "engine/core/KyEngine.h"
#include "engine/render/KyMovieClipRef.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "game/components/KyTimedSoundEntry.h"
#include "game/level/KyTriggerToRemoveComponent.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"

namespace
{
// The returned element belongs to the document, so the caller keeps the document alive while it
// reads. A parse error is recorded without ending the test. Parsing again into the same document
// replaces the old tree and ends the life of its elements.
tinyxml2::XMLElement* KnitParse(tinyxml2::XMLDocument& document, const char* xml)
{
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    return document.RootElement();
}

// An entity subscribed to one message that keeps every copy it is sent.
KyEntity* KnitListener(const char* name, std::vector<KyEntityMessage>& seen)
{
    auto* entity = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("r", 10);
    const uint32_t id = KyHash::Compute(name);
    // The id is captured by value because the local is gone when messages arrive. The list is
    // captured by reference, so it must still exist whenever the message can be sent.
    recorder->m_onMessage = [id, &seen](KyEntityMessage& m) {
        if (m.GetId() != id)
            return int32_t(kMsgResultNotHandled);
        seen.push_back(m);
        return int32_t(kMsgResultHandled);
    };
    entity->AddComponent(recorder);
    KyEntityMgr::GetInstance()->SubscribeToMsg(entity->GetHandle(), id);
    return entity;
}

class ChildCollisionTest : public KyPhysicsTest::CollisionFixture
{
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    // The XML is read before the component joins its owner, and the child entity and body exist
    // once the owner's components are initialised. The document dies on return, so later calls
    // can't rely on its elements. With the owner at (10, 0) and an offset of (1, -2) the child
    // stands at (11, -2).
    KyChildCollisionComponent* Make(const char* xml, KyEntity*& owner)
    {
        owner = new KyEntity();
        m_entities.push_back(owner->GetHandle());
        owner->SetPosition(10.0f, 0.0f);
        auto* child = new KyChildCollisionComponent();
        tinyxml2::XMLDocument document;
        EXPECT_TRUE(child->ReadXml(KnitParse(document, xml)));
        owner->AddComponent(child);
        owner->InitializeComponents();
        return child;
    }
    // A character-category box centred at the point.
    void Occupant(float x, float y, uint16_t category)
    {
        b2Body* body = MakeBody(Math::KyVector2(x, y), false);
        b2PolygonShape box;
        // SetAsBox takes half sizes, so this is a 1 by 1 box: centred at y = 2 it spans 1.5 to
        // 2.5.
        box.SetAsBox(0.5f, 0.5f);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.filter.categoryBits = category;
        // Box2D copies the shape into the fixture, which is why the local box may go out of scope.
        // Only the latest occupant is remembered here; earlier ones stay in the world.
        m_occupant = body->CreateFixture(&fixture);
    }
    void Tick()
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(1.0f / 60.0f);
        // The result slot tells the receivers whether the game is covered; false lets them run
        // normally.
        tick.SetResult(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(tick);
    }
    // Two separate answers are checked: the return code must be handled, and the caller gets the
    // handled flag that the component set on the message itself.
    static bool Activate(KyEntity* owner, bool on)
    {
        KyEntityMessage message(KyHash("ChildCollision.Activate"));
        message.SetArgument(on);
        EXPECT_EQ(owner->HandleMessage(message), kMsgResultHandled);
        return message.HasFlag(KyEntityMessage::kFlagHandled);
    }
    b2Fixture* m_occupant = nullptr;
};

// A circle in the terrain category with an empty body element. The offset is what the position
// checks below are worked out from.
constexpr const char kChildXml[] =
    "<childcollision><offset><x>1</x><y>-2</y></offset>"
    "<collision serial='1'><body/><shapes><shape><category>terrain</category><type>circle</type>"
    "<radius>0.5</radius></shape></shapes></collision></childcollision>";

TEST_F(ChildCollisionTest, SwitchingOnWaitsForTheSpaceBelowToClearAndFollowsTheOwner)
{
    KyEntity* owner = nullptr;
    KyChildCollisionComponent* child = Make(kChildXml, owner);
    ASSERT_NE(child->GetChildCollision(), nullptr);
    KyCollisionInterface& body = child->GetChildCollision()->GetInterface();
    ASSERT_NE(body.GetBody(), nullptr);
    EXPECT_FALSE(body.IsBodyActive()) << "off until asked for, whatever the body XML says";
    EXPECT_EQ(child->GetChildEntity()->GetParent(), owner);

    // Child at (11, -2): a character 2 units further along +y blocks it.
    Occupant(11.0f, 0.0f, 0x10);
    // The request is accepted at once but only stored; the space check and the switch happen in
    // the tick.
    EXPECT_TRUE(Activate(owner, true));
    for (int i = 0; i < 3; ++i)
    {
        Tick();
        EXPECT_FALSE(body.IsBodyActive());
        EXPECT_EQ(child->GetPendingRequest(), 1) << "retried every tick while occupied";
    }
    // Removing the fixture frees the space without touching the request, so the next tick succeeds
    // with no second activation. The pointer is dead from here on.
    m_occupant->GetBody()->DestroyFixture(m_occupant);
    Tick();
    EXPECT_TRUE(body.IsBodyActive());
    EXPECT_EQ(child->GetPendingRequest(), 0);

    // The child follows in the tick, not in SetPosition: (20, 5) plus the offset (1, -2) gives
    // (21, 3).
    owner->SetPosition(20.0f, 5.0f);
    Tick();
    EXPECT_NEAR(body.GetBody()->GetPosition().x, 21.0f, 1e-4f);
    EXPECT_NEAR(body.GetBody()->GetPosition().y, 3.0f, 1e-4f);
}

TEST_F(ChildCollisionTest, OnlyCategory0x10WithinThreeUnitsBlocksAndTheLastRequestWins)
{
    KyEntity* owner = nullptr;
    KyChildCollisionComponent* child = Make(kChildXml, owner);
    KyCollisionInterface& body = child->GetChildCollision()->GetInterface();
    // This box spans y -0.5 to 0.5, so its near edge is 1.5 units from the child. It is close
    // enough to block, and its category alone lets the switch through.
    Occupant(11.0f, 0.0f, 0x01);   // not a character
    Occupant(11.0f, 2.0f, 0x10);   // top edge 1.5: 3.5 units below the child
    Activate(owner, true);
    Tick();
    EXPECT_TRUE(body.IsBodyActive());

    // The body is already on at this point. The off request replaces the pending on request, so
    // the tick has a single request to carry out.
    Activate(owner, true);
    Activate(owner, false);
    Tick();
    EXPECT_FALSE(body.IsBodyActive()) << "on then off before the tick: only off happens";
}

TEST_F(ChildCollisionTest, StartActiveSwitchesOnAtOnceAndRemovalDestroysTheChild)
{
    KyEntity* owner = nullptr;
    KyChildCollisionComponent* child =
        Make("<childcollision><startactive>true</startactive><collision serial='1'><body/><shapes><shape>"
             "<type>circle</type><radius>1</radius></shape></shapes></collision></childcollision>",
             owner);
    // No tick has run yet: with the start flag set, the body is switched on during initialisation
    // instead of waiting for a tick.
    EXPECT_TRUE(child->IsStartActive());
    EXPECT_TRUE(child->GetChildCollision()->GetInterface().IsBodyActive());
    // Taken while the child is alive. After the owner is destroyed a raw pointer could dangle,
    // while a handle can still be asked.
    KyEntityHandle childHandle = child->GetChildEntity()->GetHandle();

    // The copy is not added to an entity, so the test owns it and has to delete it.
    KyComponentBase* copy = KyChildCollisionComponent::Clone(child);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(static_cast<KyChildCollisionComponent*>(copy)->IsStartActive());
    delete copy;

    owner->Destroy();
    // Both outcomes count as destroyed: the handle may already be empty, or the child may still be
    // in memory but marked as not alive.
    EXPECT_TRUE(childHandle.Get() == nullptr || !childHandle.Get()->IsAlive());
}

class CatalystTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        // The record lives only while the request is delivered: copy it there.
        auto* camera = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("camera", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() != KyHash::Compute("RequestCinematicCamera"))
                return int32_t(kMsgResultNotHandled);
            // Copies the whole record through the pointer in the argument, so the tests can look
            // at it after the sender's record has gone.
            m_data = *m.GetArgument<KyCinematicCameraData*>();
            ++m_requests;
            return int32_t(kMsgResultHandled);
        };
        camera->AddComponent(recorder);
        Mgr()->SubscribeToMsg(camera->GetHandle(), KyHash::Compute("RequestCinematicCamera"));
    }
    // Sends "CinematicCatalyst.Activate" and copies the record the camera saw.
    KyCinematicCameraData Activate(KyComponentBase* catalyst, bool on)
    {
        // Mode 99 is neither of the values the tests expect, 1 for a request and -1 for a release,
        // so a record that was not filled in can't pass by chance.
        m_data = KyCinematicCameraData();
        m_data.mode = 99;
        // Counted afresh for each call, which makes the check below mean exactly one camera
        // request per activation, for switching off as well as on.
        m_requests = 0;
        KyEntityMessage message(KyHash("CinematicCatalyst.Activate"));
        message.SetArgument(on);
        // Sent straight to the component and not through an entity, so the same helper also works
        // for a catalyst that belongs to no entity.
        EXPECT_EQ(catalyst->HandleMessage(message), kMsgResultHandled);
        EXPECT_EQ(m_requests, 1);
        return m_data;
    }
    int m_requests = 0;
    KyCinematicCameraData m_data;
};

TEST_F(CatalystTest, TheRequestTakesTheDefaultsClampsAlignmentAndAddsTheOffset)
{
    // The expected values after the request is built. A speed of zero or less becomes 8, and the
    // alignment is held between 0 and 1: 2.5 becomes 1 and -1 becomes 0. Values already in range,
    // such as 3, 1.5 and 0.25, pass unchanged.
    struct Case
    {
        const char* xml;
        float speed, zoom, align;
    } cases[] = {
        {"<cinematiccatalyst><zoomalign>2.5</zoomalign></cinematiccatalyst>", 8.0f, 0.0f, 1.0f},
        {"<cinematiccatalyst><speed>0</speed><zoom>0</zoom></cinematiccatalyst>", 8.0f, 0.0f, 0.0f},
        {"<cinematiccatalyst><speed>3</speed><zoom>1.5</zoom><zoomalign>0.25</zoomalign></cinematiccatalyst>", 3.0f,
         1.5f, 0.25f},
        {"<cinematiccatalyst><speed>-2</speed><zoomalign>-1</zoomalign></cinematiccatalyst>", 8.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        auto* entity = new KyEntity();
        entity->SetPosition(4.0f, -1.0f);
        auto* catalyst = new KyCinematicCatalystComponent();
        tinyxml2::XMLDocument document;
        ASSERT_TRUE(catalyst->ReadXml(KnitParse(document, c.xml)));
        entity->AddComponent(catalyst);
        KyCinematicCameraData data = Activate(catalyst, true);
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(data.mode, 1);
        EXPECT_FLOAT_EQ(data.speed, c.speed);
        EXPECT_FLOAT_EQ(data.zoom, c.zoom);
        EXPECT_FLOAT_EQ(data.zoomBlend, c.align);
        // No row sets an offset, so the target is the entity's own position.
        EXPECT_FLOAT_EQ(data.x, 4.0f);
        EXPECT_FLOAT_EQ(data.y, -1.0f);
        // Reuses the same catalyst after it was switched on; the release is told apart by its mode
        // alone.
        EXPECT_EQ(Activate(catalyst, false).mode, -1) << "off releases";
    }
}

TEST_F(CatalystTest, OffsetsPropertiesAndAMissingEntity)
{
    auto* entity = new KyEntity();
    entity->SetPosition(1.0f, 1.0f);
    auto* catalyst = new KyCinematicCatalystComponent();
    entity->AddComponent(catalyst);
    KyStringFixed<64> text;
    KyEntityMessage set(KyHash("SetProperty"));
    // A property is named by its hash in the argument, and the new value travels as text in the
    // result slot, even though it is an input here.
    set.SetArgument(KyHash::Compute("offsetx"));
    set.SetResult<const char*>("2.5");
    EXPECT_EQ(catalyst->HandleMessage(set), kMsgResultHandled);
    KyEntityMessage unknown(KyHash("SetProperty"));
    unknown.SetArgument(KyHash::Compute("colour"));
    unknown.SetResult<const char*>("1");
    // An unknown name is left as not handled, so another component could still answer for it.
    EXPECT_EQ(catalyst->HandleMessage(unknown), kMsgResultNotHandled);
    KyEntityMessage get(KyHash("GetProperty"));
    get.SetArgument(KyHash::Compute("OffsetX"));
    // For reading, the result slot holds the address of a buffer, and the handler writes the text
    // into it. The buffer must outlive the call.
    get.SetResult<KyStringFixed<64>*>(&text);
    EXPECT_EQ(catalyst->HandleMessage(get), kMsgResultHandled);
    // The number is written with six decimals, so 2.5 comes back as "2.500000". It was set under
    // "offsetx" and is read as "OffsetX": both spellings reach the same property.
    EXPECT_STREQ(text.CStr(), "2.500000");
    // Entity x 1.0 plus the offset 2.5 gives 3.5, which shows that the property changes the
    // request and not just the stored text.
    EXPECT_FLOAT_EQ(Activate(catalyst, true).x, 3.5f);

    // Written back: only the values that differ from their defaults.
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("entity");
    out.InsertEndChild(root);
    // The component adds its own element below the one it is given, so the test looks for it as a
    // child of the root.
    ASSERT_TRUE(catalyst->WriteXml(root));
    const tinyxml2::XMLElement* written = root->FirstChildElement("cinematiccatalyst");
    ASSERT_NE(written, nullptr);
    EXPECT_NE(written->FirstChildElement("offsetx"), nullptr);
    EXPECT_EQ(written->FirstChildElement("speed"), nullptr);

    auto* loose = new KyCinematicCatalystComponent();  // never joined an entity
    // Asked to switch on, it still sends its one request, but as a release, because there is no
    // position to aim at.
    EXPECT_EQ(Activate(loose, true).mode, -1) << "a missing entity releases";
    delete loose;
}

TEST_F(CatalystTest, TheGuideFlagAnnouncesItsGroupAtStartAndAtLevelStart)
{
    std::vector<KyEntityMessage> notes;
    // The listener has to exist before the flag's entity is initialised, as the first announcement
    // is sent during that step.
    KnitListener("NotifyEnemyGuideExist", notes);
    auto* entity = new KyEntity();
    auto* flag = new KyEnemyGuideExistComponent();
    tinyxml2::XMLDocument document;
    ASSERT_TRUE(flag->ReadXml(KnitParse(document, "<enemyguideexist><enemyguidegroup>Gunners</enemyguidegroup>"
                                                  "</enemyguideexist>")));
    entity->AddComponent(flag);
    entity->InitializeComponents();
    ASSERT_EQ(notes.size(), 1u);
    // The group is sent as the hash of its name, not as text.
    EXPECT_EQ(notes[0].GetArgument<uint32_t>(), KyHash::Compute("Gunners"));
    KyEntityMessage start(KyHash("LevelStart"));
    Mgr()->SendMsgToSubscribers(start);
    EXPECT_EQ(notes.size(), 2u);

    auto* bare = new KyEntity();
    auto* none = new KyEnemyGuideExistComponent();
    // Parsing into the same document drops the first flag's tree. That is allowed because the
    // first flag has finished reading.
    ASSERT_TRUE(none->ReadXml(KnitParse(document, "<enemyguideexist><enemyguidegroup/></enemyguideexist>")));
    bare->AddComponent(none);
    bare->InitializeComponents();
    Mgr()->SendMsgToSubscribers(start);
    // The count goes from 2 to 3 because the first flag answers the second level start. Had the
    // empty group been announced too, at its own start and at this message, the count would be 5.
    EXPECT_EQ(notes.size(), 3u) << "a flag without a group sends nothing";
}

// A goal trigger with a receiver, two player characters (alive unless told
// otherwise, carrying on request) and a mount whose rider can be set.
class CheckpointTest : public KyEntityTest::EntityFixture
{
protected:
    // The flags are looked at each time a message arrives, so a test can change them at any moment
    // without telling the receiver.
    struct Player
    {
        KyEntity* entity = nullptr;
        bool alive = true;
        bool carries = false;
    };
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        // The play time and the pickup delay are shared by the whole process. With both at 0 no
        // level delay is in force, so entries are accepted from the start.
        KyPickupUtils::SetLevelPlayTime(0.0f);
        KyLevelUtils::SetPickupDelay(0.0f);
        // The loop variable must be a reference. The lambda below keeps a reference to it, which
        // then means the fixture's own array element; a copy would be gone after each pass.
        for (Player& player : m_players)
        {
            player.entity = new KyEntity();
            // Made by its type name through the factory, which knows the name only after the
            // registration above.
            player.entity->AddComponent(KyComponentFactory::CreateComponent("playercontrol"));
            auto* answers = new KyEntityTest::RecordingComponent("answers", 50);
            answers->m_onMessage = [&player](KyEntityMessage& m) {
                // These questions are answered by the return code alone: handled means yes and not
                // handled means no.
                if (m.GetId() == KyHash::Compute("HealthIsAlive"))
                    return int32_t(player.alive ? kMsgResultHandled : kMsgResultNotHandled);
                if (m.GetId() == KyHash::Compute("HasCheckpointPickupObject"))
                    return int32_t(player.carries ? kMsgResultHandled : kMsgResultNotHandled);
                return int32_t(kMsgResultNotHandled);
            };
            player.entity->AddComponent(answers);
            KyGameEntityUtils::RegisterPlayerCharacter(player.entity->GetHandle());
        }
        m_mount = new KyEntity();
        auto* mount = new KyEntityTest::RecordingComponent("mount", 0);
        mount->m_onMessage = [this](KyEntityMessage& m) {
            // The rider is written through the pointer in the argument. While m_rider is a default
            // handle, the mount reports that nobody is riding.
            if (m.GetId() == KyHash::Compute("GetDuvevRider"))
                if (auto* out = m.GetArgument<KyEntityHandle*>())
                    *out = m_rider;
            return int32_t(kMsgResultHandled);
        };
        m_mount->AddComponent(mount);
        KnitListener("CheckpointPickupReturned", m_returned);
        KnitListener("DropCheckpointPickupObject", m_dropped);
    }
    void TearDown() override
    {
        // Puts the shared registry, delay and play time back, so a delay set by one test can't
        // make the next one refuse its entries.
        KyGameEntityUtils::ClearPlayerCharacters();
        KyLevelUtils::SetPickupDelay(0.0f);
        KyPickupUtils::SetLevelPlayTime(0.0f);
        EntityFixture::TearDown();
    }
    // Keeps the receiver as well as its entity, since Enter talks to the component itself while
    // Send goes through the entity.
    KyCheckpointPickupReceiverComponent* Make(const char* xml)
    {
        m_goal = new KyEntity();
        auto* receiver = new KyCheckpointPickupReceiverComponent();
        tinyxml2::XMLDocument document;
        EXPECT_TRUE(receiver->ReadXml(KnitParse(document, xml)));
        m_goal->AddComponent(receiver);
        m_goal->InitializeComponents();
        m_receiver = receiver;
        return receiver;
    }
    // The receiver's own answer (the entity reports 0 as not handled).
    int32_t Enter(KyEntity* who, uint8_t flag = KyTriggerMessage::kFlagEntered)
    {
        // The record lives on the stack, so its address in the message is good only while
        // HandleMessage runs.
        KyTriggerMessageDefs::MessageData data{m_goal->GetHandle(), who->GetHandle(), flag};
        KyEntityMessage message(KyHash("Trigger"));
        message.SetArgument<const KyTriggerMessageDefs::MessageData*>(&data);
        // Three answers matter to the tests: handled means the pickup was returned, not handled
        // means the entry was recorded or refused, and 0 means that whoever entered doesn't stand
        // for a living player character.
        return m_receiver->HandleMessage(message);
    }
    void Tick(float dt)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }
    int32_t Send(const char* name)
    {
        // Braces are needed here: with round brackets this line would declare a function that
        // takes a parameter called name.
        KyEntityMessage message{KyHash(name)};
        return Mgr()->SendMsg(m_goal->GetHandle(), message);
    }
    Player m_players[2];
    KyEntity* m_mount = nullptr;
    KyEntityHandle m_rider;
    KyEntity* m_goal = nullptr;
    KyCheckpointPickupReceiverComponent* m_receiver = nullptr;
    std::vector<KyEntityMessage> m_returned;
    std::vector<KyEntityMessage> m_dropped;
};

TEST_F(CheckpointTest, ACarrierInTheTriggerReturnsThePickupOnceAndTheReceiverIsDone)
{
    KyCheckpointPickupReceiverComponent* receiver =
        Make("<checkpointpickupreceiver><pickupsound>sb_return</pickupsound></checkpointpickupreceiver>");
    EXPECT_STREQ(receiver->GetPickupSound().CStr(), "sb_return");
    EXPECT_EQ(Enter(m_players[0].entity), kMsgResultNotHandled) << "not carrying: recorded only";
    EXPECT_EQ(receiver->GetOccupants().size(), 1u);
    // Player 0 stays in the trigger without the pickup. Being an occupant is not enough; the
    // return needs someone who carries it.
    m_players[1].carries = true;
    EXPECT_EQ(Enter(m_players[1].entity), kMsgResultHandled);
    // A return sends two messages, one saying that the pickup is back and one telling carriers to
    // drop it. The counts stay at 1 through all later attempts.
    EXPECT_EQ(m_returned.size(), 1u);
    EXPECT_EQ(m_dropped.size(), 1u);
    EXPECT_EQ(Enter(m_players[1].entity), kMsgResultNotHandled) << "no second return in the same tick";
    KyEntityMessage remote(KyHash("RemotePickupItem"));
    remote.SetArgument(m_players[1].entity->GetHandle());
    EXPECT_EQ(Mgr()->SendMsg(m_goal->GetHandle(), remote), kMsgResultNotHandled);
    // The receiver is looked at after a tick, and that tick must not announce the return again.
    Tick(0.1f);
    EXPECT_TRUE(receiver->IsDone());
    EXPECT_EQ(m_returned.size(), 1u);
}

TEST_F(CheckpointTest, AReturnFoundOnAnotherMachineArrivesAsTheNetworkDeliversIt)
{
    KyCheckpointPickupReceiverComponent* receiver = Make("<checkpointpickupreceiver/>");
    // The network hands the carrier over inside its request record.
    KyRemoteRequest request;
    KyEntityMessage nobody(KyHash("RemotePickupItem"));
    nobody.SetArgument<const KyRemoteRequest*>(&request);
    EXPECT_EQ(Mgr()->SendMsg(m_goal->GetHandle(), nobody), kMsgResultNotHandled) << "no carrier named";
    EXPECT_TRUE(m_returned.empty());
    // This player is neither in the trigger nor carrying anything here. The request is accepted
    // all the same, because the return was decided on the other machine.
    request.other = m_players[1].entity->GetHandle();
    KyEntityMessage remote(KyHash("RemotePickupItem"));
    remote.SetArgument<const KyRemoteRequest*>(&request);
    EXPECT_EQ(Mgr()->SendMsg(m_goal->GetHandle(), remote), kMsgResultHandled);
    EXPECT_EQ(m_returned.size(), 1u);
    EXPECT_EQ(m_dropped.size(), 1u);
    Tick(0.1f);
    EXPECT_TRUE(receiver->IsDone());
}

TEST_F(CheckpointTest, EntriesAreRefusedDuringTheLevelDelayAndTheRefusalTimer)
{
    // The play time is 0 and the delay 5, so the level still refuses pickups. Even a carrier is
    // turned away, and leaves no entry to be retried later.
    KyLevelUtils::SetPickupDelay(5.0f);
    KyCheckpointPickupReceiverComponent* receiver =
        Make("<checkpointpickupreceiver><initialdisablereceivetime>2</initialdisablereceivetime>"
             "</checkpointpickupreceiver>");
    m_players[0].carries = true;
    EXPECT_EQ(Enter(m_players[0].entity), kMsgResultNotHandled);
    EXPECT_TRUE(receiver->GetOccupants().empty()) << "refused before it is recorded";
    // A play time equal to the delay is enough: 5 against 5 lets the following entry be recorded.
    KyPickupUtils::SetLevelPlayTime(5.0f);

    // Picked up: a refusal period, after which earlier occupants are retried.
    m_players[0].carries = false;
    EXPECT_EQ(Enter(m_players[0].entity), kMsgResultNotHandled);
    // Starts the refusal timer with the 2 seconds from the XML. The message counts as not handled
    // even though the receiver reacts to it.
    EXPECT_EQ(Send("CheckpointPickupAcquired"), kMsgResultNotHandled);
    // Player 0 becomes the carrier without entering again, so a later return can only come from
    // the entry recorded before the timer began.
    m_players[0].carries = true;
    EXPECT_EQ(Enter(m_players[1].entity), kMsgResultNotHandled);
    EXPECT_EQ(receiver->GetOccupants().size(), 1u) << "refused while the timer runs";
    // 1.5 of the 2 seconds are used up and 0.5 remain, so nothing is returned yet. The next tick
    // of 0.5 brings the timer to its end.
    Tick(1.5f);
    EXPECT_TRUE(m_returned.empty());
    Tick(0.5f);
    EXPECT_EQ(m_returned.size(), 1u) << "the recorded carrier is retried when the timer runs out";
}

TEST_F(CheckpointTest, MountsCountAsTheirRiderAndLeaversAreForgotten)
{
    KyCheckpointPickupReceiverComponent* receiver = Make("<checkpointpickupreceiver/>");
    // There is no rider to count, so the mount is ignored and makes no entry.
    EXPECT_EQ(Enter(m_mount), 0) << "a mount without a rider";
    m_rider = m_players[1].entity->GetHandle();
    EXPECT_EQ(Enter(m_mount), kMsgResultNotHandled);
    EXPECT_EQ(Enter(m_players[1].entity), kMsgResultNotHandled);
    EXPECT_EQ(Enter(m_players[0].entity), kMsgResultNotHandled);
    // Three entries were accepted, but the mount was recorded as player 1, who then entered on
    // foot as well. That leaves player 1 and player 0.
    ASSERT_EQ(receiver->GetOccupants().size(), 2u) << "one entry per entity";
    // Leaving on foot removes the entry that was first made through the mount, since both stand
    // for the same entity.
    EXPECT_EQ(Enter(m_players[1].entity, KyTriggerMessage::kFlagLeft), kMsgResultNotHandled);
    ASSERT_EQ(receiver->GetOccupants().size(), 1u);
    EXPECT_EQ(receiver->GetOccupants()[0].GetIndex(), m_players[0].entity->GetHandle().GetIndex());
    m_players[0].alive = false;
    // The earlier entry doesn't help: whether the character is alive is asked again at each entry.
    EXPECT_EQ(Enter(m_players[0].entity), 0) << "a dead player character";

    // A mode other than 2 ends the receiver without the return's messages.
    KyEntityMessage mode(KyHash("GameModeChanged"));
    mode.SetArgument(uint32_t(1));
    Mgr()->SendMsgToSubscribers(mode);
    // The receiver is checked after the tick that follows the mode change. Being done therefore
    // doesn't prove that a pickup came back.
    Tick(0.1f);
    EXPECT_TRUE(receiver->IsDone());
    EXPECT_TRUE(m_returned.empty());
}

// The mothership: a spawn point found by name, up to four player characters
// in their slots that note what they are told, and the spawner.
class KnitSpawnerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        EntityFixture::TearDown();
    }
    // Builds the world in the order the spawner relies on: first an entity that can answer the
    // search for the spawn point, then the players in their slots, and last the spawner itself.
    void World(int players, bool withSpawn)
    {
        if (withSpawn)
        {
            m_spawn = new KyEntity();
            m_spawn->SetPosition(10.0f, 4.0f);
            auto* level = new KyEntity();
            auto* finder = new KyEntityTest::RecordingComponent("level", 0);
            finder->m_onMessage = [this](KyEntityMessage& m) {
                if (m.GetId() != KyHash::Compute("FindEntityByLevelEntityName"))
                    return int32_t(kMsgResultNotHandled);
                // Another name still counts as handled but gets no entity, so the spawner has to
                // ask for exactly this one.
                if (std::string(m.GetArgument<const char*>()) == "knitspawn")
                    m.SetResult<KyEntity*>(m_spawn);
                return int32_t(kMsgResultHandled);
            };
            level->AddComponent(finder);
            Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
        }
        for (int i = 0; i < players; ++i)
        {
            auto* player = new KyEntity();
            auto* notes = new KyEntityTest::RecordingComponent("notes", 0);
            // The index is captured by value, so each character keeps its own number and writes
            // notes such as "wait0" and "go0". Their order in the shared list is the order in
            // which the messages were sent.
            notes->m_onMessage = [this, i](KyEntityMessage& m) {
                if (m.GetId() == KyHash::Compute("RequestPostFailSpawn"))
                    m_told.push_back("wait" + std::to_string(i));
                if (m.GetId() == KyHash::Compute("RequestSpawnAnim"))
                    m_told.push_back("go" + std::to_string(i));
                return int32_t(kMsgResultHandled);
            };
            player->AddComponent(notes);
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
            // Fixes the slot explicitly, which makes the numbers in the notes the same as the
            // slots that the spawner walks through.
            KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), i);
            m_players.push_back(player);
        }
        m_owner = new KyEntity();
        m_spawner = new KyKnitSpawnerComponent();
        m_owner->AddComponent(m_spawner);
        m_owner->InitializeComponents();
    }
    void Start()
    {
        KyEntityMessage start(KyHash("RequestStartPostFailSpawn"));
        Mgr()->SendMsgToSubscribers(start);
    }
    void Tick(float dt)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }
    KyEntity* m_spawn = nullptr;
    KyEntity* m_owner = nullptr;
    KyKnitSpawnerComponent* m_spawner = nullptr;
    std::vector<KyEntity*> m_players;
    std::vector<std::string> m_told;
};

TEST_F(KnitSpawnerTest, CharactersLineUpAndAreReleasedAtTheDelays)
{
    World(4, true);
    EXPECT_FALSE(m_spawner->IsActive());
    EXPECT_FLOAT_EQ(m_spawner->GetBornTime(), -1.0f) << "no alien clip loaded";
    // The list holds two delays for four characters: slot 0 waits 0.5, slot 1 waits 1.0, and slots
    // 2 and 3 use the last value again.
    m_spawner->SetDelays({0.5f, 1.0f});
    Start();
    EXPECT_TRUE(m_spawner->IsActive());
    // One step of 0.2 per slot, starting at -0.4. With the spawn point at x = 10 the characters
    // stand at 9.6, 9.8, 10.0 and 10.2.
    const float offsets[] = {-0.4f, -0.2f, 0.0f, 0.2f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(m_players[size_t(i)]->GetPosition().x, 10.0f + offsets[i], 1e-5f);
        EXPECT_FLOAT_EQ(m_players[size_t(i)]->GetPosition().y, 4.0f);
    }
    EXPECT_EQ(m_told, (std::vector<std::string>{"wait0", "wait1", "wait2", "wait3"}));
    // The waiting notes are cleared so that the lists below hold releases only.
    m_told.clear();

    Tick(0.25f);
    EXPECT_TRUE(m_told.empty());
    Tick(0.25f);  // first delay
    Tick(1.0f);   // second
    Tick(0.75f);  // the last delay repeats
    // The 0.75 is less than slot 2's delay of 1.0 and leaves 0.25, so just two characters have
    // been released so far.
    EXPECT_EQ(m_told, (std::vector<std::string>{"go0", "go1"}));
    Tick(0.25f);
    EXPECT_EQ(m_spawner->GetCurrentSlot(), 3) << m_spawner->GetDelayTimer();
    // Releasing slot 2 moved on to slot 3 and loaded the repeated delay of 1.0 again.
    EXPECT_FLOAT_EQ(m_spawner->GetDelayTimer(), 1.0f);
    Tick(1.0f);
    EXPECT_EQ(m_told, (std::vector<std::string>{"go0", "go1", "go2", "go3"}));
    // -1 means that no slot is waiting. After the last release the finish timer takes over.
    EXPECT_EQ(m_spawner->GetCurrentSlot(), -1);
    EXPECT_FLOAT_EQ(m_spawner->GetFinishTimer(), 3.5f) << "2.5 s without a born clip, plus 1 s";
}

TEST_F(KnitSpawnerTest, WithoutDelaysTheFallbackStillReleasesEveryone)
{
    World(2, true);
    m_spawner->SetDelays({});
    Start();
    // An empty list gives each slot a wait of 0.1 seconds instead of leaving the characters
    // waiting for ever.
    EXPECT_FLOAT_EQ(m_spawner->GetDelayTimer(), 0.1f);
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_EQ(m_told, (std::vector<std::string>{"wait0", "wait1", "go0", "go1"}));
    // Slot 1 stands at 10 - 0.2 = 9.8, just as with four players: the place depends on the slot,
    // not on how many take part.
    EXPECT_NEAR(m_players[1]->GetPosition().x, 9.8f, 1e-5f);
}

TEST_F(KnitSpawnerTest, MissingSpawnPointAndGoneSlots)
{
    World(3, false);
    m_spawner->SetDelays({0.5f});
    Start();
    EXPECT_TRUE(m_spawner->IsActive()) << "the blobs are shown anyway";
    // Without a spawn point no slot is started, so the characters are neither moved nor told to
    // wait, and ticking releases nobody.
    EXPECT_EQ(m_spawner->GetCurrentSlot(), -1);
    Tick(1.0f);
    EXPECT_TRUE(m_told.empty());

    // With a spawn point, a slot whose character is gone is skipped.
    m_spawn = new KyEntity();
    auto* level = new KyEntity();
    auto* finder = new KyEntityTest::RecordingComponent("level", 0);
    // Added after the first start, which shows that the spawn point is searched for again on the
    // next start and not just once at initialisation.
    finder->m_onMessage = [this](KyEntityMessage& m) {
        m.SetResult<KyEntity*>(m_spawn);
        return int32_t(kMsgResultHandled);
    };
    level->AddComponent(finder);
    Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
    m_players[1]->Destroy();
    // Ends the frame so that the destroyed character is really gone before the slots are walked.
    EndFrame();
    Start();
    Tick(0.5f);
    Tick(0.5f);
    // Two ticks of 0.5 release slots 0 and 2. The empty slot is passed over when waiting and when
    // releasing, and uses up no delay of its own.
    EXPECT_EQ(m_told, (std::vector<std::string>{"wait0", "wait2", "go0", "go2"}));
}

// One shop kid at the origin, which is also where the desk is for the side test. Tests either tick
// the component directly or send it messages through the manager.
class ShopKidTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_entity = new KyEntity();
        m_kid = new KyShopKidComponent();
        m_entity->AddComponent(m_kid);
        m_entity->InitializeComponents();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        EntityFixture::TearDown();
    }
    void Player(float x)
    {
        auto* player = new KyEntity();
        player->SetPosition(x, 0.0f);
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    }
    int32_t Inform(const char* name)
    {
        // Braces again, as round brackets would turn this into a function declaration.
        KyEntityMessage message{KyHash(name)};
        return Mgr()->SendMsg(m_entity->GetHandle(), message);
    }
    KyEntity* m_entity = nullptr;
    KyShopKidComponent* m_kid = nullptr;
};

TEST_F(ShopKidTest, GreetsAfterASecondAndReactsOnlyWhileIdle)
{
    EXPECT_STREQ(m_kid->GetStateName(), "StateEnter");
    m_kid->Tick(0.5f);
    // Two halves add up to exactly 1.0, which is not above the limit. The next 0.1 goes past it.
    m_kid->Tick(0.5f);
    EXPECT_STREQ(m_kid->GetStateName(), "StateEnter") << "a full second is not above one";
    m_kid->Tick(0.1f);
    // A tick of zero length adds no time; it lets the requested state take over before its name is
    // read.
    m_kid->Tick(0.0f);
    EXPECT_STREQ(m_kid->GetStateName(), "StateHello");
    // Handled means only that the message is known. The return code doesn't tell whether the kid
    // reacts to it.
    EXPECT_EQ(Inform("InformShopItemPurchase"), kMsgResultHandled);
    m_kid->Tick(0.0f);
    EXPECT_STREQ(m_kid->GetStateName(), "StateHello") << "a purchase during the greeting is dropped";

    // Goes straight to idle and then runs an empty tick, because the kid must really be idle
    // before it accepts a purchase.
    m_kid->ChangeState(KyShopKidComponent::kStateIdle);
    m_kid->Tick(0.0f);
    EXPECT_EQ(Inform("InformShopRerollPurchase"), kMsgResultHandled);
    m_kid->Tick(0.0f);
    EXPECT_STREQ(m_kid->GetStateName(), "StateReroll");
    m_kid->ChangeState(KyShopKidComponent::kStateIdle);
    m_kid->Tick(0.0f);
    // Restocking has no state of its own and ends in the purchase state, unlike a reroll.
    Inform("InformShopRestockPurchase");
    m_kid->Tick(0.0f);
    EXPECT_STREQ(m_kid->GetStateName(), "StatePurchase");
    EXPECT_EQ(Inform("LevelStart"), kMsgResultHandled);
    EXPECT_EQ(Inform("SomethingElse"), kMsgResultNotHandled);
}

// The result is the sign of right minus left. One on the left gives -1, one on each side 0, two
// against one 1, and two against two 0 again. Distance plays no part: -3 weighs as much as -1.
TEST_F(ShopKidTest, PlayerSideCountsCharactersEitherSideOfTheDesk)
{
    EXPECT_EQ(m_kid->GetPlayerSide(), 0) << "nobody";
    Player(-3.0f);
    EXPECT_EQ(m_kid->GetPlayerSide(), -1);
    Player(2.0f);
    EXPECT_EQ(m_kid->GetPlayerSide(), 0);
    Player(0.0f);  // at the desk counts as right
    EXPECT_EQ(m_kid->GetPlayerSide(), 1);
    Player(-1.0f);
    EXPECT_EQ(m_kid->GetPlayerSide(), 0) << "two and two";
}

// Builds a remover that waits for an entity called "Truck". The steps are kept apart so a test can
// see which one does the removal: enabling, an arrival, and then a tick.
class TriggerToRemoveTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_entity = new KyEntity();
        m_remover = new KyTriggerToRemoveComponent();
        tinyxml2::XMLDocument document;
        EXPECT_TRUE(m_remover->ReadXml(
            KnitParse(document, "<triggertoremovecomponent><entityname>Truck</entityname></triggertoremovecomponent>")));
        m_entity->AddComponent(m_remover);
        m_entity->InitializeComponents();
        m_handle = m_entity->GetHandle();
    }
    // Makes a new entity for each arrival. The remover's own entity is both the receiver of the
    // message and the trigger that was entered.
    int32_t Arrive(const char* name)
    {
        auto* other = new KyEntity();
        other->SetName(name);
        return KyTriggerMessage::Send(m_handle, m_handle, other->GetHandle(), KyTriggerMessage::kFlagEntered);
    }
    void Tick(bool covered = false)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(0.1f);
        // True stands for a game that is covered, for example to check that the removal waits.
        tick.SetResult(covered);
        Mgr()->SendMsgToSubscribers(tick);
    }
    bool Alive() const
    {
        // Goes through the handle, because m_entity may point to freed memory once the removal has
        // happened.
        KyEntity* entity = m_handle.Get();
        return entity != nullptr && entity->IsAlive();
    }
    void Enable(bool on)
    {
        KyEntityMessage enable(KyHash("EnableTriggerToRemoveCheck"));
        enable.SetArgument(on);
        EXPECT_EQ(Mgr()->SendMsg(m_handle, enable), kMsgResultHandled);
    }
    KyEntity* m_entity = nullptr;
    KyTriggerToRemoveComponent* m_remover = nullptr;
    KyEntityHandle m_handle;
};

TEST_F(TriggerToRemoveTest, OnlyTheExactNameRemovesAndOnlyOnceEnabled)
{
    // An arrival before enabling is not stored: the tick after it removes nothing, and enabling
    // later doesn't bring it back.
    EXPECT_EQ(Arrive("Truck"), kMsgResultNotHandled) << "never enabled";
    Tick();
    EXPECT_TRUE(Alive());
    Enable(true);
    // Once enabled, any of these arrivals is reported as handled, so the return code can't tell a
    // match from a miss. Only the entity's survival after the tick can.
    EXPECT_EQ(Arrive("truck"), kMsgResultHandled);
    EXPECT_EQ(Arrive("Truck2"), kMsgResultHandled);
    Tick();
    EXPECT_TRUE(Alive()) << "the name differs in case or length";
    EXPECT_EQ(Arrive("Truck"), kMsgResultHandled);
    // The match is only remembered here; the entity is still there until a tick.
    EXPECT_TRUE(m_remover->IsTriggered());
    // A covered tick puts the removal off without forgetting it. The next open tick removes the
    // entity with no second arrival.
    Tick(true);
    EXPECT_TRUE(Alive()) << "not while the game is covered";
    Tick();
    EXPECT_FALSE(Alive());
}

class TimedSoundTest : public KyEntityTest::EntityFixture
{
protected:
    // Reads the entry "dashsound" of the component XML into a default entry
    // (or the given starting values).
    bool Read(const char* xml, KyTimedSoundEntry& entry)
    {
        // The entry is filled before the local document dies, so the values in it must not depend
        // on the document's text.
        tinyxml2::XMLDocument document;
        return KySerialize::FromXML(KnitParse(document, xml), "dashsound", entry);
    }
    // A running total for the test, not the number since the last read.
    int Errors() const { return m_log.Count("Failed to find tag sound"); }
};

TEST_F(TimedSoundTest, ValuesAndDefaults)
{
    // Each row gives the XML and the entry expected from it. Reading needs a sound with text: with
    // an empty one the time of 3 is not even looked at. A number that can't be read or is empty
    // keeps its default, a priority of 2.5 is cut to 2, and the first of two times wins. Element
    // names must match in case.
    struct Case
    {
        const char* xml;
        bool ok;
        const char* sound;
        float time, chance;
        uint32_t priority;
    } cases[] = {
        {"<m><dashsound><sound>sb_dash</sound></dashsound></m>", true, "sb_dash", 0.0f, 1.0f, 0},
        {"<m><dashsound><priority>2.5</priority><chance>0.25</chance><time>1.5</time><sound>a</sound></dashsound></m>",
         true, "a", 1.5f, 0.25f, 2},
        {"<m><dashsound><sound>a</sound><time>soon</time><chance/></dashsound></m>", true, "a", 0.0f, 1.0f, 0},
        {"<m><dashsound><sound>a</sound><time>2</time><time>9</time></dashsound></m>", true, "a", 2.0f, 1.0f, 0},
        {"<m><dashsound><sound/><time>3</time></dashsound></m>", false, "", 0.0f, 1.0f, 0},
        {"<m><painsound><sound>a</sound></painsound></m>", false, "", 0.0f, 1.0f, 0},
        {"<m><DashSound><sound>a</sound></DashSound></m>", false, "", 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        // A new entry for each row, so that a value left over from the row before can't hide a
        // missing default.
        KyTimedSoundEntry entry;
        EXPECT_EQ(Read(c.xml, entry), c.ok);
        EXPECT_STREQ(entry.sound.CStr(), c.sound);
        EXPECT_FLOAT_EQ(entry.time, c.time);
        EXPECT_FLOAT_EQ(entry.chance, c.chance);
        EXPECT_EQ(entry.priority, c.priority);
    }
    // This also covers the row with an empty sound element: it fails, but quietly. Only a sound
    // element that can't be found is logged.
    EXPECT_EQ(Errors(), 0) << "a missing entry element logs nothing";
    KyTimedSoundEntry none;
    // A missing parent element is a plain failure too, so callers may pass on the result of a
    // failed search.
    EXPECT_FALSE(KySerialize::FromXML(nullptr, "dashsound", none));
}

TEST_F(TimedSoundTest, AMissingOrMiscasedSoundLogsOnceAndKeepsTheEntry)
{
    // The second text has a sound element in the wrong case, which counts as missing exactly like
    // the first.
    for (const char* xml : {"<m><dashsound><time>4</time></dashsound></m>",
                            "<m><dashsound><Sound>a</Sound><time>4</time></dashsound></m>"})
    {
        KyTimedSoundEntry entry;
        entry.sound = "kept";
        // The total grows with each pass, so the check compares with the count from just before
        // the read.
        const int before = Errors();
        EXPECT_FALSE(Read(xml, entry));
        EXPECT_EQ(Errors(), before + 1);
        EXPECT_STREQ(entry.sound.CStr(), "kept");
        EXPECT_FLOAT_EQ(entry.time, 0.0f) << "nothing else is read";
    }
}

// An alien whose graphic "alien" holds the antenna roots "ant1" and "ant2".
class AntennaTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        m_clips.Sprite(1, 1);
        m_clips.Sprite(4, 1);
        // Places the two small sprites in the parent clip under the names the antenna looks for.
        // They are 20 apart in x, so that a swap of left and right can be seen.
        m_clips.Sprite(2, 1, {{1, "ant1", 10.0f, -20.0f}, {4, "ant2", 30.0f, -20.0f}});
        m_clips.Export("alien", 2);
    }
    void TearDown() override
    {
        // The alien's clip instance goes before the clips it was made from.
        if (m_entity != nullptr)
            m_entity->Destroy();
        // Ends the frame so that the alien is released while the component types and the clips
        // still exist.
        EndFrame();
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    KyDuvevAntennaComponent* Make(const char* xml)
    {
        m_entity = new KyEntity();
        auto* graphic = new KyGraphicComponent();
        graphic->SetGraphicName("alien");
        m_entity->AddComponent(graphic);
        auto* antenna = new KyDuvevAntennaComponent();
        tinyxml2::XMLDocument document;
        EXPECT_TRUE(antenna->ReadXml(KnitParse(document, xml)));
        m_entity->AddComponent(antenna);
        m_entity->InitializeComponents();
        graphic->CreateGraphic();
        // Borrowed from the graphic component, so it is good only while the alien lives. The clip
        // is fetched after CreateGraphic, and Root depends on it.
        m_clip = graphic->GetClip();
        return antenna;
    }
    // One game frame in two steps: Tick gives the antenna its frame time, and "PostTick" then
    // moves it. With a dt of 0 the first step is left out, so whatever frame time was stored
    // before stays in force.
    void Frame(KyDuvevAntennaComponent* antenna, float dt)
    {
        if (dt > 0.0f)
            antenna->Tick(dt);
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }
    KyMovieClipRef Root(const char* name) { return m_clip->FindDescendantByName(name); }
    KyClipTestBuilder m_clips;
    KyEntity* m_entity = nullptr;
    KyMovieClipObject* m_clip = nullptr;
};

TEST_F(AntennaTest, DefaultsFollowTheRestPoseUnstretched)
{
    KyDuvevAntennaComponent* antenna = Make("<alienantenna/>");
    ASSERT_NE(m_clip, nullptr);
    ASSERT_TRUE(Root("ant1").IsValid());
    EXPECT_FLOAT_EQ(antenna->GetMinScale(), 1.0f);
    EXPECT_FLOAT_EQ(antenna->GetStiffness(), 1.0f);
    Frame(antenna, 1.0f / 60.0f);
    // The antenna lengths are given in pixels and the states are in world units, so the expected
    // tips are converted with this factor.
    const float px = KyEngine::GetPixelToWorld();
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const KyDuvevAntennaComponent::AntennaState& state = antenna->GetState(i);
        Math::KyVector3 root;
        Root(i == 0 ? "ant1" : "ant2").GetWorldPosition(root);
        EXPECT_NEAR(state.rootX, root.x, 1e-4f);
        EXPECT_NEAR(state.rootY, root.y, 1e-4f);
        // Straight up (the -y of the clip's space) by 60 and 54 pixels.
        EXPECT_NEAR(state.tipX, state.rootX, 1e-4f);
        EXPECT_NEAR(state.tipY - state.rootY, -(i == 0 ? 60.0f : 54.0f) * px, 1e-4f);
        // Clip scales are percentages, so 100 means the antenna is drawn at its normal length.
        EXPECT_NEAR(Root(i == 0 ? "ant1" : "ant2").GetScaleY(), 100.0f, 0.01f);
    }
}

TEST_F(AntennaTest, NothingMovesWithoutAFrameTimeOrWhileDisabledAndTurningSwapsClips)
{
    KyDuvevAntennaComponent* antenna = Make("<alienantenna><stiffness>0.5</stiffness></alienantenna>");
    Frame(antenna, 0.0f);  // "PostTick" without Tick: a paused game
    // No frame time has been stored yet, so the state still has its starting zeros. That makes
    // zero a usable sign of "not moved" in the checks that follow.
    EXPECT_FLOAT_EQ(antenna->GetState(0).tipY, 0.0f);
    EXPECT_FLOAT_EQ(antenna->GetState(0).rootX, 0.0f);
    KyEntityMessage off(KyHash("EnableAntennaPhysics"));
    off.SetArgument(false);
    EXPECT_EQ(m_entity->HandleMessage(off), kMsgResultHandled);
    // Stores a frame time of 0.1 while the physics is off. The following "PostTick" must leave it
    // unused.
    antenna->Tick(0.1f);
    Frame(antenna, 0.0f);
    EXPECT_FLOAT_EQ(antenna->GetState(0).rootX, 0.0f) << "frozen";
    off.SetArgument(true);
    m_entity->HandleMessage(off);
    Frame(antenna, 0.0f);  // the stored frame time is still there
    Math::KyVector3 ant1;
    Math::KyVector3 ant2;
    Root("ant1").GetWorldPosition(ant1);
    Root("ant2").GetWorldPosition(ant2);
    EXPECT_NEAR(antenna->GetState(0).rootX, ant1.x, 1e-4f);

    // A negative x scale turns the alien round. State 0 then takes its root from "ant2" and state
    // 1 from "ant1".
    m_entity->SetScale(-1.0f, 1.0f);
    Frame(antenna, 0.1f);
    // Read again because turning has moved both clips in the world; the earlier values belong to
    // the old pose.
    Root("ant1").GetWorldPosition(ant1);
    Root("ant2").GetWorldPosition(ant2);
    EXPECT_NEAR(antenna->GetState(0).rootX, ant2.x, 1e-4f) << "state 0 drives the mirrored clip";
    EXPECT_NEAR(antenna->GetState(1).rootX, ant1.x, 1e-4f);
}

TEST_F(AntennaTest, StretchIsClampedToTheScales)
{
    KyDuvevAntennaComponent* antenna = Make("<alienantenna><minscale>80</minscale><maxscale>120</maxscale>"
                                            "<damping>0.5</damping><drag>2</drag></alienantenna>");
    // The XML gives the scales as percentages and the component keeps factors: 80 becomes 0.8 and
    // 120 becomes 1.2. Damping and drag are taken as they are.
    EXPECT_FLOAT_EQ(antenna->GetMinScale(), 0.8f);
    EXPECT_FLOAT_EQ(antenna->GetMaxScale(), 1.2f);
    EXPECT_FLOAT_EQ(antenna->GetDamping(), 0.5f);
    EXPECT_FLOAT_EQ(antenna->GetDrag(), 2.0f);
    // Each row holds the two inputs and the expected stretch. 1.5 is held at 1.2, 0.5 is raised to
    // 0.8, and 1.1 lies between the limits and passes. A second input of zero gives the upper
    // limit.
    const float cases[][3] = {{1.5f, 1.0f, 1.2f}, {0.5f, 1.0f, 0.8f}, {1.1f, 1.0f, 1.1f}, {1.0f, 0.0f, 1.2f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(antenna->ClampStretch(c[0], c[1]), c[2]);
    // Settings read from XML must survive cloning. The copy belongs to no entity, so the test
    // deletes it.
    KyComponentBase* copy = KyDuvevAntennaComponent::Clone(antenna);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(static_cast<KyDuvevAntennaComponent*>(copy)->GetMaxScale(), 1.2f);
    EXPECT_FLOAT_EQ(static_cast<KyDuvevAntennaComponent*>(copy)->GetDrag(), 2.0f);
    delete copy;
}

class KnitXmlTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
};

TEST_F(KnitXmlTest, AnEntityOfEveryTypeComesFromXmlAndBadNumbersKeepTheirDefaults)
{
    tinyxml2::XMLDocument document;
    // The serial numbers run from 1 to 8 in the same order as the list of type names below, and
    // the loop relies on that. Most numbers are unreadable on purpose, next to good values that
    // must still be read.
    const char xml[] = "<entity name='All'>"
                       "<childcollision serial='1'><offset><x>oops</x></offset><startactive>maybe</startactive>"
                       "</childcollision>"
                       "<cinematiccatalyst serial='2'><speed>fast</speed><zoomalign>2.5</zoomalign></cinematiccatalyst>"
                       "<enemyguideexist serial='3'><enemyguidegroup>g</enemyguidegroup></enemyguideexist>"
                       "<checkpointpickupreceiver serial='4'><initialdisablereceivetime>x</initialdisablereceivetime>"
                       "</checkpointpickupreceiver>"
                       "<knitspawner serial='5'/>"
                       "<shopkid serial='6'/>"
                       "<triggertoremovecomponent serial='7'><entityname>Van</entityname></triggertoremovecomponent>"
                       "<alienantenna serial='8'><minscale>big</minscale><stiffness>0.25</stiffness></alienantenna>"
                       "</entity>";
    KySmartPointer<KyEntity> entity(new KyEntity());
    ASSERT_TRUE(entity->ReadXml(KnitParse(document, xml)));
    const char* const types[] = {"childcollision", "cinematiccatalyst", "enemyguideexist",
                                 "checkpointpickupreceiver", "knitspawner", "shopkid",
                                 "triggertoremovecomponent", "alienantenna"};
    // The exact count comes first: it shows that no element was dropped or read twice before the
    // components are fetched by serial.
    ASSERT_EQ(entity->GetComponents().size(), std::size(types));
    for (size_t i = 0; i < std::size(types); ++i)
        EXPECT_STREQ(entity->GetComponentBySerial(uint32_t(i + 1))->GetTypeName(), types[i]);
    // "maybe" is not a truth value, so the flag keeps its default of false.
    EXPECT_FALSE(entity->GetComponent<KyChildCollisionComponent>()->IsStartActive());
    const auto* catalyst = entity->GetComponent<KyCinematicCatalystComponent>();
    // The getters give the stored values, not the ones sent to the camera. An unreadable speed
    // stays 0 and turns into 8 only when a request is built, and the alignment of 2.5 is not yet
    // limited to 1.
    EXPECT_FLOAT_EQ(catalyst->GetSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(catalyst->GetZoomAlign(), 2.5f);
    EXPECT_FLOAT_EQ(entity->GetComponent<KyCheckpointPickupReceiverComponent>()->GetInitialDisableReceiveTime(),
                    0.0f);
    EXPECT_STREQ(entity->GetComponent<KyTriggerToRemoveComponent>()->GetEntityName().CStr(), "Van");
    const auto* antenna = entity->GetComponent<KyDuvevAntennaComponent>();
    // One bad number doesn't spoil the rest: the scale keeps its default of 1 while the stiffness
    // from the same element is read as 0.25.
    EXPECT_FLOAT_EQ(antenna->GetMinScale(), 1.0f);
    EXPECT_FLOAT_EQ(antenna->GetStiffness(), 0.25f);
    EXPECT_EQ(entity->GetComponent<KyEnemyGuideExistComponent>()->GetGuideGroup(), KyHash("g"));
    // Destroyed and released within the frame while the smart pointer still holds the entity, so
    // its components are shut down before the fixture goes.
    entity->Destroy();
    EndFrame();
}
}  // namespace
