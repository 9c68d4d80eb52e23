#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"

// One drop entry of a template: how far apart its items lie and the chance
// (percent) of each further item.
struct KyDropTemplateEntry
{
    float spacing = 0.0f;
    std::vector<float> chances;
};

struct KyDropTemplate
{
    KyStringFixed<64> name;
    std::vector<KyDropTemplateEntry> entries;
};

// The drop templates by name hash. Holds what is added to it; the design
// file that fills it comes with the loot data.
class KyDropTemplateLibrary
{
public:
    // False for a name already held (the first stays).
    bool Add(const KyDropTemplate& dropTemplate)
    {
        if (Find(KyHash::Compute(dropTemplate.name.CStr())) != nullptr)
            return false;
        m_templates.push_back(dropTemplate);
        return true;
    }
    const KyDropTemplate* Find(uint32_t nameHash) const
    {
        for (const KyDropTemplate& t : m_templates)
            if (KyHash::Compute(t.name.CStr()) == nameHash)
                return &t;
        return nullptr;
    }

private:
    std::vector<KyDropTemplate> m_templates;
};
