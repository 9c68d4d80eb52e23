/*
 * Reads and writes the profile document's record lists through two templates, one per direction,
 * with thin overloads that supply the record type. Reading replaces the list with the records that
 * could be read and reports failure only when items were present and none was usable. Writing is
 * all or nothing: a container is left in the parent only if every record was written. The UUID
 * overload follows the same rule for a single child.
 */
#include "game/profile/KyProfileSerializeLists.h"

#include <tinyxml2.h>

#include "engine/core/KySerialize.h"
#include "game/data/KyDesignReadEntries.h"
#include "game/data/KyPerformanceScoreDataSerializer.h"
#include "game/data/KyStatModifier.h"

namespace
{
template <typename T, typename Reader>
bool ProfileListReadKept(const tinyxml2::XMLElement* list, const char* itemName, std::vector<T>& entries, Reader read)
{
    entries = KyDesignReadUtils::ReadEntries<T>(list, itemName, read);
    // Three items with one readable give true and a list of one; three with none readable give
    // false and an empty list. Counting the children tells that failure from a list that has no
    // items, which is valid.
    return !entries.empty() || KyDesignReadUtils::CountChildren(list, itemName) == 0;
}

template <typename T, typename Writer>
bool ProfileListWrite(const std::vector<T>& list, tinyxml2::XMLElement* parent, const char* containerName,
                      const char* itemName, Writer write)
{
    tinyxml2::XMLElement* container = KySerialize::AddNamedChild(parent, containerName);
    if (container == nullptr)
        return false;
    for (const T& entry : list)
    {
        tinyxml2::XMLElement* item = KySerialize::AddNamedChild(container, itemName);
        // A failed record removes its own element first and then the whole container, so a failure
        // at the third of five records also takes away the two already written.
        if (item == nullptr || !KySerialize::RemoveFailedChild(item, write(entry, item)))
            return KySerialize::RemoveFailedChild(container, false);
    }
    return true;
}
}  // namespace

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* node, const char* containerName, const char* itemName,
             std::vector<KyPerformanceRewardGain>& list)
{
    const tinyxml2::XMLElement* container = node != nullptr ? node->FirstChildElement(containerName) : nullptr;
    // A missing container is a success that keeps the caller's values, whereas a container without
    // items empties the list.
    if (container == nullptr)
        return true;
    return ProfileListReadKept(container, itemName, list,
                               [](const tinyxml2::XMLElement* item, KyPerformanceRewardGain& gain) {
                                   // The lambda selects the overload for one record; the
                                   // overloaded name FromXML could not be passed to the template
                                   // by itself, as its type could not be deduced.
                                   return FromXML(item, gain);
                               });
}

bool FromXMLDirect(const tinyxml2::XMLElement* node, const char* itemName,
                   std::vector<KyPerformanceCurrencyReward>& list)
{
    // The node is itself the container here, so there is no optional child to be missing and a
    // null node is a failure.
    if (node == nullptr)
        return false;
    return ProfileListReadKept(node, itemName, list,
                               [](const tinyxml2::XMLElement* item, KyPerformanceCurrencyReward& reward) {
                                   return FromXML(item, reward);
                               });
}

bool ToXML(const std::vector<KyPerformanceRewardGain>& list, tinyxml2::XMLElement* parent, const char* containerName,
           const char* itemName)
{
    return ProfileListWrite(list, parent, containerName, itemName,
                            [](const KyPerformanceRewardGain& gain, tinyxml2::XMLElement* item) {
                                return ToXML(gain, item);
                            });
}

bool ToXML(const std::vector<KyStatModifier>& list, tinyxml2::XMLElement* parent, const char* containerName,
           const char* itemName)
{
    return ProfileListWrite(list, parent, containerName, itemName,
                            [](const KyStatModifier& modifier, tinyxml2::XMLElement* item) {
                                return ToXML(modifier, item);
                            });
}

bool ToXML(const KyUuid& uuid, tinyxml2::XMLElement* parent, const char* name)
{
    tinyxml2::XMLElement* child = AddNamedChild(parent, name);
    if (child == nullptr)
        return false;
    if (!uuid.IsValid())
        return true;
    // The text is used within the same full expression, so a string returned by value is still
    // alive while the nested ToXML reads it.
    return RemoveFailedChild(child, ToXML(uuid.ToString().CStr(), child));
}
}  // namespace KySerialize
