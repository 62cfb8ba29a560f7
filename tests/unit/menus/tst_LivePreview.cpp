#include "menus/LivePreview.h"
#include "menus/MenuFileText.h"
#include "menus/MenuViewInfo.h"

#include <QTest>

#include <utility>

namespace {

// Records the preview's effects; a subscription answers with the plane's availability, at
// once or, as the platform does, later (`answer`), and only while it is still subscribed.
class RecordingPreviewHost : public ILivePreviewHost
{
public:
    LivePreview* preview = nullptr;
    bool available = true;
    bool deferred = false;
    bool pending = false;
    QStringList events;
    QList<QRect> mask;
    QRect viewPort;

    void setMask(const QList<QRect>& rects) override
    {
        mask = rects;
        events << "mask";
    }
    void removeMask() override { events << "unmask"; }
    void closePlayer() override { events << "close"; }
    void emptyViewPort() override { events << "emptyPort"; }
    void clearSurface() override { events << "clearSurface"; }
    void subscribeVideoPlane() override
    {
        events << "subscribe";
        if (deferred)
            pending = true;
        else
            preview->videoPlaneState(available);
    }
    void unsubscribeVideoPlane() override
    {
        events << "unsubscribe";
        pending = false;
    }
    void answer()
    {
        if (std::exchange(pending, false))
            preview->videoPlaneState(available);
    }
    void startHls(const QString& url, const QRect& port) override
    {
        viewPort = port;
        events << "hls " + url;
    }
    void startRtmp(const QString& server, const QString& stream) override
    {
        events << "rtmp " + server + " " + stream;
    }
};

MenuViewInfo header(const QString& lines)
{
    MenuViewInfo model(QStringLiteral("Android"));
    MenuFileText::readHeader(lines, model);
    return model;
}

const QString HLS = QStringLiteral("#andoridStreamingType:#HLS\r#HLSURL:\"http://h/p.m3u8\"\r");
const QString RTMP = QStringLiteral("#andoridStreamingType:#RTMP\r#FLVSURL:\"rtmp://h/live\"\r#FLVURL:\"cam\"\r");

} // namespace

class tst_LivePreview : public QObject
{
    Q_OBJECT

private slots:
    void outcomeByHeader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("HLS, plane available") << HLS << true << QStringList{"mask", "subscribe", "hls http://h/p.m3u8"};
        QTest::newRow("HLS, no plane: masked, no player") << HLS << false << QStringList{"mask", "subscribe"};
        QTest::newRow("HLS without URL") << "#andoridStreamingType:#HLS\r" << true << QStringList();
        QTest::newRow("RTMP, both values") << RTMP << false << QStringList{"subscribe", "rtmp rtmp://h/live cam"};
        QTest::newRow("RTMP without stream name")
            << "#andoridStreamingType:#RTMP\r#FLVSURL:\"rtmp://h/live\"\r" << true << QStringList();
        QTest::newRow("no type given is RTMP") << "#FLVSURL:\"rtmp://h/live\"\r#FLVURL:\"cam\"\r" << true
                                               << QStringList{"subscribe", "rtmp rtmp://h/live cam"};
        QTest::newRow("other type") << "#andoridStreamingType:#FLV\r#HLSURL:\"u\"\r#FLVSURL:\"s\"\r#FLVURL:\"n\"\r"
                                    << true << QStringList();
        QTest::newRow("quoted type") << "#andoridStreamingType:\"#HLS\"\r#HLSURL:\"u\"\r" << true << QStringList();
        QTest::newRow("type of another system") << "#iOSStreamingType:#HLS\r#HLSURL:\"u\"\r" << true
                                                << QStringList();
    }
    void outcomeByHeader()
    {
        QFETCH(QString, text);
        RecordingPreviewHost host;
        QFETCH(bool, available);
        host.available = available;
        LivePreview preview(host);
        host.preview = &preview;
        preview.configure(header(text), true);
        QTEST(host.events, "events");
        if (host.events.contains("mask"))
            QCOMPARE(host.mask, LivePreview::maskRects());
        if (!host.viewPort.isNull())
            QCOMPARE(host.viewPort, QRect(0, 50, 640, 360));
    }

    // The mask leaves the 16:9 preview rectangle at the top left of the main area free.
    void maskAroundThePreview()
    {
        const QList<QRect> rects = LivePreview::maskRects();
        QCOMPARE(rects, (QList<QRect>{QRect(0, 0, 1280, 0), QRect(0, 0, 0, 360), QRect(0, 360, 1280, 340),
                                      QRect(640, 0, 640, 360)}));
        QCOMPARE(LivePreview::MOVIE_WIDTH * 9, LivePreview::MOVIE_HEIGHT * 16);
        QVERIFY(LivePreview::viewPort().bottom() < 700);
    }

    void laterReadsStopWhatTheyNoLongerConfigure_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("events"); // of the second read
        QTest::newRow("HLS, then no URL") << HLS << true << "#andoridStreamingType:#HLS\r"
                                          << QStringList{"close", "emptyPort", "unmask"};
        QTest::newRow("HLS without plane, then RTMP: the mask goes")
            << HLS << false << RTMP << QStringList{"unmask", "subscribe", "rtmp rtmp://h/live cam"};
        QTest::newRow("HLS, then RTMP") << HLS << true << RTMP
                                        << QStringList{"close", "emptyPort", "unmask", "subscribe",
                                                       "rtmp rtmp://h/live cam"};
        QTest::newRow("RTMP, then no stream") << RTMP << true << "#FLVSURL:\"rtmp://h/live\"\r"
                                              << QStringList{"close", "clearSurface"};
        QTest::newRow("HLS again restarts it")
            << HLS << true << HLS << QStringList{"subscribe", "close", "hls http://h/p.m3u8"};
        QTest::newRow("RTMP again replaces the surface")
            << RTMP << true << RTMP << QStringList{"subscribe", "close", "clearSurface", "rtmp rtmp://h/live cam"};
    }
    void laterReadsStopWhatTheyNoLongerConfigure()
    {
        QFETCH(QString, first);
        QFETCH(bool, available);
        QFETCH(QString, second);
        RecordingPreviewHost host;
        host.available = available;
        LivePreview preview(host);
        host.preview = &preview;
        // One model across reads, as on the screen: stream types stay once given.
        MenuViewInfo model(QStringLiteral("Android"));
        MenuFileText::readHeader(first, model);
        preview.configure(model, true);
        host.events.clear();
        MenuFileText::readHeader(second, model);
        preview.configure(model, true);
        QTEST(host.events, "events");
    }

    void offStageConfiguresWithoutStarting()
    {
        RecordingPreviewHost host;
        LivePreview preview(host);
        host.preview = &preview;
        preview.configure(header(HLS), false);
        QCOMPARE(host.events, QStringList{"mask"});
        QVERIFY(!preview.playerRunning());
    }

    void deactivationAndRemoval()
    {
        RecordingPreviewHost host;
        LivePreview preview(host);
        host.preview = &preview;
        preview.configure(header(HLS), true);
        host.events.clear();
        preview.deactivate();
        QCOMPARE(host.events, (QStringList{"unsubscribe", "close"}));
        host.events.clear();
        preview.deactivate();
        QCOMPARE(host.events, QStringList());
        // The next activation's full read starts it again; removal ends it all.
        preview.configure(header(HLS), true);
        host.events.clear();
        preview.remove();
        QCOMPARE(host.events, (QStringList{"unsubscribe", "emptyPort", "close"}));
    }

    // The plane answers a subscription later; a deactivation in between leaves the preview
    // stopped, and the next activation's read starts it again.
    void answerAfterTheDeactivationStartsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::newRow("HLS") << HLS << "hls http://h/p.m3u8";
        QTest::newRow("RTMP") << RTMP << "rtmp rtmp://h/live cam";
    }
    void answerAfterTheDeactivationStartsNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        RecordingPreviewHost host;
        host.deferred = true;
        LivePreview preview(host);
        host.preview = &preview;
        preview.configure(header(text), true);
        host.answer();
        QVERIFY(host.events.contains(start));
        // A later read subscribes again; the student leaves before the plane answers.
        preview.configure(header(text), true);
        preview.deactivate();
        host.events.clear();
        host.answer();
        QCOMPARE(host.events, QStringList());
        QVERIFY(!preview.playerRunning());
        preview.configure(header(text), true);
        host.answer();
        QVERIFY(host.events.contains(start));
    }
};

QTEST_GUILESS_MAIN(tst_LivePreview)
#include "tst_LivePreview.moc"
