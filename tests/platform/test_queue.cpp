/*
 * Checks a linked queue whose items carry their own links, so the caller's nodes must stay alive
 * and in place while queued. The fixture initialises the queue before a test and deletes it
 * afterwards. The first cases run on one thread and cover order, searching, signals and the lock;
 * the last two pass nodes to consumer threads, which stop at a node with a negative value and are
 * joined before results are read.
 */
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "nkqueue.h"

namespace {

// The links must stay the first member: the queue takes and returns untyped item pointers that the
// tests cast straight to Node.
struct Node {
    tNKQUEUEITEM links;
    int value;
};

class Queue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NkQueueInitialize(&q)); }
    void TearDown() override { NkQueueDelete(&q); }
    // A timeout of 0 makes this a poll. -1 stands for an empty queue, so nodes read through it
    // need other values.
    int Take() { auto* n = static_cast<Node*>(NkQueueRemove(&q, 0)); return n ? n->value : -1; }
    tNKQUEUE q{};
};

TEST_F(Queue, TailAndHeadInsertion)
{
    Node a{{}, 1}, b{{}, 2}, c{{}, 3};
    NkQueueInsert(&q, &a);
    NkQueueInsert(&q, &b);
    // Inserting at the head puts c before the two tail insertions, so the order is 3, 1, 2.
    NkQueueInsertHead(&q, &c);
    EXPECT_EQ(3, NkQueueGetCount(&q));
    EXPECT_EQ(3, Take());
    EXPECT_EQ(1, Take());
    EXPECT_EQ(nullptr, a.links.pNext);  // links are cleared when an item leaves
    EXPECT_EQ(2, Take());
    EXPECT_EQ(-1, Take());
    EXPECT_EQ(0, NkQueueGetCount(&q));
}

int NKCALL IsEven(void* item, void*) { return static_cast<Node*>(item)->value % 2 == 0; }
int NKCALL Equals(void* item, void* ctx) { return static_cast<Node*>(item)->value == *static_cast<int*>(ctx); }

TEST_F(Queue, FindAndRemoveFromEitherEnd)
{
    Node n[5];
    for (int i = 0; i < 5; ++i) {
        n[i].value = i + 1;
        NkQueueInsert(&q, &n[i]);
    }
    // The values are 1 to 5: the forward search meets 2 first, the reverse search meets 4, and
    // then no even value is left.
    EXPECT_EQ(&n[1], NkQueueFindAndRemove(&q, IsEven, nullptr));
    EXPECT_EQ(&n[3], NkQueueFindAndRemoveRev(&q, IsEven, nullptr));
    EXPECT_EQ(nullptr, NkQueueFindAndRemove(&q, IsEven, nullptr));
    int five = 5;
    EXPECT_EQ(&n[4], NkQueueFindAndRemoveRev(&q, Equals, &five));  // the tail
    EXPECT_TRUE(NkQueueRemoveItem(&q, &n[0]));                   // the head
    EXPECT_FALSE(NkQueueRemoveItem(&q, &n[0]));
    // Tail and head were both unlinked above; getting 3 and then nothing shows that both ends were
    // repaired.
    EXPECT_EQ(3, Take());
    EXPECT_EQ(-1, Take());
}

TEST_F(Queue, RemoveTimesOutAndWaitFollowsTheSignal)
{
    EXPECT_EQ(nullptr, NkQueueRemove(&q, 20));
    EXPECT_EQ(1, NkQueueWait(&q, 0));
    NkQueueSignal(&q);
    EXPECT_EQ(0, NkQueueWait(&q, 0));
    // Null can therefore come back before the timeout, and a caller must not take it as proof that
    // the time ran out.
    EXPECT_EQ(nullptr, NkQueueRemove(&q, 0));  // a signal is not an item, and it is consumed
    EXPECT_EQ(1, NkQueueWait(&q, 0));
    Node a{{}, 7};
    NkQueueInsert(&q, &a);
    // Waiting reports 0 but leaves the item queued, so the Take below still gets it.
    EXPECT_EQ(0, NkQueueWait(&q, 0));
    EXPECT_EQ(7, Take());
}

TEST_F(Queue, LockIsRecursiveAroundCalls)
{
    Node a{{}, 1};
    NkQueueLock(&q);
    // Insertion and removal are called while this thread already holds the lock; one that could
    // not be re-entered would block here.
    NkQueueInsert(&q, &a);
    EXPECT_EQ(&a.links, q.pHead);  // callers may walk the links under the lock
    EXPECT_EQ(1, Take());
    NkQueueUnlock(&q);
}

TEST_F(Queue, TwoThreadsHandOverEveryItemInOrder)
{
    constexpr int kItems = 20000;
    // Sized once up front, because growing the vector would move nodes that are still linked.
    std::vector<Node> nodes(kItems + 1);
    std::vector<int> received;
    received.reserve(kItems);
    std::thread consumer([&] {
        for (;;) {
            auto* n = static_cast<Node*>(NkQueueRemove(&q, INFINITE));
            if (!n || n->value < 0)
                break;
            received.push_back(n->value);
        }
    });
    for (int i = 0; i < kItems; ++i) {
        nodes[i].value = i;
        NkQueueInsert(&q, &nodes[i]);
        if (i % 1000 == 0)
            Sleep(0);
    }
    // Negative, so it cannot collide with 0 to 19999. It goes in last, so in a first-in, first-out
    // queue the consumer meets it after all the data.
    nodes[kItems].value = -1;  // the stop record
    NkQueueInsert(&q, &nodes[kItems]);
    consumer.join();
    ASSERT_EQ(static_cast<size_t>(kItems), received.size());
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(i, received[i]);
    EXPECT_EQ(0, NkQueueGetCount(&q));
}

TEST_F(Queue, TwoConsumersShareTheItems)
{
    constexpr int kItems = 10000;
    std::vector<Node> nodes(kItems + 2);
    // Each consumer writes its own slot and the slots are read after both joins, so no lock is
    // needed.
    long counts[2] = {0, 0};
    auto consume = [&](int who) {
        for (;;) {
            auto* n = static_cast<Node*>(NkQueueRemove(&q, INFINITE));
            if (n->value < 0)
                return;
            ++counts[who];
        }
    };
    std::thread c0(consume, 0), c1(consume, 1);
    for (int i = 0; i < kItems; ++i) {
        nodes[i].value = i;
        NkQueueInsert(&q, &nodes[i]);
    }
    // One stop record per consumer, since a thread returns on the one it takes and would leave the
    // other waiting forever.
    nodes[kItems].value = nodes[kItems + 1].value = -1;
    NkQueueInsert(&q, &nodes[kItems]);
    NkQueueInsert(&q, &nodes[kItems + 1]);
    c0.join();
    c1.join();
    EXPECT_EQ(kItems, counts[0] + counts[1]);
}

}  // namespace
