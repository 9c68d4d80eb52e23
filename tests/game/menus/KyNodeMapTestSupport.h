#pragma once

#include <string>

#include "game/menus/KyNodeMapMenuUtils.h"

// A level entry of a test playlist: file "<frame>.xml"; a negative span is
// an empty filler block.
inline KyLevelPlaylistLevel KyNodeMapTestLevel(const char* frame, int32_t span, int32_t weight, bool lockbox)
{
    KyLevelPlaylistLevel level;
    level.frame = frame;
    level.file = (std::string(frame) + ".xml").c_str();
    level.span = span;
    level.weight = weight;
    level.lockbox = lockbox;
    return level;
}

// The node map menu's machine waits for the level-setup session monitor; a
// test without one says it is there.
inline bool KyNodeMapTestMonitorConnected(void*) { return true; }
template <class NodeMapMenu>
NodeMapMenu& KyNodeMapTestConnect(NodeMapMenu& menu)
{
    menu.SetSessionMonitorConnectedDelegate(&KyNodeMapTestMonitorConnected, nullptr);
    return menu;
}
