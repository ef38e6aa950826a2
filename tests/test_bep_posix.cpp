// OS-layer stand-in: locks, binary semaphores, lists, tasks and ticks.
#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bep_clock.h"
#include "bep_os.h"
#include "bep_sim.h"

namespace {

// Result of a single try (timeout 0) from another thread; a successful try
// is given back at once.
int32_t try_from_other_thread(bep_sem_t sem) {
    // The thread writes rc and this function reads it after join(), which orders the two accesses,
    // so a plain int is enough.
    int32_t rc = -2;
    std::thread t([&] {
        // The take has to come from a second thread, because the thread that holds a lock may take
        // it again and would learn nothing about whether it is free. The give below stays in the
        // same lambda because a lock refuses a give from a thread that does not hold it.
        rc = bep_semTakeEx(sem, 0, __FILE__, __LINE__);
        if (rc == 0)
            bep_semGiveEx(sem, __FILE__, __LINE__);
    });
    t.join();
    return rc;
}

bep_sem_t new_lock() { return bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__); }

} // namespace

// ---------------------------------------------------------------------------
// Mutual-exclusion locks

TEST(BepMutex, RecursiveTakesBalanceWithGives) {
    // With n = 1 the partial-give loop runs zero times and the lock is checked right after its
    // single take; 2 and 5 leave one take out of several unmatched.
    for (uint32_t n : {1u, 2u, 5u}) {
        SCOPED_TRACE(n);
        bep_sem_t sem = new_lock();
        ASSERT_NE(sem, nullptr);
        for (uint32_t i = 0; i < n; i++)
            ASSERT_EQ(bep_semTakeEx(sem, BEP_WAIT_FOREVER, "first.c", 10 + i), 0);
        EXPECT_NE(try_from_other_thread(sem), 0);
        // Gives n - 1 times: for n = 5 that is four gives, which brings the depth from 5 down to
        // 1.
        for (uint32_t i = 0; i + 1 < n; i++)
            ASSERT_EQ(bep_semGiveEx(sem, __FILE__, __LINE__), 0);
        // One take still unmatched: the lock is still ours.
        EXPECT_NE(try_from_other_thread(sem), 0);
        bep_sim::LockState st;
        ASSERT_TRUE(bep_sim::lock_state(sem, &st));
        EXPECT_TRUE(st.held);
        EXPECT_EQ(st.depth, 1u);
        EXPECT_TRUE(pthread_equal(st.holder, pthread_self()));
        EXPECT_STREQ(st.taken_file, "first.c");
        EXPECT_EQ(st.taken_line, 10u);
        ASSERT_EQ(bep_semGiveEx(sem, __FILE__, __LINE__), 0);
        // The successful try also takes and gives the lock in the other thread, so the state read
        // next must be free again with depth 0, not merely unlocked by this thread.
        EXPECT_EQ(try_from_other_thread(sem), 0);
        ASSERT_TRUE(bep_sim::lock_state(sem, &st));
        EXPECT_FALSE(st.held);
        EXPECT_EQ(st.depth, 0u);
    }
    EXPECT_EQ(bep_sim::locks_held(), 0u);
}

TEST(BepMutex, GiveByNonHolderOrWithNothingHeldIsRefused) {
    bep_sem_t sem = new_lock();
    ASSERT_NE(sem, nullptr);
    // The counter of refused gives is shared by the whole process, so the test keeps its starting
    // value and compares the difference at the end.
    uint64_t refused = bep_sim::refused_gives();
    EXPECT_NE(bep_semGiveEx(sem, __FILE__, __LINE__), 0); // nothing held

    ASSERT_EQ(bep_semTakeEx(sem, BEP_WAIT_FOREVER, "holder.c", 7), 0);
    int32_t other = 0;
    // EXPECT_NE runs after join() on the stored result, so the refusal seen is that of a finished
    // give by a thread that never took the lock.
    std::thread t([&] { other = bep_semGiveEx(sem, __FILE__, __LINE__); });
    t.join();
    EXPECT_NE(other, 0);
    // The refused give changed nothing: still ours, once.
    bep_sim::LockState st;
    ASSERT_TRUE(bep_sim::lock_state(sem, &st));
    EXPECT_TRUE(st.held);
    EXPECT_EQ(st.depth, 1u);
    EXPECT_STREQ(st.taken_file, "holder.c");
    EXPECT_NE(try_from_other_thread(sem), 0);
    EXPECT_EQ(bep_semGiveEx(sem, __FILE__, __LINE__), 0);
    EXPECT_NE(bep_semGiveEx(sem, __FILE__, __LINE__), 0); // one give too many
    EXPECT_EQ(try_from_other_thread(sem), 0);
    // The three refusals are the give on a free lock, the give from the other thread and the give
    // after the last matching one. The tries from another thread add none: the first fails and so
    // skips its give, the second gives what it has just taken.
    EXPECT_EQ(bep_sim::refused_gives(), refused + 3);
}

TEST(BepMutex, BadHandlesAndTimeoutsAreRefused) {
    EXPECT_NE(bep_semTakeEx(nullptr, BEP_WAIT_FOREVER, __FILE__, __LINE__), 0);
    EXPECT_NE(bep_semGiveEx(nullptr, __FILE__, __LINE__), 0);
    // A non-null pointer that no create call returned. The take, the give and the state query each
    // have to recognise that it is not a handle, instead of working on the memory behind it.
    int not_a_lock[16] = {};
    EXPECT_NE(bep_semTakeEx(not_a_lock, 0, __FILE__, __LINE__), 0);
    EXPECT_NE(bep_semGiveEx(not_a_lock, __FILE__, __LINE__), 0);
    bep_sim::LockState st;
    EXPECT_FALSE(bep_sim::lock_state(not_a_lock, &st));

    bep_sem_t sem = new_lock();
    // The lock is free here, so the refusal can come from the timeout value alone. The count below
    // shows that the refused take did not leave the lock held.
    EXPECT_NE(bep_semTakeEx(sem, -2, __FILE__, __LINE__), 0);
    EXPECT_EQ(bep_sim::locks_held(), 0u);
}

TEST(BepMutex, PositiveTimeoutGivesUpWhileHeldElsewhere) {
    bep_sem_t sem = new_lock();
    // The two promises fix the order of events: taken is set once the holder owns the lock, and
    // release is set after the timed take has failed. Without them the main thread could reach the
    // lock first and the take would succeed.
    std::promise<void> taken, release;
    std::thread holder([&] {
        bep_semTakeEx(sem, BEP_WAIT_FOREVER, __FILE__, __LINE__);
        taken.set_value();
        release.get_future().wait();
        bep_semGiveEx(sem, __FILE__, __LINE__);
    });
    taken.get_future().wait();
    // Three ticks are 30 ms at the default rate of 100 ticks per second. The holder keeps the lock
    // until release is set, so this take can end only by running out of time.
    EXPECT_NE(bep_semTakeEx(sem, 3, __FILE__, __LINE__), 0);
    // A take that timed out must not be booked to the caller, although another thread holds the
    // lock at this moment.
    EXPECT_EQ(bep_sim::locks_held_by_caller(), 0u);
    // Has to come before join(), since the holder waits for this promise before it gives the lock
    // back and ends.
    release.set_value();
    holder.join();
    // Free again: a timed take now succeeds.
    EXPECT_EQ(bep_semTakeEx(sem, 3, __FILE__, __LINE__), 0);
    EXPECT_EQ(bep_semGiveEx(sem, __FILE__, __LINE__), 0);
}

TEST(BepMutex, SerialisesThreadsAndCountsHeldLocks) {
    bep_sem_t sem = new_lock();
    ASSERT_NE(sem, nullptr);
    constexpr int kThreads = 4, kRounds = 2000;
    // A plain long on purpose: the lock is the one thing that protects it, so a lock that let two
    // threads in would show up as lost increments.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; r++) {
                bep_semTakeEx(sem, BEP_WAIT_FOREVER, __FILE__, __LINE__);
                // The second take nests inside the first, so recursion is tested under contention
                // as well: the lock passes to another thread after two gives, not after one.
                bep_semTakeEx(sem, BEP_WAIT_FOREVER, __FILE__, __LINE__);
                long v = counter;
                // Yielding between the read and the write invites the other threads in. If two of
                // them read the same v, both would store v + 1 and the total would fall short of 4
                // * 2000 = 8000.
                std::this_thread::yield();
                counter = v + 1;
                bep_semGiveEx(sem, __FILE__, __LINE__);
                bep_semGiveEx(sem, __FILE__, __LINE__);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);

    EXPECT_EQ(bep_sim::locks_held(), 0u);
    bep_sem_t other = new_lock();
    bep_semTakeEx(sem, BEP_WAIT_FOREVER, __FILE__, __LINE__);
    bep_semTakeEx(other, BEP_WAIT_FOREVER, __FILE__, __LINE__);
    bep_semTakeEx(other, BEP_WAIT_FOREVER, __FILE__, __LINE__);
    // Locks are counted, not takes: sem is taken once and other twice, which makes three takes but
    // two held locks.
    EXPECT_EQ(bep_sim::locks_held(), 2u);
    EXPECT_EQ(bep_sim::locks_held_by_caller(), 2u);
    EXPECT_EQ(bep_sim::report_held_locks(nullptr), 2u);
    // The nested lock needs two gives before it leaves the count, and sem needs one; after these
    // three the report has nothing left to list.
    bep_semGiveEx(other, __FILE__, __LINE__);
    bep_semGiveEx(other, __FILE__, __LINE__);
    bep_semGiveEx(sem, __FILE__, __LINE__);
    EXPECT_EQ(bep_sim::locks_held(), 0u);
    EXPECT_EQ(bep_sim::report_held_locks(nullptr), 0u);
}

// ---------------------------------------------------------------------------
// Binary semaphores

TEST(BepBinarySem, GiveFillsTakeEmpties) {
    bep_sem_t sem = bep_semBCreateEx(BEP_SEM_Q_PRIORITY, BEP_SEM_EMPTY, __FILE__, __LINE__);
    ASSERT_NE(sem, nullptr);
    EXPECT_NE(bep_semTakeEx(sem, 0, __FILE__, __LINE__), 0); // created empty
    EXPECT_EQ(bep_semGiveEx(sem, __FILE__, __LINE__), 0);
    // Giving a full semaphore succeeds but does not add up: after two gives the first take below
    // succeeds and the second fails.
    EXPECT_EQ(bep_semGiveEx(sem, __FILE__, __LINE__), 0); // still just full
    EXPECT_EQ(bep_semTakeEx(sem, 0, __FILE__, __LINE__), 0);
    EXPECT_NE(bep_semTakeEx(sem, 0, __FILE__, __LINE__), 0);
    // Binary semaphores are not locks.
    EXPECT_EQ(bep_sim::locks_held(), 0u);
}

TEST(BepBinarySem, GiveWakesWaiterInAnotherThread) {
    // Two semaphores make a handshake: wake starts a round in the waiter and done reports its end.
    // A single one would not do, because the main thread could take back its own give.
    bep_sem_t wake = bep_semBCreateEx(BEP_SEM_Q_PRIORITY, BEP_SEM_EMPTY, __FILE__, __LINE__);
    bep_sem_t done = bep_semBCreateEx(BEP_SEM_Q_PRIORITY, BEP_SEM_EMPTY, __FILE__, __LINE__);
    std::atomic<int> rounds{0};
    std::thread waiter([&] {
        for (int i = 0; i < 3; i++) {
            if (bep_semTakeEx(wake, BEP_WAIT_FOREVER, __FILE__, __LINE__) != 0)
                return;
            // Incremented before done is given, so when the main thread returns from its take in
            // round i it reads exactly i.
            rounds++;
            bep_semGiveEx(done, __FILE__, __LINE__);
        }
    });
    for (int i = 1; i <= 3; i++) {
        ASSERT_EQ(bep_semGiveEx(wake, __FILE__, __LINE__), 0);
        ASSERT_EQ(bep_semTakeEx(done, BEP_WAIT_FOREVER, __FILE__, __LINE__), 0);
        EXPECT_EQ(rounds.load(), i);
    }
    waiter.join();
}

// ---------------------------------------------------------------------------
// Lists

namespace {

// link has to stay the first member: order() casts a pointer to the link straight back to a Node,
// which works because both share one address.
struct Node {
    bep_sll_node_t link; // the list's two words
    char tag;
};

// Walks the list from its first node and joins the tags, so a list holding b and then a yields
// "ba". The fixture has six nodes, so more than 64 tags can only mean that the links form a loop;
// stopping there turns a hang into a failed comparison.
std::string order(bep_sll_t *list) {
    std::string s;
    for (bep_sll_node_t *n = bep_sllGetFirst(list); n != nullptr; n = bep_sllGetNext(list, n, 0)) {
        s += reinterpret_cast<Node *>(n)->tag;
        if (s.size() > 64)
            break; // a cycle
    }
    return s;
}

class BepList : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = bep_sllCreate();
        ASSERT_NE(list_, nullptr);
        for (int i = 0; i < 6; i++) {
            // The fill proves that an insert sets the links itself and does not rely on a zeroed
            // node. The tag is written afterwards because the fill covers the whole struct.
            memset(&nodes_[i], 0xA5, sizeof(nodes_[i])); // links start as garbage
            nodes_[i].tag = static_cast<char>('a' + i);
        }
    }
    // Valid for 'a' to 'f', the six nodes of the fixture: n('c') is the link of nodes_[2].
    bep_sll_node_t *n(char tag) { return &nodes_[tag - 'a'].link; }
    // Applies "H x" (head), "T x" (tail), "P e x" (x before e), "D x" (delete).
    void apply(const std::string &ops) {
        // Operations are written without a blank inside and with one blank between them. In "Ta Tc
        // Pcb" they start at 0, 3 and 6; the steps of 3 and 4 count the blank that follows, so
        // after the last operation i lies past the end and the loop stops.
        for (size_t i = 0; i < ops.size();) {
            char op = ops[i];
            if (op == 'H')
                bep_sllPutAtHead(list_, n(ops[i + 1]));
            else if (op == 'T')
                bep_sllPutAtTail(list_, n(ops[i + 1]));
            else if (op == 'D')
                bep_sllDelete(list_, n(ops[i + 1]));
            if (op == 'P') {
                // The reference node comes first and the new node second: with a and c in the
                // list, "Pcb" puts b before c and gives "abc".
                bep_sllPutPrevious(list_, n(ops[i + 1]), n(ops[i + 2]));
                i += 4;
            } else {
                i += 3;
            }
        }
    }
    bep_sll_t *list_ = nullptr;
    Node nodes_[6];
};

} // namespace

TEST_F(BepList, StartsEmpty) {
    EXPECT_EQ(bep_sllGetFirst(list_), nullptr);
    EXPECT_EQ(bep_sllLength(list_), 0u);
    bep_sllInit(list_);
    EXPECT_EQ(bep_sllLength(list_), 0u);
}

TEST_F(BepList, InsertionAndDeletionOrder) {
    struct Case {
        const char *ops;
        const char *expect;
    };
    // Several cases check the tail as well as the order. After "Ta Tb Tc Dc" the tail must be b
    // again, or the following Td would hang d behind a removed node; "Ta Da Tb" does the same for
    // a list that became empty.
    const Case cases[] = {
        {"Ta Tb Tc", "abc"},       {"Ha Hb Hc", "cba"},      {"Ta Hb Tc Hd", "dbac"},
        {"Ta Tc Pcb", "abc"},      {"Tb Pba", "ab"},                                // before the first
        {"Ta Pab Tc", "bac"},      {"Ta Tb Pbc Td", "acbd"}, {"Ta Tb Tc Db", "ac"}, // middle
        {"Ta Tb Tc Da", "bc"},                                                      // first
        {"Ta Tb Tc Dc Td", "abd"}, // last, then append behind the new last
        {"Ta Da Tb", "b"},         // the only one
        {"Ta Tb Dc", "ab"},        // not in the list
        {"Ta Ta Ha", "a"},         // already in the list
        {"Ta Tb Pab Pba", "ab"},   // already in the list
        {"Ta Pca", "a"},           // reference node not in the list
        {"Ta Tb Da Ta", "ba"},     // deleted node goes in again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ops);
        // The nodes are not refilled between cases, so inserts also have to cope with links left
        // over from the case before.
        bep_sllInit(list_);
        apply(c.ops);
        EXPECT_EQ(order(list_), c.expect);
        EXPECT_EQ(bep_sllLength(list_), strlen(c.expect));
    }
}

TEST_F(BepList, NextOfLastIsNullAndInitEmpties) {
    apply("Ta Tb");
    EXPECT_EQ(bep_sllGetNext(list_, n('b'), 0), nullptr);
    EXPECT_EQ(bep_sllGetNext(list_, nullptr, 0), nullptr);
    bep_sllInit(list_);
    EXPECT_EQ(bep_sllGetFirst(list_), nullptr);
    EXPECT_EQ(bep_sllLength(list_), 0u);
    // Both nodes go in again although neither was deleted: emptying the list also ends their
    // membership, or these inserts would be ignored as duplicates.
    apply("Tb Ta");
    EXPECT_EQ(order(list_), "ba");
}

TEST_F(BepList, NullArgumentsChangeNothing) {
    // The list holds a alone and b is in no list, so an insert that wrongly went through would
    // change the order string.
    apply("Ta");
    bep_sllPutAtHead(list_, nullptr);
    bep_sllPutAtTail(list_, nullptr);
    bep_sllPutPrevious(list_, nullptr, n('b'));
    bep_sllPutPrevious(list_, n('a'), nullptr);
    bep_sllDelete(list_, nullptr);
    EXPECT_EQ(order(list_), "a");
    bep_sllPutAtHead(nullptr, n('b'));
    bep_sllPutAtTail(nullptr, n('b'));
    bep_sllDelete(nullptr, n('a'));
    bep_sllInit(nullptr);
    EXPECT_EQ(bep_sllGetFirst(nullptr), nullptr);
    EXPECT_EQ(bep_sllLength(nullptr), 0u);
    EXPECT_EQ(order(list_), "a");
}

TEST_F(BepList, NodeMovesBetweenLists) {
    bep_sll_t *other = bep_sllCreate();
    ASSERT_NE(other, nullptr);
    apply("Ta Tb");
    // A node has one link member, so it has to leave the first list before it goes into the
    // second.
    bep_sllDelete(list_, n('a'));
    bep_sllPutAtTail(other, n('a'));
    EXPECT_EQ(order(list_), "b");
    EXPECT_EQ(order(other), "a");
    // Deleting through the wrong list leaves both alone.
    bep_sllDelete(list_, n('a'));
    EXPECT_EQ(order(other), "a");
    EXPECT_EQ(bep_sllLength(other), 1u);
}

// ---------------------------------------------------------------------------
// Tasks

namespace {

// Results handed from the task to the test. The probe lives on the test's stack, so the test has
// to wait for both futures before it returns.
struct TaskProbe {
    std::promise<std::string> name;
    std::promise<std::vector<uintptr_t>> args;
};

// Runs in the spawned task. The first argument carries the address of the probe, and all ten are
// sent back so that the test can compare them in order.
void probe_entry(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7,
                 uintptr_t a8, uintptr_t a9, uintptr_t a10) {
    auto *probe = reinterpret_cast<TaskProbe *>(a1);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    probe->args.set_value({a1, a2, a3, a4, a5, a6, a7, a8, a9, a10});
    probe->name.set_value(name);
}

// Names of this process's threads as the kernel reports them.
std::vector<std::string> thread_comms() {
    std::vector<std::string> names;
    DIR *d = opendir("/proc/self/task");
    if (d == nullptr)
        return names;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        // Each directory under /proc/self/task is one thread and its comm file holds the name. A
        // thread may end between the directory read and the open; getline then fails and the entry
        // is skipped.
        std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string s;
        if (std::getline(f, s))
            names.push_back(s);
    }
    closedir(d);
    return names;
}

// Keeps its thread alive, and its name visible to thread_comms(), until the semaphore passed in
// the first argument is given.
void parked_entry(uintptr_t a1, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                  uintptr_t) {
    auto *sem = reinterpret_cast<bep_sem_t>(a1);
    bep_semTakeEx(sem, BEP_WAIT_FOREVER, __FILE__, __LINE__);
}

} // namespace

TEST(BepTask, RunsWithItsNameAndArguments) {
    TaskProbe probe;
    auto name = probe.name.get_future();
    auto args = probe.args.get_future();
    const uintptr_t p = reinterpret_cast<uintptr_t>(&probe);
    // The name has 14 characters and fits the 15 that Linux allows for a thread, so the thread and
    // the task record show the same text. UINTPTR_MAX as the last argument would reveal any
    // narrowing on the way.
    int32_t id =
        bep_taskSpawnEx("tNPD_l2moveDet", 248, 8, 3145728, probe_entry, p, 2, 3, 4, 5, 6, 7, 8, 9, UINTPTR_MAX);
    ASSERT_NE(id, -1);
    EXPECT_EQ(name.get(), "tNPD_l2moveDet");
    EXPECT_EQ(args.get(), (std::vector<uintptr_t>{p, 2, 3, 4, 5, 6, 7, 8, 9, UINTPTR_MAX}));

    auto tasks = bep_sim::tasks();
    ASSERT_FALSE(tasks.empty());
    // The task spawned last is at the back of the list. tasks is a local copy, which keeps this
    // reference valid.
    const bep_sim::TaskState &t = tasks.back();
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.name, "tNPD_l2moveDet");
    EXPECT_EQ(t.priority, 248);
    EXPECT_EQ(t.options, 8);
    EXPECT_EQ(t.stack_size, 3145728u);
}

TEST(BepTask, LongNamesAreCutForTheThreadOnly) {
    bep_sem_t park = bep_semBCreateEx(BEP_SEM_Q_PRIORITY, BEP_SEM_EMPTY, __FILE__, __LINE__);
    const char *long_name = "tNPD_Rx_Polling_and_more";
    ASSERT_NE(bep_taskSpawnEx(long_name, 90, 8, 65535, parked_entry, reinterpret_cast<uintptr_t>(park), 0, 0, 0, 0, 0,
                              0, 0, 0, 0),
              -1);
    // Tiny stacks are raised to a usable size.
    ASSERT_NE(
        bep_taskSpawnEx("tSmall", 90, 8, 1, parked_entry, reinterpret_cast<uintptr_t>(park), 0, 0, 0, 0, 0, 0, 0, 0, 0),
        -1);
    std::vector<std::string> comms;
    bool found = false;
    // Polls up to 500 times with 10 ms between tries, about five seconds. Both names must appear
    // in the same snapshot, which is possible because both threads stay parked.
    for (int i = 0; i < 500 && !found; i++) { // the threads name themselves as they start
        comms = thread_comms();
        bool polling = false, small = false;
        for (const auto &c : comms) {
            polling |= c == "tNPD_Rx_Polling";
            small |= c == "tSmall";
        }
        found = polling && small;
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(found);
    auto names = bep_sim::task_names();
    ASSERT_GE(names.size(), 2u);
    // The task record keeps the full name while the thread shows its first 15 characters,
    // "tNPD_Rx_Polling". Counting from the end leaves out tasks that earlier tests spawned.
    EXPECT_EQ(names[names.size() - 2], long_name);
    EXPECT_EQ(names.back(), "tSmall");
    bep_semGiveEx(park, __FILE__, __LINE__);
    bep_semGiveEx(park, __FILE__, __LINE__);
}

TEST(BepTask, NoEntryIsRefused) {
    // Compared before and after, so that a refused spawn is also shown to leave no task record
    // behind.
    size_t before = bep_sim::task_names().size();
    EXPECT_EQ(bep_taskSpawnEx("tNone", 90, 8, 65536, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(bep_sim::task_names().size(), before);
}

// ---------------------------------------------------------------------------
// Ticks and the clock

TEST(BepClock, HundredTicksPerSecond) {
    EXPECT_EQ(bep_sysClkRateGetEx(), 100);
    uint32_t before = bep_tickGetEx();
    bep_taskDelayEx(5);
    uint32_t after_delay = bep_tickGetEx();
    // The unsigned difference stays right even if the 32-bit tick count wraps between the two
    // reads.
    EXPECT_GE(after_delay - before, 5u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint32_t after_sleep = bep_tickGetEx();
    // 300 ms is 30 ticks; allow for a slow machine, not for a wrong rate.
    EXPECT_GE(after_sleep - after_delay, 25u);
    EXPECT_LT(after_sleep - after_delay, 3000u);
}

namespace {

// A clock that only moves when told to.
struct FakeClock {
    // The state is static because the clock is installed as a table of plain functions, which get
    // no object to work on.
    static inline std::atomic<uint64_t> now{1000};
    static inline std::atomic<uint64_t> slept{0};
    static int32_t rate() { return 10; }
    static uint64_t tick() { return now.load(); }
    static void sleep(uint32_t ticks) {
        slept += ticks;
        now += ticks;
    }
    // Jumps to the deadline and reports a timeout without waiting for the condition, so under this
    // clock a take that has to wait ends at once as timed out.
    static int wait_until(pthread_cond_t *, pthread_mutex_t *, uint64_t deadline) {
        now.store(deadline);
        return ETIMEDOUT;
    }
    static constexpr bep_clock_ops ops = {rate, tick, sleep, wait_until};
};

} // namespace

TEST(BepClock, EveryUseOfTimeGoesThroughTheInstalledClock) {
    // The static values outlive a run of the test, so both are set again before the clock is
    // installed.
    FakeClock::now = 1000;
    FakeClock::slept = 0;
    EXPECT_EQ(bep_clock_install(&FakeClock::ops), &bep_clock_monotonic);
    EXPECT_EQ(bep_sysClkRateGetEx(), 10);
    EXPECT_EQ(bep_tickGetEx(), 1000u);
    // 30 * 10 = 300 ticks are added to both counters, so the time goes from 1000 to 1300 without
    // any real waiting.
    bep_taskDelayEx(30 * 10); // thirty seconds of this clock, at once
    EXPECT_EQ(FakeClock::slept.load(), 300u);
    EXPECT_EQ(bep_tickGetEx(), 1300u);

    // A timed take waits on the installed clock too.
    bep_sem_t sem = bep_semBCreateEx(BEP_SEM_Q_PRIORITY, BEP_SEM_EMPTY, __FILE__, __LINE__);
    // The deadline is 1300 + 50 = 1350, and the fake wait moves the time exactly there.
    EXPECT_NE(bep_semTakeEx(sem, 50, __FILE__, __LINE__), 0);
    EXPECT_EQ(bep_tickGetEx(), 1350u);

    // Installing null brings the monotonic clock back and returns the one replaced. Without this
    // step later tests in the process would run on a clock that stands still.
    EXPECT_EQ(bep_clock_install(nullptr), &FakeClock::ops);
    EXPECT_EQ(bep_clock(), &bep_clock_monotonic);
    EXPECT_EQ(bep_sysClkRateGetEx(), 100);
}
