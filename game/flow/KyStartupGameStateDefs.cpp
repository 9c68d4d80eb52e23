#include "game/flow/KyStartupGameStateDefs.h"

#include <new>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyScreenFontLibraryXMLParser.h"
#include "engine/render/KyScreenFontMgr.h"

namespace KyStartupGameStateDefs
{
void LoadScreenFontLibrary::Create(const char* name) { m_loaded = KyScreenFontLibraryXMLParser::Load(name); }

void LoadScreenFontLibrary::OnCreated(const char* name)
{
    if (m_loaded)
        KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameStateDefs::LoadScreenFontLibrary",
              "screen font library '%s' loaded", name);
}

void CreateFont::Create(const char* name)
{
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    m_index = fonts != nullptr ? fonts->AddFont(name, false) : -1;
}

void CreateFont::OnCreated(const char* name)
{
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    if (m_index < 0 || fonts == nullptr || !fonts->FinalizeFont(name))
    {
        KyLog(kLogError, g_logChannelStartup, "KyStartupGameStateDefs::CreateFont", "screen font '%s' not loaded",
              name);
        return;
    }
    KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameStateDefs::CreateFont", "screen font '%s' loaded (index %d)",
          name, m_index);
}

bool QueueScreenFontLoads()
{
    KY_ASSERT_GAME_THREAD();
    // The registry must exist before a worker thread reaches it.
    KyScreenFontMgr::GetInstance();
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    const KyHash queue = creator->GetDefaultQueue();
    if (!creator->QueueTask(queue, new (std::nothrow) LoadScreenFontLibrary(), kScreenFontLibraryFile))
        return false;
    for (const char* font : {kGameFont, kDebugFont})
    {
        if (!creator->QueueTask(queue, new (std::nothrow) CreateFont(), font))
            return false;
    }
    return true;
}
}  // namespace KyStartupGameStateDefs
