#pragma once

#include <cstdint>

#include "engine/resource/storage/KyControlBindingTable.h"

// One player's settings, kept in the global user preferences file and, as the
// shared record, in the system preferences file. Each field's name in the file
// and its section follow it. Volumes, chat and voice flags, the pixelation and
// the bindings are stored here for the audio, chat, render and input code that
// reads them.
struct KyGamePreferences
{
    enum Subtitles : uint32_t
    {
        kSubtitlesNone = 0,
        kSubtitlesOn = 1,
        kSubtitlesClosedCaptions = 2,
    };

    // Every field at its default; subtitles are on by default for every
    // language but English. The control table gets its default rows.
    KyGamePreferences();

    // Appends the default keyboard and mouse rows to the control table.
    void AddDefaultControlBindings();
    // Empties later duplicates of an input in the control table.
    void ResolveControlConflicts() { m_controls.ResolveConflicts(); }

    float m_textScrollSpeed = 20.0f;       // "textscrollspeed" (game)
    uint8_t m_gore = 1;                    // "gore" (game)
    uint8_t m_stationaryMount = 0;         // "stationarymount" (game)
    uint8_t m_lockCursorToWindow = 1;      // "lockcursortowindow" (game)
    uint8_t m_useMovingPlayerHud = 1;      // "usemovingplayerhud" (game)
    uint8_t m_enableDamageNumbers = 1;     // "enabledamagenumbers" (game)
    uint8_t m_glowIgnoresZoom = 0;         // "glowignoreszoom" (game)
    float m_viewportAdjustPadLeft = 0.0f;    // "viewportadjustpadleft" (display)
    float m_viewportAdjustPadTop = 0.0f;     // "viewportadjustpadtop" (display)
    float m_viewportAdjustPadRight = 0.0f;   // "viewportadjustpadright" (display)
    float m_viewportAdjustPadBottom = 0.0f;  // "viewportadjustpadbottom" (display)
    float m_pixelation = 1.0f;             // "pixelation" (display)
    float m_videoVolume = 1.0f;            // "videovolume" (audio)
    float m_sfxVolume = 1.0f;              // "sfxvolume" (audio)
    float m_musicVolume = 1.0f;            // "musicvolume" (audio)
    float m_dialogVolume = 1.0f;           // "dialogvolume" (audio)
    float m_narratorVolume = 1.0f;         // "narratorvolume" (audio)
    float m_uiVolume = 1.0f;               // "uivolume" (audio)
    uint8_t m_muteWhenOutOfFocus = 0;      // "mutewhenoutoffocus" (audio)
    uint32_t m_subtitles = kSubtitlesNone; // "subtitles" (game), as text
    uint8_t m_textChatEnabled = 1;         // "textchatenabled" (chat)
    uint8_t m_textAllPlayerChatEnabled = 1;  // "textallplayerchatenabled" (chat)
    uint8_t m_voiceChatEnabled = 1;        // "voicechatenabled" (chat)
    float m_voiceChatVolume = 1.0f;        // "voicechatvolume" (chat)
    uint8_t m_pushToTalk = 1;              // "pushtotalk" (chat)
    KyControlBindingTable m_controls;      // "gamepadconfig", "rumble", "allowautoshoot", "bindings" (controls)
    uint8_t m_streamFriendlyMusic = 0;     // "streamfriendlymusic" (audio)
    uint8_t m_hideJoinCode = 0;            // "hidejoincode" (audio)
    uint8_t m_enableSkipTutorialPrompt = 0;  // "enableskiptutorialprompt" (misc)
    uint8_t m_enableBeta1Survey = 1;       // "enablebeta1survey" (misc)
    uint8_t m_enableBeta2Survey = 1;       // "enablebeta2survey" (misc)
    uint8_t m_enableBeta3Survey = 1;       // "enablebeta3survey" (misc)
    uint8_t m_enableBeta4Survey = 1;       // "enablebeta4survey" (misc)
    uint8_t m_enableOnlineBeta8Survey = 1; // "enableonlinebeta8survey" (misc)
};
