/*
 * Feeds XML text through KyGameObjectiveReader and checks the templates, the configuration and the
 * playlists that end up in a KyGameObjectiveDataManager. The helpers wrap fragments into whole
 * documents and write them to the path the reader is given, so a test spells out just the elements
 * it is about. A manager lives through several loads within one test, which shows what a new load
 * replaces and what a failed one leaves in place. Refused input is recognised by its log message
 * together with the value the field kept. Element order inside a template matters to several of
 * the checks.
 */
#include "game/data/KyGameObjectiveReader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyLevelModifierTestSupport.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/data/KyLevelModifierDataSerializer.h"

namespace
{
// The same file as the one LoadText writes with forward slashes. The reader's messages quote this
// spelling, so the expected texts use backslashes too.
constexpr const char* kObjectivesPath = "design\\global\\objectives.xml";
// Tests read these numbers back: 2, 4 and 30 from the stored configuration, and 70 as the high poi
// percentage of a template that gives none.
const std::string kConfig =
    "<config><objectivesbeforeextract><min>2</min><max>4</max></objectivesbeforeextract>"
    "<extractobjectdistance>30</extractobjectdistance><defaulthighpoipercent>70</defaulthighpoipercent></config>";

// Writes a reminder mode into each template, since a template without one logs an error. The text
// in more comes last and keeps its order, which the tests on repeated and order-dependent elements
// rely on.
std::string Template(const std::string& id, const std::string& type, const std::string& more = "")
{
    return "<template><id>" + id + "</id><type>" + type + "</type><remindermode>default</remindermode>" + more +
           "</template>";
}

class KyGameObjectiveReaderTest : public KyLevelModifierDesignDataTest
{
protected:
    // Overwrites the one objectives file, so a test can load several times in a row.
    bool LoadText(const std::string& text)
    {
        WriteFile("design/global/objectives.xml", text);
        return KyGameObjectiveReader::LoadObjectiveData(kObjectivesPath, &m_resources, Manager());
    }
    bool Load(const std::string& templates, const std::string& config = kConfig)
    {
        return LoadText("<objectives>" + config + "<templates>" + templates + "</templates></objectives>");
    }
    KyGameObjectiveDataManager* Manager() { return m_design.GetObjectiveDataManager(); }
    // The cast gives null for a missing id as well as for a template of another kind, so a bare
    // call already checks both. EXPECT is used because ASSERT needs a function that returns void.
    template <typename Kind>
    const Kind* Find(const char* id)
    {
        const Kind* found = dynamic_cast<const Kind*>(Manager()->FindTemplate(id));
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

};

TEST_F(KyGameObjectiveReaderTest, ConfigWithoutTemplates)
{
    // A file without a templates element is a success. That differs from a file whose templates
    // are all skipped, which returns false further down.
    EXPECT_TRUE(LoadText("<objectives>" + kConfig + "</objectives>"));
    EXPECT_EQ(Manager()->GetTemplateCount(), 0u);
    const auto& config = Manager()->GetConfig();
    EXPECT_EQ(config.objectivesBeforeExtractMin, 2u);
    EXPECT_EQ(config.objectivesBeforeExtractMax, 4u);
    EXPECT_EQ(config.extractObjectDistanceMax, 30.0f);
    // kConfig names neither this value nor the next, so both are defaults of the configuration.
    EXPECT_EQ(config.extractAreaFallbackWidth, 2.25f);
    EXPECT_EQ(config.fullScreenCompassVerticalAngleThreshold, 45.0f);
    // A load that worked leaves a hash under the name "objectives".
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("objectives", hash));

    // A configuration without a required element is not stored.
    EXPECT_TRUE(LoadText("<objectives><config><objectivesbeforeextract>9</objectivesbeforeextract></config></objectives>"));
    EXPECT_TRUE(HasError("Failed to find tag extractobjectdistance"));
    // The 9 was read from a configuration that lacks its distance, so the whole of it is dropped
    // and the 2 from the first load stays. The load itself still returns true.
    EXPECT_EQ(Manager()->GetConfig().objectivesBeforeExtractMin, 2u);
}

TEST_F(KyGameObjectiveReaderTest, TemplatesKindsAndDuplicates)
{
    // Five templates, two survivors: b has no type, d has an unknown one, and the second a repeats
    // an id. "KillEnemies" is accepted, so the type is matched without regard to case.
    EXPECT_TRUE(Load(Template("a", "killenemies") + "<template><id>b</id></template>" + Template("c", "KillEnemies") +
                     Template("d", "dance") + Template("a", "survival")));
    EXPECT_TRUE(HasError("Failed to find tag type"));
    EXPECT_TRUE(HasError("Failed to create objective template for 'd' : unhandled type"));
    EXPECT_TRUE(HasError("Failed to add template with unique id a because there is already a template with that id."));
    ASSERT_EQ(Manager()->GetTemplateCount(), 2u);
    // The first a wins over the later survival one, and the skipped templates leave no gaps: c
    // moves up to index 1.
    EXPECT_STREQ(Manager()->GetTemplate(0)->GetId(), "a");
    EXPECT_STREQ(Manager()->GetTemplate(1)->GetId(), "c");
    Find<KyKillEnemiesGameObjectiveTemplate>("a");
    Find<KyKillEnemiesGameObjectiveTemplate>("c");

    // Each type name doubles as the id, which keeps the ten ids distinct.
    const char* kinds[] = {"killenemies", "carryobject", "pickupobjects", "killenemygroup", "killwave",
                           "survival",    "defendobject", "defendcharacter", "destroyprop", "obtainenemyitem"};
    std::string all;
    for (const char* kind : kinds)
        all += Template(kind, kind);
    EXPECT_TRUE(Load(all));
    // Ten and not twelve: the new load replaced the two templates of the one before.
    EXPECT_EQ(Manager()->GetTemplateCount(), 10u);
    Find<KyObtainEnemyItemGameObjectiveTemplate>("obtainenemyitem");
    Find<KyDefendCharacterGameObjectiveTemplate>("defendcharacter");

    // Every template skipped: false, the templates emptied.
    EXPECT_FALSE(Load("<template><type>survival</type></template><template><id/><type>x</type></template>"));
    // The first template has no id and the second an empty one. The ten templates stored before
    // are gone although this load failed.
    EXPECT_EQ(Manager()->GetTemplateCount(), 0u);
}

TEST_F(KyGameObjectiveReaderTest, NonFiniteNumbersKeepTheirValues)
{
    // Template b is the yardstick: it has the same modifier but none of the numbers. A refused
    // number must leave a with the value b has, whatever that default is.
    EXPECT_TRUE(Load(Template("a", "killenemies",
                              "<weight>nan</weight><compassoverride><borderpixels>inf</borderpixels>"
                              "<borderpixelsv>1e39</borderpixelsv></compassoverride><levelmodifierlist><modifier>"
                              "<id>fog</id><type>abc</type><amount>nan</amount></modifier></levelmodifierlist>") +
                     Template("b", "killenemies", "<levelmodifierlist><modifier><id>fog</id><type>abc</type>"
                                                  "</modifier></levelmodifierlist>")));
    const KyObjectiveParams& a = Manager()->FindTemplate("a")->GetParams();
    const KyObjectiveParams& b = Manager()->FindTemplate("b")->GetParams();
    // Equality also rules out a stored nan, since nan compares unequal even to itself.
    EXPECT_EQ(a.weight, b.weight);
    EXPECT_EQ(a.compassBorderPixelsH, b.compassBorderPixelsH);
    EXPECT_EQ(a.compassBorderPixelsV, b.compassBorderPixelsV);
    // A refused amount costs the modifier its number, not its place in the list.
    ASSERT_EQ(a.levelModifiers.size(), 1u);
    ASSERT_EQ(b.levelModifiers.size(), 1u);
    EXPECT_EQ(a.levelModifiers[0].amountValue.f, b.levelModifiers[0].amountValue.f);
    EXPECT_TRUE(HasError("Refusing the non-finite value 'nan'"));
    EXPECT_TRUE(HasError("Refusing the non-finite value 'inf'"));
    // 1e39 is a plain number in the text but lies beyond the largest float, about 3.4e38, so it is
    // refused like a written "inf". The message quotes the text as it stands in the file.
    EXPECT_TRUE(HasError("Refusing the non-finite value '1e39'"));
}

TEST_F(KyGameObjectiveReaderTest, CommonFieldsOfATemplate)
{
    EXPECT_TRUE(Load(Template("a", "killenemies",
                              "<scoreevent>Kill</scoreevent><hudstyle>kills</hudstyle><weight>2</weight>"
                              "<buffs><buff>haste</buff><buff/></buffs><compassoverride><borderpixels>10</borderpixels>"
                              "<borderpixelsv>4</borderpixelsv><needleonscreenremote>n</needleonscreenremote>"
                              "</compassoverride><levelmodifierlist><modifier><id>fog</id><type>abc</type>"
                              "<amount>2.5</amount></modifier><modifier><id>waves</id><type>7</type><amount>big</amount>"
                              "</modifier><modifier><id>unknown</id></modifier><modifier><type>1</type></modifier>"
                              "</levelmodifierlist>") +
                     Template("b", "survival", "<hudstyle>Kills</hudstyle><highpoipercent>20</highpoipercent>")));
    const KyObjectiveParams& a = Manager()->FindTemplate("a")->GetParams();
    // The file says "Kill" and the expected hash is that of "kill": case makes no difference to
    // the score event.
    EXPECT_EQ(a.typeHash, KyHash::Compute("killenemies"));
    EXPECT_EQ(a.scoreEventHash, KyHash::Compute("kill"));
    // The style is matched with its case: "kills" gives 3 here, while "Kills" in template b leaves
    // 0.
    EXPECT_EQ(a.hudStyle, 3);
    EXPECT_EQ(a.weight, 2.0f);
    // Template a gives no percentage and gets the 70 of kConfig; b gives 20 and keeps that.
    EXPECT_EQ(a.highPoiPercent, 70.0f);
    // Neither this switch nor the next is in the text, so both are on by default.
    EXPECT_TRUE(a.playObjectiveEndAnim);
    EXPECT_TRUE(a.enableHorizontalBorderAdjustment);
    // Two buff elements, one entry: the empty one is skipped.
    ASSERT_EQ(a.buffs.size(), 1u);
    EXPECT_EQ(a.compassBorderPixelsH, 10.0f);
    EXPECT_EQ(a.compassBorderPixelsV, 4.0f);
    // The compass clips sit in an array, and needleonscreenremote fills slot 3.
    EXPECT_STREQ(a.compassClips[3].CStr(), "n");
    // Four modifiers are given and two are kept. The one with nothing but the id "unknown" and the
    // one without an id are left out, the latter with the message checked below.
    ASSERT_EQ(a.levelModifiers.size(), 2u);
    EXPECT_EQ(a.levelModifiers[0].statId, KyHash::Compute("fog"));
    // "abc" is not a number, so the parameter of fog stays 0. The parameter of waves is checked as
    // an integer instead: "7" becomes 7.
    EXPECT_EQ(a.levelModifiers[0].paramValue.f, 0.0f);
    EXPECT_EQ(a.levelModifiers[0].amountValue.f, 2.5f);
    EXPECT_EQ(a.levelModifiers[1].paramValue.i, 7);
    // An amount that is no number is still available as text.
    EXPECT_STREQ(a.levelModifiers[1].amountText.CStr(), "big");
    EXPECT_TRUE(HasError("Failed to find tag id"));
    const KyObjectiveParams& b = Manager()->FindTemplate("b")->GetParams();
    EXPECT_EQ(b.hudStyle, 0);
    EXPECT_EQ(b.highPoiPercent, 20.0f);
    // The largest finite float is what the field holds when no border override is given.
    EXPECT_EQ(b.compassBorderPixelsH, 3.4028235e38f);
    // A template without a score event has all bits set here, not 0.
    EXPECT_EQ(b.scoreEventHash, 0xFFFFFFFFu);
}

TEST_F(KyGameObjectiveReaderTest, HighPoiDefaultWithoutDesignDataAndReminderModes)
{
    // Without the design data instance the reader has no configured percentage to fall back on, so
    // template a gets 100, although the configuration in this very file says 70.
    KyGameDesignData::SetInstance(nullptr);
    KyGameObjectiveDataManager manager;
    WriteFile("design/global/objectives.xml",
              "<objectives>" + kConfig +
                  "<templates><template><id>a</id><type>survival</type></template>"
                  "<template><id>b</id><type>survival</type><remindermode>Hide</remindermode></template>"
                  "<template><id>c</id><type>survival</type><remindermode>hide</remindermode>"
                  "<targetobject>t</targetobject><wobble>1</wobble></template></templates></objectives>");
    EXPECT_TRUE(KyGameObjectiveReader::LoadObjectiveData(kObjectivesPath, &m_resources, &manager));
    ASSERT_EQ(manager.GetTemplateCount(), 3u);
    EXPECT_EQ(manager.GetTemplate(0)->GetParams().highPoiPercent, 100.0f);
    // The missing mode of a and the misspelt one of b are reported, yet all three templates are
    // stored.
    EXPECT_TRUE(HasError("Reminder mode was not specified for a"));
    EXPECT_TRUE(HasError("invalid reminder mode Hide (id b)"));
    // The mode is matched with its case: "Hide" is refused and leaves 0, "hide" gives 1.
    EXPECT_EQ(manager.GetTemplate(1)->GetParams().reminderMode, 0);
    EXPECT_EQ(manager.GetTemplate(2)->GetParams().reminderMode, 1);
    EXPECT_TRUE(HasError("Unknown property for survival template: wobble (id c)"));
    // An unknown property does not spoil its template: the target object read before "wobble" is
    // kept.
    EXPECT_STREQ(dynamic_cast<const KySurvivalGameObjectiveTemplate*>(manager.GetTemplate(2))->targetObject.CStr(), "t");
}

TEST_F(KyGameObjectiveReaderTest, FileFailures)
{
    // A good load first, so that the failures below have a template to remove and a configuration
    // to leave alone.
    EXPECT_TRUE(Load(Template("a", "survival")));
    // In order: an empty file, a document whose tags are not closed, and a well-formed one whose
    // root is "objective" instead of "objectives".
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "Failed to load objectives file design\\global\\objectives.xml."},
        {"<objectives><templates>", "Failed to parse XML document for design\\global\\objectives.xml."},
        {"<objective/>", "Failed to find objectives tag in design\\global\\objectives.xml."},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(LoadText(c.text));
        EXPECT_TRUE(HasError(c.message)) << c.message;
        EXPECT_EQ(Manager()->GetTemplateCount(), 0u);
    }
    // The failed loads emptied the templates but kept the configuration of the first load.
    EXPECT_EQ(Manager()->GetConfig().objectivesBeforeExtractMin, 2u);
    // Missing resources make the load fail.
    EXPECT_FALSE(KyGameObjectiveReader::LoadObjectiveData(kObjectivesPath, nullptr, Manager()));
}

TEST_F(KyGameObjectiveReaderTest, KillKindsProperties)
{
    EXPECT_TRUE(Load(
        Template("ke", "killenemies", "<tagenemies>1</tagenemies><compassmode>show</compassmode><count>4</count>") +
        Template("ke2", "killenemies", "<tagenemies>true</tagenemies><time>1</time><time>3</time>") +
        Template("g1", "killenemygroup", "<inaccessibletarget>crossview</inaccessibletarget><endbehavior>Remove</endbehavior>"
                                         "<relevantspawnrule>r1</relevantspawnrule><relevantspawnrule>r2</relevantspawnrule>"
                                         "<compassmode>sideways</compassmode>") +
        Template("g2", "killenemygroup", "<inaccessibletarget>true</inaccessibletarget><endbehavior>retreat</endbehavior>") +
        Template("g3", "killenemygroup", "<inaccessibletarget>false</inaccessibletarget>") +
        Template("w", "killwave", "<inaccessibletarget>true</inaccessibletarget><spawnrulesetaction>sequential</spawnrulesetaction>"
                                  "<label>x</label>")));
    const auto* ke = Find<KyKillEnemiesGameObjectiveTemplate>("ke");
    // For this property "1" does not count as true; "true" in ke2 does. The playlists'
    // sequentialloop, by contrast, is switched on by "1".
    EXPECT_FALSE(ke->tagEnemies);
    EXPECT_EQ(ke->count, 4u);
    // The text gives no label, so this is the default key.
    EXPECT_STREQ(ke->singularLabel.CStr(), "ksiObjectiveKillEnemiesSingular");
    // Known properties differ by kind: compassmode belongs to killenemygroup, and here it is
    // reported and skipped while count after it is still read.
    EXPECT_TRUE(HasError("Unknown property for kill enemies template: compassmode (id ke)"));
    const auto* ke2 = Find<KyKillEnemiesGameObjectiveTemplate>("ke2");
    EXPECT_TRUE(ke2->tagEnemies);
    // A repeated single value is overwritten: 1, then 3, ends as 3.
    EXPECT_EQ(ke2->time, 3.0f);
    const auto* g1 = Find<KyKillEnemyGroupGameObjectiveTemplate>("g1");
    // For an enemy group the property has three outcomes: "crossview" gives 1, "true" gives 0 and
    // "false" gives -1. For a wave it is a plain flag.
    EXPECT_EQ(g1->inaccessibleTarget, 1);
    // "Remove" with a capital is refused and the field stays 0; "retreat" in g2 gives 2.
    EXPECT_EQ(g1->endBehavior, 0);
    EXPECT_TRUE(HasError("Unknown endbehavior value: Remove"));
    // Unlike time above, a repeated spawn rule is added to a list, in the order of the file.
    ASSERT_EQ(g1->relevantSpawnRules.size(), 2u);
    EXPECT_STREQ(g1->relevantSpawnRules[1].CStr(), "r2");
    // An unknown mode such as "sideways" leaves -1.
    EXPECT_EQ(g1->compassMode, -1);
    EXPECT_TRUE(g1->allowDespawn);
    EXPECT_EQ(Find<KyKillEnemyGroupGameObjectiveTemplate>("g2")->inaccessibleTarget, 0);
    EXPECT_EQ(Find<KyKillEnemyGroupGameObjectiveTemplate>("g2")->endBehavior, 2);
    EXPECT_EQ(Find<KyKillEnemyGroupGameObjectiveTemplate>("g3")->inaccessibleTarget, -1);
    const auto* w = Find<KyKillWaveGameObjectiveTemplate>("w");
    EXPECT_TRUE(w->inaccessibleTarget);
    // For a wave the text "sequential" ends as -1.
    EXPECT_EQ(w->spawnRuleSetAction, -1);
    // The text names neither the count nor the trigger interval, so 1 and 5 are the defaults.
    EXPECT_EQ(w->count, 1u);
    EXPECT_EQ(w->spawnRuleTriggerInterval, 5.0f);
    EXPECT_TRUE(HasError("Unknown property for kill wave template: label (id w)"));
}

TEST_F(KyGameObjectiveReaderTest, PickupAndDestroyPropRules)
{
    EXPECT_TRUE(Load(
        Template("p1", "pickupobjects", "<mincount>3</mincount><time>9</time><concurrent>5</concurrent>") +
        Template("p2", "pickupobjects", "<count>5</count><maxdist>99</maxdist><distribution>offsetfromlastobject</distribution>"
                                        "<mindist>7</mindist>") +
        Template("p3", "pickupobjects", "<count>5</count><mincount>2</mincount><maxcount>4</maxcount>"
                                        "<distribution>spreadthroughlevel</distribution><maxdist>50</maxdist>") +
        Template("p4", "pickupobjects", "<distribution>offsetfromlastobjectdynamic</distribution><maxdist>60</maxdist>"
                                        "<distribution>nowhere</distribution>") +
        Template("d1", "destroyprop", "<distribution>offsetfromlastobjectdynamic</distribution><maxdist>55</maxdist>")));
    // p1 has a mincount but no maxcount. Its time of 9 and its concurrent of 5 are then not taken
    // and the defaults 0 and 2 remain, yet the template is stored and can be found.
    EXPECT_TRUE(HasError("mincount and maxcount must appear together. p1 is an invalid template."));
    const auto* p1 = Find<KyPickupObjectsGameObjectiveTemplate>("p1");
    EXPECT_EQ(p1->time, 0.0f);
    EXPECT_EQ(p1->concurrent, 2);
    EXPECT_EQ(p1->distribution, -1);
    const auto* p2 = Find<KyPickupObjectsGameObjectiveTemplate>("p2");
    // A lone count sets both ends of the range: 5 to 5.
    EXPECT_EQ(p2->minCount, 5u);
    EXPECT_EQ(p2->maxCount, 5u);
    // Element order decides here. In p2 maxdist comes before the distribution that would allow it,
    // so 99 is ignored and the default 40 stays; mindist, which follows the distribution, is read.
    // In p4 the distribution comes first and the 60 is accepted.
    EXPECT_EQ(p2->maxDist, 40.0f);
    EXPECT_EQ(p2->minDist, 7.0f);
    EXPECT_TRUE(HasError("maxdist ignored since distribution type is not offsetfromlastobject"));
    const auto* p3 = Find<KyPickupObjectsGameObjectiveTemplate>("p3");
    // With mincount and maxcount both present, count is not used and is reported as an unknown
    // property, even though it comes first in the text.
    EXPECT_EQ(p3->minCount, 2u);
    EXPECT_EQ(p3->maxCount, 4u);
    // Spreading through the level does not take a maximum distance, so the 50 is ignored and 40
    // remains.
    EXPECT_EQ(p3->maxDist, 40.0f);
    EXPECT_TRUE(HasError("Unknown property for pickup objects template: count (id p3)"));
    const auto* p4 = Find<KyPickupObjectsGameObjectiveTemplate>("p4");
    EXPECT_EQ(p4->maxDist, 60.0f);
    // The later "nowhere" is refused and leaves the distribution set before it.
    EXPECT_EQ(p4->distribution, 1);
    EXPECT_TRUE(HasError("Invalid distribution type nowhere"));
    const auto* d1 = Find<KyDestroyPropGameObjectiveTemplate>("d1");
    // The dynamic variant, which pickups accept, is refused for props. The distribution is 0 then,
    // and the maxdist after it is still read: 55 and not the default. The expected message has to
    // keep its spelling.
    EXPECT_TRUE(HasError("kOffsetFromLastObjectDynamic is not supported for this objectivt type"));
    EXPECT_EQ(d1->distribution, 0);
    EXPECT_EQ(d1->maxDist, 55.0f);
    EXPECT_EQ(d1->time, 10.0f);
}

// Adds playlists to the reader fixture. Each playlist is a file of its own in one folder; the
// reader is given bare file names and puts the folder in front itself, as its messages show.
class KyObjectivePlaylistTest : public KyGameObjectiveReaderTest
{
protected:
    void Playlist(const std::string& name, const std::string& body)
    {
        WriteFile("design/playlists/objective/" + name, "<objectiveplaylist>" + body + "</objectiveplaylist>");
    }
    bool LoadPlaylists(std::initializer_list<const char*> names)
    {
        std::vector<KyStringFixed<64>> list;
        for (const char* name : names)
            list.emplace_back(name);
        return KyGameObjectiveReader::LoadObjectivePlaylists(list, &m_resources, Manager());
    }
    // The reference points into the manager's list, so it must not be used after another
    // LoadPlaylists call, which replaces that list.
    const KyGameObjectiveDataTypes::KyObjectivePlaylist& Stored(size_t index)
    {
        return Manager()->GetPlaylists()[index].playlist;
    }
};

TEST_F(KyObjectivePlaylistTest, MissingFilesAreSkippedAndLogged)
{
    Playlist("one.xml", "<type>sequential</type><sequentialloop>1</sequentialloop>");
    Playlist("three.xml", "<type>Sequential</type><sequentialloop>1</sequentialloop>");
    Playlist("bad.xml", "<objectives>");
    WriteFile("design/playlists/objective/noroot.xml", "<playlist/>");
    // Six names give three playlists. Three files drop out: one is missing, one does not parse and
    // one has the wrong root. "one.xml" is listed twice and is stored twice, so repeated names are
    // not merged.
    EXPECT_TRUE(LoadPlaylists({"one.xml", "two.xml", "three.xml", "bad.xml", "noroot.xml", "one.xml"}));
    EXPECT_TRUE(HasError("Failed to load objectives file design\\playlists\\objective\\two.xml."));
    EXPECT_TRUE(HasError("Failed to parse XML document for design\\playlists\\objective\\bad.xml."));
    EXPECT_TRUE(HasError("Failed to find objectiveplaylist tag in design\\playlists\\objective\\noroot.xml."));
    const auto& playlists = Manager()->GetPlaylists();
    ASSERT_EQ(playlists.size(), 3u);
    EXPECT_STREQ(playlists[0].name.CStr(), "one.xml");
    EXPECT_STREQ(playlists[2].name.CStr(), "one.xml");
    EXPECT_EQ(Stored(0).mode, 1);
    EXPECT_TRUE(Stored(0).sequentialLoop);
    // The type is matched with its case, so "Sequential" leaves mode 0. The loop flag then stays
    // off although the file sets it to 1 just as the first playlist does.
    EXPECT_EQ(Stored(1).mode, 0);
    EXPECT_FALSE(Stored(1).sequentialLoop);
    // Without the element both ends are -1, which tells "not given" apart from a real count.
    EXPECT_EQ(Stored(0).objectivesBeforeExtractMin, -1);
    EXPECT_EQ(Stored(0).objectivesBeforeExtractMax, -1);
    EXPECT_TRUE(Stored(0).acceptTunableObjectiveAmount);
    uint32_t hash = 0;
    // A playlist's hash is registered under its file name, without the folder.
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("three.xml", hash));

    // A new call replaces the list, even when every file fails.
    EXPECT_TRUE(LoadPlaylists({"two.xml"}));
    // The call still returned true with nothing stored, whereas LoadObjectiveData returns false
    // when no template is left.
    EXPECT_TRUE(Manager()->GetPlaylists().empty());
    EXPECT_FALSE(KyGameObjectiveReader::LoadObjectivePlaylists({}, nullptr, Manager()));
}

TEST_F(KyObjectivePlaylistTest, ObjectiveEntriesSetsAndRanges)
{
    Playlist("p.xml",
             "<objectivesbeforeextract>3</objectivesbeforeextract><objectives><objective>alpha</objective>"
             "<objectiveset><element><name>beta</name><weight>2</weight><mindifficulty>2</mindifficulty></element>"
             "<element><name>gamma</name><minperflevel>5</minperflevel><mindifficulty>1</mindifficulty>"
             "<maxperflevel>7</maxperflevel></element><element><weight>3</weight></element></objectiveset>"
             "<objectiveset><element><weight>1</weight></element></objectiveset><other/><objective>delta</objective>"
             "<objective/></objectives><awardevents><eventid>win</eventid><eventid/></awardevents>"
             "<modifierset><set><levelmodifier><name>fog</name><instance>i</instance><disabledbyprogressiverules>"
             "<name>r</name></disabledbyprogressiverules></levelmodifier></set><set/></modifierset>");
    Playlist("q.xml", "<objectivesbeforeextract><min>1</min></objectivesbeforeextract>");
    EXPECT_TRUE(LoadPlaylists({"p.xml", "q.xml"}));
    const auto& p = Stored(0);
    // The ids are "alpha", "delta" and the empty one from the last element. An empty objective is
    // kept, while the empty event id further down is skipped.
    ASSERT_EQ(p.objectiveIds.size(), 3u);
    EXPECT_STREQ(p.objectiveIds[1].CStr(), "delta");
    EXPECT_TRUE(p.objectiveIds[2].IsEmpty());
    // The second set holds a single element without a name and is left out altogether. In the
    // first set the nameless third element is dropped and two remain.
    ASSERT_EQ(p.objectiveSets.size(), 1u);
    ASSERT_EQ(p.objectiveSets[0].size(), 2u);
    EXPECT_EQ(p.objectiveSets[0][0].weight, 2.0f);
    // A mindifficulty is stored as one more than its number: 2 becomes 3. For gamma the later
    // mindifficulty of 1 becomes 2 and replaces the minperflevel of 5 given before it.
    EXPECT_EQ(p.objectiveSets[0][0].minPerfLevel, 3);
    EXPECT_EQ(p.objectiveSets[0][1].weight, 1.0f);
    EXPECT_EQ(p.objectiveSets[0][1].minPerfLevel, 2);
    EXPECT_EQ(p.objectiveSets[0][1].maxPerfLevel, 7);
    // Records the order in which the two lists interleave, 0 for a single objective and 1 for a
    // set: alpha, the set, delta, the empty one. The dropped set and the unknown element leave no
    // mark.
    EXPECT_EQ(p.entryKinds, (std::vector<uint32_t>{0, 1, 0, 0}));
    // A bare number sets both ends of the range.
    EXPECT_EQ(p.objectivesBeforeExtractMin, 3);
    EXPECT_EQ(p.objectivesBeforeExtractMax, 3);
    ASSERT_EQ(p.awardEvents.size(), 1u);
    // An empty modifier set is kept as an empty entry, unlike an empty objective set.
    ASSERT_EQ(p.modifierSets.size(), 2u);
    ASSERT_EQ(p.modifierSets[0].size(), 1u);
    EXPECT_STREQ(p.modifierSets[0][0].instance.CStr(), "i");
    // Outside a modifier placement rule the progressive rule names are dropped.
    EXPECT_TRUE(p.modifierSets[0][0].disabledByProgressiveRules.empty());
    EXPECT_TRUE(HasError("Failed to find tag max"));
    // q.xml gives a min but no max. The range is refused as a whole, so the 1 is not kept either.
    EXPECT_EQ(Stored(1).objectivesBeforeExtractMin, -1);
    EXPECT_EQ(Stored(1).objectivesBeforeExtractMax, -1);
}
}  // namespace
