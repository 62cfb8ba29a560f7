#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Text lookup in the resource bundle "resource" (the key itself when the bundle has no
// entry) and the locale folder of image paths below "assets/". Static; views call LS and LI
// through the singleton `Localize`.
class LocalizeHelper : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Localize)
    QML_SINGLETON

public:
    explicit LocalizeHelper(QObject* parent = nullptr);

    static const QString DEFAULT_LOCALE; // "ja_JP" for the whole run

    // The bundle's entry for key, else key; a null key gives null.
    static QString localString(const QString& key);
    // "assets/x.png" becomes "assets/ja_JP/x.png"; any other path is returned unchanged.
    static QString localImage(const QString& path);

    Q_INVOKABLE static QString LS(const QString& key) { return localString(key); }
    Q_INVOKABLE static QString LI(const QString& path) { return localImage(path); }

    static QString locale();

    // The bundle "resource". This build ships it empty, so every text is shown as written.
    static QHash<QString, QString> bundle();
    static void setBundle(const QHash<QString, QString>& entries);
};
