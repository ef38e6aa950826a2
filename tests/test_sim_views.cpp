// The operator's views of the simulated card.  One subscriber in one
// command: what the library recorded beside what the processor holds, and
// where the two disagree.  The documents' examples run as they are written:
// the README's, the simulator guide's and the journal guide's transcripts
// give the outputs they show, the subscriber graph in the guide is what the command writes, and
// the DHCP-through-TAP example of the guide gets its lease and its pings
// (as root with /dev/net/tun and the programs; skipped, saying why, where it
// cannot run).
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "shell_sim.h"
#include "sim_app.h"
#include "sim_commands.h"
#include "sim_tap.h"
#include "sim_traffic.h"
#include "test_datapath_support.h"
#include "test_service_support.h"

namespace {

using namespace dp_test;

// A file that cannot be opened gives an empty string and no error, which the clean-up of the TAP
// example counts on when a pid file was never written.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The expected texts in this file end their lines with a bare newline, so carriage returns are
// dropped before any comparison.
std::string without_cr(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

// Works on its own copy and strips newlines and spaces from the end alone: "a b \n\n" becomes "a
// b", while blank lines inside the text stay and still count in a comparison.
std::string trim_end(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The card as the simulator program brings it up, with its shell.
class Card : public ::testing::Test {
public:
    // The capture lives in its own scope, so standard output is back before the commands are
    // installed. A failed start leaves SetUp at once, as the commands are of no use without a
    // card.
    void SetUp() override {
        {
            ConsoleCapture quiet;
            ASSERT_TRUE(sim_start_card(true));
        }
        ASSERT_EQ(sim_install_commands(), 0);
    }
    // TAP devices belong to the machine and not to the simulated card, so they are removed after
    // each test, whether it passed or not.
    void TearDown() override { sim_tap_remove_all(); }
    // The session gathers output until it is cleared. Clearing it first makes out() the answer to
    // this one line and not to the lines before it.
    int run(const std::string &line) {
        session_.clear();
        ConsoleCapture quiet; // the library's own messages
        return session_.run(line);
    }
    std::string out() const { return without_cr(session_.output()); }
    // A failed line is reported but does not end the test, and its output is returned all the
    // same, so the checks that follow still run and print what the shell said.
    std::string ok(const std::string &line) {
        EXPECT_EQ(run(line), CMD_SUCCESS) << line << "\n" << out();
        return out();
    }
    shell_sim::Session session_;
};

// ------------------------------------------------------------ one subscriber

using SubscriberView = Card;

// One translation, 100 to 200 on GEM 17, is followed through the view. The numbers given to the
// shell count from 1 and the view shows the inner ones beside them: PON 1 is physical port 0 and
// ONU 2 is internal ONU 1.
TEST_F(SubscriberView, OneOnuInOneView) {
    ok("sim link 52 up");
    ok("switch test vlanservice 1 2 17 100 200");
    // This single frame, tagged with VLAN 100, fills the traffic part of the view: the learned MAC
    // appears on VLAN 200, after the translation, and the up counter reads 1 frame of 64 bytes
    // while down stays at 0.
    ok("sim inject pon 1 gem 17 " + sim_hex(data_frame(kServerMac, kOnuMac, {{100}})));
    const std::string v = ok("show subscriber pon 1 onu 2");
    // Each piece is looked for by itself, so a failure names the missing one and prints the whole
    // view. The order of the pieces is not checked.
    for (const char *says : {
             "subscriber pon 1 onu 2 (internal ONU 1, physical port 0)\n",
             "tunnel 17: flow 0, volt 0, veip 0, under an ONU VLAN service (cmd 0x1)\n",
             "    up:   C-VLAN 100 (0x8100) -> C-VLAN 200 (0x8100), VS VLAN 200 (volt 0)\n",
             "    down: C-VLAN 200 (0x8100) -> C-VLAN 100 (0x8100)\n",
             "    processor: port 0 GEM 17, VLAN 100",
             "    processor up rule: remove 1, add 1 (vlan 200)\n",
             "  [0] volt 0 tunnel 17: C-VLAN 100 (0x8100) -> C-VLAN 200 (0x8100)\n",
             "port services of pon 1 that cover it: none\n",
             "  00:10:94:00:01:01 VLAN 200 volt 0 on flow 0\n",
             "counters: up 1 frames 64 bytes 0 dropped; down 0 frames 0 bytes 0 dropped\n",
             "records and processor agree\n",
         })
        EXPECT_NE(v.find(says), std::string::npos) << says << "\n" << v;
    // Here the whole text is compared, column spacing included, so a change to the layout of the
    // table shows up as a failure.
    EXPECT_EQ(ok("show subscriber pon 1"),
              "pon 1: 1 ONUs\n  ONU  tunnels  flows  services  MACs  first tunnel         records and processor\n"
              "    2        1      1         1     1  17: 100 > 200        agree\n\n");
    EXPECT_EQ(ok("show subscriber pon 2"), "pon 2: no ONU has tunnels or services\n\n");
    // A port service on the port covers the ONU's tunnel; a group on the port's multicast GEM port reaches it.
    ok("set switch multicast add volt 0 vlan 200 group_mac 01005e010101 pon 1 tunnel 4095");
    EXPECT_NE(ok("show subscriber pon 1 onu 2")
                  .find("  group 01:00:5e:01:01:01 volt 0 VLAN 200, member on GEM 4095 (every ONU of the port)\n"),
              std::string::npos)
        << out();
    // These go through run() because ok() would report them as failures. Port 17 and ONU 129 must
    // be turned away as lines that match no command.
    EXPECT_EQ(run("show subscriber pon 17 onu 2"), CMD_ERR_NO_MATCH);
    EXPECT_EQ(run("show subscriber pon 1 onu 129"), CMD_ERR_NO_MATCH);
}

// Where the processor lost what the library recorded, the view says so.
TEST_F(SubscriberView, DisagreementsAreNamed) {
    // The disagreement is built in two steps: a transparent tunnel on VLAN 100 that succeeds, then
    // a translation to 200 whose rule the processor refuses. The record then says 200 while the
    // flow still sends 100.
    switch_transparent_elem e = svc_test::elem(17, 100, svc_test::kNone, 1, 0);
    ASSERT_EQ(qmdrv_switch_add_transparent_service(0, 1, 2, &e, 1, 0, 0), 0);
    svc_test::Request r(2, 1);
    r[0] = svc_req::translate(100, 200, {17});
    // Armed after the transparent tunnel is in place, so that the failure falls on the translation
    // and leaves a working flow to compare with.
    npd_sim::fail_call("Npd_Api_Flow_SetUpVlanOperRule");
    {
        ConsoleCapture quiet;
        (void)qmdrv_switch_add_onu_vlan_service(0, 1, r.get());
    }
    std::string v = ok("show subscriber pon 1 onu 2");
    EXPECT_NE(
        v.find("    ! records and processor disagree: flow 0 goes up on VLAN 100, the record's outer VLAN is 200\n"),
        std::string::npos)
        << v;
    EXPECT_NE(v.find("records and processor: 1 disagreements\n"), std::string::npos) << v;
    EXPECT_NE(ok("show subscriber pon 1").find("17: 100 > 200        1 disagreements"), std::string::npos) << out();
    // The flow gone from the processor altogether.
    ASSERT_EQ(Npd_Api_Flow_DelFlow(0), 0u);
    // The flow is deleted through the driver, behind the library's back, so the tunnel's record
    // survives and now points to a flow the processor does not know.
    v = ok("show subscriber pon 1 onu 2");
    EXPECT_NE(v.find("! records and processor disagree: flow 0 of tunnel 17 is not in the processor (0x701)"),
              std::string::npos)
        << v;
}

TEST_F(SubscriberView, DotGraphOfTheOnu) {
    ok("sim service pon 4 onu 6 gem 20 vlan 100 translate 200 svlan 300");
    // The process id in the name keeps test programs that run at the same time from writing to one
    // file.
    const std::string path = std::string(SIM_VIEWS_TMPDIR) + "/subscriber_" + std::to_string(getpid()) + ".dot";
    EXPECT_NE(ok("show subscriber pon 4 onu 6 dot " + path).find("pon 4 onu 6 written to " + path), std::string::npos);
    const std::string dot = read_file(path);
    std::remove(path.c_str());
    for (const char *says : {"digraph subscriber {", "onu [label=\"PON 4 ONU 6\"", "onu -> gem20;", "gem20 -> flow0;",
                             "-> S-VLAN 300 (0x88a8) over C-VLAN 200 (0x8100)", "flow0 -> vs300", "vs300 -> uplinks;",
                             "uplink 33 [52] link down"})
        EXPECT_NE(dot.find(says), std::string::npos) << says << "\n" << dot;
    // A path that cannot be opened is a warning and not a syntax error: the line itself was
    // understood, and the message has to name the path.
    EXPECT_EQ(run("show subscriber pon 4 onu 6 dot /nonexistent-dir/x.dot"), CMD_WARNING);
    EXPECT_NE(out().find("cannot write /nonexistent-dir/x.dot"), std::string::npos) << out();
}

// The graph the guide shows is what the command writes for the guide's lines.
TEST_F(SubscriberView, TheGuidesGraphIsCurrent) {
    const std::string path = std::string(SIM_VIEWS_TMPDIR) + "/guide_" + std::to_string(getpid()) + ".dot";
    // The graph goes to a temporary file and not over the one in docs, so running the test leaves
    // the source tree as it was. The setup lines must stay the same as the guide's, or the two
    // graphs differ.
    for (const std::string &line :
         {std::string("sim link 52 up"), std::string("sim service pon 4 onu 6 gem 20 vlan 100 translate 200 svlan 300"),
          std::string("sim service pon 4 onu 6 gem 21 vlan 4091"), "show subscriber pon 4 onu 6 dot " + path})
        ok(line);
    const std::string have = read_file(path);
    std::remove(path.c_str());
    EXPECT_EQ(have, read_file(QMDRV_SOURCE_DIR "/docs/subscriber.dot"))
        << "docs/subscriber.dot is not what the command writes: write it anew with these lines in the simulator "
           "(docs/simulator.md, \"One subscriber\") and render it with dot -Tsvg";
}

// ------------------------------------------------------------ the documents

// The fenced blocks of a document, with their language and where they are
// (inside the marked example or not).
struct Block {
    // What follows the opening fence, such as "text" or "sh"; empty for a fence without a
    // language.
    std::string lang;
    std::vector<std::string> lines;
    bool in_example = false;
};

// A line scanner with two flags, one for the fences and one for the example markers. A block that
// is not closed before the end of the document is still returned, with the lines read so far.
std::vector<Block> blocks_of(const std::string &path) {
    std::vector<Block> out;
    std::istringstream in(read_file(path));
    bool in_block = false, in_example = false;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 tests for a prefix, so a marker counts only at the very start of a
        // line.
        if (line.rfind("<!-- example:", 0) == 0)
            in_example = true;
        else if (line.rfind("<!-- end of example", 0) == 0)
            in_example = false;
        if (line.rfind("```", 0) == 0) {
            if (in_block) {
                in_block = false;
            } else {
                in_block = true;
                // The example flag is copied when the block opens. For "```sh" substr(3) leaves
                // "sh".
                out.push_back(Block{line.substr(3), {}, in_example});
            }
            continue;
        }
        if (in_block)
            out.back().lines.push_back(line);
    }
    return out;
}

using DocTranscript = Card;

// Every "card# " line of the document's text blocks, run in order on one
// card, answers what the document shows after it.
void check_transcripts(DocTranscript &t, const std::string &path, size_t *checked) {
    // The card is not started anew between blocks, so a later block sees what earlier ones
    // configured, as a reader typing them in order would.
    for (const Block &b : blocks_of(path)) {
        // The marked example is left out because it needs root and TAP devices;
        // TapDhcpExampleRunsAsWritten runs it.
        if (b.lang != "text" || b.in_example)
            continue;
        for (size_t i = 0; i < b.lines.size(); ++i) {
            if (b.lines[i].rfind("card# ", 0) != 0)
                continue;
            const std::string line = b.lines[i].substr(6);
            std::string want;
            // The expected answer reaches to the next prompt or to the end of the block. A prompt
            // followed directly by another one therefore expects an empty answer.
            for (size_t k = i + 1; k < b.lines.size() && b.lines[k].rfind("card# ", 0) != 0; ++k)
                want += b.lines[k] + "\n";
            t.session_.clear();
            {
                ConsoleCapture quiet;
                (void)t.session_.run(line);
            }
            EXPECT_EQ(trim_end(without_cr(t.session_.output())), trim_end(want)) << path << ": card# " << line;
            // Counted so that the callers can ask for a minimum: a document whose blocks lost
            // their language or their prompts would otherwise pass with nothing compared.
            ++*checked;
        }
    }
}

TEST_F(DocTranscript, TheReadmesLinesAnswerWhatItShows) {
    size_t checked = 0;
    check_transcripts(*this, QMDRV_SOURCE_DIR "/README.md", &checked);
    EXPECT_GE(checked, 10u);
}

TEST_F(DocTranscript, TheSimulatorGuidesLinesAnswerWhatItShows) {
    size_t checked = 0;
    check_transcripts(*this, QMDRV_SOURCE_DIR "/docs/simulator.md", &checked);
    EXPECT_GE(checked, 4u);
}

TEST_F(DocTranscript, TheJournalGuidesLinesAnswerWhatItShows) {
    size_t checked = 0;
    check_transcripts(*this, QMDRV_SOURCE_DIR "/docs/journal.md", &checked);
    EXPECT_GE(checked, 2u);
}

// ------------------------------------------------------------ the TAP example

struct Shell {
    // The exit status of the command, or -1 when it could not be started or was ended by a signal.
    int status;
    std::string out;
};

// The command is placed between single quotes for bash, so it must not contain one itself.
// Standard error is merged into the output, which puts the reason of a failure into the test's
// message.
Shell sh(const std::string &cmd) {
    Shell r{-1, ""};
    FILE *p = popen(("bash -c '" + cmd + "' 2>&1").c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[512];
    // Reading goes on until every holder of the pipe has closed it, so a background program that
    // keeps this output open would hold the test here. Lines longer than the buffer arrive in
    // pieces and are joined.
    while (fgets(buf, sizeof buf, p))
        r.out += buf;
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool have(const char *program) { return sh(std::string("command -v ") + program + " >/dev/null").status == 0; }

// Whatever the example started, gone again if it stopped half-way.
class ExampleCleanup {
public:
    // The order matters: the daemons are stopped before their devices and namespaces go, and the
    // lock is given up last, so a waiting run starts on a machine that is already tidy.
    ~ExampleCleanup() {
        for (const char *pidfile : {"/tmp/qmdrv-example-dhclient.pid", "/tmp/qmdrv-example-dnsmasq.pid"}) {
            // A missing or empty pid file gives 0. The test for more than 1 keeps kill() from
            // signalling the test's own process group (0) or init (1).
            const int pid = std::atoi(read_file(pidfile).c_str());
            if (pid > 1)
                (void)kill(pid, SIGTERM);
        }
        sim_tap_remove_all();
        if (namespaces)
            (void)sh("ip netns del client 2>/dev/null; ip netns del server 2>/dev/null");
        (void)sh("rm -f /tmp/qmdrv-example-dnsmasq.pid /tmp/qmdrv-example-dnsmasq.leases "
                 "/tmp/qmdrv-example-dhclient.pid /tmp/qmdrv-example-dhclient.leases");
        if (lock_fd >= 0)
            close(lock_fd);
    }
    // Set once the example is about to create its namespaces. Until then, a client or server
    // namespace on the machine belongs to someone else and must not be deleted.
    bool namespaces = false;
    int lock_fd = -1;
};

// The example of docs/simulator.md, "Example: DHCP and ping through the
// card", line by line as it stands: the card# lines in the simulator's
// shell, the others in a root shell.  Runs of it on one machine take turns.
TEST(DocExamples, TapDhcpExampleRunsAsWritten) {
#ifdef SIM_VIEWS_EMULATED
    GTEST_SKIP() << "the user-mode emulator does not carry TAP devices and network namespaces";
#endif
    if (geteuid() != 0 || access("/dev/net/tun", R_OK | W_OK) != 0)
        GTEST_SKIP() << "the example needs root and /dev/net/tun (TAP devices, network namespaces)";
    for (const char *p : {"ip", "dnsmasq", "dhclient", "ping"})
        if (!have(p))
            GTEST_SKIP() << p << " not found (tools/deps.sh installs it)";
    // Declared before the lock is taken, because a failed ASSERT or a skip returns from the test
    // and the destructor is what undoes the work so far.
    ExampleCleanup cleanup;
    // Close-on-exec matters here: a daemon that inherited the descriptor would keep the lock for
    // as long as it ran.
    cleanup.lock_fd = open("/tmp/qmdrv-tap-example.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(cleanup.lock_fd, 0);
    ASSERT_EQ(flock(cleanup.lock_fd, LOCK_EX), 0);
    // Checked with the lock held, so namespaces of another run of this test that is still under
    // way cannot be mistaken for foreign ones.
    if (sh("ip netns list | grep -qwE \"^(client|server)\"").status == 0)
        GTEST_SKIP() << "a network namespace called client or server exists already: the example would use it";

    std::vector<Block> example;
    for (Block &b : blocks_of(QMDRV_SOURCE_DIR "/docs/simulator.md"))
        if (b.in_example)
            example.push_back(std::move(b));
    ASSERT_GE(example.size(), 5u) << "the marked example of docs/simulator.md";

    shell_sim::Session session;
    bool started = false, leased = false, pinged = false;
    for (const Block &b : example) {
        for (const std::string &line : b.lines) {
            // Blank lines and shell comments in the example are for the reader and have nothing to
            // run.
            if (line.empty() || line[0] == '#')
                continue;
            SCOPED_TRACE(line);
            if (b.lang == "text") {
                ASSERT_EQ(line.rfind("card# ", 0), 0u) << "a line of the card's shell starts with card#";
                ASSERT_TRUE(started) << "the card is started before its lines";
                session.clear();
                int rc;
                {
                    ConsoleCapture quiet;
                    rc = session.run(line.substr(6));
                }
                ASSERT_EQ(rc, CMD_SUCCESS) << session.output();
                continue;
            }
            ASSERT_EQ(b.lang, "sh");
            // The card must live in this process, because the session that runs the card# lines
            // and the check of sim_taps() both look at it here.
            if (line.find("qmdrv_sim") != std::string::npos) {
                // The program's start-up, in this process.
                ConsoleCapture quiet;
                ASSERT_TRUE(sim_start_card(true));
                ASSERT_EQ(sim_install_commands(), 0);
                started = true;
                continue;
            }
            ASSERT_EQ(line.find('\''), std::string::npos) << "the test passes the line to bash in single quotes";
            // Noted before the command runs, so that a namespace is removed even when the command
            // fails part of the way.
            if (line.rfind("ip netns add", 0) == 0)
                cleanup.namespaces = true;
            const Shell r = sh(line);
            ASSERT_EQ(r.status, 0) << r.out;
            // The address is the one the example's server is expected to hand out; a lease for
            // another address counts as none. With several such lines the last one decides.
            if (line.find("dhclient -1") != std::string::npos)
                leased = r.out.find("bound to 192.0.2.5") != std::string::npos;
            if (line.find("ping -c 3") != std::string::npos)
                pinged = r.out.find("3 received") != std::string::npos;
        }
    }
    EXPECT_TRUE(leased) << "dhclient got no lease from the DHCP server behind the uplink";
    EXPECT_TRUE(pinged) << "the pings were not all answered";
    EXPECT_TRUE(sim_taps().empty()) << "the example's teardown removes its TAP devices";
    // grep answers non-zero when it finds no match, so a status other than 0 means that both names
    // are gone.
    EXPECT_NE(sh("ip netns list | grep -qwE \"^(client|server)\"").status, 0) << "the teardown removes the namespaces";
}

} // namespace
