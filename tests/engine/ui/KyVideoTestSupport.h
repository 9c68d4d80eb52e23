/*
 * Puts the resource data and a null graphics device under the menu fixture, so that video tests
 * run without real graphics hardware.
 */
#pragma once

#include <gtest/gtest.h>

#include "engine/media/KyVideoManager.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace KyMenuTest
{
// Menus over the shipped data and a null graphics device, with no video
// manager until the test makes one.
class VideoFixture : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        // The parameters must be set first, because CreateDevice is handed what
        // GetPresentParameters returns. If the device fails, the assertion skips the test body,
        // yet TearDown still runs.
        PlatformDirectX::SetPresentParameters(320, 200, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        KyVideoManager::DestroyInstance();
    }
    void TearDown() override
    {
        // The video manager goes first, while the device and the resources are still there.
        KyVideoManager::DestroyInstance();
        PlatformDirectX::Destroy();
        KyAsyncResourceCreator::DestroyInstance();
        KyResourceManager::DestroyInstance();
        MenuFixture::TearDown();
    }
};
}  // namespace KyMenuTest
