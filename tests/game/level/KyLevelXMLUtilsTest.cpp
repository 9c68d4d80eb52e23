/*
 * Checks how prefab XML and a level's override XML are merged and turned into entities. Merging
 * pairs elements by their serial attribute and writes the result as compact text, which the tests
 * compare in full, so the order of elements counts as well. Creation then runs in two steps under
 * a fresh root: the prefab's own entities first, then those the override adds. The remaining tests
 * cover the properties of a prefab entity, cloning of a chunk component and the message that
 * gathers player spawns.
 */
#include "game/level/KyLevelXMLUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyComponentFactory.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "game/level/KyPlayerSpawnMessage.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/level/KyLevelCreationTestSupport.h"

namespace
{
using KyLevelCreationTest::MakeOverride;
using KyLevelCreationTest::XmlText;

// Holds the documents and the root entity that the helpers work on. They are members so that the
// XML and the created entities stay valid after a helper returns.
class LevelMergeTest : public KyLevelCreationTest::Fixture
{
protected:
    // The merged entity of base and override "entity" texts, as compact text.
    std::string Merge(const std::string& base, const std::string& over)
    {
        tinyxml2::XMLDocument baseDoc;
        tinyxml2::XMLDocument overDoc;
        baseDoc.Parse(base.c_str());
        overDoc.Parse(over.c_str());
        // The result is built with m_output and turned into text before the two local documents go
        // away. If nothing was merged, the text is empty.
        return XmlText(KyLevelXMLUtilsDefs::MergeEntity(baseDoc.RootElement(), overDoc.RootElement(), m_output, "o1"));
    }
    // The prefab entities created under a fresh root from prefab and override XML.
    std::vector<KyLevelPrefabEntity*> Create(const std::string& prefab, const KyLevelEntityOverride* over, int32_t z = 0)
    {
        // Parsing replaces the former content of m_prefab, and the old tree is destroyed next.
        // Pointers returned by an earlier Create in the same test must not be used after this.
        m_prefab.Parse(prefab.c_str());
        KyLevelCreationTest::DestroyTree(m_root.Get());
        m_root = new KyEntity();
        KyLevelXMLUtils::tInstance instance;
        instance.parent = m_root.Get();
        instance.prefabId = "crate";
        instance.instanceIndex = 4;
        instance.entityOverride = over;
        instance.position = Math::KyVector2(10.0f, 20.0f);
        instance.z = z;
        // Entities from the prefab come first and the added ones second, so the children of the
        // root, and the returned list, are in that order.
        EXPECT_TRUE(KyLevelXMLUtils::CreatePrefabEntitiesFromXML(m_prefab.RootElement(), instance));
        if (over != nullptr)
        {
            EXPECT_TRUE(KyLevelXMLUtils::CreateInstanceEntitiesFromXML(instance));
        }
        std::vector<KyLevelPrefabEntity*> created;
        // A child of another type would enter the list as null, which is why the test below checks
        // the pointers before using them.
        for (KyDisplayNodeObject* child = m_root->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            created.push_back(KyDynamicCast<KyLevelPrefabEntity>(child));
        return created;
    }
    static std::string SpawnXml(const KyEntity* entity)
    {
        // The serial and weight the merged XML gave the spawn point.
        const auto* spawn = entity->GetComponent<KyEnemySpawnComponent>();
        return spawn != nullptr ? "<enemyspawn serial=\"" + std::to_string(spawn->GetSerial()) + "\"><weight>" +
                                      std::to_string(spawn->GetWeight()) + "</weight></enemyspawn>"
                                : "";
    }

    void TearDown() override
    {
        // The tree is destroyed while the base fixture is still set up, hence before its TearDown.
        KyLevelCreationTest::DestroyTree(m_root.Get());
        m_root = nullptr;
        KyLevelCreationTest::Fixture::TearDown();
    }

    tinyxml2::XMLDocument m_output;
    tinyxml2::XMLDocument m_prefab;
    KySmartPointer<KyEntity> m_root;
};

// Component 1 exists on both sides: its leaf is replaced, its box merged child by child, its extra
// child appended, and its attributes stay those of the base. Component 2 is deleted, and 3 and the
// one without a serial pass through. The negative serial -4 marks an addition, while 9 is positive
// but absent from the base and is skipped with a status message. The entity properties merge too
// and end up last.
TEST_F(LevelMergeTest, ComponentsMergeBySerial)
{
    const std::string base =
        "<entity serial=\"1\"><a serial=\"1\" name=\"keep\"><leaf>1</leaf><box><x>1</x><y>2</y></box><only>b</only></a>"
        "<b serial=\"2\"><v>1</v></b><c serial=\"3\"><v>1</v></c><plain><v>9</v></plain>"
        "<entityproperties><zoffset>1</zoffset><levelentityname>x</levelentityname></entityproperties></entity>";
    const std::string over =
        "<entity serial=\"1\"><a serial=\"1\" name=\"lost\"><leaf>5</leaf><box><y>7</y><z>8</z></box><extra>e</extra></a>"
        "<deletedcomponents>2</deletedcomponents><d serial=\"-4\"><v>new</v></d><e serial=\"9\"><v>x</v></e>"
        "<f><v>noserial</v></f><entityproperties><zoffset>3</zoffset></entityproperties></entity>";
    EXPECT_EQ(Merge(base, over),
              "<entity serial=\"1\"><a serial=\"1\" name=\"keep\"><leaf>5</leaf><box><x>1</x><y>7</y><z>8</z></box>"
              "<only>b</only><extra>e</extra></a><c serial=\"3\"><v>1</v></c><plain><v>9</v></plain>"
              "<d serial=\"-4\"><v>new</v></d><entityproperties><zoffset>3</zoffset>"
              "<levelentityname>x</levelentityname></entityproperties></entity>");
    EXPECT_TRUE(HasStatus("Ignoring override data o1 entity serial 1 component serial 9 (e) because component "
                          "doesn't appear in prefab"));
    EXPECT_TRUE(HasError("Override component does not have a serial number."));
    // Serials that differ give nothing.
    EXPECT_EQ(Merge("<entity serial=\"1\"/>", "<entity serial=\"2\"/>"), "");
}

// Items in a list follow the same serial rules: 2 is overridden, -1 is added and 7 is skipped
// because the base has no such item. An element with another name than the items, or an item
// without a serial, which counts as 0, is logged as an error and the rest is still merged.
TEST_F(LevelMergeTest, CollectionsMergeByItemSerial)
{
    const std::string base = "<entity serial=\"1\"><a serial=\"1\"><list><item serial=\"1\"><v>1</v><w>1</w></item>"
                             "<item serial=\"2\"><v>2</v></item></list></a></entity>";
    const std::string over = "<entity serial=\"1\"><a serial=\"1\"><list><item serial=\"2\"><v>20</v></item>"
                             "<item serial=\"-1\"><v>new</v></item><item serial=\"7\"><v>lost</v></item>"
                             "<other serial=\"3\"><v>x</v></other><item><v>zero</v></item></list></a></entity>";
    EXPECT_EQ(Merge(base, over), "<entity serial=\"1\"><a serial=\"1\"><list><item serial=\"1\"><v>1</v><w>1</w></item>"
                                 "<item serial=\"2\"><v>20</v></item><item serial=\"-1\"><v>new</v></item></list></a>"
                                 "</entity>");
    EXPECT_TRUE(HasStatus("Ignoring override data o1 entity serial 1 component serial 1 (a) item serial 7 because "
                          "item doesn't appear in prefab"));
    EXPECT_TRUE(HasError("Ill-formed collection in override XML: expected item, got other."));
    EXPECT_TRUE(HasError("Ill-formed collection in override XML: serial is 0."));

    // A collection overridden by a plain value keeps the base, with a warning for an empty override.
    EXPECT_EQ(Merge(base, "<entity serial=\"1\"><a serial=\"1\"><list/></a></entity>"),
              "<entity serial=\"1\"><a serial=\"1\"><list><item serial=\"1\"><v>1</v><w>1</w></item>"
              "<item serial=\"2\"><v>2</v></item></list></a></entity>");
    EXPECT_TRUE(HasWarning("A collection entry has an empty override - ignoring."));
}

// Of the prefab's entities, 1 is kept, 2 is deleted and 3 gets weight 30 and a name. The override
// adds the entity with serial -1 and cannot add the one with serial 5, which is positive and
// unknown to the prefab. That leaves three.
TEST_F(LevelMergeTest, PrefabEntitiesFollowTheOverride)
{
    const std::string prefab =
        "<entities><entity serial=\"1\"><enemyspawn serial=\"1\"><weight>1</weight></enemyspawn>"
        "<entityproperties><zoffset>3</zoffset><ignoretint>TRUE</ignoretint></entityproperties></entity>"
        "<entity serial=\"2\"><enemyspawn serial=\"1\"><weight>2</weight></enemyspawn></entity>"
        "<entity serial=\"3\"><enemyspawn serial=\"1\"><weight>3</weight></enemyspawn></entity></entities>";
    // The deleted list need not be sorted and may name a serial the prefab does not have, as 9
    // here.
    const KyLevelEntityOverride over = MakeOverride(
        "o1", "<entityoverride id=\"o1\"><entities><deletedentities>9,2</deletedentities>"
              "<entity serial=\"3\"><enemyspawn serial=\"1\"><weight>30</weight></enemyspawn>"
              "<entityproperties><levelentityname>door</levelentityname></entityproperties></entity>"
              "<entity serial=\"5\"><enemyspawn serial=\"1\"/></entity>"
              "<entity serial=\"-1\"><enemyspawn serial=\"1\"><weight>7</weight></enemyspawn></entity>"
              "</entities></entityoverride>");
    const std::vector<KyLevelPrefabEntity*> created = Create(prefab, &over, 5);
    ASSERT_EQ(created.size(), 3u);
    for (KyLevelPrefabEntity* entity : created)
    {
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetPrefabInstanceIndex(), 4u);
        EXPECT_EQ(entity->GetPrefabIdHash(), KyHash::Compute("crate"));
        EXPECT_EQ(entity->GetPrefabFlag(), 1u);
        EXPECT_EQ(entity->GetPrefabZOrder(), 5);
        EXPECT_EQ(entity->GetDepth(), 5);
        EXPECT_FLOAT_EQ(entity->GetPosition().x, 10.0f);
    }
    EXPECT_EQ(created[0]->GetZOffset(), 3);
    // The prefab spells the flag as upper case TRUE, which is accepted. The entity with serial 3
    // has no such element and keeps false.
    EXPECT_TRUE(created[0]->GetIgnoreTint());
    EXPECT_EQ(SpawnXml(created[0]), "<enemyspawn serial=\"1\"><weight>1</weight></enemyspawn>");
    EXPECT_EQ(SpawnXml(created[1]), "<enemyspawn serial=\"1\"><weight>30</weight></enemyspawn>");
    EXPECT_STREQ(created[1]->GetLevelEntityName().CStr(), "door");
    EXPECT_FALSE(created[1]->GetIgnoreTint());
    // The added entity comes last although its serial is the lowest, since it is created in the
    // second step.
    EXPECT_EQ(SpawnXml(created[2]), "<enemyspawn serial=\"1\"><weight>7</weight></enemyspawn>");

    // Without an override the prefab XML is read as it stands.
    const std::vector<KyLevelPrefabEntity*> plain = Create(prefab, nullptr);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0]->GetZOffset(), 3);
    EXPECT_EQ(SpawnXml(plain[2]), "<enemyspawn serial=\"1\"><weight>3</weight></enemyspawn>");
}

// Registers a component whose ReadXml fails, so the first entity cannot be read. The error is
// logged, the creating call still returns true, and the second entity is made as usual.
TEST_F(LevelMergeTest, AnEntityThatFailsToReadIsDroppedAndTheRestAppear)
{
    KyComponentFactory::RegisterCreateFunction("brokenread", []() -> KyComponentBase* {
        struct Broken : KyEnemySpawnComponent
        {
            // Returning false is the whole failure; the component itself is created normally.
            bool ReadXml(const tinyxml2::XMLElement*) override { return false; }
        };
        return new Broken();
    });
    const std::vector<KyLevelPrefabEntity*> created =
        Create("<entities><entity serial=\"1\"><brokenread serial=\"1\"/></entity>"
               "<entity serial=\"2\"><enemyspawn serial=\"1\"/></entity></entities>",
               nullptr);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]->GetSerial(), 2u);
    EXPECT_TRUE(HasError("Failed to create entity from XML."));
}

TEST_F(LevelMergeTest, PrefabEntityOrderOffsetAndXml)
{
    KySmartPointer<KyLevelPrefabEntity> entity(new KyLevelPrefabEntity());
    int messages = 0;
    auto* recorder = new KyEntityTest::RecordingComponent("r", 0);
    recorder->m_onMessage = [&](KyEntityMessage& m) {
        // The message passes the old order as its argument and the new one as its result, here 0
        // and 4.
        if (m.GetId() == KyHash::Compute("InformSetPrefabZOrder"))
        {
            ++messages;
            EXPECT_EQ(m.GetArgument<int32_t>(), 0);
            EXPECT_EQ(m.GetResult<int32_t>(), 4);
        }
        return int32_t(kMsgResultHandled);
    };
    entity->AddComponent(recorder);
    entity->SetPrefabZOrder(4);
    // Setting the same order again changes nothing and sends no message, so the count stays at 1.
    entity->SetPrefabZOrder(4);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(entity->GetDepth(), 0);
    // Setting the order alone left the depth at 0. Setting the offset computes it from both: 4 + 2
    // = 6.
    entity->SetZOffset(2);
    EXPECT_EQ(entity->GetDepth(), 6);

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("entity");
    document.InsertEndChild(element);
    // Only values that differ from their defaults are written, so the tint flag and the name are
    // absent until they are set below.
    ASSERT_TRUE(entity->ToXml(element));
    EXPECT_EQ(XmlText(element->FirstChildElement("entityproperties")),
              "<entityproperties><zoffset>2</zoffset></entityproperties>");
    entity->SetIgnoreTint(true);
    entity->SetLevelEntityName("door");
    tinyxml2::XMLElement* second = document.NewElement("entity");
    ASSERT_TRUE(KyLevelXMLUtils::WriteEntityProperties(*entity, second));
    EXPECT_EQ(XmlText(second->FirstChildElement("entityproperties")),
              "<entityproperties><zoffset>2</zoffset><ignoretint>1</ignoretint>"
              "<levelentityname>door</levelentityname></entityproperties>");
    // This element was never inserted into the tree, so it is handed back to the document that
    // created it.
    document.DeleteNode(second);
}

// The copy takes over the name and serial but starts with empty chunk information: index -1 and no
// chunk name.
TEST_F(LevelMergeTest, LevelChunkCloneKeepsOnlyTheBaseFields)
{
    auto* chunk = static_cast<KyLevelChunkComponent*>(KyComponentFactory::CreateComponent("levelchunk"));
    ASSERT_NE(chunk, nullptr);
    chunk->SetName("root");
    chunk->SetSerial(6);
    KyLevelChunkInfo info;
    info.chunkIndex = 3;
    info.chunkName = "street";
    chunk->SetChunkInfo(info);
    KyComponentBase* copy = KyLevelChunkComponent::Clone(chunk);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSerial(), 6u);
    EXPECT_STREQ(copy->GetName().CStr(), "root");
    EXPECT_EQ(static_cast<KyLevelChunkComponent*>(copy)->GetChunkInfo().chunkIndex, -1);
    EXPECT_TRUE(static_cast<KyLevelChunkComponent*>(copy)->GetChunkInfo().chunkName.IsEmpty());
    KyEntityTest::RecordingComponent other("x", 0);
    // A component of another type cannot be cloned this way and gives null.
    EXPECT_EQ(KyLevelChunkComponent::Clone(&other), nullptr);
    // Neither component was added to an entity, so the test deletes both itself.
    delete copy;
    delete chunk;
}

TEST_F(LevelMergeTest, PlayerSpawnsAddUp)
{
    // Starts with three leftover entries. The search clears them even though nobody answers, and
    // the total is 0.
    std::vector<KyPlayerSpawnMessage::tSpawnInfo> spawns(3);
    EXPECT_EQ(KyPlayerSpawnMessage::FindPlayerSpawns(spawns), 0u);
    EXPECT_TRUE(spawns.empty());
    KySmartPointer<KyEntity> spawner(new KyEntity());
    auto* component = new KyEntityTest::RecordingComponent("s", 0);
    component->m_onMessage = [](KyEntityMessage& m) {
        // The arguments are weight, position, entry animation and message. Two calls for one
        // message add two entries, and the weights sum to 2 + 5 = 7.
        KyPlayerSpawnMessage::AddSpawn(2, {1.0f, 2.0f}, 5, m);
        KyPlayerSpawnMessage::AddSpawn(5, {3.0f, 4.0f}, 0, m);
        return int32_t(kMsgResultHandled);
    };
    spawner->AddComponent(component);
    KyEntityMgr::GetInstance()->SubscribeToMsg(spawner->GetHandle(), KyHash::Compute("FindPlayerSpawns"));
    EXPECT_EQ(KyPlayerSpawnMessage::FindPlayerSpawns(spawns), 7u);
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_FLOAT_EQ(spawns[1].y, 4.0f);
    EXPECT_EQ(spawns[0].entryAnimation, 5);
    // A message without a list is left alone.
    KyEntityMessage bare(KyHash::Compute("FindPlayerSpawns"));
    // There is no list to extend here, so the call has to return without writing. The test has no
    // check after it; getting past this line is the result.
    KyPlayerSpawnMessage::AddSpawn(2, {1.0f, 2.0f}, 5, bare);
}
}  // namespace
