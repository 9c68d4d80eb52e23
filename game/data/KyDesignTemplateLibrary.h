#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "engine/core/KyHash.h"

// Templates by the KyHash of their id, stored by value, the first of an id
// winning; the layout the weather, hazard and destructible libraries share.
// Filled on the loader thread while the loading flag is set; read on the
// game thread afterwards; no lock.
template <typename Template>
class KyDesignTemplateLibrary
{
public:
    KyDesignTemplateLibrary() = default;
    ~KyDesignTemplateLibrary() { SetLoading(true); }

    // False, library unchanged, for an empty id or an id already held.
    bool AddTemplate(const Template& entry)
    {
        const uint32_t hash = KyHash::Compute(entry.id.CStr());
        if (hash == KyHash::kInvalid)
            return false;
        return m_templates.emplace(hash, entry).second;
    }
    void Clear() { m_templates.clear(); }
    // Previous flag.
    bool SetLoading(bool loading) { return m_loading.exchange(loading ? 1 : 0) != 0; }
    bool IsLoading() const { return m_loading.load() != 0; }
    const std::map<uint32_t, Template>& GetTemplates() const { return m_templates; }

protected:
    // Null for an empty or unknown id; valid until the library is emptied.
    const Template* Find(const char* id) const
    {
        const uint32_t hash = KyHash::Compute(id);
        if (hash == KyHash::kInvalid)
            return nullptr;
        auto it = m_templates.find(hash);
        return it != m_templates.end() ? &it->second : nullptr;
    }

private:
    std::map<uint32_t, Template> m_templates;
    std::atomic<uint8_t> m_loading{1};
};
