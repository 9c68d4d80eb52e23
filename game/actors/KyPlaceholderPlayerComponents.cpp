#include "game/actors/KyPlaceholderPlayerComponents.h"

