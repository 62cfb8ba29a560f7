/*
 * Checks FLV tag bodies in both directions: what FlvEncoder writes is fed straight to FlvDecoder,
 * and hand-built or garbage bodies go to the decoder alone. Bodies are passed in memory without a
 * file around them, except in the huge AVC test, which has ffmpeg write a real FLV file and walks
 * its tags. Decoded pictures and sound arrive through a callback given with each call, so the
 * tests count and compare what the callback collected. Several tests then feed the same decoder a
 * good key frame, to show that rejected input has not stopped it from working.
 */
#include "platform/media/FlvDecoder.h"
#include "platform/media/FlvEncoder.h"
#include "platform/media/MediaSources.h"

#include "support/NginxRtmp.h"
#include "support/PeakMemory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace platform;

namespace {

// Returns count signed 16-bit samples, two bytes each, of a sine at 8000 samples a second. offset
// is the index of the first sample, so calls with offsets 0, 800, 1600 and so on join without a
// phase jump and equal one long call.
QByteArray tone(int count, double frequency, int amplitude, qint64 offset = 0)
{
    // The buffer may start uninitialized because the loop below writes each of its count samples.
    QByteArray samples(count * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(samples.data());
    for (int i = 0; i < count; ++i)
        s[i] = qint16(amplitude * std::sin(2 * M_PI * frequency * double(offset + i) / 8000.0));
    return samples;
}

// A Spark key frame tag whose picture header declares width x height (custom sizes in 16
// bits), followed by filler macroblock data.
QByteArray sparkKeyFrame(int width, int height, int fillerBytes)
{
    // One character, '0' or '1', stands for each bit, so fields that don't end on a byte boundary
    // can simply be appended. put writes the highest bit first: put(5, 5) appends 00101.
    QByteArray bits;
    const auto put = [&](quint32 value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits.append((value >> i) & 1 ? '1' : '0');
    };
    put(1, 17);      // picture start code
    put(0, 5);       // version
    put(0, 8);       // picture number
    put(1, 3);       // custom size, 16 bits a side
    put(quint32(width), 16);
    put(quint32(height), 16);
    put(0, 2);       // intra picture
    put(0, 1);       // deblocking off
    put(5, 5);       // quantiser
    put(0, 1);       // no extra information
    QByteArray body(1, char(0x12)); // key frame, Sorenson Spark
    // The header is 74 bits, so this packs nine full bytes and a tenth from the two bits left
    // over. Those are 10, padded on the right to 10000000, which keeps them at the top of the
    // byte.
    for (qsizetype i = 0; i < bits.size(); i += 8) {
        const QByteArray byte = bits.mid(i, 8).leftJustified(8, '0');
        body.append(char(byte.toUInt(nullptr, 2)));
    }
    // The filler depends only on i, so equal arguments give identical bodies. With 2900 filler
    // bytes the whole body is 1 + 10 + 2900 = 2911 bytes, whatever size it declares.
    for (int i = 0; i < fillerBytes; ++i)
        body.append(char(0x5a ^ (i * 37)));
    return body;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies the
// rows for the test of the same name, which then runs once per row.
class tst_FlvCodecs : public QObject
{
    Q_OBJECT

private slots:
    void qualityMapsToQuantiser_data();
    void qualityMapsToQuantiser();
    void sparkRoundTripKeepsSizeAndKeyFrameInterval_data();
    void sparkRoundTripKeepsSizeAndKeyFrameInterval();
    void restartStartsWithAKeyFrame();
    void alawRoundTripKeepsTheSignal();
    void malformedTagsAreDropped_data();
    void malformedTagsAreDropped();
    void oversizedPicturesAreDroppedUndecoded_data();
    void oversizedPicturesAreDroppedUndecoded();
    void hugeAvcPicturesAreDroppedUndecoded_data();
    void hugeAvcPicturesAreDroppedUndecoded();
};

void tst_FlvCodecs::qualityMapsToQuantiser_data()
{
    // The rows inside the range lie on a straight line from 1 giving 31 to 100 giving 1: for 80,
    // 31 - 79 * 30 / 99 is about 7.06, hence 7. Values outside the range must behave like the
    // nearest end.
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("qscale");
    QTest::newRow("finest") << 100 << 1;
    QTest::newRow("coarsest") << 1 << 31;
    QTest::newRow("the camera default 80") << 80 << 7;
    QTest::newRow("middle") << 50 << 16;
    QTest::newRow("above the range") << 150 << 1;
    QTest::newRow("below the range") << -3 << 31;
}

void tst_FlvCodecs::qualityMapsToQuantiser()
{
    QFETCH(int, quality);
    QFETCH(int, qscale);
    QCOMPARE(FlvEncoder::qscaleForQuality(quality), qscale);
}

void tst_FlvCodecs::sparkRoundTripKeepsSizeAndKeyFrameInterval_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("keyInterval");
    QTest::addColumn<QSize>("source");
    QTest::newRow("tile 120x90, every 8, scaled down") << QSize(120, 90) << 8 << QSize(320, 240);
    QTest::newRow("400x300, every 3, scaled up") << QSize(400, 300) << 3 << QSize(160, 120);
    QTest::newRow("odd sides are evened") << QSize(121, 91) << 5 << QSize(121, 91);
}

void tst_FlvCodecs::sparkRoundTripKeepsSizeAndKeyFrameInterval()
{
    QFETCH(QSize, size);
    QFETCH(int, keyInterval);
    QFETCH(QSize, source);
    FlvEncoder encoder;
    QVERIFY(encoder.openVideo(size.width(), size.height(), 8, keyInterval, 80));
    FlvDecoder decoder;
    QList<VideoFrame> frames;
    QList<int> keys;
    // The extra picture brings in a fourth key frame: with an interval of 8, pictures 0 to 24 are
    // coded and 0, 8, 16 and 24 must be keys.
    for (int i = 0; i < 3 * keyInterval + 1; ++i) {
        bool key = false;
        const QByteArray body = encoder.encodeVideo(SyntheticVideoSource::pattern(source, i), &key);
        QVERIFY(!body.isEmpty());
        QCOMPARE(uchar(body[0]) & 0x0f, 2);            // Sorenson Spark
        QCOMPARE(uchar(body[0]) >> 4, key ? 1 : 2);    // key or inter frame
        if (key)
            keys << i;
        decoder.decodeVideo(i * 125, body, [&](VideoFrame&& f) { frames << f; });
    }
    QCOMPARE(keys, (QList<int>{0, keyInterval, 2 * keyInterval, 3 * keyInterval}));
    QCOMPARE(decoder.videoCodecName(), QString("flv1"));
    // The decoder is not flushed before this count, so it holds only if each body has already
    // delivered its picture.
    QCOMPARE(frames.size(), 3 * keyInterval + 1);
    // Adding the lowest bit rounds an odd side up and leaves an even one alone: 121x91 becomes
    // 122x92.
    const QSize even(size.width() + (size.width() & 1), size.height() + (size.height() & 1));
    for (const VideoFrame& f : frames)
        QCOMPARE(f.picture.size(), even);
    QCOMPARE(frames.last().ptsMs, qint64(3 * keyInterval * 125));
    // The picture survives: the decoded frame is close to the source pattern.
    const QImage expected = SyntheticVideoSource::pattern(source, 3 * keyInterval).scaled(even);
    const QImage got = frames.last().picture.toImage();
    // Every fourth pixel in both directions is compared by grey level, and the mean difference
    // must stay under 20 of 255. Some difference is expected, since the coding is lossy and the
    // source may have been scaled.
    double diff = 0;
    for (int y = 0; y < even.height(); y += 4)
        for (int x = 0; x < even.width(); x += 4)
            diff += std::abs(qGray(expected.pixel(x, y)) - qGray(got.pixel(x, y)));
    diff /= double((even.height() / 4 + 1) * (even.width() / 4 + 1));
    QVERIFY2(diff < 20, qPrintable(QString::number(diff)));
}

void tst_FlvCodecs::restartStartsWithAKeyFrame()
{
    FlvEncoder encoder;
    QVERIFY(encoder.openVideo(120, 90, 8, 8, 80));
    // The interval is 8, so pictures 1 and 2 are inter frames and key ends up false. Picture 3
    // would be one too, which means that a key frame there can only come from restart().
    bool key = false;
    for (int i = 0; i < 3; ++i)
        encoder.encodeVideo(SyntheticVideoSource::pattern({120, 90}, i), &key);
    QVERIFY(!key);
    encoder.restart();
    encoder.encodeVideo(SyntheticVideoSource::pattern({120, 90}, 3), &key);
    QVERIFY(key);
    // A decoder that joins late waits for that key frame.
    FlvDecoder decoder;
    int decoded = 0;
    encoder.encodeVideo(SyntheticVideoSource::pattern({120, 90}, 4), &key);
    QVERIFY(!key);
    // The new decoder is given picture 5 alone, an inter frame whose reference it has never seen,
    // so it must deliver nothing.
    decoder.decodeVideo(0, encoder.encodeVideo(SyntheticVideoSource::pattern({120, 90}, 5)),
                        [&](VideoFrame&&) { ++decoded; });
    QCOMPARE(decoded, 0);
}

void tst_FlvCodecs::alawRoundTripKeepsTheSignal()
{
    FlvEncoder encoder;
    QVERIFY(encoder.openAudio());
    FlvDecoder decoder;
    QByteArray decoded;
    QList<AudioChunk> chunks;
    for (int i = 0; i < 5; ++i) {
        // Each round codes 100 ms: 800 samples, or 1600 bytes, become one header byte and 800
        // A-law bytes, 801 in all. The moving offset makes the five pieces one continuous tone,
        // which is compared as a whole further down.
        const QByteArray body = encoder.encodeAudio(tone(800, 440, 8000, i * 800));
        QCOMPARE(body.size(), 801);
        QCOMPARE(uchar(body[0]), FlvEncoder::kAlawTagHeader);
        QCOMPARE(uchar(body[0]) >> 4, 7);   // G.711 A-law
        QCOMPARE(uchar(body[0]) & 1, 0);    // mono
        decoder.decodeAudio(i * 100, body, [&](AudioChunk&& c) { chunks << c; decoded += c.pcm; });
    }
    QCOMPARE(decoder.audioCodecName(), QString("pcm_alaw"));
    QCOMPARE(chunks.size(), 5);
    QCOMPARE(chunks.first().sampleRate, 8000);
    QCOMPARE(chunks.first().channels, 1);
    QCOMPARE(chunks[3].ptsMs, 300);
    const QByteArray original = tone(4000, 440, 8000);
    // This must come before the sample loop, which reads 4000 samples from both buffers and relies
    // on their being equally long.
    QCOMPARE(decoded.size(), original.size());
    const auto* a = reinterpret_cast<const qint16*>(original.constData());
    const auto* b = reinterpret_cast<const qint16*>(decoded.constData());
    // The largest single error counts, not the mean, so one bad sample or a shift between chunks
    // fails the test. The limit is 8000 / 16 = 500.
    int worst = 0;
    for (int i = 0; i < 4000; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    QVERIFY2(worst < 8000 / 16, qPrintable(QString::number(worst)));
    // Empty input must give an empty body, not a lone header byte.
    QVERIFY(encoder.encodeAudio({}).isEmpty());
}

void tst_FlvCodecs::malformedTagsAreDropped_data()
{
    // type is the FLV tag type, 9 for video and 8 for audio, and selects the decoder method that
    // gets the body.
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty video") << 9 << QByteArray();
    QTest::newRow("empty audio") << 8 << QByteArray();
    QTest::newRow("AVC header cut short") << 9 << QByteArray::fromHex("170000");
    // The second byte tells the AVC bodies apart: 01 carries coded units, while 00, as in the next
    // row, carries the sequence header they depend on.
    QTest::newRow("AVC units before any sequence header") << 9 << QByteArray::fromHex("1701000000000000016588");
    QTest::newRow("AVC sequence header of garbage") << 9 << QByteArray::fromHex("1700000000ffffffffffff");
    QTest::newRow("VP6 without its adjustment byte") << 9 << QByteArray::fromHex("14");
    QTest::newRow("Spark key frame of garbage") << 9 << QByteArray(1, char(0x12)) + QByteArray(300, char(0xa5));
    QTest::newRow("Spark key frame of zeros") << 9 << QByteArray(1, char(0x12)) + QByteArray(300, '\0');
    QTest::newRow("unknown video codec") << 9 << QByteArray::fromHex("1f00112233");
    QTest::newRow("video info frame") << 9 << QByteArray::fromHex("5200");
    QTest::newRow("AAC frame before its header") << 8 << QByteArray::fromHex("af01211004");
    QTest::newRow("AAC header cut short") << 8 << QByteArray::fromHex("af");
    QTest::newRow("AAC header of garbage") << 8 << QByteArray::fromHex("af00ffff");
    QTest::newRow("MP3 of garbage") << 8 << QByteArray(1, char(0x2e)) + QByteArray(500, char(0x5a));
    QTest::newRow("Speex of garbage") << 8 << QByteArray(1, char(0xb2)) + QByteArray(60, char(0x33));
    // The first byte is read by tag type. Here 52 has sound format 5 in its high half, while in
    // the video info row above the same byte means frame type 5 with codec 2.
    QTest::newRow("Nellymoser too short") << 8 << QByteArray::fromHex("5201");
    QTest::newRow("unknown sound format") << 8 << QByteArray::fromHex("f2010203");
}

void tst_FlvCodecs::malformedTagsAreDropped()
{
    QFETCH(int, type);
    QFETCH(QByteArray, body);
    FlvDecoder decoder;
    int out = 0;
    // The same body goes in three times, so state left behind by one bad tag is present when the
    // next arrives.
    for (int i = 0; i < 3; ++i) {
        // A null picture or empty chunk adds 100 and any other result adds 1. A single broken
        // result therefore fails the check below, while a codec that makes something well formed
        // out of each body reaches 3 and passes.
        if (type == 9)
            decoder.decodeVideo(i * 40, body, [&](VideoFrame&& f) { out += f.picture.isNull() ? 100 : 1; });
        else
            decoder.decodeAudio(i * 40, body, [&](AudioChunk&& c) { out += c.pcm.isEmpty() ? 100 : 1; });
    }
    // Nothing usable comes out of garbage, and nothing broken.
    QVERIFY(out < 100);
    // The decoder still works for good input afterwards.
    FlvEncoder encoder;
    QVERIFY(encoder.openVideo(120, 90, 8, 8, 80));
    int good = 0;
    // The decoder that took the bad bodies is used again on purpose, since a new one would prove
    // nothing about recovery. The encoder is new, so its first picture is a key frame that can be
    // decoded alone.
    decoder.flush();
    decoder.decodeVideo(1000, encoder.encodeVideo(SyntheticVideoSource::pattern({120, 90}, 0)),
                        [&](VideoFrame&& f) { good += f.picture.size() == QSize(120, 90); });
    QCOMPARE(good, 1);
}

void tst_FlvCodecs::oversizedPicturesAreDroppedUndecoded_data()
{
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<bool>("decoded");
    // The limit is on the area, 4096 * 4096 = 16777216 pixels. 4097 x 4096 exceeds it by 4096 and
    // 8192 x 2049 by 8192, so both rows sit just past the edge that 4096 x 4096 still meets.
    QTest::newRow("13920 x 16419 in 2.9 KB") << QSize(13920, 16419) << false;
    QTest::newRow("4097 x 4096") << QSize(4097, 4096) << false;
    QTest::newRow("8192 x 2049") << QSize(8192, 2049) << false;
    QTest::newRow("4096 x 4096, the largest") << QSize(4096, 4096) << true;
    QTest::newRow("640 x 480") << QSize(640, 480) << true;
}

// A picture of more than 4096 x 4096 pixels never reaches the decoder, so neither its time
// nor its memory is spent; the stream goes on with the next picture that fits.
void tst_FlvCodecs::oversizedPicturesAreDroppedUndecoded()
{
    QFETCH(QSize, declared);
    QFETCH(bool, decoded);
    FlvDecoder decoder;
    QList<QSize> out;
    const auto sink = [&](VideoFrame&& f) { out << f.picture.size(); };
    decoder.decodeVideo(0, sparkKeyFrame(declared.width(), declared.height(), 2900), sink);
    decoder.decodeVideo(40, sparkKeyFrame(declared.width(), declared.height(), 2900), sink);
    if (decoded)
        QVERIFY(!out.isEmpty() && out.first() == declared);
    else
        QVERIFY2(out.isEmpty(), qPrintable(QStringLiteral("%1 pictures").arg(out.size())));
    // The codec name must stay empty for a dropped picture and be set for a decoded one, which
    // checks more than the absence of output.
    QCOMPARE(decoder.videoCodecName().isEmpty(), !decoded);
    FlvEncoder encoder;
    QVERIFY(encoder.openVideo(120, 90, 8, 8, 80));
    // Cleared so that the last comparison sees only the 120x90 picture, which in the accepted rows
    // also means a change of size in mid-stream.
    out.clear();
    decoder.decodeVideo(1000, encoder.encodeVideo(SyntheticVideoSource::pattern({120, 90}, 0)), sink);
    QCOMPARE(out, QList<QSize>({QSize(120, 90)}));
}

void tst_FlvCodecs::hugeAvcPicturesAreDroppedUndecoded_data()
{
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("8192 x 8192") << QSize(8192, 8192) << false;
    // H.264 codes pictures in blocks of 16 pixels, so 4112 is the next whole-block width after
    // 4096.
    QTest::newRow("4112 x 4096") << QSize(4112, 4096) << false;
    QTest::newRow("640 x 480") << QSize(640, 480) << true;
}

// An H.264 stream whose parameter set declares more than 4096 x 4096 pixels opens no
// decoder: none of its pictures is decoded, and the decoder's tables for such a picture
// are never allocated. Measured in a process of its own.
void tst_FlvCodecs::hugeAvcPicturesAreDroppedUndecoded()
{
    QFETCH(QSize, declared);
    QFETCH(bool, decoded);
    // Walks the tags of an FLV file, decodes the video ones and appends each picture's size to
    // out. Returns false only if the file can't be opened.
    const auto decodeFile = [](const QString& path, QList<QSize>* out) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray d = file.readAll();
        // The cast through uchar keeps bytes of 0x80 and above from turning negative, and qint64
        // leaves room for the shifts.
        const auto u8 = [&](qsizetype i) { return qint64(uchar(d[i])); };
        FlvDecoder decoder;
        // The first tag starts at 13, after the 9-byte file header and a 4-byte size field. The
        // loop goes on only while a full 11-byte tag header is left.
        for (qsizetype at = 13; at + 11 <= d.size();) {
            const qint64 size = u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3);
            // The fourth time byte holds the highest bits, not the lowest: 00 03 e8 00 is 1000 ms,
            // while 00 00 00 01 is 16777216 ms.
            const qint64 ms = u8(at + 4) << 16 | u8(at + 5) << 8 | u8(at + 6) | u8(at + 7) << 24;
            if (u8(at) == 9)
                decoder.decodeVideo(ms, d.mid(at + 11, size), [&](VideoFrame&& f) { *out << f.picture.size(); });
            // Steps over the header, the body and the 4-byte size that follows each tag: a body of
            // 300 bytes moves at by 315.
            at += 11 + size + 4;
        }
        decoder.flush();
        return true;
    };
    // This function runs in two roles. The parent makes the stream and starts the measurement; the
    // child takes this branch, reads the path from the environment and only decodes. The branch
    // has to come first, or the child would create a stream and start a measurement itself.
    if (PeakMemory::inChild()) {
        QList<QSize> out;
        // Created before decoding and reported after it, so the growth covers the decoding.
        const PeakMemory::Probe probe;
        QVERIFY(decodeFile(qEnvironmentVariable("SORVANTI_HUGE_FLV"), &out));
        QVERIFY2(out.isEmpty(), qPrintable(QStringLiteral("%1 pictures").arg(out.size())));
        probe.report();
        return;
    }
    // The directory is deleted when this object goes out of scope, so it must live until the child
    // has read the stream.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("stream.flv");
    QString errors;
    // Generates one second of plain grey at 10 pictures a second in the declared size, so the
    // parameter set is a real one written by x264.
    QVERIFY2(NginxRtmp::ffmpeg({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                QStringLiteral("color=c=gray:size=%1x%2:rate=10:duration=1")
                                    .arg(declared.width())
                                    .arg(declared.height()),
                                "-c:v", "libx264", "-preset", "ultrafast", "-f", "flv", path},
                               60000, &errors),
             qPrintable(errors));
    // A size within the limit is decoded right here, without measuring memory. It also shows that
    // decodeFile does deliver pictures, without which the empty lists of the other rows would mean
    // little.
    if (decoded) {
        QList<QSize> out;
        QVERIFY(decodeFile(path, &out));
        QVERIFY(!out.isEmpty());
        QCOMPARE(out.first(), declared);
        return;
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("SORVANTI_HUGE_FLV"), path);
    QString output;
    // The function name and row tag, as in hugeAvcPicturesAreDroppedUndecoded:8192 x 8192, select
    // just this row for the child.
    const qint64 kb = PeakMemory::growthKb(QStringLiteral("hugeAvcPicturesAreDroppedUndecoded:") + QTest::currentDataTag(),
                                           env, &output);
    // A negative result counts as failure on every platform, with the child's output as the
    // message. The limit of 102400 KB applies only where kMeaningful is true.
    QVERIFY2(kb >= 0, qPrintable(output));
    if (PeakMemory::kMeaningful)
        QVERIFY2(kb < 100 * 1024, qPrintable(QStringLiteral("peak grew by %1 KB").arg(kb)));
}

// Starts the tests without a GUI application object, so no display is needed. The moc include
// below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_FlvCodecs)
#include "tst_FlvCodecs.moc"
