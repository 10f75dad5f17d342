#pragma once
// The lead chooser of the full-ECG mini rows: one radio button per lead or
// lead group the recording's channel count offers.
#include <QDialog>

#include <vector>

class QRadioButton;
class QPushButton;
class QGroupBox;

namespace FullEcg {

struct TLeadChoice
{
    const char *Name;    // the button's object name
    const char *Caption;
    int Mask;
    bool Default;
};
// 1, 2, 3 or 12 channels; any other count is taken as 1.
const std::vector<TLeadChoice> &LeadChoices(int channels);
int LeadChooserChannels(int channels);

} // namespace FullEcg

class TMiniEcgSelectLeadForm : public QDialog
{
    Q_OBJECT
public:
    TMiniEcgSelectLeadForm(QWidget *owner, int channelCount, int leadMask);

    int GetLeadMask() const { return LeadMask; }
    void ButtonDefaultClick();
    void ButtonOkClick();
    void ButtonCancelClick();

    // The panel of the channel count ("Panel01lead" .. "Panel12lead").
    QGroupBox *Panel = nullptr;
    std::vector<QRadioButton *> Buttons;
    QPushButton *ButtonDefault = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

private:
    void FormCreate();

    int ChannelCount = 1;
    int LeadMask = 1;
};
