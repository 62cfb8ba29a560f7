#pragma once

// How much a piece of work raises a process's peak memory, measured in a fresh run of the
// test itself: in the test's own process, earlier work may have raised the peak already
// and would hide the growth.
//
//   if (PeakMemory::inChild()) { PeakMemory::Probe p; ...work...; p.report(); return; }
//   const qint64 kb = PeakMemory::growthKb("testFunction", extraEnvironment);

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <sys/resource.h>

namespace PeakMemory {

// Sanitizers keep freed memory and shadow every byte: a peak there says nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kMeaningful = false;
#else
inline constexpr bool kMeaningful = true;
#endif
#else
inline constexpr bool kMeaningful = true;
#endif

inline bool inChild()
{
    return qEnvironmentVariableIsSet("SORVANTI_PEAK_CHILD");
}

inline long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class Probe
{
public:
    Probe() : m_before(peakKb()) {}
    void report() const
    {
        std::printf("peak growth: %ld KB\n", peakKb() - m_before);
        std::fflush(stdout);
    }

private:
    long m_before;
};

// Runs the test function alone in a new process with the given environment added; -1 when
// the run failed (its output is then a test failure message in *output).
inline qint64 growthKb(const QString& function, const QProcessEnvironment& extra, QString* output)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SORVANTI_PEAK_CHILD"), QStringLiteral("1"));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {function});
    if (!child.waitForFinished(120'000)) {
        child.kill();
        child.waitForFinished();
    }
    *output = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    static const QRegularExpression line(QStringLiteral("peak growth: (-?\\d+) KB"));
    const QRegularExpressionMatch m = line.match(*output);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace PeakMemory
