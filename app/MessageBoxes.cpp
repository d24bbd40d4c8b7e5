#include "app/MessageBoxes.h"

#include <QMessageBox>

void ShowNoticeBox(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    QMessageBox box(
        QMessageBox::Critical, QStringLiteral("Plimtor Tester"), message, QMessageBox::Ok, parent);
    box.exec();
}
