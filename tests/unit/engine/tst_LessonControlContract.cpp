// The controls the lesson engine writes, checked against the real item types of the
// lesson screen: every id present, every property declared and taking the engine's value.
#include "LessonControls.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/LectureLogic.h"
#include "platform/ui/Controls.h"

#include <QImage>
#include <QTest>

namespace {

// One property write as the engine would make it. The property name is a plain pointer, so it must
// outlive the list; the string literals used here do.
struct Write {
    QString id;
    const char* property;
    QVariant value;
};

// What the dispatcher writes (ILessonViewController's list), with values of the types it
// writes them in.
QList<Write> dispatcherWrites()
{
    // A new QImage has uninitialised pixels, so it is filled before use; otherwise the later
    // comparison by content would rest on undefined data.
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QList<Write> writes;
    for (int n = 1; n <= 8; ++n) {
        writes.append({QStringLiteral("readyImg%1").arg(n), "source", picture});
        writes.append({QStringLiteral("readyImg%1").arg(n), "visible", true});
    }
    writes.append({QStringLiteral("activeImg"), "source", picture});
    writes.append({QStringLiteral("activeImg"), "visible", true});
    writes.append({QStringLiteral("finger"), "visible", true});
    writes.append({QStringLiteral("sendExec"), "labelColor", QStringLiteral("#c0c0c0")});
    writes.append({QStringLiteral("lblSendArrow"), "visible", false});
    writes.append({QStringLiteral("chatSendTo"), "visible", false});
    writes.append({QStringLiteral("chatSendTo"), "selectedIndex", 1});
    writes.append({QStringLiteral("lblLessonTitle"), "text", QStringLiteral("第3回")});
    writes.append({QStringLiteral("areaSelection"), "visible", true});
    // Each of the four choices has a text, a percentage label and a bar. The values differ in type
    // on purpose: opacity is a double and the bar width an int, as sameValue has to cope with
    // both.
    for (int n = 1; n <= 4; ++n) {
        writes.append({QStringLiteral("itemSelection%1").arg(n), "text", QStringLiteral("A案")});
        writes.append({QStringLiteral("itemSelection%1").arg(n), "visible", true});
        writes.append({QStringLiteral("itemSelection%1").arg(n), "opacity", 0.8});
        writes.append({QStringLiteral("labelSelection%1").arg(n), "text", QStringLiteral("25%")});
        writes.append({QStringLiteral("graphSelection%1").arg(n), "width", 40});
    }
    return writes;
}

// Builds 50 ids: the two unnumbered ones, then six stems for each number from 1 to 8. The stem
// imgDrawArea therefore occurs both bare and numbered.
QStringList layerIds()
{
    QStringList ids{QStringLiteral("grpDrawArea"), QStringLiteral("imgDrawArea")};
    for (int n = 1; n <= 8; ++n)
        for (const char* stem : {"activeDraw", "readyDraw", "readyGrp", "imgDrawArea", "imgReadyDrawArea", "readyKeepDraw"})
            ids << QString::fromLatin1(stem) + QString::number(n);
    return ids;
}

// A control may store a value in its own type, so the value read is converted back to the type
// written before comparing. A colour property given "#c0c0c0" reads as a QColor and converts to
// that same text; a width of 40 reads as 40.0 and converts to the int 40. Pictures are compared by
// content.
bool sameValue(const QVariant& read, const QVariant& written)
{
    if (written.typeId() == QMetaType::QImage)
        return read.value<QImage>() == written.value<QImage>();
    QVariant converted = read;
    return converted.convert(written.metaType()) && converted == written;
}

// Every fault of the engine's writes into controls, as a list of lines.
QStringList contractFaults(const LessonControls& controls)
{
    QStringList faults;
    // The reporter writes into the local list by reference, so the earlier one must be put back
    // before this function returns. An early return added in between would leave a dangling
    // reference behind.
    const auto previous = platform::Controls::setReporter([&](const QString& f) { faults << f; });
    for (const Write& w : dispatcherWrites()) {
        // A missing control is listed once per write, so an absent activeImg gives the same line
        // twice, for source and for visible.
        QObject* c = controls.table.find(w.id);
        if (!c) {
            faults << w.id + QStringLiteral(": no such control");
            continue;
        }
        // The value is read back only when set() succeeds. A refused write already reaches the
        // list through the reporter and would otherwise be listed twice.
        if (platform::Controls::set(c, w.property, w.value)
            && !sameValue(platform::Controls::get(c, w.property), w.value))
            faults << QStringLiteral("%1.%2 did not keep the value").arg(w.id, QString::fromLatin1(w.property));
    }
    for (const QString& id : layerIds()) {
        if (!BoardItem::layerOf(controls.table.find(id)))
            faults << id + QStringLiteral(": neither a DrawLayer nor a board item showing one");
    }
    // The lesson logic mirrors and places the video in its container, and moves the bars.
    QObject* video = controls.table.find(QStringLiteral("video"));
    QObject* box = controls.table.find(QStringLiteral("videoContainer"));
    if (!video || !box)
        faults << QStringLiteral("video or videoContainer: no such control");
    LectureLogic::reverseVideo(video, 1);
    // The rectangle and the 50 are chosen so that the result can be checked afterwards: the video
    // becomes 320 wide and the container's y is 10, which equals 60 less 50.
    LectureLogic::resizeLiveVideo(video, QRectF(20, 60, 320, 240), 50, box);
    if (video && !platform::Controls::get(video, "mirrored").toBool())
        faults << QStringLiteral("video: not mirrored");
    platform::Controls::setReporter(previous);
    return faults;
}

} // namespace

class tst_LessonControlContract : public QObject
{
    Q_OBJECT

private slots:
    void lessonControlsMeetTheEngineContract()
    {
        LessonControls controls;
        QCOMPARE(contractFaults(controls), QStringList());
        // These checks read what contractFaults left in the controls, so they must come after it
        // and use the same LessonControls.
        QObject* video = controls.table.find(QStringLiteral("video"));
        QCOMPARE(platform::Controls::get(video, "width").toDouble(), 320.0);
        QCOMPARE(platform::Controls::get(controls.table.find(QStringLiteral("videoContainer")), "y").toDouble(), 10.0);
    }

    // Each row makes one edit to the fixture's QML and names the line that the edit must produce.
    // This shows that the contract check really notices such mistakes.
    void viewMistakesFailTheContract_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("fault");
        QTest::newRow("misspelt control id")
            << "objectName: \"activeImg\"" << "objectName: \"activImg\"" << "activeImg: no such control";
        QTest::newRow("misspelt property") << "property color labelColor" << "property color labelColour"
                                           << "sendExec (QQuickButton) has no property labelColor";
        // The text to find includes the line break and the indentation, so it ties the row to the
        // fixture's layout as well as to its words.
        QTest::newRow("picture shown by an image of a URL")
            << "BoardItem {\n        objectName: \"activeImg\"" << "Image {\n        objectName: \"activeImg\""
            << "activeImg (QQuickImage).source (QUrl) refused a value of type QImage";
        QTest::newRow("colour declared as a number") << "property color labelColor: \"#ffffff\""
                                                     << "property int labelColor: 0"
                                                     << "sendExec (QQuickButton).labelColor (int) refused a value of type QString";
        QTest::newRow("video without mirroring") << "VideoSurface {" << "Item {"
                                                 << "video (QQuickItem) has no property mirrored";
    }
    void viewMistakesFailTheContract()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, fault);
        QString qml = QString::fromUtf8(LessonControls::fixtureText());
        // Without this check, a row whose text no longer occurs in the fixture would replace
        // nothing and fail later with a misleading message.
        QVERIFY(qml.contains(from));
        qml.replace(from, to);
        LessonControls controls(qml.toUtf8());
        // The expected line only has to be among the faults, since one edit can cause several. The
        // second call repeats the writes to list what was actually found.
        QVERIFY2(contractFaults(controls).contains(fault), qPrintable(contractFaults(controls).join(u'\n')));
    }
};

QTEST_MAIN(tst_LessonControlContract)
#include "tst_LessonControlContract.moc"
