#pragma once

// The component steps an enemy's body or AI overrides besides its type
// declarations.
#define KY_ENEMY_COMPONENT_OVERRIDES                                  \
    bool ReadXml(const tinyxml2::XMLElement* element) override; \
    void Tick(float dt) override;                               \
    int32_t HandleMessage(KyEntityMessage& message) override;   \
    void RemoveEntity() override;                               \
    void PostInitialize() override;
