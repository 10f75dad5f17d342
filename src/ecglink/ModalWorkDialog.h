#pragma once
// A modal dialog that shows the progress of one job run off the window's
// thread, from shortly after the dialog shows (so the user sees it first):
// the window answers throughout, and the dialog's stop button ends the wait
// at once, even while a memory card's reader holds the job in a read. The
// job is then left to end on its own: it holds nothing of the dialog, reads
// the stop between its steps and puts nothing in place. The user cannot
// close the dialog meanwhile, not by its close box nor by Escape; while the
// program ends at the system's word nobody is there to press the button,
// and a close of the dialog presses it.
#include "Common/OffWindowWork.h"
#include "platform/PeerThread.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTimer;

class TModalWorkDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TModalWorkDialog(QWidget *owner);
    ~TModalWorkDialog() override;

protected:
    using TPost = TPeerThread::TPost;
    // Starts `work` off the window's thread; `done` gets its result on the
    // window's thread unless the work was stopped first. `work` may outlive
    // the dialog: it touches the dialog only through calls it hands to
    // `post`, which run on the window's thread while the dialog waits for
    // it. Once the work tells its stop that it places its result, the stop
    // button is disabled: the work then ends as done.
    template <class R>
    void RunWork(std::function<R(TWorkStop &stop, const TPost &post)> work, std::function<void(const R &)> done)
    {
        Peer = std::make_unique<TPeerThread>(this);
        const TPost post = Peer->Poster();
        ArmStop(post);
        Peer->Call<R>([work = std::move(work), stop = Stop, post] { return work(*stop, post); },
                      [this, done = std::move(done)](const R &result) {
                          if (!Finished)
                              done(result);
                      });
    }
    // The stop button's work: true when the wait is given up and nothing of
    // the work will be put in place (the caller then ends the dialog); false
    // when the work is already placing its result.
    bool StopWork();
    // The button a close presses while the program ends at the system's word.
    virtual QPushButton *StopButton() const = 0;

    // Ends the dialog once the work is done (or given up).
    void FinishWork(bool succeeded);

    // Fires once, 100 ms after the dialog is shown.
    QTimer *WorkTimer = nullptr;

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void ArmStop(const TPost &post);

    std::shared_ptr<TWorkStop> Stop = std::make_shared<TWorkStop>();
    std::unique_ptr<TPeerThread> Peer;
    bool Finished = false;
};
