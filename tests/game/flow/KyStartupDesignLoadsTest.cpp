/*
 * Runs the game's start-up design loads over the shipped data directory and pins down what comes
 * out: counts, ids, resolved references, log lines and the verify hashes. The fixture installs its
 * own resource creator, design data and video target as the global instances, and the tests queue
 * the loads through QueueUpToLibraries or QueueAll. Loads run asynchronously, so results are read
 * after Drain has emptied the queue; before that a library still reports that it is loading.
 * Because the globals are shared, a test that swaps in a second design puts the fixture's one back
 * before its locals go out of scope.
 */
#include "game/flow/KyStartupGameStateDefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyHash.h"
#include "engine/media/KyVideoListTypes.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyArmorySerializer.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyDeathStateInfo.h"
#include "game/data/KyDecalLibrary.h"
#include "game/data/KyDestructibleLibrary.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KyGuideSettings.h"
#include "game/data/KyHazardLibrary.h"
#include "game/data/KyLevelModifierChanceDataSerializer.h"
#include "game/data/KyLifeformLibrary.h"
#include "game/data/KyMissionObjectiveDataReader.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/data/KyPerformanceScoreDataSerializer.h"
#include "game/data/KyPowerupDataSerializer.h"
#include "game/data/KyQuirksDataSerializer.h"
#include "game/data/KyRelicLibrary.h"
#include "game/data/KyScoreDataReader.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/data/KyVoiceLibrary.h"
#include "game/data/KyWeatherLibrary.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap.h"
#include "game/level/KyLevelSectionData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/data/KyStoryLibrary.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/data/KyLootDataManager.h"
#include "game/data/KyRewardDataManager.h"
#include "game/data/KyStatModifierDataManager.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// Stands in for the video manager: counts the videos of the video list.
class StartupDesignCountingVideos : public KyVideoMetadataTarget
{
public:
    // Both callbacks bump the same counter, whichever kind of video is announced, so the total a
    // test compares is the sum of the two kinds. Names and flags are ignored, which means a
    // renamed video goes unnoticed here while an added or removed one does not.
    void AddVideoMetadata(const char*, const char*, bool) override { ++m_count; }
    bool AddInternalBinkVideoMetadata(const char*, bool) override
    {
        ++m_count;
        return true;
    }
    int m_count = 0;
};

// The game's own design files, loaded the way start-up loads them.
class KyStartupDesignLoadsTest : public ::testing::Test
{
protected:
    // The order matters: the creator and the globals have to be in place before a test queues its
    // first load, and the data directory has to be scanned before a load can find its file.
    // Scanning the data directory here also makes it the first directory m_resources knows, which
    // the entity template test relies on.
    void SetUp() override
    {
        // The creator found here is remembered, null included, and put back in TearDown, so code
        // that runs after this fixture sees the same instance as before it.
        m_previousCreator = KyAsyncResourceCreator::PeekInstance();
        m_creator = new KyAsyncResourceCreator();
        KyAsyncResourceCreator::SetInstance(m_creator);
        const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
        m_resources.ScanForResources(data.c_str(), data.c_str(), 0);
        KyEngineVerifyLoadData::Create();
        KyGameDesignData::SetInstance(&m_design);
        KyVideoMetadataTargets::Set(&m_videos);
    }
    // GoogleTest runs this after a fatal assertion too, so it must cope with a test that stopped
    // halfway with loads still queued. It undoes the globals first and the static tables last.
    void TearDown() override
    {
        // Queued tasks hold pointers to the design and the resource manager, so the queue is
        // emptied while those still exist. Clearing the instances first would let a late load run
        // against a null design.
        Drain();
        KyVideoMetadataTargets::Set(nullptr);
        KyGameDesignData::SetInstance(nullptr);
        KyEngineVerifyLoadData::Destroy();
        // The global is pointed back at the previous creator before ours is deleted, so it does
        // not refer to freed memory in between.
        KyAsyncResourceCreator::SetInstance(m_previousCreator);
        delete m_creator;
        // Gore defaults, gore event flags and the two performance score factors are static state
        // that outlives m_design. They are set back to their starting values (1.0 for both
        // factors) so that the next test does not inherit what these loads put there.
        KyGoreDefaults::Get() = KyGoreDefaults();
        KyGoreDamageRequestType::ResetEventFlags();
        KyGameUserProfile::SetPerformanceScoreFactor(0, 1.0f);
        KyGameUserProfile::SetPerformanceScoreFactor(1, 1.0f);
    }
    // Blocks until the creator has nothing left to do, with the scoped clock object alive just for
    // that wait. Call it before reading anything a queued load fills in; it uses m_creator, so it
    // needs SetUp to have run.
    void Drain()
    {
        KyScopedFakeClock clock;
        m_creator->WaitUntilIdle();
    }
    // The design loads as the start-up state queues them: the videos and the
    // vocabularies, then (once the queue is idle) the libraries, left queued.
    bool QueueUpToLibraries(KyGameDesignData& design, KyResourceManager* resources)
    {
        // This is the creator SetUp installed, so the tasks queued through the global instance are
        // the ones Drain waits for through m_creator.
        KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
        // When the video load cannot be queued the function stops at once, with neither the
        // vocabularies nor the libraries queued. The callers assert on the false result.
        if (!creator->QueueTask(creator->GetDefaultQueue(), new KyStartupGameStateDefs::LoadVideoLibrary(resources),
                                KyStartupGameStateDefs::kVideoLibraryFile))
            return false;
        // The result is kept instead of returned at once, so a failure here still lets the later
        // step run and the log shows what that step did.
        const bool vocabularies =
            KyStartupGameStateDefs::QueueDesignLoads(KyStartupGameStateDefs::kDesignStepVocabularies, design, resources);
        // The libraries look up names from the vocabularies while they are read, for example a
        // status effect's gore flag and its stat. Without this wait a library could be read before
        // the table it resolves against is filled.
        Drain();
        // The libraries call stands left of the && so that it runs even when the vocabularies step
        // failed. There is no drain after it: on return these loads are still pending, which is
        // what lets a test see IsLoading() as true.
        return KyStartupGameStateDefs::QueueDesignLoads(KyStartupGameStateDefs::kDesignStepLibraries, design,
                                                        resources) &&
               vocabularies;
    }
    // All of it, then the entity templates the libraries name, each step once
    // the queue is idle.
    bool QueueAll(KyGameDesignData& design, KyResourceManager* resources)
    {
        // The names of the entity templates come out of the libraries, so the queue is drained
        // before QueueEntityVerifyData collects them, and drained again so that the caller gets
        // finished results. Both steps run whatever the first returned, and true means that both
        // could be queued, not that their files were found.
        const bool libraries = QueueUpToLibraries(design, resources);
        Drain();
        const bool verify = KyStartupGameStateDefs::QueueEntityVerifyData(design, resources);
        Drain();
        return libraries && verify;
    }

    // Members are built in this order and destroyed in reverse, so the log capture exists before
    // the resource manager and outlasts both it and the design.
    KyResourceLogCapture m_log;
    KyResourceManager m_resources;
    // Owned by the fixture through a plain pointer: made in SetUp, deleted in TearDown.
    // m_previousCreator below is merely borrowed and must not be deleted here.
    KyAsyncResourceCreator* m_creator = nullptr;
    KyAsyncResourceCreator* m_previousCreator = nullptr;
    KyGameDesignData m_design;
    StartupDesignCountingVideos m_videos;
};

TEST_F(KyStartupDesignLoadsTest, TheShippedDesignFilesLoadInDependencyOrderWithoutErrors)
{
    // The loads are queued but not yet waited for, so the library must still say it is loading on
    // the next line. After Drain the same question has to give false, which shows that the flag
    // follows the real end of the load.
    ASSERT_TRUE(QueueUpToLibraries(m_design, &m_resources));
    EXPECT_TRUE(m_design.GetStatusEffectLibrary()->IsLoading());
    Drain();
    // The capture holds lines of every level, and one error line fails the test with its function
    // and text. Warnings pass this loop, so a test that cares about one has to look for its text.
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;

    EXPECT_FALSE(m_design.GetStatusEffectLibrary()->IsLoading());
    EXPECT_GT(m_design.GetStatModifierDataManager()->GetMetadata().size(), 0u);
    EXPECT_GT(m_design.GetGoreLibrary()->GetEntryCount(), 0u);
    EXPECT_EQ(m_design.GetGlobalSettings()->m_gravity.y, 28.0f);
    // The node map's camera starts over the whole map, closes in and pans.
    const KyGlobalSettingsDefs::NodeMapCamera& camera = m_design.GetGlobalSettings()->m_nodeMapCamera;
    // Get takes a position, not a name, so these checks also tie each index to the setting named
    // in its message. The zoom comparison needs the target above the start: a start of 1.0 passes
    // with a target of 1.5 and fails with 1.0.
    EXPECT_EQ(camera.Get(1), 1.0f) << "initialzoom";
    EXPECT_GT(camera.Get(2), camera.Get(1)) << "targetzoom";
    EXPECT_GT(camera.Get(4), 0.0f) << "resetdelaytime";
    EXPECT_GT(camera.Get(14), 0.0f) << "playermovespeedmult";
    EXPECT_GT(camera.Get(15), 0.0f) << "minmovestep";

    // Status effects read after gore and stat modifiers: their flags and modifiers resolve.
    KyStatusEffectTemplate burning;
    // FindTemplate copies into the struct passed in and reports success. The check is fatal
    // because the comparisons after a failed lookup would read a default-built template and
    // mislead.
    ASSERT_TRUE(m_design.GetStatusEffectLibrary()->FindTemplate("burning", burning));
    // The flag is compared with the one the gore library holds now, not with a fixed number, so
    // reordering the gore file does not break the test while reading the two files in the wrong
    // order does.
    EXPECT_EQ(burning.timeDamage.goreFlags, m_design.GetGoreLibrary()->FindEntry("blood")->m_flag);
    KyStatusEffectTemplate slowed;
    ASSERT_TRUE(m_design.GetStatusEffectLibrary()->FindTemplate("slowed", slowed));
    // Fatal, because the next line indexes element 0. The same pattern of size check, then index,
    // is used for the other lists in these tests.
    ASSERT_EQ(slowed.modifiers.size(), 1u);
    EXPECT_EQ(slowed.modifiers[0].stat, KyHash::Compute("deltaspeed"));
    // The three types characters build up from hits.
    KyStatusEffectTemplate fire;
    ASSERT_TRUE(m_design.GetStatusEffectLibrary()->FindTemplate("fire", fire));
    EXPECT_TRUE(fire.applyOnDeflect);
    EXPECT_TRUE(fire.timeDamage.IsPeriodic());
    KyStatusEffectTemplate ice;
    ASSERT_TRUE(m_design.GetStatusEffectLibrary()->FindTemplate("ice", ice));
    EXPECT_EQ(ice.slowMove, 50);
    KyStatusEffectTemplate acid;
    ASSERT_TRUE(m_design.GetStatusEffectLibrary()->FindTemplate("acid", acid));
    EXPECT_EQ(acid.accumulateSticky, 3u);
    ASSERT_EQ(acid.modifiers.size(), 1u);

    KyGameSessionIdRegistry* ids = m_design.GetIdRegistry();
    // Equal counts show that each template took an id of its own in the registry: a load that
    // skipped registration, or two names sharing an id, would leave the registry with a different
    // number.
    EXPECT_EQ(ids->GetCount(KyStatusEffectLibrary::kIdCategory), m_design.GetStatusEffectLibrary()->GetTemplateCount());
    EXPECT_EQ(ids->GetCount(KyStatModifierDataManager::kStatIdCategory),
              m_design.GetStatModifierDataManager()->GetMetadata().size());
    // FindEntry needs somewhere to write the hash, but these checks use just its return value.
    // Entries exist for whole libraries as well as for single files, such as one gun's file and
    // one objective playlist.
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("globalsettings", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("statmodifierdata", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("statuseffectlibrary", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("levelmodifierdata", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("aidirector", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("armorylibrary", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("gun_duvev_blaster.xml", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("objectives", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("standard.xml", hash));
}

TEST_F(KyStartupDesignLoadsTest, TheShippedWeaponsAiAndObjectivesLoad)
{
    ASSERT_TRUE(QueueUpToLibraries(m_design, &m_resources));
    EXPECT_TRUE(m_design.GetArmoryLibrary()->IsLoading());
    Drain();
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;
    KyGameSessionIdRegistry* ids = m_design.GetIdRegistry();

    KyArmoryLibrary* armory = m_design.GetArmoryLibrary();
    EXPECT_FALSE(armory->IsLoading());
    const KyGunData* pistol = armory->FindGun("duvev_blaster");
    // FindGun gives null for a name it does not know, so this must be fatal: the following lines
    // read through the pointer.
    ASSERT_NE(pistol, nullptr);
    // The projectile takes the gore file's projectile default.
    EXPECT_EQ(pistol->basicProjectile.goretype, m_design.GetGoreLibrary()->FindEntry("blood")->m_flag);
    EXPECT_EQ(pistol->basicProjectile.attackshape.category, 0x4000);
    EXPECT_FLOAT_EQ(pistol->basicProjectile.lossperhit, 0.2f);
    EXPECT_STREQ(pistol->basicProjectile.muzzleparticle.CStr(), "muzzleflash");
    ASSERT_EQ(pistol->basicProjectile.impactassets.size(), 1u);
    EXPECT_STREQ(pistol->basicProjectile.impactassets[0].CStr(), "shotimpact");
    // The tally is 3 + 4 + 4 + 1 + 4 + 3 = 19. A new gun file has to raise the number and the
    // message together, or the message no longer adds up.
    EXPECT_EQ(armory->GetGunCount(), 19u) << "three, the install ball's four, the Megabot's four, the bombard's shell, the WASP's four and the mothership's three";
    EXPECT_NE(armory->FindGrenade("frag"), nullptr);
    EXPECT_NE(armory->FindMelee("punch"), nullptr);
    EXPECT_EQ(armory->GetHatCount(), 2u);
    EXPECT_EQ(armory->GetPaletteCount(), 2u);
    EXPECT_STREQ(armory->FindHazardDeathTrigger("lava"), "burnt");
    EXPECT_EQ(armory->GetLockboxItemIds(), std::vector<uint32_t>{KyHash::Compute("blaster")})
        << "a lockbox level's first loot is drawn from these";
    // Ids are given per category, so a gun and a grenade can both have a low id without clashing.
    // They depend on the order in which the files list their entries.
    EXPECT_EQ(ids->GetU8IdFromString(KyArmoryLibrary::kGunIdCategory, "blaster"), 2);
    EXPECT_EQ(ids->GetU8IdFromString(KyArmoryLibrary::kGrenadeIdCategory, "frag"), 1);
    // The override is applied by the test itself on top of the armory already loaded, so it has to
    // come after the drain. Checks on the hats placed below this line see the overridden values.
    EXPECT_TRUE(KyHatDataSerializer::LoadHatsOverride(&m_resources, "design\\global\\hats_override.xml", armory));
    EXPECT_TRUE(armory->FindHat(2)->awardable);

    const KyAiDirectorSettings* ai = m_design.GetAiDirectorSettings();
    // Fatal, because the boss checks index as far as categories[25]. The count also matches the
    // highest id checked, 30 for the last category.
    ASSERT_EQ(ai->categories.size(), 30u);
    // Ids start at 1 and follow the order of the categories, so an id is the index plus one: the
    // Juiceman has id 7 and is categories[6], the WASP has id 20 and is categories[19]. Inserting
    // a category in the middle shifts the ids and indexes after it; one added at the end leaves
    // them alone.
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "grunt"), 1);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "jumper"), 2);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "hacker"), 3);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "van"), 4);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "flybot"), 5);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "jetpack"), 6);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "juiceman"), 7);
    EXPECT_TRUE(ai->categories[6].isboss) << "the Juiceman spawns as a boss";
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "turret"), 8);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "hunter"), 9);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "inchworm"), 10);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "frogbot"), 11);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "digestor"), 12);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "spiderbot"), 13);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "sniper"), 14);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "shieldguy"), 15);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "installball"), 16);
    EXPECT_TRUE(ai->categories[15].isboss) << "the install ball spawns as a boss";
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "megabot"), 17);
    EXPECT_TRUE(ai->categories[16].isboss) << "the Megabot spawns as a boss";
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "bustletron"), 18);
    EXPECT_TRUE(ai->categories[17].isboss) << "the Bustletron spawns as a boss";
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "bombard"), 19);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "wasp"), 20);
    EXPECT_TRUE(ai->categories[19].isboss) << "the WASP spawns as a boss";
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "skyvan"), 21);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "keybot"), 22);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "mothershipboss"), 23);
    EXPECT_TRUE(ai->categories[22].isboss) << "the mothership spawns as a boss";
    EXPECT_NE(armory->FindGrenade("fbi_sky_van_blast"), nullptr) << "the sky van's crash blast";
    EXPECT_NE(armory->FindGrenade("fbi_van_blast"), nullptr) << "the ground van's blast";
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "bulldozer"), 24);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "boss_mothership_grab_arm"), 25);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "mothershipboss_mbeamarm"), 26);
    // Ids 25 and 26 are the indexes 24 and 25. The two flags are joined with || inside
    // EXPECT_FALSE, so a boss flag on either arm fails the check.
    EXPECT_FALSE(ai->categories[24].isboss || ai->categories[25].isboss) << "the mothership's arms are not bosses";
    ASSERT_EQ(ai->vehicles.size(), 1u) << "the bulldozer riders' vehicle";
    EXPECT_STREQ(ai->vehicles[0].character.CStr(), "fbi_bulldozer");
    EXPECT_NE(armory->FindMelee("fbi_bulldogzermelee"), nullptr) << "the bulldozer's blade";
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "surfmissile"), 27);
    EXPECT_NE(armory->FindGrenade("fbi_surf_missile_blast"), nullptr) << "the surf missile's blast";
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "boss_mothership_probe_launcher"), 28);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "boss_mothership_probe"), 29);
    EXPECT_EQ(ids->GetU8IdFromString(KyAiDirectorSettings::kCategoryIdCategory, "mothership_evil_clone_duvev"), 30);
    EXPECT_EQ(ai->maxenemies.hardmax, 14u);

    // fog, hazard, setleveltype, prelevel (the HQ's door) and extraspawns.
    EXPECT_EQ(m_design.GetLevelModifierDataManager()->GetMetadata().size(), 5u);
    const KyGameObjectiveDataManager* objectives = m_design.GetObjectiveDataManager();
    // Fatal, though the templates are found by name: with a wrong count the list is not the
    // expected one, and the lookup that follows reads through its result without a check of its
    // own.
    ASSERT_EQ(objectives->GetTemplateCount(), 18u) << "with the bonus yard's two waves";
    // Objectives are read after the level modifiers: their modifiers resolve.
    EXPECT_EQ(objectives->FindTemplate("collect_intel")->GetParams().levelModifiers.size(), 1u);
    EXPECT_EQ(objectives->GetConfig().objectivesBeforeExtractMax, 3u);
    // The message lists eleven names, one for each playlist. The check is fatal because the lines
    // after it index up to GetPlaylists()[7], and the positions are part of what is tested: 0 is
    // the standard playlist, 1 the checkpoint, 2 the bonus level's.
    ASSERT_EQ(objectives->GetPlaylists().size(), 11u)
        << "the standard, the checkpoint, the bonus level's, the Juiceman's, the install ball's, the Megabot's, "
           "the Bustletron's, the WASP's, the mothership boss's and the short and the long streets'";
    EXPECT_EQ(objectives->GetPlaylists()[0].playlist.entryKinds.size(), 2u);
    EXPECT_STREQ(objectives->GetPlaylists()[1].name.CStr(), "checkpoint.xml");
    EXPECT_EQ(objectives->GetPlaylists()[1].playlist.entryKinds.size(), 3u)
        << "the keycard, then the grunts, then the key bots";
    ASSERT_NE(objectives->FindTemplate("kill_keybots"), nullptr);
    EXPECT_STREQ(objectives->GetPlaylists()[2].name.CStr(), "bonus.xml");
    EXPECT_EQ(objectives->GetPlaylists()[2].playlist.entryKinds.size(), 2u) << "two waves";
    EXPECT_STREQ(objectives->GetPlaylists()[3].name.CStr(), "juiceman.xml");
    EXPECT_EQ(objectives->GetPlaylists()[3].playlist.entryKinds.size(), 1u) << "the boss fight";
    // From here on the boss playlists are checked in pairs: the playlist by its position, then its
    // boss template by name. The null check is fatal because the isBoss test reads through the
    // pointer.
    ASSERT_NE(objectives->FindTemplate("kill_juiceman"), nullptr);
    EXPECT_TRUE(objectives->FindTemplate("kill_juiceman")->GetParams().isBoss);
    EXPECT_STREQ(objectives->GetPlaylists()[4].name.CStr(), "installball.xml");
    ASSERT_NE(objectives->FindTemplate("boss_installball"), nullptr);
    EXPECT_TRUE(objectives->FindTemplate("boss_installball")->GetParams().isBoss);
    EXPECT_STREQ(objectives->GetPlaylists()[5].name.CStr(), "megabot.xml");
    ASSERT_NE(objectives->FindTemplate("fortress_megabot_1"), nullptr);
    EXPECT_TRUE(objectives->FindTemplate("fortress_megabot_1")->GetParams().isBoss);
    EXPECT_STREQ(objectives->GetPlaylists()[6].name.CStr(), "bustletron.xml");
    ASSERT_NE(objectives->FindTemplate("boss_bustletron"), nullptr);
    EXPECT_TRUE(objectives->FindTemplate("boss_bustletron")->GetParams().isBoss);
    EXPECT_STREQ(objectives->GetPlaylists()[7].name.CStr(), "wasp.xml");
    ASSERT_NE(objectives->FindTemplate("boss_wasp"), nullptr);
    EXPECT_TRUE(objectives->FindTemplate("boss_wasp")->GetParams().isBoss);
}

TEST_F(KyStartupDesignLoadsTest, TheShippedLevelTemplateLootAndBuffFilesLoad)
{
    ASSERT_TRUE(QueueUpToLibraries(m_design, &m_resources));
    // The owner check is on while the library's load is pending and off once it has ended, so it
    // is asked once before the drain and once after it.
    EXPECT_TRUE(m_design.GetLevelLibrary()->IsOwnerCheckSet());
    EXPECT_TRUE(m_design.GetWeatherLibrary()->IsLoading());
    Drain();
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;

    const KyLevelPlaylist* playlist = m_design.GetLevelPlaylistLibrary()->GetDefaultPlaylist();
    ASSERT_NE(playlist, nullptr);
    // The shipped playlist has its setup rules, a placeable level with its rich presence id and a last boss
    // that names the lockbox after it: nothing to warn about.
    EXPECT_EQ(m_log.Count("failed to find setup rules"), 0);
    // The loop above lets lines below the error level through, so these messages are looked for by
    // their text.
    EXPECT_EQ(m_log.Count("postlockboxlevel"), 0);
    // Guards the uses of GetLevels()[0]. The first level is then looked up by its own file name,
    // which shows that the name index agrees with the list.
    ASSERT_FALSE(playlist->GetLevels().empty());
    EXPECT_GE(playlist->GetLevels()[0].span, 1);
    EXPECT_NE(playlist->FindLevel(playlist->GetLevels()[0].file.CStr()), nullptr);
    // The objective playlists loaded are the ones the default level playlist names.
    ASSERT_EQ(m_design.GetObjectiveDataManager()->GetPlaylists().size(), playlist->GetObjectivePlaylists().size());
    EXPECT_STREQ(m_design.GetObjectiveDataManager()->GetPlaylists()[0].name.CStr(), "standard.xml");

    KyLevelLibrary* levels = m_design.GetLevelLibrary();
    EXPECT_FALSE(levels->IsOwnerCheckSet());
    // The tally is 3 street and plaza chunks + 8 other street chunks + arena, checkpoint street,
    // hideout, deck and bonus yard (5) + 5 boss yards + the boss's field + 3 backgrounds = 25.
    EXPECT_EQ(levels->GetChunkMetadataCount(), 25u) << "the city's street, far street, plaza and its eight other "
                                                       "street chunks, the tutorial's "
                                                       "arena, the checkpoint street, the hideout's room, the "
                                                       "mothership's deck, "
                                                       "the bonus yard, the Juiceman's, install ball's, Megabot's, "
                                                       "Bustletron's and WASP's yards, the mothership boss's "
                                                       "field and the tutorial's, the "
                                                       "checkpoint's and the bonus level's backgrounds";
    // Prefabs are found by the hash of their name, so a misspelt or renamed prefab shows up as
    // null here and not as a load error.
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("juicemanposter")), nullptr);
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("installballledge")), nullptr);
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("tutorialbackground")), nullptr);
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("fortledge")), nullptr);
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("checkpointsign")), nullptr);
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("lamp")), nullptr);
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("shopkiddesk")), nullptr);
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("tutorialmanager")), nullptr);
    EXPECT_NE(levels->FindPrefabMetadata(KyHash::Compute("wasphive")), nullptr);
    EXPECT_STREQ(levels->GetChunkTagName(1), "road");

    EXPECT_FALSE(m_design.GetWeatherLibrary()->IsLoading());
    const KyWeatherTemplate* rain = m_design.GetWeatherLibrary()->FindTemplate("rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_FLOAT_EQ(rain->particles[0].spawnChance.minimum, 0.2f);
    EXPECT_EQ(m_design.GetHazardLibrary()->GetTemplates().size(), 2u);
    EXPECT_NE(m_design.GetDestructibleLibrary()->FindTemplate("crate"), nullptr);

    // Buffs and lifeforms read after the stat modifiers and the gore file.
    const KyBuffTemplate* haste = m_design.GetBuffLibrary()->FindBuff("haste");
    ASSERT_NE(haste, nullptr);
    ASSERT_EQ(haste->modifiers.size(), 1u);
    EXPECT_EQ(m_design.GetBuffLibrary()->GetNetIdFromBuffName("tough"), 2);
    // "tough" raises the maximum health through the health component's own stat.
    const KyBuffTemplate* tough = m_design.GetBuffLibrary()->FindBuff("tough");
    ASSERT_NE(tough, nullptr);
    ASSERT_EQ(tough->modifiers.size(), 1u);
    EXPECT_EQ(tough->modifiers[0].stat, KyHash::Compute("deltahealth"));
    // Armour and the energy shield are granted by their stats.
    for (const char* name : {"armored", "shielded"})
    {
        // The buff's name goes into each message, since a failure inside the loop would otherwise
        // not say which of the two buffs it was about.
        const KyBuffTemplate* buff = m_design.GetBuffLibrary()->FindBuff(name);
        ASSERT_NE(buff, nullptr) << name;
        ASSERT_EQ(buff->modifiers.size(), 1u) << name;
        EXPECT_NE(buff->modifiers[0].stat, 0xFFFFFFFFu) << name;
    }
    // The tutorial's "alienbuff" level modifier names a buff the players can take.
    const KyBuffTemplate* tutorial = m_design.GetBuffLibrary()->FindBuff("tutorial_alienbuff");
    ASSERT_NE(tutorial, nullptr);
    // Both of its stats are known to the stat table, so neither is dropped
    // as unknown: the deflect chance and the faster grenade recharge.
    ASSERT_EQ(tutorial->modifiers.size(), 2u);
    // The modifiers are checked by position, so swapping the two in the buff's file fails the test
    // even though the same stats are granted.
    EXPECT_EQ(tutorial->modifiers[0].stat, KyHash::Compute("deltadeflectchance"));
    EXPECT_EQ(tutorial->modifiers[1].stat, KyHash::Compute("deltajuiceregen"));
    EXPECT_FLOAT_EQ(tutorial->modifiers[1].GetFloat(), 25.0f);
    // So does the lockbox levels' "alienbuff".
    const KyBuffTemplate* hideout = m_design.GetBuffLibrary()->FindBuff("hideout_alienbuff");
    ASSERT_NE(hideout, nullptr);
    ASSERT_EQ(hideout->modifiers.size(), 1u);
    EXPECT_EQ(hideout->modifiers[0].stat, KyHash::Compute("deltaspeed"));
    const KyLifeformTemplate* human = m_design.GetLifeformLibrary()->FindTemplate("human");
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(human->goreItems.size(), 2u);
    // Every decal a gore item names is a template of the decal library.
    const KyDecalLibrary* decals = m_design.GetDecalLibrary();
    for (const auto& [flag, item] : human->goreItems)
        for (const auto& decal : item.decals)
        {
            // Decal templates are identified by the hash of their name, so the name written in the
            // gore item is hashed and compared with the ids one by one. Once a match is found the
            // || keeps the flag true for the rest of the search, and a name without a match is
            // printed.
            bool known = false;
            for (uint32_t t = 0; t < decals->GetCount(); ++t)
                known = known || decals->GetTemplateId(t) == KyHash::Compute(decal.decalName.CStr());
            EXPECT_TRUE(known) << decal.decalName.CStr();
        }
    KyDeathStateInfo grunt;
    EXPECT_TRUE(m_design.GetDeathStateInfoLibrary()->PopulateDeathStateInfo("grunt", grunt));
    EXPECT_EQ(grunt.m_triggers.size(), 3u);  // "default", "explosion", "burnt"

    // Relics read after the level modifier metadata: their passive modifiers resolve.
    const KyRelicLibrary* relics = m_design.GetRelicLibrary();
    // FindRelic answers an unknown id with the first relic of the list, so a result that is not
    // null does not yet prove the relic was found. The modifier count and the ability type below
    // are what identify the jetpack.
    const KyRelicData* jetpack = relics->FindRelic(KyHash::Compute("jetpack"));
    ASSERT_NE(jetpack, nullptr);
    EXPECT_EQ(jetpack->m_passiveLevelModifiers.size(), 1u);
    EXPECT_EQ(jetpack->m_activeAbilityType, kRelicAbilityFly);
    // "forcedefaultrelic" and new profiles select the default relic, which
    // has no ability of its own.
    const KyRelicData* standard = relics->FindRelic(KyHash::Compute("default_assault"));
    ASSERT_NE(standard, nullptr);
    // Compares addresses: the default relic must not be the list's first entry, because that is
    // also what an unknown id returns. Moving default_assault to the front of the relic file would
    // fail this line even though the relic exists.
    EXPECT_NE(standard, &relics->GetRelics().front()) << "not the stand-in for an unknown id";
    EXPECT_EQ(standard->m_activeAbilityType, kRelicAbilityNone);
    EXPECT_EQ(relics->GetPoolCount(), 2u);
    EXPECT_EQ(relics->GetPool(0)->size(), 2u);

    EXPECT_EQ(m_design.GetLootDataManager()->GetTiers().size(), 2u);
    EXPECT_NE(m_design.GetLootDataManager()->FindCurrencyData(KyInventoryUtils::kItemGun), nullptr);
    EXPECT_EQ(m_design.GetRewardDataManager()->GetRewardCount(), 2u);
    EXPECT_NE(m_design.GetDropRateDataManager()->FindDropRateData(0), nullptr);
    uint32_t hash = 0;
    for (const char* key : {"levelplaylist0", "hazardlibrary", "bufflibrary", "lifeformlibrary",
                            "deathstateinfolibrary", "deathinfo_grunt.xml", "reliclibrary", "lootdata", "rewarddata",
                            "dropratedata"})
        EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry(key, hash)) << key;
}

TEST_F(KyStartupDesignLoadsTest, TheShippedModifierChanceQuirkAndShopFilesLoad)
{
    // QueueAll drains the queue before it returns, so unlike the tests that stop at the libraries
    // this one reads its results straight away.
    ASSERT_TRUE(QueueAll(m_design, &m_resources));
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.function << ": " << line.text;

    // Level modifier chances read after the level modifier metadata.
    const KyLevelModifierGenerationData* fog =
        m_design.GetLevelModifierChanceDataManager()->FindGenerationData(KyHash::Compute("fog"));
    ASSERT_NE(fog, nullptr);
    // Fatal, because the next line reads lists[0] and its first instance.
    ASSERT_EQ(fog->lists.size(), 1u);
    EXPECT_FLOAT_EQ(fog->lists[0].instances[0].amount.m_to.f, 2.0f);
    EXPECT_NE(m_design.GetQuirksDataManager()->FindQuirkMetaData(KyHash::Compute("collector")), nullptr);
    // Power-ups read after the stat modifiers: their modifiers resolve.
    const KyPowerupData* speed = m_design.GetPowerupDataManager()->FindPowerupData(KyHash::Compute("speedboost"));
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->modifiers.size(), 1u);
    EXPECT_EQ(m_design.GetPowerupDataManager()->FindPowerupData(KyHash::Compute("levelshop"))->levelShopItems.size(), 2u);
    EXPECT_EQ(m_design.GetMissionObjectiveDataManager()->GetTemplates().size(), 2u);
    EXPECT_EQ(m_design.GetScoreDataManager()->FindScoreEvent(KyHash::Compute("kill"))->value, 100);
    EXPECT_EQ(m_design.GetScoreDataManager()->GetMultiplierData().killStart, 5);
    const KyPerformanceScoreData& performance = m_design.GetPerformanceScoreDataManager()->GetData();
    EXPECT_EQ(performance.performanceLevelCaps.size(), 3u);
    EXPECT_EQ(performance.rewardLevelItems.size(), 3u);
    EXPECT_EQ(m_design.GetPerformanceScoreDataManager()->GetDistinctGunRewardCount(), 1u);
    EXPECT_FALSE(m_design.GetDecalLibrary()->IsLoading());
    EXPECT_EQ(m_design.GetDecalLibrary()->GetCount(), 2u);
    ASSERT_EQ(m_design.GetStoryLibrary()->GetHqDoorPlaylistEntries().size(), 2u);
    EXPECT_EQ(m_design.GetGuideSettings()->m_tabRewards.size(), 4u);
    EXPECT_EQ(m_design.GetGuideSettings()->m_enemyGroups.size(), 1u);
    EXPECT_EQ(m_design.GetGuideSettings()->m_defaultRewardAmount, 10);
    const KyMothershipCoinSettings* coins = m_design.GetMothershipCoinSettings();
    EXPECT_EQ(coins->GetPurchaseItemCount(), 2u);
    EXPECT_NE(coins->FindPool(coins->GetSlot(0)), nullptr);
    EXPECT_EQ(coins->m_rewardInterval, 4u);
    EXPECT_EQ(m_design.GetVoiceLibrary()->GetVoices().size(), 3u);
    EXPECT_NE(m_design.GetVoiceLibrary()->GetRandomVoice(KyHash::Compute("grunt")), nullptr);
    EXPECT_EQ(m_videos.m_count, 8);  // the intro, the logo, the attributions' logo, the main menu's loop, the thanks-for-playing video and three relic previews
    EXPECT_EQ(m_design.GetCollisionMaterialLibrary()->GetMaterialCount(), 4u);
    uint32_t hash = 0;
    for (const char* key : {"levelmodifierchancedata", "powerupdata", "missionobjective", "score", "performancescore",
                            "guidesettings", "mothershipcoinsettings"})
        EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry(key, hash)) << key;
}

TEST_F(KyStartupDesignLoadsTest, TheCombinedHashCoversTheDesignFilesAndRepeats)
{
    ASSERT_TRUE(QueueAll(m_design, &m_resources));
    // Count and hash are taken before the table is destroyed further down. BuildCombinedHash gets
    // the same two arguments in the calls that are compared, so a difference can come just from
    // the entries.
    const uint32_t entries = KyEngineVerifyLoadData::GetEntryCount();
    const uint32_t combined = KyEngineVerifyLoadData::BuildCombinedHash(7, 1);
    uint32_t hash = 0;
    for (const char* key : {"globalsettings", "statmodifierdata", "levelmodifierdata", "statuseffectlibrary",
                            "armorylibrary", "aidirector", "objectives", "bufflibrary", "reliclibrary",
                            "lifeformlibrary", "deathstateinfolibrary", "hazardlibrary", "lootdata", "rewarddata",
                            "dropratedata", "levelplaylist0", "levelmodifierchancedata", "powerupdata",
                            "missionobjective", "score", "performancescore", "guidesettings", "mothershipcoinsettings"})
        EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry(key, hash)) << key;

    // A second start-up over the same files gives the same combined hash.
    KyEngineVerifyLoadData::Destroy();
    // A fresh table, so that the second run's entries are counted from zero. Equal counts below
    // then mean that the second run registered as many entries by itself.
    KyEngineVerifyLoadData::Create();
    // A separate design object makes the second run start from empty libraries. It lives on this
    // test's stack, so the global must point back at m_design before the test ends; QueueAll has
    // drained the queue by then, so no task still refers to it.
    KyGameDesignData second;
    KyGameDesignData::SetInstance(&second);
    ASSERT_TRUE(QueueAll(second, &m_resources));
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), entries);
    EXPECT_EQ(KyEngineVerifyLoadData::BuildCombinedHash(7, 1), combined);
    KyGameDesignData::SetInstance(&m_design);

    // Another design file changes it.
    tinyxml2::XMLDocument other;
    other.Parse("<reliclibrary><relics/></reliclibrary>");
    // The entry is replaced under its old key, so the set of keys stays as it was and the changed
    // hash can be put down to the content of the document.
    KyEngineVerifyLoadData::Unregister("reliclibrary");
    KyEngineVerifyLoadData::RegisterXML("reliclibrary", other);
    EXPECT_NE(KyEngineVerifyLoadData::BuildCombinedHash(7, 1), combined);
}

TEST_F(KyStartupDesignLoadsTest, ThePlaylistsPatrolsGetOneByteIdsWhenThePlaylistsAreRead)
{
    ASSERT_TRUE(QueueAll(m_design, &m_resources));
    EXPECT_FALSE(m_design.GetLevelPlaylistLibrary()->IsOwnerCheckSet());
    const KyLevelPlaylist* playlist = m_design.GetLevelPlaylistLibrary()->GetDefaultPlaylist();
    ASSERT_NE(playlist, nullptr);
    ASSERT_EQ(playlist->GetPatrols().size(), 1u);
    KyGameSessionIdRegistry* ids = m_design.GetIdRegistry();
    // The id is checked in both directions: the name gives 1, and 1 gives the name back. A session
    // that sends the byte depends on both agreeing.
    EXPECT_EQ(ids->GetU8IdFromString(KyLevelPlaylistLibrary::kPatrolIdCategory, "agentpatrol"), 1);
    EXPECT_STREQ(ids->GetStringFromU8Id(KyLevelPlaylistLibrary::kPatrolIdCategory, 1), "agentpatrol");

    // The shipped placement rule puts shooters on one or two blocks of rows 1 to 3 of every map.
    ASSERT_EQ(playlist->m_modPlacementRules.size(), 1u);
    EXPECT_STREQ(playlist->m_modPlacementRules[0].id.CStr(), "shooterblocks");
    // The placement is random but repeatable for a seed, so a few fixed seeds stand in for many
    // maps. The seed goes both into the map info and into the neighborhood built from it.
    for (uint32_t seed : {5u, 77u, 1234u})
    {
        KyGameUserNodeMapInfo info;
        info.m_randSeed = seed;
        info.m_genDiff = 1;
        KyNodeMapMenuNeighborhood map(seed);
        KyNodeMapMenuUtils::BuildNeighborhood(*playlist, info, map);
        // Counts the nodes that carry the rule, which a node stores as the hash of the rule's id.
        // The row limits are checked on each carrying node and the number, one or two, once per
        // map with the seed in the message.
        int32_t carrying = 0;
        for (const KyNodeMapMenuNeighborhood::Node& node : map.GetNodes())
            if (std::find(node.ruleIds.begin(), node.ruleIds.end(), KyHash::Compute("shooterblocks")) !=
                node.ruleIds.end())
            {
                ++carrying;
                EXPECT_GE(node.gridY, 1);
                EXPECT_LE(node.gridY, 3);
            }
        EXPECT_GE(carrying, 1) << seed;
        EXPECT_LE(carrying, 2) << seed;
    }
}

// The shipped map draws its blocks from the city's levels by their weights
// and rows: every map holds several level files, its first two rows are the
// first city (a new group's start row, and the scripted wins), the
// checkpoint street and the bonus yard stand at most once on the rows their
// entries give; and a street of the city differs from one run to the next
// (another level seed, another order of chunks).
TEST_F(KyStartupDesignLoadsTest, TheShippedMapsBlocksAreManyLevelsAndTheirStreetsDifferRunToRun)
{
    ASSERT_TRUE(QueueAll(m_design, &m_resources));
    const KyLevelPlaylist* playlist = m_design.GetLevelPlaylistLibrary()->GetDefaultPlaylist();
    ASSERT_NE(playlist, nullptr);
    // Collects file names over four seeds times two generation levels, eight maps in total, while
    // the set named files further down starts empty for each map. The check after the loops needs
    // the wider one, since a single map need not hold each level.
    std::set<std::string> placedAnywhere;
    for (uint32_t seed : {1u, 5u, 77u, 1234u})
        for (int32_t generation : {1, 5})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", generation level " << generation);
            KyGameUserNodeMapInfo info;
            info.m_randSeed = seed;
            info.m_genDiff = generation;
            KyNodeMapMenuNeighborhood map(seed);
            KyNodeMapMenuUtils::BuildNeighborhood(*playlist, info, map);
            std::set<std::string> files;
            int32_t checkpoints = 0, bonuses = 0;
            for (const KyNodeMapMenuNeighborhood::Node& node : map.GetNodes())
            {
                // Nodes without a level, lockbox nodes and the map's last row are left out of the
                // checks. Rows count from 0, so on a map ten rows high the last row is gridY 9.
                if (!node.levelNode || node.lockbox || node.gridY == map.GetGridHeight() - 1)
                    continue;
                const std::string file = node.levelFile.CStr();
                files.insert(file);
                placedAnywhere.insert(file);
                const KyLevelPlaylistLevel* level = playlist->FindLevelByFile(file.c_str());
                ASSERT_NE(level, nullptr) << file;
                EXPECT_STREQ(node.frame.CStr(), level->frame.CStr()) << file;
                // A negative bound means that side is open, and 0 is a real row, hence >= 0 and
                // not > 0. With a minimum of 2 and a maximum of -1, a node may stand on row 2 or
                // any later one.
                if (level->rowRange.min >= 0)
                {
                    EXPECT_GE(node.gridY, level->rowRange.min) << file;
                }
                if (level->rowRange.max >= 0)
                {
                    EXPECT_LE(node.gridY, level->rowRange.max) << file;
                }
                if (node.gridY <= 1)
                {
                    EXPECT_EQ(file, "city_01.xml") << "the first two rows are the first city's";
                }
                // The comparison adds 1 for a match and 0 otherwise, so the two counters hold how
                // often the level was placed on this map.
                checkpoints += file == "level_checkpoint.xml";
                bonuses += file == "level_bonus.xml";
            }
            EXPECT_GE(files.size(), 4u);
            EXPECT_LE(checkpoints, 1);
            EXPECT_LE(bonuses, 1);
        }
    // Over these maps every level of the playlist with a weight was placed.
    for (const KyLevelPlaylistLevel& level : playlist->GetLevels())
        if (level.weight > 0 && level.span > 0 && !level.lockbox)
        {
            // A level that can be drawn but turned up on none of the eight maps fails here. A new
            // entry with a small weight may therefore need more seeds in the list above, even when
            // the entry itself is right.
            EXPECT_EQ(placedAnywhere.count(level.file.CStr()), 1u) << level.file.CStr();
        }

    const KyLevelLibrary* library = m_design.GetLevelLibrary();
    const KyLevelChunkSet* city = library->FindChunkSet("city");
    ASSERT_NE(city, nullptr);
    EXPECT_GE(city->chunkNames.size(), 10u);
    std::set<std::vector<uint32_t>> streets;
    std::set<uint32_t> chunksUsed;
    for (uint32_t seed = 1; seed <= 8; ++seed)
    {
        // A plane six cells wide that draws from the city's chunk set. Just the seed changes
        // between the eight rounds, so a different row of cells comes from the seed alone.
        KyLevelPlaneData plane;
        plane.id = "front";
        plane.chunkSets.emplace_back("city");
        plane.mapWidth = 6;
        plane.seed = seed;
        KyLevelMap street;
        ASSERT_TRUE(street.Create(library, plane, {}));
        ASSERT_EQ(street.GetCellCount(), 6u);
        // A set of whole cell lists keeps one copy of equal streets, so its size is the number of
        // distinct ones. Eight seeds must give at least six, which leaves room for two repeats;
        // chunksUsed gathers the single chunks to show that the streets draw on much of the set.
        streets.insert(street.GetCells());
        chunksUsed.insert(street.GetCells().begin(), street.GetCells().end());
    }
    EXPECT_GE(streets.size(), 6u) << "eight seeds, (almost) eight streets";
    EXPECT_GE(chunksUsed.size(), 8u);
}

TEST_F(KyStartupDesignLoadsTest, TheEntityTemplatesTheDesignFilesNameAreVerifiedLast)
{
    // Templates named by the fixed list (duvev), the AI settings (agent_grunt),
    // the hazard items (the shipped spinner and shooter) and the armory (weaponcrate); one of each folder.
    KyTempFolder templates;
    const std::string duvev = "<entity><component type=\"health\"><max>100</max></component></entity>";
    templates.Write("design/character/duvev.xml", duvev);
    templates.Write("design/item/duvev.xml", "<entity/>");
    templates.Write("design/character/agent_grunt.xml", "<entity><a>1</a></entity>");
    // The tags are left open, so the document does not parse. The file exists and the armory names
    // it, which separates this case from a missing file and from the well-formed one below that
    // nothing names.
    templates.Write("design/item/weaponcrate.xml", "<entity><broken>");
    templates.Write("design/item/unnamed.xml", "<entity/>");
    // This directory is scanned after the shipped data, and for a file present in both the one
    // scanned first wins. The duvev written above is therefore not the one verified in the first
    // run.
    m_resources.ScanForResources(templates.Path().c_str(), templates.Path().c_str(), 0);

    ASSERT_TRUE(QueueAll(m_design, &m_resources));
    uint32_t hash = 0;
    ASSERT_TRUE(KyEngineVerifyLoadData::FindEntry("char_duvev.xml", hash));
    // The shipped character file came first, so it is the one verified.
    tinyxml2::XMLDocument document;
    document.LoadFile((std::string(KY_SOURCE_DIR) + "/data/design/character/duvev.xml").c_str());
    // The expected value is worked out from the shipped file itself with the same hash function,
    // so editing that file does not break the test.
    EXPECT_EQ(hash, KyEngineVerifyLoadData::HashDocument(document));
    // The name exists in both folders, yet it gets one entry, the character's. The prefix char_ or
    // item_ in the key tells from which folder a template was taken.
    EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("item_duvev.xml", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("char_agent_grunt.xml", hash));
    // The hazard library names the shipped spinner and shooter.
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("item_spinner.xml", hash));
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("item_shooter.xml", hash));
    // A file that does not parse, one that is not there and one nothing names are skipped.
    EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("item_weaponcrate.xml", hash));
    EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("item_npc_kid.xml", hash));
    EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("item_unnamed.xml", hash));
    const uint32_t combined = KyEngineVerifyLoadData::BuildCombinedHash(7, 1);

    // Peers whose templates differ do not agree.
    KyEngineVerifyLoadData::Destroy();
    KyEngineVerifyLoadData::Create();
    // Rewrites the same file with a different maximum, 999 in place of 100. It is well formed, so
    // it is hashed like any other template and not skipped.
    templates.Write("design/character/duvev.xml", "<entity><component type=\"health\"><max>999</max></component></entity>");
    KyResourceManager changed;
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    // The scan order is the reverse of the fixture's: the temporary directory comes first, so its
    // duvev and agent_grunt are now the ones verified. The other design files still come from the
    // shipped data.
    changed.ScanForResources(templates.Path().c_str(), templates.Path().c_str(), 0);
    changed.ScanForResources(data.c_str(), data.c_str(), 0);
    KyGameDesignData second;
    KyGameDesignData::SetInstance(&second);
    ASSERT_TRUE(QueueAll(second, &changed));
    // The second design and its resource manager are locals of this test. The global is switched
    // back here, and QueueAll has left the queue idle, before they are destroyed and TearDown
    // runs.
    KyGameDesignData::SetInstance(&m_design);
    EXPECT_NE(KyEngineVerifyLoadData::BuildCombinedHash(7, 1), combined);
}

TEST_F(KyStartupDesignLoadsTest, MissingFilesLeaveDefaultsAndStartUpGoesOn)
{
    // This manager has scanned nothing, so no design file can be found through it; the fixture's
    // own manager is not used in this test.
    KyResourceManager empty;
    // Succeeds although the files are missing, because the result says whether the loads could be
    // queued. The failures appear in the log instead, which is why this test has no loop that
    // forbids error lines.
    ASSERT_TRUE(QueueAll(m_design, &empty));
    EXPECT_FALSE(m_design.GetStatusEffectLibrary()->IsLoading());
    EXPECT_EQ(m_design.GetStatusEffectLibrary()->GetTemplateCount(), 0u);
    // The value the settings hold when no file has been read. Changing that default in the
    // settings type means changing it here as well.
    EXPECT_EQ(m_design.GetGlobalSettings()->m_critMult, 2.0f);
    // A file that was not found registers nothing, so the table stays empty and does not hold
    // entries for absent files.
    EXPECT_EQ(KyEngineVerifyLoadData::GetEntryCount(), 0u);
    EXPECT_TRUE(m_log.Has(kLogError, "Failed to load settings file 'design\\global\\settings.xml'"));
    EXPECT_TRUE(m_log.Has(kLogError, "Failed to load level library config file."));
    // A failed load must end like a successful one, with the owner check off and the loading flag
    // down; otherwise start-up would wait on a library that never finishes.
    EXPECT_FALSE(m_design.GetLevelLibrary()->IsOwnerCheckSet());
    EXPECT_FALSE(m_design.GetWeatherLibrary()->IsLoading());
    EXPECT_EQ(m_design.GetObjectiveDataManager()->GetPlaylists().size(), 0u);
}
}  // namespace
