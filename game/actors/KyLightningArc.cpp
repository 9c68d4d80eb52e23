/*
 * Keeps the visibility and the last end points of an arc and leaves the drawing to a
 * KyShieldBatteryArc that it owns. Start makes that object once an asset, the attachment and a
 * layer manager are all there; Update and Hide draw through it, and without it they just record
 * their values. A changed asset or the destructor releases it.
 */
#include "game/actors/KyLightningArc.h"

#include "engine/entity/messages/KyShieldBatteryMessage.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyShieldBatteryArc.h"

KyLightningArc::KyLightningArc() = default;

KyLightningArc::~KyLightningArc() { Release(); }

void KyLightningArc::AttachToDisplay(KyLayerManager* layers)
{
    m_attached = true;
    m_layers = layers;
}

void KyLightningArc::SetAsset(const char* name)
{
    const char* text = name != nullptr ? name : "";
    if (m_asset == KyStringFixed<64>(text))
        return;
    Release();
    m_asset = text;
    if (m_asset.IsEmpty())
        m_visible = false;
}

void KyLightningArc::Start()
{
    m_visible = !m_asset.IsEmpty();
    ++m_starts;
    // An existing drawing is kept, and its length was fixed when it was made. A new range from
    // Configure therefore shows only after the asset has changed and Start has run again.
    if (!m_visible || !m_attached || m_drawing != nullptr)
        return;
    KyLayerManager* layers = m_layers != nullptr ? m_layers : KyGameServices::Get().m_layerManager;
    if (layers == nullptr)
        return;
    KyShieldBatteryArcData data;
    data.asset = m_asset;
    data.maxLength = m_settings.range > 0.0f ? m_settings.range : kDefaultLength;
    m_drawing = std::make_unique<KyShieldBatteryArc>();
    m_drawing->Setup(data, layers);
}

void KyLightningArc::Hide()
{
    m_visible = false;
    // An arc of no length leaves every segment hidden.
    if (m_drawing != nullptr)
        m_drawing->Draw(Math::KyVector2(m_source.x, m_source.y), Math::KyVector2(m_source.x, m_source.y), m_depth);
}

void KyLightningArc::Update(float, int32_t depth, const Math::KyVector3& source, const Math::KyVector3& target)
{
    m_depth = depth;
    m_source = source;
    m_target = target;
    ++m_updates;
    if (m_visible && m_drawing != nullptr)
        m_drawing->Draw(Math::KyVector2(source.x, source.y), Math::KyVector2(target.x, target.y), depth);
}

void KyLightningArc::Release()
{
    if (m_drawing != nullptr)
        m_drawing->Release();
    m_drawing.reset();
}
