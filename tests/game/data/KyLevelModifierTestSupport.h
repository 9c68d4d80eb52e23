#pragma once

#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelModifierDataSerializer.h"

// A design data instance installed for the readers, with two level modifiers
// in its metadata: "fog" (float parameter and amount) and "waves" (integer
// parameter, text amount).
class KyLevelModifierDesignDataTest : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        KyDesignDataTest::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        WriteFile("design/global/level_modifiers.xml",
                  "<levelmodifiers><metadata><modifier><stat>fog</stat></modifier>"
                  "<modifier><stat>waves</stat><paramtype>int</paramtype><amounttype>string</amounttype></modifier>"
                  "</metadata></levelmodifiers>");
        KyLevelModifierDataSerializer::LoadLevelModifierData("design\\global\\level_modifiers.xml", &m_resources,
                                                             m_design.GetLevelModifierDataManager());
    }
    void TearDown() override
    {
        KyGameDesignData::SetInstance(nullptr);
        KyDesignDataTest::TearDown();
    }

    KyGameDesignData m_design;
};
