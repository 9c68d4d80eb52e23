#pragma once

// The menus' animation file of the shipped data ("anim/ui") in pools of a
// given size, with the entity table: what a menu screen and its widgets need
// to be built and ticked in a benchmark.
#include <cstdint>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "engine/ui/KyMenuManager.h"

namespace
{
struct KyBenchMenuClips
{
    explicit KyBenchMenuClips(uint32_t clips = 4096)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = clips;
        sizes.m_graphics = clips;
        sizes.m_colorTransforms = 64;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(clips);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(clips);
        KyVxaReferenceTable::GetInstance()->SetCapacity(1024);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
    }
    // The end of a tick as the game's has it: the messages posted during the
    // tick (each button help's post-tick among them) delivered, so that the
    // entity manager's queue does not grow over a benchmark's ticks.
    static void EndTick() { KyEntityMgr::GetInstance()->ProcessPostedMsgs(); }

    ~KyBenchMenuClips()
    {
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyEntityMgr::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
        KyResourceManager::DestroyInstance();
    }
};
}  // namespace
