/*
 * Loads the reward design file into the reward manager and also reads single rewards embedded in
 * other elements. LoadRewardData finds the section and hands it to three parsers, one for each
 * kind of record. Each parser first reads its entries into staged structs that keep ids as text,
 * then resets its kind in the manager, converts the texts to hashes and type numbers and adds the
 * records. An embedded reward takes the other route: it starts from a record already in the
 * manager and applies its own overrides, so it depends on the manager having been filled.
 */
#include "game/data/KyRewardDataSerializer.h"

#include <cstring>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KySerialize.h"
#include "game/data/KyRewardDataManager.h"
#include "game/data/KyRewardUtils.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
constexpr const char* kRewardLoadFunction = "KyRewardDataSerializer::LoadRewardData";

// A reward as the file writes it; the id and type stay text until conversion.
struct StagedReward
{
    KyStringFixed<64> id;
    KyStringFixed<64> type;
    KyStringFixed<64> pickupsound;
    KyStringFixed<64> display;
    KyStringFixed<64> graphic;
    KyStringFixed<64> particle;
    uint32_t frame = 0;
    int32_t intmetadata = 0;
};

struct StagedList
{
    // Kept as text because it serves twice: hashed it becomes the list's id, and as it stands the
    // list's name.
    KyStringFixed<64> id;
    std::vector<KyStringFixed<64>> rewardIds;
};

struct StagedAwardEvent
{
    KyStringFixed<64> id;
    KyStringFixed<64> completionList;
    KyStringFixed<64> bonusList;
    KyStringFixed<64> bonusSelection;
};

bool ReadReward(const XMLElement* element, StagedReward& reward)
{
    // Both texts are required, and an entry lacking either is rejected; the remaining fields keep
    // their defaults when absent.
    if (!KySerialize::FromXML(element, "id", reward.id) || !KySerialize::FromXML(element, "type", reward.type))
        return false;
    ReadChild(element, "pickupsound", reward.pickupsound);
    ReadChild(element, "display", reward.display);
    ReadChild(element, "frame", reward.frame);
    ReadChild(element, "graphic", reward.graphic);
    ReadChild(element, "particle", reward.particle);
    ReadChild(element, "intmetadata", reward.intmetadata);
    return true;
}

bool ReadStagedList(const XMLElement* element, StagedList& list)
{
    if (!KySerialize::FromXML(element, "id", list.id))
        return false;
    KyDesignReadUtils::ForEachChild(element, "rewardid", [&](const XMLElement* item) {
        KyStringFixed<64> text;
        // The result is ignored and the text is added either way, so each rewardid element takes
        // one position in the sequence.
        KySerialize::FromXML(item, text);
        list.rewardIds.push_back(text);
    });
    return true;
}

bool ReadAwardEvent(const XMLElement* element, StagedAwardEvent& awardEvent)
{
    if (!KySerialize::FromXML(element, "id", awardEvent.id))
        return false;
    ReadChild(element, "completionlist", awardEvent.completionList);
    ReadChild(element, "bonuslistid", awardEvent.bonusList);
    ReadChild(element, "bonusselectiontype", awardEvent.bonusSelection);
    return true;
}
}  // namespace

namespace KyRewardDataSerializer
{
bool LoadRewardData(const char* fileName, KyResourceManager* resources, KyRewardDataManager* manager)
{
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    tinyxml2::XMLDocument document;
    // The section points into the document, which owns its nodes, so the document must stay alive
    // until the three parsers are done.
    const XMLElement* section =
        KyDesignFile::LoadSection(resources, manager, fileName, document, kRewardLoadFunction, "rewards");
    if (section == nullptr)
        return false;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    ParseRewards(section, manager);
    ParseRewardLists(section, manager);
    ParseAwardEvents(section, manager);
    return false;
}

bool ParseRewards(const XMLElement* section, KyRewardDataManager* manager)
{
    if (manager == nullptr)
        return false;
    const std::vector<StagedReward> staged =
        KyDesignReadUtils::ReadEntries<StagedReward>(FindChild(section, "metadata"), "reward", &ReadReward);
    // The reset comes after reading, when the number of usable entries is known and room can be
    // reserved for exactly that many.
    manager->ResetRewards(static_cast<uint32_t>(staged.size()));
    for (const StagedReward& entry : staged)
    {
        KyRewardData reward;
        reward.id = KyHash::Compute(entry.id.CStr());
        // A type word that is not known does not drop the reward; it is stored as kTypeUnknown.
        // Only a missing id or type keeps an entry out.
        reward.type = ParseRewardType(entry.type.CStr());
        reward.frame = entry.frame;
        reward.intmetadata = entry.intmetadata;
        reward.display = entry.display;
        reward.pickupsound = entry.pickupsound;
        reward.graphic = entry.graphic;
        reward.particle = entry.particle;
        // The result is not checked: when two entries share an id, the first in the file stays and
        // the manager logs the second, so it can end up with fewer rewards than were staged.
        manager->AddRewardData(reward);
    }
    return true;
}

bool ParseRewardLists(const XMLElement* section, KyRewardDataManager* manager)
{
    if (manager == nullptr)
        return false;
    const std::vector<StagedList> staged =
        KyDesignReadUtils::ReadEntries<StagedList>(FindChild(section, "rewardlists"), "list", &ReadStagedList);
    manager->ResetRewardLists(static_cast<uint32_t>(staged.size()));
    for (const StagedList& entry : staged)
    {
        KyRewardListData list;
        list.id = KyHash::Compute(entry.id.CStr());
        list.name = entry.id;
        list.rewardIds = entry.rewardIds;
        manager->AddRewardList(list);
    }
    return true;
}

bool ParseAwardEvents(const XMLElement* section, KyRewardDataManager* manager)
{
    if (manager == nullptr)
        return false;
    const std::vector<StagedAwardEvent> staged =
        KyDesignReadUtils::ReadEntries<StagedAwardEvent>(FindChild(section, "awardevents"), "awardevent",
                                                         &ReadAwardEvent);
    manager->ResetAwardEvents(static_cast<uint32_t>(staged.size()));
    for (const StagedAwardEvent& entry : staged)
    {
        KyAwardEventData awardEvent;
        awardEvent.id = KyHash::Compute(entry.id.CStr());
        awardEvent.name = entry.id;
        // The two lists are linked by hash alone and not looked up here, so an event may refer to
        // a list that was never loaded; FindRewardList then returns null.
        awardEvent.completionList = KyHash::Compute(entry.completionList.CStr());
        awardEvent.bonusList = KyHash::Compute(entry.bonusList.CStr());
        awardEvent.bonusSelection = KyRewardUtils::GetRewardSelectionTypeFromString(entry.bonusSelection.CStr());
        manager->AddAwardEvent(awardEvent);
    }
    return true;
}

uint32_t ParseRewardType(const char* text)
{
    static constexpr const char* kWords[] = {"heart", "coin", "loot", "specialloot"};
    if (text == nullptr)
        return KyRewardData::kTypeUnknown;
    // The index is returned as the type, so the words must stay in the order of eRewardType
    // ("loot" at index 2 is kTypeLoot), and the bound of 4 must match their number.
    for (uint32_t i = 0; i < 4; ++i)
        if (std::strcmp(text, kWords[i]) == 0)
            return i;
    return KyRewardData::kTypeUnknown;
}
}  // namespace KyRewardDataSerializer

namespace KySerialize
{
bool FromXML(const XMLElement* element, KyRewardData& reward)
{
    if (element == nullptr)
        return true;
    // The library copy must come first, since it would otherwise overwrite the overrides. With a
    // stored coin reward of frame 3 and an element giving its id and frame 7, the result is still
    // a coin but with frame 7.
    KyDesignReadUtils::ReadLibraryCopy(element, reward, [](uint32_t id) {
        KyGameDesignData* data = KyGameDesignData::PeekInstance();
        // Without design data or a reward manager the lookup yields null.
        const KyRewardDataManager* manager = data != nullptr ? data->GetRewardDataManager() : nullptr;
        return manager != nullptr ? manager->FindRewardData(id) : nullptr;
    });
    KyStringFixed<64> type;
    // Parsed only when the element has a type, so the copied type survives otherwise; an unknown
    // word does replace it, with kTypeUnknown.
    if (ReadChild(element, "type", type))
        reward.type = KyRewardDataSerializer::ParseRewardType(type.CStr());
    KyDesignReadUtils::ReadPickupTexts(element, reward);
    ReadChild(element, "frame", reward.frame);
    return true;
}
}  // namespace KySerialize
