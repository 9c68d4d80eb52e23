/*
 * Holds the XML element names and the read functions for some of the records grouped in the global
 * settings. The two name tables tie a position in a record's array to an element name, and the
 * loops that read those arrays run over the tables by index. The two read functions treat absent
 * data differently: a compass indicator returns to its defaults first, while a checkpoint level
 * keeps the values it already has.
 */
#include "game/data/KyGlobalSettingsDefs.h"

#include <tinyxml2.h>

#include "game/data/KySerialize.h"

namespace KyGlobalSettingsDefs
{
// Position i names the element that fills m_lists[i], so reordering the names moves the data under
// readers that use a fixed index. The rows are damage, kills and damage taken: "decilekills" is
// index 4 and "deciledmgtakenincheckpoint" is 11. With fewer names than kListCount, the remaining
// entries would be null pointers.
const char* const PlayerCountAverages::kListNames[PlayerCountAverages::kListCount] = {
    "deciledmg",        "deciledmgtoboss",         "deciledmginbonus",   "deciledmgincheckpoint",
    "decilekills",      "decilekillsinhq",         "decilekillsinbonus", "decilekillsincheckpoint",
    "deciledmgtaken",   "deciledmgtakeninhq",      "deciledmgtakeninbonus", "deciledmgtakenincheckpoint",
};

// Position i names m_values[i]. "camerawavespeed" must stay at kWaveSpeedIndex, 16 counting from
// 0, because the degree conversion is applied by that index; a name inserted before it would make
// another value get scaled.
const char* const NodeMapCamera::kValueNames[NodeMapCamera::kValueCount] = {
    "anchoroffsety",      "initialzoom",        "targetzoom",          "zoomdelaytime",
    "resetdelaytime",     "zoomjump",           "zoomstep",            "idealleashrangex",
    "idealleashrangey",   "adjustzoombufferx",  "playermovestep",      "anchormovestep",
    "anchorinitmovestep", "anchortargetmovestep", "playermovespeedmult", "minmovestep",
    "camerawavespeed",    "camerawavex",        "camerawavey",         "freshmapcamoffsetx",
    "freshmapcamoffsety",
};

void CompassIndicator::FromXML(const tinyxml2::XMLElement* element)
{
    // Resetting before the null check makes the result depend on the element alone: null gives the
    // plain defaults, and an element with just a "minscale" of 0.5 keeps the maximum scale of 1.0
    // whatever the record held before.
    SetDefaults();
    if (element == nullptr)
        return;
    KySerialize::ReadChild(element, "borderpixelshmin", m_borderPixelsHMin);
    KySerialize::ReadChild(element, "borderpixelshmax", m_borderPixelsHMax);
    KySerialize::ReadChild(element, "borderpixelsv", m_borderPixelsV);
    KySerialize::ReadChild(element, "minscale", m_minScale);
    KySerialize::ReadChild(element, "maxscale", m_maxScale);
    KySerialize::ReadChild(element, "minscaledistance", m_minScaleDistance);
    KySerialize::ReadChild(element, "maxscaledistance", m_maxScaleDistance);
    KySerialize::ReadChild(element, "minborderdistance", m_minBorderDistance);
    KySerialize::ReadChild(element, "maxborderdistance", m_maxBorderDistance);
}

// Does not reset level, so values the section leaves out keep what the caller had in it. True
// means that the section exists, even if none of its values was given.
bool ReadCheckpointLevel(const tinyxml2::XMLElement* parent, const char* sectionName, CheckpointLevel& level)
{
    const tinyxml2::XMLElement* section = KySerialize::FindChild(parent, sectionName);
    if (section == nullptr)
        return false;
    KySerialize::ReadChild(section, "disttorightwall", level.m_distToRightWall);
    KySerialize::ReadChild(section, "fightspacedist", level.m_fightSpaceDist);
    KySerialize::ReadChild(section, "triggerarenaclosedist", level.m_triggerArenaCloseDist);
    KySerialize::ReadChild(section, "crushspacedist", level.m_crushSpaceDist);
    KySerialize::ReadChild(section, "chanceofkeycard", level.m_chanceOfKeycard);
    KySerialize::ReadChild(section, "deltakeycardchanceonkill", level.m_deltaKeycardChanceOnKill);
    KySerialize::ReadChild(section, "distpastrightgatetoleave", level.m_distPastRightGateToLeave);
    KySerialize::ReadChild(section, "distpastrightgatetospawnleftwall", level.m_distPastRightGateToSpawnLeftWall);
    KySerialize::ReadChild(section, "noprogressremindertime", level.m_noProgressReminderTime);
    KySerialize::ReadChild(section, "leftwalldistfromplayers", level.m_leftWallDistFromPlayers);
    return true;
}
}  // namespace KyGlobalSettingsDefs
