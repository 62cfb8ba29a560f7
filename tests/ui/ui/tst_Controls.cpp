/*
 * Exercises the table of named objects that a ViewController keeps for a QML view, and the checked
 * property reads and writes made on those objects. Before each test, a fresh engine, controller
 * and view are built from one inline QML text, with the controller visible to that QML so that
 * delegates can register themselves. The tests look objects up by objectName, write through
 * setControl or call Controls::set and Controls::get directly, and a Faults object collects what
 * the reporter is told. A window is made only by the test that needs list delegates.
 */
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace platform;

namespace {

// Faults the checked access reported while one is alive.
struct Faults {
    Faults()
    {
        // setReporter hands back the reporter it replaces, which is kept for the destructor. The
        // lambda captures this, so the object must stay where it is while installed.
        previous = Controls::setReporter([this](const QString& fault) { seen << fault; });
    }
    // Without this the installed reporter would go on writing into a destroyed list.
    ~Faults() { Controls::setReporter(previous); }
    QStringList seen;
    Controls::Reporter previous;
};

// Two objects share the name lblTitle at different depths, to test which one wins. rows starts at
// 0, so the list has no delegates until a test raises it, and each delegate registers itself
// because it is made after the view was handed over.
const char* const kView = R"(
import QtQuick
import QtQuick.Controls
Item {
    objectName: "root"
    width: 400; height: 300
    property int rows: 0
    Text { objectName: "lblTitle"; text: "a" }
    Image { objectName: "imgLogo" }
    Rectangle { objectName: "graphSelection1"; width: 50 }
    Button { objectName: "sendExec"; property color labelColor: "#ffffff" }
    Item {
        Text { objectName: "lblTitle"; text: "deeper one of the same name" }
        Repeater { model: 3; Rectangle { objectName: "readyImg" + (index + 1) } }
    }
    QtObject { objectName: "plainObject" }
    ListView {
        objectName: "lstRows"
        width: 100; height: 300
        model: rows
        delegate: Text {
            objectName: "row" + index
            height: 20
            text: "row " + index
            Component.onCompleted: controller.registerControl(this)
        }
    }
}
)";

} // namespace

class tst_Controls : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The context property has to be set before the view is created, because the delegates
        // refer to the controller by that name.
        m_engine = std::make_unique<QQmlEngine>();
        m_controller = std::make_unique<ViewController>();
        m_engine->rootContext()->setContextProperty(QStringLiteral("controller"), m_controller.get());
        QQmlComponent component(m_engine.get());
        component.setData(kView, QUrl());
        // Null when the QML fails to load or its root is no QQuickItem; the check below then
        // prints the component's errors.
        m_view.reset(qobject_cast<QQuickItem*>(component.beginCreate(m_engine->rootContext())));
        QVERIFY2(m_view, qPrintable(component.errorString()));
        // Creation is split in two so that the controller receives the view after its objects
        // exist but before completeCreate runs the Component.onCompleted handlers.
        m_controller->initialized(m_view.get(), QStringLiteral("Probe"));
        component.completeCreate();
        m_controller->notifyCreationComplete();
    }
    void cleanup()
    {
        // The window goes first. The view is only its visual child, not owned by it, so m_view
        // still has to delete it. The controller outlives the view whose QML refers to it, and the
        // engine goes last.
        m_window.reset();
        m_view.reset();
        m_controller.reset();
        m_engine.reset();
    }

    void tableHoldsEveryNamedObjectOfTheView()
    {
        const ViewController& c = *m_controller;
        QCOMPARE(c.control("root"), m_view.get());
        // Objects that only the item tree reaches (repeater-made) and plain objects.
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(c.control("readyImg", n)->objectName(), "readyImg" + QString::number(n));
        // A QtObject is no QQuickItem, so a walk over child items alone would miss it.
        QVERIFY(c.control("plainObject"));
        // Of two of a name, the one nearer the root.
        QCOMPARE(c.control("lblTitle")->property("text").toString(), QString("a"));
        // The table and the direct search must settle on the same one of the two.
        QCOMPARE(c.control("lblTitle"), Controls::find(m_view.get(), "lblTitle"));
        // The repeater makes three items, so number 4 has no object; an unknown name gives null,
        // and names are matched by case.
        QVERIFY(!c.control("readyImg", 4));
        QVERIFY(!c.control(""));
        QVERIFY(!c.control("lbltitle"));
    }

    void destroyedControlDropsOutAndLaterOnesRegister()
    {
        ViewController& c = *m_controller;
        // Not one of the repeater's items: those are the repeater's to destroy, and Qt leaks
        // the model data of one deleted behind its back.
        delete c.control("graphSelection1");
        // The lookup must give null here, not a dangling pointer, and the other entries must stay.
        QVERIFY(!c.control("graphSelection1"));
        QVERIFY(c.control("imgLogo"));

        // Delegates made after the view register themselves.
        QVERIFY(!c.control("row0"));
        // The list lays out its rows as the window draws, so the view is put into a shown window
        // and row1 is waited for rather than expected at once.
        m_view->setProperty("rows", 2);
        m_window = std::make_unique<QQuickWindow>();
        m_view->setParentItem(m_window->contentItem());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(c.control("row1"));
        QCOMPARE(c.control("row0")->property("text").toString(), QString("row 0"));

        // An object the controller makes itself.
        auto* layer = new QObject(m_view.get());
        // Named before it is registered, because the name is what it is later looked up by.
        layer->setObjectName("activeDraw1");
        c.registerControl(layer);
        QCOMPARE(c.control("activeDraw1"), layer);
        // Neither this null nor the unnamed object below may crash; nothing else is checked about
        // them.
        c.registerControl(nullptr);
        c.registerControl(new QObject(m_view.get())); // unnamed: nothing
    }

    void checkedWrite_data()
    {
        // Values for accepted writes differ from what kView sets, such as width 0 against 50,
        // because the test requires the property to change.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("fault"); // empty: the write is taken
        QTest::newRow("declared property") << "lblTitle" << QByteArray("text") << QVariant("b") << "";
        QTest::newRow("converted number") << "graphSelection1" << QByteArray("width") << QVariant(0) << "";
        QTest::newRow("QML-declared property") << "sendExec" << QByteArray("labelColor") << QVariant("#c0c0c0") << "";
        // QObject::setProperty would store an unknown name as a dynamic property; the checked
        // write has to refuse it and name the control and its class.
        QTest::newRow("misspelt property") << "lblTitle" << QByteArray("txet") << QVariant("b")
                                           << "lblTitle (QQuickText) has no property txet";
        QTest::newRow("scale of an item that has none")
            << "imgLogo" << QByteArray("scaleX") << QVariant(-1.0) << "imgLogo (QQuickImage) has no property scaleX";
        // A QImage has no conversion to QUrl, so the fault names both the property's type and the
        // value's.
        QTest::newRow("picture into a URL")
            << "imgLogo" << QByteArray("source") << QVariant(QImage(2, 2, QImage::Format_RGB32))
            << "imgLogo (QQuickImage).source (QUrl) refused a value of type QImage";
        QTest::newRow("text into a number") << "graphSelection1" << QByteArray("width") << QVariant("wide")
                                            << "graphSelection1 (QQuickRectangle).width (double) refused a value of type QString";
        QTest::newRow("read-only property") << "lblTitle" << QByteArray("contentWidth") << QVariant(3.0)
                                            << "lblTitle (QQuickText).contentWidth cannot be written";
    }
    void checkedWrite()
    {
        QFETCH(QString, control);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QString, fault);
        Faults faults;
        QObject* c = m_controller->control(control);
        QVERIFY(c);
        // Read beforehand so that a refused write can be shown to leave the value alone.
        const QVariant before = c->property(property.constData());
        // The result is true exactly when the row expects no fault, and a refusal must report one
        // fault, no more.
        QCOMPARE(m_controller->setControl(control, property.constData(), value), fault.isEmpty());
        QCOMPARE(faults.seen, fault.isEmpty() ? QStringList() : QStringList{fault});
        if (fault.isEmpty())
            QVERIFY(c->property(property.constData()) != before);
        else
            QCOMPARE(c->property(property.constData()), before);
        // Never a dynamic property.
        QVERIFY(c->dynamicPropertyNames().isEmpty());
    }

    void missingControlIsQuietAndReadsAreChecked()
    {
        Faults faults;
        // A missing object is only answered with false or an invalid QVariant, whereas a missing
        // property on an existing object is reported as a fault.
        QVERIFY(!m_controller->setControl("noSuchControl", "text", "x"));
        QVERIFY(!Controls::set(nullptr, "text", "x"));
        QVERIFY(!Controls::get(nullptr, "text").isValid());
        QCOMPARE(faults.seen, QStringList());

        QObject* title = m_controller->control("lblTitle");
        QCOMPARE(Controls::get(title, "text").toString(), QString("a"));
        QVERIFY(!Controls::get(title, "source").isValid());
        QCOMPARE(faults.seen, QStringList{"lblTitle (QQuickText) has no property source"});
    }

private:
    // Members are destroyed in reverse order, so this declaration order gives the same teardown as
    // cleanup().
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ViewController> m_controller;
    std::unique_ptr<QQuickItem> m_view;
    std::unique_ptr<QQuickWindow> m_window;
};

QTEST_MAIN(tst_Controls)
#include "tst_Controls.moc"
