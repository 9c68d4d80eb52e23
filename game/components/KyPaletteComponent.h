#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/entity/KyComponentBase.h"
#include "game/online/KyInformPaletteMessage.h"

class KyVxaPaletteLibrary;

// Recolours everything its entity draws ("palette"): up to four palettes, one
// per palette group, pushed onto the render context around the entity. It
// picks its palette at start-up (named, or a random one of its group), takes
// changes by message, announces them with "InformPalette" and carries them in
// the entity snapshot.
class KyPaletteComponent : public KyComponentBase
{
public:
    // Every shot has one: the memory of the last ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KyPaletteComponent, 2048)

    static constexpr const char* kTypeName = "palette";
    static constexpr uint32_t kMaxPalettes = 4;

    explicit KyPaletteComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields, group and palette names; the palettes in use are chosen
    // again by the copy.
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    // Does nothing on "PostTick".
    bool ReceivesPostTick() const override { return false; }
    void PreRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostRender(KyRenderer* renderer, KyRenderContext* context) override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    // Refuses (logged, nothing changed) a count above four or a cut stream.
    bool FromSnapshot(KyInputStream& stream) override;

    // The start-up choice; nothing when palettes are in use or no group is named.
    void ApplyPalette();
    // Replaces the palette of the handle's group or adds it (at most four
    // groups); a palette hash of 0 is ignored. Every other call announces.
    void SetPalette(const KyPaletteHandle& handle);

    const KyStringFixed<64>& GetPaletteGroupName() const { return m_groupName; }
    void SetPaletteGroupName(const char* name) { m_groupName = name; }
    const KyStringFixed<64>& GetPaletteName() const { return m_paletteName; }
    void SetPaletteName(const char* name) { m_paletteName = name; }
    uint32_t GetPaletteCount() const { return m_count; }
    const KyPaletteHandle& GetPaletteAt(uint32_t index) const { return m_palettes[index]; }

    // The library palettes are checked against (the game's, once loaded).
    static void SetPaletteLibrary(const KyVxaPaletteLibrary* library);
    static const KyVxaPaletteLibrary* GetPaletteLibrary();
    // Whether the library holds the palette of that group; false without a library.
    static bool HasPalette(const char* groupName, const char* paletteName);
    // The name hashes of the group's palettes in library order; false
    // without a library or such a group.
    static bool GetGroupPaletteHashes(uint32_t groupHash, std::vector<uint32_t>& out);

private:
    KyStringFixed<64> m_groupName;
    KyStringFixed<64> m_paletteName;
    uint32_t m_count = 0;
    KyPaletteHandle m_palettes[kMaxPalettes];
};

// Palette helpers for other entities.
namespace KyPaletteUtils
{
// Sends "SetPaletteByName" with the name to the entity at once; nothing for an
// invalid handle or without an entity manager.
void SetPaletteByName(const KyEntityHandle& entity, const KyStringFixed<64>& paletteName);
}  // namespace KyPaletteUtils
