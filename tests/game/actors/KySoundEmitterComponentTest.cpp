/*
 * Exercises the sound emitter from its pure distance and pan curves up to sounds played through a
 * headless audio system. The fixture writes a sound file, scans and registers it, and installs a
 * camera from which offsets are measured. Tests then build an entity with an emitter from XML,
 * send it sound messages, and move and tick it. What they observe is the last volume and pan
 * applied, the list of tracked sounds, the log and the written XML.
 */
#include "game/actors/KySoundEmitterComponent.h"

#include <gtest/gtest.h>

#include <memory>

#include <tinyxml2.h>

#include <cmath>
#include <string>

#include "engine/media/KyAudioLibrary.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/resource/KyResourceManager.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/online/KySoundMessage.h"
#include "game/camera/KyCameraUtils.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"
#include "tools/KySoundWriter.h"

namespace
{
constexpr uint32_t kRate = 48000;

TEST(KySoundEmitterCurveTest, DefaultsAndTheDistanceAndPanCurves)
{
    const KyPositionalAudioSettings defaults;
    EXPECT_EQ(defaults.m_minVolume, 0.0f);
    EXPECT_EQ(defaults.m_maxVolume, 1.0f);
    EXPECT_EQ(defaults.m_attenuationStart, 12.0f);
    EXPECT_EQ(defaults.m_attenuationEnd, 25.0f);
    EXPECT_EQ(defaults.m_panStart, 8.0f);
    EXPECT_EQ(defaults.m_panEnd, 18.0f);
    struct Case
    {
        float dx, dy, volume, pan;
    };
    // With the defaults, volume falls linearly from distance 12 to 25 and pan grows from 8 to 18.
    // At dx -20 the volume is (25 - 20) / 13 = 5/13 and pan is already at its limit, with the sign
    // of dx. At dx 13 pan is (13 - 8) / 10 = 0.5. The last row has a vertical offset alone: it
    // lowers the volume, (25 - 18.5) / 13 = 0.5, but does not pan.
    const Case cases[] = {
        {30.0f, 0.0f, 0.0f, 1.0f},        // beyond both ends
        {0.0f, 5.0f, 1.0f, 0.0f},         // within the start: full and centred
        {-20.0f, 0.0f, 5.0f / 13.0f, -1.0f},
        {13.0f, 0.0f, 12.0f / 13.0f, 0.5f},
        {0.0f, -18.5f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Both start outside the valid ranges, so a result that was not written fails the checks.
        float volume = -1.0f, pan = -9.0f;
        KySoundEmitterComponent::VolumeAndPanForOffset(defaults, c.dx, c.dy, volume, pan);
        EXPECT_NEAR(volume, c.volume, 1e-5f) << c.dx << "," << c.dy;
        EXPECT_NEAR(pan, c.pan, 1e-5f) << c.dx << "," << c.dy;
    }
    // Equal start and end: a step at that distance, never a factor outside [0, 1].
    KyPositionalAudioSettings step;
    // A zero-width span would mean dividing by zero if the slope were computed as usual. The
    // distance itself belongs to the far side: at exactly 10 the volume is already 0.
    step.m_attenuationStart = step.m_attenuationEnd = 10.0f;
    step.m_panStart = step.m_panEnd = 10.0f;
    for (float dx : {-30.0f, -9.0f, 0.0f, 9.0f, 10.0f, 30.0f})
    {
        float volume = -1.0f, pan = -9.0f;
        KySoundEmitterComponent::VolumeAndPanForOffset(step, dx, 0.0f, volume, pan);
        EXPECT_GE(volume, 0.0f) << dx;
        EXPECT_LE(volume, 1.0f) << dx;
        EXPECT_LE(std::fabs(pan), 1.0f) << dx;
        EXPECT_EQ(volume, std::fabs(dx) >= 10.0f ? 0.0f : 1.0f) << dx;
    }
}

class SoundEmitterTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        KyResourceManager::DestroyInstance();  // no entries of earlier tests' folders
        // The file has to exist before the scan, and the scan has to run before the sound name is
        // registered against it.
        m_data.Write("sounds/hum.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(kRate * 4, 16384), kRate));
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        ASSERT_NE(KyLevelAudioTest::StartHeadlessAudio(), nullptr);
        KyLevelAudioTest::RegisterSound("hum", "hum.wav");
        m_activeCamera = std::make_unique<KyActiveCameraStub>();
        // The stub holds a pointer to the fixture's camera, which is left at its default position,
        // so an entity at x 13 is heard at offset 13.
        m_activeCamera->Set(&m_camera);
    }
    void TearDown() override
    {
        // Undone in the order of dependence: the entities go while the audio system still runs, so
        // an emitter can stop its sounds, and the resources go last.
        m_activeCamera.reset();
        EntityFixture::TearDown();
        KyLevelAudioTest::StopAudio();
        KyResourceManager::DestroyInstance();
    }
    KySoundEmitterComponent* Make(const char* xml, float x, float y)
    {
        m_entity = new KyEntity();
        m_entity->SetPosition(x, y);
        auto* emitter = new KySoundEmitterComponent();
        tinyxml2::XMLDocument document;
        document.Parse(xml);
        // Settings are read before the components are initialized. An ambient sound named in the
        // XML is therefore known in time and is already tracked when this function returns.
        emitter->ReadXml(document.RootElement());
        m_entity->AddComponent(emitter);
        m_entity->InitializeComponents();
        return emitter;
    }
    KySoundPlayHandle Play(const char* name, bool looping, bool tracked)
    {
        KySoundPlayHandle handle;
        // The entity is both sender and target. The flags after the name are library sound (off
        // here), looping and tracked. The handle stays empty if nothing was played.
        KySoundMessage::RequestPlaySound(handle, m_entity->GetHandle(), m_entity->GetHandle(), name, false, looping,
                                         tracked);
        return handle;
    }

    KyTempFolder m_data;
    KyCameraOrthographic m_camera;
    std::unique_ptr<KyActiveCameraStub> m_activeCamera;
    KyEntity* m_entity = nullptr;
    KyCapturingLogListener m_log;
};

TEST_F(SoundEmitterTest, TrackedSoundsFollowTheEntityOnlyPastTheSteps)
{
    KySoundEmitterComponent* emitter = Make("<soundemitter/>", 0.0f, 0.0f);
    const KySoundPlayHandle handle = Play("hum", true, true);
    ASSERT_FALSE(handle.IsEmpty());
    ASSERT_EQ(emitter->GetTrackedCount(), 1u);
    // The move alone changes nothing; volume and pan are worked out again in the tick that
    // follows.
    m_entity->SetPosition(13.0f, 0.0f);  // volume 12/13, pan 0.5
    emitter->Tick(0.016f);
    EXPECT_NEAR(emitter->GetLastVolume(), 12.0f / 13.0f, 1e-5f);
    EXPECT_NEAR(emitter->GetLastPan(), 0.5f, 1e-5f);
    // 0.1 units on: pan +0.01, volume -0.0077: neither is applied.
    m_entity->SetPosition(13.1f, 0.0f);
    // At 13.1 the exact values would be pan 0.51 and volume 11.9/13. The checks still expect those
    // of 13.0, with a tolerance far below either difference.
    emitter->Tick(0.016f);
    EXPECT_NEAR(emitter->GetLastPan(), 0.5f, 1e-5f);
    EXPECT_NEAR(emitter->GetLastVolume(), 12.0f / 13.0f, 1e-5f);
    // A step past the threshold applies both.
    m_entity->SetPosition(15.0f, 0.0f);
    // At 15 pan is (15 - 8) / 10 = 0.7 and volume (25 - 15) / 13 = 10/13.
    emitter->Tick(0.016f);
    EXPECT_NEAR(emitter->GetLastPan(), 0.7f, 1e-5f);
    EXPECT_NEAR(emitter->GetLastVolume(), 10.0f / 13.0f, 1e-5f);

    // Stopped on request: gone from the list; an untracked one still stops.
    KySoundPlayHandle other = Play("hum", false, false);
    // The second sound was requested untracked, so the emitter's list does not hold it, yet its
    // handle can be queried and stopped through the same messages.
    EXPECT_TRUE(KySoundMessage::IsSoundPlaying(m_entity->GetHandle(), m_entity->GetHandle(), other));
    KySoundMessage::RequestStopSound(m_entity->GetHandle(), m_entity->GetHandle(), handle);
    KySoundMessage::RequestStopSound(m_entity->GetHandle(), m_entity->GetHandle(), other);
    EXPECT_EQ(emitter->GetTrackedCount(), 0u);
    // The tracked count drops at the stop request itself; whether the sound still plays is asked
    // after the audio system has had an update.
    KyLevelAudioTest::UpdateAudio(0.016f);
    EXPECT_FALSE(KySoundMessage::IsSoundPlaying(m_entity->GetHandle(), m_entity->GetHandle(), other));
}

// An emitter without sounds ticks in a world layer's first step, on any
// thread; one with a tracked sound leaves its tick to the game thread, where
// the sound follows the entity.
TEST_F(SoundEmitterTest, AnEmitterWithATrackedSoundTicksOnTheGameThread)
{
    KySoundEmitterComponent* emitter = Make("<soundemitter/>", 0.0f, 0.0f);
    EXPECT_TRUE(KyEntityTest::TicksWhollyInTheFirstStep(*m_entity, 0.016f));
    ASSERT_FALSE(Play("hum", true, true).IsEmpty());
    m_entity->SetPosition(13.0f, 0.0f);
    EXPECT_FALSE(KyEntityTest::TicksWhollyInTheFirstStep(*m_entity, 0.016f));
    // The helper also completes the rest of the tick, so the new position has reached the sound by
    // now.
    EXPECT_NEAR(emitter->GetLastVolume(), 12.0f / 13.0f, 1e-5f);
}

TEST_F(SoundEmitterTest, AFifthTrackedSoundIsRefusedWithItsLogLineAndStillPlays)
{
    KySoundEmitterComponent* emitter = Make("<soundemitter><ambientsound>hum</ambientsound></soundemitter>", 0, 0);
    EXPECT_EQ(emitter->GetTrackedCount(), 1u) << "the ambient sound";
    // The ambient sound takes the first of four places and these three fill the rest without a log
    // line.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Play("hum", false, true).IsEmpty());
    EXPECT_EQ(m_log.Count("Entity playing too many sounds"), 0);
    EXPECT_FALSE(Play("hum", true, true).IsEmpty()) << "answered although not tracked";
    EXPECT_EQ(m_log.Count("Entity playing too many sounds. Losing looping sound hum"), 1);
    // Every tracked request past the limit logs again, and the count stays at four.
    EXPECT_FALSE(Play("hum", false, true).IsEmpty());
    EXPECT_EQ(m_log.Count("Entity playing too many sounds"), 2);
    EXPECT_EQ(emitter->GetTrackedCount(), 4u);
    // An unregistered name yields an empty handle, unlike a sound that plays but finds no free
    // place in the list.
    EXPECT_TRUE(Play("nothing", false, true).IsEmpty());

    // The looping ambient sound stops with the entity.
    const KySoundPlayHandle ambient = emitter->GetTrackedHandle(0);
    EXPECT_TRUE(KyAudioUtils::IsSoundPlaying(ambient));
    m_entity->Destroy();
    KyLevelAudioTest::UpdateAudio(0.016f);
    EXPECT_FALSE(KyAudioUtils::IsSoundPlaying(ambient));
}

TEST_F(SoundEmitterTest, PropertiesXmlAndClone)
{
    KySoundEmitterComponent* emitter =
        Make("<soundemitter><panend>30</panend><minvolume>0.25</minvolume></soundemitter>", 0, 0);
    // An element present in the XML replaces its default; an absent one, such as the pan start,
    // keeps it.
    EXPECT_EQ(emitter->GetSettings().m_panEnd, 30.0f);
    EXPECT_EQ(emitter->GetSettings().m_panStart, 8.0f);
    KyStringFixed<64> text;
    EXPECT_TRUE(emitter->GetPropertyString(KyHash::Compute("MinVolume"), text));
    EXPECT_STREQ(text.CStr(), "0.250000");
    EXPECT_TRUE(emitter->SetPropertyString(KyHash::Compute("ambientsound"), "hum"));
    // An unknown property is reported by a false return.
    EXPECT_FALSE(emitter->SetPropertyString(KyHash::Compute("Pitch"), "2"));

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("entity");
    document.InsertEndChild(root);
    ASSERT_TRUE(emitter->WriteXml(root));
    // Without a file the printer collects the text in memory, and compact mode leaves out line
    // breaks and indentation that could upset the searches below.
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    const std::string written = printer.CStr();
    EXPECT_NE(written.find("<ambientsound>hum</ambientsound>"), std::string::npos) << written;
    EXPECT_NE(written.find("panend"), std::string::npos) << written;
    EXPECT_EQ(written.find("panstart"), std::string::npos) << "defaults are not written: " << written;

    // The copy takes over the settings but starts with no tracked sounds. It is attached to no
    // entity, so the test has to delete it.
    KyComponentBase* copy = KySoundEmitterComponent::Clone(emitter);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<KySoundEmitterComponent*>(copy)->GetSettings().m_minVolume, 0.25f);
    EXPECT_EQ(static_cast<KySoundEmitterComponent*>(copy)->GetTrackedCount(), 0u);
    delete copy;
}
}  // namespace
