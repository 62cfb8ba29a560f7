#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the system browser: takes the pages the screens open, such as the
// questionnaire page that the lesson end opens.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};
