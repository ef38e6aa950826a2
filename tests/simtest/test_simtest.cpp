// The seeded simulation testing's own cases: the shortest sequences that
// showed each defect it found (shrunk, kept as they were found; each must run
// clean through the whole oracle now), the sequences of the defects the
// independent random-sequence tester reported, the text form of a step, and
// the oracle's self-check (broken oracle inputs are reported).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_sweep_support.h"
#include "qmdrv_switch_journal.h"
#include "sim_app.h"
#include "sim_journal.h"
#include "simtest_run.h"

namespace {

using namespace simtest;

// One row gives one test case. The steps are what runs, the name labels the case, and the text in
// showed is printed only when the run is not clean. The members point to string literals, so
// copying a row into the test framework is cheap and nothing needs freeing.
struct Sequence {
    // Becomes part of the gtest name, so it must be unique within its table and hold only letters,
    // digits and underscores.
    const char *name;
    const char *showed; // what the sequence showed before its fix
    // Adjacent literals are joined into one string, so each step has to carry its own \n; without
    // it two steps would run together on one line. A step may end with fault= and clean=, which
    // make a call in it fail and choose how the host cleans up.
    const char *steps;  // one step a line, in the harness's text form
};

// gtest finds this overload by argument-dependent lookup when it prints the parameter. Without it
// a failing case would be shown as the raw bytes of four-odd pointers instead of its name.
void PrintTo(const Sequence &s, std::ostream *os) { *os << s.name; }

// Found by the simulation runs (seeds, steps, faults at 0.2 or none), shrunk.
const Sequence kFound[] = {
    {"UnbindOfAnInterfaceClearsWhereItsBindingsAre",
     "two entries of one interface: the bind used the first entry's flow, the unbind of the interface the last's, "
     "and answered 0 with the bindings left",
     "add_transparent v=2 p=1 o=1 elems=113:-:-:3:0\n"
     "add_transparent v=0 p=1 o=1 elems=111:100:-:3:1\n"
     "bind v=2 p=1 o=1 veip=3 ips=10.1.7.1/24\n"
     "unbind_veip v=2 p=1 o=1 veip=3\n"},
    {"RangeSlotRecordsItsOutCVlanAlike",
     "a range slot given back recorded the service's out C-VLAN, one made by the port add 0",
     "add_transparent v=2 p=1 o=1 elems=112:150:-:1:1,111:-:-:1:0\n"
     "add_port v=2 p=1 svcs=r:100-250+2500\n"
     "add_onu v=2 p=1 o=1 svcs=xs:200>1200+2500@111 fault=Npd_Api_Flow_AddPortMapping\n"},
    {"AclWithdrawnPartWayIsProgrammedAgain",
     "a delete that failed part way left the rule stored and half withdrawn, and installing it again found it "
     "installed and programmed nothing",
     "set_acl acl=ieee100 val=2\n"
     "delete_acl acl=ieee100 val=2 fault=2\n"},
    {"VlanIeeeAclGoneGivesTheGlobalCaptureBack",
     "the per-VS-VLAN mode of the IEEE capture stayed on after the last VLAN-scoped rule was gone",
     "set_acl acl=ieee100 val=2 fault=4\n"},
    {"RateOfALaterRuleStaysInForce",
     "an ACL programmed again after a failed delete put its own to-CPU rate in force over a rule installed after it",
     "set_acl acl=arp300m32 val=3\n"
     "set_acl acl=arp200m64 val=3\n"
     "delete_acl acl=arp300m32 val=3 fault=2\n"},
    {"CaptureOfARuleLeftStays", "withdrawing one of two ARP rules on one VS VLAN switched the other's capture off",
     "set_acl acl=arp200m64 val=0\n"
     "set_acl acl=arp200m64 val=2 fault=2\n"},
    {"UntaggedTunnelUnderARangeServiceKeepsItsOwnFlow",
     "a new untagged tunnel under a range port service had its own flow in the range's S-VLAN, passing untagged "
     "frames there; neither the port add nor a give-back does that",
     "add_port v=0 p=2 svcs=r:100-250+3000\n"
     "add_transparent v=0 p=2 o=1 elems=113:-:-:3:0\n"
     "add_onu v=0 p=2 o=1 svcs=x:150>1300@113 fault=5\n"},
    {"UntaggedTunnelUnderStackingIsRecordedWithTwoOuterTags",
     "a new untagged tunnel under a port service stacking on any C-VLAN recorded one outer tag, the port add two",
     "add_port v=1 p=2 svcs=x:200>1300,s:*+2000\n"
     "add_transparent v=1 p=2 o=2 elems=122:-:-:3:0\n"
     "add_onu v=1 p=2 o=2 svcs=xs:100>1200+2500~1000/5000@120.122 fault=Npd_Api_Flow_AddFlowToVlan\n"},
    {"StackingAndRangeOnANewUntaggedTunnel",
     "with a stacking and a range port service, a new untagged tunnel took the range as its own flow's cover and "
     "was not stacked",
     "add_port v=1 p=2 svcs=s:*+2000\n"
     "add_port v=1 p=2 svcs=r:150-300+2000\n"
     "add_transparent v=1 p=2 o=2 elems=122:-:-:3:0\n"
     "add_onu v=1 p=2 o=2 svcs=xs:100>1200+2500~1000/5000@120.122 fault=Npd_Api_Flow_AddFlowToVlan\n"},
    {"PortServiceWithoutRatesSwitchesThemOff",
     "a port service without rates left an earlier service's rates on the flows it took",
     "add_transparent v=0 p=1 o=1 elems=112:300:-:2:0,112:200:-:1:0\n"
     "add_transparent v=0 p=1 o=1 elems=111:-:400:3:1\n"
     "add_port v=0 p=1 svcs=xs:200>1200+400~2000/3000\n"
     "add_port v=0 p=1 svcs=x:200>1300\n"
     "add_onu v=0 p=1 o=1 svcs=s:*+2500~1000/5000@111.110 fault=Npd_Api_Flow_SetFlowPriPolicy#2\n"},
    {"SecondPortStackingMovesTheFlow",
     "a second port service stacking on any C-VLAN changed the untagged flow's rule but left it in the first "
     "one's VS VLAN",
     "add_port v=1 p=2 svcs=s:*+2500\n"
     "add_transparent v=1 p=2 o=2 elems=120:-:-:1:1\n"
     "add_port v=1 p=2 svcs=s:*+2000\n"
     "add_onu v=1 p=2 o=2 svcs=s:150+3000@120 fault=Npd_Api_Flow_AddFlowToVlan\n"},
    {"RangePortServiceLeavesDoubleTagsAlone",
     "a range port service stacked a double-tagged entry whose C-VLAN lies in the range (found with an ONU "
     "service's failure and its give-back, which leaves the entry alone; the traffic check sees it alone)",
     "add_transparent v=1 p=2 o=1 elems=111:300:400:3:0\n"
     "add_port v=1 p=2 svcs=r:280-350+400\n"},
    {"MulticastGroupComparedByWhatItHolds",
     "(the oracle's own: which record a group takes follows the requests' history)",
     "join v=1 p=2 gem=4095 g=1 vlan=300\n"
     "join v=1 p=2 gem=1001 g=0 vlan=300\n"
     "leave v=1 p=2 gem=4095 g=1 vlan=300\n"
     "leave v=1 p=2 gem=1001 g=0 vlan=300 fault=Npd_Api_Mc_DelMcGroup\n"},
    {"OnuRangeServiceLeavesDoubleTagsAlone",
     "traffic: an ONU range service stacked a double-tagged entry's frames under a third tag",
     "add_transparent v=0 p=1 o=2 elems=120:100:400:1:1\n"
     "add_onu v=0 p=1 o=2 svcs=r:10-150+400@123.120\n"},
    {"PortTlsFlowLeavesAnOnuServicesTraffic",
     "traffic: a port service's TLS flow on the untagged entry of a tunnel took the C-VLAN an ONU service carries "
     "on the tunnel's tagged entry",
     "add_transparent v=1 p=2 o=7 elems=172:200:-:3:1,172:-:-:2:1\n"
     "add_onu v=1 p=2 o=7 svcs=x:200>1100~1000/5000@172\n"
     "add_port v=1 p=2 svcs=x:200>1300~1000/5000\n"},
    {"TaggedEntryAfterAPortTlsFlow",
     "a tagged entry opened after a port service's TLS flow for its C-VLAN left the two flows on the tunnel; a "
     "give-back made one",
     "add_transparent v=0 p=1 o=1 elems=110:-:-:1:1\n"
     "add_port v=0 p=1 svcs=xs:150>1300+400\n"
     "add_transparent v=0 p=1 o=1 elems=110:150:-:2:0\n"
     "add_onu v=0 p=1 o=1 svcs=r:150-300+2500~2000/3000@110 fault=Npd_Api_Flow_AddPortMapping\n"},
    {"DeleteByPortGivesBackAnEntryWithOnuRangeFlowsOnItsRetry",
     "(with the give-back of an entry under ONU range flows) a failed give-back is done by the delete again",
     "add_transparent v=0 p=1 o=1 elems=110:-:-:1:0\n"
     "add_port v=0 p=1 svcs=s:*+2000\n"
     "add_onu v=0 p=1 o=1 svcs=r:100-200+2500@110\n"
     "del_port v=0 p=1 fault=1 clean=retry\n"},
    {"OnuLearningLimitRefusedByTheDriverIsAFailure",
     "the ONU's learning limit answered 0 when the driver refused it on one of the ONU's flows",
     "add_transparent v=0 p=1 o=2 elems=120:100:-:1:0,121:-:-:1:0\n"
     "onu_learn_limit v=0 p=1 o=2 n=64 fault=Npd_Api_Flow_SetFlowMaxMacNum#1\n"},
    {"ScVlanPairsTakenDownPartWayAreFinishedByTheSameRequestAgain",
     "(holds: the processor takes the removal of a pair that is gone as done) a replacement of an ONU's SC-VLAN "
     "pairs that failed after the first pair's removal is finished by the same request again",
     "add_transparent v=0 p=1 o=2 elems=120:100:-:1:0,121:150:-:1:0\n"
     "add_onu v=0 p=1 o=2 svcs=s:100+2000@120,s:150+2000@121\n"
     "scvlan v=0 p=1 o=2 tags=2000/100/2000/150\n"
     "scvlan v=0 p=1 o=2 tags=- fault=Npd_Api_Mac_DelMacBySCVlan#1 clean=retry\n"},
    {"TunnelOfAnotherOnusPrivateServiceIsRefused",
     "traffic: another ONU opened the tunnel of a private service, and the private service's delete took its "
     "mapping down (and with a failed add between them, the tunnel's egress ONU was the failed add's); a tunnel "
     "another ONU's services hold is refused to a transparent or private service (private services of several "
     "ONUs may share one)",
     "add_private v=2 p=3 o=7 privs=4000@111\n"
     "add_transparent v=2 p=3 o=1 elems=111:150:-:2:0\n"
     "del_private v=2 p=3 o=7\n"
     "add_transparent v=2 p=3 o=1 elems=111:150:-:2:0\n"
     "add_private v=2 p=3 o=7 privs=4000@111\n"},
};

// The defects the independent random-sequence tester reported, as its
// sequences (on the ports of the universe), with the host's clean-up.
const Sequence kReported[] = {
    {"FailedDeleteByPortFinishedByItsRetry", "the retry answered 0 and did nothing",
     "add_transparent v=1 p=2 o=7 elems=121:100:400:1:1,120:200:-:1:1\n"
     "add_port v=1 p=2 svcs=x:200>1200\n"
     "del_port v=1 p=2 fault=Npd_Api_Vlan_SetVlanDnMacMode clean=retry\n"},
    {"FailedDeleteByOnuFinishedByItsRetry", "the port's TLS flow on GEM 110 was never made again",
     "add_transparent v=2 p=3 o=2 elems=120:-:-:1:1,123:200:-:1:1,121:200:-:1:1\n"
     "add_onu v=2 p=3 o=2 svcs=x:200>1200~2000/3000@120.123\n"
     "add_port v=2 p=3 svcs=x:200>1200,x:200>1200~1000/5000\n"
     "del_onu v=2 p=3 o=2 fault=Npd_Api_Port_AddGemportMapping clean=retry\n"},
    {"FailedLeaveReleasesTheEmptyGroup", "an empty group stayed with its VS VLAN",
     "join v=2 p=3 gem=4095 g=0 vlan=100\n"
     "leave v=2 p=3 gem=4095 g=0 vlan=100 fault=Npd_Api_Mc_DelMcGroup clean=retry\n"},
    {"FailedTransparentAddAndItsDelete", "the ONU's table stayed in use",
     "add_transparent v=1 p=3 o=1 elems=113:-:-:1:1,113:200:-:1:1,111:100:-:1:1 fault=Npd_Api_Port_AddLinkPort\n"
     "add_transparent v=1 p=3 o=1 elems=113:-:-:1:1,113:200:-:1:1,111:100:-:1:1\n"},
    {"BindingsGoWithTheirFlow", "a flow given the same id inherited the bindings",
     "add_transparent v=1 p=2 o=7 elems=171:200:-:3:1,171:-:-:1:1\n"
     "bind v=1 p=2 o=7 veip=3 ips=10.0.0.1/24,10.0.1.9/0,10.0.0.2/32\n"
     "del_transparent v=1 p=2 o=7 fault=Npd_Api_Security_ClearIPBind clean=retry\n"
     "add_transparent v=1 p=2 o=7 elems=171:200:-:3:1,171:-:-:1:1\n"
     "bind v=1 p=2 o=7 veip=3 ips=10.0.0.2/32\n"},
    {"RefusedFlushIsAnswered", "the flush answered 0 and the address stayed",
     "add_transparent v=2 p=3 o=7 elems=172:100:400:1:1\n"
     "frame_up p=3 o=7 gem=172 host=0 tags=400/100\n"
     "flush_port v=2 p=3 fault=Npd_Api_Mac_DelDynamicMacByFlowID clean=retry\n"},
    {"RefusedLinkPortRemovalKeepsTheMapping", "the mapping went from under a link port still there",
     "add_transparent v=1 p=2 o=7 elems=171:200:-:1:1\n"
     "del_transparent v=1 p=2 o=7 fault=Npd_Api_Port_DelLinkPort clean=retry\n"},
    {"DeleteByPortGivesTheOuterVlanBack", "traffic: the double-tagged flow forwarded into its inner VLAN",
     "add_transparent v=1 p=2 o=7 elems=171:100:400:1:1,172:-:-:1:1\n"
     "add_port v=1 p=2 svcs=r:100-250+2500\n"
     "del_port v=1 p=2\n"},
};

// Holds no state: kFound and kReported are both run on this one fixture, so a row added to either
// table gets the same checks.
class SimtestSequence : public ::testing::TestWithParam<Sequence> {};

// A row passes on two conditions: the oracle finds nothing, and the fault of each faulted step
// that ran was really reached. The second condition keeps a row useful. If the driver's calls
// change so that a fault no longer fires, the sequence would run clean without testing its failure
// path, and this test says so.
TEST_P(SimtestSequence, RunsCleanThroughTheWholeOracle) {
    const Sequence &s = GetParam();
    std::vector<Step> steps;
    std::string error;
    // Stops here on a text that does not parse, since running the steps read so far would prove
    // nothing about the row.
    ASSERT_TRUE(parse_sequence(s.steps, steps, &error)) << error;
    // The steps are given, so the seed is just a fixed 0, and report gets the same 0. All options
    // stay at their defaults here, unlike in state_after, which switches the traffic check off.
    const Result r = run_in_child(0, steps, Options{});
    EXPECT_TRUE(r.ok) << "(it showed: " << s.showed << ")\n" << report(0, r);
    for (const Executed &e : r.done) {
        // A step without a fault has nothing to reach and is passed over.
        // UnbindOfAnInterfaceClearsWhereItsBindingsAre, for example, has no faulted step, so only
        // the oracle's verdict counts there.
        if (e.step.faulted()) {
            EXPECT_TRUE(e.hit) << format(e.step) << ": the fault was not reached";
        }
    }
}

// gtest appends the returned text to the test's name, which gives for example
// Found/SimtestSequence.RunsCleanThroughTheWholeOracle/RateOfALaterRuleStaysInForce. A single row
// can then be picked with a filter, and reordering the table does not rename the cases.
std::string sequence_name(const ::testing::TestParamInfo<Sequence> &info) { return info.param.name; }

// The prefix keeps the two tables apart in the test names, so the same row name could stand in
// both without a clash.
INSTANTIATE_TEST_SUITE_P(Found, SimtestSequence, ::testing::ValuesIn(kFound), sequence_name);
INSTANTIATE_TEST_SUITE_P(Reported, SimtestSequence, ::testing::ValuesIn(kReported), sequence_name);

// Pairs of sequences that must leave the card in the same state (processor
// and records, compared as the differential check does): a card that came
// to its services one way, and a card provisioned with what remains.
struct SameState {
    // Follows the same naming rule as Sequence: unique in the table, with letters, digits and
    // underscores only.
    const char *name;
    const char *showed;
    // The roundabout way: it adds something and takes it away again, or takes away what it
    // belonged to.
    const char *steps;
    // The reference way, which leaves out the steps whose effect must be gone at the end. It has
    // to end with the same services as steps does, otherwise the comparison fails for a reason
    // that has nothing to do with the driver.
    const char *same_as;
};

// Prints the row's name for gtest, for the same reason as the overload for Sequence.
void PrintTo(const SameState &s, std::ostream *os) { *os << s.name; }

// In the last row, for example, steps adds a port service and deletes it by port after the ONU's
// range service was added. What remains is the transparent entries and the range service, so
// same_as provisions just those two, without add_port and del_port.
const SameState kSameState[] = {
    {"TransparentDeleteTakesTheOnusScVlanPairsDown",
     "the ONU's SC-VLAN pair stayed in the MAC table after its flows went, naming a flow id the next flow takes",
     "add_transparent v=0 p=1 o=2 elems=120:100:-:1:0\n"
     "add_onu v=0 p=1 o=2 svcs=s:100+2000@120\n"
     "scvlan v=0 p=1 o=2 tags=2000/100\n"
     "del_transparent v=0 p=1 o=2\n",
     "add_transparent v=0 p=1 o=2 elems=120:100:-:1:0\n"
     "add_onu v=0 p=1 o=2 svcs=s:100+2000@120\n"
     "del_transparent v=0 p=1 o=2\n"},
    {"DeleteByOnuUnderStackingOnAnyGivesTheUntaggedTunnelOneOuterTag",
     "(reported on an older base, holds here) the untagged tunnel given back to a port service stacking on any "
     "C-VLAN was recorded with two outer tags, a fresh provisioning with one",
     "add_port v=1 p=2 svcs=s:*+2000\n"
     "add_transparent v=1 p=2 o=2 elems=122:-:-:3:0\n"
     "add_onu v=1 p=2 o=2 svcs=x:100>1200@122\n"
     "del_onu v=1 p=2 o=2\n",
     "add_port v=1 p=2 svcs=s:*+2000\n"
     "add_transparent v=1 p=2 o=2 elems=122:-:-:3:0\n"},
    {"DeleteByPortGivesBackAnEntryWithOnuRangeFlows",
     "the untagged entry the port service stacked stayed in the port's S-VLAN after the delete by port, because "
     "the ONU's range flows that came later made the delete pass it by",
     "add_transparent v=0 p=1 o=1 elems=110:-:-:1:0,111:150:-:1:0\n"
     "add_port v=0 p=1 svcs=s:*+2000\n"
     "add_onu v=0 p=1 o=1 svcs=r:100-200+2500@110.111\n"
     "del_port v=0 p=1\n",
     "add_transparent v=0 p=1 o=1 elems=110:-:-:1:0,111:150:-:1:0\n"
     "add_onu v=0 p=1 o=1 svcs=r:100-200+2500@110.111\n"},
};

// One case of this fixture runs both texts of a row and compares the two states, so a row costs
// two runs.
class SimtestSameState : public ::testing::TestWithParam<SameState> {};

// Runs the text and returns the card's state as a string, or "!" and the reason when the text does
// not parse or the run is not clean. Callers must look at the first character before they compare:
// two runs failing alike would otherwise count as the same state.
std::string state_after(const char *text) {
    std::vector<Step> steps;
    std::string error;
    if (!parse_sequence(text, steps, &error))
        return "!" + error;
    // The state has to be read where the run took place, inside the child, and only the string
    // comes back. That is why this calls run itself instead of run_in_child, which hands back a
    // Result and not the state.
    return fault_sweep::in_child([&steps] {
        Options o;
        // Only the state at the end is compared here, so the run goes without the traffic check.
        o.traffic = false;
        const Result r = run(0, steps, o);
        // The state is taken directly after the last step and only from a clean run. A finding is
        // returned as its report behind the "!" marker.
        return r.ok ? comparable_state() : "!" + report(0, r);
    });
}

TEST_P(SimtestSameState, BothWaysLeaveTheSameCard) {
    const SameState &s = GetParam();
    // Each text gets a child of its own, so the second run does not start on the card the first
    // one left.
    const std::string a = state_after(s.steps), b = state_after(s.same_as);
    // These two assertions come before the comparison because an error text is not a state. The
    // message then shows the parse error or the report itself.
    ASSERT_NE(a.substr(0, 1), "!") << a;
    ASSERT_NE(b.substr(0, 1), "!") << b;
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both whole states on a
    // mismatch. The message gives just the difference, with the reference state b as the first
    // argument.
    EXPECT_TRUE(a == b) << "(it showed: " << s.showed << ")\n" << state_difference(b, a);
}

// The lambda does here what sequence_name does for the other row type. The prefix Found can be
// used again because it only has to be unique within one test suite.
INSTANTIATE_TEST_SUITE_P(Found, SimtestSameState, ::testing::ValuesIn(kSameState),
                         [](const ::testing::TestParamInfo<SameState> &p) { return std::string(p.param.name); });

// A step's text gives the step again, for every kind of step the generator
// makes.
TEST(SimtestSteps, TextFormRoundTrips) {
    // The model carries what the earlier steps set up, so generate can make steps that refer to
    // it. The seed is fixed, so each run of the test checks the same 3000 steps.
    Model model;
    Rng rng(7);
    for (int i = 0; i < 3000; ++i) {
        Step s = model.generate(rng, false);
        // Every fifth step (0, 5, 10 and so on) also gets a numbered fault and the retry clean-up,
        // so that these parts of the text form are covered too. A restart is left without them.
        if (i % 5 == 0 && s.op != Op::Restart) {
            // The 1 + keeps the number from being 0.
            s.fault = 1 + rng.below(40);
            s.clean_up = CleanUp::Retry;
        }
        Step back;
        std::string error;
        // An assertion, because after a failed parse the step read back would not be worth
        // comparing.
        ASSERT_TRUE(parse(format(s), back, &error)) << format(s) << ": " << error;
        /* (Fields a kind of step does not use are not in its text.) */
        EXPECT_EQ(format(back), format(s));
        // Done after the text check and for each step, faulted ones included. Without it the model
        // would stay as it began, and later steps could not build on earlier ones.
        model.apply(s); /* as if it answered 0 */
    }
    // The loop sets only numbered faults, so the form that names a driver call is checked by hand:
    // the part before # is the call, and #2 gives a skip of 2. The error argument of parse may be
    // left out, as here.
    Step named;
    ASSERT_TRUE(parse("del_onu v=1 p=2 o=7 fault=Npd_Api_Port_AddGemportMapping#2 clean=retry", named));
    EXPECT_EQ(named.fault_call, "Npd_Api_Port_AddGemportMapping");
    EXPECT_EQ(named.fault_skip, 2u);
    // Two texts that must be refused: a service of the unknown kind q, and an operation that does
    // not exist.
    Step bad;
    EXPECT_FALSE(parse("add_port v=1 p=2 svcs=q:1", bad));
    EXPECT_FALSE(parse("nothing v=1", bad));
}

// The same seed gives the same run.
TEST(SimtestRuns, ASeedGivesTheSameRun) {
    Options opt;
    opt.steps = 150;
    opt.faults = 0.2;
    // With an empty step list the steps come from the seed, 150 of them by opt.steps. Both runs
    // get the same seed and options, so any difference between them comes from something other
    // than the seed.
    const Result a = run_in_child(3, {}, opt), b = run_in_child(3, {}, opt);
    ASSERT_TRUE(a.ok) << report(3, a);
    // Checked before the loop, which uses the index of a.done for b.done as well.
    ASSERT_EQ(a.done.size(), b.done.size());
    for (size_t i = 0; i < a.done.size(); ++i) {
        // The step, its answer and whether its fault was reached are compared separately, so a
        // failure tells whether the generator or the card behaved differently.
        EXPECT_EQ(a.done[i].step, b.done[i].step) << i;
        EXPECT_EQ(a.done[i].rc, b.done[i].rc) << i;
        EXPECT_EQ(a.done[i].hit, b.done[i].hit) << i;
    }
    // Makes sure the comparison covered failure paths: if no fault had been hit, the two runs
    // would have agreed on undisturbed calls only.
    EXPECT_GT(a.faults_hit, 0u);
}

// Broken oracle inputs are reported: the clean-up after a failed step left
// out, and a failed step answered as a success.
TEST(SimtestRuns, SelfCheckReportsBrokenOracleInputs) {
    // Each way of breaking the oracle's inputs is tried by itself, so one that goes unnoticed
    // cannot hide behind the other.
    for (Options::Break breakage : {Options::Break::SkipCleanUp, Options::Break::ForgeSuccess}) {
        Options opt;
        opt.steps = 200;
        opt.faults = 0.3;
        opt.breakage = breakage;
        bool reported = false;
        // One run may happen not to expose the breakage, so up to 20 seeds are tried and the first
        // run that is not ok ends the search. The test fails only when all 20 pass as clean.
        for (uint64_t seed = 1; seed <= 20 && !reported; ++seed)
            reported = !run_in_child(seed, {}, opt).ok;
        EXPECT_TRUE(reported) << (breakage == Options::Break::SkipCleanUp ? "a skipped clean-up" : "a forged success")
                              << " was not reported";
    }
}

// A failed run's steps as a journal replay on a desk as they ran: the
// failed step's fault is written as a comment and as the driver failure the
// replay injects again, and every call answers what it answered in the run.
TEST(SimtestRuns, AFailedRunsJournalReplaysOnADesk) {
    Options opt;
    opt.steps = 200;
    opt.faults = 0.3;
    opt.breakage = Options::Break::ForgeSuccess;
    // The search below relies on a new Result counting as ok; otherwise the loop would not run at
    // all.
    Result r;
    // Declared outside the loop because the journal needs the seed afterwards.
    uint64_t seed = 1;
    for (; seed <= 20 && r.ok; ++seed)
        r = run_in_child(seed, {}, opt);
    ASSERT_FALSE(r.ok);
    // The loop's ++seed still runs after the failing run, so the seed that failed is one less: a
    // failure at seed 3 leaves seed at 4.
    const std::string text = journal_of(seed - 1, r, opt);
    // rfind with start position 0 can only match at the beginning, so a result of 0 means that the
    // text starts with the header.
    EXPECT_EQ(text.rfind(QMDRV_JOURNAL_HEADER, 0), 0u) << text;
    // The leading \n demands that the fault comment starts a line of its own.
    EXPECT_NE(text.find("\n# fault: processor call "), std::string::npos) << text;
    sim_journal::Journal journal;
    std::string error;
    ASSERT_TRUE(sim_journal::parse(text, journal, error)) << error;
    // Counts the injected failures over all calls. With none, the replay would pass without
    // showing that faults are injected again.
    size_t failures = 0;
    for (const sim_journal::Call &c : journal.calls)
        failures += c.driver_failures.size();
    EXPECT_GT(failures, 0u) << text;
    // Replays a journal on a newly started card in a child and returns "N calls", followed by one
    // line for each difference. Only this string leaves the child, so the card of one replay does
    // not reach the next.
    auto replayed = [](const sim_journal::Journal &j) {
        return fault_sweep::in_child([&j] {
            // The card has to be up before the first call is replayed. A failed start returns a
            // text that cannot equal the expected count, so it shows up in the comparison.
            if (!sim_start_card(true))
                return std::string("start-up failed");
            const sim_journal::ReplayResult rr = sim_journal::replay(j, {true, {}});
            std::string out = std::to_string(rr.performed) + " calls";
            for (const sim_journal::Difference &d : rr.differences)
                out += "\n" + d.report();
            return out;
        });
    };
    // Equality with the bare count checks two things at once: every call was performed, and no
    // difference line follows. A journal of 42 calls must give exactly "42 calls".
    EXPECT_EQ(replayed(journal), std::to_string(journal.calls.size()) + " calls") << text;
    /* Without the driver failures the faulted calls answer otherwise. */
    for (sim_journal::Call &c : journal.calls)
        c.driver_failures.clear();
    // The counter-check: once the failures are cleared, the same journal must report a difference.
    // This shows that the replay really compares answers and that the match before depended on the
    // injected failures.
    EXPECT_NE(replayed(journal).find("the card recorded"), std::string::npos);
}

// A failure is reduced to a short sequence that fails the same check.
TEST(SimtestRuns, ShrinkingKeepsTheFailure) {
    Options opt;
    // Leaving the clean-up out makes the sequence fail on purpose, which gives shrink a failure to
    // work on.
    opt.breakage = Options::Break::SkipCleanUp;
    std::vector<Step> steps;
    // The faulted port add is the step whose clean-up is skipped. The join and leave concern a
    // multicast group on another GEM, so they give shrink something to drop.
    ASSERT_TRUE(parse_sequence("join v=1 p=2 gem=4095 g=0 vlan=100\n"
                               "add_transparent v=1 p=2 o=7 elems=171:200:-:1:1\n"
                               "add_port v=1 p=2 svcs=x:200>1200 fault=Npd_Api_Flow_SetUpVlanOperRule\n"
                               "leave v=1 p=2 gem=4095 g=0 vlan=100\n",
                               steps));
    const Result r = run_in_child(0, steps, opt);
    ASSERT_FALSE(r.ok);
    // The finding is passed along so that a shorter sequence failing some other check is not taken
    // for this failure.
    const std::vector<Step> small = shrink(steps, r.finding, opt);
    EXPECT_LT(small.size(), steps.size());
    // Runs the result afresh instead of relying on what shrink saw. Only the check is compared
    // below, not the whole finding, whose details may change with the steps.
    const Result again = run_in_child(0, small, opt);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.finding.check, r.finding.check);
}

} // namespace
