#include "screens/upload/UploadViewController.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "platform/ui/Controls.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/net/NetworkHelper.h"
#include "shell/text/MessageResource.h"
#include "shell/text/RegHelper.h"
#include "shell/text/StringHelper.h"
#include "shell/views/AlertHelper.h"
#include "shell/views/ViewHelper.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

namespace {

UploadViewController::FileChooser& fileChooser()
{
    static UploadViewController::FileChooser chooser;
    return chooser;
}

bool isWebUrl(const QString& url)
{
    const QUrl u(url);
    return u.isValid() && (u.scheme() == u"http" || u.scheme() == u"https") && !u.host().isEmpty();
}

} // namespace

UploadViewController::UploadViewController(QObject* parent)
    : CommonSubViewController(parent)
{
}

UploadViewController::~UploadViewController()
{
    // The alert goes with the pop-up that showed it.
    if (m_alert)
        m_alert->remove();
}

void UploadViewController::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

QString UploadViewController::ownId() const
{
    const auto user = SystemParams::UserInfo();
    return user ? user->Id() : QString();
}

void UploadViewController::setPending(bool on)
{
    if (m_pending == on)
        return;
    m_pending = on;
    setControl(QStringLiteral("btnUpUpload"), "enabled", !on);
    emit pendingChanged();
}

void UploadViewController::showAlert(const QString& message)
{
    if (m_alert)
        m_alert->remove();
    // Kept by this controller, not by the alert's pop-up.
    m_alert = std::make_unique<AlertHelper>(this);
    m_alert->show(view(), message, MessageResource::ERROR(), false);
}

// ---- picking ----

void UploadViewController::btnUpImages_clickHandler()
{
    fromView([this] { activeFileDialog(); });
}

void UploadViewController::activeFileDialog()
{
    // This system has no camera roll to browse: the file browser, filtered to pictures.
    if (const FileChooser& chooser = fileChooser()) {
        const QString path = chooser();
        if (!path.isEmpty())
            loadPicture(path);
        return;
    }
    if (QObject* dialog = control(QStringLiteral("fileDialog")))
        QMetaObject::invokeMethod(dialog, "open");
}

void UploadViewController::fileSelected(const QUrl& file)
{
    fromView([this, file] {
        if (file.isLocalFile())
            loadPicture(file.toLocalFile());
    });
}

void UploadViewController::loadPicture(const QString& path)
{
    QImage picture = readPicture(path);
    if (picture.isNull()) {
        // What is shown is what would be sent: nothing of the earlier picture stays to go
        // under the name typed for this one.
        m_preview = QImage();
        m_previewSource = QUrl();
        emit previewChanged();
        showAlert(MessageResource::ERROR_READ_IMAGE());
        return;
    }
    m_preview = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The view shows a copy at about its own size; the upload takes the picture itself.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const QSize shown(640, 480);
    (m_preview.width() > shown.width() || m_preview.height() > shown.height()
         ? m_preview.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)
         : m_preview)
        .save(&buffer, "PNG");
    m_previewSource = QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    emit previewChanged();
}

QImage UploadViewController::readPicture(const QString& path)
{
    QImageReader reader(path);
    // The bytes decide, not the name: a text file called "x.png" is no picture.
    reader.setDecideFormatFromContent(true);
    // The header alone gives the size; a picture that would not fit the reader's
    // allocation limit is refused before its data is read.
    const QSize size = reader.size();
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (!reader.canRead() || size.isEmpty() || (limit > 0 && qint64(size.width()) * size.height() * 4 > limit))
        return {};
    return reader.read();
}

// ---- upload ----

QString UploadViewController::uploadFileName(const QString& loginId, const QString& name)
{
    return StringHelper::replaceParamMsg(QStringLiteral("({0}){1}"), {loginId, LectureLogic::cleanName(name)});
}

QString UploadViewController::checkInput(const QString& name, bool hasPreview, const QStringList& imageOrder,
                                         const QString& loginId)
{
    QString message;
    if (name.isEmpty()) {
        message += StringHelper::replaceParamMsg(MessageResource::MSG_ERROR_REQUIRED(), {MessageResource::NAME()})
                   + QLatin1Char('\n');
    } else if (hasPreview
               && (imageOrder.contains(name) || imageOrder.contains(uploadFileName(loginId, name)))) {
        // The stored label bears the login id too: an earlier upload of the same name
        // counts as a duplicate as well.
        message += StringHelper::replaceParamMsg(MessageResource::MSG_ERROR_DUPLICATION(), {MessageResource::NAME()})
                   + QLatin1Char('\n');
    }
    if (!hasPreview)
        message += MessageResource::MSG_NO_UP_IMAGE() + QLatin1Char('\n');
    return message;
}

void UploadViewController::btnUpUpload_clickHandler()
{
    fromView([this] {
        if (m_pending)
            return;
        QObject* field = control(QStringLiteral("txtUpImages"));
        const QString name = StringHelper::trim(platform::Controls::get(field, "text").toString());
        platform::Controls::set(field, "text", name);
        const auto session = SystemParams::loginInfo();
        const QString message = checkInput(name, !m_preview.isNull(), lessonInfo ? lessonInfo->ImageOrder() : QStringList(),
                                           session ? session->LoginId() : QString());
        if (!message.isEmpty()) {
            showAlert(message);
            return;
        }
        if (m_uploadStart)
            m_uploadStart();
        getCastUri();
    });
}

void UploadViewController::getCastUri()
{
    if (!isWebUrl(url)) {
        showAlert(MessageResource::ERROR_NETWORK_OTHER());
        return;
    }
    setPending(true);
    QPointer<UploadViewController> self(this);
    NetworkHelper::post(
        url + Const::PATH_CAST_URL, {{QStringLiteral("sorvantiid"), lessonInfo ? lessonInfo->ClassID() : QString()}},
        [self](const QString& reply) {
            if (self)
                self->cbCastUri(reply);
        },
        [self](int status) {
            if (self)
                self->setPending(false);
            NetworkHelper::raiseStatusError(status);
        },
        // The pop-up answers a transport failure itself with the network alert; the app's
        // connect error would stand beside it as a second alert.
        NetworkHelper::ownFailure([self](int) {
            if (!self)
                return;
            self->setPending(false);
            self->showAlert(MessageResource::ERROR_NETWORK_OTHER());
        }),
        this);
}

std::optional<std::pair<QString, QString>> UploadViewController::parseCastUri(const QString& reply)
{
    const QString uri = RegHelper::getMatchString(reply, RegPattern(QStringLiteral("<uri>\"([\\s\\S]*?)\"</uri>"), QStringLiteral("i")));
    const QString key = RegHelper::getMatchString(
        reply, RegPattern(QStringLiteral("<connectKey>\"([\\s\\S]*?)\"</connectKey>"), QStringLiteral("i")));
    if (uri.isEmpty() || key.isEmpty())
        return std::nullopt;
    return std::make_pair(uri, key);
}

void UploadViewController::cbCastUri(const QString& reply)
{
    const auto address = parseCastUri(reply);
    if (!address || !logic) {
        setPending(false);
        showAlert(MessageResource::ERROR_NETWORK_OTHER());
        return;
    }
    const auto session = SystemParams::loginInfo();
    const QString name = platform::Controls::get(control(QStringLiteral("txtUpImages")), "text").toString();
    const QString fileName = uploadFileName(session ? session->LoginId() : QString(), name);
    ViewHelper::showWaitView();
    const QString archive = logic->createCastZip(fileName, m_preview);
    QPointer<UploadViewController> self(this);
    logic->castUpload(
        address->first, address->second, archive,
        [self, fileName] {
            if (self)
                self->uploadDone(fileName);
        },
        [self] {
            if (self)
                self->uploadFailed();
        });
}

void UploadViewController::uploadDone(const QString& fileName)
{
    ViewHelper::hideWaitView();
    setPending(false);
    if (m_uploadComplete)
        m_uploadComplete(ownId(), Const::JOIN_MODE_IMAGE, Const::JOIN_END, fileName);
}

void UploadViewController::uploadFailed()
{
    ViewHelper::hideWaitView();
    setPending(false);
    showAlert(MessageResource::ERROR_UPLOAD_IMAGE());
}

void UploadViewController::btnUpCancel_clickHandler()
{
    fromView([this] {
        if (m_uploadComplete)
            m_uploadComplete(ownId(), Const::JOIN_MODE_IMAGE, Const::JOIN_CANCEL, QString());
    });
}
