#include "app/DisplayModeGroup.h"

#include "app/ControlBuilders.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

DisplayModeGroup::DisplayModeGroup(QWidget* parent)
    : QWidget(parent)
    , rdgSendType(Named(new QGroupBox(QStringLiteral("Data In Out ")), "rdgSendType"))
    , rdbText(CaptionLeft(Named(new QRadioButton(QStringLiteral("Text")), "rdbText")))
    , rdbHex(CaptionLeft(Named(new QRadioButton(QStringLiteral("Hex")), "rdbHex")))
    , rdbDecimal(CaptionLeft(Named(new QRadioButton(QStringLiteral("Decimal")), "rdbDecimal")))
{
    // The group is the control the window shows; this holds it whole, and adds no room of its own.
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(rdgSendType);
    rdbText->setChecked(true);
    rdbText->setToolTip(QStringLiteral("Select Text to see the Data In and Out as Text"));
    rdbHex->setToolTip(QStringLiteral("Select Hex to see the Data In and Out as Hex"));
    rdbDecimal->setToolTip(QStringLiteral("Select Decimal to see the Data In and Out as Decimal"));
    // The column holds the serial settings and their lamp whole at the default size, with the
    // taller line heights of some desktop fonts too: the modes share a row.
    auto* modeLayout = new QHBoxLayout(rdgSendType);
    modeLayout->setContentsMargins(6, 2, 6, 2);
    modeLayout->setSpacing(0);
    for (QRadioButton* button : { rdbText, rdbHex, rdbDecimal }) {
        modeLayout->addWidget(button);
        // The button left says nothing: the one checked says the new mode.
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                emit ModeChanged(Mode());
        });
    }

    keys.Add(
        "display/mode",
        [this] {
            return Mode() == DisplayMode::Decimal ? QStringLiteral("Decimal")
                : Mode() == DisplayMode::Hex      ? QStringLiteral("Hex")
                                                  : QStringLiteral("Text");
        },
        [this](const QString& text) {
            for (QRadioButton* mode : { rdbText, rdbHex, rdbDecimal }) {
                if (mode->text() == text) {
                    mode->setChecked(true);
                    return true;
                }
            }
            return false;
        });
}

DisplayMode DisplayModeGroup::Mode() const
{
    return rdbDecimal->isChecked() ? DisplayMode::Decimal
        : rdbHex->isChecked()      ? DisplayMode::Hex
                                   : DisplayMode::Text;
}

void DisplayModeGroup::SetMode(DisplayMode mode)
{
    (mode == DisplayMode::Decimal      ? rdbDecimal
            : mode == DisplayMode::Hex ? rdbHex
                                       : rdbText)
        ->setChecked(true);
}
