#pragma once
// The modal card chooser "Выбор карты пациента": lists one card folder as ECG
// cards, blood-pressure cards or plain files, shows the selected card's
// details, deletes an ECG card's files and remembers the folders cards were
// chosen from. The main window's open command and the blood-pressure
// recorder wizard both run it.
#include "SelectCardList.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TButtonTimer;
class TConfigFile;
class TTimerSource;

class TSelectCardForm : public QDialog {
    Q_OBJECT
public:
    // Bits of CardKinds.
    enum : uint8_t { ckAllFiles = 0x01, ckEcgCards = 0x02, ckPresCards = 0x04, ckAll = 0x07 };
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // `settings` and `timers` default to the program's own.
    explicit TSelectCardForm(QWidget *owner, TConfigFile *settings = nullptr, TTimerSource *timers = nullptr);
    ~TSelectCardForm() override;

    uint8_t CardKinds = 0;
    int ShowMode = 0;
    QString CardFileName;
    int SortColumn = 0;
    int InitShowMode = 0;

    void SetCardKinds(uint8_t kinds) { CardKinds = kinds; }
    int GetShowMode() const;

    void SetShowMode(int mode);
    void BuildColumns();
    void UpdateCardList();
    QString GetSelectedFile() const;

    // Event handlers.
    void FormShow();
    void OnStartTimerTimer();
    void OnSelectTimerTimer();
    void ComboBoxShowModeChange();
    void ComboBoxCardLocationChange();
    void ToolButtonUpdateListClick();
    void PNGButtonSelectLocationClick();
    void CardListColumnClick(int column);
    void CardListSelectItem();
    void ButtonSelectCardClick();
    void ButtonCancelClick();
    void ToolButtonDeleteCardFilesClick();
    // The sort mark of a column: 0 ascending, 1 descending, -1 none.
    int ColumnImage(int column) const { return column >= 0 && column < ColumnImages.size() ? ColumnImages[column] : -1; }
    // The compare of two list items in the current order and direction.
    int CardListCompare(const TCardListRow &a, const TCardListRow &b) const;

    QWidget *PanelHeaders = nullptr, *PanelLists = nullptr, *PanelButtons = nullptr;
    QLabel *LabelCurrentDir = nullptr, *LabelCardList = nullptr;
    QComboBox *ComboBoxCardLocation = nullptr, *ComboBoxShowMode = nullptr;
    QToolButton *PNGButtonSelectLocation = nullptr, *ToolButtonUpdateList = nullptr,
                *ToolButtonDeleteCardFiles = nullptr;
    QTreeWidget *CardList = nullptr;
    QGroupBox *CardInfoBox = nullptr;
    QStackedWidget *CardInfoPanels = nullptr;
    QWidget *Panel1 = nullptr, *Panel2 = nullptr, *Panel3 = nullptr, *Panel4 = nullptr;
    QLabel *LabelCardName = nullptr, *LabelCardDate = nullptr, *LabelCardTime = nullptr, *LabelCardMode = nullptr;
    QPushButton *ButtonSelectCard = nullptr, *ButtonCancel = nullptr;
    std::unique_ptr<TButtonTimer> OnStartTimer, OnSelectTimer;

    // The panel in front of the details box.
    QWidget *FrontPanel() const;
    // A listing of the folder is under way.
    bool IsListing() const { return Listing != nullptr; }
    // The listing waits for an earlier one of the same folder to end.
    bool ListingQueued() const;
    // The selected row's file is being looked at again.
    bool IsCheckingRow() const { return RowCheck != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildForm();
    void AddRow(const TCardListRow &row);
    void AddPendingRows();
    void SortList();
    void ShowPanel(QWidget *panel);
    void LoadLocations();
    void FinishListing();
    void DropListing();
    void ShowDetails(const TCardListRow &row);
    // Looks off the window's thread at whether the selected row's file is
    // still the one listed (reading it again when not); `choose`: chooses it
    // then, unless what the details show has changed.
    void CheckSelectedRow(bool choose);
    void RowChecked(QTreeWidgetItem *item, bool choose, bool changed, bool listed, const TCardListRow &fresh,
                    int error);
    void DropRowCheck();
    void Choose(const QString &path);

    TConfigFile *Settings = nullptr;
    QList<int> ColumnImages;
    bool SelectHandlerAttached = false;
    std::shared_ptr<SelectCardList::TFolderListing> Listing;
    // What the listing and the rows read again hold, against one bound; a
    // new listing has its own (one given up may still hold its part).
    std::shared_ptr<SelectCardList::TListingBudget> Budget;
    std::shared_ptr<SelectCardList::TRowCheck> RowCheck;
    QList<TCardListRow> PendingRows;
};
