/*
 * Checks how Const::loadSettings merges the shipped sample, the user's ini file, a file named by
 * --settings and single options, that a bad setting leaves the earlier values standing, and the
 * layout of a fixed list of reply words. The settings tests write the ini files they need into a
 * temporary directory, call loadSettings with an argument list and then read the static getters.
 * Loaded values outlive a test while the files do not, so each of these tests has to load for
 * itself before it reads.
 */
#include "shell/core/Const.h"
#include "shell/core/SystemError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// This root and the key below repeat what the shipped sample holds. Whoever changes the sample has
// to change them too, along with the usage log address in settingsPrecedence_data.
const QString kSampleRoot = QStringLiteral("http://localhost:8080/");
const QString kSampleKey = QStringLiteral("5ukbd49uc9g57czpjegt3jv3prj2gfn3cqp5rd5");

// Parent directories are made first because QFile::open does not create them. QVERIFY returns only
// from this helper, so after a failed open the failure is recorded but the calling test runs on.
// The file is closed when f goes out of scope, so its content is on disk before loadSettings looks
// for it.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

class tst_ShellConst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void settingsPrecedence_data();
    void settingsPrecedence();
    void allSettingsFromFile();
    void badSettingsKeepPrevious_data();
    void badSettingsKeepPrevious();
    void responseWords();

private:
    // Lives as long as the test object and is deleted with its content when that goes.
    QTemporaryDir m_dir;
    // The "xdg" part must match the directory that initTestCase puts into XDG_CONFIG_HOME; the
    // rest is the path under which loadSettings looks for the user's file.
    QString xdgFile() const { return m_dir.filePath(QStringLiteral("xdg/sorvanti/sorvanti.ini")); }
    QString ownFile() const { return m_dir.filePath(QStringLiteral("own.ini")); }
};

// Runs once before the other tests. If the directory could not be made, the failure here keeps
// them from running at all.
void tst_ShellConst::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Keeps the developer's own settings out of the test.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("xdg")).toUtf8());
}

// Called before each data row, so a file written for one row cannot count in the next. Removing a
// file that is not there merely returns false, which is ignored.
void tst_ShellConst::init()
{
    QFile::remove(xdgFile());
    QFile::remove(ownFile());
}

// The rows climb from the lowest rank to the highest: sample, user's file, --settings file, single
// option.
void tst_ShellConst::settingsPrecedence_data()
{
    QTest::addColumn<QByteArray>("xdg");   // content of the user's file; empty = no file
    QTest::addColumn<QByteArray>("own");   // content of the file given by --settings
    QTest::addColumn<QStringList>("args"); // "OWN" stands for that file's path
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("usageLog");
    QTest::addColumn<QString>("from"); // "sample", "xdg" or "own"

    // Both files set nothing but the root, so the expected usage log remains the sample's. This
    // shows that files are merged key by key and do not replace each other whole.
    const QByteArray xdg = "[service]\nroot=http://xdg.test/\n";
    const QByteArray own = "[service]\nroot=http://own.test/\n";
    const QString log = QStringLiteral("http://localhost:8080/mplq/logreceiver.php");

    QTest::newRow("no file, no option: the shipped sample")
        << QByteArray() << QByteArray() << QStringList{} << kSampleRoot << log << "sample";
    QTest::newRow("user's file over the sample, missing keys from the sample")
        << xdg << QByteArray() << QStringList{} << "http://xdg.test/" << log << "xdg";
    QTest::newRow("--settings FILE over the user's file")
        << xdg << own << QStringList{"--settings", "OWN"} << "http://own.test/" << log << "own";
    QTest::newRow("--settings=FILE form")
        << xdg << own << QStringList{"--settings=OWN"} << "http://own.test/" << log << "own";
    // The from column stays "own": settingsFile() still names the file that was read, even though
    // the option overrides its root.
    QTest::newRow("option over every file")
        << xdg << own << QStringList{"--settings=OWN", "--service-root=http://arg.test/"}
        << "http://arg.test/" << log << "own";
    QTest::newRow("option in two words")
        << QByteArray() << QByteArray() << QStringList{"--service-root", "http://arg.test/"}
        << "http://arg.test/" << log << "sample";
    QTest::newRow("later option wins")
        << QByteArray() << QByteArray()
        << QStringList{"--service-root=http://a.test/", "--service-root=http://b.test/"}
        << "http://b.test/" << log << "sample";
    QTest::newRow("unknown arguments ignored")
        << QByteArray() << QByteArray()
        << QStringList{"sorvanti", "--fullscreen", "mplq://x/y", "--service-rooted=http://no/"}
        << kSampleRoot << log << "sample";
    QTest::newRow("root gets its final slash")
        << QByteArray() << QByteArray() << QStringList{"--service-root=http://h.test/base"}
        << "http://h.test/base/" << log << "sample";
    // QSettings, for one, takes an unquoted comma in an ini value as a list separator, and the
    // address would then no longer arrive as one text.
    QTest::newRow("value with a comma stays one text")
        << QByteArray() << QByteArray("[service]\nusage_log=http://h.test/a,b\n")
        << QStringList{"--settings=OWN"} << kSampleRoot << "http://h.test/a,b" << "own";
}

void tst_ShellConst::settingsPrecedence()
{
    QFETCH(QByteArray, xdg);
    QFETCH(QByteArray, own);
    QFETCH(QStringList, args);
    QFETCH(QString, root);
    QFETCH(QString, usageLog);
    QFETCH(QString, from);

    if (!xdg.isEmpty())
        writeFile(xdgFile(), xdg);
    if (!own.isEmpty())
        writeFile(ownFile(), own);
    // replaceInStrings works inside each string, so it fills in the path both for a bare "OWN" and
    // for "--settings=OWN".
    args.replaceInStrings(QStringLiteral("OWN"), ownFile());

    Const::loadSettings(args);
    QCOMPARE(Const::PATH_SERVICE_URL(), root);
    QCOMPARE(Const::PATH_LOG_URL(), usageLog);
    // No row sets a key, so the sample's must show through every mix of files and options.
    QCOMPARE(Const::DECRYPTKEY(), kSampleKey);
    // The paths are compared as text, so settingsFile() must give the path in the same spelling as
    // m_dir.filePath() does.
    const QString expectedFile = from == QLatin1String("sample") ? QStringLiteral(":/shell/sorvanti.ini")
                                 : from == QLatin1String("xdg")  ? xdgFile()
                                                                 : ownFile();
    QCOMPARE(Const::settingsFile(), expectedFile);
}

// The values all differ, so two getters that were mixed up would be noticed. The visitor password
// comes from both places: "typed" from the option beats "vipw" from the file, and the other seven
// values stay as the file has them.
void tst_ShellConst::allSettingsFromFile()
{
    writeFile(ownFile(), "[service]\n"
                         "root=https://r.test/x/\n"
                         "identification=https://i.test/app/api/util/getIdentification\n"
                         "usage_log=http://l.test/mplq/logreceiver.php\n"
                         "[accounts]\n"
                         "no_login_user=nl\nno_login_password=nlpw\n"
                         "visitor_user=vi\nvisitor_password=vipw\n"
                         "[start_url]\nkey=abcdefghijklmnopqrstuvwxyz0123456789abc\n");
    Const::loadSettings({QStringLiteral("--settings"), ownFile(), QStringLiteral("--visitor-password=typed")});
    QCOMPARE(Const::PATH_SERVICE_URL(), QStringLiteral("https://r.test/x/"));
    QCOMPARE(Const::PATH_IDENTIFICATION_URL(), QStringLiteral("https://i.test/app/api/util/getIdentification"));
    QCOMPARE(Const::PATH_LOG_URL(), QStringLiteral("http://l.test/mplq/logreceiver.php"));
    QCOMPARE(Const::NO_LOGIN_USER_ID(), QStringLiteral("nl"));
    QCOMPARE(Const::NO_LOGIN_PASSWORD(), QStringLiteral("nlpw"));
    QCOMPARE(Const::VISITOR_USER_ID(), QStringLiteral("vi"));
    QCOMPARE(Const::VISITOR_USER_PASSWORD(), QStringLiteral("typed"));
    QCOMPARE(Const::DECRYPTKEY(), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789abc"));
}

void tst_ShellConst::badSettingsKeepPrevious_data()
{
    QTest::addColumn<QByteArray>("own");
    QTest::addColumn<QStringList>("args");

    // Nothing is written for this row and init has removed the file, so the path filled in for OWN
    // leads nowhere.
    QTest::newRow("named file missing") << QByteArray() << QStringList{"--settings=OWN"};
    QTest::newRow("key too short") << QByteArray() << QStringList{"--start-url-key=abc"};
    // This key has 39 characters, as many as the one accepted in allSettingsFromFile, so only its
    // capitals can be the reason for refusal.
    QTest::newRow("key with capitals")
        << QByteArray() << QStringList{"--start-url-key=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abc"};
    // An option given without a value is an error; it does not fall back to the file or the
    // sample. The next row asks the same of an empty value in a file.
    QTest::newRow("empty option value") << QByteArray() << QStringList{"--visitor-user="};
    QTest::newRow("empty value in file")
        << QByteArray("[accounts]\nno_login_user=\n") << QStringList{"--settings=OWN"};
}

void tst_ShellConst::badSettingsKeepPrevious()
{
    QFETCH(QByteArray, own);
    QFETCH(QStringList, args);
    if (!own.isEmpty())
        writeFile(ownFile(), own);
    args.replaceInStrings(QStringLiteral("OWN"), ownFile());

    // Sets a root found neither in the sample nor in any row. Finding it again at the end shows
    // that the failed load neither changed it nor fell back to the sample.
    Const::loadSettings({QStringLiteral("--service-root=http://before.test/")});
    try {
        Const::loadSettings(args);
        // Reached only when loadSettings did not throw; QFAIL then leaves the function, so the
        // checks below the catch run only after a refusal.
        QFAIL("bad settings were taken");
    } catch (const SystemError& e) {
        // The message says what is wrong, and what() carries the same text.
        QVERIFY(e.message().contains(QStringLiteral("setting")) || e.message().contains(QStringLiteral("key")));
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
    }
    QCOMPARE(Const::PATH_SERVICE_URL(), QStringLiteral("http://before.test/"));
    // Matters most for the two rows with a bad key: the key loaded before must still be in use.
    QCOMPARE(Const::DECRYPTKEY(), kSampleKey);
}

void tst_ShellConst::responseWords()
{
    // Two keys, fourteen quoted words each, no blanks.
    const QString text = Const::RESPONSE_BTN_MSG;
    QVERIFY(text.startsWith(QStringLiteral("#good:[\"うん\",\"うんうん\",\"なるほど\"")));
    QVERIFY(!text.contains(QLatin1Char(' ')));
    // The bracket at the start of this pattern closes the good list, so bad is also the position
    // where the good words end.
    const qsizetype bad = text.indexOf(QStringLiteral("],#bad:["));
    QVERIFY(bad > 0);
    QVERIFY(text.endsWith(QStringLiteral(",\"!!\",\"[送信不可]\"]")));
    // 7 is the length of "#good:[".
    const QString good = text.mid(7, bad - 7);
    // "],#bad:[" has 8 characters, so the words start at bad + 8. Leaving out the closing bracket
    // as well gives the length size - (bad + 8) - 1, which is size - bad - 9.
    const QString badWords = text.mid(bad + 8, text.size() - bad - 9);
    // Counting pieces counts words only as long as no word contains a comma itself.
    QCOMPARE(good.split(QLatin1Char(',')).size(), 14);
    QCOMPARE(badWords.split(QLatin1Char(',')).size(), 14);
    // Ten of the fourteen entries are the same word, so the list must not be stripped of
    // duplicates. The quotes in the pattern keep longer words that contain it from being counted.
    QCOMPARE(good.count(QStringLiteral("\"なるほど\"")), 10);
    QCOMPARE(badWords.count(QStringLiteral("\"???\"")), 10);
    QVERIFY(badWords.startsWith(QStringLiteral("\"え?\",\"??\",")));
    QVERIFY(good.endsWith(QStringLiteral("\"感動的!!\",\"[送信不可]\"")));
}

QTEST_GUILESS_MAIN(tst_ShellConst)
#include "tst_ShellConst.moc"
