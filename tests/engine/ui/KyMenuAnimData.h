#pragma once

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"

// The game's menu animation (anim/ui of the scanned data) in small animation
// pools and clip tables, for the tests and benchmarks that use its clips.
namespace KyMenuAnimData
{
// Fresh pools and tables for that many clips (and graphics and table entries).
inline void InitPools(uint32_t clips)
{
    KyFlashObjectAllocator::DestroyInstance();
    KyFlashObjectAllocator::Sizes sizes;
    sizes.m_movieClips = clips;
    sizes.m_graphics = clips;
    sizes.m_colorTransforms = 64;
    sizes.m_bitmaps = 4;
    sizes.m_plainObjects = 4;
    KyFlashObjectAllocator::GetInstance()->Init(sizes);
    KyMovieClipReferenceTable::GetInstance()->SetCapacity(clips);
    KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(clips);
    KyVxaReferenceTable::GetInstance()->SetCapacity(clips);
}

// Pools and tables with one animation file of the scanned data loaded, large
// enough for every clip of the menus' file and a few instances of each.
inline void LoadFile(const char* folder, const char* name)
{
    InitPools(256);
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile(folder, name);
}

// The menus' file: its clips' own children (the pause menu's button column
// and the player panel's save-slot, chooser, results, player information and
// minimap frames among them) take more than the small pools hold; with them
// 4096 clips left no room for a test's own clips of other files.
inline void Load()
{
    InitPools(8192);
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
}

// One more animation file of the scanned data into the pools already made; a
// table for its meshes is made when there is none (ReleaseClips takes it down).
inline void AddFile(const char* folder, const char* name)
{
    if (KyVxaReferenceTable::PeekInstance() == nullptr)
        KyVxaReferenceTable::GetInstance()->SetCapacity(64);
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile(folder, name);
}

// Everything but the pools, which go last (after the entities that hold clips).
inline void ReleaseClips()
{
    KyMovieClipObject::ProcessFinishedNodes();
    KyInstanceMovieClipReferenceTable::DestroyInstance();
    KyFlashMovieClipMgr::DestroyInstance();
    KyMovieClipReferenceTable::DestroyInstance();
    KyVxaReferenceTable::DestroyInstance();
}
}  // namespace KyMenuAnimData
