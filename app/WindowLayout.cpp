#include "app/WindowLayout.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

void LayOutWindow(QMainWindow& window, const WindowPages& pages)
{
    window.setObjectName(QStringLiteral("frmRS232Tester"));
    window.setWindowTitle(QStringLiteral("Plimtor Tester 1.5"));
    window.move(715, 181);
    window.resize(597, 734);

    // Top band: Clear, Time Stamp, Log and the settings' menu on the left, the message to send
    // on the right.
    auto* clearColumn = new QWidget;
    clearColumn->setFixedWidth(122);
    auto* clearLayout = new QVBoxLayout(clearColumn);
    clearLayout->setContentsMargins(6, 2, 6, 2);
    clearLayout->setSpacing(2);
    clearLayout->addWidget(pages.displayControls);
    auto* logRow = new QHBoxLayout;
    logRow->setSpacing(2);
    logRow->addWidget(pages.logPanel, 1);
    logRow->addWidget(pages.settingsButton);
    clearLayout->addLayout(logRow);
    clearLayout->addStretch();

    // 97 pixels high, or as high as the desktop's fonts need.
    auto* topBand = new QWidget;
    topBand->setMinimumHeight(97);
    topBand->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* topLayout = new QHBoxLayout(topBand);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(clearColumn);
    topLayout->addWidget(pages.send, 1);

    // The traffic fills the rest.
    auto* middle = new QHBoxLayout;
    middle->addWidget(pages.settingsColumn);
    middle->addWidget(pages.record, 1);

    auto* central = new QWidget;
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(4, 4, 4, 0);
    centralLayout->addWidget(topBand);
    centralLayout->addWidget(pages.quickSend);
    centralLayout->addLayout(middle, 1);
    window.setCentralWidget(central);

    window.setStatusBar(pages.statusBar);
}
