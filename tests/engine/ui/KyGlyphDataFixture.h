#pragma once

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

// The menu fixture with the game's menu animation (data/anim/ui) loaded, so
// that "ui.glyph" and its frames are the shipped ones.
class KyGlyphDataFixture : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 64;
        sizes.m_graphics = 64;
        sizes.m_colorTransforms = 64;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(64);
        KyVxaReferenceTable::GetInstance()->SetCapacity(64);
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
    }
    void TearDown() override
    {
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        MenuFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
};
