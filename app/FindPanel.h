#pragma once

#include <QObject>
#include <cstdint>

struct WindowUi;
class QMainWindow;
class TrafficModel;
class TrafficSearch;

// The find bar: Ctrl+F opens it, Esc closes it; what is typed is looked for in the traffic as the
// lines show it (or, with Bytes, as bytes), and Enter or F3 goes to the next match, with Shift to
// the previous one. Every match on screen is marked, and the bar counts them.
class FindPanel : public QObject
{
    Q_OBJECT
public:
    FindPanel(QMainWindow* window, const WindowUi& ui, TrafficModel* model);

    void Open();
    void Close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restart();
    void Step(bool forward);
    void GoTo(std::uint64_t line);
    void ShowCount();
    // The line at the top of the view: where a search starts looking.
    std::uint64_t TopLine() const;

    const WindowUi& ui;
    TrafficModel* model;
    TrafficSearch* search;
};
