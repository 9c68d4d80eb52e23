#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/KyPersonLimits.h"
#include "app/KyScriptedFighter.h"
#include "engine/core/KyLogManager.h"

class KyScriptedPad;

// A whole run of the program driven by a script ("--script PATH"), for tests
// that play the game from its first screen as a person would. The script is a
// text file of steps, one a line ('#' starts a comment):
//
//     press DEVICE ACTION FRAMES   holds the action's input on the device for
//                                  FRAMES frames, then lets it go for a frame
//     hold DEVICE ACTION           puts the action's input down on the device
//                                  and keeps it down through the steps that
//                                  follow (a run held while shooting), for a frame
//     release DEVICE ACTION        lets a held input go, for a frame
//     idle FRAMES                  lets FRAMES frames pass (a screen that takes
//                                  no input for a moment after it opens)
//     wait NAME TIMEOUT            until NAME is on top: a registered menu (entered),
//                                  a game state or a sub-state of the mission
//     expect TEXT TIMEOUT          until a log line holds TEXT (the rest of the
//                                  line before TIMEOUT; lines since the last
//                                  expect's match count)
//     fight DEVICE PLAYER [DEVICE PLAYER ...] UNTIL TIMEOUT [as person]
//                                  plays the character of player slot PLAYER
//                                  (0-3) on DEVICE as a person would, from
//                                  what the level shows each frame (see
//                                  KyScriptedFighter.h): faces and shoots
//                                  the nearest enemy in bursts, jumps and
//                                  rolls, throws grenades at groups, plays
//                                  the level's objective (holds the beacon,
//                                  smashes the props, carries the supplies,
//                                  goes after the squad), fetches health
//                                  when hurt and walks into the extraction
//                                  beam once it is down; until UNTIL is on
//                                  top (as a wait names it). Each further
//                                  DEVICE PLAYER pair plays one more player
//                                  at the same time, each with its own
//                                  fighter ("fight keyboard 0 pad0 1 ..."),
//                                  each device and each player once. A
//                                  player out of lives, a failed level
//                                  (FailLevelState) or TIMEOUT ends the run
//                                  as a failed wait does. "as person" plays
//                                  within a person's limits (KyPersonLimits.h):
//                                  only what the camera and the HUD draw, a
//                                  reaction time, an aim error and few
//                                  button changes a second
//     look NAME                    keeps the frame drawn now as the image
//                                  looks/NAME.ppm in the user folder (a
//                                  windowed run; NAME of letters, digits, '_'
//                                  and '-'), for tests that check what a
//                                  player sees
//
// DEVICE is "keyboard", "mouse" or "pad0".."pad3" (pads that the script names
// are plugged in from the start, and the input layer seats them as it seats
// real pads); ACTION one of the game's default controls (ActionNamed). FRAMES
// is a whole number from 1 to 36000, TIMEOUT seconds of game time above 0 and
// at most 3600. A hold of an action already held, a release of one that is
// not, and a press of a held one do not read either. A script that does not
// read is refused whole, with the number of its first bad line, before the
// game starts.
//
// Every kProgressFrames ticks of the run the script logs "script: frame F,
// line L": a harness that waits for the program sees it move on through a
// long fight or wait that logs nothing else, and tells a slow run from a hung
// one.
//
// The run steps the game by exactly one fixed step a frame with fixed seeds,
// so that a script repeats; on the wall clock ("--clock wall") the game takes
// its frames' time as in play, and a frame runs as many of the game's fixed
// ticks as its time holds. FRAMES, TIMEOUT and the progress lines count
// those ticks (60 a second, one a frame on the fixed step), so a script
// means the same at any frame rate. When the last step is done the program
// quits with status 0; a wait or expect that times out, or a game that ends
// before the script does, ends it with status 3 and one line that names the
// script line and the last state, sub-state and menu reached.
class KyGameScript : public KyLogListener
{
public:
    enum class Kind
    {
        kPress,
        kHold,
        kRelease,
        kIdle,
        kWait,
        kExpect,
        kLook,
        kFight,
    };
    static constexpr int32_t kKeyboard = -2;
    static constexpr int32_t kMouse = -1;
    static constexpr int32_t kFailedStatus = 3;
    // Ten seconds of game time between the run's progress lines.
    static constexpr uint32_t kProgressFrames = 600;
    // Two seconds of game time between a fight's lines of what it sees.
    static constexpr uint32_t kFightLogFrames = 120;

    struct Step
    {
        Kind m_kind = Kind::kPress;
        int32_t m_line = 0;
        int32_t m_device = 0;  // kKeyboard, kMouse or a pad slot 0-3
        int32_t m_player = 0;  // fight: the player slot played (the first seat's)
        // fight: every device and the player slot played on it, in the line's order.
        std::vector<std::pair<int32_t, int32_t>> m_seats;
        std::string m_action;
        uint32_t m_frames = 0;
        std::string m_text;    // wait, fight: the name; expect: the text; look: the image's name
        float m_timeout = 0.0f;
        bool m_person = false;  // fight: played "as person" (KyPersonLimits)
    };

    // One of the default controls on each kind of device: a keyboard key
    // (virtual key, scan code, extended), a mouse button (1 left, 2 right,
    // 0 none) and pad buttons or the right trigger.
    struct Action
    {
        const char* m_name;
        uint32_t m_virtualKey;
        uint32_t m_scanCode;
        bool m_extended;
        int32_t m_mouseButton;
        uint16_t m_padButtons;
        bool m_padRightTrigger;
    };
    static const Action* ActionNamed(const std::string& name);

    ~KyGameScript() override;

    // Reads the script; false with "line N: reason" when a line does not read.
    bool Load(const std::string& path, std::string& error);
    bool Parse(const std::string& text, std::string& error);
    const std::vector<Step>& GetSteps() const { return m_steps; }
    // What the script says the person at the machine has done, from its
    // "person has-played" or "person new" line (before every step; said
    // again, the same):
    // finished the tutorial once (a new profile is then asked about it), or
    // never played (a new profile is sent into it). kUnstated without one:
    // the user folder's own record stands.
    enum class Person
    {
        kUnstated,
        kNew,
        kHasPlayed,
    };
    Person GetPerson() const { return m_person; }
    // The pad slots the script names (bit per slot).
    uint32_t GetPadMask() const;

    // The run's seed: the fight steps draw their own numbers from it.
    void SetSeed(uint32_t seed) { m_seed = seed; }
    // Starts listening to the log (every channel) and drives the pads of the
    // given backend (null: pads are left alone, for tests).
    void Start(KyScriptedPad* pads);
    // Game thread, once a frame, before the devices are read, with the
    // game's fixed ticks (60 a second) the frame is about to run: one on the
    // fixed step, none to two on the wall clock. Every count of the script
    // (a press's or an idle's FRAMES, the time-outs, the progress lines) is
    // in these ticks, so a script reads the same at any frame rate; a frame
    // of no tick changes nothing.
    void Update(uint32_t ticks);
    // Seconds are not what it counts.
    void Update(float) = delete;
    // The game ended: a script still running fails (the line it was on). The
    // log is no longer listened to.
    void OnGameEnded();

    bool IsDone() const { return m_next >= m_steps.size(); }
    bool HasFailed() const { return !m_failure.empty(); }
    const std::string& GetFailure() const { return m_failure; }
    size_t GetNextStep() const { return m_next; }

    // Replaces the game's answers for tests: whether NAME is on top, and the
    // names the failure line gives.
    using WhereTest = bool (*)(const std::string& name);
    using WhereNow = std::string (*)();
    void SetWhereTest(WhereTest test, WhereNow now)
    {
        m_whereTest = test;
        m_whereNow = now;
    }
    // Replaces the device input for tests: (device, action, down).
    using InputHook = void (*)(int32_t device, const Action& action, bool down);
    void SetInputHook(InputHook hook) { m_inputHook = hook; }
    // What presses the mouse's buttons (1 left, 2 right), set by the program.
    using MouseHook = void (*)(int32_t button, bool down);
    void SetMouseHook(MouseHook hook) { m_mouseHook = hook; }
    // What keeps the frame drawn now under a name, set by the program.
    using LookHook = void (*)(const std::string& name);
    void SetLookHook(LookHook hook) { m_lookHook = hook; }
    // Told at each frame that a look's frame may follow within `frames`
    // frames (0: the look's own frame), before the frame's step runs: a run
    // that draws only the frames it keeps ("--draw looks") draws it. A step
    // of no fixed length ahead of the look (wait, expect, fight) counts as
    // the one frame it takes at the least, so a frame that might come that
    // close to a look is told too.
    using LookAheadHook = void (*)();
    void SetLookAheadHook(uint32_t frames, LookAheadHook hook)
    {
        m_lookAheadFrames = frames;
        m_lookAheadHook = hook;
    }
    // The fewest frames from this frame's step (counted in) to the next
    // look's frame, at most `limit` + 1; 0 when this frame's step is a look.
    uint32_t FewestFramesToTheNextLook(uint32_t limit) const;
    // Replaces what a fight sees of the level, for tests.
    using SenseHook = void (*)(int32_t player, KyScriptedFighter::View& view);
    void SetSenseHook(SenseHook hook) { m_senseHook = hook; }

    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char* prefix, const char* function,
                      const char* text) override;

private:
    bool Holds(const std::string& name) const;
    std::string WhereNowText() const;
    void Apply(const Step& step, bool down);
    void ApplyInput(int32_t device, const std::string& name, bool down);
    // A fight's frame: true once its name is on top.
    bool UpdateFight(const Step& step, uint32_t ticks, float dt);
    // A seat's line of what its player sees, every kFightLogFrames frames.
    void LogFightSeat(const Step& step, size_t seat) const;
    // Lets go of what the fight holds.
    void ReleaseFight(const Step& step);
    // A pad slot's buttons and trigger are the sum of its held actions.
    void ApplyPad(uint32_t slot, const Action& action, bool down);
    bool TakeLineWith(const std::string& text);
    void Fail(const Step& step, const char* what);
    void Finish();
    // Keeps the log's lines while an expect step is still ahead (none reads them after).
    void KeepLinesForTheExpectsAhead();

    std::vector<Step> m_steps;
    Person m_person = Person::kUnstated;
    size_t m_next = 0;
    // Frames the current press has held, then its one released frame.
    uint32_t m_pressFrames = 0;
    bool m_pressing = false;
    bool m_releasing = false;
    float m_elapsed = 0.0f;
    // Ticks the run has stepped, for its progress lines, and its frames (the
    // same on the fixed step).
    uint32_t m_ticks = 0;
    uint32_t m_frames = 0;
    std::string m_failure;
    bool m_listening = false;
    KyScriptedPad* m_pads = nullptr;
    uint16_t m_padDown[4] = {};
    bool m_padTriggerDown[4] = {};
    WhereTest m_whereTest = nullptr;
    WhereNow m_whereNow = nullptr;
    InputHook m_inputHook = nullptr;
    MouseHook m_mouseHook = nullptr;
    LookHook m_lookHook = nullptr;
    LookAheadHook m_lookAheadHook = nullptr;
    uint32_t m_lookAheadFrames = 0;
    SenseHook m_senseHook = nullptr;
    uint32_t m_seed = 1;
    // One a seat of the fight under way: its player, what it sees and holds.
    struct Fighter
    {
        KyScriptedFighter m_fighter;
        KyScriptedFighter::View m_view;
        uint32_t m_held = 0;
        // A person's fight: his limits, and what he has noticed of the view.
        KyPersonLimits m_limits;
        KyScriptedFighter::View m_acted;
    };
    std::vector<Fighter> m_fighters;
    KyObjectiveWatch m_objectives;
    uint32_t m_fightFrames = 0;
    bool m_fighting = false;

    // Log lines since the last expect's match; filled on any thread.
    std::mutex m_linesLock;
    std::vector<std::string> m_lines;
    // The log's lines are kept only while an expect step is still ahead.
    std::atomic<bool> m_keepLines{false};
};
