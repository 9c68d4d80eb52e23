#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The player of a script's "fight" step: each frame it looks at what a person
// at the screen would see of the level (its own character, the enemies, the
// shots coming at it, the extraction beam) and chooses the inputs it holds,
// as a person plays: it faces the nearest enemy and fires in bursts of taps,
// walks up to enemies that stand far off, jumps a shot that comes at it and
// an enemy that closes in, rolls away from one at its feet, throws a grenade
// into a group and, once the beam is down, walks into it and stands there.
// It plays the objective as its compass and markers show it: it stands by
// the beacon it defends (and by the drop the supplies go to) and fights from
// there, walks up to the props it smashes and shoots them, picks up what
// the objective has carried (the keycard, which it takes to the arena's
// booth) and goes after the squad the objective marks, past the rest of the
// street's crowd. In the bonus yard it picks up the ice cream a won wave
// throws out, carries it to a reward kid by the fort and walks into him
// again once he shows his reward, to take it. Where the level fights arena
// by arena it walks on as the compass points: into the next arena, and out
// through the gate of a won one.
//
// Decide works on a plain record of the frame (Sense fills it from the running
// game), so that its choices can be shown on a made-up scene. It draws from
// its own generator, seeded by the run, and reads no clock: the same run gives
// the same inputs.
class KyScriptedFighter
{
public:
    // The inputs it holds (bits), on the device's default controls.
    enum Input : uint32_t
    {
        kLeft = 1u << 0,
        kRight = 1u << 1,
        kUp = 1u << 2,
        kJump = 1u << 3,
        kShoot = 1u << 4,
        kDodge = 1u << 5,
        kGrenade = 1u << 6,
    };
    static constexpr uint32_t kInputCount = 7;
    // The control named for each bit, in bit order ("left", "right", ...).
    static const char* InputName(uint32_t bit);

    struct Point
    {
        float x = 0.0f;
        float y = 0.0f;
        // Which thing it is, from frame to frame (0: none told).
        uint32_t id = 0;
    };
    struct Shot
    {
        Point at;
        // Its heading (any length).
        Point velocity;
    };
    // What a person sees of the frame. World units, y down (a jump lowers it).
    struct View
    {
        bool hasPlayer = false;
        bool playerDead = false;
        // Dead with no revival left: the level is lost for this player.
        bool outOfLives = false;
        Point player;
        bool facingLeft = false;
        // Health over its maximum, 0-1.
        float health = 1.0f;
        std::vector<Point> enemies;
        // Enemy shots near the player.
        std::vector<Shot> shots;
        // What a person goes to pick up: the objective's papers, and health
        // when hurt.
        std::vector<Point> pickups;
        // What the objective has the players touch, as its compass shows
        // them: the papers' drones (which float about a jump above the
        // ground), the supplies lying to be carried, what a smashed prop left.
        std::vector<Point> objectives;
        // A place the objective has the players stand in (the beacon to
        // defend, the drop once the supplies are carried, the character to
        // escort): within postReach of post.x the player fights from there
        // and walks off it for nothing else.
        bool hasPost = false;
        Point post;
        float postReach = 0.0f;
        // The way on that the level's compass shows between objectives (into
        // the next arena, or out past the opened gate of a won one): the
        // player walks right until past onwardX, fighting only what stands
        // at hand.
        bool hasOnward = false;
        float onwardX = 0.0f;
        // What the objective has the players shoot down (the props to
        // smash), nearest first once no enemy presses close.
        std::vector<Point> props;
        // The enemies the objective wants dead (the squad): the nearest is
        // gone after and fought before the rest, unless another is at hand.
        std::vector<Point> quarry;
        // Whom the objective has the player walk into, as the compass and
        // the kids' own show mark them: a reward kid who waits for the ice
        // cream the player carries, and one who shows the reward he gives.
        // Each is walked through, back and forth, for every pass touches him
        // anew.
        std::vector<Point> givers;
        bool beamDown = false;
        float beamMinX = 0.0f;
        float beamMaxX = 0.0f;
        bool inBeam = false;
    };

    // Fills the view from the game for the character of the player slot.
    // Game thread only.
    static void Sense(int32_t playerSlot, View& view);
    // Fills the view with what a person at the screen sees of it: what is
    // drawn inside the camera's view, and the places of the objective out of
    // it as the compass's arrows show them, read as the objective panel names
    // the task. Game thread only.
    static void SensePerson(int32_t playerSlot, View& view);

    void Reset(uint32_t seed);
    // Plays as a person's fingers can (see KyPersonLimits): the trigger is
    // tapped twice a second instead of in bursts, walks keep their way to a
    // place out of sight, shots from off the screen are gone after and, with
    // nothing in sight, the street is walked to find its agents. Reset plays
    // as before.
    void SetPerson(bool person) { m_person = person; }
    // The inputs to hold this frame.
    uint32_t Decide(const View& view);

    // Why the last Decide chose what it did, for the run's log.
    const char* GetIntent() const { return m_intent; }

    // Distances (world units) the play keeps.
    static constexpr float kCloseIn = 2.5f;   // an enemy this near is rolled away from
    static constexpr float kJumpIn = 4.0f;    // and this near jumped
    static constexpr float kFarOff = 14.0f;   // one this far off is walked up to
    static constexpr float kGroupIn = 9.0f;   // enemies this near on the facing side form a group
    static constexpr float kShotIn = 7.0f;    // a shot this near that comes at the player is jumped
    static constexpr float kPickupIn = 16.0f; // a pickup this near is fetched
    static constexpr float kObjectiveIn = 40.0f; // an objective's thing this near is gone to
    static constexpr float kPropIn = 6.0f;    // a prop is shot from this near
    static constexpr float kQuarryIn = 6.0f;  // and the objective's squad, on screen, from this near
    static constexpr float kPressIn = 8.0f;   // an enemy this near at the player's height is fought before a prop
    static constexpr float kClimb = 1.5f;     // a place this much higher than the player is jumped up to
    static constexpr float kPassBy = 1.6f;    // a giver is walked this far past, to touch him again on the way back
    // A person's shot: the trigger tapped down for kChargeTicks, then let go
    // for kReleaseTicks, two shots a second (four of his six changes).
    static constexpr uint32_t kChargeTicks = 3;
    static constexpr uint32_t kReleaseTicks = 27;
    // A place further off than this (beyond the screen's half) keeps a
    // person's way until it has lain the other way for kTurnBackTicks.
    static constexpr float kKeepWayFrom = 7.0f;
    static constexpr uint32_t kTurnBackTicks = 180;
    static constexpr uint32_t kExploreTicks = 480;

private:
    uint32_t Draw(uint32_t below);
    // Walks toward x, jumping what blocks; true once within reach.
    bool WalkTo(const View& view, float x, float reach, uint32_t& held);
    // Walks toward a place and jumps up to it when it stands higher; true
    // once within reach of its x.
    bool GoTo(const View& view, const Point& at, float reach, uint32_t& held);
    // Walks through the nearest giver and back, jumping up to him where he
    // stands higher.
    void PassThrough(const View& view, uint32_t& held);

    uint32_t m_state = 1;
    uint32_t m_frame = 0;
    // Frames the current tap of the trigger is still down, then up.
    uint32_t m_tapDown = 0;
    uint32_t m_tapUp = 0;
    // Taps left in the burst, and the frames of the pause after it.
    uint32_t m_burstLeft = 0;
    uint32_t m_pause = 0;
    // Frames a turn still holds its direction.
    uint32_t m_turn = 0;
    bool m_turnLeft = false;
    // Frames a jump, roll or throw is still held, and the frames until the next.
    uint32_t m_jumpHeld = 0;
    uint32_t m_jumpWait = 0;
    uint32_t m_dodgeHeld = 0;
    uint32_t m_dodgeWait = 0;
    bool m_dodgeLeft = false;
    // Frames a step back from an enemy overhead still holds its direction.
    uint32_t m_back = 0;
    bool m_backLeft = false;
    uint32_t m_grenadeHeld = 0;
    uint32_t m_grenadeWait = 0;
    // Walking on past a giver just touched, to the x beyond him, then back.
    bool m_passing = false;
    float m_passX = 0.0f;
    bool m_passLeft = false;
    const char* m_intent = "";
    bool m_person = false;
    // A person's way to a place out of sight (-1 left, 1 right, 0 none yet),
    // and the ticks its place has lain the other way.
    int32_t m_way = 0;
    uint32_t m_wayAgainst = 0;
    // A person with nothing in sight walks one way this many ticks, then back.
    uint32_t m_explore = 0;
    bool m_exploreLeft = false;
};

// Follows the level's objectives for a fight's log: the name of each one the
// level counts as completed, once, as it is completed. Game thread only.
class KyObjectiveWatch
{
public:
    // Appends the names completed since the last call; the first call
    // after Reset takes what is completed already as seen.
    void Update(std::vector<std::string>& completed);
    void Reset() { *this = KyObjectiveWatch(); }

private:
    // The objectives seen running (id hash, name).
    std::vector<std::pair<uint32_t, std::string>> m_seen;
    size_t m_completed = 0;
    bool m_primed = false;
};
