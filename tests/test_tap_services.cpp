// Real programs on both sides of the simulated card: the card provisioned
// through the exported API with an ONU service that translates the UNI's
// C-VLAN and stacks an S-VLAN over it; a DHCP client (dhclient) in a network
// namespace behind the ONU's TAP device gets a lease from a DHCP server
// (dnsmasq) in another namespace behind the uplink's TAP device, ping runs
// both ways, and the card's capture of its uplink, read back with tshark,
// shows every frame with the service's tags.  Needs root and /dev/net/tun
// (skipped without them); the programs come from tools/deps.sh.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "card_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_port.h"
#include "sim_tap.h"
#include "test_service_support.h"

namespace {

constexpr uint32_t kVolt = 1;
constexpr uint16_t kPon = 4, kOnu = 6, kGem = 20;
constexpr uint16_t kUniVlan = 100, kNetCVlan = 200, kNetSVlan = 300;

struct Shell {
    int status;
    std::string out;
};

// A shell command line; its exit status and output (with standard error, unless not wanted).
Shell sh(const std::string &cmd, bool errors = true) {
    Shell r{-1, ""};
    FILE *p = popen((cmd + (errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        r.out += buf;
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool have(const char *program) { return sh(std::string("command -v ") + program).status == 0; }

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Two namespaces, the programs started in them, and the card's TAP devices;
// all of it gone again at the end, whatever happened.
class TwoHosts {
public:
    TwoHosts() : id_(std::to_string(getpid())), dir_(std::string(TAP_TEST_TMPDIR) + "/tap_" + id_) {
        client_ns = "qmdrv-cli-" + id_;
        server_ns = "qmdrv-srv-" + id_;
        client_tap = "qmc" + id_.substr(0, 10);
        server_tap = "qmu" + id_.substr(0, 10);
        (void)sh("rm -rf " + dir_ + " && mkdir -p " + dir_);
    }
    ~TwoHosts() {
        for (const char *pidfile : {"/dhclient.pid", "/dnsmasq.pid"}) {
            const int pid = std::atoi(read_file(dir_ + pidfile).c_str());
            if (pid > 1)
                (void)kill(pid, SIGTERM);
        }
        sim_tap_remove_all();
        (void)sh("ip netns del " + client_ns + "; ip netns del " + server_ns);
    }
    std::string path(const char *name) const { return dir_ + "/" + name; }

    std::string client_ns, server_ns, client_tap, server_tap;

private:
    std::string id_, dir_;
};

TEST(TapServices, DhcpAndPingCrossTheCardWithTheServicesTags) {
    if (geteuid() != 0 || access("/dev/net/tun", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root and /dev/net/tun to create TAP devices and network namespaces";
    for (const char *p : {"ip", "dnsmasq", "dhclient", "ping", "tshark"})
        ASSERT_TRUE(have(p)) << p << " not found: tools/deps.sh installs it";

    // The card: started, its uplink enabled with link, the clock in real time.
    {
        ConsoleCapture quiet;
        ASSERT_EQ(qmdrv_switch_init(0, 1), 0);
    }
    ASSERT_EQ(qmdrv_switch_set_port_enable(0, SWITCH_LPORT_UPLINK, 1), 0);
    npd_sim::set_link(52, 1);
    npd_sim::use_real_clock(true);
    // The ONU's tunnel carries the UNI's C-VLAN; its service translates it and stacks the S-VLAN.
    switch_transparent_elem e = svc_test::elem(kGem, kUniVlan, svc_test::kNone, 1, 0);
    ASSERT_EQ(qmdrv_switch_add_transparent_service(kVolt, kPon, kOnu, &e, 1, 0, 0), 0);
    svc_test::Request r(kOnu, 1);
    svc_test::translate_and_stack(r[0], {kGem}, kUniVlan, kNetCVlan, kNetSVlan, 0x88A8);
    ASSERT_EQ(qmdrv_switch_add_onu_vlan_service(kVolt, kPon, r.get()), 0);

    TwoHosts h;
    const std::string pcap = h.path("card.pcapng");
    ASSERT_TRUE(npd_sim::capture_start(pcap));
    ASSERT_EQ(sim_tap_onu(h.client_tap, kPon, kGem, {kUniVlan}), "");
    // The server is on an access port of the service's VLANs behind the uplink.
    ASSERT_EQ(sim_tap_uplink(h.server_tap, SWITCH_LPORT_UPLINK, {kNetSVlan, kNetCVlan}), "");

    // The client's namespace has the ONU's TAP, the server's the uplink's.
    const std::string c = "ip netns exec " + h.client_ns + " ", s = "ip netns exec " + h.server_ns + " ";
    const std::string setup =
        "set -e; ip netns add " + h.client_ns + "; ip netns add " + h.server_ns + "; " + c +
        "sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1; " + s +
        "sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1; ip link set " +
        h.client_tap + " netns " + h.client_ns + "; ip link set " + h.server_tap + " netns " + h.server_ns + "; " + c +
        "ip link set " + h.client_tap + " up; " + s + "ip addr add 192.0.2.1/24 dev " + h.server_tap + "; " + s +
        "ip link set " + h.server_tap + " up";
    const Shell made = sh(setup);
    ASSERT_EQ(made.status, 0) << made.out;

    const Shell server =
        sh(s + "dnsmasq --conf-file=/dev/null --no-resolv --no-hosts --port=0 --interface=" + h.server_tap +
           " "
           "--bind-interfaces --dhcp-range=192.0.2.50,192.0.2.59,255.255.255.0,10m "
           "--dhcp-authoritative --no-ping --dhcp-leasefile=" +
           h.path("dnsmasq.leases") + " --pid-file=" + h.path("dnsmasq.pid"));
    ASSERT_EQ(server.status, 0) << server.out;

    // The client asks for an address and a router only: nothing else of the host is touched.
    {
        std::ofstream conf(h.path("dhclient.conf"));
        conf << "timeout 20;\ninitial-interval 1;\nrequest subnet-mask, broadcast-address, routers;\n";
    }
    const Shell lease = sh(c + "dhclient -1 -v -cf " + h.path("dhclient.conf") + " -lf " + h.path("dhclient.leases") +
                           " -pf " + h.path("dhclient.pid") + " " + h.client_tap);
    ASSERT_EQ(lease.status, 0) << lease.out;
    EXPECT_NE(lease.out.find("bound to 192.0.2.5"), std::string::npos) << lease.out;
    const Shell addr = sh(c + "ip -4 -o addr show dev " + h.client_tap);
    const size_t at = addr.out.find("inet 192.0.2.5");
    ASSERT_NE(at, std::string::npos) << addr.out;
    const std::string client_ip = addr.out.substr(at + 5, addr.out.find('/', at) - at - 5);

    const Shell up = sh(c + "ping -c 3 -i 0.2 -W 2 192.0.2.1");
    EXPECT_EQ(up.status, 0) << up.out;
    const Shell down = sh(s + "ping -c 3 -i 0.2 -W 2 " + client_ip);
    EXPECT_EQ(down.status, 0) << down.out;
    npd_sim::capture_stop();

    // Every frame on the uplink, both ways, carries S-VLAN 300 over C-VLAN 200.
    const Shell read = sh("tshark -r " + pcap +
                              " -Y 'frame.interface_name == \"uplink-33\"' -T fields -e ieee8021ad.id -e vlan.id"
                              " -e frame.protocols",
                          false);
    ASSERT_EQ(read.status, 0) << read.out;
    std::istringstream lines(read.out);
    std::set<std::string> seen;
    size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        EXPECT_EQ(line.rfind("300\t200\t", 0), 0u) << line;
        for (const char *proto : {"dhcp", "icmp", "arp"})
            if (line.find(std::string(":") + proto) != std::string::npos)
                seen.insert(proto);
    }
    EXPECT_GE(n, 4u + 6u + 6u) << read.out; // the lease's four, two pings of three and three
    EXPECT_EQ(seen, (std::set<std::string>{"arp", "dhcp", "icmp"})) << read.out;
}

} // namespace
