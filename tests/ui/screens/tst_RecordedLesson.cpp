// A recorded lesson on the lesson screen against the sample service and nginx-rtmp: the
// screen opens, seeks to the recorded start, replays the lecture log as the video plays,
// and seeks with the seek bar; boards after seeks back and forth equal those of the first
// replay to the same stretch of the log.

#include "ui/shell/ShellFixture.h"

#include "screens/BaseStreamHelper.h"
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

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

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

    void opensSeeksToTheStartAndFollowsTheVideo()
    {
        m_fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(LessonViewController::KIND, QVariantMap{{"playMode", "#od"}, {"classID", "od02"}}, {},
                                 platform::Transition::immediate());
        auto* c = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        QVERIFY(c);
        // The start seek to 120 ticks and its replay.
        QVERIFY(settled(c));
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
};

QTEST_MAIN(tst_RecordedLesson)
#include "tst_RecordedLesson.moc"
