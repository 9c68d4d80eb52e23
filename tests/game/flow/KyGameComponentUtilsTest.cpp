/*
 * These tests hold the component registration of the game to a fixed table of type names and
 * classes. The fixture registers the types before a test and removes them after it, so each test
 * builds components through the factory by name, and deletes those it doesn't hand to an entity.
 * One group checks creation, cloning, type records and XML reading. The other checks the message
 * lists that classes declare: ids outside a list are offered to the component, bare and then on a
 * live entity, and have to pass without a trace, while ids handled quietly are sent through the
 * entity and their effect is looked for. The scan of the source folders supplies the ids of the
 * broadest checks, so those results depend on the source tree as well as on the linked code.
 */
#include "game/flow/KyGameComponentUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include <tinyxml2.h>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityTemplate.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/core/KyTypeRecord.h"
#include "game/actors/KyArenaWallStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/actors/fbi/KyFbiSurfMissileStateMachineComponent.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "game/actors/machines/KyBombardStateMachineComponent.h"
#include "game/camera/KyCameraMessages.h"
#include "game/online/KyDamageMessage.h"
#include "game/level/KyHazardComponents.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelChunkComponent.h"
#include "game/components/KyTriggerComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// A pair of names that the two tables below read differently: the first pairs a factory name with
// its class, the second a class with the class of its parent record.
struct ExpectedType
{
    // The name given to the factory, which is also the XML tag of the component; in
    // kDerivedClasses it is the derived class's name instead.
    const char* typeName;
    // Compared with the name in the component's type record, so it has to be spelled as the record
    // spells it; in kDerivedClasses it is the parent's name.
    const char* className;
};

// Every component type of the game with its class.
const ExpectedType kExpectedTypes[] = {
    {"collision", "KyComponentCollision"},
    {"enemyspawn", "KyEnemySpawnComponent"},
    {"gamemodedirector", "KyGameModeDirectorComponent"},
    {"levelchunk", "KyLevelChunkComponent"},
    {"activevisualcontainer", "KyActiveVisualContainerComponent"},
    {"alienantenna", "KyDuvevAntennaComponent"},
    {"alienwaterfall", "KyDuvevWaterfallComponent"},
    {"attachtocamera", "KyAttachToCameraComponent"},
    {"breakableshield", "KyBreakableShieldComponent"},
    {"cameratarget", "KyCameraTargetComponent"},
    {"carryobject", "KyCarryObjectComponent"},
    {"checkpointpickupreceiver", "KyCheckpointPickupReceiverComponent"},
    {"childcollision", "KyChildCollisionComponent"},
    {"cinematiccatalyst", "KyCinematicCatalystComponent"},
    {"colortint", "KyColorTintComponent"},
    {"continueplatform", "KyContinuePlatformComponent"},
    {"debugactionlog", "KyDebugActionLogComponent"},
    {"decalreceiver", "KyDecalReceiverComponent"},
    {"dissolve", "KyDissolveComponent"},
    {"enemyguideexist", "KyEnemyGuideExistComponent"},
    {"ephemeral", "KyEphemeralComponent"},
    {"explodepush", "KyExplodePushComponent"},
    {"foregroundblur", "KyForegroundBlurComponent"},
    {"gaze", "KyGazeComponent"},
    {"gorepiece", "KyGorePieceComponent"},
    {"graphic", "KyGraphicComponent"},
    {"graphicadjustment", "KyGraphicAdjustmentComponent"},
    {"graphicanimator", "KyGraphicAnimatorComponent"},
    {"hazard", "KyHazardComponent"},
    {"hazardclearzone", "KyHazardClearZoneComponent"},
    {"hazardheight", "KyHazardHeightComponent"},
    {"hazardnetwork", "KyHazardNetworkComponent"},
    {"hazardpressureshooter", "KyHazardPressureShooterComponent"},
    {"hazardshooter", "KyHazardShooterComponent"},
    {"hazardspinner", "KyHazardSpinnerComponent"},
    {"healthdamagedropevent", "KyHealthDamageDropEventComponent"},
    {"healthdeathdropevent", "KyHealthDeathDropEventComponent"},
    {"healthkillmsgreceiver", "KyHealthKillMessageReceiverComponent"},
    {"inheritmotion", "KyInheritMotionComponent"},
    {"insertbeam", "KyInsertBeamComponent"},
    {"knitspawner", "KyKnitSpawnerComponent"},
    {"levelcolortint", "KyLevelColorTintComponent"},
    {"lifetime", "KyLifeTimeComponent"},
    {"lightningrod", "KyLightningRodComponent"},
    {"messagerouter", "KyMessageRouterComponent"},
    {"multiplayertuning", "KyMultiplayerTuningComponent"},
    {"networkposition", "KyNetworkPositionComponent"},
    {"objectivetarget", "KyObjectiveTargetComponent"},
    {"onetime", "KyOneTimeComponent"},
    {"onscreen", "KyOnScreenComponent"},
    {"palette", "KyPaletteComponent"},
    {"parallax", "KyParallaxComponent"},
    {"particleemitter", "KyParticleEmitterComponent"},
    {"prop", "KyPropComponent"},
    {"pushvector", "KyPushVectorComponent"},
    {"scissor", "KyScissorComponent"},
    {"separatedamagereceiver", "KySeparateDamageReceiverComponent"},
    {"shopkid", "KyShopKidComponent"},
    {"siblinggraphic", "KySiblingGraphicComponent"},
    {"silhouette", "KySilhouetteComponent"},
    {"soundemitter", "KySoundEmitterComponent"},
    {"spawnentitywave", "KySpawnEntityWaveComponent"},
    {"spawner", "KySpawnerComponent"},
    {"spawnnonenemy", "KySpawnNonEnemyComponent"},
    {"storystatemachine", "KyStoryStateMachineComponent"},
    {"timer", "KyTimerComponent"},
    {"triggerresponse", "KyTriggerResponseComponent"},
    {"triggertoremovecomponent", "KyTriggerToRemoveComponent"},
    {"tunablevars", "KyTunableVariablesComponent"},
    {"turbinetarget", "KyTurbineTargetComponent"},
    {"turbinezone", "KyTurbineZoneComponent"},
    {"vehicle", "KyVehicleComponent"},
    {"wraparound", "KyWraparoundComponent"},
    {"aliencorpse", "KyDuvevCorpseComponent"},
    {"armory", "KyArmoryComponent"},
    {"beamweapon", "KyBeamWeaponComponent"},
    {"character", "KyCharacterComponent"},
    {"charstatemachine", "KyCharacterStateMachineComponent"},
    {"equipmentdisplay", "KyEquipmentDisplayComponent"},
    {"fauxaliencontrol", "KyFauxDuvevControlComponent"},
    {"movementstats", "KyMovementStatsComponent"},
    {"playercontrol", "KyPlayerControlComponent"},
    {"playerinvokebuffcontainer", "KyPlayerInvokeBuffContainerComponent"},
    {"playerpushwall", "KyPlayerPushWallComponent"},
    {"armor", "KyArmorComponent"},
    {"buffshare", "KyBuffShareComponent"},
    {"charactersounds", "KyCharacterSoundsComponent"},
    {"defendcharacterstatemachine", "KyDefendCharacterStateMachineComponent"},
    {"deflect", "KyDeflectComponent"},
    {"energyshield", "KyEnergyShieldComponent"},
    {"fbishield", "KyFbiShieldComponent"},
    {"genericcharacterstatemachine", "KyGenericCharacterStateMachineComponent"},
    {"health", "KyHealthComponent"},
    {"projectile", "KyProjectileComponent"},
    {"projectiledeflector", "KyProjectileDeflectorComponent"},
    {"projectiledetonate", "KyProjectileDetonateComponent"},
    {"projectilefollow", "KyProjectileFollowComponent"},
    {"projectilereflector", "KyProjectileReflectorComponent"},
    {"proximitymine", "KyProximityMineComponent"},
    {"reliccontainer", "KyRelicContainerComponent"},
    {"relicspawnassist", "KyRelicSpawnAssistComponent"},
    {"shieldbattery", "KyShieldBatteryComponent"},
    {"shieldbatterytarget", "KyShieldBatteryTargetComponent"},
    {"slideonhit", "KySlideOnHitComponent"},
    {"statuseffect", "KyStatusEffectComponent"},
    {"statuseffectcontainer", "KyStatusEffectContainerComponent"},
    {"statuseffectlibrary", "KyStatusEffectLibraryComponent"},
    {"stickyitemcontainer", "KyStickyItemContainerComponent"},
    {"visibledamagestate", "KyVisibleDamageStateComponent"},
    {"alienai", "KyDuvevAIComponent"},
    {"despawnwhenoffscreen", "KyDespawnWhenOffScreenComponent"},
    {"enemycommon", "KyEnemyCommonComponent"},
    {"eyesight", "KyEyeSightComponent"},
    {"generalmelee", "KyGeneralMeleeComponent"},
    {"generalmovement", "KyGeneralMovementComponent"},
    {"kidai", "KyKidAiComponent"},
    {"kidwhispersai", "KyKidWhispersAiComponent"},
    {"minion", "KyMinionComponent"},
    {"retreatreceiver", "KyRetreatMessageReceiverComponent"},
    {"fbiai", "KyFbiAiComponent"},
    {"fbibulldogzerai", "KyFbiBulldogzerAiComponent"},
    {"fbihackerai", "KyFbiHackerAiComponent"},
    {"fbijetpackai", "KyFbiJetpackAiComponent"},
    {"fbiminimechstatemachine", "KyFbiMiniMechStateMachineComponent"},
    {"fbishieldguyai", "KyFbiShieldGuyAiComponent"},
    {"fbiskyvanai", "KyFbiSkyVanAiComponent"},
    {"fbiskyvanstatemachine", "KyFbiSkyVanStateMachineComponent"},
    {"fbisniperai", "KyFbiSniperAiComponent"},
    {"fbistatemachine", "KyFbiStateMachineComponent"},
    {"fbisurfmissilestatemachine", "KyFbiSurfMissileStateMachineComponent"},
    {"fbivanai", "KyFbiVanAiComponent"},
    {"fbivanstatemachine", "KyFbiVanStateMachineComponent"},
    {"arenawallstatemachine", "KyArenaWallStateMachineComponent"},
    {"bombardstatemachine", "KyBombardStateMachineComponent"},
    {"digestorai", "KyDigestorAiComponent"},
    {"digestorstatemachine", "KyDigestorStateMachineComponent"},
    {"droneai", "KyDroneAiComponent"},
    {"dronestatemachine", "KyDroneStateMachineComponent"},
    {"flybotai", "KyFlyBotAiComponent"},
    {"flybotstatemachine", "KyFlyBotStateMachineComponent"},
    {"frogbotai", "KyFrogBotAiComponent"},
    {"frogbotstatemachine", "KyFrogBotStateMachineComponent"},
    {"hunterai", "KyHunterAiComponent"},
    {"hunterstatemachine", "KyHunterStateMachineComponent"},
    {"inchwormai", "KyInchwormAiComponent"},
    {"inchwormstatemachine", "KyInchwormStateMachineComponent"},
    {"keybotai", "KyKeyBotAiComponent"},
    {"keybotstatemachine", "KyKeyBotStateMachineComponent"},
    {"miniwaspstatemachine", "KyMiniWaspStateMachineComponent"},
    {"spiderbotai", "KySpiderbotAiComponent"},
    {"spiderbotstatemachine", "KySpiderbotStateMachineComponent"},
    {"turretai", "KyTurretAiComponent"},
    {"turretstatemachine", "KyTurretStateMachineComponent"},
    {"extract", "KyExtractComponent"},
    {"bosshealthbar", "KyBossHealthBarComponent"},
    {"buttonglyph", "KyButtonGlyphComponent"},
    {"directionindicator", "KyDirectionIndicatorComponent"},
    {"levelhud", "KyLevelHudComponent"},
    {"positionalmarkermanager", "KyPositionalMarkerManagerComponent"},
    {"reloadweaponhud", "KyReloadWeaponHudComponent"},
    {"reminderutility", "KyReminderUtilityComponent"},
    {"score", "KyScoreComponent"},
    {"triggerbuttondisplay", "KyTriggerButtonDisplayComponent"},
    {"trigger", "KyTriggerComponent"},
    {"tutorialtaskmanager", "KyTutorialTaskManagerComponent"},
    {"coingenerator", "KyCoinGeneratorComponent"},
    {"coinpickupitem", "KyCoinPickupItemComponent"},
    {"droppedequipment", "KyDroppedEquipmentComponent"},
    {"faxmachine", "KyFaxMachineComponent"},
    {"heartpickup", "KyHeartPickupComponent"},
    {"intelpickup", "KyIntelPickupComponent"},
    {"itemcarrier", "KyItemCarrierComponent"},
    {"juicegenerator", "KyJuiceGeneratorComponent"},
    {"juiceorb", "KyJuiceOrbComponent"},
    {"juicepickupitem", "KyJuicePickupItemComponent"},
    {"lostitem", "KyLostItemComponent"},
    {"missionboostpickupitem", "KyMissionBoostPickupItemComponent"},
    {"mothershipcoinpickup", "KyMothershipCoinPickupItemComponent"},
    {"pickupitem", "KyPickupItemComponent"},
    {"powerupcontainer", "KyPowerupContainerComponent"},
    {"powerupdispenser", "KyPowerupDispenserComponent"},
    {"powerupitem", "KyPowerupItemComponent"},
    {"rewarddispenser", "KyRewardDispenserComponent"},
    {"specialitem", "KySpecialItemPickupComponent"},
    {"vacuumtarget", "KyVacuumTargetComponent"},
    {"bossmothershipensfiststatemachine", "KyBossMothershipEnSFistStateMachineComponent"},
    {"bossmothershipfiststogetherfiststatemachine", "KyBossMothershipFistsTogetherFistStateMachineComponent"},
    {"bossmothershipgrabarmstatemachine", "KyBossMothershipGrabArmStateMachineComponent"},
    {"bossmothershipmainstatemachine", "KyBossMothershipMainStateMachineComponent"},
    {"bossmothershipmbeamarmstatemachine", "KyBossMothershipMBeamArmStateMachineComponent"},
    {"bossmothershipprobelauncherstatemachine", "KyBossMothershipProbeLauncherStateMachineComponent"},
    {"bossmothershipthrowhandsfiststatemachine", "KyBossMothershipThrowHandsFistStateMachineComponent"},
    {"mothershipbosstractorbeamstatemachine", "KyMothershipBossTractorBeamStateMachineComponent"},
    {"mothershipmainai", "KyBossMothershipMainAiComponent"},
    {"mothershipprobeai", "KyMothershipProbeAiComponent"},
    {"mothershipprobestatemachine", "KyMothershipProbeStateMachineComponent"},
    {"multipiecearm", "KyMultiPieceArmComponent"},
    {"risingboulderstatemachine", "KyRisingBoulderStateMachineComponent"},
    {"tractorbeam", "KyTractorBeamComponent"},
    {"bosscommon", "KyBossCommonComponent"},
    {"bustletronai", "KyBustletronAiComponent"},
    {"bustletronstatemachine", "KyBustletronStateMachineComponent"},
    {"bustletronwheel", "KyBustletronWheelComponent"},
    {"installballai", "KyInstallBallAiComponent"},
    {"installballaitunablevars", "KyInstallBallAiTunablesComponent"},
    {"installballstatemachine", "KyInstallBallStateMachineComponent"},
    {"juicemanai", "KyJuicemanAiComponent"},
    {"juicemanstatemachine", "KyJuicemanStateMachineComponent"},
    {"megabotstatemachine", "KyMegabotStateMachineComponent"},
    {"waspai", "KyWaspAiComponent"},
    {"waspstatemachine", "KyWaspStateMachineComponent"},
};

// Classes whose type record's parent is another component class.
const ExpectedType kDerivedClasses[] = {
    {"KyFbiHackerAiComponent", "KyFbiAiComponent"},
    {"KyHazardNetworkComponent", "KyHazardComponent"},
    {"KyMissionBoostPickupItemComponent", "KyPickupItemComponent"},
    {"KyBossMothershipGrabArmStateMachineComponent", "KyBaseBossMothershipAppendageStateMachineComponent"},
    {"KyBossMothershipMBeamArmStateMachineComponent", "KyBaseBossMothershipAppendageStateMachineComponent"},
    {"KyBossMothershipProbeLauncherStateMachineComponent", "KyBaseBossMothershipAppendageStateMachineComponent"},
    {"KyKeyBotAiComponent", "KyFlyBotAiComponent"},
    {"KyKeyBotStateMachineComponent", "KyFlyBotStateMachineComponent"},
    {"KyMothershipProbeAiComponent", "KyFlyBotAiComponent"},
    {"KyMothershipProbeStateMachineComponent", "KyFlyBotStateMachineComponent"},
};

// The base fixture supplies the log capture in m_log and the EndFrame step that the tests use;
// this class adds the registered game types and an XML document to parse into.
class GameComponentTypesTest : public KyEntityTest::EntityFixture
{
protected:
    // A test that needs an empty factory has to unregister the types itself, as the last one does.
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the types are registered and removed
        // while the base fixture is set up.
        KyEntityTest::EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    // After the test that unregisters the types itself this removes them a second time, so
    // UnregisterComponentTypes has to cope with a factory that is already empty.
    void TearDown() override
    {
        KyGameComponentUtils::UnregisterComponentTypes();
        KyEntityTest::EntityFixture::TearDown();
    }

    // Returns the root element, which m_document owns: the next call replaces the tree and leaves
    // earlier elements dangling, so one element has to be used up before the next is parsed.
    // Malformed text records a failure but doesn't stop the test, and the root can then be null.
    tinyxml2::XMLElement* Parse(const char* xml)
    {
        EXPECT_EQ(m_document.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
        return m_document.RootElement();
    }

    static std::string Print(const tinyxml2::XMLNode* node)
    {
        tinyxml2::XMLPrinter printer(nullptr, true);
        node->Accept(&printer);
        return printer.CStr();
    }

    // Kept in the fixture rather than in Parse, because the elements handed out live as long as
    // this tree.
    tinyxml2::XMLDocument m_document;
};

// The counts and the loop work together: a type registered without a row in the table fails the
// counts, and a row without a registration fails in the loop. Adding a component type therefore
// means adding its row.
TEST_F(GameComponentTypesTest, EveryTypeNameCreatesAndClonesItsClass)
{
    // The game's own count and the factory's two counts are compared separately, so a type that
    // has a create function but no clone function shows up here.
    EXPECT_EQ(KyGameComponentUtils::GetComponentTypeCount(), std::size(kExpectedTypes));
    EXPECT_EQ(KyComponentFactory::GetCreateFunctionCount(), std::size(kExpectedTypes));
    EXPECT_EQ(KyComponentFactory::GetCloneFunctionCount(), std::size(kExpectedTypes));

    // Collects class names as a set, so two rows with the same class leave it smaller than the
    // table.
    std::set<std::string> classes;
    for (const ExpectedType& expected : kExpectedTypes)
    {
        SCOPED_TRACE(expected.typeName);
        KyComponentBase* component = KyComponentFactory::CreateComponent(expected.typeName);
        // An ASSERT returns from the whole test, so the types after a missing one go unchecked in
        // that run; the trace names the one that stopped it.
        ASSERT_NE(component, nullptr);
        // The component reports its name itself, so this catches a create function registered
        // under the wrong name.
        EXPECT_STREQ(component->GetTypeName(), expected.typeName);
        EXPECT_STREQ(component->GetType()->GetName(), expected.className);
        EXPECT_TRUE(KyIsKindOf<KyComponentBase>(component));
        // The level's HUD is the one type expected at priority 1; the rest have to report 0.
        EXPECT_EQ(component->GetPriority(), std::string(expected.typeName) == "levelhud" ? 1 : 0);
        classes.insert(expected.className);

        // The serial is set before cloning, so finding 4 on the clone shows that the clone
        // function carries instance data over and doesn't just make a fresh component of the same
        // type.
        component->SetSerial(4);
        KyComponentBase* clone = KyComponentFactory::CloneComponent(component);
        ASSERT_NE(clone, nullptr);
        // Type records are compared by address, which takes one shared record per class.
        EXPECT_EQ(clone->GetType(), component->GetType());
        EXPECT_EQ(clone->GetSerial(), 4u);
        // Neither object joined an entity, so the test frees both.
        delete clone;
        delete component;
    }
    // No class stands under two names.
    EXPECT_EQ(classes.size(), std::size(kExpectedTypes));
    // Creating and cloning the whole table has to leave the log empty, at whatever level a line
    // might be written.
    EXPECT_TRUE(m_log.m_lines.empty());
}

// The entity offers "PostTick" only to components whose class says it
// receives it; a class that says no must leave the message unanswered, or
// what it does then would silently stop happening.
TEST_F(GameComponentTypesTest, TypesThatSkipPostTickLeaveItUnanswered)
{
    // Gathers the types that decline the message, so that the check at the end can tell whether
    // the loop tested the common ones at all.
    std::set<std::string> skipping;
    for (const ExpectedType& expected : kExpectedTypes)
    {
        SCOPED_TRACE(expected.typeName);
        KyComponentBase* component = KyComponentFactory::CreateComponent(expected.typeName);
        ASSERT_NE(component, nullptr);
        // A class that says it receives the message isn't examined, so a class that says yes
        // without acting on it goes unnoticed here.
        if (!component->ReceivesPostTick())
        {
            skipping.insert(expected.typeName);
            // The message is made by hand and given straight to the component, past the entity
            // that would hold it back.
            KyEntityMessage message(KyHash::Compute("PostTick"));
            // The answer and the handled flag are checked apart, since a handler can set the flag
            // and still return that it did nothing.
            EXPECT_EQ(component->HandleMessage(message), kMsgResultNotHandled);
            EXPECT_FALSE(message.HasFlag(KyEntityMessage::kFlagHandled));
        }
        delete component;
    }
    // The frequent components of a populated level are among them.
    for (const char* name : {"collision", "graphic", "palette", "ephemeral", "soundemitter", "health",
                             "equipmentdisplay", "score"})
        EXPECT_EQ(skipping.count(name), 1u) << name;
}

// Offers a detached component of a listing class each id in `offered` that
// its list leaves out ("ComponentAcquireEntityHandle", always offered, aside),
// without arguments: each must pass by unanswered, unclaimed and without a
// result.
static void ExpectOthersUnanswered(KyComponentBase& component, const std::set<uint32_t>& offered)
{
    // Left out of the check because a component may act on it whether or not its list names it.
    const uint32_t acquire = KyHash::Compute("ComponentAcquireEntityHandle");
    // The list is a bare array with a count; it goes into a set because it is searched once for
    // every offered id.
    const KyHandledMessageIds ids = component.HandledMessages();
    const std::set<uint32_t> own(ids.ids, ids.ids + ids.count);
    for (uint32_t id : offered)
    {
        // Ids on the component's own list are passed over: sent without arguments they could make
        // a handler read what isn't there.
        if (own.count(id) != 0 || id == acquire)
            continue;
        // A new message for each id, so a flag or result left by one id can't be blamed on the
        // next.
        KyEntityMessage message(id);
        // Failures print the id in hex, as the name can't be got back from the hash; to find it,
        // hash the candidate names and compare. These are EXPECTs, so one run reports every
        // offending id of the component.
        EXPECT_EQ(component.HandleMessage(message), kMsgResultNotHandled) << std::hex << id;
        EXPECT_FALSE(message.HasFlag(KyEntityMessage::kFlagHandled)) << std::hex << id;
        // Catches a handler that writes a result yet neither claims the message nor answers it as
        // handled.
        EXPECT_TRUE(message.Result().IsEmpty()) << std::hex << id;
    }
}

// Every quoted name in the game's and the engine's sources that could name a
// message: the ids that components send and subscribe to, those a class's
// helpers in other files act on among them.
static std::set<uint32_t> NamesInTheSources()
{
    // A set, as the same name is usually quoted in many places and needs offering once.
    std::set<uint32_t> ids;
    // Spaces, slashes and backslashes are not among these characters, so log texts, include paths
    // and strings with escapes drop out: "PostTick" passes, "game/level/x.h" stops at the slash.
    const auto isNameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    };
    // The test sources lie outside these two folders, so names that are quoted only in tests
    // aren't offered.
    for (const char* folder : {"/game", "/engine"})
    {
        // The source root is fixed when the test is built. If the folder is missing where the test
        // runs, the iterator throws and the test fails rather than passing with no names.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(KY_SOURCE_DIR) + folder))
        {
            const std::string extension = entry.path().extension().string();
            // Directories and other kinds of file are skipped; a message name that stood only in a
            // data file would not be collected.
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            // The file is read whole, so the scan below can look ahead for the closing quote
            // without minding line ends.
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            // A plain search for quotes with no knowledge of C++, so quotes in comments count too.
            // A name too many is harmless, since it only means one more id that has to pass
            // unanswered.
            for (size_t open = source.find('"'); open != std::string::npos; open = source.find('"', open + 1))
            {
                // Runs from just after the opening quote to the first character that can't belong
                // to a name; for a name, that is the closing quote.
                size_t end = open + 1;
                while (end < source.size() && isNameChar(source[end]))
                    ++end;
                // The distance includes the opening quote, so more than 3 means at least three
                // characters: "Hit" has its closing quote 4 further on and is kept, "ab" has it 3
                // further on and is dropped. The bound on end comes first, as the scan may have
                // run to the end of the file.
                if (end < source.size() && source[end] == '"' && end - open > 3)
                {
                    // Takes the text between the quotes and hashes it with the function that
                    // message ids are made with, so the ids compare directly.
                    ids.insert(KyHash::Compute(source.substr(open + 1, end - open - 1).c_str()));
                    // Steps onto the closing quote, so that the loop looks for the next literal
                    // behind it. After a rejected string the search resumes one character on and
                    // tries that string's closing quote as an opening one, which costs a wasted
                    // look but doesn't hide the literal that follows.
                    open = end;
                }
            }
        }
    }
    return ids;
}

// The entity offers a component only the ids its class lists: a class must
// leave every other id unanswered and untouched, or what it does then would
// silently stop happening. Each listing class is offered every id the
// listing classes list (the messages of a level's components, their
// "PostTick", "InformDeath" and stat messages among them), detached from any
// entity and without arguments, as a class that does nothing with an id
// never reads them.
TEST_F(GameComponentTypesTest, TypesThatListTheirMessagesLeaveTheOthersUnanswered)
{
    // The union of the lists, filled in a first pass over the types; the check needs it complete,
    // hence the second loop with new components.
    std::set<uint32_t> everyListed;
    std::set<std::string> listing;
    for (const ExpectedType& expected : kExpectedTypes)
    {
        KyComponentBase* component = KyComponentFactory::CreateComponent(expected.typeName);
        ASSERT_NE(component, nullptr);
        const KyHandledMessageIds ids = component->HandledMessages();
        // A list counts only if it is marked with the component's own class. One marked with
        // another class, such as a list inherited unchanged from a base, doesn't speak for this
        // class, and the type is left out of the check.
        if (ids.type == component->GetType())
        {
            listing.insert(expected.typeName);
            // The ids are copied while the component that supplied them still exists.
            everyListed.insert(ids.ids, ids.ids + ids.count);
        }
        delete component;
    }
    for (const ExpectedType& expected : kExpectedTypes)
    {
        // A class without a list of its own promises nothing about other ids, so there is nothing
        // to hold it to.
        if (listing.count(expected.typeName) == 0)
            continue;
        SCOPED_TRACE(expected.typeName);
        KyComponentBase* component = KyComponentFactory::CreateComponent(expected.typeName);
        ExpectOthersUnanswered(*component, everyListed);
        delete component;
    }
    // The frequent components of a populated level are among them.
    for (const char* name : {"collision", "graphic", "palette", "soundemitter", "equipmentdisplay", "score",
                             "particleemitter", "movementstats", "character", "projectile", "enemycommon", "fbiai",
                             "health", "armory", "playercontrol", "charstatemachine", "fbistatemachine"})
        EXPECT_EQ(listing.count(name), 1u) << name;
    // Passing an id by also means not logging about it.
    EXPECT_TRUE(m_log.m_lines.empty());
}

// The bodies that keep their own stack of states rather than take the enemy
// base's.
const char* const kBodiesOnTheirOwnStates[] = {"bombardstatemachine", "dronestatemachine", "fbivanstatemachine",
                                                "fbiskyvanstatemachine", "arenawallstatemachine"};

// The same for every id a message could carry: a class that acts on an id
// its list leaves out (one handled in a helper in another file, say) loses
// that message, and a component offered it detached, without arguments,
// answers it, claims it or sets a result. The frequent components of a
// player and of an agent are among the listing classes.
TEST_F(GameComponentTypesTest, TypesThatListTheirMessagesLeaveEveryOtherNamedIdUnanswered)
{
    // Collected once before the loop, because it reads every source file of the two folders.
    const std::set<uint32_t> named = NamesInTheSources();
    // Guards against a scan that found little or nothing, for which the loop would pass without
    // having tested much.
    ASSERT_GT(named.size(), 1000u);
    // Only used at the end, to show that the named types were really checked; a type that lost its
    // list would otherwise just drop out of the loop.
    std::set<std::string> listing;
    for (const ExpectedType& expected : kExpectedTypes)
    {
        KyComponentBase* component = KyComponentFactory::CreateComponent(expected.typeName);
        ASSERT_NE(component, nullptr);
        const KyHandledMessageIds ids = component->HandledMessages();
        if (ids.type != component->GetType())
        {
            // The component is freed on this path too, as no entity has taken it.
            delete component;
            continue;
        }
        listing.insert(expected.typeName);
        SCOPED_TRACE(expected.typeName);
        // Wider than offering the ids of other lists: an id that a class handles and no class
        // lists is found here.
        ExpectOthersUnanswered(*component, named);
        delete component;
    }
    for (const char* name : {"health", "armory", "playercontrol", "charstatemachine", "fbistatemachine",
                             "genericcharacterstatemachine", "defendcharacterstatemachine"})
        EXPECT_EQ(listing.count(name), 1u) << name;
    // Every enemy body driven by a stack of states lists its messages, those
    // whose class adds to a base's list among them.
    for (const char* name :
         {"turretstatemachine", "inchwormstatemachine", "hunterstatemachine", "fbiminimechstatemachine",
          "fbisurfmissilestatemachine", "waspstatemachine", "miniwaspstatemachine", "bustletronstatemachine",
          "bustletronwheel", "installballstatemachine", "juicemanstatemachine", "megabotstatemachine",
          "risingboulderstatemachine", "mothershipbosstractorbeamstatemachine", "bossmothershipmainstatemachine",
          "bossmothershipgrabarmstatemachine", "bossmothershipprobelauncherstatemachine",
          "bossmothershipmbeamarmstatemachine", "bossmothershipfiststogetherfiststatemachine",
          "bossmothershipthrowhandsfiststatemachine", "bossmothershipensfiststatemachine", "flybotstatemachine",
          "keybotstatemachine", "mothershipprobestatemachine", "frogbotstatemachine", "digestorstatemachine",
          "spiderbotstatemachine"})
        EXPECT_EQ(listing.count(name), 1u) << name;
    // So do the bodies that keep their states without that base.
    for (const char* name : kBodiesOnTheirOwnStates)
        EXPECT_EQ(listing.count(name), 1u) << name;
    EXPECT_TRUE(m_log.m_lines.empty());
}

// The same on a live entity: many handlers ("PostTick" first of all) act
// only when the component has an owner, so a class that acts on an id its
// list leaves out answers it here though it let it pass detached. The
// component is offered the ids itself, not through the entity, whose table
// would pass them by.
TEST_F(GameComponentTypesTest, TypesThatListTheirMessagesLeaveEveryOtherNamedIdUnansweredOnALiveEntity)
{
    // The same names as in the test on detached components, so a difference between the two
    // results comes from the component having an owner.
    const std::set<uint32_t> named = NamesInTheSources();
    std::set<std::string> listing;
    for (const ExpectedType& expected : kExpectedTypes)
    {
        KyComponentBase* component = KyComponentFactory::CreateComponent(expected.typeName);
        ASSERT_NE(component, nullptr);
        // Types without a list of their own are put aside before an entity is made for them.
        if (component->HandledMessages().type != component->GetType())
        {
            delete component;
            continue;
        }
        listing.insert(expected.typeName);
        SCOPED_TRACE(expected.typeName);
        // A new entity for each type, so that no other component can answer or change the state
        // between messages.
        KySmartPointer<KyEntity> entity(new KyEntity());
        // From here on the component goes with its entity, so this path has no delete where the
        // skipped one has.
        entity->AddComponent(component);
        // Makes sure the handlers that wait for a living owner really get one; with a dead entity
        // they could pass every id by and prove nothing.
        ASSERT_TRUE(entity->IsAlive());
        ExpectOthersUnanswered(*component, named);
        // An id that isn't on the list mustn't have destroyed the owner either, an effect that the
        // answer and the flag wouldn't show.
        EXPECT_TRUE(entity->IsAlive());
        // Ending the entity and then the frame inside the loop finishes one type's round before
        // the next begins.
        entity->Destroy();
        EndFrame();
    }
    for (const char* name : {"flybotstatemachine", "frogbotstatemachine", "bossmothershipmainstatemachine"})
        EXPECT_EQ(listing.count(name), 1u) << name;
    for (const char* name : kBodiesOnTheirOwnStates)
        EXPECT_EQ(listing.count(name), 1u) << name;
    EXPECT_TRUE(m_log.m_lines.empty());
}

// A handler that acts on a message yet answers it as not handled, or acts
// only with certain arguments or on certain components, leaves no trace
// when offered the message bare; its id must still be on the class's list,
// since the entity offers a component nothing else. Each such message is
// sent here with its arguments through a live entity, the way the game sends
// it, and what it does is looked for.
TEST_F(GameComponentTypesTest, MessagesActedOnWithTheirArgumentsReachTheComponentThroughItsEntity)
{
    // The records below are handed over as pointers or by handle, so they are locals that outlive
    // every case in the loop.
    KyEnemyCharacterSpawnInfo spawn;
    // Any value would do that the strikes' random stream doesn't start with; the check made before
    // the message is sent would fail if it did.
    spawn.spawnSeed = 77;
    // An empty entity is enough, since the vans are only asked whether they count its handle among
    // their riders.
    KySmartPointer<KyEntity> rider(new KyEntity());
    const KyEntityHandle riderHandle = rider->GetHandle();
    const std::vector<KyEntityHandle> delivered = {riderHandle};
    KyArenaWallMessage::SpawnData targets;
    // Two different values, so the check of the rest position can tell the first target (12) from
    // the second (15).
    targets.first = 12.0f;
    targets.second = 15.0f;
    KyDamageMessage::tApplyDamageInfo knock;
    // The knock's damage info carries this status effect by name; it is what the wall's hit
    // handler is given to read.
    knock.statusEffects.push_back(KyApplyStatusEffect{KyStringFixed<64>("ladder_knock"), 1.0f});

    // A van's riders come from the director's answer, straight to the component.
    const auto deliverRider = [&](KyComponentBase& van) {
        KyEntityMessage triggered(KyHash::Compute("InformTriggeredRequestedSpawnRule"));
        // The type is spelled out so that the argument is stored as a pointer to a const vector;
        // the message holds the pointer, and the vector has to stay alive while it is handled.
        triggered.SetArgument<const std::vector<KyEntityHandle>*>(&delivered);
        van.HandleMessage(triggered);
    };
    const auto removeRider = [&](KyEntityMessage& message) { message.SetArgument(riderHandle); };
    // Each row is one message with what it needs and a way to see that it took effect. A new
    // handler that acts without claiming its message belongs here, because the checks with bare
    // messages can't notice it.
    const struct
    {
        // Also decides the class that the row's check casts to, so the two have to agree: the
        // casts are static and aren't verified at run time.
        const char* typeName;
        const char* settings;  // the component's XML children, read before it joins its entity
        // Hashed into the id when the row is run, so a misspelt name shows up as a message without
        // effect.
        const char* message;
        // Optional, null where the component needs no earlier state; runs once the component is on
        // its entity.
        std::function<void(KyComponentBase&)> prepare;
        // Called without a test for null, so every row has to supply it.
        std::function<void(KyEntityMessage&)> arguments;
        // Has to be false before the message and true after it, so it must ask for something that
        // this message alone brings about.
        std::function<bool(KyComponentBase&)> acted;
    } cases[] = {
        // The spawn record seeds the strikes; the message then goes on to the other components.
        {"bombardstatemachine", "", "SetSpawnInfo", nullptr,
         [&](KyEntityMessage& message) { message.SetArgument<const KyEnemyCharacterSpawnInfo*>(&spawn); },
         [](KyComponentBase& component) {
             // The seed is read back from the stream itself, which shows that the record arrived
             // and was used, whatever the answer to the message was.
             return static_cast<KyBombardStateMachineComponent&>(component).GetRandomStream().m_seed == 77u;
         }},
        // A removed enemy that was no rider is answered as not handled.
        {"fbivanstatemachine", "", "EnemyRemoved", deliverRider, removeRider,
         [](KyComponentBase& component) {
             // The preparation delivered one rider, so the count has to go from 1 to 0; had the
             // delivery failed, the check before the message would already find 0 and report it.
             return static_cast<KyFbiVanStateMachineComponent&>(component).GetRiderCount() == 0;
         }},
        {"fbiskyvanstatemachine", "", "EnemyRemoved", deliverRider, removeRider,
         [](KyComponentBase& component) {
             return static_cast<KyFbiSkyVanStateMachineComponent&>(component).GetRiders().empty();
         }},
        // Without targets the wall answers as not handled.
        {"arenawallstatemachine", "", "ReInitializeForMovement", nullptr,
         [&](KyEntityMessage& message) { message.SetArgument<const KyArenaWallMessage::SpawnData*>(&targets); },
         [](KyComponentBase& component) {
             // An exact comparison works because 12 has an exact float form and the wall is
             // expected to take the target over unchanged.
             return static_cast<KyArenaWallStateMachineComponent&>(component).GetRestX() == 12.0f;
         }},
        // Only the left checkpoint wall answers a hit.
        {"arenawallstatemachine", "<leftwall>true</leftwall><ischeckpoint>true</ischeckpoint>", "OnHitEnemy", nullptr,
         [&](KyEntityMessage& message) { message.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&knock); },
         [](KyComponentBase& component) {
             // The request is looked at, not the opening itself, so no tick has to run between the
             // hit and the check.
             return static_cast<KyArenaWallStateMachineComponent&>(component).IsMouthOpenRequested();
         }},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::string(entry.typeName) + " " + entry.message);
        KyComponentBase* component = KyComponentFactory::CreateComponent(entry.typeName);
        ASSERT_NE(component, nullptr);
        // Wraps the row's settings in the component's tag; with no settings, the first row gives
        // <bombardstatemachine></bombardstatemachine>, which has to read without failing.
        const std::string xml = std::string("<") + entry.typeName + ">" + entry.settings + "</" + entry.typeName + ">";
        // The settings are in place before the component joins the entity, which matters for the
        // checkpoint wall, whose two flags decide whether it answers at all.
        EXPECT_TRUE(component->ReadXml(Parse(xml.c_str())));
        KySmartPointer<KyEntity> entity(new KyEntity());
        entity->AddComponent(component);
        // Calling an empty std::function throws, so rows that have no preparation are passed over
        // here.
        if (entry.prepare)
            entry.prepare(*component);
        // Without this a state that was true from the start would pass as an effect of the
        // message.
        EXPECT_FALSE(entry.acted(*component)) << "before the message";
        KyEntityMessage message(KyHash::Compute(entry.message));
        entry.arguments(message);
        // Sent to the entity and not to the component, which is the point of the test: if the id
        // were missing from the class's list, the message wouldn't get through and the check below
        // would fail. The return value is ignored because some of these handlers act and still
        // answer that they didn't.
        entity->HandleMessage(message);
        EXPECT_TRUE(entry.acted(*component));
        entity->Destroy();
        EndFrame();
    }
    // The rider lives until all rows have run, as both van rows use its handle.
    rider->Destroy();
    EndFrame();
    // The vans note the riders they are given.
    for (const auto& line : m_log.m_lines)
        EXPECT_TRUE(line.level != kLogWarning && line.level != kLogError) << line.function << ": " << line.text;
}

// A class whose list adds to its base's answers every id of its base's list
// too: the entity offers its components nothing else, so an id of the base
// left out of the derived list would no longer reach the base's handler.
TEST_F(GameComponentTypesTest, ListsOfDerivedBodiesHoldTheirBasesIds)
{
    // Only pairs of classes that both have a list belong here; a further body that extends a
    // base's list needs a row to be covered.
    const struct
    {
        const char* derived;
        const char* base;
    } pairs[] = {{"keybotstatemachine", "flybotstatemachine"}, {"mothershipprobestatemachine", "flybotstatemachine"}};
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(pair.derived);
        KyComponentBase* derived = KyComponentFactory::CreateComponent(pair.derived);
        KyComponentBase* base = KyComponentFactory::CreateComponent(pair.base);
        ASSERT_NE(derived, nullptr);
        ASSERT_NE(base, nullptr);
        // Both lists are read while their components exist, and those are deleted only after the
        // last comparison.
        const KyHandledMessageIds own = derived->HandledMessages();
        const KyHandledMessageIds inherited = base->HandledMessages();
        const std::set<uint32_t> ids(own.ids, own.ids + own.count);
        // Building the set drops repeats, so a list of five ids with one repeated gives a set of
        // four and fails.
        EXPECT_EQ(ids.size(), own.count) << "an id listed twice";
        // Checked in one direction only: the derived list may hold more than its base's, but not
        // less.
        for (uint32_t k = 0; k < inherited.count; ++k)
            EXPECT_EQ(ids.count(inherited.ids[k]), 1u) << std::hex << inherited.ids[k];
        delete base;
        delete derived;
    }
    EXPECT_TRUE(m_log.m_lines.empty());
}

// The casts by type record rely on these parent links, so a record with the wrong parent would
// make a cast fail or succeed against the C++ classes.
TEST_F(GameComponentTypesTest, TypeRecordsFollowTheClassHierarchy)
{
    for (const ExpectedType& expected : kExpectedTypes)
    {
        KyComponentBase* component = KyComponentFactory::CreateComponent(expected.typeName);
        ASSERT_NE(component, nullptr);
        // The parent is followed without a test for null, so every component class needs a record
        // with a parent.
        const char* parent = component->GetType()->GetParent()->GetName();
        // Assumed unless the table of derived classes says otherwise; a class newly derived from
        // another component therefore fails here until it has a row there.
        std::string expectedParent = "KyComponentBase";
        for (const ExpectedType& derived : kDerivedClasses)
        {
            // One side is made a string so that the text is compared and not two pointers. For
            // "keybotai" the class KyKeyBotAiComponent matches its row, and the expected parent
            // becomes KyFlyBotAiComponent.
            if (std::string(derived.typeName) == expected.className)
                expectedParent = derived.className;
        }
        // Parents need not be creatable themselves: the common base of the mothership's arms and
        // probe launcher appears here as a parent but has no type name in the first table.
        EXPECT_EQ(parent, expectedParent) << expected.className;
        delete component;
    }

    // Takes one real pair through the casts and clone functions, where the loop above only
    // compared names.
    KyComponentBase* network = KyComponentFactory::CreateComponent("hazardnetwork");
    EXPECT_TRUE(KyIsKindOf<KyHazardComponent>(network));
    // The cast has to give back the same object, not merely something that isn't null.
    EXPECT_EQ(KyDynamicCast<KyHazardNetworkComponent>(network), network);
    // A clone function takes a source of a derived class, as the hazard's does.
    KyComponentBase* hazard = KyHazardComponent::Clone(network);
    ASSERT_NE(hazard, nullptr);
    // The copy is a plain hazard although its source was the derived kind: the clone function
    // called decides the class, not the source. Code that wants to keep the class has to clone
    // through the factory, as the first test does.
    EXPECT_STREQ(hazard->GetTypeName(), "hazard");
    KyComponentBase* pickup = KyComponentFactory::CreateComponent("pickupitem");
    // A source that isn't of the clone function's class gives null instead of a component, so
    // callers have to expect null here.
    EXPECT_EQ(KyHazardNetworkComponent::Clone(pickup), nullptr);
    delete pickup;
    delete hazard;
    delete network;

    // The type name and the class name differ in word order from the header that declares this
    // class, so the link between them is checked on its own.
    KyComponentBase* main = KyComponentFactory::CreateComponent("bossmothershipmainstatemachine");
    EXPECT_TRUE(KyIsKindOf<KyBossMothershipMainStateMachineComponent>(main));
    delete main;
}

TEST_F(GameComponentTypesTest, TheTriggerStartsWithEmptyLists)
{
    KyComponentBase* component = KyComponentFactory::CreateComponent("trigger");
    // Only a typed view of the same object; the component is deleted once, through the base
    // pointer.
    auto* trigger = KyDynamicCast<KyTriggerComponent>(component);
    ASSERT_NE(trigger, nullptr);
    // Both lists are read straight after creation, before any XML or entity could have filled
    // them.
    EXPECT_TRUE(trigger->GetInsideEntities().empty());
    EXPECT_TRUE(trigger->GetListenerEntities().empty());
    delete component;
}

TEST_F(GameComponentTypesTest, EditorTagsAreIgnoredSilently)
{
    KySmartPointer<KyEntity> entity(new KyEntity());
    // Three tags the editor uses surround nothing but one real component, so the read has to
    // succeed although most of the children name no component type.
    ASSERT_TRUE(entity->ReadXml(Parse("<entity name='Level'><editorguide x='1'/><editorgraphic/>"
                                      "<entityproperties/><timer serial='1'/></entity>")));
    // Of the four children only the timer becomes a component; the count has to be asserted first,
    // as the next line takes element 0.
    ASSERT_EQ(entity->GetComponents().size(), 1u);
    EXPECT_STREQ(entity->GetComponents()[0]->GetTypeName(), "timer");
    EXPECT_TRUE(m_log.m_lines.empty());
}

// The components whose every setting has a default: their writers leave a
// setting at its default out, so an element without one reads without a
// word. A required part still logs its missing tag.
TEST_F(GameComponentTypesTest, SettingsLeftAtTheirDefaultsReadWithoutAnError)
{
    // Some entries open a nested element and leave its contents out, which tests the defaults one
    // level down as well as those of the component itself.
    const char* const optional[] = {
        "<movementstats/>",
        "<armory><shootangle/><deflectoroffset/></armory>",
        "<character/>",
        "<charstatemachine><headlook/><vampireleap/></charstatemachine>",
        "<equipmentdisplay><items><item><exportclip>pack</exportclip></item></items></equipmentdisplay>",
        "<playercontrol/>",
        "<aliencorpse/>",
        "<arenawallstatemachine><checkpointspeedparams><objective/></checkpointspeedparams></arenawallstatemachine>",
        "<playerpushwall/>",
        "<positionalmarkermanager/>",
        "<bosshealthbar/>",
        "<tutorialtaskmanager/>",
        "<spawner/>",
        "<spawnnonenemy/>",
        "<spawnentitywave><timebetweenwaves/><timebetweenspawns/></spawnentitywave>",
    };
    for (const char* xml : optional)
    {
        SCOPED_TRACE(xml);
        const tinyxml2::XMLElement* element = Parse(xml);
        // The root's tag picks the component to create, so every entry of the list has to be named
        // after a registered type.
        KyComponentBase* component = KyComponentFactory::CreateComponent(element->Name());
        ASSERT_NE(component, nullptr);
        EXPECT_TRUE(component->ReadXml(element));
        delete component;
        // Each logged line becomes a failure of its own with its text, which says more than a
        // check that the log is empty.
        for (const auto& line : m_log.m_lines)
            ADD_FAILURE() << line.function << " " << line.text;
        // Cleared after each entry, so a line is reported once and under the right trace, and the
        // count for the collision below starts from an empty log.
        m_log.m_lines.clear();
    }
    KyComponentBase* collision = KyComponentFactory::CreateComponent("collision");
    ASSERT_NE(collision, nullptr);
    // The counterpart: an element without its required part has to be refused, not filled with a
    // default, or a broken level would load unnoticed.
    EXPECT_FALSE(collision->ReadXml(Parse("<collision/>")));
    delete collision;
    // Exactly one line, so the missing part is reported and not repeated.
    EXPECT_EQ(m_log.Count("Failed to find tag body"), 1);
}

// Covers all that registration leaves in the factory: the create functions, the ignored editor
// tags and the lookup by name.
TEST_F(GameComponentTypesTest, UnregisteringEmptiesTheFactory)
{
    KyGameComponentUtils::UnregisterComponentTypes();
    EXPECT_EQ(KyComponentFactory::GetCreateFunctionCount(), 0u);
    EXPECT_FALSE(KyComponentFactory::IsIgnoredTag("editorguide"));
    // A name that is no longer known gives null and not a crash, which is what the null checks
    // after CreateComponent in the other tests rely on.
    EXPECT_EQ(KyComponentFactory::CreateComponent("health"), nullptr);
}
} // namespace

