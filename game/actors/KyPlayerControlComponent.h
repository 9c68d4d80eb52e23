#pragma once

#include <cstdint>

#include "engine/entity/KyPlaceholderComponent.h"

// The component that turns a player's input into control messages.
// Placeholder with the player index it serves (-1 until known); the input
// handling comes with the player character issue.
class KyPlayerControlComponent : public KyPlaceholderComponent
{
public:
    static constexpr const char* kTypeName = "playercontrol";
    explicit KyPlayerControlComponent(int32_t priority = 0) : KyPlaceholderComponent(priority) {}
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t GetPlayerIndex() const { return m_playerIndex; }
    void SetPlayerIndex(int32_t playerIndex) { m_playerIndex = playerIndex; }

private:
    int32_t m_playerIndex = -1;
};
