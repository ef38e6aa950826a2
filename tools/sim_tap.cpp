// TAP devices of the simulated card (see sim_tap.h) and their commands
// ("sim tap ...").  One thread polls the TAPs and an event that the
// processor's egress notification raises: a frame the kernel sent on a TAP
// goes into the card at the TAP's port, and every record that leaves the
// card goes through the egress pump (sim_traffic.cpp), whose sink writes the
// frames of a TAP's port to it.  The CPU path's TAP gets what the library
// hands to the host's IP stack (the virtual network device's delivery sink)
// and gives the kernel's frames to the library's transmit task.
#include "sim_tap.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "npd_sim.h"
#include "qmdrv_switch_port.h"
#include "sim_commands.h"
#include "sim_traffic.h"
#include "vnetdev_sim.h"

namespace {

// Frames on these tunnels go to all ONU TAPs of the PON port, whatever their own GEM tunnel (see
// for_onu).
constexpr uint16_t kBroadcastTunnels[] = {4094, 4095};
// A TAP gives one whole frame per read and cuts off what does not fit, so the buffer is far larger
// than an ordinary frame.
constexpr size_t kReadMax = 65536;

// Held through a unique_ptr, so its address stays the same while the list grows; the thread keeps
// such pointers during a round. Once a TAP is in the list, its descriptor is closed by the thread
// and nobody else.
struct Tap {
    SimTapInfo info;
    int fd = -1;
    // The physical port, as the processor's egress records and the inject calls use it; info.port
    // is the logical one. The CPU path's TAP has 0 and does not use it.
    uint32_t phy = 0;
    bool gone = false; // the device went away under its descriptor (its namespace was deleted)
};

// mu guards the list with its counts, the closing descriptors and stop. When s_control is needed
// too, it is taken first.
struct Taps {
    std::mutex mu;
    std::vector<std::unique_ptr<Tap>> list;
    std::vector<int> closing;       // fds the thread closes once it is out of poll
    std::condition_variable closed; // the thread closed them
    // Made at the first attach and kept when the thread stops, so a later thread uses it again.
    int wake = -1;                  // eventfd
    std::thread thread;
    bool stop = false;
};

Taps &taps() {
    static Taps *t = new Taps; // lives as long as the process
    return *t;
}

// Attaching and removing, one at a time (the thread is started and joined there).
std::mutex s_control;

// Reads errno, so it has to be called before any further system call, even a close, can overwrite
// it.
std::string os_error(const std::string &what) { return what + ": " + std::strerror(errno); }

// Makes the thread's poll return. Several wakes before the thread looks add up in the event's
// counter and cost one round. It takes no lock, so the processor may call it from its egress
// notification.
void wake_thread() {
    const int fd = taps().wake;
    if (fd >= 0) {
        const uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    }
}

// ------------------------------------------------------------ frames

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The TPIDs tag_bytes accepts in frames leaving the card; with_tags itself writes only the first
// two.
bool is_tpid(uint16_t t) { return t == 0x8100 || t == 0x88A8 || t == 0x9100 || t == 0x9200; }

// The frame toward the card: the tags after the addresses (an outer one of
// two with the stacking TPID).
std::vector<uint8_t> with_tags(const uint8_t *frame, size_t len, const std::vector<uint16_t> &vlans) {
    // Needs at least the 12 bytes of the two addresses, which from_tap has checked.
    std::vector<uint8_t> out(frame, frame + 12);
    for (size_t k = 0; k < vlans.size(); ++k) {
        const uint16_t vid = vlans[k];
        // For VLANs {300, 200} the bytes put in are 88 A8 01 2C 81 00 00 C8. A single VLAN gets
        // 0x8100.
        const bool outer = vlans.size() == 2 && k == 0;
        out.push_back(outer ? 0x88 : 0x81);
        out.push_back(outer ? 0xA8 : 0x00);
        // The VLAN id has 12 bits; the upper four, priority and drop eligibility, are sent as 0.
        out.push_back(static_cast<uint8_t>(vid >> 8 & 0x0F));
        out.push_back(static_cast<uint8_t>(vid));
    }
    out.insert(out.end(), frame + 12, frame + len);
    return out;
}

// Bytes of the TAP's tags at the front of a frame that left the card, or -1
// when the frame does not carry them (the ONU, or the access port, drops it).
long tag_bytes(const std::vector<uint8_t> &f, const std::vector<uint16_t> &vlans) {
    // For VLANs {300, 200} a matching frame gives 8, and without VLANs each frame gives 0. Tags
    // further in than the TAP's own are not looked at and stay in the frame.
    size_t at = 12;
    for (uint16_t vid : vlans) {
        // The length is tested first, so the four bytes read after it are there. The mask leaves
        // the priority bits out of the comparison.
        if (f.size() < at + 4 || !is_tpid(be16(&f[at])) || (be16(&f[at + 2]) & 0x0FFF) != vid)
            return -1;
        at += 4;
    }
    return static_cast<long>(at - 12);
}

// Called with mu held, since it changes the counts. A TAP takes one frame per write, and its
// descriptor does not block: when the kernel refuses a frame, it is counted as dropped and the
// card's other frames go on.
void write_frame(Tap &t, const uint8_t *data, size_t len) {
    if (t.gone) {
        ++t.info.dropped;
        return;
    }
    if (write(t.fd, data, len) == static_cast<ssize_t>(len))
        ++t.info.out;
    else
        ++t.info.dropped;
}

// Several TAPs may match one frame. GEM tunnel numbers are compared only within the same PON port.
bool for_onu(const Tap &t, const npd_sim::Egress &e) {
    if (t.info.kind != SimTapInfo::Onu || t.phy != e.port)
        return false;
    if (e.tunnel == t.info.gem)
        return true;
    for (uint16_t b : kBroadcastTunnels)
        if (e.tunnel == b)
            return true;
    return false;
}

// The pump's sink: a frame leaving at a TAP's port is written to the TAP.
void to_taps(const npd_sim::Egress &e) {
    if (e.kind != npd_sim::Egress::Uplink && e.kind != npd_sim::Egress::Pon)
        return;
    Taps &ts = taps();
    std::lock_guard<std::mutex> lock(ts.mu);
    // No stop at the first match: each TAP on the port gets its own copy with its own tags
    // removed, so two access ports of different VLANs can share an uplink.
    for (const std::unique_ptr<Tap> &t : ts.list) {
        const bool mine = e.kind == npd_sim::Egress::Uplink ? t->info.kind == SimTapInfo::Uplink && t->phy == e.port
                                                            : for_onu(*t, e);
        if (!mine)
            continue;
        // A frame of another VLAN counts as dropped on this TAP, though another TAP may still take
        // it.
        const long tags = tag_bytes(e.frame, t->info.vlans);
        if (tags < 0) {
            ++t->info.dropped;
            continue;
        }
        // The addresses, then everything after the TAP's tags. With one VLAN, bytes 12 to 15
        // disappear and the inner EtherType moves up to 12.
        std::vector<uint8_t> seen(e.frame.begin(), e.frame.begin() + 12);
        seen.insert(seen.end(), e.frame.begin() + 12 + tags, e.frame.end());
        write_frame(*t, seen.data(), seen.size());
    }
}

// The CPU path's delivery sink: what the library hands to the IP stack.
void to_cpu_tap(const uint8_t *frame, size_t len) {
    // At most one TAP matches, because attach refuses a second one for the CPU path.
    Taps &ts = taps();
    std::lock_guard<std::mutex> lock(ts.mu);
    for (const std::unique_ptr<Tap> &t : ts.list)
        if (t->info.kind == SimTapInfo::Cpu)
            write_frame(*t, frame, len);
}

// A frame the kernel sent on a TAP, into the card.
void from_tap(const SimTapInfo &info, uint32_t phy, const uint8_t *frame, size_t len) {
    // Shorter than an Ethernet header; with_tags also relies on the addresses being complete.
    if (len < 14)
        return;
    // Runs without mu, on copies of the TAP's data made by the thread.
    switch (info.kind) {
    case SimTapInfo::Uplink: {
        const std::vector<uint8_t> down = with_tags(frame, len, info.vlans);
        npd_sim::inject_downstream(phy, down.data(), down.size());
        break;
    }
    case SimTapInfo::Onu: {
        const std::vector<uint8_t> up = with_tags(frame, len, info.vlans);
        npd_sim::inject_upstream(phy, info.gem, up.data(), up.size());
        break;
    }
    case SimTapInfo::Cpu:
        (void)vnetdev_sim::push_to_card(frame, len);
        break;
    }
}

// ------------------------------------------------------------ the thread

struct Watched {
    // One TAP as seen at the start of a round. The descriptor stays open for the whole round, as
    // only the thread closes descriptors of listed TAPs, and does so between rounds.
    int fd;
    Tap *tap;
};

// Each round closes what was removed, copies the list, waits in poll, takes the frames in and
// pumps out what left the card. The list is copied anew each time, so attaching or removing only
// has to wake the thread.
void run_thread() {
    Taps &ts = taps();
    std::vector<uint8_t> buf(kReadMax);
    for (;;) {
        std::vector<Watched> watched;
        {
            // Closing happens here, outside poll and read, so that the kernel cannot give the
            // number to another file while the thread still uses it.
            std::lock_guard<std::mutex> lock(ts.mu);
            for (int fd : ts.closing)
                close(fd);
            ts.closing.clear();
            // Sent even when nothing was closed; sim_tap_remove checks for itself that the list is
            // empty.
            ts.closed.notify_all();
            if (ts.stop)
                return;
            // A TAP whose device is gone would report an error at once on every poll and keep the
            // thread spinning.
            for (const std::unique_ptr<Tap> &t : ts.list)
                if (!t->gone)
                    watched.push_back({t->fd, t.get()});
        }
        // Entry 0 is the event, so the TAP watched[i] has entry i + 1.
        std::vector<pollfd> fds(1 + watched.size());
        fds[0] = {ts.wake, POLLIN, 0};
        for (size_t i = 0; i < watched.size(); ++i)
            fds[i + 1] = {watched[i].fd, POLLIN, 0};
        // Waits without a time limit, so every change the thread must see needs wake_thread.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        // Reading sets the counter back to 0; left standing, it would make every later poll return
        // at once.
        if (fds[0].revents & POLLIN) {
            uint64_t n = 0;
            (void)!read(ts.wake, &n, sizeof n);
        }
        // Frames in, then what left (theirs included) out.
        for (size_t i = 0; i < watched.size(); ++i) {
            // The TAP stays in the list, marked, until it is removed, so "sim tap list" can show
            // it.
            if (fds[i + 1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                std::lock_guard<std::mutex> lock(ts.mu);
                watched[i].tap->gone = true;
                watched[i].tap->info.gone = true;
                continue;
            }
            if (!(fds[i + 1].revents & POLLIN))
                continue;
            // Reads until the queue is empty; this relies on O_NONBLOCK, without which the last
            // read would hold up all the other TAPs.
            for (;;) {
                const ssize_t n = read(watched[i].fd, buf.data(), buf.size());
                if (n <= 0)
                    break;
                SimTapInfo info;
                uint32_t phy = 0;
                {
                    std::lock_guard<std::mutex> lock(ts.mu);
                    // The TAP may have been removed since the list was copied. Its address is only
                    // compared here and is followed once it is found in the list.
                    bool present = false;
                    for (const std::unique_ptr<Tap> &t : ts.list)
                        present = present || t.get() == watched[i].tap;
                    if (!present)
                        break;
                    ++watched[i].tap->info.in;
                    // Copied so that the frame goes into the card without mu. to_taps and
                    // to_cpu_tap take the same lock, which is not recursive.
                    info = watched[i].tap->info;
                    phy = watched[i].tap->phy;
                }
                from_tap(info, phy, buf.data(), static_cast<size_t>(n));
            }
        }
        // Called without mu, because the sink, to_taps, takes it. It runs every round, whether the
        // event or a TAP ended the poll.
        sim_egress_pump();
    }
}

// ------------------------------------------------------------ attach and detach

bool valid_name(const std::string &name) {
    // IFNAMSIZ counts the closing zero, so a name has one character less.
    if (name.empty() || name.size() >= IFNAMSIZ)
        return false;
    // The cast matters: isalnum is not defined for the negative values a plain char may have.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// Opens (creating when needed) the TAP device called name.
std::string open_tap(const std::string &name, int &fd) {
    // Non-blocking for the read loop in run_thread and for write_frame.
    fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return os_error("cannot open /dev/net/tun");
    ifreq ifr{};
    // Without IFF_NO_PI the kernel puts four bytes of its own before each frame, and the addresses
    // would no longer start at 0.
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    // The zeroed structure keeps its last byte, so the name always ends in a zero.
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    // The message is made before close, which could change errno. fd goes back to -1 so that
    // attach does not close it again.
    if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
        std::string why = os_error("cannot create the TAP device " + name);
        close(fd);
        fd = -1;
        return why;
    }
    return "";
}

// The TAP of the card's own IP stack answers to the card's MAC address.
std::string set_mac(const std::string &name, const uint8_t mac[6]) {
    // Any socket will do as a handle for the interface request; nothing is sent through it.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return os_error("cannot set the address of " + name);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
    std::memcpy(ifr.ifr_hwaddr.sa_data, mac, 6);
    std::string why;
    if (ioctl(s, SIOCSIFHWADDR, &ifr) != 0)
        why = os_error("cannot set the address of " + name);
    close(s);
    return why;
}

// The tags of a TAP: at most two, each a VLAN of 1 to 4094; "" when good.
std::string check_vlans(const std::vector<uint16_t> &vlans) {
    if (vlans.size() > 2)
        return "a TAP's side has at most two VLANs";
    // 0 and 4095 are reserved by 802.1Q and name no VLAN.
    for (uint16_t v : vlans)
        if (v < 1 || v > 4094)
            return "a VLAN is 1 to 4094";
    return "";
}

// Checks first, then opens the device, then puts the TAP in the list, and starts the thread for
// the first one. Until the list has it, a failure has only the descriptor to undo. Returns "" or
// the reason.
std::string attach(SimTapInfo info, uint32_t phy) {
    std::lock_guard<std::mutex> control(s_control);
    if (!valid_name(info.name))
        return "a TAP name is 1 to " + std::to_string(IFNAMSIZ - 1) + " letters, digits, _ - or .";
    if (const std::string why = check_vlans(info.vlans); !why.empty())
        return why;
    Taps &ts = taps();
    {
        std::lock_guard<std::mutex> lock(ts.mu);
        // Names are unique because removal goes by name. The result still holds after mu is
        // released, as only attach and sim_tap_remove change the list and both hold s_control.
        for (const std::unique_ptr<Tap> &t : ts.list) {
            if (t->info.name == info.name)
                return "the card has a TAP called " + info.name + " already";
            if (info.kind == SimTapInfo::Cpu && t->info.kind == SimTapInfo::Cpu)
                return "the CPU path has a TAP already (" + t->info.name + ")";
        }
    }
    int fd = -1;
    std::string why = open_tap(info.name, fd);
    if (why.empty() && info.kind == SimTapInfo::Cpu)
        why = set_mac(info.name, g_cpu_addr);
    if (!why.empty()) {
        // Still open when the device was made but its address could not be set; closing it takes a
        // newly made device away again.
        if (fd >= 0)
            close(fd);
        return why;
    }
    auto tap = std::make_unique<Tap>();
    tap->info = std::move(info);
    tap->fd = fd;
    tap->phy = phy;
    // Read now, because the TAP is moved into the list below.
    const bool cpu = tap->info.kind == SimTapInfo::Cpu;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(ts.mu);
        // An empty list means that no thread runs: the removal of the last TAP has joined it.
        first = ts.list.empty();
        if (first) {
            if (ts.wake < 0)
                ts.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            // Still true from the last stop; a new thread would end in its first round.
            ts.stop = false;
        }
        ts.list.push_back(std::move(tap));
    }
    if (cpu)
        vnetdev_sim::set_deliver_sink(to_cpu_tap);
    // The sink and the notification are in place before the thread starts, so its first pump
    // already reaches the TAPs.
    if (first) {
        sim_set_egress_sink(to_taps);
        npd_sim::set_egress_notify(wake_thread);
        ts.thread = std::thread(run_thread);
    }
    // A running thread waits in poll on its old set and would not notice the new TAP.
    wake_thread();
    return "";
}

// Stops the thread once the last TAP is gone (called without the lock).
void stop_if_idle() {
    // The caller holds s_control, so no attach can start a new thread between the check and the
    // join.
    Taps &ts = taps();
    {
        std::lock_guard<std::mutex> lock(ts.mu);
        if (!ts.list.empty() || !ts.thread.joinable())
            return;
        ts.stop = true;
    }
    // The notification and the sink go first, then the thread is woken to see stop. The join is
    // made without mu, which the thread needs to read stop.
    npd_sim::set_egress_notify(nullptr);
    sim_set_egress_sink(nullptr);
    wake_thread();
    ts.thread.join();
}

// ------------------------------------------------------------ commands

int fail(struct vty *vty, const std::string &message) { return sim_fail(vty, message); }

uint32_t number(const char *text) { return sim_number(text); }

// ", VLAN 200 in 300" for the tags outermost first (`none` without tags).
std::string vlans_text(const std::vector<uint16_t> &vlans, const char *none, const char *first) {
    if (vlans.empty())
        return none;
    // The list has the outermost tag first, the text the innermost, so it is walked from the end:
    // {300, 200} reads "200 in 300".
    std::string s;
    for (size_t k = vlans.size(); k-- > 0;)
        s += (k + 1 == vlans.size() ? first : " in ") + std::to_string(vlans[k]);
    return s;
}

std::string where(const SimTapInfo &i) {
    switch (i.kind) {
    case SimTapInfo::Uplink:
        return "uplink " + std::to_string(i.port) + vlans_text(i.vlans, "", ", access port of VLAN ");
    case SimTapInfo::Onu:
        return "pon " + std::to_string(i.port) + " gem " + std::to_string(i.gem) +
               vlans_text(i.vlans, ", untagged UNI", ", UNI VLAN ");
    case SimTapInfo::Cpu:
        break;
    }
    return "the card's IP stack";
}

// The VLANs of a command's words from `first` on ("vlan" C, "svlan" S), outermost first.
std::vector<uint16_t> vlans_of(int argc, const char *argv[], int first) {
    // The words come with the inner VLAN first, so they are taken backwards: "vlan 200 svlan 300"
    // gives {300, 200}. Without such words the list is empty.
    std::vector<uint16_t> vlans;
    for (int i = argc - 1; i >= first; --i)
        vlans.push_back(static_cast<uint16_t>(number(argv[i])));
    return vlans;
}

int cmd_tap_uplink(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc < 2 || argc > 4)
        return fail(vty, "sim tap uplink needs an uplink, a TAP name and the access port's VLANs");
    const uint32_t port = number(argv[0]);
    const std::vector<uint16_t> vlans = vlans_of(argc, argv, 2);
    if (const std::string why = sim_tap_uplink(argv[1], port, vlans); !why.empty())
        return fail(vty, why);
    // Looked up again only for the message; sim_tap_uplink has already succeeded with the same
    // port.
    uint16_t phy = 0;
    (void)qmdrv_switch_vro_log2phy_port(port, &phy);
    const npd_sim::Port *p = npd_sim::port(phy);
    vty_out(vty, "TAP %s on uplink %u (physical %u)%s\r\n", argv[1], port, phy,
            vlans_text(vlans, "", ", access port of VLAN ").c_str());
    // A note and not a failure: the TAP is attached and works once the port does. A disabled port
    // is named before a missing link.
    if (p != nullptr && (p->link == 0 || !p->enable))
        vty_out(vty, "port %u is %s: nothing leaves by it until %s\r\n", phy, !p->enable ? "disabled" : "without link",
                !p->enable ? "the host enables it" : "sim link ... up");
    return CMD_SUCCESS;
}

int cmd_tap_onu(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc < 3 || argc > 5)
        return fail(vty, "sim tap pon needs a PON port, a GEM tunnel, a TAP name and the UNI's VLANs");
    const std::vector<uint16_t> uni = vlans_of(argc, argv, 3);
    // Filled only so that where() can word the answer; the attached TAP has its own copy.
    SimTapInfo shown;
    shown.kind = SimTapInfo::Onu;
    shown.port = number(argv[0]);
    shown.gem = number(argv[1]);
    shown.vlans = uni;
    return sim_answer(vty, sim_tap_onu(argv[2], shown.port, shown.gem, uni),
                      std::string("TAP ") + argv[2] + " on " + where(shown));
}

int cmd_tap_cpu(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return fail(vty, "sim tap cpu needs a TAP name");
    // Six pairs of digits, five colons and the closing zero make 18.
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", g_cpu_addr[0], g_cpu_addr[1], g_cpu_addr[2],
                  g_cpu_addr[3], g_cpu_addr[4], g_cpu_addr[5]);
    return sim_answer(vty, sim_tap_cpu(argv[0]),
                      std::string("TAP ") + argv[0] + " is the card's IP stack (address " + mac + ")");
}

int cmd_tap_list(cmd_element *, struct vty *vty, int, const char *[]) {
    // A copy, so mu is not held while the shell prints.
    const std::vector<SimTapInfo> list = sim_taps();
    if (list.empty())
        vty_out(vty, "no TAP devices\r\n");
    for (const SimTapInfo &i : list)
        vty_out(vty, "%-15s %s: %llu in, %llu out, %llu dropped%s\r\n", i.name.c_str(), where(i).c_str(),
                static_cast<unsigned long long>(i.in), static_cast<unsigned long long>(i.out),
                static_cast<unsigned long long>(i.dropped), i.gone ? " (the device is gone)" : "");
    return CMD_SUCCESS;
}

int cmd_tap_remove(cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    if (argc != 1)
        return fail(vty, "sim tap remove needs a TAP name");
    return sim_answer(vty, sim_tap_remove(argv[0]), std::string("TAP ") + argv[0] + " removed");
}

#define SIM_DOC "Commands of the simulated card\n"
#define TAP_DOC SIM_DOC "A Linux TAP device on the card\n"
// As many help lines as the command has words, in their order, the shared beginnings put together
// from the macros above.
#define TAP_ONU TAP_DOC "A host behind an ONU, on its GEM tunnel\nPON port\nGEM tunnel\nGEM tunnel\nTAP device name\n"
#define TAP_UPLINK TAP_DOC "The network behind an uplink\nUplink (33 is physical 52, 34 is 48)\nTAP device name\n"
#define TAP_VLAN "The VLAN its frames carry on the card's side, not on the TAP's\nVLAN id\n"
#define TAP_SVLAN "An outer VLAN over it (TPID 0x88a8)\nVLAN id\n"
const SimCommand kTap[] = {
    {"sim tap uplink <33-34> NAME", TAP_UPLINK, "a TAP device as the network behind an uplink", cmd_tap_uplink},
    {"sim tap uplink <33-34> NAME vlan <1-4094>", TAP_UPLINK TAP_VLAN, "the same as an access port of one VLAN",
     cmd_tap_uplink},
    {"sim tap uplink <33-34> NAME vlan <1-4094> svlan <1-4094>", TAP_UPLINK TAP_VLAN TAP_SVLAN,
     "the same as an access port of a VLAN in an outer VLAN", cmd_tap_uplink},
    {"sim tap pon <1-16> gem <0-4095> NAME", TAP_ONU, "a TAP device as a host behind an ONU's untagged UNI",
     cmd_tap_onu},
    {"sim tap pon <1-16> gem <0-4095> NAME vlan <1-4094>",
     TAP_ONU "The UNI's VLAN, which the ONU adds going up and removes coming down\nVLAN id\n",
     "the same behind a UNI whose VLAN the ONU adds", cmd_tap_onu},
    {"sim tap pon <1-16> gem <0-4095> NAME vlan <1-4094> svlan <1-4094>",
     TAP_ONU "The UNI's VLAN, which the ONU adds going up and removes coming down\nVLAN id\n" TAP_SVLAN,
     "the same with an outer VLAN over the UNI's", cmd_tap_onu},
    {"sim tap cpu NAME", TAP_DOC "The card's own IP stack (the CPU path's virtual network device)\nTAP device name\n",
     "a TAP device as the card's own IP stack", cmd_tap_cpu},
    {"sim tap list", TAP_DOC "The TAP devices and their frame counts\n", "the TAP devices and their counts",
     cmd_tap_list},
    {"sim tap remove NAME", TAP_DOC "Remove one\nTAP device name\n", "remove a TAP device", cmd_tap_remove},
};
#undef TAP_SVLAN
#undef TAP_VLAN
#undef TAP_UPLINK
#undef TAP_ONU
#undef TAP_DOC
#undef SIM_DOC

// Registers the commands during static initialisation, so it has to follow kTap.
const bool s_tap = (sim_add_commands(kTap), true);

} // namespace

std::string sim_tap_uplink(const std::string &name, uint32_t logical, const std::vector<uint16_t> &vlans) {
    (void)s_tap;
    uint16_t phy = 0;
    // Only the two uplinks pass, and only when the card maps them to a physical port; the lookup
    // is not made for other numbers.
    if ((logical != SWITCH_LPORT_UPLINK && logical != SWITCH_LPORT_UPLINK2) ||
        qmdrv_switch_vro_log2phy_port(logical, &phy) != 0 || phy == SWITCH_PORT_UNMAPPED)
        return "uplink " + std::to_string(logical) + " has no physical port (uplinks are 33 and 34)";
    return attach(SimTapInfo{SimTapInfo::Uplink, name, logical, 0, vlans}, phy);
}

std::string sim_tap_onu(const std::string &name, uint32_t pon, uint32_t gem, const std::vector<uint16_t> &uni) {
    uint16_t phy = 0;
    if (pon < 1 || pon > 16 || qmdrv_switch_vro_log2phy_port(pon, &phy) != 0 || phy == SWITCH_PORT_UNMAPPED)
        return "PON port " + std::to_string(pon) + " has no physical port (PON ports are 1 to 16)";
    // The same limit as the processor's tunnel table, checked before the number is used in
    // inject_upstream.
    if (gem >= npd_sim::kTunnelNum)
        return "a GEM tunnel is 0 to 4095";
    return attach(SimTapInfo{SimTapInfo::Onu, name, pon, gem, uni}, phy);
}

// Without VLANs, so frames pass between the kernel and the library unchanged.
std::string sim_tap_cpu(const std::string &name) { return attach(SimTapInfo{SimTapInfo::Cpu, name, 0, 0, {}}, 0); }

// Takes the TAP out of the list, lets the thread close its descriptor and waits for that, so the
// device's name is free again on return.
std::string sim_tap_remove(const std::string &name) {
    std::lock_guard<std::mutex> control(s_control);
    Taps &ts = taps();
    bool cpu = false;
    {
        std::lock_guard<std::mutex> lock(ts.mu);
        auto it = ts.list.begin();
        while (it != ts.list.end() && (*it)->info.name != name)
            ++it;
        if (it == ts.list.end())
            return "the card has no TAP called " + name;
        cpu = (*it)->info.kind == SimTapInfo::Cpu;
        // From here no frame is written to the TAP, as the sinks look it up in the list under mu.
        // The descriptor is only handed over, because the thread may be polling or reading it.
        ts.closing.push_back((*it)->fd);
        ts.list.erase(it);
    }
    if (cpu)
        vnetdev_sim::set_deliver_sink(nullptr);
    // Without this the thread could stay in poll and the wait below would not end.
    wake_thread();
    {
        // The device goes when its descriptor is closed.
        std::unique_lock<std::mutex> lock(ts.mu);
        // The wait releases mu, which the thread needs to do the closing.
        ts.closed.wait(lock, [&ts] { return ts.closing.empty(); });
    }
    // After the wait, so the thread is not told to stop before it has closed the descriptor.
    stop_if_idle();
    return "";
}

void sim_tap_remove_all() {
    // Goes through a copy, since each removal changes the list; a TAP removed meanwhile by someone
    // else just gives an ignored message.
    for (const SimTapInfo &i : sim_taps())
        (void)sim_tap_remove(i.name);
}

// Copies made under mu, so the counts of a TAP belong together and the caller needs no lock.
std::vector<SimTapInfo> sim_taps() {
    Taps &ts = taps();
    std::lock_guard<std::mutex> lock(ts.mu);
    std::vector<SimTapInfo> out;
    for (const std::unique_ptr<Tap> &t : ts.list)
        out.push_back(t->info);
    return out;
}
