// A recorded lesson on the lesson screen against the sample service and nginx-rtmp, its video
// by RTMP and by HLS: the screen opens, seeks to the recorded start, replays the lecture log
// as the video plays, and seeks with the seek bar; boards after seeks back and forth equal
// those of the first replay to the same stretch of the log, and chat and the four-choice
// question equal what the log holds up to the position.

#include "ui/shell/ShellFixture.h"
#include "RecordedFixture.h"

#include "screens/BaseStreamHelper.h"
#include "screens/StreamHelper.h"
#include "platform/media/VideoPlane.h"
#include "screens/chat/ChatListModel.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/OnDemandPlayback.h"
#include "shell/views/MenuCalloutView.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/LessonViewInfo.h"

#include <QDesktopServices>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

class tst_RecordedLesson : public QObject
{
    Q_OBJECT

    RecordedFixture m_rec;
    ShellFixture& m_fx = m_rec.fx;

    bool waitFor(const std::function<bool()>& done, int ms = 30000) { return m_rec.waitFor(done, ms); }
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
    // Seeks with the seek bar and waits for the seek to start.
    void seekTo(LessonViewController* c, double value)
    {
        RecordedFixture::pressBar(qobject_cast<QQuickItem*>(c->control("slVideo")), value);
        QVERIFY(waitFor([c] { return c->playback()->seekFlg(); }, 10000));
    }
    bool settled(LessonViewController* c) { return m_rec.settled(c); }

    // The gear menu opened with a tap on its button; its entries' labels as drawn.
    QStringList gearLabels(LessonViewController* c)
    {
        if (!c->gearMenu())
            click(item(c->view(), "imgConfig"));
        if (!waitFor([c] { return c->gearMenu() && c->gearMenu()->isOpen(); }, 5000))
            return {};
        QStringList labels;
        for (int i = 0; i < c->gearMenu()->entries().size(); ++i) {
            if (QQuickItem* e = item(c->gearMenu()->view(), qPrintable("menuItem" + QString::number(i))))
                labels << e->property("text").toString();
        }
        return labels;
    }
    // The gear menu's entry of that label tapped; the list is scrolled to its end when the
    // entry lies below its sight.
    bool chooseGear(LessonViewController* c, const QString& label)
    {
        if (!gearLabels(c).contains(label)) {
            QQuickItem* list = item(c->gearMenu()->view(), "lstMenu");
            if (!list || !QMetaObject::invokeMethod(list, "positionViewAtEnd"))
                return false;
            if (!waitFor([&] { return gearLabels(c).contains(label); }, 3000))
                return false;
        }
        for (int i = 0; i < c->gearMenu()->entries().size(); ++i) {
            QQuickItem* e = item(c->gearMenu()->view(), qPrintable("menuItem" + QString::number(i)));
            if (e && e->property("text").toString() == label) {
                click(e);
                return waitFor([c] { return !c->gearMenu(); }, 5000);
            }
        }
        return false;
    }
    // The active board's strokes as drawn, the seek's strokes first put down.
    QImage activeBoard(LessonViewController* c)
    {
        c->scHelper()->boardInk();
        return board(c, "activeDraw" + QString::number(c->lessonInfo()->ActiveWbNo()));
    }

    // Opens the recorded lesson classId from the menu and waits for its start seek.
    LessonViewController* open(const QString& classId)
    {
        auto* c = m_rec.push<LessonViewController>(LessonViewController::KIND, classId);
        return c && settled(c) ? c : nullptr;
    }
    // A chat line of the log as the chat list shows it to the student "s001": sender and
    // text, a private line between others masked.
    struct LogLine {
        qint64 tick;
        QString name;
        QString msg;
    };
    // The log's lines that show in the chat list, in log order: responses and private
    // responses, but neither the keep-alive nor the lecturer's start and end markers.
    static QList<LogLine> chatLines()
    {
        QFile log(qEnvironmentVariable("SORVANTI_SOURCE_DIR")
                  + "/tools/devserver/data/contents/sample02/LecLog/LecLog.kvf");
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const auto field = [](const QString& line, const QString& key) {
            const QRegularExpression quoted("#" + key + ":\\s*\"([^\"]*)\"");
            return quoted.match(line).captured(1);
        };
        QList<LogLine> lines;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(u'\n')) {
            if (!line.contains("respons, #data") || line.contains("\"-alive-\"") || line.contains("#name:\"koushi\""))
                continue;
            const int at = int(line.indexOf("#ticks:")) + 7;
            LogLine entry{line.mid(at, line.indexOf(u',', at) - at).toLongLong(), field(line, "name"), field(line, "msg")};
            const QString to = field(line, "to");
            if (line.contains("#showprivstudentsrespons") && to != "s001" && entry.name != "s001")
                entry.msg = "・・・・・・";
            lines.append(entry);
        }
        return lines;
    }
    static int linesUpTo(const QList<LogLine>& lines, double position)
    {
        const double tick = 120 + position * 60;
        return int(std::count_if(lines.begin(), lines.end(), [tick](const LogLine& l) { return l.tick <= tick; }));
    }

private slots:
    void initTestCase() { QVERIFY2(m_rec.start(), qPrintable(m_rec.video.error)); }
    void init()
    {
        m_rec.setUp();
        LessonViewController::registerView();
    }
    void cleanup() { m_rec.tearDown(); }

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

    // A seek shows its place on the boards, in the chat list and in the question at once,
    // while the video still waits for its buffer (the server stalled); when the buffer
    // fills, the video plays on from there and nothing is drawn or listed a second time.
    void seekShowsItsPlaceBeforeTheVideo()
    {
        auto* c = open("od02");
        QVERIFY(c);
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        // 6:03.5 and 2:03.5, each 5 s after a stroke and 5 s before the next: first the
        // far place as a seek shows it with its video, then the near one.
        const double far = 120 + 363.5 * 60;
        seekTo(c, far);
        QVERIFY(settled(c));
        const int farIndex = c->replay().befDrawCnt();
        const int wb = c->lessonInfo()->ActiveWbNo();
        const QString active = "activeDraw" + QString::number(wb);
        const QImage farBoard = activeBoard(c);
        const int farRows = c->chatList()->count();
        seekTo(c, 120 + 123.5 * 60);
        QVERIFY(settled(c));
        QVERIFY(activeBoard(c) != farBoard);
        QVERIFY(c->chatList()->count() < farRows);

        QVERIFY(m_rec.video.nginx->hold(true));
        auto release = qScopeGuard([this] { m_rec.video.nginx->hold(false); });
        RecordedFixture::pressBar(qobject_cast<QQuickItem*>(c->control("slVideo")), far);
        QVERIFY(waitFor([c] { return c->playback()->seekFlg(); }, 10000));
        QVERIFY(waitFor([&] { return c->scHelper()->checkAllDraw() && board(c, active) == farBoard; }, 5000));
        QCOMPARE(c->lessonInfo()->ActiveWbNo(), wb);
        QCOMPARE(c->replay().befDrawCnt(), farIndex);
        QCOMPARE(c->chatList()->count(), farRows);
        // The buffer has not filled: the seek still waits for its video.
        QVERIFY(c->playback()->seekFlg());

        // From here on nothing of the boards or the chat list changes.
        std::vector<std::unique_ptr<QSignalSpy>> drawn;
        for (int n = 1; n <= 8; ++n) {
            for (const char* id : {"activeDraw", "readyDraw", "imgDrawArea", "imgReadyDrawArea"}) {
                DrawLayer* layer = BoardItem::layerOf(c->control(id + QString::number(n)));
                QVERIFY(layer);
                drawn.push_back(std::make_unique<QSignalSpy>(layer, &DrawLayer::changed));
            }
        }
        QSignalSpy inserted(c->chatList(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(c->chatList(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(c->chatList(), &QAbstractItemModel::modelReset);
        release.dismiss();
        QVERIFY(m_rec.video.nginx->hold(false));
        QVERIFY(settled(c));
        const quint64 frames = c->liveVideo()->framesShown();
        QVERIFY(waitFor([&] { return c->liveVideo()->framesShown() > frames + 5; }, 10000));
        QVERIFY2(std::abs(c->videoPosition() - 363.5) < 6, qPrintable(QString::number(c->videoPosition())));
        for (const auto& spy : drawn)
            QCOMPARE(spy->count(), 0);
        QCOMPARE(inserted.count() + removed.count() + reset.count(), 0);
        QCOMPARE(c->chatList()->count(), farRows);
        QCOMPARE(c->replay().befDrawCnt(), farIndex);
        QCOMPARE(activeBoard(c), farBoard);
    }

    // The gear menu's reload in the middle of the lesson: the video comes back where it
    // was, the boards and the chat stay at that place, and a later seek replays the log to
    // its own place again.
    void reloadKeepsThePlace_data()
    {
        QTest::addColumn<QString>("classId");
        QTest::newRow("rtmp") << "od02";
        QTest::newRow("hls") << "od03";
    }
    void reloadKeepsThePlace()
    {
        QFETCH(QString, classId);
        const QList<LogLine> lines = chatLines();
        auto* c = open(classId);
        QVERIFY(c);
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        const double start = double(c->lessonInfo()->StartRealTime());
        // 2:05 first, for the seek after the reload; then 5:01, 5 s after a stroke.
        seekTo(c, (start + 125) * 60);
        QVERIFY(settled(c));
        const int earlyIndex = c->replay().befDrawCnt();
        const QImage earlyBoard = activeBoard(c);
        seekTo(c, (start + 301) * 60);
        QVERIFY(settled(c));
        const int lateIndex = c->replay().befDrawCnt();
        QVERIFY(lateIndex > earlyIndex);
        const QImage lateBoard = activeBoard(c);
        const int lateRows = c->chatList()->count();
        QVERIFY(lateRows > 0);

        const double at = c->videoPosition();
        QVERIFY(chooseGear(c, u"ページを更新する"_qs));
        QVERIFY(ViewHelper::waitView());
        // The reloaded video has sought back to where it was and plays on.
        QVERIFY(waitFor([c] {
            return c->playback()->pair() == OnDemandPlayback::Pair::Normal && !c->playback()->seekFlg()
                && c->playback()->streamPlayFlg() && !ViewHelper::waitView();
        }));
        const double back = c->videoPosition();
        QVERIFY2(back > at - 1 && back < at + 3, qPrintable(QString("%1 after %2").arg(back).arg(at)));
        QCOMPARE(c->chatList()->count(), lateRows);
        QVERIFY(c->chatList()->count() >= linesUpTo(lines, at));
        QCOMPARE(activeBoard(c), lateBoard);
        QVERIFY(c->replay().befDrawCnt() >= lateIndex);

        // A seek after the reload replays to its place: the boards of 2:05.
        seekTo(c, (start + 125) * 60);
        QVERIFY(settled(c));
        QCOMPARE(c->replay().befDrawCnt(), earlyIndex);
        QCOMPARE(activeBoard(c), earlyBoard);
        QCOMPARE(c->chatList()->count(), linesUpTo(lines, c->videoPosition()));
    }

    // The lesson screen's seek bar: a track of half its height, the white thumb of 20 px,
    // and while the thumb is held a data tip with the time of its place.
    void seekBarHasTheThumbAndTheDataTip()
    {
        auto* c = open("od02");
        QVERIFY(c);
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        auto* bar = qobject_cast<QQuickItem*>(c->control("slVideo"));
        QVERIFY(bar && bar->isVisible());
        auto* thumb = bar->property("handle").value<QQuickItem*>();
        auto* track = bar->property("background").value<QQuickItem*>();
        QVERIFY(thumb && track);
        QCOMPARE(thumb->width(), 20.0);
        QCOMPARE(thumb->property("color").value<QColor>(), QColor("#ffffff"));
        QCOMPARE(track->height(), bar->property("availableHeight").toDouble() / 2);
        auto* tip = bar->findChild<QObject*>("slVideoTip");
        QVERIFY(tip);
        QVERIFY(!tip->property("visible").toBool());

        // Held at 3:20 into the lesson: the tip says so.
        const double start = double(c->lessonInfo()->StartRealTime());
        const double value = (start + 200) * 60;
        const double from = bar->property("from").toDouble();
        const double to = bar->property("to").toDouble();
        const double x = bar->property("leftPadding").toDouble() + thumb->width() / 2
                         + (value - from) / (to - from) * (bar->property("availableWidth").toDouble() - thumb->width());
        const QPoint at = bar->mapToScene(QPointF(x, bar->height() / 2)).toPoint();
        QTest::mousePress(bar->window(), Qt::LeftButton, {}, at);
        QVERIFY(waitFor([tip] { return tip->property("visible").toBool(); }, 5000));
        const QString text = tip->property("text").toString();
        QVERIFY2(text == u"03:20"_qs || text == u"03:19"_qs || text == u"03:21"_qs, qPrintable(text));
        QCOMPARE(text, c->myDataTipFunc(bar->property("value").toDouble()));
        QTest::mouseRelease(bar->window(), Qt::LeftButton, {}, at);
        QVERIFY(waitFor([tip] { return !tip->property("visible").toBool(); }, 5000));
        QVERIFY(waitFor([c] { return c->playback()->seekFlg(); }, 10000));
        QVERIFY(settled(c));
    }

    // An HLS lesson's video follows the layout state the gear menu switches to, and back:
    // its plane's view port is the normal rectangle of each state, under the header.
    void hlsVideoFollowsTheLayoutState()
    {
        auto* c = open("od03");
        QVERIFY(c);
        auto* plane = qobject_cast<platform::VideoPlane*>(c->control("videoPlane"));
        QVERIFY(plane && qobject_cast<StreamHelper*>(c->stHelper()));
        const auto wrapper = [c] {
            auto* w = qobject_cast<QQuickItem*>(c->control("grpVideoWrapper"));
            return w->mapRectToScene(QRectF(0, 0, w->width(), w->height()));
        };
        const QString first = c->currentState();
        const QRectF before = c->rectNormal;
        QCOMPARE(plane->viewPort(), before);
        QCOMPARE(plane->viewPort(), wrapper());
        QVERIFY(chooseGear(c, u"画面表示を切り替える"_qs));
        QVERIFY(c->currentState() != first);
        QVERIFY(c->rectNormal.size() != before.size());
        QVERIFY(waitFor([&] { return plane->viewPort() == c->rectNormal; }, 5000));
        QCOMPARE(plane->viewPort(), wrapper());
        QVERIFY(chooseGear(c, u"画面表示を切り替える"_qs));
        QCOMPARE(c->currentState(), first);
        QCOMPARE(c->rectNormal, before);
        QVERIFY(waitFor([&] { return plane->viewPort() == before; }, 5000));
        QCOMPARE(plane->viewPort(), wrapper());
    }

    // The gear menu offers to stop the video while it plays and to play it while it is
    // paused, however it was paused: by the pause button or by the menu itself.
    void gearMenuFollowsThePlayer()
    {
        const QString stop = u"動画を停止する"_qs;
        const QString play = u"動画を再生する"_qs;
        auto* c = open("od02");
        QVERIFY(c);
        QStringList labels = gearLabels(c);
        QVERIFY2(labels.contains(stop) && !labels.contains(play), qPrintable(labels.join(u',')));
        click(item(c->view(), "imgConfig"));
        QVERIFY(waitFor([c] { return !c->gearMenu(); }, 5000));

        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        click(item(c->view(), "grpMoviePlay"));
        QVERIFY(waitFor([c] { return !c->playback()->streamPlayFlg(); }, 10000));
        labels = gearLabels(c);
        QVERIFY2(labels.contains(play) && !labels.contains(stop), qPrintable(labels.join(u',')));
        QVERIFY(chooseGear(c, play));
        QVERIFY(waitFor([c] { return c->playback()->streamPlayFlg(); }, 10000));
        const double playing = c->videoPosition();
        QVERIFY(waitFor([c, playing] { return c->videoPosition() > playing + 0.5; }, 10000));
        labels = gearLabels(c);
        QVERIFY2(labels.contains(stop) && !labels.contains(play), qPrintable(labels.join(u',')));
        QVERIFY(chooseGear(c, stop));
        QVERIFY(waitFor([c] { return !c->playback()->streamPlayFlg(); }, 10000));
        QVERIFY(gearLabels(c).contains(play));
    }

    // Seeks back and forth over the question (shown from 14400 to 18000 ticks) and the chat
    // lines around it: after each, the chat list holds the log's lines up to the position,
    // newest first, each with its sender and text, and the question shows only inside its
    // stretch.
    void chatAndQuestionFollowSeeks()
    {
        const QList<LogLine> lines = chatLines();
        QVERIFY(lines.size() > 20);
        // The sample's private lines are between others: masked here.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const LogLine& l) { return l.msg == "・・・・・・"; }));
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
            QVERIFY2(rows >= linesUpTo(lines, before) && rows <= linesUpTo(lines, after),
                     qPrintable(where + ": " + QByteArray::number(rows) + " rows at " + QByteArray::number(before)));
            // Newest first: row r holds the log's line rows - 1 - r.
            for (int r = 0; r < rows; ++r) {
                const QVariantMap row = c->chatList()->line(r);
                const LogLine& want = lines[rows - 1 - r];
                const QByteArray at = where + " row " + QByteArray::number(r) + ": ";
                QVERIFY2(row.value("name").toString() == want.name,
                         qPrintable(at + row.value("name").toString() + " for " + want.name));
                QVERIFY2(row.value("msg").toString() == want.msg,
                         qPrintable(at + row.value("msg").toString() + " for " + want.msg));
            }
            QVERIFY2(shown == step.asked, where);
        }
    }

    // The lecturer's start marker checks the session: a seek back replays it, and with it
    // the check, once.
    void startMarkerRunsAgainOnASeekBack()
    {
        SystemParams::setSessionUrl(m_rec.video.server->url("app/status"));
        const auto checks = [this] { return int(m_rec.video.server->requestsTo("/app/status").size()); };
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

    // A signed-in student whom the lesson's roster does not name: the alert over the screen,
    // no video, and its OK goes back to the menu.
    void noStudentRecordAlertsAndGoesBack()
    {
        RecordedFixture::signIn("student09");
        auto* c = m_rec.push<LessonViewController>(LessonViewController::KIND, "od02");
        QVERIFY(c);
        // The wait veil goes before the alert shows: the alert is the only pop-up.
        QQuickItem* alert = m_rec.soleAlert();
        QVERIFY(alert);
        QCOMPARE(ctl(alert, "lblMsg")->property("text").toString(), QString("この授業に対する受講情報が存在しません"));
        QCOMPARE(ctl(alert, "lblTitle")->property("text").toString(), QString("エラー"));
        QVERIFY(!ViewHelper::waitView());
        m_rec.pass(1000);
        QVERIFY(!c->stHelper());
        platform::Navigator& nav = m_fx.window->navigator();
        QCOMPARE(nav.topKind(), LessonViewController::KIND);
        click(item(alert, "btnOK"));
        flushDeletes();
        QVERIFY(waitFor([&] { return nav.topKind() == u"Menu"_qs; }, 5000));
        QCOMPARE(nav.depth(), 2);
        QVERIFY(m_fx.window->popUps().isEmpty());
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
