#pragma once
// The ECG card window: one ECG card for the window's whole life, loaded
// through its own TEcgCard. It holds the card's life cycle (load, modified
// state, the save question on close, the host launch's revisions); the
// card's pages are built on it.
#include "Common/MdiChildForm.h"

#include <memory>

class TEcgCard;

class TCardView : public TMdiChildForm {
    Q_OBJECT
public:
    // `pack` may be null; the window keeps its own copy.
    TCardView(QWidget *owner, const QString &fileName, const TPackCardInfo *pack, bool hostLaunched, bool readOnly);
    ~TCardView() override;

    void FormClose(QObject *sender, TCloseAction &action) override;

    bool IsModified() const;
    bool SaveCardChanges();
    void CancelHostResult();
    void ReportHostRevision(const QString &revision);
    void UpdateArchive(bool saved);
    QString GetCardDisplayName() const;
    // Hides the full-ECG page after its recording could not be read.
    void CloseFullEcg();

    TEcgCard *Card() const { return EcgCard.get(); }
    bool IsHostLaunched() const { return HostLaunched; }
    bool IsReadOnly() const { return ReadOnly; }
    QString GetCardFileName() const { return CardFileName; }
    const TPackCardInfo *GetPackInfo() const { return PackInfo.get(); }
    QString GetSaveTarget() const { return SaveTarget; }
    // Why the last save failed, as the save question's error box shows it.
    QString GetSaveError() const { return SaveError; }

protected:
    void FormShow() override;

private:
    void FormCreate();
    void FormDestroy();
    bool SaveCardTo(const QString &path);

    bool HostLaunched = false;
    bool ReadOnly = false;
    QString SaveTarget;
    QString SaveError;
    QString CardFileName;
    std::unique_ptr<TPackCardInfo> PackInfo;
    std::unique_ptr<TEcgCard> EcgCard;
};
