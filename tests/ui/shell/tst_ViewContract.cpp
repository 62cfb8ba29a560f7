// Every shell view against what its controller writes: each control present in the view's
// table, each property declared by its type and taking the value in the type the
// controller writes it in. The views are opened by their own roads, with their controllers.
#include "ShellFixture.h"

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "shell/login/LoginSettingViewController.h"
#include "shell/login/LoginViewController.h"
#include "shell/login/MenuScreens.h"
#include "shell/views/MenuCalloutView.h"

#include <QColor>

namespace {

// A write of value, or with no value, a read: the property must exist.
struct Write {
    // Both names are plain pointers that are not owned, so the text must outlive the Write. The
    // table uses literals; mistakesAreFaults uses byte arrays that live until its end.
    const char* id;
    const char* property;
    // The type of the value is part of the check: -1 goes in as an int and a text as a QString.
    QVariant value;
};

using Writes = QList<Write>;

// A sub-view's frame, laid out by the view itself: read only.
const Writes kFrame{{"rectLine", "x", {}}, {"rectLine", "width", {}}, {"rectMain", "width", {}}, {"rectMain", "x", {}}};

// Maps the name of a view to the reads and writes made on it. A name that is not listed gives an
// empty list, and then only the presence of a controller is checked. A new view therefore needs an
// entry here, a row in everyViewTakesItsControllersWrites_data and a branch in open().
const QHash<QString, Writes>& contract()
{
    // Built at the first call and shared by the tests. WaitView and ShellScreen have empty lists
    // because no single control is checked in them.
    static const QHash<QString, Writes> table{
        {"AboutView", kFrame + Writes{{"lblTitle", "width", {}}, {"lblVersion", "text", QString("Ver. 1.0.0")}}},
        {"AlertView",
         kFrame + Writes{{"lblTitle", "text", QString("エラー")},
                         {"lblMsg", "text", QString("失敗しました。")},
                         {"btnOK", "text", QString("OK")},
                         {"btnOK", "enabled", true},
                         {"btnCancel", "text", QString("キャンセル")},
                         {"btnCancel", "enabled", false},
                         {"btnCancel", "visible", false},
                         {"btnCancel", "width", {}},
                         {"grpMessage", "x", {}},
                         {"grpMessage", "y", {}},
                         {"grpMessage", "width", {}},
                         {"grpMessage", "height", {}},
                         {"grpFooter", "height", {}},
                         {"grpFooter", "width", {}},
                         {"grpFooter", "y", {}}}},
        {"LoginSettingView",
         kFrame + Writes{{"lblTitle", "width", {}},
                         {"message", "text", QString("保存しました。")},
                         {"message", "color", LoginSettingViewController::ERROR_COLOR},
                         {"loginID", "text", QString("student1")},
                         {"password", "text", QString("pass-1")}}},
        {"LoginView", {{"userId", "text", QString("student1")}, {"password", "text", QString("pass-1")}}},
        {"MenuCalloutView", {{"lstMenu", "currentIndex", -1}}},
        {"ProgressView", {{"btnCancel", "enabled", true}, {"lblTitle", "text", QString("ダウンロード中")}, {"grpProgress", "width", {}}}},
        {"WaitView", {}},
        {"ShellScreen", {}},
    };
    return table;
}

// Compares in the type that was written, since a property may read back in its own type. A written
// int 5 that reads as the double 5.0 is converted to int 5 and counts as kept. A value that cannot
// be converted counts as different.
bool sameValue(const QVariant& read, const QVariant& written)
{
    // convert() changes the variant in place, so it works on a copy.
    QVariant converted = read;
    return converted.convert(written.metaType()) && converted == written;
}

// Runs all the writes and gathers every fault instead of stopping at the first, so one run names
// all the mistakes of a view. The messages come from two sources: the reporter of Controls and the
// checks made here. An empty list means the view fits.
QStringList faultsOf(QQuickItem* view, const Writes& writes)
{
    QStringList faults;
    // Control names are looked up through the controller. Without one there is nothing to check,
    // and the function returns before the reporter has been changed.
    const platform::ViewController* controller = platform::ViewController::of(view);
    if (!controller)
        return {QStringLiteral("the view has no controller")};
    const auto previous = platform::Controls::setReporter([&](const QString& f) { faults << f; });
    for (const Write& w : writes) {
        // A missing control is noted and skipped, as the property calls below need an object.
        QObject* c = controller->control(QString::fromLatin1(w.id));
        if (!c) {
            faults << QString::fromLatin1(w.id) + QStringLiteral(": no such control");
            continue;
        }
        // The result of the read is dropped: a missing property is noted through the reporter.
        // After a write the value is compared only if set() succeeded, because a refused write has
        // already been reported and would otherwise be listed twice.
        if (!w.value.isValid())
            platform::Controls::get(c, w.property);
        else if (platform::Controls::set(c, w.property, w.value) && !sameValue(platform::Controls::get(c, w.property), w.value))
            faults << QStringLiteral("%1.%2 did not keep the value").arg(w.id, w.property);
    }
    // The reporter set above holds a reference to the local list, so the previous one must be back
    // before this function returns.
    platform::Controls::setReporter(previous);
    return faults;
}

} // namespace

class tst_ViewContract : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f.setUp();
        // open() reaches the login screen by its registered name, so the registration has to come
        // before any test asks for it.
        LoginViewController::registerView();
        // The pop-ups and the callout open over this screen, and it is also the view checked in
        // the ShellScreen row.
        f.stack({"Menu"});
    }
    void cleanup() { f.tearDown(); }

    void everyViewTakesItsControllersWrites_data()
    {
        QTest::addColumn<QString>("view");
        // These names must match both the keys of contract() and the branches of open(), which
        // compare them as plain text.
        for (const char* name : {"AboutView", "AlertView", "LoginSettingView", "LoginView", "MenuCalloutView",
                                    "ProgressView", "WaitView", "ShellScreen"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyViewTakesItsControllersWrites()
    {
        QFETCH(QString, view);
        QQuickItem* shown = open(view);
        // open() gives null for an unknown name or when no pop-up appeared; the message then names
        // the view.
        QVERIFY2(shown, qPrintable(view));
        const QStringList faults = faultsOf(shown, contract().value(view));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The check itself: a name or a type the view does not have is a fault.
    void mistakesAreFaults_data()
    {
        // Ids and property names are byte arrays here because a Write takes plain character
        // pointers to them.
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("fault");
        QTest::newRow("misspelt id") << QByteArray("lblTtle") << QByteArray("text") << QVariant("x")
                                     << "lblTtle: no such control";
        QTest::newRow("misspelt property") << QByteArray("lblTitle") << QByteArray("txt") << QVariant("x")
                                           << "lblTitle (QQuickLabel) has no property txt";
        // The control and the property both exist, so the type of the value is the only mistake,
        // and the message names both types.
        QTest::newRow("wrong type") << QByteArray("grpMessage") << QByteArray("width") << QVariant("wide")
                                    << "grpMessage (QQuickItem).width (double) refused a value of type QString";
    }
    void mistakesAreFaults()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(QString, fault);
        QQuickItem* alert = open("AlertView");
        // Comparing with a list of one also checks that a single mistake is not reported twice.
        QCOMPARE(faultsOf(alert, {{id.constData(), property.constData(), value}}), QStringList{fault});
    }

private:
    // The newest pop-up is at the end of the list; null tells the caller that none has opened.
    QQuickItem* lastPopUp() const { return f.popUps().isEmpty() ? nullptr : f.popUps().last(); }

    // Opens the view by the same call the application uses, so that its real controller is
    // attached, and returns its root item. init and cleanup run around each row, so one view is
    // opened per fixture.
    QQuickItem* open(const QString& view)
    {
        if (view == u"AboutView") {
            ViewHelper::showAboutDialog();
            return lastPopUp();
        }
        if (view == u"AlertView") {
            ViewHelper::showErrorAlert(QStringLiteral("失敗しました。"));
            return lastPopUp();
        }
        if (view == u"LoginSettingView") {
            ViewHelper::showLoginSettingDialog();
            return lastPopUp();
        }
        if (view == u"LoginView") {
            // With the immediate transition the new screen is complete and on top when the call
            // returns, so NowView is already the login view.
            ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
            return ViewHelper::NowView();
        }
        if (view == u"MenuCalloutView") {
            // There is no anchor item, since the position of the callout is not part of this
            // check.
            MenuCalloutView* callout = MenuCalloutView::open(ViewHelper::nowController(), nullptr, 300, 220);
            callout->refreshList({QVariantMap{{"data", "about"}, {"label", QStringLiteral("このアプリについて")}}});
            return callout->view();
        }
        if (view == u"ProgressView") {
            ViewHelper::showProgressView();
            return ViewHelper::progressView();
        }
        if (view == u"WaitView") {
            ViewHelper::showWaitView();
            return ViewHelper::waitView();
        }
        // init has already put this screen on the stack, so nothing needs to be opened.
        if (view == u"ShellScreen")
            return ViewHelper::NowView();
        return nullptr;
    }

    ShellFixture f;
};

QTEST_MAIN(tst_ViewContract)
#include "tst_ViewContract.moc"
