/*
 * Holds objective templates and named playlists in the order they were added and finds them by
 * linear search. AddTemplate compares id texts to refuse duplicates, while the public FindTemplate
 * overloads both match by hash. Lookups return pointers into the store, so clearing it ends their
 * validity.
 */
#include "game/data/KyGameObjectiveDataManager.h"

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/data/KyGameObjectiveTemplates.h"

KyGameObjectiveDataManager::KyGameObjectiveDataManager() = default;
KyGameObjectiveDataManager::~KyGameObjectiveDataManager() = default;

void KyGameObjectiveDataManager::ClearTemplates() { m_templates.clear(); }

bool KyGameObjectiveDataManager::AddTemplate(KyGameObjectiveTemplate* objectiveTemplate)
{
    if (objectiveTemplate == nullptr)
        return false;
    // Compares texts, not hashes, so distinct ids with an equal hash are both kept; FindTemplate
    // then answers the earlier one.
    if (FindTemplateByText(objectiveTemplate->GetId()) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameObjectiveDataManager::AddTemplate",
              "Failed to add template with unique id %s because there is already a template with that id.",
              objectiveTemplate->GetId());
        return false;
    }
    // Ownership passes only here, after both refusals.
    m_templates.emplace_back(objectiveTemplate);
    return true;
}

void KyGameObjectiveDataManager::AddPlaylist(const char* name, KyGameObjectiveDataTypes::KyObjectivePlaylist& playlist)
{
    // Leaves the caller's lists moved from. Growing the vector can relocate entries, so playlist
    // pointers obtained earlier may become invalid.
    m_playlists.push_back(PlaylistEntry{KyStringFixed<64>(name), std::move(playlist)});
}

const KyGameObjectiveTemplate* KyGameObjectiveDataManager::FindTemplateByText(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    const size_t length = std::strlen(id);
    for (const auto& held : m_templates)
    {
        const KyStringFixed<64>& heldId = held->GetParams().id;
        // Checking lengths first bounds memcmp: "boss" against "boss2" is 4 against 5 and stops
        // there.
        if (static_cast<size_t>(heldId.Length()) == length && std::memcmp(heldId.CStr(), id, length) == 0)
            return held.get();
    }
    return nullptr;
}

const KyGameObjectiveTemplate* KyGameObjectiveDataManager::FindTemplate(uint32_t idHash) const
{
    // The hash is computed anew for every entry: the store keeps no index.
    for (const auto& held : m_templates)
        if (KyHash::Compute(held->GetId()) == idHash)
            return held.get();
    return nullptr;
}

const KyGameObjectiveTemplate* KyGameObjectiveDataManager::FindTemplate(const char* id) const
{
    return id != nullptr ? FindTemplate(KyHash::Compute(id)) : nullptr;
}

const KyGameObjectiveDataTypes::KyObjectivePlaylist* KyGameObjectiveDataManager::FindPlaylist(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const PlaylistEntry& entry : m_playlists)
        if (std::strcmp(entry.name.CStr(), name) == 0)
            return &entry.playlist;
    return nullptr;
}

const char* KyGameObjectiveDataManager::GetTemplateId(uint32_t index) const
{
    return index < m_templates.size() ? m_templates[index]->GetId() : nullptr;
}

bool KyGameObjectiveDataManager::CollectKillBossAchievementIds(std::vector<uint32_t>& ids) const
{
    for (const auto& held : m_templates)
    {
        // The cast gives null for other template kinds, which are skipped.
        const auto* group = dynamic_cast<const KyKillEnemyGroupGameObjectiveTemplate*>(held.get());
        if (group == nullptr || group->killBossAchievementId.Length() == 0)
            continue;
        const uint32_t id = KyHash::Compute(group->killBossAchievementId.CStr());
        bool held_already = false;
        // The scan includes ids the caller already had: starting from {7}, hashes 7, 9, 9 leave
        // {7, 9}.
        for (uint32_t known : ids)
            held_already = held_already || known == id;
        if (!held_already)
            ids.push_back(id);
    }
    return true;
}
