#pragma once

// The node map's shipped clips (data/anim/ui_nodemap) loaded as the game
// loads them, for the tests that show a built map.
#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"

struct KyNodeMapClips
{
    // A screen with many panels asks for larger pools.
    static void Load(uint32_t movieClips = 8192, uint32_t graphics = 16384)
    {
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = movieClips;
        sizes.m_graphics = graphics;
        sizes.m_colorTransforms = 4096;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(2048);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        // Every mesh of the file has a slot (the game keeps thousands).
        KyVxaReferenceTable::GetInstance()->SetCapacity(1024);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui_nodemap", "ui_nodemap");
    }
    // After every map holding clips is gone.
    static void Unload()
    {
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        KyFlashObjectAllocator::DestroyInstance();
    }
};
