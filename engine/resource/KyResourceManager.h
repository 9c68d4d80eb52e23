#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySingleton.h"
#include "engine/core/KyStringFixed.h"

// Resources by name hash. Placeholder: records the folders it was asked to
// scan; packages and loose files are read by the resource issue's manager.
class KyResourceManager : public KySingleton<KyResourceManager>
{
public:
    void ClearResources() { m_scannedFolders.clear(); }
    // flags bit 0: first pair of several.
    void ScanForResources(const char* folder, const char* root, uint32_t flags)
    {
        (void)root;
        (void)flags;
        m_scannedFolders.emplace_back(folder ? folder : "");
    }
    const std::vector<KyStringFixed<64>>& GetScannedFolders() const { return m_scannedFolders; }

private:
    std::vector<KyStringFixed<64>> m_scannedFolders;
};
