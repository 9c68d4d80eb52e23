#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "game/profile/KyLootManager_local.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KyGameDesignData.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupEquipmentPreviewMenuItem, KyMenuItem::GetStaticType())

namespace
{
// A hat is shown on a head, a palette on its swatch (the guide's clips).
constexpr const char* kHatModel = "duvev.head0.clip";
constexpr const char* kHatChild = "duvev.hat0";
constexpr const char* kPaletteModel = "palette.icon.claimed";

const KyArmoryLibrary* PreviewArmory()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}
}  // namespace

KyPlayerSetupEquipmentPreviewMenuItem::KyPlayerSetupEquipmentPreviewMenuItem()
{
    SetItemFlag(kItemFocusable, false);
}

KyPlayerSetupEquipmentPreviewMenuItem::~KyPlayerSetupEquipmentPreviewMenuItem() { m_model.Release(); }

void KyPlayerSetupEquipmentPreviewMenuItem::MakeModel(const char* clip, uint16_t frame)
{
    if (clip == nullptr || clip[0] == '\0' || !KyMovieClipHandle::IsExportedClip(clip))
        return;
    KyMovieClipHandle::NewMovieClip(m_model, clip);
    if (KyMovieClipObject* model = m_model.Get())
    {
        m_modelName = clip;
        model->GotoAndStop(std::max<uint16_t>(frame, 1), true);
    }
}

void KyPlayerSetupEquipmentPreviewMenuItem::SetItem(const KyInventoryItem& item)
{
    Clear();
    m_item = item;
    const KyArmoryLibrary* armory = PreviewArmory();
    if (const KyHatItemData* hat = item.AsHat())
    {
        KyHatData data;
        if (armory != nullptr && armory->GetHatData(hat->hatId, data))
        {
            MakeModel(kHatModel, 1);
            if (KyMovieClipObject* model = m_model.Get())
                model->GetChildByName(kHatChild).GotoFrame(uint16_t(std::max<uint32_t>(data.frame, 1)), true);
        }
    }
    else if (const KyGunItemData* gun = item.AsGun())
    {
        if (const KyGunData* data = KyArmoryUtils::FindDesignGun(gun->name.CStr()))
            MakeModel(data->weapondisplay.clip.CStr(), uint16_t(data->weapondisplay.frame));
    }
    else if (const KyPaletteItemData* palette = item.AsPalette())
    {
        KyPaletteData data;
        if (armory != nullptr && armory->GetPaletteData(palette->name, data))
        {
            MakeModel(kPaletteModel, 1);
            m_group = KyHash::Compute(data.group.CStr());
            m_palette = KyHash::Compute(data.palette.CStr());
        }
    }
}

void KyPlayerSetupEquipmentPreviewMenuItem::Clear()
{
    m_item.Reset();
    m_model.Release();
    m_modelName = "";
    m_group = m_contextGroup;
    m_palette = m_contextPalette;
}

void KyPlayerSetupEquipmentPreviewMenuItem::Reset()
{
    m_contextGroup = 0;
    m_contextPalette = 0;
    Clear();
}

void KyPlayerSetupEquipmentPreviewMenuItem::SetContext(uint32_t group, uint32_t palette)
{
    m_contextGroup = group;
    m_contextPalette = palette;
    if (m_item.GetKind() != KyInventoryItem::kPalette)
    {
        m_group = group;
        m_palette = palette;
    }
}

void KyPlayerSetupEquipmentPreviewMenuItem::DrawModel(KyRenderer* renderer, KyRenderContext* context)
{
    KyMovieClipObject* model = m_model.Get();
    if (model == nullptr || context == nullptr || !IsVisible())
        return;
    // Pop only what was pushed: a full palette stack refuses the push.
    const uint32_t before = context->GetPaletteCount();
    if (m_palette != 0)
        context->PushPalette(m_group, m_palette);
    const bool pushed = context->GetPaletteCount() > before;
    model->DrawClipInPlace(renderer, context);
    if (pushed)
        context->PopPalette();
}

void KyPlayerSetupEquipmentPreviewMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (KyMovieClipObject* model = m_model.Get())
        model->Tick(dt);
}

void KyPlayerSetupEquipmentPreviewMenuItem::Destroy()
{
    m_model.Release();
    m_target = KyMovieClipRef();
    KyMenuItem::Destroy();
}
