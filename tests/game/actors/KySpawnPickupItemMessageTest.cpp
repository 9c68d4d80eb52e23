/*
 * Follows pickup and spawn requests from the sending call to their effect. Deferred spawns wait in
 * a queue until Process creates the entities and offers each to its requester, while pickup
 * requests are posted and arrive when posted messages are processed. Pickup data is queried and
 * replaced by message, and surplus faux aliens are told to flee by their distance from the camera.
 * The fixture supplies the user manager that decides between host and client; the scripted answers
 * stand for the receiving components.
 */
#include "game/actors/KySpawnPickupItemMessage.h"

#include <gtest/gtest.h>

#include "engine/entity/KyEntity.h"
#include "game/actors/KyFauxDuvevMessage.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameUserManagerBase.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"
#include "tests/game/actors/KyFakeGameplayQueries.h"

using namespace KyCatalogueTest;

namespace
{
// Records what the queue created; plain entities stand for the templates.
std::vector<std::string> g_created;

KyEntity* CreatePlain(const float* position, int32_t depth, const char* templateName, int32_t layer, bool ephemeral,
                      bool replicate, const KyAnyValue& userData)
{
    // The user data may be empty or of another type; the cast then gives null and the record shows
    // -1.
    const int* tag = userData.Cast<int>();
    g_created.push_back(Join(templateName, position[0], position[1], depth, layer, ephemeral, replicate,
                             tag != nullptr ? *tag : -1));
    KyEntity* entity = new KyEntity();
    // The array supplies x and y here, while the depth arrives as its own integer: a request at
    // (1, 2, 5) on layer 3 is recorded as 1,2,5,3.
    entity->SetPosition(position[0], position[1]);
    return entity;
}

class SpawnPickupItemTest : public CatalogueFixture
{
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        g_created.clear();
        // The global points into the fixture, so it is set for each test and cleared again in
        // TearDown before the fixture goes away.
        KyGameServices::Get().m_userManager = &m_users;
    }
    void TearDown() override
    {
        KyGameServices::Get().m_userManager = nullptr;
        CatalogueFixture::TearDown();
    }

    KyGameUserManagerBase m_users;
};
}  // namespace

TEST_F(SpawnPickupItemTest, DeferredSpawnsAreCreatedOnTheHostAndKeptOnlyWhenAdopted)
{
    KyDeferredSpawnQueue queue(&CreatePlain);
    Listen("RequestSpawnEntityDeferred");
    m_answer = [&](KyEntityMessage& message) {
        // The listener plays two roles: it passes spawn requests on to the queue and, as the
        // requester of "adopted", accepts the entity it is offered.
        if (message.GetId() == KyHash::Compute("RequestSpawnEntityDeferred"))
            return queue.HandleRequest(message);
        return int32_t(kMsgResultHandled);  // the listener adopts what it is told about
    };
    KyEntity* refuser = new KyEntity();  // answers nothing: does not adopt
    KyEntity* gone = new KyEntity();
    // Taken while the entity lives; the handle is used for a request and its entity is destroyed
    // before the queue runs.
    const KyEntityHandle goneHandle = gone->GetHandle();

    KyRequestSpawnEntityDeferredMessageDefs::Send("adopted", Math::KyVector3(1.0f, 2.0f, 5.0f), 3, Listener(), true,
                                                  false, KyAnyValue(7));
    KyRequestSpawnEntityDeferredMessageDefs::Send("refused", Math::KyVector3(), 0, refuser->GetHandle(), false, true,
                                                  KyAnyValue());
    KyRequestSpawnEntityDeferredMessageDefs::Send("orphan", Math::KyVector3(), 0, goneHandle, false, false,
                                                  KyAnyValue());
    // Sending only queues: three requests wait and nothing has been created yet.
    EXPECT_EQ(queue.GetPendingCount(), 3u);
    EXPECT_TRUE(g_created.empty());
    gone->Destroy();

    // Drops the three requests recorded so far, so that the single entry checked below is the
    // message sent by Process.
    m_seen.clear();
    // Reads the entity while the message is being handled, which shows that it already exists and
    // has its position when the requester hears of it.
    m_describe = [](KyEntityMessage& m) {
        const KyAnyValue* data = m.GetResult<const KyAnyValue*>();
        const int* tag = data != nullptr ? data->Cast<int>() : nullptr;
        KyEntity* created = m.GetArgument<KyEntityHandle>().Get();
        return Join(created != nullptr ? created->GetPosition().x : -1.0f, tag != nullptr ? *tag : -1);
    };
    queue.Process();
    // All three are created, in the order of the requests, even where the requester refuses or is
    // gone. Adoption is settled after creation.
    EXPECT_EQ(g_created, (std::vector<std::string>{"adopted,1,2,5,3,true,false,7", "refused,0,0,0,0,false,true,-1",
                                                   "orphan,0,0,0,0,false,false,-1"}));
    // One message reached the listener, for its own request; its payload gives x = 1 and the user
    // data 7.
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].id, KyHash::Compute("InformSpawnEntityDeferred"));
    EXPECT_EQ(m_seen[0].payload, "1,7");
    EXPECT_EQ(queue.GetPendingCount(), 0u);

    // Only the adopted entity lives on: the refused and orphaned ones were destroyed.
    EndFrame();
    int living = 0;
    for (int32_t index = 1; index < int32_t(kSlots); ++index)
        if (KyEntityHandle::FromIndex(index).IsValid())
            ++living;
    EXPECT_EQ(living, 3);  // listener, refuser, adopted

    // A client queues nothing and the request is not handled.
    m_users.m_host = false;
    KyRequestSpawnEntityDeferredMessageDefs::Send("client", Math::KyVector3(), 0, Listener(), false, false,
                                                  KyAnyValue());
    queue.Process();
    EXPECT_EQ(g_created.size(), 3u);
}

TEST_F(SpawnPickupItemTest, PickupRequestsArePostedOnlyWithSomethingToHandOut)
{
    const KyStringFixed<64> boost("speedboost");
    KySpawnPickupItemMessage::tLostItemId itemId;
    // Filling in bytes does not make the id valid; the separate flag decides, and it is still
    // unset for the silent rows below.
    itemId.bytes[0] = 9;
    // No coins, no heart, no special loot and no boosts leave nothing to extract. The null handle
    // has nobody to ask, so the query returns false.
    ExpectSilent({
        {"nothing to extract", "SpawnPickupItem.RequestExtractItems",
         [] { KySpawnPickupItemMessage::PostRequestExtractItems(Math::KyVector2(), 0, false, false, {}); }},
        {"invalid lost item", "SpawnPickupItem.RequestSpawnLostItem",
         [&] { KySpawnPickupItemMessage::PostRequestSpawnLostItem(Listener(), Math::KyVector2(), true, itemId); }},
        {"query to the null handle", "PickupItemData.QueryData",
         [] { KyPickupItemData data; EXPECT_FALSE(KyPickupItemDataMessage::QueryData(KyEntityHandle(), &data)); }},
    });

    // The rows below capture the id by reference and so post the one refused above, now valid.
    itemId.valid = true;
    // Posted rows arrive at the end of the frame, with deep copies of their records.
    ExpectRows({
        {"extract with a boost", "SpawnPickupItem.RequestExtractItems",
         [&] {
             std::vector<KyStringFixed<64>> boosts{boost};
             KySpawnPickupItemMessage::PostRequestExtractItems(Math::KyVector2(4.0f, 5.0f), 0, false, false, boosts);
             // Emptied between posting and delivery: the boost still arrives, so the message holds
             // its own copy.
             boosts.clear();
             // Nothing has been delivered up to here, which tells a posted message from one sent
             // at once.
             EXPECT_TRUE(m_seen.empty());
             EndFrame();
         },
         [](KyEntityMessage& m) {
             const auto info = KySpawnPickupItemMessage::GetExtractItemInfo(m);
             return Join(info.position.x, info.mothershipCoinCount, info.heart, info.specialLoot,
                         info.missionBoosts.size(), info.missionBoosts.empty() ? "" : info.missionBoosts[0].CStr());
         },
         "4,0,false,false,1,speedboost"},
        {"extract coins", "SpawnPickupItem.RequestExtractItems",
         [] {
             KySpawnPickupItemMessage::PostRequestExtractItems(Math::KyVector2(), 3, true, false, {});
             // Runs the delivery of posted messages directly, without the rest of the end of a
             // frame.
             KyEntityMgr::GetInstance()->ProcessPostedMsgs();
         },
         [](KyEntityMessage& m) {
             const auto info = KySpawnPickupItemMessage::GetExtractItemInfo(m);
             return Join(info.mothershipCoinCount, info.heart);
         },
         "3,true"},
        {"lost item", "SpawnPickupItem.RequestSpawnLostItem",
         [&] {
             KySpawnPickupItemMessage::PostRequestSpawnLostItem(Listener(), Math::KyVector2(1.0f, 0.0f), true, itemId);
             EndFrame();
         },
         [&](KyEntityMessage& m) {
             const auto* info = KySpawnPickupItemMessage::GetLostItemInfo(m);
             // Both the id bytes and the valid flag have to survive the copy into the posted
             // record.
             return Join(info->player == Listener(), info->special, int(info->itemId.bytes[0]), info->itemId.valid);
         },
         "true,true,9,true"},
        {"destructible", "Destructible.Spawn",
         [] { KyDestructibleMessage::Spawn("crate", Math::KyVector2(2.0f, 3.0f), Math::KyVector2(0.0f, -3.0f)); },
         [](KyEntityMessage& m) {
             // No end of frame is needed in this row: the message is sent directly and its record
             // can be read during the call.
             const auto* info = KyDestructibleMessage::GetSpawnInfo(m);
             return Join(info->destructibleName.CStr(), info->position.x, info->secondVector.y);
         },
         "crate,2,-3"},
    });
}

TEST_F(SpawnPickupItemTest, PickupDataIsAnsweredByCopyAndLeftAloneWithoutAnAnswer)
{
    KyPickupItemData held;
    held.m_event = 2;
    held.m_perfLevel = 40;
    // Stands for a pickup component: a query is answered from the held record, and a message that
    // carries data replaces it.
    m_answer = [&](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("PickupItemData.QueryData"))
            KyPickupItemDataMessage::AnswerData(held, message);
        else if (const KyPickupItemData* data = KyPickupItemDataMessage::GetData(message))
            held = *data;
        return int32_t(kMsgResultHandled);
    };
    KyPickupItemData out;
    KyPickupItemData replacement;
    replacement.m_perfLevel = 7;
    // Order matters: the query reads level 40 before the second row stores 7.
    ExpectRows({
        {"query", "PickupItemData.QueryData", [&] { EXPECT_TRUE(KyPickupItemDataMessage::QueryData(Listener(), &out)); },
         nullptr, ""},
        {"set", "PickupItemData.SetData", [&] { KyPickupItemDataMessage::SetData(Listener(), replacement); }, nullptr, ""},
    });
    // Still 40 although the held record has changed since, so the caller received a copy and not a
    // view of it.
    EXPECT_EQ(out.m_perfLevel, 40u);
    EXPECT_EQ(held.m_perfLevel, 7u);

    // An entity without a pickup component: false, record unchanged.
    KyEntity* plain = new KyEntity();
    KyPickupItemData untouched;
    // A value that no answer here would give, so any write to the record would show.
    untouched.m_perfLevel = 99;
    EXPECT_FALSE(KyPickupItemDataMessage::QueryData(plain->GetHandle(), &untouched));
    EXPECT_EQ(untouched.m_perfLevel, 99u);
}

TEST_F(SpawnPickupItemTest, SurplusFauxAliensFarthestFromTheScreenCentreFlee)
{
    KyFakeGameplayQueries queries;
    KyCameraOrthographic view;  // 0..100: centre 50
    view.SetSize(100.0f, 50.0f);
    view.SetPosition(50.0f, 25.0f);
    KyActiveCameraStub activeCamera;
    activeCamera.Set(&view);
    struct Alien
    {
        float x;
        bool fleeing;
        bool dead;
    };
    // Two aliens must be left out although they are farther from the centre than some that count:
    // the one at 0 already flees, and the one at -40, 90 units away, is dead.
    const std::vector<Alien> layout = {{50.0f, false, false}, {90.0f, false, false}, {0.0f, true, false},
                                       {20.0f, false, false}, {-40.0f, false, true}};
    std::vector<KyEntityHandle> aliens;
    std::vector<std::string> told;
    for (size_t i = 0; i < layout.size(); ++i)
    {
        KyEntity* entity = new KyEntity();
        entity->SetPosition(layout[i].x, 0.0f);
        auto* component = new KyEntityTest::RecordingComponent("alien", 0);
        // Captured by value, as the handler runs long after this loop variable is gone.
        const Alien alien = layout[i];
        component->m_onMessage = [&told, alien](KyEntityMessage& m) {
            // Yes or no is given by the return code: handled means fleeing here and alive in the
            // health query below.
            if (m.GetId() == KyHash::Compute("FauxDuvev.QueryFleeMode"))
                return int32_t(alien.fleeing ? kMsgResultHandled : kMsgResultNotHandled);
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(alien.dead ? kMsgResultNotHandled : kMsgResultHandled);
            // Notes the x of an alien told to flee. Its own fleeing flag stays as it was, so every
            // case below starts from the same three candidates.
            if (m.GetId() == KyHash::Compute("FauxDuvev.SetFleeMode") && m.GetArgument<bool>())
                told.push_back(Join(alien.x));
            return int32_t(kMsgResultHandled);
        };
        entity->AddComponent(component);
        aliens.push_back(entity->GetHandle());
    }

    struct Case
    {
        int32_t keep;
        std::vector<std::string> flee;
    };
    // Living, not fleeing: x 50 (distance 0), 90 (40), 20 (30).
    for (const Case& c : std::vector<Case>{{3, {}}, {5, {}}, {2, {"90"}}, {1, {"90", "20"}}, {0, {"90", "20", "50"}},
                                           {-4, {"90", "20", "50"}}})
    {
        told.clear();
        KyFauxDuvevMessage::FleeFarthestFauxAliens(c.keep, aliens);
        EXPECT_EQ(told, c.flee) << "keep " << c.keep;
    }

    // Without an active camera there is no centre to measure from, and nobody is told to flee even
    // with none to keep.
    activeCamera.Set(nullptr);
    told.clear();
    KyFauxDuvevMessage::FleeFarthestFauxAliens(0, aliens);
    EXPECT_TRUE(told.empty());
}
