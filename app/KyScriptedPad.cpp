// The scripted test pad: its script, its steps and the pad state it reports.
#include "app/KyScriptedPad.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/KyLog.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"

namespace
{
// Plays a text script as presses on a virtual XInput pad, and lets callers set the pad slots
// directly. Load reads and parses the script into steps; Update, called with the frame time, takes
// one step at a time through waiting for its place, delaying, holding and releasing.
// GetXInputState reports the outcome: slot 0 shows the script's buttons while steps are loaded,
// other slots show what SetSlotInput stored. Packet numbers rise with the changes, as XInput
// readers expect.
constexpr float kScriptedPadHoldSeconds = 0.1f;
}  // namespace

// Names match exactly, capitals included. An unknown name gives 0, which Parse takes as an error.
uint16_t KyScriptedPad::ButtonNamed(const std::string& name)
{
    static const struct
    {
        const char* name;
        uint16_t bit;
    } kButtons[] = {{"A", kXInputA},         {"B", kXInputB},         {"X", kXInputX},
                    {"Y", kXInputY},         {"START", kXInputStart}, {"BACK", kXInputBack},
                    {"UP", kXInputDpadUp},   {"DOWN", kXInputDpadDown}, {"LEFT", kXInputDpadLeft},
                    {"RIGHT", kXInputDpadRight}};
    for (const auto& button : kButtons)
        if (name == button.name)
            return button.bit;
    return 0;
}

// The option's name goes into the error only, so the message points at the argument that gave the
// path. On failure text is left as it was.
bool KyScriptedPad::ReadScriptFile(const char* option, const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = std::string(option) + " '" + path + "' cannot be read";
        return false;
    }
    std::stringstream read;
    read << in.rdbuf();
    text = read.str();
    return true;
}

bool KyScriptedPad::Load(const std::string& path, std::string& error)
{
    std::string text;
    if (!ReadScriptFile("--input-script", path, text, error))
        return false;
    if (!Parse(text, error))
    {
        error = "--input-script '" + path + "': " + error;
        return false;
    }
    return true;
}

// Reads one step per line and starts the script from its first step. One bad line drops the whole
// script, so no half-read script is played.
bool KyScriptedPad::Parse(const std::string& text, std::string& error)
{
    m_steps.clear();
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::istringstream fields(line);
        Step step;
        std::string seconds, again, extra;
        // Blank lines and lines with nothing but a comment end here, yet they still count in the
        // number an error reports.
        if (!(fields >> step.m_where))
            continue;
        char* end = nullptr;
        bool read = bool(fields >> seconds >> step.m_buttonName);
        if (read && fields >> again)
        {
            step.m_again = again == "again";
            // The fourth field may only be "again", and a fifth makes the line bad.
            read = step.m_again && !(fields >> extra);
        }
        const double value = read ? std::strtod(seconds.c_str(), &end) : -1.0;
        step.m_button = ButtonNamed(step.m_buttonName);
        // The number must fill its whole field: "1.5" passes, "1.5s" stops at the "s" and fails.
        // The range test is written negated so that NaN fails too.
        if (!read || end == seconds.c_str() || *end != '\0' || !(value >= 0.0 && value <= 3600.0) ||
            step.m_button == 0)
        {
            error = "line " + std::to_string(number) + " is not '<menu, game state or *> <seconds> <button> [again]'";
            m_steps.clear();
            return false;
        }
        step.m_seconds = float(value);
        m_steps.push_back(step);
    }
    m_next = 0;
    m_phase = kWaiting;
    m_elapsed = 0.0f;
    m_buttons = 0;
    m_pressed = false;
    return true;
}

// The test function, when set, decides in place of the running game. Otherwise a registered menu's
// name is judged as a menu only, and other names as the top game state.
bool KyScriptedPad::Holds(const std::string& where) const
{
    if (where == "*")
        return true;
    if (m_whereTest != nullptr)
        return m_whereTest(where);
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    // A menu counts from its entry: the menu manager puts the next menu on
    // top while the last one still plays its exit, and the screen takes no
    // press before it is entered.
    if (const KyMenuBase* menu = menus != nullptr ? menus->FindRegisteredMenu(where.c_str()) : nullptr)
        return menus->IsMenuOnTop(where.c_str()) && menu->IsActive();
    const KyGameManager* game = KyGameManager::PeekInstance();
    return game != nullptr && game->IsTopGameState(where.c_str());
}

void KyScriptedPad::Update(float dt)
{
    if (m_next >= m_steps.size())
        return;
    const Step& step = m_steps[m_next];
    switch (m_phase)
    {
    case kWaiting:
        if (!Holds(step.m_where))
            return;
        m_phase = kDelaying;
        m_elapsed = 0.0f;
        // The frame that finds the place already counts toward the delay, so a step of 0 seconds
        // presses at once.
        [[fallthrough]];
    case kDelaying:
        m_elapsed += dt;
        if (m_elapsed < step.m_seconds)
            return;
        // Only a repeat checks the place again; the first press follows its delay regardless. "* 2
        // A again" therefore never ends, as "*" always holds.
        if (m_pressed && !Holds(step.m_where))
        {
            // Answered: a repeated step ends with its screen.
            m_pressed = false;
            m_phase = kWaiting;
            ++m_next;
            return;
        }
        m_pressed = true;
        m_buttons = step.m_button;
        ++m_packet;
        m_phase = kHolding;
        m_elapsed = 0.0f;
        KyLog(kLogStatus, g_logChannelDefault, "KyScriptedPad::Update", "Input script: step %d pressed %s over %s",
              int(m_next + 1), step.m_buttonName.c_str(), step.m_where.c_str());
        return;
    case kHolding:
        m_elapsed += dt;
        if (m_elapsed < kScriptedPadHoldSeconds)
            return;
        m_buttons = 0;
        ++m_packet;
        m_phase = kReleasing;
        m_elapsed = 0.0f;
        return;
    // The button stays up for the hold time too, so that two presses of the same button in a row
    // are told apart.
    case kReleasing:
        m_elapsed += dt;
        if (m_elapsed < kScriptedPadHoldSeconds)
            return;
        m_elapsed = 0.0f;
        if (step.m_again)
        {
            // Back to the delay and not to the waiting, so the full delay passes again before the
            // next press.
            m_phase = kDelaying;
            return;
        }
        m_pressed = false;
        m_phase = kWaiting;
        ++m_next;
        return;
    }
}

bool KyScriptedPad::LoadXInput(bool& extended)
{
    extended = false;
    return true;
}

void KyScriptedPad::SetSlotInput(uint32_t slot, uint16_t buttons, uint8_t rightTrigger)
{
    if (slot >= kSlots)
        return;
    SlotInput& input = m_slots[slot];
    // Unchanged input keeps its packet number, which tells an XInput reader that nothing new
    // happened.
    if (input.m_buttons == buttons && input.m_rightTrigger == rightTrigger)
        return;
    input.m_buttons = buttons;
    input.m_rightTrigger = rightTrigger;
    ++input.m_packet;
}

uint32_t KyScriptedPad::GetXInputState(uint32_t slot, PlatformXInputState& state)
{
    if (slot >= kSlots || (m_connected & (1u << slot)) == 0)
        return kPadErrorDeviceNotConnected;
    state = PlatformXInputState();
    // The test is on loaded steps, not on steps left: after the last one slot 0 still reports the
    // script's released buttons, and input set for that slot stays hidden.
    if (slot == 0 && !m_steps.empty())
    {
        state.m_packetNumber = m_packet;
        state.m_buttons = m_buttons;
        return 0;
    }
    state.m_packetNumber = m_slots[slot].m_packet;
    state.m_buttons = m_slots[slot].m_buttons;
    state.m_rightTrigger = m_slots[slot].m_rightTrigger;
    return 0;
}

uint32_t KyScriptedPad::GetXInputCapabilitiesEx(uint32_t slot, uint16_t& vendor, uint16_t& product)
{
    vendor = 0;
    product = 0;
    return slot < kSlots && (m_connected & (1u << slot)) != 0 ? 0u : kPadErrorDeviceNotConnected;
}
