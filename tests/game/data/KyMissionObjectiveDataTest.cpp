/*
 * Checks two XML readers, one for mission objective templates and one for score events with their
 * multiplier settings. Both fixtures write a file, load it into a manager and look entries up by
 * the hash of their name. The readers drop bad entries one by one, yet report failure when entries
 * were given and none could be used. After a failed load the objective manager is empty, and the
 * score manager loses its events but keeps its multiplier.
 */
#include "game/data/KyMissionObjectiveDataReader.h"
#include "game/data/KyScoreDataReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
// The extra text goes inside the requirement after the stat, so callers can add a target or other
// tags.
std::string Requirement(const std::string& stat, const std::string& more = "")
{
    return "<requirement><stat>" + stat + "</stat>" + more + "</requirement>";
}

class KyMissionObjectiveDataTest : public KyDesignDataTest
{
protected:
    bool LoadText(const std::string& text)
    {
        WriteFile("design/global/missionobjectives.xml", text);
        return KyMissionObjectiveDataReader::Load(kPath, &m_resources, &m_manager);
    }
    bool Load(const std::string& templates)
    {
        return LoadText("<missionobjectives><templates>" + templates + "</templates></missionobjectives>");
    }
    // The hash ignores case, so kills finds the template written as Kills.
    const KyMissionObjectiveTemplate* Find(const char* id) const { return m_manager.FindTemplate(KyHash::Compute(id)); }

    static constexpr const char* kPath = "design\\global\\missionobjectives.xml";
    KyMissionObjectiveDataManager m_manager;
};

TEST_F(KyMissionObjectiveDataTest, TemplatesAndRequirements)
{
    ASSERT_TRUE(
        Load("<template><id>Kills</id><requirements>" +
             Requirement("enemieskilled", "<target><p1>1</p1><p2>2</p2><p3>3</p3><p4>-4</p4></target>"
                                          "<joinrowmodifier>5</joinrowmodifier><mintarget>6</mintarget>") +
             Requirement("plain") + Requirement("nop3", "<target><p1>1</p1><p2>2</p2><p4>4</p4></target>") +
             Requirement("badp2", "<target><p1>1</p1><p2>x</p2><p3>3</p3><p4>4</p4></target>") +
             "<requirement><target/></requirement></requirements></template>"
             "<template><id>onlybad</id><requirements>" +
             Requirement("nop3", "<target><p1>1</p1><p2>2</p2><p4>4</p4></target>") +
             "</requirements></template>"
             "<template><id>empty</id><requirements/></template><template><id>none</id></template>"
             "<template><requirements/></template><template><id/></template><template><id>KILLS</id></template>"));
    const KyMissionObjectiveTemplate* kills = Find("kills");
    ASSERT_NE(kills, nullptr);
    // The id keeps the spelling of the file, though lookups ignore it.
    EXPECT_STREQ(kills->id.CStr(), "Kills");
    ASSERT_EQ(kills->requirements.size(), 2u);
    const KyMissionObjectiveRequirement& first = kills->requirements[0];
    EXPECT_EQ(first.statHash, KyHash::Compute("enemieskilled"));
    EXPECT_EQ(first.p3, 3);
    EXPECT_EQ(first.p4, -4);
    EXPECT_EQ(first.joinRowModifier, 5);
    EXPECT_EQ(first.minTarget, 6);
    // A requirement without a target is valid, and its parameters are zero.
    EXPECT_EQ(kills->requirements[1].p1, 0);
    // A template that lists requirements but loses them all is dropped, while one with an empty
    // list or no list is kept. That makes three templates: Kills, empty and none.
    EXPECT_EQ(Find("onlybad"), nullptr);
    ASSERT_NE(Find("empty"), nullptr);
    EXPECT_TRUE(Find("empty")->requirements.empty());
    EXPECT_NE(Find("none"), nullptr);
    EXPECT_EQ(m_manager.GetTemplates().size(), 3u);
    char duplicate[96];
    // The message contains the hash in hex, so the expected text is built at run time. The new id
    // comes first and the stored one second.
    std::snprintf(duplicate, sizeof(duplicate), "Adding template with duplicate id 0x%x (KILLS and Kills)",
                  KyHash::Compute("kills"));
    for (const std::string message : {"Failed to find tag p3", "Failed to find tag stat", "Failed to find tag id"})
        EXPECT_TRUE(HasError(message)) << message;
    EXPECT_TRUE(HasError(duplicate));
    // One "p3" per requirement without it, the missing stat, the missing id and the duplicate.
    EXPECT_EQ(ErrorCount(), 5);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("missionobjective", hash));

    KyMissionObjectiveTemplate mismatched;
    // Sets the string but not the hash, so the two disagree and the manager must refuse the
    // template.
    mismatched.id = "x";
    EXPECT_FALSE(m_manager.AddTemplate(mismatched));
    EXPECT_TRUE(HasError("Adding template with id that does not match id string x"));
}

// A failed load must not leave templates of an earlier file behind.
TEST_F(KyMissionObjectiveDataTest, BadFilesEmptyTheManager)
{
    const std::string path = kPath;
    const std::vector<KyBadFileCase> cases = {
        {"", "Failed to load objectives file " + path + "."},
        {"<missionobjectives><templates>", "Failed to parse XML document for " + path + "."},
        {"<objectives/>", "Failed to find missionobjectives tag in " + path + "."},
    };
    ExpectBadFiles(
        cases,
        [&](const std::string& text) {
            // Fills the manager before each bad text, so that finding it empty afterwards proves
            // the failed load cleared it. A failing ASSERT in a lambda leaves just the lambda, not
            // the whole test.
            ASSERT_TRUE(Load("<template><id>a</id></template>"));
            EXPECT_FALSE(LoadText(text));
        },
        [&] { EXPECT_TRUE(m_manager.GetTemplates().empty()); });
    // Templates were given but none has a usable id, so this is a failure. An empty list, or no
    // list at all, counts as success in the next two checks.
    EXPECT_FALSE(Load("<template><requirements/></template><template><id/></template>"));
    EXPECT_TRUE(Load(""));
    EXPECT_TRUE(LoadText("<missionobjectives/>"));
    EXPECT_FALSE(KyMissionObjectiveDataReader::Load(kPath, nullptr, &m_manager));
}

class KyScoreDataTest : public KyDesignDataTest
{
protected:
    bool LoadText(const std::string& text)
    {
        WriteFile("design/global/score.xml", text);
        return KyScoreDataReader::LoadScoreData(kPath, &m_resources, &m_manager);
    }
    const KyScoreEventData* Find(const char* type) const { return m_manager.FindScoreEvent(KyHash::Compute(type)); }

    static constexpr const char* kPath = "design\\global\\score.xml";
    KyScoreDataManager m_manager;
};

TEST_F(KyScoreDataTest, EventsAndMultiplier)
{
    // Events without a type, with an empty one or with a repeated one are dropped, which leaves
    // Kill alone. KILL has the same hash, and its value 7 does not replace the 100.
    ASSERT_TRUE(LoadText("<score><scoreevents><scoreevent><type>Kill</type><value>100</value>"
                         "<unlockbarrier>yes</unlockbarrier><applymultiplier>1</applymultiplier></scoreevent>"
                         "<scoreevent><value>5</value></scoreevent><scoreevent><type/></scoreevent>"
                         "<scoreevent><type>KILL</type><value>7</value></scoreevent></scoreevents>"
                         "<multiply><decayamount>2.5</decayamount><delaytime>2.5</delaytime>"
                         "<damagetime>9</damagetime><killstart>x</killstart></multiply></score>"));
    ASSERT_EQ(m_manager.GetScoreEventCount(), 1u);
    const KyScoreEventData* kill = Find("kill");
    ASSERT_NE(kill, nullptr);
    EXPECT_EQ(kill->value, 100);
    // The word yes is not read as true, whereas 1 is.
    EXPECT_FALSE(kill->unlockBarrier);
    EXPECT_TRUE(kill->applyMultiplier);
    EXPECT_TRUE(HasError("Failed to find tag type"));
    char duplicate[64];
    std::snprintf(duplicate, sizeof(duplicate), "Duplicate score event with hash 0x%x was specified.",
                  KyHash::Compute("kill"));
    EXPECT_TRUE(HasError(duplicate));
    const KyScoreMultiplierData& multiplier = m_manager.GetMultiplierData();
    // The decay amount is a whole number, so 2.5 is cut to 2, while the delay time keeps the same
    // text as 2.5.
    EXPECT_EQ(multiplier.decayAmount, 2);
    EXPECT_FLOAT_EQ(multiplier.delayTime, 2.5f);
    EXPECT_FLOAT_EQ(multiplier.damageTime, 9.0f);
    // Text that is not a number leaves the field at zero and does not fail the load.
    EXPECT_EQ(multiplier.killStart, 0);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("score", hash));

    // Without "multiply" the settings go back to zero; without events none are kept.
    ASSERT_TRUE(LoadText("<score/>"));
    EXPECT_EQ(m_manager.GetScoreEventCount(), 0u);
    EXPECT_FLOAT_EQ(m_manager.GetMultiplierData().delayTime, 0.0f);
    // The multiplier is read even when the file has no events section.
    ASSERT_TRUE(LoadText("<score><multiply><killtime>4</killtime></multiply></score>"));
    EXPECT_FLOAT_EQ(m_manager.GetMultiplierData().killTime, 4.0f);
}

// The last case is a well-formed file whose one event has no type. It fails like a broken file,
// and its killtime of 8 must not replace the 4 from the load before.
TEST_F(KyScoreDataTest, FailuresClearTheEventsAndKeepTheMultiplier)
{
    const std::string path = kPath;
    const std::vector<KyBadFileCase> cases = {
        {"", "Failed to load score file " + path + "."},
        {"<score><scoreevents>", "Failed to parse XML document for " + path + "."},
        {"<scores/>", "Failed to find score tag in " + path + "."},
        {"<score><scoreevents><scoreevent><value>1</value></scoreevent></scoreevents>"
         "<multiply><killtime>8</killtime></multiply></score>",
         "Failed to find tag type"},
    };
    ExpectBadFiles(
        cases,
        [&](const std::string& text) {
            // Stores one event and a kill time of 4 before each bad text, so both the clearing and
            // the keeping can be seen.
            ASSERT_TRUE(LoadText("<score><scoreevents><scoreevent><type>a</type></scoreevent></scoreevents>"
                                 "<multiply><killtime>4</killtime></multiply></score>"));
            EXPECT_FALSE(LoadText(text));
        },
        [&] {
            EXPECT_EQ(m_manager.GetScoreEventCount(), 0u);
            EXPECT_FLOAT_EQ(m_manager.GetMultiplierData().killTime, 4.0f);
        });
    EXPECT_FALSE(KyScoreDataReader::LoadScoreData(kPath, &m_resources, nullptr));
    // Calls the parser directly, with a null parent element, which it must refuse with false. The
    // two entries make the list non-empty beforehand.
    std::vector<KyScoreDataReader::ScoreEventEntry> entries(2);
    EXPECT_FALSE(KyScoreDataReader::ParseScoreEvents(nullptr, "scoreevent", entries));
}
}  // namespace
