// The decal utility: receiver registry and grid, request handling, the decal
// ring, depth and material choice, edge fitting and gore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "game/data/KyDecalLibrary.h"
#include "game/level/KyAttachToCameraComponent.h"
#include "game/level/KyDecalReceiverComponent.h"
#include "game/level/KyDecalUtilityComponent.h"
#include "game/level/KyDecalUtilityComponent_local.h"
#include "game/level/KyLevelRange.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
constexpr KyLevelRange kDecalTestRange{0.0f, 320.0f, 320.0f, 0.0f, 80.0f};

class DecalUtilityTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_clips.Init();
        m_clips.Shape(10, 4.0f, 4.0f);
        m_clips.Sprite(1, 2, {{10, "", -2.0f, -2.0f}});
        m_clips.Export("splat", 1);
        m_utilEntity = new KyEntity();
        m_util = new KyDecalUtilityComponent();
        m_utilEntity->AddComponent(m_util);
        m_utilEntity->InitializeComponents();
    }
    void TearDown() override
    {
        for (KyEntity* entity : m_entities)
            entity->Destroy();
        m_utilEntity->Destroy();
        EndFrame();
        KyEntityMgr::DestroyInstance();
        m_clips.Shutdown();
    }
    void AddTemplate(const char* id, const char* type, float cooldown,
                     const std::vector<std::pair<const char*, int32_t>>& materials, uint8_t flags = 0x05)
    {
        KyDecalTemplate decal;
        decal.id = id;
        decal.receiverType = type;
        decal.coolDown = cooldown;
        for (const auto& [name, z] : materials)
        {
            KyDecalMaterial material;
            material.material = KyHash::Compute(name);
            material.clip = "splat";
            material.depthOffset = z;
            material.flags = flags;
            decal.materials.push_back(material);
        }
        m_library.AddTemplate(decal);
    }
    KyDecalReceiverComponent* AddReceiver(float x, float y, float width, float height, const char* material = "",
                                          int32_t z = 0, uint8_t edges = 0, bool withOther = true)
    {
        auto* entity = new KyEntity();
        entity->SetPosition(x, y);
        auto* receiver = new KyDecalReceiverComponent();
        receiver->SetRect(width, height, 0.0f, 0.0f, 0.0f);
        receiver->SetReceiverType("wall");
        receiver->SetMaterial(material);
        receiver->SetZ(z, true);
        receiver->SetEdgeMask(edges);
        entity->AddComponent(receiver);
        if (withOther)
            entity->AddComponent(new KyAttachToCameraComponent());  // any component that is not a receiver
        entity->InitializeComponents();
        m_entities.push_back(entity);
        return receiver;
    }
    void Ready()
    {
        if (m_library.GetCount() == 0)
            AddTemplate("blood", "wall", 0.0f, {{"", 0}});
        m_util->BuildTemplates(&m_library);
        m_util->HandleSectionEntitiesCreated(&kDecalTestRange);
    }
    bool Create(float left, float top, float right, float bottom, const char* id = "blood", bool gore = false)
    {
        KyDecalMessageDefs::MessageData data;
        data.area = {left, top, right, bottom, true};
        data.decalName = id;
        data.flag = gore;
        return m_util->HandleCreateDecalMessage(data);
    }

    KyClipTestBuilder m_clips;
    KyDecalLibrary m_library;
    KyEntity* m_utilEntity = nullptr;
    KyDecalUtilityComponent* m_util = nullptr;
    std::vector<KyEntity*> m_entities;
};

TEST_F(DecalUtilityTest, ReceiversRegisterIntoTheGridAndLeaveItClean)
{
    KyDecalReceiverComponent* a = AddReceiver(15.0f, 15.0f, 10.0f, 10.0f);
    AddReceiver(100.0f, 50.0f, 4.0f, 4.0f);
    EXPECT_EQ(m_util->GetReceiverCount(), 2u);
    EXPECT_FALSE(m_util->IsGridBuilt());
    Ready();
    ASSERT_TRUE(m_util->IsGridBuilt());
    // Receiver a covers x 10..20, y 10..20: columns 1-2, rows 1-2.
    EXPECT_EQ(m_util->GetGridCellSize(1 + 1 * 32), 1u);
    EXPECT_EQ(m_util->GetGridCellSize(2 + 2 * 32), 1u);
    EXPECT_EQ(m_util->GetGridCellSize(3 + 1 * 32), 0u);
    EXPECT_EQ(m_util->GetGridCellSize(10 + 4 * 32), 1u);
    // Unregistering the first record shifts the second: the grid must follow.
    m_util->UnregisterReceiver(a);
    EXPECT_EQ(m_util->GetGridCellSize(1 + 1 * 32), 0u);
    EXPECT_EQ(m_util->GetGridCellSize(10 + 4 * 32), 1u);
    EXPECT_TRUE(Create(100.0f, 50.0f, 100.0f, 50.0f));

    // A level without width or height builds no grid.
    const KyLevelRange flat{0.0f, 0.0f, 0.0f, 0.0f, 80.0f};
    m_util->HandleSectionEntitiesCreated(&flat);
    EXPECT_FALSE(m_util->IsGridBuilt());
    EXPECT_FALSE(Create(100.0f, 50.0f, 100.0f, 50.0f));
}

TEST_F(DecalUtilityTest, RequestsBecomeDecalsAtTheNextTick)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f, "", 7);
    m_util->HandleSectionEntitiesCreated(&kDecalTestRange);
    EXPECT_FALSE(Create(50.0f, 40.0f, 50.0f, 40.0f)) << "no templates before the level's animations";
    Ready();
    EXPECT_FALSE(Create(50.0f, 40.0f, 50.0f, 40.0f, "nothing"));
    // A single point that misses every receiver gets no nearest-receiver search.
    EXPECT_FALSE(Create(150.0f, 40.0f, 150.0f, 40.0f));
    // An area beside the receiver finds it through the nearest search.
    EXPECT_TRUE(Create(62.0f, 38.0f, 70.0f, 42.0f));
    EXPECT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    EXPECT_EQ(m_util->GetPendingCount(), 2u);
    EXPECT_EQ(m_util->GetDecalCount(), 0);
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetPendingCount(), 0u);
    ASSERT_EQ(m_util->GetDecalCount(), 2);
    KyDisplayNodeObject* decal = m_util->GetDecal(1);
    EXPECT_EQ(decal->GetDepth(), 7);
    EXPECT_FLOAT_EQ(decal->GetPosition().x, 50.0f);
    EXPECT_EQ(decal->GetChildCount(), 1);
    m_util->ClearDecals();
    EXPECT_EQ(m_util->GetDecalCount(), 0);
}

TEST_F(DecalUtilityTest, TheRingEvictsTheOldest)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    KyDisplayNodeObject* first = m_util->GetDecal(0);
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 128);
    EXPECT_EQ(m_util->GetDecal(0), first);
    KyDisplayNodeObject* second = m_util->GetDecal(1);
    KyDisplayNodeObject* twelfth = m_util->GetDecal(11);
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));  // the 129th
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetDecalCount(), 128);
    EXPECT_EQ(m_util->GetDecal(0), second);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetDecal(0), twelfth);  // the next 10 requests evict the 10 oldest

    // The pending list never holds more than the ring could place.
    int accepted = 0;
    for (int i = 0; i < 200; ++i)
        accepted += Create(50.0f, 40.0f, 50.0f, 40.0f) ? 1 : 0;
    EXPECT_EQ(accepted, 128);
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetDecalCount(), 128);
}

TEST_F(DecalUtilityTest, TheBestDepthWinsAndMaterialsNeedAnEntry)
{
    AddTemplate("blood", "wall", 0.0f, {{"metal", 2}, {"stone", 3}});
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f, "metal", 4);
    AddReceiver(52.0f, 40.0f, 20.0f, 20.0f, "stone", 9);
    AddReceiver(54.0f, 40.0f, 20.0f, 20.0f, "metal", 1);
    AddReceiver(200.0f, 40.0f, 20.0f, 20.0f, "wood", 1);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 1);
    EXPECT_EQ(m_util->GetDecal(0)->GetDepth(), 9 + 3);
    // A receiver whose material has no entry is no candidate.
    EXPECT_FALSE(Create(200.0f, 40.0f, 200.0f, 40.0f));
    EXPECT_EQ(m_log.Count("Failed to find valid z for decal receivers"), 1);
}

TEST_F(DecalUtilityTest, CooldownCountsFromTheCreatedDecal)
{
    AddTemplate("blood", "wall", 2.0f, {{"", 0}});
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    EXPECT_FALSE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(2.0f);
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(1.5f);  // created here: the time starts again
    EXPECT_FALSE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.5f);
    EXPECT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
}

TEST_F(DecalUtilityTest, GoreToggleHidesGoreDecalsOnly)
{
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "blood", true));
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f, "blood", false));
    m_util->PostTick(0.016f);
    KyEntityMessage off(KyHash::Compute("Gore.InformChangedGoreEnabled"));
    off.SetArgument<bool>(false);
    EXPECT_EQ(m_util->HandleMessage(off), kMsgResultHandled);
    EXPECT_FALSE(m_util->GetDecal(0)->IsVisible());
    EXPECT_TRUE(m_util->GetDecal(1)->IsVisible());
    m_util->SetGoreEnabled(true);
    EXPECT_TRUE(m_util->GetDecal(0)->IsVisible());
}

TEST_F(DecalUtilityTest, ReceiverOnlyEntitiesAreHidden)
{
    KyDecalReceiverComponent* alone = AddReceiver(50.0f, 40.0f, 20.0f, 20.0f, "", 0, 0, false);
    KyDecalReceiverComponent* shared = AddReceiver(150.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    EXPECT_FALSE(alone->GetEntityHandle().Get()->IsVisible());
    EXPECT_FALSE(alone->GetEntityHandle().Get()->IsActive());
    EXPECT_TRUE(shared->GetEntityHandle().Get()->IsVisible());
}

TEST_F(DecalUtilityTest, EdgedDecalsArePushedInsideOrDropped)
{
    // Receiver 50..70 x 30..50 with its minimum-x edge masked; the 4x4 decal at x 51 crosses it.
    AddReceiver(60.0f, 40.0f, 20.0f, 20.0f, "", 0, KyDecalReceiverComponent::kEdgeMinX);
    // Receiver of 2 x 2 with all edges masked: a 4 x 4 decal can never fit.
    AddReceiver(200.0f, 40.0f, 2.0f, 2.0f, "", 0, 0x0F);
    Ready();
    ASSERT_TRUE(Create(51.0f, 40.0f, 51.0f, 40.0f));
    m_util->PostTick(0.016f);
    ASSERT_EQ(m_util->GetDecalCount(), 1);
    EXPECT_NEAR(m_util->GetDecal(0)->GetPosition().x, 52.0f, 1e-4f);
    ASSERT_TRUE(Create(200.0f, 40.0f, 200.0f, 40.0f));
    m_util->PostTick(0.016f);
    EXPECT_EQ(m_util->GetDecalCount(), 1);
}

TEST_F(DecalUtilityTest, TeleportedReceiversCarryTheirDecals)
{
    KyDecalReceiverComponent* receiver = AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    Ready();
    ASSERT_TRUE(Create(50.0f, 40.0f, 50.0f, 40.0f));
    m_util->PostTick(0.016f);
    const float moved[4] = {80.0f, 45.0f, 50.0f, 40.0f};
    EXPECT_EQ(m_util->HandleReceiverTeleported(receiver, moved), 2);
    EXPECT_FLOAT_EQ(m_util->GetDecal(0)->GetPosition().x, 80.0f);
    EXPECT_FLOAT_EQ(m_util->GetDecal(0)->GetPosition().y, 45.0f);
}
}  // namespace

namespace
{
TEST_F(DecalUtilityTest, MessagesReachTheUtility)
{
    // Receivers announce themselves and withdraw through their entity's life.
    AddReceiver(50.0f, 40.0f, 20.0f, 20.0f);
    KyDecalReceiverComponent* leaving = AddReceiver(150.0f, 40.0f, 20.0f, 20.0f);
    EXPECT_EQ(m_util->GetReceiverCount(), 2u);
    leaving->GetEntityHandle().Get()->Destroy();
    m_entities.pop_back();
    EXPECT_EQ(m_util->GetReceiverCount(), 1u);

    m_util->BuildTemplates(nullptr);  // no game library in this test
    Ready();
    KyDecalMessageDefs::CreateDecal({50.0f, 40.0f, 50.0f, 40.0f, true}, "blood", false);
    EXPECT_EQ(m_util->GetPendingCount(), 1u);
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    tick.SetArgument<float>(0.016f);
    EXPECT_EQ(m_util->HandleMessage(tick), kMsgResultHandled);
    EXPECT_EQ(m_util->GetDecalCount(), 1);
    KyEntityMessage clear(KyHash::Compute("ClearDecals"));
    EXPECT_EQ(m_util->HandleMessage(clear), kMsgResultHandled);
    EXPECT_EQ(m_util->GetDecalCount(), 0);
}
}  // namespace
