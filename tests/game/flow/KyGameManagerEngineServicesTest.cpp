#include "game/flow/KyGameManager.h"

#include <gtest/gtest.h>

#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyPauseMenu.h"

#include <memory>
#include <vector>

#include "engine/anim/KyFlashFilterFactory.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyEngineParams.h"
#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyGameTimerManager.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/online/KyGameServices.h"
#include "game/components/KyGameLayerManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUserManager.h"
#include "tests/game/online/KyOnlineTestDevices.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
// The game's initialisation and shutdown as the engine drives them, headless.
class GameManagerEngineServicesTest : public ::testing::Test
{
protected:
    void SetUp() override { KyEntityMgr::DestroyInstance(); }
    void TearDown() override
    {
        KyGameManager::SetBuildMode(0);  // the build mode is the program's
        // A test that stopped half-way still takes the game down in order.
        if (KyGameManager::PeekInstance() != nullptr && KyGameManager::PeekInstance()->IsInitialized())
            KyGameManager::OnShutdown();
        KyGameManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
    }
    static KyGameManager* Game() { return KyGameManager::GetInstance(); }
};

TEST_F(GameManagerEngineServicesTest, TheAnimationAndMenuServicesLiveFromInitialisationToShutdown)
{
    KyGameUserManagerBase users;
    KyGameSessionManagerBase sessions;
    KyGameServices& services = KyGameServices::Get();
    services.m_userManager = &users;
    services.m_sessionManager = &sessions;
    KyGameManager::OnInit();

    // The menu relays reach the game's session and user managers.
    EXPECT_EQ(KyMenuNetRelay::GetSessionLink(), &sessions);
    EXPECT_EQ(KyMenuNetRelay::GetUserManager(), &users);
    // Placed clips get their filters from the engine's factory, which makes none.
    ASSERT_NE(Game()->GetFilterFactory(), nullptr);
    ASSERT_EQ(KyFlashFilterFactory::Get(), Game()->GetFilterFactory());
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint32_t consumed = 99;
    EXPECT_EQ(KyFlashFilterFactory::Get()->CreateFilter(0, bytes, 4, consumed), nullptr);
    EXPECT_EQ(consumed, 0u);
    // The animation meshes' shader rows of render types 1 to 3; each names
    // shaders of the game's table (render type 3 draws its solid fills with
    // the plain palette shader).
    struct Row
    {
        uint8_t type, solid, gradient, bitmap, solidBlend, gradientBlend, bitmapBlend;
    };
    for (const Row& row : {Row{0, 8, 9, 10, 1, 1, 0}, Row{1, 12, 9, 10, 1, 1, 0}, Row{2, 8, 9, 10, 0, 0, 0},
                           Row{3, 8, 9, 10, 1, 1, 0}})
    {
        const KyVxaMesh::RenderTypeShaders shaders = KyVxaMesh::GetRenderTypeShaders(row.type);
        for (const uint8_t shader : {shaders.m_solidShader, shaders.m_gradientShader, shaders.m_bitmapShader})
            EXPECT_LT(int(shader), int(KyShaderTable::kGameShaderCount)) << int(row.type);
        EXPECT_EQ(shaders.m_solidShader, row.solid) << int(row.type);
        EXPECT_EQ(shaders.m_gradientShader, row.gradient) << int(row.type);
        EXPECT_EQ(shaders.m_bitmapShader, row.bitmap) << int(row.type);
        EXPECT_EQ(shaders.m_solidBlend, row.solidBlend) << int(row.type);
        EXPECT_EQ(shaders.m_gradientBlend, row.gradientBlend) << int(row.type);
        EXPECT_EQ(shaders.m_bitmapBlend, row.bitmapBlend) << int(row.type);
    }
    EXPECT_EQ(KyVxaMesh::GetRenderTypeCount(), 4u);
    EXPECT_NE(KyGameTimerManager::PeekInstance(), nullptr);

    KyGameManager::OnShutdown();
    EXPECT_EQ(KyMenuNetRelay::GetSessionLink(), nullptr);
    EXPECT_EQ(KyMenuNetRelay::GetUserManager(), nullptr);
    EXPECT_EQ(KyFlashFilterFactory::Get(), nullptr);
    EXPECT_EQ(Game()->GetFilterFactory(), nullptr);
    EXPECT_EQ(KyVxaMesh::GetRenderTypeCount(), 0u);
    EXPECT_EQ(KyGameTimerManager::PeekInstance(), nullptr) << "no timer outlives the game";
    services.m_userManager = nullptr;
    services.m_sessionManager = nullptr;
}

int s_timerCalls = 0;
void CountTimerCall(void*) { ++s_timerCalls; }

TEST_F(GameManagerEngineServicesTest, EachTickRunsTheTimersReleasesClipsAndRetiresFinishedClips)
{
    const bool ownTable = KyInstanceMovieClipReferenceTable::PeekInstance() == nullptr;
    KyInstanceMovieClipReferenceTable* table = KyInstanceMovieClipReferenceTable::GetInstance();
    if (table->GetCapacity() == 0)
        table->SetCapacity(8);
    // The engine keeps the deferred-release list from start-up to the end of its run.
    KyMovieClipHandle::EnableDeferredRelease();
    KyGameManager::OnInit();
    KyLayer* layer = Game()->GetLayerManager()->GetLayer(KyGameLayerManager::kLayerDefault);
    ASSERT_NE(layer, nullptr);

    s_timerCalls = 0;
    KySmartPointer<KyGameTimer> timer = KyGameTimerManager::GetInstance()->AddTimer(0.01f, &CountTimerCall, nullptr);

    // A clip released by gameplay stays hidden in the tree until the next tick.
    KySmartPointer<KyMovieClipObject> released(new KyMovieClipObject());
    ASSERT_TRUE(layer->AddChild(released.Get(), 0));
    KyMovieClipHandle handle;
    ASSERT_TRUE(table->Add(released.Get(), handle));
    const uint32_t tableCount = table->GetCount();
    KyMovieClipHandle::ReleaseDeferred(handle);
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 1u);

    // A one-time clip with nothing to play is done at its first tick and leaves
    // its layer at the end of that tick.
    KySmartPointer<KyMovieClipObject> oneTime(new KyMovieClipObject());
    oneTime->SetPlayMode(KyMovieClipObject::kPlayOneTime);
    ASSERT_TRUE(layer->AddChild(oneTime.Get(), 0));

    const uint32_t animationTick = KyMovieClipObject::GetAnimationTick();
    KyGameManager::OnTick(1.0f / 20.0f);
    EXPECT_EQ(s_timerCalls, 1);
    EXPECT_EQ(KyMovieClipHandle::GetDeferredCount(), 0u);
    EXPECT_EQ(table->GetCount(), tableCount - 1);
    EXPECT_EQ(released->GetParent(), nullptr);
    EXPECT_EQ(oneTime->GetParent(), nullptr);
    EXPECT_EQ(KyMovieClipObject::GetFinishedCount(), 0u);
    // A tick longer than an animation frame moves the animation clock on by one frame.
    EXPECT_EQ(KyMovieClipObject::GetAnimationTick(), animationTick >= 65535 ? 1u : animationTick + 1);
    KyGameManager::OnTick(1.0f / 20.0f);
    EXPECT_EQ(s_timerCalls, 2);

    KyGameManager::OnShutdown();
    KyMovieClipHandle::DisableDeferredRelease();
    if (ownTable)
        KyInstanceMovieClipReferenceTable::DestroyInstance();
}

// Hears "Gore.InformChangedGoreEnabled" as the decal utility does.
struct GoreListener
{
    int32_t HandleMessage(KyEntityMessage& message)
    {
        heard.push_back(message.GetArgument<bool>() ? 1 : 0);
        return kMsgResultHandled;
    }
    std::vector<int> heard;
};

TEST_F(GameManagerEngineServicesTest, TheParticlesAndTheGoreHoldersFollowTheSharedGorePreference)
{
    KyGamePreferencesManager* preferences = Game()->GetPreferencesManager();
    KyGamePreferences& shared = preferences->GetSharedPreferences();
    shared.m_gore = 0;
    const size_t listeners = preferences->GetSharedPreferencesChangedEvents().Count();
    KyGameManager::OnInit();
    KyParticleManager* particles = Game()->GetParticles()->GetManager();
    EXPECT_FALSE(particles->IsGoreEnabled()) << "the stored choice holds from the start";
    GoreListener listener;
    KySmartPointer<KyEntityMessageReceiver<GoreListener>> receiver(
        new KyEntityMessageReceiver<GoreListener>(&listener));
    receiver->Subscribe(KyHash::Compute("Gore.InformChangedGoreEnabled"));

    // One local player, whose own record (the single-user one) decides the
    // shared choice.
    KyGameManager::SetBuildMode(1);
    KyGameUserManagerBase* users = Game()->GetGameUserManager();
    KyGameUserBase* player = users->GetLocalUser(0);
    ASSERT_NE(player, nullptr);
    player->SetSessionPlayerIndex(0);
    users->m_users[0] = player;
    KyGamePreferences& own = preferences->GetSingleUserPreferences();

    own.m_gore = 1;
    preferences->RecomputeSharedPreferences();
    EXPECT_TRUE(particles->IsGoreEnabled());
    EXPECT_EQ(listener.heard, std::vector<int>{1});
    preferences->RecomputeSharedPreferences();
    EXPECT_EQ(listener.heard, std::vector<int>{1}) << "told only when the choice changes";
    own.m_gore = 0;
    preferences->RecomputeSharedPreferences();
    EXPECT_FALSE(particles->IsGoreEnabled());
    EXPECT_EQ(listener.heard, (std::vector<int>{1, 0}));

    users->m_users[0] = nullptr;
    receiver->UnSubscribe(KyHash::Compute("Gore.InformChangedGoreEnabled"));
    receiver->SetOwner(nullptr);
    receiver->Destroy();
    receiver = nullptr;
    KyGameManager::OnShutdown();
    // The particles are gone: nothing of the game listens any more.
    EXPECT_EQ(preferences->GetSharedPreferencesChangedEvents().Count(), listeners);
}

// An engine without a window that is the engine instance while it lives and
// keeps the display changes asked of it.
class DisplayRecordingEngine : public KyTestEngine
{
public:
    DisplayRecordingEngine() { s_instance = this; }
    void RequestDisplayChange(const KyDisplayChangeRequest& request) override { m_requests.push_back(request); }
    std::vector<KyDisplayChangeRequest> m_requests;
};

TEST_F(GameManagerEngineServicesTest, AltEnterSwitchesToFullScreenOnTheNextTick)
{
    DisplayRecordingEngine engine;
    KyGameManager::OnInit();
    EXPECT_FALSE(engine.GetAltEnterListeners().IsEmpty());

    // The window thread only marks the switch: nothing changes until the game ticks.
    engine.GetAltEnterListeners().Invoke();
    EXPECT_TRUE(engine.m_requests.empty());
    KyGameManager::OnTick(1.0f / 60.0f);
    ASSERT_EQ(engine.m_requests.size(), 1u);
    const KyDisplayChangeRequest& request = engine.m_requests[0];
    EXPECT_TRUE(request.IsFullscreen());
    EXPECT_FALSE(request.IsWindowMode());
    EXPECT_FALSE(request.IsMaximised());
    // Without a known desktop the game's view size is asked for.
    EXPECT_EQ(request.m_width, int32_t(engine.GetGameViewWidth()));
    EXPECT_EQ(request.m_height, int32_t(engine.GetGameViewHeight()));
    const KySystemPreferences& system = Game()->GetPreferencesManager()->GetSystemPreferences();
    EXPECT_EQ(system.m_windowIsFullscreen, 1);
    EXPECT_EQ(system.m_windowIsWindowMode, 0);
    EXPECT_EQ(system.m_windowFullscreenWidth, request.m_width);
    EXPECT_EQ(system.m_windowFullscreenHeight, request.m_height);

    // One press, one switch.
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_EQ(engine.m_requests.size(), 1u);

    KyGameManager::OnShutdown();
    EXPECT_TRUE(engine.GetAltEnterListeners().IsEmpty());
    KyGameManager::DestroyInstance();
}

TEST_F(GameManagerEngineServicesTest, AltEnterOnAFullScreenEngineReturnsToAWindowOfTheViewSize)
{
    PlatformKyEngine::SetHeadless(true);
    KyEngineParams params;
    params.m_gameViewWidth = 1280;
    params.m_gameViewHeight = 720;
    params.m_flags = kEngineParamFullscreen | kEngineParamWindowMode;
    PlatformKyEngine* engine = PlatformKyEngine::Create(params);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->GetWindowState() & kWindowFullscreen, 0u);
    KyGameManager::OnInit();

    engine->GetAltEnterListeners().Invoke();
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_TRUE(engine->IsDisplayChangePending());
    engine->PumpWindowMessages();
    EXPECT_EQ(engine->GetWindowState() & kWindowFullscreen, 0u);
    EXPECT_NE(engine->GetWindowState() & kWindowWindowMode, 0u);
    EXPECT_EQ(engine->GetBackBufferWidth(), 1280u);
    EXPECT_EQ(engine->GetBackBufferHeight(), 720u);
    const KySystemPreferences& system = Game()->GetPreferencesManager()->GetSystemPreferences();
    EXPECT_EQ(system.m_windowIsFullscreen, 0);
    EXPECT_EQ(system.m_windowIsWindowMode, 1);
    EXPECT_EQ(system.m_windowWidth, 1280);
    EXPECT_EQ(system.m_windowHeight, 720);

    // And back again: full screen, remembered as such.
    engine->GetAltEnterListeners().Invoke();
    KyGameManager::OnTick(1.0f / 60.0f);
    engine->PumpWindowMessages();
    EXPECT_NE(engine->GetWindowState() & kWindowFullscreen, 0u);
    EXPECT_EQ(system.m_windowIsFullscreen, 1);
    EXPECT_EQ(system.m_windowIsWindowMode, 0);

    KyGameManager::OnShutdown();
    KyGameManager::DestroyInstance();
    PlatformKyEngine::Destroy();
    PlatformKyEngine::SetHeadless(false);
}

TEST_F(GameManagerEngineServicesTest, ThePauseEffectFollowsTheTopGameStateAndTheLayerNodesAreKept)
{
    // A renderer on the null device, so that the effect values reach a real chain.
    DisplayRecordingEngine engine;
    ScanProgramData();
    const float black[4] = {0, 0, 0, 1};
    KyEngineParams params = GameShaderParams(320, 240, black, black);
    PlatformDirectX::Create(new PlatformGfxNullSystem());
    PlatformDirectX::SetPresentParameters(320, 240, true, 0, false, PlatformAntialiasingMode{0, 0});
    ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
    auto renderer = std::make_unique<PlatformRenderer>();
    ASSERT_TRUE(renderer->InitShaders(params));
    engine.SetRenderer(renderer.get());
    KyPostProcessManager* chain = renderer->GetPostProcessManager();
    ASSERT_NE(chain, nullptr);

    KyGameManager::OnInit();
    KyGamePostProcessManager* post = Game()->GetPostProcessManager();
    ASSERT_NE(post, nullptr);
    KyGameManager::OnTick(1.0f / 60.0f);
    post->SetSaturation(0.8f);
    post->SetBlurParams(0.1f, 1.0f);
    // Left dimmed and blurred with no pause on top, the values return to
    // normal 0.1 a tick, and each step is written into the chain.
    post->SetEffectValues(0.25f, 0.5f, 2.0f);
    post->ApplyParams();
    for (int i = 0; i < 3; ++i)
        KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(post->GetSaturationFactor(), 0.55f);
    EXPECT_FLOAT_EQ(post->GetBlurBlendFloor(), 0.2f);
    EXPECT_FLOAT_EQ(post->GetBlurSizeFloor(), 1.7f);
    EXPECT_FLOAT_EQ(chain->GetParams().m_saturation, 0.8f * 0.55f);
    for (int i = 0; i < 20; ++i)
        KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(post->GetSaturationFactor(), 1.0f);
    EXPECT_FLOAT_EQ(post->GetBlurBlendFloor(), 0.0f);

    // Paused (the pause menu open): toward a quarter of the brightness and
    // full blur, 0.1 a tick.
    ASSERT_TRUE(KyMenuManager::GetInstance()->RegisterMenu(
        "PauseMenu", new KyPauseMenu(nullptr, nullptr, KyMenuManager::GetInstance(), nullptr, nullptr), 0));
    Game()->PushGameState("GSPause");
    KyGameManager::OnTick(1.0f / 60.0f);
    ASSERT_TRUE(Game()->IsTopGameState("GSPause"));
    EXPECT_FLOAT_EQ(post->GetSaturationFactor(), 0.9f);
    EXPECT_FLOAT_EQ(post->GetBlurBlendFloor(), 0.1f);
    for (int i = 0; i < 10; ++i)
        KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(post->GetSaturationFactor(), 0.25f);
    EXPECT_FLOAT_EQ(post->GetBlurBlendFloor(), 1.0f);
    // The menu closed: the half-second resume fade brings the values back as
    // it runs, then the pause state leaves.
    KyMenuManager::GetInstance()->RemoveMenu("PauseMenu");
    for (int i = 0; i < 16; ++i)
        KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_TRUE(Game()->IsTopGameState("GSPause"));
    EXPECT_NEAR(post->GetSaturationFactor(), 1.0f - 0.75f * (2.0f * (0.5f - 15.0f / 60.0f)), 1e-4);
    for (int i = 0; i < 20; ++i)
        KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FALSE(Game()->IsGameStateInStack("GSPause"));

    // The layer nodes are still kept every tick: taken out of the default
    // layer, the marker is back after the next one.
    KyGameLayerManager* layers = Game()->GetLayerManager();
    KyDisplayNodeObject* marker = post->GetMarkerNode();
    ASSERT_NE(marker, nullptr);
    layers->RemoveFromLayer(KyGameLayerManager::kLayerDefault, marker);
    EXPECT_EQ(marker->GetParent(), nullptr);
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_EQ(marker->GetParent(), layers->GetLayer(KyGameLayerManager::kLayerDefault));

    KyGameManager::OnShutdown();
    KyGameManager::DestroyInstance();
    engine.SetRenderer(nullptr);
    renderer.reset();
    PlatformDirectX::Destroy();
}
}  // namespace

TEST_F(GameManagerEngineServicesTest, LostDevicesAreNotTimedWhileTheWindowHasNoFocus)
{
    PlatformKyEngine::SetHeadless(true);
    KyEngineParams params;
    params.m_gameViewWidth = 1280;
    params.m_gameViewHeight = 720;
    PlatformKyEngine* engine = PlatformKyEngine::Create(params);
    ASSERT_NE(engine, nullptr);
    KyOnlineTestMachine machine;
    PlatformUserManager platformUsers(machine.Source());
    PlatformUserManager::SetInstance(&platformUsers);
    KyGameUserManager users;
    users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
    users.GetLocalGameUser(0)->SetPlatformUser(platformUsers.FindOrCreateUserForInputDevice(&machine.pads[0]));
    machine.pads[0].SetConnected(false);
    machine.keyboard.SetConnected(false);
    machine.mouse.SetConnected(false);
    users.Update(0.25f);
    EXPECT_FLOAT_EQ(users.GetDeviceLostTime(0), 0.25f);

    // The person switched to another window: nobody is told or timed.
    engine->PostActivation(false, false, false);
    engine->MessagePump();
    ASSERT_TRUE(engine->IsWindowFocusPaused());
    users.Update(5.0f);
    EXPECT_FLOAT_EQ(users.GetDeviceLostTime(0), 0.25f);

    engine->PostActivation(true, false, false);
    engine->MessagePump();
    users.Update(0.25f);
    EXPECT_FLOAT_EQ(users.GetDeviceLostTime(0), 0.5f);
    users.ReleaseUsers();
    PlatformUserManager::SetInstance(nullptr);
    PlatformKyEngine::Destroy();
    PlatformKyEngine::SetHeadless(false);
}
