// The stored form of a user's world-map progress: the children of the
// profile's "nodemap" element and its persistent rule states.
#include "game/profile/KyGameUserNodeMapInfo.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/KyEncodingUtils.h"
#include "engine/core/KySerialize.h"
#include "game/data/KySerialize.h"

namespace
{
using tinyxml2::XMLElement;

// Each writes a child unless the value equals the skip value.
template <class T>
bool NodeMapXmlWriteUnless(XMLElement* parent, const char* name, const T& value, const T& skip)
{
    // A skipped value counts as success, so calls can be chained with && and false means only that
    // a write failed. The reader has to start from the same skip value, because nothing in the
    // output shows that a child was left out.
    return value == skip || KySerialize::ToXML(value, parent, name);
}

// The entries of a fixed array in their order, up to the last one that is
// not the skip value: the reader fills the rest with the skip value.
template <class T, size_t N>
bool NodeMapXmlWriteInOrder(XMLElement* parent, const char* name, const T (&values)[N], const T& skip)
{
    // Only trailing skip values are dropped. With a skip value of -1, {5, -1} writes one child,
    // {-1, 5} writes both, and an array of nothing but -1 writes none.
    size_t count = N;
    while (count > 0 && values[count - 1] == skip)
        --count;
    for (size_t i = 0; i < count; ++i)
    {
        // A skip value before the last used entry is still written. The reader takes the position
        // among equal names as the array index, so leaving one out would shift every later entry.
        if (!KySerialize::ToXML(values[i], parent, name))
            return false;
    }
    return true;
}

// The result tells whether a value was read. Many callers ignore it and set the variable to its
// default first, so they depend on a missing child leaving value as it was.
template <class T>
bool NodeMapXmlRead(const XMLElement* parent, const char* name, T& value)
{
    return KySerialize::ReadChild(parent, name, value);
}

// Reads a full integer and keeps its low eight bits, so stored text such as 300 comes back as 44.
// The fallback goes in before the read and survives when there is no such child.
int8_t NodeMapXmlReadByte(const XMLElement* parent, const char* name, int8_t fallback)
{
    int32_t value = fallback;
    NodeMapXmlRead(parent, name, value);
    return static_cast<int8_t>(value);
}

// A required child of a list entry; a missing one is logged.
template <class T>
bool NodeMapXmlRequired(const XMLElement* parent, const char* name, T& value)
{
    // Finding the child and parsing it are separate steps, so only an absent child is logged here.
    // One that is present but cannot be parsed also gives false, without a log line from this
    // function.
    const XMLElement* child = KySerialize::FindChild(parent, name);
    if (child == nullptr)
    {
        KySerialize::LogMissingTag(name);
        return false;
    }
    return KySerialize::FromXML(child, value);
}

// Replaces the content of out with the readable items, in document order and with duplicates kept.
// An unreadable item is dropped and later ones move up, so positions in these lists must not carry
// meaning.
void NodeMapXmlReadHashes(const XMLElement* list, const char* itemName, std::vector<uint32_t>& out)
{
    // Clearing comes before the search, so a null list, as passed for a shop without palettes,
    // ends as an empty vector and not as old content.
    out.clear();
    for (const XMLElement* item = KySerialize::FindChild(list, itemName); item != nullptr;
         item = item->NextSiblingElement(itemName))
    {
        uint32_t hash = 0;
        if (KySerialize::FromXML(item, hash))
            out.push_back(hash);
    }
}

// The list element is written even when there are no values. If one item fails, the whole list
// element is taken out again, so no shortened list is left behind that would read as a complete
// one.
bool NodeMapXmlWriteHashes(XMLElement* parent, const char* listName, const char* itemName,
                           const std::vector<uint32_t>& values)
{
    XMLElement* list = KySerialize::AddNamedChild(parent, listName);
    if (list == nullptr)
        return false;
    for (uint32_t value : values)
    {
        if (!KySerialize::ToXML(value, list, itemName))
            return KySerialize::RemoveFailedChild(list, false);
    }
    return true;
}

// Adds a child, lets fill write into it and removes it when that fails.
template <class Fill>
bool NodeMapXmlGroup(XMLElement* parent, const char* name, Fill fill)
{
    // Groups nest: a failure in an inner fill makes the outer fill return false too, so each level
    // removes its own element on the way out. Siblings that were added to the parent earlier stay
    // there.
    XMLElement* child = KySerialize::AddNamedChild(parent, name);
    return child != nullptr && KySerialize::RemoveFailedChild(child, fill(child));
}

// The three masks are written even when they are zero, widened to 32 bits to match the type the
// reader parses. Of the four instance slots only the used ones are written, so each carries its
// index: if only slot 2 is set, the output has one item with index 2.
bool NodeMapXmlWriteRuleChanges(XMLElement* element, const KyGameUserNodeMapInfo::tProgRuleStateChanges& changes)
{
    if (!KySerialize::ToXML(uint32_t(changes.incMask), element, "progrulespendinginc") ||
        !KySerialize::ToXML(uint32_t(changes.resetMask), element, "progrulespendingreset") ||
        !KySerialize::ToXML(uint32_t(changes.disableMask), element, "progrulespendingdisable"))
        return false;
    // The list element is created on the first used slot. Without any used slot there is no list
    // element, and the reader then keeps the default slots.
    XMLElement* instances = nullptr;
    for (int32_t i = 0; i < 4; ++i)
    {
        const int8_t x = changes.instances[i][0];
        const int8_t y = changes.instances[i][1];
        // A slot needs both coordinates. One holding {3, -1} counts as empty and is not stored, so
        // the 3 is not kept.
        if (x == -1 || y == -1)
            continue;
        if (instances == nullptr && (instances = KySerialize::AddNamedChild(element, "progrulespendinginstances")) == nullptr)
            return false;
        const bool written = NodeMapXmlGroup(instances, "progrulependinginstance", [&](XMLElement* instance) {
            return KySerialize::ToXML(i, instance, "index") && KySerialize::ToXML(x, instance, "x") &&
                   KySerialize::ToXML(y, instance, "y");
        });
        if (!written)
            return false;
    }
    return true;
}

// Starts from a default record and replaces only what the element holds. Masks are parsed as 32
// bits and cut to eight, so a stored 257 becomes 1.
KyGameUserNodeMapInfo::tProgRuleStateChanges NodeMapXmlReadRuleChanges(const XMLElement* element)
{
    KyGameUserNodeMapInfo::tProgRuleStateChanges changes;
    uint32_t value = 0;
    if (NodeMapXmlRead(element, "progrulespendinginc", value))
        changes.incMask = static_cast<uint8_t>(value);
    value = 0;
    if (NodeMapXmlRead(element, "progrulespendingreset", value))
        changes.resetMask = static_cast<uint8_t>(value);
    value = 0;
    if (NodeMapXmlRead(element, "progrulespendingdisable", value))
        changes.disableMask = static_cast<uint8_t>(value);
    const XMLElement* instances = KySerialize::FindChild(element, "progrulespendinginstances");
    for (const XMLElement* instance = KySerialize::FindChild(instances, "progrulependinginstance"); instance != nullptr;
         instance = instance->NextSiblingElement("progrulependinginstance"))
    {
        int32_t index = 0;
        // An item without a readable index ends the loop, while an index out of range skips just
        // that item. Instances read before the break are kept.
        if (!NodeMapXmlRequired(instance, "index", index))
            break;
        // The index comes from the stored text and is used as a subscript below, so it has to be
        // checked against the four slots first. If two items share an index, the later one wins.
        if (index < 0 || index > 3)
            continue;
        // A missing coordinate becomes -1, which the writer treats as an empty slot.
        changes.instances[index][0] = NodeMapXmlReadByte(instance, "x", -1);
        changes.instances[index][1] = NodeMapXmlReadByte(instance, "y", -1);
    }
    return changes;
}
}  // namespace

// Writes the record into e and stops at the first failure with false. The reader finds children by
// name, so the order of different names is free, but children that share a name must stay in array
// order.
bool KyGameUserNodeMapInfo::ToXML(XMLElement* e) const
{
    if (e == nullptr)
        return false;
    // The stored number is one lower than the member: 3 is written as 2 and 0 as -1. A member of
    // -1 is left out altogether. The 64-bit copy keeps the subtraction from overflowing at the
    // lowest 32-bit value.
    const int64_t genDiff = m_genDiff;
    // The chain runs left to right and ends at the first failed write. Each skip value must equal
    // what FromXML has in that member before it reads; changing one side alone would alter every
    // record whose child was left out. The values passed straight to ToXML are written whatever
    // they are.
    const bool scalars =
        (m_genDiff == -1 || KySerialize::ToXML(genDiff - 1, e, "gendiff")) &&
        NodeMapXmlWriteUnless(e, "genmissions", m_genMissions, -1) &&
        NodeMapXmlWriteUnless(e, "bossmissions", m_bossMissionInfo.bossMissions, -1) &&
        NodeMapXmlWriteUnless(e, "bossseqseed", m_bossMissionInfo.bossSeqSeed, kInvalidHash) &&
        NodeMapXmlWriteUnless(e, "genmissioncurrun", m_genMissionCurRun, 0u) &&
        NodeMapXmlWriteUnless(e, "genmcenabled", m_genMcEnabled, false) &&
        NodeMapXmlWriteUnless(e, "randseed", m_randSeed, 0u) &&
        NodeMapXmlWriteUnless(e, "versionhashid", m_versionHashId, 0u) &&
        NodeMapXmlWriteUnless(e, "startx", m_startX, -1) && NodeMapXmlWriteUnless(e, "starty", m_startY, -1) &&
        NodeMapXmlWriteUnless(e, "startspan", m_startSpan, 0) &&
        NodeMapXmlWriteUnless(e, "pendingx", m_pendingX, -1) && NodeMapXmlWriteUnless(e, "pendingy", m_pendingY, -1) &&
        NodeMapXmlWriteUnless(e, "pendingspan", m_pendingSpan, 0) &&
        NodeMapXmlWriteUnless(e, "nodemapwidth", m_width, 0) &&
        NodeMapXmlWriteUnless(e, "nodemapheight", m_height, 0) &&
        NodeMapXmlWriteUnless(e, "initperfscoreongen", m_initPerfScoreOnGen, 0u) &&
        NodeMapXmlWriteUnless(e, "avgperfscoreperlevel", m_avgPerfScorePerLevel, 1000u) &&
        NodeMapXmlWriteUnless(e, "pendingobj", m_pendingObjective, kInvalidHash) &&
        NodeMapXmlWriteUnless(e, "currentpatrolstep", m_currentPatrolStep, 0u) &&
        NodeMapXmlWriteUnless(e, "patrolspendingremoval", m_patrolsPendingRemoval, 0u) &&
        NodeMapXmlGroup(e, "progrulestatechanges",
                        [&](XMLElement* child) { return NodeMapXmlWriteRuleChanges(child, m_ruleStateChanges); }) &&
        NodeMapXmlWriteUnless(e, "occupyinglockbox", m_occupyingLockbox, false) &&
        KySerialize::ToXML(m_cinematic, e, "cinematic") && KySerialize::ToXML(m_deadMiniBoss, e, "deadminiboss") &&
        NodeMapXmlWriteUnless(e, "valrand", m_valRand, 0u) &&
        KySerialize::ToXML(static_cast<int32_t>(m_valAlg), e, "valalg");
    if (!scalars)
        return false;
    if (!NodeMapXmlWriteInOrder(e, "lasthazardpick", m_lastHazardPicks, -1))
        return false;
    // Every word is written, zeros included, because the reader assigns words by position.
    for (uint32_t word : m_visited)
    {
        if (!KySerialize::ToXML(word, e, "visited"))
            return false;
    }
    for (const tPathRow& row : m_path)
    {
        // Column and span share one number, with the span in the low byte. Column 3 with span -1
        // gives 768 + 255 = 1023. Without the cast to uint8_t the negative span would borrow from
        // the column: 767 would read back as column 2.
        const uint32_t value = uint32_t(row.column) * 256u + uint8_t(row.span);
        if (!KySerialize::ToXML(value, e, "path"))
            return false;
    }
    for (const tPatrol& patrol : m_patrols)
    {
        if (!NodeMapXmlGroup(e, "patrol", [&](XMLElement* child) {
                return KySerialize::ToXML(patrol.x, child, "x") && KySerialize::ToXML(patrol.y, child, "y") &&
                       KySerialize::ToXML(patrol.id.CStr(), child, "id") &&
                       KySerialize::ToXML(uint32_t(patrol.state), child, "state");
            }))
            return false;
    }
    // A removed patrol is stored like an active one but without a state, under its own element
    // name so the two lists stay apart.
    for (const tRemovedPatrol& patrol : m_removedPatrols)
    {
        if (!NodeMapXmlGroup(e, "rempatrol", [&](XMLElement* child) {
                return KySerialize::ToXML(patrol.x, child, "x") && KySerialize::ToXML(patrol.y, child, "y") &&
                       KySerialize::ToXML(patrol.id.CStr(), child, "id");
            }))
            return false;
    }
    for (const tProgRuleState& state : m_progRuleStates)
    {
        if (!NodeMapXmlGroup(e, "progrulestate", [&](XMLElement* child) {
                return KySerialize::ToXML(state.percent, child, "percent") &&
                       KySerialize::ToXML(state.enabled, child, "enabled") &&
                       KySerialize::ToXML(state.activeX, child, "activex") &&
                       KySerialize::ToXML(state.activeY, child, "activey");
            }))
            return false;
    }
    if (!NodeMapXmlWriteInOrder(e, "recentobj", m_recentObjectives, kInvalidHash))
        return false;
    for (const tFlagLocation& flag : m_flags)
    {
        // The used flag slots are expected at the front of the array: the first slot with a
        // negative user ends the list, and whatever follows it is not stored.
        if (flag.user < 0)
            break;
        if (!NodeMapXmlGroup(e, "flagloc", [&](XMLElement* child) {
                // The owner is raw bytes and may contain zeros, so it is stored as Base64 text.
                // The 16 bytes the reader accepts make 24 characters, well within its 64-character
                // buffer.
                KyStringFixed<0> owner;
                KyEncodingUtils::Base64Encode(flag.owner.m_data, sizeof(flag.owner.m_data), owner);
                return KySerialize::ToXML(owner.CStr(), child, "owner") &&
                       KySerialize::ToXML(int32_t(flag.user), child, "user") &&
                       KySerialize::ToXML(int32_t(flag.pos), child, "pos");
            }))
            return false;
    }
    // Unlike the repeated children above, these lists each sit in an element of their own, which
    // is written even when the list is empty.
    const bool lists =
        NodeMapXmlGroup(e, "nodemapmodifiers",
                        [&](XMLElement* list) {
                            for (const tNodeMapModifier& modifier : m_nodeMapModifiers)
                            {
                                if (!NodeMapXmlGroup(list, "nodemapmodifier", [&](XMLElement* child) {
                                        return KySerialize::ToXML(modifier.modIdHash, child, "modidhash") &&
                                               KySerialize::ToXML(modifier.ruleIdHash, child, "ruleidhash") &&
                                               KySerialize::ToXML(modifier.guideIdHash, child, "guideidhash") &&
                                               KySerialize::ToXML(modifier.param0, child, "param0") &&
                                               (modifier.string0.IsEmpty() ||
                                                KySerialize::ToXML(modifier.string0.CStr(), child, "string0"));
                                    }))
                                    return false;
                            }
                            return true;
                        }) &&
        NodeMapXmlGroup(e, "shopstates",
                        [&](XMLElement* list) {
                            for (const tShopState& shop : m_shopStates)
                            {
                                if (!NodeMapXmlGroup(list, "shopstate", [&](XMLElement* child) {
                                        if (!KySerialize::ToXML(shop.x, child, "x") ||
                                            !KySerialize::ToXML(shop.y, child, "y") ||
                                            !KySerialize::ToXML(uint32_t(shop.numPurchasedHearts), child,
                                                                "numpurchasedhearts"))
                                            return false;
                                        // The element is written even for a shop without item
                                        // states. The reader clears its default states only when
                                        // it finds this element, so an empty list stays different
                                        // from a missing one.
                                        const bool states = NodeMapXmlGroup(child, "itemstates", [&](XMLElement* items) {
                                            for (uint8_t state : shop.itemStates)
                                            {
                                                if (!KySerialize::ToXML(uint32_t(state), items, "itemstate"))
                                                    return false;
                                            }
                                            return true;
                                        });
                                        return states && NodeMapXmlWriteHashes(child, "ppals", "ppal",
                                                                               shop.purchasedPalettes);
                                    }))
                                    return false;
                            }
                            return true;
                        }) &&
        NodeMapXmlWriteHashes(e, "activemissionboosts", "missionboost", m_activeMissionBoosts) &&
        NodeMapXmlWriteHashes(e, "prevcompobj", "obj", m_prevCompletedObjectives);
    return lists;
}

// Loads the record and returns true even when children are missing or unreadable, which then fall
// back to defaults. With a null e the block of plain values is skipped, but the lists, visited
// words, path and flags are still cleared.
bool KyGameUserNodeMapInfo::FromXML(const XMLElement* e)
{
    m_ruleStateChanges = tProgRuleStateChanges();
    m_valAlg = 0;
    m_valRand = 0;
    m_nodeMapModifiers.clear();
    m_shopStates.clear();
    m_activeMissionBoosts.clear();
    m_prevCompletedObjectives.clear();

    if (e != nullptr)
    {
        // A value the writer leaves out is its skip value: every value reads
        // back as it was written, whatever this record held before.
        Reset();
        // These must match the skip values in ToXML, since an absent child leaves the member as it
        // is set here.
        m_bossMissionInfo.bossSeqSeed = kInvalidHash;
        m_currentPatrolStep = 0;
        m_patrolsPendingRemoval = 0;
        m_occupyingLockbox = false;
        int64_t genDiff = -1;
        // Undoes the writer's minus one, so a stored 2 becomes 3. The sum is limited before it is
        // narrowed: a stored 2147483647 stays 2147483647 and does not wrap to a negative number.
        if (NodeMapXmlRead(e, "gendiff", genDiff))
            m_genDiff = static_cast<int32_t>(
                std::clamp<int64_t>(genDiff + 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        NodeMapXmlRead(e, "genmissions", m_genMissions);
        NodeMapXmlRead(e, "bossmissions", m_bossMissionInfo.bossMissions);
        NodeMapXmlRead(e, "bossseqseed", m_bossMissionInfo.bossSeqSeed);
        NodeMapXmlRead(e, "genmissioncurrun", m_genMissionCurRun);
        NodeMapXmlRead(e, "genmcenabled", m_genMcEnabled);
        NodeMapXmlRead(e, "randseed", m_randSeed);
        NodeMapXmlRead(e, "versionhashid", m_versionHashId);
        NodeMapXmlRead(e, "startx", m_startX);
        NodeMapXmlRead(e, "starty", m_startY);
        NodeMapXmlRead(e, "startspan", m_startSpan);
        NodeMapXmlRead(e, "pendingx", m_pendingX);
        NodeMapXmlRead(e, "pendingy", m_pendingY);
        NodeMapXmlRead(e, "pendingspan", m_pendingSpan);
        // The grid size comes from a file or a peer: a size the visited set
        // cannot hold is not taken, so the path stays small.
        int32_t width = 0, height = 0;
        NodeMapXmlRead(e, "nodemapwidth", width);
        NodeMapXmlRead(e, "nodemapheight", height);
        // Both sizes are handed over together, and if they are refused the map becomes 0 by 0.
        // This has to come before ResetPath and the path loop further down, which is bounded by
        // the row count.
        if (!SetSize(width, height))
            SetSize(0, 0);
        NodeMapXmlRead(e, "initperfscoreongen", m_initPerfScoreOnGen);
        NodeMapXmlRead(e, "avgperfscoreperlevel", m_avgPerfScorePerLevel);
        NodeMapXmlRead(e, "pendingobj", m_pendingObjective);
        NodeMapXmlRead(e, "currentpatrolstep", m_currentPatrolStep);
        NodeMapXmlRead(e, "patrolspendingremoval", m_patrolsPendingRemoval);
        if (const XMLElement* changes = KySerialize::FindChild(e, "progrulestatechanges"))
            m_ruleStateChanges = NodeMapXmlReadRuleChanges(changes);
        NodeMapXmlRead(e, "occupyinglockbox", m_occupyingLockbox);
        NodeMapXmlRead(e, "deadminiboss", m_deadMiniBoss);

        if (const XMLElement* list = KySerialize::FindChild(e, "nodemapmodifiers"))
        {
            for (const XMLElement* item = KySerialize::FindChild(list, "nodemapmodifier"); item != nullptr;
                 item = item->NextSiblingElement("nodemapmodifier"))
            {
                tNodeMapModifier modifier;
                NodeMapXmlRead(item, "modidhash", modifier.modIdHash);
                NodeMapXmlRead(item, "ruleidhash", modifier.ruleIdHash);
                NodeMapXmlRead(item, "guideidhash", modifier.guideIdHash);
                NodeMapXmlRead(item, "param0", modifier.param0);
                NodeMapXmlRead(item, "string0", modifier.string0);
                m_nodeMapModifiers.push_back(modifier);
            }
        }
        if (const XMLElement* list = KySerialize::FindChild(e, "shopstates"))
        {
            for (const XMLElement* item = KySerialize::FindChild(list, "shopstate"); item != nullptr;
                 item = item->NextSiblingElement("shopstate"))
            {
                tShopState shop;
                shop.x = NodeMapXmlReadByte(item, "x", -1);
                shop.y = NodeMapXmlReadByte(item, "y", -1);
                uint32_t hearts = 0;
                NodeMapXmlRead(item, "numpurchasedhearts", hearts);
                // The count is capped before the conversion to a signed type, so a stored
                // 3000000000 becomes 2147483647 and not a negative number.
                shop.numPurchasedHearts = static_cast<int32_t>(std::min<uint32_t>(hearts, 0x7FFFFFFF));
                if (const XMLElement* states = KySerialize::FindChild(item, "itemstates"))
                {
                    // Any states a new tShopState starts with give way to the stored ones. Without
                    // the clear, the stored states would be appended behind them.
                    shop.itemStates.clear();
                    for (const XMLElement* state = KySerialize::FindChild(states, "itemstate"); state != nullptr;
                         state = state->NextSiblingElement("itemstate"))
                    {
                        uint32_t value = 0;
                        if (KySerialize::FromXML(state, value))
                            shop.itemStates.push_back(static_cast<uint8_t>(value));
                    }
                }
                NodeMapXmlReadHashes(KySerialize::FindChild(item, "ppals"), "ppal", shop.purchasedPalettes);
                m_shopStates.push_back(shop);
            }
        }
        if (const XMLElement* list = KySerialize::FindChild(e, "activemissionboosts"))
            NodeMapXmlReadHashes(list, "missionboost", m_activeMissionBoosts);
        if (const XMLElement* list = KySerialize::FindChild(e, "prevcompobj"))
            NodeMapXmlReadHashes(list, "obj", m_prevCompletedObjectives);
    }
    NodeMapXmlRead(e, "valrand", m_valRand);
    int32_t valAlg = 0;
    // The writer widens this value to 32 bits; only the low 16 are taken back, so 65537 reads as
    // 1.
    if (NodeMapXmlRead(e, "valalg", valAlg))
        m_valAlg = static_cast<uint16_t>(valAlg & 0xFFFF);
    m_cinematic = 0;
    NodeMapXmlRead(e, "cinematic", m_cinematic);

    // From here on the arrays and lists are cleared whether or not e is null. The arrays get the
    // writer's skip values, which restores the trailing entries it left out.
    m_lastHazardPicks[0] = m_lastHazardPicks[1] = -1;
    // ToXML does not write the pending picks, so a loaded record starts without any.
    m_pendingHazardPicks[0] = m_pendingHazardPicks[1] = -1;
    std::fill(std::begin(m_visited), std::end(m_visited), 0u);
    ResetPath();
    std::fill(std::begin(m_recentObjectives), std::end(m_recentObjectives), kInvalidHash);
    ClearFlagLocations();
    m_patrols.clear();
    m_removedPatrols.clear();
    m_progRuleStates.clear();

    int32_t count = 0;
    // The count moves on even when an item cannot be parsed, so later items keep their index. The
    // upper limit keeps surplus children from writing past the array; the loops for visited, path
    // and recentobj work the same way.
    for (const XMLElement* item = KySerialize::FindChild(e, "lasthazardpick"); item != nullptr && count < 2;
         item = item->NextSiblingElement("lasthazardpick"), ++count)
        KySerialize::FromXML(item, m_lastHazardPicks[count]);
    count = 0;
    for (const XMLElement* item = KySerialize::FindChild(e, "visited"); item != nullptr && count < 8;
         item = item->NextSiblingElement("visited"), ++count)
        KySerialize::FromXML(item, m_visited[count]);
    count = 0;
    for (const XMLElement* item = KySerialize::FindChild(e, "path"); item != nullptr && count < GetPathRowCount();
         item = item->NextSiblingElement("path"), ++count)
    {
        uint32_t value = 0;
        if (KySerialize::FromXML(item, value))
        {
            // Reverses the packing in ToXML: 1023 gives column 3 and a low byte of 255, which is
            // -1 as a signed byte. Bits above the lower 16 are dropped.
            m_path[size_t(count)].column = static_cast<uint8_t>((value >> 8) & 0xFF);
            m_path[size_t(count)].span = static_cast<int8_t>(value & 0xFF);
        }
    }
    for (const XMLElement* item = KySerialize::FindChild(e, "patrol"); item != nullptr;
         item = item->NextSiblingElement("patrol"))
    {
        tPatrol patrol;
        patrol.x = NodeMapXmlReadByte(item, "x", 0);
        patrol.y = NodeMapXmlReadByte(item, "y", 0);
        NodeMapXmlRead(item, "id", patrol.id);
        // A patrol without a state child gets 255. The number is parsed as 32 bits and its low
        // eight are kept.
        uint32_t state = 255;
        NodeMapXmlRead(item, "state", state);
        patrol.state = static_cast<uint8_t>(state);
        m_patrols.push_back(patrol);
    }
    for (const XMLElement* item = KySerialize::FindChild(e, "rempatrol"); item != nullptr;
         item = item->NextSiblingElement("rempatrol"))
    {
        tRemovedPatrol patrol;
        patrol.x = NodeMapXmlReadByte(item, "x", 0);
        patrol.y = NodeMapXmlReadByte(item, "y", 0);
        NodeMapXmlRead(item, "id", patrol.id);
        m_removedPatrols.push_back(patrol);
    }
    for (const XMLElement* item = KySerialize::FindChild(e, "progrulestate"); item != nullptr;
         item = item->NextSiblingElement("progrulestate"))
    {
        tProgRuleState state;
        // A rule state without an enabled child counts as enabled. The writer puts this child in
        // every entry, so the preset matters only for input that lacks it.
        state.enabled = true;
        NodeMapXmlRead(item, "percent", state.percent);
        NodeMapXmlRead(item, "enabled", state.enabled);
        state.activeX = NodeMapXmlReadByte(item, "activex", -1);
        state.activeY = NodeMapXmlReadByte(item, "activey", -1);
        m_progRuleStates.push_back(state);
    }
    count = 0;
    for (const XMLElement* item = KySerialize::FindChild(e, "recentobj"); item != nullptr && count < 4;
         item = item->NextSiblingElement("recentobj"), ++count)
        KySerialize::FromXML(item, m_recentObjectives[count]);

    // The slot moves on only when a flag is accepted, unlike the counts above. Skipped entries
    // therefore leave no gap, which matters because the writer stops at the first empty slot.
    int32_t slot = 0;
    for (const XMLElement* item = KySerialize::FindChild(e, "flagloc"); item != nullptr && slot < kFlagSlots;
         item = item->NextSiblingElement("flagloc"))
    {
        KyStringFixed<64> ownerText;
        int32_t user = 0, pos = 0;
        // The checks stop at the first one that fails, so an entry lacking several children logs
        // only the first. The entry is skipped and reading goes on with the next.
        if (!NodeMapXmlRequired(item, "owner", ownerText) || !NodeMapXmlRequired(item, "user", user) ||
            !NodeMapXmlRequired(item, "pos", pos))
            continue;
        tFlagLocation flag;
        KyStringFixed<0> bytes;
        KyEncodingUtils::Base64Decode(ownerText.CStr(), bytes);
        // Only an id of exactly 16 bytes is copied and marked valid. With any other length the
        // flag keeps its default owner but is still stored with its user and position.
        if (bytes.Length() == 16)
        {
            std::memcpy(flag.owner.m_data, bytes.CStr(), 16);
            flag.owner.m_valid = true;
        }
        // Limiting before narrowing keeps the sign right: a user of 200 becomes 127, where a plain
        // cast would give -56 and look like an empty slot. Anything below zero becomes -1.
        flag.user = static_cast<int8_t>(std::clamp(user, -1, 127));
        flag.pos = static_cast<uint8_t>(std::clamp(pos, 0, 255));
        // A negative user ends the list, as it does in the writer, and later entries are not read.
        if (flag.user < 0)
            break;
        m_flags[slot++] = flag;
    }
    return true;
}

bool KyGameUserNodeMapInfo::ReadPersistentStateXML(const XMLElement* profileElement, const char* name,
                                                   std::vector<tPersistentRuleState>& out)
{
    const XMLElement* element = KySerialize::FindChild(profileElement, name);
    // Without the named element the result is false and out keeps its old content. If the element
    // is there but holds no states, the result is true and out is empty.
    if (element == nullptr)
        return false;
    out.clear();
    const XMLElement* states = KySerialize::FindChild(element, "progstates");
    for (const XMLElement* item = KySerialize::FindChild(states, "progstate"); item != nullptr;
         item = item->NextSiblingElement("progstate"))
    {
        tPersistentRuleState state;
        NodeMapXmlRead(item, "enabled", state.enabled);
        NodeMapXmlRead(item, "percent", state.percent);
        out.push_back(state);
    }
    return true;
}

// Builds the named element, a progstates list inside it and one progstate per entry, the same path
// ReadPersistentStateXML follows. An empty vector still writes the outer two, so it reads back as
// present but empty. A failure at any depth removes the named element with everything in it.
bool KyGameUserNodeMapInfo::WritePersistentStateXML(XMLElement* profileElement, const char* name,
                                                    const std::vector<tPersistentRuleState>& states)
{
    return NodeMapXmlGroup(profileElement, name, [&](XMLElement* element) {
        return NodeMapXmlGroup(element, "progstates", [&](XMLElement* list) {
            for (const tPersistentRuleState& state : states)
            {
                if (!NodeMapXmlGroup(list, "progstate", [&](XMLElement* item) {
                        return KySerialize::ToXML(state.enabled, item, "enabled") &&
                               KySerialize::ToXML(state.percent, item, "percent");
                    }))
                    return false;
            }
            return true;
        });
    });
}
