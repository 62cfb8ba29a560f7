#include "platform/media/HlsPlayer.h"

#include "platform/media/FfmpegUtil.h"
#include "platform/media/MediaPresenter.h"
#include "platform/media/MediaQueue.h"
#include "platform/media/VideoPlane.h"
#include "platform/time/Guard.h"

#include <QStringList>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <cmath>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/time.h>
}

namespace platform {

namespace {

// Decoded pictures are far larger than their packets, so only a few are held ready.
constexpr qsizetype kFrameCapacity = 8;
// Compressed media read ahead of the decoder.
constexpr qsizetype kPacketCapacity = 512;
// Packets averaging more than 64 KiB reach this budget before the count of 512.
constexpr qint64 kPacketBudgetBytes = 32 * 1024 * 1024;
// Cannot be mistaken for a target, because seek() clamps those to zero or above. It also stands
// for "drop nothing" in dropBeforeMs.
constexpr qint64 kNoSeek = -1;

// Bounds on what a served playlist may cost before its first picture: how deep masters
// may name masters, how large one playlist may be, how long reading the playlists may
// take, and how many addresses the demuxer may open while it reads the stream's head.
constexpr int kMaxVariantDepth = 4;
constexpr int kMaxPlaylistBytes = 1024 * 1024;
constexpr int64_t kPlaylistBudgetUs = 8'000'000;
constexpr int kMaxOpensInHead = 16;
// close() waits at most this long for the reading and decoding threads; a thread still
// inside the network after that ends on its own.
constexpr unsigned long kStopWaitMs = 400;

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The URI a master playlist names for its variant of the highest bandwidth, or an empty
// text for a media playlist. Attributes other than BANDWIDTH do not matter here.
QString variantOf(const QByteArray& text)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    QString best;
    qint64 bestBandwidth = -1;
    qint64 pending = -2; // -2: no EXT-X-STREAM-INF waiting for its URI
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF:"))) {
            pending = 0;
            const qsizetype at = line.indexOf(QLatin1String("BANDWIDTH="));
            if (at >= 0) {
                qsizetype end = at + 10;
                while (end < line.size() && line[end].isDigit())
                    ++end;
                pending = line.mid(at + 10, end - at - 10).toLongLong();
            }
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (pending != -2 && pending > bestBandwidth) {
            best = line;
            bestBandwidth = pending;
        }
        pending = -2;
    }
    return best;
}

// Closes the input together with its connection, not just the context's memory.
struct FormatDeleter { void operator()(AVFormatContext* f) const { avformat_close_input(&f); } };
using FormatPtr = std::unique_ptr<AVFormatContext, FormatDeleter>;

// The decoders the reader opened; the decoding thread owns them once it starts.
struct Streams
{
    CodecContextPtr video;
    CodecContextPtr sound;
    AVRational videoBase{1, 1000};
    AVRational soundBase{1, 1000};
    int videoIndex = -1;
    int soundIndex = -1;
    qint64 startMs = 0;
};

// What the reader hands the decoder, in order: packets, a restart after each seek, and
// the end of the recording.
struct Demuxed
{
    enum Kind { Packet, Restart, End };
    Kind kind = Packet;
    // The seek count the reader had taken on when it made this item.
    quint64 generation = 0;
    std::shared_ptr<AVPacket> packet;
    // Restart: frames before this are decoded but not shown.
    qint64 dropBeforeMs = kNoSeek;
};

// A restart or an end carries no packet and weighs nothing against the byte budget.
qint64 packetBytes(const Demuxed& d)
{
    return d.packet ? qint64(d.packet->size) : 0;
}

} // namespace

// Shared by the player and its two threads: a player that closes while a thread is still
// inside the network leaves it the worker, which goes with the last of them.
struct HlsPlayer::Worker : std::enable_shared_from_this<HlsPlayer::Worker>
{
    QString url;
    // Cleared by stop(), under the lock: a thread that outlives the player tells no one.
    std::mutex ownerMutex;
    QPointer<HlsPlayer> owner;
    MediaQueue<Demuxed> packets{kPacketCapacity, kPacketBudgetBytes, packetBytes};
    MediaQueue<VideoFrame> frames{kFrameCapacity};
    MediaQueue<AudioChunk> audio{kAudioQueueCapacity, kAudioQueueBudgetMs, chunkDurationMs};
    std::atomic<bool> stopping{false};
    std::atomic<qint64> seekMs{kNoSeek};
    std::atomic<quint64> generation{0};
    // The reader waits here at the end of a recording for a seek or the end of the player.
    std::mutex wakeMutex;
    std::condition_variable wakeReader;
    Streams streams; // written by the reader before it starts the decoder
    // Each deletes itself once it has finished.
    QPointer<QThread> reader;
    QPointer<QThread> decoder;

    // While the playlists are read: the end of their time budget (FFmpeg's clock).
    std::atomic<int64_t> playlistDeadlineUs{0};
    // Addresses the demuxer opened while it read the playlist's head (the playlists and
    // the first segment), and whether it still does.
    int opens = 0;
    bool opening = false;
    int (*defaultOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;

    static int interrupted(void* opaque)
    {
        auto* w = static_cast<Worker*>(opaque);
        if (w->stopping)
            return 1;
        const int64_t deadline = w->playlistDeadlineUs;
        return deadline > 0 && av_gettime_relative() > deadline ? 1 : 0;
    }

    // Every address the demuxer opens (playlists, segments, keys) passes here: only web
    // addresses, and a bounded number of them before the first packet, so a playlist
    // that turns into a loop of playlists is given up.
    static int openAddress(AVFormatContext* s, AVIOContext** pb, const char* address, int flags, AVDictionary** options)
    {
        auto* w = static_cast<Worker*>(s->opaque);
        QString text = QString::fromUtf8(address);
        if (text.startsWith(QLatin1String("crypto+")))
            text = text.mid(7);
        if (!isWebAddress(QUrl(text)))
            return AVERROR(EPERM);
        if (w->opening && ++w->opens > kMaxOpensInHead)
            return AVERROR(ELOOP);
        return w->defaultOpen(s, pb, address, flags, options);
    }

    // Reads one playlist whole, within the byte cap and the time budget.
    bool fetchPlaylist(const QString& address, QByteArray* text, QString* error)
    {
        AVIOInterruptCB cb{&Worker::interrupted, this};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "rw_timeout", "5000000", 0);
        av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
        AVIOContext* io = nullptr;
        int rc = avio_open2(&io, address.toUtf8().constData(), AVIO_FLAG_READ, &cb, &options);
        av_dict_free(&options);
        if (rc < 0) {
            *error = ffmpegError(rc);
            return false;
        }
        QByteArray got;
        unsigned char buffer[4096];
        while ((rc = avio_read(io, buffer, sizeof buffer)) > 0) {
            got.append(reinterpret_cast<const char*>(buffer), rc);
            if (got.size() > kMaxPlaylistBytes) {
                rc = AVERROR(EFBIG);
                break;
            }
        }
        avio_closep(&io);
        if (rc < 0 && rc != AVERROR_EOF) {
            *error = rc == AVERROR_EXIT ? QStringLiteral("playlist not read in time") : ffmpegError(rc);
            return false;
        }
        *text = got;
        return true;
    }

    // Follows master playlists to the media playlist to play: a master naming itself or
    // a playlist already read, a chain deeper than kMaxVariantDepth, an address other
    // than a web one, a playlist too large or too slow: an error, and nothing more read.
    QString resolvePlaylist(QString* error)
    {
        playlistDeadlineUs = av_gettime_relative() + kPlaylistBudgetUs;
        QUrl current(url);
        QStringList read;
        for (int depth = 0;; ++depth) {
            const QString address = current.toString(QUrl::FullyEncoded);
            if (read.contains(address)) {
                *error = QStringLiteral("playlist names a playlist already read: %1").arg(address);
                return {};
            }
            if (depth > kMaxVariantDepth) {
                *error = QStringLiteral("playlists name each other more than %1 deep").arg(kMaxVariantDepth);
                return {};
            }
            if (!isWebAddress(current)) {
                *error = QStringLiteral("not an http(s) playlist: %1").arg(address);
                return {};
            }
            read << address;
            QByteArray text;
            if (!fetchPlaylist(address, &text, error))
                return {};
            const QString variant = variantOf(text);
            if (variant.isEmpty())
                return address;
            current = current.resolved(QUrl(variant));
        }
    }

    template <typename Fn>
    void toOwner(Fn fn)
    {
        // Posted under the lock: the player cannot go while its event is on the way in.
        std::lock_guard lock(ownerMutex);
        const QPointer<HlsPlayer> target = owner;
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(), [target, fn] { if (target) guarded([&] { fn(target.data()); }); }, Qt::QueuedConnection);
    }

    void fail(const QString& message)
    {
        toOwner([message](HlsPlayer* p) { p->onFailed(message); });
    }

    static CodecContextPtr openDecoder(const AVStream* stream)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return {};
        CodecContextPtr c(avcodec_alloc_context3(codec));
        if (!c || avcodec_parameters_to_context(c.get(), stream->codecpar) < 0)
            return {};
        c->pkt_timebase = stream->time_base;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // A declared picture above the bound is refused before the decoder sizes its
            // tables for it.
            if (qint64(stream->codecpar->width) * stream->codecpar->height > kMaxVideoPixels)
                return {};
            c->max_pixels = kMaxVideoPixels;
        }
        if (avcodec_open2(c.get(), codec, nullptr) < 0)
            return {};
        return c;
    }

    void wake()
    {
        // Taking the lock keeps the notification from falling between the reader's test of its
        // condition and its going to sleep. Callers set stopping or seekMs first.
        std::lock_guard lock(wakeMutex);
        wakeReader.notify_all();
    }

    void read()
    {
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) {
            fail(QStringLiteral("out of memory"));
            return;
        }
        raw->interrupt_callback.callback = &Worker::interrupted;
        raw->interrupt_callback.opaque = this;
        QString error;
        const QString playlist = resolvePlaylist(&error);
        if (playlist.isEmpty()) {
            avformat_free_context(raw);
            if (!stopping)
                fail(error);
            return;
        }
        raw->opaque = this;
        defaultOpen = raw->io_open;
        raw->io_open = &Worker::openAddress;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "rw_timeout", "15000000", 0);
        av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls,crypto", 0);
        // Each playlist and segment is opened afresh, through openAddress.
        av_dict_set(&options, "http_persistent", "0", 0);
        const QByteArray address = playlist.toUtf8();
        // The demuxer reads the playlist again: the same bounds hold for its reading.
        opening = true;
        playlistDeadlineUs = av_gettime_relative() + kPlaylistBudgetUs;
        int rc = avformat_open_input(&raw, address.constData(), nullptr, &options);
        playlistDeadlineUs = 0;
        opening = false;
        av_dict_free(&options);
        if (rc < 0) {
            if (!stopping)
                fail(rc == AVERROR(ELOOP) ? QStringLiteral("too many addresses opened for one playlist")
                                          : ffmpegError(rc));
            return;
        }
        FormatPtr format(raw);
        // The probe decodes a frame of each stream: bounded as the player's own decoder,
        // on one thread, so that a huge picture is refused before its memory is taken.
        std::vector<AVDictionary*> probeOptions(format->nb_streams, nullptr);
        for (AVDictionary*& o : probeOptions) {
            av_dict_set(&o, "threads", "1", 0);
            av_dict_set_int(&o, "max_pixels", kMaxVideoPixels, 0);
        }
        rc = avformat_find_stream_info(format.get(), probeOptions.empty() ? nullptr : probeOptions.data());
        for (AVDictionary*& o : probeOptions)
            av_dict_free(&o);
        if (rc < 0) {
            fail(ffmpegError(rc));
            return;
        }
        const int videoIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int audioIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        Streams& open = streams;
        if (videoIndex >= 0) {
            open.video = openDecoder(format->streams[videoIndex]);
            open.videoBase = format->streams[videoIndex]->time_base;
            open.videoIndex = videoIndex;
        }
        if (audioIndex >= 0) {
            open.sound = openDecoder(format->streams[audioIndex]);
            open.soundBase = format->streams[audioIndex]->time_base;
            open.soundIndex = audioIndex;
        }
        if (!open.video && !open.sound) {
            fail(QStringLiteral("no playable stream"));
            return;
        }
        const bool hasVideo = open.video != nullptr;
        const bool hasSound = open.sound != nullptr;
        // Times are given from the start of the playlist.
        open.startMs = format->start_time != AV_NOPTS_VALUE ? format->start_time / 1000 : 0;
        const qint64 startMs = open.startMs;
        const bool live = format->duration == AV_NOPTS_VALUE || format->duration <= 0;
        const double duration = live ? 0.0 : double(format->duration) / AV_TIME_BASE;
        quint64 current = generation;
        toOwner([live, duration](HlsPlayer* p) { p->onOpened(live, duration); });
        {
            // stop() joins the reader before the decoder: the decoder exists by then.
            std::lock_guard lock(wakeMutex);
            if (stopping)
                return;
            decoder = startThread(QStringLiteral("HlsPlayer decoder"),
                                  [self = shared_from_this(), current] { self->decode(current); });
        }

        while (!stopping) {
            const qint64 target = seekMs.exchange(kNoSeek);
            if (target != kNoSeek) {
                // The presenter already waits for the new generation, even when a live
                // playlist (not known as such when the seek was asked) does not move.
                current = generation;
                Demuxed restart;
                restart.kind = Demuxed::Restart;
                restart.generation = current;
                if (!live) {
                    const int64_t ts = (target + startMs) * 1000;
                    avformat_seek_file(format.get(), -1, INT64_MIN, ts, ts, 0);
                    restart.dropBeforeMs = target;
                }
                packets.push(std::move(restart));
            }
            std::shared_ptr<AVPacket> packet(av_packet_alloc(), PacketDeleter());
            if (!packet) {
                fail(QStringLiteral("out of memory"));
                break;
            }
            rc = av_read_frame(format.get(), packet.get());
            if (rc == AVERROR_EOF) {
                Demuxed end;
                end.kind = Demuxed::End;
                end.generation = current;
                packets.push(std::move(end));
                std::unique_lock lock(wakeMutex);
                wakeReader.wait(lock, [this] { return stopping || seekMs != kNoSeek; });
                continue;
            }
            if (rc < 0) {
                if (!stopping)
                    fail(ffmpegError(rc));
                break;
            }
            const bool wanted = (packet->stream_index == videoIndex && hasVideo)
                             || (packet->stream_index == audioIndex && hasSound);
            if (!wanted)
                continue;
            Demuxed item;
            item.kind = Demuxed::Packet;
            item.generation = current;
            item.packet = std::move(packet);
            packets.push(std::move(item)); // dropped by a seek meanwhile: no matter
        }
    }

    // The decoder thread's loop. It takes the codecs over from streams and stamps its output with
    // the generation of the last restart it handled.
    void decode(quint64 current)
    {
        CodecContextPtr video = std::move(streams.video);
        CodecContextPtr sound = std::move(streams.sound);
        const AVRational videoBase = streams.videoBase;
        const AVRational soundBase = streams.soundBase;
        const qint64 startMs = streams.startMs;
        const int videoIndex = streams.videoIndex;
        const int soundIndex = streams.soundIndex;
        SampleConverter samples;
        FramePtr frame(av_frame_alloc());
        qint64 dropBeforeMs = kNoSeek;
        // Converts to milliseconds from the playlist's start: 270000 in units of 1/90000 s is
        // 3000, less a startMs of 1400 gives 1600. A missing timestamp becomes 0.
        auto toMs = [&](int64_t ts, AVRational base) {
            return ts == AV_NOPTS_VALUE ? qint64(0) : av_rescale_q(ts, base, AVRational{1, 1000}) - startMs;
        };
        // Empties the codec after each packet. After a seek to 30000 a picture at 29960 is
        // dropped; the one at 30000 is queued and lifts the limit for both streams. Sound is held
        // to the limit but does not lift it, since the picture may still be behind.
        auto drain = [&](AVCodecContext* c, AVRational base) {
            while (avcodec_receive_frame(c, frame.get()) == 0) {
                const qint64 pts = toMs(frame->best_effort_timestamp, base);
                if (dropBeforeMs == kNoSeek || pts >= dropBeforeMs) {
                    if (c == video.get()) {
                        dropBeforeMs = kNoSeek;
                        VideoFrame out;
                        out.ptsMs = pts;
                        out.picture = VideoPicture::fromFrame(frame.get());
                        out.generation = current;
                        if (!out.picture.isNull())
                            frames.push(std::move(out));
                    } else {
                        AudioChunk out;
                        out.ptsMs = pts;
                        out.generation = current;
                        if (samples.convert(frame.get(), &out))
                            audio.push(std::move(out));
                    }
                }
                // Releases the picture's buffers at once instead of keeping them until the next
                // receive.
                av_frame_unref(frame.get());
            }
        };
        while (!stopping) {
            auto item = packets.pop();
            if (!item)
                break;
            switch (item->kind) {
            case Demuxed::Restart:
                current = item->generation;
                // The codecs still hold reference frames and samples from the old position, which
                // must not mix with the new one.
                if (video)
                    avcodec_flush_buffers(video.get());
                if (sound)
                    avcodec_flush_buffers(sound.get());
                // Frames before the target are decoded but not shown, so the picture and
                // time() land on the position asked for.
                dropBeforeMs = item->dropBeforeMs;
                break;
            case Demuxed::End:
                if (item->generation != current)
                    break;
                if (video) {
                    // A null packet makes the codec give out the pictures it holds back for
                    // reordering. The flush afterwards takes it out of that draining state, so it
                    // accepts packets again after a later seek.
                    avcodec_send_packet(video.get(), nullptr);
                    drain(video.get(), videoBase);
                    avcodec_flush_buffers(video.get());
                }
                toOwner([](HlsPlayer* p) { p->onEnded(); });
                break;
            case Demuxed::Packet: {
                // A second seek can flush a Restart out of the queue before it gets here. With the
                // decoder at 0 and Restart 1 lost, packets numbered 1 are skipped until Restart 2
                // arrives, because the codecs were not flushed for them.
                if (item->generation != current)
                    break;
                AVCodecContext* c = nullptr;
                AVRational base{1, 1000};
                if (video && item->packet->stream_index == videoIndex) {
                    c = video.get();
                    base = videoBase;
                } else if (sound && item->packet->stream_index == soundIndex) {
                    c = sound.get();
                    base = soundBase;
                }
                // A packet the codec refuses is passed over, and decoding goes on with the next.
                if (c && avcodec_send_packet(c, item->packet.get()) >= 0)
                    drain(c, base);
                break;
            }
            }
        }
    }

    template <typename Fn>
    static QThread* startThread(const QString& name, Fn fn)
    {
        QThread* t = QThread::create(std::move(fn));
        t->setObjectName(name);
        // The decoder is made on the reading thread, which has no event loop: the
        // deletion runs on the UI thread.
        t->moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
        t->start();
        return t;
    }

    // Asks both threads to end and waits a little for them; one that is still blocked
    // in a read after that (a server that keeps the connection without a word) ends by
    // itself once the read gives up, and reaches nobody.
    void stop()
    {
        {
            std::lock_guard lock(ownerMutex);
            owner = nullptr;
        }
        stopping = true;
        packets.abort();
        frames.abort();
        audio.abort();
        wake();
        const QDeadlineTimer until(kStopWaitMs);
        QPointer<QThread> threads[2];
        {
            std::lock_guard lock(wakeMutex);
            threads[0] = reader;
            threads[1] = decoder;
        }
        for (const QPointer<QThread>& t : threads) {
            if (t)
                t->wait(until);
        }
    }
};

HlsPlayer::HlsPlayer(VideoPlane* plane, QObject* parent) : QObject(parent), m_plane(plane)
{
    quietFfmpegLog();
}

// Joins the threads while the members they use still exist.
HlsPlayer::~HlsPlayer()
{
    close();
}

void HlsPlayer::play(const QString& url)
{
    if (m_closed || m_worker)
        return;
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Only web addresses reach the demuxer: a file or another protocol is refused.
        const QString message = QStringLiteral("not an http(s) playlist: %1").arg(url);
        QMetaObject::invokeMethod(
            this, [this, message] { guarded([&] { onFailed(message); }); }, Qt::QueuedConnection);
        return;
    }
    m_worker = std::make_shared<Worker>();
    Worker* w = m_worker.get();
    w->url = url;
    w->owner = this;
    m_presenter = new MediaPresenter(&w->frames, &w->audio, [this](const VideoPicture& picture) {
        m_seekPending = false;
        if (m_plane)
            m_plane->present(picture);
        m_pictureShown = true;
        if (m_opened)
            sendStarted();
    }, this);
    connect(m_presenter, &MediaPresenter::framePresented, this, &HlsPlayer::framePresented);
    m_presenter->start();
    std::lock_guard lock(w->wakeMutex);
    w->reader = Worker::startThread(QStringLiteral("HlsPlayer reader"), [self = m_worker] { self->read(); });
}

// Only the presentation stops; the reader and decoder are not told.
void HlsPlayer::pause()
{
    if (m_presenter && !m_closed)
        m_presenter->setPaused(true);
}

void HlsPlayer::resume()
{
    if (m_presenter && !m_closed)
        m_presenter->setPaused(false);
}

bool HlsPlayer::isPaused() const
{
    return m_presenter && m_presenter->isPaused();
}

// Until onOpened() has run m_live is still false, so a seek made while the playlist opens is
// accepted; the reader takes it up on entering its loop.
void HlsPlayer::seek(double seconds)
{
    if (!m_worker || m_closed || m_live || !std::isfinite(seconds))
        return;
    // Negative times become 0, and 12.5 becomes 12500. NaN and infinity were turned away above
    // because they have no integer value.
    const qint64 target = qint64(std::max(0.0, seconds) * 1000.0);
    Worker* w = m_worker.get();
    // Raised before the queues are flushed: whatever a thread still pushes from the old position
    // carries the old number and is skipped by the presenter.
    const quint64 generation = ++w->generation;
    // Every stage drops what it holds; the reader moves when it takes the request and
    // tells the decoder to flush its codecs.
    w->packets.flush();
    w->frames.flush();
    w->audio.flush();
    m_presenter->flush(generation);
    // Stored after the generation was raised, so a reader that takes this target also sees a
    // generation at least as new.
    w->seekMs = target;
    w->wake();
    m_seekPending = true;
    m_seekTarget = double(target) / 1000.0;
}

// m_closed goes first, so calls already queued by the threads no longer emit failed() or ended().
// The presenter stops next because it reads the worker's queues.
void HlsPlayer::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_presenter)
        m_presenter->stop();
    if (m_worker)
        m_worker->stop();
    if (m_plane)
        m_plane->clear();
}

double HlsPlayer::time() const
{
    if (m_seekPending)
        return m_seekTarget;
    return m_presenter && m_presenter->hasPresented() ? double(m_presenter->lastPtsMs()) / 1000.0 : 0.0;
}

quint64 HlsPlayer::framesPresented() const
{
    return m_presenter ? m_presenter->framesPresented() : 0;
}

// The start is told once the length is known as well as a picture shown: whoever hears of
// the start asks for the length, and the two come from different threads.
void HlsPlayer::sendStarted()
{
    // Both the picture callback and onOpened() can get here, the former with every picture; the
    // flag keeps the signal to one.
    if (m_startedSent)
        return;
    m_startedSent = true;
    emit started();
}

// The first picture may be shown before or after this runs, and whichever comes second sends the
// start. The length is stored first, so listeners to started() can read it.
void HlsPlayer::onOpened(bool live, double durationSeconds)
{
    m_live = live;
    m_durationSeconds = durationSeconds;
    m_opened = true;
    if (m_pictureShown)
        sendStarted();
}

void HlsPlayer::onFailed(const QString& message)
{
    if (!m_closed)
        emit failed(message);
}

void HlsPlayer::onEnded()
{
    if (!m_closed)
        emit ended();
}

} // namespace platform
