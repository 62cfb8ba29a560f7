/*
 * Drives the menu callout through real clicks and direct handler calls, and checks which strings
 * reach the host screen. Before a test, init puts the menu screen on top of a fresh stack and
 * keeps its controller and gear image; open() then anchors a callout to the gear and fills it with
 * three entries. The choices are read back from the static list ScreenController::callouts, so a
 * test compares its content or clears it before the next step.
 */
#include "ShellFixture.h"

#include "shell/views/MenuCalloutView.h"

#include <QPointer>

class tst_MenuCalloutView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f.setUp();
        f.stack({"Login", "Menu"});
        // Both pointers come from the top screen, so they can be read only after f.stack has built
        // it.
        host = ViewHelper::nowController();
        gear = item(ViewHelper::NowView(), "imgGear");
    }
    void cleanup() { f.tearDown(); }

    void entriesShowInListOrder()
    {
        MenuCalloutView* callout = open();
        // The height is the 40 + 60 * 3 that open() asks for.
        QCOMPARE(callout->view()->size(), QSizeF(300, 220));
        // Right-aligned under the gear image.
        QCOMPARE(callout->view()->position(), QPointF(gear->x() + gear->width() - 300, gear->y() + gear->height()));
        // A row's object name carries its index, so menuItem0 must show labels.at(0), and so on up
        // to menuItem2.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ctl(callout->view(), qPrintable("menuItem" + QString::number(i)))->property("text").toString(),
                     labels.at(i));
    }

    void choiceCallsTheHostAndClearsTheSelection()
    {
        MenuCalloutView* callout = open();
        QQuickItem* row = item(callout->view(), "menuItem1");
        click(row);
        QCOMPARE(ScreenController::callouts, QStringList({"loginSetting"}));
        // The choice must not leave row 1 current: -1 is the list's index for no selection.
        QCOMPARE(ctl(callout->view(), "lstMenu")->property("currentIndex").toInt(), -1);
        // The same entry again is another choice.
        click(row);
        QCOMPARE(ScreenController::callouts, QStringList({"loginSetting", "loginSetting"}));
        click(item(callout->view(), "menuItem2"));
        QCOMPARE(ScreenController::callouts.last(), QString("about"));
    }

    void commitWithoutSelectionDoesNothing()
    {
        MenuCalloutView* callout = open();
        // The handler is called directly while no row is selected. If it reported anything here,
        // the count after the click below would be 2 instead of 1.
        callout->lstMenu_changeHandler();
        click(item(callout->view(), "menuItem0"));
        QCOMPARE(ScreenController::callouts.size(), 1);
        // The commit that clearing the selection causes finds nothing selected.
        callout->lstMenu_changeHandler();
        QCOMPARE(ScreenController::callouts.size(), 1);
        ScreenController::callouts.clear();
        // An empty list leaves no row to look up. The earlier choice was cleared from the log, so
        // the last check sees this call alone.
        callout->refreshList({});
        callout->lstMenu_changeHandler();
        QVERIFY(ScreenController::callouts.isEmpty());
    }

    void hostThatClosesTheCallout()
    {
        // close() may delete the callout, so a guarded pointer is held; the last check accepts a
        // deleted callout as well as one that is merely closed.
        QPointer<MenuCalloutView> callout = open();
        ScreenController::onCallout = [&](ScreenController*, const QString& data) {
            // The callout is closed from inside its own report of the choice, and the about pop-up
            // opens before that report returns.
            callout->close();
            if (data == "about")
                ViewHelper::showAboutDialog();
        };
        click(item(callout->view(), "menuItem2"));
        QCOMPARE(ScreenController::callouts, QStringList({"about"}));
        QCOMPARE(f.popUps().size(), 1); // the about pop-up only
        QVERIFY(!callout || !callout->isOpen());
    }

    void tapOutsideClosesWithoutChoice()
    {
        open();
        // The point has to miss the callout. The host then gets one empty string, which tells it
        // that nothing was chosen.
        QTest::mouseClick(f.window->window(), Qt::LeftButton, {}, QPoint(200, 500));
        QCOMPARE(ScreenController::callouts, QStringList({""}));
    }

    void refreshReplacesTheEntries()
    {
        MenuCalloutView* callout = open();
        callout->refreshList({QVariantMap{{"data", "returnMenu"}, {"label", QStringLiteral("授業選択画面に戻る")}}});
        QCOMPARE(callout->entries().size(), 1);
        QCOMPARE(ctl(callout->view(), "menuItem0")->property("text").toString(), QStringLiteral("授業選択画面に戻る"));
        // The old rows must be gone from the view, not just emptied.
        QVERIFY(!ctl(callout->view(), "menuItem1"));
        click(item(callout->view(), "menuItem0"));
        QCOMPARE(ScreenController::callouts, QStringList({"returnMenu"}));
    }

    void listShowsTheModelRows()
    {
        MenuCalloutView* callout = open();
        MenuCalloutModel* model = callout->model();
        // The list must use the callout's own model object, so that what the model holds is what
        // is shown.
        QCOMPARE(ctl(callout->view(), "lstMenu")->property("model").value<QObject*>(), model);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->data(model->index(1), MenuCalloutModel::LabelRole).toString(), labels.at(1));
        QCOMPARE(model->data(model->index(1), MenuCalloutModel::DataRole).toString(), QString("loginSetting"));
        // Valid rows are 0 to 2; one past the end and -1 both give an empty result.
        QVERIFY(model->entryData(3).isEmpty());
        QVERIFY(model->entryData(-1).isEmpty());
        // An entry that is no record is an empty row, not a failure.
        callout->refreshList({QString("odd"), QVariantMap{{"data", "about"}, {"label", labels.at(2)}}});
        QCOMPARE(ctl(callout->view(), "lstMenu")->property("count").toInt(), 2);
        QCOMPARE(ctl(callout->view(), "menuItem0")->property("text").toString(), QString());
        // Rows made after the view was built are in its control table.
        QCOMPARE(callout->control("menuItem1"), ctl(callout->view(), "menuItem1"));
        click(item(callout->view(), "menuItem0"));
        // The empty row can still be chosen and reports its empty data, the same string that a tap
        // outside gives.
        QCOMPARE(ScreenController::callouts, QStringList({""}));
    }

private:
    // Gives the callout room for three rows of 60 plus 40 and returns it filled. keys.at(i) is
    // paired with labels.at(i), so both lists must keep the same order and length.
    MenuCalloutView* open()
    {
        MenuCalloutView* callout = MenuCalloutView::open(host, gear, 300, 40 + 60 * 3);
        QVariantList entries;
        const QStringList keys{"logout", "loginSetting", "about"};
        for (int i = 0; i < keys.size(); ++i)
            entries << QVariantMap{{"data", keys.at(i)}, {"label", labels.at(i)}};
        callout->refreshList(entries);
        return callout;
    }

    ShellFixture f;
    CommonMainViewController* host = nullptr;
    QQuickItem* gear = nullptr;
    const QStringList labels{QStringLiteral("ログアウト"), QStringLiteral("ログイン設定"), QStringLiteral("このアプリについて")};
};

QTEST_MAIN(tst_MenuCalloutView)
#include "tst_MenuCalloutView.moc"
