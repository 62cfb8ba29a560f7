// The response buttons' ladders on the manual clock: words sent and faces shown per tap, the
// "[送信不可]" step, the reset 3 s after the last accepted tap on either button.

#include "screens/chat/GrpResponse.h"

#include "engine/LessonViewInfo.h"
#include "platform/time/ManualClock.h"

#include <QtTest>

namespace {

// Runs the words through the lesson model's setter and getter, so a custom ladder reaches the
// buttons in the same form as the default ones.
QVariantList ladder(const QStringList& words)
{
    LessonViewInfo info("L100", "#live", "Android");
    info.setResponseYesMessage(words);
    return info.ResponseYesValues();
}

// In these tables faces 1 to 4 belong to the no button, 5 to 8 to the yes button, and 9 is the
// default face.
QString face(int n)
{
    return QString("assets/feeling%1.png").arg(n);
}

QStringList times(int n, const QString& s)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out;
}

} // namespace

class tst_GrpResponse : public QObject
{
    Q_OBJECT
private slots:
    void ladders_data();
    void ladders();
    void absentListShowsNothingAndIgnoresTaps();
};

void tst_GrpResponse::ladders_data()
{
    // Script steps: "y" or "n" tap, "+ms" advances the clock. After every tap the face is
    // recorded; at the end both labels.
    QTest::addColumn<bool>("defaults");   // the lesson model's default words, else the custom ones
    QTest::addColumn<QStringList>("custom");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("faces");
    QTest::addColumn<QStringList>("labels"); // yes, no

    // Fifteen taps send 1 + 1 + 10 + 1 = 13 words. Taps 14 and 15 land on the stop, send nothing
    // and keep face 8, so faces has two more entries than sent.
    QTest::newRow("default yes ladder to the stop")
        << true << QStringList{} << times(15, "y")
        << QStringList{"うん", "うんうん"} + times(10, "なるほど") + QStringList{"感動的!!"}
        << QStringList{face(5), face(6)} + times(10, face(7)) + QStringList{face(8), face(8), face(8)}
        << QStringList{"[送信不可]", "え?"};
    QTest::newRow("default no ladder to the stop")
        << true << QStringList{} << times(14, "n")
        << QStringList{"え?", "??"} + times(10, "???") + QStringList{"!!"}
        << QStringList{face(1), face(2)} + times(10, face(3)) + QStringList{face(4), face(4)}
        << QStringList{"うん", "[送信不可]"};
    // The no tap at 2999 ms moves the deadline from 3000 to 5999 ms for both ladders. The steps
    // then pause at 5998 ms and cross it with the last +1, so the final tap starts again at the
    // first word.
    QTest::newRow("reset 3 s after the last tap")
        << true << QStringList{} << QStringList{"y", "y", "y", "+2999", "n", "+2999", "+1", "y"}
        << QStringList{"うん", "うんうん", "なるほど", "え?", "うん"}
        << QStringList{face(5), face(6), face(7), face(1), face(5)} << QStringList{"うんうん", "え?"};
    // Tap 13 sends the last word at 0 ms and the tap at 2000 ms is ignored. The reset still comes
    // at 3000 ms; had the ignored tap restarted the wait, the last tap would find the stop and
    // send nothing.
    QTest::newRow("ignored taps do not hold the reset")
        << true << QStringList{} << times(13, "y") + QStringList{"+2000", "y", "+1000", "y"}
        << QStringList{"うん", "うんうん"} + times(10, "なるほど") + QStringList{"感動的!!", "うん"}
        << QStringList{face(5), face(6)} + times(10, face(7)) + QStringList{face(8), face(8), face(5)}
        << QStringList{"うんうん", "え?"};
    // The face moves on when the word changes, not at each position: the second b keeps face 6, c
    // takes 7, d takes 8, and e, f and the stop stay at 8.
    QTest::newRow("more than four words show the fourth face")
        << false << QStringList{"a", "b", "b", "c", "d", "e", "f", "[送信不可]"} << times(8, "y")
        << QStringList{"a", "b", "b", "c", "d", "e", "f"}
        << QStringList{face(5), face(6), face(6), face(7), face(8), face(8), face(8), face(8)}
        << QStringList{"[送信不可]", ""};
    QTest::newRow("a ladder without stop stays on its last word")
        << false << QStringList{"x", "y"} << times(4, "y") << QStringList{"x", "y", "y", "y"}
        << QStringList{face(5), face(6), face(6), face(6)} << QStringList{"y", ""};
}

void tst_GrpResponse::ladders()
{
    QFETCH(bool, defaults);
    QFETCH(QStringList, custom);
    QFETCH(QStringList, script);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, faces);
    QFETCH(QStringList, labels);

    // Declared before the buttons, the clock is in place when they are built and is destroyed
    // after them.
    platform::ManualClock clock;
    LessonViewInfo info("L100", "#live", "Android");
    const QVariantList yes = defaults ? info.ResponseYesValues() : ladder(custom);
    const QVariantList no = defaults ? info.ResponseNoValues() : QVariantList{};

    GrpResponse buttons;
    QCOMPARE(buttons.face(), face(9));
    QStringList gotSent, gotFaces;
    buttons.setResponseInfo(yes, no, [&](const QString& text) { gotSent << text; });
    for (const QString& step : script) {
        if (step.startsWith('+')) {
            clock.advance(step.mid(1).toLongLong());
            continue;
        }
        if (step == "y")
            buttons.btnResYes_clickHandler();
        else
            buttons.btnResNo_clickHandler();
        // Recorded for ignored taps too, hence one face per tap even where no word went out.
        gotFaces << buttons.face();
    }
    QCOMPARE(gotSent, sent);
    QCOMPARE(gotFaces, faces);
    // A label is the ladder's current word, which the next tap sends unless it is the stop. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE((QStringList{buttons.yesLabel(), buttons.noLabel()}), labels);

    // Whatever the ladders' state, 3 s later both start again with the default face.
    clock.advance(3000);
    QCOMPARE(buttons.face(), face(9));
    QCOMPARE(buttons.statusYes(), 0);
    QCOMPARE(buttons.statusNo(), 0);
    QVERIFY(!buttons.resetPending());
}

void tst_GrpResponse::absentListShowsNothingAndIgnoresTaps()
{
    platform::ManualClock clock;
    GrpResponse buttons;
    int sends = 0;
    buttons.setResponseInfo({}, ladder({"はい"}), [&](const QString&) { ++sends; });
    QCOMPARE(buttons.yesLabel(), QString());
    QCOMPARE(buttons.noLabel(), QString("はい"));
    buttons.btnResYes_clickHandler();
    QCOMPARE(sends, 0);
    QCOMPARE(buttons.face(), face(9));
    // An ignored tap must not start the reset either.
    QVERIFY(!buttons.resetPending());
    buttons.btnResNo_clickHandler();
    QCOMPARE(sends, 1);
    QCOMPARE(buttons.face(), face(1));
    QVERIFY(buttons.resetPending());
}

QTEST_GUILESS_MAIN(tst_GrpResponse)
#include "tst_GrpResponse.moc"
