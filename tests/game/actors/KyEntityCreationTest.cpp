/*
 * Tests how generic entities, enemies and players are created on the local peer, entered for
 * replication, and rebuilt from records that another peer sent. The fixtures put fakes and small
 * real managers into the global KyGameServices, and the tests read back what those recorded: layer
 * additions, spawn infos, replication entries, messages and log lines. Local creation goes from a
 * template or spawn info to an entity and then to a creation record. The receiving side starts
 * from the record and has to refuse bad ids, counts, layers and positions without leaving anything
 * behind. Because the services are global, each test fills them in SetUp and empties them in
 * TearDown.
 */
#include "game/actors/KyEntityCreation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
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
#include "game/online/KyEntityCreationData.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/data/KyGameDesignData.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/components/KyEphemeralComponent.h"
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
    // The record is a function-local static, so it is built on first use and each call returns the
    // same address.
    static const KyTypeRecord* GetStaticType()
    {
        static const KyTypeRecord s_record("SnapshotComponent", KyComponentBase::GetStaticType());
        return &s_record;
    }
    const KyTypeRecord* GetType() const override { return GetStaticType(); }
    const char* GetTypeName() const override { return "snapshot"; }
    // Missing attributes fall back to one byte of value 0. "crate" leaves out the size and so
    // writes a single 7; "big" asks for 300 bytes.
    bool ReadXml(const tinyxml2::XMLElement* element) override
    {
        if (!KyComponentBase::ReadXml(element))
            return false;
        m_size = element->IntAttribute("size", 1);
        m_value = static_cast<uint8_t>(element->IntAttribute("value", 0));
        return true;
    }
    bool HasCreationData() const override { return true; }
    // Writes only its own bytes. The serial in front of them comes from the caller, which is why
    // "crate" ends up as {4, 7}. The mode is kept so a test can see what the snapshot was written
    // for.
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override
    {
        m_lastMode = mode;
        for (int i = 0; i < m_size; ++i)
            stream.WriteU8(m_value);
        return true;
    }
    // Takes one byte whatever m_size is, and stores it apart from m_value, so a received value
    // cannot be mistaken for the template's.
    bool FromSnapshot(KyInputStream& stream) override
    {
        m_received = stream.ReadU8();
        return true;
    }
    // Appends instead of overwriting, so a value delivered twice would show up as two elements.
    // Other messages go on to the base class.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != KyHash::Compute("InformUserData"))
            return KyComponentBase::HandleMessage(message);
        m_userData.push_back(message.GetArgument<int>());
        return kMsgResultHandled;
    }
    static KyComponentBase* Create() { return new SnapshotComponent(); }
    // CloneBase makes the copy, then only the two values read from XML are carried over. The
    // recording members keep their start values, so a clone begins with no history from its
    // source.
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
    // Here and in m_received, -1 means that the snapshot function has not run; a received byte
    // lies between 0 and 255 and cannot be confused with it.
    int m_lastMode = -1;
    int m_received = -1;
    std::vector<int> m_userData;
};

// Owns the templates and hands out raw pointers, which stay valid as long as the entry is in the
// map.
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
        // A plain find, because operator[] would add an empty entry for an unknown name. The null
        // returned instead leads to the "Failed to find entity" log line.
        auto it = m_templates.find(name);
        return it != m_templates.end() ? it->second.get() : nullptr;
    }
    std::map<std::string, std::unique_ptr<KyEntityTemplate>> m_templates;
};

class FakeLayers : public KyLayerManager
{
public:
    // Three layers make 0 to 2 the valid indices, so the tests use 3 and 7 as layers that do not
    // exist.
    int32_t GetLayerCount() const override { return 3; }
    // Accepts whatever layer it is given. A bad index therefore has to be stopped before this
    // call, and m_added shows whether it was.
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
        // Must exist before an entity asks for a network id. Its two ends are also the limits for
        // received ids: 5000 and 10001 are refused.
        Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
        KyComponentFactory::RegisterCreateFunction("snapshot", &SnapshotComponent::Create);
        KyComponentFactory::RegisterCloneFunction("snapshot", &SnapshotComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("ephemeral", &KyEphemeralComponent::Create);
        KyComponentFactory::RegisterCloneFunction("ephemeral", &KyEphemeralComponent::Clone);
        // Serial 4 and value 7 are the two bytes that the snapshot tests expect.
        m_templates.Add("crate", "<t><entity name='crate'><snapshot serial='4' value='7'/></entity></t>");
        m_templates.Add("big", "<t><entity><snapshot serial='1' size='300'/></entity></t>");
        // The user in slot 0; generic entities created locally are entered under this peer.
        m_user.m_peerId.value = 42;
        m_users.m_users[0] = &m_user;
        // The services hold plain pointers to members of this fixture, so they are valid only
        // while the fixture exists.
        KyGameServices& services = KyGameServices::Get();
        services.m_levelTemplates = &m_templates;
        services.m_layerManager = &m_layers;
        services.m_replicationManager = &m_replication;
        m_replication.SetGameUserManager(&m_users);
        services.m_userManager = &m_users;
    }
    void TearDown() override
    {
        // Replaces the services with empty ones while the members they point to are still alive,
        // and before the base fixture is torn down.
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
    // The arguments after the template name are the layer, whether the entity is ephemeral, and
    // whether it is replicated.
    KyEntity* entity = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 12, "crate", 2, true, true, data);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetPosition().x, 10.0f);
    EXPECT_EQ(entity->GetDepth(), 12);
    // The "crate" template has no ephemeral component, so this one must have been added because of
    // the flag.
    EXPECT_NE(entity->GetComponent<KyEphemeralComponent>(), nullptr);
    ASSERT_EQ(m_layers.m_added.size(), 1u);
    EXPECT_EQ(m_layers.m_added[0].layer, 2);
    EXPECT_EQ(m_layers.m_added[0].depth, 12);
    // Only the range is checked, since the exact id picked inside it is not what this test is
    // about.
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

TEST_F(EntityCreationTest, UserDataReachesTheEntityOnlyWhenItHoldsAValue)
{
    KyAnyValue data;
    data.Assign<int>(77);
    // Runs once with 77 and once with an empty value. An empty value must send no message at all,
    // not one with a default int.
    for (const KyAnyValue& value : {data, KyAnyValue()})
    {
        KyEntityCreationData record(3);
        // Three ways to create the same entity, all of which have to deliver the user data exactly
        // once.
        KyEntity* const created[] = {
            KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(m_position, 0, "crate", 0, false, value),
            KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 0, "crate", 0, false, false, value),
            KyGameEntityUtils::CreateEntityOnLocalPeer(m_position, 0, "crate", 0, false, false, value, record),
        };
        for (KyEntity* entity : created)
        {
            ASSERT_NE(entity, nullptr);
            EXPECT_EQ(entity->GetComponent<SnapshotComponent>()->m_userData,
                      value.IsEmpty() ? std::vector<int>{} : std::vector<int>{77});
        }
    }
}

TEST_F(EntityCreationTest, NonHostsAndOversizedSnapshotsSendNoBlock)
{
    // A peer that is not the host still creates and announces the entity, but leaves the snapshot
    // block out.
    m_users.m_host = false;
    ASSERT_NE(KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 0, "crate", 0, false, true, KyAnyValue()),
              nullptr);
    m_users.m_host = true;
    // With 300 bytes the component is over the limit of 255. The block is dropped and logged,
    // while the entity and its entry remain.
    ASSERT_NE(KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 0, "big", 0, false, true, KyAnyValue()),
              nullptr);
    ASSERT_EQ(m_replication.GetEntries().size(), 2u);
    EXPECT_TRUE(m_replication.GetEntries()[0].data.GetGeneric()->snapshot.empty());
    EXPECT_TRUE(m_replication.GetEntries()[1].data.GetGeneric()->snapshot.empty());
    // One line from the oversized snapshot; the non-host case above is normal and logs nothing of
    // this kind.
    EXPECT_EQ(m_log.Count("more than 255"), 1);
}

TEST_F(EntityCreationTest, MissingPrerequisitesAndTemplatesCreateNothing)
{
    EXPECT_EQ(KyGameEntityUtils::CreateGenericEntityNonNetworked(m_position, 0, "nothing", 0, false), nullptr);
    EXPECT_EQ(m_log.Count("Failed to find entity 'nothing'"), 1);
    // Layer 3 is the first index past the fake's three layers.
    EXPECT_EQ(KyGameEntityUtils::CreateGenericEntityNonNetworked(m_position, 0, "crate", 3, false), nullptr);
    KyGameServices::Get().m_replicationManager = nullptr;
    // Replication was asked for but there is no manager to do it, so creation has to stop before
    // the entity reaches a layer, as the empty list shows.
    EXPECT_EQ(KyGameEntityUtils::CreateGenericEntityOnLocalPeer(m_position, 0, "crate", 0, false, true, KyAnyValue()),
              nullptr);
    EXPECT_TRUE(m_layers.m_added.empty());

    // The replication manager is still null here. A non-networked entity does not need one, and it
    // gets no network id either.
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
    // Serial 4 picks the snapshot component and 99 is its byte. The value differs from the
    // template's 7, so reading 99 proves that it came from the record.
    payload.snapshot = {4, 99};
    KyNetPeerId peer{7};
    KyEntity* entity = KyGameEntityUtils::CreateEntityFromCreationData(6000, payload, &peer);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetNetworkId(), 6000);
    EXPECT_EQ(entity->GetComponent<SnapshotComponent>()->m_received, 99);
    EXPECT_EQ(m_layers.m_added.back().layer, 1);
    ASSERT_EQ(m_replication.GetEntries().size(), 1u);
    // The entry must hold the block as it was received. Writing it anew from the component would
    // give {4, 7}, because FromSnapshot does not touch m_value.
    EXPECT_EQ(m_replication.GetEntries()[0].data.GetGeneric()->snapshot, payload.snapshot);

    struct Case
    {
        const char* name;
        int32_t networkId;
        int32_t layer;
        size_t snapshotSize;
        const char* log;
    };
    // Each row breaks one rule: ids one step outside either end of the range, the id 6000 used
    // just above, a layer that does not exist, and a block one byte over the limit of 255.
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
        // Starts from the record that was accepted, so only the row's own values can be the reason
        // for the refusal.
        KyGenericEntityCreationData bad = payload;
        bad.SetLayerIndex(c.layer);
        bad.snapshot.assign(c.snapshotSize, 4);
        // Log lines pile up over the loop and two rows share the same text, so the test compares
        // the count before and after.
        const int logged = m_log.Count(c.log);
        EXPECT_EQ(KyGameEntityUtils::CreateEntityFromCreationData(c.networkId, bad, &peer), nullptr);
        EXPECT_EQ(m_log.Count(c.log), logged + 1);
    }
    // A refused record must leave no trace: no node added to a layer and no entry for replication.
    EXPECT_EQ(m_layers.m_added.size(), layersBefore);
    EXPECT_EQ(m_replication.GetEntries().size(), 1u);
}

TEST(EntityCreationDataTest, ConstructionAndResetDefaults)
{
    KyEntityCreationData player(kCreationPlayerCharacter);
    ASSERT_NE(player.GetPlayer(), nullptr);
    // Construction and Reset give different defaults: the player index starts at 0 and becomes -1
    // only after Reset.
    EXPECT_EQ(player.GetPlayer()->playerIndex, 0);
    player.GetPlayer()->Reset();
    EXPECT_EQ(player.GetPlayer()->playerIndex, -1);
    EXPECT_EQ(player.GetPlayer()->entryAnimation, 5u);

    KyEntityCreationData enemy(kCreationEnemyCharacter);
    // Index 15 is the last of the sixteen modifier slots, so the fill value is checked up to the
    // end of the array.
    EXPECT_EQ(enemy.GetEnemy()->statModifiers[15].id, 0xFFFFFFFFu);
    enemy.GetEnemy()->Reset();
    EXPECT_EQ(enemy.GetEnemy()->vehicleNetworkId, -1);
    EXPECT_EQ(enemy.GetEnemy()->spawnValue2, 5u);

    // A method number without a payload of its own: the getters return null instead of a record of
    // the wrong kind.
    KyEntityCreationData unknown(9);
    EXPECT_EQ(unknown.GetGeneric(), nullptr);
    EXPECT_EQ(unknown.GetPlayer(), nullptr);

    // Copies are deep: the snapshot block is not shared.
    KyEntityCreationData generic(kCreationGenericEntity);
    generic.GetGeneric()->snapshot = {1, 2, 3};
    // In binary this is 1111 1101. The low three bits, 101, are the layer index 5 expected below,
    // and the ephemeral bit is among the set bits above them.
    generic.GetGeneric()->flags = 0xFD;
    KyEntityCreationData copy = generic;
    copy.GetGeneric()->snapshot[0] = 9;
    EXPECT_EQ(generic.GetGeneric()->snapshot[0], 1);
    EXPECT_EQ(copy.GetGeneric()->GetLayerIndex(), 5);
    EXPECT_TRUE(copy.GetGeneric()->IsEphemeral());
}

namespace
{
// Builds a plain entity for every enemy and a player character (a player
// control component and a recorder of the messages it is handed) for every
// player, and keeps what it was asked for.
class FakeCharacters : public KyCharacterManager
{
public:
    // The visibility goes in and out. The value passed in is recorded first, and only an undecided
    // one is replaced by m_decided, so a decision the caller already made stays as it is. The info
    // is stored before m_fail is looked at, so m_enemies counts requests, not characters built.
    KyEntity* CreateEnemyCharacter(const KyEnemyCharacterSpawnInfo& info, uint8_t& visibility) override
    {
        m_enemies.push_back(info);
        m_visibility = visibility;
        if (visibility == kVisibilityUndecided)
            visibility = m_decided;
        return m_fail ? nullptr : NewCharacter(-1);
    }
    // Like the enemy version, this records the request even when it then fails. The position is
    // set here so that the character stands where the spawn info says.
    KyEntity* CreatePlayerCharacter(const KyPlayerCharacterSpawnInfo& info) override
    {
        m_players.push_back(info);
        if (m_fail)
            return nullptr;
        KyEntity* character = NewCharacter(info.playerIndex);
        character->SetPosition(info.positionX, info.positionY);
        return character;
    }
    // A negative index means an enemy, which gets no player control component. Each character gets
    // the recorder, whose messages all land in the shared vectors.
    KyEntity* NewCharacter(int32_t playerIndex)
    {
        auto* character = new KyEntity();
        if (playerIndex >= 0)
        {
            auto* control = new KyPlayerControlComponent();
            control->SetPlayerIndex(playerIndex);
            character->AddComponent(control);
        }
        auto* recorder = new RecordingComponent("character", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            // The replication tells every replicated character its authority.
            if (m.GetId() == KyHash::Compute("InformAuthPeer"))
            {
                // Kept out of m_messages, so the tests can compare that list with exactly the
                // messages that creation itself sends, in order.
                m_authority.push_back(m.GetArgument<int32_t>());
                return int32_t(kMsgResultHandled);
            }
            m_messages.push_back(m.GetId());
            // The vehicle handle is stored as well, because the hash alone would not show which
            // vehicle was to be driven.
            if (m.GetId() == KyHash::Compute("Vehicle.SpawnDrivingVehicle"))
                m_drivenVehicle = m.GetArgument<KyEntityHandle>();
            return int32_t(kMsgResultHandled);
        };
        character->AddComponent(recorder);
        return character;
    }
    std::vector<KyEnemyCharacterSpawnInfo> m_enemies;
    std::vector<KyPlayerCharacterSpawnInfo> m_players;
    std::vector<uint32_t> m_messages;
    std::vector<int32_t> m_authority;
    KyEntityHandle m_drivenVehicle;
    uint8_t m_visibility = 99;
    uint8_t m_decided = kVisibilityOffScreen;
    bool m_fail = false;
};

// Counts a broadcast and keeps its argument.
template <class T>
struct BroadcastProbe
{
    // The handler captures this, so a probe has to stay where it is and live as long as broadcasts
    // may arrive. It is subscribed under the hash of the given name only, so count needs no filter
    // by id.
    BroadcastProbe(KyEntityMgr* manager, const char* name)
    {
        auto* listener = new KyEntity();
        auto* component = new RecordingComponent("listener", 0);
        component->m_onMessage = [this](KyEntityMessage& m) {
            ++count;
            last = m.GetArgument<T>();
            return int32_t(kMsgResultHandled);
        };
        listener->AddComponent(component);
        manager->SubscribeToMsg(listener->GetHandle(), KyHash::Compute(name));
    }
    int count = 0;
    T last{};
};
}  // namespace

TEST_F(EntityCreationTest, ReceivedEnemyRecordsWithCountsOutOfRangeAreRefused)
{
    FakeCharacters characters;
    KyGameServices::Get().m_characterManager = &characters;
    // Counts the broadcast by hand, since its argument does not matter here.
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
    // The first row fills both arrays exactly, with 6 buffs and 16 modifiers, and is accepted. The
    // next two go one past a limit each. The last row depends on the first, which has taken id
    // 5100.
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
        // Cleared for each row, so the last line and the count below belong to this record alone.
        m_log.m_lines.clear();
        KyEntity* enemy = KyGameEntityUtils::CreateEnemyCharacterFromCreationData(c.networkId, payload, nullptr);
        EXPECT_EQ(enemy != nullptr, c.accepted) << int(c.buffs) << " " << int(c.modifiers) << " " << c.networkId;
        // The entity must carry the id from the record, not a new one from the local range.
        if (enemy != nullptr)
            EXPECT_EQ(enemy->GetHandle().GetNetworkId(), c.networkId);
        else
        {
            ASSERT_FALSE(m_log.m_lines.empty());
            EXPECT_EQ(m_log.m_lines.back().function, "KyGameEntityUtils::CreateEnemyCharacterFromCreationData");
            EXPECT_EQ(m_log.Count("Refused 'agent'"), 1);
        }
    }
    // Only the accepted record reached the character manager, so the counts are checked before
    // anything is built.
    EXPECT_EQ(characters.m_enemies.size(), 1u);
    // The record said "on screen", and that decision is passed on as it is instead of being left
    // undecided.
    EXPECT_EQ(characters.m_visibility, 1);
    EXPECT_EQ(created, 1);
    ASSERT_EQ(m_replication.GetEntries().size(), 1u);
    EXPECT_EQ(m_replication.GetEntries()[0].data.GetMethod(), uint32_t(kCreationEnemyCharacter));
}

TEST_F(EntityCreationTest, LocalEnemyIsAnnouncedWithItsSpawnInfo)
{
    FakeCharacters characters;
    KyGameServices::Get().m_characterManager = &characters;
    // A second range, apart from the one the vehicle uses, shows that the enemy's id comes from
    // the range named in the call.
    Mgr()->AddNetworkIdRange("LevelEntities", 1, 4990);
    KyEntity* vehicle = new KyEntity();
    // The vehicle needs a network id, because the record names it by that id; a local handle would
    // mean nothing on another peer.
    ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", vehicle));

    KyEnemyCharacterSpawnInfo info;
    info.characterName = "agent";
    info.aiBrainName = "fbibrain";
    info.gunId = "pistol";
    info.paletteName = "blue";
    info.enemyDefinitionName = "fbi_agent";
    info.vehicle = vehicle->GetHandle();
    info.positionX = 4.0f;
    info.positionY = -2.0f;
    info.spawnValue1 = 11;
    info.spawnSeed = 12;
    info.spawnValue2 = 13;
    info.backpackFrame = 3;
    info.despawnDistance = 900.0f;
    info.objectiveTarget = true;
    info.spawnFlag3 = 0;
    // One more buff than the record's six slots, and below one more modifier than its sixteen. The
    // modifiers run from id 100 with value 0 to id 116 with value 16, so slot 15 must hold 115 and
    // 15.
    for (int i = 0; i < 7; ++i)
        info.buffNames.emplace_back(("buff" + std::to_string(i)).c_str());
    for (uint32_t i = 0; i < 17; ++i)
        info.statModifiers.push_back({100 + i, float(i)});

    // The spawn scalar falls back to the spawn count; the manager decides the visibility.
    struct Case
    {
        float scalar;
        uint32_t count;
        uint8_t decided;
        float sentScalar;
        uint8_t onScreen;
    };
    // The scalar 2.5 is sent as it is. With 0 or -1 the count takes its place, giving 3 and 1. A
    // decision of 1 is sent as on screen, 2 as not.
    const Case cases[] = {{2.5f, 3, 1, 2.5f, 1}, {0.0f, 3, 2, 3.0f, 0}, {-1.0f, 1, 1, 1.0f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sentScalar);
        info.spawnScalar = c.scalar;
        info.spawnCount = c.count;
        characters.m_decided = c.decided;
        // Emptied in each pass, so that the handle seen afterwards was set by this enemy and not
        // by the one before.
        characters.m_drivenVehicle = KyEntityHandle();
        const size_t before = m_replication.GetEntries().size();
        KyEntity* enemy = KyGameEntityUtils::CreateEnemyCharacterOnLocalPeer(info, "LevelEntities");
        ASSERT_NE(enemy, nullptr);
        // The creating peer leaves the question open when it asks for the character; the answer
        // then goes into the record.
        EXPECT_EQ(characters.m_visibility, KyCharacterManager::kVisibilityUndecided);
        EXPECT_GE(enemy->GetNetworkId(), 1);
        EXPECT_LE(enemy->GetNetworkId(), 4990);
        EXPECT_EQ(characters.m_drivenVehicle, vehicle->GetHandle());

        ASSERT_EQ(m_replication.GetEntries().size(), before + 1);
        const auto& entry = m_replication.GetEntries().back();
        EXPECT_EQ(entry.handle, enemy->GetHandle());
        EXPECT_EQ(entry.peer, 42u);
        // The entry is const and is only read here; the cast is there to call GetEnemy on it.
        const KyEnemyCharacterCreationData* data = const_cast<KyEntityCreationData&>(entry.data).GetEnemy();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->spawnScalar, c.sentScalar);
        EXPECT_EQ(data->spawnedOnScreen, c.onScreen);
        EXPECT_TRUE(data->gunId.EqualsCString("pistol"));
        EXPECT_TRUE(data->enemyDefinitionName.EqualsCString("fbi_agent"));
        EXPECT_EQ(data->vehicleNetworkId, vehicle->GetNetworkId());
        EXPECT_EQ(data->positionY, -2.0f);
        EXPECT_EQ(data->spawnSeed, 12u);
        EXPECT_EQ(data->backpackFrame, 3u);
        EXPECT_EQ(data->despawnDistance, 900.0f);
        EXPECT_EQ(data->objectiveTarget, 1);
        EXPECT_EQ(data->spawnFlag3, 0);
        // Seven buffs reach the others as six; seventeen modifiers as sixteen.
        EXPECT_EQ(data->buffCount, 6);
        EXPECT_TRUE(data->buffNames[5].EqualsCString("buff5"));
        EXPECT_EQ(data->statModifierCount, 16);
        EXPECT_EQ(data->statModifiers[15].id, 115u);
        EXPECT_EQ(data->statModifiers[15].value, 15.0f);
    }
    // One warning for each of the three passes; the cut is logged, and the enemy is created all
    // the same.
    EXPECT_EQ(m_log.Count("has 17 stat modifiers; 16 are sent"), 3);

    // No vehicle: nothing to drive; no character: nothing announced.
    info.vehicle = KyEntityHandle();
    characters.m_messages.clear();
    ASSERT_NE(KyGameEntityUtils::CreateEnemyCharacterOnLocalPeer(info, "LevelEntities"), nullptr);
    EXPECT_TRUE(characters.m_messages.empty());
    // The manager is asked but returns no character, so the number of entries must not change.
    characters.m_fail = true;
    const size_t before = m_replication.GetEntries().size();
    EXPECT_EQ(KyGameEntityUtils::CreateEnemyCharacterOnLocalPeer(info, "LevelEntities"), nullptr);
    EXPECT_EQ(m_replication.GetEntries().size(), before);
    // Without a user manager the call must give up earlier still: the character manager is not
    // even asked, as the unchanged count shows.
    KyGameServices::Get().m_userManager = nullptr;
    characters.m_fail = false;
    const size_t asked = characters.m_enemies.size();
    EXPECT_EQ(KyGameEntityUtils::CreateEnemyCharacterOnLocalPeer(info, "LevelEntities"), nullptr);
    EXPECT_EQ(characters.m_enemies.size(), asked);
}

TEST_F(EntityCreationTest, ReceivedEnemyTakesItsDefinitionAndDrivesItsVehicle)
{
    FakeCharacters characters;
    KyGameServices::Get().m_characterManager = &characters;
    // The first entry keeps its defaults, so the right one has to be found by its name hash and
    // not by position.
    KyEnemyDefinition definitions[2];
    definitions[1].nameHash = KyHash::Compute("fbi_agent");
    definitions[1].value1 = 7.0f;
    definitions[1].value2 = 8.0f;
    definitions[1].value3 = 9.0f;
    definitions[1].retreatReceiver = true;
    definitions[1].flag = 3;
    // The services only point to this local array and hold its length beside it.
    KyGameServices::Get().m_enemyDefinitions = definitions;
    KyGameServices::Get().m_enemyDefinitionCount = 2;
    KyEntity* vehicle = new KyEntity();
    ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", vehicle));

    KyEnemyCharacterCreationData payload;
    // Gives the fields not set below their reset values; spawnValue2 is one of them and arrives as
    // 5.
    payload.Reset();
    payload.characterName = "agent";
    payload.enemyDefinitionName = "fbi_agent";
    payload.vehicleNetworkId = vehicle->GetNetworkId();
    payload.spawnScalar = 0.5f;
    payload.spawnSeed = 99;
    payload.buffCount = 2;
    payload.buffNames[0] = "fast";
    payload.buffNames[1] = "tough";
    // Lies past buffCount and must be ignored: the count decides what is read, not whether a slot
    // holds a name.
    payload.buffNames[2] = "not sent";
    payload.statModifierCount = 1;
    payload.statModifiers[0] = {55u, 1.5f};
    KyEntity* enemy = KyGameEntityUtils::CreateEnemyCharacterFromCreationData(5500, payload, nullptr);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->GetNetworkId(), 5500);
    // The creator saw it off screen; the receiver does not test the screen itself.
    EXPECT_EQ(characters.m_visibility, KyCharacterManager::kVisibilityOffScreen);
    ASSERT_EQ(characters.m_enemies.size(), 1u);
    const KyEnemyCharacterSpawnInfo& info = characters.m_enemies[0];
    EXPECT_EQ(info.definitionValue1, 7.0f);
    EXPECT_EQ(info.definitionValue2, 8.0f);
    EXPECT_EQ(info.definitionValue3, 9.0f);
    EXPECT_TRUE(info.retreatReceiver);
    EXPECT_EQ(info.definitionFlag, 3);
    EXPECT_EQ(info.spawnScalar, 0.5f);
    EXPECT_EQ(info.spawnSeed, 99u);
    EXPECT_EQ(info.spawnValue2, 5u);
    // The record held only a network id, so the receiver has to turn it back into the handle of
    // its own vehicle.
    EXPECT_EQ(info.vehicle, vehicle->GetHandle());
    ASSERT_EQ(info.buffNames.size(), 2u);
    EXPECT_TRUE(info.buffNames[1].EqualsCString("tough"));
    ASSERT_EQ(info.statModifiers.size(), 1u);
    EXPECT_EQ(info.statModifiers[0].id, 55u);
    EXPECT_EQ(characters.m_drivenVehicle, vehicle->GetHandle());

    // An unknown definition keeps the spawn info's own values; no vehicle, no drive.
    payload.enemyDefinitionName = "nobody";
    payload.vehicleNetworkId = -1;
    characters.m_drivenVehicle = KyEntityHandle();
    characters.m_messages.clear();
    ASSERT_NE(KyGameEntityUtils::CreateEnemyCharacterFromCreationData(5501, payload, nullptr), nullptr);
    // Without a definition these are the spawn info's defaults, -1 and 1, which also shows that
    // nothing was left over from the first enemy.
    EXPECT_EQ(characters.m_enemies[1].definitionValue1, -1.0f);
    EXPECT_EQ(characters.m_enemies[1].definitionValue3, 1.0f);
    EXPECT_FALSE(characters.m_enemies[1].retreatReceiver);
    EXPECT_TRUE(characters.m_messages.empty());
}

namespace
{
// Player characters: the two player ranges, users 0-3 with their peers and
// profiles, and design data whose armory knows the gun player 2 holds.
class PlayerCreationTest : public EntityCreationTest
{
protected:
    void SetUp() override
    {
        EntityCreationTest::SetUp();
        // One id for each slot, counted from the start of the range: slot 2 gets 10001 + 2 =
        // 10003. The next range has just two ids, for slots 0 and 1.
        Mgr()->AddNetworkIdRange("InitialPlayerEntities", 10001, 10010);
        Mgr()->AddNetworkIdRange("LocalCreateRemovePlayers", 10011, 10012);
        for (int i = 0; i < 4; ++i)
        {
            // Peers 70 to 73, one for each slot, so an entry's peer tells which user it came from.
            // Slot 0 no longer holds the base fixture's user with peer 42.
            m_players[i].m_peerId.value = 70u + i;
            m_profiles[i].SetValid(true);
            m_players[i].m_profile = &m_profiles[i];
            m_users.m_users[i] = &m_players[i];
        }
        // The gun has to be known in three places: the armory by name, player 2's inventory as an
        // item, and the equipped items by that item's id.
        KyGunData gun;
        gun.id = "blaster";
        m_design.GetArmoryLibrary()->AddGunData(gun);
        KyGameDesignData::SetInstance(&m_design);
        KyInventoryItem item;
        item.InitGun(KyInventoryItem::kGun, "blaster");
        // Set before the item is added, because the equipped gun refers to the item by this id.
        item.SetUniqueId(static_cast<int32_t>(m_profiles[2].GetInventory().NextItemId()));
        m_profiles[2].GetInventory().AddGun(item);
        m_profiles[2].GetEquippedItems().SetGunId(item.GetUniqueId());
        // Only player 2 has this switched on; it is what leads to the friendly-fire volume
        // message.
        m_profiles[2].SetFriendlyFireEnabled(true);
        KyGameServices::Get().m_characterManager = &m_characters;
    }
    void TearDown() override
    {
        // The instance is a global pointer to a member of this fixture, so it is cleared before
        // the rest is torn down.
        KyGameDesignData::SetInstance(nullptr);
        EntityCreationTest::TearDown();
    }

    FakeCharacters m_characters;
    KyGameUserBase m_players[4];
    KyGameUserProfile m_profiles[4];
    KyGameDesignData m_design;
};
}  // namespace

TEST_F(PlayerCreationTest, LocalPlayerTakesItsSlotIdAndIsDressedAndAnnounced)
{
    BroadcastProbe<KyEntityHandle> created(Mgr(), "InformPlayerCharacterCreated");
    // The numbers after the position are the entry animation and the entry flag, and the last one
    // is the player index.
    KyEntity* player =
        KyGameEntityUtils::CreatePlayerCharacterOnLocalPeer(m_position, 3, 1, "InitialPlayerEntities", 2);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetNetworkId(), 10003);
    ASSERT_EQ(m_characters.m_players.size(), 1u);
    const KyPlayerCharacterSpawnInfo& spawn = m_characters.m_players[0];
    EXPECT_TRUE(spawn.characterName.EqualsCString("duvev"));
    EXPECT_EQ(spawn.depth, 100);
    EXPECT_EQ(spawn.entryAnimation, 3u);
    EXPECT_EQ(spawn.playerIndex, 2);

    ASSERT_EQ(m_replication.GetEntries().size(), 1u);
    const auto& entry = m_replication.GetEntries()[0];
    EXPECT_EQ(entry.peer, 72u);  // that player's own peer
    const KyPlayerCharacterCreationData* data = const_cast<KyEntityCreationData&>(entry.data).GetPlayer();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->characterName.EqualsCString("duvev"));
    EXPECT_EQ(data->positionX, 10.0f);
    EXPECT_EQ(data->positionY, 20.0f);
    EXPECT_EQ(data->playerIndex, 2);
    EXPECT_EQ(data->depth, 100);
    EXPECT_EQ(data->entryAnimation, 3u);
    EXPECT_EQ(data->entryFlag, 1);

    // Dressed, then its friendly-fire volume, then announced.
    EXPECT_EQ(m_characters.m_messages, (std::vector<uint32_t>{KyHash::Compute("CharacterChangeWeapon"),
                                                              KyHash::Compute("ActivateFriendlyFireVolume")}));
    EXPECT_EQ(created.count, 1);
    // The announcement carries the handle of the finished character, so a listener can reach it at
    // once.
    EXPECT_EQ(created.last, player->GetHandle());
}

TEST_F(PlayerCreationTest, LocalPlayerIdsByRange)
{
    struct Case
    {
        const char* range;
        int32_t player;
        int32_t first, last;  // the id the character gets, or -1 for none
    };
    // Slot 1 of the two-id range gives 10011 + 1 = 10012. A range name that is not known falls
    // back to the dynamic ids.
    const Case cases[] = {
        {"InitialPlayerEntities", 0, 10001, 10001},
        {"LocalCreateRemovePlayers", 1, 10012, 10012},
        {"DynamicEntities", 2, 5001, 10000},
        {"SomethingElse", 3, 5001, 10000},
        // Slot 3 lies past the two ids of the range: no id rather than a
        // neighbouring range's, and the replication manager refuses it.
        {"LocalCreateRemovePlayers", 3, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range + std::to_string(c.player));
        KyEntity* player = KyGameEntityUtils::CreatePlayerCharacterOnLocalPeer(m_position, 0, 0, c.range, c.player);
        // A character is built even when its id could not be given; it just gets no replication
        // entry. That is why five rows leave four entries and one log line.
        ASSERT_NE(player, nullptr);
        EXPECT_GE(player->GetNetworkId(), c.first);
        EXPECT_LE(player->GetNetworkId(), c.last);
    }
    EXPECT_EQ(m_replication.GetEntries().size(), 4u);
    EXPECT_EQ(m_log.Count("requires a valid network id"), 1);

    // No active game user of that index: nothing is built.
    m_players[1].m_leaving = true;
    EXPECT_EQ(KyGameEntityUtils::CreatePlayerCharacterOnLocalPeer(m_position, 0, 0, "DynamicEntities", 1), nullptr);
    EXPECT_EQ(KyGameEntityUtils::CreatePlayerCharacterOnLocalPeer(m_position, 0, 0, "DynamicEntities", 9), nullptr);
    // Still the five from the loop: both calls stopped before asking for a character.
    EXPECT_EQ(m_characters.m_players.size(), 5u);
}

TEST_F(PlayerCreationTest, ReceivedPlayersAreRebuiltOrRefused)
{
    BroadcastProbe<KyEntityHandle> created(Mgr(), "InformPlayerCharacterCreated");
    KyPlayerCharacterCreationData payload;
    payload.characterName = "duvev";
    payload.positionX = 5.0f;
    payload.positionY = -3.0f;
    payload.depth = 101;
    payload.entryAnimation = 5;
    KyNetPeerId peer{9};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int32_t networkId;
        int32_t playerIndex;
        bool accepted;
        // The defaults let a row name only what it changes, so most rows differ in id and index
        // alone.
        const char* characterName = "duvev";
        float x = 5.0f;
        float y = -3.0f;
    };
    // The order matters. The first two rows take slots 1 and 2, which the repeated announcements
    // need. The last row reuses id 10001 and slot 0, so it succeeds only if the refused records
    // before it kept neither.
    const Case cases[] = {
        {"initial player id", 10002, 1, true},
        {"dynamic id", 6000, 2, true},
        // Slot 1 announced again, with its own id, another slot's or a dynamic one.
        {"slot announced again", 10002, 1, false},
        {"slot announced with slot 2's id", 10003, 1, false},
        {"slot announced with slot 3's id", 10004, 1, false},
        {"slot announced with a dynamic id", 6001, 1, false},
        {"slot 2 announced with its initial id", 10003, 2, false},
        {"initial id of another slot", 10001, 3, false},
        {"id of no player range", 10011, 0, false},
        {"id of no range at all", 20000, 0, false},
        {"player index past the slots", 10005, 4, false},
        {"negative player index", 10005, -1, false},
        {"another character", 10001, 0, false, "fbi_agent"},
        {"no character name", 10001, 0, false, ""},
        {"NaN x", 10001, 0, false, "duvev", nan},
        {"infinite y", 10001, 0, false, "duvev", 5.0f, -inf},
        {"slot 0 at last", 10001, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        payload.playerIndex = c.playerIndex;
        payload.characterName = c.characterName;
        payload.positionX = c.x;
        payload.positionY = c.y;
        // The lines pile up over the loop, so each refusal is measured as one more than before.
        const int logged = m_log.Count("Refused '");
        KyEntity* player = KyGameEntityUtils::CreatePlayerCharacterFromCreationData(c.networkId, payload, &peer);
        EXPECT_EQ(player != nullptr, c.accepted);
        if (player != nullptr)
        {
            EXPECT_EQ(player->GetNetworkId(), c.networkId);
        }
        else
        {
            EXPECT_EQ(m_log.Count("Refused '"), logged + 1);
        }
    }
    // Nothing was built for a refused record.
    ASSERT_EQ(m_characters.m_players.size(), 3u);
    EXPECT_EQ(m_characters.m_players[0].depth, 101);
    EXPECT_EQ(m_characters.m_players[0].entryAnimation, 5u);
    // The character manager may keep what it was given.
    EXPECT_EQ(m_characters.m_players[0].positionX, 5.0f);
    EXPECT_EQ(m_characters.m_players[0].positionY, -3.0f);
    EXPECT_EQ(m_characters.m_players[2].playerIndex, 0);
    ASSERT_EQ(m_replication.GetEntries().size(), 3u);
    // The entry holds the peer that was passed in with the record, not the 72 of slot 2's own
    // user.
    EXPECT_EQ(m_replication.GetEntries()[1].peer, 9u);
    EXPECT_EQ(created.count, 3);
    // The receiver is not dressed here: its run-level state does that.
    EXPECT_TRUE(m_characters.m_messages.empty());

    // A slot whose character is gone may be announced again.
    KyEntity* first = m_replication.GetEntries()[0].handle.Get();
    ASSERT_NE(first, nullptr);
    // EndFrame follows so that the destruction is complete before the slot is used again. The
    // record below repeats both the slot and the id 10002, so both must have become free.
    first->Destroy();
    EndFrame();
    payload.playerIndex = 1;
    payload.characterName = "duvev";
    payload.positionX = 1.0f;
    payload.positionY = 2.0f;
    EXPECT_NE(KyGameEntityUtils::CreatePlayerCharacterFromCreationData(10002, payload, &peer), nullptr);
}

// Received enemies and generic entities must have a position that can be
// placed, too.
TEST_F(PlayerCreationTest, ReceivedEntitiesWithoutAFinitePositionAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    KyNetPeerId peer{9};
    KyEnemyCharacterCreationData enemy;
    enemy.characterName = "fbi_agent";
    KyGenericEntityCreationData generic;
    generic.templateName = "crate";
    // NaN and infinity, in x, in y and in both, so that neither coordinate can be left unchecked.
    const float bad[][2] = {{nan, 0.0f}, {0.0f, inf}, {-inf, nan}};
    // Counted up with each call, so no record can be refused for an id that is already taken.
    int32_t id = 6000;
    for (const auto& position : bad)
    {
        enemy.positionX = generic.positionX = position[0];
        enemy.positionY = generic.positionY = position[1];
        EXPECT_EQ(KyGameEntityUtils::CreateEnemyCharacterFromCreationData(id++, enemy, &peer), nullptr);
        EXPECT_EQ(KyGameEntityUtils::CreateEntityFromCreationData(id++, generic, &peer), nullptr);
    }
    // Three positions for two kinds of record, one line each.
    EXPECT_EQ(m_log.Count("is not finite"), 6);
    EXPECT_TRUE(m_characters.m_enemies.empty());
    EXPECT_TRUE(m_replication.GetEntries().empty());

    // The same two records with finite positions are accepted, which shows that the position was
    // the only thing wrong with them.
    enemy.positionX = generic.positionX = 1.0f;
    enemy.positionY = generic.positionY = 2.0f;
    EXPECT_NE(KyGameEntityUtils::CreateEnemyCharacterFromCreationData(id++, enemy, &peer), nullptr);
    EXPECT_NE(KyGameEntityUtils::CreateEntityFromCreationData(id++, generic, &peer), nullptr);
}

TEST_F(EntityCreationTest, LocalEntitiesAreReplicatedLater)
{
    KyEntity* entity = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(m_position, 0, "crate", 1, true,
                                                                                    KyAnyValue());
    ASSERT_NE(entity, nullptr);
    // No id yet: the entity exists on this peer alone until it is replicated below.
    EXPECT_FALSE(entity->GetHandle().HasNetworkId());
    EXPECT_TRUE(m_replication.GetEntries().empty());

    const float at[2] = {1.0f, 2.0f};
    // This is where the entity gets its network id. Position, depth and layer are taken from the
    // arguments and not from the entity, which was created on layer 1 but is recorded with 2.
    KyGameEntityUtils::ReplicateLocalEntity(entity, at, 8, "crate", 2);
    EXPECT_GE(entity->GetNetworkId(), 5001);
    ASSERT_EQ(m_replication.GetEntries().size(), 1u);
    const auto& entry = m_replication.GetEntries()[0];
    EXPECT_EQ(entry.peer, 42u);
    const KyGenericEntityCreationData* generic = entry.data.GetGeneric();
    ASSERT_NE(generic, nullptr);
    EXPECT_TRUE(generic->templateName.EqualsCString("crate"));
    EXPECT_EQ(generic->positionY, 2.0f);
    EXPECT_EQ(generic->depth, 8);
    EXPECT_EQ(generic->GetLayerIndex(), 2);
    EXPECT_TRUE(generic->IsEphemeral());  // from the entity's own component
    EXPECT_EQ(generic->snapshot, (std::vector<uint8_t>{4, 7}));

    // Not ephemeral, not the host: no ephemeral bit, no snapshot.
    m_users.m_host = false;
    KyEntity* other = KyGameEntityUtils::CreateGenericEntityNonNetworked(m_position, 0, "crate", 0, false);
    // The entity is announced even though this peer is not the host; only the snapshot is left
    // out.
    KyGameEntityUtils::ReplicateLocalEntity(other, at, 0, "crate", 0);
    ASSERT_EQ(m_replication.GetEntries().size(), 2u);
    EXPECT_FALSE(m_replication.GetEntries()[1].data.GetGeneric()->IsEphemeral());
    EXPECT_TRUE(m_replication.GetEntries()[1].data.GetGeneric()->snapshot.empty());

    // Neither a null entity nor a missing manager may add an entry, so the count stays at the two
    // from above.
    KyGameEntityUtils::ReplicateLocalEntity(nullptr, at, 0, "crate", 0);
    KyGameServices::Get().m_replicationManager = nullptr;
    KyGameEntityUtils::ReplicateLocalEntity(other, at, 0, "crate", 0);
    EXPECT_EQ(m_replication.GetEntries().size(), 2u);
}
