// The camera manager's slots and settings store, the camera settings file and
// the camera utilities' questions.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/resource/KyResourceManager.h"
#include "game/camera/KyCameraUtils.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/camera/KyGameplayCamera.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"

namespace
{
// Parses every "config" of the text into the manager; the answers in order.
std::vector<bool> ParseConfigs(KyGameCameraManager& manager, const char* text)
{
    // The document owns the parsed elements and dies when this function returns. The tests read
    // the settings afterwards, so the manager must not keep pointers into it.
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
    std::vector<bool> answers;
    // The text has several "config" elements side by side without a root around them. tinyxml2
    // accepts that, so they are walked as siblings of the document.
    for (const tinyxml2::XMLElement* config = document.FirstChildElement("config"); config != nullptr;
         config = config->NextSiblingElement("config"))
        answers.push_back(KyCameraUtils::ParseCameraConfig(config, &manager));
    return answers;
}
}  // namespace

TEST(GameplayCameraSettingsTest, ConfigsAreReadSkippedInheritedAndRefusedAsTheFileSays)
{
    KyGameCameraManager manager;
    const std::vector<bool> answers = ParseConfigs(manager, R"(
        <config><type>cinematic</type><id>skipped</id></config>
        <config><type>gameplay</type></config>
        <config><type>gameplay</type><minzoom>0.5</minzoom></config>
        <config inherit="later"><type>gameplay</type><id>early</id></config>
        <config><type>gameplay</type><id>later</id><maxX>10</maxX><maxx>99</maxx><minzoom>0.7</minzoom>
                <maxzoom>1.3</maxzoom><tetherremoteplayers>0</tetherremoteplayers></config>
        <config inherit="later"><type>gameplay</type><id>child</id><maxzoom>2</maxzoom>
                <defaultzoom>oops</defaultzoom></config>
        <config inherit="child"><type>gameplay</type><id>grandchild</id><tetherremoteplayers>3</tetherremoteplayers></config>
        <config><id>untyped</id></config>)");
    // The two refusals are "early", which inherits from a config not yet read, and the last one,
    // which has no type. The cinematic config, the repeated default and the unreadable "oops" all
    // count as success.
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false, true, true, true, false}));
    EXPECT_EQ(manager.FindCameraSettings("skipped"), nullptr);
    EXPECT_EQ(manager.FindCameraSettings("early"), nullptr);
    // The four are "default", "later", "child" and "grandchild". A config without an id is stored
    // as "default", so the second of those adds nothing.
    EXPECT_EQ(manager.GetGameplayCameraSettingsCount(), 4u);

    // Nothing set: the record's defaults; the second "default" did not replace the first.
    const KyGameplayCameraSettings* plain = manager.FindCameraSettings("default");
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->maxDownwardBias, 4.0f);
    EXPECT_FLOAT_EQ(plain->zoomInSpeedFactor, 0.1f);
    EXPECT_FLOAT_EQ(plain->zoomOutSpeedFactor, 0.1f);
    EXPECT_FLOAT_EQ(plain->offscreenRespawnTime, 6.0f);
    EXPECT_FLOAT_EQ(plain->playerLimitTopBuffer, 4.5f);
    EXPECT_FLOAT_EQ(plain->playerLimitBottomBuffer, 1.0f);
    // The second config without an id asked for 0.5. A value of 0 here shows that the first record
    // was kept.
    EXPECT_FLOAT_EQ(plain->minZoom, 0.0f);
    EXPECT_FLOAT_EQ(plain->maxZoom, 0.0f);
    EXPECT_EQ(plain->maxX, 3.4028235e38f);
    EXPECT_EQ(plain->minY, -3.4028235e38f);
    EXPECT_TRUE(plain->tetherRemotePlayers);

    // "maxX" is read with its capital only; inheritance copies every field, down the chain.
    const KyGameplayCameraSettings* later = manager.FindCameraSettings("later");
    ASSERT_NE(later, nullptr);
    // The same element also holds a lower-case "maxx" of 99, which must not win.
    EXPECT_FLOAT_EQ(later->maxX, 10.0f);
    EXPECT_FALSE(later->tetherRemotePlayers);
    const KyGameplayCameraSettings* grandchild = manager.FindCameraSettings("grandchild");
    ASSERT_NE(grandchild, nullptr);
    EXPECT_FLOAT_EQ(grandchild->maxX, 10.0f);
    // 0.7 comes from "later" through "child", two steps up. The maximum of 2 below was set by
    // "child" over the 1.3 it had inherited.
    EXPECT_FLOAT_EQ(grandchild->minZoom, 0.7f);
    EXPECT_FLOAT_EQ(grandchild->maxZoom, 2.0f);
    EXPECT_FLOAT_EQ(grandchild->defaultZoom, 0.0f);  // unreadable text left the field
    // "later" turned this off and "child" passed that on. The text "3" turns it on again, so a
    // number other than 0 reads as true.
    EXPECT_TRUE(grandchild->tetherRemotePlayers);
}

TEST(GameplayCameraSettingsTest, TheShippedFileLoadsAndAMissingOneFails)
{
    KyResourceManager shipped;
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    shipped.ScanForResources(data.c_str(), data.c_str(), 0);
    KyGameCameraManager manager;
    ASSERT_TRUE(KyCameraUtils::LoadCameraSettings(&shipped, KyCameraUtils::kCameraSettingsFile, &manager));
    const KyGameplayCameraSettings* base = manager.FindCameraSettings("default");
    const KyGameplayCameraSettings* wide = manager.FindCameraSettings("wide");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(wide, nullptr);
    // The shipped values are compared with one another and not with fixed numbers, so the file can
    // be tuned as long as "wide" may zoom further down than "default" and shares its right margin.
    EXPECT_GT(base->maxZoom, base->minZoom);
    EXPECT_LT(wide->minZoom, base->minZoom);
    EXPECT_FLOAT_EQ(wide->rightMarginFraction, base->rightMarginFraction);

    KyGameCameraManager empty;
    // A missing file must give false and leave the manager without settings, not even a "default".
    EXPECT_FALSE(KyCameraUtils::LoadCameraSettings(&shipped, "design\\global\\nocamera.xml", &empty));
    EXPECT_EQ(empty.GetGameplayCameraSettingsCount(), 0u);
}

TEST(GameCameraManagerTest, SlotsSizesAndTheTickStart)
{
    KyGameCameraManager manager;
    EXPECT_EQ(manager.GetCamera(0), nullptr);
    manager.InitCameras(13.0f, 7.0f);
    manager.SetActiveCamera(KyGameCameraManager::kSlotGameplay);
    ASSERT_NE(manager.GetCamera(0), nullptr);
    EXPECT_EQ(manager.GetActiveCamera(), manager.GetCamera(0));
    EXPECT_NE(dynamic_cast<KyGameplayCamera*>(manager.GetCamera(0)), nullptr);
    EXPECT_NE(dynamic_cast<KyGameplayCamera*>(manager.GetCamera(3)), nullptr);
    // Slots 0 and 3 hold gameplay cameras and slot 1 a plain one. Slot 4 is past the end and gives
    // null.
    EXPECT_EQ(dynamic_cast<KyGameplayCamera*>(manager.GetCamera(1)), nullptr);
    EXPECT_EQ(manager.GetCamera(4), nullptr);
    // Slot 2 is left out because it ignores the size passed to InitCameras and takes the screen's
    // size.
    for (uint32_t slot : {0u, 1u, 3u})
    {
        EXPECT_FLOAT_EQ(manager.GetCamera(slot)->GetViewWidth(), 13.0f);
        EXPECT_FLOAT_EQ(manager.GetCamera(slot)->GetViewHeight(), 7.0f);
    }
    float width = 0.0f, height = 0.0f;
    KyCameraOrthographic::GetScreenSize(width, height);
    EXPECT_FLOAT_EQ(manager.GetCamera(2)->GetViewWidth(), width);
    // A camera's position is the centre of its view, so half the width puts the left edge of this
    // view at 0.
    EXPECT_FLOAT_EQ(manager.GetCamera(2)->GetPositionX(), width * 0.5f);
    EXPECT_FLOAT_EQ(manager.GetCamera(2)->GetPositionY(), height * 0.5f);
    // A slot out of range is not ignored: it leaves no active camera, even though one was active
    // before.
    manager.SetActiveCamera(4);
    EXPECT_EQ(manager.GetActiveCamera(), nullptr);

    // The tick start makes the current view the one frames blend from.
    KyCameraOrthographic* gameplay = manager.GetCamera(0);
    gameplay->SetPosition(3.0f, 4.0f);
    // This copies the current position into the previous one and marks it valid. A SetPosition
    // made earlier in the frame would become the start of the blend, so the call has to come
    // before the tick moves the camera.
    manager.BeginCameraTick();
    gameplay->SetPosition(5.0f, 6.0f);
    EXPECT_FLOAT_EQ(gameplay->GetPreviousPositionX(), 3.0f);
    EXPECT_FLOAT_EQ(gameplay->GetPreviousPositionY(), 4.0f);
    EXPECT_NE(gameplay->GetFlags() & KyCameraBase::kFlagPreviousValid, 0);

    // A second id with the same text is refused; the first stays.
    KyGameplayCameraSettings first;
    first.minZoom = 0.25f;
    EXPECT_TRUE(manager.SetGameplayCameraSettings("a", first));
    EXPECT_FALSE(manager.SetGameplayCameraSettings("a", KyGameplayCameraSettings()));
    EXPECT_FLOAT_EQ(manager.FindCameraSettings("a")->minZoom, 0.25f);
    manager.Shutdown();
    EXPECT_EQ(manager.GetCamera(0), nullptr);
    EXPECT_EQ(manager.FindCameraSettings("a"), nullptr);
}

class CameraUtilsTest : public KyEntityTest::EntityFixture
{
};

TEST_F(CameraUtilsTest, TheActiveCameraComesFromTheQueryAndItsCopyTakesAZoomBetweenItsLimits)
{
    EXPECT_EQ(KyCameraUtils::GetActiveCamera(), nullptr);
    KyCameraOrthographic copy;
    copy.SetPosition(-1.0f, -1.0f);
    // With no active camera the copy must keep what it had, here its position of -1.
    EXPECT_FALSE(KyCameraUtils::CopyActiveCamera(0.5f, copy));
    EXPECT_FLOAT_EQ(copy.GetPositionX(), -1.0f);

    KyActiveCameraStub stub;
    KyCameraOrthographic camera;
    camera.SetSize(20.0f, 10.0f);
    camera.SetZoomRange(0.5f, 2.0f);
    camera.SetZoom(1.0f);
    camera.SetPosition(7.0f, 8.0f);
    stub.Set(&camera);
    EXPECT_EQ(KyCameraUtils::GetActiveCamera(), &camera);
    KyBounds2D view;
    ASSERT_TRUE(KyCameraUtils::GetActiveCameraView(view));
    // The view is 20 by 10 around (7, 8) at zoom 1, so the left edge is 7 - 10 = -3 and the bottom
    // is 8 + 5 = 13. The bottom is the larger y.
    EXPECT_FLOAT_EQ(view.m_left, -3.0f);
    EXPECT_FLOAT_EQ(view.m_bottom, 13.0f);

    // The first number is a fraction between the zoom limits, held to 0..1. Halfway gives 0.5 +
    // 0.5 * (2 - 0.5) = 1.25, while -1 and 2 end at the limits 0.5 and 2.
    const struct
    {
        float t;
        float zoom;
    } cases[] = {{-1.0f, 0.5f}, {0.0f, 0.5f}, {0.5f, 1.25f}, {2.0f, 2.0f}};
    for (const auto& entry : cases)
    {
        ASSERT_TRUE(KyCameraUtils::CopyActiveCamera(entry.t, copy));
        EXPECT_FLOAT_EQ(copy.GetZoom(), entry.zoom) << entry.t;
        EXPECT_FLOAT_EQ(copy.GetPositionX(), 7.0f);
        // The copy has no valid previous view, so a frame cannot blend it from a position it held
        // before.
        EXPECT_EQ(copy.GetFlags() & KyCameraBase::kFlagPreviousValid, 0);
    }
}

namespace
{
// Counts its own destruction so the store's shutdown can be watched.
class CountedCamera : public KyCameraOrthographic
{
public:
    // The counter is kept by reference and has to outlive the camera.
    explicit CountedCamera(int& destroyed) : m_destroyed(destroyed) {}
    ~CountedCamera() override { ++m_destroyed; }

private:
    int& m_destroyed;
};
}  // namespace

TEST(GameCameraManagerStoreTest, LookupsBeforeSettingsAreNullAndShutdownDestroysOnlyFilledSlots)
{
    KyGameCameraManager manager;
    EXPECT_EQ(manager.FindCameraSettings("default"), nullptr);
    EXPECT_EQ(manager.FindCameraSettings(nullptr), nullptr);

    int destroyed = 0;
    // The manager owns a camera it accepts and deletes it on Shutdown, so it is given one made
    // with new.
    EXPECT_TRUE(manager.SetCamera(0, new CountedCamera(destroyed)));
    EXPECT_TRUE(manager.SetCamera(2, new CountedCamera(destroyed)));
    CountedCamera outside(destroyed);
    // A refused camera stays with the caller. This one lives on the stack, so the manager must
    // neither keep it nor delete it.
    EXPECT_FALSE(manager.SetCamera(4, &outside));
    manager.SetActiveCamera(2);
    EXPECT_NE(manager.GetActiveCamera(), nullptr);
    manager.Shutdown();
    EXPECT_EQ(destroyed, 2);
    for (uint32_t slot = 0; slot < KyGameCameraManager::kSlotCount; ++slot)
        EXPECT_EQ(manager.GetCamera(slot), nullptr) << slot;
    EXPECT_EQ(manager.GetActiveCamera(), nullptr);
    // A second Shutdown finds the slots empty. The count staying at 2 proves that nothing is
    // deleted twice.
    manager.Shutdown();
    EXPECT_EQ(destroyed, 2);
}
