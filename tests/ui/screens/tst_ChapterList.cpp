// The chapter list over the recorded sample lesson (twelve minutes of log) against the sample
// service and nginx-rtmp: opened from the lesson screen's button while the video plays, it
// shows a tile per minute, marks and scrolls to the minute playing, filters the chats, and
// leaves by play (the video seeks to the tapped minute) or cancel (the video resumes).

#include "ui/shell/ShellFixture.h"
#include "RecordedFixture.h"
#include "ui/views/TextFormats.h"

#include "screens/BaseStreamHelper.h"
#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/chapters/GrpAnalysis.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/OnDemandPlayback.h"

#include "engine/BoardItem.h"
#include "engine/LessonViewInfo.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QFont>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

class tst_ChapterList : public QObject
{
    Q_OBJECT

    RecordedFixture m_rec;
    ShellFixture& m_fx = m_rec.fx;

    bool waitFor(const std::function<bool()>& done, int ms = 30000) { return m_rec.waitFor(done, ms); }
    bool settled(LessonViewController* c) { return m_rec.settled(c); }
    void seekTo(LessonViewController* c, double value)
    {
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        RecordedFixture::pressBar(qobject_cast<QQuickItem*>(c->control("slVideo")), value);
        QVERIFY(waitFor([c] { return c->playback()->seekFlg(); }, 10000));
        QVERIFY(settled(c));
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(false);
    }
    QQuickItem* listView(LessonViewController* c) const
    {
        auto* loader = qobject_cast<QQuickItem*>(c->control("analysisLoader"));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    QQuickItem* in(QQuickItem* view, const QString& id) const
    {
        return view ? platform::Controls::item(view, id) : nullptr;
    }
    // Taps the lesson screen's button and waits out the 100 ms build.
    AnalysisLstViewController* open(LessonViewController* c)
    {
        click(item(c->view(), "btnAnalysis"));
        AnalysisLstViewController* list = c->analysisController();
        if (!list || !waitFor([list] { return list->built(); }, 5000))
            return nullptr;
        QTest::qWait(20);
        return list;
    }
    LessonViewController* openLesson()
    {
        auto* c = m_rec.push<LessonViewController>(LessonViewController::KIND, "od02");
        return c && settled(c) ? c : nullptr;
    }
    // Drags the tile strip by dx like a finger, held still before the release.
    void dragStrip(QQuickItem* scroller, int dx)
    {
        QQuickWindow* window = scroller->window();
        const QPoint from = scroller->mapToScene(QPointF(scroller->width() / 2, 15)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 20; ++i)
            QTest::mouseMove(window, from + QPoint(dx * i / 20, 0), 16);
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(dx, 0), 300);
        QVERIFY(waitFor([scroller] { return !scroller->property("moving").toBool(); }, 5000));
    }
    static int rows(GrpAnalysis* tile) { return tile->lstChat()->rowCount(); }
    // The colour drawn at (x, y) of control, from a grab of its window.
    static QRgb pixel(QQuickItem* control, qreal x, qreal y)
    {
        const QImage shot = control->window()->grabWindow();
        const QPoint at = control->mapToScene(QPointF(x, y)).toPoint();
        return shot.pixel(at);
    }
    static bool near(QRgb got, QRgb want)
    {
        return std::abs(qRed(got) - qRed(want)) <= 8 && std::abs(qGreen(got) - qGreen(want)) <= 8
            && std::abs(qBlue(got) - qBlue(want)) <= 8;
    }
    static QByteArray hex(QRgb c) { return QByteArray::number(c & 0xffffff, 16); }
    // The lines a tile's chat list shows now.
    static QStringList shown(GrpAnalysis* tile)
    {
        QAbstractListModel* model = tile->lstChat();
        const int role = model->roleNames().key("chatItem");
        QStringList lines;
        for (int r = 0; r < model->rowCount(); ++r)
            lines << model->data(model->index(r, 0), role).toString();
        return lines;
    }
    // Key presses with their text, one a character.
    void typeText(const QString& text)
    {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, m_fx.window->window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    static QQuickItem* row(QQuickItem* list, int index)
    {
        QQuickItem* r = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, r), Q_ARG(int, index));
        return r;
    }
    // Types a line into the lesson screen's chat and sends it to the target of row target
    // in the target list (0: everyone).
    void say(LessonViewController* c, const QString& text, int target)
    {
        click(item(c->view(), "grpSendTo"));
        QQuickItem* targets = item(c->view(), "chatSendTo");
        QVERIFY(targets && targets->isVisible());
        QVERIFY(waitFor([&] { return row(targets, target) != nullptr; }, 2000));
        click(row(targets, target));
        click(item(c->view(), "chatInput"));
        typeText(text);
        click(item(c->view(), "sendExec"));
        QCOMPARE(item(c->view(), "chatInput")->property("text").toString(), QString());
    }

    // The lesson opened and its chapter list built, at the lesson's start.
    struct Opened {
        LessonViewController* c = nullptr;
        AnalysisLstViewController* list = nullptr;
        QQuickItem* view = nullptr;
    };
    Opened openList()
    {
        Opened o;
        o.c = openLesson();
        o.list = o.c ? open(o.c) : nullptr;
        o.view = o.list ? listView(o.c) : nullptr;
        return o;
    }
    void closeList(const Opened& o)
    {
        click(in(o.view, "cancel"));
        QVERIFY(waitFor([&o] { return o.c->analysisController() == nullptr; }, 10000));
    }
    static QRectF rectIn(QQuickItem* view, QQuickItem* i) { return i->mapRectToItem(view, QRectF(0, 0, i->width(), i->height())); }
    // The area of a tile's picture: the board colour under its picture and strokes.
    QQuickItem* pictureArea(QQuickItem* view, int n) const
    {
        QQuickItem* cap = in(view, QString("cap%1").arg(n));
        QQuickItem* picture = cap ? in(cap, "activeImg") : nullptr;
        return picture ? picture->parentItem() : nullptr;
    }

private slots:
    void initTestCase() { QVERIFY2(m_rec.start(), qPrintable(m_rec.video.error)); }
    void init()
    {
        m_rec.setUp();
        LessonViewController::registerView();
        // The list's bindings must outlive its controller, which goes before the view.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("AnalysisListView\\.qml")));
    }
    void cleanup() { m_rec.tearDown(); }

    void tilesMarkerAndFilter()
    {
        LessonViewController* c = openLesson();
        QVERIFY(c);
        QVERIFY(item(c->view(), "btnAnalysis")->isVisible());
        // Five minutes and a bit into the lesson.
        seekTo(c, 120 + (5 * 60 + 20) * 60);
        QVERIFY(c->videoPosition() > 5 * 60 + 2 && c->videoPosition() < 6 * 60);
        // The elapsed-time label, which names the minute playing, follows each second.
        QVERIFY(waitFor([c] { return c->control("lblTime")->property("text").toString().startsWith("05:"); }, 5000));
        AnalysisLstViewController* list = open(c);
        QVERIFY(list);
        QVERIFY(!c->playback()->streamPlayFlg());
        QVERIFY(!ViewHelper::waitView());
        QQuickItem* view = listView(c);
        QVERIFY(view && view->isVisible());

        // The log's last entry lies a tick over twelve minutes after the start (2,000 ms is
        // tick 119 by the 16.6667 ms tick): the started thirteenth minute gets its tile.
        QCOMPARE(list->grpAnalysisCount(), 13);
        QCOMPARE(list->grpAnalysis(1)->lblTime(), QString("00:00:00"));
        QCOMPARE(list->grpAnalysis(13)->lblTime(), QString("00:12:00"));
        // The minute playing is 5: marker on tile 6, that tile fourth from the left.
        QQuickItem* marker = in(view, "imgNowPlaying");
        QVERIFY(marker->isVisible());
        QCOMPARE(marker->x(), 127.0 * 5 + 50);
        QQuickItem* scroller = in(view, "analysisScroller");
        QCOMPARE(scroller->property("contentX").toReal(), 127.0 * 2);
        // Only the tiles in sight, a tile either side, have their items; a drag to the end
        // brings the last tile in.
        QVERIFY(in(view, "cap2") && in(view, "cap11") && !in(view, "cap1") && !in(view, "cap12"));
        QCOMPARE(in(view, "grpAnalysisItems")->property("count").toInt(), 10);
        QVERIFY(in(view, "cap6")->findChild<QQuickItem*>("activeImg")->property("source").value<QImage>()
                == list->grpAnalysis(6)->picture());
        dragStrip(scroller, -1200);
        QCOMPARE(scroller->property("contentX").toReal(), 127.0 * 13 - scroller->width());
        QVERIFY(in(view, "cap13") && in(view, "capClicker13") && !in(view, "cap14") && !in(view, "cap4"));
        QQuickItem* last = in(view, "cap13");
        QCOMPARE(last->findChild<QQuickItem*>("activeImg")->property("source").value<QImage>(), list->grpAnalysis(13)->picture());
        QCOMPARE(last->findChild<BoardItem*>("activeDraw")->drawLayer(), list->grpAnalysis(13)->activeDraw());
        QCOMPARE(last->findChild<QQuickItem*>("lblTime")->property("text").toString(), QString("00:12:00"));
        dragStrip(scroller, 1200);
        QCOMPARE(scroller->property("contentX").toReal(), 0.0);
        QVERIFY(in(view, "cap1") && in(view, "cap4") && !in(view, "cap13"));

        // The sample's chats are the lecturer's and others' lines: none is the student's own.
        int before = 0;
        for (int n = 1; n <= 13; ++n)
            before += rows(list->grpAnalysis(n));
        QVERIFY(before >= 30);
        QVERIFY(rows(list->grpAnalysis(1)) >= 2);
        const QList<qreal> allGraph = list->graphAll();
        QCOMPARE(allGraph.size(), 2 * (13 + 2));
        QVERIFY(std::any_of(allGraph.begin(), allGraph.end(), [](qreal v) { return v == 0; })); // the busiest minute
        // The toggle is a switch whose track names the filter: on, its thumb at the right and
        // the track's own colour at the left end.
        QQuickItem* toggle = in(view, "tglFilter");
        const qreal mid = toggle->height() / 2;
        const QRgb onLeft = pixel(toggle, 4, mid);
        QVERIFY2(near(onLeft, 0x2f7fd0), hex(onLeft));
        QVERIFY2(near(pixel(toggle, toggle->width() - 4, mid), 0xffffff), hex(pixel(toggle, toggle->width() - 4, mid)));
        QCOMPARE(toggle->property("text").toString(), QString("全体"));
        click(toggle);
        QCOMPARE(list->selectedChatFilter(), QString("personal"));
        QCOMPARE(toggle->property("text").toString(), QString("個人"));
        // Off: the thumb at the left, the grey track at the right end.
        QVERIFY2(near(pixel(toggle, 4, mid), 0xffffff), hex(pixel(toggle, 4, mid)));
        QVERIFY2(near(pixel(toggle, toggle->width() - 4, mid), 0xb9b9b9), hex(pixel(toggle, toggle->width() - 4, mid)));
        for (int n = 1; n <= 13; ++n)
            QCOMPARE(rows(list->grpAnalysis(n)), 0);
        // Nothing own: every graph point lies on the base line.
        for (int i = 1; i < list->graphAll().size(); i += 2)
            QCOMPARE(list->graphAll()[i], AnalysisLstViewController::GraphHeight);
        click(in(view, "tglFilter"));
        QCOMPARE(list->selectedChatFilter(), QString("all"));
        int after = 0;
        for (int n = 1; n <= 13; ++n)
            after += rows(list->grpAnalysis(n));
        QCOMPARE(after, before);
        QCOMPARE(list->graphAll(), allGraph);

        // A tapped tile shows large and moves the selection frame.
        click(in(view, "capClicker4"));
        QCOMPARE(list->SelectTime(), 3);
        QVERIFY(in(view, "cap4")->findChild<QQuickItem*>("activeMarker")->isVisible());
        click(in(view, "capClicker5"));
        QCOMPARE(list->SelectTime(), 4);
        QVERIFY(!in(view, "cap4")->findChild<QQuickItem*>("activeMarker")->isVisible());
        QVERIFY(in(view, "cap5")->findChild<QQuickItem*>("activeMarker")->isVisible());
        QVERIFY(!list->activePicture().isNull());
        // Zoom in and back.
        QQuickItem* zoom = in(view, "grpZoom");
        click(in(view, "activeClick"));
        QVERIFY(waitFor([&] { return ViewHelper::scaleOf(zoom).x() == 1.5; }, 2000));
        QCOMPARE(QPointF(zoom->x(), zoom->y()), QPointF(460, 195));
        click(in(view, "activeClick"));
        QVERIFY(waitFor([&] { return ViewHelper::scaleOf(zoom).x() == 1.0; }, 2000));
        QCOMPARE(QPointF(zoom->x(), zoom->y()), QPointF(600, 300));

        // The buttons' skin: the own gradient up, the pressed greys from top to bottom while
        // held, the whole button at half opacity when disabled; never below 20 x 10.
        QQuickItem* cancel = in(view, "cancel");
        QQuickItem* play = in(view, "play");
        const qreal bottom = cancel->height() - 4;
        QVERIFY2(near(pixel(cancel, 20, 3), 0xf3f3f3), hex(pixel(cancel, 20, 3)));
        for (QQuickItem* button : {play, cancel}) {
            auto* icon = button->findChild<QQuickItem*>("skinIcon");
            QVERIFY(icon && icon->isVisible());
            QCOMPARE(icon->property("status").toInt(), 1); // Image.Ready
        }
        play->setEnabled(false);
        QCOMPARE(play->property("state").toString(), QString("disabled"));
        QCOMPARE(play->opacity(), 0.5);
        play->setEnabled(true);
        QCOMPARE(play->opacity(), 1.0);
        QVERIFY(QStringList({"up", "over"}).contains(play->property("state").toString()));
        QQmlComponent bare(qmlEngine(view));
        bare.setData("import Sorvanti.Screens\nAnalsysButtonSkin {}", QUrl());
        std::unique_ptr<QObject> smallest(bare.create());
        QVERIFY2(smallest, qPrintable(bare.errorString()));
        QVERIFY(smallest->property("implicitWidth").toReal() >= 20 && smallest->property("implicitHeight").toReal() >= 10);

        // Cancel: the pop-up goes, the video resumes where it was.
        const double paused = c->videoPosition();
        const QPoint centre = cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint();
        QTest::mousePress(cancel->window(), Qt::LeftButton, {}, centre);
        QCOMPARE(cancel->property("state").toString(), QString("down"));
        QVERIFY2(near(pixel(cancel, 20, 3), 0xd9d9d9), hex(pixel(cancel, 20, 3)));
        QVERIFY2(near(pixel(cancel, 20, bottom), 0xb6b6b6), hex(pixel(cancel, 20, bottom)));
        QTest::mouseRelease(cancel->window(), Qt::LeftButton, {}, centre);
        QVERIFY(waitFor([c] { return c->analysisController() == nullptr && c->playback()->streamPlayFlg(); }, 10000));
        QVERIFY(waitFor([&] { return !listView(c); }, 2000));
        QVERIFY(c->videoPosition() >= paused - 1 && c->videoPosition() < paused + 30);
    }

    // The student's own lines, typed on the lesson screen while the video plays, are filed at
    // the video's tick: the chapter list shows them on that minute's tile among every line,
    // and alone under the personal filter, where the graph measures against them.
    void ownChatLinesShowUnderPersonal()
    {
        LessonViewController* c = openLesson();
        QVERIFY(c);
        // Into minute 3 of the lesson, away from its edges.
        seekTo(c, 120 + 200 * 60);
        const int before = c->lessonInfo()->OdChatLogOrder().size();
        QCOMPARE(before, 0);
        say(c, "はい", 0);
        say(c, "あとで", 3); // privately to s002
        QVERIFY(waitFor([c] { return !c->lessonInfo()->OdChatLogOrder().isEmpty(); }, 5000));
        const QStringList filed = c->lessonInfo()->OdChatLogOrder();
        QCOMPARE(filed.size(), 1); // one batch, one tick
        const qint64 tick = filed.first().toLongLong();
        QVERIFY2(std::abs(tick - c->videoPosition() * 60) < 120, qPrintable(filed.first()));

        AnalysisLstViewController* list = open(c);
        QVERIFY(list);
        const qint64 s = list->startTick();
        const int n = int((tick - s + AnalysisLstViewController::MinuteTicks - 1) / AnalysisLstViewController::MinuteTicks);
        QVERIFY2(n >= 3 && n <= 5, qPrintable(QString::number(n)));
        const QString own = "s001: > はい";
        const QString ownPrivate = "s001: (s002) > あとで";
        // Every line: the own ones among the log's lines of the minute, in the order sent,
        // and nowhere else.
        const QStringList all = shown(list->grpAnalysis(n));
        QVERIFY2(all.size() > 2, qPrintable(all.join(" | ")));
        QVERIFY2(all.contains(own) && all.indexOf(ownPrivate) == all.indexOf(own) + 1, qPrintable(all.join(" | ")));
        for (int t = 1; t <= list->grpAnalysisCount(); ++t) {
            if (t != n)
                QVERIFY(!shown(list->grpAnalysis(t)).contains(own));
        }
        // A private line between two others is masked; the student's own is not.
        const QStringList second = shown(list->grpAnalysis(2));
        QVERIFY2(second.contains("student01: (student02) > ・・・・・・"), qPrintable(second.join(" | ")));

        click(in(listView(c), "tglFilter"));
        QCOMPARE(list->selectedChatFilter(), QString("personal"));
        for (int t = 1; t <= list->grpAnalysisCount(); ++t)
            QCOMPARE(shown(list->grpAnalysis(t)), t == n ? (QStringList{own, ownPrivate}) : QStringList());
        // Measured against the busiest own minute: its every-line point at the top, its yes
        // point ("はい" is a yes word) half way.
        QCOMPARE(list->ChatPersonalCnt(), 2);
        const qreal h = AnalysisLstViewController::GraphHeight;
        QCOMPARE(list->graphAll()[2 * n + 1], 0.0);
        QCOMPARE(list->graphYes()[2 * n + 1], h / 2);
        QCOMPARE(list->graphNo()[2 * n + 1], h);
        QCOMPARE(list->graphAll()[2 * (n == 1 ? 2 : 1) + 1], h);
        click(in(listView(c), "tglFilter"));
        QCOMPARE(shown(list->grpAnalysis(n)), all);
        click(in(listView(c), "cancel"));
        QVERIFY(waitFor([c] { return c->analysisController() == nullptr && c->playback()->streamPlayFlg(); }, 10000));
    }

    // A chat line is someone's text: in a tile its markup shows as it is, and the picture it
    // names is never fetched.
    void aChatLineShowsItsMarkupAsText()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QString line = QString("<b>see</b><img src='http://127.0.0.1:%1/c.png'>").arg(listener.serverPort());
        LessonViewController* c = openLesson();
        QVERIFY(c);
        seekTo(c, 120 + 200 * 60);
        say(c, line, 0);
        QVERIFY(waitFor([c] { return !c->lessonInfo()->OdChatLogOrder().isEmpty(); }, 5000));
        AnalysisLstViewController* list = open(c);
        QVERIFY(list);
        QQuickItem* view = listView(c);
        QVERIFY(view);
        const QString shownLine = "s001: > " + line;
        int tile = 0;
        for (int t = 1; t <= list->grpAnalysisCount() && !tile; ++t)
            tile = shown(list->grpAnalysis(t)).contains(shownLine) ? t : 0;
        QVERIFY2(tile, qPrintable(shownLine));
        // The row drawn for it, read as plain text like every text of the list.
        QList<QQuickItem*> rowsShowing;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* i) {
            if (i->property("text").toString() == shownLine)
                rowsShowing << i;
            for (QQuickItem* child : i->childItems())
                find(child);
        };
        find(view);
        QCOMPARE(rowsShowing.size(), 1);
        QVERIFY(rowsShowing.first()->isVisible());
        const QStringList rich = textItemsNotPlain(view);
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(u'\n')));
        // Drawn, and given the time a fetch of the picture would take to arrive.
        QVERIFY(!view->window()->grabWindow().isNull());
        QVERIFY(!QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 1000));
        click(in(view, "cancel"));
        QVERIFY(waitFor([c] { return c->analysisController() == nullptr; }, 10000));
    }

    // The gear menu of a recorded lesson offers the chapter list and opens it.
    void opensFromTheGearMenu()
    {
        LessonViewController* c = openLesson();
        QVERIFY(c);
        click(item(c->view(), "imgConfig"));
        QQuickItem* menu = nullptr;
        QVERIFY(waitFor([&] {
            for (QQuickItem* p : m_fx.window->popUps()) {
                if (p->objectName() == u"MenuCalloutView")
                    menu = p;
            }
            return menu != nullptr;
        }, 5000));
        QQuickItem* entry = nullptr;
        for (int i = 0; i < 12 && !entry; ++i) {
            QQuickItem* candidate = item(menu, qPrintable("menuItem" + QString::number(i)));
            if (candidate && candidate->property("text").toString() == u"チャプターリストを表示する")
                entry = candidate;
        }
        QVERIFY(entry);
        click(entry);
        AnalysisLstViewController* list = c->analysisController();
        QVERIFY(list);
        QVERIFY(waitFor([list] { return list->built(); }, 5000));
        QVERIFY(!c->playback()->streamPlayFlg());
        QCOMPARE(list->grpAnalysisCount(), 13);
        QVERIFY(listView(c) && listView(c)->isVisible());
        click(in(listView(c), "cancel"));
        QVERIFY(waitFor([c] { return c->analysisController() == nullptr && c->playback()->streamPlayFlg(); }, 10000));
    }

    // The lesson screen removed while its chapter list builds or is open: the list goes with
    // it, and nothing of it stays behind: no pop-up, no timer, no veil, no dispatcher.
    void removalTakesTheListAlong_data()
    {
        QTest::addColumn<bool>("built");
        QTest::newRow("building") << false;
        QTest::newRow("open") << true;
    }
    void removalTakesTheListAlong()
    {
        QFETCH(bool, built);
        m_fx.stack({"Login", "Menu"});
        const int idle = m_fx.clock->pendingCount();
        auto* c = m_rec.push<LessonViewController>(LessonViewController::KIND, "od02", false);
        QVERIFY(c && settled(c));
        click(item(c->view(), "btnAnalysis"));
        QPointer<AnalysisLstViewController> list = c->analysisController();
        QVERIFY(list);
        QVERIFY(ViewHelper::waitView());
        if (built) {
            QVERIFY(waitFor([&] { return list->built(); }, 5000));
            QVERIFY(!ViewHelper::waitView());
        }
        QVERIFY(!list->built() || built);
        QPointer<QQuickItem> view = listView(c);
        QVERIFY(view);
        QPointer<BaseStreamHelper> player = c->stHelper();
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        flushDeletes();
        QVERIFY(waitFor([&] { return !list && !view; }, 2000));
        m_rec.pass(1500);
        QCOMPARE(m_fx.window->navigator().topKind(), u"Menu"_qs);
        QVERIFY(!ViewHelper::waitView());
        QVERIFY2(m_fx.window->popUps().isEmpty(), qPrintable(QString::number(m_fx.window->popUps().size())));
        QVERIFY(!player || !player->Stream());
        QCOMPARE(m_fx.clock->pendingCount(), idle);
    }

    // Every tile in sight: its chat list lies clear of the graph, its rows are the chat
    // list's rows, of size 14, stacked from the top without gaps.
    void tileChatRowsClearOfTheGraph()
    {
        const Opened o = openList();
        QVERIFY(o.view);
        const QRectF graph = rectIn(o.view, in(o.view, "areaGraph"));
        int rowsSeen = 0;
        for (int n = 1; n <= o.list->grpAnalysisCount(); ++n) {
            QQuickItem* cap = in(o.view, QString("cap%1").arg(n));
            if (!cap)
                continue;
            QQuickItem* chat = in(cap, "lstChat");
            QVERIFY(chat);
            QVERIFY2(!rectIn(o.view, chat).intersects(graph), qPrintable(QString("tile %1").arg(n)));
            qreal next = 0;
            for (int r = 0; r < rows(o.list->grpAnalysis(n)); ++r) {
                QQuickItem* line = row(chat, r);
                if (!line)
                    break;
                QVERIFY2(QByteArray(line->metaObject()->className()).startsWith("ChatMesseageRenderer"),
                         line->metaObject()->className());
                auto* label = line->property("label").value<QQuickItem*>();
                QVERIFY(label);
                QCOMPARE(label->property("font").value<QFont>().pixelSize(), 14);
                QCOMPARE(line->y(), next);
                next = line->y() + line->height();
                ++rowsSeen;
            }
        }
        QVERIFY(rowsSeen >= 5);
        closeList(o);
    }

    // The selection frame: red, rounded, a little larger than the picture and behind it.
    void selectionFrameBehindThePicture()
    {
        const Opened o = openList();
        QVERIFY(o.view);
        QQuickItem* back = pictureArea(o.view, 2);
        QVERIFY(back);
        const QImage before = o.view->window()->grabWindow();
        const auto at = [back](const QImage& shot, qreal x, qreal y) { return shot.pixel(back->mapToScene(QPointF(x, y)).toPoint()); };
        click(in(o.view, "capClicker2"));
        QCOMPARE(o.list->SelectTime(), 1);
        QVERIFY(waitFor([&] { return near(at(o.view->window()->grabWindow(), -2, 45), 0xff0000); }, 2000));
        const QImage selected = o.view->window()->grabWindow();
        for (const QPointF p : {QPointF(-2, 45), QPointF(60, -2), QPointF(121.5, 45), QPointF(60, 91.5)})
            QVERIFY2(near(at(selected, p.x(), p.y()), 0xff0000), qPrintable(QString("%1,%2: %3").arg(p.x()).arg(p.y()).arg(hex(at(selected, p.x(), p.y())))));
        // Inside the picture nothing changed; the frame's corners are rounded off.
        for (const QPointF p : {QPointF(1, 45), QPointF(60, 1), QPointF(118, 88)})
            QCOMPARE(hex(at(selected, p.x(), p.y())), hex(at(before, p.x(), p.y())));
        QVERIFY2(!near(at(selected, -2.5, -2.5), 0xff0000), hex(at(selected, -2.5, -2.5)));
        closeList(o);
    }

    // The choice labels: white text on the choice's colour, in a tile and in the large
    // capture of that tile.
    void choiceLabelsWhiteOnTheirColour()
    {
        const Opened o = openList();
        QVERIFY(o.view);
        int withChoices = 0;
        for (int n = 1; n <= o.list->grpAnalysisCount() && !withChoices; ++n)
            withChoices = o.list->grpAnalysis(n)->selectionVisible() && in(o.view, QString("cap%1").arg(n)) ? n : 0;
        QVERIFY(withChoices);
        click(in(o.view, QString("capClicker%1").arg(withChoices)));
        QVERIFY(o.list->activeSelectionVisible());
        QTest::qWait(50);
        const QImage shot = o.view->window()->grabWindow();
        const QList<std::function<bool(QRgb)>> patches{
            [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; },
            [](QRgb p) { return qGreen(p) > 180 && qRed(p) < 90 && qBlue(p) < 90; },
            [](QRgb p) { return qBlue(p) > 180 && qRed(p) < 90 && qGreen(p) < 90; },
            [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 130 && qBlue(p) < 170; },
        };
        const auto checkLabel = [&](QQuickItem* label, int item) {
            QVERIFY2(label && label->isVisible(), qPrintable(QString("choice %1").arg(item)));
            const QRect area = label->mapRectToScene(QRectF(0, 0, label->width(), label->height())).toRect();
            const QRgb edge = shot.pixel(area.left() + 1, area.center().y());
            QVERIFY2(patches[item - 1](edge), qPrintable(QString("choice %1: %2").arg(item).arg(hex(edge))));
            int white = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    white += std::min({qRed(shot.pixel(x, y)), qGreen(shot.pixel(x, y)), qBlue(shot.pixel(x, y))}) > 200;
            QVERIFY2(white >= 3, qPrintable(QString("choice %1: %2 white pixels").arg(item).arg(white)));
        };
        QQuickItem* back = pictureArea(o.view, withChoices);
        QVERIFY(back);
        for (int item = 1; item <= 4; ++item) {
            // The tile's label of that choice: the label item drawn over the picture there.
            QQuickItem* tileLabel = nullptr;
            std::function<void(QQuickItem*)> find = [&](QQuickItem* i) {
                if (i->isVisible() && i->property("text").toString() == o.list->grpAnalysis(withChoices)->selectionTexts()[item - 1]
                    && !tileLabel)
                    tileLabel = i->inherits("QQuickText") && i->parentItem() && i->parentItem()->inherits("QQuickRectangle") ? i->parentItem() : i;
                for (QQuickItem* child : i->childItems())
                    find(child);
            };
            find(back);
            checkLabel(tileLabel, item);
            checkLabel(in(in(o.view, "grpZoom"), QString("itemSelection%1").arg(item)), item);
        }
        closeList(o);
    }

    // Zoomed, the large capture stays inside the pop-up; at its normal size too.
    void zoomStaysInsideThePopUp()
    {
        const Opened o = openList();
        QVERIFY(o.view);
        const QRectF popUp(0, 0, o.view->width(), o.view->height());
        QQuickItem* zoom = in(o.view, "grpZoom");
        const auto where = [&] { return QString("%1 %2").arg(rectIn(o.view, zoom).right()).arg(rectIn(o.view, zoom).bottom()); };
        QVERIFY2(popUp.contains(rectIn(o.view, zoom)), qPrintable(where()));
        click(in(o.view, "activeClick"));
        QVERIFY(waitFor([&] { return ViewHelper::scaleOf(zoom).x() == 1.5; }, 2000));
        QCOMPARE(QPointF(zoom->x(), zoom->y()), QPointF(460, 195));
        QVERIFY2(popUp.contains(rectIn(o.view, zoom)), qPrintable(where()));
        closeList(o);
    }

    // A picture of another aspect than the board's keeps it: letterboxed at the top of the
    // tile and of the large capture, on the board colour.
    void picturesKeepTheirAspect()
    {
        QImage wide(320, 180, QImage::Format_RGB32);
        wide.fill(QColor(0xff, 0xd0, 0x00));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(wide.save(&buffer, "PNG"));
        QVERIFY(m_rec.video.server->script(QJsonObject{{"path", "/contents/sample02/WBLib/board1.png"},
                                                       {"body", QString::fromLatin1(png.toBase64())},
                                                       {"bodyEncoding", "base64"},
                                                       {"contentType", "image/png"},
                                                       {"times", 1}}));
        LessonViewController* c = openLesson();
        QVERIFY(c);
        AnalysisLstViewController* list = open(c);
        QVERIFY(list);
        QCOMPARE(list->grpAnalysis(1)->picture().size(), QSize(320, 180));
        QQuickItem* view = listView(c);
        QQuickItem* back = pictureArea(view, 1);
        QVERIFY(back);
        const QRgb board = QColor(list->boardColor()).rgb();
        // Most points of a row across the capture have the colour (the sample's strokes
        // cross the picture here and there).
        const auto row = [](QQuickItem* area, qreal y, QRgb want) {
            const QImage shot = area->window()->grabWindow();
            int hits = 0;
            for (int i = 1; i <= 9; ++i)
                hits += near(shot.pixel(area->mapToScene(QPointF(area->width() * i / 10, y)).toPoint()), want);
            return hits >= 7;
        };
        // The tile: 120 x 67.5 of picture at the top, the board colour under it.
        QVERIFY(waitFor([&] { return row(back, 30, 0xffd000); }, 2000));
        QVERIFY(row(back, 64, 0xffd000));
        QVERIFY2(row(back, 72, board) && row(back, 86, board), hex(pixel(back, 60, 80)));
        // The large capture of that tile: 300 x 168.75 of picture at the top.
        click(in(view, "capClicker1"));
        QQuickItem* large = in(view, "activeCap");
        QVERIFY(waitFor([&] { return row(large, 60, 0xffd000); }, 2000));
        QVERIFY(row(large, 166, 0xffd000));
        QVERIFY2(row(large, 172, board) && row(large, 220, board), hex(pixel(large, 150, 215)));
        click(in(view, "cancel"));
        QVERIFY(waitFor([c] { return c->analysisController() == nullptr; }, 10000));
    }

    void playSeeksToTheTappedMinute()
    {
        LessonViewController* c = openLesson();
        QVERIFY(c);
        AnalysisLstViewController* list = open(c);
        QVERIFY(list);
        QQuickItem* view = listView(c);
        // At the start: the marker on the first tile, the strip unscrolled.
        QCOMPARE(in(view, "imgNowPlaying")->x(), 50.0);
        QCOMPARE(in(view, "analysisScroller")->property("contentX").toReal(), 0.0);
        click(in(view, "capClicker3"));
        QCOMPARE(list->SelectTime(), 2);
        click(in(view, "play"));
        // The lesson's start (2 s) plus two minutes.
        QVERIFY(waitFor([c] { return c->analysisController() == nullptr && c->playback()->seekFlg(); }, 10000));
        QVERIFY(settled(c));
        QVERIFY2(c->videoPosition() > 115 && c->videoPosition() < 135, qPrintable(QString::number(c->videoPosition())));
        QVERIFY(waitFor([&] { return !listView(c); }, 2000));

        // Play without a tapped tile resumes, as cancel does.
        list = open(c);
        QVERIFY(list);
        const double paused = c->videoPosition();
        click(in(listView(c), "play"));
        QVERIFY(waitFor([c] { return c->playback()->streamPlayFlg(); }, 10000));
        QVERIFY(c->videoPosition() >= paused - 1 && c->videoPosition() < paused + 30);
    }
};

QTEST_MAIN(tst_ChapterList)
#include "tst_ChapterList.moc"
