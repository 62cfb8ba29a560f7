#pragma once

#include "shell/views/CommonSubViewController.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AlertHelper;
class LectureLogic;
class LessonViewInfo;

// Controller of the image upload pop-up: the picture chosen through the file browser becomes
// the preview; the typed name is checked; the upload asks the lecturer-given service for an
// address and a connect key, has the lesson logic pack the picture into the upload archive
// and posts it. A successful upload, or a cancel, ends the image participation through
// uploadComplete. The lesson screen declares the view once and shows the same one at every
// image participation, so preview and name outlive a closing.
class UploadViewController : public CommonSubViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    // The preview as the view's image shows it.
    Q_PROPERTY(QUrl previewSource READ previewSource NOTIFY previewChanged)

public:
    using StartFunction = std::function<void()>;
    // (student id, mode, type, file name)
    using CompleteFunction = std::function<void(const QString&, int, int, const QString&)>;
    // Chooses a file in place of the system's file browser: the path, or "" when closed
    // without a choice (tests).
    using FileChooser = std::function<QString()>;

    explicit UploadViewController(QObject* parent = nullptr);
    ~UploadViewController() override;

    QQuickItem* targetView() const override { return view(); }

    LessonViewInfo* lessonInfo = nullptr;
    LectureLogic* logic = nullptr;
    QString url;
    void setUploadStart(StartFunction fn) { m_uploadStart = std::move(fn); }
    void setUploadComplete(CompleteFunction fn) { m_uploadComplete = std::move(fn); }

    Q_INVOKABLE void btnUpImages_clickHandler();
    Q_INVOKABLE void btnUpUpload_clickHandler();
    Q_INVOKABLE void btnUpCancel_clickHandler();
    // The file browser's choice (a local file URL).
    Q_INVOKABLE void fileSelected(const QUrl& file);

    void activeFileDialog();
    void getCastUri();
    void cbCastUri(const QString& reply);
    // Reads a picture file into the preview; a file that cannot be read or decoded shows
    // the read alert and leaves no preview.
    void loadPicture(const QString& path);
    // The picture of a file, or a null image when it is no picture, cannot be read or is
    // too large to decode.
    static QImage readPicture(const QString& path);

    // The message lines of the input checks ("" when the input passes).
    static QString checkInput(const QString& trimmedName, bool hasPreview, const QStringList& imageOrder,
                              const QString& loginId);
    // The upload address and connect key of the service's reply; none when either is missing
    // or empty.
    static std::optional<std::pair<QString, QString>> parseCastUri(const QString& reply);
    // "(" + login id + ")" + the name, cleaned for the board list and the commands.
    static QString uploadFileName(const QString& loginId, const QString& name);

    static void setFileChooser(FileChooser chooser);

    QImage preview() const { return m_preview; }
    bool pending() const { return m_pending; }
    QUrl previewSource() const { return m_previewSource; }
    // The last alert shown over the pop-up.
    AlertHelper* alert() const { return m_alert.get(); }

signals:
    void pendingChanged();
    void previewChanged();

private:
    void setPending(bool on);
    void showAlert(const QString& message);
    void uploadDone(const QString& fileName);
    void uploadFailed();
    QString ownId() const;

    StartFunction m_uploadStart;
    CompleteFunction m_uploadComplete;
    QImage m_preview;
    QUrl m_previewSource;
    bool m_pending = false;
    std::unique_ptr<AlertHelper> m_alert;
};
