/*
 * Turns the mission objectives document into templates and hands them to the manager. Load opens
 * the file, registers the document for verification, reads the template list into a local vector
 * and only then adds the entries one by one. The FromXML overloads do the work per element: a
 * template reads its id and requirements, and each requirement reads its stat, targets and
 * optional numbers.
 */
#include "game/data/KyMissionObjectiveDataReader.h"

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

namespace KyMissionObjectiveDataReader
{
bool Load(const char* fileName, KyResourceManager* resources, KyMissionObjectiveDataManager* manager)
{
    constexpr const char* kFunction = "KyMissionObjectiveDataReader::Load";
    // Done before any early return, so a load that fails before RegisterXML leaves nothing
    // registered under this key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    if (resources == nullptr || manager == nullptr)
        return false;
    manager->Clear();
    tinyxml2::XMLDocument document;
    if (!KyDesignFile::LoadLogged(*resources, fileName, document, kFunction, "Failed to load objectives file %s.",
                                  "Failed to parse XML document for %s."))
        return false;
    const XMLElement* root = document.FirstChildElement("missionobjectives");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find missionobjectives tag in %s.",
              fileName != nullptr ? fileName : "");
        return false;
    }
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    const XMLElement* list = FindChild(root, "templates");
    const std::vector<KyMissionObjectiveTemplate> templates =
        KyDesignReadUtils::ReadEntries<KyMissionObjectiveTemplate>(
            list, "template", [](const XMLElement* item, KyMissionObjectiveTemplate& objective) {
                return KySerialize::FromXML(item, objective);
            });
    // An empty result is an error only if entries were listed: three "template" children with none
    // readable fail the load, while a list without such children succeeds with no templates.
    if (templates.empty() && KyDesignReadUtils::CountChildren(list, "template") != 0)
        return false;
    // The result of AddTemplate is not used, so a duplicate id is logged and left out while the
    // load still succeeds.
    for (const KyMissionObjectiveTemplate& objective : templates)
        manager->AddTemplate(objective);
    return true;
}
}  // namespace KyMissionObjectiveDataReader

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyMissionObjectiveTemplate& objective)
{
    if (element == nullptr || !FromXML(element, "id", objective.id))
        return false;
    // AddTemplate recomputes this same hash from the id and refuses the template if the two
    // differ.
    objective.idHash = KyHash::Compute(objective.id.CStr());
    const XMLElement* list = FindChild(element, "requirements");
    if (list == nullptr)
        return true;
    objective.requirements = KyDesignReadUtils::ReadEntries<KyMissionObjectiveRequirement>(
        list, "requirement",
        [](const XMLElement* item, KyMissionObjectiveRequirement& requirement) { return FromXML(item, requirement); });
    return !objective.requirements.empty() || KyDesignReadUtils::CountChildren(list, "requirement") == 0;
}

bool FromXML(const XMLElement* element, KyMissionObjectiveRequirement& requirement)
{
    KyStringFixed<64> stat;
    if (element == nullptr || !FromXML(element, "stat", stat))
        return false;
    requirement.statHash = KyHash::Compute(stat.CStr());
    // The target is optional and p1 to p4 keep their values without it, but once present it must
    // hold all four.
    if (const XMLElement* target = FindChild(element, "target"))
    {
        if (!FromXML(target, "p1", requirement.p1) || !FromXML(target, "p2", requirement.p2) ||
            !FromXML(target, "p3", requirement.p3) || !FromXML(target, "p4", requirement.p4))
            return false;
    }
    // Set to 0 before the optional read, so a requirement without this child ends up with 0.
    requirement.joinRowModifier = 0;
    ReadChild(element, "joinrowmodifier", requirement.joinRowModifier);
    requirement.minTarget = 0;
    ReadChild(element, "mintarget", requirement.minTarget);
    return true;
}
}  // namespace KySerialize
