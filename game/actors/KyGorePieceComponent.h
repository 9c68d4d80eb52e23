#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/online/KyInformPaletteMessage.h"

// Drives one flying piece of a character that was blown apart ("gorepiece"):
// a small local entity that the death state creates per piece and configures
// from the dead character. It launches and spins the piece, lets its nested
// "guy" animation play once and removes the piece when its lifetime is over.
class KyGorePieceComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "gorepiece";

    // What the dead character hands to each of its pieces.
    struct SpawnInfo
    {
        std::vector<KyEquipmentDisplayData> equipment;
        std::vector<KyPaletteHandle> palettes;
        Math::KyVector2 scale{1.0f, 1.0f};
        Math::KyVector2 velocity;
    };

    explicit KyGorePieceComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Copies the base fields and the configuration (not the countdown).
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    // Stops the "guy" clip at its last frame and counts the lifetime down.
    void Tick(float dt) override;
    // "PostTick": removes an expired piece unless the game is paused.
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Facing, look, launch velocity, spin, angle and offset of a new piece.
    void Configure(const SpawnInfo& info);

    bool IsExpired() const { return m_expired; }
    float GetTimeLeft() const { return m_timeLeft; }
    float GetLifetime() const { return m_lifetime; }
    bool HasRandomFacing() const { return m_randomFacing; }
    const KyRandomRange& GetRotation() const { return m_rotation; }

private:
    KyRandomRange m_offsetX;
    KyRandomRange m_offsetY;
    Math::KyVector2 m_parentSpeed;
    KyRandomRange m_velocityX;
    KyRandomRange m_velocityY;
    KyRandomRange m_rotation;
    KyRandomRange m_rotateSpeed;
    float m_lifetime = 0.0f;
    bool m_randomFacing = false;
    float m_timeLeft = 0.0f;
    bool m_expired = false;
};
