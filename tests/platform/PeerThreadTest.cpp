// Answers of a peer thread whose calls were dropped: one already posted to
// the window's queue when the drop comes (a server's answer arriving just
// before its time ran out) is thrown away like one arriving after it, for
// answers to calls and for news posted alike.
#include "TestApp.h"
#include "platform/PeerThread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Where a call on the peer thread tells it has begun and waits to be let
// go; held by the call too, so it outlives the test's scope.
struct TGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Begun = false;
    bool Go = false;
};

} // namespace

TEST(PeerThread, AnAnswerPostedBeforeTheDropIsNotDelivered)
{
    TestApp::EnsureApp();
    for (const bool news : {false, true}) {
        SCOPED_TRACE(news ? "news" : "answer");
        QObject receiver;
        TPeerThread peer(&receiver);
        bool delivered = false;
        const auto gate = std::make_shared<TGate>();
        if (news) {
            // Posted from a thread that has ended: the post is made.
            std::thread([post = peer.Poster(), &delivered] { post([&delivered] { delivered = true; }); }).join();
        } else {
            // The calls run in order on one thread, which posts an answer
            // before it starts the next call: once the second has begun,
            // the first one's answer waits in the receiver's queue.
            peer.Call<int>([] { return 1; }, [&delivered](int) { delivered = true; });
            peer.Call<int>(
                [gate] {
                    std::unique_lock<std::mutex> g(gate->Lock);
                    gate->Begun = true;
                    gate->Changed.notify_all();
                    gate->Changed.wait(g, [&] { return gate->Go; });
                    return 2;
                },
                [](int) {});
            std::unique_lock<std::mutex> g(gate->Lock);
            gate->Changed.wait(g, [&] { return gate->Begun; });
        }
        peer.Drop();
        {
            const std::lock_guard<std::mutex> g(gate->Lock);
            gate->Go = true;
        }
        gate->Changed.notify_all();
        QCoreApplication::sendPostedEvents(&receiver);
        QCoreApplication::processEvents();
        EXPECT_FALSE(delivered);
    }
}
