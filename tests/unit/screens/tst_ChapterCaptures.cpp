// Chapter captures: the lecture log and the student's own chats folded into one capture per
// minute and replayed into the tiles: tile boundaries, board switches and erases, pictures,
// choices, chat lines (masked private chats, "-alive-", "zzz", free memory), the counts of the
// chapter graph and the final list.

#include "screens/chapters/AnalysisCommandHelper.h"
#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/chapters/GrpAnalysis.h"

#include "engine/DrawLayer.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "shell/core/SystemParams.h"
#include "shell/core/User.h"

#include <QtTest>

namespace {

const QString kStart = QStringLiteral(
    "[#ticks:1,#datalist:[#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"[授業開始]\"]]]");

const QString kStartLine = QStringLiteral("koushi: > [授業開始]");

QString entry(qint64 tick, const QString& body)
{
    return QStringLiteral("[#ticks:%1,#datalist:[%2]]").arg(tick).arg(body);
}

QString stroke(qint64 tick, const QString& rgb, int x)
{
    return entry(tick, QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"(member 12 of castLib 2)\", "
                                      "#options: [#ink: 8, #color: rgb( %1)], #strokelist: [point(%2, 300), "
                                      "point(%2, 200), point(%2, 100)]]")
                           .arg(rgb)
                           .arg(x));
}

QString chat(qint64 tick, const QString& name, const QString& msg)
{
    return entry(tick, QStringLiteral("#command: #showstudentsrespons, #data: [#name:\"%1\", #msg: \"%2\"]").arg(name, msg));
}

QString wb(qint64 tick, int board)
{
    return entry(tick, QStringLiteral("#command: #execcommand, #data: [#msg: #setwbno, #Option: %1]").arg(board));
}

QImage solid(QRgb rgb)
{
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(rgb);
    return image;
}

// Which pen colours the stroke layer shows, once the tile is in sight and has drawn its
// strokes: "r", "g", "b" in that order.
QString inkOf(const GrpAnalysis* tile)
{
    auto* shown = const_cast<GrpAnalysis*>(tile);
    shown->setInSight(true);
    shown->drawItem()->settle();
    const QImage image = tile->activeDraw()->image();
    bool r = false, g = false, b = false;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) == 0)
                continue;
            r = r || (qRed(p) > 0 && qGreen(p) == 0 && qBlue(p) == 0);
            g = g || (qGreen(p) > 0 && qRed(p) == 0 && qBlue(p) == 0);
            b = b || (qBlue(p) > 0 && qRed(p) == 0 && qGreen(p) == 0);
        }
    }
    return QString(r ? "r" : "") + (g ? "g" : "") + (b ? "b" : "");
}

} // namespace

class tst_ChapterCaptures : public QObject
{
    Q_OBJECT

    std::unique_ptr<LessonViewInfo> m_info;
    std::unique_ptr<AnalysisLstViewController> m_ctl;
    QVariantMap m_names;
    QStringList m_order;

    // A lesson whose log starts at tick 1, so that minute k ends at tick 3600 k.
    void open(const QStringList& log, int duration, const QList<std::tuple<qint64, QString, QString, QString>>& own = {},
              bool withLog = true)
    {
        m_ctl.reset();
        m_info = std::make_unique<LessonViewInfo>("L1", "#od", "Android");
        m_info->setLectureDuration(duration);
        m_info->setResponseYesMessage({"はい", "両方"});
        m_info->setResponseNoMessage({"いいえ", "両方"});
        m_info->setImageFiles({{"表紙", solid(qRgb(200, 10, 10))}, {"グラフ", solid(qRgb(10, 200, 10))},
                               {"未着", QStringLiteral("late.png")}});
        LectureLogic logic(m_info.get(), nullptr, &m_names, &m_order);
        if (withLog)
            logic.readOndemandLog((QStringList{kStart} + log).join(u'\r'));
        for (const auto& [tick, command, msg, to] : own) {
            QVariantMap fields{{"#name", "me"}, {"#msg", msg}};
            if (!to.isEmpty())
                fields.insert("#to", to);
            const QVariantMap datalist{{"#command", command}, {"#data", fields}, {"#loginId", "me01"}};
            m_info->AddOdLog({QVariantMap{{"#datalist", datalist}, {"odChat", true}}}, tick);
        }
        m_ctl = std::make_unique<AnalysisLstViewController>();
        m_ctl->setLessonInfo(m_info.get());
        m_ctl->makeTiles(m_ctl->getPagingTail());
        m_ctl->makeDispatcher("me");
        m_ctl->setDisplayFromLog();
    }

    QString describe(int n) const
    {
        const GrpAnalysis* tile = m_ctl->grpAnalysis(n);
        QString pic = "-";
        if (tile->pictureShown() && !tile->picture().isNull()) {
            for (auto it = m_info->ImageFiles().cbegin(); it != m_info->ImageFiles().cend(); ++it) {
                if (it.value().typeId() == QMetaType::QImage && it.value().value<QImage>().cacheKey() == tile->picture().cacheKey())
                    pic = it.key();
            }
        }
        QStringList chats;
        for (const AnalysisChatRow& row : tile->chatData().all)
            chats << row.chatItem;
        // Every log here opens with the lecturer's start line: it is tile 1's first chat.
        if (n == 1 && !chats.isEmpty() && chats.first() == kStartLine)
            chats.removeFirst();
        QStringList choices;
        for (int i = 0; i < 4; ++i) {
            if (tile->selectionVisible() && tile->selectionShown()[i])
                choices << tile->selectionTexts()[i];
        }
        return QStringLiteral("%1|%2|%3|%4").arg(pic, inkOf(tile), chats.join(';'), choices.join(';'));
    }

private slots:
    void init()
    {
        User me;
        me.setId("me");
        SystemParams::setUserInfo(me);
    }
    void cleanup()
    {
        m_ctl.reset();
        SystemParams::reset();
    }

    void captures_data()
    {
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QStringList>("tiles"); // picture|ink|chat lines|choices of tile 1, 2, ...

        QTest::newRow("a chat at the minute's last tick belongs to it, one tick later to the next")
            << QStringList{chat(3600, "s1", "a"), chat(3601, "s1", "b"), chat(7201, "s1", "c")} << 2
            << QStringList{"-||s1: > a|", "-||s1: > b|", "-||s1: > c|"};
        QTest::newRow("board switch: each tile shows the board current at its end")
            << QStringList{wb(100, 2), stroke(200, "0, 0, 255", 100), wb(3700, 1), stroke(3800, "255, 0, 0", 200),
                           wb(7300, 2)}
            << 2 << QStringList{"-|b||", "-|r||", "-|b||"};
        QTest::newRow("an erase leaves earlier tiles and clears the board for later strokes")
            << QStringList{stroke(100, "255, 0, 0", 100), entry(7300, "#command: #canvas_erase, #data: []"),
                           stroke(7400, "0, 255, 0", 300)}
            << 3 << QStringList{"-|r||", "-|r||", "-|g||", "-|||"};
        QTest::newRow("pictures: shown then hidden, set but never shown, not loaded, other board")
            << QStringList{entry(100, "#command: #sendsetspritemember, #data: [#wbno: 1, #name: \"表紙\"]"),
                           entry(110, "#command: #sendshowsprite, #data: [#wbno: 1]"),
                           entry(120, "#command: #sendsetspritemember, #data: [#wbno: 2, #name: \"グラフ\"]"),
                           entry(3700, "#command: #execcommand, #data: [#msg: #hidesprite, #Option: 1]"),
                           wb(7300, 2),
                           entry(10900, "#command: #sendshowsprite, #data: [#wbno: 2]"),
                           entry(14500, "#command: #sendsetspritemember, #data: [#wbno: 2, #name: \"未着\"]"),
                           entry(14600, "#command: #showSprite, #data: [#wbno: 3]"), wb(18100, 3),
                           entry(21700, "#command: #hideallsprites, #data: []"), wb(21800, 2)}
            << 6 << QStringList{"表紙|||", "-|||", "-|||", "グラフ|||", "-|||", "-|||", "-|||"};
        QTest::newRow("choices stay on later tiles until they are hidden")
            << QStringList{entry(100, "#command: #showselectionlist, #data: [#no: 1, #contents: \"\"1. 増加\"\"]"),
                           entry(110, "#command: #showselectionlist, #data: [#no: 3, #contents: \"3. 一定\"]"),
                           entry(120, "#command: #showselectionlist, #data: [#no: 7, #contents: \"7\"]"),
                           entry(7300, "#command: #hideselection, #data: []")}
            << 2 << QStringList{"-|||1. 増加;3. 一定", "-|||1. 増加;3. 一定", "-|||"};
        QTest::newRow("chat lines: alive and zzz are not shown, private chats of others are masked")
            << QStringList{chat(100, "s1", "-alive-"), chat(110, "s1", "zzz"),
                           entry(120, "#command: #showprivstudentsrespons, #data: [#name:\"s1\", #msg: \"secret\", #to: \"s2\"]"),
                           entry(130, "#command: #showprivstudentsrespons, #data: [#name:\"s1\", #msg: \"for me\", #to: \"me\"]"),
                           entry(140, "#command: #showprivstudentsrespons, #data: [#name:\"s1\", #msg: \"-alive-\", #to: \"s2\"]"),
                           chat(150, "koushi", "ok")}
            << 0 << QStringList{"-||s1: (s2) > ・・・・・・;s1: (me) > for me;s1: (s2) > ・・・・・・;koushi: > ok|"};
        QTest::newRow("a log that ends early leaves the later tiles empty")
            << QStringList{stroke(100, "255, 0, 0", 100), chat(14500, "s1", "last")} << 5
            << QStringList{"-|r||", "-|r||", "-|r||", "-|r||", "-|r|s1: > last|", "-|||"};
        QTest::newRow("closed lists fill every tile: the last tile also shows what followed")
            << QStringList{chat(100, "s1", "a"), chat(3700, "s1", "b"), stroke(7300, "0, 0, 255", 100),
                           chat(7400, "s1", "c")}
            << 1 << QStringList{"-||s1: > a|", "-|b|s1: > b;s1: > c|"};
        QTest::newRow("more closed lists than tiles: the rest is not replayed")
            << QStringList{chat(100, "s1", "a"), chat(3700, "s1", "b"), chat(7300, "s1", "c"), chat(10900, "s1", "d")}
            << 1 << QStringList{"-||s1: > a|", "-||s1: > b|"};
    }

    void captures()
    {
        QFETCH(QStringList, log);
        QFETCH(int, duration);
        QFETCH(QStringList, tiles);
        open(log, duration);
        QCOMPARE(m_ctl->grpAnalysisCount(), tiles.size());
        QStringList got;
        for (int n = 1; n <= m_ctl->grpAnalysisCount(); ++n)
            got << describe(n);
        QCOMPARE(got, tiles);
    }

    // The own chats join the minute of their tick after the log's entries of that tick; lines
    // are counted per tile, own lines in both parts; "zzz" is neither shown nor counted.
    void ownChatsAndCounts()
    {
        open({chat(100, "s1", "はい"), chat(200, "s2", "両方"), chat(3700, "s1", "いいえ"), chat(3800, "s1", "zzz")}, 2,
             {{200, "#showstudentsrespons", "はい", ""}, {3800, "#showprivstudentsrespons", "いいえ", "koushi"},
              {7300, "#showstudentsrespons", "showFreeBytes", ""}});
        QCOMPARE(describe(1), QString("-||s1: > はい;s2: > 両方;me: > はい|"));
        QCOMPARE(describe(2), QString("-||s1: > いいえ;me: (koushi) > いいえ|"));
        const GrpAnalysis* third = m_ctl->grpAnalysis(3);
        QCOMPARE(third->chatData().all.size(), 1);
        QVERIFY2(third->chatData().all.first().chatItem.startsWith("----:localSystem > ")
                     && third->chatData().all.first().chatItem.endsWith("KB"),
                 qPrintable(third->chatData().all.first().chatItem));
        QCOMPARE(m_ctl->grpAnalysis(1)->chatData().personal.size(), 1);

        const auto counts = [](const AnalysisCounts& c) { return QList<int>{c.all, c.yes, c.no, c.other}; };
        const AnalysisCountTable& table = m_ctl->objCntResponse();
        QCOMPARE(m_ctl->grpAnalysis(1)->chatData().all.first().chatItem, kStartLine);
        QCOMPARE(counts(table.all[0]), (QList<int>{4, 3, 1, 1})); // "両方" is a yes and a no word
        QCOMPARE(counts(table.personal[0]), (QList<int>{1, 1, 0, 0}));
        QCOMPARE(counts(table.all[1]), (QList<int>{2, 0, 2, 0}));
        QCOMPARE(counts(table.personal[1]), (QList<int>{1, 0, 1, 0}));
        QCOMPARE(counts(table.all[2]), (QList<int>{1, 0, 0, 1}));
        QCOMPARE(m_ctl->ChatAllCnt(), 4);
        QCOMPARE(m_ctl->ChatPersonalCnt(), 1);

        // The filter shows the own lines only, and back.
        GrpAnalysis* first = m_ctl->grpAnalysis(1);
        first->showChatList("personal");
        QCOMPARE(first->lstChat()->rowCount(), 1);
        QCOMPARE(first->lstChat()->index(0, 0).data().toString(), QString("me: > はい"));
        first->showChatList("all");
        QCOMPARE(first->lstChat()->rowCount(), 4);
    }

    void numberOfMinutes_data()
    {
        QTest::addColumn<int>("duration");
        QTest::addColumn<qint64>("lastTick");
        QTest::addColumn<int>("tiles");
        QTest::newRow("lecture duration 10") << 10 << qint64(100) << 11;
        QTest::newRow("last entry 7200 after the start") << 0 << qint64(7200) << 2;
        QTest::newRow("7201 after the start") << 0 << qint64(7201) << 3;
        QTest::newRow("only the start, one tick after S") << 0 << qint64(1) << 1;
        QTest::newRow("empty lecture log") << 0 << qint64(0) << 0;
    }
    void numberOfMinutes()
    {
        QFETCH(int, duration);
        QFETCH(qint64, lastTick);
        QFETCH(int, tiles);
        open(lastTick > 1 ? QStringList{chat(lastTick, "s1", "x")} : QStringList{}, duration, {}, lastTick > 0);
        QCOMPARE(m_ctl->getPagingTail(), tiles);
        if (tiles == 0) {
            QCOMPARE(m_ctl->ChatAllCnt(), 0);
            QVERIFY(m_ctl->objCntResponse().all.isEmpty());
        }
    }

    // Tiles of other start ticks: S is the start tick less one for a start at 601; entries
    // before it (the board choice) count in minute 1.
    void startTickAndLabels()
    {
        m_info = std::make_unique<LessonViewInfo>("L1", "#od", "Android");
        LectureLogic logic(m_info.get(), nullptr, &m_names, &m_order);
        logic.readOndemandLog(wb(10, 2) + "\r" + QString(kStart).replace("#ticks:1,", "#ticks:601,") + "\r"
                              + stroke(4200, "0, 0, 255", 10) + "\r" + stroke(4201, "255, 0, 0", 20));
        AnalysisLstViewController ctl;
        ctl.setLessonInfo(m_info.get());
        QCOMPARE(ctl.startTick(), qint64(600));
        // The pop-up makes its dispatcher before the tiles; a second build starts afresh.
        ctl.makeDispatcher("me");
        for (int build = 0; build < 2; ++build) {
            ctl.makeTiles(ctl.getPagingTail());
            ctl.setDisplayFromLog();
        }
        QCOMPARE(ctl.grpAnalysisCount(), 2);
        QCOMPARE(inkOf(ctl.grpAnalysis(1)), QString("b"));
        QCOMPARE(inkOf(ctl.grpAnalysis(2)), QString("rb"));
        QVERIFY(!ctl.acHelper()->channel());

        GrpAnalysis tile(m_info.get());
        for (const auto& [minute, label] : {std::pair{0, "00:00:00"}, {75, "01:15:00"}, {600, "10:00:00"}}) {
            tile.setTimeCnt(minute);
            QCOMPARE(tile.lblTime(), QString(label));
        }
    }

    // The large capture: strokes and erase on the view's `activeDraw`.
    void largeCapture()
    {
        open({stroke(100, "255, 0, 0", 100)}, 0);
        DrawLayer large(640, 480, 0.5);
        large.setObjectName("activeDraw");
        m_ctl->controls().add(&large);
        AnalysisCommandHelper* helper = m_ctl->acHelper();
        QVERIFY(!helper->do_canvas_erase(true)); // nothing drawn there yet
        for (const QVariant& e : m_ctl->capCommandList().first()) {
            if (e.isValid() && e.toMap().value("#datalist").toMap().value("#command") == "#canvas_displayStroke") {
                helper->setCmdData(e.toMap());
                QVERIFY(helper->do_canvas_displaystroke(true));
            }
        }
        const auto inked = [&] {
            const QImage image = large.image();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0)
                        return true;
            return false;
        };
        QVERIFY(inked());
        QVERIFY(helper->do_canvas_erase(true));
        QVERIFY(!inked());
        QCOMPARE(inkOf(m_ctl->grpAnalysis(1)), QString("r"));
    }
};

QTEST_MAIN(tst_ChapterCaptures)
#include "tst_ChapterCaptures.moc"
