#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector3.h"

class KyLayerManager;
class KyShieldBatteryArc;

// The lightning arc that lightning rods and robot enemies draw between two
// points: a row of clips of its asset from the source to the target (the
// same segmented drawing as a shield battery's arc), on the default screen
// layer, shown from Start until Hide. The segments are made at the first
// Start after the arc is attached to the display with an asset, enough for
// the arc's range (kDefaultLength without one), and released when the asset
// changes or the arc goes. Game thread only.
class KyLightningArc
{
public:
    // The longest arc drawn when the settings give no range.
    static constexpr float kDefaultLength = 16.0f;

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

    KyLightningArc();
    ~KyLightningArc();
    KyLightningArc(const KyLightningArc&) = delete;
    KyLightningArc& operator=(const KyLightningArc&) = delete;

    // Draws on the game's layers from now on (a null layer manager: the
    // game's own, when one exists at Start).
    void AttachToDisplay(KyLayerManager* layers = nullptr);
    // An empty name clears the asset; a new asset releases the segments.
    void SetAsset(const char* name);
    void Configure(const Settings& settings) { m_settings = settings; }
    // Shows the arc (when it has an asset), making its segments if needed.
    void Start();
    // Hides every segment.
    void Hide();
    // Places the segments from the source to the target at the depth while shown.
    void Update(float dt, int32_t depth, const Math::KyVector3& source, const Math::KyVector3& target);

    bool IsAttached() const { return m_attached; }
    bool IsVisible() const { return m_visible; }
    const KyStringFixed<64>& GetAsset() const { return m_asset; }
    const Settings& GetSettings() const { return m_settings; }
    uint32_t GetStartCount() const { return m_starts; }
    uint32_t GetUpdateCount() const { return m_updates; }
    int32_t GetDepth() const { return m_depth; }
    const Math::KyVector3& GetSource() const { return m_source; }
    const Math::KyVector3& GetTarget() const { return m_target; }
    // The segment drawing; null until the first Start that could make it.
    const KyShieldBatteryArc* GetDrawing() const { return m_drawing.get(); }

private:
    void Release();

    KyStringFixed<64> m_asset;
    Settings m_settings;
    Math::KyVector3 m_source;
    Math::KyVector3 m_target;
    std::unique_ptr<KyShieldBatteryArc> m_drawing;
    KyLayerManager* m_layers = nullptr;
    int32_t m_depth = 0;
    uint32_t m_starts = 0;
    uint32_t m_updates = 0;
    bool m_attached = false;
    bool m_visible = false;
};
