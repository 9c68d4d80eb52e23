// The mission and lifetime statistics of the profile document. One visitor
// per record lists its stored fields in the written order with the value
// that is left out, so that the reader and the writer cannot drift apart.
#include "game/profile/KyGameUserProfileXMLHandler.h"

#include <tinyxml2.h>

#include <cfloat>

#include "engine/core/KySerialize.h"
#include "game/data/KySerialize.h"
#include "game/profile/KyProfileSerializeLists.h"
#include "game/profile/KyProfileStatistics.h"

namespace
{
// Saves and restores KyMissionStats and KyLifetimeStats as child elements. The handler methods
// pass the StatsXmlVisit functions either a StatsXmlWriter, which adds children and stops the walk
// by returning false, or a StatsXmlReader, which fills fields and always returns true. Fields that
// need more than a skip value, such as the mission uuid, the name tables and the nested lists, are
// handled by the methods themselves. An absent child leaves its field alone, so the parsers call
// Reset() before reading, and a left-out value survives only if Reset() yields the same one.
constexpr uint32_t kStatsXmlNoValue = 0xFFFFFFFFu;

// Calls visit(name, field, skip) for each plain field of a mission record.
template <class Stats, class Visit>
bool StatsXmlVisitMission(Stats& s, Visit&& visit)
{
    // The && chain ends at the first visit that returns false, so a failed write leaves the later
    // fields unwritten. Field and skip value share one template parameter in the visitors, so 0 in
    // place of 0u, or 0.0 for a float field, does not compile.
    return visit("score", s.score, uint64_t(0)) && visit("performancescore", s.performanceScore, 0.0) &&
           visit("dmgdealt", s.damageDealt, 0.0f) && visit("dmgtaken", s.damageTaken, 0.0f) &&
           visit("bossdmgdealt", s.bossDamageDealt, 0.0f) && visit("modifierlifesteal", s.modifierLifeSteal, 0.0f) &&
           visit("modifierlifestealfullpotential", s.modifierLifeStealFullPotential, 0.0f) &&
           visit("modifierdmgdefended", s.modifierDamageDefended, 0.0f) &&
           visit("modifierdmgdeflected", s.modifierDamageDeflected, 0.0f) &&
           visit("modifierregen", s.modifierRegen, 0.0f) &&
           visit("modifierdmgabsorbed", s.modifierDamageAbsorbed, 0.0f) && visit("kills", s.kills, 0u) &&
           visit("contribkills", s.contributingKills, 0u) && visit("deaths", s.deaths, 0u) &&
           visit("lockboxes", s.lockboxes, 0u) && visit("lootsecured", s.lootSecured, 0u) &&
           visit("lootlost", s.lootLost, 0u) && visit("lootlost2", s.lootLost2, 0u) &&
           visit("lootaband", s.lootAbandoned, 0u) && visit("speclootsecured", s.specialLootSecured, 0u) &&
           visit("speclootlost", s.specialLootLost, 0u) && visit("speclootlost2", s.specialLootLost2, 0u) &&
           visit("speclootaband", s.specialLootAbandoned, 0u) && visit("objcomplete", s.objectivesCompleted, 0u) &&
           visit("objfailed", s.objectivesFailed, 0u) && visit("totalleveltime", s.totalLevelTime, int64_t(0)) &&
           visit("standardleveltime", s.standardLevelTime, int64_t(0)) &&
           visit("numlevelscompleted", s.levelsCompleted, 0u) &&
           visit("numhqlevelscompleted", s.hqLevelsCompleted, 0u) && visit("numlevelsfailed", s.levelsFailed, 0u) &&
           visit("baseaggressiontime", s.baseAggressionTime, 0.0f) && visit("failstreak", s.failStreak, 0u) &&
           visit("missionmetricsvalid", s.missionMetricsValid, uint8_t(0)) &&
           visit("numlocaluserkills", s.localUserKills, 0u) && visit("localjoinrow", s.localJoinRow, 0u) &&
           visit("currency", s.currency, uint64_t(0)) && visit("curraband", s.currencyAbandoned, uint64_t(0)) &&
           visit("currfail", s.currencyLostOnFailure, uint64_t(0)) &&
           visit("slmutationsactivated", s.mutationsActivated, 0u) && visit("slbulletsdodged", s.bulletsDodged, 0u) &&
           visit("slrolls", s.rolls, 0u) && visit("sldigtime", s.digTime, 0.0f);
}

// Stats is deduced as const when writing and as non-const when reading, so one list serves both
// directions. Only the fields directly below the lifetime element are listed; kill causes,
// ratings, best results and reminders sit in child groups of their own.
template <class Stats, class Visit>
bool StatsXmlVisitLifetime(Stats& s, Visit&& visit)
{
    return visit("abilities", s.abilities, 0u) && visit("lockboxes", s.lockboxes, 0u) &&
           visit("objcomplete", s.objectivesCompleted, 0u) && visit("objfailed", s.objectivesFailed, 0u) &&
           visit("ntdmgdealt", s.nonTutorialDamageDealt, 0.0f) &&
           visit("ntbossdmgdealt", s.nonTutorialBossDamageDealt, 0.0f) &&
           visit("ntdmgtaken", s.nonTutorialDamageTaken, 0.0f) && visit("ntdeaths", s.nonTutorialDeaths, 0u) &&
           visit("lootcoll", s.lootCollected, 0u) && visit("lootsecured", s.lootSecured, 0u) &&
           visit("speclootcoll", s.specialLootCollected, 0u) && visit("speclootsecured", s.specialLootSecured, 0u) &&
           visit("rolls", s.rolls, 0u) && visit("bulletsdodged", s.bulletsDodged, 0u) &&
           visit("totcurr", s.totalCurrency, uint64_t(0)) &&
           visit("totcurraband", s.totalCurrencyAbandoned, uint64_t(0)) &&
           visit("totcurrfail", s.totalCurrencyLostOnFailure, uint64_t(0)) &&
           visit("currspent", s.currencySpent, uint64_t(0)) && visit("totmc", s.totalMothershipCoins, uint64_t(0)) &&
           visit("mcspent", s.mothershipCoinsSpent, uint64_t(0)) &&
           visit("mcprogress", s.mothershipCoinProgress, uint64_t(0)) && visit("lifesteal", s.lifeSteal, 0.0f) &&
           visit("dmgdefend", s.damageDefended, 0.0f) && visit("dmgdeflect", s.damageDeflected, 0.0f) &&
           visit("enemieskilledjetpackexplo", s.enemiesKilledByJetpackExplosions, 0u) &&
           visit("actions", s.actions, uint64_t(0)) && visit("teamhighscore", s.teamHighScore, uint64_t(0));
}

// The position is the link to the data: entry i names nonTutorialKills[i], so "melee" belongs to
// index 3. Reordering the names would load stored counts into other slots, and renaming one would
// leave its stored count unread.
const char* const kStatsXmlKillCauses[KyLifetimeStats::kKillCauseCount] = {"gun",     "envstat", "stat",
                                                                           "melee",   "grenade", "vampire"};
// The same rule holds for globalRating[i]: "dmgdealt" is index 4 and "dmgtoboss" index 5. When the
// count grows, a name has to be added at the matching index, since missing initialisers become
// null pointers.
const char* const kStatsXmlRatings[KyLifetimeStats::kGlobalRatingCount] = {
    "kills",    "killsinhq", "killsinbonus", "killsincheckpoint",   "dmgdealt",            "dmgtoboss",
    "dmginbonus", "dmgincheckpoint", "dmgtaken", "dmgtakeninhq", "bonuswavescompleted", "dmgtakenincheckpoint"};

template <class Stats, class Visit>
bool StatsXmlVisitBestMission(Stats& b, Visit&& visit)
{
    // For the two minima 0 is a real result and even the best one, so the all-ones value is left
    // out instead: a mission without deaths stores "mindeaths" as 0. The other fields are left out
    // at 0.
    return visit("score", b.score, uint64_t(0)) && visit("performancescore", b.performanceScore, 0.0) &&
           visit("objcomplete", b.objectivesCompleted, 0u) && visit("lootsecured", b.lootSecured, 0u) &&
           visit("speclootsecured", b.specialLootSecured, 0u) && visit("kills", b.kills, 0u) &&
           visit("dmgdealt", b.damageDealt, 0.0f) && visit("minlockboxes", b.minLockboxes, kStatsXmlNoValue) &&
           visit("mindeaths", b.minDeaths, kStatsXmlNoValue) && visit("maxlevels", b.mostLevels, 0u) &&
           visit("currency", b.currency, uint64_t(0));
}

template <class Stats, class Visit>
bool StatsXmlVisitBestLevel(Stats& b, Visit&& visit)
{
    // The lowest damage uses FLT_MAX for the same reason: a level without damage is stored as 0,
    // and only FLT_MAX is left out.
    return visit("mindmgtaken", b.leastDamageTaken, FLT_MAX) && visit("maxtime", b.longestTime, 0.0f) &&
           visit("maxactivetime", b.longestActiveTime, 0.0f) && visit("minjumps", b.minJumps, kStatsXmlNoValue) &&
           visit("maxcurr", b.mostCurrency, uint64_t(0));
}

template <class Stats, class Visit>
bool StatsXmlVisitReminders(Stats& r, Visit&& visit)
{
    return visit("levssinceroll", r.levelsSinceRoll, 0) && visit("levsincedig", r.levelsSinceDig, 0) &&
           visit("levssincechargeshot", r.levelsSinceChargeShot, 0) &&
           visit("levssincereminder", r.levelsSinceReminder, 0) && visit("rollremcount", r.rollReminderCount, 0) &&
           visit("digremcount", r.digReminderCount, 0) && visit("chargeremcount", r.chargeReminderCount, 0) &&
           visit("remindershown", r.reminderShown, uint8_t(0));
}

// The writer's visitor: a child per value that differs from its skip value.
struct StatsXmlWriter
{
    tinyxml2::XMLElement* parent;

    template <class T>
    bool operator()(const char* name, const T& value, const T& skip) const
    {
        // The comparison is exact for floats too: 0.0f is left out, while 0.001f is written. A
        // left-out field counts as success, so the visitor chain goes on.
        if (value == skip)
            return true;
        // A byte field is stored as a flag: 1 and 2 are both written as true, and the reader turns
        // true into 1, so larger values do not survive a round trip.
        if constexpr (std::is_same_v<T, uint8_t>)
            return KySerialize::ToXML(value != 0, parent, name);
        else
            return KySerialize::ToXML(value, parent, name);
    }
    // The level times are left out when they would read as 0 in single precision.
    bool operator()(const char* name, const int64_t& value, const int64_t&) const
    {
        // Not being a template, this overload wins over the one above for int64_t fields, and it
        // ignores the skip value. An integer converts to 0.0f only when it is 0, as 1 already
        // gives 1.0f.
        return static_cast<float>(value) == 0.0f || KySerialize::ToXML(value, parent, name);
    }
};

// The reader's visitor: a present child that reads replaces the field.
struct StatsXmlReader
{
    const tinyxml2::XMLElement* parent;

    // The skip value is unnamed because reading does not need it; it keeps the call the same as
    // the writer's. The result is true whatever the child held, so one unreadable field does not
    // end the chain.
    template <class T>
    bool operator()(const char* name, T& value, const T&) const
    {
        if constexpr (std::is_same_v<T, uint8_t>)
        {
            bool flag = false;
            if (KySerialize::ReadChild(parent, name, flag))
                value = flag ? 1 : 0;
        }
        else
            KySerialize::ReadChild(parent, name, value);
        return true;
    }
};

tinyxml2::XMLElement* StatsXmlGroup(tinyxml2::XMLElement* parent, const char* name)
{
    return KySerialize::AddNamedChild(parent, name);
}

// A required child of a lifetime list entry: a missing one is logged, and
// either failure stops the reading of the lifetime element.
template <class T>
bool StatsXmlRequired(const tinyxml2::XMLElement* parent, const char* name, T& value)
{
    // Finding and converting are separate steps here because a missing tag is logged under its
    // name, while a failed conversion is only returned as false.
    const tinyxml2::XMLElement* child = KySerialize::FindChild(parent, name);
    if (child == nullptr)
    {
        KySerialize::LogMissingTag(name);
        return false;
    }
    return KySerialize::FromXML(child, value);
}
}  // namespace

// A false result can leave the element partly filled, since children added before the failure are
// not removed here.
bool KyGameUserProfileXMLHandler::WriteMissionStats(tinyxml2::XMLElement* element, const KyMissionStats& stats)
{
    if (element == nullptr)
        return false;
    const StatsXmlWriter write{element};
    if (!StatsXmlVisitMission(stats, write))
        return false;
    if (stats.missionUuid.IsValid() && !KySerialize::ToXML(stats.missionUuid, element, "missionuuid"))
        return false;
    // The objective id is always written, the invalid id too.
    if (!KySerialize::ToXML(stats.missionObjectiveId, element, "missionobjid"))
        return false;
    return write("missionobjcompleted", stats.missionObjectiveCompleted, uint8_t(0));
}

void KyGameUserProfileXMLHandler::ParseMissionStats(const tinyxml2::XMLElement* element, KyMissionStats& stats)
{
    // A missing element leaves the record as it was. ParseLifetimeStats differs: it resets the
    // record first and then returns.
    if (element == nullptr)
        return;
    stats.Reset();
    const StatsXmlReader read{element};
    StatsXmlVisitMission(stats, read);
    KyStringFixed<64> uuid;
    // Only text of exactly 32 characters is converted. The usual hyphenated form of a uuid has 36,
    // so it is passed over and the field stays as Reset() left it.
    if (KySerialize::ReadChild(element, "missionuuid", uuid) && uuid.Length() == 32)
        stats.missionUuid = KyUuid::FromString(uuid.CStr());
    KySerialize::ReadChild(element, "missionobjid", stats.missionObjectiveId);
    read("missionobjcompleted", stats.missionObjectiveCompleted, uint8_t(0));
}

bool KyGameUserProfileXMLHandler::WriteLifetimeStats(tinyxml2::XMLElement* element, const KyLifetimeStats& stats)
{
    if (element == nullptr || !StatsXmlVisitLifetime(stats, StatsXmlWriter{element}))
        return false;

    // Group elements are created before their values are looked at, so a group whose counters are
    // all 0 is still written, as an empty element.
    tinyxml2::XMLElement* kills = StatsXmlGroup(element, "nontutkill");
    if (kills == nullptr)
        return false;
    for (int32_t i = 0; i < KyLifetimeStats::kKillCauseCount; ++i)
    {
        if (!StatsXmlWriter{kills}(kStatsXmlKillCauses[i], stats.nonTutorialKills[i], 0u))
            return false;
    }
    tinyxml2::XMLElement* rating = StatsXmlGroup(element, "globalratingdata");
    if (rating == nullptr)
        return false;
    for (int32_t i = 0; i < KyLifetimeStats::kGlobalRatingCount; ++i)
    {
        if (!StatsXmlWriter{rating}(kStatsXmlRatings[i], stats.globalRating[i], 0))
            return false;
    }
    tinyxml2::XMLElement* best = StatsXmlGroup(element, "bestmissionstats");
    if (best == nullptr || !StatsXmlVisitBestMission(stats.bestMission, StatsXmlWriter{best}))
        return false;
    tinyxml2::XMLElement* level = StatsXmlGroup(element, "bestlevelstats");
    if (level == nullptr || !StatsXmlVisitBestLevel(stats.bestLevel, StatsXmlWriter{level}))
        return false;
    tinyxml2::XMLElement* reminders = StatsXmlGroup(element, "reminderstats");
    if (reminders == nullptr || !StatsXmlVisitReminders(stats.reminders, StatsXmlWriter{reminders}))
        return false;
    tinyxml2::XMLElement* history = StatsXmlGroup(element, "compstathist");
    if (history == nullptr)
        return false;
    for (uint32_t i = 0; i < 3; ++i)
    {
        const KyLifetimeStats::tCompetitiveStats& entry = stats.competitiveHistory[i];
        tinyxml2::XMLElement* comp = StatsXmlGroup(history, "compstats");
        const StatsXmlWriter write{comp};
        // The index goes through ToXML and not through write because the reader requires it: with
        // a skip value of 0 the first entry would lose its index and reading would stop there. The
        // null test leads the || chain, so nothing is written below a null element.
        if (comp == nullptr || !KySerialize::ToXML(i, comp, "index") || !write("dmgdealt", entry.damageDealt, 0) ||
            !write("dmgtaken", entry.damageTaken, 0) || !write("kills", entry.kills, 0))
            return false;
    }
    // Unlike the fixed groups above, this container and the boosts below produce an element only
    // when they hold something.
    if (!stats.killsByEnemyGroup.empty())
    {
        tinyxml2::XMLElement* groups = StatsXmlGroup(element, "enemyguidegroups");
        if (groups == nullptr)
            return false;
        for (const auto& [enemy, count] : stats.killsByEnemyGroup)
        {
            tinyxml2::XMLElement* group = StatsXmlGroup(groups, "group");
            // Both children are required on reading, so a kill count of 0 is written as well.
            if (group == nullptr || !KySerialize::ToXML(enemy, group, "enemy") ||
                !KySerialize::ToXML(count, group, "kills"))
                return false;
        }
    }
    if (!stats.guideBoosts.empty())
    {
        tinyxml2::XMLElement* boosts = StatsXmlGroup(element, "guideboosts");
        if (boosts == nullptr)
            return false;
        for (uint32_t boost : stats.guideBoosts)
        {
            if (!KySerialize::ToXML(boost, boosts, "boost"))
                return false;
        }
    }
    return true;
}

void KyGameUserProfileXMLHandler::ParseLifetimeStats(const tinyxml2::XMLElement* element, KyLifetimeStats& stats)
{
    stats.Reset();
    if (element == nullptr)
        return;
    StatsXmlVisitLifetime(stats, StatsXmlReader{element});
    const tinyxml2::XMLElement* kills = KySerialize::FindChild(element, "nontutkill");
    for (int32_t i = 0; i < KyLifetimeStats::kKillCauseCount; ++i)
        StatsXmlReader{kills}(kStatsXmlKillCauses[i], stats.nonTutorialKills[i], 0u);
    const tinyxml2::XMLElement* rating = KySerialize::FindChild(element, "globalratingdata");
    for (int32_t i = 0; i < KyLifetimeStats::kGlobalRatingCount; ++i)
        StatsXmlReader{rating}(kStatsXmlRatings[i], stats.globalRating[i], 0);
    StatsXmlVisitBestMission(stats.bestMission, StatsXmlReader{KySerialize::FindChild(element, "bestmissionstats")});
    StatsXmlVisitBestLevel(stats.bestLevel, StatsXmlReader{KySerialize::FindChild(element, "bestlevelstats")});
    StatsXmlVisitReminders(stats.reminders, StatsXmlReader{KySerialize::FindChild(element, "reminderstats")});

    const tinyxml2::XMLElement* history = KySerialize::FindChild(element, "compstathist");
    for (const tinyxml2::XMLElement* comp = KySerialize::FindChild(history, "compstats"); comp != nullptr;
         comp = comp->NextSiblingElement("compstats"))
    {
        uint32_t index = 0;
        // A missing or unreadable index ends the whole parse: what was read before it stays, while
        // the enemy groups and guide boosts, which come later, remain as Reset() left them.
        if (!StatsXmlRequired(comp, "index", index))
            return;
        // Keeps the access within the three entries. An index of 3 skips just this entry and the
        // loop goes on, a milder outcome than for a missing index.
        if (index >= 3)
            continue;
        // A fresh entry replaces the slot as a whole, so a second entry with the same index leaves
        // nothing of the first behind. Its three values are optional.
        KyLifetimeStats::tCompetitiveStats entry;
        KySerialize::ReadChild(comp, "kills", entry.kills);
        KySerialize::ReadChild(comp, "dmgdealt", entry.damageDealt);
        KySerialize::ReadChild(comp, "dmgtaken", entry.damageTaken);
        stats.competitiveHistory[index] = entry;
    }
    const tinyxml2::XMLElement* groups = KySerialize::FindChild(element, "enemyguidegroups");
    for (const tinyxml2::XMLElement* group = KySerialize::FindChild(groups, "group"); group != nullptr;
         group = group->NextSiblingElement("group"))
    {
        uint32_t enemy = 0, count = 0;
        // Both values are read before the map is touched, so a group with only an enemy or only a
        // count never enters it.
        if (!StatsXmlRequired(group, "enemy", enemy) || !StatsXmlRequired(group, "kills", count))
            return;
        // A repeated enemy keeps its last count, and counts are not added up: 3 followed by 5
        // gives 5.
        stats.killsByEnemyGroup[enemy] = count;
    }
    const tinyxml2::XMLElement* boosts = KySerialize::FindChild(element, "guideboosts");
    for (const tinyxml2::XMLElement* boost = KySerialize::FindChild(boosts, "boost"); boost != nullptr;
         boost = boost->NextSiblingElement("boost"))
    {
        uint32_t hash = 0;
        // An unreadable boost is skipped without ending the loop. Hashes are appended in document
        // order, and a repeated one is stored again.
        if (KySerialize::FromXML(boost, hash))
            stats.guideBoosts.push_back(hash);
    }
}
