// The level camera coordinator's tick and post-tick with four players and
// four requested targets (framing, weights, zoom, blend into the gameplay
// camera), beside the floor it stands on: the weighted centre and bounding
// box of the same eight positions written into a camera.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "game/level/camera/KyGameplayCameraCoordinatorComponent.h"

namespace
{
constexpr float kCameraBenchTick = 1.0f / 60.0f;

// A level with four players, four camera targets and a coordinator, built anew for each row. The
// global player slots and services point at what it makes, so only one may exist at a time.
struct CameraBenchLevel
{
    CameraBenchLevel()
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyGameEntityUtils::ClearPlayerCharacters();
        cameras.InitCameras(1280.0f / 96.0f, 720.0f / 96.0f);
        KyGameplayCameraSettings settings;
        settings.leftMarginFraction = 0.4f;
        settings.rightMarginFraction = 0.6f;
        settings.topMarginFraction = 0.3f;
        settings.bottomMarginFraction = 0.7f;
        settings.teleportDistanceThresholdUnits = 12.0f;
        settings.defaultZoom = 1.0f;
        settings.minZoom = 0.6f;
        settings.maxZoom = 1.2f;
        // The inner zoom rectangle spans 0.3 to 0.7 of the view and the outer one 0.1 to 0.9, so
        // the inner lies wholly within the outer.
        settings.innerZoomRectLeftMarginFraction = settings.innerZoomRectTopMarginFraction = 0.3f;
        settings.innerZoomRectRightMarginFraction = settings.innerZoomRectBottomMarginFraction = 0.7f;
        settings.outerZoomRectLeftMarginFraction = settings.outerZoomRectTopMarginFraction = 0.1f;
        settings.outerZoomRectRightMarginFraction = settings.outerZoomRectBottomMarginFraction = 0.9f;
        cameras.SetGameplayCameraSettings("default", settings);
        for (int32_t i = 0; i < 4; ++i)
        {
            users.m_users[i] = &seats[i];
            auto* player = new KyEntity();
            auto* control = new KyPlayerControlComponent();
            control->SetPlayerIndex(i);
            player->AddComponent(control);
            // Players stand at x = 0, 2, 4 and 6, the targets below at -8, -3, 2 and 7.
            // BM_CameraCentreReference repeats these formulas by hand, so a change here must be
            // made there too.
            player->SetPosition(float(i) * 2.0f, 1.0f);
            KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), i);
            targets[i] = new KyEntity();
            targets[i]->SetPosition(float(i) * 5.0f - 8.0f, -1.0f);
        }
        // The global services now hold a pointer to a member of this struct, which the destructor
        // has to take back.
        KyGameServices::Get().m_userManager = &users;
        level = new KyEntity();
        coordinator = new KyGameplayCameraCoordinatorComponent();
        // Set before InitializeComponents, so the coordinator already has its cameras when it is
        // initialised.
        coordinator->SetCameraManager(&cameras);
        level->AddComponent(coordinator);
        level->InitializeComponents();
        for (KyEntity* target : targets)
        {
            KyCameraTargetData data;
            data.entity = target->GetHandle();
            // The same 0.5 that the reference row gives its last four positions.
            data.weight = 0.5f;
            data.dropOffStart = 15.0f;
            data.dropOffEnd = 20.0f;
            KyEntityMessage request(KyHash::Compute("RequestSetCameraTarget"));
            // The message carries only the address of data, so data must live until HandleMessage
            // returns.
            request.SetArgument<KyCameraTargetData*>(&data);
            request.SetResult<bool>(true);
            coordinator->HandleMessage(request);
        }
    }
    ~CameraBenchLevel()
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        // Overwrites the services with default ones, dropping the pointer to users before that
        // member is destroyed. Members go after this body has run, so cameras and users still
        // exist while the entity manager is taken down.
        KyGameServices::Get() = KyGameServices();
        KyEntityMgr::DestroyInstance();
    }

    KyGameCameraManager cameras;
    KyGameUserManagerBase users;
    KyGameUserBase seats[4];
    KyEntity* targets[4] = {};
    KyEntity* level = nullptr;
    KyGameplayCameraCoordinatorComponent* coordinator = nullptr;
};

void BM_CameraCentreReference(benchmark::State& state)
{
    CameraBenchLevel bench;
    KyCameraOrthographic* camera = bench.cameras.GetCamera(0);
    // Rows 0 to 3 are the players and rows 4 to 7 the targets; the weight below is chosen by that
    // order.
    float positions[8][2];
    for (int32_t i = 0; i < 4; ++i)
    {
        positions[i][0] = float(i) * 2.0f;
        positions[i][1] = 1.0f;
        positions[4 + i][0] = float(i) * 5.0f - 8.0f;
        positions[4 + i][1] = -1.0f;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Starting from the opposite extremes lets the first position set both bounds. The lowest
        // float is -FLT_MAX; FLT_MIN is the smallest positive normal value and would be wrong for
        // negative positions.
        float minX = FLT_MAX, maxX = -FLT_MAX, sumX = 0.0f, sumY = 0.0f, total = 0.0f;
        for (int32_t i = 0; i < 8; ++i)
        {
            const float w = i < 4 ? 1.0f : 0.5f;
            minX = std::min(minX, positions[i][0]);
            maxX = std::max(maxX, positions[i][0]);
            sumX += positions[i][0] * w;
            sumY += positions[i][1] * w;
            total += w;
        }
        // On the first iteration the weights total 4 + 2 = 6, sumX is 12 - 1 = 11 and sumY is 4 -
        // 2 = 2, giving a centre of about (1.83, 0.33). The x span of 15, from -8 to 7, makes the
        // zoom 0.985.
        camera->SetPosition(sumX / total, sumY / total);
        camera->SetZoom(1.0f - (maxX - minX) * 0.001f);
        // Shifts one position so that the next iteration has a different sum to work out.
        positions[0][0] += 0.01f;
        benchmark::DoNotOptimize(camera);
    }
    KyBenchRatio::RecordReference("centre", state, clock);
}
BENCHMARK(BM_CameraCentreReference);

void BM_CoordinatorTickFourPlayersFourTargets(benchmark::State& state)
{
    CameraBenchLevel bench;
    // Built once and sent again every iteration, which keeps the cost of making the message out of
    // the timing.
    KyEntityMessage postTick(KyHash::Compute("PostTick"));
    postTick.SetArgument<float>(kCameraBenchTick);
    postTick.SetResult<bool>(false);
    KyEntity* mover = bench.targets[0];
    float x = mover->GetPosition().x;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // The target moves before the Tick, so the coordinator meets a changed scene each
        // iteration, as the reference does with its shifted position.
        x += 0.01f;
        mover->SetPosition(x, -1.0f);
        bench.coordinator->Tick(kCameraBenchTick);
        // The second half of the coordinator's frame arrives as a message, not a method call, and
        // must follow the Tick of the same iteration.
        bench.coordinator->HandleMessage(postTick);
        benchmark::DoNotOptimize(bench.cameras.GetCamera(0));
    }
    KyBenchRatio::ReportRatio("centre", state, clock);
}
BENCHMARK(BM_CoordinatorTickFourPlayersFourTargets);
}  // namespace
