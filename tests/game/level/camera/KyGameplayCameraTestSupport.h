#pragma once

// A level's camera world for the camera component tests: the camera manager
// with its four cameras on a 1280 x 720 view and the "default" settings, two
// users (0 local, 1 remote) and player characters made on request.
#include <gtest/gtest.h>

#include "engine/entity/KyEntity.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

class KyCameraWorldFixture : public KyEntityTest::EntityFixture
{
public:
    static constexpr float kViewWidth = 1280.0f / 96.0f;
    static constexpr float kViewHeight = 720.0f / 96.0f;

protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameEntityUtils::ClearPlayerCharacters();
        m_cameras.InitCameras(kViewWidth, kViewHeight);
        m_remote.m_local = false;
        m_users.m_users[0] = &m_local;
        m_users.m_users[1] = &m_remote;
        KyGameServices::Get().m_userManager = &m_users;
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        KyGameServices::Get() = KyGameServices();
        EntityFixture::TearDown();
    }

    // Settings with open dead zones, no vertical framing and a high ground,
    // so that a test sees only the step it looks at.
    static KyGameplayCameraSettings PlainSettings()
    {
        KyGameplayCameraSettings settings;
        settings.leftMarginFraction = 0.4f;
        settings.rightMarginFraction = 0.6f;
        settings.topMarginFraction = 0.0f;
        settings.bottomMarginFraction = 1.0f;
        settings.teleportDistanceThresholdUnits = 100.0f;
        settings.defaultZoom = 1.0f;
        settings.minZoom = 0.5f;
        settings.maxZoom = 1.5f;
        settings.innerZoomRectLeftMarginFraction = 0.3f;
        settings.innerZoomRectRightMarginFraction = 0.7f;
        settings.innerZoomRectTopMarginFraction = 0.3f;
        settings.innerZoomRectBottomMarginFraction = 0.7f;
        settings.outerZoomRectLeftMarginFraction = 0.1f;
        settings.outerZoomRectRightMarginFraction = 0.9f;
        settings.outerZoomRectTopMarginFraction = 0.1f;
        settings.outerZoomRectBottomMarginFraction = 0.9f;
        settings.maxGroundYUnits = 1000.0f;
        settings.maxDownwardBias = 0.0f;
        return settings;
    }

    KyEntity* AddPlayer(int32_t index, float x, float y)
    {
        auto* entity = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(index);
        entity->AddComponent(control);
        entity->SetPosition(x, y);
        KyGameEntityUtils::SetPlayerCharacterSlot(entity->GetHandle(), index);
        return entity;
    }

    // A controller on the store's "default" settings.
    void MakeController(KyGameplayCameraControllerV2Component& controller,
                        const KyGameplayCameraSettings& settings = PlainSettings())
    {
        m_cameras.Shutdown();
        m_cameras.InitCameras(kViewWidth, kViewHeight);
        m_cameras.SetGameplayCameraSettings("default", settings);
        controller.SetCameraManager(&m_cameras);
        controller.PostInitialize();
    }

    KyGameCameraManager m_cameras;
    KyGameUserManagerBase m_users;
    KyGameUserBase m_local;
    KyGameUserBase m_remote;
};
