/*
 * Parses the global settings XML into the public fields of a KyGlobalSettings object. Load opens
 * the document, finds its "settings" root and walks the sections one after another, handing the
 * more involved ones to the helper functions above it, which write into the object or record they
 * are given. A value absent from the file keeps what its field held just before the read, so the
 * fallback depends on what runs ahead of the ReadChild calls. Some sections are set back to their
 * defaults first, while others keep the values already in the object.
 */
#include "game/data/KyGlobalSettings.h"

#include <algorithm>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyDesignFile.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"
#include "engine/core/KyXMLUtils.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace
{
constexpr const char* kFunction = "KyGlobalSettings::Load";
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// Indexed by Difficulty, so the order has to follow that enum: Load uses the same index for the
// element name and for the m_difficulty record it fills.
const char* const kDifficultyNames[KyGlobalSettings::kDifficultyCount] = {"friendly", "normal", "insane"};
// Indexed by Compass; the loop in Load pairs name i with m_compass[i], so a new indicator needs
// its enum value and its name at the same position.
const char* const kCompassNames[KyGlobalSettings::kCompassCount] = {"player", "objective", "faxmachine", "extract"};

// Fills one difficulty record from the child element called name. If that element is missing the
// record is left untouched, and the health preset below is not applied either.
void ReadDifficulty(const XMLElement* section, const char* name, bool presetNegativeHealth,
                    KyGlobalSettingsDefs::DifficultySettings& level)
{
    const XMLElement* element = FindChild(section, name);
    if (element == nullptr)
        return;
    // These two fields get a fresh fallback before the read, so an element without
    // "modifierhealthpercent" ends at -25 or 0 depending on the flag. The four fields without a
    // preset fall back to what the record already held, which on a first load is the header
    // default, such as 2 for the heart cap.
    level.m_modifierHealthPercent = presetNegativeHealth ? -25.0f : 0.0f;
    level.m_scoreBoostPercent = 0.0f;
    ReadChild(element, "modifierhealthpercent", level.m_modifierHealthPercent);
    ReadChild(element, "scoreboostpercent", level.m_scoreBoostPercent);
    ReadChild(element, "heartcap", level.m_heartCap);
    ReadChild(element, "initialhearts", level.m_initialHearts);
    ReadChild(element, "juiceaddflatvalue", level.m_juiceAddFlatValue);
    ReadChild(element, "timebeforeexitlevelpenalty", level.m_timeBeforeExitLevelPenalty);
}

// Overwrites the values the element supplies and leaves the others in delta as they were; nothing
// is reset here. A missing element changes nothing.
void ReadPerPlayerDelta(const XMLElement* element, KyGlobalSettingsDefs::PerPlayerDelta& delta)
{
    if (element == nullptr)
        return;
    ReadChild(element, "enemyhealthpercent", delta.m_enemyHealthPercent);
    ReadChild(element, "playerhealthregen", delta.m_playerHealthRegen);
    ReadChild(element, "requiredintelpercent", delta.m_requiredIntelPercent);
    ReadChild(element, "enemydeltadamagepercent", delta.m_enemyDeltaDamagePercent);
    ReadChild(element, "enemyspawnrateacceleration", delta.m_enemySpawnRateAcceleration);
    ReadChild(element, "bonusleveldeltaenemyslotrequirement", delta.m_bonusLevelDeltaEnemySlotRequirement);
    KySerialize::FromXML(element, "enemyperflevelrange", "enemyhealthpercent", delta.m_enemyPerfLevelRange);
    // The values under "multiplier" and "enemycap" sit one level deeper in the file but land in
    // the same flat record. Neither element is checked here, so this relies on ReadChild accepting
    // a null parent.
    const XMLElement* multiplier = FindChild(element, "multiplier");
    ReadChild(multiplier, "delaytimereductionpercent", delta.m_delayTimeReductionPercent);
    ReadChild(multiplier, "decaytimereductionpercent", delta.m_decayTimeReductionPercent);
    const XMLElement* enemyCap = FindChild(element, "enemycap");
    ReadChild(enemyCap, "intelmode", delta.m_enemyCapIntelMode);
    ReadChild(enemyCap, "objectivemode", delta.m_enemyCapObjectiveMode);
    ReadChild(enemyCap, "cooldownmode", delta.m_enemyCapCooldownMode);
}

// Reads the multiplayer section straight into the settings object. The objective counts and the
// player number settings are replaced as whole lists, and just when their wrapping element exists;
// without it the previous list stays.
void ReadMultiplayer(const XMLElement* section, KyGlobalSettings& settings)
{
    if (section == nullptr)
        return;
    ReadChild(section, "minplayerstillenabled", settings.m_minPlayersTillEnabled);
    KySerialize::FromXML(section, "performancepoints", "multiplier", settings.m_performancePointMultipliers);
    if (const XMLElement* objectives = FindChild(section, "objectives"))
    {
        settings.m_objectiveCounts.clear();
        for (const XMLElement* item = objectives->FirstChildElement("objectivecount"); item != nullptr;
             item = item->NextSiblingElement("objectivecount"))
        {
            KyValueRange<uint32_t> range;
            // An item that cannot be read as a range is dropped, and the ones after it move up.
            // With three items of which the second fails, the third ends at index 1.
            if (KySerialize::FromXML(item, range))
                settings.m_objectiveCounts.push_back(range);
        }
    }
    ReadPerPlayerDelta(FindChild(section, "perplayerdelta"), settings.m_perPlayerDelta);
    if (const XMLElement* numbers = FindChild(section, "playernumbersettings"))
    {
        settings.m_playerNumberSettings.clear();
        for (const XMLElement* item = numbers->FirstChildElement("settings"); item != nullptr;
             item = item->NextSiblingElement("settings"))
        {
            // A fresh entry per item, so a value left out becomes 0 instead of repeating the
            // previous item's. An item with no values still adds an entry, which keeps the list
            // positions in step with the file.
            KyGlobalSettingsDefs::PlayerNumberSettings entry;
            ReadChild(item, "bosshealthpercent", entry.m_bossHealthPercent);
            ReadChild(item, "bossdeltadamagepercent", entry.m_bossDeltaDamagePercent);
            settings.m_playerNumberSettings.push_back(entry);
        }
    }
    ReadChild(section, "gangeduponhealthmultiplier", settings.m_gangedUponHealthMultiplier);
}

// Appends four records, one per name in kAverageNames, whether or not the elements exist, so index
// 0 is one player and index 3 is four. It does not empty m_metrics itself; Load does that
// beforehand, or a second load would add four more.
void ReadMetrics(const XMLElement* metrics, KyGlobalSettings& settings)
{
    static const char* const kAverageNames[4] = {"averages1p", "averages2p", "averages3p", "averages4p"};
    // One working record for all four: a value a later element leaves out
    // repeats the one before it.
    KyGlobalSettingsDefs::PlayerCountAverages working;
    for (const char* name : kAverageNames)
    {
        const XMLElement* element = FindChild(metrics, name);
        // Set on each pass because the record is shared. If "averages2p" is missing, the second
        // record carries the one-player numbers with m_present false, so a reader that needs real
        // data has to check the flag.
        working.m_present = element != nullptr;
        if (element != nullptr)
        {
            ReadChild(element, "avgleveltimenormal", working.m_avgLevelTimeNormal);
            ReadChild(element, "avgleveltimebonus", working.m_avgLevelTimeBonus);
            ReadChild(element, "avgleveltimehq", working.m_avgLevelTimeHq);
            ReadChild(element, "avgleveltimecheckpoint", working.m_avgLevelTimeCheckpoint);
            ReadChild(element, "avgperfpoints", working.m_avgPerfPoints);
            // The name at index i decides which list is filled, so m_lists follows the order of
            // kListNames.
            for (int i = 0; i < KyGlobalSettingsDefs::PlayerCountAverages::kListCount; ++i)
                KySerialize::FromXML(element, KyGlobalSettingsDefs::PlayerCountAverages::kListNames[i], "entry",
                                     working.m_lists[i]);
        }
        settings.m_metrics.push_back(working);
    }
}

// Reads the camera values by position in kValueNames, then converts the wave speed. The record
// must arrive freshly reset, because the conversion works in place.
void ReadNodeMapCamera(const XMLElement* camera, KyGlobalSettingsDefs::NodeMapCamera& record)
{
    if (camera == nullptr)
        return;
    for (int i = 0; i < KyGlobalSettingsDefs::NodeMapCamera::kValueCount; ++i)
        ReadChild(camera, KyGlobalSettingsDefs::NodeMapCamera::kValueNames[i], record.m_values[i]);
    // The file gives this one in degrees: 90 becomes about 1.571. If the file leaves it out, the
    // value already in the record is multiplied, which is harmless for a fresh record's 0 but
    // would shrink a speed converted by an earlier load.
    record.m_values[KyGlobalSettingsDefs::NodeMapCamera::kWaveSpeedIndex] *= kDegreesToRadians;
}

// Replaces the list with the file's entries and sorts them, so the order in the file does not
// matter to readers. Without an entries element the list is not even cleared; the caller takes
// care of that.
void ReadAutoExtract(const XMLElement* entries, std::vector<KyGlobalSettingsDefs::AutoExtractEntry>& list)
{
    if (entries == nullptr)
        return;
    list.clear();
    for (const XMLElement* item = entries->FirstChildElement("entry"); item != nullptr;
         item = item->NextSiblingElement("entry"))
    {
        KyGlobalSettingsDefs::AutoExtractEntry entry;
        ReadChild(item, "playercount", entry.m_playerCount);
        ReadChild(item, "playersextracted", entry.m_playersExtracted);
        ReadChild(item, "autoextractdelay", entry.m_autoExtractDelay);
        list.push_back(entry);
    }
    // Entries given as (players, extracted) = (2,1), (1,0), (2,0) come out as (1,0), (2,0), (2,1).
    // std::sort is not stable, so two entries with the same pair of counts may end up in either
    // order.
    std::sort(list.begin(), list.end(),
              [](const KyGlobalSettingsDefs::AutoExtractEntry& a, const KyGlobalSettingsDefs::AutoExtractEntry& b) {
                  if (a.m_playerCount != b.m_playerCount)
                      return a.m_playerCount < b.m_playerCount;
                  return a.m_playersExtracted < b.m_playersExtracted;
              });
}

// Reads "min" and "max" into the two ends of the range, each on its own. Over a default of 20 to
// 20, an element holding just a "min" of 10 gives 10 to 20. The ends are stored as read, with no
// check of their order.
void ReadPair(const XMLElement* section, const char* name, KyFromToRange<float>& pair)
{
    const XMLElement* element = FindChild(section, name);
    if (element == nullptr)
        return;
    ReadChild(element, "min", pair.m_from);
    ReadChild(element, "max", pair.m_to);
}

// Reads one currency's bounds over the values passed in, which serve as the fallback. The caller
// puts min and max in order afterwards.
void ReadCurrencyBounds(const XMLElement* currency, const char* name, uint32_t& minValue, uint32_t& maxValue)
{
    const XMLElement* element = FindChild(currency, name);
    ReadChild(element, "min", minValue);
    ReadChild(element, "max", maxValue);
}
}  // namespace

KyGlobalSettings::KyGlobalSettings()
{
    for (KyGlobalSettingsDefs::CompassIndicator& indicator : m_compass)
        indicator.SetDefaults();
}

// A failure before the "settings" root is found returns with the fields unchanged. After that
// point, the sections from physics to health, and also globalspawning, bonuslevel, checkpointlevel
// and averageplayer, are read over the current values. The other sections are reset first. On a
// new object both ways give the header defaults for absent values; on a repeated load, the first
// group keeps what the previous file set.
void KyGlobalSettings::Load(KyResourceManager* resources, const char* path)
{
    // Done before the argument checks, so that a load which stops early does not leave the
    // previous document registered under this key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || path == nullptr)
        return;

    // Owns every XMLElement used below. The element pointers end with this function, so the fields
    // have to hold values and never pointers into the document.
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result result = KyDesignFile::Load(*resources, path, document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load settings file '%s'", path);
        return;
    }
    if (result == KyDesignFile::Result::kParseFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse settings file '%s", path);
        return;
    }
    const XMLElement* root = document.FirstChildElement("settings");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find 'settings' tag in settings file '%s'", path);
        return;
    }
    // Registered once the root is known to exist, so a file with the wrong root element is not
    // registered.
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);

    if (const XMLElement* physics = FindChild(root, "physics"))
    {
        ReadChild(physics, "gravity", m_gravity);
        ReadChild(physics, "edgeboxthickness", m_edgeBoxThickness);
    }
    if (const XMLElement* collision = FindChild(root, "collision"))
    {
        ReadChild(collision, "groundangle", m_groundAngle);
        ReadChild(collision, "groundedgeangle", m_groundEdgeAngle);
        ReadChild(collision, "walledgeangle", m_wallEdgeAngle);
        ReadChild(collision, "walledgenogroundangle", m_wallEdgeNoGroundAngle);
        ReadChild(collision, "ceilingangle", m_ceilingAngle);
        ReadChild(collision, "ceilingminvertloss", m_ceilingMinVertLoss);
        ReadChild(collision, "ceilingmaxvertloss", m_ceilingMaxVertLoss);
        ReadChild(collision, "characterz", m_characterZ);
    }
    if (const XMLElement* damage = FindChild(root, "damage"))
    {
        ReadChild(damage, "critmult", m_critMult);
        ReadChild(damage, "deflectrangemult", m_deflectRangeMult);
        ReadChild(damage, "doublebulletspeed", m_doubleBulletSpeed);
        ReadChild(damage, "triplebulletspeed", m_tripleBulletSpeed);
        ReadChild(damage, "enemyvisiblemultiplier", m_enemyVisibleMultiplier);
        ReadChild(damage, "alienvisiblemultiplier", m_alienVisibleMultiplier);
        ReadChild(damage, "deltarangelifetimemultiplier", m_deltaRangeLifetimeMultiplier);
    }
    ReadMultiplayer(FindChild(root, "multiplayer"), *this);
    if (const XMLElement* difficulty = FindChild(root, "difficulty"))
    {
        // Insane and normal fall back to -25 percent health when their element leaves the modifier
        // out, friendly to 0. This applies to elements that exist: a level with no element at all
        // keeps its record, so on a first load its modifier stays 0.
        ReadDifficulty(difficulty, kDifficultyNames[kInsane], true, m_difficulty[kInsane]);
        ReadDifficulty(difficulty, kDifficultyNames[kNormal], true, m_difficulty[kNormal]);
        ReadDifficulty(difficulty, kDifficultyNames[kFriendly], false, m_difficulty[kFriendly]);
    }
    ReadChild(FindChild(root, "health"), "lowhealththreshold", m_lowHealthThreshold);

    // These assignments repeat the member initialisers in the header. A default changed in one
    // place has to change in the other, or an object that was never loaded will differ from one
    // loaded without this section. The same goes for the other resets in this function.
    m_saturation = 1.0f;
    m_blurBlend = 0.0f;
    m_blurSize = 0.0f;
    m_pixelation = 0.0f;
    m_defaultBgBlurSize = 2.0f;
    if (const XMLElement* post = KyXMLUtils::FindElementByPath(root, "graphics/post"))
    {
        ReadChild(post, "saturation", m_saturation);
        ReadChild(post, "blurblend", m_blurBlend);
        ReadChild(post, "blursize", m_blurSize);
        ReadChild(post, "pixelation", m_pixelation);
        ReadChild(post, "defaultbgblursize", m_defaultBgBlurSize);
    }

    m_numLevels = 3;
    m_megabotDelay = 0.0f;
    // Cleared outside the section check, so a file without "tradeshow" or its "metrics" leaves the
    // list empty. Readers should test the size before indexing by player count.
    m_metrics.clear();
    if (const XMLElement* tradeshow = FindChild(root, "tradeshow"))
    {
        ReadChild(tradeshow, "numlevels", m_numLevels);
        ReadChild(tradeshow, "megabotdelay", m_megabotDelay);
        if (const XMLElement* metrics = FindChild(tradeshow, "metrics"))
            ReadMetrics(metrics, *this);
    }

    // Assigning a new object drops what an earlier load set before the element, which may be null,
    // is handed on.
    m_positionalAudio = KyPositionalAudioSettings();
    m_positionalAudio.FromXML(FindChild(root, "positionalaudio"));

    if (const XMLElement* spawning = FindChild(root, "globalspawning"))
    {
        ReadChild(spawning, "minfaxspawndistance", m_minFaxSpawnDistance);
        ReadChild(spawning, "faxspawngroundangleleniency", m_faxSpawnGroundAngleLeniency);
    }
    ReadChild(FindChild(root, "bonuslevel"), "roundcountdowntime", m_roundCountdownTime);
    // The result is ignored on purpose of the fallback: a missing section leaves m_checkpointLevel
    // as it was.
    KyGlobalSettingsDefs::ReadCheckpointLevel(root, "checkpointlevel", m_checkpointLevel);

    // The dropped equipment values go back to zero first, so a section that sets just "minspeed"
    // ends with a zero maximum speed and no rotation.
    m_droppedMinSpeed = Math::KyVector2();
    m_droppedMaxSpeed = Math::KyVector2();
    m_droppedExplosionFactor = 0.0f;
    m_droppedMinRotationSpeed = 0.0f;
    m_droppedMaxRotationSpeed = 0.0f;
    if (const XMLElement* dropped = FindChild(root, "droppedequipment"))
    {
        ReadChild(dropped, "minspeed", m_droppedMinSpeed);
        ReadChild(dropped, "maxspeed", m_droppedMaxSpeed);
        ReadChild(dropped, "explosionfactor", m_droppedExplosionFactor);
        ReadChild(dropped, "minrotationspeed", m_droppedMinRotationSpeed);
        ReadChild(dropped, "maxrotationspeed", m_droppedMaxRotationSpeed);
    }

    // Name and times are emptied together, so a file without "musicparam" cannot leave times from
    // an earlier load behind.
    m_musicParamName.Clear();
    m_musicParamTimes.clear();
    if (const XMLElement* music = FindChild(root, "musicparam"))
    {
        ReadChild(music, "name", m_musicParamName);
        KySerialize::FromXML(music, "times", "time", m_musicParamTimes);
    }

    m_motherTextReminderTimes.clear();
    KySerialize::FromXML(FindChild(root, "mothertext"), "remindertimes", "time", m_motherTextReminderTimes);
    if (const XMLElement* average = FindChild(root, "averageplayer"))
    {
        ReadChild(average, "levelseconds", m_averageLevelSeconds);
        // Cleared inside the check, unlike the lists above: without "averageplayer" the old
        // deciles stay, but once the section exists, a list it leaves out ends up empty. Readers
        // have to cope with an empty decile list.
        m_averageKillDeciles.clear();
        m_averageDamageDeciles.clear();
        m_averageDamageTakenDeciles.clear();
        KySerialize::FromXML(average, "kills", "decile", m_averageKillDeciles);
        KySerialize::FromXML(average, "damage", "decile", m_averageDamageDeciles);
        KySerialize::FromXML(average, "damagetaken", "decile", m_averageDamageTakenDeciles);
    }

    m_pickupCooldown = 0.75f;
    ReadChild(FindChild(root, "pickups"), "cooldown", m_pickupCooldown);

    // The reset is required before the call, since ReadNodeMapCamera scales the wave speed in
    // place and would otherwise convert an earlier load's value again.
    m_nodeMapCamera = KyGlobalSettingsDefs::NodeMapCamera();
    ReadNodeMapCamera(KyXMLUtils::FindElementByPath(root, "nodemap/camera"), m_nodeMapCamera);

    m_levelAnimFiles.clear();
    if (const XMLElement* levelAnim = FindChild(root, "levelanim"))
    {
        for (const XMLElement* file = levelAnim->FirstChildElement("file"); file != nullptr;
             file = file->NextSiblingElement("file"))
        {
            // Declared inside the loop so that no text carries over from one file element to the
            // next; an element whose text cannot be read adds nothing to the list.
            KyStringFixed<64> name;
            if (KySerialize::FromXML(file, name))
                m_levelAnimFiles.push_back(name);
        }
    }

    // Fallbacks for a missing "reminder" section and for single values it leaves out: a section
    // that gives just "maxperitem" keeps the per-item cooldown of 5.
    m_reminderOverallCooldown = 1;
    m_reminderPerItemCooldown = 5;
    m_reminderPerItemCooldownCount = 2;
    m_reminderNumLevelsToTrigger = 2;
    m_reminderMaxPerItem = 2;
    m_reminderTriggerTime = 0.0f;
    if (const XMLElement* reminder = FindChild(root, "reminder"))
    {
        ReadChild(reminder, "overallcooldown", m_reminderOverallCooldown);
        ReadChild(reminder, "peritemcooldown", m_reminderPerItemCooldown);
        ReadChild(reminder, "peritemcooldowncount", m_reminderPerItemCooldownCount);
        ReadChild(reminder, "numlevelstotrigger", m_reminderNumLevelsToTrigger);
        ReadChild(reminder, "maxperitem", m_reminderMaxPerItem);
        ReadChild(reminder, "triggertime", m_reminderTriggerTime);
    }

    // Needed for a file without "hud/compass", where the loop below does not run. When it does
    // run, CompassIndicator::FromXML resets its record again.
    for (KyGlobalSettingsDefs::CompassIndicator& indicator : m_compass)
        indicator.SetDefaults();
    if (const XMLElement* compass = KyXMLUtils::FindElementByPath(root, "hud/compass"))
    {
        // The child may be missing for one indicator; FromXML takes the null and leaves that
        // indicator at its defaults, while the others are still read.
        for (int i = 0; i < kCompassCount; ++i)
            m_compass[i].FromXML(FindChild(compass, kCompassNames[i]));
    }

    m_shopItemFrames.clear();
    if (const XMLElement* frames = KyXMLUtils::FindElementByPath(root, "shop/shopitemframes"))
    {
        for (const XMLElement* frame = frames->FirstChildElement("shopitemframe"); frame != nullptr;
             frame = frame->NextSiblingElement("shopitemframe"))
        {
            // The zero is just a starting value. A frame that cannot be read is skipped, so a 0 in
            // the list was read from the file.
            int16_t value = 0;
            if (KySerialize::FromXML(frame, value))
                m_shopItemFrames.push_back(value);
        }
    }

    m_mothershipSpawnDelays.clear();
    KySerialize::FromXML(KyXMLUtils::FindElementByPath(root, "mothership/spawn"), "delays", "delay",
                         m_mothershipSpawnDelays);

    // ReadAutoExtract returns before its own clear when the entries element is missing, so this
    // one makes such a file yield an empty list.
    m_autoExtractEntries.clear();
    ReadAutoExtract(KyXMLUtils::FindElementByPath(root, "extract/autoextract/entries"), m_autoExtractEntries);

    // The fallbacks are 20 percent for the two ordinary losses and 90 percent for the two
    // failed-mission losses, taken from the struct's initialisers. A pair absent from the section
    // keeps them.
    m_deathPenalty.SetDefaults();
    if (const XMLElement* penalty = FindChild(root, "deathpenalty"))
    {
        ReadPair(penalty, "loselootpercent", m_deathPenalty.m_loseLootPercent);
        ReadPair(penalty, "losecurrencypercent", m_deathPenalty.m_loseCurrencyPercent);
        ReadPair(penalty, "failmissionloselootpercent", m_deathPenalty.m_failMissionLoseLootPercent);
        ReadPair(penalty, "failmissionlosecurrencypercent", m_deathPenalty.m_failMissionLoseCurrencyPercent);
    }

    m_removedItemCurrencyStandardMin = 5;
    m_removedItemCurrencyStandardMax = 5;
    m_removedItemCurrencySpecialMin = 5;
    m_removedItemCurrencySpecialMax = 5;
    if (const XMLElement* inventory = FindChild(root, "inventory"))
    {
        const XMLElement* currency = FindChild(inventory, "removeditemcurrency");
        ReadCurrencyBounds(currency, "standard", m_removedItemCurrencyStandardMin, m_removedItemCurrencyStandardMax);
        ReadCurrencyBounds(currency, "special", m_removedItemCurrencySpecialMin, m_removedItemCurrencySpecialMax);
        // Raises the maximum to the minimum after both are read, which keeps min <= max for
        // readers. A file with a "min" of 8 and no "max" starts from the default maximum of 5 and
        // ends at 8 to 8; a min of 10 with a max of 4 gives 10 to 10. The minimum is never
        // lowered. Without the section the equal defaults already satisfy the rule.
        m_removedItemCurrencyStandardMax = std::max(m_removedItemCurrencyStandardMax, m_removedItemCurrencyStandardMin);
        m_removedItemCurrencySpecialMax = std::max(m_removedItemCurrencySpecialMax, m_removedItemCurrencySpecialMin);
    }

    // The two fallbacks differ, 0.5 for the plain multiplier and 1.0 for the catch-up one, and a
    // section that gives one of them leaves the other at its fallback.
    m_permadeathPerformanceScoreMultiplier = 0.5f;
    m_permadeathPerformanceScoreCatchupMultiplier = 1.0f;
    if (const XMLElement* permadeath = FindChild(root, "permadeath"))
    {
        ReadChild(permadeath, "performancescoremultiplier", m_permadeathPerformanceScoreMultiplier);
        ReadChild(permadeath, "performancescorecatchupmultiplier", m_permadeathPerformanceScoreCatchupMultiplier);
    }
}
