#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class TrafficModel;
class TrafficView;
class TrafficSearch;

// The find bar: Ctrl+F opens it, Esc closes it; what is typed is looked for in the traffic as the
// lines show it (or, with Bytes, as bytes), and Enter or F3 goes to the next match, with Shift to
// the previous one. Every match on screen is marked, and the bar counts them. "Only matches"
// narrows the view to the matching lines while the bar is open and holds a pattern.
class FindPanel : public QWidget
{
    Q_OBJECT
public:
    // Ctrl+F is the window's; patterns are written in the view's own tokens, in its font.
    FindPanel(QWidget* window, TrafficView* view, TrafficModel* model, const QFont& patternFont);

    void Open();
    void Close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the reader is, to be found again when the rows change under it: the current match
    // where it is on screen, else the line at the top; or the newest row, when the view follows it.
    struct Place
    {
        bool followsNewest = true;
        std::optional<std::uint64_t> line;
        int fromTop = 0;
    };

    void Build(const QFont& patternFont);
    void Restart();
    // Shows only the matching lines, or every line, keeping the reader's place.
    void ShowOnlyMatches(bool only);
    Place Remember() const;
    void Return(const Place& place);
    std::optional<std::uint64_t> TopLineShown() const;
    void Step(bool forward);
    void GoTo(std::uint64_t line);
    void ShowCount();
    // The line at the top of the view: where a search starts looking.
    std::uint64_t TopLine() const;

    TrafficView* view;
    TrafficModel* model;
    QLineEdit* pattern = nullptr;
    QCheckBox* matchCase = nullptr;
    QCheckBox* bytes = nullptr;
    QCheckBox* onlyMatches = nullptr;
    QLabel* count = nullptr;
    TrafficSearch* search;
    // Where the reader was when only the matches came to be shown, and what they were then shown:
    // switched back before reading on, the reader is where they were, not at the match nearest.
    Place beforeOnlyMatches;
    std::optional<std::uint64_t> onlyMatchesTop;
    std::optional<std::uint64_t> onlyMatchesCurrent;
};
