// recv_queue_test.cpp - the receive queue's bound against receive threads.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "lintara/testing/peer.h"
#include "recv_queue.h"

namespace {

TEST(RecvQueueTest, AReceiverWaitsPastFourMebibytes) {
    CRecvQueue queue;
    netplat::CAutoEvent exitEvent("test");
    std::atomic<std::size_t> nPushed{0};
    std::thread receiver([&] {
        for (int i = 0; i < 8000; ++i) {
            RecvChunk chunk;
            chunk.bytes.assign(1024, 'q');
            queue.Push(std::move(chunk), &exitEvent);
            ++nPushed;
        }
    });
    ASSERT_TRUE(lt::Eventually([&] { return queue.Waiting() == 1; }));
    RecvChunk probe;
    probe.bytes.assign(1024, 'q');
    const std::size_t nCost = CRecvQueue::Cost(probe);
    const std::size_t nBytes = queue.Bytes();
    EXPECT_GT(nBytes, std::size_t{4} << 20);
    EXPECT_LE(nBytes, (std::size_t{4} << 20) + nCost);
    EXPECT_EQ(nBytes, nPushed.load() * nCost);
    // Taking makes room, but the receiver goes on only once the queue is down to half its
    // bound; a release lets it go without room.
    queue.Take(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(nPushed.load(), nBytes / nCost) << "went on below the bound but above half";
    EXPECT_EQ(queue.Waiting(), 1u);
    while (queue.Bytes() > CRecvQueue::kResumeBytes) {
        queue.Take(64);
    }
    EXPECT_TRUE(lt::Eventually([&] { return nPushed.load() > nBytes / nCost; }));
    queue.Release();
    receiver.join();
    EXPECT_EQ(nPushed.load(), 8000u);
}

}  // namespace
