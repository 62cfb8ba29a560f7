// A recorded lesson on the lesson screen against the sample service and nginx-rtmp, its video
// by RTMP and by HLS: the screen opens, seeks to the recorded start, replays the lecture log
// as the video plays, and seeks with the seek bar; boards after seeks back and forth equal
// those of the first replay to the same stretch of the log, and chat and the four-choice
// question equal what the log holds up to the position.

#include "ui/shell/ShellFixture.h"

#include "screens/BaseStreamHelper.h"
#include "screens/chat/ChatListModel.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/OnDemandPlayback.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/LessonViewInfo.h"
#include "platform/store/LocalStore.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "support/RecordedVideo.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

// Takes the questionnaire page that the lesson end opens.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class tst_RecordedLesson : public QObject
{
    Q_OBJECT

    ShellFixture m_fx;
    RecordedVideo m_video;
    QTemporaryDir m_stores;

    // Real time for the sockets and decoders, the manual clock kept in step for the timers.
    bool waitFor(const std::function<bool()>& done, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(10);
            m_fx.clock->advance(10);
        }
        return true;
    }
    QImage board(LessonViewController* c, const QString& id) const
    {
        const DrawLayer* layer = BoardItem::layerOf(c->control(id));
        const QImage image = layer ? layer->image() : QImage();
        return image.isNull() && layer ? layer->blankImage() : image;
    }
    bool blank(LessonViewController* c, const QString& id) const
    {
        const DrawLayer* layer = BoardItem::layerOf(c->control(id));
        return layer && board(c, id) == layer->blankImage();
    }
    // Presses and releases the seek bar where it stands for value, as a finger would.
    void seekTo(LessonViewController* c, double value)
    {
        auto* bar = qobject_cast<QQuickItem*>(c->control("slVideo"));
        const double from = bar->property("from").toDouble();
        const double to = bar->property("to").toDouble();
        const double handle = bar->property("implicitHandleWidth").toDouble();
        const double x = handle / 2 + (value - from) / (to - from) * (bar->width() - handle);
        const QPoint at = bar->mapToScene(QPointF(x, bar->height() / 2)).toPoint();
        QTest::mousePress(bar->window(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(bar->window(), Qt::LeftButton, {}, at);
        QVERIFY(waitFor([c] { return c->playback()->seekFlg(); }, 10000));
    }
    // Waits until the seek's replay has run and the video plays on.
    bool settled(LessonViewController* c)
    {
        return waitFor([c] {
            return !c->playback()->seekFlg() && c->playback()->streamPlayFlg()
                && c->playback()->pair() == OnDemandPlayback::Pair::Normal;
        });
    }

    // Opens the recorded lesson classId from the menu and waits for its start seek.
    LessonViewController* open(const QString& classId)
    {
        m_fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(LessonViewController::KIND, QVariantMap{{"playMode", "#od"}, {"classID", classId}}, {},
                                 platform::Transition::immediate());
        auto* c = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        return c && settled(c) ? c : nullptr;
    }
    // The ticks of the log's lines that show in the chat list: responses and private
    // responses, but neither the keep-alive nor the lecturer's start and end markers.
    static QList<qint64> chatTicks()
    {
        QFile log(qEnvironmentVariable("SORVANTI_SOURCE_DIR")
                  + "/tools/devserver/data/contents/sample02/LecLog/LecLog.kvf");
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<qint64> ticks;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(u'\n')) {
            if (!line.contains("respons, #data") || line.contains("\"-alive-\"") || line.contains("#name:\"koushi\""))
                continue;
            const int at = int(line.indexOf("#ticks:")) + 7;
            ticks.append(line.mid(at, line.indexOf(u',', at) - at).toLongLong());
        }
        return ticks;
    }
    static int linesUpTo(const QList<qint64>& ticks, double position)
    {
        const double tick = 120 + position * 60;
        return int(std::count_if(ticks.begin(), ticks.end(), [tick](qint64 t) { return t <= tick; }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_video.start("sample02", "od02"), qPrintable(m_video.error));
        Const::loadSettings({"--service-root=" + m_video.server->url()});
    }
    void init()
    {
        m_fx.setUp();
        LessonViewController::registerView();
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        platform::LocalStore::setFolder(m_stores.filePath("stores"));
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
    }
    void cleanup() { m_fx.tearDown(); }

    void opensSeeksToTheStartAndFollowsTheVideo_data()
    {
        QTest::addColumn<QString>("classId");
        QTest::newRow("rtmp") << "od02";
        QTest::newRow("hls") << "od03";
    }
    void opensSeeksToTheStartAndFollowsTheVideo()
    {
        QFETCH(QString, classId);
        // The start seek to 120 ticks and its replay.
        auto* c = open(classId);
        QVERIFY(c);
        QCOMPARE(c->lessonInfo()->StartTime(), qint64(120));
        auto* bar = c->control("slVideo");
        QCOMPARE(bar->property("from").toDouble(), 120.0);
        QVERIFY(bar->property("to").toDouble() > 12 * 60 * 60);
        QVERIFY(c->lessonInfo()->StartRealTime() >= 1);
        QVERIFY(!ViewHelper::waitView());
        // Board 1's first stroke is logged at 630 ticks: none before, drawn as the video
        // passes it.
        QVERIFY(c->videoPosition() < 10);
        const int before = c->replay().befDrawCnt();
        QVERIFY(before > 0 && before < c->replay().size());
        // While playing, a stroke is drawn at the lecturer's pace and then merged into the
        // board's picture.
        const auto inked = [&] { return !blank(c, "activeDraw1") || !blank(c, "imgDrawArea1"); };
        QVERIFY(!inked());
        QVERIFY(waitFor([c] { return c->videoPosition() > 11.5; }));
        m_fx.clock->advance(50);
        QVERIFY(c->replay().befDrawCnt() > before);
        QVERIFY(waitFor(inked, 5000));

        // The seek bar's panel, which a tap on the video shows.
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        // Strokes fall every 600 ticks (10 s) from 630: positions 5 s after one are far from
        // the next, whatever key frame a seek lands on.
        seekTo(c, 120 + 6 * 60 * 60 + 5 * 60);
        QVERIFY(settled(c));
        const double far = c->videoPosition();
        QVERIFY2(far > 355 && far < 375, qPrintable(QString::number(far)));
        const int farIndex = c->replay().befDrawCnt();
        c->scHelper()->boardInk(); // the seek's strokes drawn
        const QImage farBoard = board(c, "activeDraw" + QString::number(c->lessonInfo()->ActiveWbNo()));

        seekTo(c, 120 + 2 * 60 * 60 + 5 * 60);
        QVERIFY(settled(c));
        QVERIFY(c->videoPosition() < 140);
        QVERIFY(c->replay().befDrawCnt() < farIndex);

        seekTo(c, 120 + 6 * 60 * 60 + 5 * 60);
        QVERIFY(settled(c));
        QCOMPARE(c->replay().befDrawCnt(), farIndex);
        c->scHelper()->boardInk();
        QCOMPARE(board(c, "activeDraw" + QString::number(c->lessonInfo()->ActiveWbNo())), farBoard);
        QVERIFY(c->replay().keptMoments() > 0);
    }

    // Seeks back and forth over the question (shown from 14400 to 18000 ticks) and the chat
    // lines around it: after each, the chat list holds as many lines as the log up to the
    // position, and the question shows only inside its stretch.
    void chatAndQuestionFollowSeeks()
    {
        const QList<qint64> ticks = chatTicks();
        QVERIFY(ticks.size() > 20);
        auto* c = open("od02");
        QVERIFY(c);
        QCOMPARE(c->chatList()->count(), 0);
        auto* question = qobject_cast<QQuickItem*>(c->control("areaSelection"));
        QVERIFY(question);
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        struct Step {
            double position;
            bool asked;
        };
        // Forward past the question, back into it, back before it, forward into it, forward
        // past its end, back into it; every position far from the question's edges.
        const Step steps[] = {{600, false}, {270, true}, {150, false}, {270, true}, {330, false}, {255, true}};
        for (const Step& step : steps) {
            const QByteArray where = QByteArray::number(step.position);
            seekTo(c, 120 + step.position * 60);
            QVERIFY2(settled(c), where);
            const double before = c->videoPosition();
            const int rows = c->chatList()->count();
            const bool shown = question->isVisible();
            const double after = c->videoPosition();
            QVERIFY2(std::abs(before - step.position) < 15, qPrintable(where + " at " + QByteArray::number(before)));
            QVERIFY2(rows >= linesUpTo(ticks, before) && rows <= linesUpTo(ticks, after),
                     qPrintable(where + ": " + QByteArray::number(rows) + " rows at " + QByteArray::number(before)));
            QVERIFY2(shown == step.asked, where);
        }
    }

    // The lecturer's start marker checks the session: a seek back replays it, and with it
    // the check, once.
    void startMarkerRunsAgainOnASeekBack()
    {
        SystemParams::setSessionUrl(m_video.server->url("app/status"));
        const auto checks = [this] { return int(m_video.server->requestsTo("/app/status").size()); };
        auto* c = open("od02");
        QVERIFY(c);
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        seekTo(c, 120 + 300 * 60);
        QVERIFY(settled(c));
        waitFor([] { return false; }, 500);
        const int before = checks();
        seekTo(c, 120 + 30 * 60);
        QVERIFY(settled(c));
        QVERIFY(waitFor([&] { return checks() > before; }, 5000));
        waitFor([] { return false; }, 1000);
        QCOMPARE(checks(), before + 1);
        QCOMPARE(ViewHelper::nowController(), c);
    }

    // Played past the lecturer's end marker the lesson ends, once: back to the menu, the
    // questionnaire opened a single time.
    void endMarkerEndsTheLessonOnce()
    {
        Browser browser;
        QDesktopServices::setUrlHandler("http", &browser, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("http"); });
        auto* c = open("od02");
        QVERIFY(c);
        QVERIFY(!c->lessonInfo()->AnHTML().isEmpty());
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        // The marker is logged at 43320 ticks, 720 s into the video.
        seekTo(c, 120 + 712 * 60);
        QVERIFY(settled(c));
        QVERIFY(!c->exitPending());
        QVERIFY(waitFor([c] { return c->exitPending(); }, 30000));
        QVERIFY(c->videoPosition() > 715);
        m_fx.clock->advance(Const::SHOW_ANCURL_DELAY);
        flushDeletes();
        platform::Navigator& nav = m_fx.window->navigator();
        QCOMPARE(nav.topKind(), u"Menu"_qs);
        QCOMPARE(nav.depth(), 2);
        waitFor([] { return false; }, 3000);
        m_fx.clock->advance(Const::SHOW_ANCURL_DELAY * 2);
        flushDeletes();
        QCOMPARE(nav.topKind(), u"Menu"_qs);
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(browser.opened.size(), 1);
    }
};

QTEST_MAIN(tst_RecordedLesson)
#include "tst_RecordedLesson.moc"
