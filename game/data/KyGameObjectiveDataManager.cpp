#include "game/data/KyGameObjectiveDataManager.h"

#include <cstring>

#include "engine/core/KyLog.h"
#include "game/data/KyGameObjectiveTemplates.h"

KyGameObjectiveDataManager::KyGameObjectiveDataManager() = default;
KyGameObjectiveDataManager::~KyGameObjectiveDataManager() = default;

void KyGameObjectiveDataManager::Clear() { m_templates.clear(); }

bool KyGameObjectiveDataManager::AddTemplate(KyGameObjectiveTemplate* objectiveTemplate)
{
    if (objectiveTemplate == nullptr)
        return false;
    if (FindTemplate(objectiveTemplate->GetId()) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameObjectiveDataManager::AddTemplate",
              "Failed to add template with unique id %s because there is already a template with that id.",
              objectiveTemplate->GetId());
        return false;
    }
    m_templates.emplace_back(objectiveTemplate);
    return true;
}

void KyGameObjectiveDataManager::AddPlaylist(const char* name, KyGameObjectiveDataTypes::KyObjectivePlaylist& playlist)
{
    m_playlists.push_back(PlaylistEntry{KyStringFixed<64>(name), std::move(playlist)});
}

const KyGameObjectiveTemplate* KyGameObjectiveDataManager::FindTemplate(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    const size_t length = std::strlen(id);
    for (const auto& held : m_templates)
    {
        const KyStringFixed<64>& heldId = held->GetParams().id;
        if (static_cast<size_t>(heldId.Length()) == length && std::memcmp(heldId.CStr(), id, length) == 0)
            return held.get();
    }
    return nullptr;
}
