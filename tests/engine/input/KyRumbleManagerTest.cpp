/*
 * Plays rumble effects on a user with recording devices and compares the strengths those devices
 * receive. Effects go from XML text through KyRumbleXMLParser into the registry of the
 * KyRumbleManager singleton. PlayEffectForUser starts one on a user's channel, and Update advances
 * the channel and sends a request to the user's devices. Channels are created by Update, so most
 * tests call it once with 0 before they play anything. The manager is destroyed after each test,
 * which keeps effects and channels from leaking into the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLogManager.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/input/KyRumbleXMLParser.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"

namespace
{
// A device that records every request it is sent.
template <class Data>
class RecordingDevice : public KyInputDevice
{
public:
    // The base class works through m_data, so it must point at the state held here. The Data type
    // is the only difference between the pad and the keyboard version, and the input type filter
    // tells the two apart.
    RecordingDevice() { m_data = &m_state; }
    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest& request) override { m_requests.push_back(request); }
    // Needs at least one recorded request, since back() on an empty vector is undefined. Call it
    // after an update that has reached the device.
    const KyRumbleRequest& Last() const { return m_requests.back(); }
    Data m_state;
    std::vector<KyRumbleRequest> m_requests;
};
using RecordingPad = RecordingDevice<KyGamePadInputDeviceData>;
using RecordingKeyboard = RecordingDevice<KyKeyboardInputDeviceData>;

class TestUsers : public KyGameUserManagerBase
{
public:
    int32_t GetUserCount() const override { return 4; }
    KyGameUserBase* GetActiveGameUser(int32_t index) const override
    {
        // Slots without a user and indices outside 0 to 3 both give null.
        return index >= 0 && index < 4 ? m_users[index] : nullptr;
    }
    KyGameUserBase* m_users[4] = {};
};

// An engine that is the engine instance while it lives.
class InstanceEngine : public KyTestEngine
{
public:
    InstanceEngine() { s_instance = this; }
};

// Kept at namespace scope because the predicate is a plain function and cannot capture a fixture
// member. SetUp turns it back on, as one test switches it off.
bool s_rumbleOn = true;
bool RumbleOn(const KyGameUserBase*) { return s_rumbleOn; }

KyRumbleRequest Strengths(float slow, float fast, float left = 0.0f, float right = 0.0f)
{
    KyRumbleRequest request;
    request.m_slow = slow;
    request.m_fast = fast;
    request.m_left = left;
    request.m_right = right;
    return request;
}

void ExpectStrengths(const KyRumbleRequest& actual, const KyRumbleRequest& expected)
{
    EXPECT_FLOAT_EQ(actual.m_slow, expected.m_slow);
    EXPECT_FLOAT_EQ(actual.m_fast, expected.m_fast);
    EXPECT_FLOAT_EQ(actual.m_left, expected.m_left);
    EXPECT_FLOAT_EQ(actual.m_right, expected.m_right);
}

class KyRumbleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_rumbleOn = true;
        m_manager = KyRumbleManager::GetInstance();
        m_manager->SetUserManager(&m_users);
        m_manager->SetRumbleAllowed(&RumbleOn);
        m_user.AddInputDevice(&m_pad);
        m_users.m_users[0] = &m_user;
    }
    void TearDown() override
    {
        // The user holds a pointer to the pad, so the link is cut before either member is
        // destroyed. The manager goes next, while the user list it was given still exists.
        m_user.RemoveInputDevice(&m_pad);
        KyRumbleManager::DestroyInstance();
        KySingleton<KyLogManager>::GetInstance();
    }

    // Parses an effect list and registers it.
    void Load(const char* xml)
    {
        ASSERT_EQ(m_document.Parse(xml), tinyxml2::XML_SUCCESS);
        // The lookup by name is case-sensitive and gives null when there is no such root, which is
        // why the test with an upper-case root uses RootElement instead.
        ASSERT_TRUE(KyRumbleXMLParser::ParseRumbleEffects(m_document.FirstChildElement("rumble")));
    }

    KyResourceLogCapture m_log;
    tinyxml2::XMLDocument m_document;
    RecordingPad m_pad;
    KyGameUserBase m_user;
    TestUsers m_users;
    KyRumbleManager* m_manager = nullptr;
};

// Over one second slow falls from 1 to 0 while fast rises from 0 to 1, so at time t the strengths
// are 1 - t and t. The first point gives no fast value, which leaves it at 0.
const char* const kRampXml =
    "<rumble><effect name='ramp'>"
    "<point><time>0</time><slow>1</slow></point>"
    "<point><time>1</time><slow>0</slow><fast>1</fast></point>"
    "</effect></rumble>";
}  // namespace

TEST_F(KyRumbleTest, CurveIsInterpolatedBetweenPointsAndEnds)
{
    Load(kRampXml);
    m_manager->Update(0.0f);  // the user's channel appears
    m_manager->PlayEffectForUser(0, "ramp");

    m_manager->Update(0.3f);  // the first update after a start shows the first point
    ExpectStrengths(m_pad.Last(), Strengths(1.0f, 0.0f));
    // The 0.3 s above did not move the effect, so these two steps bring it to 0.5 s, halfway
    // between the points.
    m_manager->Update(0.25f);
    m_manager->Update(0.25f);
    ExpectStrengths(m_pad.Last(), Strengths(0.5f, 0.5f));
    m_manager->Update(0.5f);
    // At 1.0 s the effect is over and the device gets zeros, not the fast strength of 1 from the
    // last point.
    ExpectStrengths(m_pad.Last(), Strengths(0.0f, 0.0f));
    EXPECT_FALSE(m_manager->GetChannel(0)->IsPlaying());
}

TEST_F(KyRumbleTest, StartTimeBeginsPartWayAndReplayReplaces)
{
    Load("<rumble><effect name='ramp'><point><time>0</time><slow>1</slow></point>"
         "<point><time>1</time><slow>0</slow><fast>1</fast></point></effect>"
         "<effect name='buzz'><point><left>0.4</left></point><point><time>2</time></point></effect></rumble>");
    m_manager->Update(0.0f);
    m_manager->PlayEffectForUser(0, "ramp", 0.75f);
    // The strengths are ready straight after the start, without an update: at 0.75 s slow is 1 -
    // 0.75 = 0.25 and fast is 0.75.
    ExpectStrengths(m_manager->GetChannel(0)->GetStrengths(), Strengths(0.25f, 0.75f));

    // A second effect on the same user replaces the first at once.
    m_manager->PlayEffectForUser(0, "buzz");
    m_manager->Update(0.1f);
    ExpectStrengths(m_pad.Last(), Strengths(0.0f, 0.0f, 0.4f, 0.0f));

    // An unknown name logs an error and leaves the current effect alone, so buzz plays on.
    m_manager->PlayEffectForUser(0, "missing");
    EXPECT_TRUE(m_log.Has(kLogError, "Tried to play missing rumble effect missing"));
    EXPECT_TRUE(m_manager->GetChannel(0)->IsPlaying());
}

TEST_F(KyRumbleTest, TracksWithFewerThanTwoPointsEndAtOnce)
{
    Load("<rumble><effect name='one'><point><slow>1</slow></point></effect>"
         "<effect name='none'/></rumble>");
    m_manager->Update(0.0f);
    // With fewer than two points there is no span to play. Even the slow strength of 1 in the
    // single-point effect does not show in the last request.
    for (const char* name : {"one", "none"})
    {
        m_manager->PlayEffectForUser(0, name);
        m_manager->Update(0.016f);
        ExpectStrengths(m_pad.Last(), Strengths(0.0f, 0.0f));
        EXPECT_FALSE(m_manager->GetChannel(0)->IsPlaying()) << name;
    }
}

TEST_F(KyRumbleTest, DevicesGetZerosWhileUnfocusedRumbleOffOrOfAnotherInputType)
{
    RecordingKeyboard keyboard;
    m_user.AddInputDevice(&keyboard);
    // The second point names only a time and takes over the strengths of the first, so the effect
    // holds 1 for ten seconds. That is long enough to stay active through the updates below.
    Load("<rumble><effect name='long'><point><slow>1</slow><fast>1</fast></point>"
         "<point><time>10</time></point></effect></rumble>");
    m_manager->Update(0.0f);
    m_manager->PlayEffectForUser(0, "long");
    m_manager->Update(0.0f);
    EXPECT_GT(m_pad.Last().m_slow, 0.9f);
    EXPECT_GT(keyboard.Last().m_slow, 0.9f);  // no filter: every device

    // A device that the filter excludes is still sent requests, but with zero strengths, which
    // stops a motor that was already running.
    m_user.SetInputTypeFilter(kInputTypePad);
    m_manager->Update(0.1f);
    EXPECT_GT(m_pad.Last().m_slow, 0.8f);
    ExpectStrengths(keyboard.Last(), Strengths(0.0f, 0.0f));

    // Turning rumble off silences the output but does not stop the effect, which keeps playing on
    // its channel.
    s_rumbleOn = false;
    m_manager->Update(0.1f);
    ExpectStrengths(m_pad.Last(), Strengths(0.0f, 0.0f));
    EXPECT_TRUE(m_manager->GetChannel(0)->IsPlaying());
    s_rumbleOn = true;

    m_manager->OnActivate(false);
    ExpectStrengths(m_pad.Last(), Strengths(0.0f, 0.0f));
    m_manager->PlayEffectForUser(0, "long");  // runs on, but reaches no device
    m_manager->Update(0.1f);
    ExpectStrengths(m_pad.Last(), Strengths(0.0f, 0.0f));
    EXPECT_TRUE(m_manager->GetChannel(0)->IsPlaying());
    m_manager->OnActivate(true);
    m_manager->Update(0.1f);
    EXPECT_GT(m_pad.Last().m_slow, 0.9f);

    // Unlike OnActivate(false), which lets effects run on unheard, this ends them.
    m_manager->OnFocusLost();
    m_manager->Update(0.1f);
    ExpectStrengths(m_pad.Last(), Strengths(0.0f, 0.0f));
    EXPECT_FALSE(m_manager->GetChannel(0)->IsPlaying());  // focus loss stops everything
    // The keyboard is a local and dies before the fixture's user, so it has to be detached here or
    // the user would keep a dangling pointer.
    m_user.RemoveInputDevice(&keyboard);
}

TEST_F(KyRumbleTest, WithoutPredicateOrUserManagerNothingRumbles)
{
    Load(kRampXml);
    // Without a predicate rumble counts as not allowed: the pad is still sent requests, but they
    // hold zeros.
    m_manager->SetRumbleAllowed(nullptr);
    m_manager->Update(0.0f);
    m_manager->PlayEffectForUser(0, "ramp");
    m_manager->Update(0.0f);
    ExpectStrengths(m_pad.Last(), Strengths(0.0f, 0.0f));

    // Without a user manager there is nobody to send to, so not even zeros go out and the number
    // of requests stays the same.
    const size_t sent = m_pad.m_requests.size();
    m_manager->SetUserManager(nullptr);
    m_manager->Update(0.1f);
    EXPECT_EQ(m_pad.m_requests.size(), sent);
}

TEST_F(KyRumbleTest, ChannelsFollowTheUsers)
{
    Load(kRampXml);
    m_manager->PlayEffectForUser(0, "ramp");  // no channel yet: ignored
    EXPECT_EQ(m_manager->GetChannel(0), nullptr);
    m_manager->Update(0.0f);
    m_manager->PlayEffectForUser(0, "ramp");
    EXPECT_TRUE(m_manager->GetChannel(0)->IsPlaying());

    // A user with neither a platform user nor a session player loses its channel.
    m_user.SetHasPlatformUser(false);
    m_manager->Update(0.0f);
    EXPECT_EQ(m_manager->GetChannel(0), nullptr);
    // Either a platform user or a session player is enough to have a channel, so this brings one
    // back although the platform user is still gone.
    m_user.SetSessionPlayerIndex(2);
    m_manager->Update(0.0f);
    ASSERT_NE(m_manager->GetChannel(0), nullptr);
    EXPECT_FALSE(m_manager->GetChannel(0)->IsPlaying());  // the new channel forgot the effect

    m_manager->PlayEffectForUser(7, "ramp");  // beyond the slots: ignored
    EXPECT_EQ(m_manager->GetChannel(7), nullptr);
}

TEST_F(KyRumbleTest, FastTimeStepModeStartsNothing)
{
    InstanceEngine engine;
    Load(kRampXml);
    m_manager->Update(0.0f);
    // Mode 2 drops the request instead of delaying it, so the effect has to be played again after
    // the return to mode 0.
    engine.SetTimeStepMode(2);
    m_manager->PlayEffectForUser(0, "ramp");
    EXPECT_FALSE(m_manager->GetChannel(0)->IsPlaying());
    engine.SetTimeStepMode(0);
    m_manager->PlayEffectForUser(0, "ramp");
    EXPECT_TRUE(m_manager->GetChannel(0)->IsPlaying());
}

TEST_F(KyRumbleTest, EngineFocusNotificationsReachTheManager)
{
    // The manager from SetUp was created before this engine existed. It is replaced so that the
    // new one subscribes to the engine, and the user manager and predicate must be set again on
    // it.
    KyRumbleManager::DestroyInstance();
    InstanceEngine engine;
    m_manager = KyRumbleManager::GetInstance();  // subscribes to this engine
    m_manager->SetUserManager(&m_users);
    m_manager->SetRumbleAllowed(&RumbleOn);
    Load(kRampXml);
    m_manager->Update(0.0f);
    m_manager->PlayEffectForUser(0, "ramp");
    engine.SetInactive(true);
    EXPECT_FALSE(m_manager->IsEnabled());
    EXPECT_FALSE(m_manager->GetChannel(0)->IsPlaying());
    engine.SetInactive(false);
    EXPECT_TRUE(m_manager->IsEnabled());
    // The engine is a local and is gone before TearDown runs, so waiting for TearDown would
    // unsubscribe too late.
    KyRumbleManager::DestroyInstance();  // unsubscribes before the engine goes
    EXPECT_TRUE(engine.GetDeactivatedListeners().IsEmpty());
}

TEST_F(KyRumbleTest, ParserKeepsPreviousValuesAndLogsBadOnes)
{
    // Element names are compared through the hash: case does not matter.
    ASSERT_EQ(m_document.Parse("<RUMBLE><Effect name='a'>"
                               "<point><time>0.5</time><slow>0.2</slow><fast>0.3</fast><left>0.4</left>"
                               "<right>0.5</right></point>"
                               "<point><SLOW>0.9</SLOW></point>"
                               "<point><time>0.1</time><fast>x</fast><left>nan</left><other>7</other></point>"
                               "</Effect>"
                               "<effect name='a'><point><slow>1</slow></point></effect>"
                               "<effect><point/></effect>"
                               "</RUMBLE>"),
              tinyxml2::XML_SUCCESS);
    // Bad values, a repeated name and a missing name are logged, but the parse as a whole still
    // returns true.
    ASSERT_TRUE(KyRumbleXMLParser::ParseRumbleEffects(m_document.RootElement()));

    const KyRumbleEffect* effect = m_manager->FindEffect("a");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetPoints().size(), 3u);  // the first "a" stays
    // Values that a point leaves out come from the point before it: only slow changes here, so
    // time stays 0.5 and right stays 0.5.
    const KyRumbleEffect::Point& second = effect->GetPoints()[1];
    EXPECT_FLOAT_EQ(second.m_time, 0.5f);
    EXPECT_FLOAT_EQ(second.m_slow, 0.9f);
    EXPECT_FLOAT_EQ(second.m_right, 0.5f);
    const KyRumbleEffect::Point& third = effect->GetPoints()[2];
    EXPECT_FLOAT_EQ(third.m_time, 0.5f);  // a smaller time keeps the previous one
    EXPECT_FLOAT_EQ(third.m_fast, 0.3f);
    EXPECT_FLOAT_EQ(third.m_left, 0.4f);  // a value that is no finite number is skipped
    // Of three effect elements, the unnamed one fails. The log below counts the other two as
    // parsed, but the second "a" is refused by the registry, which leaves one.
    EXPECT_EQ(m_manager->GetEffectCount(), 1u);

    EXPECT_TRUE(m_log.Has(kLogError, "Bad rumble effect 'time' in effect a. Time should only increase"));
    EXPECT_TRUE(m_log.Has(kLogError, "Failed to parse fast value for rumble effect"));
    EXPECT_TRUE(m_log.Has(kLogError, "Failed to parse left value for rumble effect"));
    EXPECT_TRUE(m_log.Has(kLogError, "Rumble effect name collision: a"));
    EXPECT_TRUE(m_log.Has(kLogError, "Missing rumble effect name"));
    EXPECT_TRUE(m_log.Has(kLogError, "Could not parse rumble effect"));
    EXPECT_TRUE(m_log.Has(kLogDebug, "Parsed 2 rumble effects."));

    // A second load empties the registry first.
    Load("<rumble><effect name='b'/></rumble>");
    EXPECT_EQ(m_manager->FindEffect("a"), nullptr);
    EXPECT_NE(m_manager->FindEffect("b"), nullptr);
}

TEST_F(KyRumbleTest, StrengthsOutsideZeroToOneAreClampedWithALine)
{
    // Three strengths lie outside the range and are clamped: 1.2 to 1, -0.5 to 0 and 70000 to 1.
    // They account for the three log lines counted at the end.
    Load("<rumble><effect name='hard'>"
         "<point><slow>1.2</slow><fast>-0.5</fast><left>70000</left><right>0.25</right></point>"
         "<point><time>1</time><slow>inf</slow></point>"
         "</effect></rumble>");
    const KyRumbleEffect* effect = m_manager->FindEffect("hard");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetPoints().size(), 2u);
    const KyRumbleEffect::Point& first = effect->GetPoints()[0];
    EXPECT_EQ(first.m_slow, 1.0f);
    EXPECT_EQ(first.m_fast, 0.0f);
    EXPECT_EQ(first.m_left, 1.0f);
    EXPECT_EQ(first.m_right, 0.25f) << "a strength within range stays as written";
    // The second point takes over the clamped 1.0 and not the written 1.2. Infinity counts as a
    // parse failure, so it adds no clamping line.
    EXPECT_EQ(effect->GetPoints()[1].m_slow, 1.0f) << "a value that is no number is refused; the previous one stays";
    EXPECT_TRUE(m_log.Has(kLogError, "Failed to parse slow value for rumble effect"));
    EXPECT_EQ(m_log.Count("outside 0-1"), 3);
}

TEST_F(KyRumbleTest, GameRumbleFileLoadsThroughResources)
{
    KyResourceManager resources;
    KySingleton<KyResourceManager>::SetInstance(&resources);
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    resources.ScanForResources(data.c_str(), data.c_str(), 0);
    // The checks from here on are EXPECT, not ASSERT, so a failure does not return early and the
    // singleton is still reset at the end.
    EXPECT_TRUE(KyRumbleXMLParser::LoadRumbleEffects(KyRumbleXMLParser::kRumbleFile));
    for (const char* name : {"playerdamage", "playerdeath", "alienrevengehit", "chargeshot", "options_toggle"})
        EXPECT_NE(m_manager->FindEffect(name), nullptr) << name;
    EXPECT_FALSE(KyRumbleXMLParser::LoadRumbleEffects("design\\global\\norumble.xml"));
    EXPECT_TRUE(m_log.Has(kLogError, "Unable to load 'design\\global\\norumble.xml'"));
    // The resource manager is a local, so the singleton has to let go of it before the test
    // returns.
    KySingleton<KyResourceManager>::SetInstance(nullptr);
}
