#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/KyGameTextsTranslated.h"

// How a level and a mission ended, as the results, the metrics and the
// synopsis title them, in the languages other than English (the English
// texts are in KyGameTexts::PostLevelTexts() and ShownTexts()), UTF-8.
// Included by tools/KyGameTexts.h.
namespace KyGameTexts
{
inline const std::vector<KeyedLanguage>& ResultsOutcomeLanguages()
{
    static const std::vector<KeyedLanguage> kLanguages = {
        {"fr.dct",
         {{"ksiPostGameLevelFailed", "Niveau échoué"},
          {"ksiPostGameLevelComplete", "Niveau terminé"},
          {"ksiTotalResultsMission", "Résultats de la mission"},
          {"ksiTotalResultsMissionFailed", "Mission échouée"}}},
        {"de.dct",
         {{"ksiPostGameLevelFailed", "Level gescheitert"},
          {"ksiPostGameLevelComplete", "Level geschafft"},
          {"ksiTotalResultsMission", "Missionsergebnis"},
          {"ksiTotalResultsMissionFailed", "Mission gescheitert"}}},
        {"ja.dct",
         {{"ksiPostGameLevelFailed", "レベル失敗"},
          {"ksiPostGameLevelComplete", "レベルクリア"},
          {"ksiTotalResultsMission", "ミッション結果"},
          {"ksiTotalResultsMissionFailed", "ミッション失敗"}}},
        {"it.dct",
         {{"ksiPostGameLevelFailed", "Livello fallito"},
          {"ksiPostGameLevelComplete", "Livello completato"},
          {"ksiTotalResultsMission", "Risultati della missione"},
          {"ksiTotalResultsMissionFailed", "Missione fallita"}}},
        {"es.dct",
         {{"ksiPostGameLevelFailed", "Nivel fallido"},
          {"ksiPostGameLevelComplete", "Nivel completado"},
          {"ksiTotalResultsMission", "Resultados de la misión"},
          {"ksiTotalResultsMissionFailed", "Misión fallida"}}},
        {"pt.dct",
         {{"ksiPostGameLevelFailed", "Nível fracassado"},
          {"ksiPostGameLevelComplete", "Nível concluído"},
          {"ksiTotalResultsMission", "Resultados da missão"},
          {"ksiTotalResultsMissionFailed", "Missão fracassada"}}},
        {"ko.dct",
         {{"ksiPostGameLevelFailed", "레벨 실패"},
          {"ksiPostGameLevelComplete", "레벨 완료"},
          {"ksiTotalResultsMission", "임무 결과"},
          {"ksiTotalResultsMissionFailed", "임무 실패"}}},
        {"zhs.dct",
         {{"ksiPostGameLevelFailed", "关卡失败"},
          {"ksiPostGameLevelComplete", "关卡完成"},
          {"ksiTotalResultsMission", "任务结果"},
          {"ksiTotalResultsMissionFailed", "任务失败"}}},
        {"zht.dct",
         {{"ksiPostGameLevelFailed", "關卡失敗"},
          {"ksiPostGameLevelComplete", "關卡完成"},
          {"ksiTotalResultsMission", "任務結果"},
          {"ksiTotalResultsMissionFailed", "任務失敗"}}},
        {"ru.dct",
         {{"ksiPostGameLevelFailed", "Уровень провален"},
          {"ksiPostGameLevelComplete", "Уровень пройден"},
          {"ksiTotalResultsMission", "Итоги миссии"},
          {"ksiTotalResultsMissionFailed", "Миссия провалена"}}},
    };
    return kLanguages;
}
} // namespace KyGameTexts
