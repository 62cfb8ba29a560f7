#include "screens/lesson/OnDemandPlayback.h"

#include "screens/BaseStreamHelper.h"

#include "engine/LessonViewInfo.h"
#include "shell/text/StringHelper.h"

#include <cmath>

OnDemandPlayback::OnDemandPlayback(Host* host, bool movie, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_movie(movie)
{
}

OnDemandPlayback::~OnDemandPlayback()
{
    // A pending timer would otherwise call into a destroyed object; 0 means that none is pending.
    if (m_metaTimer != 0)
        platform::Time::scheduler().cancel(m_metaTimer);
}

bool OnDemandPlayback::onDemand() const
{
    const LessonViewInfo* info = m_host->playbackInfo();
    return info && info->PlayMode() == u"#od";
}

BaseStreamHelper* OnDemandPlayback::player() const
{
    return m_host->playbackPlayer();
}

void OnDemandPlayback::setCommonConnectEvents(BaseStreamHelper* player, bool reload)
{
    if (!player)
        return;
    m_player = player;
    // Each callback acts only for the player it was given to: a closed one reports nothing.
    const auto mine = [this, player] { return m_player == player; };
    player->setStreamNotFound([this, mine](PlayerStream*) {
        if (mine())
            m_host->hidePlaybackWait();
    });
    player->setStreamFailed([this, mine](PlayerStream*) {
        if (mine())
            m_host->hidePlaybackWait();
    });
    if (m_movie) {
        player->setStreamEmpty([this, mine](PlayerStream*) {
            if (mine())
                streamEmpty();
        });
    }
    // For other play modes the pause and seek callbacks are not set, and Pair::None makes both
    // seek handlers do nothing.
    if (!onDemand()) {
        m_pair = Pair::None;
        return;
    }
    player->setStreamPause([this, mine](PlayerStream*) {
        if (!mine())
            return;
        m_host->setPauseImage(QStringLiteral("assets/play.png"));
        m_streamPlayFlg = false;
    });
    player->setStreamUnpause([this, mine](PlayerStream*) {
        if (!mine())
            return;
        m_host->setPauseImage(QStringLiteral("assets/pause.png"));
        m_streamPlayFlg = true;
    });
    player->setStreamSeekStart([this, mine](PlayerStream*) {
        if (mine())
            streamSeekStart();
    });
    player->setStreamBufferFull([this, mine](PlayerStream*) {
        if (mine())
            streamBufferFull();
    });
    install(reload ? Pair::Reload : Pair::Init);
}

void OnDemandPlayback::install(Pair pair)
{
    m_pair = pair;
}

void OnDemandPlayback::resume()
{
    if (BaseStreamHelper* p = player())
        p->resume();
}

void OnDemandPlayback::streamSeekStart()
{
    m_endSent = false;
    switch (m_pair) {
    case Pair::Init:
        m_seekFlg = true;
        break;
    case Pair::Normal:
    case Pair::Reload:
        m_seekFlg = true;
        if (BaseStreamHelper* p = player())
            p->pause();
        m_streamPlayFlg = false;
        m_host->showPlaybackWait();
        // The boards, the chat and the question show the new place at once, from the kept
        // ink; the video follows when its buffer is full, and nothing is replayed then. A
        // reload keeps what the boards show.
        if (m_pair == Pair::Normal && !m_movie)
            m_host->replayFromStart(true);
        break;
    case Pair::None:
        break;
    }
}

void OnDemandPlayback::streamBufferFull()
{
    LessonViewInfo* info = m_host->playbackInfo();
    switch (m_pair) {
    case Pair::Init: {
        // Before the start seek the video stands at its beginning: nothing to replay yet.
        if (!m_seekFlg && info->StartTime() != 0)
            return;
        const BaseStreamHelper* p = player();
        info->setStartRealTime(qint64(std::trunc(p ? p->time() : 0.0)));
        if (!m_movie)
            m_host->replayFromStart(false);
        // The video plays: no wait stays up for it.
        m_host->hidePlaybackWait();
        install(Pair::Normal);
        m_seekFlg = false;
        resume();
        break;
    }
    case Pair::Normal:
        if (!m_seekFlg)
            return;
        // The seek's start replayed the log to the new place already.
        m_host->hidePlaybackWait();
        m_streamPlayFlg = true;
        resume();
        m_seekFlg = false;
        // The bar and the elapsed time show the new place now, not at the next second's
        // tick: the chapter list takes the minute playing from the elapsed time.
        allTimeHandler();
        break;
    case Pair::Reload:
        if (!m_seekFlg)
            return;
        // Nothing is replayed: the boards stay as they were before the reload.
        if (BaseStreamHelper* p = player())
            p->pause();
        install(Pair::Normal);
        m_host->hidePlaybackWait();
        m_streamPlayFlg = true;
        resume();
        m_seekFlg = false;
        break;
    case Pair::None:
        break;
    }
}

void OnDemandPlayback::streamEmpty()
{
    // A stall in the middle of the video is no end of it. The empty buffer is told when the
    // server has sent the last of the video, which a loaded decoder may show seconds later:
    // then the end waits for the picture.
    if (m_duration > 0) {
        const BaseStreamHelper* p = player();
        if (!p || p->time() < m_duration - END_MARGIN) {
            m_endSent = p != nullptr;
            return;
        }
    }
    m_endSent = false;
    m_host->requestLessonEnd();
}

void OnDemandPlayback::onMetaData(const QVariantMap& info)
{
    LessonViewInfo* model = m_host->playbackInfo();
    if (!model || model->PlayMode() == u"#live")
        return;
    m_streamPlayFlg = true;
    bool ok = false;
    const double duration = info.value(QStringLiteral("duration")).toDouble(&ok);
    // An unusable duration leaves the earlier one in force for the end test.
    if (ok && std::isfinite(duration) && duration > 0)
        m_duration = duration;
    // After a reload the video goes straight back to its old place, given in seconds, and the seek
    // range is left alone. Clearing the time makes this happen once.
    if (m_reloadTime != 0) {
        if (BaseStreamHelper* p = player())
            p->seek(m_reloadTime);
        m_reloadTime = 0;
        return;
    }
    // Metadata can arrive more than once; range and start seek are set up only the first time.
    if (m_metaRefresedFlg)
        return;
    m_host->setSeekRange(double(model->StartTime()), (ok && std::isfinite(duration) ? duration : 0) * FRAME_RATE);
    if (model->StartTime() == 0)
        m_host->hidePlaybackWait();
    m_metaRefresedFlg = true;
    // The start seek waits for META_SEEK_DELAY. The id is cleared first when the timer fires, so
    // the destructor does not cancel a timer that has finished.
    m_metaTimer = platform::Time::scheduler().startOnce(META_SEEK_DELAY, [this] {
        m_metaTimer = 0;
        refreshAfteronMetaData();
    }, this);
}

void OnDemandPlayback::refreshAfteronMetaData()
{
    const LessonViewInfo* model = m_host->playbackInfo();
    if (model && model->StartTime() != 0) {
        if (BaseStreamHelper* p = player())
            p->seek(double(model->StartTime()) / FRAME_RATE);
    }
    m_host->relayout();
}

void OnDemandPlayback::allTimeHandler()
{
    const BaseStreamHelper* p = player();
    if (!onDemand() || !p || !p->Stream())
        return;
    const double position = p->time();
    if (m_endSent && !m_seekFlg && position >= m_duration - END_MARGIN) {
        m_endSent = false;
        m_host->requestLessonEnd();
        return;
    }
    if (!m_flgSlideVideo)
        m_host->setSeekValue(position * FRAME_RATE);
    const double elapsed = std::trunc(position - double(m_host->playbackInfo()->StartRealTime()));
    if (elapsed >= 0)
        m_host->setElapsedText(StringHelper::createTimeText(elapsed));
}

QString OnDemandPlayback::myDataTipFunc(double value) const
{
    const LessonViewInfo* model = m_host->playbackInfo();
    const double start = model ? double(model->StartRealTime()) : 0;
    return StringHelper::createTimeText(std::trunc(value / FRAME_RATE - start));
}

void OnDemandPlayback::slVideo_changeEndHandler(double value, double maximum)
{
    double v = value;
    // Letting go at the end seeks one unit short of it, so a maximum of 9000 gives 8999. On the
    // movie screen this also asks for the end of the lesson, and the player is fetched only after
    // that request.
    if (v >= maximum) {
        v = v - 1;
        if (m_movie)
            m_host->requestLessonEnd();
    }
    if (BaseStreamHelper* p = player())
        p->seek(v / FRAME_RATE);
}

void OnDemandPlayback::grpPause_clickHandler()
{
    BaseStreamHelper* p = player();
    if (!p)
        return;
    // The flag is not changed here: the player's pause and unpause callbacks set it together with
    // the button's picture.
    if (m_streamPlayFlg)
        p->pause();
    else
        p->resume();
}
