/*
 * Holds the serial and TCP pages as tabs and translates between the page in front, a LinkKind and
 * the text of the "link/page" setting. The setting is read through KindInFront and written through
 * BringToFront, so the tab widget itself keeps the choice and there is no second copy to hold in
 * step. BuildSettingsColumn stacks the tabs under two other widgets.
 */
#include "app/ConnectionTabs.h"

#include "app/SerialPage.h"
#include "app/TcpPage.h"

#include <QVBoxLayout>

ConnectionTabs::ConnectionTabs(SerialPage* serial, TcpPage* tcp, QWidget* parent)
    : QTabWidget(parent)
    , serialPage(serial)
    , tcpPage(tcp)
{
    setObjectName(QStringLiteral("pgcConnection"));
    addTab(serialPage, QStringLiteral("Serial"));
    addTab(tcpPage, QStringLiteral("TCPIP"));
    setCurrentWidget(tcpPage);
    keys.Add(
        "link/page",
        [this] {
            return KindInFront() == LinkKind::Serial ? QStringLiteral("Serial")
                                                     : QStringLiteral("TCPIP");
        },
        [this](const QString& text) {
            // Other text is refused before anything changes, so the page in front stays.
            if (text != QLatin1String("Serial") && text != QLatin1String("TCPIP"))
                return false;
            BringToFront(text == QLatin1String("Serial") ? LinkKind::Serial : LinkKind::Tcp);
            return true;
        });
}

LinkKind ConnectionTabs::KindInFront() const
{
    return currentWidget() == serialPage ? LinkKind::Serial : LinkKind::Tcp;
}

void ConnectionTabs::BringToFront(LinkKind kind)
{
    QWidget* page = kind == LinkKind::Serial ? static_cast<QWidget*>(serialPage) : tcpPage;
    if (currentWidget() != page)
        setCurrentWidget(page);
}

QWidget* BuildSettingsColumn(QWidget* displayMode, QWidget* framing, ConnectionTabs* connection)
{
    // Created without a parent: the caller must put it in a window or layout, which then owns it.
    auto* leftColumn = new QWidget;
    leftColumn->setMinimumWidth(169);
    leftColumn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* leftLayout = new QVBoxLayout(leftColumn);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(displayMode);
    leftLayout->addWidget(framing);
    leftLayout->addWidget(connection, 1);
    return leftColumn;
}
