#pragma once

#include "engine/core/KySingleton.h"

// The animation file manager. Placeholder: holds no animation files yet.
class KyFlashMovieClipMgr : public KySingleton<KyFlashMovieClipMgr>
{
public:

};
