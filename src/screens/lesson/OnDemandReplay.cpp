#include "screens/lesson/OnDemandReplay.h"

#include "engine/CommandControlHelper.h"
#include "engine/LessonViewInfo.h"
#include "platform/device/Memory.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kTicksPerMinute = 3600;

QString commandOf(const QVariantMap& record)
{
    return record.value(QStringLiteral("#datalist")).toMap().value(QStringLiteral("#command")).toString();
}

// A tick as a number; a text that is no number never stops the walk.
double tickValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && !std::isnan(v) ? v : -std::numeric_limits<double>::infinity();
}

} // namespace

void OnDemandReplay::load(const LessonViewInfo& info)
{
    m_entries.clear();
    m_prefixMax.clear();
    m_strokesBefore.clear();
    m_moments.clear();
    dropInk();
    m_next = 0;

    const QVariantMap logs = info.OndemandLogs();
    const QStringList order = info.OndemandLogsOrder();
    double highest = -std::numeric_limits<double>::infinity();
    int strokes = 0;
    for (const QString& tickText : order) {
        const double tick = tickValue(tickText);
        for (const QVariant& item : logs.value(tickText).toList()) {
            Entry e;
            e.tick = tick;
            e.record = item.toMap();
            const QString command = commandOf(e.record);
            e.clip = command == u"#playondemand" || command == u"#stopondemand";
            e.stroke = CommandControlHelper::handlerName(e.record) == u"do_canvas_displaystroke";
            highest = std::max(highest, tick);
            m_prefixMax.push_back(highest);
            m_strokesBefore.push_back(strokes);
            strokes += e.stroke ? 1 : 0;
            m_entries.push_back(std::move(e));
        }
    }
    m_strokesBefore.push_back(strokes);

    const qint64 start = info.OndemandStartTimeFromTicks();
    int last = 0;
    for (qint64 k = 1;; ++k) {
        const int stop = stopIndex(start + k * kTicksPerMinute);
        if (stop >= size())
            break;
        if (m_strokesBefore[size_t(stop)] - m_strokesBefore[size_t(last)] >= MIN_STROKES_BETWEEN) {
            m_moments.push_back(stop);
            last = stop;
        }
    }
}

int OnDemandReplay::stopIndex(qint64 now) const
{
    // The running maximum rises with the index, and the first entry beyond now is the first
    // at which it exceeds now.
    const auto it = std::upper_bound(m_prefixMax.cbegin(), m_prefixMax.cend(), double(now));
    return int(it - m_prefixMax.cbegin());
}

bool OnDemandReplay::isMoment(int index) const
{
    return std::binary_search(m_moments.cbegin(), m_moments.cend(), index);
}

void OnDemandReplay::run(int from, int to, CommandControlHelper* helper, bool deferClip, QVariantMap* heldClip,
                         bool withoutStrokes)
{
    for (int i = from; i < to; ++i) {
        const Entry& e = m_entries[size_t(i)];
        // A lecturer's stroke does nothing but ink.
        if (withoutStrokes && e.stroke)
            continue;
        if (deferClip && e.clip) {
            *heldClip = e.record;
            continue;
        }
        if (helper)
            helper->execCommand(e.record);
    }
}

void OnDemandReplay::walk(qint64 now, CommandControlHelper* helper)
{
    // A frame without due entries costs one comparison.
    if (m_next >= size() || m_entries[size_t(m_next)].tick > double(now))
        return;
    int to = m_next;
    while (to < size() && !(m_entries[size_t(to)].tick > double(now)))
        ++to;
    const int from = m_next;
    m_next = to;
    run(from, to, helper, false, nullptr);
}

void OnDemandReplay::replayFromStart(qint64 now, CommandControlHelper* helper, const Options& options,
                                     const std::function<void()>& clearAll)
{
    if (clearAll)
        clearAll();
    m_next = 0;
    const int target = stopIndex(now);
    auto* ink = options.inkAtOnce ? qobject_cast<StudentCommandHelper*>(helper) : nullptr;
    QVariantMap heldClip;

    int from = 0;
    if (ink) {
        // The nearest kept moment at or before the target.
        const auto it = m_ink.upper_bound(target);
        if (it != m_ink.cbegin()) {
            const auto kept = std::prev(it);
            ink->setBoardInkHeld(true);
            run(0, kept->first, helper, options.deferClip, &heldClip, true);
            ink->setBoardInkHeld(false);
            ink->restoreBoardInk(unpack(kept->second));
            from = kept->first;
        }
        // Moments on the way are kept as the replay passes them (keeping one may thin the
        // list out, so the next is looked up afresh).
        for (;;) {
            const auto m = std::upper_bound(m_moments.cbegin(), m_moments.cend(), from);
            if (m == m_moments.cend() || *m > target)
                break;
            const int moment = *m;
            run(from, moment, helper, options.deferClip, &heldClip);
            from = moment;
            keepInk(from, ink);
        }
    }
    run(from, target, helper, options.deferClip, &heldClip);
    m_next = target;
    if (!heldClip.isEmpty() && helper)
        helper->execCommand(heldClip);
    // The boards' pictures that the replay replaced are freed, but stay resident.
    platform::releaseFreedMemorySoon();
}

void OnDemandReplay::keepInk(int index, StudentCommandHelper* helper)
{
    if (m_ink.count(index))
        return;
    StudentCommandHelper::BoardInk packed;
    const StudentCommandHelper::BoardInk ink = helper->boardInk();
    for (auto it = ink.cbegin(); it != ink.cend(); ++it) {
        QList<qint64> keys;
        for (const auto& [key, bytes] : it->pictures()) {
            Q_UNUSED(bytes);
            keys.append(key);
        }
        auto last = m_lastPacked.find(it.key());
        if (last == m_lastPacked.end() || last->first != keys || keys.isEmpty())
            last = m_lastPacked.insert(it.key(), {keys, it->packed()});
        packed.insert(it.key(), last->second);
    }
    m_ink.emplace(index, std::move(packed));
    thin();
}

StudentCommandHelper::BoardInk OnDemandReplay::unpack(const StudentCommandHelper::BoardInk& ink)
{
    StudentCommandHelper::BoardInk out;
    QHash<QString, std::pair<const void*, DrawItem::Snapshot>> unpacked;
    for (auto it = ink.cbegin(); it != ink.cend(); ++it) {
        const auto cached = m_unpacked.constFind(it.key());
        const auto entry = cached != m_unpacked.cend() && cached->first == it->identity()
            ? *cached
            : std::pair<const void*, DrawItem::Snapshot>{it->identity(), it->unpacked()};
        unpacked.insert(it.key(), entry);
        out.insert(it.key(), entry.second);
    }
    m_unpacked = std::move(unpacked);
    return out;
}

qint64 OnDemandReplay::keptInkBytes() const
{
    QSet<qint64> seen;
    qint64 bytes = 0;
    for (const auto& [index, ink] : m_ink) {
        Q_UNUSED(index);
        for (const DrawItem::Snapshot& layer : ink) {
            for (const auto& [key, size] : layer.pictures()) {
                if (!seen.contains(key)) {
                    seen.insert(key);
                    bytes += size;
                }
            }
        }
    }
    return bytes;
}

void OnDemandReplay::thin()
{
    while (!m_moments.empty() && keptInkBytes() > m_budget) {
        if (m_moments.size() == 1) {
            m_moments.clear();
            m_ink.clear();
            break;
        }
        std::vector<int> kept;
        for (size_t i = 0; i < m_moments.size(); ++i) {
            if (i % 2 == 1)
                kept.push_back(m_moments[i]);
            else
                m_ink.erase(m_moments[i]);
        }
        m_moments = std::move(kept);
    }
}

void OnDemandReplay::dropInk()
{
    m_ink.clear();
    m_lastPacked.clear();
    m_unpacked.clear();
}
