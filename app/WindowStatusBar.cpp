#include "app/WindowStatusBar.h"

#include "app/ReplyTimesPanel.h"
#include "app/StatusPanel.h"

#include <QStatusBar>

namespace {

StatusPanel* NamedPanel(const char* name, const QString& longestWhole = QString())
{
    auto* panel = new StatusPanel(longestWhole);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

void ShowOrHide(QLabel* panel, const QString& text)
{
    panel->setText(text);
    // An empty panel would keep the room its usual texts need from the others.
    panel->setVisible(!text.isEmpty());
}

} // namespace

WindowStatusBar::WindowStatusBar(ReplyTimesPanel* replyTimes, QObject* parent)
    : QObject(parent)
    , bar(new QStatusBar)
    , mainPanel(NamedPanel("sbMainPanel0", QStringLiteral("Connecting to: 192.168.100.200")))
    // The log's name, or why it stopped: both may name a long path.
    , logPanel(NamedPanel("sbLogPanel"))
    , activityPanel(NamedPanel(
          "sbActivityPanel", QStringLiteral("Repeat 1000 of 1000  ·  Sending byte 100 of 100")))
    , openPanel(NamedPanel("sbOpenPanel"))
    , lineErrorPanel(NamedPanel("sbLineErrorPanel"))
    , linkPanel(NamedPanel("sbLinkPanel"))
{
    bar->setObjectName(QStringLiteral("sbMain"));
    bar->addWidget(mainPanel, 1);
    logPanel->hide();
    bar->addWidget(logPanel);
    activityPanel->hide();
    bar->addWidget(activityPanel);
    openPanel->hide();
    // The reason may be long: it takes the room it can get, and its tooltip holds it whole.
    bar->addWidget(openPanel, 2);
    lineErrorPanel->hide();
    bar->addWidget(lineErrorPanel);
    bar->addWidget(replyTimes);
    // Where the bar is short of room, the connection state and the run's progress stay whole, and
    // the others give way.
    bar->addPermanentWidget(linkPanel);
}

void WindowStatusBar::ShowMain(const QString& text) { mainPanel->setText(text); }

void WindowStatusBar::ShowLogNote(const QString& text, const QString& wholeText)
{
    logPanel->setToolTip(wholeText);
    ShowOrHide(logPanel, text);
}

void WindowStatusBar::ShowActivity(const QString& text) { ShowOrHide(activityPanel, text); }

void WindowStatusBar::ShowOpenNote(const QString& text)
{
    openPanel->setToolTip(text);
    ShowOrHide(openPanel, text);
}

void WindowStatusBar::ShowLineErrors(const QString& text) { ShowOrHide(lineErrorPanel, text); }

void WindowStatusBar::ShowLink(const QString& text) { linkPanel->setText(text); }

void WindowStatusBar::PlaceAtEnd(QWidget* widget, int stretch) { bar->addWidget(widget, stretch); }

int WindowStatusBar::PanelHeight() const { return mainPanel->sizeHint().height(); }
