/*
 * Loads the score design file into a KyScoreDataManager, replacing its events and then its
 * multiplier settings. LoadScoreData checks the root tag, has ParseScoreEvents collect the events
 * in a local vector and adds them to the manager only when that parse succeeds. The multiplier
 * block comes last, so a failure on the way leaves the earlier settings in place while the events
 * are already gone.
 */
#include "game/data/KyScoreDataReader.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

namespace KyScoreDataReader
{
bool LoadScoreData(const char* fileName, KyResourceManager* resources, KyScoreDataManager* manager)
{
    constexpr const char* kFunction = "KyScoreDataReader::LoadScoreData";
    // Dropped before the first check, so a load that fails early does not keep the registration of
    // a previous one.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || manager == nullptr)
        return false;
    manager->Clear();
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, fileName, document, kFunction, "Failed to load score file %s.",
                                  "Failed to parse XML document for %s."))
        return false;
    const XMLElement* root = document.FirstChildElement("score");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find score tag in %s.",
              fileName != nullptr ? fileName : "");
        return false;
    }
    // Registered as soon as the root tag is found, thus also for a file whose events then fail to
    // parse.
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    // A file without "scoreevents" is no error: the manager simply ends up with no events.
    if (const XMLElement* events = FindChild(root, "scoreevents"))
    {
        std::vector<ScoreEventEntry> entries;
        if (!ParseScoreEvents(events, "scoreevent", entries))
            return false;
        // Events are keyed by the hash of their type text. A repeated type is logged by
        // AddScoreEvent and does not fail the load.
        for (const ScoreEventEntry& entry : entries)
            manager->AddScoreEvent(KyHash::Compute(entry.type.CStr()), entry.value, entry.unlockBarrier,
                                   entry.applyMultiplier);
    }
    // Starts from the zero defaults, not from the manager's current settings: a tag missing from
    // the file, or a missing "multiply", sets its fields back to 0.
    KyScoreMultiplierData multiplier;
    KySerialize::FromXML(FindChild(root, "multiply"), multiplier);
    manager->SetMultiplierData(multiplier);
    return true;
}

bool ParseScoreEvents(const XMLElement* element, const char* itemName, std::vector<ScoreEventEntry>& entries)
{
    if (element == nullptr)
        return false;
    entries = KyDesignReadUtils::ReadEntries<ScoreEventEntry>(
        element, itemName, [](const XMLElement* item, ScoreEventEntry& entry) {
            // Only "type" is required; an entry without it is dropped. The other three keep the
            // defaults of ScoreEventEntry when absent.
            if (!KySerialize::FromXML(item, "type", entry.type))
                return false;
            ReadChild(item, "value", entry.value);
            ReadChild(item, "unlockbarrier", entry.unlockBarrier);
            ReadChild(item, "applymultiplier", entry.applyMultiplier);
            return true;
        });
    // An empty result is accepted only if there was nothing to read: no items gives true, two
    // items that both lack a type give false.
    return !entries.empty() || KyDesignReadUtils::CountChildren(element, itemName) == 0;
}
}  // namespace KyScoreDataReader

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyScoreMultiplierData& data)
{
    // Lets the caller pass the result of FindChild directly, as "multiply" is optional.
    if (element == nullptr)
        return true;
    ReadChild(element, "delaytime", data.delayTime);
    ReadChild(element, "decaytime", data.decayTime);
    ReadChild(element, "decayamount", data.decayAmount);
    ReadChild(element, "pausereload", data.pauseReload);
    ReadChild(element, "pauseobjective", data.pauseObjective);
    ReadChild(element, "killstart", data.killStart);
    ReadChild(element, "killrefresh", data.killRefresh);
    ReadChild(element, "killincrement", data.killIncrement);
    ReadChild(element, "killdelay", data.killDelay);
    ReadChild(element, "killtime", data.killTime);
    ReadChild(element, "damagestart", data.damageStart);
    ReadChild(element, "damagerefresh", data.damageRefresh);
    ReadChild(element, "damageincrement", data.damageIncrement);
    ReadChild(element, "damagedelay", data.damageDelay);
    ReadChild(element, "damagetime", data.damageTime);
    return true;
}
}  // namespace KySerialize
