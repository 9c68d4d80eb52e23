#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/PlatformPadBackend.h"

// Pads for tests that drive the running program through its menus: with
// "--input-script PATH" one XInput pad in slot 0 whose buttons follow the
// script below; with "--script PATH" the pads of slots 0-3 that the whole-run
// script presses. Installed only by those options; the program's pads are then
// not read.
//
// The script is a text file of steps, one a line ('#' starts a comment):
//
//     <where> <seconds> <button> [again]
//
// A step waits until <where> holds: the name of a registered menu ("MainMenu",
// "OnlinePopupMenu", ...) entered and on top of its menu layer, the name of a
// game state ("GSRunMission", ...) on top of the game's state stack, or "*"
// for at once. Then it waits <seconds> more, and presses <button> (held for
// 0.1 s and released for 0.1 s): A, B, X, Y, START, BACK, UP, DOWN, LEFT or
// RIGHT. The steps run in order, each once; a step marked "again" presses
// every <seconds> for as long as <where> holds, for a screen that may let a
// press pass unanswered (a prompt whose text still unrolls, a screen that
// blocks input for a moment) and leaves once answered. Each press is logged
// ("Input script: step N pressed A over MainMenu") on the default channel. A
// run with a script also prints the game's ("Default") and the session
// layer's ("Network") log lines, which a test reads.
class KyScriptedPad : public IPlatformPadBackend
{
public:
    struct Step
    {
        std::string m_where;
        float m_seconds = 0.0f;
        uint16_t m_button = 0;
        std::string m_buttonName;
        bool m_again = false;
    };

    // Reads the script; false with a one-line reason when a line does not read.
    bool Load(const std::string& path, std::string& error);
    // A script file's text for the option that names it; false with
    // "OPTION 'PATH' cannot be read" when it cannot be read.
    static bool ReadScriptFile(const char* option, const std::string& path, std::string& text, std::string& error);
    // Reads the script's text (Load's work without the file).
    bool Parse(const std::string& text, std::string& error);
    const std::vector<Step>& GetSteps() const { return m_steps; }
    // Game thread, once a frame: waits, presses and releases.
    void Update(float dt);
    // The steps pressed so far.
    size_t GetDoneSteps() const { return m_next; }

    // The whole-run script's side ("--script", app/KyGameScript.h): the pads
    // plugged into slots 0-3 (bit per slot) and each one's buttons and right
    // trigger. Slot 0 follows the steps above when they were read.
    void SetConnectedSlots(uint32_t mask) { m_connected = mask & 0xFu; }
    void SetSlotInput(uint32_t slot, uint16_t buttons, uint8_t rightTrigger);

    bool LoadXInput(bool& extended) override;
    uint32_t GetXInputState(uint32_t slot, PlatformXInputState& state) override;
    int32_t SetXInputState(uint32_t, uint16_t, uint16_t) override { return 0; }
    uint32_t GetXInputCapabilitiesEx(uint32_t slot, uint16_t& vendor, uint16_t& product) override;
    void ListXInputDeviceIds(std::vector<std::pair<uint16_t, uint16_t>>& ids) override { ids.clear(); }
    void EnumJoysticks(std::vector<PlatformJoystickInstance>& joysticks) override { joysticks.clear(); }
    IPlatformJoystickDevice* CreateJoystick(const PlatformJoystickInstance&) override { return nullptr; }

    // The button bit for a script name; 0 for an unknown name.
    static uint16_t ButtonNamed(const std::string& name);
    // Replaces the game's answer to whether a step's <where> holds (tests).
    using WhereTest = bool (*)(const std::string& where);
    void SetWhereTest(WhereTest test) { m_whereTest = test; }

private:
    bool Holds(const std::string& where) const;

    enum Phase
    {
        kWaiting,
        kDelaying,
        kHolding,
        kReleasing,
    };
    std::vector<Step> m_steps;
    size_t m_next = 0;
    Phase m_phase = kWaiting;
    float m_elapsed = 0.0f;
    uint16_t m_buttons = 0;
    uint32_t m_packet = 0;
    // The current step has pressed at least once.
    bool m_pressed = false;
    WhereTest m_whereTest = nullptr;
    static constexpr uint32_t kSlots = 4;
    struct SlotInput
    {
        uint16_t m_buttons = 0;
        uint8_t m_rightTrigger = 0;
        uint32_t m_packet = 0;
    };
    SlotInput m_slots[kSlots];
    uint32_t m_connected = 1;
};
