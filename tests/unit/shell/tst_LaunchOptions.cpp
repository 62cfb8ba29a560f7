/*
 * Checks how command line words are sorted into options, option values and the remaining invoke
 * arguments. The same parsed object answers all of these questions, while the screenshot check
 * reads the raw argument array without one.
 */
#include "shell/core/LaunchOptions.h"

#include <QtTest>

class tst_LaunchOptions : public QObject
{
    Q_OBJECT

private slots:
    void invokeArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("invoke");

        const QString url = QStringLiteral("mplq://svc/1/x");
        QTest::newRow("a start URL alone") << QStringList{url} << QStringList{url};
        // Both --settings and --show-alert take the following word as their value, so only the URL
        // between them is left.
        QTest::newRow("option values are no invoke arguments")
            << QStringList{"--settings", "/tmp/a.ini", url, "--show-alert", "hello"} << QStringList{url};
        QTest::newRow("name=value forms and flags")
            << QStringList{"--service-root=http://r/", "--show-about", url} << QStringList{url};
        // An unknown option takes no value, so the URL after --fullscreen stays an invoke
        // argument.
        QTest::newRow("unknown options are dropped, their words kept")
            << QStringList{"--fullscreen", url, "--colour=red"} << QStringList{url};
        // An option at the very end finds no word to take and must not disturb the URL before it.
        QTest::newRow("an option without its value") << QStringList{url, "--settings"} << QStringList{url};
    }
    void invokeArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, invoke);
        QCOMPARE(LaunchOptions(args).invokeArguments(), invoke);
    }

    void demoOptions()
    {
        const LaunchOptions options({"--show-alert", "one", "--screenshot=/tmp/s.png", "--show-alert=two"});
        // A repeated option collects its values in command line order, whichever of the two
        // spellings was used.
        QCOMPARE(options.values(QStringLiteral("show-alert")), (QStringList{"one", "two"}));
        QCOMPARE(options.value(QStringLiteral("screenshot")), QStringLiteral("/tmp/s.png"));
        QVERIFY(!options.isSet(QStringLiteral("show-about")));
        QVERIFY(LaunchOptions({"--show-about"}).isSet(QStringLiteral("show-about")));

        // Writable arrays are used because argv holds char*, which a string literal does not
        // convert to.
        char prog[] = "sorvanti", shot[] = "--screenshot", file[] = "/tmp/s.png", other[] = "--show-about";
        char* withShot[] = {prog, shot, file};
        char* without[] = {prog, other};
        QVERIFY(LaunchOptions::wantsScreenshot(3, withShot));
        QVERIFY(!LaunchOptions::wantsScreenshot(2, without));
    }
};

QTEST_GUILESS_MAIN(tst_LaunchOptions)
#include "tst_LaunchOptions.moc"
