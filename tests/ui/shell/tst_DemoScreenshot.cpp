// The app's screenshot option, run as a user runs it: the real binary draws its first
// screen offscreen with the about pop-up and an alert over it and writes the PNG.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Where the pop-ups lie on the 1280 x 700 window: both centred, the alert (360 x 200) over
// the about pop-up (320 x 270), whose title band shows above the alert.
const QSize kWindow(1280, 700);
const QRect kAlert(460, 250, 360, 200);
const QRect kAlertMessage(470, 300, 340, 85);
const QRect kAboutBand(490, 220, 300, 25);

bool sameIn(const QImage& a, const QImage& b, const QRect& area)
{
    return a.copy(area) == b.copy(area);
}

// Pixels that are clearly darker than the white of a message area: drawn text.
int inkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

} // namespace

class tst_DemoScreenshot : public QObject
{
    Q_OBJECT

    QString m_app;
    QTemporaryDir m_home;
    // Accepts connections and never answers, so no reply of the service changes the screen
    // before the picture is taken.
    QTcpServer m_silentService;

    QImage shoot(const QString& name, const QStringList& options)
    {
        const QString png = m_home.filePath(name + QStringLiteral(".png"));
        const QString root = QStringLiteral("http://127.0.0.1:%1/").arg(m_silentService.serverPort());
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(m_app, QStringList{QStringLiteral("--settings"),
                                     qEnvironmentVariable("SORVANTI_SOURCE_DIR") + QStringLiteral("/assets/sorvanti.ini"),
                                     QStringLiteral("--service-root"), root,
                                     QStringLiteral("--identification-url"), root + QStringLiteral("id"),
                                     QStringLiteral("--usage-log-url"), root + QStringLiteral("log"),
                                     QStringLiteral("--screenshot"), png}
                              + options);
        if (!app.waitForFinished(30000)) {
            app.kill();
            app.waitForFinished();
            qWarning("the app did not end");
            return {};
        }
        if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
            qWarning("the app ended with %d", app.exitCode());
            return {};
        }
        return QImage(png);
    }

private slots:
    void initTestCase()
    {
        m_app = qEnvironmentVariable("SORVANTI_BUILD_DIR") + QStringLiteral("/src/sorvanti");
        if (!QFileInfo(m_app).isExecutable())
            QSKIP("the app is not built");
        QVERIFY(m_home.isValid());
        QVERIFY(m_silentService.listen(QHostAddress::LocalHost));
    }

    // Without a display the option draws offscreen on its own: the environment that the
    // tests set is taken away from the app.
    void alertOverAboutOverTheFirstScreen()
    {
        const QString first = QStringLiteral("授業を開始します。");
        const QString second = QStringLiteral("通信が切断されました。");
        const QImage alertOnly = shoot(QStringLiteral("alert"), {QStringLiteral("--show-alert"), first});
        const QImage both = shoot(QStringLiteral("both"),
                                  {QStringLiteral("--show-about"), QStringLiteral("--show-alert"), first});
        const QImage otherText = shoot(QStringLiteral("other"),
                                       {QStringLiteral("--show-about"), QStringLiteral("--show-alert"), second});
        QCOMPARE(alertOnly.size(), kWindow);
        QCOMPARE(both.size(), kWindow);
        QCOMPARE(otherText.size(), kWindow);

        // The about pop-up shows where the alert leaves it uncovered, and lies under it.
        QVERIFY2(!sameIn(alertOnly, both, kAboutBand), "no about pop-up above the alert");
        QVERIFY2(sameIn(alertOnly, both, kAlert.adjusted(10, 10, -10, -10)), "the alert is not on top");

        // The message is drawn, glyph by glyph: another Japanese text draws other pixels
        // (missing glyphs would draw the same boxes), and nothing outside the alert changes.
        QVERIFY2(inkPixels(both, kAlertMessage) > 150, "no text where the message lies");
        QVERIFY(!sameIn(both, otherText, kAlertMessage));
        QVERIFY(sameIn(both, otherText, kAboutBand));
        QVERIFY(sameIn(both, otherText, QRect(0, 0, kWindow.width(), kAlert.top())));
    }

    void unwritablePathFails()
    {
        const QImage none = shoot(QStringLiteral("no-such-folder/shot"), {});
        QVERIFY(none.isNull());
    }
};

QTEST_GUILESS_MAIN(tst_DemoScreenshot)
#include "tst_DemoScreenshot.moc"
