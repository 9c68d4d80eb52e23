/*
 * Checks that KyAiDirectorReader fills a KyAiDirectorSettings from XML text and refuses what it
 * cannot accept. The tests build the inside of a settings element from kRequired, often with one
 * piece cut or replaced; the fixture writes it to ai.xml and reads it back through the reader.
 * Results are judged by the returned flag, the fields of m_settings and the logged errors. A test
 * has one m_settings for its whole length, so a second load starts from what the first one left
 * unless the test resets it. The spawn scheme and spawn chance parsers are also called directly on
 * small XML fixtures.
 */
#include "game/data/KyAiDirectorSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameSessionIdRegistry.h"

namespace
{
// The reader is given backslashes while the fixture writes the file with forward slashes; both
// must lead to the same file, and the error messages quote the path in this form.
constexpr const char* kAiPath = "design\\global\\ai.xml";

// The required elements of "settings": a cap set and a spawn interval time
// range are needed too.
const std::string kMaxEnemies =
    "<maxenemies><capsets><set><performancerequired>0</performancerequired><intelmode>4</intelmode>"
    "<objectivemode>6</objectivemode><cooldownmode>2</cooldownmode></set></capsets></maxenemies>";
// Built from kMaxEnemies, so it must stay below it: objects of one source file are initialised in
// order of definition. The tests cut exact pieces out of this text with find and replace, so
// rewording it means changing them too. A piece that is no longer found gives npos, and replace
// then throws std::out_of_range.
const std::string kRequired =
    kMaxEnemies + "<spawnintervaltime><from>0.5</from><to>3</to></spawnintervaltime><spawnradius>6</spawnradius><initspawndelay>1</initspawndelay><spawninterval>3</spawninterval>"
    "<spawnpeektime>1</spawnpeektime><spawninvulnerabilitytime>0</spawninvulnerabilitytime>"
    "<spawncannotberiddentime>0</spawncannotberiddentime><idletime>2</idletime><shootchance>0.4</shootchance>"
    "<aimtime>0.5</aimtime><aimcooldown>0</aimcooldown><headrideinvulnerabilitytime>1</headrideinvulnerabilitytime>"
    "<inteltemplatehiteffect>hit</inteltemplatehiteffect>";

// Gives a category its name and character, the two elements whose loss makes a test below drop it
// or fail the load. Further elements go into more.
std::string Category(const std::string& name, const std::string& more = "")
{
    return "<category><name>" + name + "</name><character>grunt</character>" + more + "</category>";
}

class KyAiDirectorSettingsTest : public KyDesignDataTest
{
protected:
    // Overwrites the file on each call but does not touch m_settings beforehand, so values of an
    // earlier load can still be seen after a failed one.
    bool LoadText(const std::string& text)
    {
        WriteFile("design/global/ai.xml", text);
        return KyAiDirectorReader::LoadSettings(kAiPath, &m_resources, &m_settings);
    }
    bool Load(const std::string& settings) { return LoadText("<ai><settings>" + settings + "</settings></ai>"); }

    KyAiDirectorSettings m_settings;
};

// Only the required elements are present, so a field not named in kRequired shows its default
// here.
TEST_F(KyAiDirectorSettingsTest, DefaultsOfAMinimalFile)
{
    ASSERT_TRUE(Load(kRequired));
    const KyAiDirectorSettings defaults;
    EXPECT_EQ(m_settings.maxenemies.hardmax, 25u);
    EXPECT_EQ(m_settings.maxenemies.scoreformaxspawns, 2000000u);
    EXPECT_EQ(m_settings.spawnradius, 6.0f);
    // A plain number sets both ends of a range: 3 gives from 3 and to 3.
    EXPECT_EQ(m_settings.spawninterval.m_from, 3.0f);
    EXPECT_EQ(m_settings.spawninterval.m_to, 3.0f);
    // This kind of range is kept as a start and a width, so the single value 2 becomes base 2 and
    // span 0.
    EXPECT_EQ(m_settings.idletime.base, 2.0f);
    EXPECT_EQ(m_settings.idletime.span, 0.0f);
    EXPECT_STREQ(m_settings.inteltemplatehiteffect.CStr(), "hit");
    EXPECT_EQ(m_settings.aggressioncaps.insane, 4.0f);
    EXPECT_EQ(m_settings.missionstartcap, 2000.0f);
    EXPECT_EQ(m_settings.hopbackspeedy, -10.0f);
    EXPECT_EQ(m_settings.recyclechance, 100.0f);
    EXPECT_EQ(m_settings.initialpowerupspawns.base, 1u);
    EXPECT_EQ(m_settings.tumblehorizonpushmin, -1.0f);
    EXPECT_EQ(m_settings.spawnintervaltimeminslotforreset, 0.25f);
    // Compared with a newly built object instead of a literal, so the test holds whatever that
    // default is.
    EXPECT_EQ(m_settings.decaytimepermissionfailure, defaults.decaytimepermissionfailure);
    EXPECT_TRUE(m_settings.categories.empty());
    // A good load leaves an entry under this key. FindEntry needs somewhere to put the hash, but
    // only the presence of the entry is checked.
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("aidirector", hash));
}

// A required element that is missing or unreadable ends the read at that point. What is already
// stored stays, and later fields are not reached.
TEST_F(KyAiDirectorSettingsTest, MissingRequiredElementsStopTheRead)
{
    std::string noMax = kRequired;
    noMax.replace(noMax.find(kMaxEnemies), kMaxEnemies.size(), "");
    EXPECT_FALSE(Load(noMax + "<jumpchance>0.9</jumpchance>"));
    EXPECT_TRUE(HasError("Failed to find tag maxenemies"));
    // Neither the 6 nor the 0.9 of the text arrives, so maxenemies is read before both of these
    // fields.
    EXPECT_EQ(m_settings.spawnradius, 5.0f);
    EXPECT_EQ(m_settings.jumpchance, 0.2f);

    // Fields before the failure keep the file's values.
    std::string noHeadRide = kRequired;
    noHeadRide.replace(noHeadRide.find("<headrideinvulnerabilitytime>"), 59, "");
    EXPECT_FALSE(Load(noHeadRide + "<jumpchance>0.9</jumpchance><parachutechance>1</parachutechance>"));
    EXPECT_TRUE(HasError("Failed to find tag headrideinvulnerabilitytime"));
    EXPECT_EQ(m_settings.spawnradius, 6.0f);
    // The reader follows its own order, not that of the file: jumpchance and parachutechance both
    // stand at the end of the text, yet the first is read before headrideinvulnerabilitytime and
    // the second would come after it.
    EXPECT_EQ(m_settings.jumpchance, 0.9f);
    EXPECT_EQ(m_settings.parachutechance, 0.0f);

    // Present but unreadable: no message.
    std::string badRadius = kRequired;
    badRadius.replace(badRadius.find("<spawnradius>6"), 14, "<spawnradius>x");
    // The count is taken before the load, because the two failures above have already logged
    // errors.
    const int before = ErrorCount();
    EXPECT_FALSE(Load(badRadius));
    EXPECT_EQ(ErrorCount(), before);

    // A required text that is present but empty fails the load just as a missing one does.
    std::string emptyEffect = kRequired;
    emptyEffect.replace(emptyEffect.find(">hit<"), 5, "><");
    EXPECT_FALSE(Load(emptyEffect));
}

// One case for each stage a load passes through: getting the text, parsing it, finding the root
// and finding settings. An empty file already counts as a failed load, not as a failed parse.
TEST_F(KyAiDirectorSettingsTest, FileLevelFailures)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "Failed to load AI settings file design\\global\\ai.xml."},
        {"<ai><settings>", "Failed to parse XML document for design\\global\\ai.xml."},
        {"<settings/>", "Failed to find AI tag in design\\global\\ai.xml."},
        {"<ai/>", "Failed to find tag settings"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(LoadText(c.text));
        EXPECT_TRUE(HasError(c.message)) << c.message;
    }
    // Without a resource manager the call returns false instead of reading anything.
    EXPECT_FALSE(KyAiDirectorReader::LoadSettings(kAiPath, nullptr, &m_settings));
}

// Covers the forms a range can take (one number, min and max, from and to) and how cap sets fill
// in the modes they leave out.
TEST_F(KyAiDirectorSettingsTest, RangesPairsAndCapSets)
{
    std::string idleRange = kRequired;
    // With min 1 and max 3 the stored width is 3 - 1 = 2, not the maximum itself.
    idleRange.replace(idleRange.find("<idletime>2</idletime>"), 22, "<idletime><min>1</min><max>3</max></idletime>");
    ASSERT_TRUE(Load(idleRange + "<spawninterval><to>6</to></spawninterval>"));
    EXPECT_EQ(m_settings.idletime.base, 1.0f);
    EXPECT_EQ(m_settings.idletime.span, 2.0f);
    // Later duplicates are ignored: the first element counts.
    EXPECT_EQ(m_settings.spawninterval.m_from, 3.0f);
    EXPECT_EQ(m_settings.spawninterval.m_to, 3.0f);

    std::string withCaps = kRequired;
    withCaps.replace(withCaps.find(kMaxEnemies), kMaxEnemies.size(),
                     "<maxenemies><hardmax>12</hardmax><capsets><set><objectivemode>10</objectivemode></set>"
                     "<set><performancerequired>2</performancerequired><intelmode><from>1</from><to>5</to></intelmode>"
                     "</set></capsets></maxenemies>");
    // The first spawninterval has to be replaced here; one added at the end would be ignored, as
    // the load above shows.
    withCaps.replace(withCaps.find("<spawninterval>3</spawninterval>"), 32, "<spawninterval><to>6</to></spawninterval>");
    KyAiDirectorSettings fresh;
    // The load above left 3 in m_from. Starting from a fresh object makes sure that the missing
    // from is not simply that old value.
    m_settings = fresh;
    ASSERT_TRUE(Load(withCaps));
    // Only to is given, so from keeps its default of 4 and does not follow to.
    EXPECT_EQ(m_settings.spawninterval.m_from, 4.0f);
    EXPECT_EQ(m_settings.spawninterval.m_to, 6.0f);
    EXPECT_EQ(m_settings.maxenemies.hardmax, 12u);
    ASSERT_EQ(m_settings.maxenemies.capsets.size(), 2u);
    const KyAiCapSet& first = m_settings.maxenemies.capsets[0];
    // A set has one cap range per mode slot even when the file names a single mode. Here
    // objectivemode 10 lands in slot 2 as the range 10 to 10, and the slots the file does not name
    // stay at 0.
    ASSERT_EQ(first.caps.size(), 4u);
    EXPECT_EQ(first.performancerequired, 0.0f);
    EXPECT_EQ(first.caps[1].m_from, 0.0f);
    EXPECT_EQ(first.caps[2].m_from, 10.0f);
    EXPECT_EQ(first.caps[2].m_to, 10.0f);
    EXPECT_EQ(first.caps[3].m_to, 0.0f);
    EXPECT_EQ(m_settings.maxenemies.capsets[1].caps[1].m_to, 5.0f);
}

// Of five categories three survive, and both their order and their ids follow the file with the
// dropped ones left out.
TEST_F(KyAiDirectorSettingsTest, CategoriesKeepFileOrderAndGetOneByteIds)
{
    // Beta has no character and delta has an empty gun in its guns list, which costs each of them
    // its place. The empty palette of eps does not.
    ASSERT_TRUE(Load(kRequired + "<enemies>" + Category("alpha", "<performancerequired>5</performancerequired>"
                                                                  "<spawnchance><objectivemode>0.3</objectivemode>"
                                                                  "<intelmode>0.6</intelmode></spawnchance>") +
                     "<category><name>beta</name><brain>x</brain></category>" +
                     Category("gamma", "<spawnscheme><type>GROUND</type><sidechoice>LEFT</sidechoice></spawnscheme>") +
                     Category("delta", "<guns><gun/></guns>") + Category("eps", "<palettes><palette/></palettes>") +
                     "</enemies>"));
    ASSERT_EQ(m_settings.categories.size(), 3u);
    EXPECT_TRUE(HasError("Failed to find tag character"));
    const KyAiEnemyCategory& alpha = m_settings.categories[0];
    EXPECT_EQ(alpha.nameHash, KyHash::Compute("alpha"));
    EXPECT_EQ(alpha.performancerequired, 5u);
    // No value is given for this field, so it takes over the 5 of performancerequired.
    EXPECT_EQ(alpha.tradeshowperformancerequired, 5u);
    ASSERT_EQ(alpha.spawnchance.size(), 4u);
    EXPECT_FLOAT_EQ(alpha.spawnchance[1], 0.6f);
    EXPECT_FLOAT_EQ(alpha.spawnchance[2], 0.3f);
    // The text has no cooldownmode, so slot 3 takes the intelmode value, 0.6. Slot 0 has no
    // element and stays 0.
    EXPECT_FLOAT_EQ(alpha.spawnchance[3], 0.6f);
    EXPECT_EQ(alpha.spawnchance[0], 0.0f);
    const KyAiEnemyCategory& gamma = m_settings.categories[1];
    // The dropped category's brain does not leak into the next one.
    EXPECT_STREQ(gamma.brain.CStr(), "fbiai");
    EXPECT_TRUE(gamma.acceptaggressionmodifiers);
    // Gamma gives neither number, so there is no 5 to take over; alpha's value must not carry on
    // into it.
    EXPECT_EQ(gamma.tradeshowperformancerequired, 0u);
    EXPECT_EQ(gamma.spawnscheme.type, 2);
    EXPECT_EQ(gamma.spawnscheme.sidechoice, 1);
    // Without a spawnchance element the table stays empty instead of getting four zero slots, so
    // code that indexes it has to check its size first.
    EXPECT_TRUE(gamma.spawnchance.empty());
    EXPECT_STREQ(m_settings.categories[2].name.CStr(), "eps");

    KyGameSessionIdRegistry registry;
    // Ids are given in a separate step after the load. They start at 1 and run without gaps over
    // the kept categories: alpha 1, gamma 2, eps 3.
    m_settings.RegisterCategoryIds(registry);
    EXPECT_EQ(registry.GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "alpha"), 1);
    EXPECT_EQ(registry.GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "gamma"), 2);
    EXPECT_EQ(registry.GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "eps"), 3);
}

// Calls the two small parsers without the rest of the settings, so their return value and a
// half-filled target can be checked directly.
TEST_F(KyAiDirectorSettingsTest, SpawnSchemeAndChanceEdgeCases)
{
    KyAiSpawnScheme scheme;
    // A value other than the default shows whether the empty sidechoice element below writes
    // anything.
    scheme.sidechoice = 2;
    KyXmlFixture xml("<spawnscheme><type>nowhere</type><sidechoice/></spawnscheme>");
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), scheme));
    // An unknown type name is accepted and stored as -1; only a missing type element makes the
    // parse fail.
    EXPECT_EQ(scheme.type, -1);
    EXPECT_EQ(scheme.sidechoice, 2);
    KyXmlFixture other("<spawnscheme><type>sky</type><sidechoice>middle</sidechoice></spawnscheme>");
    KySerialize::FromXML(other.Root(), scheme);
    EXPECT_EQ(scheme.sidechoice, 0);
    KyXmlFixture noType("<spawnscheme><further>1</further></spawnscheme>");
    EXPECT_FALSE(KySerialize::FromXML(noType.Root(), scheme));
    EXPECT_TRUE(HasError("Failed to find tag type"));
    // The type is read first and its absence stops the parse, so the further element of the text
    // is not stored.
    EXPECT_FALSE(scheme.further);

    KyAiGameModeTable<float> table;
    KyXmlFixture noIntel("<spawnchance><objectivemode>0.5</objectivemode></spawnchance>");
    EXPECT_FALSE(KyAiDirectorReaderDefs::ParseSpawnChance(noIntel.Root(), table));
    EXPECT_TRUE(HasError("Failed to find tag intelmode"));
    // The failed parse has already sized the table and stored objectivemode. A caller that goes on
    // after false would see this partial result.
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(table[2], 0.5f);
    KyXmlFixture cooldown("<spawnchance><objectivemode>1</objectivemode><intelmode>2</intelmode>"
                          "<cooldownmode>3</cooldownmode></spawnchance>");
    EXPECT_TRUE(KyAiDirectorReaderDefs::ParseSpawnChance(cooldown.Root(), table));
    // A cooldownmode in the text wins over the intelmode value, which would have given 2 here.
    EXPECT_EQ(table[3], 3.0f);
}

// Sets out when a bad entry is merely dropped and when it fails the load. An entry that fails
// beside a good one is left out, while in the cases here a list whose only entry fails makes the
// whole load fail.
TEST_F(KyAiDirectorSettingsTest, ListFailureRules)
{
    EXPECT_FALSE(Load(kRequired + "<enemies><category><name/><character>c</character></category></enemies>"));
    // A stale entry, to prove that an enemies element with no children empties the list and still
    // counts as success.
    m_settings.categories.push_back(KyAiEnemyCategory());
    EXPECT_TRUE(Load(kRequired + "<enemies/>"));
    EXPECT_TRUE(m_settings.categories.empty());

    // Most lists here pair a good entry with a poor one, so a single load shows for each kind
    // whether the poor one is dropped or kept with defaults.
    ASSERT_TRUE(Load(kRequired +
                     "<spawnrules><spawnrule><name>r1</name><categories><instance><maxcount>2</maxcount></instance>"
                     "<instance><category>alpha</category></instance></categories></spawnrule>"
                     "<spawnrule><category>x</category></spawnrule></spawnrules>"
                     "<powerupspawns><powerupspawn><weight>3</weight></powerupspawn>"
                     "<powerupspawn><entity>heart</entity></powerupspawn></powerupspawns>"
                     "<helpfulai><ai><name>buddy</name><character>pal</character></ai><ai><name>x</name></ai></helpfulai>"
                     "<incompatiblebuffs><incompatiblebuff><buff>a</buff><excludebuffs><buff/></excludebuffs>"
                     "</incompatiblebuff><incompatiblebuff><buff>b</buff><excludebuffs><buff>c</buff></excludebuffs>"
                     "</incompatiblebuff></incompatiblebuffs>"
                     "<aggression><caps><normal>6</normal></caps><aggressionlevel><scorethreshold>5</scorethreshold>"
                     "</aggressionlevel><aggressionlevel/></aggression><goreentities><goreentity/><goreentity>g</goreentity>"
                     "</goreentities>"));
    ASSERT_EQ(m_settings.spawnrules.size(), 1u);
    const KyAiSpawnRule& rule = m_settings.spawnrules[0];
    EXPECT_EQ(rule.numenemies.base, 1u);
    EXPECT_EQ(rule.bosscount.base, -1);
    EXPECT_EQ(rule.spawnmethodHash, 0xFFFFFFFFu);
    // The instance holding only maxcount is dropped for want of a category. That does not cost the
    // rule its place, because the alpha instance remains.
    ASSERT_EQ(rule.instances.size(), 1u);
    EXPECT_STREQ(rule.instances[0].category.CStr(), "alpha");
    EXPECT_TRUE(HasError("Failed to find tag category"));
    EXPECT_TRUE(HasError("Failed to find tag name"));
    // Neither entity nor weight is required, so both spawns are kept: the first with an empty
    // entity, the second with weight 1.
    ASSERT_EQ(m_settings.powerupspawns.size(), 2u);
    EXPECT_TRUE(m_settings.powerupspawns[0].entity.IsEmpty());
    EXPECT_EQ(m_settings.powerupspawns[1].weight, 1u);
    ASSERT_EQ(m_settings.helpfulai.size(), 1u);
    EXPECT_EQ(m_settings.helpfulai[0].nameHash, KyHash::Compute("buddy"));
    // The first buff is dropped because the only entry of its excludebuffs is empty; a nested list
    // passes its failure on to its owner.
    ASSERT_EQ(m_settings.incompatiblebuffs.size(), 1u);
    EXPECT_STREQ(m_settings.incompatiblebuffs[0].buff.CStr(), "b");
    EXPECT_EQ(m_settings.aggressioncaps.normal, 6.0f);
    // Setting normal to 6 leaves the other caps at their defaults.
    EXPECT_EQ(m_settings.aggressioncaps.friendly, 4.0f);
    ASSERT_EQ(m_settings.aggressionlevels.size(), 2u);
    EXPECT_EQ(m_settings.aggressionlevels[0].scorethreshold, 5);
    // An empty aggressionlevel is kept, with -1 as its thresholds.
    EXPECT_EQ(m_settings.aggressionlevels[1].scorethreshold, -1);
    EXPECT_EQ(m_settings.aggressionlevels[1].tradeshowtimethreshold, -1);
    ASSERT_EQ(m_settings.goreentities.size(), 1u);

    // The only vehicle has an empty character, so nothing of the list is left and the load fails.
    EXPECT_FALSE(Load(kRequired + "<vehicles><vehicle><name>v</name><character/></vehicle></vehicles>"));
}
}  // namespace

// Values that are well formed can still be refused. Each case makes one change to a text that
// loads, and the last load shows that the unchanged text passes.
TEST_F(KyAiDirectorSettingsTest, SettingsWithoutCapSetOrPacingAreRefused)
{
    struct Case
    {
        const char* replace;
        const char* with;
        const char* error;
    };
    const char* noCaps = "AI settings in design\\global\\ai.xml have no cap set.";
    const char* noPacing = "AI settings in design\\global\\ai.xml need positive spawn interval lerp and step times "
                           "and a spawn interval time maximum above its minimum.";
    // The first case turns the capsets element into one the reader does not know, and gives a
    // hardmax so that maxenemies still has content. The second makes the maximum equal to the
    // minimum, 0.5 and 0.5, which is not enough: it must be greater. The last two set one of the
    // times to 0.
    const Case cases[] = {
        {"<capsets>", "<hardmax>3</hardmax><unused>", noCaps},
        {"<to>3</to></spawnintervaltime>", "<to>0.5</to></spawnintervaltime>", noPacing},
        {"<spawnradius>", "<spawnintervalsteptime>0</spawnintervalsteptime><spawnradius>", noPacing},
        {"<spawnradius>", "<spawnintervaltotallerptime>0</spawnintervaltotallerptime><spawnradius>", noPacing},
    };
    for (const Case& c : cases)
    {
        std::string text = kRequired;
        text.replace(text.find(c.replace), std::strlen(c.replace), c.with);
        // Renaming the opening tag alone would leave the XML badly nested, and the load would fail
        // in the parser instead of at the cap set check.
        if (std::strcmp(c.replace, "<capsets>") == 0)
            text.replace(text.find("</capsets>"), 10, "</unused>");
        // Without this reset a zero time from one case would stay in the object and could cause
        // the failure of the next.
        m_settings = KyAiDirectorSettings();
        EXPECT_FALSE(Load(text)) << c.error;
        EXPECT_TRUE(HasError(c.error)) << c.error;
    }
    m_settings = KyAiDirectorSettings();
    EXPECT_TRUE(Load(kRequired));
}
