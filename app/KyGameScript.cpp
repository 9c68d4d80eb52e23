// The whole-run script: its steps, the devices it presses and its ending.
#include "app/KyGameScript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/KyScriptedPad.h"
#include "engine/core/KyEngine.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyFlowTrace.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "platform/input/PlatformPadBackend.h"
#include "platform/window/PlatformKeyCodes.h"

namespace
{
// At 60 steps a second, 36000 is ten minutes for one press or idle. Both bounds here are only for
// reading the script. The refusals for a bad TIMEOUT write 3600 as text, so a new time-out bound
// needs those messages changed too, while the FRAMES refusal takes its number from the constant.
constexpr uint32_t kMaxPressFrames = 36000;
constexpr float kMaxTimeout = 3600.0f;
// The run takes one fixed step a frame, this many a second: a time-out is
// counted in those steps.
constexpr double kFramesPerSecond = 60.0;

// A pad's device number is its slot, so "pad2" gives 2. GetPadMask takes a device of 0 or more for
// a pad and shifts a bit by it, so the keyboard and mouse constants have to stay below 0. On an
// unknown word the device is left as it was.
bool ReadDevice(const std::string& word, int32_t& device)
{
    if (word == "keyboard")
        device = KyGameScript::kKeyboard;
    else if (word == "mouse")
        device = KyGameScript::kMouse;
    else if (word.size() == 4 && word.compare(0, 3, "pad") == 0 && word[3] >= '0' && word[3] <= '3')
        device = word[3] - '0';
    else
        return false;
    return true;
}

// A whole number in [1, max] with nothing after it.
bool ReadFrames(const std::string& word, uint32_t& frames)
{
    // The first character has to be a digit because strtoul itself skips leading blanks and takes
    // a sign: "-1" would otherwise wrap to a huge number instead of being seen as malformed.
    if (word.empty() || word[0] < '0' || word[0] > '9')
        return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    const unsigned long value = std::strtoul(word.c_str(), &end, 10);
    // The end pointer catches trailing text: "12x" stops at the x and is refused. 0 is refused as
    // well, since a press or an idle has to last at least one frame.
    if (errno != 0 || *end != '\0' || value == 0 || value > kMaxPressFrames)
        return false;
    frames = uint32_t(value);
    return true;
}

// Two kinds of refusal, so that the caller can tell a word that is no valid time from one that is
// merely too short.
enum class SecondsRead
{
    kRead,
    kNotSeconds,   // not a number above 0 and at most the bound, or something after it
    kBelowAFrame,  // above 0, but it rounds to no frame (or to 0 as a float)
};

// Seconds above 0 and at most the bound, with nothing after them, that last
// at least one frame once rounded.
SecondsRead ReadSeconds(const std::string& word, float& seconds)
{
    // strtod also reads signs, leading blanks, "inf" and "nan"; asking for a digit or a point
    // first keeps all of these out.
    if (word.empty() || !((word[0] >= '0' && word[0] <= '9') || word[0] == '.'))
        return SecondsRead::kNotSeconds;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !(value > 0.0 && value <= kMaxTimeout))
        return SecondsRead::kNotSeconds;
    // lround rounds halves away from zero, so the shortest time is half a step: 0.008 s gives 0.48
    // and rounds to 0, which is refused, while 0.009 s gives 0.54 and rounds to 1.
    if (std::lround(value * kFramesPerSecond) < 1 || !(float(value) > 0.0f))
        return SecondsRead::kBelowAFrame;
    seconds = float(value);
    return SecondsRead::kRead;
}

// The control character a window's key press types besides the key itself
// (the platform sends it on the key's way down): Enter commits a text entry
// as it does for a player; 0 for a key that types none.
char ControlCharacterOf(uint32_t virtualKey)
{
    switch (virtualKey)
    {
    case PlatformKeyCodes::kVkReturn: return '\r';
    case PlatformKeyCodes::kVkEscape: return '\x1b';
    case PlatformKeyCodes::kVkBack: return '\b';
    case PlatformKeyCodes::kVkTab: return '\t';
    default: return 0;
    }
}

// The carriage return counts as a blank so that a script with Windows line ends reads the same:
// getline leaves it at the end of the line, where it would otherwise stick to the time-out word of
// a wait or an expect. Text of blanks alone gives an empty string.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}
}  // namespace

// Each row gives the name, virtual key, scan code, extended-key mark, mouse button, pad buttons
// and whether the pad's right trigger is meant. A 0 means the action has no input on that device,
// and Parse refuses such a step. The table is static, so the returned pointer stays good for the
// whole run; an unknown name gives null.
const KyGameScript::Action* KyGameScript::ActionNamed(const std::string& name)
{
    // The default bindings of a new player's preferences (the README's table).
    static const Action kActions[] = {
        {"up", 0x26, 0x48, true, 0, kXInputDpadUp, false},
        {"down", 0x28, 0x50, true, 0, kXInputDpadDown, false},
        {"left", 0x25, 0x4B, true, 0, kXInputDpadLeft, false},
        {"right", 0x27, 0x4D, true, 0, kXInputDpadRight, false},
        {"select", PlatformKeyCodes::kVkReturn, 0x1C, false, 1, kXInputA, false},
        {"back", PlatformKeyCodes::kVkEscape, 0x01, false, 0, kXInputB, false},
        {"jump", 0x20, 0x39, false, 0, kXInputA, false},
        {"shoot", 'D', 0x20, false, 1, kXInputX, false},
        {"autoshoot", 'Q', 0x10, false, 0, kXInputLeftShoulder, false},
        {"grenade", 'S', 0x1F, false, 2, 0, true},
        {"dodge", 'F', 0x21, false, 0, kXInputB, false},
        {"reload", 'R', 0x13, false, 0, kXInputRightShoulder, false},
        {"interact", PlatformKeyCodes::kVkReturn, 0x1C, false, 0, kXInputY, false},
        {"pause", PlatformKeyCodes::kVkEscape, 0x01, false, 0, kXInputStart, false},
        {"guide", 'C', 0x2E, false, 0, kXInputRightShoulder, false},
        {"view", 0, 0, false, 0, kXInputBack, false},
        {"chat", 'T', 0x14, false, 0, 0, false},
        {"talk", 'V', 0x2F, false, 0, 0, false},
        {"feedback", 0x70, 0x3B, false, 0, 0, false},
        // The menus' drop-in join (F3): the prompt that asks which device joins.
        {"join", 0x72, 0x3D, false, 0, 0, false},
        // The menus' third choice (a prompt's third button, staging's online options).
        {"option", 'X', 0x2D, false, 0, kXInputX, false},
        // The menus' left bumper (Z): staging's permadeath and difficulty choosers.
        {"leftbumper", 'Z', 0x2C, false, 0, kXInputLeftShoulder, false},
    };
    for (const Action& action : kActions)
        if (name == action.m_name)
            return &action;
    return nullptr;
}

KyGameScript::~KyGameScript()
{
    // The log manager must not keep a pointer to a destroyed listener. It may be gone itself by
    // now, hence the null check, and OnGameEnded clears the flag so that the removal is not done
    // twice.
    if (m_listening)
        if (KyLogManager* log = KyLogManager::PeekInstance())
            log->RemoveListener(this);
}

bool KyGameScript::Load(const std::string& path, std::string& error)
{
    std::string text;
    if (!KyScriptedPad::ReadScriptFile("--script", path, text, error))
        return false;
    if (!Parse(text, error))
    {
        error = "--script '" + path + "': " + error;
        return false;
    }
    return true;
}

// Reading is all or nothing: the first bad line drops the steps read so far and returns false with
// its number. The state of the run is reset only after the last line has been accepted. Pairing of
// hold and release is checked here from the text alone, so such a mistake shows before the game
// starts and not minutes into a run.
bool KyGameScript::Parse(const std::string& text, std::string& error)
{
    m_steps.clear();
    m_person = Person::kUnstated;
    // The inputs held so far ("DEVICE ACTION").
    std::vector<std::string> held;
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines count too, so the number matches what a text editor shows. Steps
    // keep it for their log lines and failures.
    for (int32_t number = 1; std::getline(lines, line); ++number)
    {
        // The cut is made before any word is read, so a '#' starts a comment even inside the text
        // of an expect, and that text cannot contain one.
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::istringstream fields(line);
        std::string verb;
        if (!(fields >> verb))
            continue;
        // Returns false so that a check can refuse and leave Parse in one statement. It also
        // clears the steps and the person, so a half-read script cannot be run.
        auto refuse = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            m_steps.clear();
            m_person = Person::kUnstated;
            return false;
        };
        auto refuseFrames = [&](const std::string& frames) {
            return refuse("FRAMES must be a whole number from 1 to " + std::to_string(kMaxPressFrames) + ", not '" +
                          frames + "'");
        };
        if (verb == "person")
        {
            // What the person has done holds from the start: it comes before
            // every step. Said again (scripts played one after the other), it
            // must say the same.
            std::string state, extra;
            if (!(fields >> state) || (fields >> extra) || (state != "has-played" && state != "new"))
                return refuse("'person' takes has-played or new");
            const Person person = state == "new" ? Person::kNew : Person::kHasPlayed;
            if (m_person != Person::kUnstated && m_person != person)
                return refuse("the person was stated otherwise before");
            // Only the first statement has to come before the steps. "person new", a press and
            // "person new" again is accepted; a press followed by a first "person new" is not.
            if (m_person == Person::kUnstated && !m_steps.empty())
                return refuse("'person' comes before every step");
            m_person = person;
            continue;
        }
        Step step;
        step.m_line = number;
        if (verb == "press" || verb == "hold" || verb == "release")
        {
            const bool press = verb == "press";
            std::string device, action, frames, extra;
            // The frame count is read for a press alone, because of the short circuit. For the
            // other two verbs a further word lands in the extra one: "hold pad0 jump 5" is
            // refused, not read as a timed hold.
            if (!(fields >> device >> action) || (press && !(fields >> frames)) || (fields >> extra))
                return refuse(press ? "'press' takes DEVICE ACTION FRAMES" : "'" + verb + "' takes DEVICE ACTION");
            if (!ReadDevice(device, step.m_device))
                return refuse("unknown device '" + device + "' (keyboard, mouse, pad0..pad3)");
            const Action* known = ActionNamed(action);
            if (known == nullptr)
                return refuse("unknown action '" + action + "'");
            // Checked per device, since an action can exist on one and not on another: "mouse
            // shoot" has button 1, "mouse jump" has none, and "view" is on the pad but has no key.
            // Without this the step would run and press nothing.
            const bool bound = step.m_device == kKeyboard  ? known->m_virtualKey != 0
                               : step.m_device == kMouse ? known->m_mouseButton != 0
                                                         : (known->m_padButtons != 0 || known->m_padRightTrigger);
            if (!bound)
                return refuse("action '" + action + "' has no input on " + device);
            // The input is tracked as written, device and action together, so "pad0 jump" and
            // "pad1 jump" can be held side by side. A press of a held input is refused because the
            // end of the press would also end the hold. An input still held at the last line is
            // accepted.
            const std::string input = device + " " + action;
            const auto heldAt = std::find(held.begin(), held.end(), input);
            if (verb == "hold" && heldAt != held.end())
                return refuse("'" + input + "' is held already");
            if (verb == "release" && heldAt == held.end())
                return refuse("'" + input + "' is not held");
            if (press && heldAt != held.end())
                return refuse("'" + input + "' is held: release it first");
            if (press && !ReadFrames(frames, step.m_frames))
                return refuseFrames(frames);
            if (verb == "hold")
                held.push_back(input);
            else if (verb == "release")
                held.erase(heldAt);
            step.m_kind = press ? Kind::kPress : verb == "hold" ? Kind::kHold : Kind::kRelease;
            step.m_action = action;
        }
        else if (verb == "idle")
        {
            std::string frames, extra;
            if (!(fields >> frames) || (fields >> extra))
                return refuse("'idle' takes FRAMES");
            if (!ReadFrames(frames, step.m_frames))
                return refuseFrames(frames);
            step.m_kind = Kind::kIdle;
        }
        else if (verb == "wait" || verb == "expect")
        {
            // The last word is the time-out; the words before it the name or text.
            std::string rest;
            // The rest of the line is taken whole because a text may contain blanks: "expect level
            // loaded 2.5" splits at the last blank into the text "level loaded" and the time-out
            // "2.5". A single word has no blank left after trimming and is refused.
            std::getline(fields, rest);
            rest = Trimmed(rest);
            const size_t split = rest.find_last_of(" \t");
            if (split == std::string::npos)
                return refuse("'" + verb + "' takes " + (verb == "wait" ? "NAME" : "TEXT") + " TIMEOUT");
            const std::string timeout = rest.substr(split + 1);
            step.m_text = Trimmed(rest.substr(0, split));
            const SecondsRead read = ReadSeconds(timeout, step.m_timeout);
            if (read == SecondsRead::kNotSeconds)
                return refuse("TIMEOUT must be seconds above 0 and at most 3600, not '" + timeout + "'");
            if (read == SecondsRead::kBelowAFrame)
                return refuse("TIMEOUT must last at least one frame (1/120 s or more), not '" + timeout + "'");
            // Holds compares whole names, so a name with a blank in it is turned down here and not
            // left to run into its time-out. An expect searches for part of a line and may have
            // blanks.
            if (verb == "wait" && step.m_text.find_first_of(" \t") != std::string::npos)
                return refuse("a wait names one state, sub-state or menu, not '" + step.m_text + "'");
            step.m_kind = verb == "wait" ? Kind::kWait : Kind::kExpect;
        }
        else if (verb == "look")
        {
            std::string name, extra;
            if (!(fields >> name) || (fields >> extra))
                return refuse("'look' takes NAME");
            // The name becomes a file name: nothing that could leave the folder.
            const bool plain = name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
                                   // The cast matters: isalnum is undefined for a negative char,
                                   // which a byte above 127 is where char is signed.
                                   return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
                               });
            if (!plain)
                return refuse("a look's NAME is up to 64 letters, digits, '_' or '-', not '" + name + "'");
            step.m_kind = Kind::kLook;
            step.m_text = name;
        }
        else if (verb == "fight")
        {
            // The words are collected first because the number of device and player pairs is open,
            // and the fixed parts are found by counting from the end.
            std::vector<std::string> words;
            for (std::string word; fields >> word;)
                words.push_back(word);
            // "as person" at the end: played within a person's limits.
            if (words.size() >= 2 && words[words.size() - 2] == "as")
            {
                if (words.back() != "person")
                    return refuse("a fight plays 'as person' or as the fighter, not as '" + words.back() + "'");
                step.m_person = true;
                words.resize(words.size() - 2);
            }
            // Pairs plus the state and the time-out make an even count, with one pair as the
            // least.
            if (words.size() < 4 || words.size() % 2 != 0)
                return refuse("'fight' takes DEVICE PLAYER [DEVICE PLAYER ...] UNTIL TIMEOUT");
            const std::string& until = words[words.size() - 2];
            const std::string& timeout = words.back();
            // The loop stops short of the last two words. For "fight pad0 0 pad1 1 NAME 120" there
            // are six words, so it reads pairs at 0 and 2 and leaves NAME and 120.
            for (size_t i = 0; i + 2 < words.size(); i += 2)
            {
                const std::string& device = words[i];
                const std::string& player = words[i + 1];
                int32_t slot = 0;
                if (!ReadDevice(device, slot))
                    return refuse("unknown device '" + device + "' (keyboard, mouse, pad0..pad3)");
                if (slot == kMouse)
                    return refuse("a fight plays on the keyboard or a pad, not the mouse");
                if (player.size() != 1 || player[0] < '0' || player[0] > '3')
                    return refuse("PLAYER must be a player slot from 0 to 3, not '" + player + "'");
                const int32_t seat = player[0] - '0';
                // Two fighters on one device would overwrite each other's inputs, and two for one
                // player would act on the same view, so both device and player have to be new
                // among the pairs read so far.
                for (const std::pair<int32_t, int32_t>& taken : step.m_seats)
                {
                    if (taken.first == slot)
                        return refuse("a fight plays each device once, not '" + device + "' twice");
                    if (taken.second == seat)
                        return refuse("a fight plays each player once, not '" + player + "' twice");
                }
                // The fight presses the device's controls itself.
                for (const std::string& input : held)
                    if (input.compare(0, device.size() + 1, device + " ") == 0)
                        return refuse("'" + input + "' is held: release it before a fight on " + device);
                step.m_seats.emplace_back(slot, seat);
            }
            step.m_device = step.m_seats.front().first;
            step.m_player = step.m_seats.front().second;
            const SecondsRead read = ReadSeconds(timeout, step.m_timeout);
            if (read == SecondsRead::kNotSeconds)
                return refuse("TIMEOUT must be seconds above 0 and at most 3600, not '" + timeout + "'");
            if (read == SecondsRead::kBelowAFrame)
                return refuse("TIMEOUT must last at least one frame (1/120 s or more), not '" + timeout + "'");
            step.m_kind = Kind::kFight;
            step.m_text = until;
        }
        else
        {
            return refuse("unknown step '" + verb + "' (press, hold, release, idle, wait, expect, look, fight)");
        }
        // Reached only by a step that passed its checks; a person line goes on to the next line
        // before this and is no step of the run.
        m_steps.push_back(step);
    }
    m_next = 0;
    // Has to follow the reset of the position, since it looks for expects from that position on.
    KeepLinesForTheExpectsAhead();
    m_pressing = false;
    m_releasing = false;
    std::fill(std::begin(m_padDown), std::end(m_padDown), uint16_t(0));
    std::fill(std::begin(m_padTriggerDown), std::end(m_padTriggerDown), false);
    m_elapsed = 0.0f;
    m_failure.clear();
    m_fighting = false;
    m_fighters.clear();
    return true;
}

// One bit for each pad slot the script uses: a press on pad0 and a fight on pad2 give 1 + 4 = 5.
// Releases need no test of their own because Parse accepts one only after a hold on the same
// device.
uint32_t KyGameScript::GetPadMask() const
{
    uint32_t mask = 0;
    for (const Step& step : m_steps)
    {
        if ((step.m_kind == Kind::kPress || step.m_kind == Kind::kHold) && step.m_device >= 0)
            mask |= 1u << step.m_device;
        for (const std::pair<int32_t, int32_t>& seat : step.m_seats)
            if (seat.first >= 0)
                mask |= 1u << seat.first;
    }
    return mask;
}

// Call it after a successful Parse, since the connected slots come from the steps. The pads object
// is kept but not owned, so it has to live as long as the script presses inputs; null is accepted
// and leaves pad steps without effect.
void KyGameScript::Start(KyScriptedPad* pads)
{
    m_pads = pads;
    if (m_pads != nullptr)
        m_pads->SetConnectedSlots(GetPadMask());
    // The flag keeps a second Start from adding the same listener twice. It is set only when there
    // was a log manager to add it to, so a later Start can still do so.
    if (!m_listening)
        if (KyLogManager* log = KyLogManager::PeekInstance())
        {
            log->AddListener(this, ~uint64_t(0));
            m_listening = true;
        }
}

// Takes lines of whatever level or channel it is handed and copies the text, which belongs to the
// caller.
void KyGameScript::OnLogMessage(int32_t, const KyLogChannel&, const char*, const char*, const char* text)
{
    if (text == nullptr || !m_keepLines)
        return;
    // The lines are shared with TakeLineWith and KeepLinesForTheExpectsAhead under this lock. Do
    // not log while holding it: the message could come back into this method on the same thread,
    // and the mutex is not recursive.
    std::lock_guard<std::mutex> hold(m_linesLock);
    m_lines.emplace_back(text);
}

// A name is tried as a menu, then as the top game state, then as a sub-state. A registered menu's
// name is settled by the menu alone: while that menu is not on top and active the answer is false,
// even if a state has the same name.
bool KyGameScript::Holds(const std::string& name) const
{
    if (m_whereTest != nullptr)
        return m_whereTest(name);
    // A menu counts from its entry: the menu manager puts the next menu on top
    // while the last one still plays its exit.
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (const KyMenuBase* menu = menus != nullptr ? menus->FindRegisteredMenu(name.c_str()) : nullptr)
        return menus->IsMenuOnTop(name.c_str()) && menu->IsActive();
    const KyGameManager* game = KyGameManager::PeekInstance();
    if (game == nullptr)
        return false;
    if (game->IsTopGameState(name.c_str()))
        return true;
    // The sub-state is read from a record of the last one entered, so it counts only while the
    // mission state is on top.
    return game->IsTopGameState(KyGameStateNames::kRunMission) && name == KyFlowTrace::GetLastSubState();
}

std::string KyGameScript::WhereNowText() const
{
    if (m_whereNow != nullptr)
        return m_whereNow();
    return std::string("state ") + KyFlowTrace::GetLastState() + ", sub-state " + KyFlowTrace::GetLastSubState() +
           ", menu " + KyFlowTrace::GetLastMenu();
}

void KyGameScript::Apply(const Step& step, bool down) { ApplyInput(step.m_device, step.m_action, down); }

// Both script steps and fighters press through here. An input hook takes the place of the devices
// altogether, so nothing below it runs when one is set.
void KyGameScript::ApplyInput(int32_t device, const std::string& name, bool down)
{
    const Action* action = ActionNamed(name);
    if (action == nullptr)
        return;
    if (m_inputHook != nullptr)
    {
        m_inputHook(device, *action, down);
        return;
    }
    if (device == kKeyboard)
    {
        PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance();
        if (PlatformKeyboardInputDevice* keyboard = devices != nullptr ? devices->GetKeyboard() : nullptr)
        {
            // The extended flag tells the arrow keys from the number pad: Up and number pad 8
            // share scan code 0x48 and differ only in the E0 prefix.
            uint32_t flags = down ? 0 : PlatformKeyCodes::kRawKeyBreak;
            if (action->m_extended)
                flags |= PlatformKeyCodes::kRawKeyE0;
            keyboard->OnRawKey(action->m_scanCode, flags, action->m_virtualKey);
            // Sent on the way down only, so one press of Enter types one carriage return.
            if (const char character = down ? ControlCharacterOf(action->m_virtualKey) : 0)
            {
                const char text[2] = {character, 0};
                keyboard->OnCharacter(text, 0);
            }
        }
    }
    else if (device == kMouse)
    {
        // The mouse is reached through this hook alone; without it a mouse step changes nothing.
        if (m_mouseHook != nullptr)
            m_mouseHook(action->m_mouseButton, down);
    }
    else
    {
        ApplyPad(uint32_t(device), *action, down);
    }
}

// The pad takes the whole state of a slot at once, so the buttons already down are kept here and
// sent again with each change. With jump held, pressing shoot sends A and X together, and
// releasing shoot sends A alone.
void KyGameScript::ApplyPad(uint32_t slot, const Action& action, bool down)
{
    if (m_pads == nullptr || slot >= 4)
        return;
    if (down)
        m_padDown[slot] = uint16_t(m_padDown[slot] | action.m_padButtons);
    else
        m_padDown[slot] = uint16_t(m_padDown[slot] & ~action.m_padButtons);
    // Other actions leave the trigger as it is, so a held grenade survives a jump on the same pad.
    if (action.m_padRightTrigger)
        m_padTriggerDown[slot] = down;
    m_pads->SetSlotInput(slot, m_padDown[slot], m_padTriggerDown[slot] ? 255 : 0);
}

// Looks for the text anywhere in a line, oldest line first and with case counting. With "a", "b"
// and "c" kept, asking for "b" uses up the first two and leaves "c". Without a match no line is
// dropped, so the next frame searches them again along with the new ones.
bool KyGameScript::TakeLineWith(const std::string& text)
{
    std::lock_guard<std::mutex> hold(m_linesLock);
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].find(text) != std::string::npos)
        {
            // Lines up to the match are used up; later ones count for the next expect.
            m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(i + 1));
            return true;
        }
    return false;
}

void KyGameScript::Fail(const Step& step, const char* what)
{
    char line[160];
    // A long reason is cut to fit the buffer. The place where the run stood is added afterwards as
    // a string, so it is not cut.
    std::snprintf(line, sizeof(line), "script: line %d: %s", int(step.m_line), what);
    m_failure = std::string(line) + " (" + WhereNowText() + ")";
    KyLog(kLogError, g_logChannelDefault, "KyGameScript", "%s", m_failure.c_str());
    std::fprintf(stderr, "kygame: %s\n", m_failure.c_str());
    KyEngine::SetExitStatus(kFailedStatus);
    // Moves past the last step, so later calls of Update do nothing and OnGameEnded does not
    // report a second failure.
    m_next = m_steps.size();
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->RequestQuit();
}

// Runs once, when the last step is done. It leaves the exit status alone, so a status set
// elsewhere stands.
void KyGameScript::Finish()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: done after %d steps", int(m_steps.size()));
    KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: %u ticks of the game in %u frames", m_ticks,
          m_frames);
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->RequestQuit();
}

// Called once a frame with the ticks that frame runs. It works on one step and moves on by one at
// most, so each step takes at least a frame that has ticks. A case either marks the step as done
// and falls through to the common end, or returns to be called again next frame with its counters
// kept.
void KyGameScript::Update(uint32_t ticks)
{
    if (m_next >= m_steps.size())
        return;
    ++m_frames;
    // A frame too short for a tick of the game changes nothing the script
    // reads or counts: the input it holds stays for the next one.
    if (ticks == 0)
        return;
    // Asked before the step runs, with an estimate on the early side where waits are concerned, so
    // the hook may be called for many frames before the look comes.
    if (m_lookAheadHook != nullptr && FewestFramesToTheNextLook(m_lookAheadFrames) <= m_lookAheadFrames)
        m_lookAheadHook();
    const Step& step = m_steps[m_next];
    const uint32_t before = m_ticks;
    m_ticks += ticks;
    // Comparing quotients notices a multiple being passed even when a frame of several ticks jumps
    // over it, and the line then names that multiple, not the exact tick.
    if (m_ticks / kProgressFrames != before / kProgressFrames)
        KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: frame %u, line %d",
              m_ticks / kProgressFrames * kProgressFrames, int(step.m_line));
    // Time-outs are game time: the ticks' seconds.
    const float dt = float(ticks) * KyEngine::kFixedStep;
    bool advanced = false;
    switch (step.m_kind)
    {
    case Kind::kPress:
        if (m_releasing)
        {
            // The released frame is over: the next press of the same input is
            // a new edge.
            m_releasing = false;
            advanced = true;
            break;
        }
        // With one tick a frame, "press pad0 jump 3" goes down in the first call, comes up at the
        // end of the third and is finished by the fourth. At two ticks a frame the count reaches 4
        // in the second call, and the third finishes it.
        if (!m_pressing)
        {
            m_pressing = true;
            m_pressFrames = 0;
            Apply(step, true);
            KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: line %d press %s", int(step.m_line),
                  step.m_action.c_str());
        }
        m_pressFrames += ticks;
        if (m_pressFrames >= step.m_frames)
        {
            Apply(step, false);
            m_pressing = false;
            m_releasing = true;
        }
        return;
    case Kind::kHold:
    case Kind::kRelease:
        Apply(step, step.m_kind == Kind::kHold);
        KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: line %d %s %s", int(step.m_line),
              step.m_kind == Kind::kHold ? "hold" : "release", step.m_action.c_str());
        advanced = true;
        break;
    case Kind::kIdle:
        m_pressFrames += ticks;
        if (m_pressFrames < step.m_frames)
            return;
        // Cleared for the next step: two steps of "idle 5" in a row take ten ticks, not five.
        m_pressFrames = 0;
        advanced = true;
        break;
    case Kind::kLook:
        if (m_lookHook != nullptr)
            m_lookHook(step.m_text);
        KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: line %d look %s", int(step.m_line),
              step.m_text.c_str());
        advanced = true;
        break;
    case Kind::kWait:
        // Tested before the time is added, so a state that already holds passes at once, and one
        // that arrives on the frame where time would run out still counts.
        if (Holds(step.m_text))
        {
            advanced = true;
            break;
        }
        m_elapsed += dt;
        if (m_elapsed > step.m_timeout)
            Fail(step, ("'" + step.m_text + "' not reached in time").c_str());
        return;
    case Kind::kFight:
        // False stands for a fight still going and for one that failed. After a failure the
        // position is already past the end, so there is nothing more to do here.
        if (!UpdateFight(step, ticks, dt))
            return;
        advanced = true;
        break;
    case Kind::kExpect:
        if (TakeLineWith(step.m_text))
        {
            advanced = true;
            break;
        }
        m_elapsed += dt;
        if (m_elapsed > step.m_timeout)
            Fail(step, ("no log line held '" + step.m_text + "' in time").c_str());
        return;
    }
    if (!advanced)
        return;
    // Each step's time-out starts from 0. The position has to move before the lines are looked at
    // again, or an expect just met would keep them being collected.
    m_elapsed = 0.0f;
    ++m_next;
    KeepLinesForTheExpectsAhead();
    if (m_next >= m_steps.size())
        Finish();
}

// Counts the frames until the next look at one tick a frame, taking a wait, an expect, a fight, a
// hold or a release as one frame since their real length is unknown. With an idle of 10 that has
// counted 4, then a wait and a look, the answer is 6 + 1 = 7. If no look comes within the limit,
// the answer is limit + 1.
uint32_t KyGameScript::FewestFramesToTheNextLook(uint32_t limit) const
{
    uint32_t frames = 0;
    // An idle counts on from the frames its press before it held (the
    // counter is the same one): an idle after a press ends that much sooner.
    uint32_t counted = m_pressFrames;
    for (size_t i = m_next; i < m_steps.size() && frames <= limit; ++i)
    {
        const Step& step = m_steps[i];
        const bool current = i == m_next;
        switch (step.m_kind)
        {
        case Kind::kLook:
            return frames;
        case Kind::kPress:
            // The frames held, then the one released.
            if (current && m_releasing)
                frames += 1;
            else if (current && m_pressing)
                frames += step.m_frames - std::min(m_pressFrames, step.m_frames) + 1;
            else
                frames += step.m_frames + 1;
            counted = current ? std::max(m_pressFrames, step.m_frames) : step.m_frames;
            break;
        case Kind::kIdle:
            // An idle whose count is already reached still takes one frame, because Update handles
            // one step a call.
            frames += counted >= step.m_frames ? 1 : step.m_frames - counted;
            counted = 0;
            break;
        default:
            frames += 1;
            break;
        }
    }
    return limit + 1;
}

// Returns true only when the awaited state holds. On each frame it checks for that state first,
// then for lost lives, a lost level and the time-out, and only then lets the fighters act. Each
// way out calls ReleaseFight first, so no control stays down after the fight.
bool KyGameScript::UpdateFight(const Step& step, uint32_t ticks, float dt)
{
    if (!m_fighting)
    {
        m_fighting = true;
        m_fightFrames = 0;
        m_fighters.assign(step.m_seats.size(), Fighter());
        m_objectives.Reset();
        // Each fight of the run draws apart, from the run's seed and its
        // line, and each of its players apart from the others.
        for (size_t i = 0; i < m_fighters.size(); ++i)
        {
            // The same run seed, line and place in the pair list give the same draws, so a run can
            // be repeated. Moving the fight to another line of the script changes them. The
            // unsigned arithmetic may wrap, which is well defined.
            const uint32_t seed = (m_seed * 2654435761u ^ uint32_t(step.m_line)) + uint32_t(i) * 0x9E3779B9u;
            m_fighters[i].m_fighter.Reset(seed);
            m_fighters[i].m_fighter.SetPerson(step.m_person);
            m_fighters[i].m_limits.Reset(seed * 0x85EBCA6Bu + 0xC2B2AE35u);
        }
        KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: line %d fight until %s%s", int(step.m_line),
              step.m_text.c_str(), step.m_person ? " as a person" : "");
    }
    // Being first, this check also lets a script wait for defeat: a fight until FailLevelState
    // succeeds when that state comes and does not reach the test below that fails it.
    if (Holds(step.m_text))
    {
        ReleaseFight(step);
        return true;
    }
    for (size_t i = 0; i < m_fighters.size(); ++i)
    {
        const int32_t player = step.m_seats[i].second;
        KyScriptedFighter::View& view = m_fighters[i].m_view;
        // The view is filled anew each frame for each player, and one player out of lives ends the
        // fight for all of them.
        if (m_senseHook != nullptr)
            m_senseHook(player, view);
        else if (step.m_person)
            KyScriptedFighter::SensePerson(player, view);
        else
            KyScriptedFighter::Sense(player, view);
        if (view.outOfLives)
        {
            // Releasing leaves the list of fighters in place, so its size can still decide below
            // how the player is named.
            ReleaseFight(step);
            const std::string who =
                m_fighters.size() > 1 ? "player " + std::to_string(player) : std::string("the player");
            Fail(step, (who + " was out of lives before '" + step.m_text + "'").c_str());
            return false;
        }
    }
    if (Holds("FailLevelState"))
    {
        ReleaseFight(step);
        Fail(step, ("the level was lost before '" + step.m_text + "'").c_str());
        return false;
    }
    m_elapsed += dt;
    if (m_elapsed > step.m_timeout)
    {
        ReleaseFight(step);
        Fail(step, ("'" + step.m_text + "' not reached in time").c_str());
        return false;
    }
    const uint32_t foughtBefore = m_fightFrames;
    m_fightFrames += ticks;
    // Skipped when a hook supplies the views, as the objectives are read from the level itself.
    if (m_senseHook == nullptr)
    {
        // What the fight got done, as the level counts it.
        std::vector<std::string> completed;
        m_objectives.Update(completed);
        for (const std::string& name : completed)
            KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: line %d fight: objective %s completed",
                  int(step.m_line), name.c_str());
    }
    for (size_t seat = 0; seat < m_fighters.size(); ++seat)
    {
        Fighter& fighter = m_fighters[seat];
        // The fighter times its taps and turns in ticks: it decides once for
        // each tick the frame runs, on what the frame shows.
        for (uint32_t tick = 0; tick < ticks; ++tick)
        {
            uint32_t held = 0;
            if (step.m_person)
            {
                // What he has noticed of the frame, and what his fingers manage.
                fighter.m_limits.Notice(fighter.m_view, fighter.m_acted);
                held = fighter.m_limits.Limit(fighter.m_fighter.Decide(fighter.m_acted), fighter.m_held);
            }
            else
                held = fighter.m_fighter.Decide(fighter.m_view);
            // Up and direction go down before the trigger and buttons that read them.
            for (uint32_t i = 0; i < KyScriptedFighter::kInputCount; ++i)
            {
                const uint32_t bit = 1u << i;
                // Only changes are sent. From 0101 to 0110 in bits, the first input goes up, the
                // second goes down and the third is left alone, so a held control is not pressed
                // anew each tick.
                if ((held & bit) != (fighter.m_held & bit))
                    ApplyInput(step.m_seats[seat].first, KyScriptedFighter::InputName(bit), (held & bit) != 0);
            }
            // ReleaseFight lets go of exactly what is recorded here, so it has to match what was
            // sent to the device.
            fighter.m_held = held;
        }
        if (m_fightFrames / kFightLogFrames != foughtBefore / kFightLogFrames)
            LogFightSeat(step, seat);
    }
    return false;
}

void KyGameScript::LogFightSeat(const Step& step, size_t seat) const
{
    const Fighter& fighter = m_fighters[seat];
    // A person's: what he has noticed.
    const KyScriptedFighter::View& view = step.m_person ? fighter.m_acted : fighter.m_view;
    // The nearest enemies' offsets, as the player sees them.
    std::vector<KyScriptedFighter::Point> near = view.enemies;
    const KyScriptedFighter::Point at = view.player;
    // Sorts a copy, by horizontal distance alone. With the player at 10 and enemies at 4, 11, 25
    // and 13, the order is 11, 13, 4, 25, and the line shows the offsets 1, 3 and -6; the count in
    // the line still says 4.
    std::sort(near.begin(), near.end(), [&at](const KyScriptedFighter::Point& a, const KyScriptedFighter::Point& b) {
        return std::fabs(a.x - at.x) < std::fabs(b.x - at.x);
    });
    std::string offsets;
    for (size_t i = 0; i < near.size() && i < 3; ++i)
    {
        char offset[40];
        std::snprintf(offset, sizeof(offset), " (%.1f %.1f)", double(near[i].x - at.x), double(near[i].y - at.y));
        offsets += offset;
    }
    std::string objective;
    if (view.hasPost)
    {
        char post[48];
        std::snprintf(post, sizeof(post), ", the post at %.1f", double(view.post.x - at.x));
        objective += post;
    }
    if (view.hasOnward)
    {
        char onward[48];
        std::snprintf(onward, sizeof(onward), ", on to %.1f", double(view.onwardX - at.x));
        objective += onward;
    }
    if (!view.objectives.empty())
    {
        // The first objective stands until one is strictly nearer, so equal distances keep the
        // earlier one. The list is not empty here, which front() needs.
        const KyScriptedFighter::Point* nearest = &view.objectives.front();
        for (const KyScriptedFighter::Point& thing : view.objectives)
            if (std::fabs(thing.x - at.x) < std::fabs(nearest->x - at.x))
                nearest = &thing;
        char touch[64];
        std::snprintf(touch, sizeof(touch), ", %d to touch (%.1f %.1f)", int(view.objectives.size()),
                      double(nearest->x - at.x), double(nearest->y - at.y));
        objective += touch;
    }
    if (!view.props.empty())
        objective += ", " + std::to_string(view.props.size()) + " props";
    if (!view.quarry.empty())
        objective += ", " + std::to_string(view.quarry.size()) + " of the squad";
    const std::string who = m_fighters.size() > 1 ? " player " + std::to_string(step.m_seats[seat].second) : "";
    KyLog(kLogStatus, g_logChannelDefault, "KyGameScript",
          "script: line %d fight%s at %.1f %.1f facing %s, health %.2f, %d enemies%s, %d shots near%s%s: %s",
          int(step.m_line), who.c_str(), double(at.x), double(at.y), view.facingLeft ? "left" : "right",
          double(view.health), int(view.enemies.size()), offsets.c_str(), int(view.shots.size()), objective.c_str(),
          view.beamDown ? ", the beam down" : "", fighter.m_fighter.GetIntent());
}

// Sends an up for each input still recorded as down, then clears the record, so a second call
// would send nothing. Clearing the fighting flag makes the next fight step set up new fighters.
void KyGameScript::ReleaseFight(const Step& step)
{
    for (size_t seat = 0; seat < m_fighters.size(); ++seat)
    {
        for (uint32_t i = 0; i < KyScriptedFighter::kInputCount; ++i)
        {
            const uint32_t bit = 1u << i;
            if ((m_fighters[seat].m_held & bit) != 0)
                ApplyInput(step.m_seats[seat].first, KyScriptedFighter::InputName(bit), false);
        }
        m_fighters[seat].m_held = 0;
    }
    m_fighting = false;
    KyLog(kLogStatus, g_logChannelDefault, "KyGameScript", "script: line %d fight over after %u frames",
          int(step.m_line), m_fightFrames);
}

// Run after each change of position. The search includes the current step, so lines logged during
// the presses and waits before an expect are kept and can meet it on its first frame. After the
// last expect the list is emptied and stays empty, which keeps a long run from piling up its log.
void KyGameScript::KeepLinesForTheExpectsAhead()
{
    bool ahead = false;
    for (size_t i = m_next; i < m_steps.size() && !ahead; ++i)
        ahead = m_steps[i].m_kind == Kind::kExpect;
    m_keepLines = ahead;
    if (!ahead)
    {
        // Nothing reads them any more: the run's remaining steps keep no log.
        std::lock_guard<std::mutex> hold(m_linesLock);
        m_lines.clear();
    }
}

// A script that finished or failed has its position at the end, so only a game that stops midway
// is reported here. The listener is then removed while the log manager may still exist.
void KyGameScript::OnGameEnded()
{
    if (m_next < m_steps.size() && !HasFailed())
        Fail(m_steps[m_next], "the game ended before this step was done");
    if (m_listening)
        if (KyLogManager* log = KyLogManager::PeekInstance())
            log->RemoveListener(this);
    // Cleared even when there was no log manager left, so the destructor does not try again.
    m_listening = false;
}
