#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"

// The lightning arc that lightning rods and robot enemies draw between two
// points. It keeps its asset, settings and the points of its last update;
// it does not create or draw the arc's clips yet.
class KyLightningArc
{
public:
    struct Settings
    {
        float delayIncrement = 0.0f;
        float sourceDelay = 0.0f;
        float lifetime = 0.0f;
        float range = 0.0f;
        float minAngle = 0.0f;
        float maxAngle = 0.0f;
        float pushOffset = 0.0f;
        float minScale = 0.0f;
        uint32_t numPerSpawn = 0;
    };

    void AttachToDisplay() { m_attached = true; }
    // An empty name clears the asset.
    void SetAsset(const char* name) { m_asset = name != nullptr ? name : ""; }
    void Configure(const Settings& settings) { m_settings = settings; }
    void Start()
    {
        m_visible = !m_asset.IsEmpty();
        ++m_starts;
    }
    void Hide() { m_visible = false; }
    void Update(float, int32_t depth, const Math::KyVector3& source, const Math::KyVector3& target)
    {
        m_depth = depth;
        m_source = source;
        m_target = target;
        ++m_updates;
    }

    bool IsAttached() const { return m_attached; }
    bool IsVisible() const { return m_visible; }
    const KyStringFixed<64>& GetAsset() const { return m_asset; }
    const Settings& GetSettings() const { return m_settings; }
    uint32_t GetStartCount() const { return m_starts; }
    uint32_t GetUpdateCount() const { return m_updates; }
    int32_t GetDepth() const { return m_depth; }
    const Math::KyVector3& GetSource() const { return m_source; }
    const Math::KyVector3& GetTarget() const { return m_target; }

private:
    KyStringFixed<64> m_asset;
    Settings m_settings;
    Math::KyVector3 m_source;
    Math::KyVector3 m_target;
    int32_t m_depth = 0;
    uint32_t m_starts = 0;
    uint32_t m_updates = 0;
    bool m_attached = false;
    bool m_visible = false;
};
