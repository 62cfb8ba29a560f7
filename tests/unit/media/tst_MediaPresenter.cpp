/*
 * Checks how queued pictures and sound reach the screen and the sink, and when. The timing tests
 * read small step scripts: a step queues media, moves a ManualClock, or ticks, pauses or flushes
 * the MediaPresenter, and the presented timestamps are compared at the end. The drawing tests put
 * a VideoSurface or VideoPlane in a real window and read pixels from a grab. The others create
 * both items from QML and check the limits of MediaQueue on its own.
 */
#include "platform/media/AudioSink.h"
#include "platform/media/MediaPresenter.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "platform/time/ManualClock.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>

using namespace platform;

class tst_MediaPresenter : public QObject
{
    Q_OBJECT

private slots:
    void framesFollowTheClock_data();
    void framesFollowTheClock();
    void soundLeadsThePicture_data();
    void soundLeadsThePicture();
    void surfaceDrawsMirroredAndClears();
    void planeDrawsInsideItsViewPort();
    void itemsAreAvailableToQml();
    void queueKeepsToItsByteBudget_data();
    void queueKeepsToItsByteBudget();
};

// Steps: "f<pts>" queue a frame, "+<ms>" advance the clock and present, "t" present,
// "p" pause, "r" resume, "g" flush to a new generation, "n" present without a clock.
void tst_MediaPresenter::framesFollowTheClock_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("shown");
    // Traced: the first tick shows 0 and ties it to the clock; 39 ms later 40 is not yet due, and
    // 1 ms more makes it due.
    QTest::newRow("each frame at its timestamp")
        << QStringList{"f0", "f40", "f80", "t", "+39", "+1", "+39", "+1"} << QList<qint64>{0, 40, 80};
    // After +130 the frames 40, 80 and 120 are all due, so 120 is shown and the other two are
    // skipped; 160 follows at 160 ms.
    QTest::newRow("late frames give way to the newest due")
        << QStringList{"f0", "f40", "f80", "f120", "f160", "t", "+130", "+30"} << QList<qint64>{0, 120, 160};
    // The 500 ms spent paused do not count: after resuming, frame 40 still takes the full 39 + 1
    // ms.
    QTest::newRow("the clock stands still while paused")
        << QStringList{"f0", "f40", "f80", "t", "p", "+500", "r", "t", "+39", "+1"} << QList<qint64>{0, 40, 80};
    QTest::newRow("a flush drops the old generation and restarts the clock")
        << QStringList{"f0", "f40", "f80", "t", "g", "f5000", "f5040", "+10", "+39", "+1"}
        << QList<qint64>{0, 5000, 5040};
    // Frame 4000 was queued before the flush and belongs to the old generation. Frame 5000 appears
    // although the presenter is still paused, and 5040 stays back, as the clock does not run.
    QTest::newRow("a flush while paused shows the new generation's first frame only")
        << QStringList{"f0", "t", "p", "f4000", "g", "f5000", "f5040", "+100", "+100"} << QList<qint64>{0, 5000};
    QTest::newRow("the old generation still queued after a flush is dropped")
        << QStringList{"f0", "t", "g", "f40", "+100"} << QList<qint64>{0, 40};
    // A frame a minute ahead does not wait a minute: the clock moves to its timestamp, and 60040
    // follows within the next steps.
    QTest::newRow("a jump in the timestamps moves the clock")
        << QStringList{"f0", "f60000", "f60040", "t", "+40", "+40"} << QList<qint64>{0, 60000, 60040};
    QTest::newRow("a stream that restarts from zero")
        << QStringList{"f9000", "f0", "f40", "t", "+40", "+40"} << QList<qint64>{9000, 0, 40};
    // A single tick shows the three frames in order, and none is skipped as late.
    QTest::newRow("without a clock every frame at once")
        << QStringList{"n", "f0", "f40", "f80", "t"} << QList<qint64>{0, 40, 80};
    QTest::newRow("nothing before the first step") << QStringList{"f0", "f40"} << QList<qint64>{};
}

void tst_MediaPresenter::framesFollowTheClock()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, shown);
    // The presenter is not handed this clock, yet its timing follows it, so the clock is made
    // first.
    ManualClock clock;
    MediaQueue<VideoFrame> frames(64);
    MediaQueue<AudioChunk> audio(8);
    QList<QImage> images;
    MediaPresenter presenter(&frames, &audio, [&](const VideoPicture& picture) { images << picture.image(); });
    QList<qint64> presented;
    // The signal is one of three records of a shown frame. The draw callback filling images and
    // the framesPresented counter must agree with it.
    connect(&presenter, &MediaPresenter::framePresented, this, [&](qint64 pts) { presented << pts; });
    quint64 generation = 0;
    for (const QString& step : steps) {
        if (step.startsWith('f')) {
            VideoFrame f;
            f.ptsMs = step.mid(1).toLongLong();
            f.picture = VideoPicture(QImage(4, 4, QImage::Format_RGB32));
            // A frame is stamped with the generation current when it is queued, so those queued
            // before a "g" step count as old after it.
            f.generation = generation;
            QVERIFY(frames.tryPush(std::move(f)));
        } else if (step.startsWith('+')) {
            clock.setNow(clock.nowMs() + step.mid(1).toLongLong());
            presenter.tick();
        } else if (step == "t") {
            presenter.tick();
        } else if (step == "p") {
            presenter.setPaused(true);
        } else if (step == "r") {
            presenter.setPaused(false);
        } else if (step == "g") {
            // The number goes up before the call, so the presenter and the frames queued next
            // share the new generation.
            presenter.flush(++generation);
        } else if (step == "n") {
            presenter.setRealTime(false);
        }
    }
    QCOMPARE(presented, shown);
    QCOMPARE(images.size(), shown.size());
    QCOMPARE(presenter.framesPresented(), quint64(shown.size()));
    if (!shown.isEmpty())
        QCOMPARE(presenter.lastPtsMs(), shown.last());
}

// Steps as above, and "a<pts>:<ms>" queue that much sound (1000 samples a second, mono).
// played: milliseconds of sound the sink (300 ms of buffer) was given, silence included.
void tst_MediaPresenter::soundLeadsThePicture_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("shown");
    QTest::addColumn<int>("played");
    // The first frame is 300, but the sound starts at 0, so the picture waits 300 ms. At 340 ms
    // the sink has been given the 340 played plus its full 300 ms buffer: 640.
    QTest::newRow("frames wait for the sound's clock, not the first frame")
        << QStringList{"a0:1000", "f300", "f340", "t", "+290", "+10", "+40"} << QList<qint64>{300, 340} << 640;
    // 100 ms of sound, 200 of silence and 100 of sound make 400.
    QTest::newRow("a gap in the sound is filled with silence")
        << QStringList{"a0:100", "a300:100", "f350", "t", "+100", "+240", "+10"} << QList<qint64>{350} << 400;
    // The second chunk covers 100 to 300, and its first half was already given, so 200 + 100 =
    // 300.
    QTest::newRow("sound for a time already given is cut off")
        << QStringList{"a0:200", "a100:200", "t"} << QList<qint64>{} << 300;
    // The sink takes 300 ms at the first tick and refills as it plays, until the whole 1200 ms are
    // through.
    QTest::newRow("a full sink holds the sound back, nothing is dropped")
        << QStringList{"a0:400", "a400:400", "a800:400", "t", "+250", "+250", "+250", "+250", "+250"}
        << QList<qint64>{} << 1200;
    // Only the 100 ms outside the pause are played; with the 300 ms buffered ahead that makes 400.
    QTest::newRow("the sound's clock stands still while paused")
        << QStringList{"a0:1000", "f0", "f100", "t", "p", "+500", "r", "t", "+90", "+10"} << QList<qint64>{0, 100}
        << 400;
    // The jump from 100 to 5000 is not filled with silence, as the sink had run dry: 100 + 100 =
    // 200.
    QTest::newRow("a sink that ran dry starts again at the next sound")
        << QStringList{"a0:100", "t", "+1000", "a5000:100", "f5050", "t", "+40", "+10"} << QList<qint64>{5050} << 200;
    // Before the flush the sink was given 300 + 100 ms; the other 600 are dropped, and the new 100
    // make 500.
    QTest::newRow("a flush drops the sound not yet played")
        << QStringList{"a0:1000", "t", "+100", "g", "a9000:100", "f9000", "t"} << QList<qint64>{9000} << 500;
}

void tst_MediaPresenter::soundLeadsThePicture()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, shown);
    QFETCH(int, played);
    ManualClock clock;
    qint64 bytesPlayed = 0;
    // The factory is in place just while the presenter is constructed, so the sink has to be made
    // there. Clearing it afterwards keeps a lambda that refers to the local bytesPlayed from
    // outliving this function.
    setAudioSinkFactory([&] {
        auto sink = std::make_unique<PacedAudioSink>(300);
        sink->setObserver([&](double, const char*, qint64 bytes, int, int) { bytesPlayed += bytes; });
        return sink;
    });
    MediaQueue<VideoFrame> frames(64);
    MediaQueue<AudioChunk> audio(64);
    MediaPresenter presenter(&frames, &audio, [](const VideoPicture&) {});
    setAudioSinkFactory({});
    QList<qint64> presented;
    connect(&presenter, &MediaPresenter::framePresented, this, [&](qint64 pts) { presented << pts; });
    quint64 generation = 0;
    for (const QString& step : steps) {
        if (step.startsWith('a')) {
            const QStringList parts = step.mid(1).split(':');
            AudioChunk a;
            a.ptsMs = parts[0].toLongLong();
            a.sampleRate = 1000;
            a.channels = 1;
            // At 1000 samples a second, 1 ms is one 16-bit sample, so two bytes. The fill is not
            // zero, which sets it apart from silence.
            a.pcm = QByteArray(parts[1].toInt() * 2, '\x10');
            a.generation = generation;
            QVERIFY(audio.tryPush(std::move(a)));
        } else if (step.startsWith('f')) {
            VideoFrame f;
            f.ptsMs = step.mid(1).toLongLong();
            f.picture = VideoPicture(QImage(4, 4, QImage::Format_RGB32));
            f.generation = generation;
            QVERIFY(frames.tryPush(std::move(f)));
        } else if (step.startsWith('+')) {
            clock.setNow(clock.nowMs() + step.mid(1).toLongLong());
            presenter.tick();
        } else if (step == "t") {
            presenter.tick();
        } else if (step == "p") {
            presenter.setPaused(true);
        } else if (step == "r") {
            presenter.setPaused(false);
        } else if (step == "g") {
            presenter.flush(++generation);
        }
    }
    QCOMPARE(presented, shown);
    // Halving the bytes gives samples, which equal milliseconds at this rate.
    QCOMPARE(bytesPlayed / 2, qint64(played));
}

namespace {

// Left half red, right half blue.
QImage halves()
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// Allows each channel to be off by less than 40, so slight colour changes from scaling or
// rendering do not fail the test.
bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40 && std::abs(qBlue(a) - b.blue()) < 40;
}

} // namespace

void tst_MediaPresenter::surfaceDrawsMirroredAndClears()
{
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(200, 100);
    window.show();
    auto* surface = new VideoSurface(window.contentItem());
    surface->setPosition({100, 0});
    surface->setSize({100, 100});
    QVERIFY(!surface->hasFrame());
    surface->present(halves());
    QVERIFY(surface->hasFrame());
    QCOMPARE(surface->frameSize(), QSize(8, 4));
    // The surface covers x 100 to 199, so 110 and 190 lie well inside its two halves and 50 lies
    // outside it. Staying away from the middle avoids pixels blended between red and blue.
    QImage grab = window.grabWindow();
    QVERIFY(near(grab.pixel(110, 50), Qt::red));
    QVERIFY(near(grab.pixel(190, 50), Qt::blue));
    QVERIFY(near(grab.pixel(50, 50), Qt::black));

    surface->setMirrored(true);
    grab = window.grabWindow();
    QVERIFY(near(grab.pixel(110, 50), Qt::blue));
    QVERIFY(near(grab.pixel(190, 50), Qt::red));

    // Stretched to its size when moved and resized.
    surface->setPosition({0, 0});
    // Mirroring is still on, so blue stays on the left after the move, with the same frame and no
    // new present().
    surface->setSize({200, 100});
    grab = window.grabWindow();
    QVERIFY(near(grab.pixel(10, 50), Qt::blue));
    QVERIFY(near(grab.pixel(190, 50), Qt::red));

    surface->clear();
    QVERIFY(!surface->hasFrame());
    grab = window.grabWindow();
    QVERIFY(near(grab.pixel(10, 50), Qt::black));
    QVERIFY(near(grab.pixel(190, 50), Qt::black));
}

void tst_MediaPresenter::planeDrawsInsideItsViewPort()
{
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(200, 100);
    window.show();
    auto* plane = new VideoPlane(window.contentItem());
    plane->setSize({200, 100});
    plane->present(halves());
    // No view port yet: nothing on screen.
    QVERIFY(!plane->showing());
    QVERIFY(near(window.grabWindow().pixel(100, 50), Qt::black));
    // The picture was presented before there was a view port and has to appear now without another
    // present(). It is fitted into the view port, not the whole 200x100 item.
    plane->setViewPort({100, 0, 100, 100});
    QVERIFY(plane->showing());
    QImage grab = window.grabWindow();
    QVERIFY(near(grab.pixel(50, 50), Qt::black));
    QVERIFY(near(grab.pixel(110, 50), Qt::red));
    QVERIFY(near(grab.pixel(190, 50), Qt::blue));
    plane->setViewPort({0, 0, 0, 0});
    QVERIFY(!plane->showing());
    QVERIFY(near(window.grabWindow().pixel(110, 50), Qt::black));
    // An inverted rectangle counts as none.
    plane->setViewPort({100, 0, -50, 100});
    // The negative width is not turned around into a rectangle from 50 to 100; the stored view
    // port is the empty one.
    QCOMPARE(plane->viewPort(), QRectF());
}

void tst_MediaPresenter::itemsAreAvailableToQml()
{
    // Registering twice must do no harm, as the QML below still has to load.
    registerMediaTypes();
    registerMediaTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Sorvanti.Media 1.0\n"
                      "Item { VideoSurface { objectName: \"surface\"; mirrored: true; width: 120; height: 90 }\n"
                      "       VideoPlane { objectName: \"plane\"; viewPort: Qt.rect(1, 2, 30, 40) } }",
                      QUrl());
    // Declared after the engine, so the created objects are destroyed before it.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* surface = root->findChild<VideoSurface*>("surface");
    QVERIFY(surface);
    QVERIFY(surface->mirrored());
    QCOMPARE(surface->size(), QSizeF(120, 90));
    auto* plane = root->findChild<VideoPlane*>("plane");
    QVERIFY(plane);
    QCOMPARE(plane->viewPort(), QRectF(1, 2, 30, 40));
}

void tst_MediaPresenter::queueKeepsToItsByteBudget_data()
{
    // Steps: "+<n>" try to queue n bytes (then "y" or "n": taken or not), "-" take the
    // head, "f" flush. The queue holds at most 4 items and 100 bytes.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qint64>("weight");
    // The fifth item is refused by the count, although 96 of the 100 bytes are free.
    QTest::newRow("count limit with light items") << QStringList{"+1y", "+1y", "+1y", "+1y", "+1n"} << qint64(4);
    QTest::newRow("byte limit before the count") << QStringList{"+60y", "+40y", "+1n"} << qint64(100);
    // Taking the head frees its 60 bytes and leaves 40, so another 60 fit exactly and one more
    // byte does not.
    QTest::newRow("taking frees the bytes") << QStringList{"+60y", "+40y", "-", "+60y", "+1n"} << qint64(100);
    QTest::newRow("one item over the budget never fits") << QStringList{"+101n", "+100y"} << qint64(100);
    // After the flush the weight starts from zero; the last push would make 110 and is refused,
    // leaving 90.
    QTest::newRow("flush forgets the bytes") << QStringList{"+90y", "f", "+90y", "+20n"} << qint64(90);
}

void tst_MediaPresenter::queueKeepsToItsByteBudget()
{
    QFETCH(QStringList, steps);
    QFETCH(qint64, weight);
    MediaQueue<QByteArray> queue(4, 100, [](const QByteArray& b) { return qint64(b.size()); });
    for (const QString& step : steps) {
        if (step == "-") {
            QVERIFY(queue.tryPop().has_value());
        } else if (step == "f") {
            queue.flush();
        } else {
            // Cuts off the leading "+" and the trailing letter: "+60y" gives 60.
            const int n = step.mid(1, step.size() - 2).toInt();
            QCOMPARE(queue.tryPush(QByteArray(n, 'x')), step.endsWith('y'));
        }
    }
    // Refused items must leave no trace in the weight.
    QCOMPARE(queue.weight(), weight);
    // A blocking push of an item that can never fit gives up at once instead of waiting.
    QVERIFY(!queue.push(QByteArray(101, 'x')));
}

// Needs the full GUI application, as the drawing tests open windows.
QTEST_MAIN(tst_MediaPresenter)
#include "tst_MediaPresenter.moc"
