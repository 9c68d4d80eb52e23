// Story files and the story action factory: the reader, the flow elements,
// the value forms, the control flags and hostile input.
#include <filesystem>
#include <fstream>

#include "engine/resource/KyResourceManager.h"
#include "game/story/KyFlowStoryActions.h"
#include "game/story/KyStoryFileReader.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Writes story text to disk and loads it through the resource manager, so the reader is tested on
// real files. Loaded actions arrive as raw pointers. A test that loads into m_actions leaves the
// deletion to TearDown.
class StoryFileTest : public KyStoryTest::StoryFixture
{
protected:
    // Loads the text as "design\story\test.xml" from a temporary folder.
    bool LoadText(const std::string& text, std::vector<KyStoryAction*>& out)
    {
        // An existing folder is not an error, so a test can call LoadText several times.
        std::filesystem::create_directories(m_folder.Path() + "design/story");
        {
            // Binary mode keeps the bytes exactly as written, and trunc replaces the text of an
            // earlier call. The enclosing block closes the file, so everything is on disk before
            // the scan below.
            std::ofstream file(m_folder.Path() + "design/story/test.xml", std::ios::binary | std::ios::trunc);
            file << text;
        }
        KyResourceManager resources;
        // The scan has to follow the write, since it is what makes the new file known to this
        // manager. The manager lives only for this call, while the loaded actions live on in the
        // output list.
        resources.ScanForResources(m_folder.Path().c_str(), m_folder.Path().c_str(), 0);
        return KyStoryFileReader::Load("design\\story\\test.xml", &resources, out);
    }
    void TearDown() override
    {
        // The actions are deleted before the base teardown, while the fixture they were created
        // under is still set up.
        for (KyStoryAction* action : m_actions)
            delete action;
        StoryFixture::TearDown();
    }

    KyTempFolder m_folder;
    std::vector<KyStoryAction*> m_actions;
};

TEST_F(StoryFileTest, RootActionsLoadInOrderWithTheirNamesAndUnknownElementsAreLeftOut)
{
    // The text mixes a comment, an unknown child, an unknown root action, an empty name and a
    // repeated name, so one load covers them all.
    ASSERT_TRUE(LoadText("<story><actions><!-- c --><sequence name='OnLevelLoaded'><delay value='1'/><bogus/>"
                         "<debug text='hi'/></sequence><debug name='' text='x'/><fly name='OnSectionStart'/>"
                         "<delay name='OnLevelLoaded' value='2'/></actions></story>",
                         m_actions));
    // Four root elements are given and 'fly' is dropped, which leaves the sequence, the debug and
    // the delay in file order. The repeated name 'OnLevelLoaded' is kept twice rather than merged
    // or refused.
    ASSERT_EQ(m_actions.size(), 3u);
    EXPECT_STREQ(m_actions[0]->GetName(), "OnLevelLoaded");
    EXPECT_STREQ(m_actions[1]->GetName(), "");
    EXPECT_STREQ(m_actions[2]->GetName(), "OnLevelLoaded");
    auto* sequence = dynamic_cast<KySequenceStoryAction*>(m_actions[0]);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetChildren().size(), 2u) << "the unknown child is skipped, its siblings kept";
    EXPECT_EQ(m_log.Count("Failed to create story action 'bogus'"), 1);
    EXPECT_EQ(m_log.Count("Failed to create story action 'fly'"), 1);
}

TEST_F(StoryFileTest, MissingStoryOrActionsLoadsNothingAndSucceeds)
{
    // A well-formed file without the expected nodes counts as loaded with no actions. Only the
    // missing story node is checked for a log line. The call with a null resource manager at the
    // end is a failure instead.
    EXPECT_TRUE(LoadText("<notstory/>", m_actions));
    EXPECT_EQ(m_log.Count("There is no story node in design\\story\\test.xml."), 1);
    EXPECT_TRUE(LoadText("<story><other/></story>", m_actions));
    EXPECT_TRUE(m_actions.empty());
    std::vector<KyStoryAction*> none;
    EXPECT_FALSE(KyStoryFileReader::Load("design\\story\\test.xml", nullptr, none));
}

TEST_F(StoryFileTest, MissingTruncatedCorruptAndDeeplyNestedFilesLoadNothingBroken)
{
    {
        KyResourceManager resources;
        EXPECT_FALSE(KyStoryFileReader::Load("design\\story\\absent.xml", &resources, m_actions));
        EXPECT_EQ(m_log.Count("Failed to story playlist file design\\story\\absent.xml."), 1);
    }
    const std::string whole = "<story><actions><sequence name='a'><delay value='1'/></sequence></actions></story>";
    // Half of the text ends before the sequence is closed, so the parser reports an error and the
    // load fails.
    EXPECT_FALSE(LoadText(whole.substr(0, whole.size() / 2), m_actions));
    // The hex escape stops at 'l', which is not a hex digit, so the element name is broken by a
    // byte of value 1.
    EXPECT_FALSE(LoadText(std::string("<story><actions><de\x01lay/></actions></story>"), m_actions));
    EXPECT_EQ(m_log.Count("Failed to parse XML document for design\\story\\test.xml."), 2);
    EXPECT_TRUE(m_actions.empty());

    // Nesting past the factory's limit drops the deep part with an error; the
    // levels above it are still built.
    std::string deep;
    // Ten levels more than the factory accepts. Every tag is closed, so the limit is reached in
    // the factory and not through a malformed document.
    const int levels = KyStoryActionFactory::kMaxNestingDepth + 10;
    for (int i = 0; i < levels; ++i)
        deep += "<sequence>";
    for (int i = 0; i < levels; ++i)
        deep += "</sequence>";
    ASSERT_TRUE(LoadText("<story><actions>" + deep + "</actions></story>", m_actions));
    ASSERT_EQ(m_actions.size(), 1u);
    // One error for ten surplus levels: the first sequence past the limit is refused together with
    // everything inside it.
    EXPECT_EQ(m_log.Count("nested deeper than"), 1);
    // Walks down the first child of each sequence and counts the root as 1. The walk ends at the
    // innermost sequence that was built, which has no children because its only child was refused.
    int depth = 0;
    for (const KyStoryAction* at = m_actions[0]; at != nullptr; ++depth)
    {
        const auto* sequence = dynamic_cast<const KySequenceStoryAction*>(at);
        at = sequence != nullptr && !sequence->GetChildren().empty() ? sequence->GetChildren()[0] : nullptr;
    }
    EXPECT_EQ(depth, KyStoryActionFactory::kMaxNestingDepth);
}

TEST_F(StoryFileTest, FlowElementsReadTheirValueForms)
{
    struct Row
    {
        const char* xml;
        bool immediate;
    };
    // The flag is true when the attribute is absent, but once it is present only the exact text
    // 'true' keeps it so. 'TRUE' and '1' both turn it off.
    for (const Row& row : {Row{"<synchronous/>", true}, Row{"<synchronous immediate='true'/>", true},
                           Row{"<synchronous immediate='TRUE'/>", false}, Row{"<synchronous immediate='1'/>", false}})
    {
        SCOPED_TRACE(row.xml);
        auto action = Parse(row.xml);
        auto* synchronous = dynamic_cast<KySynchronousStoryAction*>(action.get());
        ASSERT_NE(synchronous, nullptr);
        EXPECT_EQ(synchronous->IsImmediate(), row.immediate);
    }
    // A duration that is not a number still builds a delay, of 0 seconds. Leaving the attribute
    // out is refused.
    auto letters = Parse("<delay value='soon'/>");
    ASSERT_NE(dynamic_cast<KyDelayStoryAction*>(letters.get()), nullptr);
    EXPECT_EQ(static_cast<KyDelayStoryAction*>(letters.get())->GetDuration(), 0.0f);
    EXPECT_EQ(Parse("<delay/>"), nullptr);
    EXPECT_EQ(Parse("<debug/>"), nullptr);
    EXPECT_EQ(Parse("<waitspawn><entity/></waitspawn>"), nullptr);
    EXPECT_EQ(Parse("<delayuntilnoaction/>"), nullptr);
    EXPECT_EQ(m_log.Count("delayuntilnoaction does not specify value"), 1);
    // Only the presence of the attribute is required here, so an empty value passes where the
    // missing one above did not.
    EXPECT_NE(Parse("<delayuntilnoaction value=''/>"), nullptr);

    // An unknown word for actionentity is logged, but the sequence is still built.
    auto sequence = Parse("<sequence actionentity='maybe'><delay value='1'/></sequence>");
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(m_log.Count("Invalid value for actionentity attribute maybe"), 1);
    // 'false' sets a flag of its own instead of merely leaving the other one unset, so a sequence
    // that says 'false' can be told from one that says nothing.
    auto noEntity = Parse("<sequence actionentity='false'/>");
    EXPECT_TRUE(static_cast<KySequenceStoryAction*>(noEntity.get())->GetNoActionEntityFlag());
    EXPECT_FALSE(static_cast<KySequenceStoryAction*>(noEntity.get())->GetActionEntityFlag());
}

TEST_F(StoryFileTest, DelayUntilNearNeedsTargetAndCriteria)
{
    // The criteria word 'xgreater' is stored as type 0, and 'TRUE' is accepted here although the
    // synchronous element above does not take it.
    auto near = Parse("<delayuntilnear><target><levelentity value='gate'/><offset x='3' y='1' "
                      "multiplybyuserindex='TRUE'/></target><criteria type='xgreater'/><maxtime value='2'/>"
                      "</delayuntilnear>");
    auto* action = dynamic_cast<KyDelayUntilNearStoryAction*>(near.get());
    ASSERT_NE(action, nullptr);
    EXPECT_STREQ(action->GetLevelEntityName(), "gate");
    EXPECT_EQ(action->GetOffsetX(), 3.0f);
    EXPECT_TRUE(action->GetMultiplyByUserIndex()) << "a parsed flag ignores letter case";
    EXPECT_EQ(action->GetCriteriaType(), 0);
    EXPECT_EQ(action->GetMaxTime(), 2.0f);
    struct Row
    {
        const char* xml;
        const char* log;
    };
    // Each row supplies what the one before it lacked, so the checks are met in turn: target,
    // criteria, criteria type, known type. An empty target is enough to get past the first check.
    for (const Row& row : {Row{"<delayuntilnear><criteria type='xgreater'/></delayuntilnear>", "does not have target"},
                           Row{"<delayuntilnear><target/></delayuntilnear>", "does not have criteria"},
                           Row{"<delayuntilnear><target/><criteria/></delayuntilnear>", "does not have criteria type"},
                           Row{"<delayuntilnear><target/><criteria type='ygreater'/></delayuntilnear>",
                               "has an invalid criteria type"}})
    {
        SCOPED_TRACE(row.xml);
        EXPECT_EQ(Parse(row.xml), nullptr);
        EXPECT_EQ(m_log.Count(row.log), 1);
        m_log.m_lines.clear();
    }
}

TEST_F(StoryFileTest, ControlFlagsStartFromTheValueAndOrInTheNamedBits)
{
    tinyxml2::XMLDocument document;
    // The value gives 5, and jump adds 0x100, which makes 0x105. The two run flags add 0x3, of
    // which bit 0 is already in the 5, so the total is 0x107. looknone adds nothing to that, and
    // 'Jump' is logged because flag names are case sensitive.
    document.Parse("<controlflags value='5'><controlflag>jump</controlflag><controlflag>runright</controlflag>"
                   "<controlflag>runleft</controlflag><controlflag>looknone</controlflag>"
                   "<controlflag>Jump</controlflag></controlflags>");
    EXPECT_EQ(KyStoryActionFactoryDefs::ConvertXMLToControlFlags(document.RootElement()), 0x105u | 0x3u);
    EXPECT_EQ(m_log.Count("Unsupported control flag 'Jump'"), 1);
    // Parse clears the document first, so the root element has to be fetched again after each
    // call. Elements from the earlier text no longer exist.
    document.Parse("<controlflags value='5'><controlflag>jump</controlflag></controlflags>");
    EXPECT_EQ(KyStoryActionFactoryDefs::ConvertXMLToControlFlags(document.RootElement()), 0x105u);
    // Without a value attribute the bits start from 0, so the result is made up of the two named
    // flags alone.
    document.Parse("<controlflags><controlflag>lookdown</controlflag><controlflag>bust</controlflag></controlflags>");
    EXPECT_EQ(KyStoryActionFactoryDefs::ConvertXMLToControlFlags(document.RootElement()), 0xA00000u);
    EXPECT_EQ(KyStoryActionFactoryDefs::ConvertXMLToControlFlags(nullptr), 0u);
}
}  // namespace
