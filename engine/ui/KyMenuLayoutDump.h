#pragma once

#include <string>

class KyMenuManager;

// For layout tests: a menu's drawn texts and item tree are appended to a
// file (see Write for its lines; positions in the pixels of the menu camera's
// view) once the menu has stood on top for kSettleFrames drawn frames (or
// frames, drawn or not, once WantsFrame counts them) ("settled"), and once more as it stood at least kLaterFrames before it left
// the top, when that was kLaterFrames or more after it settled ("later"): a
// screen that shows its parts one after another is read whole. A menu that
// leaves before it settles is written as its last frame showed it ("early"),
// or, gone before kEarliestFrames, named on an "unsettled NAME FRAMES" line,
// so that no menu goes unchecked unseen. A scripted look asks for one more
// ("look:NAME"), written from the next drawn frame: the pages a menu opens
// inside itself (a player panel's lists) are read as the look shows them.
// Off until a file is set; while on, each drawn frame records its texts
// (KyTextLayoutRecorder).
//
// Game thread only.
class KyMenuLayoutDump
{
public:
    static constexpr int kSettleFrames = 45;
    static constexpr int kEarliestFrames = 20;
    static constexpr int kLaterFrames = 30;

    static void SetFile(const std::string& path);
    static bool IsOn() { return !s_path.empty(); }
    // The top menu is written as the next drawn frame shows it, named for
    // the look that asked (a plain word: letters, digits, '_' or '-').
    static void RequestLook(const std::string& name);

    // Around the drawing of a frame.
    static void BeginFrame();
    static void EndFrame(KyMenuManager* menus);

    // For a run that draws only the frames it reads: called every frame after
    // its update, drawn or not. From the first call on, a menu's frames on top
    // are counted here (every frame, not only the drawn ones, so the dump
    // reads the same frames as in a run that draws them all), and the answer
    // is whether the dump reads this frame: the top menu's frames from
    // kEarliestFrames to kSettleFrames and every kLaterFrames-th after.
    static bool WantsFrame(KyMenuManager* menus);

    // The lines of one menu, from the texts the frame recorded:
    //   menu NAME WHEN FRAMES   (WHEN: early, settled, later or look:LOOK; FRAMES on top so far)
    //   item ID PARENT TYPE KIND LEFT TOP RIGHT BOTTOM NAME   (visible items; PARENT -1 for the
    //        root's; KIND button, help, image, label or item)
    //   text ITEM LEFT TOP RIGHT BOTTOM TEXT             (ITEM: the innermost item drawing it, or -1)
    //   beneath LEFT TOP RIGHT BOTTOM TEXT               (a look's: a text drawn outside the menu)
    //   end
    static std::string Write(KyMenuManager* menus, const char* when);

private:
    static void Append(const std::string& lines);
    // The top menu changes: its last snapshot is written.
    static void LeaveTop();
    // Counts a frame of the top menu (a new top starts again from one).
    static void CountFrame(KyMenuManager* menus);

    static inline std::string s_path;
    // The look whose snapshot the next drawn frame writes ("" none).
    static inline std::string s_look;
    static inline std::string s_topName;
    // The top menu's two last snapshots not written yet, and the frames it
    // had stood on top at the newer.
    static inline std::string s_newer;
    static inline std::string s_older;
    static inline int s_newerFrame = 0;
    static inline int s_topFrames = 0;
    static inline bool s_written = false;
    // WantsFrame counts the frames rather than EndFrame.
    static inline bool s_countsEveryFrame = false;
};
