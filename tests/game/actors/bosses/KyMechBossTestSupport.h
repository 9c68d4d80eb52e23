/*
 * Gives boss tests a fixture that runs on data files read from disk as well as on entities
 * described in the test. SetUp builds on the base fixture, then fills process-wide singletons in
 * order: resources, object pools, reference tables and last the animation clips. TearDown runs the
 * base first and then empties those singletons, so one test's data does not reach the next.
 */
#pragma once

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyCharacterTemplates.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"

namespace KyMechBossTest
{
// Bosses with the game's own data: the shipped templates (the Bustletron's
// wheel among them) and the mechanical bosses' clips (anim/bosses_mech).
class MechBossFixture : public KyBossTest::BossFixture
{
protected:
    void SetUp() override
    {
        BossFixture::SetUp();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        // The pool sizes are given through Init, so an instance left from earlier is dropped and a
        // new one takes these.
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 1024;
        sizes.m_graphics = 2048;
        sizes.m_colorTransforms = 256;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyVxaReferenceTable::GetInstance()->SetCapacity(16);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/bosses_mech", "bosses_mech");
    }
    void TearDown() override
    {
        BossFixture::TearDown();
        KyCharacterTemplates::Clear();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        // The allocator goes last, after the nodes, clips and tables that were filled once it was
        // ready.
        KyFlashObjectAllocator::DestroyInstance();
    }
};
}  // namespace KyMechBossTest
