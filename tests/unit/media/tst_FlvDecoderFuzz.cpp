/*
 * Feeds damaged tag bodies to a FlvDecoder and counts the results that are broken. One test puts
 * random bytes behind a codec prefix; the other has ffmpeg make real streams, which flvTags splits
 * into tags, and damages those. In both, a single decoder lives through the whole row, so state
 * left by bad input carries over to the next tag. The decoder is then flushed and given intact
 * input, which has to decode. Fixed seeds make the random bytes repeatable.
 */
#include "platform/media/FlvDecoder.h"
#include "platform/media/FlvEncoder.h"
#include "platform/media/MediaSources.h"

#include <QProcess>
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
    void mutatedRealStreams_data();
    void mutatedRealStreams();
};

namespace {

// One FLV tag: type is 8 for audio or 9 for video, and body is the payload without the 11-byte tag
// header.
struct Tag
{
    int type = 0;
    QByteArray body;
};

// The audio and video tags of a one-second FLV that ffmpeg makes from its test sources.
QList<Tag> flvTags(const QStringList& codecArgs)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                                       "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                                       "sine=frequency=440:duration=1"}
                               + codecArgs + QStringList{"-f", "flv", "-"});
    // A missing ffmpeg, a run over 30 seconds or an encoder it lacks ends in an empty list, which
    // the caller's size check turns into a test failure.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray flv = ffmpeg.readAllStandardOutput();
    QList<Tag> tags;
    const auto* p = reinterpret_cast<const uchar*>(flv.constData());
    qsizetype at = 9 + 4; // file header, first previous-tag size
    while (at + 11 <= flv.size()) {
        const int type = p[at];
        // The payload size is a 24-bit big-endian number: bytes 00 01 2c mean 300, so a first tag
        // at 13 is followed by the next at 13 + 11 + 300 + 4 = 328.
        const qsizetype size = qsizetype(p[at + 1]) << 16 | qsizetype(p[at + 2]) << 8 | p[at + 3];
        // A tag that runs past the end of the output stops the walk, so mid() is not left to
        // return a shortened body.
        if (at + 11 + size > flv.size())
            break;
        // Other tag types, such as script data, are stepped over.
        if (type == 8 || type == 9)
            tags << Tag{type, flv.mid(at + 11, size)};
        at += 11 + size + 4;
    }
    return tags;
}

} // namespace

void tst_FlvDecoderFuzz::randomAndMutatedTags_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("prefix");
    // The prefix pins the codec, and for AVC and AAC the packet kind too, so the random bytes get
    // past the first header checks. The two rows without a prefix leave even the first byte to
    // chance.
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
    // The seed depends on type and prefix length, so rows that agree in both, such as the two AVC
    // ones, draw the same random numbers behind different prefixes.
    QRandomGenerator random(0x5eed + type * 131 + prefix.size());
    FlvEncoder encoder;
    QVERIFY(encoder.openVideo(120, 90, 8, 8, 80));
    QVERIFY(encoder.openAudio());
    const QByteArray spark = encoder.encodeVideo(SyntheticVideoSource::pattern({120, 90}, 0));
    FlvDecoder decoder;
    int broken = 0;
    // Odd content is fine; a null picture or one wider than 8192 is not.
    auto frames = [&](VideoFrame&& f) { broken += f.picture.isNull() || f.picture.size().width() > 8192; };
    auto audio = [&](AudioChunk&& c) { broken += c.pcm.isEmpty() || c.channels < 1 || c.channels > 2; };
    for (int i = 0; i < 1500; ++i) {
        QByteArray body = prefix;
        if (i % 3 == 0 && type == 9 && prefix == QByteArray::fromHex("12")) {
            // A real key frame with a few bytes changed.
            body = spark;
            // Index 0 is left out so that the body still says Spark key frame. Writing through
            // body[] detaches it from spark, which stays intact for the check at the end.
            for (int k = 0; k < 4; ++k)
                body[1 + random.bounded(int(body.size() - 1))] = char(random.bounded(256));
        } else {
            // Mostly 0 to 63 bytes, so a body can be the bare prefix or empty; every tenth round
            // allows up to 1999.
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
    // The decoder may last have seen another codec, so this also checks that it can go back to
    // Spark. The key frame needs no earlier picture.
    decoder.decodeVideo(100000, spark, [&](VideoFrame&& f) { good += f.picture.size() == QSize(120, 90); });
    // 1600 zero bytes are 800 samples of silence. One picture of the right size and one chunk at
    // 8000 Hz make the 2 expected below.
    decoder.decodeAudio(100000, encoder.encodeAudio(QByteArray(1600, '\0')), [&](AudioChunk&& c) {
        good += c.sampleRate == 8000;
    });
    QCOMPARE(good, 2);
}

void tst_FlvDecoderFuzz::mutatedRealStreams_data()
{
    QTest::addColumn<QStringList>("codecArgs");
    QTest::addColumn<QString>("videoCodec");
    // A key frame every 5 frames gives damaged stretches a place to recover, and B-frames make the
    // decoder reorder pictures.
    QTest::newRow("H.264 and AAC") << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-g", "5", "-bf", "2",
                                                  "-c:a", "aac", "-ac", "2"}
                                   << "h264";
    QTest::newRow("Spark and MP3") << QStringList{"-c:v", "flv1", "-g", "5", "-c:a", "libmp3lame", "-ar", "22050"}
                                   << "flv1";
    QTest::newRow("Spark and Nellymoser") << QStringList{"-c:v", "flv1", "-g", "5", "-c:a", "nellymoser", "-ar",
                                                         "8000"}
                                          << "flv1";
    QTest::newRow("Spark and Speex") << QStringList{"-c:v", "flv1", "-g", "5", "-c:a", "libspeex", "-ar", "16000"}
                                     << "flv1";
}

// Real headers followed by damaged frames reach far deeper into the codecs than random
// bytes: each frame gets a few bytes changed, is cut short or runs on, and the stream
// must decode cleanly again after a flush.
void tst_FlvDecoderFuzz::mutatedRealStreams()
{
    QFETCH(QStringList, codecArgs);
    QFETCH(QString, videoCodec);
    const QList<Tag> tags = flvTags(codecArgs);
    // An empty list from flvTags fails here. One second at 10 frames a second gives about ten
    // video tags, and the sound has to supply the rest.
    QVERIFY2(tags.size() > 15, "ffmpeg made no stream");
    QRandomGenerator random(0xf1a5 + tags.size());
    FlvDecoder decoder;
    int broken = 0;
    auto frames = [&](VideoFrame&& f) { broken += f.picture.isNull() || f.picture.size().width() > 8192; };
    auto audio = [&](AudioChunk&& c) { broken += c.pcm.isEmpty() || c.channels < 1 || c.channels > 2; };
    for (int round = 0; round < 150; ++round) {
        for (int i = 0; i < tags.size(); ++i) {
            QByteArray body = tags[i].body;
            // Sequence headers (the first tag of each kind) mostly stay intact.
            const bool header = i < 2 && round % 4 != 3;
            // Bodies of one or two bytes pass unchanged, which also keeps the argument of
            // bounded() below above zero. In rounds 3, 7, 11 and so on the first two tags can be
            // damaged as well.
            if (!header && body.size() > 2) {
                switch (random.bounded(4)) {
                case 0:
                    // Keeps between 1 byte and all but the last, so the codec byte survives the
                    // cut.
                    body.truncate(1 + random.bounded(int(body.size() - 1)));
                    break;
                case 1:
                    for (int k = 0; k < 16; ++k)
                        body.append(char(random.bounded(256)));
                    break;
                default:
                    // Half of the draws land here and change one to six bytes, depending on the
                    // round, again sparing the codec byte.
                    for (int k = 0; k < 1 + round % 6; ++k)
                        body[1 + random.bounded(int(body.size() - 1))] = char(random.bounded(256));
                }
            }
            if (tags[i].type == 9)
                decoder.decodeVideo(i * 100, body, frames);
            else
                decoder.decodeAudio(i * 100, body, audio);
        }
    }
    QCOMPARE(broken, 0);
    decoder.flush();
    int good = 0;
    qint64 samples = 0;
    // Replays the untouched stream from its first tag, so that sequence headers damaged in an
    // earlier round are replaced before the frames that need them.
    for (int i = 0; i < tags.size(); ++i) {
        if (tags[i].type == 9)
            decoder.decodeVideo(i * 100, tags[i].body, [&](VideoFrame&& f) { good += f.picture.size() == QSize(64, 48); });
        else
            decoder.decodeAudio(i * 100, tags[i].body, [&](AudioChunk&& c) { samples += c.pcm.size(); });
    }
    QCOMPARE(decoder.videoCodecName(), videoCodec);
    // About ten frames go in; half of them at the right size are enough, as a decoder that
    // reorders pictures may still hold some back.
    QVERIFY2(good >= 5, qPrintable(QString::number(good)));
    QVERIFY(samples > 0);
}

QTEST_GUILESS_MAIN(tst_FlvDecoderFuzz)
#include "tst_FlvDecoderFuzz.moc"
