/*
 * Checks how requests for the camera, microphone and camera roll permissions are asked, queued and
 * answered, and how a picture waits for the camera roll. FakePlatform is installed as the backend
 * behind PrivateRightHelper: it keeps the callback of an open request until the test plays the
 * user with answer(). It accepts one request at a time, so the helper has to hold back further
 * ones and send them after an answer. Backend and helper state are shared by the whole process, so
 * they are set up and taken down around each data row.
 */
#include "shell/device/PrivateRightHelper.h"

#include "platform/device/CameraRoll.h"
#include "platform/device/Permissions.h"
#include "platform/time/Guard.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using platform::PermissionKind;
using platform::PermissionStatus;

// A platform that asks the user: one request open at a time, answered by the test.
class FakePlatform : public platform::PermissionBackend
{
public:
    // status_ and supported_ are independent: setting one does not change the other, so a test for
    // a missing device has to set both.
    std::map<PermissionKind, PermissionStatus> status_;
    std::map<PermissionKind, bool> supported_;
    struct Open {
        PermissionKind kind;
        std::function<void(PermissionStatus)> answer;
    };
    // Filled while a request waits for the user, empty otherwise.
    std::optional<Open> open;
    // Holds the accepted requests in order; a refused one is counted in refused and not listed
    // here.
    QList<PermissionKind> asked;
    int refused = 0;

    FakePlatform()
    {
        // at() in the two getters throws for a kind that was not entered here, so a new
        // PermissionKind has to be added to this list. Undecided as the start value makes the
        // helper ask.
        for (auto k : {PermissionKind::Camera, PermissionKind::Microphone, PermissionKind::CameraRoll}) {
            status_[k] = PermissionStatus::Undecided;
            supported_[k] = true;
        }
    }
    bool isSupported(PermissionKind k) const override { return supported_.at(k); }
    PermissionStatus status(PermissionKind k) const override { return status_.at(k); }
    bool request(PermissionKind k, std::function<void(PermissionStatus)> answer) override
    {
        // The callback of a refused request is dropped and will not be called, so a caller must
        // look at the returned value.
        if (open) {
            ++refused;
            return false;
        }
        asked << k;
        open = Open{k, std::move(answer)};
        return true;
    }
    // The user answers; a decided answer becomes the status, as on a device.
    void answer(PermissionStatus s)
    {
        QVERIFY(open);
        // The request is taken out before the callback runs, because the helper may send the next
        // waiting request from inside it. If open were still filled, that request would be
        // refused.
        Open o = std::move(*open);
        open.reset();
        // An undecided answer leaves the status as it was, so the permission can be asked for
        // again.
        if (s != PermissionStatus::Undecided)
            status_[o.kind] = s;
        // An exception from a callback stops here and goes to the uncaught handler instead of
        // running on into the test.
        platform::guarded([&] { o.answer(s); });
    }
};

using Getter = void (*)(PrivateRightHelper::Callback);
// Lets the function pointer type serve as a column of test data.
Q_DECLARE_METATYPE(Getter)

class tst_Permission : public QObject
{
    Q_OBJECT

    FakePlatform* m_fake = nullptr;

private slots:
    void init()
    {
        m_fake = new FakePlatform;
        platform::Permissions::install(m_fake);
        PrivateRightHelper::reset();
    }
    void cleanup()
    {
        // The backend is taken out before it is deleted, so Permissions does not keep a pointer to
        // a dead object.
        platform::Permissions::install(nullptr);
        delete m_fake;
        PrivateRightHelper::reset();
    }

    // Rows shared by tests that treat the three permissions alike. Qt Test does not run a slot
    // ending in _data as a test. The kind travels as int and is cast back by the reader.
    void roads_data()
    {
        QTest::addColumn<Getter>("get");
        QTest::addColumn<int>("kind");
        QTest::newRow("camera") << Getter(&PrivateRightHelper::getFrontCamera) << int(PermissionKind::Camera);
        QTest::newRow("microphone") << Getter(&PrivateRightHelper::getMicrophone) << int(PermissionKind::Microphone);
        QTest::newRow("camera roll") << Getter(&PrivateRightHelper::getCameraRoll) << int(PermissionKind::CameraRoll);
    }

    void grantedBeforehandCallsDuringTheCall_data() { roads_data(); }
    void grantedBeforehandCallsDuringTheCall()
    {
        QFETCH(Getter, get);
        QFETCH(int, kind);
        // Granted before the call, so the callback must run before get returns and the user is not
        // asked.
        m_fake->status_[PermissionKind(kind)] = PermissionStatus::Granted;
        int calls = 0;
        get([&] { ++calls; });
        QCOMPARE(calls, 1);
        QVERIFY(m_fake->asked.isEmpty());
    }

    // A denial calls the callback too: it reports that the user has decided, not that the
    // permission is there, so callers have to read the status themselves. An undecided answer
    // calls nothing.
    void answersReachTheCallback_data()
    {
        QTest::addColumn<Getter>("get");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("calls");
        const Getter getters[] = {&PrivateRightHelper::getFrontCamera, &PrivateRightHelper::getMicrophone,
                                  &PrivateRightHelper::getCameraRoll};
        // Paired with getters by index, so both arrays must keep the same order.
        const char* names[] = {"camera", "microphone", "camera roll"};
        for (int i = 0; i < 3; ++i) {
            QTest::addRow("%s granted", names[i]) << getters[i] << int(PermissionStatus::Granted) << 1;
            QTest::addRow("%s denied", names[i]) << getters[i] << int(PermissionStatus::Denied) << 1;
            QTest::addRow("%s undecided", names[i]) << getters[i] << int(PermissionStatus::Undecided) << 0;
        }
    }
    void answersReachTheCallback()
    {
        QFETCH(Getter, get);
        QFETCH(int, answer);
        QFETCH(int, calls);
        int got = 0;
        get([&] { ++got; });
        // Nothing may be called before the user answers, though the request has already gone out.
        QCOMPARE(got, 0);
        QCOMPARE(m_fake->asked.size(), 1);
        m_fake->answer(PermissionStatus(answer));
        QCOMPARE(got, calls);
    }

    void deviceWithoutCameraOrMicrophoneAnswersAtOnce()
    {
        m_fake->supported_[PermissionKind::Camera] = false;
        m_fake->supported_[PermissionKind::Microphone] = false;
        m_fake->status_[PermissionKind::Camera] = PermissionStatus::Unsupported;
        m_fake->status_[PermissionKind::Microphone] = PermissionStatus::Unsupported;
        int calls = 0;
        PrivateRightHelper::getFrontCamera([&] { ++calls; });
        PrivateRightHelper::getMicrophone([&] { ++calls; });
        QCOMPARE(calls, 2);
        QVERIFY(m_fake->asked.isEmpty());
        // Decided, so a caller that asks again while undecided stops asking.
        QCOMPARE(PrivateRightHelper::cameraStatus(), PermissionStatus::Unsupported);
        QCOMPARE(PrivateRightHelper::microphoneStatus(), PermissionStatus::Unsupported);
    }

    void requestMadeWhileAnotherIsOpenIsAnsweredAfterIt()
    {
        QStringList order;
        PrivateRightHelper::getFrontCamera([&] { order << "camera"; });
        PrivateRightHelper::getMicrophone([&] { order << "microphone"; });
        // The microphone request is held by the helper and has not reached the platform yet.
        QCOMPARE(m_fake->asked, QList<PermissionKind>{PermissionKind::Camera});
        m_fake->answer(PermissionStatus::Granted);
        QCOMPARE(order, QStringList{"camera"});
        // The waiting microphone request is asked now.
        QCOMPARE(m_fake->asked, QList<PermissionKind>({PermissionKind::Camera, PermissionKind::Microphone}));
        m_fake->answer(PermissionStatus::Denied);
        QCOMPARE(order, QStringList({"camera", "microphone"}));
        // The fake would have refused a second request while the first was open; 0 shows that the
        // helper waited instead of trying.
        QCOMPARE(m_fake->refused, 0);
    }

    // The status is read again when a waiting request gets its turn, so a permission granted in
    // the meantime is answered without a second question.
    void waitingRequestAlreadyGrantedIsAnsweredWithoutAsking()
    {
        int mic = 0;
        PrivateRightHelper::getFrontCamera([] {});
        PrivateRightHelper::getMicrophone([&] { ++mic; });
        m_fake->status_[PermissionKind::Microphone] = PermissionStatus::Granted; // granted elsewhere
        m_fake->answer(PermissionStatus::Granted);
        QCOMPARE(mic, 1);
        QCOMPARE(m_fake->asked.size(), 1);
    }

    // There is one waiting place for each kind: the second callback replaces the first, which is
    // then not called at all. Callers must not count on getting an answer if somebody else asks
    // later.
    void laterCallerOfTheSameKindGetsTheAnswerOnce()
    {
        int first = 0, second = 0;
        PrivateRightHelper::getFrontCamera([&] { ++first; });
        PrivateRightHelper::getFrontCamera([&] { ++second; });
        m_fake->answer(PermissionStatus::Granted);
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
        QVERIFY(!m_fake->open);
        QCOMPARE(m_fake->asked.size(), 1);
    }

    void failingCallbackDoesNotStrandWaitingRequests()
    {
        int errors = 0;
        platform::setUncaughtHandler([&](std::exception_ptr) { ++errors; });
        int mic = 0;
        PrivateRightHelper::getFrontCamera([] { throw std::runtime_error("camera callback"); });
        PrivateRightHelper::getMicrophone([&] { ++mic; });
        // The camera callback throws during this answer, yet the microphone request must still go
        // out. That makes one error and two requests asked.
        m_fake->answer(PermissionStatus::Granted);
        QCOMPARE(errors, 1);
        QCOMPARE(m_fake->asked.size(), 2);
        m_fake->answer(PermissionStatus::Granted);
        QCOMPARE(mic, 1);
        // The handler refers to the local errors, so it is taken out before that variable goes
        // away.
        platform::setUncaughtHandler({});
    }

    void pictureWaitsForTheCameraRollPermission_data()
    {
        QTest::addColumn<bool>("grantedBefore");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("added");
        // -1 stands for no answer from the user, here because none is needed and in the last row
        // because none has come yet.
        QTest::newRow("granted before: added at once") << true << -1 << 1;
        QTest::newRow("granted on request") << false << int(PermissionStatus::Granted) << 1;
        QTest::newRow("denied: dropped") << false << int(PermissionStatus::Denied) << 0;
        QTest::newRow("no answer yet: waits") << false << -1 << 0;
    }
    void pictureWaitsForTheCameraRollPermission()
    {
        QFETCH(bool, grantedBefore);
        QFETCH(int, answer);
        QFETCH(int, added);
        QTemporaryDir dir;
        platform::CameraRoll::setFolder(dir.path());
        if (grantedBefore)
            m_fake->status_[PermissionKind::CameraRoll] = PermissionStatus::Granted;
        platform::CameraRoll roll;
        QSignalSpy spy(&roll, &platform::CameraRoll::added);
        QImage picture(3, 3, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The given roll comes back during the call, also when the picture has to wait or is
        // dropped later, so the returned value does not tell whether it was added.
        QCOMPARE(PrivateRightHelper::addBitmapData(&roll, picture), &roll);
        if (answer >= 0)
            m_fake->answer(PermissionStatus(answer));
        // The signal and the file must agree: one of each after a grant, none after a denial or
        // while waiting.
        QCOMPARE(spy.size(), added);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), added);
        platform::CameraRoll::setFolder({});
    }

    void laterPictureReplacesTheWaitingOne()
    {
        QTemporaryDir dir;
        platform::CameraRoll::setFolder(dir.path());
        platform::CameraRoll first, second;
        QSignalSpy firstAdded(&first, &platform::CameraRoll::added);
        QSignalSpy secondAdded(&second, &platform::CameraRoll::added);
        // Different sizes and colours, so the stored file shows which picture was written.
        QImage small(2, 2, QImage::Format_RGB32), big(5, 4, QImage::Format_RGB32);
        small.fill(Qt::red);
        big.fill(Qt::green);
        PrivateRightHelper::addBitmapData(&first, small);
        PrivateRightHelper::addBitmapData(&second, big);
        m_fake->answer(PermissionStatus::Granted);
        QCOMPARE(firstAdded.size(), 0);
        QCOMPARE(secondAdded.size(), 1);
        // The signal carries the path of the written file. Loading it gives 5 by 4, the second
        // picture, so the first was dropped and not merely delayed.
        QCOMPARE(QImage(secondAdded.at(0).at(0).toString()).size(), QSize(5, 4));
        QVERIFY(!m_fake->open); // the second call did not leave a request behind
        platform::CameraRoll::setFolder({});
    }

    // The callback and the picture wait in separate places although both need the same permission,
    // so one does not replace the other as two callbacks would.
    void cameraRollCallbackAndPictureAreAnsweredSeparately()
    {
        QTemporaryDir dir;
        platform::CameraRoll::setFolder(dir.path());
        int callbacks = 0;
        platform::CameraRoll roll;
        QSignalSpy added(&roll, &platform::CameraRoll::added);
        PrivateRightHelper::getCameraRoll([&] { ++callbacks; });
        PrivateRightHelper::addBitmapData(&roll, QImage(2, 2, QImage::Format_RGB32));
        m_fake->answer(PermissionStatus::Granted);
        QCOMPARE(callbacks, 1);
        // Granted by the first answer: the waiting picture is added without asking again.
        QCOMPARE(added.size(), 1);
        QCOMPARE(m_fake->asked.size(), 1);
        platform::CameraRoll::setFolder({});
    }

    // The function stays set after it has run: the two calls around inactive() both give "first",
    // and inactive() itself runs nothing. Setting another function replaces the old one.
    void activationHook()
    {
        QStringList runs;
        PrivateRightHelper::active(); // nothing set: nothing happens
        PrivateRightHelper::setActiveFunction([&] { runs << "first"; });
        PrivateRightHelper::active();
        PrivateRightHelper::inactive();
        PrivateRightHelper::active();
        PrivateRightHelper::setActiveFunction([&] { runs << "second"; });
        PrivateRightHelper::active();
        QCOMPARE(runs, QStringList({"first", "first", "second"}));
    }

    void desktopGrantsPresentDevices()
    {
        // Without the fake, the platform's own rules answer.
        platform::Permissions::install(nullptr);
        int calls = 0;
        PrivateRightHelper::getFrontCamera([&] { ++calls; });
        PrivateRightHelper::getMicrophone([&] { ++calls; });
        PrivateRightHelper::getCameraRoll([&] { ++calls; });
        // Present devices are granted, absent ones unsupported: all answer during the call.
        QCOMPARE(calls, 3);
        // Granted and unsupported both count as decided, so the test passes on machines with and
        // without these devices.
        QVERIFY(PrivateRightHelper::cameraStatus() != PermissionStatus::Undecided);
        QVERIFY(PrivateRightHelper::microphoneStatus() != PermissionStatus::Undecided);
        QCOMPARE(PrivateRightHelper::cameraRollStatus(), PermissionStatus::Granted);
        platform::Permissions::install(m_fake);
    }
};

QTEST_MAIN(tst_Permission)
#include "tst_Permission.moc"
