/*
 * Supplies translated texts as one KeyedLanguage per dictionary file, each holding key and text
 * pairs. The outcome titles are written out language by language, while the labels are written key
 * by key and turned round into the same form on first use. That turn relies on position alone: the
 * file list gives each language its index, and the same index picks the text in every label row.
 * The tables are function-local statics handed out by const reference, so they are built once,
 * when first asked for, and shared by all callers.
 */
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
// Stored already grouped by file, so nothing is computed and a language can be added or moved as
// one block without touching the others. None of its keys appears in the label table below,
// neither as a row nor as a repeated key, so joining both lists for one file gives no key twice.
// Keep it that way when adding a title: nothing here looks for duplicates.
inline const std::vector<KeyedLanguage>& ResultsOutcomeLanguages()
{
    // Each block pairs a file name with its own keys, so the order of blocks carries no meaning
    // here, unlike the columns of the label rows. A key left out of one block is simply absent for
    // that language; no check compares the blocks with each other. The texts are plain string
    // literals, so they are UTF-8 only as long as the compiler both reads this source and encodes
    // its literals as UTF-8.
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
    // The reference stays valid until the statics are destroyed at program exit, so callers can
    // keep it without copying the table.
    return kLanguages;
}
// The labels the results, the metrics and the synopsis draw (scores,
// rewards, the stat rows, their buttons), in the languages other than
// English, one row a key in the order of ResultsLabelFiles().
inline const std::vector<const char*>& ResultsLabelFiles()
{
    // The position in this list is the column number in every label row: 0 is fr.dct, 1 is de.dct,
    // and so on to 9 for ru.dct. Swapping the first two names alone would put the German labels
    // into fr.dct and the French ones into de.dct, with no error. A name added at the end without
    // a new column in the rows gives a language with no texts, since index 10 lies past the end of
    // a row of ten.
    static const std::vector<const char*> kFiles = {"fr.dct", "de.dct", "ja.dct", "it.dct", "es.dct",
                                                    "pt.dct", "ko.dct", "zhs.dct", "zht.dct", "ru.dct"};
    return kFiles;
}

// Returns the labels in the same shape as ResultsOutcomeLanguages(), so both can be handled by the
// same code. The first call builds the result from three pieces: the file list, the rows of
// translations and the list of keys that share a text. Later calls only return the finished table.
// The languages come out in the order of the file list, and within each one the row keys come
// first, in row order, followed by the shared keys.
inline const std::vector<KeyedLanguage>& ResultsLabelLanguages()
{
    // Each row is a key and its texts, one column per file. A text left out in the middle is not
    // noticed: it moves the later ones one column forward, so a row without its German text would
    // give de.dct the Japanese one and leave ru.dct without the key. Texts with a printf
    // conversion keep the same one across their row, such as %.0f throughout ksiDmg and %d
    // throughout ksiTotalKills; a new translation has to keep it too, as the two take arguments of
    // different types.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> kRows = {
        {"ksiBonusWaveHeader",
         {"Vague bonus : %.0f", "Bonuswelle: %.0f", "ボーナスウェーブ: %.0f", "Ondata bonus: %.0f", "Oleada extra: %.0f",
          "Onda bônus: %.0f", "보너스 웨이브: %.0f", "奖励波次: %.0f", "獎勵波次: %.0f", "Бонусная волна: %.0f"}},
        {"ksiCurrencyGained",
         {"Argent gagné", "Geld verdient", "獲得したお金", "Soldi guadagnati", "Dinero ganado", "Dinheiro ganho", "획득한 돈",
          "获得金钱", "獲得金錢", "Заработано денег"}},
        {"ksiCurrencyLost",
         {"Argent perdu", "Geld verloren", "失ったお金", "Soldi persi", "Dinero perdido", "Dinheiro perdido", "잃은 돈",
          "损失金钱", "損失金錢", "Потеряно денег"}},
        {"ksiDamageAbsorbed",
         {"Dégâts absorbés", "Schaden absorbiert", "吸収したダメージ", "Danni assorbiti", "Daño absorbido", "Dano absorvido",
          "흡수한 피해", "吸收伤害", "吸收傷害", "Поглощённый урон"}},
        {"ksiDamageDealtText",
         {"Dégâts infligés", "Schaden verursacht", "与えたダメージ", "Danni inflitti", "Daño causado", "Dano causado",
          "가한 피해", "造成伤害", "造成傷害", "Нанесённый урон"}},
        {"ksiDamageDefended",
         {"Dégâts encaissés", "Schaden widerstanden", "耐えたダメージ", "Danni resistiti", "Daño resistido",
          "Dano resistido", "버틴 피해", "抵抗伤害", "抵抗傷害", "Выдержанный урон"}},
        {"ksiDamageDeflected",
         {"Dégâts déviés", "Schaden abgelenkt", "そらしたダメージ", "Danni deviati", "Daño desviado", "Dano desviado",
          "튕겨낸 피해", "偏转伤害", "偏轉傷害", "Отражённый урон"}},
        {"ksiDamageReceivedText",
         {"Dégâts subis", "Schaden erlitten", "受けたダメージ", "Danni subiti", "Daño recibido", "Dano sofrido", "받은 피해",
          "受到伤害", "受到傷害", "Полученный урон"}},
        {"ksiDeathsText",
         {"Morts", "Tode", "死亡数", "Morti", "Muertes", "Mortes", "사망", "死亡次数", "死亡次數", "Смерти"}},
        {"ksiDmg",
         {"Dégâts : %.0f", "Schaden: %.0f", "ダメージ: %.0f", "Danni: %.0f", "Daño: %.0f", "Dano: %.0f", "피해: %.0f",
          "伤害: %.0f", "傷害: %.0f", "Урон: %.0f"}},
        {"ksiDmgReceived",
         {"Dégâts subis : %.0f", "Erlitten: %.0f", "被ダメージ: %.0f", "Danni subiti: %.0f", "Daño recibido: %.0f",
          "Dano sofrido: %.0f", "받은 피해: %.0f", "受到伤害: %.0f", "受到傷害: %.0f", "Получено урона: %.0f"}},
        {"ksiDmgToBoss",
         {"Dégâts au boss : %.0f", "Bossschaden: %.0f", "ボスへのダメージ: %.0f", "Danni al boss: %.0f",
          "Daño al jefe: %.0f", "Dano ao chefe: %.0f", "보스 피해: %.0f", "首领伤害: %.0f", "首領傷害: %.0f", "Урон боссу: %.0f"}},
        {"ksiKillsText",
         {"Éliminations", "Erledigt", "撃破数", "Uccisioni", "Bajas", "Abates", "처치", "击杀", "擊殺", "Убийства"}},
        {"ksiLifeStolen",
         {"Vie volée", "Leben gestohlen", "吸い取った体力", "Vita rubata", "Vida robada", "Vida roubada", "흡수한 체력", "偷取生命",
          "偷取生命", "Украдено жизни"}},
        {"ksiLootGained",
         {"Butin récupéré", "Beute gesichert", "確保した戦利品", "Bottino ottenuto", "Botín asegurado", "Saque garantido",
          "확보한 전리품", "获得战利品", "獲得戰利品", "Добыча получена"}},
        {"ksiLootLost",
         {"Butin perdu", "Beute verloren", "失った戦利品", "Bottino perso", "Botín perdido", "Saque perdido", "잃은 전리품",
          "损失战利品", "損失戰利品", "Добыча потеряна"}},
        {"ksiObjCompleted",
         {"Objectifs réussis", "Ziele erfüllt", "達成した目標", "Obiettivi completati", "Objetivos cumplidos",
          "Objetivos cumpridos", "완료한 목표", "完成目标", "完成目標", "Задач выполнено"}},
        {"ksiObjFailed",
         {"Objectifs manqués", "Ziele verfehlt", "失敗した目標", "Obiettivi falliti", "Objetivos fallidos",
          "Objetivos falhados", "실패한 목표", "失败目标", "失敗目標", "Задач провалено"}},
        {"ksiPostGameBestScore",
         {"Nouveau record !", "Neuer Rekord!", "新記録!", "Nuovo record!", "¡Nuevo récord!", "Novo recorde!", "신기록!",
          "新纪录!", "新紀錄!", "Новый рекорд!"}},
        {"ksiPostGameContinue",
         {"Continuer", "Weiter", "続ける", "Continua", "Continuar", "Continuar", "계속", "继续", "繼續", "Продолжить"}},
        {"ksiPostGameDetailedStats",
         {"Dégâts annulés", "Schaden aufgehoben", "無効化したダメージ", "Danni annullati", "Daño anulado", "Dano anulado",
          "무효화한 피해", "抵消伤害", "抵消傷害", "Погашенный урон"}},
        {"ksiPostGameGlobalRank",
         {"Rang mondial", "Weltrang", "世界ランク", "Posizione mondiale", "Puesto mundial", "Posição mundial", "세계 순위",
          "世界排名", "世界排名", "Место в мире"}},
        {"ksiPostGameHideoutLabel",
         {"Ouvre tes coffres au repaire du gamin", "Öffne deine Beutekisten im Versteck des Kindes",
          "戦利品箱は子どもの隠れ家で開けよう", "Apri i tuoi forzieri nel covo del ragazzo",
          "Abre tus cajas de botín en el escondite del chico", "Abra suas caixas de saque no esconderijo do garoto",
          "아이의 은신처에서 전리품 상자를 여세요", "去小孩的藏身处打开战利品箱", "去小孩的藏身處打開戰利品箱", "Открой ящики с добычей в убежище малыша"}},
        {"ksiPostGameLocked",
         {"Verrouillé", "Gesperrt", "ロック中", "Bloccato", "Bloqueado", "Bloqueado", "잠김", "未解锁", "未解鎖", "Закрыто"}},
        {"ksiPostGameLootBoxes",
         {"Coffres à butin", "Beutekisten", "戦利品箱", "Forzieri", "Cajas de botín", "Caixas de saque", "전리품 상자",
          "战利品箱", "戰利品箱", "Ящики с добычей"}},
        {"ksiPostGameMoreStats",
         {"Plus de détails", "Mehr Werte", "詳細データ", "Altri dati", "Más datos", "Mais dados", "추가 통계", "更多数据", "更多數據",
          "Подробнее"}},
        {"ksiPostGameMothershipCoins",
         {"Pièces du vaisseau mère", "Mutterschiff-Münzen", "母船コイン", "Monete della nave madre",
          "Monedas de la nave nodriza", "Moedas da nave-mãe", "모선 코인", "母舰金币", "母艦金幣", "Монеты корабля-матки"}},
        {"ksiPostGameReward",
         {"Récompense", "Belohnung", "報酬", "Ricompensa", "Recompensa", "Recompensa", "보상", "奖励", "獎勵", "Награда"}},
        {"ksiPostGameRewards",
         {"Récompenses", "Belohnungen", "報酬一覧", "Ricompense", "Recompensas", "Recompensas", "보상 목록", "所得奖励", "所得獎勵",
          "Награды"}},
        {"ksiPostGameScore",
         {"Score d'équipe", "Teampunkte", "チームスコア", "Punteggio squadra", "Puntos del equipo", "Pontos da equipe",
          "팀 점수", "团队得分", "團隊得分", "Очки команды"}},
        {"ksiPostGameShowXp",
         {"Voir la prestation", "Leistung zeigen", "成績を見る", "Mostra prestazione", "Ver rendimiento",
          "Ver desempenho", "성과 보기", "查看表现", "查看表現", "Показать итоги"}},
        {"ksiPostGameStats",
         {"Bilan", "Statistik", "データ", "Statistiche", "Datos", "Dados", "통계", "数据", "數據", "Статистика"}},
        {"ksiPostGameUnlocked",
         {"Débloqué !", "Freigeschaltet!", "解放!", "Sbloccato!", "¡Desbloqueado!", "Desbloqueado!", "해금!", "已解锁!",
          "已解鎖!", "Открыто!"}},
        {"ksiPostGameWaves",
         {"Vagues", "Wellen", "ウェーブ数", "Ondate", "Oleadas", "Ondas", "웨이브", "波次", "波次", "Волны"}},
        {"ksiPostGameXpReward",
         {"Prestation", "Leistung", "成績", "Prestazione", "Rendimiento", "Desempenho", "성과", "表现", "表現", "Итоги"}},
        {"ksiRegen",
         {"Santé régénérée", "Leben regeneriert", "回復した体力", "Salute rigenerata", "Salud regenerada",
          "Saúde regenerada", "회복한 체력", "恢复生命", "恢復生命", "Восстановлено здоровья"}},
        {"ksiSynopsisBulletsDodgedPerLevel",
         {"Balles esquivées par niveau", "Ausgewichene Kugeln pro Level", "レベルごとの回避弾数",
          "Proiettili schivati per livello", "Balas esquivadas por nivel", "Balas desviadas por nível", "레벨당 피한 총알",
          "每关闪避子弹", "每關閃避子彈", "Уклонений от пуль за уровень"}},
        {"ksiSynopsisCurrencyPerLevel",
         {"Argent par niveau", "Geld pro Level", "レベルごとのお金", "Soldi per livello", "Dinero por nivel",
          "Dinheiro por nível", "레벨당 돈", "每关金钱", "每關金錢", "Денег за уровень"}},
        {"ksiSynopsisDigTimePerLevel",
         {"Temps à creuser par niveau", "Grabzeit pro Level", "レベルごとの穴掘り時間", "Tempo di scavo per livello",
          "Tiempo excavando por nivel", "Tempo cavando por nível", "레벨당 땅파기 시간", "每关挖掘时间", "每關挖掘時間",
          "Время копания за уровень"}},
        {"ksiSynopsisDpsPerLevel",
         {"Dégâts par minute, par niveau", "Schaden je Minute, pro Level", "レベルごとの毎分ダメージ",
          "Danni al minuto, per livello", "Daño por minuto, por nivel", "Dano por minuto, por nível", "레벨당 분당 피해",
          "每关每分钟伤害", "每關每分鐘傷害", "Урон в минуту за уровень"}},
        {"ksiSynopsisNumLevels",
         {"Niveaux joués", "Gespielte Level", "プレイしたレベル", "Livelli giocati", "Niveles jugados", "Níveis jogados",
          "플레이한 레벨", "已玩关卡", "已玩關卡", "Пройдено уровней"}},
        {"ksiSynopsisRelicUsesPerLevel",
         {"Reliques utilisées par niveau", "Reliktnutzungen pro Level", "レベルごとのレリック使用", "Reliquie usate per livello",
          "Usos de reliquia por nivel", "Usos de relíquia por nível", "레벨당 유물 사용", "每关遗物使用", "每關遺物使用",
          "Реликвий за уровень"}},
        {"ksiSynopsisRollsPerLevel",
         {"Roulades par niveau", "Rollen pro Level", "レベルごとのローリング", "Capriole per livello", "Volteretas por nivel",
          "Rolagens por nível", "레벨당 구르기", "每关翻滚", "每關翻滾", "Перекатов за уровень"}},
        {"ksiTotalDamageNullified",
         {"Total annulé", "Gesamt aufgehoben", "無効化の合計", "Totale annullato", "Total anulado", "Total anulado",
          "총 무효화", "抵消总计", "抵消總計", "Всего погашено"}},
        {"ksiTotalKills",
         {"Éliminations : %d", "Erledigt: %d", "撃破数: %d", "Uccisioni: %d", "Bajas: %d", "Abates: %d", "처치: %d",
          "击杀: %d", "擊殺: %d", "Убийств: %d"}},
        {"ksiTotalKillsHq",
         {"Éliminations QG : %d", "HQ erledigt: %d", "本部での撃破数: %d", "Uccisioni QG: %d", "Bajas en el cuartel: %d",
          "Abates no QG: %d", "본부 처치: %d", "总部击杀: %d", "總部擊殺: %d", "Убийств в штабе: %d"}},
        {"ksiTotalResultsSession",
         {"Résultats de la session", "Sitzungsergebnis", "セッション結果", "Risultati della sessione",
          "Resultados de la sesión", "Resultados da sessão", "세션 결과", "本次结果", "本次結果", "Итоги сессии"}},
    };
    // Keys that say what another key of the table says, in every language.
    static const std::vector<std::pair<std::string, std::string>> kSame = {
        {"ksiContinue", "ksiPostGameContinue"},
        {"ksiPostGameDamageDealt", "ksiDamageDealtText"},
        {"ksiPostGameDamageReceived", "ksiDamageReceivedText"},
        {"ksiPostGameKills", "ksiKillsText"}};
    // The lambda is called on the spot, and only during the first call of the function, because it
    // initialises a static. It can read the rows and the shared keys without capturing them since
    // they are static as well, and they have to stay declared above it so that they are filled
    // before it runs.
    static const std::vector<KeyedLanguage> kLanguages = [] {
        std::vector<KeyedLanguage> languages;
        // Turns the table from one row per key to one entry per file. For i = 2 the file is
        // ja.dct, and every text taken in this pass is the third of its row, for example "死亡数" for
        // ksiDeathsText.
        for (size_t i = 0; i < ResultsLabelFiles().size(); ++i)
        {
            // Starts with the file name and an empty list of texts, which the two loops below
            // fill.
            KeyedLanguage language{ResultsLabelFiles()[i], {}};
            // The size test keeps a short row from being read past its end. With nine texts in a
            // row, i = 9 fails the test and ru.dct goes without that key, while the other
            // languages still get theirs.
            for (const auto& row : kRows)
                if (i < row.second.size())
                    language.m_texts.emplace_back(row.first, row.second[i]);
            // Adds each shared key with the text of the row it points to: for i = 1, ksiContinue
            // gets "Weiter" from ksiPostGameContinue. The search covers the rows only, so the
            // second name of a pair has to be a row key; pointing it at another shared key, or
            // misspelling it, finds no match and adds nothing, without an error. A key that
            // already has a row must not be listed as shared too, or it would be added twice.
            for (const auto& [key, same] : kSame)
                for (const auto& row : kRows)
                    if (row.first == same && i < row.second.size())
                        language.m_texts.emplace_back(key, row.second[i]);
            // Moved because the entry is not used again in this pass, which spares a copy of all
            // its strings.
            languages.push_back(std::move(language));
        }
        return languages;
    }();
    // Shared by all callers and const, so a caller that wants to add or change labels has to work
    // on its own copy.
    return kLanguages;
}
} // namespace KyGameTexts
