#include "platform/media/FlvDecoder.h"
#include "platform/media/FlvEncoder.h"
#include "platform/media/MediaSources.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace platform;

// Outside bytes reach the decoder straight from the media server: random and mutated
// tag bodies for every codec must neither crash it nor give broken output, and good
// input must decode again afterwards.
class tst_FlvDecoderFuzz : public QObject
{
    Q_OBJECT

private slots:
    void randomAndMutatedTags_data();
    void randomAndMutatedTags();
};

void tst_FlvDecoderFuzz::randomAndMutatedTags_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("Spark") << 9 << QByteArray::fromHex("12");
    QTest::newRow("VP6") << 9 << QByteArray::fromHex("1400");
    QTest::newRow("AVC sequence header") << 9 << QByteArray::fromHex("1700000000");
    QTest::newRow("AVC units") << 9 << QByteArray::fromHex("1701000000");
    QTest::newRow("any video") << 9 << QByteArray();
    QTest::newRow("MP3") << 8 << QByteArray::fromHex("2f");
    QTest::newRow("Nellymoser") << 8 << QByteArray::fromHex("6e");
    QTest::newRow("A-law") << 8 << QByteArray::fromHex("72");
    QTest::newRow("Speex") << 8 << QByteArray::fromHex("b2");
    QTest::newRow("AAC header") << 8 << QByteArray::fromHex("af00");
    QTest::newRow("AAC frame") << 8 << QByteArray::fromHex("af01");
    QTest::newRow("any audio") << 8 << QByteArray();
}

void tst_FlvDecoderFuzz::randomAndMutatedTags()
{
    QFETCH(int, type);
    QFETCH(QByteArray, prefix);
    QRandomGenerator random(0x5eed + type * 131 + prefix.size());
    FlvEncoder encoder;
    QVERIFY(encoder.openVideo(120, 90, 8, 8, 80));
    QVERIFY(encoder.openAudio());
    const QByteArray spark = encoder.encodeVideo(SyntheticVideoSource::pattern({120, 90}, 0));
    FlvDecoder decoder;
    int broken = 0;
    auto frames = [&](VideoFrame&& f) { broken += f.image.isNull() || f.image.width() > 8192; };
    auto audio = [&](AudioChunk&& c) { broken += c.pcm.isEmpty() || c.channels < 1 || c.channels > 2; };
    for (int i = 0; i < 1500; ++i) {
        QByteArray body = prefix;
        if (i % 3 == 0 && type == 9 && prefix == QByteArray::fromHex("12")) {
            // A real key frame with a few bytes changed.
            body = spark;
            for (int k = 0; k < 4; ++k)
                body[1 + random.bounded(int(body.size() - 1))] = char(random.bounded(256));
        } else {
            const int n = int(random.bounded(i % 10 == 0 ? 2000 : 64));
            for (int k = 0; k < n; ++k)
                body.append(char(random.bounded(256)));
        }
        if (type == 9)
            decoder.decodeVideo(i * 40, body, frames);
        else
            decoder.decodeAudio(i * 40, body, audio);
    }
    QCOMPARE(broken, 0);
    decoder.flush();
    int good = 0;
    decoder.decodeVideo(100000, spark, [&](VideoFrame&& f) { good += f.image.size() == QSize(120, 90); });
    decoder.decodeAudio(100000, encoder.encodeAudio(QByteArray(1600, '\0')), [&](AudioChunk&& c) {
        good += c.sampleRate == 8000;
    });
    QCOMPARE(good, 2);
}

QTEST_GUILESS_MAIN(tst_FlvDecoderFuzz)
#include "tst_FlvDecoderFuzz.moc"
