// Every view the app can show, compiled with the real imports in an engine set up as the
// app's: each of its own QML files, each module they import and every QML file those modules
// bring in (their own views and the modules those import, through to the end), so that a
// module missing from the machine fails here rather than when a student first opens the
// screen that needs it. The QML linter reads type descriptions and cannot see that.

#include "engine/EngineTypes.h"
#include "platform/media/MediaTypes.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Modules that a module loads itself at run time, named in no import line: the dialogs
// fall back to their own Qt Quick implementation where the platform has no native one.
const QHash<QString, QStringList>& loadedAtRunTime()
{
    static const QHash<QString, QStringList> table{{"QtQuick.Dialogs", {"QtQuick.Dialogs.quickimpl"}}};
    return table;
}

QString textOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The modules a QML file imports by name (not its directory imports).
QStringList importsOf(const QString& source)
{
    static const QRegularExpression line(QStringLiteral("^\\s*import\\s+([A-Za-z_][\\w.]*)"),
                                         QRegularExpression::MultilineOption);
    QStringList out;
    for (auto it = line.globalMatch(source); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

QStringList appViews()
{
    QStringList out;
    QDirIterator it(QStringLiteral(":/qt/qml/Sorvanti"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

struct Warnings
{
    static inline QStringList seen;
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            seen << message;
    }
};

} // namespace

class tst_ViewImports : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;

    // The directory holding a module's qmldir: its preferred resource folder, else the
    // first import path that has it.
    QString moduleDir(const QString& uri) const
    {
        const QString rel = QString(uri).replace(u'.', u'/');
        for (const QString& base : m_engine->importPathList()) {
            const QString dir = base + u'/' + rel;
            if (QFileInfo::exists(dir + QStringLiteral("/qmldir"))) {
                static const QRegularExpression prefer(QStringLiteral("^prefer\\s+(\\S+)"), QRegularExpression::MultilineOption);
                const auto m = prefer.match(textOf(dir + QStringLiteral("/qmldir")));
                if (m.hasMatch() && QFileInfo::exists(m.captured(1) + QStringLiteral("qmldir")))
                    return m.captured(1).chopped(1);
                return dir;
            }
        }
        return {};
    }

    // Compiles url; "" when it is ready without a warning, else what went wrong.
    QString compile(const QUrl& url)
    {
        Warnings::seen.clear();
        const auto previous = qInstallMessageHandler(Warnings::handler);
        QQmlComponent component(m_engine.get(), url, QQmlComponent::PreferSynchronous);
        qInstallMessageHandler(previous);
        QStringList faults = Warnings::seen;
        if (component.isError())
            faults << component.errorString();
        else if (!component.isReady())
            faults << QStringLiteral("not ready");
        return faults.join(u'\n');
    }
    QString compileImport(const QString& uri)
    {
        QQmlComponent component(m_engine.get());
        Warnings::seen.clear();
        const auto previous = qInstallMessageHandler(Warnings::handler);
        component.setData(("import " + uri + "\nimport QtQml\nQtObject {}\n").toUtf8(), QUrl(QStringLiteral("qrc:/import-check.qml")));
        qInstallMessageHandler(previous);
        QStringList faults = Warnings::seen;
        if (!component.isReady())
            faults << component.errorString();
        return faults.join(u'\n');
    }

private slots:
    void initTestCase()
    {
        registerEngineTypes();
        platform::registerMediaTypes();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral(":/qt/qml"));
        QVERIFY(appViews().size() > 20);
    }
    void cleanupTestCase() { m_engine.reset(); }

    void everyViewCompiles_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& path : appViews())
            QTest::newRow(qPrintable(path.mid(int(qstrlen(":/qt/qml/"))))) << path;
    }
    void everyViewCompiles()
    {
        QFETCH(QString, path);
        const QString faults = compile(QUrl(QStringLiteral("qrc") + path));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // From the app's imports through every module's own files and their imports.
    void everyModuleResolves()
    {
        QStringList pending;
        for (const QString& view : appViews())
            pending += importsOf(textOf(view));
        QSet<QString> done;
        QStringList faults;
        while (!pending.isEmpty()) {
            const QString uri = pending.takeFirst();
            if (done.contains(uri))
                continue;
            done.insert(uri);
            pending += loadedAtRunTime().value(uri);
            if (const QString f = compileImport(uri); !f.isEmpty()) {
                faults << uri + QStringLiteral(": ") + f;
                continue;
            }
            const QString dir = moduleDir(uri);
            if (dir.isEmpty())
                continue; // a module compiled into the binary, without a qmldir file
            // Its own QML files, and the modules its qmldir imports by itself.
            const QString qmldir = textOf(dir + QStringLiteral("/qmldir"));
            static const QRegularExpression entry(QStringLiteral("^\\w+\\s+[\\d.]+\\s+(\\S+\\.qml)\\s*$"),
                                                  QRegularExpression::MultilineOption);
            for (auto it = entry.globalMatch(qmldir); it.hasNext();) {
                const QString name = it.next().captured(1);
                // A "+Style/" variant stands in for its file under that style only, and
                // resolves its siblings from there; the app runs the default style.
                if (name.contains(QStringLiteral("/+")) || name.startsWith(u'+'))
                    continue;
                const QString file = dir + u'/' + name;
                const QUrl url = file.startsWith(u':') ? QUrl(QStringLiteral("qrc") + file) : QUrl::fromLocalFile(file);
                if (const QString f = compile(url); !f.isEmpty())
                    faults << url.toString() + QStringLiteral(": ") + f;
                pending += importsOf(textOf(file));
            }
            static const QRegularExpression imported(QStringLiteral("^(?:default\\s+)?import\\s+(\\S+)"),
                                                     QRegularExpression::MultilineOption);
            for (auto it = imported.globalMatch(qmldir); it.hasNext();)
                pending << it.next().captured(1);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // The dialog's own implementation was among them.
        QVERIFY(done.contains(QStringLiteral("Qt.labs.folderlistmodel")));
    }
};

QTEST_MAIN(tst_ViewImports)
#include "tst_ViewImports.moc"
