#pragma once

#include "engine/resource/KyAsyncResourceCreator.h"

// The start-up loads of the screen fonts: the font library XML, then the
// fonts "gamefont" and "debugfont", as background jobs on the resource
// creator's default queue (one at a time, in that order, so the fonts get the
// indices 0 and 1).
//
// Stand-in home until the game flow has its start-up state: the game manager
// queues them at initialisation.
namespace KyStartupGameStateDefs
{
constexpr const char* kScreenFontLibraryFile = "design\\global\\screenfont.xml";
constexpr const char* kGameFont = "gamefont";
constexpr const char* kDebugFont = "debugfont";

// Reads the font library (its colour table) on the worker thread.
class LoadScreenFontLibrary : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
    void OnCreated(const char* name) override;

private:
    bool m_loaded = false;
};

// Reads a font file and lists it on the worker thread; finishes it on the
// game thread.
class CreateFont : public KyAsyncResourceCreator::ResourceCreator
{
public:
    void Create(const char* name) override;
    void OnCreated(const char* name) override;

private:
    int m_index = -1;
};

// Queues the library job and the two font jobs; false when one could not be
// queued (those queued before it still run). Game thread.
bool QueueScreenFontLoads();
}  // namespace KyStartupGameStateDefs
