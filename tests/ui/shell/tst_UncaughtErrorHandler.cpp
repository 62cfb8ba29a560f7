/*
 * Raises failures on several roads (a handler called directly, a real click, a timer, a guarded
 * call) and checks that each ends in one error alert with the right text. init installs the
 * handler on a fresh fixture and cleanup removes it again. A failure with no screen to show it on
 * goes to a static pending list until the first screen appears, so that list is emptied around
 * each test.
 */
#include "ShellFixture.h"

#include "shell/text/MessageResource.h"
#include "shell/core/UncaughtErrorHandler.h"

#include <stdexcept>

namespace {

// Reads the text through the property system, so labels and buttons are read alike. The named
// control must exist in the pop-up.
QString alertText(QQuickItem* popUp, const char* name)
{
    return ctl(popUp, name)->property("text").toString();
}

} // namespace

class tst_UncaughtErrorHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f.setUp();
        // The pending list is static and would carry a failure from one test into the next.
        UncaughtErrorHandler::clearPending();
        UncaughtErrorHandler::install();
    }
    void cleanup()
    {
        ViewHelper::hideWaitView();
        // The handler goes before the fixture does, so a failure while the screens are torn down
        // does not reach it.
        platform::setUncaughtHandler({});
        UncaughtErrorHandler::clearPending();
        f.tearDown();
    }

    void messageOfEachKind_data()
    {
        // The number picks the throw in the test's switch, since the rows hold plain values and
        // not exceptions.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("SystemError shows its message") << 0 << QStringLiteral("ネットワークの接続に失敗しました。\nステータス:500");
        // The exception's own text must not be shown; the user gets the general text with id 0.
        QTest::newRow("other error: the system-error text") << 1 << QStringLiteral("システムエラーが発生しました\nエラーID：0");
        QTest::newRow("system error code as id") << 2 << QStringLiteral("システムエラーが発生しました\nエラーID：13");
        QTest::newRow("not even an exception") << 3 << QStringLiteral("システムエラーが発生しました\nエラーID：0");
    }
    void messageOfEachKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        std::exception_ptr error;
        // Throwing and catching gives an exception_ptr that keeps the thrown type, which is what
        // messageOf has to tell apart.
        try {
            switch (kind) {
            case 0: throw SystemError(QStringLiteral("ネットワークの接続に失敗しました。\nステータス:500"));
            case 1: throw std::runtime_error("internal detail");
            // The error code's value 13 is what must appear as the id.
            case 2: throw std::system_error(std::error_code(13, std::generic_category()));
            // An int does not derive from std::exception, so a handler for that type alone would
            // miss it.
            default: throw 42;
            }
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(UncaughtErrorHandler::messageOf(error), message);
    }

    void failureInAButtonShowsTheErrorAlertAfterErrorFunc()
    {
        f.stack({"Login", "Menu"});
        ViewHelper::showWaitView();
        // Drops the lines logged while the stack was built, so that first() is what the failure
        // causes.
        ScreenController::log.clear();
        // The wait pop-up covers the screen: raise the failure through the button's own stub.
        static_cast<ScreenController*>(ViewHelper::nowController())->btnFail_clickHandler();
        // Only the wait pop-up is open when errorFunc runs, so the alert must come after it.
        QCOMPARE(ScreenController::log.first(), QString("errorFunc Menu popups=1"));
        // The Menu screen has been left for the one under it. The Lesson screen in the next test
        // stays where it is.
        QCOMPARE(ViewHelper::nowController()->viewId(), QString("Login"));
        // The wait pop-up may still be in the list, so the alert is taken from the end.
        QQuickItem* alert = f.popUps().last();
        QCOMPARE(alertText(alert, "lblTitle"), QStringLiteral("エラー"));
        QCOMPARE(alertText(alert, "lblMsg"), QStringLiteral("ボタンの処理に失敗しました。"));
        QCOMPARE(alertText(alert, "btnOK"), QStringLiteral("OK"));
        QVERIFY(!item(alert, "btnCancel")->isVisible());
        // This one click must leave no pop-up at all, the wait pop-up included.
        click(item(alert, "btnOK"));
        QVERIFY(!ViewHelper::waitView());
        QVERIFY(f.popUps().isEmpty());
    }

    void clickedButtonFailureEndsInTheAlert()
    {
        f.stack({"Login", "Lesson"});
        click(item(ViewHelper::NowView(), "btnFail"));
        QCOMPARE(f.popUps().size(), 1);
        QCOMPARE(alertText(f.popUps().first(), "lblMsg"), QStringLiteral("ボタンの処理に失敗しました。"));
        // Both screens are still on the stack: this failure does not go back.
        QCOMPARE(f.window->navigator().depth(), 2);
    }

    void failureInATimerShowsTheAlert()
    {
        f.stack({"Login"});
        // The callback runs inside advance(50), and its exception must end in the handler instead
        // of coming out of that call.
        platform::Time::scheduler().startOnce(50, [] { throw std::runtime_error("late"); });
        f.clock->advance(50);
        QCOMPARE(f.popUps().size(), 1);
        QCOMPARE(alertText(f.popUps().first(), "lblMsg"), QStringLiteral("システムエラーが発生しました\nエラーID：0"));
    }

    void failureBeforeAnyScreenWaitsForTheFirst()
    {
        // No screen has been stacked yet, so the failure is kept and no alert opens.
        platform::guarded([] { throw SystemError(QStringLiteral("設定ファイルを読み込めません。")); });
        QVERIFY(f.popUps().isEmpty());
        QCOMPARE(UncaughtErrorHandler::pending().size(), 1);

        f.stack({"Login"});
        // Runs what is due without moving the time; the waiting alert is looked for only after
        // this.
        f.clock->runDue();
        QCOMPARE(f.popUps().size(), 1);
        QCOMPARE(alertText(f.popUps().first(), "lblMsg"), QStringLiteral("設定ファイルを読み込めません。"));
        QVERIFY(UncaughtErrorHandler::pending().isEmpty());

        // Shown once: a later screen does not bring it back.
        ViewHelper::gotoNextView("Lesson", {}, {}, platform::Transition::immediate());
        f.clock->runDue();
        QCOMPARE(f.popUps().size(), 1);
    }

    void failingErrorFuncStillShowsTheAlert()
    {
        f.stack({"Login", "Lesson"});
        ScreenController::onCallout = nullptr;
        class Throwing : public ScreenController
        {
        public:
            void errorFunc() override { throw std::runtime_error("errorFunc broke"); }
        };
        // The kind must be registered before gotoNextView can open it by name.
        ViewHelper::registerView("Throwing", shellScreenUrl(), [] { return new Throwing; });
        ViewHelper::gotoNextView("Throwing", {}, {}, platform::Transition::immediate());
        // The second failure, from errorFunc, happens while this one is being handled. The alert
        // must show the first message, and there must be only one alert.
        platform::guarded([] { throw SystemError(QStringLiteral("本来のエラー")); });
        QCOMPARE(f.popUps().size(), 1);
        QCOMPARE(alertText(f.popUps().first(), "lblMsg"), QStringLiteral("本来のエラー"));
    }

private:
    ShellFixture f;
};

QTEST_MAIN(tst_UncaughtErrorHandler)
#include "tst_UncaughtErrorHandler.moc"
