#pragma once

#include "shell/views/CommonSubViewController.h"

#include <QtQml/qqmlregistration.h>

#include <functional>

// Controller of the join pop-up: each button runs the function its caller set, then the
// pop-up goes.
class JoinViewController : public CommonSubViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    using Function = std::function<void()>;

    explicit JoinViewController(QObject* parent = nullptr);

    void initialized(QQuickItem* view, const QString& id) override;
    QQuickItem* targetView() const override { return view(); }

    void setMovieFunction(Function fn) { m_movie = std::move(fn); }
    void setVoiceFunction(Function fn) { m_voice = std::move(fn); }
    void setCancelFunction(Function fn) { m_cancel = std::move(fn); }
    void setImpossibleFunction(Function fn) { m_impossible = std::move(fn); }

    Q_INVOKABLE void btnMovie_clickHandler();
    Q_INVOKABLE void btnVoice_clickHandler();
    Q_INVOKABLE void btnCancel_clickHandler();
    Q_INVOKABLE void btnImpossible_clickHandler();

    // Opens a new join pop-up, modal, over view (centred), and returns its controller.
    static JoinViewController* open(QQuickItem* over);

private:
    void run(const Function& fn);

    Function m_movie;
    Function m_voice;
    Function m_cancel;
    Function m_impossible;
};
