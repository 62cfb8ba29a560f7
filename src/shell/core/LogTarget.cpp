/*
 * Appends one Shift-JIS line per call to a text file named after the day, while the static flag is
 * on. Log() takes the server clock once and passes that time to both fileName() and line(), so the
 * file's day and the line's stamp agree even around midnight. The file is opened and closed within
 * the call, so no handle is kept between entries.
 */
#include "shell/core/LogTarget.h"

#include "shell/device/DirectoryHelper.h"
#include "shell/net/ReadKVFFile.h"

#include "platform/text/ShiftJis.h"

#include <QDir>
#include <QFile>

namespace {
#ifdef Q_OS_WIN
const QString kLineEnd = QStringLiteral("\r\n");
#else
const QString kLineEnd = QStringLiteral("\n");
#endif
} // namespace

LogTarget& LogTarget::getInstance()
{
    static LogTarget instance;
    return instance;
}

QString LogTarget::fileName(const QDateTime& at)
{
    return QStringLiteral("SorvantiLog") + at.toLocalTime().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
}

QString LogTarget::line(const QDateTime& at, const QString& className, const QString& operation, const QString& message)
{
    QString text = QLatin1Char('[') + at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(']')
                   + className + QLatin1Char(':') + operation + QLatin1Char(':') + message + QLatin1Char('\n');
    // Also converts line feeds inside the message, not only the one that ends the entry.
    text.replace(QLatin1Char('\n'), kLineEnd);
    return text;
}

void LogTarget::Log(const QString& className, const QString& operation, const QString& message)
{
    if (!s_logging)
        return;
    const QDateTime now = ReadKVFFile::ServerDate();
    QFile file(QDir(DirectoryHelper::documentsDirectory()).filePath(fileName(now)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(platform::ShiftJis::encode(line(now, className, operation, message)));
    file.close();
}
