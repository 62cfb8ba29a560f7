// The student video tiles of a live lesson on nginx-rtmp, with the synthetic camera and
// microphone and the virtual clock run in step with real time: the own camera and voice
// participations published 1.5 s after the connection (read back by ffprobe), another
// participant's tile playing a stream published by ffmpeg, the tiles' arrangement for each
// count in both layout states, zoom sequences, a close before the publish, a failed
// connection shown on the tile, and the removal of the screen during a participation.

#include "screens/join/LessonParticipation.h"
#include "screens/tiles/DeliveryStreamHelper.h"
#include "screens/tiles/StudentLiveController.h"

#include "engine/ICommandChannel.h"
#include "engine/ILessonScreen.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/media/VideoSurface.h"
#include "platform/time/ManualClock.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/Const.h"
#include "shell/views/ViewHelper.h"
#include "support/NginxRtmp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QtTest>

namespace {

// Records what the dispatcher writes: the slot, then the text.
class JoinChannel : public ICommandChannel
{
public:
    // The log belongs to the fixture. It outlives the channel because cleanup releases the command
    // helper, while m_sent stays a member.
    explicit JoinChannel(QStringList* log) : m_log(log) {}
    bool initMode() const override { return false; }
    void cmdSend(const QString& text) override { m_log->append(m_slot + " " + text); }
    // Stores the slot for the texts that follow. After sendRecipients("@Join0"), cmdSend("x")
    // appends "@Join0 x" to the log.
    void sendRecipients(const QString& slot) override { m_slot = slot; }
    void reConnect() override {}
    void disConnected() override {}
    QStringList getStudents() override { return {}; }
    QStringList getStudentsWithoutUpdate() const override { return {}; }
    void setStudents() override {}
    void setIsShowSelection(bool) override {}

private:
    QStringList* m_log;
    QString m_slot;
};

// The command helper needs a screen, but here it finds no controls on it. The tiles and areas are
// looked up through the participation host's control function instead.
class Screen : public ILessonScreen
{
protected:
    QObject* findControl(const QString&) const override { return nullptr; }
};

// Returns the first stream of the given type, or an empty object if there is none. The voice test
// relies on the empty object to show that no video was published.
QJsonObject streamOf(const QJsonObject& probed, const QString& type)
{
    for (const QJsonValue& s : probed.value("streams").toArray()) {
        if (s.toObject().value("codec_type").toString() == type)
            return s.toObject();
    }
    return {};
}

} // namespace

class tst_StudentTiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<NginxRtmp> m_nginx;
    // Drives the delays under test. It is created before the window and the participation and
    // released after them, so that neither lives without its clock.
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::AppWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
    // Borrowed pointers by object name. The items belong to the tree under m_root, so the table is
    // cleared when that tree is destroyed.
    QHash<QString, QObject*> m_controls;
    std::unique_ptr<LessonViewInfo> m_info;
    Screen m_screen;
    std::unique_ptr<StudentCommandHelper> m_sc;
    QStringList m_sent;
    // The layout state that the host reports. It is read at each call, so a test can change it in
    // the middle, and init puts it back.
    QString m_state = "state16_9";
    std::unique_ptr<LessonParticipation> m_road;
    // Tiles in slot order, not deleted by the fixture itself. The pointers are stale after cleanup
    // until makeScreen clears and refills the list.
    QList<StudentLiveController*> m_tiles;

    // Waits for cond while the virtual clock follows real time.
    bool pump(const std::function<bool()>& cond, int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        qint64 last = 0;
        while (!cond()) {
            // A timeout is reported by the return value and not as a test failure, so a caller can
            // also use pump as a plain wait.
            if (t.elapsed() > timeoutMs)
                return false;
            QTest::qWait(5);
            // The condition is checked again before the clock moves. If the connection comes up
            // during qWait, pump returns with none of the publish delay used, and the test can
            // then step through that delay to the millisecond.
            if (cond())
                return true;
            const qint64 now = t.elapsed();
            // Advances by the real time since the last pass and not by a fixed 5 ms, because qWait
            // can take longer. With last at 12 and now at 18, the clock moves by 6.
            m_clock->advance(now - last);
            last = now;
        }
        return true;
    }

    QJsonObject probe(const QString& url, int seconds)
    {
        QProcess p;
        // "%+3" makes ffprobe read the first three seconds and stop, which a live stream would not
        // do by itself.
        p.start("ffprobe", {"-v", "error", "-of", "json", "-show_streams", "-show_frames", "-read_intervals",
                            QStringLiteral("%+%1").arg(seconds), url});
        // Waiting through pump keeps the event loop and the virtual clock running. The publisher
        // lives in this same process, so a blocking wait would stop the very stream that ffprobe
        // is reading.
        if (!pump([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
            // After a minute the process is killed and reaped, and the empty object makes the
            // caller's comparisons fail.
            p.kill();
            p.waitForFinished();
            return {};
        }
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    QVariant prop(StudentLiveController* tile, const char* id, const char* name) const
    {
        return platform::Controls::get(tile->control(QString::fromLatin1(id)), name);
    }

    void makeScreen(const QString& fms)
    {
        m_root = std::make_unique<QQuickItem>();
        // setParentItem sets the visual parent alone, so the root stays owned by m_root and is not
        // deleted by the stage.
        m_root->setParentItem(m_window->stage());
        m_root->setSize({1280, 700});
        auto add = [&](const QString& name, QQuickItem* parent, QRectF r) {
            // The constructor makes parent both the visual and the owning parent, so destroying
            // m_root deletes these items too.
            auto* item = new QQuickItem(parent);
            item->setObjectName(name);
            item->setPosition(r.topLeft());
            item->setSize(r.size());
            m_controls.insert(name, item);
            return item;
        };
        // The column fills the right edge of the 1280 x 700 root: 1140 + 140 = 1280 and 50 + 650 =
        // 700. The tile positions expected in arrangementAndZoom are measured inside it.
        QQuickItem* column = add("areaReady", m_root.get(), {1140, 50, 140, 650});
        add("grpReadyScrollLeft", column, {0, 0, 140, 20});
        add("grpReadyScrollRight", column, {0, 630, 140, 20});
        add("areaReadyScroller", column, {0, 0, 140, 650});
        add("areaActive", m_root.get(), {320, 50, 800, 600});
        // Hidden and without size, which is also the state that the tests expect again after a
        // zoom-out.
        QQuickItem* zoom = add("studentCameraContainer", m_root.get(), {320, 50, 0, 0});
        zoom->setVisible(false);
        m_tiles.clear();
        for (int i = 0; i < 2; ++i) {
            auto* c = new StudentLiveController;
            m_window->loadView(QUrl("qrc:/qt/qml/Sorvanti/Screens/StudentLive.qml"), c, column,
                               i == 0 ? "studentLive" : "studentLive2");
            m_tiles << c;
        }
        m_info = std::make_unique<LessonViewInfo>("live01", "#live", "pc");
        m_info->setFmSSUrl(fms);
        m_sc = std::make_unique<StudentCommandHelper>(
            &m_screen, "s001", "@Student", "", "live01", StudentCommandHelper::ReceiveCallback{},
            StudentCommandHelper::BoardCallback{}, StudentCommandHelper::AfterInitCallback{},
            ICommandChannel::Factory([this](const ICommandChannel::Params&) -> std::unique_ptr<ICommandChannel> {
                // Commands end up in m_sent instead of going to a server, so the tests can check
                // what was written and to which slot.
                return std::make_unique<JoinChannel>(&m_sent);
            }));
        LessonParticipation::Host host;
        // The id that makes a participation the student's own. The tests use "s001" for publishing
        // and ids such as "u2" for another participant's tile.
        host.ownId = [] { return QStringLiteral("s001"); };
        host.lessonInfo = [this] { return m_info.get(); };
        host.scHelper = [this] { return m_sc.get(); };
        host.control = [this](const QString& id) { return m_controls.value(id); };
        // The host's functions capture this and look up the current value when called, so a later
        // change of m_state is seen without building the screen again.
        host.layoutState = [this] { return m_state; };
        host.screen = [this] { return m_root.get(); };
        host.osType = [] { return Const::OS_TYPE_PC; };
        m_road = std::make_unique<LessonParticipation>(host);
        m_road->initStudentLives(2, m_tiles);
    }

    // Shortens each logged line to its slot and command name. The 10 is the length of "#command:
    // ", and the name runs to the next comma, so "@Join0 #command: #startstudentmovie, ..."
    // becomes "@Join0 #startstudentmovie".
    QStringList sentCommands() const
    {
        QStringList out;
        for (const QString& line : m_sent) {
            const qsizetype at = line.indexOf("#command: ");
            out << line.left(line.indexOf(' ')) + " " + line.mid(at + 10, line.indexOf(',', at) - at - 10);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        m_nginx = std::make_unique<NginxRtmp>();
        QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
        // Set once for all the tests, so that none of them needs a real camera or microphone.
        DeliveryStreamHelper::setSourceKind(platform::Publisher::Source::Synthetic);
    }
    void init()
    {
        m_sent.clear();
        // arrangementAndZoom leaves another state behind, so the starting state is set again for
        // each test.
        m_state = "state16_9";
        m_clock = std::make_unique<platform::ManualClock>();
        m_window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(m_window.get());
        m_window->show();
        // The mouse click and the frames shown on the tiles need a window that is really on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        makeScreen(m_nginx->rtmpUrl("live"));
    }
    void cleanup()
    {
        // The participation goes first, because its host functions hand out the command helper,
        // the root and the controls, which must still exist while it shuts down.
        m_road.reset();
        m_sc.reset();
        m_root.reset();
        m_controls.clear();
        ViewHelper::uninstall();
        m_window.reset();
        // Objects released with deleteLater are destroyed here, while the virtual clock still
        // exists, and do not linger into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_clock.reset();
    }

    void ownParticipationPublishesAfterTheConnection_data()
    {
        QTest::addColumn<int>("streamType");
        QTest::newRow("camera and microphone") << 0;
        QTest::newRow("voice") << 1;
    }
    void ownParticipationPublishesAfterTheConnection()
    {
        QFETCH(int, streamType);
        // Gives "live01-3" for the camera and "live01-4" for the voice, so a stream of one row
        // cannot be mistaken for that of the other.
        const QString name = QString("live01-%1").arg(3 + streamType);
        m_road->startJoinLecture_Movie(m_info->FmSSUrl(), name, "s001", streamType);
        QCOMPARE(m_road->joinMode(), 2);
        // The start command is written at once, before there is a connection or a publish.
        QCOMPARE(sentCommands(), QStringList{"@Join0 #startstudentmovie"});
        QVERIFY(m_sent[0].contains("#streamName: \"" + name + "\""));
        StudentLiveController* tile = m_tiles[0];
        // At this point the tile is already shown with its wait display. The stream type decides
        // between the camera picture and the sound-only group.
        QVERIFY(tile->view()->isVisible());
        QCOMPARE(prop(tile, "grpCameraWait", "visible").toBool(), true);
        QCOMPARE(prop(tile, "cameraContainer", "visible").toBool(), streamType == 0);
        QCOMPARE(prop(tile, "grpSoundOnly", "visible").toBool(), streamType == 1);
        QCOMPARE(prop(tile, "grpEnd", "visible").toBool(), true);
        QCOMPARE(prop(tile, "cameraBorder", "visible").toBool(), true);

        // The connection, then exactly 1.5 s of virtual time to the publish.
        QVERIFY(pump([&] { return tile->publisher() && tile->publisher()->publishPending(); }));
        // Stops one millisecond short of the delay, to show that the publish does not come early.
        // The single step below then has to trigger it.
        m_clock->advance(DeliveryStreamHelper::PUBLISH_DELAY - 1);
        QVERIFY(!tile->publisher()->isPublishing());
        QCOMPARE(prop(tile, "grpCameraWait", "visible").toBool(), true);
        m_clock->advance(1);
        QVERIFY(!tile->publisher()->publishPending());
        QCOMPARE(prop(tile, "grpCameraWait", "visible").toBool(), false);
        // The status text is the same for both stream types.
        QCOMPARE(prop(tile, "lblStatus", "text").toString(), QString("音声参加中"));
        QCOMPARE(prop(tile, "lblStudentID", "text").toString(), QString("s001"));
        // The server is asked with a short wait inside pump, so the publisher's events and the
        // clock go on between the tries.
        QVERIFY(pump([&] { return m_nginx->waitForPublishing(name, 1); }));

        const QJsonObject probed = probe(m_nginx->rtmpUrl("live") + "/" + name, 3);
        const QJsonObject audio = streamOf(probed, "audio");
        QCOMPARE(audio.value("codec_name").toString(), QString("pcm_alaw"));
        QCOMPARE(audio.value("sample_rate").toString(), QString("8000"));
        QCOMPARE(audio.value("channels").toInt(), 1);
        const QJsonObject video = streamOf(probed, "video");
        if (streamType == 1) {
            // Empty because streamOf found no stream of type "video".
            QVERIFY(video.isEmpty());
            QVERIFY(!tile->StudentVideo()->hasFrame()); // no local preview
        } else {
            QCOMPARE(video.value("codec_name").toString(), QString("flv1"));
            QCOMPARE(video.value("width").toInt(), 120);
            QCOMPARE(video.value("height").toInt(), 90);
            QList<double> times;
            // ffprobe lists audio and video frames together, so the video times are picked out
            // before the rate is computed.
            for (const QJsonValue& v : probed.value("frames").toArray()) {
                if (v.toObject().value("media_type").toString() == "video")
                    times << v.toObject().value("pts_time").toString().toDouble();
            }
            // Three seconds at about 8 frames a second give some 24 frames. The check also comes
            // before first() and last(), which need a list that is not empty.
            QVERIFY2(times.size() >= 8, qPrintable(QString::number(times.size())));
            // n frames span n - 1 intervals: 25 frames from 0 to 3 s give 24 / 3 = 8 frames a
            // second.
            const double fps = (times.size() - 1) / (times.last() - times.first());
            QVERIFY2(fps > 7 && fps < 9, qPrintable(QString::number(fps)));
            QVERIFY(tile->StudentVideo()->hasFrame()); // the local preview
        }
    }

    void closeBeforeThePublishPublishesNothing()
    {
        m_road->startJoinLecture_Movie(m_info->FmSSUrl(), "live01-9", "s001", 0);
        StudentLiveController* tile = m_tiles[0];
        QVERIFY(pump([&] { return tile->publisher() && tile->publisher()->publishPending(); }));
        // Uses 1000 ms of the 1.5 s delay, so the participation ends while the publish is still
        // waiting.
        m_clock->advance(1000);
        m_road->endJoinLecture("s001", 2, 1);
        QCOMPARE(m_road->joinMode(), 0);
        QVERIFY(!tile->view()->isVisible());
        QVERIFY(!tile->publisher());
        // Goes well past the remaining 500 ms, when a timer left behind would fire.
        m_clock->advance(5000);
        // The condition is never true, so this is a plain wait of 1.5 s. It gives a mistaken
        // publish the time to reach the server before the server is asked.
        pump([] { return false; }, 1500);
        QVERIFY(!m_nginx->waitForPublishing("live01-9", 1));
        QCOMPARE(sentCommands(), (QStringList{"@Join0 #startstudentmovie", "@Join1 #endstudentmovie"}));
    }

    void failedConnectionIsShownOnTheTile_data()
    {
        QTest::addColumn<QString>("url");
        // Port 1 on the loopback address stands for a server that refuses the connection, while
        // the second row has no address to try. Both have to end in the same message on the tile.
        QTest::newRow("nobody listens") << "rtmp://127.0.0.1:1/live";
        QTest::newRow("no publish address") << "";
    }
    void failedConnectionIsShownOnTheTile()
    {
        QFETCH(QString, url);
        m_info->setFmSSUrl(url);
        m_road->startJoinLecture_Movie(url, "live01-5", "s001", 0);
        StudentLiveController* tile = m_tiles[0];
        QVERIFY(pump([&] { return prop(tile, "lblStatus", "text").toString() == "ネットワークの接続に失敗しました。"; }));
        QCOMPARE(prop(tile, "grpCameraWait", "visible").toBool(), false);
        // The end button still ends the participation.
        QQuickItem* end = platform::Controls::item(tile->view(), "btnEnd");
        // Clicks the centre of the button. mapToScene turns the button's own coordinates into
        // those of the window, which mouseClick expects.
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, end->mapToScene({end->width() / 2, end->height() / 2}).toPoint());
        QVERIFY(tile->endAlert() && tile->endAlert()->isShown());
        // The end button first opens an alert, and the end command is checked after its OK.
        tile->endAlert()->okPressed();
        QCOMPARE(sentCommands(), (QStringList{"@Join0 #startstudentmovie", "@Join1 #endstudentmovie"}));
        QVERIFY2(m_sent[1].contains("#type: \"1\""), qPrintable(m_sent[1]));
        QCOMPARE(m_road->joinMode(), 0);
        QVERIFY(!tile->view()->isVisible());
    }

    void anotherParticipantsStreamPlays()
    {
        m_nginx->publishTestSource("live01-7");
        // The stream has to be on the server before the tile starts to play it.
        QVERIFY(m_nginx->waitForPublishing("live01-7"));
        // The id "u2" is not the own id, so the tile gets a player and no publisher, and its end
        // button stays hidden.
        m_road->startJoinLecture_Movie(m_nginx->rtmpUrl("live"), "live01-7", "u2", 0, 1);
        StudentLiveController* tile = m_tiles[0];
        QVERIFY(!tile->publisher());
        QVERIFY(tile->player());
        QCOMPARE(prop(tile, "grpEnd", "visible").toBool(), false);
        QVERIFY(tile->StudentVideo()->mirrored());
        QVERIFY(pump([&] { return tile->StudentVideo()->framesShown() >= 3; }, 30000));
        QCOMPARE(prop(tile, "lblStatus", "text").toString(), QString("音声参加中"));
        QCOMPARE(prop(tile, "lblStudentID", "text").toString(), QString("u2"));
        // Another's tile is not the student's participation and writes nothing.
        QCOMPARE(m_road->joinMode(), 0);
        QVERIFY(m_sent.isEmpty());
        // Keeps the ffmpeg publisher from running on into the tests that follow.
        m_nginx->stopPublishers();
    }

    void arrangementAndZoom()
    {
        auto tilePos = [](StudentLiveController* t) { return t->view()->position(); };
        auto left = qobject_cast<QQuickItem*>(m_controls.value("grpReadyScrollLeft"));
        auto scroller = qobject_cast<QQuickItem*>(m_controls.value("areaReadyScroller"));
        // Nothing listens at this address, and nothing has to: this test looks at the places and
        // sizes of the tiles and not at their pictures.
        m_road->startJoinLecture_Movie("rtmp://127.0.0.1:1/live", "a", "u2", 0);
        // Each held tile takes a step of 100 after a margin of 10. One tile puts the scroll item
        // at 110 and two put it at 210, with the tiles themselves at 10 and 110.
        QCOMPARE(left->y(), 110.0);
        QCOMPARE(tilePos(m_tiles[0]), QPointF(10, 10));
        m_road->startJoinLecture_Movie("rtmp://127.0.0.1:1/live", "b", "u3", 0);
        QCOMPARE(left->y(), 210.0);
        QCOMPARE(tilePos(m_tiles[1]), QPointF(10, 110));
        // No free slot: nothing changes.
        m_road->startJoinLecture_Movie("rtmp://127.0.0.1:1/live", "c", "u4", 0);
        // Both slots are taken, so the third participant is turned away and the count stays at 2.
        QCOMPARE(m_road->tiles().getJoinedStudentNum(), 2);
        QVERIFY(!m_road->tiles().isJoined("u4"));

        auto* zoom = qobject_cast<QQuickItem*>(m_controls.value("studentCameraContainer"));
        // The surfaces themselves move between tile and zoom area, so the pointers are kept here
        // to follow their parent and size.
        platform::VideoSurface* v2 = m_tiles[0]->StudentVideo();
        platform::VideoSurface* v3 = m_tiles[1]->StudentVideo();
        m_road->zoomStudentMovie(QString("u2"));
        QVERIFY(zoom->isVisible());
        // The zoom area takes the size of areaActive, 800 x 600.
        QCOMPARE(zoom->size(), QSizeF(800, 600));
        QCOMPARE(v2->parentItem(), zoom);
        QCOMPARE(v2->size(), QSizeF(800, 600));
        // While the video is away in the zoom area, the tile shows this image in its place.
        QCOMPARE(prop(m_tiles[0], "imgStudent", "visible").toBool(), true);
        // Zooming another puts the first back first.
        m_road->zoomStudentMovie(QString("u3"));
        QCOMPARE(v2->parentItem(), platform::Controls::item(m_tiles[0]->view(), "cameraContainer"));
        QCOMPARE(v2->size(), QSizeF(120, 90));
        QCOMPARE(prop(m_tiles[0], "imgStudent", "visible").toBool(), false);
        QCOMPARE(v3->parentItem(), zoom);
        // A zoom-out with any id undoes whatever zoom there is.
        m_road->zoomOutStudentMovie(QString("nobody"));
        QCOMPARE(v3->parentItem(), platform::Controls::item(m_tiles[1]->view(), "cameraContainer"));
        QVERIFY(!zoom->isVisible());
        QCOMPARE(zoom->size(), QSizeF(0, 0));
        // Leaving the zoomed participant puts the video back, then hides the tile.
        m_road->zoomStudentMovie(QString("u2"));
        QCOMPARE(m_road->leaveMovie("u2"), 1);
        QVERIFY(!zoom->isVisible());
        QVERIFY(!m_tiles[0]->view()->isVisible());
        QCOMPARE(m_road->zoomedStudent(), QString());
        // One held tile in slot 2 takes the first position; a change of state re-arranges.
        QCOMPARE(tilePos(m_tiles[1]), QPointF(10, 10));
        QCOMPARE(left->y(), 110.0);
        m_state = "state4_3";
        // The state is passed in together with the number of held tiles, which is 1 here because
        // u2 has left.
        m_road->rearrange(m_state, m_road->tiles().getJoinedStudentNum());
        QCOMPARE(left->y(), 0.0);
        QCOMPARE(scroller->width(), 450.0);
        // The tile now stands in the bottom right corner of the column: x is 140 - 120 = 20 and y
        // is 650 - 90 = 560.
        QCOMPARE(tilePos(m_tiles[1]), QPointF(140 - 0 - 120, 650 - 90));
        // The result is the number of participants still joined. An unknown id changes nothing and
        // gives 1, and when u3 leaves it becomes 0 and the scroller returns to its width of 140.
        QCOMPARE(m_road->leaveMovie("nobody"), 1);
        QCOMPARE(m_road->leaveMovie("u3"), 0);
        QCOMPARE(scroller->width(), 140.0);
        QVERIFY(m_sent.isEmpty());
    }

    void removalDuringACameraParticipationEndsEverythingAndWritesNothing()
    {
        m_road->startJoinLecture_Movie(m_info->FmSSUrl(), "live01-8", "s001", 0);
        m_road->startJoinLecture_Movie("rtmp://127.0.0.1:1/live", "x", "u2", 0);
        // Either state will do as a participation under way. If the publish is not reached within
        // 20 s, a connection with the publish still pending is accepted.
        QVERIFY(pump([&] { return m_tiles[0]->publisher() && m_tiles[0]->publisher()->isPublishing(); }, 20000)
                || pump([&] { return m_tiles[0]->publisher() && m_tiles[0]->publisher()->publishPending(); }));
        // A zoom is left open on purpose, so the removal has to undo it as well.
        m_road->zoomStudentMovie(QString("u2"));
        // Taken after the start command was written, so the last comparison counts just what the
        // removal adds.
        const qsizetype written = m_sent.size();
        m_road->removeAll();
        QVERIFY(!m_tiles[0]->publisher());
        QVERIFY(!m_tiles[1]->player());
        QVERIFY(!m_tiles[0]->view()->isVisible() && !m_tiles[1]->view()->isVisible());
        QVERIFY(!qobject_cast<QQuickItem*>(m_controls.value("studentCameraContainer"))->isVisible());
        // Runs the clock past the publish delay, so that a timer which survived the removal would
        // show itself.
        m_clock->advance(5000);
        QCOMPARE(m_sent.size(), written);
    }
};

QTEST_MAIN(tst_StudentTiles)
#include "tst_StudentTiles.moc"
