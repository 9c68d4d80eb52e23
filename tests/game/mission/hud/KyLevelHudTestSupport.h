#pragma once

// A level HUD on its own entity with the shipped HUD animation (data/anim/hud)
// loaded, for the HUD component tests and benchmarks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#ifdef KY_SOURCE_DIR  // the benchmarks have no source folder
#include <memory>

#include "engine/core/KyDictionary.h"
#include "engine/render/KyScreenFontMgr.h"
#include "tests/engine/core/KyShippedDictionaries.h"  // the dictionary
#include "tests/engine/render/KyScreenFontTestSupport.h"
#endif

#include "engine/entity/KyEntity.h"
#include "engine/resource/KyResourceManager.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyMissionData.h"  // the level modifiers the HUD is told about
#include "game/mission/hud/KyLevelHudComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "engine/render/KyScreenFont.h"
#include "engine/resource/KyMovieClipHandle.h"

namespace KyLevelHudTest
{
// Pools large enough for the HUD's clips, and the data folder scanned.
inline void LoadHudAnimation(bool withFile = true)
{
#ifdef KY_SOURCE_DIR  // the benchmarks scan the data folder they find themselves
    KyResourceManager::GetInstance()->ClearResources();
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
#endif
    KyFlashObjectAllocator::DestroyInstance();
    KyFlashObjectAllocator::Sizes sizes;
    sizes.m_movieClips = 4096;
    sizes.m_graphics = 16384;
    sizes.m_colorTransforms = 4096;
    sizes.m_bitmaps = 4;
    sizes.m_plainObjects = 4;
    KyFlashObjectAllocator::GetInstance()->Init(sizes);
    KyMovieClipReferenceTable::GetInstance()->SetCapacity(1024);
    KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(1024);
    KyVxaReferenceTable::GetInstance()->SetCapacity(1024);
    if (withFile)
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/hud", "hud");
}

#ifdef KY_SOURCE_DIR
// The shipped game font (data/fonts/gamefont.fnt) as font 0 of a fresh font
// manager, its pages stood in for by blank textures; false when it does not
// load. ReleaseGameFont puts the manager away again.
inline bool InstallGameFont()
{
    std::ifstream file(KY_SOURCE_DIR "/data/fonts/gamefont.fnt", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    KyScreenFont::SetPageLoader(&KyTestPageLoader);
    KyTextureReferenceTable::DestroyInstance();
    KyTextureReferenceTable::GetInstance()->SetCapacity(64);
    KyScreenFontMgr::DestroyInstance();
    std::unique_ptr<KyScreenFont> font(new KyScreenFont());
    if (bytes.empty() || !font->CreateFromMemory("gamefont", bytes.data(), uint32_t(bytes.size())))
        return false;
    return KyScreenFontMgr::GetInstance()->AddLoadedFont(std::move(font)) == 0;
}

inline void ReleaseGameFont()
{
    KyScreenFontMgr::DestroyInstance();
    KyScreenFont::SetPageLoader(nullptr);
    KyTextureReferenceTable::DestroyInstance();
}

// The shipped English dictionary (data/loc/en.dct) read into english; false
// when the file is missing or empty.
inline bool LoadShippedEnglish(KyDictionary& english)
{
    std::ifstream file(KY_SOURCE_DIR "/data/loc/en.dct", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    english.LoadFromMemory("en.dct", bytes.data(), uint32_t(bytes.size()));
    return true;
}
#endif

inline void ReleaseHudAnimation()
{
    KyMenuAnimData::ReleaseClips();
    KyResourceManager::GetInstance()->ClearResources();
}

#ifdef KY_SOURCE_DIR
// A test of shipped clips measured with the shipped game font: the data
// folder scanned (and the HUD's animation loaded, unless told otherwise),
// New makes a clip the test keeps until its end, when the clips, the font and
// the animation go.
class ShippedClipsTest : public ::testing::Test
{
protected:
    explicit ShippedClipsTest(bool withHud = true) : m_withHud(withHud) {}
    void SetUp() override { LoadHudAnimation(m_withHud); }
    void TearDown() override
    {
        for (KyMovieClipHandle& handle : m_handles)
            handle.Release();
        m_handles.clear();
        ReleaseGameFont();
        ReleaseHudAnimation();
        KyFlashObjectAllocator::DestroyInstance();
    }
    KyMovieClipObject* New(const char* name)
    {
        m_handles.emplace_back();
        KyMovieClipHandle::NewMovieClip(m_handles.back(), name);
        return m_handles.back().Get();
    }

    std::vector<KyMovieClipHandle> m_handles;
    bool m_withHud;
};
#endif

class HudFixture : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        LoadHudAnimation(WithAnimation());
        BeforeHud();
        m_entity = new KyEntity();
        m_hud = new KyLevelHudComponent();
        m_hud->SetSerial(1);
        m_entity->AddComponent(m_hud);
        m_entity->InitializeComponents();
    }
    void TearDown() override
    {
        m_entity->Destroy();
        EndFrame();
        m_entity = nullptr;
        ReleaseHudAnimation();
        KyGameServices::Get() = KyGameServices();
        EntityFixture::TearDown();
        KyFlashObjectAllocator::DestroyInstance();
    }
    virtual bool WithAnimation() const { return true; }
    // Runs before the HUD is made (and takes its services at PostInitialize).
    virtual void BeforeHud() {}

    KyMovieClipObject* Bar() const { return m_hud->GetObjectiveBar(); }
    KyMovieClipRef BarChild(const char* name) const { return Bar()->GetChildByName(name); }
    // A message to the subscribers, as the game sends it; the HUD's answer.
    int32_t Send(KyEntityMessage& message) { return m_hud->HandleMessage(message); }
    int32_t Send(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return Send(message);
    }
    void Broadcast(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        Mgr()->SendMsgToSubscribers(message);
    }
    void PostTick(float dt, bool paused = false)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(paused);
        Send(message);
    }

    KySmartPointer<KyEntity> m_entity;
    KyLevelHudComponent* m_hud = nullptr;
};
}  // namespace KyLevelHudTest
