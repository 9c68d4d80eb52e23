#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// One visual of a decal for one surface material.
struct KyDecalMaterial
{
    static constexpr uint8_t kFlagMask = 0x01;
    static constexpr uint8_t kFlagMovieClipDecal = 0x02;
    static constexpr uint8_t kFlagApplyTint = 0x04;

    uint32_t material = 0xFFFFFFFFu;
    KyStringFixed<64> clip;
    int32_t depthOffset = 0;
    uint8_t flags = kFlagMask | kFlagApplyTint;
};

// An image placed on level surfaces of one receiver kind, with a cool-down.
struct KyDecalTemplate
{
    KyStringFixed<64> id;
    KyStringFixed<64> receiverType;
    float coolDown = 0.0f;
    std::vector<KyDecalMaterial> materials;
};

// The decal templates in the order added, walked by index. Filled at
// start-up; read-only afterwards. No lock.
class KyDecalLibrary
{
public:
    ~KyDecalLibrary() { m_loading.store(1); }

    // Refuses (logged) a template whose id hash is already present.
    void AddTemplate(const KyDecalTemplate& decal);
    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size()); }
    // Null (or the invalid hash) when the index is not below the count.
    const KyDecalTemplate* GetTemplate(uint32_t index) const;
    uint32_t GetTemplateId(uint32_t index) const;

    void SetLoading(bool loading) { m_loading.store(loading ? 1 : 0); }
    bool IsLoading() const { return m_loading.load() != 0; }

private:
    struct Entry
    {
        uint32_t id;
        KyDecalTemplate decal;
    };
    std::vector<Entry> m_entries;
    std::atomic<uint8_t> m_loading{1};
};

// Reads "design\global\decals.xml" into the decal library (not emptied first).
// The file takes no part in the design data hash.
namespace KyDecalLibrarySerializer
{
void Load(const char* path, KyResourceManager* resources, KyDecalLibrary* library);
}

namespace KySerialize
{
// False without an id or receiver type, or when materials are listed and none reads.
bool FromXML(const tinyxml2::XMLElement* element, KyDecalTemplate& decal);
// False without a clip.
bool FromXML(const tinyxml2::XMLElement* element, KyDecalMaterial& material);
}  // namespace KySerialize
