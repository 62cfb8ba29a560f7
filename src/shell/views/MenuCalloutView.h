#pragma once

#include "shell/views/CommonSubViewController.h"
#include "shell/views/MenuCalloutModel.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QVariantList>

class CommonMainViewController;

// The gear menu: a list of entries {data, label} shown in a callout under a screen's gear
// image. A chosen entry goes to closeCallout(data) of the hosting screen's controller; a
// tap outside the callout calls closeCallout("") and then acts on what it landed on (a tap
// on the gear itself is the gear's own).
class MenuCalloutView : public CommonSubViewController
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MenuCalloutController)
    QML_UNCREATABLE("a controller is made by the C++ side of its view")
    Q_PROPERTY(MenuCalloutModel* model READ model CONSTANT)

public:
    explicit MenuCalloutView(CommonMainViewController* host, QObject* parent = nullptr);

    // Opens a callout below anchor (its right edge on the anchor's), width x height.
    static MenuCalloutView* open(CommonMainViewController* host, QQuickItem* anchor, qreal width, qreal height);

    QQuickItem* targetView() const override { return view(); }

    void refreshList(const QVariantList& entries);
    QVariantList entries() const { return m_model.entries(); }
    MenuCalloutModel* model() { return &m_model; }
    // Takes the callout off the screen; nothing when it is closed already.
    void close();
    bool isOpen() const;

    // The list's selection was committed (a tap on an entry).
    Q_INVOKABLE void lstMenu_changeHandler();

private:
    QPointer<CommonMainViewController> m_host;
    MenuCalloutModel m_model;
};
