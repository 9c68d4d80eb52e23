#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "game/data/KyStatModifier.h"
#include "game/data/KyValueRange.h"

namespace tinyxml2
{
class XMLElement;
}
class KyGameSessionIdRegistry;
class KyResourceManager;

// Values given per game mode: entry 1 "intelmode", 2 "objectivemode",
// 3 "cooldownmode"; entry 0 is never read from the file.
template <typename T>
using KyAiGameModeTable = std::vector<T>;

// Where and how an enemy category appears.
struct KyAiSpawnScheme
{
    int32_t type = -1;  // "spawnpoints" 0, "sky" 1, "ground" 2, "sidehazard" 3, "custom" 4
    bool allowedinxview = true;
    bool allowedinyview = true;
    bool withinarenawalls = false;
    bool further = false;
    float normalizedcameraposx = -1.0f;
    int32_t sidechoice = 0;  // "left" 1, "right" 2, "levelpick" 3, other words 0
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
};

// One kind of enemy the director can spawn.
struct KyAiEnemyCategory
{
    uint32_t nameHash = 0xFFFFFFFFu;
    uint32_t aliasHash = 0xFFFFFFFFu;
    KyStringFixed<64> name;
    KyStringFixed<64> alias;
    KyStringFixed<64> character;
    KyStringFixed<64> brain{"fbiai"};
    KyStringFixed<64> lifeform;
    KyStringFixed<64> vehicle;
    KyStringFixed<64> buff;
    uint32_t maxcount = 0;
    std::vector<KyStringFixed<64>> palettes;
    KyAiGameModeTable<float> spawnchance;
    KyAiSpawnScheme spawnscheme;
    uint32_t headframe = 0;
    uint32_t shoulderframe = 0;
    uint32_t backpackframe = 0;
    bool allowedparachute = false;
    uint32_t performancerequired = 0;
    uint32_t tradeshowperformancerequired = 0;
    float intelcarryamount = 0.0f;
    float despawndistance = 0.0f;
    float slotstaken = 1.0f;
    float killwaveslots = 1.0f;
    uint32_t reserved[2] = {0, 0};
    KyValueRange<float> zoningdistance;
    bool isflyer = false;
    bool priorityspawn = false;
    bool allowedretreat = false;
    bool gangeduponenemy = false;
    bool disabletripping = false;
    bool paletteoverridesbuffs = false;
    bool isboss = false;
    bool acceptaggressionmodifiers = true;
    bool objectivetarget = false;
    std::vector<KyStringFixed<64>> guns;
    std::vector<KyStatModifier> modifiers;

    // "tradeshowperformancerequired" in play mode 1 (the trade show), else
    // "performancerequired".
    int32_t GetPerformanceRequired() const;
};

struct KyAiSpawnRuleInstance
{
    KyStringFixed<64> category;
    uint32_t performancerequired = 0;
    uint32_t maxcount = 0;
    KyValueRange<uint32_t> numenemies;
};

// A named rule that triggers groups of enemies.
struct KyAiSpawnRule
{
    KyStringFixed<64> name;
    uint32_t nameHash = 0xFFFFFFFFu;
    float initialspawnchance = 0.0f;
    float minspawnchance = 0.0f;
    KyValueRange<float> rollinterval;
    KyValueRange<float> deltachanceonfailure;
    KyValueRange<float> deltachanceonsuccess;
    KyValueRange<float> initialcooldown;
    KyValueRange<float> cooldownonsuccess;
    KyStringFixed<64> category;
    std::vector<KyAiSpawnRuleInstance> instances;
    KyStringFixed<64> buff;
    KyStringFixed<64> spawnmethod;
    KyStringFixed<64> soundtrack;
    uint32_t spawnmethodHash = 0xFFFFFFFFu;
    uint32_t performancerequired = 0;
    KyValueRange<uint32_t> numenemies{1, 0};
    KyValueRange<float> spawnrulelifetime;
    KyValueRange<int32_t> bosscount{-1, 0};
    float slotoverride = -1.0f;
    float staggertimeinterval = -1.0f;
    float postspawnlulltime = 0.0f;
    bool respectmaxenemiescount = false;
    bool respectspawnintervaltime = false;
    bool triggerhordetracker = false;
    bool triggergeneralcliponspawn = false;
    bool isobjective = false;
    bool isambush = false;
    bool signalactivate = false;
    bool pickcategoryeachspawn = false;
};

struct KyAiCapSet
{
    float performancerequired = 0.0f;
    KyAiGameModeTable<KyFromToRange<float>> caps;
};

struct KyAiMaxEnemies
{
    uint32_t scoreformaxspawns = 2000000;
    uint32_t hardmax = 25;
    std::vector<KyAiCapSet> capsets;
};

// The aggression cap at difficulty 0, 1 and 2.
struct KyAiAggressionCaps
{
    float friendly = 4.0f;
    float normal = 4.0f;
    float insane = 4.0f;
};

// A helpful AI character or a vehicle.
struct KyAiNamedCharacter
{
    uint32_t nameHash = 0xFFFFFFFFu;
    KyStringFixed<64> name;
    KyStringFixed<64> character;
};

struct KyAiAggressionLevel
{
    std::vector<KyStatModifier> modifiers;
    int32_t scorethreshold = -1;
    int32_t timethreshold = -1;
    int32_t tradeshowtimethreshold = -1;

    // "tradeshowtimethreshold" in play mode 1 when it is 0 or more, else
    // "timethreshold"; negative means none.
    int32_t GetTimeThreshold() const;
};

struct KyAiPerfLevelRange
{
    int32_t minperflevel = -1;
    std::vector<KyStatModifier> modifiers;
};

struct KyAiIncompatibleBuff
{
    KyStringFixed<64> buff;
    std::vector<KyStringFixed<64>> excludebuffs;
};

struct KyAiPowerupSpawn
{
    KyStringFixed<64> entity;
    uint32_t weight = 1;
};

// The tuning of the per-level AI director and the behaviour enemies share.
// The game manager owns one, read once at start-up and read-only afterwards.
struct KyAiDirectorSettings
{
    static constexpr int32_t kCategoryIdCategory = 6;

    KyAiMaxEnemies maxenemies;
    KyAiAggressionCaps aggressioncaps;
    float spawnradius = 5.0f;
    float initspawndelay = 0.0f;
    float defaultstaggertime = 0.5f;
    KyFromToRange<float> spawninterval{4.0f, 4.0f};
    KyFromToRange<float> spawnintervaltime;
    float spawnintervaltotallerptime = 2.0f;
    float spawnintervalsteptime = 0.5f;
    float spawnintervalrefreshtime = 1.0f;
    float spawnintervaltimeminslotforreset = 0.25f;
    float spawnpeektime = 1.0f;
    float spawninvulnerabilitytime = 0.0f;
    float spawncannotberiddentime = 0.0f;
    float postobjectivecooldown = 0.0f;
    float ambientfauxalienspawntime = 0.0f;
    float ambientfauxalienspawnchance = 0.0f;
    float ambientfauxalienfleetime = 0.0f;
    int32_t initbootfauxaliens = 0;
    int32_t totalactivealiens = 0;
    float distanceawayfromextractionpoint = 0.0f;
    KyValueRange<float> idletime{0.5f, 1.0f};
    float shootchance = 0.5f;
    float aimtime = 0.5f;
    float aimcooldown = 0.0f;
    float jumpchance = 0.2f;
    float jumpthreshold = 2.0f;
    float rollcheckrange = 2.0f;
    float rollcheckinterval = 0.1f;
    float rollchance = 0.2f;
    float rollcooldown = 1.0f;
    float hopbackchance = 0.25f;
    float hopbackspeedx = 10.0f;
    float hopbackspeedy = -10.0f;
    float intelparticlecooldowntime = 0.2f;
    float initialaggressiontime = 0.0f;
    float initialaggressiondelay = 5.0f;
    float addedtimepernode = 0.0f;
    float addedtimepernodecompletedquickly = 0.0f;
    float completedquicklythresholdmin = 0.0f;
    float completedquicklythresholdmax = 0.0f;
    float addedtimepermissionvictory = 30.0f;
    float decaytimepermissionfailure = 50.0f;
    float missionstartcap = 2000.0f;
    float headrideinvulnerabilitytime = 0.0f;
    float headridetumblechance = 0.0f;
    float headridetumblechancetime = 1.0f;
    float headridetumblechancestart = 1.0f;
    float parachutechance = 0.0f;
    float parachuteplatformlandchance = 0.0f;
    KyValueRange<float> parachutespeedx;
    KyValueRange<float> parachutespeedy;
    float parachuteridespeedmultiplier = 2.0f;
    float parachutetumbleridetime = 0.0f;
    float recyclechance = 100.0f;
    KyFromToRange<float> recycledelay;
    KyFromToRange<uint32_t> initialspawns;
    KyValueRange<uint32_t> initialpowerupspawns{1, 0};
    float mementoexpirationtime = 10.0f;
    float mementorespawndist = 20.0f;
    float tumblebasedecel = 0.875f;
    float tumblerolldecel = 0.875f;
    float tumblerollthreshold = 4.0f;
    float tumblerestthreshold = 0.5f;
    float tumblehorizonpushmult = 1.0f;
    float tumblehorizonpushmin = -1.0f;
    KyStringFixed<64> inteltemplatehiteffect;
    std::vector<KyAiEnemyCategory> categories;
    std::vector<KyAiNamedCharacter> helpfulai;
    std::vector<KyAiNamedCharacter> vehicles;
    std::vector<KyStringFixed<64>> goreentities;
    std::vector<KyAiSpawnRule> spawnrules;
    std::vector<KyAiAggressionLevel> aggressionlevels;
    std::vector<KyAiPerfLevelRange> perflevelranges;
    std::vector<KyAiIncompatibleBuff> incompatiblebuffs;
    std::vector<KyAiPowerupSpawn> powerupspawns;

    // Gives every enemy category its one-byte network id 1, 2, 3, ... in order.
    void RegisterCategoryIds(KyGameSessionIdRegistry& registry) const;

    // Lookups by KyHash of the name, so letter case and slash direction do
    // not matter. The first enemy category of that name, or null.
    const KyAiEnemyCategory* FindEnemy(const char* name) const;
    // Whether the named rule spawns one of the categories: by its "category"
    // text when that is set, else by any of its category instances.
    bool SpawnRuleHasCategory(const std::vector<KyHash>& categories, const char* ruleName) const;
};

// Reads "design\global\ai.xml" into the settings, in place: fields whose
// elements are absent keep their values. True when the file was read whole.
namespace KyAiDirectorReader
{
constexpr const char* kVerificationKey = "aidirector";

bool LoadSettings(const char* path, KyResourceManager* resources, KyAiDirectorSettings* settings);
}

namespace KyAiDirectorReaderDefs
{
// False when "objectivemode" or "intelmode" is missing or does not read.
bool ParseSpawnChance(const tinyxml2::XMLElement* element, KyAiGameModeTable<float>& table);
bool ParseSpawnRules(const tinyxml2::XMLElement* settings, const char* listName, const char* itemName,
                     std::vector<KyAiSpawnRule>& rules);
bool ParseSpawnRuleInstances(const tinyxml2::XMLElement* categories, const char* itemName,
                             std::vector<KyAiSpawnRuleInstance>& instances);
}

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyAiDirectorSettings& settings);
bool FromXML(const tinyxml2::XMLElement* element, KyAiMaxEnemies& maxEnemies);
bool FromXML(const tinyxml2::XMLElement* element, KyAiCapSet& capSet);
// False when the category is to be dropped.
bool FromXML(const tinyxml2::XMLElement* element, KyAiEnemyCategory& category);
// False when "type" is missing or empty.
bool FromXML(const tinyxml2::XMLElement* element, KyAiSpawnScheme& scheme);
// False when "name" is missing or empty.
bool FromXML(const tinyxml2::XMLElement* element, KyAiSpawnRule& rule);
}
