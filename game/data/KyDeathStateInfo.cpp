/*
 * Builds death state records from design files and keeps them as templates under the hash of their
 * id. The library reads a list file and parses each file it names into a new record; the record
 * reads triggers, groups and states, which refer to one another by name hash. Such a link may
 * point at an entry that is not there, so lookups test for it, and the derived gore-free lists are
 * rebuilt after each read. Callers get a copy of a template and can merge more entries into it
 * without changing the library's.
 */
#include "game/data/KyDeathStateInfo.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <tinyxml2.h>

#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadUtils.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
// The list file is registered under this fixed key, each template file under its own file name.
constexpr const char* kVerificationKey = "deathstateinfolibrary";

// The entry's name: a missing "name" is logged, an empty one dropped silently.
bool ReadName(const XMLElement* element, uint32_t& hash)
{
    KyStringFixed<64> name;
    if (!KySerialize::FromXML(element, "name", name))
        return false;
    hash = KyHash::Compute(name.CStr());
    return true;
}

// The name of a particle or gore entity: its own text, or its "name" child.
KyStringFixed<64> EffectName(const XMLElement* element)
{
    KyStringFixed<64> name;
    KySerialize::FromXML(element, name);
    // Read after the element's own text, so the child's name wins when both are present.
    if (const XMLElement* child = FindChild(element, "name"))
        KySerialize::FromXML(child, name);
    return name;
}

// Refills both lists in file order; no entry is dropped on account of its name.
void ReadEffects(const XMLElement* state, KyDeathStateInfo::tEffectInfo& effects)
{
    effects.particles.clear();
    KyDesignReadUtils::ForEachChild(state, "particle", [&](const XMLElement* item) {
        KyDeathStateInfo::tParticleInfo particle;
        particle.name = EffectName(item);
        ReadChild(item, "impactmult", particle.impactMult);
        ReadChild(item, "impactadd", particle.impactAdd);
        effects.particles.push_back(particle);
    });
    effects.goreEntities.clear();
    KyDesignReadUtils::ForEachChild(state, "goreentity", [&](const XMLElement* item) {
        KyDeathStateInfo::tGoreEntityInfo entity;
        entity.name = EffectName(item);
        ReadChild(item, "spawn", entity.spawn);
        effects.goreEntities.push_back(entity);
    });
}

// Fills a state over the defaults of its type. Only the name is required.
bool ReadState(const XMLElement* element, KyDeathStateInfo::tStateInfo& state)
{
    KyStringFixed<64> name;
    if (!KySerialize::FromXML(element, "name", name))
        return false;
    // The state's name doubles as its animation unless "anim" gives another: a state named "fall"
    // without "anim" gets the animation "fall".
    state.animation = name;
    ReadChild(element, "anim", state.animation);
    // Without this block both magnitudes stay at -1, the velocity multiplier at 0 and the impact
    // multiplier at 1.
    if (const XMLElement* push = FindChild(element, "animpush"))
    {
        ReadChild(push, "minmagnitude", state.minMagnitude);
        ReadChild(push, "maxmagnitude", state.maxMagnitude);
        ReadChild(push, "velocitymult", state.velocityMult);
        ReadChild(push, "impactmult", state.impactMult);
    }
    ReadChild(element, "gorerequired", state.goreRequired);
    ReadChild(element, "usetumble", state.useTumble);
    ReadChild(element, "fallafterdeath", state.fallAfterDeath);
    ReadChild(element, "facedamage", state.faceDamage);
    ReadChild(element, "deactivatestatuscolor", state.deactivateStatusColor);
    ReadChild(element, "canceljuggle", state.cancelJuggle);
    // Hashed only when the tag reads, so a state without one keeps 0xFFFFFFFF, which means no
    // trigger.
    KyStringFixed<64> chain;
    if (ReadChild(element, "chaindeathtrigger", chain))
        state.chainDeathTrigger = KyHash::Compute(chain.CStr());
    state.ParseRetainGun(element);
    ReadEffects(element, state.effects);
    return true;
}
}  // namespace

bool KyDeathStateInfo::tTriggerGroupItem::FromXML(const XMLElement* element)
{
    KyStringFixed<64> name;
    KySerialize::FromXML(element, name);
    if (const XMLElement* id = FindChild(element, "id"))
        KySerialize::FromXML(id, name);
    group = KyHash::Compute(name.CStr());
    // 0xFFFFFFFF also marks an item that has no group, so such a hash cannot serve as a link.
    // False makes the caller drop the item.
    if (group == 0xFFFFFFFFu)
    {
        KyLog(kLogError, g_logChannelDefault, "KyDeathStateInfo::tTriggerGroupItem::FromXML",
              "Failed to resolve id for death state trigger group '%s'", name.CStr());
        return false;
    }
    // Whole percent to a fraction: 35 gives 0.35, 250 is cut to 1 and -5 to 0. Without the tag the
    // 100 stands, a chance of 1.
    int32_t percent = 100;
    ReadChild(element, "chance", percent);
    chance = std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f);
    return true;
}

void KyDeathStateInfo::tStateInfo::ParseRetainGun(const XMLElement* state)
{
    const XMLElement* element = FindChild(state, "retaingun");
    if (element == nullptr)
        return;
    // Tried as a flag first; a word such as "tumble" is no flag and falls through to the
    // comparisons below.
    bool flag = false;
    if (KySerialize::FromXML(element, flag))
    {
        retainGun = flag ? kRetainGunAlways : kRetainGunDrop;
        return;
    }
    // An element without text keeps the present setting, as does a word that matches none of the
    // three.
    const char* text = element->GetText();
    if (text == nullptr || *text == '\0')
        return;
    if (std::strcmp(text, "tumble") == 0)
        retainGun = kRetainGunTumble;
    else if (std::strcmp(text, "always") == 0)
        retainGun = kRetainGunAlways;
    else if (std::strcmp(text, "drop") == 0)
        retainGun = kRetainGunDrop;
    else
        KyLog(kLogError, g_logChannelDefault, "KyDeathStateInfo::tStateInfo::ParseRetainGun",
              "Failed to resolve 'retaingun' value '%s'", text);
}

bool KyDeathStateInfo::FromXML(const XMLElement* element)
{
    if (const XMLElement* triggers = FindChild(element, "triggers"))
    {
        // Each section is gathered first and merged afterwards in file order, so of two entries
        // with the same name the last one stays, whole and not combined item by item.
        std::vector<std::pair<uint32_t, std::vector<tTriggerGroupItem>>> read;
        KyDesignReadUtils::ForEachChild(triggers, "trigger", [&](const XMLElement* trigger) {
            uint32_t hash = 0;
            if (!ReadName(trigger, hash))
                return;
            // Items that fail are left out, but the trigger is stored even with an empty list,
            // which then replaces an earlier list under that name.
            std::vector<tTriggerGroupItem> items;
            KyDesignReadUtils::ForEachChild(trigger, "group", [&](const XMLElement* group) {
                tTriggerGroupItem item;
                if (item.FromXML(group))
                    items.push_back(item);
            });
            read.emplace_back(hash, std::move(items));
        });
        for (auto& [hash, items] : read)
            m_triggers[hash] = std::move(items);
    }
    if (const XMLElement* groups = FindChild(element, "groups"))
    {
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> read;
        KyDesignReadUtils::ForEachChild(groups, "group", [&](const XMLElement* group) {
            uint32_t hash = 0;
            if (!ReadName(group, hash))
                return;
            // State hashes are kept without checking that the states exist: the states are read
            // further down, or may come with a later merge.
            std::vector<uint32_t> states;
            KyDesignReadUtils::ForEachChild(group, "state", [&](const XMLElement* state) {
                KyStringFixed<64> name;
                if (KySerialize::FromXML(state, name))
                    states.push_back(KyHash::Compute(name.CStr()));
            });
            read.emplace_back(hash, std::move(states));
        });
        for (auto& [hash, states] : read)
        {
            // This may be a group that is already held, whose derived list still belongs to its
            // old states.
            tGroupInfo& group = m_groups[hash];
            group.states = std::move(states);
            group.goreFreeStates.clear();
        }
    }
    if (const XMLElement* states = FindChild(element, "states"))
    {
        std::vector<std::pair<uint32_t, tStateInfo>> read;
        KyDesignReadUtils::ForEachChild(states, "state", [&](const XMLElement* stateElement) {
            uint32_t hash = 0;
            if (!ReadName(stateElement, hash))
                return;
            // ReadName has accepted the same name already, so the result of ReadState tells
            // nothing new here.
            tStateInfo state;
            ReadState(stateElement, state);
            read.emplace_back(hash, std::move(state));
        });
        for (auto& [hash, state] : read)
            m_states[hash] = std::move(state);
    }
    // Has to follow all three sections: a replaced state can change the lists of groups that this
    // element does not mention.
    UpdateGoreFreeLists();
    return true;
}

// Runs in two passes, because the trigger items are judged by the group lists that the first pass
// builds. Call it again after any change to the three maps, or the derived values no longer fit
// them.
void KyDeathStateInfo::UpdateGoreFreeLists()
{
    for (auto& [hash, group] : m_groups)
    {
        group.goreFreeStates.clear();
        for (uint32_t state : group.states)
        {
            // Take a group of states A, B and C where A requires gore, B does not and C is not in
            // the record: its list becomes just B.
            auto it = m_states.find(state);
            if (it != m_states.end() && !it->second.goreRequired)
                group.goreFreeStates.push_back(state);
        }
    }
    for (auto& [hash, items] : m_triggers)
    {
        for (tTriggerGroupItem& item : items)
        {
            auto it = m_groups.find(item.group);
            // True for a group left with only A, whose list is empty; false for a group with B in
            // its list, and false as well when the group does not exist.
            item.noGoreFreeState = it != m_groups.end() && it->second.goreFreeStates.empty();
        }
    }
}

void KyDeathStateInfoLibrary::Load(const char* path, KyResourceManager* resources)
{
    constexpr const char* kFunction = "KyDeathStateInfoLibrary::Load";
    // The old registration and templates go before the file is opened, so a failed load leaves an
    // empty library and nothing stale under the key.
    KyEngineVerifyLoadData::Unregister(kVerificationKey);
    m_templates.clear();
    tinyxml2::XMLDocument document;
    const XMLElement* root = KyDesignFile::LoadSection(resources, this, path, document, kFunction, "deathinfolibrary");
    if (root == nullptr)
        return;
    KyEngineVerifyLoadData::RegisterXML(kVerificationKey, document);
    std::vector<KyStringFixed<64>> files;
    KyDesignReadUtils::ForEachChild(root, "file", [&](const XMLElement* file) {
        KyStringFixed<64> name;
        if (KySerialize::FromXML(file, name))
            files.push_back(name);
    });
    for (const KyStringFixed<64>& file : files)
        ParseTemplate(file.CStr(), resources);
}

void KyDeathStateInfoLibrary::ParseTemplate(const char* fileName, KyResourceManager* resources)
{
    constexpr const char* kFunction = "KyDeathStateInfoLibrary::ParseTemplate";
    if (fileName == nullptr || resources == nullptr)
        return;
    // Withdrawn up front, so a file that fails to load or parse, or lacks its root element, ends
    // up unregistered. Registration comes before the id is read: a file without an id is
    // registered but yields no template.
    KyEngineVerifyLoadData::Unregister(fileName);
    const KyStringFixed<64> path = KyGamePathUtils::GetGlobalPath(fileName);
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result result = KyDesignFile::Load(*resources, path.CStr(), document);
    if (result != KyDesignFile::Result::kOk)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              result == KyDesignFile::Result::kLoadFailed ? "Failed to load file '%s'" : "failed to parse file '%s'",
              fileName);
        return;
    }
    const XMLElement* root = document.FirstChildElement("deathinfo");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to find 'deathinfo' section");
        return;
    }
    KyEngineVerifyLoadData::RegisterXML(fileName, document);
    KyStringFixed<64> id;
    if (!ReadChild(root, "id", id))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed '%s' is missing id tag", fileName);
        return;
    }
    // Starts empty, so nothing of an earlier template with this id is merged in.
    KyDeathStateInfo info;
    info.FromXML(root);
    m_templates[KyHash::Compute(id.CStr())] = std::move(info);
}

bool KyDeathStateInfoLibrary::PopulateDeathStateInfo(const char* name, KyDeathStateInfo& info) const
{
    const uint32_t hash = KyHash::Compute(name);
    if (hash == 0xFFFFFFFFu)
        return false;
    auto it = m_templates.find(hash);
    if (it == m_templates.end())
        return false;
    // The caller may pass the stored template itself; it then already holds the right contents and
    // the copy is skipped.
    if (&it->second != &info)
        info = it->second;
    return true;
}
