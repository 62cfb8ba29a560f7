// The media server crashes and comes back while the student, taking part by pen, types
// chat lines between strokes on the real lesson screen: every line reaches the lecturer,
// once and in order.

#include "ui/screens/LiveLessonFixture.h"
#include "ui/screens/OutageLecturer.h"

#include "engine/LessonViewInfo.h"
#include "screens/lesson/LessonViewController.h"
#include "shell/text/MessageResource.h"

#include <QElapsedTimer>
#include <QtTest>

using outage::Lecturer;
using outage::typeText;

class tst_PenChatOutage : public QObject, private LiveLessonFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startService(); }
    void init() { setUpLesson(); }
    void cleanup() { tearDownLesson(); }

    // Ten crashes of the media server while the student takes part by pen: between the lines
    // typed while it is down, strokes go into the participation slots; the lecturer, back
    // after the student, reads every line once, in the order typed.
    void linesBetweenStrokesAcrossCrashesAllReachTheLecturer()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        Lecturer lecturer(c->lessonInfo()->FlashUrl(), kLesson, QStringLiteral("@Canvas_s001"));
        lecturer.connect();
        QTRY_VERIFY_WITH_TIMEOUT(lecturer.ready(), 10'000);
        const auto users = [this] { return m_server->sharedObject(kLesson).value("users").toInt(); };
        QTRY_COMPARE_WITH_TIMEOUT(users(), 2, 10'000);
        lecturerSays({QStringLiteral("#command: #allowstudentdraw, #data: [#studentId: \"s001\"]")});
        deliver();
        deliver(5000);
        QQuickItem* alert = nullptr;
        for (QQuickItem* p : m_fx.popUps())
            if (p->objectName() == QLatin1String("AlertView") && p->isVisible())
                alert = p;
        QVERIFY(alert);
        click(item(alert, "btnOK"));
        flushDeletes();
        deliver(200);
        QCOMPARE(c->joinMode(), 1);

        // The notice of the start of drawing is a line of its own.
        QStringList expected{MessageResource::MSG_CHAT_JOIN_PEN_START()};
        int strokes = 0;
        const auto typeLine = [&] {
            click(itemOf(c, "chatInput"));
            const QString line = QStringLiteral("line%1").arg(expected.size() - 1, 3, 10, QChar(u'0'));
            typeText(m_fx.window->window(), line);
            QTest::keyClick(m_fx.window->window(), Qt::Key_Return);
            expected << line;
            deliver(100);
            deliver(100);
        };
        const auto draw = [&] {
            QQuickItem* surface = itemOf(c, "grpDrawArea");
            QWindow* w = m_fx.window->window();
            const int y = 40 + 10 * (strokes++ % 40);
            QTest::mousePress(w, Qt::LeftButton, {}, surface->mapToScene(QPointF(100, y)).toPoint());
            QTest::mouseMove(w, surface->mapToScene(QPointF(200, y + 5)).toPoint());
            QTest::mouseRelease(w, Qt::LeftButton, {}, surface->mapToScene(QPointF(200, y + 5)).toPoint());
            deliver(100);
            deliver(100);
        };
        const auto linesAndStrokes = [&](int count) {
            for (int i = 0; i < count; ++i) {
                typeLine();
                draw();
            }
        };
        linesAndStrokes(2);
        for (int crash = 0; crash < 10; ++crash) {
            QVERIFY(m_server->dropMediaServer(4000));
            QTRY_COMPARE_WITH_TIMEOUT(users(), 0, 10'000);
            QTRY_VERIFY_WITH_TIMEOUT(!lecturer.ready(), 10'000);
            lecturer.close();
            linesAndStrokes(4);
            QVERIFY2(users() == 0, "the server came back while the student typed");
            QElapsedTimer since;
            since.start();
            while (users() != 1 && since.elapsed() < 20'000)
                deliver(200);
            QVERIFY2(users() == 1, qPrintable(QStringLiteral("crash %1: the student is not back").arg(crash)));
            for (int i = 0; i < 5; ++i)
                deliver(0);
            lecturer.connect();
            QTRY_VERIFY_WITH_TIMEOUT(lecturer.ready(), 10'000);
            QTRY_COMPARE_WITH_TIMEOUT(users(), 2, 10'000);
            linesAndStrokes(2);
        }
        QElapsedTimer since;
        since.start();
        while (lecturer.lines().size() < expected.size() && since.elapsed() < 10'000)
            deliver(0);
        const QStringList read = lecturer.lines();
        QStringList missing;
        for (const QString& line : std::as_const(expected))
            if (!read.contains(line))
                missing << line;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 of %2 lost: %3")
                                                   .arg(missing.size()).arg(expected.size()).arg(missing.join(u' '))));
        QCOMPARE(read, expected);
        QVERIFY(strokes > 0);
    }
};

QTEST_MAIN(tst_PenChatOutage)
#include "tst_PenChatOutage.moc"
