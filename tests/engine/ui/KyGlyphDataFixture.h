#pragma once

#include "engine/resource/KyResourceManager.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

// The menu fixture with the game's menu animation (data/anim/ui) loaded, so
// that "ui.glyph" and its frames are the shipped ones.
class KyGlyphDataFixture : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        KyResourceManager::GetInstance()->ClearResources();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::Load();
    }
    void TearDown() override
    {
        KyMenuAnimData::ReleaseClips();
        KyResourceManager::GetInstance()->ClearResources();
        MenuFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
};
