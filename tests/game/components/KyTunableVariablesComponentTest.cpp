/*
 * Feeds small XML trees to the tunable variables component and reads them back through the lookup
 * helpers, by the hash of an entry's dotted path. The tests settle how the text of a leaf decides
 * its type, how nested tables are named, when a value may be added during play, and what a clone
 * shares with its source. Component types must be registered before Make, since the component
 * comes from the factory. A failed lookup returns false and, in the helpers that take a default,
 * writes that default to the output.
 */
#include "game/components/KyTunableVariablesComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "engine/entity/KyComponentFactory.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/components/KyTunableUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

namespace
{
// Lookups ignore letter case, so H("E.F") finds the same entry as H("e.f").
uint32_t H(const char* name) { return KyHash::Compute(name); }

// An entity whose "tunablevars" component reads the given XML.
class TunableVariablesTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    void TearDown() override
    {
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
    }
    // The component joins the entity even when reading fails, so a test can look at what was read
    // before the failure. m_component always refers to the latest one made.
    KyEntityHandle Make(const char* xml, bool expectRead = true)
    {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
        KyComponentBase* created = KyComponentFactory::CreateComponent("tunablevars");
        m_component = KyDynamicCast<KyTunableVariablesComponent>(created);
        EXPECT_NE(m_component, nullptr);
        EXPECT_EQ(m_component->ReadXml(doc.RootElement()), expectRead);
        KyEntity* entity = new KyEntity();
        entity->AddComponent(m_component);
        entity->InitializeComponents();
        return entity->GetHandle();
    }
    KyTunableVariablesComponent* m_component = nullptr;
};

TEST_F(TunableVariablesTest, LeavesAreClassifiedByTheirText)
{
    // A leading number makes a scalar, so "2.5abc" reads as 2.5 and "1" is not a bool. Only
    // lower-case "true" and "false" are bools, which leaves "True" a string. An element with both
    // min and max is a range, and the empty one yields no scalar.
    KyEntityHandle e = Make(
        "<tunablevars><one>1</one><zero>0</zero><a>2.5abc</a><t>true</t><f>false</f><cap>True</cap>"
        "<c>walk</c><d><min>1</min><max>3</max></d><h/></tunablevars>");
    float scalar = -1.0f;
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("one"), 0.0f, scalar));
    EXPECT_EQ(scalar, 1.0f);
    // The default of 5 differs from the stored 0, which tells a found zero from a missing entry.
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("zero"), 5.0f, scalar));
    EXPECT_EQ(scalar, 0.0f);
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("a"), 0.0f, scalar));
    EXPECT_EQ(scalar, 2.5f);
    bool flag = false;
    EXPECT_FALSE(KyTunableUtils::GetBool(e, H("one"), false, flag));
    EXPECT_TRUE(KyTunableUtils::GetBool(e, H("t"), false, flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(KyTunableUtils::GetBool(e, H("f"), true, flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(KyTunableUtils::GetBool(e, H("cap"), true, flag));
    // The flag was false before the call, so true can only have come from the default.
    EXPECT_TRUE(flag);  // the default
    KyStringFixed<64> text;
    EXPECT_TRUE(KyTunableUtils::GetString(e, H("cap"), KyStringFixed<64>("x"), text));
    EXPECT_STREQ(text.CStr(), "True");
    EXPECT_TRUE(KyTunableUtils::GetString(e, H("c"), KyStringFixed<64>(), text));
    EXPECT_STREQ(text.CStr(), "walk");
    std::pair<float, float> range;
    EXPECT_TRUE(KyTunableUtils::GetVector(e, H("d"), {0.0f, 0.0f}, range));
    // A range is returned as its minimum and its length, not its maximum: 1 to 3 gives 1 and 3 - 1
    // = 2.
    EXPECT_EQ(range, std::make_pair(1.0f, 2.0f));
    EXPECT_FALSE(KyTunableUtils::GetScalar(e, H("h"), 7.0f, scalar));
    EXPECT_EQ(scalar, 7.0f);
    // The two strings are "True" and "walk"; the bools and the empty element leave nothing in this
    // list.
    EXPECT_TRUE(m_component->GetTable().strings.size() == 2);
}

TEST_F(TunableVariablesTest, TablesNameTheirEntriesByFullPathAndTheRootWins)
{
    KyEntityHandle e = Make(
        "<tunablevars><e><f>10</f><g>x</g><b>4</b></e><b>1</b><half><min>2</min></half>"
        "<Attack><Name>one</Name></Attack><Attack><Name>two</Name></Attack></tunablevars>");
    float scalar = 0.0f;
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("e.f"), 0.0f, scalar));
    EXPECT_EQ(scalar, 10.0f);
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("E.F"), 0.0f, scalar));  // letter case ignored
    EXPECT_EQ(scalar, 10.0f);
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("b"), 0.0f, scalar));
    EXPECT_EQ(scalar, 1.0f);
    // The name "b" stands both at the root and inside "e". The bare name gives the root's 1 and
    // the path gives the nested 4, so neither hides the other.
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("e.b"), 0.0f, scalar));
    EXPECT_EQ(scalar, 4.0f);
    // A nested entry is not found by its last name alone.
    EXPECT_FALSE(KyTunableUtils::GetScalar(e, H("f"), 0.0f, scalar));
    // "min" without "max" is a table, not a range.
    std::pair<float, float> range;
    EXPECT_FALSE(KyTunableUtils::GetVector(e, H("half"), {9.0f, 9.0f}, range));
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("half.min"), 0.0f, scalar));
    EXPECT_EQ(scalar, 2.0f);

    // GetTables empties out first and copies both tables of the name.
    std::vector<KyTunableVarTable> tables(3);
    ASSERT_TRUE(KyTunableUtils::GetTables(e, H("attack"), tables));
    ASSERT_EQ(tables.size(), 2u);
    std::vector<KyStringFixed<64>> names{KyStringFixed<64>("kept")};
    // Entries of a copied table keep their full path as key, so the lookup uses "Attack.Name" and
    // not "Name". Each call appends to names: one kept entry plus one from each table makes three.
    for (const KyTunableVarTable& t : tables)
        EXPECT_TRUE(KyTunableUtils::GetTableStrings(t, H("Attack.Name"), names));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].CStr(), "kept");
    // The two names need only differ, so the order of tables with the same name is left open.
    EXPECT_NE(names[1], names[2]);
    KyStringFixed<64> untouched("same");
    // This helper takes no default and leaves its output as it was when the name is missing.
    EXPECT_FALSE(KyTunableUtils::GetTableString(tables[0], H("nothing"), untouched));
    EXPECT_STREQ(untouched.CStr(), "same");
}

TEST_F(TunableVariablesTest, ABadRangeStopsTheReading)
{
    // Elements are read in document order. "z" comes before the bad range and stays available,
    // while "a" comes after it and is never read.
    KyEntityHandle e = Make("<tunablevars><z>5</z><d><min>x</min><max>3</max></d><a>2</a></tunablevars>", false);
    float scalar = 0.0f;
    EXPECT_TRUE(KyTunableUtils::GetScalar(e, H("z"), 0.0f, scalar));
    EXPECT_FALSE(KyTunableUtils::GetScalar(e, H("a"), 0.0f, scalar));
}

TEST_F(TunableVariablesTest, AddTunableValueAddsToTheRootOnlyOnce)
{
    KyEntityHandle e = Make("<tunablevars><DespawnDistance>40</DespawnDistance><t><Speed>3</Speed></t></tunablevars>");
    KyTunableVarMessageVal value;
    // The lower-case name matches the existing entry, so the call returns 0 and the 40 from the
    // XML stays, not the 900 offered.
    value.name = "despawndistance";
    value.flags = KyTunableVarMessageVal::kFlagScalar;
    value.scalarValue = 900.0f;
    EXPECT_EQ(m_component->HandleAddTunableValueMessage(value), 0);
    float scalar = 0.0f;
    KyTunableUtils::GetScalar(e, H("DespawnDistance"), 0.0f, scalar);
    EXPECT_EQ(scalar, 40.0f);

    // A child table's entry of the name does not block the root.
    value.name = "Speed";
    // The nested entry is keyed as "t.Speed", so "Speed" is still free at the root and the value
    // is added.
    EXPECT_EQ(m_component->HandleAddTunableValueMessage(value), 1);
    KyTunableUtils::GetScalar(e, H("speed"), 0.0f, scalar);
    EXPECT_EQ(scalar, 900.0f);

    value.name = "On";
    // With both type flags set, bool wins and the scalar is dropped, although scalarValue still
    // holds 900. The bool's own value travels in a third flag.
    value.flags = KyTunableVarMessageVal::kFlagBool | KyTunableVarMessageVal::kFlagScalar |
                  KyTunableVarMessageVal::kFlagBoolValue;
    EXPECT_EQ(m_component->HandleAddTunableValueMessage(value), 1);
    bool flag = false;
    EXPECT_TRUE(KyTunableUtils::GetBool(e, H("on"), false, flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(KyTunableUtils::GetScalar(e, H("on"), 0.0f, scalar));

    value.flags = 0;
    EXPECT_EQ(m_component->HandleAddTunableValueMessage(value), 0);
    // The count covers the whole test, so the earlier refusal of a duplicate name must not have
    // logged this message.
    EXPECT_EQ(m_log.Count("Trying to dynamically add tunable var for unsupported type"), 1);

    // Broadcasts reach the entity through its subscription; the inactive
    // component is still reached by callers that find it directly.
    EXPECT_TRUE(Mgr()->IsSubscribed(e, KyHash::Compute("AddTunableValue")));
}

TEST_F(TunableVariablesTest, CloneCopiesTheTreeDeeplyAndLookupsFailWithoutTheComponent)
{
    Make("<tunablevars><e><f>10</f></e></tunablevars>");
    // The clone belongs to no entity, so its table is read directly instead of through a handle,
    // and the test has to delete it.
    KyComponentBase* copy = KyComponentFactory::CloneComponent(m_component);
    auto* tunables = KyDynamicCast<KyTunableVariablesComponent>(copy);
    ASSERT_NE(tunables, nullptr);
    EXPECT_FALSE(tunables->IsActive());
    float scalar = 0.0f;
    EXPECT_TRUE(tunables->GetTable().FindScalar(H("e.f"), scalar));
    EXPECT_EQ(scalar, 10.0f);
    delete copy;

    KyEntity* bare = new KyEntity();
    // An entity without the component and a null handle both count as not found. The defaults 3
    // and 4 differ, which shows that each call wrote its own over the 10 left from above.
    EXPECT_FALSE(KyTunableUtils::GetScalar(bare->GetHandle(), H("e.f"), 3.0f, scalar));
    EXPECT_EQ(scalar, 3.0f);
    EXPECT_FALSE(KyTunableUtils::GetScalar(KyEntityHandle(), H("e.f"), 4.0f, scalar));
    EXPECT_EQ(scalar, 4.0f);
}

// Agents are copied from their template during play: a copy reads the
// template's table without copying it, and a value added to one of them
// afterwards is that one's alone.
TEST_F(TunableVariablesTest, ACopyReadsItsSourcesTableUntilOneOfThemAddsAValue)
{
    Make("<tunablevars><e><f>10</f></e><g>2</g></tunablevars>");
    // The memory of a copy gone serves the next one.
    delete KyComponentFactory::CloneComponent(m_component);
    KyComponentBase* copy = nullptr;
    {
        // The probe covers just the clone call, and its count is read while it is still in scope.
        // Zero means that the table was not duplicated and the component fitted into memory
        // already held. Where the probe is not available, the rest of the test still runs.
        PlatformAllocationProbe probe;
        copy = KyComponentFactory::CloneComponent(m_component);
        if (PlatformAllocationProbe::IsAvailable())
        {
            EXPECT_EQ(probe.GetCount(), 0u);
        }
    }
    auto* tunables = KyDynamicCast<KyTunableVariablesComponent>(copy);
    ASSERT_NE(tunables, nullptr);

    KyTunableVarMessageVal value;
    value.flags = KyTunableVarMessageVal::kFlagScalar;
    value.name = "copyonly";
    value.scalarValue = 5.0f;
    // The copy adds first, while both may still read one table, so it must part from its source
    // before writing. The source adds next, and its value must not show up in the copy either.
    EXPECT_EQ(tunables->HandleAddTunableValueMessage(value), 1);
    value.name = "sourceonly";
    value.scalarValue = 6.0f;
    EXPECT_EQ(m_component->HandleAddTunableValueMessage(value), 1);

    float scalar = 0.0f;
    // Parting must lose nothing: both tables still have to give 10 for "e.f" and 2 for "g" after
    // their own additions.
    for (const KyTunableVarTable* table : {&tunables->GetTable(), &m_component->GetTable()})
    {
        EXPECT_TRUE(table->FindScalar(H("e.f"), scalar));
        EXPECT_EQ(scalar, 10.0f);
        EXPECT_TRUE(table->FindScalar(H("g"), scalar));
        EXPECT_EQ(scalar, 2.0f);
    }
    EXPECT_TRUE(tunables->GetTable().FindScalar(H("copyonly"), scalar));
    EXPECT_FALSE(tunables->GetTable().FindScalar(H("sourceonly"), scalar));
    EXPECT_TRUE(m_component->GetTable().FindScalar(H("sourceonly"), scalar));
    EXPECT_FALSE(m_component->GetTable().FindScalar(H("copyonly"), scalar));
    delete copy;
}
}  // namespace
