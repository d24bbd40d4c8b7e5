#include "app/MessageBoxes.h"

#include <QWidget>

namespace {

BoxCatcherFunction catcher;

void Show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (catcher) {
        catcher({ icon, title, text, parent != nullptr && parent->window()->isVisible() });
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

void SetBoxCatcher(BoxCatcherFunction function) { catcher = std::move(function); }

void ShowNoticeBox(QWidget* parent, const QString& text)
{
    Show(parent, QMessageBox::NoIcon, QString(), text);
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    Show(parent, QMessageBox::Critical, QStringLiteral("Plimtor Tester"), message);
}
