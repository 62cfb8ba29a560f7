// The command channel on the real RTMP transport against a scripted peer: what a media
// server may do that the sample service does not (stay silent, send arrays back as ECMA
// arrays).

#include "engine/CommandHelper.h"

#include "integration/rtmp/FakeRtmpPeer.h"
#include "platform/time/ManualClock.h"

#include <QtTest>

#include <memory>

using namespace platform::rtmp;

namespace {

const QString kLesson = QStringLiteral("lesson1");

std::unique_ptr<CommandHelper> channelTo(const FakeRtmpPeer& peer, QStringList* events = nullptr)
{
    ICommandChannel::Params params;
    params.serverUrl = peer.url(QStringLiteral("sorvanti"));
    params.sharedObjectName = kLesson;
    params.ownSlot = QStringLiteral("@Canvas_u9");
    params.receive = [events](const QString& text, ICommandChannel::SlotKind) {
        if (events)
            *events << text;
    };
    params.afterInit = [events] {
        if (events)
            *events << QStringLiteral("I");
    };
    return std::make_unique<CommandHelper>(params);
}

int useCount(const FakeRtmpPeer& peer)
{
    int n = 0;
    for (const SharedObjectMessage& m : peer.sharedObjectMessages()) {
        for (const SoEvent& e : m.events)
            n += e.type == SoEventType::Use ? 1 : 0;
    }
    return n;
}

// An AMF0 ECMA array keyed "0", "1", ... holding texts.
QByteArray ecmaArray(const QStringList& items)
{
    ByteWriter out;
    out.u8(amf0::EcmaArray);
    out.u32(quint32(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        amf0::writeUtf8(out, QString::number(i));
        amf0::encode(out, items[i]);
    }
    out.u16(0);
    out.u8(amf0::ObjectEnd);
    return out.take();
}

} // namespace

class tst_CommandChannelPeer : public QObject
{
    Q_OBJECT

private slots:
    void unansweredConnectIsTriedAgain();
    void studentsSentBackAsAnEcmaArray();
};

void tst_CommandChannelPeer::unansweredConnectIsTriedAgain()
{
    platform::ManualClock clock;
    FakeRtmpPeer peer;
    peer.answerConnect = false;
    peer.takeNewClients = true;
    const auto channel = channelTo(peer);
    QTRY_COMPARE_WITH_TIMEOUT(peer.commandNames().count("connect"), 1, 5000);

    // The whole connect has 30 s; then the channel waits its retry delay and goes again.
    clock.advance(30'000);
    QTRY_COMPARE_WITH_TIMEOUT(clock.nextDeadline(), clock.nowMs() + CommandHelper::ConnectionRetryMs, 5000);
    QVERIFY(!channel->isSending());
    QCOMPARE(peer.commandNames().count("connect"), 1);

    peer.answerConnect = true;
    clock.advance(CommandHelper::ConnectionRetryMs);
    QTRY_COMPARE_WITH_TIMEOUT(peer.connections, 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(peer.commandNames().count("connect"), 2, 5000);
    // The answered connect goes on to the lesson's shared object.
    QTRY_COMPARE_WITH_TIMEOUT(useCount(peer), 1, 5000);
    QVERIFY(channel->isSending());
}

void tst_CommandChannelPeer::studentsSentBackAsAnEcmaArray()
{
    FakeRtmpPeer peer;
    QStringList events;
    const auto channel = channelTo(peer, &events);
    QTRY_COMPARE_WITH_TIMEOUT(useCount(peer), 1, 5000);

    // The object's view as such a server sends it: "STUDENTS" as an ECMA array.
    SharedObjectMessage view;
    view.name = kLesson;
    view.version = 3;
    SoEvent canvas = SoEvent::of(SoEventType::Change);
    canvas.properties = {{QStringLiteral("@Canvas_u3"), QStringLiteral("x")}};
    view.events = {SoEvent::of(SoEventType::UseSuccess), canvas};
    QByteArray body = view.encode(ObjectEncoding::Amf3);
    ByteWriter students;
    amf0::writeUtf8(students, QStringLiteral("STUDENTS"));
    students.bytes(ecmaArray({QStringLiteral("u1"), QStringLiteral("u2")}));
    const QByteArray studentsEvent = students.take();
    body.append(char(SoEventType::Change));
    body.append(FakeRtmpPeer::be32(quint32(studentsEvent.size())));
    body.append(studentsEvent);
    Message m;
    m.csid = 3;
    m.type = MessageType::SharedObjectAmf3;
    m.payload = body;
    peer.send(m);
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("I"), 5000);

    QCOMPARE(channel->getStudentsWithoutUpdate(), (QStringList{"u1", "u2"}));
    // The merge keeps the server's students and writes the list back as a plain array.
    QCOMPARE(channel->getStudents(), (QStringList{"u1", "u2", "u3"}));
    QTRY_VERIFY_WITH_TIMEOUT(peer.sharedObjectMessages().size() >= 2, 5000);
    const SharedObjectMessage written = peer.sharedObjectMessages().last();
    QCOMPARE(written.events.size(), 1);
    QCOMPARE(written.events.first().type, SoEventType::RequestChange);
    const SoProperty list = written.events.first().properties.value(0);
    QCOMPARE(list.name, QStringLiteral("STUDENTS"));
    QCOMPARE(list.value.typeId(), int(QMetaType::QVariantList));
    QCOMPARE(list.value.toStringList(), (QStringList{"u1", "u2", "u3"}));
}

QTEST_GUILESS_MAIN(tst_CommandChannelPeer)
#include "tst_CommandChannelPeer.moc"
