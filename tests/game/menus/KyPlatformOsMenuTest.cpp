// The overlay that stands over the menus while the platform's sign-in is
// open: the game registers it under its name, it dims what is under it and
// is the menu that takes the input.
#include <gtest/gtest.h>

#include "engine/render/KyColorTransform.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
class PlatformOsMenuTest : public KyMenuTest::MenuFixture
{
protected:
    void TearDown() override
    {
        KyMenuManager::DestroyInstance();
        MenuFixture::TearDown();
    }
};
}  // namespace

TEST_F(PlatformOsMenuTest, TheOverlayTakesTheInputFromTheMenusUnderItAndDimsThem)
{
    KyMenuManager* menus = KyMenuManager::GetInstance();
    KyGameMenuServices services;
    services.m_menus = menus;
    KyGameMenuUtils::RegisterRootMenus(nullptr, nullptr);
    KyGameMenuUtils::RegisterAllMenus(services);
    auto* overlay = dynamic_cast<KyPlatformOsMenu*>(menus->FindRegisteredMenu("PlatformOsMenu"));
    ASSERT_NE(overlay, nullptr) << "registered as the overlay, not as an empty menu";

    menus->PushMenu("PromptMenu");
    menus->PushMenu("PlatformOsMenu");
    menus->Tick(0.0f);
    EXPECT_EQ(menus->GetTopMenu(), overlay) << "the menu under it gets no input";
    EXPECT_FALSE(overlay->GetRootView()->IsFocusable());
    const KyColorTransform dim = overlay->GetRootView()->GetColorTransform();
    EXPECT_NEAR(dim.m_multiply[0], 128.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(dim.m_multiply[3], 128.0f / 255.0f, 1e-4f);
    menus->RemoveMenu("PlatformOsMenu");
    menus->Tick(0.0f);
    EXPECT_NE(menus->GetTopMenu(), overlay);
}
