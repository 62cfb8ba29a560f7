#include "shell/core/LaunchOptions.h"

#include <QCommandLineParser>

namespace {

QList<QCommandLineOption> options()
{
    auto withValue = [](const char* name, const char* valueName) {
        return QCommandLineOption(QString::fromLatin1(name), QString(), QString::fromLatin1(valueName));
    };
    return {
        withValue("settings", "file"),
        withValue("service-root", "url"),
        withValue("identification-url", "url"),
        withValue("usage-log-url", "url"),
        withValue("no-login-user", "id"),
        withValue("no-login-password", "password"),
        withValue("visitor-user", "id"),
        withValue("visitor-password", "password"),
        withValue("start-url-key", "key"),
        withValue("screenshot", "file"),
        withValue("screenshot-after", "ms"),
        withValue("lesson-state", "state"),
        withValue("show-alert", "text"),
        withValue("quick-backend", "name"),
        QCommandLineOption(QStringLiteral("show-about")),
        QCommandLineOption(QStringLiteral("startup-report")),
    };
}

} // namespace

LaunchOptions::LaunchOptions(const QStringList& args)
    : m_parser(std::make_unique<QCommandLineParser>())
{
    m_parser->addOptions(options());
    // Unknown options are no error here: parse() still takes every known one.
    m_parser->parse(QStringList{QStringLiteral("sorvanti")} + args);
}

LaunchOptions::~LaunchOptions() = default;

bool LaunchOptions::isSet(const QString& name) const { return m_parser->isSet(name); }

QString LaunchOptions::value(const QString& name) const { return m_parser->value(name); }

QStringList LaunchOptions::values(const QString& name) const { return m_parser->values(name); }

QStringList LaunchOptions::invokeArguments() const { return m_parser->positionalArguments(); }

bool LaunchOptions::wantsScreenshot(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return LaunchOptions(args).isSet(QStringLiteral("screenshot"));
}
