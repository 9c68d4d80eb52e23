/*
 * Tests how a template turns XML text into a prototype list of components and then copies that
 * list into entities. The path is CopyData, which builds or drops the prototype, then
 * PopulateEntity, which clones it into an entity, or CloneComponents, which hands loose clones to
 * the caller. The tests compare results with state outside the template: the log, the entity
 * reference table, the manager's name search and the calling thread's recycled memory blocks. A
 * template must be loaded before it can populate or clone; without a prototype both calls return
 * false.
 */
#include "engine/entity/KyEntityTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "tests/engine/entity/KyComponentFactoryTestSupport.h"

using namespace KyComponentFactoryTest;

namespace
{
// The text mixes attributes that reach the entity with ones that do not, and its document order
// (serials 1, 2, 3) differs from the expected prototype order (3, 2, 1), so a sort that did
// nothing would be noticed.
const char kEnemy[] =
    "<?xml version='1.0'?>\n"
    "<template>\n"
    "  <entity name='Grunt' autosyncposition='false' serial='9' searchgroup='enemies'>\n"
    "    <config serial='1' value='10' name='a'/>\n"
    "    <editorguide/>\n"
    "    <plain serial='2'/>\n"
    "    <config serial='3' value='20' priority='-5'/>\n"
    "  </entity>\n"
    "</template>\n";

// Log lines pile up in m_log during a test, so a test that judges the messages of one step clears
// it just before that step.
class EntityTemplateTest : public FactoryFixture
{
protected:
    // Passes the length without the terminating zero. Loading again replaces the prototype, or
    // removes it if the new text is bad.
    void Load(KyEntityTemplate& entityTemplate, const char* text)
    {
        entityTemplate.CopyData(text, std::strlen(text));
    }

    KySmartPointer<KyEntity> NewEntity() { return KySmartPointer<KyEntity>(new KyEntity()); }

    // Tests compare this with a count taken earlier in the same test, not with a fixed number.
    int32_t TableCount() { return KyEntityReferenceTable::GetInstance()->GetCount(); }

    // The cast is unchecked, so pass only a component known to be a config. In the Grunt order
    // that means positions 0 and 2 of each set of three; position 1 is the plain one.
    static int ValueOf(const KyComponentBase* component)
    {
        return static_cast<const ConfigComponent*>(component)->m_value;
    }
};

TEST_F(EntityTemplateTest, PopulatesEntitiesWithIndependentClonesInPrototypeOrder)
{
    KyEntityTemplate entityTemplate("enemies/grunt");
    Load(entityTemplate, kEnemy);
    ASSERT_TRUE(entityTemplate.HasPrototype());
    // The editorguide child yields neither a component nor a message: four children are read, and
    // the prototype below has three.
    EXPECT_TRUE(m_log.m_lines.empty());

    KySmartPointer<KyEntity> first = NewEntity();
    KySmartPointer<KyEntity> second = NewEntity();
    // Both entities are filled before anything is checked, so a second call that disturbed the
    // first entity would show up.
    ASSERT_TRUE(entityTemplate.PopulateEntity(first.Get()));
    ASSERT_TRUE(entityTemplate.PopulateEntity(second.Get()));

    // The prototype is ordered by the priorities read (equal ones in document
    // order); each clone takes the same place in the entity.
    const std::vector<KyComponentBase*>& prototype = entityTemplate.GetPrototypeComponents();
    ASSERT_EQ(prototype.size(), 3u);
    // Priority -5 brings serial 3 to the front. Serial 2 then precedes serial 1 although it comes
    // later in the text, so a plain and a config without a priority attribute do not rank as
    // equal.
    EXPECT_EQ(prototype[0]->GetSerial(), 3u);
    EXPECT_EQ(prototype[1]->GetSerial(), 2u);
    EXPECT_EQ(prototype[2]->GetSerial(), 1u);
    for (KyEntity* entity : {first.Get(), second.Get()})
    {
        // Must hold before the casts and indexes below, which rely on three components with a
        // config at 0 and 2.
        ASSERT_EQ(TypeNames(*entity), "config plain config");
        EXPECT_EQ(entity->GetComponents()[0]->GetSerial(), 3u);
        EXPECT_EQ(ValueOf(entity->GetComponents()[0]), 20);
        EXPECT_EQ(ValueOf(entity->GetComponents()[2]), 10);
        EXPECT_STREQ(entity->GetComponents()[2]->GetName().CStr(), "a");
        EXPECT_EQ(entity->GetComponents()[2]->GetEntity(), entity);
        // Only the name and the auto-sync flag come from the entity element.
        EXPECT_STREQ(entity->GetName().CStr(), "Grunt");
        EXPECT_FALSE(entity->IsAutoSyncPosition());
        // The text gives serial='9' and searchgroup='enemies', yet the entity keeps 0 and an empty
        // group.
        EXPECT_EQ(entity->GetSerial(), 0u);
        EXPECT_TRUE(entity->GetSearchGroup().IsEmpty());
        // Not initialised: the caller does that.
        EXPECT_EQ(static_cast<ConfigComponent*>(entity->GetComponents()[0])->m_initializes, 0);
    }

    // Each clone is a copy of its own.
    static_cast<ConfigComponent*>(first->GetComponents()[0])->m_value = 99;
    EXPECT_EQ(ValueOf(second->GetComponents()[0]), 20);
    EXPECT_EQ(ValueOf(prototype[0]), 20);
    EXPECT_NE(first->GetComponents()[0], prototype[0]);

    // The first name entered stays in the search map.
    EXPECT_EQ(Mgr()->GetEntityByName("Grunt").Get(), first.Get());
}

TEST_F(EntityTemplateTest, ATemplateWithoutNameOrComponentsPopulatesANamelessEntity)
{
    KyEntityTemplate entityTemplate("props/empty");
    Load(entityTemplate, "<t><entity/></t>");
    ASSERT_TRUE(entityTemplate.HasPrototype());
    KySmartPointer<KyEntity> entity = NewEntity();
    // A name set beforehand shows that a template without a name leaves the entity's own name
    // alone instead of blanking it.
    entity->SetName("kept");
    EXPECT_TRUE(entityTemplate.PopulateEntity(entity.Get()));
    EXPECT_TRUE(entity->GetComponents().empty());
    EXPECT_STREQ(entity->GetName().CStr(), "kept");
    // With no name in the template, the entity is not entered in the search map either, even
    // though it already has a name.
    EXPECT_TRUE(Mgr()->GetEntityByName("kept", true).IsNull());
    EXPECT_TRUE(entity->IsAutoSyncPosition());
}

TEST_F(EntityTemplateTest, AutoSyncPositionIsComparedExactly)
{
    // Only the exact text 'true' switches the flag on. Other spellings count as false, while a
    // missing attribute counts as true.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        {"<t><entity autosyncposition='true'/></t>", true},
        {"<t><entity autosyncposition='TRUE'/></t>", false},
        {"<t><entity autosyncposition='yes'/></t>", false},
        {"<t><entity/></t>", true},
    };
    for (const auto& c : cases)
    {
        KyEntityTemplate entityTemplate("t");
        Load(entityTemplate, c.text);
        KySmartPointer<KyEntity> entity = NewEntity();
        // Starting from the opposite value proves that PopulateEntity writes the flag. In the last
        // row the entity starts with false and must end with true, though the attribute is absent.
        entity->SetAutoSyncPosition(!c.expected);
        ASSERT_TRUE(entityTemplate.PopulateEntity(entity.Get())) << c.text;
        EXPECT_EQ(entity->IsAutoSyncPosition(), c.expected) << c.text;
    }
}

TEST_F(EntityTemplateTest, BrokenFilesLeaveTheTemplateWithoutData)
{
    // The rows follow the stages of loading: parsing, root tag, entity section, components. Blank
    // text already fails to parse, while a lone comment parses but has no root. The entity element
    // must sit directly under the root, so one inside a group is not found. One component that
    // fails to read rejects the whole template.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<t><entity></t>", "Failed to parse template 'broken'"},
        {"<t><entity/>", "Failed to parse template 'broken'"},  // truncated
        {"   ", "Failed to parse template 'broken'"},
        {"<!-- nothing but a comment -->", "Failed to find root tag in XML file for 'broken'"},
        {"<t><group><entity/></group></t>", "Failed to find entity section in template 'broken'"},
        {"<t/>", "Failed to find entity section in template 'broken'"},
        {"<t><entity><config serial='1' fail='true'/></entity></t>",
         "Failed to parse components for template 'broken'"},
    };
    for (const auto& c : cases)
    {
        KyEntityTemplate entityTemplate("broken");
        // A good load comes first, so the check below shows that a bad load drops an existing
        // prototype and does not keep the old data.
        Load(entityTemplate, kEnemy);
        ASSERT_TRUE(entityTemplate.HasPrototype());
        m_log.m_lines.clear();
        Load(entityTemplate, c.text);
        EXPECT_FALSE(entityTemplate.HasPrototype()) << c.text;
        // Stops here on an empty log, since back() on an empty vector is undefined.
        ASSERT_FALSE(m_log.m_lines.empty()) << c.text;
        // Only the last line is compared, which leaves room for more detailed messages logged
        // before it.
        EXPECT_EQ(m_log.m_lines.back().text, c.message) << c.text;
        EXPECT_EQ(m_log.m_lines.back().function, "KyEntityTemplate::CopyData");
        EXPECT_EQ(m_log.m_lines.back().level, kLogError);

        // Cleared again so that the count of 1 can come only from PopulateEntity.
        m_log.m_lines.clear();
        KySmartPointer<KyEntity> entity = NewEntity();
        EXPECT_FALSE(entityTemplate.PopulateEntity(entity.Get()));
        EXPECT_EQ(m_log.Count("Template 'broken' does not have any data"), 1);
        EXPECT_TRUE(entity->GetComponents().empty());
        EXPECT_TRUE(entity->GetName().IsEmpty());
    }
}

TEST_F(EntityTemplateTest, TheSizeBoundsTheText)
{
    // Bytes past the size are not read: here they would make the document bad.
    const std::string text = std::string("<t><entity name='Bounded'/></t>") + "<<garbage";
    KyEntityTemplate entityTemplate("bounded");
    // The length passed is 9 less than the string's, and no zero byte stands at that point, so a
    // reader looking for a terminator would run into the garbage.
    entityTemplate.CopyData(text.data(), text.size() - std::strlen("<<garbage"));
    ASSERT_TRUE(entityTemplate.HasPrototype());

    // No text or a size of 0 removes the prototype without a message.
    m_log.m_lines.clear();
    // The pointer is valid here and only the size is 0; the later call has a null pointer with a
    // size of 10. Either one alone is enough to clear the template.
    entityTemplate.CopyData(text.data(), 0);
    EXPECT_FALSE(entityTemplate.HasPrototype());
    // Restores a prototype so that the null call has something to remove.
    Load(entityTemplate, kEnemy);
    entityTemplate.CopyData(nullptr, 10);
    EXPECT_FALSE(entityTemplate.HasPrototype());
    EXPECT_TRUE(m_log.m_lines.empty());
}

TEST_F(EntityTemplateTest, AFailedCloneKeepsTheClonesMadeBeforeIt)
{
    KyEntityTemplate entityTemplate("partial");
    // The createonly component can be read from XML but not cloned, so the failure appears only
    // when populating. It stands between two that can be cloned.
    Load(entityTemplate, "<t><entity><plain serial='1'/><createonly serial='2'/><config serial='3'/></entity></t>");
    KySmartPointer<KyEntity> entity = NewEntity();
    m_log.m_lines.clear();
    EXPECT_FALSE(entityTemplate.PopulateEntity(entity.Get()));
    // Nothing is rolled back and nothing after the failure is tried: plain stays attached and
    // config is missing. A caller that gets false may hold a half-filled entity.
    EXPECT_EQ(TypeNames(*entity), "plain");
    EXPECT_EQ(m_log.Count("Failed to clone component type by name: createonly"), 1);
    EXPECT_EQ(m_log.Count("Failed to clone component 'createonly'"), 1);
    EXPECT_EQ(m_log.m_lines.back().function, "KyEntityTemplate::PopulateEntity");
}

// Clones made before play, attached to nothing, take no table slot; deleted
// together, their memory serves the template's next entities.
TEST_F(EntityTemplateTest, ClonesMadeAndDeletedBeforePlayLeaveTheirMemoryToTheFirstEntities)
{
    KyEntityTemplate entityTemplate("enemies/grunt");
    std::vector<KyComponentBase*> clones;
    // Without a prototype the call fails and leaves the output vector as it was.
    EXPECT_FALSE(entityTemplate.CloneComponents(clones)) << "no prototype yet";
    EXPECT_TRUE(clones.empty());
    Load(entityTemplate, kEnemy);
    const int32_t slots = TableCount();
    ASSERT_TRUE(entityTemplate.CloneComponents(clones));
    // The second call appends to the vector, giving 3 + 3 = 6 clones.
    ASSERT_TRUE(entityTemplate.CloneComponents(clones));
    EXPECT_EQ(TableCount(), slots);
    ASSERT_EQ(clones.size(), 6u);
    const char* types[] = {"config", "plain", "config"};
    for (size_t i = 0; i < clones.size(); ++i)
    {
        // The index modulo 3 maps a clone to its prototype: clone 4 is the second set's plain,
        // from prototype 1.
        EXPECT_STREQ(clones[i]->GetTypeName(), types[i % 3]) << i;
        EXPECT_EQ(clones[i]->GetEntity(), nullptr) << i;
        EXPECT_NE(clones[i], entityTemplate.GetPrototypeComponents()[i % 3]) << i;
    }
    EXPECT_EQ(ValueOf(clones[3]), 20);
    EXPECT_EQ(ValueOf(clones[5]), 10);
    // Only the addresses are kept. After the deletes they may be compared but not dereferenced.
    // The clones belong to the caller, who deletes them.
    std::vector<const void*> blocks(clones.begin(), clones.end());
    for (KyComponentBase* clone : clones)
        delete clone;

    KySmartPointer<KyEntity> first = NewEntity();
    KySmartPointer<KyEntity> second = NewEntity();
    // Two entities need six components, exactly the number of blocks just given back, so each
    // component must sit at one of the noted addresses.
    ASSERT_TRUE(entityTemplate.PopulateEntity(first.Get()));
    ASSERT_TRUE(entityTemplate.PopulateEntity(second.Get()));
    for (KyEntity* entity : {first.Get(), second.Get()})
        for (const KyComponentBase* component : entity->GetComponents())
            EXPECT_NE(std::find(blocks.begin(), blocks.end(), component), blocks.end())
                << component->GetTypeName() << " took memory of its own";

    // A failed clone leaves those made before it for the caller to delete.
    KyEntityTemplate partial("partial");
    Load(partial, "<t><entity><plain serial='1'/><createonly serial='2'/><config serial='3'/></entity></t>");
    std::vector<KyComponentBase*> some;
    EXPECT_FALSE(partial.CloneComponents(some));
    ASSERT_EQ(some.size(), 1u);
    EXPECT_STREQ(some[0]->GetTypeName(), "plain");
    delete some[0];
}

// The reserve of a level's templates keeps the memory of that many entities
// of every template alive at once: an officer's clones do not take over the
// blocks a grunt's clones gave back, so grunts and officers made together
// take all their memory from the reserve. Missing templates and templates
// without a prototype are passed over.
TEST_F(EntityTemplateTest, ReservedClonesKeepMemoryForThatManyOfEveryTemplateAtOnce)
{
    KyEntityTemplate grunt("enemies/grunt");
    KyEntityTemplate officer("enemies/officer");
    KyEntityTemplate empty("enemies/none");
    Load(grunt, kEnemy);  // two configs and a plain
    Load(officer, "<t><entity name='Officer'><plain serial='1'/><config serial='2' value='5'/></entity></t>");
    constexpr int32_t kCount = 3;
    const size_t sizes[] = {sizeof(ConfigComponent), sizeof(PlainComponent)};
    // One grunt and one officer hold 2 + 1 configs and 1 + 1 plains. For three of each that makes
    // 9 configs and 6 plains.
    const size_t expected[] = {3 * kCount, 2 * kCount};
    // Two types share one store of blocks when their sizes round up to the same multiple of 16.
    // Sizes 40 and 48 both give 3 and would share; 48 and 56 give 3 and 4 and would not. When
    // shared, the count for either size covers both types, 15 in all.
    const bool shared = (sizes[0] + 15) / 16 == (sizes[1] + 15) / 16;

    // This thread's kept blocks of those sizes, from earlier tests, are set aside.
    std::vector<std::pair<void*, size_t>> aside;
    // Drains the store to zero so that the exact counts below measure the reserve alone. Each
    // block is noted with its size, which is needed to give it back.
    for (size_t size : sizes)
        while (KyRecycledFamily::KeptOnThisThread(size) > 0)
            aside.emplace_back(KyRecycledFamily::Take(size, true), size);

    KyEntityTemplate::ReserveClones({&grunt, nullptr, &empty, &officer}, kCount);
    if (shared)
        EXPECT_EQ(KyRecycledFamily::KeptOnThisThread(sizes[0]), expected[0] + expected[1]);
    else
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(KyRecycledFamily::KeptOnThisThread(sizes[i]), expected[i]) << i;

    // Holding all the entities until the end stops one entity's blocks from being reused by the
    // next, so all 15 components need memory at the same time.
    std::vector<KySmartPointer<KyEntity>> entities;
    for (int32_t i = 0; i < kCount; ++i)
        for (const KyEntityTemplate* entityTemplate : {&grunt, &officer})
        {
            entities.push_back(NewEntity());
            ASSERT_TRUE(entityTemplate->PopulateEntity(entities.back().Get()));
        }
    // As many components were made as blocks were reserved, so a block left over would mean that
    // some component got its memory elsewhere.
    for (size_t size : sizes)
        EXPECT_EQ(KyRecycledFamily::KeptOnThisThread(size), 0u) << "every block kept was taken";
    entities.clear();
    for (const auto& [block, size] : aside)
        KyRecycledFamily::Give(block, size);
}

TEST_F(EntityTemplateTest, UnknownComponentsOnlyWarn)
{
    KyEntityTemplate entityTemplate("unknown");
    // An unknown element is logged and skipped while its sibling still loads, unlike a known
    // component that fails to read, which costs the template its whole prototype.
    Load(entityTemplate, "<t><entity><mystery serial='1'/><plain serial='2'/></entity></t>");
    ASSERT_TRUE(entityTemplate.HasPrototype());
    EXPECT_EQ(m_log.Count("Failed to find component: \"mystery\""), 1);
    EXPECT_EQ(entityTemplate.GetPrototypeComponents().size(), 1u);
}

TEST_F(EntityTemplateTest, BuildingOnAWorkerThreadTouchesNoEntityTable)
{
    // Taken before the template exists, so its construction is covered as well as the load on the
    // worker.
    const int32_t before = TableCount();
    KyEntityTemplate entityTemplate("enemies/grunt");
    std::thread worker([&] { Load(entityTemplate, kEnemy); });
    // The join must come before the template is used here: it ends the worker's access and makes
    // its writes visible to this thread.
    worker.join();
    ASSERT_TRUE(entityTemplate.HasPrototype());
    // The prototype holds no table slot and no search map entry.
    EXPECT_EQ(TableCount(), before);
    EXPECT_TRUE(Mgr()->GetEntityByName("Grunt", true).IsNull());

    // Replacing and destroying the prototype leaves the world's entities alone,
    // the one bearing its name included.
    KySmartPointer<KyEntity> entity = NewEntity();
    ASSERT_TRUE(entityTemplate.PopulateEntity(entity.Get()));
    // Replaces the prototype while an entity cloned from the old one is still alive.
    std::thread reload([&] { Load(entityTemplate, kEnemy); });
    reload.join();
    {
        // The inner scope destroys a second prototype, also loaded from the Grunt text, before the
        // lookup below.
        KyEntityTemplate other("other");
        Load(other, kEnemy);
    }
    EXPECT_EQ(Mgr()->GetEntityByName("Grunt").Get(), entity.Get());
    // One more slot for one live entity: its three attached clones and the three prototype loads
    // add none.
    EXPECT_EQ(TableCount(), before + 1);
}
} // namespace
