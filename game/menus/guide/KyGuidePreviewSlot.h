#pragma once

#include <memory>

#include "engine/core/KySmartPointer.h"

class KyFlashRenderDelegate;
class KyMovieClipRef;
class KyPlayerSetupEquipmentPreviewMenuItem;
class KyRenderContext;
class KyRenderer;

// One equipment preview of the guide drawn inside a placeholder clip: the
// preview item and the render delegate that draws it where the placeholder
// stands. Game thread only.
class KyGuidePreviewSlot
{
public:
    KyGuidePreviewSlot() = default;
    ~KyGuidePreviewSlot();
    KyGuidePreviewSlot(const KyGuidePreviewSlot&) = delete;
    KyGuidePreviewSlot& operator=(const KyGuidePreviewSlot&) = delete;

    // Release, then a new preview item and a new delegate; answers the item.
    KyPlayerSetupEquipmentPreviewMenuItem* Create();
    // The preview leaves its parent and is destroyed; the delegate detached and deleted.
    void Release();
    // The delegate leaves the clip it draws in.
    void Detach();
    // Ticks the preview, lays it out over the clip and draws it in the clip's
    // child of that name.
    void Update(float dt, const char* placeholder, const KyMovieClipRef& clip);

    KyPlayerSetupEquipmentPreviewMenuItem* GetPreview() const { return m_preview.Get(); }
    KyFlashRenderDelegate* GetDelegate() const { return m_delegate.get(); }

private:
    static void DrawPreview(void* self, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*);

    KySmartPointer<KyPlayerSetupEquipmentPreviewMenuItem> m_preview;
    std::unique_ptr<KyFlashRenderDelegate> m_delegate;
};
