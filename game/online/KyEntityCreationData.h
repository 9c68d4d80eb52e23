/*
 * Describes how a replicated entity was created as a method number plus one matching payload held
 * in a variant. A caller builds the record with a method, then takes the payload through the
 * getter of that type and fills or reads it in place; a getter of another type returns null. The
 * player, enemy and generic payloads are plain values with fixed-size strings, and the generic one
 * also owns the bytes of its component snapshot.
 */
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "engine/core/KyStringFixed.h"

// How a replicated entity was created, and what the other machines need to
// build the same entity.
enum eKyEntityCreationMethod : uint32_t
{
    kCreationPlayerCharacter = 0,
    kCreationEnemyCharacter = 1,
    kCreationGlobalEntity = 2,
    kCreationGenericEntity = 3,
};

struct KyPlayerCharacterCreationData
{
    KyStringFixed<64> characterName;
    float positionX = 0.0f;
    float positionY = 0.0f;
    int32_t playerIndex = 0;
    int32_t depth = 0;
    uint32_t entryAnimation = 0;
    uint8_t entryFlag = 0;

    // The state before a received message is decoded.
    void Reset();
};

struct KyEnemyCharacterCreationData
{
    static constexpr uint8_t kMaxBuffs = 6;
    static constexpr uint8_t kMaxStatModifiers = 16;

    struct StatModifier
    {
        uint32_t id = 0xFFFFFFFFu;
        float value = 0.0f;
    };

    KyStringFixed<64> characterName;
    KyStringFixed<64> aiBrainName;
    KyStringFixed<64> gunId;
    KyStringFixed<64> paletteName;
    KyStringFixed<64> enemyDefinitionName;
    float positionX = 0.0f;
    float positionY = 0.0f;
    int32_t vehicleNetworkId = 0;
    uint32_t spawnValue1 = 0;
    uint32_t spawnSeed = 0;
    uint32_t spawnValue2 = 0;
    uint32_t headFrame = 0;
    uint32_t shoulderFrame = 0;
    uint32_t backpackFrame = 0;
    float despawnDistance = 0.0f;
    float itemCarrierValue = 0.0f;
    float spawnScalar = 0.0f;
    uint8_t objectiveTarget = 0;
    uint8_t latePalette = 0;
    uint8_t spawnFlag1 = 0;
    uint8_t itemCarrierFull = 0;
    uint8_t spawnFlag2 = 0;
    uint8_t spawnFlag3 = 0;
    uint8_t spawnedOnScreen = 0;
    uint8_t buffCount = 0;
    KyStringFixed<64> buffNames[kMaxBuffs];
    uint8_t statModifierCount = 0;
    StatModifier statModifiers[kMaxStatModifiers];

    void Reset();
};

struct KyGenericEntityCreationData
{
    // The layer sits in the low three bits and the ephemeral mark in the fourth, so one byte
    // carries both and either setter leaves the other's bits alone.
    static constexpr uint8_t kLayerMask = 0x07;
    static constexpr uint8_t kEphemeral = 0x08;
    // The most bytes a component creation snapshot may hold (its length is one byte).
    static constexpr uint32_t kMaxSnapshotSize = 255;

    KyStringFixed<64> templateName;
    float positionX = 0.0f;
    float positionY = 0.0f;
    int32_t depth = 0;
    uint8_t flags = 0;
    // The component creation snapshot; its size is the snapshot length.
    std::vector<uint8_t> snapshot;

    int32_t GetLayerIndex() const { return flags & kLayerMask; }
    bool IsEphemeral() const { return (flags & kEphemeral) != 0; }
    // Only the low three bits of the layer are kept. With flags 0x08, layer 5 gives 0x0D and layer
    // 9 gives 0x09, the same as layer 1.
    void SetLayerIndex(int32_t layer) { flags = static_cast<uint8_t>((flags & ~kLayerMask) | (layer & kLayerMask)); }
    void SetEphemeral(bool on) { flags = static_cast<uint8_t>(on ? (flags | kEphemeral) : (flags & ~kEphemeral)); }
    // Holds only for snapshots within kMaxSnapshotSize: the cast drops the higher bits, so 256
    // bytes would be reported as 0.
    uint8_t GetSnapshotLength() const { return static_cast<uint8_t>(snapshot.size()); }
    void Reset() { *this = KyGenericEntityCreationData(); }
};

// The tagged record of a replicated creation. Copies are deep.
class KyEntityCreationData
{
public:
    explicit KyEntityCreationData(uint32_t method);

    uint32_t GetMethod() const { return m_method; }
    // The pointer leads into this record, so it must not be kept past the record's life or an
    // assignment to it.
    KyPlayerCharacterCreationData* GetPlayer() { return std::get_if<KyPlayerCharacterCreationData>(&m_payload); }
    const KyPlayerCharacterCreationData* GetPlayer() const
    {
        return std::get_if<KyPlayerCharacterCreationData>(&m_payload);
    }
    KyEnemyCharacterCreationData* GetEnemy() { return std::get_if<KyEnemyCharacterCreationData>(&m_payload); }
    KyGenericEntityCreationData* GetGeneric() { return std::get_if<KyGenericEntityCreationData>(&m_payload); }
    const KyGenericEntityCreationData* GetGeneric() const
    {
        return std::get_if<KyGenericEntityCreationData>(&m_payload);
    }
    // The name hash of a global entity (method 2).
    uint32_t* GetGlobalNameHash() { return std::get_if<uint32_t>(&m_payload); }

private:
    uint32_t m_method;
    // The monostate comes first so that the variant starts without a payload until the constructor
    // picks one. The getters test the held type, not m_method.
    std::variant<std::monostate, KyPlayerCharacterCreationData, KyEnemyCharacterCreationData, uint32_t,
                 KyGenericEntityCreationData>
        m_payload;
};
