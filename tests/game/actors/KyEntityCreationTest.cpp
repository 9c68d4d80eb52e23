#include "game/actors/KyEntityCreation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyEntityCreationData.h"
#include "game/actors/KyGameServices.h"
#include "engine/render/KyLayerManager.h"
#include "game/level/KyPlaceholderLevelComponents.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/online/KyGameUserManagerBase.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// A component with creation data: "size" bytes of its value.
class SnapshotComponent : public KyComponentBase
{
public:
    SnapshotComponent() : KyComponentBase(0) {}
    static const KyTypeRecord* GetStaticType()
    {
        static const KyTypeRecord s_record("SnapshotComponent", KyComponentBase::GetStaticType());
        return &s_record;
    }
    const KyTypeRecord* GetType() const override { return GetStaticType(); }
    const char* GetTypeName() const override { return "snapshot"; }
    bool ReadXml(const tinyxml2::XMLElement* element) override
    {
        if (!KyComponentBase::ReadXml(element))
            return false;
        m_size = element->IntAttribute("size", 1);
        m_value = static_cast<uint8_t>(element->IntAttribute("value", 0));
        return true;
    }
    bool HasCreationData() const override { return true; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override
    {
        m_lastMode = mode;
        for (int i = 0; i < m_size; ++i)
            stream.WriteU8(m_value);
        return true;
    }
    bool FromSnapshot(KyInputStream& stream) override
    {
        m_received = stream.ReadU8();
        return true;
    }
    static KyComponentBase* Create() { return new SnapshotComponent(); }
    static KyComponentBase* Clone(const KyComponentBase* source)
    {
        KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), "snapshot");
        auto* from = static_cast<const SnapshotComponent*>(source);
        auto* to = static_cast<SnapshotComponent*>(copy);
        to->m_size = from->m_size;
        to->m_value = from->m_value;
        return copy;
    }
    int m_size = 1;
    uint8_t m_value = 0;
    int m_lastMode = -1;
    int m_received = -1;
};

class FakeTemplates : public KyEntityTemplateSource
{
public:
    void Add(const char* name, const char* text)
    {
        auto entityTemplate = std::make_unique<KyEntityTemplate>(name);
        entityTemplate->CopyData(text, std::strlen(text));
        m_templates[name] = std::move(entityTemplate);
    }
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        auto it = m_templates.find(name);
        return it != m_templates.end() ? it->second.get() : nullptr;
    }
    std::map<std::string, std::unique_ptr<KyEntityTemplate>> m_templates;
};

class FakeLayers : public KyLayerManager
{
public:
    int32_t GetLayerCount() const override { return 3; }
    bool AddToLayer(int32_t layer, KyDisplayNodeObject* node, int32_t depth) override
    {
        m_added.push_back({layer, node, depth});
        return true;
    }
    struct Added
    {
        int32_t layer;
        KyDisplayNodeObject* node;
        int32_t depth;
    };
    std::vector<Added> m_added;
};

class EntityCreationTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
        KyComponentFactory::RegisterCreateFunction("snapshot", &SnapshotComponent::Create);
        KyComponentFactory::RegisterCloneFunction("snapshot", &SnapshotComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("ephemeral", &KyEphemeralComponent::Create);
        KyComponentFactory::RegisterCloneFunction("ephemeral", &KyEphemeralComponent::Clone);
        m_templates.Add("crate", "<t><entity name='crate'><snapshot serial='4' value='7'/></entity></t>");
        m_templates.Add("big", "<t><entity><snapshot serial='1' size='300'/></entity></t>");
        m_user.m_peerId.value = 42;
        m_users.m_users[0] = &m_user;
        KyGameServices& services = KyGameServices::Get();
        services.m_levelTemplates = &m_templates;
        services.m_layerManager = &m_layers;
        services.m_replicationManager = &m_replication;
        services.m_userManager = &m_users;
    }
    void TearDown() override
    {
        KyGameServices::Get() = KyGameServices();
        KyComponentFactory::Shutdown();
        EntityFixture::TearDown();
    }

    FakeTemplates m_templates;
    FakeLayers m_layers;
    KyGameSessionReplicationManager m_replication;
    KyGameUserManagerBase m_users;
    KyGameUserBase m_user;
    const float m_position[2] = {10.0f, 20.0f};
};
}  // namespace

TEST_F(EntityCreationTest, LocalEntityForTheSessionCarriesItsSnapshot)
{
    KyAnyValue data;
    data.Assign<int>(77);
    KyEntity* entity = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 12, "crate", 2, true, true, data);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetPosition().x, 10.0f);
    EXPECT_EQ(entity->GetDepth(), 12);
    EXPECT_NE(entity->GetComponent<KyEphemeralComponent>(), nullptr);
    ASSERT_EQ(m_layers.m_added.size(), 1u);
    EXPECT_EQ(m_layers.m_added[0].layer, 2);
    EXPECT_EQ(m_layers.m_added[0].depth, 12);
    EXPECT_GE(entity->GetNetworkId(), 5001);
    EXPECT_LE(entity->GetNetworkId(), 10000);

    ASSERT_EQ(m_replication.GetEntries().size(), 1u);
    const auto& entry = m_replication.GetEntries()[0];
    EXPECT_EQ(entry.peer, 42u);
    EXPECT_EQ(entry.handle, entity->GetHandle());
    const KyGenericEntityCreationData* generic = entry.data.GetGeneric();
    ASSERT_NE(generic, nullptr);
    EXPECT_TRUE(generic->templateName.EqualsCString("crate"));
    EXPECT_EQ(generic->GetLayerIndex(), 2);
    EXPECT_TRUE(generic->IsEphemeral());
    // Serial 4, then the component's one byte; written in creation mode.
    EXPECT_EQ(generic->snapshot, (std::vector<uint8_t>{4, 7}));
    EXPECT_EQ(entity->GetComponent<SnapshotComponent>()->m_lastMode, 2);
}

TEST_F(EntityCreationTest, NonHostsAndOversizedSnapshotsSendNoBlock)
{
    m_users.m_host = false;
    ASSERT_NE(KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 0, "crate", 0, false, true, KyAnyValue()),
              nullptr);
    m_users.m_host = true;
    ASSERT_NE(KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 0, "big", 0, false, true, KyAnyValue()),
              nullptr);
    ASSERT_EQ(m_replication.GetEntries().size(), 2u);
    EXPECT_TRUE(m_replication.GetEntries()[0].data.GetGeneric()->snapshot.empty());
    EXPECT_TRUE(m_replication.GetEntries()[1].data.GetGeneric()->snapshot.empty());
    EXPECT_EQ(m_log.Count("more than 255"), 1);
}

TEST_F(EntityCreationTest, MissingPrerequisitesAndTemplatesCreateNothing)
{
    EXPECT_EQ(KyGameEntityUtils::CreateGenericEntityNonNetworked(m_position, 0, "nothing", 0, false), nullptr);
    EXPECT_EQ(m_log.Count("Failed to find entity 'nothing'"), 1);
    EXPECT_EQ(KyGameEntityUtils::CreateGenericEntityNonNetworked(m_position, 0, "crate", 3, false), nullptr);
    KyGameServices::Get().m_replicationManager = nullptr;
    EXPECT_EQ(KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 0, "crate", 0, false, true, KyAnyValue()),
              nullptr);
    EXPECT_TRUE(m_layers.m_added.empty());

    KyEntity* local = KyGameEntityUtils::CreateGenericEntityNonNetworked(m_position, 5, "crate", 1, false);
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(local->GetHandle().HasNetworkId());
    EXPECT_TRUE(m_replication.GetEntries().empty());
}

TEST_F(EntityCreationTest, ReceivedRecordsAreRebuiltOrRefused)
{
    KyGenericEntityCreationData payload;
    payload.templateName = "crate";
    payload.positionX = 3.0f;
    payload.depth = 9;
    payload.SetLayerIndex(1);
    payload.snapshot = {4, 99};
    KyNetPeerId peer{7};
    KyEntity* entity = KyGameEntityUtils::CreateEntityFromCreationData(6000, payload, &peer);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetNetworkId(), 6000);
    EXPECT_EQ(entity->GetComponent<SnapshotComponent>()->m_received, 99);
    EXPECT_EQ(m_layers.m_added.back().layer, 1);
    ASSERT_EQ(m_replication.GetEntries().size(), 1u);
    EXPECT_EQ(m_replication.GetEntries()[0].data.GetGeneric()->snapshot, payload.snapshot);

    struct Case
    {
        const char* name;
        int32_t networkId;
        int32_t layer;
        size_t snapshotSize;
        const char* log;
    };
    const Case cases[] = {
        {"id below the range", 5000, 1, 2, "is not a dynamic entity id"},
        {"id above the range", 10001, 1, 2, "is not a dynamic entity id"},
        {"id taken", 6000, 1, 2, "is taken"},
        {"layer out of range", 6001, 7, 2, "layer 7 does not exist"},
        {"snapshot too long", 6002, 1, 256, "creation snapshot of 256 bytes"},
    };
    const size_t layersBefore = m_layers.m_added.size();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyGenericEntityCreationData bad = payload;
        bad.SetLayerIndex(c.layer);
        bad.snapshot.assign(c.snapshotSize, 4);
        const int logged = m_log.Count(c.log);
        EXPECT_EQ(KyGameEntityUtils::CreateEntityFromCreationData(c.networkId, bad, &peer), nullptr);
        EXPECT_EQ(m_log.Count(c.log), logged + 1);
    }
    EXPECT_EQ(m_layers.m_added.size(), layersBefore);
    EXPECT_EQ(m_replication.GetEntries().size(), 1u);
}

TEST(EntityCreationDataTest, ConstructionAndResetDefaults)
{
    KyEntityCreationData player(kCreationPlayerCharacter);
    ASSERT_NE(player.GetPlayer(), nullptr);
    EXPECT_EQ(player.GetPlayer()->playerIndex, 0);
    player.GetPlayer()->Reset();
    EXPECT_EQ(player.GetPlayer()->playerIndex, -1);
    EXPECT_EQ(player.GetPlayer()->entryAnimation, 5u);

    KyEntityCreationData enemy(kCreationEnemyCharacter);
    EXPECT_EQ(enemy.GetEnemy()->statModifiers[15].id, 0xFFFFFFFFu);
    enemy.GetEnemy()->Reset();
    EXPECT_EQ(enemy.GetEnemy()->vehicleNetworkId, -1);
    EXPECT_EQ(enemy.GetEnemy()->spawnValue2, 5u);

    KyEntityCreationData unknown(9);
    EXPECT_EQ(unknown.GetGeneric(), nullptr);
    EXPECT_EQ(unknown.GetPlayer(), nullptr);

    // Copies are deep: the snapshot block is not shared.
    KyEntityCreationData generic(kCreationGenericEntity);
    generic.GetGeneric()->snapshot = {1, 2, 3};
    generic.GetGeneric()->flags = 0xFD;
    KyEntityCreationData copy = generic;
    copy.GetGeneric()->snapshot[0] = 9;
    EXPECT_EQ(generic.GetGeneric()->snapshot[0], 1);
    EXPECT_EQ(copy.GetGeneric()->GetLayerIndex(), 5);
    EXPECT_TRUE(copy.GetGeneric()->IsEphemeral());
}

namespace
{
// Builds a plain entity for every enemy record it is given.
class FakeCharacters : public KyCharacterManager
{
public:
    KyEntity* CreateEnemyCharacter(const KyEnemyCharacterCreationData& data, uint8_t visibility) override
    {
        m_built.push_back(data.characterName.CStr());
        m_visibility = visibility;
        return new KyEntity();
    }
    std::vector<std::string> m_built;
    uint8_t m_visibility = 0;
};
}  // namespace

TEST_F(EntityCreationTest, ReceivedEnemyRecordsWithCountsOutOfRangeAreRefused)
{
    FakeCharacters characters;
    KyGameServices::Get().m_characterManager = &characters;
    int created = 0;
    auto* listener = new KyEntity();
    auto* component = new RecordingComponent("listener", 0);
    component->m_onMessage = [&](KyEntityMessage&) {
        ++created;
        return int32_t(kMsgResultHandled);
    };
    listener->AddComponent(component);
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("InformEnemyCharacterCreated"));

    struct Case
    {
        uint8_t buffs;
        uint8_t modifiers;
        int32_t networkId;
        bool accepted;
    };
    const Case cases[] = {
        {6, 16, 5100, true},
        {7, 0, 5101, false},
        {0, 17, 5102, false},
        {255, 255, 5103, false},
        {0, 0, 10001, false},  // outside "DynamicEntities"
        {0, 0, 5100, false},   // taken by the first
    };
    for (const Case& c : cases)
    {
        KyEnemyCharacterCreationData payload;
        payload.characterName = "agent";
        payload.buffCount = c.buffs;
        payload.statModifierCount = c.modifiers;
        payload.spawnedOnScreen = 1;
        m_log.m_lines.clear();
        KyEntity* enemy = KyGameEntityUtils::CreateEnemyCharacterFromCreationData(c.networkId, payload, nullptr);
        EXPECT_EQ(enemy != nullptr, c.accepted) << int(c.buffs) << " " << int(c.modifiers) << " " << c.networkId;
        if (enemy != nullptr)
            EXPECT_EQ(enemy->GetHandle().GetNetworkId(), c.networkId);
        else
        {
            ASSERT_FALSE(m_log.m_lines.empty());
            EXPECT_EQ(m_log.m_lines.back().function, "KyGameEntityUtils::CreateEnemyCharacterFromCreationData");
            EXPECT_EQ(m_log.Count("Refused 'agent'"), 1);
        }
    }
    EXPECT_EQ(characters.m_built.size(), 1u);
    EXPECT_EQ(characters.m_visibility, 1);
    EXPECT_EQ(created, 1);
    ASSERT_EQ(m_replication.GetEntries().size(), 1u);
    EXPECT_EQ(m_replication.GetEntries()[0].data.GetMethod(), uint32_t(kCreationEnemyCharacter));
}
