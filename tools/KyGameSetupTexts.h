/*
 * Supplies display texts looked up by key: SetupDesignTexts() returns English names and stat
 * lines, and SetupLabelLanguages() returns the translated texts grouped by language. Both build
 * their data inside the function on the first call and then hand out the same constant object. The
 * translations start as a table with one row per key, which LanguagesOfRows() turns into one entry
 * per language. Texts already held by ResultsLabelLanguages() and MenuLabelLanguages() are then
 * copied in under further keys, so the first call to SetupLabelLanguages() also calls those two
 * functions.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/KyGameMenuTexts.h"

// The player setup card's texts in the languages other than English: its
// slot labels, prompts and warnings, the item lists' choosers, the item
// cards' lines and refusals, the card's online options and the lifetime
// statistics it and the staging card list (the English texts are in
// KyGameTexts::SetupStagingTexts() and in SetupDesignTexts() below), UTF-8,
// one row a key in the order of ResultsLabelFiles(). Included by
// tools/KyGameTexts.h.
namespace KyGameTexts
{
// The English texts of the keys the design data names its player items
// and their stat lines by: the guns, the hats, the relics and the stat
// modifiers' lines (a number at the end, the format the card fills in).
inline const std::vector<std::pair<std::string, std::string>>& SetupDesignTexts()
{
    // Each key here also has a row in kRows below, so a new item or stat line needs adding in both
    // places. The stat lines are printf-style formats: %+d takes an int, %+.3g takes a double, the
    // plus flag prints the sign of gains as well as losses, and %% prints one percent sign. For
    // example, "Fire rate %+.3g%%" with 12.5 gives "Fire rate +12.5%", and with -7.0 gives "Fire
    // rate -7%". Three significant digits are kept, so 33.333 prints as +33.3, while 1000 would
    // switch to exponent form, +1e+03.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiGunPistol", "Pistol"},
        {"ksiGunBlaster", "Blaster"},
        {"ksiHatCap", "Cap"},
        {"ksiHatCrown", "Crown"},
        {"ksiRelicJetpack", "Jetpack"},
        {"ksiRelicStomper", "Stomper"},
        {"ksiRelicAssault", "Assault"},
        {"ksiStatCapacity", "Capacity %+d"},
        {"ksiStatFireRate", "Fire rate %+.3g%%"},
        {"ksiStatHealth", "Health %+.3g%%"},
        {"ksiStatDamage", "Damage %+.3g%%"},
        {"ksiStatSpeed", "Speed %+.3g%%"},
        {"ksiStatArmour", "Armour %+.3g"},
        {"ksiStatShield", "Shield %+.3g"},
        {"ksiStatStatusDuration", "Status duration %+d%%"},
        {"ksiStatDeflectChance", "Deflect chance %+.3g%%"},
        {"ksiStatGrenadeRecharge", "Grenade recharge %+.3g%%"},
    };
    // The reference stays valid until the static objects are destroyed at program exit, so a
    // caller may keep it rather than copy the list. The list is a plain vector: it keeps the order
    // written above, does not sort, and would accept a key entered twice without complaint. The
    // keys are unique as written, and an added one should be checked by hand.
    return kTexts;
}

// Gives each language its keyed texts, taken from two sources: rows written out here, and texts
// borrowed from the results and menu tables under other keys. Because the function is inline with
// external linkage, its static tables exist once in the program however many source files include
// the header. The three statics are initialised in the order written, and that order matters,
// since kLanguages is computed from kRows and kSame. The functions called while it is computed
// must not call back into this one, because re-entering the initialisation of a static is
// undefined behaviour.
inline const std::vector<KeyedLanguage>& SetupLabelLanguages()
{
    // After the key come ten texts told apart by position alone: French, German, Japanese,
    // Italian, Spanish, Portuguese, Korean, Simplified Chinese, Traditional Chinese, Russian. The
    // inner vector has no fixed length, so the compiler accepts a short row, and leaving one text
    // out moves the later ones into the wrong language. Conversions must match in type and order
    // across a row: ksiConfirmSellItemsFormat with 3 and 250 gives "Vendre 3 objets pour 250", and
    // a translation putting %u first would read the arguments wrongly.
    // ksiConfirmPlayerSetupToMainMenu2 and 3 are two halves of one sentence, so translate them
    // together.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> kRows = {
        // The card's gear slots and what the relic chooser offers.
        {"ksiWeapon",
         {"Arme", "Waffe", "武器", "Arma", "Arma", "Arma", "무기", "武器", "武器", "Оружие"}},
        {"ksiSecondaryWeapon",
         {"Arme secondaire", "Zweitwaffe", "サブ武器", "Arma secondaria", "Arma secundaria", "Arma secundária", "보조 무기", "副武器", "副武器", "Второе оружие"}},
        {"ksiHat",
         {"Chapeau", "Hut", "帽子", "Cappello", "Sombrero", "Chapéu", "모자", "帽子", "帽子", "Шляпа"}},
        {"ksiPalette",
         {"Couleurs", "Farben", "カラー", "Colori", "Colores", "Cores", "색상", "颜色", "顏色", "Цвета"}},
        {"ksiColorLabel",
         {"Couleur", "Farbe", "カラー", "Colore", "Color", "Cor", "색상", "颜色", "顏色", "Цвет"}},
        {"ksiBoost1",
         {"Bonus 1", "Boost 1", "ブースト1", "Boost 1", "Mejora 1", "Reforço 1", "부스트 1", "增益 1", "增益 1", "Буст 1"}},
        {"ksiBoost2",
         {"Bonus 2", "Boost 2", "ブースト2", "Boost 2", "Mejora 2", "Reforço 2", "부스트 2", "增益 2", "增益 2", "Буст 2"}},
        {"ksiBoost",
         {"Bonus", "Boost", "ブースト", "Boost", "Mejora", "Reforço", "부스트", "增益", "增益", "Буст"}},
        {"ksiMutation",
         {"Relique", "Relikt", "レリック", "Reliquia", "Reliquia", "Relíquia", "유물", "遗物", "遺物", "Реликвия"}},
        {"ksiGun",
         {"Arme", "Waffe", "銃", "Arma", "Arma", "Arma", "총", "枪", "槍", "Оружие"}},
        {"ksiHeart",
         {"Cœur", "Herz", "ハート", "Cuore", "Corazón", "Coração", "하트", "心", "心", "Сердце"}},
        // The card's prompts, its ready line and the slots of the other panels.
        {"ksiBuy",
         {"Acheter", "Kaufen", "購入", "Compra", "Comprar", "Comprar", "구매", "购买", "購買", "Купить"}},
        {"ksiReroll",
         {"Relancer", "Würfeln", "再抽選", "Rilancia", "Relanzar", "Trocar", "다시 뽑기", "重抽", "重抽", "Сменить"}},
        {"ksiRestock",
         {"Réassort", "Auffüllen", "補充", "Rifornisci", "Reponer", "Repor", "재입고", "补货", "補貨", "Пополнить"}},
        {"ksiToggleFavorite",
         {"Favori", "Favorit", "お気に入り", "Preferito", "Favorito", "Favorito", "즐겨찾기", "收藏", "收藏", "Избранное"}},
        {"ksiToggleMarkForSell",
         {"À vendre", "Zum Verkauf", "売却予定", "Da vendere", "Para vender", "Para vender", "판매 표시", "标记出售", "標記出售", "На продажу"}},
        {"ksiShowLoadout",
         {"Équipement", "Ausrüstung", "装備", "Dotazione", "Equipo", "Equipamento", "장비", "装备", "裝備", "Снаряжение"}},
        {"ksiPlayerSetupSlotNone",
         {"Vide", "Leer", "空き", "Vuoto", "Vacío", "Vazio", "비어 있음", "空位", "空位", "Пусто"}},
        {"ksiPlayerSetupSlotStandby",
         {"En attente", "Wartet", "待機中", "In attesa", "En espera", "Aguardando", "대기 중", "待命", "待命", "Ожидание"}},
        {"ksiWarningNoBoost",
         {"Aucun bonus équipé !", "Kein Boost angelegt!", "ブースト未装備!", "Nessun boost equipaggiato!", "¡Sin mejora equipada!", "Nenhum reforço equipado!", "부스트 미장착!", "未装备增益!", "未裝備增益!", "Буст не выбран!"}},
        {"ksiWarningNoRelic",
         {"Aucune relique équipée !", "Kein Relikt angelegt!", "レリック未装備!", "Nessuna reliquia equipaggiata!", "¡Sin reliquia equipada!", "Nenhuma relíquia equipada!", "유물 미장착!", "未装备遗物!", "未裝備遺物!", "Реликвия не выбрана!"}},
        {"ksiWarningNoBoostNoRelic",
         {"Ni bonus ni relique équipés !", "Weder Boost noch Relikt!", "ブーストもレリックも未装備!", "Né boost né reliquia!", "¡Sin mejora ni reliquia!", "Sem reforço nem relíquia!", "부스트와 유물 미장착!", "未装备增益和遗物!", "未裝備增益和遺物!", "Нет ни буста, ни реликвии!"}},
        {"ksiLockboxNear1",
         {"Inventaire presque plein", "Inventar fast voll", "持ち物がほぼ満杯", "Inventario quasi pieno", "Inventario casi lleno", "Inventário quase cheio", "인벤토리가 거의 참", "背包快满了", "背包快滿了", "Инвентарь почти полон"}},
        {"ksiLockboxNear2",
         {"%d / %d objets", "%d / %d Gegenstände", "%d / %d 個", "%d / %d oggetti", "%d / %d objetos", "%d / %d itens", "%d / %d 개", "%d / %d 件", "%d / %d 件", "Предметов: %d / %d"}},
        {"ksiLockboxFull1",
         {"Inventaire plein !", "Inventar voll!", "持ち物が満杯!", "Inventario pieno!", "¡Inventario lleno!", "Inventário cheio!", "인벤토리 가득!", "背包已满!", "背包已滿!", "Инвентарь полон!"}},
        {"ksiLockboxFull2",
         {"%d / %d objets", "%d / %d Gegenstände", "%d / %d 個", "%d / %d oggetti", "%d / %d objetos", "%d / %d itens", "%d / %d 개", "%d / %d 件", "%d / %d 件", "Предметов: %d / %d"}},
        {"ksiConfirmPlayerSetupToMainMenu1",
         {"Retourner au menu principal ?", "Zum Hauptmenü gehen?", "メインメニューに戻りますか?", "Tornare al menu principale?", "¿Volver al menú principal?", "Voltar ao menu principal?", "메인 메뉴로 갈까요?", "返回主菜单?", "返回主選單?", "Выйти в главное меню?"}},
        {"ksiConfirmPlayerSetupToMainMenu2",
         {"Votre équipement et vos progrès", "Ausrüstung und Fortschritt", "装備と進行状況は", "Equipaggiamento e progressi", "Tu equipo y tu progreso", "Seu equipamento e progresso", "장비와 진행 상황은", "你的装备和进度", "你的裝備和進度", "Снаряжение и прогресс"}},
        {"ksiConfirmPlayerSetupToMainMenu3",
         {"sont sauvegardés.", "werden gespeichert.", "保存されます。", "sono salvati.", "se guardan.", "ficam salvos.", "저장됩니다.", "都会保存。", "都會保存。", "сохранятся."}},
        {"ksiConfirmSellItemsFormat",
         {"Vendre %d objets pour %u", "%d Gegenstände für %u verkaufen", "%d個を%uで売却", "Vendi %d oggetti per %u", "Vender %d objetos por %u", "Vender %d itens por %u", "%d개를 %u에 판매", "出售%d件,得%u", "出售%d件,得%u", "Продать %d шт. за %u"}},
        {"ksiConfirmSellItemsSingularFormat",
         {"Vendre %d objet pour %u", "%d Gegenstand für %u verkaufen", "%d個を%uで売却", "Vendi %d oggetto per %u", "Vender %d objeto por %u", "Vender %d item por %u", "%d개를 %u에 판매", "出售%d件,得%u", "出售%d件,得%u", "Продать %d шт. за %u"}},
        // The item cards: the worn gun's line, the relic's ability and why an offer cannot be bought.
        {"ksiPlayerSetupBaseModel",
         {"Modèle de base", "Grundmodell", "基本モデル", "Modello base", "Modelo base", "Modelo base", "기본형", "基础型号", "基礎型號", "Базовая модель"}},
        {"ksiMutationActiveLabel",
         {"Actif", "Aktiv", "アクティブ", "Attiva", "Activa", "Ativa", "액티브", "主动", "主動", "Активная"}},
        {"ksiErrorInsufficientCurrency",
         {"Pas assez de pièces", "Nicht genug Münzen", "コインが足りない", "Monete insufficienti", "Faltan monedas", "Moedas insuficientes", "코인 부족", "金币不足", "金幣不足", "Не хватает монет"}},
        {"ksiErrorInventoryAtCapacity",
         {"Inventaire plein", "Inventar voll", "持ち物が満杯", "Inventario pieno", "Inventario lleno", "Inventário cheio", "인벤토리 가득", "背包已满", "背包已滿", "Инвентарь полон"}},
        {"ksiErrorHeartsAtCap",
         {"Cœurs au maximum", "Herzen am Limit", "ハートが上限", "Cuori al massimo", "Corazones al máximo", "Corações no máximo", "하트 최대", "心已达上限", "心已達上限", "Максимум сердец"}},
        {"ksiErrorPaletteIsLocked",
         {"Couleur verrouillée", "Farbe gesperrt", "カラー未解放", "Colore bloccato", "Color bloqueado", "Cor bloqueada", "색상 잠김", "颜色未解锁", "顏色未解鎖", "Цвет закрыт"}},
        {"ksiErrorPaletteIsOwned",
         {"Couleur déjà possédée", "Farbe schon im Besitz", "所持済みのカラー", "Colore già posseduto", "Color ya obtenido", "Cor já obtida", "이미 보유한 색상", "已拥有该颜色", "已擁有該顏色", "Цвет уже есть"}},
        {"ksiErrorOutOfStock",
         {"Rupture de stock", "Ausverkauft", "在庫切れ", "Esaurito", "Agotado", "Esgotado", "품절", "缺货", "缺貨", "Нет в наличии"}},
        {"ksiErrorControlledByAnotherUser",
         {"Un autre joueur fait ses achats", "Ein anderer Spieler kauft hier", "他のプレイヤーが買い物中", "Un altro giocatore sta comprando", "Otro jugador está comprando", "Outro jogador está comprando", "다른 플레이어가 구매 중", "其他玩家正在购物", "其他玩家正在購物", "Здесь покупает другой игрок"}},
        // The relic chooser's prompts.
        {"ksiAllMutationsUnlocked",
         {"Toutes les reliques sont à vous : prenez un bonus", "Alle Relikte gehören dir: wähle einen Bonus", "レリックは全部入手済み:ボーナスを選択", "Hai tutte le reliquie: scegli un bonus", "Tienes todas las reliquias: elige un extra", "Você tem todas as relíquias: escolha um bônus", "유물을 모두 얻었습니다: 보너스를 고르세요", "遗物已全部获得:请选奖励", "遺物已全部獲得:請選獎勵", "Все реликвии ваши: выберите бонус"}},
        {"ksiChooseAReward",
         {"Choisissez une récompense", "Wähle eine Belohnung", "報酬を選択", "Scegli una ricompensa", "Elige una recompensa", "Escolha uma recompensa", "보상을 고르세요", "选择奖励", "選擇獎勵", "Выберите награду"}},
        {"ksiChooseBonusPrompt",
         {"Choisissez une relique ou un bonus", "Wähle ein Relikt oder einen Bonus", "レリックかボーナスを選択", "Scegli una reliquia o un bonus", "Elige una reliquia o un extra", "Escolha uma relíquia ou um bônus", "유물이나 보너스를 고르세요", "选择遗物或奖励", "選擇遺物或獎勵", "Выберите реликвию или бонус"}},
        {"ksiChooseRelicPrompt",
         {"Choisissez une relique à garder", "Wähle ein Relikt, das du behältst", "持っていくレリックを1つ選択", "Scegli una reliquia da tenere", "Elige una reliquia para quedártela", "Escolha uma relíquia para ficar", "가질 유물을 하나 고르세요", "选择一个遗物保留", "選擇一個遺物保留", "Выберите одну реликвию"}},
        {"ksiReplacesGrenade",
         {"Le pouvoir d'une relique remplace la grenade", "Die Kraft eines Relikts ersetzt die Granate", "レリックの力がグレネードの代わりになる", "Il potere della reliquia sostituisce la granata", "El poder de la reliquia sustituye la granada", "O poder da relíquia substitui a granada", "유물의 힘이 수류탄을 대신합니다", "遗物之力取代你的手雷", "遺物之力取代你的手雷", "Сила реликвии заменяет гранату"}},
        // The card's online options.
        {"ksiGoOffline",
         {"Passer hors ligne", "Offline gehen", "オフラインにする", "Vai offline", "Desconectarse", "Ficar offline", "오프라인 전환", "离线", "離線", "Выйти из сети"}},
        {"ksiHostPrivate",
         {"Créer une partie privée", "Privates Spiel hosten", "非公開ゲームを開く", "Ospita partita privata", "Crear partida privada", "Criar jogo privado", "비공개 게임 열기", "创建私密游戏", "建立私人遊戲", "Создать закрытую игру"}},
        {"ksiHostPublic",
         {"Créer une partie publique", "Öffentliches Spiel hosten", "公開ゲームを開く", "Ospita partita pubblica", "Crear partida pública", "Criar jogo público", "공개 게임 열기", "创建公开游戏", "建立公開遊戲", "Создать открытую игру"}},
        {"ksiMakePrivate",
         {"Rendre privée", "Privat machen", "非公開にする", "Rendi privata", "Hacer privada", "Tornar privado", "비공개로 전환", "设为私密", "設為私人", "Сделать закрытой"}},
        {"ksiOpenToPublic",
         {"Ouvrir au public", "Öffentlich machen", "公開する", "Apri al pubblico", "Abrir al público", "Abrir ao público", "공개로 전환", "设为公开", "設為公開", "Сделать открытой"}},
        {"ksiSearch",
         {"Trouver une partie", "Spiel suchen", "ゲームを探す", "Trova partita", "Buscar partida", "Buscar jogo", "게임 찾기", "寻找游戏", "尋找遊戲", "Найти игру"}},
        {"ksiSearchJoinCode",
         {"Rejoindre avec un code", "Mit Code beitreten", "コードで参加", "Entra con codice", "Unirse con código", "Entrar com código", "코드로 참가", "用加入码加入", "用加入碼加入", "Войти по коду"}},
        // The lifetime statistics of the card's stats page and of the staging card.
        {"ksiStatsInvalidProfile",
         {"Aucune statistique à afficher", "Keine Statistiken", "表示する成績なし", "Nessuna statistica", "Sin estadísticas", "Sem estatísticas", "표시할 기록 없음", "暂无数据", "暫無數據", "Нет статистики"}},
        {"ksiProfileStatLifetimeAvgKillsPerLevel",
         {"Éliminations par niveau", "Erledigt pro Level", "レベルごとの撃破数", "Uccisioni per livello", "Bajas por nivel", "Abates por nível", "레벨당 처치", "每关击杀", "每關擊殺", "Убийств за уровень"}},
        {"ksiProfileStatLifetimeAvgDamageDealtPerLevel",
         {"Dégâts infligés par niveau", "Schaden pro Level", "レベルごとの与ダメージ", "Danni inflitti per livello", "Daño causado por nivel", "Dano causado por nível", "레벨당 가한 피해", "每关造成伤害", "每關造成傷害", "Урон за уровень"}},
        {"ksiProfileStatLifetimeAvgDamageTakenPerLevel",
         {"Dégâts subis par niveau", "Erlittener Schaden pro Level", "レベルごとの被ダメージ", "Danni subiti per livello", "Daño recibido por nivel", "Dano sofrido por nível", "레벨당 받은 피해", "每关受到伤害", "每關受到傷害", "Получено урона за уровень"}},
        {"ksiProfileStatLifetimeDpm",
         {"Dégâts par minute", "Schaden je Minute", "毎分ダメージ", "Danni al minuto", "Daño por minuto", "Dano por minuto", "분당 피해", "每分钟伤害", "每分鐘傷害", "Урон в минуту"}},
        {"ksiProfileStatLifetimeApm",
         {"Actions par minute", "Aktionen je Minute", "毎分アクション", "Azioni al minuto", "Acciones por minuto", "Ações por minuto", "분당 행동", "每分钟操作", "每分鐘操作", "Действий в минуту"}},
        {"ksiProfileStatLifetimeCityBlocksDestroyed",
         {"Quartiers libérés", "Blöcke befreit", "制圧したブロック", "Isolati liberati", "Manzanas liberadas", "Quarteirões liberados", "해방한 구역", "清理街区", "清理街區", "Кварталов зачищено"}},
        {"ksiProfileStatLifetimeHqsDestroyed",
         {"QG détruits", "HQs zerstört", "破壊した本部", "QG distrutti", "Cuarteles destruidos", "QGs destruídos", "파괴한 본부", "摧毁总部", "摧毀總部", "Штабов уничтожено"}},
        {"ksiProfileStatLifetimeLockboxes",
         {"Coffres", "Schließkisten", "ロックボックス", "Casseforti", "Cofres", "Cofres", "금고", "保险箱", "保險箱", "Сейфы"}},
        {"ksiProfileStatLifetimeSpecialLootSecured",
         {"Butin spécial récupéré", "Spezialbeute gesichert", "確保した特別戦利品", "Bottino speciale ottenuto", "Botín especial asegurado", "Saque especial garantido", "확보한 특별 전리품", "获得特殊战利品", "獲得特殊戰利品", "Особая добыча"}},
        {"ksiProfileStatLifetimeMutationAbilities",
         {"Mutations utilisées", "Mutationen genutzt", "使ったミューテーション", "Mutazioni usate", "Mutaciones usadas", "Mutações usadas", "사용한 변이", "使用变异", "使用變異", "Мутаций применено"}},
        {"ksiProfileStatLifetimeBulletsDodged",
         {"Balles esquivées", "Ausgewichene Kugeln", "回避した弾", "Proiettili schivati", "Balas esquivadas", "Balas desviadas", "피한 총알", "闪避子弹", "閃避子彈", "Уклонений от пуль"}},
        {"ksiProfileStatLifetimeRolls",
         {"Roulades", "Rollen", "ローリング", "Capriole", "Volteretas", "Rolagens", "구르기", "翻滚", "翻滾", "Перекаты"}},
        {"ksiProfileStatLifetimeAvgDeathsPerLevel",
         {"Morts par niveau", "Tode pro Level", "レベルごとの死亡数", "Morti per livello", "Muertes por nivel", "Mortes por nível", "레벨당 사망", "每关死亡", "每關死亡", "Смертей за уровень"}},
        {"ksiProfileStatLifetimeItemsBought",
         {"Objets achetés", "Gekaufte Gegenstände", "購入したアイテム", "Oggetti comprati", "Objetos comprados", "Itens comprados", "구매한 아이템", "购买物品", "購買物品", "Куплено предметов"}},
        {"ksiProfileStatLifetimeItemsSold",
         {"Objets vendus", "Verkaufte Gegenstände", "売却したアイテム", "Oggetti venduti", "Objetos vendidos", "Itens vendidos", "판매한 아이템", "出售物品", "出售物品", "Продано предметов"}},
        {"ksiProfileStatPercentGunsUnlocked",
         {"Armes débloquées", "Waffen freigeschaltet", "解放した銃", "Armi sbloccate", "Armas desbloqueadas", "Armas liberadas", "해금한 총", "已解锁枪械", "已解鎖槍械", "Оружие открыто"}},
        {"ksiProfileStatPercentPalettesUnlocked",
         {"Couleurs débloquées", "Farben freigeschaltet", "解放したカラー", "Colori sbloccati", "Colores desbloqueados", "Cores liberadas", "해금한 색상", "已解锁颜色", "已解鎖顏色", "Цвета открыты"}},
        {"ksiProfileStatPercentHatsFound",
         {"Chapeaux trouvés", "Hüte gefunden", "見つけた帽子", "Cappelli trovati", "Sombreros hallados", "Chapéus achados", "찾은 모자", "已找到帽子", "已找到帽子", "Шляп найдено"}},
        // The design data's player items and their stat lines (SetupDesignTexts()).
        {"ksiGunPistol",
         {"Pistolet", "Pistole", "ピストル", "Pistola", "Pistola", "Pistola", "권총", "手枪", "手槍", "Пистолет"}},
        {"ksiGunBlaster",
         {"Blaster", "Blaster", "ブラスター", "Blaster", "Bláster", "Blaster", "블래스터", "爆能枪", "爆能槍", "Бластер"}},
        {"ksiHatCap",
         {"Casquette", "Kappe", "キャップ", "Berretto", "Gorra", "Boné", "모자", "鸭舌帽", "鴨舌帽", "Кепка"}},
        {"ksiHatCrown",
         {"Couronne", "Krone", "王冠", "Corona", "Corona", "Coroa", "왕관", "王冠", "王冠", "Корона"}},
        {"ksiRelicJetpack",
         {"Jetpack", "Jetpack", "ジェットパック", "Jetpack", "Jetpack", "Jetpack", "제트팩", "喷气背包", "噴射背包", "Джетпак"}},
        {"ksiRelicStomper",
         {"Écraseur", "Stampfer", "ストンパー", "Schiacciatore", "Pisotón", "Pisão", "스톰퍼", "践踏者", "踐踏者", "Топтун"}},
        {"ksiRelicAssault",
         {"Assaut", "Angriff", "アサルト", "Assalto", "Asalto", "Assalto", "어설트", "突击", "突擊", "Штурм"}},
        {"ksiStatCapacity",
         {"Capacité %+d", "Magazin %+d", "装弾数 %+d", "Caricatore %+d", "Cargador %+d", "Pente %+d", "장탄수 %+d", "弹容量 %+d", "彈容量 %+d", "Магазин %+d"}},
        {"ksiStatFireRate",
         {"Cadence %+.3g%%", "Feuerrate %+.3g%%", "連射速度 %+.3g%%", "Cadenza %+.3g%%", "Cadencia %+.3g%%", "Cadência %+.3g%%", "연사력 %+.3g%%", "射速 %+.3g%%", "射速 %+.3g%%", "Темп огня %+.3g%%"}},
        {"ksiStatHealth",
         {"Santé %+.3g%%", "Leben %+.3g%%", "体力 %+.3g%%", "Salute %+.3g%%", "Salud %+.3g%%", "Vida %+.3g%%", "체력 %+.3g%%", "生命 %+.3g%%", "生命 %+.3g%%", "Здоровье %+.3g%%"}},
        {"ksiStatDamage",
         {"Dégâts %+.3g%%", "Schaden %+.3g%%", "ダメージ %+.3g%%", "Danni %+.3g%%", "Daño %+.3g%%", "Dano %+.3g%%", "피해 %+.3g%%", "伤害 %+.3g%%", "傷害 %+.3g%%", "Урон %+.3g%%"}},
        {"ksiStatSpeed",
         {"Vitesse %+.3g%%", "Tempo %+.3g%%", "速度 %+.3g%%", "Velocità %+.3g%%", "Velocidad %+.3g%%", "Velocidade %+.3g%%", "속도 %+.3g%%", "速度 %+.3g%%", "速度 %+.3g%%", "Скорость %+.3g%%"}},
        {"ksiStatArmour",
         {"Armure %+.3g", "Rüstung %+.3g", "アーマー %+.3g", "Armatura %+.3g", "Armadura %+.3g", "Armadura %+.3g", "방어력 %+.3g", "护甲 %+.3g", "護甲 %+.3g", "Броня %+.3g"}},
        {"ksiStatShield",
         {"Bouclier %+.3g", "Schild %+.3g", "シールド %+.3g", "Scudo %+.3g", "Escudo %+.3g", "Escudo %+.3g", "보호막 %+.3g", "护盾 %+.3g", "護盾 %+.3g", "Щит %+.3g"}},
        {"ksiStatStatusDuration",
         {"Durée des effets %+d%%", "Effektdauer %+d%%", "効果時間 %+d%%", "Durata effetti %+d%%", "Duración de efectos %+d%%", "Duração de efeitos %+d%%", "효과 지속 %+d%%", "效果时长 %+d%%", "效果時長 %+d%%", "Время эффектов %+d%%"}},
        {"ksiStatDeflectChance",
         {"Renvoi %+.3g%%", "Abwehrchance %+.3g%%", "反射率 %+.3g%%", "Deviazione %+.3g%%", "Desvío %+.3g%%", "Desvio %+.3g%%", "반사 확률 %+.3g%%", "偏转几率 %+.3g%%", "偏轉機率 %+.3g%%", "Отражение %+.3g%%"}},
        {"ksiStatGrenadeRecharge",
         {"Recharge grenade %+.3g%%", "Granatenladung %+.3g%%", "グレネード回復 %+.3g%%", "Ricarica granata %+.3g%%", "Recarga de granada %+.3g%%", "Recarga de granada %+.3g%%", "수류탄 충전 %+.3g%%", "手雷充能 %+.3g%%", "手雷充能 %+.3g%%", "Зарядка гранаты %+.3g%%"}},
    };
    // Keys that say what a key of the results' or the staging's tables
    // says, in every language: the lifetime statistics the results count
    // per level, the coins' label and the ready line.
    static const std::vector<std::pair<std::string, std::string>> kSame = {
        {"ksiProfileStatLifetimeKills", "ksiKillsText"},
        {"ksiProfileStatLifetimeDeaths", "ksiDeathsText"},
        {"ksiProfileStatLifetimeObjectivesCompleted", "ksiObjCompleted"},
        {"ksiProfileStatLifetimeCurrency", "ksiCurrencyGained"},
        {"ksiProfileStatLifetimeLootSecured", "ksiLootGained"},
        {"ksiProfileStatLifetimeLifeSteal", "ksiLifeStolen"},
        {"ksiProfileStatLifetimeDamageDeflected", "ksiDamageDeflected"},
        {"ksiProfileStatLifetimeDamageDefended", "ksiDamageDefended"},
        {"ksiProfileStatLifetimeMothershipCoins", "ksiPostGameMothershipCoins"},
        {"ksiGuideLabelMothershipCoins", "ksiPostGameMothershipCoins"},
        {"ksiReadyUp", "ksiPlayerStagingReadyUp"}};
    // The lambda is called on the spot, so the list can be filled in several steps and still end
    // up const. It needs no capture, because kRows and kSame have static storage. The language
    // runs this initialiser once, even when several threads make the first call together: the
    // others wait until it finishes. If an allocation throws part way, the static counts as
    // uninitialised and the next call starts again from the beginning. Later calls skip the loops
    // below, so their cost is paid a single time.
    static const std::vector<KeyedLanguage> kLanguages = [] {
        // This local list is separate from the tables read below, which is what makes the loops
        // sound: they append to a language's m_texts while iterating over the m_texts of another
        // table, so growing the vector cannot invalidate the iterators in use. The written rows go
        // in first and the borrowed texts are added after them. A key listed in both kRows and
        // kSame would therefore appear twice in a language, with the written text ahead of the
        // borrowed one, as nothing here removes duplicates.
        std::vector<KeyedLanguage> languages = LanguagesOfRows(kRows);
        // Languages are paired by file name, not by index, so the tables may list them in
        // different orders; building a std::string makes the comparison one of contents. For the
        // pair ksiReadyUp and ksiPlayerStagingReadyUp, the loops find the table entry with this
        // language's m_file, take its text for ksiPlayerStagingReadyUp and append it as
        // ksiReadyUp. The second name in a kSame pair must be a key of the results or menu tables,
        // since kRows and kSame are not searched. A name found in neither adds nothing and raises
        // no error; one found in both adds two entries, results first.
        for (KeyedLanguage& language : languages)
            for (const auto& [key, same] : kSame)
                for (const auto* tables : {&ResultsLabelLanguages(), &MenuLabelLanguages()})
                    for (const KeyedLanguage& table : *tables)
                        if (std::string(table.m_file) == language.m_file)
                            for (const auto& text : table.m_texts)
                                if (text.first == same)
                                    language.m_texts.emplace_back(key, text.second);
        // By now each language holds its own rows plus one entry for every kSame match. Two keys
        // may borrow the same text, as ksiGuideLabelMothershipCoins and
        // ksiProfileStatLifetimeMothershipCoins both do from ksiPostGameMothershipCoins, and each
        // gets its own entry. The local vector is moved or built in place, not copied, so
        // returning it by value costs little. Nothing outside can see the list before this point,
        // so a half-filled one is never handed out.
        return languages;
    }();
    // Callers share this one list and can only read it. The borrowed texts were picked up during
    // the first call, so a later change to the results or menu tables would not show here.
    return kLanguages;
}
}  // namespace KyGameTexts
