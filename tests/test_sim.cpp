// The simulated card's program: its options are checked before anything
// starts, scripts report failures in their exit status, the trace and JSON
// files, the simulator's own commands (links told to the library through the
// processor's link notification, faults, state, trace), commands added from
// another source file, and the command reference kept equal to the table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "card_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "shell_sim.h"
#include "sim_app.h"
#include "sim_commands.h"
#include "sim_reference.h"
#include "vro_cli.h"
#include "vro_port.h"

namespace {

// A file that cannot be opened gives no text instead of an error, so a missing output file shows
// up as a failed check in the caller. Reading through the stream buffer keeps line ends and spaces
// as they are.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The process id keeps test processes that run at the same time apart, but within one process the
// same name gives the same path, so each test removes its file. An unset or empty TMPDIR falls
// back to /tmp: "trace" in process 1234 becomes /tmp/qmdrv_sim_1234_trace.
std::string temp_path(const char *name) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qmdrv_sim_" + std::to_string(getpid()) + "_" +
           name;
}

struct SimRun {
    // No test expects -1, so a run that never stored its status cannot pass as a result.
    int status = -1;
    std::string out, err;
};

// Calls the program's entry point inside the test process, with both output streams captured. The
// arguments are taken by value because the program name is put in front of them and argv needs
// writable characters.
SimRun run_sim(std::vector<std::string> args) {
    args.insert(args.begin(), "qmdrv_sim");
    // These pointers lead into the strings of args, so they are taken only after the insertion
    // above, which may move the strings. args must stay unchanged until the call has returned.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // A C program may rely on argv[argc] being null. The null is not counted: argc is args.size(),
    // one less than argv.size().
    argv.push_back(nullptr);
    SimRun r;
    // Both captures exist before the call, so they cover its output from the first character, and
    // their text is read while they are still in scope.
    ConsoleCapture out;
    ConsoleCapture err(STDERR_FILENO);
    r.status = qmdrv_sim_main(static_cast<int>(args.size()), argv.data());
    r.out = out.text();
    r.err = err.text();
    return r;
}

// ---------------------------------------------------------------- options

TEST(SimOptions, RefusedBeforeAnythingStarts) {
    // Each row gives the arguments after the program name and the message without its "qmdrv_sim:
    // " prefix. The slot rows cover a number just outside the range (300 and -1), a word and a
    // missing value; the last row shows that a valid option in front does not hide an unknown one.
    const struct {
        std::vector<std::string> args;
        const char *message;
    } table[] = {
        {{"--slot", "300"}, "--slot 300: the slot is a number from 0 to 255"},
        {{"--slot", "abc"}, "--slot abc: the slot is a number from 0 to 255"},
        {{"--slot", "-1"}, "--slot -1: the slot is a number from 0 to 255"},
        {{"--slot"}, "--slot needs a number"},
        {{"--trace"}, "--trace needs a file name"},
        {{"--trace", "/nonexistent-dir/trace"}, "--trace /nonexistent-dir/trace: cannot write the file"},
        {{"--json", "/nonexistent-dir/state.json"}, "--json /nonexistent-dir/state.json: cannot write the file"},
        {{"--script", "/nonexistent-dir/script"}, "--script /nonexistent-dir/script: cannot read the file"},
        {{"--reference", "/nonexistent-dir/ref.md"}, "--reference /nonexistent-dir/ref.md: cannot write the file"},
        {{"--batch", "--bogus"}, "unknown option --bogus (--help lists the options)"},
    };
    for (const auto &row : table) {
        // Several rows share their first argument, so this names only the option; the captured
        // error text printed by the message check tells the rows apart.
        SCOPED_TRACE(row.args[0]);
        const SimRun r = run_sim(row.args);
        // Status 2 stands for refused options, apart from the 1 that a failed script or an
        // unavailable JSON state gives.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string("qmdrv_sim: ") + row.message), std::string::npos) << r.err;
        // The refusal belongs on standard error alone, so a caller that reads standard output gets
        // nothing to misread.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(npd_sim::total_calls(), 0u); // the card never started
}

TEST(SimOptions, HelpExitsAtOnce) {
    const SimRun r = run_sim({"--help"});
    EXPECT_EQ(r.status, 0);
    // A backward search from position 0 can match only at position 0, so this asks whether the
    // text starts with the usage line. The same idiom is used for the trace and JSON files below.
    EXPECT_EQ(r.out.rfind("usage: qmdrv_sim [options]\n", 0), 0u) << r.out;
    for (const char *option : {"--slot N", "--slave", "--trace FILE", "--json FILE", "--script FILE", "--keep-going",
                               "--batch", "--quiet", "--reference FILE"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

TEST(SimOptions, VersionNamesSimulatorAndLibrary) {
    const SimRun r = run_sim({"--version"});
    EXPECT_EQ(r.status, 0);
    // Both lines need a version of three numbers, and the text in parentheses must be an absolute
    // path to a shared object with a version suffix, so the output tells which library file is in
    // use.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("^qmdrv_sim [0-9]+\\.[0-9]+\\.[0-9]+\n"
                          "libqmdrv_switch [0-9]+\\.[0-9]+\\.[0-9]+ \\(/.*libqmdrv_switch\\.so\\.[0-9.]+\\)\n$")))
        << r.out;
    EXPECT_EQ(npd_sim::total_calls(), 0u);
}

// Every option of --help is described in the manual page.
TEST(SimOptions, ManualPageDescribesEveryOption) {
    const SimRun r = run_sim({"--help"});
    // The path is built from the source directory, so the test does not depend on the directory it
    // is started in.
    std::ifstream in(QMDRV_SOURCE_DIR "/tools/qmdrv_sim.1");
    ASSERT_TRUE(in) << "no tools/qmdrv_sim.1";
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An option counts only where it opens a help line indented by two spaces. The group takes the
    // name without its argument: "\n  --slot N" gives "--slot", because a space is not in the
    // character class.
    const std::regex option("\n  (--[a-z-]+)");
    size_t options = 0;
    // A default-constructed iterator marks the end of the matches. The iterator refers to r.out
    // and to the pattern, so both have to outlive the loop.
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), option, std::regex_constants::match_default), end;
         it != end; ++it) {
        ++options;
        std::string name = (*it)[1];
        // Manual page source writes a literal hyphen as a backslash and a hyphen, so
        // "--keep-going" is looked up as "\-\-keep\-going".
        std::string escaped;
        for (char c : name)
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        // An option without an argument ends its .B line, while one with an argument is followed
        // by a space on a .BI line. Including that newline or space in the search keeps a longer
        // option with the same beginning from counting as this one.
        const bool described = page.find(".B " + escaped + "\n") != std::string::npos ||
                               page.find(".BI " + escaped + " ") != std::string::npos;
        EXPECT_TRUE(described) << name << " is not in qmdrv_sim.1";
    }
    // If the layout of the help changed so that the pattern matched nothing, the loop would pass
    // without checking anything; the lower limit turns that into a failure.
    EXPECT_GE(options, 10u);
}

TEST(SimOptions, SlotAndSlaveReachTheCard) {
    const SimRun r = run_sim({"--batch", "--slot", "5", "--slave"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Slot 5 has to appear as the two digits 05 at the end of a line.
    EXPECT_NE(r.out.find(":99:05\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("qmdrv_switch_init(0, 2)                      ok (0)"), std::string::npos) << r.out;
    // The total is the sum of the three parts, 160 + 3 + 1 = 164, so a command added to one of
    // them changes two numbers in this text.
    EXPECT_NE(r.out.find("Diagnostic commands registered: 164 (160 in switch, 3 in fdb, 1 in port_stats)"),
              std::string::npos)
        << r.out;
}

TEST(SimOptions, TraceStartsANewFile) {
    const std::string path = temp_path("trace");
    {
        // The inner block closes the stream, which puts the old line on disk before the simulator
        // opens the same path.
        std::ofstream old(path);
        old << "a line of an earlier run\n";
    }
    const SimRun r = run_sim({"--batch", "--quiet", "--trace", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The file is read and removed before the checks, so a failed check leaves nothing behind in
    // the temporary directory.
    const std::string trace = read_file(path);
    std::remove(path.c_str());
    // The old line must be gone and call number 1 must open the file; appending to the earlier
    // content would break both checks.
    EXPECT_EQ(trace.find("earlier run"), std::string::npos);
    EXPECT_EQ(trace.rfind("#1 Npd_Api_Common_InitAll(", 0), 0u) << trace.substr(0, 200);
    // A trace sent to a file must not be repeated on standard output.
    EXPECT_EQ(r.out.find("Npd_Api_Common_InitAll("), std::string::npos);
}

TEST(SimOptions, TraceToStandardOutput) {
    // A single hyphen as the file name selects standard output instead of a file called "-".
    const SimRun r = run_sim({"--batch", "--quiet", "--trace", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("#1 Npd_Api_Common_InitAll("), std::string::npos) << r.out.substr(0, 300);
    // the library's own start-up message comes after the calls made before it
    EXPECT_LT(r.out.find("Npd_Api_Common_InitAll("), r.out.find("second stage over!"));
}

TEST(SimOptions, JsonAfterStartUp) {
    const std::string path = temp_path("state.json");
    const SimRun r = run_sim({"--batch", "--quiet", "--json", path});
    const std::string json = read_file(path);
    // Removed before the branch below, so builds with and without JSON support both clean up.
    std::remove(path.c_str());
    // Without JSON support the option itself is still accepted, so the run ends with 1 for a
    // failed job and not with the 2 of a refused option.
    if (!npd_sim::json_available()) {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("JSON support is not built in"), std::string::npos) << r.err;
        return;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json.rfind("{", 0), 0u);
    // The state also holds a count for each processor call, and start-up has to make this one
    // exactly once.
    EXPECT_NE(json.find("\"Npd_Api_Common_InitAll\": 1"), std::string::npos);
}

// ---------------------------------------------------------------- scripts

struct ScriptRun {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    const char *script;
    bool keep_going;
    // 1 as soon as one line failed, even when the script was carried on to its end.
    int status;
    // A text listed twice has to occur twice, because the search for each entry starts behind the
    // match of the one before.
    std::vector<std::string> shown;     // in the output, in this order
    std::vector<std::string> not_shown; // nowhere in the output
    const char *err;                    // in standard error
};

// GoogleTest finds this function through the type's namespace and uses it to show the parameter;
// without it a failure would print the raw bytes of the structure.
void PrintTo(const ScriptRun &r, std::ostream *os) { *os << r.name; }

class SimScript : public ::testing::TestWithParam<ScriptRun> {};

TEST_P(SimScript, ExitStatusAndTranscript) {
    const ScriptRun &c = GetParam();
    const std::string path = temp_path("script");
    {
        // The stream has to be closed before the run, or the simulator could read a script that is
        // still partly in the buffer.
        std::ofstream f(path);
        f << c.script;
    }
    std::vector<std::string> args = {"--quiet", "--script", path};
    if (c.keep_going)
        args.emplace_back("--keep-going");
    const SimRun r = run_sim(args);
    std::remove(path.c_str());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The search position only moves forward. For two entries "translated to 200", the second is
    // looked for after the end of the first match, so one occurrence in the output cannot satisfy
    // both.
    size_t at = 0;
    for (const std::string &s : c.shown) {
        const size_t found = r.out.find(s, at);
        // Fatal, because the next position is computed from the match and would mean nothing
        // without one.
        ASSERT_NE(found, std::string::npos) << s << "\nin\n" << r.out;
        at = found + s.size();
    }
    // These are looked for in the whole output, wherever the expected texts were found.
    for (const std::string &s : c.not_shown)
        EXPECT_EQ(r.out.find(s), std::string::npos) << s;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

const ScriptRun kScripts[] = {
    {"Passing",
     "# the card's temperature\n\nshow version\nshow switch temperature\n",
     false,
     0,
     {"card# show version\n", "card# show switch temperature\nswitch temperature: 45"},
     {"# the card"},
     ""},
    {"StopsAtTheFailingLine",
     "show version\nshow onu shaper 17 1\nshow switch temperature\n",
     false,
     1,
     {"card# show onu shaper 17 1\n% Invalid input detected at '^' marker.\r\n"},
     {"card# show switch temperature"},
     "qmdrv_sim: stopped at line 2, which failed"},
    {"KeepsGoing",
     "show version\nshow onu shaper 17 1\nbogus\nshow switch temperature\n",
     true,
     1,
     {"card# show onu shaper 17 1\n", "card# bogus\n% Unknown command: bogus", "card# show switch temperature\n"},
     {},
     "qmdrv_sim: 2 of 4 lines failed, the first at line 2"},
    {"HandlerWarningFails",
     "set switch aging_time 3601\n",
     false,
     1,
     {"Input error!\r\n% Syntax: set switch aging_time <seconds>\r\n"},
     {},
     "stopped at line 1"},
    {"NodesAndHelp",
     "node fdb\nshow ?\nshow fdb_switch portno 1 0\nend\nshow switch aging_time\n",
     false,
     0,
     {"card(fdb)# show ?\n  fdb_switch", "card(fdb)# show fdb_switch portno 1 0\n", "total 0 entries",
      "card# show switch aging_time\n"},
     {},
     ""},
    {"ExitEndsTheScript", "exit\nshow version\n", false, 0, {"card# exit\n"}, {"card# show version"}, ""},
    // A command whose library call failed or was refused says so, prints no
    // success line and fails its line.
    {"FailedCallsAreNotReportedAsDone",
     "switch test vlanservice 1 2 17 100 200\n"
     "sim fault next\nswitch test vlanservice 1 3 18 100 300\n"
     "sim fault next\nswitch test onuqinq 0 1 2 1 17 100 300 2 0 0\n"
     "sim fault next\nswitch del vlanservice 1 2\n"
     "sim fault next\nset switch aging_time 100\n"
     "sim fault next\nshow switch temperature\n"
     "sim fault next\nacl add ing 1 1 redir_port uni vlan_pri 0 int_pri 0 tos 0 assure_rate 0 peak_cell_rate 0 "
     "ethtype 0x888e\n"
     "sim fault next\nset switch multicast add volt 0 vlan 100 group_mac 01005e010203 pon 1 tunnel 4095\n"
     "sim fault next\nswitch set mac_learn service 1 2 17 100 200 flag 0\n"
     "sim fault next\ntest\n"
     "sim fault next\nset onu shaper 1 2 0 1000\n"
     "sim fault next\nset switch port_rate 33 port_tpye 10g egress 1000 0\n",
     true,
     1,
     {"C-VLAN 100 translated to 200", "add transparent service failed, ret = -1", "add onu vlan service failed",
      "delete onu services failed", "set aging time failed", "get temperature failed", "install acl failed",
      "join multicast group failed", "set mac learn failed", "send test packet failed", "set onu shaper failed",
      "set port rate failed"},
     {"translated to 300", "ONU VLAN service added", "ONU VLAN services removed", "switch temperature:", "installed",
      "learning off", "send test packet, ret"},
     "qmdrv_sim: 11 of 23 lines failed, the first at line 3"},
    {"TestCommandOutOfRangeFails",
     "switch test vlanservice 1 200 18 100 300\nshow version\n",
     false,
     1,
     {"para no error ,onu_id = 200 \r\n"},
     {"% Syntax", "translated", "card# show version"},
     "stopped at line 1"},
    // A GEM tunnel belongs to one ONU of its port; the same service twice is recorded once.
    {"AnotherOnusTunnelIsRefused",
     "switch test vlanservice 1 2 17 100 200\nswitch test vlanservice 1 3 17 100 300\n"
     "show bind_onu_transparent 1 3\nshow bind_onu_transparent 1 2\n",
     true,
     1,
     {"C-VLAN 100 translated to 200", "tunnel_id = 17 belongs to onu 2 of port 1, refused",
      "add transparent service failed, ret = -1", "pon 1 onu 3: used 0 no_create 0\r\n\r\n", "pon 1 onu 2: used 1",
      "[0] volt 0 tunnel 17 flow 0 veip 0 cmd 0x1 in 1 out 1"},
     {"translated to 300", "[1] volt"},
     "qmdrv_sim: 1 of 4 lines failed, the first at line 2"},
    {"TheSameServiceTwiceIsRecordedOnce",
     "switch test vlanservice 1 2 17 100 200\nswitch test vlanservice 1 2 17 100 200\nshow bind_onuqinq 1 2\n",
     false,
     0,
     {"translated to 200", "translated to 200", "[0] volt 0 tunnel 17 range 0"},
     {"[1] volt"},
     ""},
    // The MAC-table views: entries of a VLAN, entries learnt on an uplink, the
    // outer VLAN of an entry, and the aging time.
    {"MacTableViews",
     "sim link 52 up\nswitch test vlanservice 1 2 17 100 200\n"
     "sim inject pon 1 gem 17 00:25:90:aa:bb:cc:00:10:94:00:01:01:81:00:00:64:88:b5:01:02:03:04\n"
     "sim inject uplink 33 00:10:94:00:01:01:00:25:90:aa:bb:cc:81:00:00:c8:88:b5:05:06:07:08\n"
     "node fdb\nshow fdb_switch vlan 200 0\nshow fdb_switch portno 33 0\nshow fdb_switch portno 1 0\nend\n"
     "find mac 002590aabbcc\nfind mac 001094000101\nshow switch aging_time\n",
     false,
     0,
     {"card(fdb)# show fdb_switch vlan 200 0\n", "  0010.9400.0101   200     1      0    17     0    200\r\n",
      "  0025.90aa.bbcc   200    33  65535     0     0    200\r\n", "total 2 entries",
      "card(fdb)# show fdb_switch portno 33 0\n", "  0025.90aa.bbcc   200    33", "total 1 entries",
      "card(fdb)# show fdb_switch portno 1 0\n", "  0010.9400.0101   200     1      0    17     0    200\r\n",
      "card# find mac 002590aabbcc\n", "  0025.90aa.bbcc   200    33", "card# find mac 001094000101\n",
      "  0010.9400.0101   200     1  65535    17     0    200\r\n", "card# show switch aging_time\n", "time = 80\r\n",
      "aging time = 80 seconds"},
     {"GetGemportMapping is error", "time = 0x", "    100\r\n"},
     ""},
    {"LinksReachTheLibrary",
     "sim link 52 up\nsim link 48 up\nswitch get switch_port_mode\n",
     false,
     0,
     {"uplinks: port 52 up, port 48 down; single", "uplinks: port 52 up, port 48 up; aggregated", "uplinks aggregated"},
     {},
     ""},
};

// The function passed last names each test after its row instead of its index, as in
// Scripts/SimScript.ExitStatusAndTranscript/KeepsGoing, so a single script can be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Scripts, SimScript, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptRun> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- sim commands

class SimCommands : public ::testing::Test {
protected:
    // Starts the card in the test process without the simulator's main function. The checks are
    // fatal, so a start that fails skips the test body instead of running commands on a
    // half-started card.
    void SetUp() override {
        // Keeps the start-up messages out of the test log. It ends with this function, so it does
        // not cover what the test body prints.
        ConsoleCapture console;
        // Set before the two stages of initialisation, so the link handler is already in place
        // when the library starts.
        npd_sim::set_link_notify(sim_link_changed);
        ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
        ASSERT_EQ(qmdrv_switch_init(0, 2), 0);
        ASSERT_EQ(sim_install_commands(), 0);
    }
    // Clearing first means out() holds the output of the latest line only. The session itself is
    // kept, so a change of node lasts for the lines that follow.
    int run(const std::string &line) {
        session_.clear();
        return session_.run(line);
    }
    std::string out() const { return session_.output(); }
    shell_sim::Session session_;
};

TEST_F(SimCommands, LinksAreToldToTheLibrary) {
    // The rows are one sequence and depend on each other. The port mode is 1 only while 52 and 48
    // are both up: 52 up gives 0, 48 up gives 1, 48 down gives 0 again. The last two rows are
    // refused while matching the command, so they leave the mode alone.
    const struct {
        const char *line;
        int result;
        const char *says;
        uint16_t port_mode;
    } steps[] = {
        {"sim link 52 up", CMD_SUCCESS, "uplinks: port 52 up, port 48 down; single", 0},
        {"sim link 48 up", CMD_SUCCESS, "uplinks: port 52 up, port 48 up; aggregated", 1},
        {"sim link 48 up", CMD_SUCCESS, "port 48 link already up", 1},
        {"sim link 48 down", CMD_SUCCESS, "uplinks: port 52 up, port 48 down; single", 0},
        {"sim link 3 up", CMD_SUCCESS, "port 3 link up\r\n", 0}, // not an uplink: the library ignores it
        {"sim link 256 up", CMD_ERR_NO_MATCH, "% Expected <0-255>", 0},
        {"sim link 52 sideways", CMD_ERR_NO_MATCH, "% Expected one of: down up", 0},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.line);
        EXPECT_EQ(run(s.line), s.result);
        EXPECT_NE(out().find(s.says), std::string::npos) << out();
        // Checked after every row, including the refused ones, to show that the library's own
        // variable follows the links and not just the printed text.
        EXPECT_EQ(g_switch_switch_port_mode, s.port_mode);
    }
    // Port 48 going down while 52 is up switched the processor to 52 alone.
    ASSERT_EQ(npd_sim::state().switch_mode.count(55), 1u);
    EXPECT_EQ(npd_sim::state().switch_mode.at(55), 1u);
    // The processor records the link of port 3 even though the uplink mode did not react to it.
    EXPECT_EQ(npd_sim::port(3)->link, 1u);
}

TEST_F(SimCommands, FaultsTemperatureTraceAndState) {
    const std::string json_path = temp_path("state.json");
    // Whether JSON is built in decides several expected results below, so one table serves both
    // kinds of build.
    const bool json = npd_sim::json_available();
    // The order matters, since faults, temperature and trace carry over from row to row. The
    // "next" fault is used up by one temperature reading and the named fault by another; the third
    // rule is cleared before a call can meet it, so the count reported is 2. Values that a handler
    // turns down, such as -41, give CMD_WARNING, while words that match no command give a CMD_ERR
    // code. The temperature stays at 61 after both refused settings.
    const struct {
        std::string line;
        int result;
        const char *says;
    } steps[] = {
        {"sim temperature 61", CMD_SUCCESS, "chip temperature 61 C"},
        {"show switch temperature", CMD_SUCCESS, "switch temperature: 61"},
        {"sim temperature -41", CMD_WARNING, "% the temperature is a whole number of degrees from -40 to 150"},
        {"sim temperature 1x", CMD_WARNING, "% the temperature is a whole number"},
        {"sim fault next", CMD_SUCCESS, "the next processor call fails with 0x7ff"},
        {"show switch temperature", CMD_WARNING, "get temperature failed"},
        {"show switch temperature", CMD_SUCCESS, "switch temperature: 61"},
        {"sim fault call Npd_Api_Equip_GetTemperature", CMD_SUCCESS, "the next call of Npd_Api_Equip_GetTemperature"},
        {"sim fault call Npd_Api_Nothing", CMD_WARNING, "% the processor driver has no call Npd_Api_Nothing"},
        {"show switch temperature", CMD_WARNING, "get temperature failed"},
        {"sim fault call Npd_Api_Equip_GetTemperature", CMD_SUCCESS, ""},
        {"sim fault clear", CMD_SUCCESS, "fault rules cleared; 2 failures injected so far"},
        {"show switch temperature", CMD_SUCCESS, "switch temperature: 61"},
        {"sim trace last 3", CMD_WARNING, "% the call trace is off (sim trace on)"},
        {"sim trace on", CMD_SUCCESS, "call trace on"},
        {"show switch temperature", CMD_SUCCESS, ""},
        {"sim trace last 1", CMD_SUCCESS, "Npd_Api_Equip_GetTemperature(celsius="},
        {"sim trace off", CMD_SUCCESS, "call trace off"},
        {"sim state", CMD_SUCCESS, "processor: initialised"},
        {"sim state port 52", CMD_SUCCESS, "port 52: disabled, link down, frame max"},
        {"sim state flow 16368", json ? CMD_SUCCESS : CMD_WARNING, json ? "\"id\": 16368" : "not built in"},
        {"sim state flow 100", CMD_WARNING, json ? "% flow 100 is not in the processor" : "not built in"},
        {"sim state vsvlan 0 4089", json ? CMD_SUCCESS : CMD_WARNING, json ? "\"index\": 4089" : "not built in"},
        {"sim state json " + json_path, json ? CMD_SUCCESS : CMD_WARNING,
         json ? "processor state written to" : "not built in"},
        {"sim calls", CMD_SUCCESS, "Npd_Api_Common_InitAll"},
        {"sim", CMD_ERR_INCOMPLETE, "% Command incomplete."},
        {"sim bogus", CMD_ERR_NO_MATCH,
         "% Expected one of: calls drops egress explain fault help inject link pcap relay restart service state tap temperature trace ..."},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.line);
        EXPECT_EQ(run(s.line), s.result);
        EXPECT_NE(out().find(s.says), std::string::npos) << out();
    }
    // The state file is written only when JSON is built in; the removal below has no effect when
    // there is no file.
    if (json) {
        EXPECT_EQ(read_file(json_path).rfind("{", 0), 0u);
    }
    std::remove(json_path.c_str());
}

// Counts the calls of the handler, so the test can tell that the command really ran and did not
// merely match.
int g_extra_runs = 0;
int extra_handler(cmd_element *, struct vty *vty, int, const char *[]) {
    ++g_extra_runs;
    vty_out(vty, "extra ran\r\n");
    return CMD_SUCCESS;
}

// Another source file adds its rows; they reach the shell and sim help.
TEST_F(SimCommands, RowsAddedFromElsewhere) {
    // A row holds the command, one help line for each of its words (three here), the summary that
    // "sim help" prints, and the handler.
    const SimCommand rows[] = {
        {"sim extra thing", "Commands of the simulated card\nExtra\nThing\n", "an extra command", extra_handler}};
    // The fixture has already installed the simulator's commands at this point, so rows that
    // arrive later must still become usable in the open session.
    sim_add_commands(rows);
    EXPECT_EQ(run("sim extra thing"), CMD_SUCCESS);
    EXPECT_EQ(g_extra_runs, 1);
    ASSERT_EQ(run("sim help"), CMD_SUCCESS);
    // The summary starts at a fixed column, so the number of spaces is part of what is checked.
    // The line after it makes sure that the built-in rows are still listed beside the new one.
    EXPECT_NE(out().find("  sim extra thing                           an extra command\r\n"), std::string::npos)
        << out();
    EXPECT_NE(out().find("  sim link <0-255> {up|down}"), std::string::npos) << out();
    // Moves the session to another node directly, without typing a command, so the next line tests
    // only whether the row is known there.
    ASSERT_EQ(shell_sim::set_node(session_.vty(), HOST_SHELL_NODE_FDB), 0);
    EXPECT_EQ(run("sim extra thing"), CMD_SUCCESS); // in every node
}

// ---------------------------------------------------------------- link notification

std::vector<std::pair<uint32_t, uint32_t>> g_told;
// Takes the place of the library's link handler and records the calls in order. The callback has
// no context argument, so the record lives outside the test.
void count_notify(uint32_t port, uint32_t up) { g_told.emplace_back(port, up); }

// Five changes are requested while the handler is set or just after, and two are told. Any nonzero
// value means up, so 7 after 1 is no change, and 0 then is one. Port 300 does not exist and tells
// nothing.
TEST(SimLink, TheProcessorTellsOnlyChanges) {
    npd_sim::set_link_notify(count_notify);
    npd_sim::set_link(52, 1);
    npd_sim::set_link(52, 7); // still up
    npd_sim::set_link(52, 0);
    npd_sim::set_link(300, 1); // no such port
    // A null handler turns the notification off. The change that follows is a real one, from down
    // to up, yet it must not reach the record.
    npd_sim::set_link_notify(nullptr);
    npd_sim::set_link(52, 1);
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{52, 1}, {52, 0}};
    EXPECT_EQ(g_told, want);
}

// ---------------------------------------------------------------- reference

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> v;
    std::stringstream ss(text);
    // getline drops the newline and adds no empty line for one at the end of the text: "a\nb\n"
    // gives two lines. A difference in the final newline alone is therefore not reported.
    for (std::string l; std::getline(ss, l);)
        v.push_back(l);
    return v;
}

TEST(SimReference, MatchesTheCommandTable) {
    // Both sets of commands have to be registered before the reference is made, as it is built
    // from what the table holds. The card itself need not be started for this.
    ASSERT_EQ(switch_cli_cmd_init(), 0);
    ASSERT_EQ(sim_install_commands(), 0);
    const std::vector<std::string> want = lines_of(sim_command_reference());
    const std::vector<std::string> have = lines_of(read_file(QMDRV_SOURCE_DIR "/docs/commands.md"));
    // Runs to the end of the longer text and fills the shorter one with a marker, so missing lines
    // at the end count as a difference. If the file cannot be read, the first line already
    // differs.
    for (size_t i = 0; i < want.size() || i < have.size(); ++i) {
        const std::string w = i < want.size() ? want[i] : "(end of the table)";
        const std::string h = i < have.size() ? have[i] : "(end of the file)";
        // Stops at the first difference, because one inserted line shifts all the lines after it
        // and would report each of them. The index starts at 0, so 1 is added to give the line
        // number an editor shows.
        ASSERT_EQ(h, w) << "docs/commands.md differs from the command table at line " << i + 1
                        << "; regenerate it with ./build/host/tools/qmdrv_sim --reference docs/commands.md";
    }
}

} // namespace
