// The gameplay, audio, online and streamer pages against a real preferences
// manager: what each change writes, what reset puts back and what it claims.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "engine/core/KyPlatformRegion.h"
#include "engine/core/KyStringFixed.h"
#include "engine/resource/storage/KySystemPreferences.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/menus/options/KyOptionsSettingsPages.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "tests/game/menus/KyOptionsPagesTestSupport.h"

namespace
{
// The pages write to two records, the live one the game runs on and the user's own. Tests set a
// record or a widget by hand, call the page's reset, its listeners or back, and then read the
// record that the setting belongs to.
class OptionsSettingsPagesTest : public KyOptionsTest::PagesFixture
{
public:
    // Page has to be constructible from these three arguments. The tests keep the returned pointer
    // and never delete it.
    template <class Page>
    Page* OpenPage(const char* name)
    {
        auto* page = new Page(&m_gameUsers, nullptr, m_services);
        Open(name, page);
        return page;
    }
    // The local slot owning the merge rules of the field (-1: none), one per rule.
    std::string Owners(uint32_t field) const
    {
        // Each matching rule adds its owner and a space, so a field with one rule claimed by slot
        // 0 gives "0 ". Comparing with that also proves that the field has exactly one rule.
        std::string owners;
        for (uint32_t i = 0; i < KyGamePreferencesManager::kSharedRuleCount; ++i)
            if (m_preferences.GetSharedSettingRule(i).m_offset == field)
                owners += std::to_string(m_preferences.GetSharedSettingRule(i).m_owner) + " ";
        return owners;
    }
};
}  // namespace

TEST_F(OptionsSettingsPagesTest, TheVolumeCurveSpansFortyDecibels)
{
    const struct
    {
        float position;
        // Inside the track the volume is 10 to the power of 2 * (position - 1): 0.5 gives 10^-1,
        // which is 0.1. At 0 the formula would still give 0.01, but the lower end must be silent.
        // Positions outside 0 to 1 count as the nearer end.
        float volume;
    } kCases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.1f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
    for (const auto& row : kCases)
        EXPECT_NEAR(KyOptionsAudioSettingsMenu::SliderToVolume(row.position), row.volume, 1e-5f) << row.position;
    // The inverse of the curve: log10 of 0.46415892 is -0.3333, half of it is -0.1667, and added
    // to 1 that gives 0.8333.
    EXPECT_NEAR(KyOptionsAudioSettingsMenu::VolumeToSlider(0.46415892f), 0.8333f, 1e-3f);
    // The default master volume shows the knob there on the audio page.
    auto* audio = OpenPage<KyOptionsAudioSettingsMenu>("AudioSettingsMenu");
    EXPECT_NEAR(audio->m_master->GetValue(), 0.8333f, 1e-3f);
}

TEST_F(OptionsSettingsPagesTest, GameplayResetRestoresTheDefaultsAndClaimsAllButTheGlow)
{
    auto* page = OpenPage<KyOptionsGameplaySettingsMenu>("GameplaySettingsMenu");
    // The five fields start at the opposite of their defaults, so a check below can pass only if
    // the reset really wrote the field.
    Live().m_gore = 0;
    Live().m_stationaryMount = 1;
    Live().m_glowIgnoresZoom = 1;
    Live().m_lockCursorToWindow = 0;
    Live().m_useMovingPlayerHud = 0;
    page->ResetToDefaults();
    EXPECT_EQ(Live().m_gore, 1);
    EXPECT_EQ(Live().m_stationaryMount, 0);
    EXPECT_EQ(Live().m_glowIgnoresZoom, 0);
    EXPECT_EQ(Live().m_lockCursorToWindow, 1);
    EXPECT_EQ(Live().m_useMovingPlayerHud, 1);
    // The widgets have to follow the record, or the page would go on showing the values from
    // before the reset.
    EXPECT_TRUE(page->m_gore->GetValue() && page->m_lockCursor->GetValue() && page->m_movingHud->GetValue());
    EXPECT_EQ(page->m_glow->GetSelectedIndex(), 0);
    // The sharing rules know a field by its byte offset in the record, hence offsetof. The reset
    // must have claimed these four for local slot 0.
    for (const size_t field : {offsetof(KyGamePreferences, m_gore), offsetof(KyGamePreferences, m_stationaryMount),
                               offsetof(KyGamePreferences, m_lockCursorToWindow),
                               offsetof(KyGamePreferences, m_useMovingPlayerHud)})
        EXPECT_EQ(Owners(uint32_t(field)), "0 ") << field;
    // The glow is reset like the others, yet its rule must stay without an owner.
    EXPECT_EQ(Owners(offsetof(KyGamePreferences, m_glowIgnoresZoom)), "-1 ");
}

TEST_F(OptionsSettingsPagesTest, GameplayResetLeavesGoreOffInTheRegionsThatAskForIt)
{
    auto* page = OpenPage<KyOptionsGameplaySettingsMenu>("GameplaySettingsMenu");
    const struct
    {
        // Case does not matter, as "au" shows, and a region that is not on the list, such as "AT",
        // gets the ordinary default with gore on.
        const char* region;
        uint8_t gore;
    } cases[] = {{"DE", 0}, {"au", 0}, {"AT", 1}, {"", 1}};
    for (const auto& c : cases)
    {
        KyPlatformRegion::Set(c.region);
        // Starts from the opposite of the expected value, 1 for "DE" and 0 for "AT", so a reset
        // that left gore alone would fail.
        Live().m_gore = uint8_t(1 - c.gore);
        page->ResetToDefaults();
        EXPECT_EQ(Live().m_gore, c.gore) << c.region;
        EXPECT_EQ(page->m_gore->GetValue(), c.gore != 0) << c.region;
    }
    // The region is static state that outlives this test, so it is put back for the tests that
    // follow.
    KyPlatformRegion::Set(nullptr);
}

TEST_F(OptionsSettingsPagesTest, TogglesStoreTheValueTheyShowEvenWhenTheShownValueIsTappedAgain)
{
    auto* gameplay = OpenPage<KyOptionsGameplaySettingsMenu>("GameplaySettingsMenu");
    auto* audio = new KyOptionsAudioSettingsMenu(&m_gameUsers, nullptr, m_services);
    // This page is registered but not pushed, since the test needs only the listeners on its
    // toggle.
    m_menus->RegisterMenu("AudioSettingsMenu", audio, 1);
    const struct
    {
        const char* name;
        KyOptionsToggleButtonMenuItem* toggle;
        uint8_t* field;
    } kCases[] = {{"gore", gameplay->m_gore, &Live().m_gore},
                  {"mute when out of focus", audio->m_mute, &Live().m_muteWhenOutOfFocus}};
    for (const auto& row : kCases)
    {
        // The toggle shows on; the player taps the value already shown.
        row.toggle->SetValue(true);
        *row.field = 1;
        // Invoking the listeners directly leaves the toggle's value as it is. The handler must
        // copy the shown value: one that flipped the field instead would turn the 1 into 0 here.
        row.toggle->GetAcceptedListeners().Invoke(0);
        EXPECT_EQ(*row.field, 1) << row.name;
        row.toggle->SetValue(false);
        row.toggle->GetAcceptedListeners().Invoke(0);
        EXPECT_EQ(*row.field, 0) << row.name;
    }
}

TEST_F(OptionsSettingsPagesTest, TheDefaultDeviceWritesNoOutputDevice)
{
    auto* audio = OpenPage<KyOptionsAudioSettingsMenu>("AudioSettingsMenu");
    // The row holds just the option texts while m_devices holds the name together with a second
    // string, so a device has to be added to both.
    audio->m_devices.push_back({KyStringFixed<64>("Speakers"), KyStringFixed<64>("speakers-1")});
    audio->m_device->AddOptionText("Speakers");
    // Changing the index calls the row's listeners by itself, so no accept is needed to write the
    // preference.
    audio->m_device->SetSelectedIndex(1);
    KyStringFixed<0> text;
    ASSERT_TRUE(m_preferences.SaveSystemPreferencesXMLToString(text));
    EXPECT_NE(std::string(text.CStr()).find("outputdevice"), std::string::npos);
    // Going back to the first option must take the entry out of the saved text altogether, not
    // write it with some other value.
    audio->m_device->SetSelectedIndex(0);
    ASSERT_TRUE(m_preferences.SaveSystemPreferencesXMLToString(text));
    EXPECT_EQ(std::string(text.CStr()).find("outputdevice"), std::string::npos);
}

TEST_F(OptionsSettingsPagesTest, OnlineResetTurnsChatOnAndKeepsPushToTalk)
{
    auto* online = OpenPage<KyOptionsOnlineSettingsMenu>("OnlineSettingsMenu");
    // Text chat is kept in the live record and the voice settings in the user's own, so one reset
    // has to write to both.
    Live().m_textChatEnabled = 0;
    Own()->m_voiceChatEnabled = 0;
    Own()->m_voiceChatVolume = 0.2f;
    Own()->m_pushToTalk = 0;
    online->ResetToDefaults();
    EXPECT_EQ(Live().m_textChatEnabled, 1);
    EXPECT_EQ(Own()->m_voiceChatEnabled, 1);
    EXPECT_FLOAT_EQ(Own()->m_voiceChatVolume, 1.0f);
    // The reset leaves this field alone, so the 0 set above survives it.
    EXPECT_EQ(Own()->m_pushToTalk, 0);
    EXPECT_TRUE(online->m_textChat->GetValue() && online->m_voiceChat->GetValue());
    EXPECT_FALSE(online->m_pushToTalk->GetValue());
}

TEST_F(OptionsSettingsPagesTest, StreamerChoicesGoToTheUsersOwnRecord)
{
    auto* streamer = OpenPage<KyOptionsStreamerSettingsMenu>("StreamerSettingsMenu");
    streamer->m_subtitles->SetSelectedIndex(2);
    streamer->m_hideJoinCode->SetValue(true);
    // Stands in for a press: the value has been set by hand, and this runs the page's handler,
    // which stores it.
    streamer->m_hideJoinCode->GetAcceptedListeners().Invoke(0);
    EXPECT_EQ(Own()->m_subtitles, 2u);
    EXPECT_EQ(Own()->m_hideJoinCode, 1);
    EXPECT_EQ(Live().m_hideJoinCode, 0) << "the live record changes when the user's record is merged";
    // Back is the step that merges the user's record into the live one, which held 0 until now.
    EXPECT_TRUE(streamer->OnBack(0));
    EXPECT_EQ(Live().m_hideJoinCode, 1);
}
