/*
 * Exercises the application window together with its navigator, its pop-ups and the back key,
 * using one small test view. The probe controllers write their life-cycle events to g_log, and
 * uncaught exceptions end in g_errors; tests clear a log and compare it whole, so the order of
 * events is checked too. Immediate transitions finish inside the call, while others move only when
 * the manual clock is advanced. Deletion is deferred, so flushDeletes comes before a check that a
 * view is gone.
 */
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Navigator.h"
#include "platform/ui/ViewController.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace platform;

namespace {

// A line holds the event, the id and the navigation data in brackets, such as "init B(b)". It is
// global because the controllers are made by factories and some are gone before a test looks at
// their events.
QStringList g_log;
QStringList g_errors;

QUrl probeView()
{
    // The view is loaded from the source tree, so the environment variable must name that
    // directory. Without it the path starts at /tests.
    return QUrl::fromLocalFile(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + "/tests/ui/ui/ProbeScreen.qml");
}

// Key presses as a keyboard makes them, one character at a time.
void typeText(QWindow* window, const QString& text)
{
    // The conversion knows Latin-1 only, so the text must not hold other characters.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void flushDeletes()
{
    // A null receiver means the deferred deletes of all objects. Guarded pointers stay set until
    // this has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Serves screens and pop-ups alike. It logs what the window does to it and records what the view
// calls on it.
class ProbeController : public ViewController
{
    Q_OBJECT

public:
    void initialized(QQuickItem* view, const QString& id) override
    {
        ViewController::initialized(view, id);
        // The navigation data is already in place when initialized runs, so the tag can be built
        // here. The callbacks take it by value because they run after this function has returned.
        const QString tag = id + "(" + navigationData().toString() + ")";
        g_log << "init " + tag;
        onCreationComplete([tag] { g_log << "complete " + tag; });
        onClose([tag] { g_log << "close " + tag; });
    }
    void viewActivated() override { g_log << "active " + viewId() + "(" + navigationData().toString() + ")"; }

    // The view calls this with its own arguments, and they are joined so that a test can check
    // both. The body runs through fromView, which sends exceptions to the uncaught-error handler
    // and drops calls that come after the view was closed.
    Q_INVOKABLE void btnGo_clickHandler(int n, const QString& s)
    {
        fromView([&] { clicks << QString::number(n) + s; });
    }
    Q_INVOKABLE void fail()
    {
        fromView([] { throw std::runtime_error("boom"); });
    }

    QStringList clicks;
};

class tst_AppWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_log.clear();
        g_errors.clear();
        // An exception_ptr cannot be read directly, so it is thrown again to get at its text.
        setUncaughtHandler([](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                g_errors << QString::fromUtf8(ex.what());
            }
        });
        // The clock is not handed to the window, yet the transitions run on it. It must exist
        // before the window and outlive it.
        m_clock = std::make_unique<ManualClock>();
        m_window = std::make_unique<AppWindow>();
        // The three kinds share one view and one controller class; only the ids and the data tell
        // their events apart.
        for (const QString kind : {"A", "B", "C"})
            m_window->navigator().registerKind(kind, ScreenKind{probeView(), [] { return new ProbeController; }});
        m_window->show();
        // Mouse and key events are sent to a real window, so the tests wait until it is on the
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
    }

    void cleanup()
    {
        // The window goes first, as closing it can still log events and leave deletions to run.
        // Those come next, while the clock and the error handler still exist.
        m_window.reset();
        flushDeletes();
        m_clock.reset();
        setUncaughtHandler({});
    }

    void stageKeepsAspectRatio_data()
    {
        // The scale is the smaller of width / 1280 and height / 700, and the space left over is
        // split evenly. A window of 1280 by 1400 gives min(1, 2) = 1 and leaves 700, so the stage
        // starts at y = 350.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QPointF>("origin");
        QTest::newRow("design size") << QSize(1280, 700) << 1.0 << QPointF(0, 0);
        QTest::newRow("half size") << QSize(640, 350) << 0.5 << QPointF(0, 0);
        QTest::newRow("tall: bars above and below") << QSize(1280, 1400) << 1.0 << QPointF(0, 350);
        QTest::newRow("wide: bars left and right") << QSize(2560, 700) << 1.0 << QPointF(640, 0);
        QTest::newRow("double") << QSize(2560, 1400) << 2.0 << QPointF(0, 0);
    }
    void stageKeepsAspectRatio()
    {
        QFETCH(QSize, window);
        QFETCH(qreal, scale);
        QFETCH(QPointF, origin);
        m_window->window()->resize(window);
        // The window system may apply a new size later, so these checks are repeated until they
        // hold or time out.
        QTRY_COMPARE(m_window->window()->size(), window);
        QTRY_COMPARE(m_window->stageScale(), scale);
        QTRY_COMPARE(m_window->stage()->position(), origin);
        // The stage keeps its design size, so screens are laid out in the same coordinates
        // whatever the window measures.
        QCOMPARE(m_window->stage()->size(), QSizeF(1280, 700));
    }

    void pushPopRebuildsScreensUnderTheTop()
    {
        Navigator& nav = m_window->navigator();
        const auto now = Transition::immediate();
        nav.push("A", "a", {}, now);
        QPointer<ViewController> firstA = nav.topController();
        nav.push("B", "b", {}, now);
        nav.push("C", "c", {}, now);
        flushDeletes();
        QCOMPARE(nav.kinds(), QStringList({"A", "B", "C"}));
        QVERIFY(!firstA); // the screen under the top is not kept
        // Three screens are on the stack, but only the top one has a view.
        QCOMPARE(m_window->stackLayer()->childItems().size(), 1);

        g_log.clear();
        // The spies are attached after the pushes, so they count the signals of the pop alone.
        QSignalSpy created(&nav, &Navigator::screenCreated);
        QSignalSpy activated(&nav, &Navigator::screenActivated);
        QSignalSpy removed(&nav, &Navigator::screenRemoved);
        nav.pop(now);
        QCOMPARE(created.size(), 1);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(removed.size(), 1);
        // The activated signal carries the new top view, the removed signal a different one, which
        // is the view that leaves.
        QCOMPARE(activated.first().at(0).value<QQuickItem*>(), nav.topView());
        QVERIFY(removed.first().at(0).value<QQuickItem*>() != nav.topView());
        QCOMPARE(nav.topKind(), QString("B"));
        QCOMPARE(nav.topController()->navigationData().toString(), QString("b"));
        // The screen underneath is built and completed before the old one closes, and becomes
        // active last.
        QCOMPARE(g_log, QStringList({"init B(b)", "complete B(b)", "close C(c)", "active B(b)"}));

        g_log.clear();
        nav.push("C", "c2", {}, now);
        // B lies between C and A but does not appear again after its close: the first screen is
        // rebuilt directly.
        nav.popToFirst(now);
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(g_log, QStringList({"init C(c2)", "complete C(c2)", "close B(b)", "active C(c2)",
                                     "init A(a)", "complete A(a)", "close C(c2)", "active A(a)"}));
        flushDeletes();
        QCOMPARE(m_window->stackLayer()->childItems().size(), 1);

        g_log.clear();
        // One screen is left, so neither call has anything to go back to.
        nav.pop(now);
        nav.popToFirst(now);
        QVERIFY(g_log.isEmpty()); // nothing under the first screen
        QVERIFY(firstA.isNull());
    }

    void contextTravelsWithTheScreen()
    {
        Navigator& nav = m_window->navigator();
        // Pushing B destroys this controller, so the data and the context must be kept by the
        // navigator and given to the new one.
        nav.push("A", QVariantMap{{"classID", "L1"}}, QString("ctx"), Transition::immediate());
        nav.push("B", {}, {}, Transition::immediate());
        nav.pop(Transition::immediate());
        QCOMPARE(nav.topController()->navigationData().toMap().value("classID").toString(), QString("L1"));
        QCOMPARE(nav.topController()->navigationContext().toString(), QString("ctx"));
    }

    void defaultTransitionRunsOnTheClock()
    {
        Navigator& nav = m_window->navigator();
        nav.push("A", "a", {}, Transition::immediate());
        QPointer<QQuickItem> a = nav.topView();
        g_log.clear();
        nav.push("B", "b");
        QVERIFY(nav.isTransitioning());
        // The new view is the top one while it is still sliding in.
        QPointer<QQuickItem> b = nav.topView();
        QVERIFY(a && a->isVisible());
        // It starts one stage width to the right, just out of sight.
        QCOMPARE(b->x(), 1280.0);
        m_clock->advance(Transition::DefaultMs / 2);
        // Only a range is checked at half time, so the test does not depend on how the movement is
        // eased.
        QVERIFY(b->x() > 0 && b->x() < 1280);
        QVERIFY(a->x() < 0);
        // Closing the old screen and activating the new one both wait for the end of the slide.
        QCOMPARE(g_log, QStringList({"init B(b)", "complete B(b)"}));
        // Half the time has already passed, so another full duration goes beyond the end.
        m_clock->advance(Transition::DefaultMs);
        QVERIFY(!nav.isTransitioning());
        QCOMPARE(b->x(), 0.0);
        QCOMPARE(g_log, QStringList({"init B(b)", "complete B(b)", "close A(a)", "active B(b)"}));
        flushDeletes();
        QVERIFY(!a);
    }

    void zeroDurationTransitionSwapsAtOnce()
    {
        Navigator& nav = m_window->navigator();
        nav.push("A", "a", {}, Transition::immediate());
        // A duration of 0 must behave like the immediate transition: no timer, and the swap is
        // done before push returns.
        nav.push("B", "b", {}, Transition{0});
        QVERIFY(!nav.isTransitioning());
        QCOMPARE(m_clock->pendingCount(), 0);
        QCOMPARE(nav.topView()->x(), 0.0);
        QCOMPARE(g_log.last(), QString("active B(b)"));
    }

    void navigationFromInsideACreationRunsAfterIt()
    {
        Navigator& nav = m_window->navigator();
        nav.registerKind("Bouncer", ScreenKind{probeView(), [&nav] {
                                                  auto* c = new ProbeController;
                                                  // The callback runs while the push of this screen is
                                                  // still under way. The pop it asks for must wait
                                                  // until that push is done, and then removes this
                                                  // screen so that A is rebuilt with its own data.
                                                  c->onCreationComplete([&nav] { nav.pop(Transition::immediate()); });
                                                  return c;
                                              }});
        nav.push("A", "a", {}, Transition::immediate());
        nav.push("Bouncer", "x", {}, Transition::immediate());
        QCOMPARE(nav.kinds(), QStringList({"A"}));
        QCOMPARE(nav.topController()->navigationData().toString(), QString("a"));
    }

    void unknownKindIsAnError()
    {
        // The exception comes out of push to the caller, and the empty stack shows that nothing
        // was added before it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_window->navigator().push("Nope"));
        QCOMPARE(m_window->navigator().depth(), 0);
    }

    void callsFromTheViewRunInsideTheGuard()
    {
        m_window->navigator().push("A", {}, {}, Transition::immediate());
        auto* c = static_cast<ProbeController*>(m_window->navigator().topController());
        // A failure goes to the uncaught-error handler, never out of the call.
        c->fail();
        QCOMPARE(g_errors, QStringList({"boom"}));

        // A late event of a view that is going away does nothing.
        c->notifyClose();
        // The controller has been told that its view is closing, so neither call runs its body:
        // nothing is recorded, and the error count stays at the 1 from before.
        c->btnGo_clickHandler(1, "x");
        c->fail();
        QVERIFY(c->clicks.isEmpty());
        QCOMPARE(g_errors.size(), 1);
    }

    void qmlEventStubReachesTheController()
    {
        m_window->navigator().push("A", {}, {}, Transition::immediate());
        auto* c = static_cast<ProbeController*>(m_window->navigator().topController());
        auto* button = Controls::item(c->view(), "btnGo");
        QVERIFY(button);
        // The point is given inside the button and mapped to the window, so it does not depend on
        // where the button lies.
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {},
                          button->mapToScene(QPointF(60, 25)).toPoint());
        // Both arguments come from the view: the number 7 and the text seven.
        QCOMPARE(c->clicks, QStringList({"7seven"}));
    }

    void controlsByStemAndNumber()
    {
        m_window->navigator().push("A", {}, {}, Transition::immediate());
        ViewController* c = m_window->navigator().topController();
        // Repeater-made items are found too.
        for (int n = 1; n <= 3; ++n) {
            // The stem and the number are joined into one name, readyImg1 to readyImg3.
            QObject* img = c->control("readyImg", n);
            QVERIFY2(img, qPrintable(QString::number(n)));
            QCOMPARE(img->objectName(), "readyImg" + QString::number(n));
        }
        // A number without an item and an empty name both give null.
        QVERIFY(!c->control("readyImg", 4));
        QVERIFY(!c->control(""));
        // The controller can be found again from the root item of its view alone.
        QCOMPARE(ViewController::of(c->view()), c);

        QQuickItem* img = Controls::item(c->view(), "readyImg2");
        Controls::setDepth(img, 999);
        Controls::setOpacity(img, 0);
        QCOMPARE(Controls::depth(img), 999.0);
        QCOMPARE(img->opacity(), 0.0);
    }

    void backKeyGoesBackUnlessPrevented()
    {
        Navigator& nav = m_window->navigator();
        nav.push("A", {}, {}, Transition::immediate());
        nav.push("B", {}, {}, Transition::immediate());
        nav.push("C", {}, {}, Transition::immediate());

        // Escape counts as the back key. It goes back with a timed transition, so the clock has to
        // move before the result is complete.
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
        m_clock->advance(1000);
        QCOMPARE(nav.topKind(), QString("B"));

        auto owner = std::make_unique<QObject>();
        int seen = 0;
        // The watcher is tied to the owner object as well as to the returned id.
        const quint64 id = m_window->watchBackKey(owner.get(), [&](AppWindow::BackKeyEvent& e) {
            ++seen;
            // Without this call the window would go back after asking the watchers; with it the
            // top screen stays.
            e.preventDefault();
        });
        m_window->pressBackKey();
        QCOMPARE(seen, 1);
        QCOMPARE(nav.topKind(), QString("B"));

        // A watcher whose owner is gone no longer counts.
        owner.reset();
        m_window->pressBackKey(Qt::Key_Back);
        m_clock->advance(1000);
        QCOMPARE(seen, 1);
        QCOMPARE(nav.topKind(), QString("A"));
        // The watcher has already ended with its owner, so removing it by id must change nothing.
        m_window->unwatchBackKey(id);

        m_window->pressBackKey();
        QCOMPARE(nav.depth(), 1); // the first screen stays
    }

    void modalPopUpShieldsTheScreen()
    {
        m_window->navigator().push("A", {}, {}, Transition::immediate());
        auto* c = static_cast<ProbeController*>(m_window->navigator().topController());
        // Taken before the pop-up opens, so the same point can be clicked again after it has
        // closed.
        const QPoint onButton =
            Controls::item(c->view(), "btnGo")->mapToScene(QPointF(60, 25)).toPoint();

        int outside = 0;
        AppWindow::PopUpOptions options;
        options.outsideTap = [&] { ++outside; };
        auto* popUpController = new ProbeController;
        QPointer<QQuickItem> popUp =
            m_window->openPopUp(probeView(), popUpController, QSizeF(200, 100), c->view(), options);
        // Centred over the screen: (1280 - 200) / 2 = 540 and (700 - 100) / 2 = 300.
        QCOMPARE(popUp->position(), QPointF(540, 300));
        QCOMPARE(popUp->size(), QSizeF(200, 100));
        QVERIFY(m_window->isPopUpOpen(popUp));

        // A press that misses the pop-up is reported through outsideTap and goes no further.
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, onButton + QPoint(0, 40));
        QCOMPARE(outside, 1);
        QVERIFY(c->clicks.isEmpty());

        g_log.clear();
        m_window->closePopUp(popUp);
        // A pop-up has no navigation data, so the brackets are empty, and its id is the base name
        // of its view file.
        QCOMPARE(g_log, QStringList({"close ProbeScreen()"}));
        // It counts as closed at once, although the item lives until the deferred deletes run.
        QVERIFY(!m_window->isPopUpOpen(popUp));
        m_window->closePopUp(popUp); // a second close changes nothing
        QCOMPARE(g_log.size(), 1);
        flushDeletes();
        QVERIFY(!popUp);

        // The shield must have gone with the pop-up, so the button gets this click.
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, onButton);
        QCOMPARE(c->clicks.size(), 1);
    }

    void modalPopUpHoldsTheKeyboard()
    {
        m_window->navigator().push("A", {}, {}, Transition::immediate());
        ViewController* screen = m_window->navigator().topController();
        auto* field = Controls::item(screen->view(), "txtInput");
        QVERIFY(field);
        field->forceActiveFocus();
        typeText(m_window->window(), "ab");
        QCOMPARE(field->property("text").toString(), QString("ab"));

        // The options are left at their defaults, which make the pop-up modal.
        AppWindow::PopUpOptions options;
        QPointer<QQuickItem> first =
            m_window->openPopUp(probeView(), new ProbeController, QSizeF(200, 100), nullptr, options);
        // The pop-up takes the keyboard as it opens, so the next letters do not reach the field
        // under it.
        QVERIFY(first->hasActiveFocus());
        typeText(m_window->window(), "cd");
        QCOMPARE(field->property("text").toString(), QString("ab"));

        // Keys go to the pop-up's own field once it has the focus.
        auto* popUpField = Controls::item(first, "txtInput");
        // A real click moves the focus within the pop-up, which stays allowed while the screen is
        // shut off.
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {},
                          popUpField->mapToScene(QPointF(20, 15)).toPoint());
        QVERIFY(popUpField->hasActiveFocus());
        typeText(m_window->window(), "xy");
        QCOMPARE(popUpField->property("text").toString(), QString("xy"));

        // Neither a tab nor a focus request moves the keyboard under the pop-up.
        QTest::keyClick(m_window->window(), Qt::Key_Tab);
        QTest::keyClick(m_window->window(), Qt::Key_Tab);
        field->forceActiveFocus();
        QVERIFY(!field->hasActiveFocus());
        typeText(m_window->window(), "z");
        QCOMPARE(field->property("text").toString(), QString("ab"));

        // A second modal pop-up takes the keyboard; closing it gives it back to the first,
        // closing the first gives it back to the screen's field.
        QPointer<QQuickItem> second =
            m_window->openPopUp(probeView(), new ProbeController, QSizeF(200, 100), nullptr, options);
        QVERIFY(second->hasActiveFocus());
        m_window->closePopUp(second);
        QVERIFY(first->hasActiveFocus());
        m_window->closePopUp(first);
        QVERIFY(field->hasActiveFocus());
        typeText(m_window->window(), "e");
        // The field holds just what was typed while the screen had the keyboard: "ab" before the
        // pop-ups and "e" after them.
        QCOMPARE(field->property("text").toString(), QString("abe"));
        QVERIFY(g_errors.isEmpty());
    }

    void brokenViewIsAnErrorAndNothingChanges()
    {
        Navigator& nav = m_window->navigator();
        // The kind itself is known, so the failure comes later than for an unknown one, when the
        // view file is loaded.
        nav.registerKind("Broken", ScreenKind{QUrl::fromLocalFile("/nonexistent/Broken.qml"), nullptr});
        nav.push("A", {}, {}, Transition::immediate());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, nav.push("Broken"));
        // A is still the only entry, so a push that fails leaves the stack as it was.
        QCOMPARE(nav.kinds(), QStringList({"A"}));
    }

    void rendersToPng()
    {
        m_window->navigator().push("A", {}, {}, Transition::immediate());
        const QString path = QDir::tempPath() + "/tst_AppWindow.png";
        QVERIFY(m_window->saveScreenshot(path));
        QImage image(path);
        // The picture has the stage's design size, so a pixel position equals a stage position.
        QCOMPARE(image.size(), QSize(1280, 700));
        // The button is drawn where it lies; the background around it is white.
        QCOMPARE(image.pixelColor(300, 600), QColor(Qt::white));
        QVERIFY(image.pixelColor(610, 310) != QColor(Qt::white));
        QFile::remove(path);
    }

private:
    // Declared before the window, so that it is destroyed after it, in the same order as in
    // cleanup.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<AppWindow> m_window;
};

QTEST_MAIN(tst_AppWindow)
#include "tst_AppWindow.moc"
