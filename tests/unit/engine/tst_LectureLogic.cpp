// The lesson logic without a network: configuration keys and roster, the board image list,
// the lecture-log parse, the diagnostic texts, chat lines, time labels, video placement,
// the response graph, snapshots, the archive's board list and the layout store.

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "engine/LogChangeHelper.h"
#include "platform/device/Device.h"
#include "platform/media/VideoSurface.h"
#include "platform/store/LocalStore.h"
#include "platform/text/ShiftJis.h"
#include "platform/time/ManualClock.h"
#include "shell/core/CommonHelper.h"
#include "shell/net/ComuServerHelper.h"
#include "shell/core/Const.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartInfo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

// 2026-03-01 10:00:00 in Japan.
const QDateTime kNow = QDateTime::fromString("2026-03-01T10:00:00+09:00", Qt::ISODate);

// The lesson logic with its final step replaced by a counter, so a test can tell whether reading
// the board list completed, and how often.
class TestLogic : public LectureLogic
{
public:
    using LectureLogic::LectureLogic;
    using LectureLogic::cbReadClass;
    int completions = 0;
    bool cameraRoll = false;
    void completeLoadFiles() override { ++completions; }

protected:
    // False by default, so snapshots are saved as files in the documents folder, where the tests
    // can read them back.
    bool canAddToCameraRoll() const override { return cameraRoll; }
};

// A start in free space mode. The third element of the array is the name that the roster test
// expects as both the id and the name of the own user.
class FreeSpaceStart : public UrlStartInfo
{
public:
    FreeSpaceStart() { setFreeSpaceItem(QJsonArray{10, "k7", "たろう", 1, 2, ""}); }
};

// A bar of the response graph: a real item, whose height the graph raises and lowers.
using Bar = QQuickItem;

// The image property is all this object offers. It stands for an ink layer without needing a
// drawing surface.
class ImageLayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QImage image MEMBER m_image)
public:
    QImage m_image;
};

class ColorLayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor color MEMBER m_color)
public:
    QColor m_color;
};

// The test texts are written with \n for readability, but the lesson files separate lines with \r.
// The text is taken by value, so the caller's string stays as it was.
QString withCr(QString text)
{
    return text.replace(u'\n', u'\r');
}

} // namespace

class tst_LectureLogic : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run of the class. What a test saves in the stores folder is
    // still there for the next one; init empties the Documents folder alone.
    QTemporaryDir m_dir;
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<LessonViewInfo> m_info;
    ComuServerHelper m_comu;
    QVariantMap m_names;
    QStringList m_order;
    // The logic holds pointers to the four objects above it. It is declared last and so destroyed
    // first.
    std::unique_ptr<TestLogic> m_logic;

    // Builds a fresh lesson screen. Tests call it again for another play mode or lesson, or to see
    // what survives a change of screen: sign-in and stores stay, while lesson info, names and
    // order start empty.
    void makeLogic(const QString& playMode = MenuType_live(), const QString& lessonId = QStringLiteral("L100"))
    {
        // The old logic must go before its LessonViewInfo is replaced, or it would be left
        // pointing at a deleted object.
        m_logic.reset();
        m_info = std::make_unique<LessonViewInfo>(lessonId, playMode, "Android");
        m_names.clear();
        m_order.clear();
        m_logic = std::make_unique<TestLogic>(m_info.get(), &m_comu, &m_names, &m_order);
    }
    static QString MenuType_live() { return QStringLiteral("#live"); }

    // Replaces the whole login record, so a time mode set earlier is gone unless it is passed
    // again.
    static void signIn(const QString& loginId, const QString& timeMode = {})
    {
        LoginInfo session;
        session.setLoginId(loginId);
        session.setTimeMode(timeMode);
        SystemParams::setLoginInfo(session);
    }

private slots:
    // Qt Test runs this before each test function and each data row. Clock, folders and
    // process-wide settings are put in place first, because the logic made at the end works with
    // them.
    void init()
    {
        // Time starts at the fixed date and stands still, so validity periods and file names
        // stamped with the time come out the same on every run.
        m_clock = std::make_unique<platform::ManualClock>(kNow.toMSecsSinceEpoch());
        platform::LocalStore::setFolder(m_dir.filePath("stores"));
        platform::Device::setDocumentsFolder(m_dir.filePath("Documents"));
        // Pictures of an earlier test would take up names, and the numbered names would no longer
        // start without a number.
        QDir(m_dir.filePath("Documents")).removeRecursively();
        SystemParams::reset();
        CommonHelper::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        ReadKVFFile::reset();
        signIn("student01");
        makeLogic();
    }
    void cleanup()
    {
        // The logic ends while the clock still exists, because the falls of the response graph are
        // timed on it.
        m_logic.reset();
        CommonHelper::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        SystemParams::reset();
        platform::LocalStore::setFolder({});
        platform::Device::setDocumentsFolder({});
        m_clock.reset();
    }

    // ---- configuration keys ----

    void configurationKeys_data()
    {
        // The expected value is text for every property; numbers are converted before they are
        // compared.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quoted content base") << "#WBLib: \"http://h/c/\"" << "WbLib" << "http://h/c/";
        QTest::newRow("key in any case") << "#wblib : \"http://h/c/\"" << "WbLib" << "http://h/c/";
        // The value reaches from the first quote to the last one on the line. The quotes around b
        // belong to it, and the word after the last quote is dropped.
        QTest::newRow("quoted runs to the last quote") << "#LectureTitle: \"a \"b\" c\" tail" << "Title" << "a \"b\" c";
        QTest::newRow("empty quotes are no value") << "#anHTML: \"\"" << "AnHTML" << "";
        // This key needs a quoted value. The bare one is no match, so the property keeps its empty
        // start value.
        QTest::newRow("bare value without quotes") << "#flashURL: rtmp://x" << "FlashUrl" << "";
        QTest::newRow("key not at line start") << " #LectureTitle: \"T\"" << "Title" << "";
        // The file gives seconds, the property holds milliseconds: 2 becomes 2000.
        QTest::newRow("drawDelay digits") << "#drawDelay: 2" << "WritingSpeed" << "2000";
        QTest::newRow("drawDelay sets the ceiling") << "#drawDelay: 2" << "WritingSpeedDefault" << "2000";
        // This key takes bare digits. The quoted form is ignored, and 3000 is the value from
        // before any text was read.
        QTest::newRow("drawDelay quoted is no value") << "#drawDelay: \"2\"" << "WritingSpeed" << "3000";
        // Zero counts as a value of its own; taking it for a missing one would leave 3000.
        QTest::newRow("drawDelay zero") << "#drawDelay:0" << "WritingSpeed" << "0";
        // Reading stops at the first character that is no digit, so 45min gives 45.
        QTest::newRow("digits then junk") << "#LectureDuration: 45min" << "LectureDuration" << "45";
        QTest::newRow("start time in ticks") << "#QTstartMovieTime: 360" << "StartTime" << "360";
        // For a key with a bare value everything after the colon and blank belongs to the value,
        // including quotes, and in the next row a trailing blank.
        QTest::newRow("bare keeps quotes") << "#WBBgColor: \"#black\"" << "WbbgColor" << "\"#black\"";
        QTest::newRow("bare keeps trailing blanks") << "#andoridStreamingType: #HLS " << "StreamingTypeAndroid" << "#HLS ";
        QTest::newRow("ios streaming type") << "#iOSStreamingType: #HLS" << "StreamingTypeiOs" << "#HLS";
        QTest::newRow("log receiver") << "#loginAccess: \"http://h/log\"" << "LoginAccess" << "http://h/log";
        // The two keys differ by a single S. Names are compared whole, so the first line must not
        // fill the property of the second.
        QTest::newRow("similar key is another key") << "#HLSSLVurl: \"s\"\n#HLSLVurl: \"l\"" << "Hlsurl" << "l";
        QTest::newRow("rtmp on-demand server") << "#FMSSODurl: \"rtmp://o\"" << "FmSSODUrl" << "rtmp://o";
        QTest::newRow("second line wins") << "#LectureTitle: \"one\"\n#LectureTitle: \"two\"" << "Title" << "two";
        // A line in the wrong form is no match at all. It neither replaces nor clears what an
        // earlier line set.
        QTest::newRow("wrong form later keeps earlier")
            << "#LectureTitle: \"one\"\n#LectureTitle: two" << "Title" << "one";
        // The period covers 1 March 2026, so the lines inside it count. They come after the plain
        // title, and the later line wins.
        QTest::newRow("window in force overrides")
            << "#LectureTitle: \"plain\"\n<validTime>\n#from: \"2026/01/01 00:00:00\"\n#to: \"2026/12/31 00:00:00\"\n"
               "#LectureTitle: \"windowed\"\n</validTime>"
            << "Title" << "windowed";
        // This period ended in 2025, so the block with its title is cut out before the keys are
        // read.
        QTest::newRow("window not in force is removed")
            << "#LectureTitle: \"plain\"\n<validTime>\n#from: \"2025/01/01 00:00:00\"\n#to: \"2025/12/31 00:00:00\"\n"
               "#LectureTitle: \"windowed\"\n</validTime>"
            << "Title" << "plain";
        QTest::newRow("response words bracketed")
            << "#responseWordList: [#good:[\"はい\"],#bad:[\"いいえ\"]]" << "ResponseYes" << "はい";
        // The list has to end the line with its bracket. The x behind it makes the line no match,
        // and the built-in words remain.
        QTest::newRow("response words need the closing bracket")
            << "#responseWordList: [#good:[\"はい\"],#bad:[\"いいえ\"]] x" << "ResponseMessage" << "default";
    }
    void configurationKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, property);
        QFETCH(QString, expected);
        // Taken before the text is read, so a row can express "unchanged" without spelling out the
        // built-in words.
        const QString defaultWords = m_info->ResponseMessage();
        m_logic->getServerTime(withCr(text));
        const LessonViewInfo& i = *m_info;
        // The table maps a property name to its getter. The lambdas refer to the same info object
        // and run when called, so they see the values after the reading.
        const QHash<QString, std::function<QString()>> read{
            {"WbLib", [&] { return i.WbLib(); }},
            {"Title", [&] { return i.Title(); }},
            {"AnHTML", [&] { return i.AnHTML(); }},
            {"FlashUrl", [&] { return i.FlashUrl(); }},
            {"WritingSpeed", [&] { return QString::number(i.WritingSpeed()); }},
            {"WritingSpeedDefault", [&] { return QString::number(i.WritingSpeedDefault()); }},
            {"LectureDuration", [&] { return QString::number(i.LectureDuration()); }},
            {"StartTime", [&] { return QString::number(i.StartTime()); }},
            {"WbbgColor", [&] { return i.WbbgColor(); }},
            {"StreamingTypeAndroid", [&] { return i.StreamingTypeAndroid(); }},
            {"StreamingTypeiOs", [&] { return i.StreamingTypeiOs(); }},
            {"LoginAccess", [&] { return i.LoginAccess(); }},
            {"Hlsurl", [&] { return i.Hlsurl(); }},
            {"FmSSODUrl", [&] { return i.FmSSODUrl(); }},
            {"ResponseYes", [&] { return i.ResponseYesMessage().join(","); }},
            {"ResponseMessage", [&] { return i.ResponseMessage() == defaultWords ? QString("default") : i.ResponseMessage(); }},
        };
        // Looking up a missing name would give an empty function, and calling that throws. A
        // misspelt property in a row fails here with a clear message instead.
        QVERIFY(read.contains(property));
        QCOMPARE(read[property](), expected);
    }

    // Texts are read on top of each other. The second one replaces the title, its empty quotes
    // leave the earlier address alone, and the delay it does not mention stays at 4000.
    void laterFileOverridesButCannotClear()
    {
        m_logic->getServerTime(withCr("#LectureTitle: \"main\"\n#anHTML: \"http://q/\"\n#drawDelay: 4"));
        m_logic->getServerTime(withCr("#LectureTitle: \"appended\"\n#anHTML: \"\""));
        QCOMPARE(m_info->Title(), QString("appended"));
        QCOMPARE(m_info->AnHTML(), QString("http://q/"));
        QCOMPARE(m_info->WritingSpeed(), 4000);
    }

    // The same text is read against two clocks. By the server's date, 1 March 2025, the period is
    // in force; by the device's date in 2026 it is over.
    void validityClockFollowsTheTimeMode()
    {
        ReadKVFFile::setServerDate(kNow.addYears(-1)); // the server says last year
        const QString text = withCr("#LectureTitle: \"plain\"\n<validTime>\n#from: \"2025/01/01 00:00:00\"\n"
                                    "#to: \"2025/12/31 00:00:00\"\n#LectureTitle: \"last year\"\n</validTime>");
        m_logic->getServerTime(text);
        QVERIFY(m_logic->validityClock().has_value());
        QCOMPARE(m_info->Title(), QString("last year"));

        signIn("student01", ComuServerHelper::USED_LOCAL_TIME);
        // A new lesson info starts without the title "last year", so the second check cannot pass
        // or fail on a leftover.
        makeLogic();
        m_logic->getServerTime(text);
        QVERIFY(!m_logic->validityClock().has_value());
        QCOMPARE(m_info->Title(), QString("plain"));
    }

    // ---- roster ----

    void roster_data()
    {
        // A roster line holds id, password, real name, shown name and login id, separated by
        // commas. The user signed in by init is student01, which decides what the own record is.
        QTest::addColumn<QString>("roster");
        QTest::addColumn<QString>("ownId");       // "" = no own record
        QTest::addColumn<QStringList>("chatIds"); // StudentList and the id list
        QTest::addColumn<QStringList>("allIds");
        QTest::newRow("own record found")
            << "s1,p1,R1,N1,other\ns2,p2,R2,N2,student01" << "s2" << QStringList{"s1", "s2"} << QStringList{"s1", "s2"};
        // The second line has three commas and therefore four fields. It is missing from both
        // lists, not just from the chat.
        QTest::newRow("five fields from four commas, three commas skipped")
            << "s1,p1,R1,N1,student01\ns2,p2,R2,student01" << "s1" << QStringList{"s1"} << QStringList{"s1"};
        QTest::newRow("extra fields ignored") << "s1,p1,R1,N1,student01,x,y" << "s1" << QStringList{"s1"} << QStringList{"s1"};
        QTest::newRow("comment line skipped even with five fields")
            << "--s1,p1,R1,N1,student01\ns2,p2,R2,N2,x" << "" << QStringList{"s2"} << QStringList{"s2"};
        QTest::newRow("empty lines skipped") << "\n\ns1,p1,R1,N1,student01\n\n" << "s1" << QStringList{"s1"} << QStringList{"s1"};
        // A star before the real name removes s1 from the chat targets. It stays in the full list
        // and still serves as the own record.
        QTest::newRow("starred real name: own but no chat target")
            << "s1,p1,*R1,N1,student01\ns2,p2,R2,N2,x" << "s1" << QStringList{"s2"} << QStringList{"s1", "s2"};
        // Neither a leading blank nor a capital S is forgiven, so no line is the own one and both
        // are ordinary entries.
        QTest::newRow("login id compared exactly")
            << "s1,p1,R1,N1, student01\ns2,p2,R2,N2,Student01" << "" << QStringList{"s1", "s2"} << QStringList{"s1", "s2"};
        QTest::newRow("last matching line wins")
            << "s1,p1,R1,N1,student01\ns2,p2,R2,N2,student01" << "s2" << QStringList{"s1", "s2"} << QStringList{"s1", "s2"};
        // The blank before s1 becomes part of the id, in the own record as well as in both lists.
        QTest::newRow("fields not trimmed") << " s1,p1,R1,N1,student01" << " s1" << QStringList{" s1"} << QStringList{" s1"};
    }
    void roster()
    {
        QFETCH(QString, roster);
        QFETCH(QString, ownId);
        QFETCH(QStringList, chatIds);
        QFETCH(QStringList, allIds);
        // Old names, an old order and an old own record are planted first. The checks below then
        // show that a roster replaces all three instead of adding to them.
        m_names.insert("old", QVariantMap{{"name", "stale"}});
        m_order << "old";
        SystemParams::setUserInfo(User{});
        // The tags are written in mixed case on purpose: they are recognised in any case.
        m_logic->getServerTime(withCr("#LectureTitle: \"T\"\n<START>\n" + roster + "\n<End>\n"));

        const auto own = SystemParams::UserInfo();
        // With no matching line the planted user has to be gone, not merely unchanged.
        QCOMPARE(own.has_value(), !ownId.isEmpty());
        if (own)
            QCOMPARE(own->Id(), ownId);
        QStringList listed;
        for (const User& u : m_info->StudentList())
            listed << u.Id();
        QCOMPARE(listed, chatIds);
        // The order list carries the chat targets, while the names below also hold the starred
        // people, so their messages can still be labelled.
        QCOMPARE(m_order, chatIds);
        QStringList all;
        for (const User& u : m_info->StudentAllList())
            all << u.Id();
        QCOMPARE(all, allIds);
        QVERIFY(!m_names.contains("old"));
        for (const QString& id : allIds)
            QVERIFY(m_names.contains(id));
    }

    void onlyTheOwnRecordKeepsItsPassword()
    {
        m_logic->getServerTime(withCr("<start>\ns1,secret1,R1,N1,other\ns2,secret2,R2,N2,student01\n<end>"));
        QCOMPARE(SystemParams::UserInfo()->Password(), QString("secret2"));
        // The passwords of other people are dropped while reading. In the full list s2 alone, the
        // own record, still has one.
        for (const User& u : m_info->StudentAllList())
            QCOMPARE(u.Password(), u.Id() == "s2" ? QString("secret2") : QString());
        QCOMPARE(m_names.value("s1").toMap().value("name").toString(), QString("N1"));
        QCOMPARE(m_names.value("s1").toMap().value("realName").toString(), QString("R1"));
    }

    void lastRosterBlockCountsAndTextWithoutRosterKeepsIt()
    {
        // Only the first block contains student01. The second block counts, so there is no own
        // record, and s9 is the single id.
        m_logic->getServerTime(withCr("<start>\ns1,p,R,N,student01\n<end>\n<start>\ns9,p,R,N,x\n<end>"));
        QVERIFY(!SystemParams::UserInfo());
        QCOMPARE(m_order, QStringList{"s9"});

        m_logic->getServerTime(withCr("<start>\ns1,p,R,N,student01\n<end>"));
        // A text without a roster block must leave the roster alone: appended files are read after
        // the main one and often set nothing but a few keys.
        m_logic->getServerTime(withCr("#LectureTitle: \"appended, no roster\""));
        QCOMPARE(SystemParams::UserInfo()->Id(), QString("s1"));
        QCOMPARE(m_order, QStringList{"s1"});
    }

    void freeSpaceStartIgnoresTheRoster()
    {
        // The own user now comes from the start info. The roster is not applied, although it holds
        // a line for the signed-in login id.
        CommonHelper::setUrlStartInfo(std::make_shared<FreeSpaceStart>());
        m_order << "keep";
        m_logic->getServerTime(withCr("<start>\ns1,p,R,N,student01\n<end>"));
        const auto own = SystemParams::UserInfo();
        QVERIFY(own);
        QCOMPARE(own->Id(), QString("たろう"));
        QCOMPARE(own->Name(), QString("たろう"));
        QCOMPARE(own->LoginId(), QString());
        QCOMPARE(m_order, QStringList{"keep"});
    }

    // ---- board image list ----

    void boardListBlocks()
    {
        // An old order is set so that the check below proves it is replaced.
        m_info->setImageOrder({"stale"});
        m_logic->cbReadFiles(withCr(
            "<files>\n#fileName: \"a.swf\"\n#name: \"A\"\n</files>\n"
            "<files>\n#name: \"NoFile\"\n</files>\n"
            "<FILES>\n#fileName: \"b.swf\"\n#fileName: \"ignored.png\"\n#name: \"B\"\n</Files>\n"
            "<files>\n#fileName: \"c.swf\"\n#name: \"A\"\n</files>\n"));
        // The block without a file name is left out entirely. Of two file names in one block the
        // first counts. The name A occurs twice, so the order has three entries, while the map has
        // two and keeps c.swf for A.
        QCOMPARE(m_info->ImageOrder(), (QStringList{"A", "B", "A"}));
        QCOMPARE(m_info->ImageFileNames(), (QStringList{"a.swf", "b.swf", "c.swf"}));
        QCOMPARE(m_info->ImageFiles().size(), 2);
        QCOMPARE(m_info->ImageFiles().value("A").toString(), QString("c.swf"));
        // Every file is skipped: complete at once, without loads.
        QCOMPARE(m_logic->completions, 1);
        // Skipped files count as done as well; otherwise the total would never be reached and the
        // lesson would wait forever.
        QCOMPARE(m_logic->picturesDone(), 3);
        QVERIFY(m_logic->pendingLoads().isEmpty());
    }

    // With no file to wait for, completion is reported within the call itself.
    void emptyBoardListCompletesAtOnce()
    {
        m_logic->cbReadFiles("");
        QCOMPARE(m_logic->completions, 1);
        QVERIFY(m_info->ImageOrder().isEmpty());
    }

    void downloadedLessonReadsPicturesFromItsFolder()
    {
        makeLogic("#DL");
        QTemporaryDir storage;
        platform::Device::setAppStorageFolder(storage.path());
        // A downloaded lesson keeps its pictures under the storage folder in a folder named after
        // the lesson id, then WBLib.
        QDir(storage.path()).mkpath("L100/WBLib");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        QVERIFY(picture.save(storage.filePath("L100/WBLib/p1.png")));
        // A host under .invalid never resolves, so the picture can only have come from the folder.
        m_info->setWbLib("http://unused.invalid/");
        m_logic->cbReadFiles(withCr("<files>\n#fileName: \"p1.png\"\n#name: \"P\"\n</files>\n"
                                    "<files>\n#fileName: \"x.swf\"\n#name: \"S\"\n</files>"));
        // The folder setting is global. It is put back before the checks, because a failing check
        // returns from the function at once.
        platform::Device::setAppStorageFolder({});
        QCOMPARE(m_logic->completions, 1);
        QCOMPARE(m_info->ImageFiles().value("P").value<QImage>().size(), QSize(64, 48));
        // The swf is not loaded as a picture; its file name is stored in place of one.
        QCOMPARE(m_info->ImageFiles().value("S").toString(), QString("x.swf"));
    }

    // A served file name or lesson id that is not one plain name reads nothing, even when
    // the file it points at exists; the reading then never completes.
    void downloadedLessonPicturesStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("lessonId");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("plain name") << "L100" << "p1.png" << true;
        // From private/lessons/L100/WBLib three steps up lead to private, where outside.png really
        // exists.
        QTest::newRow("steps out of the storage") << "L100" << "../../../outside.png" << false;
        QTest::newRow("steps into another lesson") << "L100" << "../../L200/WBLib/p1.png" << false;
        QTest::newRow("sub-folder") << "L100" << "sub/p1.png" << false;
        // On Linux a backslash is an ordinary character in a file name, and a file with exactly
        // this name is created below. The name is refused all the same.
        QTest::newRow("backslash") << "L100" << "sub\\p1.png" << false;
        // The temporary folder is not known while the rows are built, so the mark is replaced by
        // the absolute path in the test itself.
        QTest::newRow("absolute path") << "L100" << "@outside" << false;
        // Here the file name is plain and the lesson id does the stepping:
        // lessons/../WBLib/outside.png is private/WBLib/outside.png.
        QTest::newRow("lesson id steps out") << ".." << "outside.png" << false;
    }
    void downloadedLessonPicturesStayInTheirFolder()
    {
        QFETCH(QString, lessonId);
        QFETCH(QString, fileName);
        QFETCH(bool, loaded);
        QTemporaryDir root;
        const QString storage = root.filePath("private/lessons");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        // All the places the rows point at get a real picture. A refusal can then not be confused
        // with a file that is missing.
        for (const char* rel : {"private/lessons/L100/WBLib/p1.png", "private/lessons/L100/WBLib/sub/p1.png",
                                "private/lessons/L100/WBLib/sub\\p1.png", "private/lessons/L200/WBLib/p1.png",
                                "private/outside.png", "private/WBLib/outside.png"}) {
            QVERIFY(QDir().mkpath(QFileInfo(root.filePath(rel)).absolutePath()));
            QVERIFY(picture.save(root.filePath(rel), "PNG"));
        }
        fileName.replace("@outside", root.filePath("private/outside.png"));
        makeLogic("#DL", lessonId);
        platform::Device::setAppStorageFolder(storage);
        m_info->setWbLib("http://unused.invalid/");
        m_logic->cbReadFiles(withCr("<files>\n#fileName: \"" + fileName + "\"\n#name: \"P\"\n</files>\n"));
        platform::Device::setAppStorageFolder({});
        // A refused name is not counted as done either, so the number of completions stays 0 and
        // no picture is stored under P.
        QCOMPARE(m_logic->completions, loaded ? 1 : 0);
        QCOMPARE(m_info->ImageFiles().value("P").metaType() == QMetaType::fromType<QImage>(), loaded);
    }

    // ---- lecture log ----

    void lectureLog_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("commands"); // "#command" of every record, tick by tick
        QTest::addColumn<qint64>("startTick");
        // The lesson begins with this chat line: sender koushi and exactly this text. Its tick,
        // 200, is the start tick the rows expect.
        const QString start = "[#ticks:200,#datalist:[#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"[授業開始]\"]]]";
        const QString wb = "[#ticks:100,#datalist:[#command: #execcommand, #data: [#msg: #setwbno, #Option: 2]]]";
        const QString chat = "[#ticks:150,#datalist:[#command: #showstudentsrespons, #data: [#name:\"s1\", #msg: \"hi\"]]]";
        // Without a start, the choice of the board is still kept, the chat is dropped and the
        // start tick is 0.
        QTest::newRow("no lesson start keeps only board selection")
            << wb + "\n" + chat << QStringList{"100"} << QStringList{"#execcommand"} << qint64(0);
        // Of the entries before the start the board selection at 100 stays and the chat at 150
        // goes. From the start on all entries stay, so the chat at 300 is kept.
        QTest::newRow("start entry's tick, later entries all kept")
            << wb + "\n" + chat + "\n" + start + "\n" + QString(chat).replace("150", "300")
            << QStringList{"100", "200", "300"}
            << QStringList{"#execcommand", "#showstudentsrespons", "#showstudentsrespons"} << qint64(200);
        // The text is decoded before it is compared, otherwise no start would be found and the
        // record would be dropped.
        QTest::newRow("percent-encoded start message")
            << "[#ticks:50,#datalist:[#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: "
               "\"%5B%E6%8E%88%E6%A5%AD%E9%96%8B%E5%A7%8B%5D\"]]]"
            << QStringList{"50"} << QStringList{"#showstudentsrespons"} << qint64(50);
        // The ticks come out as 100, 50, 150: entries keep their place in the file and are not
        // sorted. The chat at 150 survives because it stands after the start entry.
        QTest::newRow("start message followed by the sender's login id")
            << wb + "\n[#ticks:50,#datalist:[#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: "
                    "\"[授業開始]\"], #loginId: \"k1\"]]\n" + chat
            << QStringList{"100", "50", "150"} << QStringList{"#execcommand", "#showstudentsrespons", "#showstudentsrespons"}
            << qint64(50);
        // The sender is s1, so this is ordinary chat before any start, and nothing is left of the
        // log.
        QTest::newRow("another sender's start text is no start")
            << "[#ticks:50,#datalist:[#command: #showstudentsrespons, #data: [#name:\"s1\", #msg: \"[授業開始]\"]]]"
            << QStringList{} << QStringList{} << qint64(0);
        QTest::newRow("comments and blank lines")
            << "-- a comment\n\n" + start + "\n--[#ticks:300,#datalist:[#command: #x]]"
            << QStringList{"200"} << QStringList{"#showstudentsrespons"} << qint64(200);
        // An entry can run over several lines. They are joined until the next entry, and the
        // --null at a line's end is removed, so that the rest of the entry can be read.
        QTest::newRow("three lines joined, --null removed")
            << start + "\n[#ticks:400,#datalist:[#command: #canvas_displayStroke, #data: [#member: \"#fat\",\n"
                       "#ink: 8,--null\n#strokelist: point(1, 2)]]]"
            << QStringList{"200", "400"} << QStringList{"#showstudentsrespons", "#canvas_displayStroke"} << qint64(200);
        // The entry at 400 never closes its brackets. The empty line ends it, it is kept as far as
        // it goes, and the entry at 500 is read separately.
        QTest::newRow("empty line ends an entry")
            << start + "\n[#ticks:400,#datalist:[#command: #a, #data: [#v: 1,\n\n[#ticks:500,#datalist:[#command: #b]]"
            << QStringList{"200", "400", "500"} << QStringList{"#showstudentsrespons", "#a", "#b"} << qint64(200);
        // A batch becomes one record for each body, all under its tick. The bodies are separated
        // once with a blank after the comma and once without.
        QTest::newRow("stack of three bodies under one tick")
            << start + "\n[#ticks:600,#datalist:[#command: #msgstack, #data: [#command: #c1, #data: [#v: 1]], "
                       "[#command: #c2, #data: [#v: 2]],[#command: #c3, #data: [#v: 3]]]]"
            << QStringList{"200", "600"} << QStringList{"#showstudentsrespons", "#c1", "#c2", "#c3"} << qint64(200);
        // The message looks like a batch with a command that turns the chat off. Inside quotes it
        // is text, and must not become a record of its own.
        QTest::newRow("chat text holding a batch and a command stays one chat line")
            << start + "\n[#ticks:700,#datalist:[#command: #showstudentsrespons, #data: [#name:\"s1\", #msg: "
                       "\"#msgstack, #data: [x], [#command: #execcommand, #data: [#msg: #chatoff]]\"]]]"
            << QStringList{"200", "700"} << QStringList{"#showstudentsrespons", "#showstudentsrespons"} << qint64(200);
        // The first body quotes something that looks like a body start. The cut ignores it and
        // finds two records, not three.
        QTest::newRow("batch is cut outside quotes only")
            << start + "\n[#ticks:600,#datalist:[#command: #msgstack, #data: [#command: #showstudentsrespons, "
                       "#data: [#name:\"s1\", #msg: \"a, [#command: #execcommand, #data: [#msg: #chatoff]]\"]], "
                       "[#command: #c2, #data: [#v: 2]]]]"
            << QStringList{"200", "600"} << QStringList{"#showstudentsrespons", "#showstudentsrespons", "#c2"}
            << qint64(200);
        // With an odd number of quotes, inside and outside cannot be told apart. The cut then
        // falls back to every body start, so #c2 is not lost.
        QTest::newRow("batch with unpaired quotes is cut at every body start")
            << start + "\n[#ticks:600,#datalist:[#command: #msgstack, #data: [#command: #c1, #data: [#v: \"1]], "
                       "[#command: #c2, #data: [#v: 2]]]]"
            << QStringList{"200", "600"} << QStringList{"#showstudentsrespons", "#c1", "#c2"} << qint64(200);
        QTest::newRow("a command named after the batch is no batch")
            << start + "\n[#ticks:600,#datalist:[#command: #msgstackx, #data: [#command: #c1], [#command: #c2]]]"
            << QStringList{"200", "600"} << QStringList{"#showstudentsrespons", "#msgstackx"} << qint64(200);
        // The second entry at 300 joins the list of the first one. Its command #c therefore comes
        // before #b at 350, although it stands later in the log.
        QTest::newRow("same tick twice keeps its first place")
            << start + "\n[#ticks:300,#datalist:[#command: #a]]\n[#ticks:350,#datalist:[#command: #b]]\n"
                       "[#ticks:300,#datalist:[#command: #c]]"
            << QStringList{"200", "300", "350"} << QStringList{"#showstudentsrespons", "#a", "#c", "#b"} << qint64(200);
        // The entry at 250 is neither moved before 300 nor dropped; it keeps its turn between 300
        // and 320.
        QTest::newRow("a tick below its predecessor's stays after it, as the replay runs them")
            << start + "\n[#ticks:300,#datalist:[#command: #a]]\n[#ticks:250,#datalist:[#command: #b]]\n"
                       "[#ticks:320,#datalist:[#command: #c]]"
            << QStringList{"200", "300", "250", "320"} << QStringList{"#showstudentsrespons", "#a", "#b", "#c"}
            << qint64(200);
        QTest::newRow("entry without tick goes under empty tick")
            << start + "\n[#datalist:[#command: #a]]" << QStringList{"200", ""}
            << QStringList{"#showstudentsrespons", "#a"} << qint64(200);
    }
    void lectureLog()
    {
        QFETCH(QString, log);
        QFETCH(QStringList, order);
        QFETCH(QStringList, commands);
        QFETCH(qint64, startTick);
        makeLogic("#od");
        m_logic->readOndemandLog(withCr(log));
        QCOMPARE(m_info->OndemandLogsOrder(), order);
        QStringList got;
        // The records are flattened in replay order: tick by tick, and within a tick in the order
        // of its list. Each record also has to carry the tick it is filed under.
        for (const QString& tick : m_info->OndemandLogsOrder()) {
            for (const QVariant& r : m_info->OndemandLogs().value(tick).toList()) {
                const QVariantMap rec = r.toMap();
                QCOMPARE(rec.value("#ticks").toString(), tick);
                got << rec.value("#datalist").toMap().value("#command").toString();
            }
        }
        QCOMPARE(got, commands);
        QCOMPARE(m_info->OndemandStartTimeFromTicks(), startTick);
    }

    void joinedEntryHasNoBreaksOrNull()
    {
        makeLogic("#od");
        m_logic->readOndemandLog(withCr(
            "[#ticks:1,#datalist:[#command: #showstudentsrespons, #data: [#name:\"koushi\", #msg: \"[授業開始]\"]]]\n"
            "[#ticks:400,#datalist:[#command: #canvas_displayStroke, #data: [#member: \"#fat\",\n"
            "#ink: 8,--null\n#strokelist: point(1, 2), point(3, 4)]]]"));
        // The entry is read back as nested maps. That works only if the joined text has no line
        // break or --null between the ink and the strokes.
        const QVariantMap rec = m_info->OndemandLogs().value("400").toList().value(0).toMap();
        const QVariantMap data = rec.value("#datalist").toMap().value("#data").toMap();
        QCOMPARE(data.value("#ink").toString(), QString("8"));
        // The comma inside point(1, 2) does not split the list, so two points come out and not
        // four.
        QCOMPARE(data.value("#strokelist").toList().size(), 2);
    }

    void studentStrokesReplayAsTheLecturers()
    {
        QCOMPARE(LogChangeHelper::displayStroke("a #canvas_displayStroke_student b #canvas_displayStroke_student"),
                 QString("a #canvas_displayStroke b #canvas_displayStroke"));
        // The replacement is case-sensitive: a command in another spelling passes through
        // unchanged.
        QCOMPARE(LogChangeHelper::displayStroke("#CANVAS_displayStroke_student"), QString("#CANVAS_displayStroke_student"));
    }

    // ---- diagnostic texts ----

    void statusText()
    {
        User own;
        own.setId("s1");
        own.setLoginId("student01");
        SystemParams::setUserInfo(own);
        m_info->setActiveWbNo(3);
        // Held in milliseconds and shown in seconds: 2700 appears as 2.7.
        m_info->setWritingSpeed(2700);
        m_info->setImageShowName({{"1", "表紙"}, {"3", "まとめ"}});
        m_info->setImageShowStatus({{"1", 1}, {"3", 1}});
        m_info->setHlsSurl("http://h/");
        m_info->setHlsurl("a.m3u8");
        // Fields are separated by a comma and an ideographic space, U+3000, not by an ordinary
        // blank.
        const QString sep = QString(",") + QChar(0x3000);
        QString expected = "----:localSystem > [#wbno: 3" + sep + "#movieUrl: \"http://h/a.m3u8\"" + sep
                           + "#drawdelay: 2.7" + sep + "#userid: \"s1\"" + sep + "#kouzaid: \"L100\"" + sep
                           + "#loginid: \"student01\"";
        const QStringList names{"表紙", "", "まとめ", "", "", "", "", ""};
        // The text has eight board places whether they are used or not. Places missing from the
        // maps show an empty name and 0, here all but 1 and 3.
        for (int n = 1; n <= 8; ++n)
            expected += sep + QString("#wbsprite%1: \"%2\"").arg(n).arg(names[n - 1]) + sep
                        + QString("#wbspritevisibled%1: %2").arg(n).arg(n == 1 || n == 3 ? 1 : 0);
        expected += "]";
        QCOMPARE(m_logic->makeStatusMessage(), expected);
    }

    void setupText_data()
    {
        QTest::addColumn<QString>("playMode");
        QTest::addColumn<QString>("streaming");
        QTest::addColumn<QString>("streamFields");
        // Play mode and streaming type together choose which pair of addresses is shown. The test
        // sets all eight addresses to different values, so a wrong pair is noticed.
        QTest::newRow("live rtmp") << "#live" << "#RTMP" << "#hlssurl: rtmp://s, #hlsurl: lv, ";
        QTest::newRow("live hls") << "#live" << "#HLS" << "#hlssurl: http://hs/, #hlsurl: l.m3u8, ";
        QTest::newRow("on demand rtmp") << "#od" << "#RTMP" << "#hlssodurl: rtmp://os, #hlsodurl: mp4:od, ";
        QTest::newRow("on demand hls") << "#od" << "#HLS" << "#hlssodurl: http://ohs/, #hlsodurl: o.m3u8, ";
        // A downloaded lesson plays from its folder, so no stream addresses appear even though the
        // type is set.
        QTest::newRow("download: no stream fields") << "#DL" << "#HLS" << "";
    }
    void setupText()
    {
        QFETCH(QString, playMode);
        QFETCH(QString, streaming);
        QFETCH(QString, streamFields);
        makeLogic(playMode);
        SystemParams::setWebAppUrl("http://w/");
        SystemParams::setAuthUrl("http://w/login");
        SystemParams::setIdAuthUrl("http://w/sessioncheck");
        m_logic->getServerTime(withCr(
            "#flashURL: \"rtmp://c\"\n#FMSSLVurl: \"rtmp://s\"\n#FMLVurl: \"lv\"\n#HLSSLVurl: \"http://hs/\"\n"
            "#HLSLVurl: \"l.m3u8\"\n#FMSSODurl: \"rtmp://os\"\n#FMODurl: \"mp4:od\"\n#HLSSODurl: \"http://ohs/\"\n"
            "#HLSODurl: \"o.m3u8\"\n#andoridStreamingType: " + streaming + "\n#WBLib: \"http://c/\"\n"
            "#LectureDuration: 30\n#LectureTitle: \"題\"\n#anHTML: \"http://a/\"\n#loginAccess: \"http://l/\"\n"
            "#responseWordList: [#good:[\"y\"],#bad:[\"n\"]]"));
        // The background colour is not in the text above, so #black is the value it has by
        // default. The word list is shown without its outer brackets, inside unescaped quotes.
        QString fields = "#webappurl: \"http://w/\", #authurl: \"http://w/login\", #idauthurl: \"http://w/sessioncheck\", "
                         "#flashurl: rtmp://c, " + streamFields
                         + "#wbLib: http://c/, #wbbgcolor: #black, #lectureduration: 30, #lecturetitle: \"題\", "
                           "#anhtml: \"http://a/\", #loginaccess: \"http://l/\", "
                           "#responseWordList: \"#good:[\"y\"],#bad:[\"n\"]\", ";
        // The expected text is written with ordinary blanks and converted here in one go. The last
        // field also ends with the separator, which thus stands right before the closing bracket.
        fields.replace(", ", QString(",") + QChar(0x3000));
        QCOMPARE(m_logic->makeSystemMessage(), "----:localSystem > [" + fields + "]");
    }

    void freeMemoryText()
    {
        const QString text = m_logic->makeFreeMemoryMessage();
        QVERIFY(text.startsWith("----:localSystem > "));
        QVERIFY(text.endsWith("KB"));
        // The prefix is 19 characters long and KB adds 2, so taking 21 off the length leaves just
        // the number.
        const QString number = text.mid(19, text.size() - 21);
        bool ok = false;
        const double kb = number.toDouble(&ok);
        QVERIFY2(ok, qPrintable(number));
        // Large figures must be written out in full, without an exponent and without grouping
        // commas.
        QVERIFY(!number.contains('e') && !number.contains(','));
        const qint64 bytes = platform::Device::freeMemoryBytes();
        QVERIFY(qAbs(kb - bytes / 1024.0) < 1e6); // the figure moves while the test runs
    }

    // ---- chat line, time label, video ----

    void chatLine_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("freeSpace");
        QTest::addColumn<QString>("expected");
        // The blank before the > depends on the case: a listed sender without a recipient has
        // none, the other three forms have one.
        QTest::newRow("listed sender") << "s1" << "" << false << "s1: はなこ> hello";
        QTest::newRow("listed sender to recipient") << "s1" << "koushi" << false << "s1: はなこ(koushi) > hello";
        QTest::newRow("lecturer not listed") << "koushi" << "" << false << "koushi: > hello";
        // s1 is in the name list here too, but a free space start suppresses the name and leaves
        // the id.
        QTest::newRow("free space shows no name") << "s1" << "" << true << "s1: > hello";
    }
    void chatLine()
    {
        QFETCH(QString, sender);
        QFETCH(QString, to);
        QFETCH(bool, freeSpace);
        QFETCH(QString, expected);
        if (freeSpace)
            CommonHelper::setUrlStartInfo(std::make_shared<FreeSpaceStart>());
        m_names.insert("s1", QVariantMap{{"name", "はなこ"}, {"realName", "山田"}});
        QVariantMap item{{"name", sender}, {"msg", "hello"}};
        QCOMPARE(m_logic->makeChatMsg(item, to), expected);
        // The item is changed by the call: the finished line is also stored in it under chatItem.
        QCOMPARE(item.value("chatItem").toString(), expected);
    }

    void timeLabelMinutes_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("minutes");
        // Hours count as 60 minutes and seconds are dropped without rounding: 1:02:03 gives 60 + 2
        // = 62.
        QTest::newRow("hours") << "1:02:03" << 62;
        QTest::newRow("minutes") << "12:34" << 12;
        QTest::newRow("empty") << "" << 0;
        // Without a colon the text is not taken for a time, so 45 gives 0 and not 45 minutes.
        QTest::newRow("no colon") << "45" << 0;
    }
    void timeLabelMinutes()
    {
        QFETCH(QString, label);
        QFETCH(int, minutes);
        QCOMPARE(LectureLogic::conversionMinute(label), minutes);
    }

    void mirroring_data()
    {
        // The real surface mirrors its picture in place: mirrored or not, it stays at x 0.
        QTest::addColumn<bool>("mirroredBefore");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("mirroredAfter");
        QTest::addColumn<double>("xAfter");
        QTest::newRow("mirror") << false << 1 << true << 0.0;
        QTest::newRow("unmirror") << true << 0 << false << 0.0;
        QTest::newRow("mirror twice stays") << true << 1 << true << 0.0;
        // The video starts at x 7. Modes 0 and 1 move it to 0, even if the mirror is already as
        // wanted; any other mode leaves both mirror and place alone.
        QTest::newRow("other mode nothing") << true << 2 << true << 7.0;
    }
    void mirroring()
    {
        QFETCH(bool, mirroredBefore);
        QFETCH(int, mode);
        QFETCH(bool, mirroredAfter);
        QFETCH(double, xAfter);
        platform::VideoSurface s;
        s.setWidth(320);
        s.setX(7);
        s.setMirrored(mirroredBefore);
        LectureLogic::reverseVideo(&s, mode);
        QCOMPARE(s.mirrored(), mirroredAfter);
        QCOMPARE(s.x(), xAfter);
        QCOMPARE(s.width(), 320.0);
        LectureLogic::reverseStudentMovie(nullptr, 1); // no surface: nothing
    }

    // The places one and two thirds of the way from the normal rectangle to the full one, in
    // every coordinate, each cut to a whole pixel toward zero.
    void videoRectangles_data()
    {
        QTest::addColumn<QRectF>("full");
        QTest::addColumn<QRectF>("normal");
        QTest::addColumn<QRectF>("third");
        QTest::addColumn<QRectF>("twoThirds");
        // y 50 - 16.67 = 33.33 and 50 - 33.33 = 16.67: the places are cut, not the steps.
        QTest::newRow("full at the top") << QRectF(100, 0, 933, 700) << QRectF(10, 50, 320, 240)
                                         << QRectF(40, 33, 524, 393) << QRectF(70, 16, 728, 546);
        // y steps from the full rectangle's y: (20 - 50) / 3 = -10.
        QTest::newRow("full lower down") << QRectF(100, 20, 933, 700) << QRectF(10, 50, 320, 240)
                                         << QRectF(40, 40, 524, 393) << QRectF(70, 30, 728, 546);
        // x 2 * 173 / 3 = 115.33 gives 115, not twice 57; y 50 + 292 / 3 = 147.33 gives 147.
        QTest::newRow("full below the normal") << QRectF(173, 196, 933, 504) << QRectF(0, 50, 440, 330)
                                               << QRectF(57, 98, 604, 388) << QRectF(115, 147, 768, 446);
    }
    void videoRectangles()
    {
        QFETCH(QRectF, full);
        QFETCH(QRectF, normal);
        // The list runs from the normal rectangle to the full one, and its ends are the given
        // rectangles unchanged. For the first row's width, 320 + 613 / 3 = 524.33 gives 524, and
        // 320 + 2 * 613 / 3 = 728.67 gives 728.
        const QList<QRectF> r = LectureLogic::createRectList(full, normal.x(), normal.y(), normal.width(), normal.height());
        QCOMPARE(r.size(), 4);
        QCOMPARE(r[0], normal);
        QTEST(r[1], "third");
        QTEST(r[2], "twoThirds");
        QCOMPARE(r[3], full);
    }

    // The container, or without one the video itself, goes to the rectangle's corner less
    // the offset (not above 0); the video takes the rectangle's size and keeps its mirror.
    void videoPlacement_data()
    {
        QTest::addColumn<bool>("withContainer");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("containerAt");
        QTest::addColumn<QPointF>("videoAt");
        // The offset is 50, so y 30 - 50 = -20 becomes 0 for the container. The mirrored video
        // inside it goes to x 0 and keeps its y of 7.
        QTest::newRow("container, mirrored, above the offset")
            << true << true << QRectF(20, 30, 640, 480) << QPointF(20, 0) << QPointF(0, 7);
        // Here 80 - 50 = 30 places the container, and the unmirrored video stays at (5, 7) within
        // it.
        QTest::newRow("container, unmirrored") << true << false << QRectF(0, 80, 320, 240) << QPointF(0, 30) << QPointF(5, 7);
        // With no container the video takes the place itself. The unused box is still compared and
        // has to remain at (0, 0).
        QTest::newRow("no container") << false << false << QRectF(20, 80, 320, 240) << QPointF(0, 0) << QPointF(20, 30);
        QTest::newRow("no container, mirrored, above the offset")
            << false << true << QRectF(173, 0, 933, 700) << QPointF(0, 0) << QPointF(173, 0);
    }
    void videoPlacement()
    {
        QFETCH(bool, withContainer);
        QFETCH(bool, mirrored);
        QFETCH(QRectF, rect);
        platform::VideoSurface video;
        video.setMirrored(mirrored);
        // A start position that occurs in no rectangle shows which coordinates the call has set
        // and which it has left.
        video.setPosition(QPointF(5, 7));
        QQuickItem box;
        LectureLogic::resizeLiveVideo(&video, rect, 50, withContainer ? &box : nullptr);
        QTEST(box.position(), "containerAt");
        QTEST(video.position(), "videoAt");
        QCOMPARE(video.size(), rect.size());
        QCOMPARE(video.mirrored(), mirrored);
    }

    // ---- response graph ----

    void responseGraphRisesAndFalls()
    {
        // One word stands in both lists, so an answer can count for yes and for no at the same
        // time. The text is a single line and needs no \r.
        m_logic->getServerTime("#responseWordList: [#good:[\"はい\",\"両方\"],#bad:[\"いいえ\",\"両方\"]]");
        Bar all, yes, no;
        m_logic->setResponseGraph("はい", &all, &yes, &no);
        // An answer raises the total by 10, and the yes or no bar as well if the word is in its
        // list.
        QCOMPARE(all.height(), 10.0);
        QCOMPARE(yes.height(), 10.0);
        QCOMPARE(no.height(), 0.0);
        m_clock->advance(500);
        // This word is in neither list, so the total alone rises, to 20. The answer after it adds
        // 10 to all three bars.
        m_logic->setResponseGraph("ふつう", &all, &yes, &no);
        m_clock->advance(500);
        m_logic->setResponseGraph("両方", &all, &yes, &no);
        QCOMPARE(all.height(), 30.0);
        QCOMPARE(yes.height(), 20.0);
        QCOMPARE(no.height(), 10.0);
        // The clock is at 2000 now, and the first answer takes back exactly what it added: 30 to
        // 20 for the total, 20 to 10 for yes. The other two follow at 2500 and 3000.
        m_clock->advance(1000); // 2 s after the first rise
        QCOMPARE(all.height(), 20.0);
        QCOMPARE(yes.height(), 10.0);
        m_clock->advance(500);
        QCOMPARE(all.height(), 10.0);
        m_clock->advance(500);
        QCOMPARE(all.height(), 0.0);
        QCOMPARE(yes.height(), 0.0);
        QCOMPARE(no.height(), 0.0);
        QCOMPARE(m_clock->pendingCount(), 0);
    }

    void graphFallStopsAtZero()
    {
        Bar all;
        // The yes and no bars may be null, as here; the total is handled without them.
        m_logic->setResponseGraph("x", &all, nullptr, nullptr);
        all.setHeight(0); // the screen reset the bar meanwhile
        // The fall would take 10 from a height of 0. It stops at 0 instead of giving the item a
        // negative height.
        m_clock->advance(2000);
        QCOMPARE(all.height(), 0.0);
    }

    void graphTimersEndWithTheLogic()
    {
        auto bar = std::make_unique<Bar>();
        m_logic->setResponseGraph("x", bar.get(), nullptr, nullptr);
        // The logic ends while a fall is pending. The bar outlives it and keeps its 10, which
        // shows that the timer no longer ran.
        m_logic.reset();
        m_clock->advance(2000);
        QCOMPARE(bar->height(), 10.0);
    }

    // ---- snapshots ----

    void snapshotStretchesEveryLayer()
    {
        // An empty list of layers gives no picture at all, rather than an empty one.
        QVERIFY(!m_logic->makeBitmapFromObject({}).has_value());
        ColorLayer background;
        background.m_color = QColor("#003300");
        QImage half(400, 300, QImage::Format_ARGB32);
        half.fill(Qt::transparent);
        // The red quarter is 200 by 150 in a layer of 400 by 300. Stretched to 800 by 600 it
        // covers 400 by 300, and the rest stays transparent.
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                half.setPixel(x, y, qRgb(255, 0, 0));
        ImageLayer ink;
        ink.m_image = half;
        // The number 42 is neither a layer nor a picture and is passed over. The order of the list
        // is the order of painting, with the background first.
        auto shot = m_logic->makeBitmapFromObject(
            {QVariant::fromValue<QObject*>(&background), QVariant::fromValue<QObject*>(&ink), QVariant(42)});
        QVERIFY(shot);
        QCOMPARE(shot->size(), QSize(800, 600));
        // The two sample points lie 10 pixels on either side of the corner at (400, 300), clear of
        // colours blended at the edge by the scaling.
        QCOMPARE(QColor(shot->pixel(390, 290)), QColor(255, 0, 0));   // inside the stretched quarter
        QCOMPARE(QColor(shot->pixel(410, 310)), QColor("#003300"));   // background elsewhere
    }

    void snapshotsWithoutCameraRollGetNumberedNames()
    {
        QImage red(100, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        // The clock stands still, so all three snapshots get the same stamp. The second and third
        // must be numbered, or they would overwrite the first.
        const QString stamp = CommonHelper::getNowStr();
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_logic->makeBitmapFromObject({QVariant(red)}));
        const QDir docs(platform::Device::documentsFolder());
        const QStringList expected{"IMG" + stamp + ".jpg", "IMG" + stamp + "_2.jpg", "IMG" + stamp + "_3.jpg"};
        for (const QString& name : expected) {
            const QImage read(docs.filePath(name));
            QVERIFY2(!read.isNull(), qPrintable(name));
            // A snapshot always has this size: the square source is stretched to it and does not
            // keep its proportions.
            QCOMPARE(read.size(), QSize(800, 600));
        }
        // One second later the stamp is a new one, and the name starts again without a number.
        m_clock->advance(1000);
        QVERIFY(m_logic->makeBitmapFromObject({QVariant(red)}));
        QVERIFY(docs.exists("IMG" + CommonHelper::getNowStr() + ".jpg"));
    }

    // ---- upload archive ----

    void pictureFitting_data()
    {
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("out");
        // The longer side is brought down to 800 and the other follows in proportion: 750 * 800 /
        // 1000 = 600.
        QTest::newRow("wide") << QSize(1000, 750) << QSize(800, 600);
        QTest::newRow("tall") << QSize(750, 1000) << QSize(600, 800);
        QTest::newRow("square") << QSize(1000, 1000) << QSize(800, 800);
        QTest::newRow("small keeps its size") << QSize(640, 480) << QSize(640, 480);
        // 333 * 800 / 1001 = 266.13 gives 266, and in the next row 100 * 800 / 900 = 88.89 gives
        // 88, not 89.
        QTest::newRow("cut toward zero") << QSize(1001, 333) << QSize(800, 266);
        QTest::newRow("only height too big") << QSize(100, 900) << QSize(88, 800);
    }
    void pictureFitting()
    {
        QFETCH(QSize, in);
        QFETCH(QSize, out);
        QCOMPARE(LectureLogic::fittedSize(in), out);
        QImage picture(in, QImage::Format_ARGB32);
        // JPEG has no transparency. The picture is laid on white before saving; otherwise
        // transparent areas could come out black.
        picture.fill(Qt::transparent);
        const QString path = m_logic->resizeSaveBitmapImage(picture, "fit.jpg");
        const QImage read(path);
        QCOMPARE(read.size(), out);
        QCOMPARE(QColor(read.pixel(0, 0)).lightness(), 255); // opaque white beneath
    }

    void archiveBoardList()
    {
        // The third name has no entry in the image map below, so it gets no block in the file. The
        // other two do, whether their entry is a picture or just a file name.
        m_info->setImageOrder({"表紙", "グラフ", "消えた"});
        m_info->setImageFileNames({"b1.png", "b2.jpg", "b3.png"});
        m_info->setImageFiles({{"表紙", QImage(2, 2, QImage::Format_RGB32)}, {"グラフ", "b2.jpg"}});
        const QString file = m_dir.filePath("files.kvf");
        // The new picture is added as the last block. Quotes and line breaks are taken out of its
        // name, since either would break the line format: what is left is (student01)図1.
        m_logic->createFileKvf(file, "(student01)\"図\r\n1", "IMG20260301100000.jpg");
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString expected =
            "<files>\r#id: \"表紙\"\r#fileName: \"b1.png\"\r#name: \"表紙\"\r</files>\r"
            "<files>\r#id: \"グラフ\"\r#fileName: \"b2.jpg\"\r#name: \"グラフ\"\r</files>\r"
            "<files>\r#id: \"(student01)図1\"\r#fileName: \"IMG20260301100000.jpg\"\r#name: \"(student01)図1\"\r</files>\r";
        // The bytes are compared, which covers the \r line ends and the Shift_JIS encoding
        // together.
        QCOMPARE(f.readAll(), platform::ShiftJis::encode(expected));

        m_info->setImageOrder({});
        // With no boards and no picture name the file is still written, but empty. This also shows
        // that the earlier content is replaced and not appended to.
        m_logic->createFileKvf(file, "x", "");
        QFile g(file);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.size(), 0);
    }

    void castArchivesGetNumberedNames()
    {
        QImage picture(1000, 750, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString stamp = CommonHelper::getNowStr();
        // Both archives are made within the same second of the standing clock, so the second has
        // to take a numbered name.
        const QString first = m_logic->createCastZip("(student01)a", picture);
        const QString second = m_logic->createCastZip("(student01)b", picture);
        QCOMPARE(QFileInfo(first).fileName(), stamp + ".zip");
        QCOMPARE(QFileInfo(second).fileName(), stamp + "_2.zip");
        const QDir app(QFileInfo(first).absolutePath());
        // The board list and the picture are working files. They are removed once they are packed,
        // and the archive remains.
        QVERIFY(!app.exists("files.kvf"));
        QVERIFY(!app.exists("IMG" + stamp + ".jpg"));
        QVERIFY(QFile::exists(first));

        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(second).constData(), ZIP_RDONLY, &error);
        QVERIFY(z);
        // The archive holds two entries, the board list first and the picture second.
        QCOMPARE(zip_get_num_entries(z, 0), zip_int64_t(2));
        QCOMPARE(QString::fromUtf8(zip_get_name(z, 0, 0)), QString("files.kvf"));
        // The picture carries the number of its archive, although the plain picture name was free
        // again by then.
        QCOMPARE(QString::fromUtf8(zip_get_name(z, 1, 0)), "IMG" + stamp + "_2.jpg");
        zip_stat_t st;
        zip_stat_index(z, 0, 0, &st);
        // The buffer is sized by the unpacked length from the entry's data and filled completely
        // by the read, so it needs no initial content.
        QByteArray kvf(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(z, 0, 0);
        zip_fread(f, kvf.data(), st.size);
        zip_fclose(f);
        zip_close(z);
        // The list inside the archive has to name the picture as it is packed next to it, number
        // included.
        QVERIFY(platform::ShiftJis::decode(kvf).contains("#fileName: \"IMG" + stamp + "_2.jpg\""));
    }

    // ---- layout state ----

    void layoutStateStore()
    {
        // This relies on no earlier test saving under the same key, because the stores folder is
        // kept between tests.
        QVERIFY(!m_logic->loadLocalSharedObjectData("state").isValid());
        // If a type is passed, a missing entry comes back as an empty value of that type instead
        // of an invalid one.
        QCOMPARE(m_logic->loadLocalSharedObjectData("state", QMetaType::fromType<QString>()), QVariant(QString()));
        m_logic->saveLocalSharedObjectData("state", "state4_3");
        // The value is read by a new logic with a new lesson info, so it must come from the store
        // and not from memory of the old screen.
        makeLogic(); // another lesson screen
        QCOMPARE(m_logic->loadLocalSharedObjectData("state").toString(), QString("state4_3"));
    }
};

QTEST_MAIN(tst_LectureLogic)
#include "tst_LectureLogic.moc"
