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
// Small pools and tables with one animation file of the scanned data loaded.
inline void LoadFile(const char* folder, const char* name)
{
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
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile(folder, name);
}

inline void Load() { LoadFile("anim/ui", "ui"); }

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
