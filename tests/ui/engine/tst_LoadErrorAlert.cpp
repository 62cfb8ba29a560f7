// The lesson screen's alert for a board picture that cannot be loaded: shown once per
// lesson logic over the screen, after the wait pop-up is gone; its OK leaves the screen.

#include "../../integration/engine/LessonTestHost.h"
#include "ui/shell/ShellFixture.h"

#include "engine/StudentLectureLogic.h"
#include "platform/device/Device.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_LoadErrorAlert : public QObject
{
    Q_OBJECT

private:
    ShellFixture m_fx;
    QTemporaryDir m_storage;

private slots:
    void init()
    {
        m_fx.setUp();
        m_fx.stack({"Login", "Menu", "Lesson"});
        platform::Device::setAppStorageFolder(m_storage.path()); // a downloaded lesson's pictures: none there
    }
    void cleanup()
    {
        platform::Device::setAppStorageFolder({});
        m_fx.tearDown();
    }

    void shownOnceAndOkLeavesTheScreen()
    {
        LessonTestHost host("L9", "#DL");
        StudentLectureLogic logic(&host);
        ViewHelper::showWaitView();
        QVERIFY(ViewHelper::waitView());
        const QString list = "<files>\r#fileName: \"gone.png\"\r#name: \"a\"\r</files>\r";
        logic.cbReadFiles(list);

        QVERIFY(!ViewHelper::waitView());
        QCOMPARE(host.afterWaits, 1);
        QCOMPARE(m_fx.popUps().size(), 1);
        QQuickItem* alert = m_fx.popUps().first();
        QCOMPARE(ctl(alert, "lblTitle")->property("text").toString(), QString("エラー"));
        const QString message = ctl(alert, "lblMsg")->property("text").toString();
        QVERIFY2(message.startsWith("コンテンツ読み込み時にエラーが発生しました。\nエラーID:"), qPrintable(message));
        QVERIFY(!ctl(alert, "btnCancel") || !ctl(alert, "btnCancel")->property("visible").toBool());

        logic.cbReadFiles(list); // a later reading fails too: no second alert
        QCOMPARE(m_fx.popUps().size(), 1);
        QCOMPARE(host.completions, 0);

        ScreenController::log.clear();
        click(item(alert, "btnOK"));
        flushDeletes();
        QTRY_VERIFY(m_fx.popUps().isEmpty());
        QTRY_VERIFY(ScreenController::log.contains("created Menu(menu)"));
    }
};

QTEST_MAIN(tst_LoadErrorAlert)
#include "tst_LoadErrorAlert.moc"
