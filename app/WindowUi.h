#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;
class QWidget;
class TrafficView;

// Every control of the window, top to bottom, as the layout code builds them. They belong to the
// window's object tree and carry their objectNames; only the window's own code holds this.
struct WindowUi
{
    // The longest message the send box takes: well beyond any message typed or pasted by hand.
    static constexpr int SendTextLimit = 4 * 1024 * 1024;

    QPushButton* btnResetAll = nullptr;
    QCheckBox* chkTimeStamp = nullptr;
    QGroupBox* gbSend = nullptr;
    QComboBox* edtToData = nullptr;
    QPushButton* btnSend = nullptr;
    QLabel* lblSendPreview = nullptr;
    // Shows and hides the quick-send buttons, which the quick-send panel builds into their group.
    QToolButton* btnQuickSendPanel = nullptr;
    QGroupBox* gbQuickSend = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* lblRepeatNum = nullptr;
    QLineEdit* edtTimesToRepeat = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtRepeatDelay = nullptr;
    QPushButton* btnRepeat = nullptr;
    QPushButton* btnStopRepeat = nullptr;
    QLabel* lblChecksum = nullptr;
    QComboBox* cbChecksum = nullptr;
    QToolButton* btnChecksumSwapBytes = nullptr;
    // Sends a file, as it is or line by line at the device's pace.
    QToolButton* btnSendFile = nullptr;
    // The row over the traffic view for choices about what is sent.
    QHBoxLayout* sendToolsRow = nullptr;
    // What the stamps show: the time of day, the time since the line before, or the reply time.
    QLabel* lblStampMode = nullptr;
    QComboBox* cbStampMode = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    TrafficView* reDataInOut = nullptr;
    QLineEdit* edtNote = nullptr;
    // The find bar under the traffic view, hidden until Ctrl+F.
    QWidget* findBar = nullptr;
    QLineEdit* edtFind = nullptr;
    QCheckBox* chkFindCase = nullptr;
    QCheckBox* chkFindBytes = nullptr;
    QCheckBox* chkFindFilter = nullptr;
    QLabel* lblFindCount = nullptr;
    QPushButton* btnLog = nullptr;
    // The settings' menu beside Log: Reset settings, and the profiles.
    QToolButton* btnSettings = nullptr;
    QAction* actResetSettings = nullptr;
    QAction* actSaveProfile = nullptr;
    QAction* actOpenProfile = nullptr;
    QStatusBar* sbMain = nullptr;
    QLabel* sbMainPanel0 = nullptr;
    QLabel* sbLogPanel = nullptr;
    QLabel* sbActivityPanel = nullptr;
    QLabel* sbLinkPanel = nullptr;
    QLabel* sbOpenPanel = nullptr;
    QLabel* sbLineErrorPanel = nullptr;
    // A file's progress and its Stop, shown while it is sent.
    QProgressBar* pbSendFile = nullptr;
    QToolButton* btnStopSendFile = nullptr;
    // The last reply time and the spread of the repeat run's.
    QLabel* sbReplyPanel = nullptr;
};

// Builds the controls into window, which takes them over, with settingsColumn (the pages that
// build their own controls) left of the traffic view.
void BuildWindowUi(QMainWindow& window, WindowUi& ui, QWidget* settingsColumn);
