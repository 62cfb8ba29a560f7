#pragma once

#include "engine/StudentCommandHelper.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class CommandControlHelper;
class LessonViewInfo;

// The lecture log of a recorded lesson, replayed in step with its video.
//
// Entries keep the log's order; the walk runs them from the first not yet replayed up to the
// first one whose tick lies beyond now, so a tick below its predecessor's runs right after
// that predecessor. A replay from the start keeps the ink of the lecturer's boards at
// moments along the log (about one a minute of video, fewer where little is written); a
// later replay runs the commands before the nearest kept moment without their ink, puts
// that moment's ink back and draws only what follows. Every other effect of the commands
// (pictures, chat, question, markers, board switches) runs from the start as before, so
// the result is that of a straight replay.
class OnDemandReplay
{
public:
    // Ink kept by all moments together stays below this; beyond it every other moment is
    // dropped and new ones are kept half as often.
    static constexpr qint64 DEFAULT_INK_BUDGET = 32LL * 1024 * 1024;
    // A moment is kept only after at least this many lecturer strokes since the last one.
    static constexpr int MIN_STROKES_BETWEEN = 32;

    // Takes the model's parsed lecture log.
    void load(const LessonViewInfo& info);

    int size() const { return int(m_entries.size()); }
    // Index of the first entry not yet replayed.
    int befDrawCnt() const { return m_next; }

    // Runs the entries from befDrawCnt() up to the first one beyond now. A null helper
    // executes nothing (the position still moves on).
    void walk(qint64 now, CommandControlHelper* helper);

    struct Options {
        // The last "#playondemand" or "#stopondemand" runs once, after the walk.
        bool deferClip = false;
        // The helper draws the strokes at once (a seek): only then is ink kept or reused.
        bool inkAtOnce = false;
    };
    // The replay from the start: clearAll, then the walk from index 0.
    void replayFromStart(qint64 now, CommandControlHelper* helper, const Options& options,
                         const std::function<void()>& clearAll);

    // Forgets every kept moment (the boards they belong to are gone).
    void dropInk();
    int keptMoments() const { return int(m_ink.size()); }
    qint64 keptInkBytes() const;
    void setInkBudget(qint64 bytes) { m_budget = bytes; }

private:
    struct Entry {
        double tick = 0;
        QVariantMap record;
        bool clip = false;
        bool stroke = false;
    };

    // The walk's stop for now: the first index whose tick, or any before it, lies beyond now.
    int stopIndex(qint64 now) const;
    bool isMoment(int index) const;
    void keepInk(int index, StudentCommandHelper* helper);
    StudentCommandHelper::BoardInk unpack(const StudentCommandHelper::BoardInk& ink);
    void thin();
    void run(int from, int to, CommandControlHelper* helper, bool deferClip, QVariantMap* heldClip,
             bool withoutStrokes = false);

    std::vector<Entry> m_entries;
    std::vector<double> m_prefixMax;
    std::vector<int> m_strokesBefore; // lecturer strokes among entries [0, i)
    // Indices before which the ink is kept, ascending: walk stops at whole minutes of the
    // log with enough strokes between them.
    std::vector<int> m_moments;
    int m_next = 0;

    // The ink kept at each moment, packed; a layer unchanged since the moment before shares
    // that moment's packed picture.
    std::map<int, StudentCommandHelper::BoardInk> m_ink;
    // The last packed ink of each layer and its pictures' keys when it was taken.
    QHash<QString, std::pair<QList<qint64>, DrawItem::Snapshot>> m_lastPacked;
    // The ink last put back, unpacked, by the packed state it came from: a board that
    // seeks do not change is not unpacked again.
    QHash<QString, std::pair<const void*, DrawItem::Snapshot>> m_unpacked;
    qint64 m_budget = DEFAULT_INK_BUDGET;
};
