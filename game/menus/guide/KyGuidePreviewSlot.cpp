/*
 * Pairs a preview item with a render delegate, so that the item is drawn at the place of a named
 * child clip. Create makes both, Update moves them along each frame, and the delegate calls back
 * into DrawPreview, which draws the model at the item's scale.
 */
#include "game/menus/guide/KyGuidePreviewSlot.h"

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"

KyGuidePreviewSlot::~KyGuidePreviewSlot()
{
    Release();
    m_preview = KySmartPointer<KyPlayerSetupEquipmentPreviewMenuItem>();
}

KyPlayerSetupEquipmentPreviewMenuItem* KyGuidePreviewSlot::Create()
{
    Release();
    m_preview = new KyPlayerSetupEquipmentPreviewMenuItem();
    m_delegate = std::make_unique<KyFlashRenderDelegate>();
    // The callback is registered with this slot's address, so the slot has to stay where it is
    // while the delegate lives.
    m_delegate->SetRenderCallback(this, &KyGuidePreviewSlot::DrawPreview);
    return m_preview.Get();
}

void KyGuidePreviewSlot::Release()
{
    if (KyPlayerSetupEquipmentPreviewMenuItem* preview = m_preview.Get())
    {
        // The item leaves its parent before it is destroyed, so the parent's child list doesn't
        // keep a destroyed node.
        if (KyDisplayNodeObject* parent = preview->GetParent())
            parent->RemoveChild(preview);
        preview->Destroy();
        m_preview = KySmartPointer<KyPlayerSetupEquipmentPreviewMenuItem>();
    }
    if (m_delegate)
        m_delegate->SetTarget(nullptr);
    m_delegate.reset();
}

void KyGuidePreviewSlot::Detach()
{
    if (m_delegate)
        m_delegate->SetTarget(nullptr);
}

void KyGuidePreviewSlot::Update(float dt, const char* placeholder, const KyMovieClipRef& clip)
{
    KyPlayerSetupEquipmentPreviewMenuItem* preview = m_preview.Get();
    if (preview == nullptr)
        return;
    preview->Tick(dt);
    preview->PlaceInClip(clip);
    const KyMovieClipRef place = clip.IsValid() ? clip.GetChild(placeholder) : KyMovieClipRef();
    // When the placeholder isn't found, the delegate keeps its previous target; Detach is what
    // clears it.
    if (m_delegate && place.IsValid())
        m_delegate->SetTarget(place.GetClip());
}

// The preview draws in the placeholder's own space, at the preview item's scale.
void KyGuidePreviewSlot::DrawPreview(void* self, KyRenderer* renderer, KyRenderContext* context,
                                     KyFlashRenderDelegate*)
{
    auto* slot = static_cast<KyGuidePreviewSlot*>(self);
    if (context == nullptr || slot->m_preview.Get() == nullptr)
        return;
    KyFlashMatrix scale = KyFlashMatrixOps::Identity();
    // Matrix scales are counted in kScaleUnit, so an item scale of 1.5 becomes 1.5 times that
    // unit.
    scale.m_scaleX = slot->m_preview->GetScale().x * KyFlashMatrix::kScaleUnit;
    scale.m_scaleY = slot->m_preview->GetScale().y * KyFlashMatrix::kScaleUnit;
    // A failed push returns before the pop, which keeps pushes and pops on the context paired.
    if (!KyFlashMatrixOps::Push(*context, scale, true))
        return;
    slot->m_preview->DrawModel(renderer, context);
    KyFlashMatrixOps::Pop(*context);
}
