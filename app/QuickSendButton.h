#pragma once

#include <QPushButton>

// A quick-send button: it shows as much of its label as its width allows, so that a long name
// never widens the row or the window; the whole label stays in Label().
class QuickSendButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QuickSendButton(QWidget* parent = nullptr);

    void SetLabel(const QString& label);
    QString Label() const { return label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    QString label;
};
