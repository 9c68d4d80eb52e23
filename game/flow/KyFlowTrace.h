#pragma once

class KyStateStack;
class KyMenuManager;

// The path a run takes through the game, one log line a change: each state
// that comes on top of the game's state stack or the mission's sub-state
// stack ("state: %s") and each menu left on top of a menu layer when a frame
// ends ("menu: %s"; pages restacked within one frame are not logged), so that two runs can be compared line by line. It also keeps
// the last of each for a script that reports where a run stopped. Game thread.
class KyFlowTrace
{
public:
    static void WatchGameStates(KyStateStack* states);
    static void WatchSubStates(KyStateStack* subStates);
    static void WatchMenuLayers(KyMenuManager* menus);
    // Logs the menu on top once the frame's menu changes are done.
    static void EndFrame();

    // The last names logged ("" before the first).
    static const char* GetLastState();
    static const char* GetLastSubState();
    static const char* GetLastMenu();
};
