/*
 * Feeds death state XML to KyDeathStateInfo and to the library of templates, then checks the maps
 * of triggers, groups and states that come out. The maps are keyed by name hash and refer to one
 * another: a trigger lists groups with chances, and a group lists states. Some results therefore
 * depend on several sections at once, such as which states of a group need no gore. The library
 * reads a list file that names template files, and a template is then copied into a character's
 * own record, over which inline XML can be merged.
 */
#include "game/data/KyDeathStateInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
uint32_t H(const char* text) { return KyHash::Compute(text); }

class KyDeathStateInfoTest : public KyDesignDataTest
{
protected:
    void WriteTemplate(const char* file, const std::string& body)
    {
        WriteFile(std::string("design/global/") + file, "<deathinfo>" + body + "</deathinfo>");
    }
    // The list names the template files, so they must be written before this call. A second call
    // in the same test loads into the same library.
    void LoadList(const std::string& text)
    {
        WriteFile("design/global/deathinfo.xml", text);
        m_library.Load("design\\global\\deathinfo.xml", &m_resources);
    }

    KyDeathStateInfoLibrary m_library;
};

TEST_F(KyDeathStateInfoTest, TriggerChancesGroupsAndStates)
{
    // The triggers stand before the groups and states they depend on, so the gore flags checked
    // below need sections that come later in the text.
    KyXmlFixture xml("<deathinfo><triggers>"
                     "<trigger><name>shot</name><group>g1<chance>150</chance></group><group><id>g2</id>"
                     "<chance>-5</chance></group><group>g3<chance>abc</chance></group><group/></trigger>"
                     "<trigger><group>lost</group></trigger><trigger><name/></trigger></triggers>"
                     "<groups><group><name>g1</name><state>s1</state><state/><state>s2</state><state>nope</state>"
                     "</group><group><name>g2</name><state>s2</state></group></groups>"
                     "<states><state><name>s1</name><retaingun>1</retaingun><particle>blood<impactmult><min>1</min>"
                     "<max>2</max></impactmult></particle><goreentity><name>arm</name></goreentity></state>"
                     "<state><name>s2</name><anim>fall</anim><gorerequired>1</gorerequired><usetumble>1</usetumble>"
                     "<retaingun>tumble</retaingun><chaindeathtrigger>burn</chaindeathtrigger>"
                     "<animpush><impactmult>3</impactmult></animpush></state>"
                     "<state><name>s3</name><retaingun>Tumble</retaingun></state></states></deathinfo>");
    KyDeathStateInfo info;
    EXPECT_TRUE(info.FromXML(xml.Root()));
    // The count is checked before operator[] is used, since that operator would add an empty entry
    // for a missing key.
    ASSERT_EQ(info.m_triggers.count(H("shot")), 1u);
    const auto& items = info.m_triggers[H("shot")];
    // Four group elements leave three items: the name may be the element's own text or an id
    // child, and the last group has neither, so it is logged and dropped.
    ASSERT_EQ(items.size(), 3u);
    // Stored chances stay between 0 and 1: 150 is cut to 1, -5 is raised to 0, and the unreadable
    // "abc" gives 1.
    EXPECT_FLOAT_EQ(items[0].chance, 1.0f);
    EXPECT_FLOAT_EQ(items[1].chance, 0.0f);
    EXPECT_EQ(items[1].group, H("g2"));
    EXPECT_FLOAT_EQ(items[2].chance, 1.0f);
    // One state without a gore requirement is enough to keep the flag off, and g1 has s1.
    EXPECT_FALSE(items[0].noGoreFreeState);
    EXPECT_TRUE(items[1].noGoreFreeState);   // g2 holds only a gore-requiring state
    EXPECT_FALSE(items[2].noGoreFreeState);  // g3 is not defined here
    EXPECT_TRUE(HasError("Failed to resolve id for death state trigger group ''"));
    EXPECT_TRUE(HasError("Failed to find tag name"));
    // The trigger without a name and the one with an empty name are both dropped, which leaves
    // "shot".
    EXPECT_EQ(info.m_triggers.size(), 1u);

    const auto& g1 = info.m_groups[H("g1")];
    // The empty state element is skipped, but "nope" is kept although no such state is defined.
    // Only s1 is gore-free: s2 requires gore, and an undefined state does not count.
    EXPECT_EQ(g1.states.size(), 3u);
    ASSERT_EQ(g1.goreFreeStates.size(), 1u);
    EXPECT_EQ(g1.goreFreeStates[0], H("s1"));

    const auto& s1 = info.m_states[H("s1")];
    // A state without an anim tag uses its own name as the animation.
    EXPECT_STREQ(s1.animation.CStr(), "s1");
    EXPECT_EQ(s1.retainGun, KyDeathStateInfo::kRetainGunAlways);
    EXPECT_FALSE(s1.DropsGunOnDeath());
    ASSERT_EQ(s1.effects.particles.size(), 1u);
    EXPECT_STREQ(s1.effects.particles[0].name.CStr(), "blood");
    // A range is held with its width, so min 1 and max 2 give a span of 1.
    EXPECT_FLOAT_EQ(s1.effects.particles[0].impactMult.span, 1.0f);
    ASSERT_EQ(s1.effects.goreEntities.size(), 1u);
    // The gore entity gives no count in the XML, and the base is then 1.
    EXPECT_EQ(s1.effects.goreEntities[0].spawn.base, 1);
    const auto& s2 = info.m_states[H("s2")];
    EXPECT_STREQ(s2.animation.CStr(), "fall");
    // The word "tumble" splits the two questions: the gun counts as dropped on death but not on
    // tumble.
    EXPECT_EQ(s2.retainGun, KyDeathStateInfo::kRetainGunTumble);
    EXPECT_TRUE(s2.DropsGunOnDeath());
    EXPECT_FALSE(s2.DropsGunOnTumble());
    EXPECT_EQ(s2.chainDeathTrigger, H("burn"));
    EXPECT_FLOAT_EQ(s2.impactMult, 3.0f);
    // The animpush element sets only the multiplier, so the minimum magnitude keeps its default of
    // -1.
    EXPECT_FLOAT_EQ(s2.minMagnitude, -1.0f);
    // The words are matched with their case, so "Tumble" is logged as unknown and the state falls
    // back to dropping the gun.
    EXPECT_EQ(info.m_states[H("s3")].retainGun, KyDeathStateInfo::kRetainGunDrop);
    EXPECT_TRUE(HasError("Failed to resolve 'retaingun' value 'Tumble'"));
}

TEST_F(KyDeathStateInfoTest, TemplatesAreCopiedAndMergedForADyingCharacter)
{
    WriteTemplate("a.xml", "<id>grunt</id><triggers><trigger><name>shot</name><group>g</group></trigger></triggers>"
                           "<groups><group><name>g</name><state>s</state></group></groups>"
                           "<states><state><name>s</name><anim>first</anim></state></states>");
    WriteTemplate("b.xml", "<id>GRUNT</id><states><state><name>s</name><anim>second</anim></state></states>");
    WriteTemplate("noid.xml", "<states/>");
    WriteFile("design/global/broken.xml", "<deathinfo><id>");
    // Each bad entry is skipped by itself, so b.xml is still read after the missing, id-less and
    // broken files. Its id differs from that of a.xml only in case and lands on the same template,
    // hence a count of 1.
    LoadList("<deathinfolibrary><file>a.xml</file><file/><file>missing.xml</file><file>noid.xml</file>"
             "<file>broken.xml</file><file>b.xml</file></deathinfolibrary>");
    EXPECT_TRUE(HasError("Failed to load file 'missing.xml'"));
    EXPECT_TRUE(HasError("Failed 'noid.xml' is missing id tag"));
    EXPECT_TRUE(HasError("failed to parse file 'broken.xml'"));
    EXPECT_EQ(m_library.GetTemplateCount(), 1u);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("deathstateinfolibrary", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("b.xml", hash));

    KyDeathStateInfo mine;
    KyXmlFixture own("<deathinfo><states><state><name>own</name></state></states></deathinfo>");
    mine.FromXML(own.Root());
    // An unknown id returns false and must not touch the record, so the state "own" is still there
    // afterwards.
    EXPECT_FALSE(m_library.PopulateDeathStateInfo("elite", mine));
    EXPECT_FALSE(m_library.PopulateDeathStateInfo("", mine));
    EXPECT_EQ(mine.m_states.count(H("own")), 1u);

    // The later file replaced the template whole: no triggers or groups remain.
    ASSERT_TRUE(m_library.PopulateDeathStateInfo("grunt", mine));
    // Populating replaces the record's contents instead of adding to them, so a character's inline
    // XML has to be read after its template.
    EXPECT_EQ(mine.m_states.count(H("own")), 0u);
    EXPECT_TRUE(mine.m_triggers.empty());
    EXPECT_STREQ(mine.m_states[H("s")].animation.CStr(), "second");

    KyXmlFixture inline_("<deathinfo><groups><group><name>g2</name><state>s</state></group></groups>"
                         "<states><state><name>t</name><gorerequired>1</gorerequired></state></states></deathinfo>");
    // FromXML on a filled record merges: s stays from the template and t is added. The new group
    // g2 finds its gore-free state s among the template's states, so the groups are resolved
    // against the merged record.
    mine.FromXML(inline_.Root());
    EXPECT_STREQ(mine.m_states[H("s")].animation.CStr(), "second");
    EXPECT_TRUE(mine.m_states[H("t")].goreRequired);
    EXPECT_EQ(mine.m_groups[H("g2")].goreFreeStates.size(), 1u);
}

TEST_F(KyDeathStateInfoTest, BadListFilesLeaveTheLibraryEmpty)
{
    // An id alone makes a valid template; the sections are optional.
    WriteTemplate("a.xml", "<id>grunt</id>");
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<deathinfolibrary><file>", "failed to parse file 'design\\global\\deathinfo.xml'"},
        {"<deathinfo/>", "failed to find 'deathinfolibrary' section"},
        {"", "Failed to load file 'design\\global\\deathinfo.xml'"},
    };
    for (const auto& c : cases)
    {
        // The good list is loaded again before each bad one, so the count must fall from 1 to 0
        // each time. That shows that a failed load also clears what was stored.
        LoadList("<deathinfolibrary><file>a.xml</file></deathinfolibrary>");
        ASSERT_EQ(m_library.GetTemplateCount(), 1u);
        LoadList(c.text);
        EXPECT_TRUE(HasError(c.message)) << c.message;
        EXPECT_EQ(m_library.GetTemplateCount(), 0u);
    }
    m_library.Load("design\\global\\deathinfo.xml", nullptr);
    EXPECT_TRUE(HasError("Missing required manager"));
    // The log already holds the errors of the cases above, so only a change in the count can show
    // that an empty list is accepted silently.
    const int errors = ErrorCount();
    LoadList("<deathinfolibrary/>");
    EXPECT_EQ(ErrorCount(), errors);
}
}  // namespace
