#pragma once

// A renderer on the null device with the game's font "gamefont" as font 0
// and the entity table: what the menu widgets need to measure and draw.
#include <memory>

#include "bench/KyBenchNullRenderer.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyTextureReferenceTable.h"

namespace
{
PlatformRenderer* s_widgetRenderer = nullptr;

bool LoadWidgetPage(const char* fileName, const char* folder, KyTextureHandle& handle)
{
    PlatformTextureLoader loader(s_widgetRenderer);
    return loader.LoadTextureFromFile(fileName, folder, handle);
}

// A renderer on the null device with "gamefont" as font 0, and the entity table.
struct WidgetRig : KyBenchNullRenderer
{
    WidgetRig() : KyBenchNullRenderer("fonts/gamefont.fnt")
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        s_widgetRenderer = renderer.get();
        KyScreenFont::SetPageLoader(&LoadWidgetPage);
        fonts = std::make_unique<KyScreenFontMgr>();
        fonts->AddFont("gamefont", true);
    }
    ~WidgetRig()
    {
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        fonts.reset();
        KyScreenFont::SetPageLoader(nullptr);
        KyTextureReferenceTable::DestroyInstance();
        s_widgetRenderer = nullptr;
    }
    std::unique_ptr<KyScreenFontMgr> fonts;
};

}  // namespace
